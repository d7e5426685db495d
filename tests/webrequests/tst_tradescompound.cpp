/*
 * Sends trades requests through a dispatcher to a local proxy server with scripted vendor replies,
 * and checks the queries sent, the trades returned and the error codes reported. Vendor replies
 * list trades newest first, and results are expected in ascending time. TradesDataRequest is
 * tested alone for its query items and reply parsing, while QMTradesDataCompoundRequest is tested
 * for what it builds out of several requests: widening an empty range, paging back through a full
 * one and giving up on failure. The server lives as long as the test class, but init() renews the
 * clock, fault, logs and dispatcher, and cleanup() clears the two trade handlers. A test therefore
 * installs its vendor before it starts a request.
 */
#include "historytestsupport.h"

#include <historyfeed.h>
#include <qm.h>
#include <qmtradesdatacompoundrequest.h>
#include <syntheticmarket.h>
#include <tradesdatarequest.h>

#include <memory>

#include "../feeds/logcapture.h"
#include "../core/serialmessagehandler.h"

using namespace HistoryTest;
using Fault = QuoteProxyServer::Fault;
using Items = QuoteProxyServer::QueryItems;

namespace {
const QDate wednesday(2017, 3, 8);

struct Trade
{
    qint64 time;
    float price;
    float volume;
};

QDateTime wall(const QDate &date, const QTime &time)
{
    // The zone hardly matters here: the query text is made from the wall-clock fields without
    // conversion, as the last row of queryItems_data() shows. The same fields then stand for New
    // York time on the vendor's side.
    return QDateTime(date, time, Qt::LocalTime);
}

QByteArray tradesBody(const QByteArray &elements)
{
    // Takes the elements as raw JSON, so that a row can omit a field or give it the wrong type,
    // which a Trade could not express.
    return R"({"results":{"trades":{"symbol":"ABC","trade":[)" + elements + "]}}}";
}

QJsonObject tradesReply(const QVector<Trade> &ascending)
{
    QJsonArray elements;
    // Walks backwards because the vendor's list is newest first, while the scripted trades are
    // held in ascending order.
    for (int i = ascending.size() - 1; i >= 0; --i) {
        elements.append(QJsonObject{{QStringLiteral("datetime"), nyText(ascending.at(i).time)},
                                    {QStringLiteral("price"), ascending.at(i).price},
                                    {QStringLiteral("volume"), ascending.at(i).volume}});
    }
    return QJsonObject{{QStringLiteral("results"),
                        QJsonObject{{QStringLiteral("trades"), QJsonObject{{QStringLiteral("trade"), elements}}}}}};
}

// A vendor holding a fixed list of trades: the latest ones, or the newest
// `limit` of a range whose end it takes in or leaves out.
struct ScriptedTrades
{
    // The order matters: handler() cuts a page by position, so the newest trades have to be at the
    // back.
    QVector<Trade> trades; // ascending
    // Decides whether a trade exactly at endDateTime is part of the reply. Paging has to give the
    // same trades either way, since it asks again up to the oldest trade it already has.
    bool endIncluded = true;

    static qint64 wallTime(const Items &items, const char *key)
    {
        // Reads the ISO text as plain date and time fields and then places them in New York, so
        // the result can be compared with trade times made by nyMs().
        const QDateTime text = QDateTime::fromString(itemValue(items, QString::fromLatin1(key)), Qt::ISODate);
        return nyMs(text.date(), text.time());
    }

    QuoteProxyServer::MethodHandler handler() const
    {
        // The handler works on its own copy, because it outlives the object it came from:
        // emptyRangeWidens() passes serve() a temporary.
        ScriptedTrades self = *this;
        return [self](const Items &items) {
            const int limit = itemValue(items, QStringLiteral("limit")).toInt();
            QVector<Trade> page;
            if (itemValue(items, QStringLiteral("mtd")) == HistoryFeed::RECENT_TRADES) {
                page = self.trades;
            } else {
                const qint64 from = wallTime(items, "startDateTime");
                const qint64 to = wallTime(items, "endDateTime");
                for (const Trade &trade : self.trades) {
                    // The start is taken in whatever endIncluded says; the flag affects a trade
                    // that falls exactly on the end.
                    if (trade.time >= from && (trade.time < to || (self.endIncluded && trade.time == to)))
                        page.append(trade);
                }
            }
            // Keeps the newest `limit` trades, which are the last ones of the ascending page. With
            // 1010 trades and a limit of 1000, mid(10) drops the ten oldest. The max() keeps the
            // position at 0 when the page is shorter than the limit.
            return compressed(tradesReply(page.mid(std::max(0, int(page.size()) - limit))));
        };
    }
};

Items recentQuery(const QString &limit = QStringLiteral("50"))
{
    // The order of the items is part of the expectation, since the lists are compared element by
    // element. The default limit of 50 is what the compound request asks for when it has no range.
    return Items{{QStringLiteral("mtd"), QStringLiteral("getRecentTradesBySymbol.json")},
                 {QStringLiteral("symbol"), QStringLiteral("ABC")},
                 {QStringLiteral("gzip"), QStringLiteral("on")},
                 {QStringLiteral("limit"), limit}};
}

Items rangeQuery(const QString &start, const QString &end, const QString &limit = QStringLiteral("1000"))
{
    Items items{{QStringLiteral("mtd"), QStringLiteral("getHistoricTradesBySymbol.json")}};
    // An empty bound is left out of the query altogether instead of being sent as an empty value.
    if (!start.isEmpty())
        items << qMakePair(QStringLiteral("startDateTime"), start);
    if (!end.isEmpty())
        items << qMakePair(QStringLiteral("endDateTime"), end);
    items << qMakePair(QStringLiteral("symbol"), QStringLiteral("ABC")) << qMakePair(QStringLiteral("gzip"), QStringLiteral("on"))
          << qMakePair(QStringLiteral("limit"), limit);
    return items;
}

QString endOf(const Items &items)
{
    return itemValue(items, QStringLiteral("endDateTime"));
}
} // namespace

// QTest needs these types registered for addColumn() and QFETCH. Declaring Trade is enough for the
// QVector<Trade> columns too, as Qt covers its own containers of a declared type.
Q_DECLARE_METATYPE(Trade)
Q_DECLARE_METATYPE(Items)
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestTradesCompound : public QObject
{
    Q_OBJECT

    QuoteProxyServer m_server;
    // Rebuilt by init() for every test, so no listing or pending request carries over from the one
    // before.
    std::unique_ptr<Dispatcher> m_dispatcher;

    struct Outcome
    {
        int finished = 0;
        HistoricalTimeAndSalesData data;
        // Starts as an error, so a request that never reports cannot pass for one that ended with
        // NoError.
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Takes a compound request that its constructor has already set going; nothing here starts it.
    // Connecting afterwards works because the result arrives later, through the event loop. The
    // wait lasts until the object is gone, so the lambda's reference to the local outcome is not
    // used after the return.
    Outcome runCompound(QMTradesDataCompoundRequest *compound)
    {
        Outcome outcome;
        // Turns null when the request deletes itself, which is the sign waited for below. A plain
        // pointer would dangle.
        QPointer<QObject> guard(compound);
        connect(compound, &QMTradesDataCompoundRequest::finished, this,
                [&outcome](HistoricalTimeAndSalesData data, MarketDataRequest::ErrorCode code) {
                    ++outcome.finished;
                    outcome.data = data;
                    outcome.code = code;
                });
        // It deletes itself once it has reported, whatever the outcome.
        if (!waitUntilGone(guard))
            qFatal("the trades request never finished");
        // Runs the event loop a little longer, so that events still pending are handled within
        // this test and not in the next one.
        QTest::qWait(10);
        return outcome;
    }

    // Without a start and an end the compound request asks for the most recent trades.
    Outcome runRecent() { return runCompound(new QMTradesDataCompoundRequest(ListingId(1), m_dispatcher.get())); }

    Outcome runRange(const QTime &start, const QTime &end, const QDate &date = wednesday)
    {
        return runCompound(
            new QMTradesDataCompoundRequest(ListingId(1), wall(date, start), wall(date, end), m_dispatcher.get()));
    }

    struct RequestResult
    {
        int emitted = 0;
        HistoricalTimeAndSalesData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Sends one plain request and collects its signal. In contrast to the compound request it has
    // to be handed to the dispatcher, and the signal is connected before that so that no result is
    // missed.
    RequestResult runRequest(TradesDataRequest *request)
    {
        RequestResult result;
        QPointer<QObject> guard(request);
        connect(request, &TradesDataRequest::tradesDataReceived, this,
                [&result](const HistoricalTimeAndSalesData &data, MarketDataRequest::ErrorCode code) {
                    ++result.emitted;
                    result.data = data;
                    result.code = code;
                });
        m_dispatcher->sendRequest(request);
        if (!waitUntilGone(guard))
            qFatal("trades request never ended");
        return result;
    }

    RequestResult runRequestForBody(const QByteArray &body, bool todayOnly = true)
    {
        // The historic method alone is scripted, because a request with a limit of 1000 and a
        // valid range asks for that one. The recent method takes over for a limit of 50 or less
        // without a range.
        m_server.setVendorMethod(HistoryFeed::HISTORIC_TRADES, fixedBody(body));
        return runRequest(new TradesDataRequest(QStringLiteral("ABC"), 1000, wall(wednesday, QTime(9, 30)),
                                                wall(wednesday, QTime(16, 0)), todayOnly));
    }

    void serve(const ScriptedTrades &vendor)
    {
        // Both methods get the same handler, which tells them apart by the `mtd` item of the
        // query.
        m_server.setVendorMethod(HistoryFeed::RECENT_TRADES, vendor.handler());
        m_server.setVendorMethod(HistoryFeed::HISTORIC_TRADES, vendor.handler());
    }

    // A failed QCOMPARE leaves this helper but not the test that called it; the test is still
    // marked as failed and runs on. The sizes are compared first so that the loop does not read
    // past the end of a shorter result.
    static void compareTrades(const HistoricalTimeAndSalesData &data, const QVector<Trade> &expected)
    {
        QCOMPARE(data.time.size(), expected.size());
        QCOMPARE(data.price.size(), expected.size());
        QCOMPARE(data.volume.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(data.time.at(i), expected.at(i).time);
            QCOMPARE(data.price.at(i), expected.at(i).price);
            QCOMPARE(data.volume.at(i), expected.at(i).volume);
        }
    }

    // One trade a second, the newest a second before `last`.
    static QVector<Trade> everySecond(const QTime &last, int count, const QDate &date = wednesday)
    {
        QVector<Trade> trades;
        // Counts down so that the times ascend. For a `last` of 14:00:00 and a count of 120 the
        // trades run from 13:58:00 to 13:59:59. Prices repeat after a hundred trades, but the
        // volume 100 + k differs for each one, so a lost, doubled or swapped trade shows up in the
        // comparison.
        for (int k = count; k >= 1; --k)
            trades.append(Trade{nyMs(date, last.addSecs(-k)), 10.0f + float(k % 100) / 100.0f, float(100 + k)});
        return trades;
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        QVERIFY(m_server.listen());
        QVERIFY(useProxy(m_server));
    }

    void init()
    {
        // The clock is shared by the whole process, and some tests move it, so it is set again
        // before every test.
        Clock::setNewYork(wednesday, QTime(15, 0));
        m_server.setFault(Fault::None);
        m_server.clearReceivedRequests();
        LogCapture::clear();
        m_dispatcher = std::make_unique<Dispatcher>();
        // Listing 1 is the id the run helpers ask for, and ABC is the symbol the expected queries
        // carry.
        m_dispatcher->addListing(1, QStringLiteral("ABC"));
    }

    void cleanup()
    {
        // Replies held back by the server are let go before the dispatcher goes away.
        m_server.releaseStalled();
        m_dispatcher.reset();
        m_server.setVendorMethod(HistoryFeed::RECENT_TRADES, {});
        m_server.setVendorMethod(HistoryFeed::HISTORIC_TRADES, {});
    }

    void cleanupTestCase() { Clock::reset(); }

    void queryItems_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<Items>("items");
        // The epoch as start or end stands for no bound, and such a bound does not appear in the
        // query.
        const QDateTime epoch = TradesDataRequest::epoch();

        QTest::newRow("recent") << 50 << epoch << epoch << recentQuery();
        QTest::newRow("recent, fewer") << 10 << epoch << epoch << recentQuery(QStringLiteral("10"));
        // One above the largest limit tried with the recent method: without a range, 50 and 10 ask
        // for recent trades, while 51 goes to the historic method with neither bound set.
        QTest::newRow("epoch with a limit of 51") << 51 << epoch << epoch << rangeQuery({}, {}, QStringLiteral("51"));
        QTest::newRow("range") << 1000 << wall(wednesday, QTime(15, 55)) << wall(wednesday, QTime(16, 0))
                               << rangeQuery(QStringLiteral("2017-03-08T15:55:00"), QStringLiteral("2017-03-08T16:00:00"));
        QTest::newRow("only an end") << 1000 << epoch << wall(wednesday, QTime(16, 0))
                                     << rangeQuery({}, QStringLiteral("2017-03-08T16:00:00"));
        QTest::newRow("a date-time that is not valid is left out")
            << 1000 << QDateTime() << wall(wednesday, QTime(16, 0)) << rangeQuery({}, QStringLiteral("2017-03-08T16:00:00"));
        // Fields are written as they stand: 09:30:15 at nine hours ahead of UTC stays 09:30:15.
        // Milliseconds are cut and not rounded, so 09:45:59.999 becomes 09:45:59.
        QTest::newRow("wall-clock fields, whatever the zone")
            << 1000 << QDateTime(wednesday, QTime(9, 30, 15), Qt::OffsetFromUTC, 9 * 3600)
            << QDateTime(wednesday, QTime(9, 45, 59, 999), Qt::UTC)
            << rangeQuery(QStringLiteral("2017-03-08T09:30:15"), QStringLiteral("2017-03-08T09:45:59"));
    }

    void queryItems()
    {
        QFETCH(int, limit);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(Items, items);
        // The request is built and questioned but not sent, so this test needs no server reply.
        const TradesDataRequest request(QStringLiteral("ABC"), limit, start, end, true);
        QCOMPARE(request.serviceType(), MarketDataRequest::Pull);
        QCOMPARE(request.queryParameters(), items);
        QVERIFY(request.todayOnly());
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QVector<Trade>>("trades");
        // Codes are held as int so that the column needs no metatype for the enum; replies()
        // converts the result in the same way.
        const int ok = MarketDataRequest::NoError;
        const int invalid = MarketDataRequest::InvalidData;
        auto at = [](const QTime &t) { return nyMs(wednesday, t); };

        QTest::newRow("newest first gives ascending time")
            << tradesBody(R"({"datetime":"2017-03-08T10:00:02","price":10.02,"volume":300},)"
                          R"({"datetime":"2017-03-08T10:00:01","price":10.01,"volume":200},)"
                          R"({"datetime":"2017-03-08T10:00:00","price":10,"volume":100})")
            << ok
            << QVector<Trade>{{at(QTime(10, 0, 0)), 10, 100}, {at(QTime(10, 0, 1)), 10.01f, 200},
                              {at(QTime(10, 0, 2)), 10.02f, 300}};
        // A trade counts when its volume is a positive whole JSON number. The text "100", 1.5, -7,
        // a missing volume and 0 are all dropped, which leaves the single trade with volume 1.
        QTest::newRow("no volume, no trade")
            << tradesBody(R"({"datetime":"2017-03-08T10:00:05","price":5,"volume":"100"},)"
                          R"({"datetime":"2017-03-08T10:00:04","price":4,"volume":1.5},)"
                          R"({"datetime":"2017-03-08T10:00:03","price":3,"volume":-7},)"
                          R"({"datetime":"2017-03-08T10:00:02","price":2},)"
                          R"({"datetime":"2017-03-08T10:00:01","price":1,"volume":0},)"
                          R"({"datetime":"2017-03-08T10:00:00","price":9,"volume":1})")
            << ok << QVector<Trade>{{at(QTime(10, 0)), 9, 1}};
        // A bad price does not drop the trade, as a bad volume does. Even "12.5" reads as 0,
        // because it is text and not a JSON number.
        QTest::newRow("a price that is not a number reads as 0")
            << tradesBody(R"({"datetime":"2017-03-08T10:00:02","price":"n/a","volume":5},)"
                          R"({"datetime":"2017-03-08T10:00:01","volume":6},)"
                          R"({"datetime":"2017-03-08T10:00:00","price":"12.5","volume":7})")
            << ok
            << QVector<Trade>{{at(QTime(10, 0, 0)), 0, 7}, {at(QTime(10, 0, 1)), 0, 6}, {at(QTime(10, 0, 2)), 0, 5}};
        // Both edges of the day are tried: midnight at its start belongs to it, midnight at its
        // end belongs to the next day.
        QTest::newRow("only trades of the New York day")
            << tradesBody(R"({"datetime":"2017-03-09T00:00:00","price":3,"volume":3},)"
                          R"({"datetime":"2017-03-08T23:59:59","price":2,"volume":2},)"
                          R"({"datetime":"2017-03-08T00:00:00","price":1,"volume":1},)"
                          R"({"datetime":"2017-03-07T23:59:59","price":9,"volume":9})")
            << ok << QVector<Trade>{{at(QTime(0, 0)), 1, 1}, {at(QTime(23, 59, 59)), 2, 2}};
        // An empty `trades` object is a valid answer without trades. The next row has no `trades`
        // object at all, and that makes the data invalid.
        QTest::newRow("no trade array") << QByteArray(R"({"results":{"trades":{}}})") << ok << QVector<Trade>();
        QTest::newRow("no trades") << QByteArray(R"({"results":{"trade":[]}})") << invalid << QVector<Trade>();
        QTest::newRow("no results") << QByteArray(R"({"trades":{"trade":[]}})") << invalid << QVector<Trade>();
        QTest::newRow("not JSON") << QByteArray("<html/>") << invalid << QVector<Trade>();
        QTest::newRow("compression bomb") << compressionBomb() << invalid << QVector<Trade>();
    }

    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QVector<Trade>, trades);
        const RequestResult result = runRequestForBody(asSent(body));
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        compareTrades(result.data, trades);
        // The oversized body has to be turned down exactly once, and no other row may count as a
        // refusal.
        QCOMPARE(bombRefusals(), body == compressionBomb() ? 1 : 0);
    }

    void tradesOfOtherDaysWhenAskedFor()
    {
        // The same parsing with todayOnly off: the trade of 7 March is kept and, being older,
        // comes first.
        const RequestResult result = runRequestForBody(
            gzip(tradesBody(R"({"datetime":"2017-03-08T10:00:00","price":2,"volume":2},)"
                            R"({"datetime":"2017-03-07T15:59:59","price":1,"volume":1})")),
            false);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        compareTrades(result.data, {{nyMs(QDate(2017, 3, 7), QTime(15, 59, 59)), 1, 1}, {nyMs(wednesday, QTime(10, 0)), 2, 2}});
    }

    void failuresAreLogged()
    {
        // The body goes out without compression. The request logs the failed unpacking once, then
        // parses the bytes as they are and still delivers the trade.
        RequestResult result = runRequestForBody(tradesBody(R"({"datetime":"2017-03-08T10:00:00","price":2,"volume":2})"));
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(result.data.time.size(), 1);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Uncompression failed. Trying to parse as plain XML.")).size(), 1);

        // Emptied between the steps so that each count covers the messages of its own step.
        LogCapture::clear();
        result = runRequestForBody(gzip("{]"));
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Data is not in JSON format. Error parsing: ")).size(), 1);

        LogCapture::clear();
        result = runRequestForBody(gzip(R"({"results":{}})"));
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("JSON data is in an invalid format.")).size(), 1);

        LogCapture::clear();
        // The fault replaces the scripted reply with an HTTP error, so the body set below plays no
        // part. init() takes the fault away again before the next test.
        m_server.setFault(Fault::HttpError);
        result = runRequestForBody(gzip(tradesBody({})));
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::ConnectionError);
        QVERIFY(result.data.time.isEmpty());
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Network error: InternalServerError")).size(), 1);
    }

    void recentTrades()
    {
        ScriptedTrades vendor;
        vendor.trades = everySecond(QTime(14, 0), 120);
        serve(vendor);

        const Outcome outcome = runRecent();
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        // Of the 120 trades the newest 50 are expected, which are those from 13:59:10 to 13:59:59.
        compareTrades(outcome.data, vendor.trades.mid(70));
        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), 1);
        QCOMPARE(queries.first(), recentQuery());
        // On the wire the route's items follow the request's own.
        const auto received = m_server.receivedRequests();
        // Skips the four items of recentQuery(), which were compared above.
        QCOMPARE(received.last().queryItems.mid(4),
                 Items({{QStringLiteral("method"), QStringLiteral("proxy")}, {QStringLiteral("secret"), QM::generateSecretToken()}}));
    }

    // From 09:26 to 09:31 with no trades: the start goes back 300, 600,
    // 1200 s and so on, to the same end, until it leaves the day.
    void emptyRangeWidens()
    {
        // The clock stands at the end of the range, so the range is the latest five minutes of the
        // day.
        Clock::setNewYork(wednesday, QTime(9, 31));
        serve(ScriptedTrades());

        const Outcome outcome = runRange(QTime(9, 26), QTime(9, 31));
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QVERIFY(outcome.data.time.isEmpty());
        QStringList starts;
        for (const Items &items : vendorQueries(m_server)) {
            QCOMPARE(endOf(items), QStringLiteral("2017-03-08T09:31:00"));
            starts << itemValue(items, QStringLiteral("startDateTime")).mid(11);
        }
        // Each step back is twice the one before and counts from the previous start: 09:26 less
        // 300 s is 09:21, less 600 s is 09:11, less 1200 s is 08:51, and so on to 04:11. The next
        // step of 19200 s would reach 22:51 of the day before, so the search ends there with no
        // trades and no error.
        QCOMPARE(starts, QStringList({"09:26:00", "09:21:00", "09:11:00", "08:51:00", "08:11:00", "06:51:00", "04:11:00"}));
    }

    void wideningStopsAtTheFirstTrades()
    {
        Clock::setNewYork(wednesday, QTime(9, 31));
        ScriptedTrades vendor;
        // These trades run from 08:59:40 to 08:59:59, so the first three starts miss them and the
        // fourth, 08:51, takes them all in.
        vendor.trades = everySecond(QTime(9, 0), 20);
        serve(vendor);

        const Outcome outcome = runRange(QTime(9, 26), QTime(9, 31));
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        compareTrades(outcome.data, vendor.trades);
        QCOMPARE(vendorQueries(m_server).size(), 4); // 09:26, 09:21, 09:11, 08:51
    }

    // A full page moves the end back to the oldest trade received; a server
    // that takes its end in sends that trade again, and it is not doubled.
    void paging_data()
    {
        QTest::addColumn<bool>("endIncluded");
        QTest::newRow("end left out") << false;
        QTest::newRow("end taken in") << true;
    }

    void paging()
    {
        QFETCH(bool, endIncluded);
        ScriptedTrades vendor;
        // Ten trades more than a page, from 09:43:10 to 09:59:59. The first page reaches back to
        // 09:43:20. The second brings the ten older ones, plus the one at 09:43:20 again when the
        // end is taken in. Being short of a full page, it is the last.
        vendor.trades = everySecond(QTime(10, 0), 1010);
        vendor.endIncluded = endIncluded;
        serve(vendor);

        const Outcome outcome = runRange(QTime(9, 0), QTime(10, 0));
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        compareTrades(outcome.data, vendor.trades);
        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), 2);
        QCOMPARE(queries.at(0), rangeQuery(QStringLiteral("2017-03-08T09:00:00"), QStringLiteral("2017-03-08T10:00:00")));
        // The oldest of the first page's thousand trades: 10:00:00 - 1000 s.
        QCOMPARE(queries.at(1), rangeQuery(QStringLiteral("2017-03-08T09:00:00"), QStringLiteral("2017-03-08T09:43:20")));
    }

    // More than a page of trades within one second: asking up to that second
    // again would bring the same page back for ever, so paging moves past it.
    void moreThanAPageWithinOneSecond_data()
    {
        QTest::addColumn<QTime>("end");
        QTest::addColumn<bool>("endIncluded");
        QTest::addColumn<QStringList>("ends");
        // The first page holds a thousand trades of 10:00:05, so the end moves to that second. The
        // same page comes back, nothing older is gained, and the end moves on to 10:00:04, where
        // the ten older trades are found.
        QTest::newRow("the second inside the range, end taken in")
            << QTime(10, 0, 10) << true << QStringList{"10:00:10", "10:00:05", "10:00:04"};
        // With the end left out, asking up to 10:00:05 already passes over the busy second, so two
        // queries are enough.
        QTest::newRow("the second inside the range, end left out")
            << QTime(10, 0, 10) << false << QStringList{"10:00:10", "10:00:05"};
        // The oldest trade received is at the very end that was asked for, so the end moves back a
        // second straight away.
        QTest::newRow("the second at the range's end") << QTime(10, 0, 5) << true << QStringList{"10:00:05", "10:00:04"};
    }

    void moreThanAPageWithinOneSecond()
    {
        QFETCH(QTime, end);
        QFETCH(bool, endIncluded);
        QFETCH(QStringList, ends);
        ScriptedTrades vendor;
        vendor.endIncluded = endIncluded;
        vendor.trades = everySecond(QTime(10, 0), 10);
        const qint64 busySecond = nyMs(wednesday, QTime(10, 0, 5));
        // Appended after the older trades, so the list stays ascending. The rising price tells the
        // trades of this second apart, since their time and volume are equal.
        for (int k = 0; k < 1500; ++k)
            vendor.trades.append(Trade{busySecond, 20.0f + float(k) / 100.0f, 100});
        serve(vendor);

        const Outcome outcome = runRange(QTime(9, 59), end);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        // The ten older trades and the thousand of the busy second that came.
        QCOMPARE(outcome.data.time.size(), 1010);
        // The vendor cuts the busy second to its last thousand trades, so its first 500 do not
        // arrive. The result is the ten older trades followed by those from the 501st on, whose
        // price starts at 25.
        compareTrades(outcome.data, vendor.trades.mid(0, 10) + vendor.trades.mid(10 + 500));
        QStringList asked;
        for (const Items &items : vendorQueries(m_server))
            asked << endOf(items).mid(11);
        QCOMPARE(asked, ends);
    }

    void fullPageOutsideTheDayEnds()
    {
        // The range starts on the day before: a full page is all there is.
        ScriptedTrades vendor;
        // All 1200 trades lie within Wednesday, so it is the start of the range, and not the
        // trades, that keeps the request from asking for a second page.
        vendor.trades = everySecond(QTime(10, 0), 1200);
        serve(vendor);
        const Outcome outcome = runCompound(new QMTradesDataCompoundRequest(
            ListingId(1), wall(wednesday.addDays(-1), QTime(15, 0)), wall(wednesday, QTime(10, 0)), m_dispatcher.get()));
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QCOMPARE(outcome.data.time.size(), 1000);
        QCOMPARE(vendorQueries(m_server).size(), 1);
    }

    void failureOnTheSecondPage()
    {
        ScriptedTrades vendor;
        vendor.trades = everySecond(QTime(10, 0), 1010);
        const QuoteProxyServer::MethodHandler pages = vendor.handler();
        m_server.setVendorMethod(HistoryFeed::HISTORIC_TRADES, [pages](const Items &items) {
            // The first page is known by its end, the end of the range. A query with a different
            // end is a later page and fails with status 500.
            if (endOf(items) != QLatin1String("2017-03-08T10:00:00"))
                return QuoteProxyServer::Reply{500, "text/plain", "down"};
            return pages(items);
        });
        const Outcome outcome = runRange(QTime(9, 0), QTime(10, 0));
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.code, MarketDataRequest::ConnectionError);
        // The thousand trades of the first page are not handed over with the error; a result is
        // complete or empty.
        QVERIFY(outcome.data.time.isEmpty());
        QCOMPARE(vendorQueries(m_server).size(), 2);
    }

    void failures_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("range");
        QTest::addColumn<int>("code");
        QTest::newRow("recent, HTTP error") << Fault::HttpError << false << int(MarketDataRequest::ConnectionError);
        QTest::newRow("range, HTTP error") << Fault::HttpError << true << int(MarketDataRequest::ConnectionError);
        QTest::newRow("range, not JSON") << Fault::NotJson << true << int(MarketDataRequest::InvalidData);
        QTest::newRow("recent, wrong shape") << Fault::WrongShape << false << int(MarketDataRequest::InvalidData);
    }

    void failures()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, range);
        QFETCH(int, code);
        ScriptedTrades vendor;
        // There are trades to serve, so an empty result below comes from the fault and not from an
        // empty vendor.
        vendor.trades = everySecond(QTime(10, 0), 10);
        serve(vendor);
        m_server.setFault(fault);
        const Outcome outcome = range ? runRange(QTime(9, 0), QTime(10, 0)) : runRecent();
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(int(outcome.code), code);
        QVERIFY(outcome.data.time.isEmpty());
    }

    // End to end against the stand-in vendor: paging through a busy
    // session gives exactly its trades, none twice.
    void againstTheSyntheticMarket()
    {
        const SyntheticMarket::Options options = SyntheticMarket::smallUniverse(30);
        // The market has a date of its own, so the clock moves from Wednesday to that day.
        Clock::setNewYork(options.today, QTime(15, 0));
        SyntheticMarket market(options);
        HistoryFeed feed(&market, [] { return Clock::instant; });
        feed.serveOn(m_server);
        int index = -1;
        for (int i = 0; i < market.listingCount() && index < 0; ++i) {
            // Takes the first listing that trades heavily and has a tick of at least a cent; index
            // stays -1 if there is none, which the check below catches.
            if (market.listing(i).activity > 0 && market.listing(i).averageVolume > 2000000
                && market.listing(i).tickSize >= 0.01f)
                index = i;
        }
        QVERIFY(index >= 0);
        const QString symbol = market.listing(index).symbol;
        // Id 1 already belongs to ABC, which init() added.
        m_dispatcher->addListing(2, symbol);

        const QVector<HistoryFeed::Trade> expected
            = feed.trades(symbol, nyMs(options.today, QTime(9, 30)), nyMs(options.today, QTime(15, 0)));
        // With a thousand trades or fewer one page would do, and paging would not be tested.
        QVERIFY2(expected.size() > 1000, "a page and more");
        Outcome outcome = runCompound(new QMTradesDataCompoundRequest(
            ListingId(2), wall(options.today, QTime(9, 30)), wall(options.today, QTime(15, 0)), m_dispatcher.get()));
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QCOMPARE(outcome.data.time.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(outcome.data.time.at(i), expected.at(i).time);
            QCOMPARE(outcome.data.price.at(i), expected.at(i).price);
            QCOMPARE(qint64(outcome.data.volume.at(i)), expected.at(i).size);
        }

        outcome = runCompound(new QMTradesDataCompoundRequest(ListingId(2), m_dispatcher.get()));
        QCOMPARE(outcome.code, MarketDataRequest::NoError);
        QCOMPARE(outcome.data.time.size(), 50);
        // The clock stands at 15:00, the end of the range above, so the most recent trade is also
        // the last one of that range.
        QCOMPARE(outcome.data.time.last(), expected.last().time);
    }
};

QTEST_GUILESS_MAIN(TestTradesCompound)
#include "tst_tradescompound.moc"
