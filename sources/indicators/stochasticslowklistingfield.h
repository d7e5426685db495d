#pragma once

#include "stochasticslowbaselistingfield.h"

// The slow stochastic's %K line.
// The creator fills the parameters and the interval before handing it over.
class StochasticSlowKListingField : public StochasticSlowBaseListingField
{
public:
    StochasticSlowKListingField() : StochasticSlowBaseListingField(TIListingFieldType::StochasticSlowK) {}
};
