/*
 * Sends market data requests through a MarketDataProvider to a local QuoteProxyServer and checks
 * what arrives there, which result comes back and what the logs show. On the main path send()
 * hands a TestRequest to the provider, and the request's overrides write what they saw into an
 * Outcome on the test's stack. Finer cases leave the provider out: a ScriptedReply or a
 * CannedHttpServer feeds handleReadyRead() and handleFinished() directly, so the test sets the
 * pieces and the announced length. The server is shared by the whole run, so init() clears its
 * faults and records, marks where the chart log stands and makes a new provider. cleanup() then
 * releases stalled answers before the provider goes.
 */
#include <QtTest>

#include <marketdataprovider.h>
#include <marketdatarequest.h>
#include <qm.h>
#include <quoteproxyserver.h>
#include <serverconfiguration.h>

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>
#include <memory>

#include "logcapture.h"
#include "quoteproxysetup.h"
#include "../core/serialmessagehandler.h"

namespace {
using Items = MarketDataRequest::QueryItems;
// Milliseconds. This is only an upper bound: the QTRY macros go on as soon as their condition
// holds, so a passing test seldom comes near it.
constexpr int longWait = 20000;

// The result starts as ServerError, a value no test here expects, so a request that never finished
// cannot pass for a successful one.
struct Outcome {
    int readyReads = 0;
    int finishedCalls = 0;
    int readyReadsAfterFinish = 0;
    MarketDataRequest::ErrorCode result = MarketDataRequest::ServerError;
    QNetworkReply::NetworkError replyError = QNetworkReply::NoError;
    QByteArray body;
    // Number of captured log lines at the moment the result came. A test cuts the log there to
    // leave out what was written later; -1 means no result yet.
    int logLinesAtResult = -1;
};

// Records what the dispatcher hands it; outlives nothing, so it reports into
// an Outcome the test owns.
class TestRequest : public MarketDataRequest
{
    Q_OBJECT
public:
    // The type is a plain int so that data rows can carry it and can also pass values that name no
    // route, such as 7 or -1. Items are added one by one in list order with duplicates kept, which
    // the routes test relies on when it compares sequences.
    TestRequest(int type, const Items &items, Outcome *outcome)
        : m_outcome(outcome)
    {
        for (const auto &item : items)
            addQueryParameter(item.first, item.second);
        setServiceType(static_cast<ServiceType>(type));
    }

    void onReplyReadyRead(QNetworkReply *) override
    {
        ++m_outcome->readyReads;
        // Pieces that come after the end are counted apart, so a test can demand that there were
        // none even though the total is above zero.
        if (m_outcome->finishedCalls > 0)
            ++m_outcome->readyReadsAfterFinish;
    }

    void onReplyFinished(QNetworkReply *reply) override
    {
        ++m_outcome->finishedCalls;
        m_outcome->replyError = reply->error();
        m_outcome->result = errorCode(reply);
        // Takes whatever onReplyReadyRead() left unread. TestRequest reads nothing there, so this
        // is the whole body; for a ReadingRequest that reads as it goes, it is only the rest.
        m_outcome->body = reply->readAll();
        m_outcome->logLinesAtResult = LogCapture::lines().size();
    }

private:
    // Not owned. It must live as long as a callback can still come, which is why tests declare the
    // Outcome before the request.
    Outcome *m_outcome;
};

QStringList allChartLogLines()
{
    return QuoteProxySetup::chartLogLines();
}

// The chart log stays open for the whole run: each test reads what it added.
int chartLogStart = 0;

// Only the lines added since init() set chartLogStart. With 40 lines already in the log at that
// point, a test that adds one gets a list of size 1.
QStringList chartLogLines()
{
    return allChartLogLines().mid(chartLogStart);
}

// A braced list is not an expression and cannot follow the << of a data row, and its commas would
// split a macro argument. This call turns it into a value that works in both places.
Items items(std::initializer_list<QPair<QString, QString>> list)
{
    return Items(list);
}

// A reply whose body and end the test hands over piece by piece.
class ScriptedReply : public QNetworkReply
{
public:
    // headers: "Name: value" lines separated by line feeds.
    ScriptedReply(const QUrl &url, const QByteArray &headers)
    {
        setUrl(url);
        // Each line is split at its first colon, so "Content-Length: 100" gives the name
        // "Content-Length" and the value "100". A line without a name before a colon is skipped,
        // so an empty argument sets no header at all.
        for (const QByteArray &line : headers.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0)
                setRawHeader(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
        }
        // Reads fail on a device that is not open. Unbuffered mode keeps QIODevice from fetching
        // ahead into a buffer of its own, so m_read follows what callers really took.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void deliver(const QByteArray &chunk)
    {
        // The bytes are stored before the signal goes out. Handlers in the same thread run inside
        // the emit, so when deliver() returns the request has already dealt with this piece.
        m_data += chunk;
        emit readyRead();
    }
    void finish()
    {
        // Set before the signal, so that a handler asking isFinished() gets true. No error is set
        // here, which makes this the clean end that the length check has to see through.
        setFinished(true);
        emit finished();
    }
    // Pure virtual in QNetworkReply, so it needs a body. Left empty, it neither sets an error nor
    // emits finished(): the end comes from finish() alone.
    void abort() override {}
    // Delivered bytes not yet read, plus what the base class holds. After "01234" was delivered
    // and read and "56789" was delivered, this gives 10 - 5 = 5.
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Never copies past the delivered bytes. A reader that has caught up gets 0, and the next
        // deliver() makes more available.
        const qint64 count = qMin<qint64>(maxSize, m_data.size() - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(count));
        m_read += count;
        return count;
    }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

// Takes the body as it comes, or leaves it all for the end.
class ReadingRequest : public TestRequest
{
public:
    // Has no query items and is not given to a provider: tests connect a reply to its handlers
    // themselves, so the Cache type routes nothing here.
    ReadingRequest(Outcome *outcome, bool readOnReadyRead)
        : TestRequest(MarketDataRequest::Cache, {}, outcome)
        , m_read(readOnReadyRead)
    {
    }
    void onReplyReadyRead(QNetworkReply *reply) override
    {
        // The base class counts the piece first, so readyReads stays right whether or not the body
        // is read here.
        TestRequest::onReplyReadyRead(reply);
        if (m_read)
            taken += reply->readAll();
    }
    // Bytes read while the body was arriving. Followed by Outcome::body, it must give the body in
    // full, whichever way it was read.
    QByteArray taken;

private:
    bool m_read;
};

// Answers every request with the given head and body, then closes the
// connection: a body shorter than the head's Content-Length is a reply cut
// off mid-body.
class CannedHttpServer : public QTcpServer
{
public:
    // Status line and header lines, each with its own line end but without the closing blank line,
    // which is added when the answer is written.
    QByteArray head;
    QByteArray body;

    CannedHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so they are
            // taken until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request head can arrive in several pieces. They are gathered per socket,
                    // and nothing is answered until the blank line that ends the head is there.
                    m_requests[socket] += socket->readAll();
                    if (!m_requests[socket].contains("\r\n\r\n"))
                        return;
                    m_requests.remove(socket);
                    socket->write(head + "\r\n" + body);
                    // Closes only after the pending bytes have been written, so the client gets
                    // the head and the short body before it sees the connection end.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // Call this after listen(), since the port is known only then. The query goes into the address
    // as given, without any escaping.
    QUrl url(const QString &query) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/cache?%2").arg(serverPort()).arg(query));
    }

private:
    QHash<QTcpSocket *, QByteArray> m_requests;
};
}

// Lets the enum travel through QTest::addColumn() and QFETCH. The macro has to stand at global
// scope, outside the namespace above.
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestRequestDispatch : public QObject
{
    Q_OBJECT
private:
    // One server serves the whole run, while the provider below is replaced for each test.
    // Time-outs set on a provider therefore do not leak into the next test, but settings on the
    // server stay until something resets them.
    QuoteProxyServer m_server;
    std::unique_ptr<MarketDataProvider> m_provider;

    // Returns a guarded pointer that turns null when the request is deleted, so tests can watch
    // its lifetime without owning it. For a defined type the provider becomes the parent, and the
    // caller must not count on the request still being there once events have run.
    QPointer<MarketDataRequest> send(int type, const Items &own, Outcome *outcome)
    {
        auto *request = new TestRequest(type, own, outcome);
        QPointer<MarketDataRequest> guard(request);
        m_provider->sendRequest(request);
        return guard;
    }

    void noSecretAnywhere(const QString &token)
    {
        // An empty token is contained in every string and would fail the checks below for the
        // wrong reason, so it is ruled out first.
        QVERIFY(!token.isEmpty());
        for (const QString &line : LogCapture::allTexts())
            QVERIFY2(!line.contains(token), qPrintable(QStringLiteral("secret in log: ") + line));
        for (const QString &line : chartLogLines())
            QVERIFY2(!line.contains(token), "secret in chart log");
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        QVERIFY(m_server.listen());
        m_server.setVendorMethod(QStringLiteral("getFilings.xml"), [](const QuoteProxyServer::QueryItems &) {
            QuoteProxyServer::Reply reply;
            reply.contentType = "text/xml";
            reply.body = "<filings/>";
            return reply;
        });
        // The body is 2 * 1024 * 1024 = 2097152 bytes: large enough to pass the 64 KiB cap in one
        // test and to be sent slowly in another.
        m_server.setVendorMethod(QStringLiteral("getLarge.json"), [](const QuoteProxyServer::QueryItems &) {
            QuoteProxyServer::Reply reply;
            reply.body = QByteArray(2 * 1024 * 1024, 'x');
            return reply;
        });
        QuoteProxySetup::loadServerList(m_server, {{QStringLiteral("proxyServerAddress"), m_server.servletUrl()},
                                                   {QStringLiteral("chatInstanceAddress"), m_server.hostAndPort()}});
        // Both configured addresses must be those of the local server before any test runs;
        // otherwise requests would go elsewhere and the records checked later would stay empty.
        QCOMPARE(ServerConfiguration::instance()->getPullServerAddress(), m_server.servletUrl());
        QCOMPARE(ServerConfiguration::instance()->getDataServicesServerAddress(), m_server.hostAndPort());
    }

    void init()
    {
        m_server.setFault(QuoteProxyServer::Fault::None);
        m_server.setServerListFault(QuoteProxyServer::Fault::None);
        m_server.clearReceivedRequests();
        // The chart log is not emptied between tests, so its present length is noted instead. This
        // comes before the new provider and the test itself, so whatever they add counts as the
        // test's own.
        chartLogStart = allChartLogLines().size();
        LogCapture::clear();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    }

    void cleanup()
    {
        // Stalled answers are let go while the provider still exists. The reset after it does
        // nothing when a test has already destroyed the provider itself.
        m_server.releaseStalled();
        m_provider.reset();
    }

    // "own" is what the test puts into the request, "appended" what the dispatcher must add behind
    // it. Pull gains method=proxy and the secret, Proxy gains only the secret, Cache gains
    // nothing. So mtd and symbol in the first row arrive as mtd, symbol, method, secret.
    void routes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<Items>("own");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Items>("appended");
        QTest::addColumn<int>("result");

        const QString servlet = QuoteProxyServer::SERVLET_PATH;
        const QString token = QM::generateSecretToken();
        QTest::newRow("Pull") << int(MarketDataRequest::Pull)
                              << items({{"mtd", "getFilings.xml"}, {"symbol", "ABC"}}) << servlet
                              << items({{"method", "proxy"}, {"secret", token}}) << int(MarketDataRequest::NoError);
        QTest::newRow("Proxy") << int(MarketDataRequest::Proxy) << items({{"method", "getHolidays"}}) << servlet
                               << items({{"secret", token}}) << int(MarketDataRequest::NoError);
        QTest::newRow("Cache") << int(MarketDataRequest::Cache) << items({{"a", "1"}, {"b", "2"}})
                               << QStringLiteral("/") << Items()
                               << int(MarketDataRequest::ConnectionError); // the stand-in has no cache
        // The key k comes twice, as 2 and then as 1, with a between them. Sorting the items or
        // keeping them in a map would change the sequence and fail the row.
        QTest::newRow("duplicate keys kept in order")
            << int(MarketDataRequest::Pull)
            << items({{"mtd", "getFilings.xml"}, {"k", "2"}, {"a", "x"}, {"k", "1"}}) << servlet
            << items({{"method", "proxy"}, {"secret", token}}) << int(MarketDataRequest::NoError);
        // Characters with a meaning in a query must arrive as data: a bare & would split the item,
        // # would end the query, + could turn into a space, and the text %2F must not become a
        // slash.
        QTest::newRow("values arrive as written")
            << int(MarketDataRequest::Proxy)
            << items({{"method", "getHolidays"}, {"text", "a+b c&d=e%2F%f/?#é"}, {"time", "2017-03-08T09:30:00+05:00"}})
            << servlet << items({{"secret", token}}) << int(MarketDataRequest::NoError);
    }

    void routes()
    {
        QFETCH(int, type);
        QFETCH(Items, own);
        QFETCH(QString, path);
        QFETCH(Items, appended);
        QFETCH(int, result);

        Outcome outcome;
        const auto request = send(type, own, &outcome);
        // Sending hands ownership over: the provider is now the parent, and the test no longer
        // deletes the request.
        QCOMPARE(request->parent(), m_provider.get());
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        QCOMPARE(int(outcome.result), result);

        const auto received = m_server.receivedRequests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().path, path);
        // Compares order as well as content, with the added items strictly after the request's
        // own.
        QCOMPARE(received.first().queryItems, own + appended);

        // The request is gone once its reply was handed over.
        QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), longWait);
        QCOMPARE(m_provider->requestsInFlight(), 0);
        noSecretAnywhere(QM::generateSecretToken());
    }

    void chartLogShowsUrlWithoutSecret()
    {
        Outcome outcome;
        send(MarketDataRequest::Proxy, items({{"method", "getHolidays"}}), &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);

        const QStringList lines = chartLogLines();
        QCOMPARE(lines.size(), 1);
        // The key stays in the logged address while its value is cut. Matching the end of the line
        // also shows that nothing follows "secret=".
        QVERIFY2(lines.first().endsWith(m_server.servletUrl() + QStringLiteral("?method=getHolidays&secret=")),
                 qPrintable(lines.first()));
        noSecretAnywhere(QM::generateSecretToken());
    }

    void failureIsLoggedWithoutSecret_data()
    {
        QTest::addColumn<QuoteProxyServer::Fault>("fault");
        QTest::addColumn<int>("type");
        QTest::addColumn<Items>("own");
        QTest::newRow("HTTP 500, Proxy") << QuoteProxyServer::Fault::HttpError << int(MarketDataRequest::Proxy)
                                         << items({{"method", "getHolidays"}});
        QTest::newRow("HTTP 500, Pull") << QuoteProxyServer::Fault::HttpError << int(MarketDataRequest::Pull)
                                        << items({{"mtd", "getFilings.xml"}});
    }

    // Checks the log against the moment of the result: everything that describes the failure must
    // be written before onReplyFinished() runs, so only the first logLinesAtResult lines are
    // looked at.
    void failureIsLoggedWithoutSecret()
    {
        QFETCH(QuoteProxyServer::Fault, fault);
        QFETCH(int, type);
        QFETCH(Items, own);
        m_server.setFault(fault);

        Outcome outcome;
        send(type, own, &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        QCOMPARE(outcome.result, MarketDataRequest::ConnectionError);

        // Three lines from the error report, then two from the finish, all
        // before the request's result.
        const QList<LogCapture::Line> lines = LogCapture::lines().mid(0, outcome.logLinesAtResult);
        QStringList critical;
        for (const auto &line : lines) {
            if (line.type == QtCriticalMsg)
                critical.append(line.text);
        }
        QCOMPARE(critical.size(), 5);
        QVERIFY(critical.at(0).startsWith(QStringLiteral("Problem with: ") + m_server.servletUrl()));
        QVERIFY(critical.at(0).contains(QStringLiteral("secret=")));
        QVERIFY(critical.at(0).contains(QStringLiteral(" Server instance:0 Error: ")));
        QVERIFY(!critical.at(1).isEmpty());
        QVERIFY(critical.at(3).startsWith(QStringLiteral("onMarketDataRequestFinished: ")));
        QVERIFY(critical.at(3).contains(QStringLiteral(" Server instance: 0 Status code: ")));
        // The last line of the finish repeats the last line of the error report, so the two are
        // compared with each other and not with a fixed text.
        QCOMPARE(critical.at(4), critical.at(2));
        noSecretAnywhere(QM::generateSecretToken());
    }

    // Qt may end a reply whose connection dropped mid-body with or without
    // an error, depending on how it notices the drop; either way the request
    // must see a failure, and the log must not show the secret.
    void droppedConnectionIsConnectionError()
    {
        m_server.setFault(QuoteProxyServer::Fault::ConnectionReset);
        Outcome outcome;
        send(MarketDataRequest::Proxy, items({{"method", "getHolidays"}}), &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        QCOMPARE(outcome.result, MarketDataRequest::ConnectionError);
        // Only the presence of a critical line is checked, since its wording depends on whether Qt
        // reported an error or the short body gave the drop away.
        QVERIFY(!LogCapture::texts(QtCriticalMsg).isEmpty());
        noSecretAnywhere(QM::generateSecretToken());
    }

    // The two chunks make 10 bytes. Announced as 10 they are a whole body, announced as 100 they
    // are cut short; without chunks it is 0 of 100. The rows that read as it comes show that bytes
    // already taken still count towards the total.
    void bodyShorterThanAnnounced_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<bool>("readOnReadyRead");
        QTest::addColumn<bool>("cutShort");
        const QByteArrayList twoChunks{"01234", "56789"};
        QTest::newRow("whole body") << QByteArray("Content-Length: 10") << twoChunks << false << false;
        QTest::newRow("whole body, read as it came") << QByteArray("Content-Length: 10") << twoChunks << true << false;
        QTest::newRow("cut short") << QByteArray("Content-Length: 100") << twoChunks << false << true;
        QTest::newRow("cut short, read as it came") << QByteArray("Content-Length: 100") << twoChunks << true << true;
        QTest::newRow("cut short before any body") << QByteArray("Content-Length: 100") << QByteArrayList() << false
                                                   << true;
        QTest::newRow("no length") << QByteArray() << twoChunks << true << false;
        // Inflated by the network layer: the count says nothing of the
        // announced length.
        QTest::newRow("compressed") << QByteArray("Content-Length: 100\nContent-Encoding: gzip") << twoChunks << true
                                    << false;
    }

    // A reply that ends without error after fewer body bytes than announced
    // (how Qt can end a connection dropped mid-body) is a connection failure.
    void bodyShorterThanAnnounced()
    {
        QFETCH(QByteArray, headers);
        QFETCH(QByteArrayList, chunks);
        QFETCH(bool, readOnReadyRead);
        QFETCH(bool, cutShort);
        const QString secret = QStringLiteral("s3cr3tT0k3n");
        // Nothing connects to this address; it is there for the log line, which must show it
        // without the secret. The reply is declared before the request, so the request is
        // destroyed first and its connections go with it.
        ScriptedReply reply(QUrl(QStringLiteral("http://127.0.0.1:1/cache?mtd=x&secret=") + secret), headers);
        Outcome outcome;
        ReadingRequest request(&outcome, readOnReadyRead);
        // Wired as the dispatcher wires it.
        connect(&reply, &QNetworkReply::readyRead, &request, [&request, &reply] { request.handleReadyRead(&reply); });
        connect(&reply, &QNetworkReply::finished, &request, [&request, &reply] { request.handleFinished(&reply); });
        for (const QByteArray &chunk : chunks)
            reply.deliver(chunk);
        reply.finish();

        QCOMPARE(outcome.finishedCalls, 1);
        QCOMPARE(outcome.result, cutShort ? MarketDataRequest::ConnectionError : MarketDataRequest::NoError);
        // Finding a body too short must not lose any of it: what was read on the way and what was
        // left add up to all the chunks.
        QCOMPARE(request.taken + outcome.body, chunks.join());
        const QStringList lines = LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("cut short"));
        if (cutShort) {
            QCOMPARE(lines.size(), 1);
            // With both chunks the line reads "10 of 100 body bytes", with none "0 of 100". It
            // stops at "secret=", so the full comparison also proves that the value is missing.
            QCOMPARE(lines.first(), QStringLiteral("MarketDataRequest: reply cut short, %1 of 100 body bytes: "
                                                   "http://127.0.0.1:1/cache?mtd=x&secret=")
                                        .arg(chunks.join().size()));
        } else {
            QVERIFY(lines.isEmpty());
        }
        // Only the request's own reply is judged.
        QCOMPARE(MarketDataRequest::errorCode(&reply), outcome.result);
    }

    // Against a real socket: the server promises more than it sends and
    // closes. Qt ends such a reply with or without an error, depending on how
    // it notices the close; the request sees a failure either way.
    void connectionClosedMidBody()
    {
        CannedHttpServer server;
        server.head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n";
        server.body = "0123456789";
        // Port 0 lets the system pick a free one, which url() reads back.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QString secret = QStringLiteral("s3cr3tT0k3n");

        Outcome outcome;
        ReadingRequest request(&outcome, true);
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(server.url(QStringLiteral("secret=") + secret)));
        connect(reply, &QNetworkReply::readyRead, &request, [&request, reply] { request.handleReadyRead(reply); });
        connect(reply, &QNetworkReply::finished, &request, [&request, reply] { request.handleFinished(reply); });
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);

        QCOMPARE(outcome.result, MarketDataRequest::ConnectionError);
        const QStringList lines = LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("cut short"));
        // The "cut short" line belongs to the case where Qt reported no error. If Qt did report
        // one, that error already makes the result a failure and the line must not appear.
        QCOMPARE(lines.size(), reply->error() == QNetworkReply::NoError ? 1 : 0);
        for (const QString &line : LogCapture::allTexts())
            QVERIFY2(!line.contains(secret), qPrintable(line));
        delete reply;
    }

    void abortGivesCanceled()
    {
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        Outcome outcome;
        const auto request = send(MarketDataRequest::Proxy, items({{"method", "getHolidays"}}), &outcome);
        // Waits until the server holds the request, so that the abort hits one that is really out
        // and not one still being connected.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, longWait);

        request->abort();
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        QCOMPARE(outcome.replyError, QNetworkReply::OperationCanceledError);
        QCOMPARE(outcome.result, MarketDataRequest::Canceled);
        QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), longWait);
        // Lets the event loop run a little longer, so that a second finish, if one were queued,
        // would be counted by the next check.
        QTest::qWait(50);
        QCOMPARE(outcome.finishedCalls, 1);
        noSecretAnywhere(QM::generateSecretToken());
    }

    void timeoutGivesConnectionError()
    {
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        m_provider->setRequestTimeout(300);
        Outcome outcome;
        const auto request = send(MarketDataRequest::Pull, items({{"mtd", "getFilings.xml"}}), &outcome);

        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        // A time-out is told apart from an abort by the caller: it gives ConnectionError, where
        // abortGivesCanceled() expects Canceled.
        QCOMPARE(outcome.result, MarketDataRequest::ConnectionError);
        QVERIFY(!LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("no answer within 300 ms")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), longWait);
        noSecretAnywhere(QM::generateSecretToken());
    }

    // A reply without traffic for the transfer time-out has stalled: a
    // connection failure long before the overall deadline.
    void stallGivesConnectionError()
    {
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        m_provider->setTransferTimeout(300);
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        const auto request = send(MarketDataRequest::Pull, items({{"mtd", "getFilings.xml"}}), &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        // Shows that the 300 ms bound ended the request, as the overall deadline was left at its
        // default and had not yet passed.
        QVERIFY(clock.elapsed() < MarketDataProvider::DEFAULT_REQUEST_TIMEOUT_MS);
        QCOMPARE(outcome.result, MarketDataRequest::ConnectionError);
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("no traffic for 300 ms")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(request.isNull(), longWait);
        noSecretAnywhere(QM::generateSecretToken());
    }

    // A body that keeps coming, however slowly, is not cut by the stall
    // bound: it takes longer in all than the transfer time-out.
    void slowBodyIsNotCut()
    {
        m_server.setMethodFault(QStringLiteral("getLarge.json"), QuoteProxyServer::Fault::Trickle, 1);
        // The pause of 150 ms is well below the 600 ms transfer time-out, so traffic always
        // resumes in time, while the pauses together outlast that bound.
        m_server.setTricklePause(150);
        m_provider->setTransferTimeout(600);
        Outcome outcome;
        QElapsedTimer clock;
        clock.start();
        send(MarketDataRequest::Pull, items({{"mtd", "getLarge.json"}}), &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        // Without this the test could pass on a body that came quickly and would say nothing about
        // the time-out.
        QVERIFY(clock.elapsed() > 600);
        QCOMPARE(outcome.result, MarketDataRequest::NoError);
        QCOMPARE(outcome.body.size(), 2 * 1024 * 1024);
        QVERIFY(LogCapture::texts(QtCriticalMsg).isEmpty());
    }

    // A body past the request's cap is abandoned as soon as it passes, and
    // the request reports data it cannot use, once, with one log line.
    void oversizedBodyIsAbandoned()
    {
        Outcome outcome;
        auto *request = new TestRequest(MarketDataRequest::Pull, items({{"mtd", "getLarge.json"}}), &outcome);
        request->setMaxBodyBytes(64 * 1024);
        QPointer<MarketDataRequest> guard(request);
        m_provider->sendRequest(request);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.finishedCalls, 1, longWait);
        QCOMPARE(outcome.result, MarketDataRequest::InvalidData);
        // The reply was cancelled, which alone would read as Canceled. The cap takes precedence,
        // so the request reports InvalidData as its result.
        QCOMPARE(outcome.replyError, QNetworkReply::OperationCanceledError);
        // The parser is handed nothing of it.
        QVERIFY(outcome.body.isEmpty());
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("passed 65536 body bytes")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), longWait);
        QTest::qWait(50);
        QCOMPARE(outcome.finishedCalls, 1);
        noSecretAnywhere(QM::generateSecretToken());

        // Counted over what the request read and what it left, piece by piece.
        LogCapture::clear();
        ScriptedReply reply(QUrl(QStringLiteral("http://127.0.0.1:1/cache?mtd=x")), QByteArray());
        Outcome scripted;
        ReadingRequest reading(&scripted, true);
        // The first piece brings 5 bytes, within the cap of 8, and is read. The second makes 10 in
        // all and is withheld, so readyReads stays 1 and taken stays "01234". Counting only unread
        // bytes would see 5 each time and never reach the cap.
        reading.setMaxBodyBytes(8);
        connect(&reply, &QNetworkReply::readyRead, &reading, [&reading, &reply] { reading.handleReadyRead(&reply); });
        connect(&reply, &QNetworkReply::finished, &reading, [&reading, &reply] { reading.handleFinished(&reply); });
        reply.deliver("01234");
        reply.deliver("56789");
        reply.finish();
        QCOMPARE(reading.taken, QByteArray("01234"));
        QCOMPARE(scripted.readyReads, 1);
        QCOMPARE(scripted.result, MarketDataRequest::InvalidData);
        // The second piece is still unread in the reply, yet the request must not find it there at
        // the end.
        QVERIFY(scripted.body.isEmpty());
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("passed 8 body bytes")).size(), 1);
    }

    void undefinedRouteIsNotSent_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("unset") << 0;
        QTest::newRow("out of range") << 7;
        QTest::newRow("negative") << -1;
    }

    void undefinedRouteIsNotSent()
    {
        QFETCH(int, type);
        Outcome outcome;
        auto *request = new TestRequest(type, items({{"method", "getHolidays"}}), &outcome);
        QPointer<MarketDataRequest> guard(request);
        m_provider->sendRequest(request);

        // Checked without waiting: the refusal is logged within sendRequest() itself.
        QCOMPARE(LogCapture::texts(QtWarningMsg).count(QStringLiteral("MarketDataProvider: request type undefined.")), 1);
        QTest::qWait(100);
        QVERIFY(!guard.isNull());
        // A refused request is not taken over. It has no parent, its query items are unchanged
        // with no secret added, and the test has to delete it.
        QCOMPARE(request->parent(), nullptr);
        QCOMPARE(request->queryParameters(), items({{"method", "getHolidays"}}));
        QCOMPARE(outcome.finishedCalls, 0);
        QVERIFY(m_server.receivedRequests().isEmpty());
        QVERIFY(chartLogLines().isEmpty());
        delete request;
    }

    // The last two rows expect NoError although the content is unusable: the dispatcher judges the
    // transfer only, and making sense of the body is left to the request.
    void oneResultPerRequest_data()
    {
        QTest::addColumn<QuoteProxyServer::Fault>("fault");
        QTest::addColumn<int>("result");
        QTest::newRow("answer") << QuoteProxyServer::Fault::None << int(MarketDataRequest::NoError);
        QTest::newRow("HTTP 500") << QuoteProxyServer::Fault::HttpError << int(MarketDataRequest::ConnectionError);
        QTest::newRow("reset") << QuoteProxyServer::Fault::ConnectionReset << int(MarketDataRequest::ConnectionError);
        QTest::newRow("not JSON") << QuoteProxyServer::Fault::NotJson << int(MarketDataRequest::NoError);
        QTest::newRow("wrong shape") << QuoteProxyServer::Fault::WrongShape << int(MarketDataRequest::NoError);
    }

    void oneResultPerRequest()
    {
        QFETCH(QuoteProxyServer::Fault, fault);
        QFETCH(int, result);
        m_server.setFault(fault);

        constexpr int count = 12;
        // Sized once and never grown, because the requests keep pointers to the elements and a
        // reallocation would leave those dangling.
        std::vector<Outcome> outcomes(count);
        QList<QPointer<MarketDataRequest>> requests;
        for (int i = 0; i < count; ++i)
            requests.append(send(MarketDataRequest::Proxy, items({{"method", "getHolidays"}}), &outcomes[i]));

        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(requests.cbegin(), requests.cend(),
                                             [](const auto &request) { return request.isNull(); }),
                                 longWait);
        QTest::qWait(50);
        for (const Outcome &outcome : outcomes) {
            QCOMPARE(outcome.finishedCalls, 1);
            QCOMPARE(int(outcome.result), result);
            QCOMPARE(outcome.readyReadsAfterFinish, 0);
        }
        QCOMPARE(m_provider->requestsInFlight(), 0);
        // Exactly one arrival per request, so failed requests were not sent a second time either.
        QCOMPARE(m_server.receivedRequests().size(), count);
    }

    // Every piece of the body reaches the request as it comes, and nothing
    // after its end; what it leaves unread waits for it at the end.
    void bodyArrivesThroughReadyRead()
    {
        ScriptedReply reply(QUrl(QStringLiteral("http://127.0.0.1:1/cache?mtd=x")), QByteArray());
        Outcome outcome;
        // Reading is switched off, so the three pieces are only counted and must all still be
        // there, in order, when the reply finishes.
        ReadingRequest request(&outcome, false);
        connect(&reply, &QNetworkReply::readyRead, &request, [&request, &reply] { request.handleReadyRead(&reply); });
        connect(&reply, &QNetworkReply::finished, &request, [&request, &reply] { request.handleFinished(&reply); });
        reply.deliver("first,");
        reply.deliver("second,");
        reply.deliver("third");
        reply.finish();
        QCOMPARE(outcome.readyReads, 3);
        QCOMPARE(outcome.finishedCalls, 1);
        QCOMPARE(outcome.readyReadsAfterFinish, 0);
        QCOMPARE(outcome.result, MarketDataRequest::NoError);
        QCOMPARE(outcome.body, QByteArray("first,second,third"));

        // Through the dispatcher too, from the first piece of a large body.
        Outcome large;
        send(MarketDataRequest::Pull, items({{"mtd", "getLarge.json"}}), &large);
        QTRY_COMPARE_WITH_TIMEOUT(large.finishedCalls, 1, longWait);
        QCOMPARE(large.result, MarketDataRequest::NoError);
        // How many pieces a large body comes in depends on the network, so only a lower bound can
        // be checked here.
        QVERIFY(large.readyReads >= 1);
        QCOMPARE(large.readyReadsAfterFinish, 0);
        QCOMPARE(large.body.size(), 2 * 1024 * 1024);
    }

    void everyRequestCarriesTheDaysToken()
    {
        Outcome first;
        Outcome second;
        send(MarketDataRequest::Proxy, items({{"method", "getHolidays"}}), &first);
        send(MarketDataRequest::Pull, items({{"mtd", "getFilings.xml"}}), &second);
        QTRY_COMPARE_WITH_TIMEOUT(first.finishedCalls + second.finishedCalls, 2, longWait);

        const auto received = m_server.receivedRequests();
        QCOMPARE(received.size(), 2);
        for (const auto &request : received) {
            // The two requests may arrive in either order. The secret is the last item on both
            // routes, so the loop need not know which is which.
            QCOMPARE(request.queryItems.last().first, QStringLiteral("secret"));
            QCOMPARE(request.queryItems.last().second, QM::generateSecretToken());
        }
        // The proxy checked the token: both answered.
        QCOMPARE(first.result, MarketDataRequest::NoError);
        QCOMPARE(second.result, MarketDataRequest::NoError);
    }

    void requestDeletedWhileOut()
    {
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        Outcome outcome;
        const auto request = send(MarketDataRequest::Proxy, items({{"method", "getHolidays"}}), &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, longWait);

        delete request.data();
        // The count must fall as soon as the request is deleted, without waiting for its reply.
        QCOMPARE(m_provider->requestsInFlight(), 0);
        // Lets the held answer go on after its request is gone; the wait gives a late callback
        // time to show itself, and none may come.
        m_server.releaseStalled();
        QTest::qWait(100);
        QCOMPARE(outcome.finishedCalls, 0);
    }

    void providerDestroyedWithRequestsOut()
    {
        m_server.setFault(QuoteProxyServer::Fault::Stall);
        Outcome outcome;
        const auto request = send(MarketDataRequest::Proxy, items({{"method", "getHolidays"}}), &outcome);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, longWait);

        m_provider.reset();
        // Requests still out are deleted with the provider, and silently: their finish handler is
        // not called on the way down.
        QVERIFY(request.isNull());
        QCOMPARE(outcome.finishedCalls, 0);
    }

    void errorCodeOfReply_data()
    {
        QTest::addColumn<QuoteProxyServer::Fault>("fault");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("result");
        QTest::newRow("no error") << QuoteProxyServer::Fault::None << false << int(MarketDataRequest::NoError);
        QTest::newRow("aborted") << QuoteProxyServer::Fault::Stall << true << int(MarketDataRequest::Canceled);
        QTest::newRow("HTTP 500") << QuoteProxyServer::Fault::HttpError << false
                                  << int(MarketDataRequest::ConnectionError);
    }

    // Asks errorCode() about a plain reply that no request or provider ever handled, so the result
    // rests on the reply alone. The fault is set on the server list because that is the address
    // fetched.
    void errorCodeOfReply()
    {
        QFETCH(QuoteProxyServer::Fault, fault);
        QFETCH(bool, abort);
        QFETCH(int, result);
        m_server.setServerListFault(fault);

        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(m_server.serverListUrl())));
        if (abort) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server.stalledCount(), 1, longWait);
            reply->abort();
        }
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), longWait);
        QCOMPARE(int(MarketDataRequest::errorCode(reply)), result);
        delete reply;
    }

    void refusedConnectionIsConnectionError()
    {
        QuoteProxyServer gone;
        QVERIFY(gone.listen());
        // The address is taken while the server listens and used after it has stopped, which gives
        // a local port where nothing accepts connections.
        const QUrl url(gone.baseUrl());
        gone.stop();

        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), longWait);
        QCOMPARE(reply->error(), QNetworkReply::ConnectionRefusedError);
        QCOMPARE(MarketDataRequest::errorCode(reply), MarketDataRequest::ConnectionError);
        delete reply;
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that networking needs
// without requiring a display. The moc output is included below because classes with Q_OBJECT are
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRequestDispatch)
#include "tst_requestdispatch.moc"
