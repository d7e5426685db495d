#include "tradingdays.h"

#include "requestdispatcher.h"

namespace {
// A calendar that reports every day as closed would otherwise keep the walk
// going for ever; no real holiday list comes anywhere near this.
constexpr int longestClosedRun = 3660;
} // namespace

bool TradingDays::isOpen(const RequestDispatcher *dispatcher, const QDate &date)
{
    if (!dispatcher) {
        const int weekday = date.dayOfWeek();
        return weekday != Qt::Saturday && weekday != Qt::Sunday;
    }
    return !dispatcher->isMarketClosed(date);
}

QDate TradingDays::lastOpenDayOnOrBefore(const RequestDispatcher *dispatcher, const QDate &date)
{
    QDate d = date;
    for (int step = 0; step < longestClosedRun && d.isValid() && !isOpen(dispatcher, d); ++step)
        d = d.addDays(-1);
    return d;
}

QDate TradingDays::openDaysBack(const RequestDispatcher *dispatcher, const QDate &from, int count)
{
    QDate start = from;
    QDate d = from.addDays(-1);
    for (int i = 1; i < count && d.isValid(); ++i) {
        d = lastOpenDayOnOrBefore(dispatcher, d);
        start = d;
        d = d.addDays(-1);
    }
    return start;
}
