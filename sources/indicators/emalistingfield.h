#pragma once

#include "tilistingfield.h"

// An exponential moving average of the closes.
// The creator fills the parameters and the interval before handing it over.
class EMAListingField : public TIListingField
{
public:
    EMAListingField();

    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
