/*
 * Gives a relative strength index its two bar counts and compares fields by period.
 */
#include "relativestrengthindexlistingfield.h"

#include <ta_libc.h>

RelativeStrengthIndexListingField::RelativeStrengthIndexListingField() : TIListingField(TIListingFieldType::RelativeStrengthIndex) {}

int RelativeStrengthIndexListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_RSI_Lookback(period));
}

bool RelativeStrengthIndexListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const RelativeStrengthIndexListingField &>(other);
    return period == o.period;
}

// Overridden because Wilder's averages carry older bars on with a fading weight, so the first
// value still depends on which bar the run began with.
int RelativeStrengthIndexListingField::settledDataPointCount() const
{
    // Wilder's averages of the gains and of the losses.
    return settledCount(TISmoothing::wilder(period));
}
