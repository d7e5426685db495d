#pragma once

#include <ta_libc.h>

// A rolling volume-weighted moving average, written with TA-Lib's naming and
// calling conventions (TA-Lib has no such function): each output is
// sum(price x volume) / sum(volume) over the last optInTimePeriod bars.
// There is no guard against a zero volume sum: a window without volume gives
// NaN (0/0), as IEEE arithmetic has it.
int TA_WMA2_Lookback(int optInTimePeriod);
TA_RetCode TA_S_WMA2(int startIdx, int endIdx, const float inReal[], const float inVolume[], int optInTimePeriod,
                     int *outBegIdx, int *outNBElement, double outReal[]);
