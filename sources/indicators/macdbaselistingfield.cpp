/*
 * Works out how many bars the MACD line, its signal line and its histogram need for a first value
 * and for a settled one, and compares two definitions setting by setting.
 */
#include "macdbaselistingfield.h"

#include <ta_libc.h>

int MACDBaseListingField::requiredDataPointCount() const
{
    // The enum cannot hold arbitrary numbers; TA-Lib rejects them anyway.
    if (!isValidMA(fastMA) || !isValidMA(slowMA) || !isValidMA(signalMA))
        return 0;
    // With simple averages of 12, 26 and 9 bars the lookback is 25 + 8 = 33: the slower average
    // has to fill first, then the signal average fills over its results.
    return countFromLookback(TA_MACDEXT_Lookback(fastPERIOD, static_cast<TA_MAType>(fastMA), slowPERIOD, static_cast<TA_MAType>(slowMA), signalPERIOD, static_cast<TA_MAType>(signalMA)));
}

bool MACDBaseListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const MACDBaseListingField &>(other);
    return fastPERIOD == o.fastPERIOD
        && fastMA == o.fastMA
        && slowPERIOD == o.slowPERIOD
        && slowMA == o.slowMA
        && signalPERIOD == o.signalPERIOD
        && signalMA == o.signalMA;
}

int MACDBaseListingField::settledDataPointCount() const
{
    const TISmoothing line = TISmoothing::slower(TISmoothing::movingAverage(fastMA, fastPERIOD),
                                                 TISmoothing::movingAverage(slowMA, slowPERIOD));
    if (type() == TIListingFieldType::MACD)
        return settledCount(line);
    // The signal line, and the histogram with it, average the MACD line.
    return settledCount(line.then(TISmoothing::movingAverage(signalMA, signalPERIOD)));
}
