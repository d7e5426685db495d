/*
 * Sizes TRIX by its lookback and by the settling of three chained exponential averages.
 */
#include "trixlistingfield.h"

#include <ta_libc.h>

TRIXListingField::TRIXListingField() : TIListingField(TIListingFieldType::TRIX) {}

int TRIXListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_TRIX_Lookback(period));
}

bool TRIXListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const TRIXListingField &>(other);
    return period == o.period;
}

int TRIXListingField::settledDataPointCount() const
{
    // The rate of change of a triple exponential average.
    const TISmoothing once = TISmoothing::exponential(period);
    // All three stages share one factor: a period of 15 gives 2 / 16 = 0.125 for each.
    return settledCount(once.then(once).then(once));
}
