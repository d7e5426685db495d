#include "timeline.h"

#include <marketdata.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 kDailyInterval = 86400000;

// A product of the interval and a model x, truncated toward zero. A range
// zoomed out without bound can reach past any qint64: such a product is
// capped well inside it, so the sums below stay defined.
qint64 truncatedMs(float product)
{
    constexpr float cap = 4.0e18f;
    return qint64(std::max(-cap, std::min(product, cap)));
}
}

void Timeline::reset(int first, qint64 newInterval, const std::vector<qint64> &newTimes)
{
    Q_ASSERT(first >= 0 && size_t(first) <= newTimes.size());
    const size_t start = std::min(size_t(std::max(first, 0)), newTimes.size());
    interval = newInterval;
    times.assign(newTimes.begin() + std::ptrdiff_t(start), newTimes.end());
    correctTS(0, times.size());
}

void Timeline::updateData(size_t dst, size_t srcFirst, size_t count, const std::vector<qint64> &src)
{
    Q_ASSERT(srcFirst + count <= src.size());
    if (srcFirst >= src.size())
        count = 0;
    else
        count = std::min(count, src.size() - srcFirst);
    if (times.size() < dst + count)
        times.resize(dst + count, 0);
    std::copy_n(src.begin() + std::ptrdiff_t(srcFirst), count, times.begin() + std::ptrdiff_t(dst));
    correctTS(dst, times.size());
}

void Timeline::correctTS(size_t from, size_t to)
{
    if (interval == 0)
        return;
    to = std::min(to, times.size());
    if (interval == kDailyInterval) {
        // The market date of each bar at its own instant: a fixed offset would
        // move bars beyond a daylight-saving change onto the previous date.
        for (size_t i = from; i < to; ++i)
            times[i] = MarketData::marketTimeToMSecs(MarketData::marketDate(times[i]), QTime(0, 0));
        return;
    }
    for (size_t i = from; i < to; ++i)
        times[i] -= times[i] % interval;
}

float Timeline::timeToModel(qint64 t) const
{
    if (times.empty() || interval == 0)
        return 0.0f;
    const size_t n = times.size();
    if (t < times.front())
        return float(double(t - times.front()) / double(interval));
    if (t > times.back())
        return float(double(n - 1) + double(t - times.back()) / double(interval));

    auto it = std::lower_bound(times.begin(), times.end(), t);
    if (*it > t)
        --it;
    const size_t k = size_t(it - times.begin());
    // Every time in the gap after bar k maps to the left edge of the next bar.
    return float(k) + float(std::min(t - times[k], interval)) / float(interval);
}

qint64 Timeline::modelToTime(float x) const
{
    // A non-finite x names no time; converting it to an index would be undefined.
    if (times.empty() || interval == 0 || !std::isfinite(x))
        return 0;
    const qint64 n = qint64(times.size());
    float whole = 0.0f;
    const float fraction = std::modf(x, &whole);
    // Compared as a float: a wild x does not fit an index.
    if (whole < 0)
        return times.front() + truncatedMs(float(interval) * x);
    if (whole < float(n))
        return times[size_t(whole)] + qint64(fraction * float(interval));
    return times.back() + interval + truncatedMs(float(interval) * (x - float(n)));
}

void Timeline::getBounds(qint64 &first, qint64 &last) const
{
    if (times.empty()) {
        first = 0;
        last = 0;
        return;
    }
    first = times.front();
    last = times.back();
}
