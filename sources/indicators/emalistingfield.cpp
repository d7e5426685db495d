/*
 * Derives an exponential average's bar counts and its equality from the period.
 */
#include "emalistingfield.h"

#include <ta_libc.h>

EMAListingField::EMAListingField() : TIListingField(TIListingFieldType::EMA) {}

int EMAListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_EMA_Lookback(period));
}

bool EMAListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const EMAListingField &>(other);
    return period == o.period;
}

int EMAListingField::settledDataPointCount() const
{
    // Each average carries the one before it, so the starting value fades only over further bars.
    return settledCount(TISmoothing::exponential(period));
}
