/*
 * Sends EarningsRequest objects through a MarketDataProvider to a test server and checks the query
 * that arrives and the symbols that come back. initTestCase() points the server configuration at
 * the test server, which must happen before the first request. run() connects a sink, sends one
 * request and returns once the provider has disposed of it, so the sink can then be read without
 * further waiting. A reply without usable symbols and a failed request look the same to the
 * receiver, as neither gives a signal, so the tests count calls as well as comparing symbols.
 */
#include <QtTest>

#include <earningsrequest.h>
#include <marketdataprovider.h>
#include <qm.h>
#include <quoteproxyserver.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <syntheticmarket.h>
#include <utilities.h>

#include <memory>

#include "../feeds/logcapture.h"
#include "../core/serialmessagehandler.h"

namespace {
// Upper limit in milliseconds for the waiting macros. They return as soon as their condition
// holds, so a passing test does not spend this time.
constexpr int longWait = 20000;
using Fault = QuoteProxyServer::Fault;
using Interval = ListingDatastore::EarningsInterval;

// The body is captured by value because the handler is called after this function has returned.
// The query is ignored, so the same bytes answer any interval.
QuoteProxyServer::MethodHandler rawBody(const QByteArray &body)
{
    return [body](const QuoteProxyServer::QueryItems &) {
        QuoteProxyServer::Reply reply;
        reply.body = body;
        return reply;
    };
}

// Stands where the listing store's addToEarnings slot stands, and is reached
// the same way: connected by name.
class EarningsSink : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    // This is also a value the tests expect, so a correct interval alone does not show that the
    // slot ran. Check calls or symbols with it.
    Interval interval = ListingDatastore::Within24Hours;
    QStringList symbols;

public slots:
    // Name-based connections compare signatures as text, so the enum has to be written with its
    // class, not as the Interval alias. The const on a parameter passed by value is not part of
    // the normalised signature, which is why SLOT() in run() leaves it out.
    void addToEarnings(const ListingDatastore::EarningsInterval interval, const QStringList symbols)
    {
        ++calls;
        // The parameters hide the members of the same name, so this-> is needed here.
        this->interval = interval;
        this->symbols = symbols;
    }
};
}

// Lets QFETCH carry the enum in a column. The macro specialises a Qt template and so has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestEarningsRequest : public QObject
{
    Q_OBJECT
private:
    QuoteProxyServer m_server;
    std::unique_ptr<MarketDataProvider> m_provider;

    // Sends one request and waits until the dispatcher has disposed of it.
    void run(EarningsSink &sink, Interval interval, bool abortWhenStalled = false)
    {
        auto *request = new EarningsRequest(interval);
        // The provider disposes of the request, so its end is watched through a QPointer, which
        // turns null when the object is destroyed.
        QPointer<EarningsRequest> guard(request);
        // A connection by name is checked only at run time, and a misspelt signature would merely
        // return false. A failed check here leaves run() but not the calling test, which goes on
        // and is still reported as failed.
        QVERIFY(connect(request, SIGNAL(earningsReceived(ListingDatastore::EarningsInterval, QStringList)), &sink,
                        SLOT(addToEarnings(ListingDatastore::EarningsInterval, QStringList))));
        m_provider->sendRequest(request);
        if (abortWhenStalled) {
            // The abort waits until the server holds the request, so it interrupts a request that
            // was really sent.
            QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, longWait);
            request->abort();
        }
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), longWait);
        // Keeps the event loop going a little longer, so that a late or second signal still
        // reaches the sink before the test counts the calls.
        QTest::qWait(20);
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        QVERIFY(m_server.listen());
        m_server.setServerList({{QStringLiteral("proxyServerAddress"), m_server.servletUrl()}});
        {
            // The address has to be stored before getServerList() is called below. The block also
            // ends the life of the Settings object before that call.
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.setValue(QStringLiteral("serverListAddress"), m_server.serverListUrl());
        }
        ServerConfiguration::instance()->getServerList();
        ServerConfiguration::instance()->waitForServerList();
        // Stops here if the downloaded list did not take effect, as the requests would then not go
        // to the test server.
        QCOMPARE(ServerConfiguration::instance()->getPullServerAddress(), m_server.servletUrl());
    }

    // The server outlives the single tests, so its fault, its recorded requests and both symbol
    // lists are set back before each one. The provider is built anew.
    void init()
    {
        m_server.setFault(Fault::None);
        m_server.clearReceivedRequests();
        m_server.setSymbolsWithEarnings(24, {});
        m_server.setSymbolsWithEarnings(72, {});
        LogCapture::clear();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    }

    // Stalled requests are released before the provider goes away. The empty handler removes the
    // one installed by replies(), which would otherwise go on answering for later tests.
    void cleanup()
    {
        m_server.releaseStalled();
        m_provider.reset();
        m_server.setProxyMethod(QStringLiteral("getSymbolsWithEarnings"), {});
    }

    void query_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<QuoteProxyServer::QueryItems>("items");
        // The token is the last item in each row, and query() relies on that position when it cuts
        // the token off.
        const QString token = QM::generateSecretToken();
        const QPair<QString, QString> method{QStringLiteral("method"), QStringLiteral("getSymbolsWithEarnings")};
        const QPair<QString, QString> secret{QStringLiteral("secret"), token};
        QTest::newRow("24 hours") << int(ListingDatastore::Within24Hours)
                                  << QuoteProxyServer::QueryItems{method, {"filling", "24"}, secret};
        QTest::newRow("72 hours") << int(ListingDatastore::Within72Hours)
                                  << QuoteProxyServer::QueryItems{method, {"filling", "72"}, secret};
        // The value 5 is neither of the two windows. The request is still sent, but without a
        // filling item.
        QTest::newRow("no such window") << 5 << QuoteProxyServer::QueryItems{method, secret};
    }

    void query()
    {
        QFETCH(int, interval);
        QFETCH(QuoteProxyServer::QueryItems, items);

        const EarningsRequest request(static_cast<Interval>(interval));
        QCOMPARE(request.serviceType(), MarketDataRequest::Proxy);
        // The request's own parameters do not include the secret. It is added on the way out, so
        // all items but the last are compared here and the full list against what the server
        // received.
        QCOMPARE(request.queryParameters(), items.mid(0, items.size() - 1));

        EarningsSink sink;
        run(sink, static_cast<Interval>(interval));
        const auto received = m_server.receivedRequests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().queryItems, items);
    }

    void symbolsFromTheProxy_data()
    {
        QTest::addColumn<int>("interval");
        QTest::newRow("24 hours") << int(ListingDatastore::Within24Hours);
        QTest::newRow("72 hours") << int(ListingDatastore::Within72Hours);
    }

    void symbolsFromTheProxy()
    {
        QFETCH(int, interval);
        m_server.setSymbolsWithEarnings(24, {QStringLiteral("AAPL")});
        // The longer window holds a symbol that the shorter one lacks, so an answer for the wrong
        // window is noticed.
        m_server.setSymbolsWithEarnings(72, {QStringLiteral("AAPL"), QStringLiteral("MSFT")});

        EarningsSink sink;
        run(sink, static_cast<Interval>(interval));
        QCOMPARE(sink.calls, 1);
        QCOMPARE(int(sink.interval), interval);
        const QStringList expected = interval == ListingDatastore::Within24Hours
            ? QStringList{QStringLiteral("AAPL")}
            : QStringList{QStringLiteral("AAPL"), QStringLiteral("MSFT")};
        QCOMPARE(sink.symbols, expected);
    }

    void symbolsFromTheSyntheticMarket()
    {
        // In the July reporting season, so that some listings report.
        SyntheticMarket::Options options = SyntheticMarket::smallUniverse(600);
        options.today = QDate(2024, 7, 24);
        const SyntheticMarket market(options);
        m_server.serveMarket(market);

        // The 24 hour window covers two calendar days, today and tomorrow: 24 and 25 July. The 72
        // hour window adds 26 and 27 July, and the symbols keep the order of the days.
        QStringList within24 = market.symbolsWithEarnings(options.today)
            + market.symbolsWithEarnings(options.today.addDays(1));
        QStringList within72 = within24 + market.symbolsWithEarnings(options.today.addDays(2))
            + market.symbolsWithEarnings(options.today.addDays(3));
        // Without these two checks the comparisons below could pass on empty lists, or on two
        // windows that happen to hold the same symbols.
        QVERIFY(!within24.isEmpty());
        QVERIFY(within72.size() > within24.size());

        EarningsSink day;
        run(day, ListingDatastore::Within24Hours);
        EarningsSink days;
        run(days, ListingDatastore::Within72Hours);
        QCOMPARE(day.symbols, within24);
        QCOMPARE(day.interval, ListingDatastore::Within24Hours);
        QCOMPARE(days.symbols, within72);
        QCOMPARE(days.interval, ListingDatastore::Within72Hours);
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("symbols"); // empty: no signal

        // Unusable elements are left out one by one: the empty text and the number 5 go, and the
        // symbols around them stay in order.
        QTest::newRow("texts only, empty skipped") << QByteArray(R"({"results":["ABC","",5,"XYZ"]})")
                                                   << QStringList{"ABC", "XYZ"};
        // The request does not remove duplicates, so the receiver has to cope with a symbol listed
        // twice.
        QTest::newRow("duplicates listed twice") << QByteArray(R"({"results":["ABC","ABC","BRK.B"]})")
                                                 << QStringList{"ABC", "ABC", "BRK.B"};
        // A symbol inside a nested object or array is not dug out. Just the texts directly in the
        // results list count.
        QTest::newRow("objects, nulls and arrays skipped")
            << QByteArray(R"({"results":[null,{"symbol":"ABC"},["ABC"],true,"Q"]})") << QStringList{"Q"};
        QTest::newRow("other keys ignored") << QByteArray(R"({"holidays":["X"],"results":["DEF"]})")
                                            << QStringList{"DEF"};
        // From here on no symbol is left to report. A valid but empty list is treated like a
        // broken reply, and no signal is given.
        QTest::newRow("empty results") << QByteArray(R"({"results":[]})") << QStringList();
        QTest::newRow("only unusable elements") << QByteArray(R"({"results":["",1,null]})") << QStringList();
        QTest::newRow("results absent") << QByteArray(R"({"symbols":["ABC"]})") << QStringList();
        QTest::newRow("results not an array") << QByteArray(R"({"results":"ABC"})") << QStringList();
        QTest::newRow("top level array") << QByteArray(R"(["ABC"])") << QStringList();
        QTest::newRow("not JSON") << QByteArray("ABC,XYZ") << QStringList();
        QTest::newRow("empty body") << QByteArray() << QStringList();
    }

    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, symbols);
        m_server.setProxyMethod(QStringLiteral("getSymbolsWithEarnings"), rawBody(body));

        EarningsSink sink;
        run(sink, ListingDatastore::Within72Hours);
        // Checks for exactly one call or none, since an empty symbol list in the sink could also
        // come from a signal with nothing in it.
        QCOMPARE(sink.calls, symbols.isEmpty() ? 0 : 1);
        QCOMPARE(sink.symbols, symbols);
        if (!symbols.isEmpty())
            QCOMPARE(sink.interval, ListingDatastore::Within72Hours);
    }

    void failuresGiveNoSignal_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("HTTP 500") << Fault::HttpError;
        QTest::newRow("connection reset") << Fault::ConnectionReset;
        QTest::newRow("not JSON") << Fault::NotJson;
        QTest::newRow("wrong shape") << Fault::WrongShape;
    }

    void failuresGiveNoSignal()
    {
        QFETCH(Fault, fault);
        // There is a symbol to report, so the missing signal must be due to the fault.
        m_server.setSymbolsWithEarnings(24, {QStringLiteral("ABC")});
        m_server.setFault(fault);

        EarningsSink sink;
        run(sink, ListingDatastore::Within24Hours);
        QCOMPARE(sink.calls, 0);
        // The token travels in the query, so a log line that quoted the whole request address
        // would contain it.
        for (const QString &line : LogCapture::allTexts())
            QVERIFY2(!line.contains(QM::generateSecretToken()), qPrintable(line));
    }

    // Stalling keeps the answer back, which gives run() the time to abort the request before any
    // symbols can arrive.
    void abortedGivesNoSignal()
    {
        m_server.setSymbolsWithEarnings(24, {QStringLiteral("ABC")});
        m_server.setFault(Fault::Stall);
        EarningsSink sink;
        run(sink, ListingDatastore::Within24Hours, true);
        QCOMPARE(sink.calls, 0);
    }
};

// The tests need an event loop for the network but no display. The moc output included below
// covers both Q_OBJECT classes defined in this source file.
QTEST_GUILESS_MAIN(TestEarningsRequest)
#include "tst_earningsrequest.moc"
