#pragma once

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
};
