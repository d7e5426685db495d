/*
 * Drives MarketHolidaysRequest through a MarketDataProvider against a local QuoteProxyServer and
 * checks the query sent, the dates and error code signalled, and the lines logged. A test sets the
 * server's answer or fault and calls run(), which sends a new request, waits until it is destroyed
 * and returns what its signal carried. initTestCase() must first point the settings at the server
 * and load the server list, since requests take their address from there. init() and cleanup()
 * then give each test row a new provider and a reset server.
 */
#include <QtTest>

#include <marketdataprovider.h>
#include <marketholidaysrequest.h>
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
// Upper bound in milliseconds. The waits end as soon as their condition holds, so a large value
// costs time on failure and not on a passing run.
constexpr int longWait = 20000;
using Fault = QuoteProxyServer::Fault;

// The body is captured by value because the server calls the handler after the argument reference
// has gone. Query items are ignored, and the other Reply fields keep their defaults.
QuoteProxyServer::MethodHandler rawBody(const QByteArray &body)
{
    return [body](const QuoteProxyServer::QueryItems &) {
        QuoteProxyServer::Reply reply;
        reply.body = body;
        return reply;
    };
}

QDate date(int year, int month, int day)
{
    return QDate(year, month, day);
}
}

// Lets a Fault travel in a QVariant, which addColumn<Fault> and QFETCH in failures() need. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestHolidaysRequest : public QObject
{
    Q_OBJECT
private:
    // Declared before the provider, so it is destroyed after it.
    QuoteProxyServer m_server;
    std::unique_ptr<MarketDataProvider> m_provider;

    // The starting values mean "no signal arrived": no test here expects ServerError, so a request
    // that ends silently cannot pass as a success.
    struct Result {
        int emitted = 0;
        QList<QDate> dates;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Sends one request and waits until the dispatcher has disposed of it.
    Result run(const std::function<void(MarketHolidaysRequest *)> &whileOut = {})
    {
        Result result;
        // Nothing here deletes the request. The wait below relies on the dispatcher doing so, and
        // the QPointer turns null when it happens.
        auto *request = new MarketHolidaysRequest;
        QPointer<MarketHolidaysRequest> guard(request);
        // The lambda writes to a local of run(), so run() must not return while the request still
        // exists.
        connect(request, &MarketHolidaysRequest::holidayDatesReceived, this,
                [&result](QList<QDate> dates, MarketDataRequest::ErrorCode code) {
                    // A counter instead of a flag, so that a second emission fails the callers'
                    // check for 1.
                    ++result.emitted;
                    result.dates = dates;
                    result.code = code;
                });
        m_provider->sendRequest(request);
        if (whileOut)
            whileOut(request);
        // A timeout stops the program, because returning would leave the live request connected to
        // a dead local.
        if (!QTest::qWaitFor([&] { return guard.isNull(); }, longWait))
            qFatal("holidays request never ended");
        // Gives events still queued after the request's end a chance to be handled before the
        // result is judged.
        QTest::qWait(20);
        return result;
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        QVERIFY(m_server.listen());
        m_server.setServerList({{QStringLiteral("proxyServerAddress"), m_server.servletUrl()}});
        {
            // The inner block destroys the Settings object before the server list is fetched from
            // the address written here.
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.setValue(QStringLiteral("serverListAddress"), m_server.serverListUrl());
        }
        ServerConfiguration::instance()->getServerList();
        ServerConfiguration::instance()->waitForServerList();
        // Proves that the list was taken over. A failure here makes Qt Test skip the tests instead
        // of running them against some other address.
        QCOMPARE(ServerConfiguration::instance()->getPullServerAddress(), m_server.servletUrl());
    }

    // Runs before each test function and each data row. The new provider also drops the short
    // timeout that timeoutIsConnectionError() sets.
    void init()
    {
        m_server.setFault(Fault::None);
        m_server.clearReceivedRequests();
        m_server.setHolidays({});
        LogCapture::clear();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    }

    // Runs after failed rows too, so a handler installed by replies() does not reach the next
    // test. Stalled replies are released while the provider still exists.
    void cleanup()
    {
        m_server.releaseStalled();
        m_provider.reset();
        // Put the stand-in's own answer back.
        m_server.setProxyMethod(QStringLiteral("getHolidays"), {});
    }

    void query()
    {
        const MarketHolidaysRequest request;
        QCOMPARE(request.serviceType(), MarketDataRequest::Proxy);
        // The request itself names just the method. The secret checked below is added on the way
        // out, so it appears in what the server received.
        QCOMPARE(request.queryParameters(),
                 MarketDataRequest::QueryItems({{QStringLiteral("method"), QStringLiteral("getHolidays")}}));

        run();
        const auto received = m_server.receivedRequests();
        // Checked before first(), which must not be called on an empty list.
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().queryItems,
                 QuoteProxyServer::QueryItems({{QStringLiteral("method"), QStringLiteral("getHolidays")},
                                               {QStringLiteral("secret"), QM::generateSecretToken()}}));
    }

    void datesFromTheProxy()
    {
        const QList<QDate> holidays{date(2024, 1, 1), date(2024, 1, 15), date(2024, 12, 25)};
        m_server.setHolidays(holidays);
        const Result result = run();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        QCOMPARE(result.dates, holidays);
    }

    void datesFromTheSyntheticMarket()
    {
        const SyntheticMarket market(SyntheticMarket::smallUniverse(20));
        m_server.serveMarket(market);
        const int year = market.today().year();

        const Result result = run();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        // The answer spans three years in order: with a market day in 2024, the holidays of 2023,
        // 2024 and 2025.
        QCOMPARE(result.dates, SyntheticMarket::holidays(year - 1) + SyntheticMarket::holidays(year)
                     + SyntheticMarket::holidays(year + 1));
        // Guards against the comparison above passing with empty lists on both sides.
        QVERIFY(result.dates.contains(QDate(year, 12, 25)));
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<QDate>>("dates");
        // Held as int, so the table needs no metatype for the error enum. replies() casts the
        // received code to match.
        QTest::addColumn<int>("code");

        QTest::newRow("invalid dates skipped")
            << QByteArray(R"({"holidays":["2017-01-02","2017-13-01","x"]})") << QList<QDate>{date(2017, 1, 2)}
            << int(MarketDataRequest::NoError);
        // Sorting would move 2 January to the front and a set would drop the second 25 December;
        // either fails this row.
        QTest::newRow("reply order kept, duplicates kept")
            << QByteArray(R"({"holidays":["2017-12-25","2017-01-02","2017-12-25"]})")
            << QList<QDate>{date(2017, 12, 25), date(2017, 1, 2), date(2017, 12, 25)} << int(MarketDataRequest::NoError);
        // Five elements are dropped, among them an object and an array holding a valid date:
        // nested values are not searched.
        QTest::newRow("elements that are not texts skipped")
            << QByteArray(R"({"holidays":[5,null,true,{"date":"2017-01-02"},["2017-01-02"],"2017-07-04"]})")
            << QList<QDate>{date(2017, 7, 4)} << int(MarketDataRequest::NoError);
        // A timestamp is refused although it starts with a valid date, and 30 February is refused
        // although it is well formed.
        QTest::newRow("other date forms skipped")
            << QByteArray(R"({"holidays":["01/02/2017","2017-01-02T00:00:00","","2017-02-30","2017-11-23"]})")
            << QList<QDate>{date(2017, 11, 23)} << int(MarketDataRequest::NoError);
        QTest::newRow("other keys ignored")
            << QByteArray(R"({"results":["2017-01-02"],"holidays":["2017-05-29"]})") << QList<QDate>{date(2017, 5, 29)}
            << int(MarketDataRequest::NoError);
        // From here the rows mark a boundary: valid JSON without a usable list means no holidays
        // and NoError, while text that does not parse means InvalidData.
        QTest::newRow("empty list") << QByteArray(R"({"holidays":[]})") << QList<QDate>() << int(MarketDataRequest::NoError);
        QTest::newRow("key absent") << QByteArray(R"({"dates":["2017-01-02"]})") << QList<QDate>()
                                    << int(MarketDataRequest::NoError);
        QTest::newRow("key not an array") << QByteArray(R"({"holidays":"2017-01-02"})") << QList<QDate>()
                                          << int(MarketDataRequest::NoError);
        QTest::newRow("top level array") << QByteArray(R"(["2017-01-02"])") << QList<QDate>()
                                         << int(MarketDataRequest::NoError);
        QTest::newRow("not JSON") << QByteArray("<html>holidays</html>") << QList<QDate>()
                                  << int(MarketDataRequest::InvalidData);
        // The complete date before the cut is not salvaged.
        QTest::newRow("truncated JSON") << QByteArray(R"({"holidays":["2017-01-02")") << QList<QDate>()
                                        << int(MarketDataRequest::InvalidData);
        QTest::newRow("empty body") << QByteArray() << QList<QDate>() << int(MarketDataRequest::InvalidData);
    }

    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QList<QDate>, dates);
        QFETCH(int, code);
        m_server.setProxyMethod(QStringLiteral("getHolidays"), rawBody(body));

        const Result result = run();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        QCOMPARE(result.dates, dates);
    }

    void failures_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code");
        // True for transport failures, which log critical lines. Replies that arrive but hold bad
        // content do not log these.
        QTest::addColumn<bool>("failureLogged");
        QTest::newRow("HTTP 500") << Fault::HttpError << int(MarketDataRequest::ConnectionError) << true;
        QTest::newRow("connection reset") << Fault::ConnectionReset << int(MarketDataRequest::ConnectionError) << true;
        QTest::newRow("not JSON") << Fault::NotJson << int(MarketDataRequest::InvalidData) << false;
        QTest::newRow("wrong shape") << Fault::WrongShape << int(MarketDataRequest::NoError) << false;
    }

    void failures()
    {
        QFETCH(Fault, fault);
        QFETCH(int, code);
        QFETCH(bool, failureLogged);
        // With a holiday on offer, an empty result must come from the fault.
        m_server.setHolidays({date(2024, 1, 1)});
        m_server.setFault(fault);

        const Result result = run();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        QVERIFY(result.dates.isEmpty());

        // The two filters do not overlap: "Request: " does not occur in a line that reads "Request
        // error: ".
        const QStringList urlLines
            = LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Market Holidays Request: "));
        const QStringList errorLines
            = LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Market Holidays Request error: "));
        QCOMPARE(urlLines.size(), failureLogged ? 1 : 0);
        QCOMPARE(errorLines.size(), failureLogged ? 1 : 0);
        if (failureLogged) {
            // The logged URL keeps the secret's key but ends right after the equals sign, with its
            // value left out.
            QVERIFY2(urlLines.first().endsWith(QStringLiteral("?method=getHolidays&secret=")),
                     qPrintable(urlLines.first()));
        }
        // Looks through messages of all levels, not just the critical ones.
        for (const QString &line : LogCapture::allTexts())
            QVERIFY2(!line.contains(QM::generateSecretToken()), qPrintable(line));
    }

    void abortedIsCanceled()
    {
        m_server.setFault(Fault::Stall);
        const Result result = run([this](MarketHolidaysRequest *request) {
            // Waits until the server holds the request, so that the abort hits one already in
            // flight.
            QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, longWait);
            request->abort();
        });
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::Canceled);
        QVERIFY(result.dates.isEmpty());
        // Without the colon, the filter matches both the URL line and the error line, hence 2.
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("Market Holidays Request")).size(), 2);
    }

    void timeoutIsConnectionError()
    {
        m_server.setFault(Fault::Stall);
        // 300 ms is far below longWait, so the provider's timeout ends the request before run()
        // gives up. The same stall gives Canceled when aborted, but ConnectionError here.
        m_provider->setRequestTimeout(300);
        const Result result = run();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::ConnectionError);
        QVERIFY(result.dates.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHolidaysRequest)
#include "tst_holidaysrequest.moc"
