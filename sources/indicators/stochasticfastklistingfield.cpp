/*
 * Sizes fast %K from the fast stochastic settings and compares those settings.
 */
#include "stochasticfastklistingfield.h"

#include <ta_libc.h>

StochasticFastKListingField::StochasticFastKListingField() : TIListingField(TIListingFieldType::StochasticFastK) {}

int StochasticFastKListingField::requiredDataPointCount() const
{
    // The enum cannot hold arbitrary numbers; TA-Lib rejects them anyway.
    if (!isValidMA(fastDMA))
        return 0;
    // The %D settings count here too: with 5 bars for %K and a simple 3-bar %D the lookback is 4 +
    // 2 = 6.
    return countFromLookback(TA_STOCHF_Lookback(fastKPERIOD, fastDPERIOD, static_cast<TA_MAType>(fastDMA)));
}

bool StochasticFastKListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const StochasticFastKListingField &>(other);
    return fastKPERIOD == o.fastKPERIOD
        && fastDPERIOD == o.fastDPERIOD
        && fastDMA == o.fastDMA;
}
