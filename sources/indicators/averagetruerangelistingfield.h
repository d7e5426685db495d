#pragma once

#include "tilistingfield.h"

// An average true range.
// The creator fills the parameters and the interval before handing it over.
class AverageTrueRangeListingField : public TIListingField
{
public:
    AverageTrueRangeListingField();

    int requiredDataPointCount() const override;
    int settledDataPointCount() const override;
    bool equal_to(const TIListingField &other) const override;

    qint32 period = 0;
};
