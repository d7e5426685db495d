/*
 * Checks a chart history request against a local proxy server that plays the data vendor: which
 * dates it asks for, how it joins the replies and where it says the chart frame begins. init()
 * fixes New York's clock, builds a new dispatcher and installs scripted replies; a test may then
 * change the clock, holidays or replies before run() sends the request and gathers its signals
 * into an Outcome. The request sends a main query and, when too few bars lie before the frame, a
 * second one for earlier days, called the top-up. The tests compare the Outcome and the queries
 * the server received with values worked out by hand or by a separate calendar walk.
 */
#include "historytestsupport.h"

#include <historyfeed.h>
#include <qmchartdatacompoundrequest.h>
#include <syntheticmarket.h>

#include <atomic>
#include <memory>
#include <thread>
#include "../core/serialmessagehandler.h"

using namespace HistoryTest;
using Fault = QuoteProxyServer::Fault;
using Frame = ChartDataFrameIntervalEnum;
using Items = QuoteProxyServer::QueryItems;

namespace {
// New York put its clocks forward on Sunday 12 March 2017, so this Monday and the Friday before it
// have different UTC offsets. Their midnights are 71 hours apart, not 72, and date steps made of
// fixed 24-hour spans would miss them.
const QDate monday(2017, 3, 13);

HistoricalPriceDataResolution minutes(int count)
{
    return HistoricalPriceDataResolution{count, HistoricalPriceDataResolution::Minutes};
}

HistoricalPriceDataResolution days(int count)
{
    return HistoricalPriceDataResolution{count, HistoricalPriceDataResolution::Days};
}

// The order of the pairs matters, because the lists are compared item by item. A daily query
// carries no interval, so for days the count leaves no trace in the expected result.
Items expectedQuery(const HistoricalPriceDataResolution &resolution, const QDate &start, const QDate &end)
{
    Items items;
    if (resolution.unit == HistoricalPriceDataResolution::Days) {
        items << qMakePair(QStringLiteral("mtd"), QStringLiteral("getFullHistory.json"))
              << qMakePair(QStringLiteral("symbol"), QStringLiteral("ABC"));
    } else {
        items << qMakePair(QStringLiteral("mtd"), QStringLiteral("getIntervals.json"))
              << qMakePair(QStringLiteral("symbol"), QStringLiteral("ABC"))
              << qMakePair(QStringLiteral("interval"), QString::number(resolution.count));
    }
    items << qMakePair(QStringLiteral("gzip"), QStringLiteral("on"))
          << qMakePair(QStringLiteral("start"), start.toString(Qt::ISODate))
          << qMakePair(QStringLiteral("end"), end.toString(Qt::ISODate));
    return items;
}

// Text that is no ISO date gives an invalid QDate. That equals no real date, so a handler that
// picks its reply by date takes the other branch and a comparison with a real date fails.
QDate dateOf(const Items &items, const char *key)
{
    return QDate::fromString(itemValue(items, QString::fromLatin1(key)), Qt::ISODate);
}
} // namespace

// The Fault column in mainRequestFailures_data() needs this to travel through a QVariant. The
// macro has to stand outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestChartDataCompound : public QObject
{
    Q_OBJECT

    QuoteProxyServer m_server;
    // Built anew in init(), so holidays, listings and the list of sent requests do not leak from
    // one test to the next. The requests are handed a plain pointer to it and must be gone before
    // cleanup() resets it.
    std::unique_ptr<Dispatcher> m_dispatcher;
    // Atomic because a reply handler polls it while the test's own thread goes on running the
    // event loop. It lives in the test object, so it outlasts the handlers that hold its address.
    std::atomic<bool> m_releaseHandlers{false};

    // The defaults are values no passing test expects: index -1 and ServerError. A request that
    // never reports can therefore not pass for a successful or an empty result.
    struct Outcome
    {
        int finished = 0;
        QList<float> progress;
        HistoricalPriceData data;
        int index = -1;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Sends one request and waits until it has destroyed itself. The frame is an int so that a
    // test can also pass a value outside the enum. whileOut runs after the signals are connected
    // and before the wait, which lets a test interfere while the request is under way.
    Outcome run(int frame, const HistoricalPriceDataResolution &resolution, int minBars,
                const std::function<void()> &whileOut = {})
    {
        Outcome outcome;
        auto *compound = new QMChartDataCompoundRequest(ListingId(1), Frame::Type(frame), resolution, minBars,
                                                        m_dispatcher.get());
        // Becomes null when the request deletes itself, which is what the wait below looks for.
        // The raw pointer must not be used after that.
        QPointer<QObject> guard(compound);
        // The slots write to the local outcome by reference. That holds because run() returns only
        // when the sender is gone and its connections with it; on a timeout qFatal ends the
        // process rather than let run() return. Connecting after construction is early enough only
        // as long as the constructor itself does not report.
        connect(compound, &QMChartDataCompoundRequest::finished, this,
                [&outcome](HistoricalPriceData data, int index, MarketDataRequest::ErrorCode code) {
                    ++outcome.finished;
                    outcome.data = data;
                    outcome.index = index;
                    outcome.code = code;
                });
        connect(compound, &QMChartDataCompoundRequest::updateProgress, this,
                [&outcome](float progress) { outcome.progress << progress; });
        if (whileOut)
            whileOut();
        // It deletes itself once it has reported, whatever the outcome.
        if (!waitUntilGone(guard))
            qFatal("the chart history request never finished");
        // One more turn of the event loop, so that anything still queued is handled before the
        // counts are compared.
        QTest::qWait(10);
        return outcome;
    }

    ScriptedVendor vendor() const { return vendorFor(*m_dispatcher); }

    // A scripted test that changes the holidays or the clock calls this again afterwards, so that
    // the vendor is rebuilt from the new state. A test with its own handler installs that one
    // after this call, or it would be replaced.
    void serveScripted() { serveBars(m_server, vendor()); }

    // Strictly ascending times rule out duplicates as well as disorder, so this also guards the
    // seam between top-up and main bars. The sizes come first because one index has to fit all six
    // lists.
    static void verifyAscending(const HistoricalPriceData &data)
    {
        const int n = data.time.size();
        QCOMPARE(data.open.size(), n);
        QCOMPARE(data.close.size(), n);
        QCOMPARE(data.high.size(), n);
        QCOMPARE(data.low.size(), n);
        QCOMPARE(data.volume.size(), n);
        for (int i = 1; i < n; ++i)
            QVERIFY2(data.time.at(i) > data.time.at(i - 1), qPrintable(QStringLiteral("bar %1").arg(i)));
    }

    // The count-th open day back from `from` (itself the first), by the
    // test's own walk over the calendar.
    QDate openDaysBack(QDate from, int count) const
    {
        // The start day is not checked, so callers must pass an open day. From Thursday 9 March
        // with a count of 5 the walk visits the 8th, 7th and 6th, then steps over the weekend to
        // Friday 3 March.
        QDate d = from;
        for (int i = 1; i < count; ++i) {
            d = d.addDays(-1);
            while (m_dispatcher->isMarketClosed(d))
                d = d.addDays(-1);
        }
        return d;
    }

private slots:
    void initTestCase()
    {
        // When a check in initTestCase() fails, Qt Test runs none of the test functions, so they
        // can rely on a listening server and on the proxy being set.
        SerialMessageHandler::install();
        QVERIFY(m_server.listen());
        QVERIFY(useProxy(m_server));
    }

    void init()
    {
        // Half past four is after the last bar of the day at 15:59, so Monday counts with its full
        // 390 one-minute bars unless a test sets another time.
        Clock::setNewYork(monday, QTime(16, 30));
        m_server.setFault(Fault::None);
        m_server.clearReceivedRequests();
        // cleanup() leaves the flag set; without this reset a handler meant to hold back its reply
        // would answer at once.
        m_releaseHandlers = false;
        m_dispatcher = std::make_unique<Dispatcher>();
        m_dispatcher->addListing(1, QStringLiteral("ABC"));
        // Has to come last, since the vendor is made from the dispatcher created just above.
        serveScripted();
    }

    // Qt Test calls this after a failed test too, so a handler that is still sleeping is let go in
    // any case. The release comes before the dispatcher is dropped and the handlers are replaced.
    void cleanup()
    {
        m_releaseHandlers = true;
        m_server.releaseStalled();
        m_dispatcher.reset();
        m_server.setVendorMethod(HistoryFeed::INTERVALS, {});
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY, {});
    }

    void cleanupTestCase() { Clock::reset(); }

    // Frames of minutes up to 15 days start on an open day and fetch one open day more than they
    // show, ending the day after the last open day. Frames of months and years go back by the
    // calendar instead and need not start on an open day.
    void mainRequestDates_data()
    {
        QTest::addColumn<QDate>("nowDate");
        QTest::addColumn<QTime>("nowTime");
        QTest::addColumn<QList<QDate>>("holidays");
        QTest::addColumn<int>("frame");
        QTest::addColumn<HistoricalPriceDataResolution>("resolution");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        const QTime eleven(11, 0);
        const QList<QDate> none;
        const QList<QDate> presidentsDay{QDate(2017, 2, 20)};

        QTest::newRow("Monday, 30 minutes at 5 minutes")
            << monday << eleven << none << int(Frame::ThirtyMinutes) << minutes(5) << QDate(2017, 3, 10) << QDate(2017, 3, 14);
        // Counting back from the 13th: 13, 10, 9, 8, 7 and 6 March. Five of these are shown and
        // the sixth supplies bars before the frame.
        QTest::newRow("Monday, 5 days: six open days with today")
            << monday << eleven << none << int(Frame::FiveDays) << minutes(5) << QDate(2017, 3, 6) << QDate(2017, 3, 14);
        // The last open day is Friday the 10th, so the end is the 11th and the start is Thursday
        // the 9th, one open day earlier.
        QTest::newRow("Saturday, 1 day: from the Friday, ending on the Saturday")
            << QDate(2017, 3, 11) << QTime(12, 0) << none << int(Frame::OneDay) << minutes(1) << QDate(2017, 3, 9)
            << QDate(2017, 3, 11);
        // 13 March 2016 was a Sunday, yet the start stays on it: a calendar frame is not moved to
        // an open day.
        QTest::newRow("Monday, 1 year of days")
            << monday << eleven << none << int(Frame::OneYear) << days(1) << QDate(2016, 3, 13) << QDate(2017, 3, 14);
        QTest::newRow("2 days") << monday << eleven << none << int(Frame::TwoDays) << minutes(2) << QDate(2017, 3, 9)
                                << QDate(2017, 3, 14);
        QTest::newRow("10 days") << monday << eleven << none << int(Frame::TenDays) << minutes(15) << QDate(2017, 2, 27)
                                 << QDate(2017, 3, 14);
        // Sixteen open days with today. The 15th back is Tuesday 21 February; the 20th is a
        // holiday, so the 16th is Friday the 17th.
        QTest::newRow("15 days over a holiday") << monday << eleven << presidentsDay << int(Frame::FifteenDays)
                                                << minutes(30) << QDate(2017, 2, 17) << QDate(2017, 3, 14);
        QTest::newRow("1 month") << monday << eleven << none << int(Frame::OneMonth) << days(1) << QDate(2017, 2, 13)
                                 << QDate(2017, 3, 14);
        QTest::newRow("2 months at 30 minutes") << monday << eleven << none << int(Frame::TwoMonths) << minutes(30)
                                                << QDate(2017, 1, 13) << QDate(2017, 3, 14);
        QTest::newRow("6 months") << monday << eleven << none << int(Frame::SixMonths) << days(1) << QDate(2016, 9, 13)
                                  << QDate(2017, 3, 14);
        QTest::newRow("5 years") << monday << eleven << none << int(Frame::FiveYears) << days(1) << QDate(2012, 3, 13)
                                 << QDate(2017, 3, 14);
        // February has no 31st, so going back one month stops at its last day, the 28th. The end
        // is the day after the last open day even though 1 April is a Saturday.
        QTest::newRow("1 month from the last day of March")
            << QDate(2017, 3, 31) << eleven << none << int(Frame::OneMonth) << days(1) << QDate(2017, 2, 28)
            << QDate(2017, 4, 1);
        // An unknown frame number is not refused: it gets the same two open days as the 30-minute
        // frame.
        QTest::newRow("a frame past the table") << monday << eleven << none << 14 << minutes(1) << QDate(2017, 3, 10)
                                                << QDate(2017, 3, 14);
        // With Monday closed, the last open day is Friday the 17th. The query runs from Thursday
        // the 16th to the 18th, so the holiday itself is not asked for.
        QTest::newRow("a Monday holiday") << QDate(2017, 2, 20) << QTime(10, 0) << presidentsDay
                                          << int(Frame::ThirtyMinutes) << minutes(1) << QDate(2017, 2, 16)
                                          << QDate(2017, 2, 18);
        // New York's date decides, whatever the machine's zone says.
        QTest::newRow("late evening in New York") << monday << QTime(23, 30) << none << int(Frame::ThirtyMinutes)
                                                  << minutes(1) << QDate(2017, 3, 10) << QDate(2017, 3, 14);
        QTest::newRow("just after midnight in New York")
            << QDate(2017, 3, 14) << QTime(0, 30) << none << int(Frame::ThirtyMinutes) << minutes(1) << monday
            << QDate(2017, 3, 15);
    }

    void mainRequestDates()
    {
        QFETCH(QDate, nowDate);
        QFETCH(QTime, nowTime);
        QFETCH(QList<QDate>, holidays);
        QFETCH(int, frame);
        QFETCH(HistoricalPriceDataResolution, resolution);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        Clock::setNewYork(nowDate, nowTime);
        m_dispatcher->holidays = holidays;
        serveScripted();

        // With a minimum of 0 bars no top-up can be due, so the single query seen below is the
        // main one.
        const Outcome outcome = run(frame, resolution, 0);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        const auto queries = vendorQueries(m_server);
        // A failed QCOMPARE leaves the function, so checking the size first keeps first() from
        // running on an empty list.
        QCOMPARE(queries.size(), 1);
        QCOMPARE(queries.first(), expectedQuery(resolution, start, end));
        verifyAscending(outcome.data);
        QVERIFY(!outcome.data.time.isEmpty());
        QCOMPARE(outcome.progress, QList<float>{1.0f});
    }

    // Frames of minutes and hours are measured back from the last bar, not from the clock: the
    // clock says 16:30, but one hour back from 15:59 is 14:59. Frames of days start at New York
    // midnight of their first open day. A frameStart of -1 switches off the comparison with
    // neighbouring bars.
    void frameStartIndex_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("barMinutes");
        QTest::addColumn<QList<QDate>>("holidays");
        QTest::addColumn<QVector<QTime>>("onlyBarsAt"); // today's bars only, when given
        QTest::addColumn<int>("index");
        QTest::addColumn<qint64>("frameStart");
        const QList<QDate> none;
        // An empty list leaves the scripted vendor in place, so the full days are served.
        const QVector<QTime> all;

        // Friday 2017-03-10 and Monday 2017-03-13 each have 390 one-minute bars.
        QTest::newRow("1 hour, last bar 15:59") << int(Frame::OneHour) << 1 << none << all << 390 + 329
                                                << nyMs(monday, QTime(14, 59));
        // 15:59 less 30 minutes is 15:29, which is 359 minutes after the opening at 9:30. Friday's
        // 390 bars come before it.
        QTest::newRow("30 minutes") << int(Frame::ThirtyMinutes) << 1 << none << all << 390 + 359
                                    << nyMs(monday, QTime(15, 29));
        QTest::newRow("4 hours") << int(Frame::FourHours) << 1 << none << all << 390 + 149 << nyMs(monday, QTime(11, 59));
        QTest::newRow("1 day at 5 minutes") << int(Frame::OneDay) << 5 << none << all << 78 << nyMs(monday, QTime(0, 0));
        // A day of 390 minutes has 13 bars of 30 minutes. The query starts on 6 March and the
        // frame on the 7th, so exactly one day's bars lie before it.
        QTest::newRow("5 days at 30 minutes") << int(Frame::FiveDays) << 30 << none << all << 13
                                              << nyMs(QDate(2017, 3, 7), QTime(0, 0));
        QTest::newRow("15 days over a holiday at 30 minutes")
            << int(Frame::FifteenDays) << 30 << QList<QDate>{QDate(2017, 2, 20)} << all << 13
            << nyMs(QDate(2017, 2, 21), QTime(0, 0));
        QTest::newRow("1 month starts at the first bar") << int(Frame::OneMonth) << 30 << none << all << 0 << qint64(-1);
        // Half an hour before the last bar at 10:00 is 9:30. The bar at 9:20 lies before that, so
        // the frame starts at index 1, the 9:40 bar, though no bar stands at 9:30 itself.
        QTest::newRow("the first bar counts: t0 < start <= t1 < t2")
            << int(Frame::ThirtyMinutes) << 1 << none << QVector<QTime>{QTime(9, 20), QTime(9, 40), QTime(10, 0)} << 1
            << nyMs(monday, QTime(9, 30));
        QTest::newRow("the first bar on the frame start") << int(Frame::ThirtyMinutes) << 1 << none
                                                          << QVector<QTime>{QTime(9, 30), QTime(9, 40), QTime(10, 0)}
                                                          << 0 << nyMs(monday, QTime(9, 30));
        QTest::newRow("a single bar") << int(Frame::OneDay) << 1 << none << QVector<QTime>{QTime(9, 30)} << 0
                                      << nyMs(monday, QTime(0, 0));
    }

    void frameStartIndex()
    {
        QFETCH(int, frame);
        QFETCH(int, barMinutes);
        QFETCH(QList<QDate>, holidays);
        QFETCH(QVector<QTime>, onlyBarsAt);
        QFETCH(int, index);
        QFETCH(qint64, frameStart);
        m_dispatcher->holidays = holidays;
        serveScripted();
        // Installed after serveScripted() so that it takes the place of the scripted reply. It
        // sends the same few bars whatever dates are asked for.
        if (!onlyBarsAt.isEmpty()) {
            QVector<Bar> bars;
            for (const QTime &t : onlyBarsAt)
                bars.append(Bar{nyMs(monday, t), 1, 1, 1, 1, 10});
            m_server.setVendorMethod(HistoryFeed::INTERVALS, [bars](const Items &) { return compressed(intervalReply(bars)); });
        }

        const Outcome outcome = run(frame, minutes(barMinutes), 0);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        verifyAscending(outcome.data);
        QCOMPARE(outcome.index, index);
        // Looking at both neighbours pins the index down: the bar there is not before the frame
        // start, while the one before it is. At index 0 there is no earlier bar to look at.
        if (frameStart >= 0) {
            QVERIFY(outcome.data.time.at(index) >= frameStart);
            if (index > 0)
                QVERIFY(outcome.data.time.at(index - 1) < frameStart);
        }
        QCOMPARE(vendorQueries(m_server).size(), 1);
    }

    void enoughBarsBeforeTheFrameSendNoTopUp()
    {
        // The frame starts at 390 + 329 = 719, well above the 200 bars wanted before it, so the
        // main reply is enough.
        const Outcome outcome = run(Frame::OneHour, minutes(1), 200);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QCOMPARE(outcome.index, 719);
        QCOMPARE(outcome.data.time.size(), 780);
        QCOMPARE(vendorQueries(m_server).size(), 1);
        QCOMPARE(outcome.progress, QList<float>{1.0f});
    }

    void topUpOfOneDay()
    {
        // Only 50 one-minute bars before the frame's start (14:09 to 14:58):
        // (200 - 50) x 1 / 500 rounds down to no day, so one day is asked
        // for, the open day before the first bar's.
        ScriptedVendor full = vendor();
        ScriptedVendor partial = vendor();
        // From 14:09 to 15:59 there are 111 bars. The one-hour frame starts at 14:59, which leaves
        // 50 of them before it.
        partial.firstBarTime = QTime(14, 9);
        m_server.setVendorMethod(HistoryFeed::INTERVALS, [full, partial](const Items &items) {
            const QDate start = dateOf(items, "start"), end = dateOf(items, "end");
            const int interval = itemValue(items, QStringLiteral("interval")).toInt();
            // The main query is known by its dates and gets only Monday's short list, without
            // Friday. Any other query gets full days, so Friday's bars can arrive only through the
            // top-up.
            const QVector<Bar> bars = start == QDate(2017, 3, 10) && end == QDate(2017, 3, 14)
                ? partial.intraday(monday, monday, interval)
                : full.intraday(start, end, interval);
            return compressed(intervalReply(bars));
        });

        const Outcome outcome = run(Frame::OneHour, minutes(1), 200);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), 2);
        // The top-up's end is the last day wanted itself, here Friday for both start and end,
        // unlike the main query, whose end is one day later.
        QCOMPARE(queries.at(1), expectedQuery(minutes(1), QDate(2017, 3, 10), QDate(2017, 3, 10)));
        verifyAscending(outcome.data);
        QCOMPARE(outcome.data.time.size(), 390 + 111);
        // The frame start was at 50 in the main bars and moves up by the 390 bars put in front, so
        // it still points at 14:59.
        QCOMPARE(outcome.index, 390 + 50);
        QCOMPARE(outcome.data.time.at(outcome.index), nyMs(monday, QTime(14, 59)));
        QCOMPARE(outcome.data.time.first(), nyMs(QDate(2017, 3, 10), QTime(9, 30)));
        QCOMPARE(outcome.progress, QList<float>{1.0f});
    }

    // For the minute sizes worked out below, the days asked for are the missing bars times the
    // bar's minutes, divided by 500 and rounded down, but at least one. The final index is the
    // bars already before the frame plus those of the added days.
    void topUpSize_data()
    {
        QTest::addColumn<HistoricalPriceDataResolution>("resolution");
        QTest::addColumn<int>("frame");
        QTest::addColumn<QList<QDate>>("holidays");
        QTest::addColumn<int>("openDays");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("index");
        const QList<QDate> none;
        const QDate thursday(2017, 3, 9);

        // Frame "1 day" ending Monday: Friday's bars lie before the frame.
        // 5 minutes: 78 before, (200 - 78) x 5 / 500 = 1.22 -> 1 day.
        QTest::newRow("5 minutes") << minutes(5) << int(Frame::OneDay) << none << 1 << thursday << 78 + 78;
        // 15 minutes: 26 before, 174 x 15 / 500 = 5.22 -> 5 days.
        QTest::newRow("15 minutes") << minutes(15) << int(Frame::OneDay) << none << 5 << thursday << 26 + 5 * 26;
        // 30 minutes: 13 before, 187 x 30 / 500 = 11.22 -> 11 days.
        QTest::newRow("30 minutes") << minutes(30) << int(Frame::OneDay) << none << 11 << thursday << 13 + 11 * 13;
        // Of the two holidays only 1 March falls in the range. Eleven open days back from 9 March
        // then lead to 22 February, where without the holiday they would end on the 23rd.
        QTest::newRow("30 minutes over a holiday") << minutes(30) << int(Frame::OneDay)
                                                   << QList<QDate>{QDate(2017, 2, 20), QDate(2017, 3, 1)} << 11
                                                   << thursday << 13 + 11 * 13;
        // 2 minutes: 195 before, 5 x 2 / 500 -> no day: one day.
        QTest::newRow("2 minutes") << minutes(2) << int(Frame::OneDay) << none << 1 << thursday << 195 + 195;
        // Any other bar size asks for 200 open days.
        QTest::newRow("3 minutes") << minutes(3) << int(Frame::OneDay) << none << 200 << thursday << 130 + 200 * 130;
        // A calendar frame's index stays 0: daily bars always get 200 days more,
        // ending on the open day before the first bar's (Monday 2017-02-13).
        QTest::newRow("1 month of days") << days(1) << int(Frame::OneMonth) << none << 200 << QDate(2017, 2, 10) << 200;
        // Holidays are skipped, not counted, so the start moves further back while 200 daily bars
        // still arrive and the index stays 200.
        QTest::newRow("1 month of days with holidays")
            << days(1) << int(Frame::OneMonth) << QList<QDate>{QDate(2016, 12, 26), QDate(2017, 1, 2), QDate(2017, 1, 16)}
            << 200 << QDate(2017, 2, 10) << 200;
    }

    void topUpSize()
    {
        QFETCH(HistoricalPriceDataResolution, resolution);
        QFETCH(int, frame);
        QFETCH(QList<QDate>, holidays);
        QFETCH(int, openDays);
        QFETCH(QDate, end);
        QFETCH(int, index);
        m_dispatcher->holidays = holidays;
        serveScripted();

        // Daily rows use a minimum of 10, minute rows 200. For days the amount only has to be
        // above the index of 0 to set off a top-up; its size is 200 open days either way.
        const Outcome outcome = run(frame, resolution, 200 - (resolution.unit == HistoricalPriceDataResolution::Days ? 190 : 0));
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), 2);
        QCOMPARE(queries.at(1), expectedQuery(resolution, openDaysBack(end, openDays), end));
        verifyAscending(outcome.data);
        QCOMPARE(outcome.index, index);
    }

    // A daily bar starts at New York midnight, which west of New York is the
    // evening before: the top-up still ends on the open day before the first
    // bar's New York day.
    void topUpEndsOnTheNewYorkDayBeforeTheFirstBar()
    {
        // Tuesday makes a mix-up of days visible. Here the first bar is on Tuesday 14 February;
        // read as Monday evening, it would put the end at Friday the 10th instead of the 13th.
        // With the usual Monday clock the first bar is on 13 February, and reading it as Sunday
        // evening would still give Friday the 10th.
        const QDate tuesday(2017, 3, 14);
        Clock::setNewYork(tuesday, QTime(12, 0));
        serveScripted();

        const Outcome outcome = run(Frame::OneMonth, days(1), 10);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), 2);
        QCOMPARE(dateOf(queries.at(0), "start"), QDate(2017, 2, 14));
        QCOMPARE(dateOf(queries.at(1), "end"), QDate(2017, 2, 13));
        QCOMPARE(dateOf(queries.at(1), "start"), openDaysBack(QDate(2017, 2, 13), 200));
        verifyAscending(outcome.data);
        QCOMPARE(outcome.data.time.at(outcome.index), nyMs(QDate(2017, 2, 14), QTime(0, 0)));
    }

    // A server that answers more days than asked for must not make bars
    // appear twice; the frame start moves by the bars actually put in front.
    void topUpNeverDuplicatesBars()
    {
        // The top-up asks for Thursday the 9th alone, but the reply runs four days further and
        // repeats Friday's and Monday's bars. Only the 78 from before the first main bar may be
        // added, which moves the index from 78 to 156.
        ScriptedVendor v = vendor();
        m_server.setVendorMethod(HistoryFeed::INTERVALS, [v](const Items &items) {
            const QDate start = dateOf(items, "start"), end = dateOf(items, "end");
            return compressed(intervalReply(v.intraday(start, end.addDays(4), itemValue(items, QStringLiteral("interval")).toInt())));
        });

        const Outcome outcome = run(Frame::OneDay, minutes(5), 200);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QCOMPARE(vendorQueries(m_server).size(), 2);
        verifyAscending(outcome.data);
        // Thursday's 78 bars went in front of Friday's and Monday's.
        QCOMPARE(outcome.data.time.size(), 3 * 78);
        QCOMPARE(outcome.index, 2 * 78);
        QCOMPARE(outcome.data.time.at(outcome.index), nyMs(monday, QTime(9, 30)));
    }

    // An empty top-up is no error. There are still only 78 bars before the frame where 200 were
    // wanted, yet no third query follows and the index stays as it was.
    void emptyTopUpKeepsTheMainBars()
    {
        ScriptedVendor v = vendor();
        m_server.setVendorMethod(HistoryFeed::INTERVALS, [v](const Items &items) {
            const QDate start = dateOf(items, "start");
            return compressed(intervalReply(start == QDate(2017, 3, 10)
                                                ? v.intraday(start, dateOf(items, "end"), itemValue(items, QStringLiteral("interval")).toInt())
                                                : QVector<Bar>()));
        });

        const Outcome outcome = run(Frame::OneDay, minutes(5), 200);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QCOMPARE(vendorQueries(m_server).size(), 2);
        QCOMPARE(outcome.data.time.size(), 2 * 78);
        QCOMPARE(outcome.index, 78);
    }

    // Index 0 is below the 200 bars wanted, but with no first bar there is no day to top up from.
    // The request ends without error and with no data.
    void emptyMainReplySendsNoTopUp()
    {
        m_server.setVendorMethod(HistoryFeed::INTERVALS, [](const Items &) { return compressed(intervalReply({})); });
        const Outcome outcome = run(Frame::OneDay, minutes(5), 200);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QVERIFY(outcome.data.time.isEmpty());
        QCOMPARE(outcome.index, 0);
        QCOMPARE(vendorQueries(m_server).size(), 1);
    }

    // A reply that never arrives properly counts as a connection error, one that arrives but
    // cannot be read as invalid data.
    void mainRequestFailures_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("HTTP error") << Fault::HttpError << int(MarketDataRequest::ConnectionError);
        QTest::newRow("connection reset") << Fault::ConnectionReset << int(MarketDataRequest::ConnectionError);
        QTest::newRow("not JSON") << Fault::NotJson << int(MarketDataRequest::InvalidData);
        QTest::newRow("wrong shape") << Fault::WrongShape << int(MarketDataRequest::InvalidData);
    }

    void mainRequestFailures()
    {
        QFETCH(Fault, fault);
        QFETCH(int, code);
        m_server.setFault(fault);
        // A minimum of 200 bars would allow a top-up, so the single query below shows that a
        // failed main request stops everything after it.
        const Outcome outcome = run(Frame::OneHour, minutes(1), 200);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(int(outcome.code), code);
        QVERIFY(outcome.data.time.isEmpty());
        QCOMPARE(outcome.index, 0);
        QVERIFY(outcome.progress.isEmpty());
        QCOMPARE(vendorQueries(m_server).size(), 1);
    }

    void topUpFailureDropsEverything()
    {
        ScriptedVendor v = vendor();
        m_server.setVendorMethod(HistoryFeed::INTERVALS, [v](const Items &items) {
            const QDate start = dateOf(items, "start");
            // Only the main query starts on 10 March, so the status 500 hits just the top-up.
            if (start != QDate(2017, 3, 10))
                return QuoteProxyServer::Reply{500, "text/plain", "down"};
            return compressed(intervalReply(v.intraday(start, dateOf(items, "end"), itemValue(items, QStringLiteral("interval")).toInt())));
        });
        const Outcome outcome = run(Frame::OneDay, minutes(5), 200);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::ConnectionError);
        QVERIFY(outcome.data.time.isEmpty());
        QCOMPARE(outcome.index, 0);
        // The 1.0 comes with the main reply, before the top-up is answered. It is therefore
        // already out although the request fails afterwards, and a successful top-up adds no
        // second report.
        QCOMPARE(outcome.progress, QList<float>{1.0f});
    }

    void abortedTopUpIsCanceled()
    {
        ScriptedVendor v = vendor();
        std::atomic<bool> *release = &m_releaseHandlers;
        m_server.setVendorMethod(HistoryFeed::INTERVALS, [v, release](const Items &items) {
            const QDate start = dateOf(items, "start");
            if (start != QDate(2017, 3, 10)) {
                // Holds back the top-up's reply so that it cannot arrive before the abort. The
                // wait ends when cleanup() sets the flag, or after 3000 rounds of 10 ms, about 30
                // seconds.
                for (int i = 0; i < 3000 && !*release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return compressed(intervalReply(v.intraday(start, dateOf(items, "end"), itemValue(items, QStringLiteral("interval")).toInt())));
        });
        const Outcome outcome = run(Frame::OneDay, minutes(5), 200, [this] {
            // Waiting here runs the event loop, which lets the main reply in and the top-up go
            // out. Entry 0 is the main request and entry 1 the top-up, so the abort has to wait
            // for the second one.
            QTRY_COMPARE_WITH_TIMEOUT(m_dispatcher->sent.size(), 2, longWait);
            QVERIFY(m_dispatcher->sent.at(1));
            m_dispatcher->sent.at(1)->abort();
        });
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::Canceled);
        QVERIFY(outcome.data.time.isEmpty());
        QCOMPARE(outcome.index, 0);
    }

    // One row for each way to be refused: a day count other than 1, a unit other than minutes or
    // days, and a count of zero.
    void unservedResolutionsFailAtOnce_data()
    {
        QTest::addColumn<HistoricalPriceDataResolution>("resolution");
        QTest::newRow("2 days") << days(2);
        QTest::newRow("1 hour") << HistoricalPriceDataResolution{1, HistoricalPriceDataResolution::Hours};
        QTest::newRow("0 minutes") << minutes(0);
    }

    void unservedResolutionsFailAtOnce()
    {
        QFETCH(HistoricalPriceDataResolution, resolution);
        // Must be registered before run(), because the warning is printed while the request is
        // being handled.
        SerialMessageHandler::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("are not served")));
        const Outcome outcome = run(Frame::OneDay, resolution, 200);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::InvalidData);
        QVERIFY(outcome.data.time.isEmpty());
        QCOMPARE(outcome.index, 0);
        QVERIFY(vendorQueries(m_server).isEmpty());
    }

    // End to end against the stand-in vendor: the bars are the synthetic
    // market's, the top-up joins them without a seam.
    void againstTheSyntheticMarket()
    {
        // The frame needs 5 open days at 5 minutes and the main query fetches a sixth. Its 78 or
        // fewer bars are short of 200, so a second query is sure to follow.
        const SyntheticMarket::Options options = SyntheticMarket::smallUniverse(30);
        Clock::setNewYork(options.today, QTime(15, 0));
        SyntheticMarket market(options);
        HistoryFeed feed(&market, [] { return Clock::instant; });
        feed.serveOn(m_server);
        // Last year's holidays are needed too, since counting back open days from a date early in
        // January crosses into that year.
        for (int year = options.today.year() - 1; year <= options.today.year(); ++year)
            m_dispatcher->holidays += SyntheticMarket::holidays(year);
        int index = -1;
        // Takes the first listing that trades actively enough to have bars; index stays -1 if
        // there is none, and the check below stops the test.
        for (int i = 0; i < market.listingCount() && index < 0; ++i) {
            if (market.listing(i).activity > 0 && market.listing(i).averageVolume > 200000)
                index = i;
        }
        QVERIFY(index >= 0);
        const QString symbol = market.listing(index).symbol;
        m_dispatcher->addListing(2, symbol);

        // Does what run() does, but for listing 2, because run() is tied to listing 1.
        auto *compound = new QMChartDataCompoundRequest(ListingId(2), Frame::FiveDays, minutes(5), 200, m_dispatcher.get());
        QPointer<QObject> guard(compound);
        HistoricalPriceData data;
        int startIndex = -1;
        connect(compound, &QMChartDataCompoundRequest::finished, this,
                [&](HistoricalPriceData d, int i, MarketDataRequest::ErrorCode code) {
                    QCOMPARE(code, MarketDataRequest::NoError);
                    data = d;
                    startIndex = i;
                });
        QVERIFY(waitUntilGone(guard));
        verifyAscending(data);

        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), 2);
        const QDate firstDay = dateOf(queries.at(1), "start");
        // One call over the whole range, from the top-up's first day to today, gives the bars
        // without any join. A gap, an overlap or a shifted bar at the seam shows up as a
        // difference in size or in values.
        const QVector<HistoryFeed::Bar> expected = feed.intradayBars(symbol, firstDay, options.today, 5);
        QCOMPARE(data.time.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(data.time.at(i), expected.at(i).time);
            QCOMPARE(data.open.at(i), expected.at(i).open);
            QCOMPARE(data.close.at(i), expected.at(i).close);
            QCOMPARE(data.high.at(i), expected.at(i).high);
            QCOMPARE(data.low.at(i), expected.at(i).low);
        }
        // The frame: from 00:00 of the fourth open day before today.
        QDate frameDay = options.today;
        // Four steps back from today give the first of five open days, today included.
        for (int i = 0; i < 4; ++i)
            frameDay = SyntheticMarket::previousTradingDay(frameDay);
        const qint64 frameStart = nyMs(frameDay, QTime(0, 0));
        // Also makes sure that startIndex - 1 below is a valid position.
        QVERIFY(startIndex > 0);
        QVERIFY(data.time.at(startIndex) >= frameStart);
        QVERIFY(data.time.at(startIndex - 1) < frameStart);
        // Today's bars stop at the clock.
        QVERIFY(data.time.last() < Clock::instant.toMSecsSinceEpoch());
        // The clock stands at 15:00. The last bar may be up to an hour older, so the check does
        // not demand a trade in the final minutes.
        QVERIFY(data.time.last() >= nyMs(options.today, QTime(14, 0)));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include below has to
// stay, because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChartDataCompound)
#include "tst_chartdatacompound.moc"
