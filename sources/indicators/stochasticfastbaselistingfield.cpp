#include "stochasticfastbaselistingfield.h"

#include <ta_libc.h>

int StochasticFastBaseListingField::requiredDataPointCount() const
{
    // The enum cannot hold arbitrary numbers; TA-Lib rejects them anyway.
    if (!isValidMA(fastDMA))
        return 0;
    return countFromLookback(TA_STOCHF_Lookback(fastKPERIOD, fastDPERIOD, static_cast<TA_MAType>(fastDMA)));
}

bool StochasticFastBaseListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const StochasticFastBaseListingField &>(other);
    return fastKPERIOD == o.fastKPERIOD
        && fastDPERIOD == o.fastDPERIOD
        && fastDMA == o.fastDMA;
}

int StochasticFastBaseListingField::settledDataPointCount() const
{
    // Fast %K is a window of bars; fast %D averages it.
    if (type() == TIListingFieldType::StochasticFastK)
        return requiredDataPointCount();
    return settledCount(TISmoothing::movingAverage(fastDMA, fastDPERIOD));
}
