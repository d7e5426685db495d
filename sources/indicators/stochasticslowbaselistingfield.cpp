#include "stochasticslowbaselistingfield.h"

#include <ta_libc.h>

int StochasticSlowBaseListingField::requiredDataPointCount() const
{
    // The enum cannot hold arbitrary numbers; TA-Lib rejects them anyway.
    if (!isValidMA(slowKMA) || !isValidMA(slowDMA))
        return 0;
    return countFromLookback(TA_STOCH_Lookback(fastKPERIOD, slowKPERIOD, static_cast<TA_MAType>(slowKMA), slowDPERIOD, static_cast<TA_MAType>(slowDMA)));
}

bool StochasticSlowBaseListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const StochasticSlowBaseListingField &>(other);
    return fastKPERIOD == o.fastKPERIOD
        && slowKPERIOD == o.slowKPERIOD
        && slowKMA == o.slowKMA
        && slowDPERIOD == o.slowDPERIOD
        && slowDMA == o.slowDMA;
}

int StochasticSlowBaseListingField::settledDataPointCount() const
{
    // Slow %K averages fast %K, a window; slow %D averages slow %K.
    const TISmoothing slowK = TISmoothing::movingAverage(slowKMA, slowKPERIOD);
    if (type() == TIListingFieldType::StochasticSlowK)
        return settledCount(slowK);
    return settledCount(slowK.then(TISmoothing::movingAverage(slowDMA, slowDPERIOD)));
}
