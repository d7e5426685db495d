#pragma once

#include "stochasticslowbaselistingfield.h"

// The slow stochastic's %D line.
// The creator fills the parameters and the interval before handing it over.
class StochasticSlowDListingField : public StochasticSlowBaseListingField
{
public:
    StochasticSlowDListingField() : StochasticSlowBaseListingField(TIListingFieldType::StochasticSlowD) {}
};
