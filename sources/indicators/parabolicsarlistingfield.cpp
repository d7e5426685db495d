#include "parabolicsarlistingfield.h"

#include <ta_libc.h>

#include <algorithm>
#include <cmath>

ParabolicSARListingField::ParabolicSARListingField() : TIListingField(TIListingFieldType::ParabolicSAR) {}

int ParabolicSARListingField::requiredDataPointCount() const
{
    return countFromLookback(TA_SAR_Lookback(static_cast<double>(accelerationF), static_cast<double>(afMAX)));
}

bool ParabolicSARListingField::equal_to(const TIListingField &other) const
{
    if (!TIListingField::equal_to(other))
        return false;
    const auto &o = static_cast<const ParabolicSARListingField &>(other);
    return accelerationF == o.accelerationF
        && afMAX == o.afMAX;
}

int ParabolicSARListingField::settledDataPointCount() const
{
    // No average but a trend followed from where it began: two runs over
    // different bars agree once both have turned on the same bar. On random
    // walks with the usual factors (0.02 up to 0.2) that took at most 150
    // bars; a smaller acceleration makes for longer trends.
    // No seed fades here, only trends that run their course: a smaller
    // acceleration (none at all, as a screener condition without its
    // factors reads) is held to the most a field may keep, not refused.
    const double bars = accelerationF > 0.0f ? std::ceil(3.0 / double(accelerationF))
                                             : double(TISmoothing::MaxSettlingBars);
    const int settled = settledCount(TISmoothing::bars(int(std::min(bars, double(TISmoothing::MaxSettlingBars)))));
    return std::min(settled, MaxHeldDataPoints);
}
