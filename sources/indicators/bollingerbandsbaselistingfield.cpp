#include "bollingerbandsbaselistingfield.h"

#include <ta_libc.h>

int BollingerBandsBaseListingField::requiredDataPointCount() const
{
    // The enum cannot hold arbitrary numbers; TA-Lib rejects them anyway.
    if (!isValidMA(maTYPE))
        return 0;
    return countFromLookback(TA_BBANDS_Lookback(period, static_cast<double>(devUP), static_cast<double>(devDOWN), static_cast<TA_MAType>(maTYPE)));
}

bool BollingerBandsBaseListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const BollingerBandsBaseListingField &>(other);
    return period == o.period
        && devUP == o.devUP
        && devDOWN == o.devDOWN
        && maTYPE == o.maTYPE;
}

int BollingerBandsBaseListingField::settledDataPointCount() const
{
    // The deviation is over a window; the middle band is the average.
    return settledCount(TISmoothing::movingAverage(maTYPE, period));
}
