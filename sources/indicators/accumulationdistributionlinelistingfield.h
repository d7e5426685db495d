#pragma once

#include "tilistingfield.h"

// An accumulation/distribution line: the running money flow of the bars.
class AccumulationDistributionLineListingField : public TIListingField
{
public:
    AccumulationDistributionLineListingField();

    int requiredDataPointCount() const override;
};
