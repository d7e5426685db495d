#pragma once

#include <QVarLengthArray>

// How long an indicator's smoothed state takes to forget where it began.
//
// TA-Lib seeds an exponential or Wilder average with a plain mean of the
// first bars it is given, and from then on the seed fades by (1 - factor) a
// bar. A value computed over the newest bars alone therefore still depends on
// where those bars begin, until the seed has faded; the chart, computing over
// its whole history, has long forgotten its own. settlingBars() is the count
// of bars past TA-Lib's lookback after which the seed weighs no more than
// SeedWeight in the value: the part TA-Lib itself calls a function's
// unstable period, worked out per field from its periods and averages.
class TISmoothing
{
public:
    // A value counts as settled once its seed weighs at most this much in it.
    static constexpr double SeedWeight = 1e-4;
    // How far the settling is worked out, bar by bar: well past the most
    // bars a field may have the store keep (TIListingField::
    // MaxHeldDataPoints), so a smoothing that takes longer is known to, and
    // the field refused; no further, since a period of any size may be
    // asked for.
    static constexpr int MaxSettlingBars = 10000;

    // Nothing carried from bar to bar: a window of bars, or one bar.
    TISmoothing() = default;
    // An average with the factor 2 / (period + 1), as TA-Lib's EMA.
    static TISmoothing exponential(int period);
    // Wilder's average with the factor 1 / period (RSI, ATR, the directional
    // movement).
    static TISmoothing wilder(int period);
    // The TA-Lib moving average of type `maType` (0 SMA ... 8 T3) over
    // `period` bars; the windowed kinds (SMA, WMA, TRIMA) carry nothing.
    static TISmoothing movingAverage(int maType, int period);
    // A fixed number of bars, for a state that is no average.
    static TISmoothing bars(int count);

    // This one, and `next` smoothing what it gives.
    TISmoothing then(const TISmoothing &next) const;
    // Of two computed side by side, the one that takes longer to settle.
    static TISmoothing slower(const TISmoothing &a, const TISmoothing &b);

    // The bars past the lookback after which the seed weighs at most
    // SeedWeight, never more than MaxSettlingBars. Walks the stages bar by
    // bar: call it once per field, not per value.
    int settlingBars() const;

private:
    // `count` exponential averages of `period`, each smoothing the one
    // before, whose seeds add up to at most `gain` in the output.
    static TISmoothing cascade(int count, int period, double gain);

    // The smoothing factor of each stage, the first stage first.
    QVarLengthArray<double, 6> m_factors;
    // How much the stages' seeds can add up to in the output: a double
    // exponential average is twice one average less another.
    double m_gain = 1.0;
    int m_bars = 0;
};
