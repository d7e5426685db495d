/*
 * Sizes and compares money flow index fields by their period.
 */
#include "moneyflowindexlistingfield.h"

#include <ta_libc.h>

MoneyFlowIndexListingField::MoneyFlowIndexListingField() : TIListingField(TIListingFieldType::MoneyFlowIndex) {}

int MoneyFlowIndexListingField::requiredDataPointCount() const
{
    // TA-Lib judges each bar's flow against the bar before, so 14 flows take 15 bars.
    return countFromLookback(TA_MFI_Lookback(period));
}

bool MoneyFlowIndexListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const MoneyFlowIndexListingField &>(other);
    return period == o.period;
}
