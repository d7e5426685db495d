/*
 * Collects trades through one request for the latest ones, or through a chain of range requests
 * that share start, end and data. Each reply is put in front of the trades held, and
 * tryFinishing() then decides what comes next: widen an empty range backward, fetch the page
 * before a full one, or report. Paging runs from newest to oldest, which keeps data in ascending
 * time. Requests go out one after another, so the shared range is not changed while a reply is
 * pending.
 */
#include "qmtradesdatacompoundrequest.h"

#include "requestdispatcher.h"
#include "tradesdatarequest.h"

#include <listingdatastore.h>
#include <marketdata.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>

#include <QHash>
#include <QTimer>

namespace {
// These properties travel with the request and tell the reply handler its kind and whether it
// continues an earlier page.
constexpr char requestAttrProperty[] = "requestAttr";
constexpr char requestNumProperty[] = "requestNum";

QDate currentNewYorkDate()
{
    return TimeZone::currentMarketWallTime().date();
}
} // namespace

QMTradesDataCompoundRequest::QMTradesDataCompoundRequest(ListingId listingId, RequestDispatcher *provider,
                                                         QObject *parent)
    : QObject(parent)
    , provider(provider)
{
    // The symbol has to be read before sending, because the request is constructed with it.
    readSymbol(listingId);
    start = end = TimeZone::currentMarketWallTime();
    prepareAndSendRequest(false);
}

QMTradesDataCompoundRequest::QMTradesDataCompoundRequest(ListingId listingId, QDateTime start, QDateTime end,
                                                         RequestDispatcher *provider, QObject *parent)
    : QObject(parent)
    , end(wallClock(end))
    , start(wallClock(start))
    , provider(provider)
{
    readSymbol(listingId);
    prepareAndSendRequest(true);
}

void QMTradesDataCompoundRequest::readSymbol(ListingId listingId)
{
    registerHistoricalTimeAndSalesDataType();
    if (provider && provider->listingDatastore()) {
        symbol = provider->listingDatastore()
                     ->getValue(listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                     .toString();
    }
}

QDateTime QMTradesDataCompoundRequest::wallClock(const QDateTime &dateTime)
{
    // Keeps the clock fields and only replaces the zone: 09:30 in New York becomes 09:30 UTC,
    // which is a different instant.
    return QDateTime(dateTime.date(), dateTime.time(), Qt::UTC);
}

QDateTime QMTradesDataCompoundRequest::wallClockOf(qint64 msecsSinceEpoch)
{
    // The instant is first converted to New York time and then stripped of its zone: 14:30 UTC in
    // January becomes a wall clock of 09:30.
    return wallClock(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, MarketData::marketTimeZone()));
}

void QMTradesDataCompoundRequest::prepareAndSendRequest(bool range)
{
    if (!provider) {
        // Delivered from the event loop, because nothing can be connected to finished() while the
        // constructor is still running.
        QTimer::singleShot(0, this, [this] { emitAndSelfdestruct(MarketDataRequest::ConnectionError); });
        return;
    }
    if (range) {
        sendRangeRequest(0);
        return;
    }
    // The latest trades are asked for with epoch() as both bounds; the start and end members play
    // no part in this request.
    auto *request = new TradesDataRequest(symbol, TradesDataRequest::RECENT_TRADES_LIMIT, TradesDataRequest::epoch(),
                                          TradesDataRequest::epoch(), true);
    request->setProperty(requestAttrProperty, int(Recent));
    connect(request, &TradesDataRequest::tradesDataReceived, this, &QMTradesDataCompoundRequest::onRequestFinished);
    provider->sendRequest(request);
}

// A requestNum of 0 marks a first page, including one repeated over a widened range; 1 marks a
// page that continues a full one and may overlap the trades held.
void QMTradesDataCompoundRequest::sendRangeRequest(int requestNum)
{
    auto *request = new TradesDataRequest(symbol, PAGE_SIZE, start, end, true);
    request->setProperty(requestAttrProperty, int(Range));
    request->setProperty(requestNumProperty, requestNum);
    connect(request, &TradesDataRequest::tradesDataReceived, this, &QMTradesDataCompoundRequest::onRequestFinished);
    provider->sendRequest(request);
}

HistoricalTimeAndSalesData QMTradesDataCompoundRequest::withoutTradesHeld(const HistoricalTimeAndSalesData &page) const
{
    if (data.time.isEmpty())
        return page;
    // A page that continues after a full one asks up to the second of the
    // oldest trade held, and a server that includes its end sends that
    // second's trades again. They are recognised by time, price and size and
    // each held one cancels one in the page; anything newer than the oldest
    // held trade lies outside the range asked for.
    const qint64 oldestHeld = data.time.first();
    QHash<QPair<float, float>, int> held;
    // Times ascend, so the trades of the oldest moment stand at the front and the loop can stop at
    // the first later one.
    for (int i = 0; i < data.time.size() && data.time.at(i) == oldestHeld; ++i)
        ++held[qMakePair(data.price.at(i), data.volume.at(i))];

    HistoricalTimeAndSalesData kept;
    for (int i = 0; i < page.time.size(); ++i) {
        const qint64 time = page.time.at(i);
        if (time > oldestHeld)
            continue;
        if (time == oldestHeld) {
            auto it = held.find(qMakePair(page.price.at(i), page.volume.at(i)));
            // Counting keeps genuine repeats: with two equal trades held and three in the page,
            // two are cancelled and the third is kept.
            if (it != held.end() && it.value() > 0) {
                --it.value();
                continue;
            }
        }
        kept.price.append(page.price.at(i));
        kept.volume.append(page.volume.at(i));
        kept.time.append(time);
    }
    return kept;
}

void QMTradesDataCompoundRequest::onRequestFinished(const HistoricalTimeAndSalesData &page,
                                                    MarketDataRequest::ErrorCode errorCode)
{
    if (reported)
        return;
    QObject *from = sender();
    if (errorCode != MarketDataRequest::NoError || !from) {
        emitAndSelfdestruct(errorCode);
        return;
    }
    const int requestAttr = from->property(requestAttrProperty).toInt();
    const int requestNum = from->property(requestNumProperty).toInt();
    prepend(data, requestNum == 1 ? withoutTradesHeld(page) : page);
    // Passes the size of the page as received, not what was kept, because a full page is
    // recognised by how much the server sent.
    tryFinishing(requestAttr, requestNum, page.time.size());
}

void QMTradesDataCompoundRequest::tryFinishing(int requestAttr, int requestNum, int count)
{
    if (requestAttr != Range) {
        emitAndSelfdestruct(MarketDataRequest::NoError);
        return;
    }

    if (requestNum == 0 && count == 0) {
        // The steps double from 300 seconds: a start of 10:00 moves to 09:55, then 09:45, then
        // 09:25, while the end stays put. Once the start leaves the current New York day, the
        // empty result is reported as success.
        start = start.addSecs(-windowSeconds);
        if (start.date() == currentNewYorkDate()) {
            windowSeconds *= 2;
            sendRangeRequest(0);
        } else {
            emitAndSelfdestruct(MarketDataRequest::NoError);
        }
        return;
    }

    // A server that ignores the limit sends more; that is a full page too.
    if (count >= PAGE_SIZE && !data.time.isEmpty()) {
        // Page ends go out at whole seconds. When the oldest trade received
        // lies in the second the page ended at, asking up to it again would
        // bring the same page back for ever: move past that second instead.
        const QDateTime pageEnd = end.addMSecs(-end.time().msec());
        QDateTime oldest = wallClockOf(data.time.first());
        oldest = oldest.addMSecs(-oldest.time().msec());
        // With a page end of 10:20:00 and an oldest trade at 10:15:07.250, the next end is
        // 10:15:07. If the page already ended at 10:15:07, it becomes 10:15:06. The end thus moves
        // back each time, and paging stops when it passes the start.
        end = oldest < pageEnd ? oldest : pageEnd.addSecs(-1);
        if (start.date() == currentNewYorkDate() && end >= start) {
            sendRangeRequest(1);
            return;
        }
    }
    emitAndSelfdestruct(MarketDataRequest::NoError);
}

void QMTradesDataCompoundRequest::emitAndSelfdestruct(MarketDataRequest::ErrorCode errorCode)
{
    if (reported)
        return;
    reported = true;
    // Trades from earlier pages are dropped when a later page fails, so a partial list is not
    // delivered.
    if (errorCode != MarketDataRequest::NoError)
        data = HistoricalTimeAndSalesData();
    emit finished(data, errorCode);
    deleteLater();
}

void QMTradesDataCompoundRequest::prepend(HistoricalTimeAndSalesData &target, const HistoricalTimeAndSalesData &older)
{
    if (older.time.isEmpty())
        return;
    // The three lists are parallel and must grow together; the older trades go first to keep the
    // times ascending.
    target.price = older.price + target.price;
    target.volume = older.volume + target.volume;
    target.time = older.time + target.time;
}
