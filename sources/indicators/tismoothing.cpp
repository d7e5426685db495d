#include "tismoothing.h"

#include <algorithm>

namespace {

// TA-Lib replaces its default period (the most negative int) with one of its
// own; the longest of its defaults for these averages stands in.
constexpr int DefaultPeriod = 30;

// TA-Lib's moving-average type numbers.
enum MAType { Sma, Ema, Wma, Dema, Tema, Trima, Kama, Mama, T3 };

int periodOrDefault(int period)
{
    return period < 1 ? DefaultPeriod : period;
}

} // namespace

TISmoothing TISmoothing::exponential(int period)
{
    TISmoothing smoothing;
    smoothing.m_factors.append(2.0 / (double(periodOrDefault(period)) + 1.0));
    return smoothing;
}

TISmoothing TISmoothing::wilder(int period)
{
    TISmoothing smoothing;
    smoothing.m_factors.append(1.0 / double(periodOrDefault(period)));
    return smoothing;
}

TISmoothing TISmoothing::cascade(int count, int period, double gain)
{
    const TISmoothing one = exponential(period);
    TISmoothing all = one;
    for (int i = 1; i < count; ++i)
        all = all.then(one);
    all.m_gain = gain;
    return all;
}

TISmoothing TISmoothing::movingAverage(int maType, int period)
{
    switch (maType) {
    case Ema:
        return exponential(period);
    case Dema:
        // 2 EMA - EMA(EMA)
        return cascade(2, period, 3.0);
    case Tema:
        // 3 EMA - 3 EMA(EMA) + EMA(EMA(EMA))
        return cascade(3, period, 7.0);
    case T3: {
        // Six averages; TA-Lib's volume factor 0.7 weighs the last four by
        // 0.34, 2.50, 6.16 and 4.91.
        return cascade(6, period, 14.0);
    }
    case Kama: {
        // The adaptive factor is squared; at its slowest it is that of an
        // exponential average of 30 bars, whatever the period.
        TISmoothing smoothing;
        const double slowest = 2.0 / 31.0;
        smoothing.m_factors.append(slowest * slowest);
        return smoothing;
    }
    case Mama: {
        // TA-Lib's moving average runs MAMA with a slowest factor of 0.05.
        TISmoothing smoothing;
        smoothing.m_factors.append(0.05);
        return smoothing;
    }
    default:
        // SMA, WMA and TRIMA are windows: nothing older than the window
        // counts. Anything else TA-Lib rejects.
        return TISmoothing();
    }
}

TISmoothing TISmoothing::bars(int count)
{
    TISmoothing smoothing;
    smoothing.m_bars = std::max(0, count);
    return smoothing;
}

TISmoothing TISmoothing::then(const TISmoothing &next) const
{
    TISmoothing both = *this;
    both.m_factors.append(next.m_factors.constData(), next.m_factors.size());
    both.m_gain = m_gain * next.m_gain;
    both.m_bars = std::min(m_bars + next.m_bars, MaxSettlingBars);
    return both;
}

TISmoothing TISmoothing::slower(const TISmoothing &a, const TISmoothing &b)
{
    return a.settlingBars() >= b.settlingBars() ? a : b;
}

int TISmoothing::settlingBars() const
{
    int count = m_bars;
    if (!m_factors.isEmpty()) {
        // Each stage starts from a seed that is wrong by 1; a bar later it is
        // wrong by what is left of that, plus what the stage before still
        // hands it.
        QVarLengthArray<double, 6> error(m_factors.size());
        std::fill(error.begin(), error.end(), 1.0);
        const double settled = SeedWeight / m_gain;
        int bars = 0;
        while (bars < MaxSettlingBars && *std::max_element(error.cbegin(), error.cend()) > settled) {
            double input = 0.0;
            for (int i = 0; i < m_factors.size(); ++i) {
                error[i] = (1.0 - m_factors[i]) * error[i] + m_factors[i] * input;
                input = error[i];
            }
            ++bars;
        }
        count += bars;
    }
    return std::min(count, MaxSettlingBars);
}
