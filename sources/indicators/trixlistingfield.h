#pragma once

#include "tilistingfield.h"

// TRIX: the rate of change of a triple exponential moving average.
// The creator fills the parameters and the interval before handing it over.
class TRIXListingField : public TIListingField
{
public:
    TRIXListingField();

    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
