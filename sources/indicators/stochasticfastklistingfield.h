#pragma once

#include "stochasticfastbaselistingfield.h"

// The fast stochastic's %K line.
// The creator fills the parameters and the interval before handing it over.
class StochasticFastKListingField : public StochasticFastBaseListingField
{
public:
    StochasticFastKListingField() : StochasticFastBaseListingField(TIListingFieldType::StochasticFastK) {}
};
