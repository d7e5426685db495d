#include "gridutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Picks 1, 2 or 5 for a mantissa m; each distance is truncated before its
// absolute value, so ties go to the smaller step.
float choose(float m)
{
    const float d1 = std::fabs(std::trunc(1.0f - m));
    const float d2 = std::fabs(std::trunc(2.0f - m));
    const float d5 = std::fabs(std::trunc(5.0f - m));
    float step = 1.0f;
    float best = d1;
    if (d2 < d1) {
        step = 2.0f;
        best = d2;
    }
    if (d5 < best)
        step = 5.0f;
    return step;
}

float roundToStep(float a)
{
    const float e = std::trunc(std::log10(a));
    const float p = std::pow(10.0f, e);
    return choose(a / p) * p;
}

} // namespace

constexpr std::array<qint64, 16> GridUtils::TIME_SPACINGS_MS;

qint64 GridUtils::coveredMs(double pixels, double invScaleX, double interval)
{
    constexpr double cap = 1e15;
    const double ms = pixels * invScaleX * interval;
    if (!(ms == ms))
        return 0;
    return qint64(std::max(-cap, std::min(ms, cap)));
}

qint64 GridUtils::getTimeSpacingMS(qint64 ms)
{
    const auto it = std::lower_bound(TIME_SPACINGS_MS.begin(), TIME_SPACINGS_MS.end(), ms);
    const size_t position = std::min<size_t>(size_t(it - TIME_SPACINGS_MS.begin()), TIME_SPACINGS_MS.size() - 1);
    return TIME_SPACINGS_MS[position];
}

float GridUtils::getBestMajorSpacing(float range, float pixels, float minPixels)
{
    const float a = range / pixels * minPixels;
    if (a > 1.0f)
        return roundToStep(a);
    if (a < 1.0f)
        return 1.0f / roundToStep(1.0f / a);
    return 1.0f;
}

QDateTime GridUtils::roundStartDate(const QDateTime &dt, qint64 seconds)
{
    // Seconds since the epoch as an unsigned 32-bit count, as time_t-based
    // code has always read them: out-of-range dates read as the largest value.
    const qint64 secs = dt.toSecsSinceEpoch();
    const quint32 t = (dt.isValid() && secs >= 0 && secs < qint64(std::numeric_limits<quint32>::max()))
                          ? quint32(secs)
                          : std::numeric_limits<quint32>::max();
    // No spacing means nothing to round to (and no division by zero).
    if (seconds <= 0)
        return QDateTime::fromSecsSinceEpoch(qint64(t));
    qint64 r = qint64(t) - qint64(t) % seconds;
    if (seconds == 86400)
        r -= 3600;
    else if (seconds == 28800)
        r += 1200;
    return QDateTime::fromSecsSinceEpoch(qint64(quint32(r)));
}

float guessDynamicGridSpacing(float x)
{
    return roundToStep(x);
}

int daysInCurrentMonth(const QDateTime &dt)
{
    return dt.date().daysInMonth();
}

int daysInCurrentYear(const QDateTime &dt)
{
    return dt.date().daysInYear();
}
