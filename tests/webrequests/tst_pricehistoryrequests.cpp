/*
 * Sends daily and intraday bar requests through a Dispatcher to a local proxy server and checks
 * the emitted bars, the error code and the log. Most tests set a fixed vendor reply, call runDaily
 * or runIntraday, and compare the result with bars written by hand. The replies list the newest
 * bar first while the result is ascending, and a price that cannot be used is carried over from
 * the bar before it in time. The last test replaces the fixed replies with a HistoryFeed over a
 * synthetic market and compares the bars with that market's own. The server is shared by all
 * tests, while the Dispatcher is made anew for each row.
 */
#include "historytestsupport.h"

#include <fullhistorydatarequest.h>
#include <historyfeed.h>
#include <intervaldatarequest.h>
#include <qm.h>
#include <syntheticmarket.h>

#include <QDirIterator>

#include <memory>

#include "../feeds/logcapture.h"
#include "../core/serialmessagehandler.h"

using namespace HistoryTest;
using Fault = QuoteProxyServer::Fault;

namespace {
// One bar as the tests write it down: time, open, close, high, low, volume.
struct Expected
{
    // Milliseconds since the epoch. Rows fill this struct by position, and close comes before high
    // and low: {t, 1, 1.5f, 2, 0.5f, 100} has open 1, close 1.5, high 2 and low 0.5.
    qint64 time;
    float open;
    float close;
    float high;
    float low;
    float volume;
};

// Puts bars into the frame of a daily reply, results.history[0].eoddata. The argument is a list of
// JSON objects with commas between them and none at the end; an empty argument gives an empty
// array.
QByteArray dailyBody(const QByteArray &elements)
{
    return R"({"results":{"history":[{"symbol":"ABC","eoddata":[)" + elements + "]}]}}";
}

// The intraday frame differs in its keys: results.intraday[0].interval.
QByteArray intradayBody(const QByteArray &elements)
{
    return R"({"results":{"intraday":[{"symbol":"ABC","interval":[)" + elements + "]}]}}";
}

// A daily bar is stamped with midnight in New York, not midnight UTC.
qint64 day(int y, int m, int d)
{
    return nyMs(QDate(y, m, d), QTime(0, 0));
}

// Joins the text of all files whose name begins with QRVCharts. A file that cannot be opened is
// skipped. The text includes what earlier tests wrote, so a test that counts entries has to look
// at the new part alone.
QString chartLog()
{
    QString text;
    QDirIterator it(Utilities::getSaveLocation(), {QStringLiteral("QRVCharts*")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}
} // namespace

// Lets QVector<Expected> and, with the next line, Fault be used as column types. Both stand
// outside the anonymous namespace because the macro specialises a Qt template in the global
// namespace.
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestPriceHistoryRequests : public QObject
{
    Q_OBJECT

    QuoteProxyServer m_server;
    // Created in init and destroyed in cleanup, so no request outlives its row inside a shared
    // dispatcher.
    std::unique_ptr<Dispatcher> m_dispatcher;

    // What one request emitted. No test here expects ServerError, so the initial code gives away a
    // request that ended in silence.
    struct Result
    {
        int emitted = 0;
        HistoricalPriceData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Sends one bar request and waits until the dispatcher has disposed of it.
    template <typename Request, typename Signal>
    Result run(Request *request, Signal signal, const std::function<void(Request *)> &whileOut = {})
    {
        // The signal is a parameter because the two request classes name theirs differently,
        // although both carry the same arguments. The lambda keeps a reference to this local, so
        // the function may not return before the request is gone.
        Result result;
        // Becomes null when the request is destroyed, which is what the wait below looks for. The
        // raw pointer must not be used after that.
        QPointer<QObject> guard(request);
        connect(request, signal, this, [&result](const HistoricalPriceData &data, MarketDataRequest::ErrorCode code) {
            ++result.emitted;
            result.data = data;
            result.code = code;
        });
        // The connection is made first, so the result is caught however early it comes.
        m_dispatcher->sendRequest(request);
        // Runs between sending and waiting, the one moment when a test can still act on the
        // request.
        if (whileOut)
            whileOut(request);
        // A request that stays alive could write into the result after it has left the stack, so
        // the whole run ends here.
        if (!waitUntilGone(guard))
            qFatal("bar request never ended");
        return result;
    }

    // The dates go into the query and do not filter the reply: one row in dailyReplies expects a
    // bar of 14 March although the range ends on the 10th.
    Result runDaily(const QDate &start = QDate(2017, 3, 1), const QDate &end = QDate(2017, 3, 10),
                    const QString &symbol = QStringLiteral("ABC"))
    {
        return run(new FullHistoryDataRequest(symbol, start, end), &FullHistoryDataRequest::historicalDataReceived);
    }

    // The interval comes first here so that it can be given alone, while the request's constructor
    // takes it last.
    Result runIntraday(int interval = 5, const QDate &start = QDate(2017, 3, 1), const QDate &end = QDate(2017, 3, 10),
                       const QString &symbol = QStringLiteral("ABC"))
    {
        return run(new IntervalDataRequest(symbol, start, end, interval), &IntervalDataRequest::intervaDataReceived);
    }

    // All six lists must have the expected length before any element is read, since at(i) past the
    // end would assert. Floats are compared with a relative tolerance, so an expected 0 matches
    // nothing but 0.
    static void compareBars(const HistoricalPriceData &data, const QVector<Expected> &expected)
    {
        QCOMPARE(data.time.size(), expected.size());
        QCOMPARE(data.open.size(), expected.size());
        QCOMPARE(data.close.size(), expected.size());
        QCOMPARE(data.high.size(), expected.size());
        QCOMPARE(data.low.size(), expected.size());
        QCOMPARE(data.volume.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(data.time.at(i), expected.at(i).time);
            QCOMPARE(data.open.at(i), expected.at(i).open);
            QCOMPARE(data.close.at(i), expected.at(i).close);
            QCOMPARE(data.high.at(i), expected.at(i).high);
            QCOMPARE(data.low.at(i), expected.at(i).low);
            QCOMPARE(data.volume.at(i), expected.at(i).volume);
        }
    }

private slots:
    // The server has to listen before useProxy is told about it. Dispatchers are created later, in
    // init, when this setup is already in place.
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        QVERIFY(m_server.listen());
        QVERIFY(useProxy(m_server));
    }

    // Runs before every row. Faults, received requests and captured messages are cleared first, so
    // that what a test counts comes from its own requests.
    void init()
    {
        m_server.setFault(Fault::None);
        m_server.clearReceivedRequests();
        LogCapture::clear();
        m_dispatcher = std::make_unique<Dispatcher>();
    }

    // Replies still held back are released before the dispatcher goes away. Replacing both vendor
    // replies with empty ones keeps a fixed body out of the next row.
    void cleanup()
    {
        m_server.releaseStalled();
        m_dispatcher.reset();
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY, {});
        m_server.setVendorMethod(HistoryFeed::INTERVALS, {});
    }

    // Checks the items and their order. The intraday query has an interval between symbol and
    // gzip, and the daily query has none.
    void queryItems()
    {
        const IntervalDataRequest intraday(QStringLiteral("ABC"), QDate(2017, 3, 1), QDate(2017, 3, 8), 5);
        QCOMPARE(intraday.serviceType(), MarketDataRequest::Pull);
        const MarketDataRequest::QueryItems intradayItems{
            {QStringLiteral("mtd"), QStringLiteral("getIntervals.json")}, {QStringLiteral("symbol"), QStringLiteral("ABC")},
            {QStringLiteral("interval"), QStringLiteral("5")},          {QStringLiteral("gzip"), QStringLiteral("on")},
            {QStringLiteral("start"), QStringLiteral("2017-03-01")},     {QStringLiteral("end"), QStringLiteral("2017-03-08")}};
        QCOMPARE(intraday.queryParameters(), intradayItems);

        const FullHistoryDataRequest daily(QStringLiteral("XY.Z"), QDate(2016, 3, 13), QDate(2017, 3, 14));
        QCOMPARE(daily.serviceType(), MarketDataRequest::Pull);
        const MarketDataRequest::QueryItems dailyItems{
            {QStringLiteral("mtd"), QStringLiteral("getFullHistory.json")}, {QStringLiteral("symbol"), QStringLiteral("XY.Z")},
            {QStringLiteral("gzip"), QStringLiteral("on")},                {QStringLiteral("start"), QStringLiteral("2016-03-13")},
            {QStringLiteral("end"), QStringLiteral("2017-03-14")}};
        QCOMPARE(daily.queryParameters(), dailyItems);

        // On the wire the route's items follow the request's own.
        m_server.setVendorMethod(HistoryFeed::INTERVALS, fixedBody(gzip(intradayBody({}))));
        // Uses the same symbol, interval and dates as the unsent request above, because the
        // received query is compared with that request's items.
        runIntraday(5, QDate(2017, 3, 1), QDate(2017, 3, 8));
        const auto received = m_server.receivedRequests();
        QCOMPARE(received.size(), 1);
        // The token is generated again for the comparison, so it has to match the one that was
        // sent with the request.
        const QuoteProxyServer::QueryItems route{{QStringLiteral("method"), QStringLiteral("proxy")},
                                                 {QStringLiteral("secret"), QM::generateSecretToken()}};
        QCOMPARE(received.first().queryItems, intradayItems + route);
    }

    // The rows rest on one reading order: the array is read from its last element to its first,
    // and each price starts at 0. An unusable price keeps the value read before it, and a bar
    // without a usable volume is dropped after its prices were read.
    void dailyReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVector<Expected>>("bars");
        const int ok = MarketDataRequest::NoError;
        const int invalid = MarketDataRequest::InvalidData;

        // The 9th stands first in the reply and second in the result.
        QTest::newRow("newest first gives ascending time")
            << dailyBody(R"({"date":"2017-03-09","open":2,"close":2.5,"high":3,"low":1.5,"sharevolume":200},)"
                         R"({"date":"2017-03-08","open":1,"close":1.5,"high":2,"low":0.5,"sharevolume":100})")
            << ok
            << QVector<Expected>{{day(2017, 3, 8), 1, 1.5f, 2, 0.5f, 100}, {day(2017, 3, 9), 2, 2.5f, 3, 1.5f, 200}};
        // The 8th is last in the array and so read first. There is no earlier open to carry, which
        // leaves 0. The 2 of the 9th is not used to fill the gap backwards.
        QTest::newRow("n/a read first gives 0")
            << dailyBody(R"({"date":"2017-03-09","open":2,"close":2,"high":2,"low":2,"sharevolume":5},)"
                         R"({"date":"2017-03-08","open":"n/a","close":1,"high":1,"low":1,"sharevolume":5})")
            << ok << QVector<Expected>{{day(2017, 3, 8), 0, 1, 1, 1, 5}, {day(2017, 3, 9), 2, 2, 2, 2, 5}};
        // The 7 of the 8th passes to the 9th and from there to the 10th, so a carried price can
        // itself be carried on.
        QTest::newRow("n/a later carries the open read before, in any letter case")
            << dailyBody(R"({"date":"2017-03-10","open":"n/A","close":3,"high":3,"low":3,"sharevolume":5},)"
                         R"({"date":"2017-03-09","open":"N/A","close":2,"high":2,"low":2,"sharevolume":5},)"
                         R"({"date":"2017-03-08","open":7,"close":1,"high":1,"low":1,"sharevolume":5})")
            << ok
            << QVector<Expected>{{day(2017, 3, 8), 7, 1, 1, 1, 5}, {day(2017, 3, 9), 7, 2, 2, 2, 5},
                                 {day(2017, 3, 10), 7, 3, 3, 3, 5}};
        // The 9th is dropped, but its open 6, high 8 and low 1 are remembered. The 10th brings
        // nothing but a close of 3 and becomes 6, 3, 8, 1.
        QTest::newRow("zero volume yields no bar but its prices carry on")
            << dailyBody(R"({"date":"2017-03-10","close":3,"sharevolume":30},)"
                         R"({"date":"2017-03-09","open":6,"close":2,"high":8,"low":1,"sharevolume":0},)"
                         R"({"date":"2017-03-08","open":5,"close":1,"high":7,"low":1,"sharevolume":10})")
            << ok << QVector<Expected>{{day(2017, 3, 8), 5, 1, 7, 1, 10}, {day(2017, 3, 10), 6, 3, 8, 1, 30}};
        // The high of the 9th falls back to 4 and the low to 0.5, while its own open and close are
        // used.
        QTest::newRow("a zero price keeps the previous one")
            << dailyBody(R"({"date":"2017-03-09","open":2,"close":2,"high":0,"low":0.0,"sharevolume":5},)"
                         R"({"date":"2017-03-08","open":1,"close":1,"high":4,"low":0.5,"sharevolume":5})")
            << ok << QVector<Expected>{{day(2017, 3, 8), 1, 1, 4, 0.5f, 5}, {day(2017, 3, 9), 2, 2, 4, 0.5f, 5}};
        // Open and close lie below the limit and keep the 1 of the day before. The high of 0.0001
        // and the low of 0.000001 are above it and are taken as they are.
        QTest::newRow("a number within 1e-12 of zero counts as zero, a small price does not")
            << dailyBody(R"({"date":"2017-03-09","open":1e-13,"close":-1e-13,"high":0.0001,"low":1e-6,"sharevolume":5},)"
                         R"({"date":"2017-03-08","open":1,"close":1,"high":1,"low":1,"sharevolume":5})")
            << ok << QVector<Expected>{{day(2017, 3, 8), 1, 1, 1, 1, 5}, {day(2017, 3, 9), 1, 1, 0.0001f, 1e-6f, 5}};
        // Each of the four prices fails in its own way: null, a number in quotes, a boolean and a
        // missing key. In all four cases the 1 of the day before stays.
        QTest::newRow("missing, null and text prices carry")
            << dailyBody(R"({"date":"2017-03-09","open":null,"close":"2.5","high":true,"sharevolume":5},)"
                         R"({"date":"2017-03-08","open":1,"close":1,"high":1,"low":1,"sharevolume":5})")
            << ok << QVector<Expected>{{day(2017, 3, 8), 1, 1, 1, 1, 5}, {day(2017, 3, 9), 1, 1, 1, 1, 5}};
        // The limit is 2147483647, the largest signed 32-bit number; one more is refused, as are a
        // negative, a fractional, a missing and a quoted volume. The surviving bar of the 14th has
        // its own open of 9. Stored as a float, the largest volume is rounded to 2147483648.
        QTest::newRow("volumes that are not whole 32-bit numbers yield no bar")
            << dailyBody(R"({"date":"2017-03-14","open":9,"sharevolume":7},)"
                         R"({"date":"2017-03-13","open":6,"sharevolume":2147483648},)"
                         R"({"date":"2017-03-12","open":5,"sharevolume":-3},)"
                         R"({"date":"2017-03-11","open":4,"sharevolume":12.5},)"
                         R"({"date":"2017-03-10","open":3},)"
                         R"({"date":"2017-03-09","open":2,"sharevolume":"1500"},)"
                         R"({"date":"2017-03-08","open":1,"sharevolume":2147483647})")
            << ok << QVector<Expected>{{day(2017, 3, 8), 1, 0, 0, 0, 2147483647.0f}, {day(2017, 3, 14), 9, 0, 0, 0, 7}};
        // The time is kept, so the bar lies at 12:30 in New York and not at midnight.
        QTest::newRow("a date-time in the date key reads its time too")
            << dailyBody(R"({"date":"2017-03-08T12:30:00","open":1,"sharevolume":5})") << ok
            << QVector<Expected>{{nyMs(QDate(2017, 3, 8), QTime(12, 30)), 1, 0, 0, 0, 5}};
        // The bar of the second entry is ignored, not appended.
        QTest::newRow("only the first history entry is read")
            << QByteArray(R"({"results":{"history":[{"eoddata":[{"date":"2017-03-08","open":1,"sharevolume":5}]},)"
                          R"({"eoddata":[{"date":"2017-03-09","open":2,"sharevolume":5}]}]}})")
            << ok << QVector<Expected>{{day(2017, 3, 8), 1, 0, 0, 0, 5}};
        // An empty array at either level is a valid reply without bars. A reply that lacks the
        // history key is an error, as a later row shows.
        QTest::newRow("empty eoddata") << dailyBody({}) << ok << QVector<Expected>();
        QTest::newRow("empty history") << QByteArray(R"({"results":{"history":[]}})") << ok << QVector<Expected>();
        // The bar in this reply is well-formed, but the presence of equityinfo makes the whole
        // daily reply invalid.
        QTest::newRow("history with equityinfo")
            << QByteArray(R"({"results":{"equityinfo":{"longname":"ABC Corp"},"history":[{"eoddata":[)"
                          R"({"date":"2017-03-08","open":1,"sharevolume":5}]}]}})")
            << invalid << QVector<Expected>();
        QTest::newRow("no history") << QByteArray(R"({"results":{"intraday":[]}})") << invalid << QVector<Expected>();
        // The next two rows are valid JSON of the wrong type, an array where an object is needed,
        // once inside and once at the top.
        QTest::newRow("results not an object") << QByteArray(R"({"results":[1]})") << invalid << QVector<Expected>();
        QTest::newRow("top level array") << QByteArray(R"([{"results":{"history":[]}}])") << invalid
                                         << QVector<Expected>();
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << invalid << QVector<Expected>();
        QTest::newRow("compression bomb") << compressionBomb() << invalid << QVector<Expected>();
    }

    // Each row has to emit once, also for an invalid reply, which then carries no bars.
    void dailyReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QVector<Expected>, bars);
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY, fixedBody(asSent(body)));

        const Result result = runDaily();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        compareBars(result.data, bars);
        // A compressed body is not reported as an uncompression failure; a
        // bomb is refused by the inflater, once, and then fails as plain text.
        const bool bomb = body == compressionBomb();
        QCOMPARE(bombRefusals(), bomb ? 1 : 0);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Uncompression")).size(), bomb ? 1 : 0);
    }

    // The first row spans the clock change: 15:55 on the 10th is 20:55 UTC at five hours' offset,
    // and 09:30 on the 13th is 13:30 UTC at four. A fixed offset would put one of the two an hour
    // off.
    void intradayReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVector<Expected>>("bars");
        const int ok = MarketDataRequest::NoError;
        const int invalid = MarketDataRequest::InvalidData;

        // 2017-03-12 is the day New York moves to summer time.
        QTest::newRow("New York times either side of the clock change")
            << intradayBody(R"({"startdatetime":"2017-03-13T09:30:00","open":2,"close":2,"high":2,"low":2,"sharevolume":9},)"
                            R"({"startdatetime":"2017-03-10T15:55:00","open":1,"close":1,"high":1,"low":1,"sharevolume":8})")
            << ok
            << QVector<Expected>{{QDateTime(QDate(2017, 3, 10), QTime(20, 55), Qt::UTC).toMSecsSinceEpoch(), 1, 1, 1, 1, 8},
                                 {QDateTime(QDate(2017, 3, 13), QTime(13, 30), Qt::UTC).toMSecsSinceEpoch(), 2, 2, 2, 2, 9}};
        // The text is read as 09:35:00 in New York. The 250 milliseconds are dropped and the
        // suffix is not applied.
        QTest::newRow("fractions and a zone suffix are ignored")
            << intradayBody(R"({"startdatetime":"2017-03-08T09:35:00.250-05:00","open":1,"sharevolume":1})") << ok
            << QVector<Expected>{{nyMs(QDate(2017, 3, 8), QTime(9, 35)), 1, 0, 0, 0, 1}};
        // The bar of 09:40 has no usable volume and is dropped, but its prices of 3 are
        // remembered. The bar of 09:45 has an n/a open, a close of 0 and no high or low, so all
        // four of its prices become 3.
        QTest::newRow("prices carry over bars that were skipped")
            << intradayBody(R"({"startdatetime":"2017-03-08T09:45:00","open":"n/a","close":0,"sharevolume":4},)"
                            R"({"startdatetime":"2017-03-08T09:40:00","open":3,"close":3,"high":3,"low":3,"sharevolume":"n/a"},)"
                            R"({"startdatetime":"2017-03-08T09:35:00","open":1,"close":1,"high":2,"low":1,"sharevolume":1})")
            << ok
            << QVector<Expected>{{nyMs(QDate(2017, 3, 8), QTime(9, 35)), 1, 1, 2, 1, 1},
                                 {nyMs(QDate(2017, 3, 8), QTime(9, 45)), 3, 3, 3, 3, 4}};
        // The bar is not dropped: it keeps its open and volume and gets the time 0.
        QTest::newRow("a time that is not text reads as no date")
            << intradayBody(R"({"startdatetime":20170308,"open":1,"sharevolume":1})") << ok
            << QVector<Expected>{{0, 1, 0, 0, 0, 1}};
        QTest::newRow("empty intraday") << QByteArray(R"({"results":{"intraday":[]}})") << ok << QVector<Expected>();
        // The same key makes a daily reply invalid, so the two parsers must not be assumed to
        // share this check.
        QTest::newRow("equityinfo does not matter to intraday bars")
            << QByteArray(R"({"results":{"equityinfo":{},"intraday":[{"interval":[{"startdatetime":"2017-03-08T09:30:00",)"
                          R"("open":1,"sharevolume":1}]}]}})")
            << ok << QVector<Expected>{{nyMs(QDate(2017, 3, 8), QTime(9, 30)), 1, 0, 0, 0, 1}};
        // A daily reply sent to the intraday request: it has history but no intraday key.
        QTest::newRow("no intraday") << dailyBody({}) << invalid << QVector<Expected>();
        QTest::newRow("results missing") << QByteArray(R"({"intraday":[]})") << invalid << QVector<Expected>();
        // The frame takes 52 characters, so the cut after 60 falls inside the first key of the
        // first bar.
        QTest::newRow("cut off JSON") << intradayBody(R"({"startdatetime":"2017-03-08T09:30:00")").left(60) << invalid
                                      << QVector<Expected>();
        QTest::newRow("compression bomb") << compressionBomb() << invalid << QVector<Expected>();
    }

    // Checks the intraday parser in the same way as dailyReplies. A bomb must be refused exactly
    // once, and no other body may be refused.
    void intradayReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QVector<Expected>, bars);
        m_server.setVendorMethod(HistoryFeed::INTERVALS, fixedBody(asSent(body)));

        const Result result = runIntraday();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        compareBars(result.data, bars);
        QCOMPARE(bombRefusals(), body == compressionBomb() ? 1 : 0);
    }

    // The two requests word the message differently and neither text contains the other, so a
    // match also shows which request wrote it.
    void plainBodyIsParsedAfterTheUncompressionFailure_data()
    {
        QTest::addColumn<bool>("daily");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("daily") << true << QStringLiteral("Uncompression historical data failed. Trying to parse as plain XML.");
        QTest::newRow("intraday") << false << QStringLiteral("Uncompression failed. Trying to parse as plain XML.");
    }

    // The body is sent without gzip. The request must log the failure once as a critical message,
    // write it to the chart log as well, and still deliver the bar.
    void plainBodyIsParsedAfterTheUncompressionFailure()
    {
        QFETCH(bool, daily);
        QFETCH(QString, logLine);
        m_server.setVendorMethod(daily ? HistoryFeed::FULL_HISTORY : HistoryFeed::INTERVALS,
                                 fixedBody(daily ? dailyBody(R"({"date":"2017-03-08","open":1,"sharevolume":5})")
                                                 : intradayBody(R"({"startdatetime":"2017-03-08T09:30:00","open":1,"sharevolume":5})")));

        const Result result = daily ? runDaily() : runIntraday();
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(result.data.time.size(), 1);
        QCOMPARE(result.data.open.first(), 1.0f);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(logLine).size(), 1);
        QVERIFY(chartLog().contains(logLine));
    }

    // Covers two kinds of failure that give the same code but different messages: text that is not
    // JSON, and JSON without the expected keys.
    void invalidRepliesAreLogged()
    {
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY, fixedBody(gzip("{\"results\":")));
        Result result = runDaily();
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        QStringList lines = LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Data is not in JSON format. Error parsing: "));
        QCOMPARE(lines.size(), 1);
        // The line ends with the parser's own error, and the same complete line has to be in the
        // chart log.
        QVERIFY(chartLog().contains(lines.first()));

        // Drops the message of the first reply, so that the count below belongs to the second one.
        LogCapture::clear();
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY,
                                 fixedBody(gzip(R"({"results":{"equityinfo":{"marker":"shape-4711"}}})")));
        result = runDaily();
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("JSON data is in an invalid format.")).size(), 1);
        // The critical message just names the problem, while the chart log adds the reply itself.
        // The marker inside the body proves that it was written there.
        const QString log = chartLog();
        QVERIFY(log.contains(QStringLiteral("JSON data is in an invalid format. See json below:")));
        QVERIFY(log.contains(QStringLiteral("shape-4711")));
    }

    // A misbehaving proxy answering megabytes of junk: each bad reply adds
    // its start and its length to the chart log, never the whole body.
    void badReplyAddsOnlyAnExcerptToTheChartLog_data()
    {
        QTest::addColumn<bool>("notJson");
        QTest::newRow("not JSON") << true;
        QTest::newRow("wrong shape") << false;
    }
    void badReplyAddsOnlyAnExcerptToTheChartLog()
    {
        QFETCH(bool, notJson);
        // The body is filled up to exactly 1 MiB, because the log line checked below states its
        // length as 1048576.
        const int size = 1024 * 1024;
        QByteArray body = notJson ? QByteArray("<html>junk") : QByteArray(R"({"results":{"pad":")");
        // Junk text needs 1048576 - 10 characters of filling. The JSON start has 19 characters and
        // its ending 3, which leaves 1048554.
        body += QByteArray(size - body.size() - (notJson ? 0 : 3), 'x');
        if (!notJson)
            body += "\"}}";
        QCOMPARE(body.size(), size);
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY, fixedBody(gzip(body)));
        // The chart log still holds the output of earlier tests and rows. Taking the text from
        // this position on relies on new lines being added at the end.
        const int before = chartLog().size();
        for (int reply = 0; reply < 3; ++reply)
            QCOMPARE(runDaily().code, MarketDataRequest::InvalidData);
        const QString log = chartLog().mid(before);
        // Three replies of 1 MiB: three excerpts and their lines.
        QVERIFY2(log.size() < 3 * 1024, qPrintable(QString::number(log.size())));
        QCOMPARE(log.count(QStringLiteral("[first 512 of 1048576 bytes]")), 3);
        // Together these two checks fix the length of the excerpt: the first 512 bytes are there,
        // and the same text with one byte more is not.
        QVERIFY(log.contains(QString::fromLatin1(body.left(512))));
        QVERIFY(!log.contains(QString::fromLatin1(body.left(513))));
    }

    // An empty errorName skips the comparison of the name, while the number of messages is still
    // checked. The names are those of the QNetworkReply::NetworkError values.
    void networkFailures_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("errorName");
        QTest::newRow("HTTP 500") << Fault::HttpError << false << int(MarketDataRequest::ConnectionError)
                                  << QStringLiteral("InternalServerError");
        QTest::newRow("connection reset") << Fault::ConnectionReset << false << int(MarketDataRequest::ConnectionError)
                                          << QString();
        QTest::newRow("aborted") << Fault::Stall << true << int(MarketDataRequest::Canceled)
                                 << QStringLiteral("OperationCanceledError");
    }

    void networkFailures()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, abort);
        QFETCH(int, code);
        QFETCH(QString, errorName);
        m_server.setVendorMethod(HistoryFeed::INTERVALS,
                                 fixedBody(gzip(intradayBody(R"({"startdatetime":"2017-03-08T09:30:00","open":1,"sharevolume":5})"))));
        m_server.setFault(fault);
        // Both request classes go through the same failure, one after the other, against the same
        // server.
        for (bool daily : {true, false}) {
            LogCapture::clear();
            auto whileOut = [this, abort](MarketDataRequest *request) {
                if (abort) {
                    // Aborting earlier could hit a request that has not reached the server. A
                    // failed wait leaves this lambda and not the test.
                    QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, longWait);
                    request->abort();
                }
            };
            // The request type is spelled out because the compiler cannot deduce it from a lambda.
            // With the type given, the callback for the base class converts, as a pointer to
            // either request is also a MarketDataRequest pointer.
            const Result result = daily ? run<FullHistoryDataRequest>(new FullHistoryDataRequest(QStringLiteral("ABC"), QDate(2017, 3, 1), QDate(2017, 3, 2)),
                                                                      &FullHistoryDataRequest::historicalDataReceived, whileOut)
                                        : run<IntervalDataRequest>(new IntervalDataRequest(QStringLiteral("ABC"), QDate(2017, 3, 1), QDate(2017, 3, 2), 1),
                                                                   &IntervalDataRequest::intervaDataReceived, whileOut);
            QCOMPARE(result.emitted, 1);
            QCOMPARE(int(result.code), code);
            QVERIFY(result.data.time.isEmpty());
            // Anchored at the start of the line, so a message that merely mentions a network error
            // is not counted.
            const QStringList lines = LogCapture::texts(QtCriticalMsg).filter(QRegularExpression(QStringLiteral("^Network error: ")));
            QCOMPARE(lines.size(), 1);
            if (!errorName.isEmpty())
                QCOMPARE(lines.first(), QStringLiteral("Network error: ") + errorName);
            // The second pass waits for a stalled count of 1. Without going back to 0 first, the
            // request of the first pass could satisfy that wait.
            m_server.releaseStalled();
            QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 0, longWait);
        }
    }

    // Bars from the stand-in vendor agree with the synthetic market: the
    // daily ones are its own, and a day's intraday bars add up to its bar.
    void barsFromTheSyntheticMarket()
    {
        // The feed is given a pointer to the market, so the market is declared first and destroyed
        // last.
        SyntheticMarket market(SyntheticMarket::smallUniverse(30));
        HistoryFeed feed(&market);
        feed.serveOn(m_server);

        int index = -1;
        // Takes the first listing that trades and whose tick is at least 0.01. The loop ends as
        // soon as an index is found, and the check after it fails if no listing qualifies.
        for (int i = 0; i < market.listingCount() && index < 0; ++i) {
            if (market.listing(i).activity > 0 && market.listing(i).tickSize >= 0.01f)
                index = i;
        }
        QVERIFY(index >= 0);
        const QString symbol = market.listing(index).symbol;
        const QVector<SyntheticMarket::DailyBar> history = market.dailyBars(index, 300);

        // The history runs from oldest to newest, so bars 100 to 299 make up the range, which is
        // the 200 bars expected below.
        const QDate from = history.at(100).date, to = history.last().date;
        Result result = runDaily(from, to, symbol);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(result.data.time.size(), 200);
        for (int i = 0; i < 200; ++i) {
            const SyntheticMarket::DailyBar &bar = history.at(100 + i);
            QCOMPARE(result.data.time.at(i), nyMs(bar.date, QTime(0, 0)));
            QCOMPARE(result.data.open.at(i), bar.open);
            QCOMPARE(result.data.close.at(i), bar.close);
            QCOMPARE(result.data.high.at(i), bar.high);
            QCOMPARE(result.data.low.at(i), bar.low);
            // The request stores volumes as float, so the market's volume is rounded in the same
            // way first. Comparing the two as double uses a much tighter tolerance than comparing
            // floats.
            QCOMPARE(double(result.data.volume.at(i)), double(float(bar.volume)));
        }

        const SyntheticMarket::DailyBar &last = history.last();
        // From and to are the same day, so the reply holds the 5-minute bars of that day alone.
        result = runIntraday(5, last.date, last.date, symbol);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        const HistoricalPriceData bars = result.data;
        QVERIFY(bars.time.size() > 10);
        // The bars have to add up to the day: first open, last close, highest high and lowest low.
        QCOMPARE(bars.open.first(), last.open);
        QCOMPARE(bars.close.last(), last.close);
        QCOMPARE(*std::max_element(bars.high.cbegin(), bars.high.cend()), last.high);
        QCOMPARE(*std::min_element(bars.low.cbegin(), bars.low.cend()), last.low);
        // Summed as double, since a float sum would lose single shares above 2^24 = 16777216, and
        // the total has to match the day's volume exactly.
        double volume = 0;
        for (int i = 0; i < bars.time.size(); ++i) {
            volume += bars.volume.at(i);
            // The first bar may start at 04:00 New York time, and the last has to start before
            // 20:00.
            QVERIFY(bars.time.at(i) >= nyMs(last.date, QTime(4, 0)));
            QVERIFY(bars.time.at(i) < nyMs(last.date, QTime(20, 0)));
            // Five minutes are 300000 ms. New York is whole hours away from UTC, so a multiple of
            // that since the epoch is also a 5-minute mark on the local clock.
            QCOMPARE(bars.time.at(i) % (5 * 60000), 0);
            if (i > 0)
                QVERIFY(bars.time.at(i) > bars.time.at(i - 1));
        }
        QCOMPARE(qint64(volume), last.volume);

        // The vendor's own faults reach the parser as the parser expects them.
        feed.setFault(HistoryFeed::Fault::TextVolumes, 1);
        result = runDaily(from, to, symbol);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(result.data.time.size(), 160); // every fifth day from the oldest has no readable volume
        feed.setFault(HistoryFeed::Fault::NaPrices, 1);
        result = runDaily(from, to, symbol);
        // The oldest bar has an n/a open and nothing before it to carry. Bar 5 has an n/a open
        // too, but repeats the open of bar 4.
        QCOMPARE(result.data.open.first(), 0.0f);
        QCOMPARE(result.data.open.at(5), result.data.open.at(4));
        feed.setFault(HistoryFeed::Fault::EquityInfo, 1);
        QCOMPARE(runDaily(from, to, symbol).code, MarketDataRequest::InvalidData);
        feed.setFault(HistoryFeed::Fault::InvalidJson, 1);
        QCOMPARE(runDaily(from, to, symbol).code, MarketDataRequest::InvalidData);
        feed.setFault(HistoryFeed::Fault::PlainBody, 1);
        // Clears the messages of the faults above, so that the single uncompression message
        // counted below comes from this plain reply. Its bars must have the same times as the
        // compressed reply before.
        LogCapture::clear();
        QCOMPARE(runIntraday(5, last.date, last.date, symbol).data.time, bars.time);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Uncompression failed.")).size(), 1);
    }
};

// Provides a main function with a QCoreApplication, whose event loop the network requests need.
QTEST_GUILESS_MAIN(TestPriceHistoryRequests)
#include "tst_pricehistoryrequests.moc"
