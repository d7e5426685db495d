#pragma once

#include <QDate>

class RequestDispatcher;

// Open days as the data layer sees them (not a weekend, not a holiday), for
// the history requests that count back over the calendar.
class TradingDays
{
public:
    TradingDays() = delete;

    static bool isOpen(const RequestDispatcher *dispatcher, const QDate &date);
    // `date` itself when it is open, else the nearest open day before it.
    static QDate lastOpenDayOnOrBefore(const RequestDispatcher *dispatcher, const QDate &date);
    // The count-th open day counting back from the open day `from`, `from`
    // itself being the first; `from` for a count of 0 or 1.
    static QDate openDaysBack(const RequestDispatcher *dispatcher, const QDate &from, int count);
};
