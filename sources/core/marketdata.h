#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

// The market's time zone and its current session.
class MarketData
{
public:
    enum Status { Closed = 0, PreMarket = 1, Regular = 2, AfterHours = 3 };

    MarketData() = delete;

    static QTimeZone marketTimeZone();
    // 0 closed, 1 pre-market, 2 regular, 3 after hours, from the New York time
    // of day alone: weekends and holidays are the caller's business.
    static int marketStatus();
    static int marketStatusAt(const QTime &newYorkTime);

    // Market-time conversions at a given instant. Every date and time shown or
    // computed in New York time goes through these, so that an instant on
    // either side of a daylight-saving change gets its own offset (not the one
    // fixed at start-up). They are cheap enough for per-bar loops: each thread
    // remembers the stretch between two of the zone's transitions.

    // Seconds to add to UTC to get New York wall time at the instant.
    static int marketOffsetAt(qint64 msecsSinceEpoch);
    // The New York wall clock at the instant, as a date-time in Qt::UTC whose
    // date() and time() read the New York date and time. Format it or read its
    // fields; converting it to another zone gives no meaning.
    static QDateTime marketDateTime(qint64 msecsSinceEpoch);
    // The New York calendar date at the instant.
    static QDate marketDate(qint64 msecsSinceEpoch);
    // The instant at which the New York wall clock reads the date and time. A
    // wall time that the spring-forward change skips gets QDateTime's answer.
    static qint64 marketTimeToMSecs(const QDate &date, const QTime &time);
};
