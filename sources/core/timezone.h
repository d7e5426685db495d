#pragma once

#include <QDateTime>
#include <QTime>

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
    // The New York wall clock now, as the fixed offset sees it.
    static QDateTime currentMarketWallTime();

private:
    static int offset;
    static qint64 midnightTimestamp;
    static QTime dayStart;
    static QTime pmStartTime;
    static QTime thStartTime;
};
