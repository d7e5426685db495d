/*
 * Loads the bars for a chart in up to two steps. The constructor sends a main request reaching
 * back from the last open day; its reply is kept under the request's index, joined into one
 * series, and the frame's first bar is located in it. When fewer than minBars bars lie before that
 * bar, a second request fetches older days, and its bars go in front while the index shifts by
 * their number. Success and failure both end in emitAndSelfdestruct, where the reported flag lets
 * a single result out before the object deletes itself.
 */
#include "qmchartdatacompoundrequest.h"

#include "fullhistorydatarequest.h"
#include "intervaldatarequest.h"
#include "requestdispatcher.h"
#include "tradingdays.h"

#include <listingdatastore.h>
#include <marketdata.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>

#include <QDebug>
#include <QTimer>

#include <limits>

namespace {
// Set on a request before it is sent and read back from sender() in onRequestFinished, so the name
// must be the same in both places.
constexpr char requestIndexProperty[] = "requestIndex";

// Open days the main request covers for the day-counted frames (0 to 8, and
// anything outside the calendar frames).
int openDaysOfFrame(int frame)
{
    // One day more than the frame itself counts, so that there are bars before its start: FiveDays
    // requests 6 open days here, while frameStart() counts 5. The default of 2 also serves the
    // frames of 30 minutes to 4 hours.
    switch (frame) {
    case ChartDataFrameIntervalEnum::TwoDays:
        return 3;
    case ChartDataFrameIntervalEnum::FiveDays:
        return 6;
    case ChartDataFrameIntervalEnum::TenDays:
        return 11;
    case ChartDataFrameIntervalEnum::FifteenDays:
        return 16;
    default:
        return 2;
    }
}
} // namespace

// Without a provider or its listing store the symbol stays empty. It has to be read before the
// request is made, because makeBarRequest() passes it on.
QMChartDataCompoundRequest::QMChartDataCompoundRequest(ListingId listingId,
                                                       ChartDataFrameIntervalEnum::Type frameInterval,
                                                       HistoricalPriceDataResolution resolution, int minBars,
                                                       RequestDispatcher *provider, QObject *parent)
    : QObject(parent)
    , listingId(listingId)
    , resolution(resolution)
    , minBars(minBars)
    , provider(provider)
    , frameInterval(frameInterval)
{
    registerHistoricalPriceDataType();
    if (provider && provider->listingDatastore()) {
        symbol = provider->listingDatastore()
                     ->getValue(listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                     .toString();
    }
    prepareAndSendRequest();
}

// Minute bars are accepted for a positive count; day bars only one day at a time. makeBarRequest()
// relies on this check, since it passes no count for daily bars.
bool QMChartDataCompoundRequest::isServedResolution() const
{
    if (resolution.unit == HistoricalPriceDataResolution::Minutes)
        return resolution.count > 0;
    return resolution.unit == HistoricalPriceDataResolution::Days && resolution.count == 1;
}

// The new request is a child of this object until the dispatcher takes ownership in sendRequest().
MarketDataRequest *QMChartDataCompoundRequest::makeBarRequest(const QDate &start, const QDate &end)
{
    if (resolution.unit == HistoricalPriceDataResolution::Days)
        return new FullHistoryDataRequest(symbol, start, end, this);
    return new IntervalDataRequest(symbol, start, end, resolution.count, this);
}

void QMChartDataCompoundRequest::prepareAndSendRequest()
{
    if (!provider || !isServedResolution()) {
        if (!provider)
            qWarning().noquote() << QStringLiteral("QMChartDataCompoundRequest: no data layer to send through.");
        else
            qWarning().noquote() << QStringLiteral("QMChartDataCompoundRequest: bars of %1 in unit %2 are not served.")
                                        .arg(resolution.count)
                                        .arg(resolution.unit);
        // Reported from the event loop: nobody is connected before the
        // constructor has returned.
        QTimer::singleShot(0, this, [this] { emitAndSelfdestruct(0, MarketDataRequest::InvalidData); });
        return;
    }

    const QDate today = TimeZone::currentMarketWallTime().date();
    // Frames are counted from the last open day, not from today: on a Sunday after an open Friday,
    // d is that Friday.
    QDate d = TradingDays::lastOpenDayOnOrBefore(provider, today);
    const QDate end = d.addDays(1);
    QDate start;
    switch (frameInterval) {
    // Calendar frames subtract months or years from d directly, so the start may fall on a closed
    // day. Qt clamps a day that does not exist: one month before 31 March is the last day of
    // February.
    case ChartDataFrameIntervalEnum::OneMonth:
        start = d.addMonths(-1);
        break;
    case ChartDataFrameIntervalEnum::TwoMonths:
        start = d.addMonths(-2);
        break;
    case ChartDataFrameIntervalEnum::SixMonths:
        start = d.addMonths(-6);
        break;
    case ChartDataFrameIntervalEnum::OneYear:
        start = d.addYears(-1);
        break;
    case ChartDataFrameIntervalEnum::FiveYears:
        start = d.addYears(-5);
        break;
    default:
        start = TradingDays::openDaysBack(provider, d, openDaysOfFrame(frameInterval));
        break;
    }

    MarketDataRequest *request = makeBarRequest(start, end);
    // The two request classes report through differently named signals, so the concrete type
    // decides which one is connected to the shared handler.
    if (auto *daily = qobject_cast<FullHistoryDataRequest *>(request))
        connect(daily, &FullHistoryDataRequest::historicalDataReceived, this,
                &QMChartDataCompoundRequest::onRequestFinished);
    else if (auto *intraday = qobject_cast<IntervalDataRequest *>(request))
        connect(intraday, &IntervalDataRequest::intervaDataReceived, this,
                &QMChartDataCompoundRequest::onRequestFinished);
    requests.append(request);
    expectedCount = 1;

    // The list is complete before anything goes out, so a reply can never
    // find the expected count still growing.
    const QList<QPointer<MarketDataRequest>> toSend = requests;
    for (int i = 0; i < toSend.size(); ++i) {
        if (!toSend.at(i))
            continue;
        // The index must be in place before sending, because the reply handler files the bars
        // under it.
        toSend.at(i)->setProperty(requestIndexProperty, i);
        provider->sendRequest(toSend.at(i));
    }
}

void QMChartDataCompoundRequest::onRequestFinished(const HistoricalPriceData &result,
                                                   MarketDataRequest::ErrorCode errorCode)
{
    // deleteLater() leaves this object alive until the event loop runs again, so a reply can still
    // arrive after the result went out.
    if (reported)
        return;
    QObject *from = sender();
    if (errorCode != MarketDataRequest::NoError || !from) {
        // One failure fails the whole view, so the other requests still alive are aborted. The
        // QPointer reads as null for a request that is already deleted.
        for (const QPointer<MarketDataRequest> &request : qAsConst(requests)) {
            if (request && request != from)
                request->abort();
        }
        emitAndSelfdestruct(0, errorCode);
        return;
    }

    // Keyed by request index, so the order in which replies arrive does not affect the order of
    // the bars.
    partialData.insert(from->property(requestIndexProperty).toInt(), result);
    finishedCount += 1;
    // Both counters are floats, which keeps this a fraction rather than an integer division.
    emit updateProgress(finishedCount / expectedCount);
    tryFinishing();
}

// Gives the time at which the frame begins, measured back from the last bar received and not from
// the current time. Callers must have at least one bar.
qint64 QMChartDataCompoundRequest::frameStart(qint64 lastBarTime) const
{
    switch (frameInterval) {
    case ChartDataFrameIntervalEnum::ThirtyMinutes:
        // The hour-based frames are plain elapsed time: a last bar at 16:00 puts the start of the
        // 30-minute frame at 15:30.
        return lastBarTime - 1800 * 1000LL;
    case ChartDataFrameIntervalEnum::OneHour:
        return lastBarTime - 3600 * 1000LL;
    case ChartDataFrameIntervalEnum::TwoHours:
        return lastBarTime - 7200 * 1000LL;
    case ChartDataFrameIntervalEnum::FourHours:
        return lastBarTime - 14400 * 1000LL;
    default:
        break;
    }

    int days = 1;
    switch (frameInterval) {
    case ChartDataFrameIntervalEnum::TwoDays:
        days = 2;
        break;
    case ChartDataFrameIntervalEnum::FiveDays:
        days = 5;
        break;
    case ChartDataFrameIntervalEnum::TenDays:
        days = 10;
        break;
    case ChartDataFrameIntervalEnum::FifteenDays:
        days = 15;
        break;
    default:
        break;
    }
    const QTimeZone newYork = MarketData::marketTimeZone();
    QDate day = QDateTime::fromMSecsSinceEpoch(lastBarTime, newYork).date();
    // The last bar's own day is the first one counted, hence the start at 1. For FiveDays and a
    // last bar on a Wednesday, four steps lead over Tuesday, Monday and Friday to Thursday, when
    // no holiday intervenes.
    for (int i = 1; i < days; ++i)
        day = TradingDays::lastOpenDayOnOrBefore(provider, day.addDays(-1));
    // New York midnight, so that a daily bar stamped at midnight of the first day still belongs to
    // the frame.
    return QDateTime(day, QTime(0, 0), newYork).toMSecsSinceEpoch();
}

void QMChartDataCompoundRequest::tryFinishing()
{
    if (finishedCount != expectedCount)
        return;

    // Each part goes in front of the earlier ones, so a higher index has to mean older bars.
    for (int index = 0; index < requests.size(); ++index)
        prepend(data, partialData.value(index));

    if (data.time.isEmpty()) {
        emitAndSelfdestruct(rangeDataStartIndex, MarketDataRequest::NoError);
        return;
    }

    // The range test depends on the order of the enum values. Calendar frames skip it and keep
    // index 0: their frame begins at the first bar received.
    if (frameInterval >= ChartDataFrameIntervalEnum::ThirtyMinutes
        && frameInterval <= ChartDataFrameIntervalEnum::FifteenDays) {
        const qint64 start = frameStart(data.time.last());
        // The first bar counts too: bars t0 < start <= t1 put the frame at 1.
        rangeDataStartIndex = 0;
        // Searches back from the newest bar for the first one older than the start; the frame
        // begins right after it. When there is none, the index stays 0.
        for (int i = data.time.size() - 1; i >= 0; --i) {
            if (data.time.at(i) < start) {
                rangeDataStartIndex = i + 1;
                break;
            }
        }
    }

    // With minBars 50 and the frame starting at index 30, 20 bars are missing and older ones are
    // requested; at index 50 the series is reported as it is.
    if (minBars > rangeDataStartIndex) {
        sendCountBasedRequest();
        return;
    }
    emitAndSelfdestruct(rangeDataStartIndex, MarketDataRequest::NoError);
}

// Converts the missing bars into a number of open days and requests the days before the first bar
// held.
void QMChartDataCompoundRequest::sendCountBasedRequest()
{
    if (data.time.isEmpty()) {
        emitAndSelfdestruct(0, MarketDataRequest::NoError);
        return;
    }

    int openDays = DAILY_TOP_UP_DAYS;
    const int count = resolution.count;
    if (resolution.unit == HistoricalPriceDataResolution::Minutes
        && (count == 1 || count == 2 || count == 5 || count == 15 || count == 30)) {
        // For 200 missing bars of 5 minutes this gives 200 * 5 / 500 = 2 open days. Minute sizes
        // not listed in the condition keep DAILY_TOP_UP_DAYS.
        openDays = int(float(minBars - rangeDataStartIndex) * float(count) / float(MINUTES_PER_TRADING_DAY));
    }

    // The first bar's day in New York, whatever the machine's zone: a daily
    // bar starts at New York midnight, which is the evening before west of it.
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(data.time.first(), MarketData::marketTimeZone()).date();
    // Ends on the open day before the first bar's day, so the days asked for do not overlap those
    // held: a first bar on Monday gives Friday, if that was open.
    const QDate end = TradingDays::lastOpenDayOnOrBefore(provider, firstDay.addDays(-1));
    const QDate start = TradingDays::openDaysBack(provider, end, openDays);

    MarketDataRequest *request = makeBarRequest(start, end);
    if (auto *daily = qobject_cast<FullHistoryDataRequest *>(request))
        connect(daily, &FullHistoryDataRequest::historicalDataReceived, this,
                &QMChartDataCompoundRequest::onCountBasedRequestFinished);
    else if (auto *intraday = qobject_cast<IntervalDataRequest *>(request))
        connect(intraday, &IntervalDataRequest::intervaDataReceived, this,
                &QMChartDataCompoundRequest::onCountBasedRequestFinished);
    // This request is not added to the list and carries no index, since its handler needs neither.
    provider->sendRequest(request);
}

void QMChartDataCompoundRequest::onCountBasedRequestFinished(const HistoricalPriceData &older,
                                                             MarketDataRequest::ErrorCode errorCode)
{
    if (reported)
        return;
    // A failed top-up discards the main bars as well: the receiver gets an empty series and the
    // error.
    if (errorCode != MarketDataRequest::NoError) {
        emitAndSelfdestruct(0, errorCode);
        return;
    }

    // Only what lies before the bars already held goes in front: a server
    // that answers a little more than the days asked for must not show the
    // same bar twice, and the frame's first bar moves by what was added.
    HistoricalPriceData before;
    // With no bars held the limit is the largest value, so the comparison below drops nothing in
    // practice.
    const qint64 firstHeld = data.time.isEmpty() ? std::numeric_limits<qint64>::max() : data.time.first();
    for (int i = 0; i < older.time.size(); ++i) {
        if (older.time.at(i) >= firstHeld)
            continue;
        // value(i) yields a default when a list is shorter than the times, which keeps the lists
        // of equal length.
        before.open.append(older.open.value(i));
        before.close.append(older.close.value(i));
        before.high.append(older.high.value(i));
        before.low.append(older.low.value(i));
        before.volume.append(older.volume.value(i));
        before.time.append(older.time.at(i));
    }
    prepend(data, before);
    // A frame that started at index 30 starts at 100 once 70 older bars are in front.
    emitAndSelfdestruct(rangeDataStartIndex + before.time.size(), MarketDataRequest::NoError);
}

void QMChartDataCompoundRequest::emitAndSelfdestruct(int startIndex, MarketDataRequest::ErrorCode errorCode)
{
    if (reported)
        return;
    // Set before the signal goes out, so that a receiver whose reaction leads back here cannot
    // trigger a second report.
    reported = true;
    if (errorCode != MarketDataRequest::NoError)
        data = HistoricalPriceData();
    emit finished(data, startIndex, errorCode);
    // Deletion is deferred because this runs inside the object's own slots, with their code still
    // on the call stack.
    deleteLater();
}

void QMChartDataCompoundRequest::prepend(HistoricalPriceData &target, const HistoricalPriceData &older)
{
    if (older.time.isEmpty())
        return;
    // Entry i of each list describes the same bar, so the lists must be extended together.
    target.open = older.open + target.open;
    target.close = older.close + target.close;
    target.high = older.high + target.high;
    target.low = older.low + target.low;
    target.volume = older.volume + target.volume;
    target.time = older.time + target.time;
}
