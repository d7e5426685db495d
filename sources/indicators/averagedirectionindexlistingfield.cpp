#include "averagedirectionindexlistingfield.h"

#include <ta_libc.h>

AverageDirectionIndexListingField::AverageDirectionIndexListingField() : TIListingField(TIListingFieldType::AverageDirectionIndex) {}

int AverageDirectionIndexListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_ADX_Lookback(period));
}

bool AverageDirectionIndexListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const AverageDirectionIndexListingField &>(other);
    return period == o.period;
}

int AverageDirectionIndexListingField::settledDataPointCount() const
{
    // Wilder's average of the directional index, itself made of Wilder's
    // averages of the directional movement and the true range.
    return settledCount(TISmoothing::wilder(period).then(TISmoothing::wilder(period)));
}
