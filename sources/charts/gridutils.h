#pragma once

#include <QDateTime>

#include <array>

// Spacing of the chart grids: the time grid from a fixed table of durations,
// the value grid in steps of 1, 2 or 5 times a power of ten. Stateless.
class GridUtils
{
public:
    GridUtils() = delete;

    // Time-grid spacings in ms, from one minute to 30 days. Seven hours, not
    // six or eight, sits between four hours and a day.
    static constexpr std::array<qint64, 16> TIME_SPACINGS_MS = {
        60000LL,    120000LL,    300000LL,    600000LL,     900000LL,     1800000LL,    3600000LL,   7200000LL,
        10800000LL, 14400000LL, 25200000LL, 86400000LL, 172800000LL, 604800000LL, 1209600000LL, 2592000000LL};

    // The smallest table duration of at least ms; 30 days at most.
    static qint64 getTimeSpacingMS(qint64 ms);
    // The duration, truncated to whole ms, that `pixels` pixels cover at
    // invScaleX bars per pixel and interval ms per bar. A range zoomed out
    // without bound covers more than any qint64: the result is then capped
    // far above the table's end (and a value that is not a number reads as 0).
    static qint64 coveredMs(double pixels, double invScaleX, double interval);
    // A 1-2-5 step of values so that one step spans roughly minPixels when
    // range spans pixels. The result may be below the exact span (3.5 -> 2).
    static float getBestMajorSpacing(float range, float pixels, float minPixels);
    // dt rounded down to a multiple of seconds since the epoch; a day is moved
    // an hour earlier and eight hours 20 minutes later.
    static QDateTime roundStartDate(const QDateTime &dt, qint64 seconds);
};

// The 1-2-5 rounding of x.
float guessDynamicGridSpacing(float x);
int daysInCurrentMonth(const QDateTime &dt);
int daysInCurrentYear(const QDateTime &dt);
