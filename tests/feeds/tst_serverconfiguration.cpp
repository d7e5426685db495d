/*
 * Runs ServerConfiguration against a local QuoteProxyServer and checks which addresses it holds
 * after fetching the server list. The list's URL goes into the settings file, a test then sets the
 * body or fault the server will answer with, and fetch() starts the request and waits for it to
 * end. The resulting addresses are compared with the built-in ones, and the captured log shows
 * whether a failure or a refused value was reported. Server, settings entry and log capture are
 * shared by the tests, so init() resets server and log before each run, and a test that changes
 * the settings entry has to restore it.
 */
#include <QtTest>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

#include <quoteproxyserver.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <utilities.h>

#include "logcapture.h"

namespace {
using Servers = QMap<QString, QString>;

// Matched against whole log entries by contains() and count() on the string list, so it must equal
// the logged text letter for letter, spelling included.
const QString failedLine = QStringLiteral("Market Data Provider failed to retrive server list.");

// The addresses a configuration holds before a list is applied, under the key each has in the
// list. Tests for failed fetches expect exactly this map.
Servers builtIn()
{
    return {
        {QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:8080")},
        {QStringLiteral("level2Server1"), QStringLiteral("127.0.0.1:8080")},
        {QStringLiteral("proxyServerAddress"), QStringLiteral("http://127.0.0.1:8080/quoteServer/quoteServlet")},
        {QStringLiteral("chatInstanceAddress"), QStringLiteral("127.0.0.1:8081")},
        {QStringLiteral("subscriptionServer"), QStringLiteral("https://localhost")},
        {QStringLiteral("augurServer"), QStringLiteral("127.0.0.1:8081")},
    };
}

// Reads the configuration back into a map keyed like the server list, so that one QCOMPARE covers
// all six addresses. Some getters are named differently from their key: proxyServerAddress is read
// through getPullServerAddress() and chatInstanceAddress through getDataServicesServerAddress().
Servers valuesOf(const ServerConfiguration &configuration)
{
    return {
        {QStringLiteral("level1Server1"), configuration.getLevel1ServerAddress()},
        {QStringLiteral("level2Server1"), configuration.getLevel2ServerAddress()},
        {QStringLiteral("proxyServerAddress"), configuration.getPullServerAddress()},
        {QStringLiteral("chatInstanceAddress"), configuration.getDataServicesServerAddress()},
        {QStringLiteral("subscriptionServer"), configuration.getSubscriptionServerAddress()},
        {QStringLiteral("augurServer"), configuration.getAugurServerAddress()},
    };
}

Servers builtInWith(const Servers &changes)
{
    Servers servers = builtIn();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        servers.insert(it.key(), it.value());
    return servers;
}

// Stores the URL from which later fetches take the list. The entry outlasts the call and affects
// the tests that follow, so it is set before the configuration under test is created.
void setServerListAddress(const QString &address)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QStringLiteral("serverListAddress"), address);
}
}

// Lets the enum travel through QVariant, which addColumn() and QFETCH need in the faults test. It
// has to stand at global scope, ahead of that use.
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestServerConfiguration : public QObject
{
    Q_OBJECT
private:
    // One server serves the whole run; its fault, list and request log carry over from test to
    // test unless init() resets them.
    QuoteProxyServer m_server;

    // Fetches the list into a fresh configuration and waits for its end.
    void fetch(ServerConfiguration &configuration, QSignalSpy &finished)
    {
        // The spy must already be attached to the configuration, because the finished signal comes
        // while this call and the wait below run. A failed check leaves just this helper: the test
        // is marked as failed, but its caller carries on.
        configuration.getServerList();
        configuration.waitForServerList();
        QVERIFY(configuration.isServerListHandled());
        QCOMPARE(finished.count(), 1);
    }

private slots:
    void initTestCase()
    {
        LogCapture::install();
        QVERIFY(m_server.listen());
        // The URL is asked for after listen() has succeeded, the same order that unreachable()
        // keeps.
        setServerListAddress(m_server.serverListUrl());
    }

    // Qt Test calls this before each test function and, for data-driven ones, before each row.
    // Clearing the requests is what lets a row expect a count of exactly one.
    void init()
    {
        m_server.setServerListFault(QuoteProxyServer::Fault::None);
        m_server.setServerList({});
        m_server.clearReceivedRequests();
        LogCapture::clear();
    }

    void builtInValues()
    {
        const ServerConfiguration configuration;
        QCOMPARE(valuesOf(configuration), builtIn());
        // Constructing a configuration does not count as handling a list; that takes a fetch.
        QVERIFY(!configuration.isServerListHandled());

        const QUrl listUrl(ServerConfiguration::defaultServerListAddress());
        QCOMPARE(listUrl.scheme(), QStringLiteral("http"));
        QCOMPARE(listUrl.path(), QStringLiteral("/servers_2.1.json"));
        // QHostAddress parses literal addresses without a name lookup, so the default URL must
        // carry a numeric loopback address; "localhost" would give a null address and fail here.
        QCOMPARE(QHostAddress(listUrl.host()).isLoopback(), true);
    }

    // Rows separate a key that is absent, which keeps its built-in address, from a key whose value
    // is not a string, which ends up empty for the keys used here. A document that is not a JSON
    // object leaves all addresses alone.
    void serverList_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<Servers>("expected");

        QTest::newRow("one key replaced")
            << QByteArray(R"({"level2Server1":"127.0.0.1:9000"})")
            << builtInWith({{QStringLiteral("level2Server1"), QStringLiteral("127.0.0.1:9000")}});
        // The adjacent raw strings join into one JSON object. Its level3Server1 member has no
        // counterpart in the expected map.
        QTest::newRow("every key, unknown member ignored")
            << QByteArray(R"({"level1Server1":"127.0.0.1:4001","level2Server1":"127.0.0.1:4002",)"
                          R"("proxyServerAddress":"http://127.0.0.1:4003/quoteServer/quoteServlet",)"
                          R"("chatInstanceAddress":"127.0.0.1:4004","subscriptionServer":"https://accounts.test",)"
                          R"("augurServer":"127.0.0.1:4005","level3Server1":"127.0.0.1:4006"})")
            << Servers{
                   {QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:4001")},
                   {QStringLiteral("level2Server1"), QStringLiteral("127.0.0.1:4002")},
                   {QStringLiteral("proxyServerAddress"), QStringLiteral("http://127.0.0.1:4003/quoteServer/quoteServlet")},
                   {QStringLiteral("chatInstanceAddress"), QStringLiteral("127.0.0.1:4004")},
                   {QStringLiteral("subscriptionServer"), QStringLiteral("https://accounts.test")},
                   {QStringLiteral("augurServer"), QStringLiteral("127.0.0.1:4005")},
               };
        QTest::newRow("a number empties the key")
            << QByteArray(R"({"level1Server1":8080})")
            << builtInWith({{QStringLiteral("level1Server1"), QString()}});
        QTest::newRow("null and object values empty their keys")
            << QByteArray(R"({"augurServer":null,"level2Server1":{"host":"x"}})")
            << builtInWith({{QStringLiteral("augurServer"), QString()}, {QStringLiteral("level2Server1"), QString()}});
        QTest::newRow("a JSON array changes nothing")
            << QByteArray(R"(["level1Server1","127.0.0.1:9000"])") << builtIn();
        QTest::newRow("not JSON changes nothing") << QByteArray("level1Server1=127.0.0.1:9000") << builtIn();
        QTest::newRow("empty body changes nothing") << QByteArray("") << builtIn();
        QTest::newRow("empty object changes nothing") << QByteArray("{}") << builtIn();
    }

    void serverList()
    {
        QFETCH(QByteArray, document);
        QFETCH(Servers, expected);
        m_server.setServerListBody(document);

        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);
        QCOMPARE(valuesOf(configuration), expected);
        // A body that arrived, readable or not, is no network failure.
        QVERIFY(!LogCapture::texts(QtCriticalMsg).contains(failedLine));
        // One fetch makes one request, even when the body turns out to be unreadable.
        QCOMPARE(m_server.receivedRequests().size(), 1);
        QCOMPARE(m_server.receivedRequests().first().path, QStringLiteral("/servers_2.1.json"));
    }

    void faults_data()
    {
        QTest::addColumn<QuoteProxyServer::Fault>("fault");
        // True where the transfer itself fails. A body that arrives but cannot be used also leaves
        // the built-in addresses, yet does not log the failure line.
        QTest::addColumn<bool>("failureLogged");
        QTest::newRow("HTTP 500") << QuoteProxyServer::Fault::HttpError << true;
        QTest::newRow("connection reset") << QuoteProxyServer::Fault::ConnectionReset << true;
        QTest::newRow("not JSON") << QuoteProxyServer::Fault::NotJson << false;
        QTest::newRow("wrong shape") << QuoteProxyServer::Fault::WrongShape << false;
    }

    void faults()
    {
        QFETCH(QuoteProxyServer::Fault, fault);
        QFETCH(bool, failureLogged);
        // Port 9000 differs from the built-in 8080, so a list applied in spite of the fault would
        // show up in the comparison.
        m_server.setServerList({{QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:9000")}});
        m_server.setServerListFault(fault);

        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);
        QCOMPARE(valuesOf(configuration), builtIn());
        QCOMPARE(LogCapture::texts(QtCriticalMsg).contains(failedLine), failureLogged);
    }

    void unreachable()
    {
        // A second server is started to obtain a well-formed address and then stopped, so that
        // nothing answers there, while m_server stays up for the other tests.
        QuoteProxyServer gone;
        QVERIFY(gone.listen());
        const QString address = gone.serverListUrl();
        gone.stop();
        setServerListAddress(address);

        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);
        // Restored before the comparisons below, since a failing QCOMPARE returns from the test at
        // once and would leave the later tests pointing at the stopped server.
        setServerListAddress(m_server.serverListUrl());

        QCOMPARE(valuesOf(configuration), builtIn());
        QCOMPARE(LogCapture::texts(QtCriticalMsg).count(failedLine), 1);
        // Runs the event loop a little longer, so that a second finished signal arriving late
        // would be counted.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    void timeout()
    {
        m_server.setServerList({{QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:9000")}});
        m_server.setServerListFault(QuoteProxyServer::Fault::Stall);

        ServerConfiguration configuration;
        // Has to be set before the fetch; the stalled server sends no answer that would end the
        // wait.
        configuration.setServerListTimeout(300);
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);
        // Released after the configuration has given up. The wait further down then gives a late
        // answer the chance to arrive, and it must not raise the finished signal again.
        m_server.releaseStalled();

        QCOMPARE(valuesOf(configuration), builtIn());
        const QStringList critical = LogCapture::texts(QtCriticalMsg);
        QCOMPARE(critical.count(failedLine), 1);
        // The failure line does not contain "timed out", so a timeout logs two critical entries:
        // the general one and one giving the cause.
        QVERIFY(critical.filter(QStringLiteral("timed out")).size() == 1);
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // A list far longer than any real one is abandoned, not parsed.
    void oversizedListIsAbandoned()
    {
        // The body is valid JSON with a usable address in front, so parsing it would change
        // level1Server1 to port 9000. The padding alone is 4096 bytes over the limit, which makes
        // size the sole reason to drop it.
        QByteArray body = "{\"level1Server1\":\"127.0.0.1:9000\",\"padding\":\"";
        body += QByteArray(int(ServerConfiguration::MAX_SERVER_LIST_BYTES) + 4096, 'x');
        body += "\"}";
        m_server.setServerListBody(body);

        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);
        QCOMPARE(valuesOf(configuration), builtIn());
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("was abandoned")).size(), 1);
    }

    void waitAfterHandledReturnsAtOnce()
    {
        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);

        bool eventsRan = false;
        // A zero timer fires as soon as an event loop runs. If the second wait entered one, the
        // flag would be set, so a false flag shows that the call returned without processing
        // events.
        QTimer::singleShot(0, &configuration, [&] { eventsRan = true; });
        configuration.waitForServerList();
        QVERIFY(!eventsRan);
    }

    // With no request under way there is no finished signal to wait for, so the call must return
    // by itself, and it must not mark the list as handled.
    void waitWithoutRequestDoesNotHang()
    {
        const ServerConfiguration configuration;
        configuration.waitForServerList();
        QVERIFY(!configuration.isServerListHandled());
    }

    void listIsFetchedOnce()
    {
        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);
        // A repeated call after the list was handled sends nothing. The short wait gives a wrongly
        // sent second request time to reach the server and be counted.
        configuration.getServerList();
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_server.receivedRequests().size(), 1);
    }

    void subscriptionServer_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https host") << QJsonValue(QStringLiteral("https://accounts.test")) << true;
        QTest::newRow("https host and port") << QJsonValue(QStringLiteral("https://accounts.test:8443")) << true;
        QTest::newRow("http loopback address") << QJsonValue(QStringLiteral("http://127.0.0.1:40001")) << true;
        QTest::newRow("http localhost") << QJsonValue(QStringLiteral("http://localhost:40001")) << true;
        QTest::newRow("http IPv6 loopback") << QJsonValue(QStringLiteral("http://[::1]:40001")) << true;
        QTest::newRow("http remote host") << QJsonValue(QStringLiteral("http://accounts.test")) << false;
        QTest::newRow("http remote address") << QJsonValue(QStringLiteral("http://10.0.0.5:80")) << false;
        // The host has to match as a whole: this one begins with "localhost" but names another
        // machine.
        QTest::newRow("http lookalike host") << QJsonValue(QStringLiteral("http://localhost.evil.test")) << false;
        QTest::newRow("other scheme") << QJsonValue(QStringLiteral("ftp://127.0.0.1")) << false;
        QTest::newRow("no scheme") << QJsonValue(QStringLiteral("accounts.test")) << false;
        QTest::newRow("https without host") << QJsonValue(QStringLiteral("https://")) << false;
        QTest::newRow("empty") << QJsonValue(QString()) << false;
        QTest::newRow("number") << QJsonValue(443) << false;
    }

    void subscriptionServer()
    {
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        // The second key is a control, showing that a refused address does not discard the rest of
        // the list.
        const QJsonObject document{{QStringLiteral("subscriptionServer"), value},
                                   {QStringLiteral("augurServer"), QStringLiteral("127.0.0.1:9001")}};
        m_server.setServerListBody(QJsonDocument(document).toJson());

        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);

        QCOMPARE(configuration.getSubscriptionServerAddress(),
                 accepted ? value.toString() : QStringLiteral("https://localhost"));
        // The rest of the list still applies.
        QCOMPARE(configuration.getAugurServerAddress(), QStringLiteral("127.0.0.1:9001"));
        // filter() matches substrings, so this counts warnings that name the key: one for a
        // refusal, none for an accepted value.
        const QStringList refusals = LogCapture::texts(QtWarningMsg).filter(QStringLiteral("subscriptionServer"));
        QCOMPARE(refusals.size(), accepted ? 0 : 1);
    }

    // The quote proxy and the data-services server take only http and https
    // addresses (the data-services one also as a bare host:port).
    void webServiceAddresses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("accepted");
        const QString proxy = QStringLiteral("proxyServerAddress");
        const QString data = QStringLiteral("chatInstanceAddress");
        QTest::newRow("proxy http") << proxy << QJsonValue(QStringLiteral("http://10.0.0.5:80/quoteServer/quoteServlet"))
                                    << true;
        QTest::newRow("proxy https") << proxy << QJsonValue(QStringLiteral("https://quotes.test/q")) << true;
        QTest::newRow("proxy file") << proxy << QJsonValue(QStringLiteral("file:///etc/passwd")) << false;
        QTest::newRow("proxy qrc") << proxy << QJsonValue(QStringLiteral("qrc:/qml/main.qml")) << false;
        QTest::newRow("proxy data") << proxy << QJsonValue(QStringLiteral("data:text/plain,hello")) << false;
        QTest::newRow("proxy ftp") << proxy << QJsonValue(QStringLiteral("ftp://quotes.test/q")) << false;
        QTest::newRow("proxy without host") << proxy << QJsonValue(QStringLiteral("http://")) << false;
        QTest::newRow("proxy number") << proxy << QJsonValue(8080) << false;
        // The same form, host and port without a scheme, is refused for the proxy but accepted for
        // data services below.
        QTest::newRow("proxy bare host") << proxy << QJsonValue(QStringLiteral("10.0.0.5:80")) << false;
        QTest::newRow("data services bare host") << data << QJsonValue(QStringLiteral("services.test")) << true;
        QTest::newRow("data services qrc") << data << QJsonValue(QStringLiteral("qrc:/qml/main.qml")) << false;
        QTest::newRow("data services host and port") << data << QJsonValue(QStringLiteral("10.0.0.5:4004")) << true;
        QTest::newRow("data services http") << data << QJsonValue(QStringLiteral("http://10.0.0.5:4004")) << true;
        QTest::newRow("data services file") << data << QJsonValue(QStringLiteral("file:///tmp/x")) << false;
        QTest::newRow("data services data") << data << QJsonValue(QStringLiteral("data:,x")) << false;
        // An empty string counts as a refusal, so it cannot be used to clear the built-in address.
        QTest::newRow("data services empty") << data << QJsonValue(QString()) << false;
    }

    void webServiceAddresses()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, accepted);
        const QJsonObject document{{key, value}, {QStringLiteral("augurServer"), QStringLiteral("127.0.0.1:9001")}};
        m_server.setServerListBody(QJsonDocument(document).toJson());

        ServerConfiguration configuration;
        QSignalSpy finished(&configuration, &ServerConfiguration::finishedRetrieveingServerList);
        fetch(configuration, finished);

        // The rows use two keys, so whatever is not the proxy key is read through the
        // data-services getter.
        const QString stored = key == QLatin1String("proxyServerAddress") ? configuration.getPullServerAddress()
                                                                          : configuration.getDataServicesServerAddress();
        QCOMPARE(stored, accepted ? value.toString() : builtIn().value(key));
        QCOMPARE(configuration.getAugurServerAddress(), QStringLiteral("127.0.0.1:9001"));
        QCOMPARE(LogCapture::texts(QtWarningMsg).filter(key).size(), accepted ? 0 : 1);
    }

    void instanceIsOne()
    {
        QVERIFY(ServerConfiguration::instance());
        // Compares pointers, so both calls must return the same object and not merely equal ones.
        QCOMPARE(ServerConfiguration::instance(), ServerConfiguration::instance());
    }
};

// Creates a QCoreApplication, which supplies the event handling that the network requests, timers
// and qWait() depend on, without needing a display. The moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestServerConfiguration)
#include "tst_serverconfiguration.moc"
