#pragma once

#include "tilistingfield.h"

// The Chaikin oscillator of the accumulation/distribution line.
// The creator fills the parameters and the interval before handing it over.
class AccumulationDistributionOscillatorListingField : public TIListingField
{
public:
    AccumulationDistributionOscillatorListingField();

    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 slowPERIOD = 0;
    qint32 fastPERIOD = 0;
};
