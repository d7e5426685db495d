#pragma once

#include "stochasticfastbaselistingfield.h"

// The fast stochastic's %D line.
// The creator fills the parameters and the interval before handing it over.
class StochasticFastDListingField : public StochasticFastBaseListingField
{
public:
    StochasticFastDListingField() : StochasticFastBaseListingField(TIListingFieldType::StochasticFastD) {}
};
