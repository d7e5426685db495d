/*
 * Works out the bar history of an accumulation/distribution oscillator, both the count TA-Lib
 * needs and the count for its averages to settle, from the two periods that also tell fields
 * apart.
 */
#include "accumulationdistributionoscillatorlistingfield.h"

#include <ta_libc.h>

AccumulationDistributionOscillatorListingField::AccumulationDistributionOscillatorListingField() : TIListingField(TIListingFieldType::AccumulationDistributionOscillator) {}

int AccumulationDistributionOscillatorListingField::requiredDataPointCount() const
{
    // TA-Lib goes by the longer period: 3 and 10 give a lookback of 9 when no unstable period is
    // set.
    return countFromLookback(TA_ADOSC_Lookback(fastPERIOD, slowPERIOD));
}

bool AccumulationDistributionOscillatorListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    // The cast is valid only when other is of this class, so the base comparison has to come
    // first.
    const auto &o = static_cast<const AccumulationDistributionOscillatorListingField &>(other);
    return slowPERIOD == o.slowPERIOD
        && fastPERIOD == o.fastPERIOD;
}

int AccumulationDistributionOscillatorListingField::settledDataPointCount() const
{
    // Two exponential averages of the accumulation/distribution line, side
    // by side; their difference drops the line's level.
    return settledCount(
        TISmoothing::slower(TISmoothing::exponential(fastPERIOD), TISmoothing::exponential(slowPERIOD)));
}
