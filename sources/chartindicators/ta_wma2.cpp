/*
 * Computes a moving average weighted by volume in one pass, keeping two running sums from which
 * the oldest bar is taken as a new one enters. The first output belongs to bar *outBegIdx, which
 * is startIdx raised to the lookback if needed. A range too short for one full window succeeds
 * with zero elements.
 */
#include "ta_wma2.h"

namespace {
constexpr int kDefaultPeriod = 30;
constexpr int kMaxPeriod = 100000;
}

int TA_WMA2_Lookback(int optInTimePeriod)
{
    // The default marker is replaced first, as it lies outside the accepted range itself.
    if (optInTimePeriod == TA_INTEGER_DEFAULT)
        optInTimePeriod = kDefaultPeriod;
    else if (optInTimePeriod < 1 || optInTimePeriod > kMaxPeriod)
        return -1;
    return optInTimePeriod - 1;
}

TA_RetCode TA_S_WMA2(int startIdx, int endIdx, const float inReal[], const float inVolume[], int optInTimePeriod,
                     int *outBegIdx, int *outNBElement, double outReal[])
{
    if (startIdx < 0)
        return TA_OUT_OF_RANGE_START_INDEX;
    if (endIdx < 0 || endIdx < startIdx)
        return TA_OUT_OF_RANGE_END_INDEX;
    if (!inReal || !inVolume || !outReal || !outBegIdx || !outNBElement)
        return TA_BAD_PARAM;
    if (optInTimePeriod == TA_INTEGER_DEFAULT)
        optInTimePeriod = kDefaultPeriod;
    else if (optInTimePeriod < 1 || optInTimePeriod > kMaxPeriod)
        return TA_BAD_PARAM;

    const int lookback = optInTimePeriod - 1;
    if (startIdx < lookback)
        startIdx = lookback;
    if (startIdx > endIdx) {
        *outBegIdx = 0;
        *outNBElement = 0;
        return TA_SUCCESS;
    }

    int out = 0;
    // A period of 1 copies the price without dividing, so a bar with no volume still gives a
    // number.
    if (optInTimePeriod == 1) {
        for (int t = startIdx; t <= endIdx; ++t)
            outReal[out++] = double(inReal[t]);
    } else {
        int trailing = startIdx - lookback;
        double sumV = 0;
        double sumPV = 0;
        // Loads all but the newest bar of the first window. With period 3 and startIdx 2 these are
        // bars 0 and 1; the main loop adds bar 2.
        for (int t = trailing; t < startIdx; ++t) {
            sumV += double(inVolume[t]);
            sumPV += double(inReal[t]) * double(inVolume[t]);
        }
        // Zero at first, because no bar leaves the window on the first pass.
        double prevV = 0;
        double prevPV = 0;
        for (int t = startIdx; t <= endIdx; ++t) {
            sumPV = (sumPV - prevPV) + double(inReal[t]) * double(inVolume[t]);
            sumV = (sumV - prevV) + double(inVolume[t]);
            outReal[out++] = sumPV / sumV;
            // Remembers the oldest bar of this window, to be subtracted at the start of the next
            // pass.
            prevV = double(inVolume[trailing]);
            prevPV = prevV * double(inReal[trailing]);
            ++trailing;
        }
    }
    *outBegIdx = startIdx;
    *outNBElement = out;
    return TA_SUCCESS;
}
