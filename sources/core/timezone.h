#pragma once

#include <QDateTime>
#include <QTime>

#include <atomic>

// The offset between New York and local wall time, and the local times of the
// session boundaries, fixed once at start-up. Everything the program shows or
// asks for in market time is derived from these.
class TimeZone
{
public:
    // Source of the current local date-time. Tests install their own to stand
    // at any instant; nullptr means the system clock.
    using Clock = QDateTime (*)();

    TimeZone() = delete;

    static void init();

    static int getOffset();
    static qint64 getMidnightTimestamp();
    static QTime getDayStart();
    static QTime getPreMarketStartTime();
    static QTime getTradingHoursStartTime();

    static void setClock(Clock clock);
    static QDateTime currentLocalDateTime();
    // The instant currentLocalDateTime() stands at, in ms since the epoch:
    // with the system clock, without a look at the local zone.
    static qint64 currentMSecsSinceEpoch();
    // The New York wall clock now, as the fixed offset sees it: the local
    // wall clock moved by getOffset(), in a date-time of UTC spec.
    static QDateTime currentMarketWallTime();
    // The same at an instant of the system clock (ms since the epoch). Any
    // thread; converts to local time at most once per second and local zone.
    static QDateTime marketWallTimeAt(qint64 msecsSinceEpoch);
    // The local zone's offset from UTC, in seconds, at an instant of the
    // system clock. Any thread; looks at the zone at most once per second
    // and TZ value.
    static int localOffsetAt(qint64 msecsSinceEpoch);

private:
    // Set on the GUI thread, read from any: a test that moves the clock may
    // do so while a peer or decoder thread is still reading them.
    static std::atomic<int> offset;
    static std::atomic<qint64> midnightTimestamp;
    // Milliseconds since the start of the day.
    static std::atomic<int> dayStart;
    static std::atomic<int> pmStartTime;
    static std::atomic<int> thStartTime;
};
