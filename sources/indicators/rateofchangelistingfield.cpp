/*
 * Sizes and compares rate of change fields by their period.
 */
#include "rateofchangelistingfield.h"

#include <ta_libc.h>

RateOfChangeListingField::RateOfChangeListingField() : TIListingField(TIListingFieldType::RateOfChange) {}

int RateOfChangeListingField::requiredDataPointCount() const
{
    // A close is set against the one `period` bars earlier: a period of 10 has a lookback of 10.
    return countFromLookback(TA_ROC_Lookback(period));
}

bool RateOfChangeListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const RateOfChangeListingField &>(other);
    return period == o.period;
}
