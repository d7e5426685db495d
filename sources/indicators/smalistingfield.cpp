/*
 * Sizes and compares simple moving average fields by their period.
 */
#include "smalistingfield.h"

#include <ta_libc.h>

SMAListingField::SMAListingField() : TIListingField(TIListingFieldType::SMA) {}

int SMAListingField::requiredDataPointCount() const
{
    // Averaging 20 bars has a lookback of 19, the bars before the first result.
    return countFromLookback(TA_SMA_Lookback(period));
}

bool SMAListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const SMAListingField &>(other);
    return period == o.period;
}
