/*
 * Runs AugurDataProvider against servers on the loopback interface and checks what it and its
 * parser report. init() gives each test a fresh PredictionLevelsServer limited to 20 listings;
 * startProvider() creates the provider, hooks a Probe to it and starts it on its own thread.
 * Signals from the provider's and the parser's threads are queued to the test's thread, so the
 * tests wait with QTRY macros. A stopped provider deletes itself, so a test that stops its
 * provider also drops the probe, and cleanup() stops the provider where a probe is left.
 */
#include <augurdataparser.h>
#include <augurdataprovider.h>

#include <gzip.h>
#include <predictionlevelsserver.h>
#include <syntheticmarket.h>

#include <qm.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using Levels = QList<QPair<double, int>>;

namespace {

// Follows one connection from the test's thread: what it reports, and whether
// its two objects and their threads have ended.
class Probe : public QObject
{
    Q_OBJECT
public:
    // Must be built before the provider runs, so that no signal is missed. The parser already has
    // a thread of its own at this point, which is why its thread is taken here and the provider's
    // later in started().
    explicit Probe(AugurDataProvider *provider)
        : provider(provider)
        , parser(provider->parser())
        , parserThread(provider->parser()->thread())
    {
        connect(provider, &AugurDataProvider::disconnected, this, [this] { ++disconnects; });
        connect(provider, &AugurDataProvider::accepted, this, [this] { ++accepts; });
        connect(provider, &Runnable::logMessage, this, [this](const QString &line) { logs << line; });
        connect(parser, &Runnable::logMessage, this, [this](const QString &line) { logs << line; });
        connect(parser, &AugurDataParser::stockAdded, this,
                [this](const QString &symbol, double buy, double sell, int up, int down, double pivot,
                       const Levels &resistances, const Levels &supports) {
                    // The symbol is the key, so the indexes are one lower than the signal's: pivot
                    // is at 4, resistances at 5, supports at 6. A symbol added again replaces its
                    // entry but still raises addCount, and a removal does not erase it.
                    added.insert(symbol, {buy, sell, up, down, pivot, QVariant::fromValue(resistances),
                                          QVariant::fromValue(supports)});
                    ++addCount;
                });
        connect(parser, &AugurDataParser::stockRemoved, this, [this](const QString &symbol) { removed << symbol; });
        connect(parser, &AugurDataParser::stockUpdated, this,
                [this](const QString &symbol, double, double, int, int) { updated << symbol; });
        // Direct, so the flag is set by the thread that destroys the object and does not wait in
        // the event queue of the test's thread; that is why both flags are atomic.
        connect(provider, &QObject::destroyed, this, [this] { providerDeleted = true; }, Qt::DirectConnection);
        connect(parser, &QObject::destroyed, this, [this] { parserDeleted = true; }, Qt::DirectConnection);
    }

    // Call once the provider runs on its thread.
    void started() { providerThread = provider->thread(); }

    // The end of the two objects is not enough: their QThread objects go separately, and the
    // QPointers turn null when that has happened.
    bool allEnded() const
    {
        return providerDeleted && parserDeleted && parserThread.isNull() && providerThread.isNull();
    }

    // Neither pointer is owned. Both dangle once the provider has been stopped and is gone, so
    // they are to be used before that.
    AugurDataProvider *provider;
    AugurDataParser *parser;
    QPointer<QThread> parserThread;
    QPointer<QThread> providerThread;
    int disconnects = 0;
    int accepts = 0;
    int addCount = 0;
    QStringList logs;
    QHash<QString, QVariantList> added;
    QStringList removed;
    QStringList updated;
    std::atomic_bool providerDeleted{false};
    std::atomic_bool parserDeleted{false};
};

// A server that answers with exactly the bytes a test gives it.
class ScriptedServer : public QObject
{
    Q_OBJECT
public:
    ScriptedServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // The socket is a child of the QTcpServer and goes with it. One connection is followed
            // at a time: a second one would replace this pointer.
            socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this] {
                received += socket->readAll();
                // Answers once, after the first complete line, which is the provider's
                // authentication. With an empty reply it stays mute. A reply of one zero byte is
                // not empty, so a rejection can be scripted too.
                if (!replied && received.contains('\n') && !reply.isEmpty()) {
                    replied = true;
                    socket->write(reply);
                }
            });
        });
    }
    quint16 port() const { return server.serverPort(); }

    QTcpServer server;
    QTcpSocket *socket = nullptr;
    QByteArray reply;
    QByteArray received;
    bool replied = false;
};

QByteArray gzipFrame(const QByteArray &records)
{
    return PredictionLevelsServer::frame(Gzip::compress(records));
}

// Asked where the provider lives, as its own code would ask.
bool askAvailability(AugurDataProvider *provider)
{
    bool available = false;
    // Blocks until the provider's thread has run the lambda, so the reference to the local stays
    // valid. It would deadlock if the provider lived on the calling thread, and it needs the
    // provider's event loop to be running.
    QMetaObject::invokeMethod(
        provider, [provider, &available] { available = provider->isServerAvailable(); },
        Qt::BlockingQueuedConnection);
    return available;
}

// The server is destroyed on return, which leaves a port where nothing listens and a connection is
// refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

class TestAugurDataProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void authenticatesAndStreams();
    void laddersSpanSeveralFrames();
    void acceptAndFramesInOneRead();
    void rejectedConnection();
    void rejectionIsFinal();
    void serverThatNeverAnswersFailsTheConnection();
    void peerFaults_data();
    void peerFaults();
    void corruptFrameFromThePeer();
    void updatesAndRemovals();
    void peerMovesOn();
    void lostPeerReportsAnError();
    void watchdogWithoutFrames();
    void watchdogStaysQuietWhileFramesArrive();
    void serverAvailability();
    void stopWritesTheClosingLine();
    void stopEndsBothThreads_data();
    void stopEndsBothThreads();

private:
    // The default times are long compared with a normal run, so a test about one of these timers
    // passes a short value of its own.
    AugurDataProvider *startProvider(quint16 port, int checkInterval = 60000, int handshakeTimeout = 15000);

    // Shared by the whole run and declared first, so that it is destroyed after the server, which
    // was given a plain pointer to it.
    std::unique_ptr<SyntheticMarket> market;
    std::unique_ptr<PredictionLevelsServer> server;
    std::unique_ptr<Probe> probe;
};

void TestAugurDataProvider::initTestCase()
{
    market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(60));
}

void TestAugurDataProvider::init()
{
    server = std::make_unique<PredictionLevelsServer>(market.get());
    server->setListingLimit(20);
    QVERIFY(server->listen());
}

void TestAugurDataProvider::cleanup()
{
    // A probe that is still here means that its provider has not been stopped yet. The probe and
    // the server are released after the provider and both threads have ended, so neither goes
    // while those threads still use it.
    if (probe) {
        probe->provider->stop();
        QTRY_VERIFY_WITH_TIMEOUT(probe->allEnded(), 10000);
    }
    probe.reset();
    server.reset();
}

AugurDataProvider *TestAugurDataProvider::startProvider(quint16 port, int checkInterval, int handshakeTimeout)
{
    auto *provider = new AugurDataProvider(QStringLiteral("127.0.0.1"), port);
    // Both times are set while the provider is still on this thread. The probe is connected before
    // run(), and started() comes after it because run() gives the provider its new thread.
    provider->setConnectionCheckInterval(checkInterval);
    provider->setHandshakeTimeout(handshakeTimeout);
    probe = std::make_unique<Probe>(provider);
    RunnableHelper::run(provider);
    probe->started();
    return provider;
}

void TestAugurDataProvider::authenticatesAndStreams()
{
    auto *provider = startProvider(server->port());
    QCOMPARE(provider->objectName(), QStringLiteral("AugurDataProvider"));
    QTRY_COMPARE(probe->addCount, 20);
    QCOMPARE(probe->accepts, 1);
    QCOMPARE(probe->disconnects, 0);
    // The start request follows the accept byte, so a rejected connection shows just the first of
    // these two lines.
    QCOMPARE(server->receivedLines(),
             (QStringList{QStringLiteral("authenticate?key=") + QM::generateSecretToken(),
                          QStringLiteral("watch?action=start")}));
    QVERIFY(probe->logs.contains(QStringLiteral("AugurDataProvider : Connected to live data host.")));

    for (const auto &prediction : server->predictions()) {
        QVERIFY2(probe->added.contains(prediction.symbol), qPrintable(prediction.symbol));
        const QVariantList values = probe->added.value(prediction.symbol);
        QCOMPARE(values.at(0).toDouble(), prediction.buyTrigger);
        QCOMPARE(values.at(1).toDouble(), prediction.sellTrigger);
        QCOMPARE(values.at(2).toInt(), prediction.upTicks);
        QCOMPARE(values.at(3).toInt(), prediction.downTicks);
        QCOMPARE(values.at(4).toDouble(), prediction.pivot);
        const Levels resistances = values.at(5).value<Levels>();
        QCOMPARE(resistances.size(), prediction.resistances.size());
        for (int i = 0; i < resistances.size(); ++i) {
            QCOMPARE(resistances.at(i).first, prediction.resistances.at(i).price);
            QCOMPARE(resistances.at(i).second, prediction.resistances.at(i).count);
        }
        const Levels supports = values.at(6).value<Levels>();
        QCOMPARE(supports.size(), prediction.supports.size());
        for (int i = 0; i < supports.size(); ++i)
            QCOMPARE(supports.at(i).first, prediction.supports.at(i).price);
    }
}

void TestAugurDataProvider::laddersSpanSeveralFrames()
{
    SyntheticMarket big(SyntheticMarket::smallUniverse(1500, 11));
    PredictionLevelsServer bigServer(&big);
    bigServer.setListingLimit(1500);
    QVERIFY(bigServer.listen());
    QList<QByteArray> records;
    for (const auto &prediction : bigServer.predictions())
        records << PredictionLevelsServer::encodeAdd(prediction);
    const QList<QByteArray> frames = PredictionLevelsServer::pack(records);
    // A frame can describe at most 65535 payload bytes, so the records of this many listings have
    // to be spread over several frames; the check makes sure that the case is really met.
    QVERIFY2(frames.size() >= 4, qPrintable(QString::number(frames.size())));
    for (const QByteArray &frame : frames) {
        // High byte first, not counting the two length bytes. The gzip header therefore starts at
        // index 2, and index 5 is its flags byte, where 0 means no optional fields.
        const int length = (quint8(frame.at(0)) << 8) | quint8(frame.at(1));
        QCOMPARE(length, frame.size() - 2);
        // A bare gzip header: no name, comment or extra field.
        QCOMPARE(quint8(frame.at(2)), quint8(0x1f));
        QCOMPARE(quint8(frame.at(3)), quint8(0x8b));
        QCOMPARE(quint8(frame.at(5)), quint8(0));
    }

    auto *provider = startProvider(bigServer.port());
    QTRY_COMPARE_WITH_TIMEOUT(probe->addCount, bigServer.predictions().size(), 20000);
    QCOMPARE(probe->added.size(), bigServer.predictions().size());
    QVERIFY(provider->parser()->getNumPacketsReceived() >= quint64(frames.size()));
    QVERIFY(probe->logs.filter(QStringLiteral("failed")).isEmpty());
}

void TestAugurDataProvider::acceptAndFramesInOneRead()
{
    ScriptedServer scripted;
    // The accept byte has no length prefix. Written together with the frames it can arrive in the
    // same read, and the bytes behind it must still reach the parser.
    scripted.reply = QByteArray(1, '\x01') + gzipFrame("2" + QByteArray("FIRST").leftJustified(12, ' '))
        + gzipFrame("2" + QByteArray("SECOND").leftJustified(12, ' '));
    startProvider(scripted.port());
    QTRY_COMPARE(probe->removed, (QStringList{QStringLiteral("FIRST"), QStringLiteral("SECOND")}));
    QTRY_VERIFY(scripted.received.contains("watch?action=start\n"));
}

void TestAugurDataProvider::rejectedConnection()
{
    server->setFaults(PredictionLevelsServer::Refuse);
    QSignalSpy rejected(server.get(), &PredictionLevelsServer::clientRejected);
    auto *provider = startProvider(server->port());
    // A refusal shows up as disconnected() without accepted(), and no start line is sent. As no
    // frame has come either, the server does not count as available.
    QTRY_COMPARE(probe->disconnects, 1);
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(probe->accepts, 0);
    QCOMPARE(server->receivedLines().size(), 1);
    QVERIFY(server->receivedLines().at(0).startsWith(QStringLiteral("authenticate?key=")));
    QVERIFY(!askAvailability(provider));

    // The socket is still open, so stopping still says goodbye.
    provider->stop();
    QTRY_VERIFY(probe->allEnded());
    QTRY_COMPARE(server->receivedLines().size(), 2);
    QCOMPARE(server->receivedLines().at(1), QStringLiteral("watch?action=stop"));
    probe.reset();
}

void TestAugurDataProvider::rejectionIsFinal()
{
    ScriptedServer scripted;
    scripted.reply = QByteArray(1, '\x00');
    startProvider(scripted.port());
    QTRY_COMPARE(probe->disconnects, 1);
    // An accept byte after the rejection does not revive the connection.
    scripted.socket->write(QByteArray(1, '\x01') + gzipFrame("2" + QByteArray("LATE").leftJustified(12, ' ')));
    QTest::qWait(300);
    QCOMPARE(probe->accepts, 0);
    QVERIFY(probe->removed.isEmpty());
    QVERIFY(!scripted.received.contains("watch?action=start"));
}

// A server that takes the connection and the key but never answers: without
// a bound no disconnected() would come, so no new attempt either.
void TestAugurDataProvider::serverThatNeverAnswersFailsTheConnection()
{
    server->setFaults(PredictionLevelsServer::NeverAccept);
    // The connection check is left at 60 seconds, so the disconnected() awaited below comes from
    // the 300 ms handshake limit and not from that check.
    startProvider(server->port(), 60000, 300);
    QTRY_COMPARE(server->receivedLines().size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(probe->disconnects, 1, 5000);
    QCOMPARE(probe->accepts, 0);
    QVERIFY(!probe->logs.filter(QStringLiteral("No answer to authentication within 300 ms.")).isEmpty());
    // The attempt is over: the connection is closed and nothing more comes.
    QTRY_COMPARE(server->connectionCount(), 0);
    // Twice the handshake limit, so a timer that went on running would report again.
    QTest::qWait(600);
    QCOMPARE(probe->disconnects, 1);
    QCOMPARE(server->receivedLines().size(), 1);
}

void TestAugurDataProvider::peerFaults_data()
{
    QTest::addColumn<int>("faults");
    QTest::newRow("frames split over reads") << int(PredictionLevelsServer::SplitFrames);
    QTest::newRow("frames coalesced into one write") << int(PredictionLevelsServer::CoalesceFrames);
}

void TestAugurDataProvider::peerFaults()
{
    QFETCH(int, faults);
    server->setFaults(PredictionLevelsServer::Faults(faults));
    startProvider(server->port());
    QTRY_COMPARE_WITH_TIMEOUT(probe->addCount, 20, 10000);
    QCOMPARE(probe->added.size(), 20);
    QVERIFY(probe->logs.filter(QStringLiteral("failed")).isEmpty());
}

void TestAugurDataProvider::corruptFrameFromThePeer()
{
    server->setFaults(PredictionLevelsServer::CorruptFrame);
    auto *provider = startProvider(server->port());
    QTRY_COMPARE(probe->addCount, 20);
    QCOMPARE(probe->logs.filter(QStringLiteral("Augur data parser failed to read packet.")).size(), 1);
    // The failed frame counts too: one bad and at least one good frame make 2.
    QVERIFY(provider->parser()->getNumPacketsReceived() >= 2);
}

void TestAugurDataProvider::updatesAndRemovals()
{
    startProvider(server->port());
    QTRY_COMPARE(probe->addCount, 20);
    const auto prediction = server->predictions().at(3);
    server->sendRecords({PredictionLevelsServer::encodeUpdate(prediction),
                         PredictionLevelsServer::encodeRemove(prediction.symbol),
                         PredictionLevelsServer::encodeKeepAlive()});
    QTRY_COMPARE(probe->removed, QStringList{prediction.symbol});
    // Needs no wait: the update was sent ahead of the removal and both are reported from the
    // parser's thread, so it has been delivered once the removal has.
    QCOMPARE(probe->updated, QStringList{prediction.symbol});
    QVERIFY(probe->logs.filter(QStringLiteral("Unknown")).isEmpty());
}

void TestAugurDataProvider::peerMovesOn()
{
    // Trigger and tick updates each tick; now and then a listing leaves and comes back.
    server->setUpdateInterval(10);
    startProvider(server->port());
    QTRY_COMPARE(probe->addCount, 20);
    QTRY_VERIFY_WITH_TIMEOUT(!probe->updated.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(probe->removed.size(), 1, 10000);
    // A listing that comes back raises the count from 20 to 21, although its symbol is already in
    // the hash.
    QTRY_COMPARE_WITH_TIMEOUT(probe->addCount, 21, 10000);
    QVERIFY(probe->added.contains(probe->removed.first()));
    QVERIFY(probe->logs.filter(QStringLiteral("Unknown")).isEmpty());
}

void TestAugurDataProvider::lostPeerReportsAnError()
{
    server->setFaults(PredictionLevelsServer::CloseAfterAccept);
    startProvider(server->port());
    QTRY_COMPARE(probe->disconnects, 1);
    QCOMPARE(probe->accepts, 1);
    QVERIFY(!probe->logs.filter(QStringLiteral("AugurDataProvider : Live data error: ")).isEmpty());
}

void TestAugurDataProvider::watchdogWithoutFrames()
{
    server->setFaults(PredictionLevelsServer::Silence);
    // The server accepts and then sends no frames, so a check after 300 ms finds nothing new and
    // the connection is reported as lost. The wait of 800 ms further down covers two more
    // intervals.
    startProvider(server->port(), 300);
    QTRY_COMPARE(probe->accepts, 1);
    QTRY_COMPARE_WITH_TIMEOUT(probe->disconnects, 1, 10000);
    // The timer stopped with the report: no second one.
    QTest::qWait(800);
    QCOMPARE(probe->disconnects, 1);
}

void TestAugurDataProvider::watchdogStaysQuietWhileFramesArrive()
{
    server->setKeepAliveInterval(40);
    startProvider(server->port(), 1000);
    QTRY_COMPARE(probe->accepts, 1);
    // Spans the checks at about 1000 and 2000 ms. With a keep-alive every 40 ms, some 25 frames
    // arrive between two checks, so each finds progress even if a few are late.
    QTest::qWait(2600);
    QCOMPARE(probe->disconnects, 0);
    QVERIFY(probe->logs.filter(QStringLiteral("Unknown")).isEmpty());
}

void TestAugurDataProvider::serverAvailability()
{
    auto *provider = startProvider(server->port());
    QTRY_COMPARE(probe->addCount, 20);
    QTRY_VERIFY(provider->parser()->getNumPacketsReceived() > 0);
    // The answer tells whether frames have come since the last question, so asking changes the
    // next answer: true, then false until another frame arrives.
    QVERIFY(askAvailability(provider));
    // Nothing new since the last question.
    QVERIFY(!askAvailability(provider));
    const quint64 frames = provider->parser()->getNumPacketsReceived();
    server->sendRecords({PredictionLevelsServer::encodeKeepAlive()});
    QTRY_VERIFY(provider->parser()->getNumPacketsReceived() > frames);
    QVERIFY(askAvailability(provider));
}

void TestAugurDataProvider::stopWritesTheClosingLine()
{
    QSignalSpy stopped(server.get(), &PredictionLevelsServer::streamingStopped);
    auto *provider = startProvider(server->port());
    QTRY_COMPARE(probe->addCount, 20);
    provider->stop();
    QTRY_VERIFY(probe->allEnded());
    // The server runs on this thread and may read the line after the provider is gone, so its
    // signal needs a wait of its own.
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(server->receivedLines().last(), QStringLiteral("watch?action=stop"));
    probe.reset();
}

void TestAugurDataProvider::stopEndsBothThreads_data()
{
    // The names select a branch in stopEndsBothThreads(), where closed is the fallback: a new
    // state without a branch would be run as closed.
    QTest::addColumn<QString>("state");
    QTest::newRow("right after the start") << "starting";
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("waiting for the accept byte") << "authenticating";
    QTest::newRow("streaming") << "streaming";
    QTest::newRow("rejected") << "rejected";
    QTest::newRow("peer gone") << "closed";
}

void TestAugurDataProvider::stopEndsBothThreads()
{
    QFETCH(QString, state);
    ScriptedServer silent; // accepts the socket, never answers
    AugurDataProvider *provider = nullptr;
    if (state == QLatin1String("starting")) {
        // No wait here: stop() may come before the connection is established.
        provider = startProvider(server->port());
    } else if (state == QLatin1String("refused")) {
        provider = startProvider(closedPort());
        QTRY_COMPARE(probe->disconnects, 1);
    } else if (state == QLatin1String("authenticating")) {
        provider = startProvider(silent.port());
        // The key has been sent and no answer will come, so the provider is stopped in the middle
        // of its handshake.
        QTRY_VERIFY(silent.received.startsWith("authenticate?key="));
    } else if (state == QLatin1String("streaming")) {
        provider = startProvider(server->port());
        QTRY_COMPARE(probe->addCount, 20);
    } else if (state == QLatin1String("rejected")) {
        server->setFaults(PredictionLevelsServer::Refuse);
        provider = startProvider(server->port());
        QTRY_COMPARE(probe->disconnects, 1);
    } else {
        server->setFaults(PredictionLevelsServer::CloseAfterAccept);
        provider = startProvider(server->port());
        QTRY_COMPARE(probe->disconnects, 1);
        // Waits for the server's side to be closed as well, so that the stop meets no open
        // connection.
        QTRY_COMPARE(server->connectionCount(), 0);
    }
    // Once asked, the provider ends and deletes itself: it is asked once.
    provider->stop();
    QTRY_VERIFY_WITH_TIMEOUT(probe->allEnded(), 10000);
    probe.reset();
}

// QCoreApplication is enough, as sockets, timers and queued signals need an event loop but no GUI.
QTEST_GUILESS_MAIN(TestAugurDataProvider)
#include "tst_augurdataprovider.moc"
