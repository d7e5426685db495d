/*
 * Tells how many bars an average true range needs for a first value and to settle, and when two
 * fields match.
 */
#include "averagetruerangelistingfield.h"

#include <ta_libc.h>

AverageTrueRangeListingField::AverageTrueRangeListingField() : TIListingField(TIListingFieldType::AverageTrueRange) {}

int AverageTrueRangeListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_ATR_Lookback(period));
}

bool AverageTrueRangeListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    // The cast holds only for the same type, so the base comparison goes first.
    const auto &o = static_cast<const AverageTrueRangeListingField &>(other);
    return period == o.period;
}

int AverageTrueRangeListingField::settledDataPointCount() const
{
    return settledCount(TISmoothing::wilder(period));
}
