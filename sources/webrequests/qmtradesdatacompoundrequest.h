#pragma once

#include "historicaltimeandsalesdata.h"
#include "marketdatarequest.h"

#include <listingid.h>

#include <QDateTime>
#include <QObject>

class RequestDispatcher;

// The trades of one listing for time and sales, delivered together: either the
// latest trades of the day, or those of a range of the current New York day,
// fetched a page at a time. An empty range is widened backward in doubling
// steps; a full page moves the end back to the oldest trade received and
// fetches the next. Reports once through finished() and then deletes itself.
class QMTradesDataCompoundRequest : public QObject
{
    Q_OBJECT
public:
    static constexpr int PAGE_SIZE = 1000;
    static constexpr int FIRST_WINDOW_SECONDS = 300;

    // The latest trades of the day.
    QMTradesDataCompoundRequest(ListingId listingId, RequestDispatcher *provider, QObject *parent = nullptr);
    // The trades between two New York wall-clock times (their own date and
    // time fields count, not their zone).
    QMTradesDataCompoundRequest(ListingId listingId, QDateTime start, QDateTime end, RequestDispatcher *provider,
                                QObject *parent = nullptr);

signals:
    // Once: all trades in ascending time and NoError, or an empty record and
    // the failure.
    void finished(HistoricalTimeAndSalesData data, MarketDataRequest::ErrorCode errorCode);

private:
    enum RequestAttr { Recent = 0, Range = 1 };

    void readSymbol(ListingId listingId);
    void prepareAndSendRequest(bool range);
    void sendRangeRequest(int requestNum);
    void onRequestFinished(const HistoricalTimeAndSalesData &page, MarketDataRequest::ErrorCode errorCode);
    void tryFinishing(int requestAttr, int requestNum, int count);
    void emitAndSelfdestruct(MarketDataRequest::ErrorCode errorCode);
    static void prepend(HistoricalTimeAndSalesData &target, const HistoricalTimeAndSalesData &older);
    static QDateTime wallClock(const QDateTime &dateTime);
    static QDateTime wallClockOf(qint64 msecsSinceEpoch);
    HistoricalTimeAndSalesData withoutTradesHeld(const HistoricalTimeAndSalesData &page) const;

    HistoricalTimeAndSalesData data;
    QString symbol;
    // New York wall-clock times, held in UTC so that arithmetic on them is
    // plain clock arithmetic whatever the machine's zone.
    QDateTime end;
    QDateTime start;
    RequestDispatcher *provider = nullptr;
    int windowSeconds = FIRST_WINDOW_SECONDS;
    bool reported = false;
};
