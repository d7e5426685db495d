/*
 * Runs a real Level2DataProvider and its parser over local TCP, mostly against a LevelTwoServer
 * fed by a SyntheticMarket, and in two tests against a bare QTcpServer whose bytes the test writes
 * by hand. The client's decoded quotes arrive by signal in a Level2Datastore, which is then
 * compared entry by entry with the server's own books. Each test, and each data row of a test,
 * gets a fresh market and server. Progress is asynchronous, so the tests poll for an expected
 * state, and use a fixed wait where they must show that nothing more happens.
 */
#include <QtTest>

#include "connectionfixture.h"

#include <level2dataparser.h>
#include <level2dataprovider.h>
#include <level2datastore.h>
#include <leveltwoserver.h>
#include <leveltwowire.h>
#include <qm.h>
#include <syntheticmarket.h>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <numeric>

namespace {

using namespace ConnectionFixture;

// A Level II connection as the data layer drives it: every quote side goes
// into a book store on this thread.
class Client : public Connection<Level2DataProvider, Level2DataParser>
{
public:
    // The watchdog interval is set before the connection starts. Tests about silence pass a short
    // one, such as 200; the others keep the long default.
    explicit Client(quint16 port, int watchdog = 60000)
    {
        provider = new Level2DataProvider(QStringLiteral("127.0.0.1"), port, nullptr);
        parser = provider->parser();
        provider->setWatchdogInterval(watchdog);
        // With this as the context object, the lambda runs on the thread the Client lives in,
        // whichever thread emits the signal. The store and the counters can therefore be read by a
        // test without a lock.
        connect(parser, &Level2DataParser::level2DataArrived, this,
                [this](ListingId id, const QString &mmid, float price, bool bid, int size) {
                    store.updateData(id, mmid, price, bid, size);
                    // The conditional yields the counter itself, not a copy, so one increment
                    // serves both sides.
                    ++(bid ? bids : asks);
                    listings.insert(id.toInt());
                });
        // Counts reports, not states: several tests rely on exactly one report per failure, which
        // a flag could not show.
        connect(provider, &Level2DataProvider::disconnected, this, [this] { ++disconnects; });
        connect(provider, &Runnable::logMessage, this, [this](const QString &m) { logs << m; });
    }

    // Asked while the members the connection's signals write to still live:
    // a test that fails half-way leaves the connection running.
    ~Client() override { stop(); }

    Level2Datastore store;
    int bids = 0;
    int asks = 0;
    QSet<int> listings;
    QStringList logs;
    int disconnects = 0;
};

// Bid before ask, size before price: a bid of 100 at 1.5 and an ask of 200 at 1.75 read "100x1.5 /
// 200x1.75".
QString describe(const LevelTwoBooks::Entry &e)
{
    return QStringLiteral("%1x%2 / %3x%4").arg(e.bidSize).arg(e.bidPrice).arg(e.askSize).arg(e.askPrice);
}

// Empty when the client holds exactly the server's book.
QString bookDiff(const LevelTwoBooks::Book &expected, const Level2Datastore::Book *got)
{
    // No book and a book without entries count as the same thing here, so the client may hold
    // either when the server's book is empty.
    if (expected.isEmpty())
        return !got || got->isEmpty() ? QString() : QStringLiteral("client holds %1 entries").arg(got->size());
    // Must come before the loops, which dereference the pointer.
    if (!got)
        return QStringLiteral("client has no book");
    // Differences are gathered rather than returned at the first one, so a failed wait shows the
    // whole state of the book.
    QStringList problems;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A key that is not in the map yields a null item, which is how a missing market maker is
        // told from one with zero sizes.
        const auto item = got->value(it.key());
        if (!item) {
            problems << it.key() + QStringLiteral(" missing");
            continue;
        }
        // Brought into the server's entry type so that describe() prints both sides of a mismatch
        // alike.
        const LevelTwoBooks::Entry have{item->bidPrice, item->bidSize, item->askPrice, item->askSize};
        // Prices are compared without a tolerance: the client must hold the very value the server
        // holds, not one near it.
        if (have.bidPrice != it->bidPrice || have.bidSize != it->bidSize || have.askPrice != it->askPrice
            || have.askSize != it->askSize)
            problems << QStringLiteral("%1: %2, expected %3").arg(it.key(), describe(have), describe(*it));
    }
    // The first loop looks only at keys the server has. An entry the client should have removed,
    // or should not have added, shows up only in this second pass.
    for (auto it = got->cbegin(); it != got->cend(); ++it) {
        if (!expected.contains(it.key()))
            problems << it.key() + QStringLiteral(" not expected");
    }
    return problems.join(QStringLiteral("; "));
}

// A random (version 4) UUID in lower case and in braces: the fixed 4 is the version, and one of 8,
// 9, a or b marks the variant. The 36 characters and two braces make the 38 that the test checks.
const QRegularExpression kSessionToken(
    QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}$"));

} // namespace

// Qt Test calls the private slots: initTestCase() once, then init() and cleanup() around each test
// and each row supplied by its _data() function. The helpers above the slots translate between
// symbols, market indexes and listing ids, and decide when client and server agree.
class TestLevelTwo : public QObject
{
    Q_OBJECT

    SyntheticMarket *market = nullptr;
    // Built on the market and reads from it, so it has to be deleted first.
    LevelTwoServer *server = nullptr;

    // The most active listings first, so that market events reach them.
    QStringList symbolsByActivity() const
    {
        // Indexes are sorted instead of listings. With activities 2, 5, 5 the order becomes 1, 2,
        // 0: the stable sort keeps equal listings in market order, so the choice of symbols is the
        // same on each run.
        QVector<int> indexes(market->listingCount());
        std::iota(indexes.begin(), indexes.end(), 0);
        std::stable_sort(indexes.begin(), indexes.end(), [this](int a, int b) {
            return market->listing(a).activity > market->listing(b).activity;
        });
        QStringList symbols;
        for (int index : indexes)
            symbols << market->listing(index).symbol;
        return symbols;
    }

    // The symbol has to be one of the market's; the index found is used without a check.
    ListingId idOf(const QString &symbol) const
    {
        return ListingId(market->listing(market->indexOfSymbol(symbol)).id);
    }

    // The server's books go by market index and the client's store by listing id, so the symbol is
    // looked up for each. An empty result means the books are equal; otherwise the symbol is put
    // in front of the differences.
    QString diffFor(const Client &client, const QString &symbol) const
    {
        const int index = market->indexOfSymbol(symbol);
        const QString diff = bookDiff(server->books().book(index), client.store.getLevel2Map(idOf(symbol)));
        return diff.isEmpty() ? diff : symbol + QStringLiteral(": ") + diff;
    }

    // Every frame sent has been cut by the client's decoder and the client's
    // books are the server's: together, nothing is still on its way.
    // sentBefore: frames the server sent to earlier clients.
    bool settled(const Client &client, const QStringList &symbols, QString *why, qint64 sentBefore = 0) const
    {
        // The server's count runs on over all its connections. If it stood at 500 before this
        // client came and is 620 now, the client must have cut 120 frames. This holds only while
        // no other client is being served.
        const qint64 sent = server->framesSent() - sentBefore;
        // Neither check is enough alone. Equal books may still have a frame on its way that
        // changes nothing, and a frame already counted may have its quote still waiting for this
        // thread.
        if (client.parser->getNumPacketsReceived() != sent) {
            *why = QStringLiteral("%1 of %2 frames").arg(client.parser->getNumPacketsReceived()).arg(sent);
            return false;
        }
        // Each call overwrites the reason, so a wait that times out reports how things stood at a
        // late poll, not at the first.
        for (const QString &symbol : symbols) {
            *why = diffFor(client, symbol);
            if (!why->isEmpty())
                return false;
        }
        return true;
    }

    // Gives the token of the first start request in the list. With two sessions that is the
    // earlier one, and stop requests are passed over.
    static QString sessionTokenIn(const QStringList &lines)
    {
        for (const QString &line : lines) {
            const Request r = parse(line);
            if (r.command == QLatin1String("lv2_session") && r.pairs.value(QStringLiteral("action")) == QLatin1String("start"))
                return r.pairs.value(QStringLiteral("token"));
        }
        // The empty string stands for no session yet; hasSession() depends on it.
        return {};
    }

    // The condition to wait on before using a token: it turns true once a start request with a
    // token has reached the server.
    static bool hasSession(const QStringList &lines) { return !sessionTokenIn(lines).isEmpty(); }

private slots:
    void initTestCase()
    {
        // A queued signal has to copy its arguments from one thread to the other, and for that the
        // type must be known to Qt's meta-type system before any connection emits it.
        qRegisterMetaType<ListingId>("ListingId");
        ConnectionFixture::MessageLog::install();
    }

    void init()
    {
        // The tests pick listings by position, up to index 5, so the universe must hold at least
        // six.
        market = new SyntheticMarket(SyntheticMarket::smallUniverse(8), this);
        server = new LevelTwoServer(market, this);
        // Port 0 lets the system choose a free port, which the tests then read from port(); runs
        // side by side do not collide.
        QVERIFY(server->listen(0));
    }

    void cleanup()
    {
        // Server before market, since it was built on it. Qt Test calls this after a failed test
        // too, so nothing leaks into the next one.
        delete server;
        server = nullptr;
        delete market;
        market = nullptr;
    }

    // Checks the opening exchange line by line, then that two connections have different tokens
    // and that each closes its own session.
    void authenticationAndSessionToken()
    {
        Client client(server->port());
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(hasSession(server->requestLines()), kLong);
        QTRY_COMPARE_WITH_TIMEOUT(client.provider->connectionState(), int(Level2DataProvider::Streaming), kLong);
        const QStringList lines = server->requestLines();
        QCOMPARE(lines.size(), 2);
        // The expected key is generated again here, so the comparison needs the function to give
        // the same value on both calls.
        QCOMPARE(lines.at(0), QStringLiteral("authenticate?key=") + QM::generateSecretToken());
        const Request session = parse(lines.at(1));
        QCOMPARE(session.command, QStringLiteral("lv2_session"));
        QCOMPARE(session.pairs.size(), 2);
        QCOMPARE(session.pairs.value(QStringLiteral("action")), QStringLiteral("start"));
        const QString token = session.pairs.value(QStringLiteral("token"));
        QCOMPARE(token.size(), 38);
        QVERIFY2(kSessionToken.match(token).hasMatch(), qPrintable(token));
        QVERIFY(server->refusedLines().isEmpty());
        QCOMPARE(client.disconnects, 0);

        // Another connection opens a session of its own under a new token.
        Client second(server->port());
        second.start();
        // Once both starts are in, the last line is the second client's start, because its
        // authentication came before it.
        QTRY_COMPARE_WITH_TIMEOUT(commands(server->requestLines()).count(QStringLiteral("lv2_session")), 2, kLong);
        const QString secondToken = parse(server->requestLines().last()).pairs.value(QStringLiteral("token"));
        QVERIFY(kSessionToken.match(secondToken).hasMatch());
        QVERIFY(secondToken != token);

        // Closing ends each session under its own token.
        QVERIFY(client.stopAndWait());
        QVERIFY(second.stopAndWait());
        // Two connections with three lines each: authenticate, start and stop. The first four were
        // there before the closing, so mid(4) leaves the two stops.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestLines().size(), 6, kLong);
        QSet<QString> stopped;
        for (const QString &line : server->requestLines().mid(4)) {
            const Request r = parse(line);
            QCOMPARE(r.command, QStringLiteral("lv2_session"));
            QCOMPARE(r.pairs.value(QStringLiteral("action")), QStringLiteral("stop"));
            stopped.insert(r.pairs.value(QStringLiteral("token")));
        }
        // The stops travel on separate sockets and may arrive in either order, hence a set. Two
        // stops under the same token would leave a single element and fail.
        QCOMPARE(stopped, (QSet<QString>{token, secondToken}));
        QVERIFY(server->refusedLines().isEmpty());
    }

    // A refusal is reported once and is final: a later accept byte opens no
    // session.
    void refusalIsFinal()
    {
        // A bare listener gives the test control over each byte of the answer and over when it is
        // sent.
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        Client client(peer.serverPort());
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingConnections(), kLong);
        QTcpSocket *socket = peer.nextPendingConnection();
        // TCP may deliver the request in pieces, so the test waits for a complete line before
        // reading it.
        QTRY_VERIFY_WITH_TIMEOUT(socket->canReadLine(), kLong);
        QCOMPARE(QString::fromUtf8(socket->readLine()), QStringLiteral("authenticate?key=%1\n").arg(QM::generateSecretToken()));
        socket->write(QByteArray(1, '\x00'));
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        // The accept byte with one more behind it. A client still willing to open a session would
        // answer with a request line, which the check for waiting bytes below would find.
        socket->write(QByteArray("\x01\x04", 2));
        QTest::qWait(300);
        QCOMPARE(socket->bytesAvailable(), qint64(0));
        QCOMPARE(client.disconnects, 1);
        // The state stays at Authenticating after a refusal. The owner learns of the failure from
        // the disconnected signal, not from the state.
        QCOMPARE(client.provider->connectionState(), int(Level2DataProvider::Authenticating));
        QVERIFY(client.stopAndWait());
    }

    // A server that takes the connection and never answers would leave the
    // books dead for the session: the wait for the accept byte is bounded and
    // ends as a failure the owner replaces.
    void serverThatNeverAnswersFailsTheConnection()
    {
        server->setNeverAnswerAuthentication(true);
        Client client(server->port());
        // Shortened before the start, so that it applies to this connection's only handshake.
        client.provider->setHandshakeTimeout(300);
        client.provider->subscribeSymbol(market->listing(0).symbol, true);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        // The subscription asked for above was held back for a session that never came, so only
        // the authentication reached the server.
        QCOMPARE(commands(server->requestLines()), QStringList{QStringLiteral("authenticate")});
        QCOMPARE(client.provider->connectionState(), int(Level2DataProvider::Authenticating));
        QVERIFY(client.logs.contains(QStringLiteral("Level2DataProvider : No answer to authentication within 300 ms.")));
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), 0, kLong);
        // Twice the handshake timeout: a timer that fired again would raise the count to 2.
        QTest::qWait(600);
        QCOMPARE(client.disconnects, 1);
        QVERIFY(client.stopAndWait());
    }

    void refusedAndClosedByServer()
    {
        server->setRejectAuthentication(true);
        Client client(server->port());
        client.provider->subscribeSymbol(market->listing(0).symbol, true);
        client.start();
        // The refusal is followed closely by the server's close, so this test asks only for at
        // least one report. The exact count is checked in refusalIsFinal(), where the peer stays
        // open.
        QTRY_VERIFY_WITH_TIMEOUT(client.disconnects >= 1, kLong);
        QTest::qWait(100);
        QCOMPARE(commands(server->requestLines()), QStringList{QStringLiteral("authenticate")});
        QVERIFY(client.stopAndWait());
    }

    // Each request on a running session must name its symbol and carry the session's token, and a
    // symbol that would break the line format must be kept back.
    void subscribeAndUnsubscribeCarryTheToken()
    {
        const QString a = market->listing(0).symbol;
        const QString b = market->listing(1).symbol;
        Client client(server->port());
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(hasSession(server->requestLines()), kLong);
        const QString token = sessionTokenIn(server->requestLines());

        client.provider->subscribeSymbol(a, true);
        client.provider->subscribeSymbol(b, true);
        client.provider->subscribeSymbol(a, false);
        // Authenticate and start, then the three requests made above; mid(2) leaves those three.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestLines().size(), 5, kLong);
        const QStringList lines = server->requestLines().mid(2);
        const QList<QPair<QString, QString>> expected{
            {QStringLiteral("subscribe"), a}, {QStringLiteral("subscribe"), b}, {QStringLiteral("unsubscribe"), a}};
        for (int k = 0; k < expected.size(); ++k) {
            const Request r = parse(lines.at(k));
            QCOMPARE(r.command, expected.at(k).first);
            // Comparing the whole set of pairs also catches a parameter too many, which looking up
            // single values would not.
            QCOMPARE(r.pairs, (QHash<QString, QString>{{QStringLiteral("symbol"), expected.at(k).second},
                                                       {QStringLiteral("token"), token}}));
        }
        QVERIFY(server->refusedLines().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions(), QStringList{b}, kLong);

        // A symbol that would start a second request line is not sent; the
        // log names the parameter.
        client.provider->subscribeSymbol(QStringLiteral("X\nlv2_session?action=stop&token=") + token, true);
        // A valid request sent right after the bad one serves as a marker. Requests on one
        // connection arrive in order, so if this one is the sixth line, the bad one did not go out
        // before it.
        client.provider->subscribeSymbol(a, true);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestLines().size(), 6, kLong);
        QTest::qWait(100);
        QCOMPARE(server->requestLines().size(), 6);
        QCOMPARE(parse(server->requestLines().last()).pairs.value(QStringLiteral("symbol")), a);
        QVERIFY(client.logs.join(QLatin1Char('\n')).contains(QStringLiteral("\"symbol\"")));
        QStringList both{a, b};
        // List comparison depends on order, and the symbols are expected back sorted, although a
        // was subscribed again after b.
        both.sort();
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions(), both, kLong);
        QCOMPARE(client.disconnects, 0);
        QString why;
        // The book of a has been subscribed, dropped and subscribed again, and must still match
        // the server's in the end.
        QTRY_VERIFY2_WITH_TIMEOUT(settled(client, both, &why), qPrintable(why), kLong);
        QVERIFY(client.stopAndWait());
    }

    // Subscriptions asked for before the session has started are held and
    // sent, in order and under the session's token, once it has.
    void earlySubscriptionsAreQueued_data()
    {
        QTest::addColumn<bool>("beforeStart");
        QTest::newRow("before the connection starts") << true;
        QTest::newRow("while it connects") << false;
    }

    void earlySubscriptionsAreQueued()
    {
        QFETCH(bool, beforeStart);
        const QString a = market->listing(2).symbol;
        const QString b = market->listing(5).symbol;
        const QString dropped = market->listing(3).symbol;
        Client client(server->port());
        if (!beforeStart)
            client.start();
        client.provider->subscribeSymbol(a, true);
        client.provider->subscribeSymbol(dropped, true);
        client.provider->subscribeSymbol(b, true);
        client.provider->subscribeSymbol(a, true); // once is enough
        // Takes the symbol out of the queue. It must leave no trace on the wire, neither as a
        // subscribe nor as an unsubscribe.
        client.provider->subscribeSymbol(dropped, false);
        if (beforeStart)
            client.start();

        // The five calls come down to a and b: authenticate, start and two subscribes make four
        // lines. The wait that follows gives a surplus request time to show up.
        QTRY_COMPARE_WITH_TIMEOUT(server->requestLines().size(), 4, kLong);
        QTest::qWait(200);
        const QStringList lines = server->requestLines();
        QCOMPARE(commands(lines), (QStringList{QStringLiteral("authenticate"), QStringLiteral("lv2_session"),
                                               QStringLiteral("subscribe"), QStringLiteral("subscribe")}));
        const QString token = sessionTokenIn(lines);
        QCOMPARE(parse(lines.at(2)).pairs, (QHash<QString, QString>{{QStringLiteral("symbol"), a}, {QStringLiteral("token"), token}}));
        QCOMPARE(parse(lines.at(3)).pairs, (QHash<QString, QString>{{QStringLiteral("symbol"), b}, {QStringLiteral("token"), token}}));
        QVERIFY(server->refusedLines().isEmpty());
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(settled(client, {a, b}, &why), qPrintable(why), kLong);
        QVERIFY(client.store.getLevel2Map(idOf(a)));
        QVERIFY(!client.store.getLevel2Map(idOf(dropped)));
        QVERIFY(client.stopAndWait());
    }

    // The case the queue exists for: connected and authenticating, the
    // subscription waits for the accept byte instead of going out without a
    // token.
    void subscriptionBeforeAcceptanceWaitsForTheSession()
    {
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        Client client(peer.serverPort());
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingConnections(), kLong);
        QTcpSocket *socket = peer.nextPendingConnection();
        QTRY_VERIFY_WITH_TIMEOUT(socket->canReadLine(), kLong);
        // Takes the authentication line off the socket, so that any byte available later is
        // something the client sent too early.
        socket->readLine();
        QTRY_VERIFY_WITH_TIMEOUT(client.provider->isConnected(), kLong);
        client.provider->subscribeSymbol(QStringLiteral("AAPL"), true);
        QTest::qWait(300);
        QCOMPARE(socket->bytesAvailable(), qint64(0));

        socket->write(QByteArray(1, '\x01'));
        // Looks at the data without consuming it, because the start and the subscription may
        // arrive in separate pieces and both are read as whole lines below.
        QTRY_VERIFY_WITH_TIMEOUT(socket->bytesAvailable() > 0 && socket->peek(4096).count('\n') >= 2, kLong);
        const Request session = parse(QString::fromUtf8(socket->readLine()).trimmed());
        const Request subscription = parse(QString::fromUtf8(socket->readLine()).trimmed());
        QCOMPARE(session.command, QStringLiteral("lv2_session"));
        QCOMPARE(subscription.command, QStringLiteral("subscribe"));
        QCOMPARE(subscription.pairs.value(QStringLiteral("symbol")), QStringLiteral("AAPL"));
        QCOMPARE(subscription.pairs.value(QStringLiteral("token")), session.pairs.value(QStringLiteral("token")));
        QVERIFY(kSessionToken.match(subscription.pairs.value(QStringLiteral("token"))).hasMatch());
        QVERIFY(client.stopAndWait());
    }

    // Market makers' quotes of both frame types, sides and every special case
    // the server produces, cut at every byte, per frame or many per write:
    // the client ends up with exactly the server's books, for the subscribed
    // listings only.
    void booksFollowTheServer_data()
    {
        // Passed as a plain int, which Qt Test can store in a column without the enum being
        // registered as a meta-type.
        QTest::addColumn<int>("chunking");
        QTest::newRow("split at every byte") << int(LevelTwoServer::Chunking::PerByte);
        QTest::newRow("one frame per write") << int(LevelTwoServer::Chunking::PerFrame);
        QTest::newRow("coalesced") << int(LevelTwoServer::Chunking::Coalesced);
    }

    void booksFollowTheServer()
    {
        QFETCH(int, chunking);
        server->setChunking(LevelTwoServer::Chunking(chunking));
        // Gives the special cases a share of the traffic. The counts checked further down show
        // that they really occurred, so that matching books are not merely the result of ordinary
        // quotes.
        LevelTwoBooks::Mix mix;
        mix.withdraw = 0.05;
        mix.pullSide = 0.06;
        mix.priceZero = 0.05;
        mix.join = 0.06;
        mix.phantom = 0.05;
        mix.unknownType = 0.04;
        mix.nulPadding = 0.05;
        server->setMix(mix);

        const QStringList symbols = symbolsByActivity().mid(0, 3);
        Client client(server->port());
        for (const QString &symbol : symbols)
            client.provider->subscribeSymbol(symbol, true);
        client.start();
        // With all three subscriptions in place first, the market's steps reach the client as
        // updates and not just as part of the books it is first given.
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions().size(), 3, kLong);

        QString why;
        for (int round = 0; round < 12; ++round)
            market->advance(250);
        QTRY_VERIFY2_WITH_TIMEOUT(settled(client, symbols, &why), qPrintable(why), kLong);

        const LevelTwoBooks::Counts counts = server->books().counts();
        // From here on the checks guard against a run that passes because little happened: each
        // kind of frame or change named must have been sent.
        QVERIFY(counts.bothSides > 100);
        QVERIFY(counts.oneSide > 100);
        QVERIFY(counts.other > 0);
        QVERIFY(counts.nulPadded > 0);
        QVERIFY(counts.removals > 0);
        QVERIFY(counts.priceZero > 0);
        QVERIFY(counts.phantoms > 0);
        QVERIFY(client.bids > 0);
        QVERIFY(client.asks > 0);

        QSet<int> subscribedIds;
        for (const QString &symbol : symbols)
            subscribedIds.insert(idOf(symbol).toInt());
        // Equality works both ways: each subscribed listing has delivered a quote, and no other
        // listing has.
        QCOMPARE(client.listings, subscribedIds);
        for (int k = 0; k < market->listingCount(); ++k) {
            if (!symbols.contains(market->listing(k).symbol))
                QVERIFY(!client.store.getLevel2Map(ListingId(market->listing(k).id)));
        }
        QCOMPARE(client.disconnects, 0);
        QVERIFY(client.stopAndWait());
    }

    // A book that has lived through pulled sides, price-0 updates and
    // withdrawals reaches a new subscriber exactly as it stands.
    void lateSubscriberGetsTheBookAsItStands()
    {
        LevelTwoBooks::Mix mix;
        mix.pullSide = 0.15;
        mix.priceZero = 0.15;
        server->setMix(mix);
        const QStringList symbols = symbolsByActivity().mid(0, 4);
        QString why;
        {
            // The block ends the first client before the frame count is taken, so that the frames
            // sent afterwards can be put down to the second.
            Client first(server->port());
            for (const QString &symbol : symbols)
                first.provider->subscribeSymbol(symbol, true);
            first.start();
            QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions().size(), 4, kLong);
            for (int round = 0; round < 8; ++round)
                market->advance(250);
            QTRY_VERIFY2_WITH_TIMEOUT(settled(first, symbols, &why), qPrintable(why), kLong);
            QVERIFY(first.stopAndWait());
        }
        int priceZero = 0, oneSided = 0;
        for (const QString &symbol : symbols) {
            for (const LevelTwoBooks::Entry &e : server->books().book(market->indexOfSymbol(symbol))) {
                // A side with price 0 but a size is a quote that stays in the book; a side with
                // size 0 is no quote. A bid of 300 at 0 against an ask of 100 at 20 adds one here
                // and nothing to oneSided.
                priceZero += (e.bidPrice == 0 && e.bidSize > 0) + (e.askPrice == 0 && e.askSize > 0);
                oneSided += e.bidSize == 0 || e.askSize == 0;
            }
        }
        // Without such entries in the final books the second client would prove nothing about
        // them.
        QVERIFY(priceZero > 0);
        QVERIFY(oneSided > 0);

        // Has to be read before the second client connects, or part of its own frames would be
        // taken off its count.
        const qint64 sentBefore = server->framesSent();
        Client second(server->port());
        for (const QString &symbol : symbols)
            second.provider->subscribeSymbol(symbol, true);
        second.start();
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions().size(), 4, kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(settled(second, symbols, &why, sentBefore), qPrintable(why), kLong);
        QVERIFY(second.stopAndWait());
    }

    // One change at a time, and what the client's book must show for it.
    void bookInvariants_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("market maker withdraws (both sizes 0)") << int(LevelTwoBooks::Action::Withdraw);
        QTest::newRow("market maker joins") << int(LevelTwoBooks::Action::Join);
        QTest::newRow("a side is pulled") << int(LevelTwoBooks::Action::PullSide);
        QTest::newRow("price-0 update of a quoting market maker") << int(LevelTwoBooks::Action::PriceZero);
        QTest::newRow("price-0 quote of an absent market maker") << int(LevelTwoBooks::Action::PhantomPriceZero);
        QTest::newRow("size-0 quote of an absent market maker") << int(LevelTwoBooks::Action::PhantomSizeZero);
        QTest::newRow("a frame of another type") << int(LevelTwoBooks::Action::UnknownType);
        QTest::newRow("the last market maker leaves") << int(LevelTwoBooks::Action::WithdrawAll);
    }

    // Publishes the same kind of change three times, waits for agreement after each, and then
    // checks the book against the market makers present at the start.
    void bookInvariants()
    {
        QFETCH(int, action);
        const auto kind = LevelTwoBooks::Action(action);
        const QString symbol = market->listing(4).symbol;
        const ListingId id = idOf(symbol);
        Client client(server->port());
        client.provider->subscribeSymbol(symbol, true);
        client.start();
        QString why;
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions(), QStringList{symbol}, kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(settled(client, {symbol}, &why), qPrintable(why), kLong);
        const QStringList before = client.store.getLevel2Map(id)->keys();
        // Three withdrawals must leave someone behind: the store returns a null pointer for a book
        // that has emptied, and the size check below would dereference it.
        QVERIFY(before.size() > 3);

        for (int k = 0; k < 3; ++k) {
            QVERIFY(server->publish(symbol, kind));
            QTRY_VERIFY2_WITH_TIMEOUT(settled(client, {symbol}, &why), qPrintable(why), kLong);
            // After everyone has left there is nobody for a second round to withdraw.
            if (kind == LevelTwoBooks::Action::WithdrawAll)
                break;
        }

        // Fetched again after the changes, since the book may be gone by now.
        const Level2Datastore::Book *book = client.store.getLevel2Map(id);
        switch (kind) {
        case LevelTwoBooks::Action::Withdraw:
            // One market maker per round: ten at the start would leave seven.
            QCOMPARE(book->size(), before.size() - 3);
            break;
        case LevelTwoBooks::Action::Join:
            QCOMPARE(book->size(), before.size() + 3);
            break;
        case LevelTwoBooks::Action::PullSide: {
            int zeroSides = 0;
            for (const auto &item : *book)
                zeroSides += (item->bidSize == 0) + (item->askSize == 0);
            // Pulling the only side left takes both sizes to 0, which removes the entry. A smaller
            // book is therefore as good a proof as a zero side.
            QVERIFY(zeroSides > 0 || book->size() < before.size());
            break;
        }
        case LevelTwoBooks::Action::PriceZero: {
            int priceZero = 0;
            for (const auto &item : *book) {
                priceZero += item->bidPrice == 0 && item->bidSize > 0;
                priceZero += item->askPrice == 0 && item->askSize > 0;
            }
            // A price of 0 with a size must be kept as it is, not treated as a withdrawal.
            QVERIFY(priceZero > 0);
            break;
        }
        case LevelTwoBooks::Action::PhantomPriceZero:
        case LevelTwoBooks::Action::PhantomSizeZero:
        case LevelTwoBooks::Action::UnknownType:
            // None of these three may add or remove a market maker. Their quotes concern someone
            // who is not in the book, or come in a frame type that carries none for it.
            QCOMPARE(book->keys(), before);
            break;
        case LevelTwoBooks::Action::WithdrawAll:
            QVERIFY(!book);
            break;
        default:
            break;
        }
        QVERIFY(client.stopAndWait());
    }

    void acceptChunkTrailerIsDropped()
    {
        // A quote that arrives with the accept byte, before the session: it
        // must not reach the book.
        const QString symbol = market->listing(0).symbol;
        // A well-formed frame for the subscribed listing, so that only its early arrival can keep
        // it out of the book.
        LevelTwoWire::Frames trailer;
        LevelTwoWire::appendOneSide(trailer, market->listing(0).id, 1, 1.5f, 100, "FAKE");
        server->setAcceptTrailer(trailer.bytes);
        Client client(server->port());
        client.provider->subscribeSymbol(symbol, true);
        client.start();
        QString why;
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions(), QStringList{symbol}, kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(settled(client, {symbol}, &why), qPrintable(why), kLong);
        // The comparison in settled() would already report the extra entry; this states the point
        // of the test directly.
        QVERIFY(!client.store.getLevel2Map(idOf(symbol))->contains(QStringLiteral("FAKE")));
        QVERIFY(client.stopAndWait());
    }

    void watchdogReportsSilence()
    {
        // The server goes silent and the client's watchdog is set to 200. The wait of 600 after
        // the first report covers three intervals, enough for a watchdog still running to report
        // again.
        server->setSilent(true);
        Client client(server->port(), 200);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        QTest::qWait(600);
        QCOMPARE(client.disconnects, 1); // the watchdog stopped itself
        QVERIFY(client.stopAndWait());
    }

    void keepAlivesFeedTheWatchdog()
    {
        server->setKeepAliveInterval(40);
        Client client(server->port(), 1500);
        client.start();
        QTRY_VERIFY_WITH_TIMEOUT(hasSession(server->requestLines()), kLong);
        // More than twice the watchdog's 1500, so a client that did not count keep-alives as life
        // would have reported a disconnect by now.
        QTest::qWait(4000);
        QCOMPARE(client.disconnects, 0);
        // With no subscription made, keep-alives are the frames that arrive. They count as
        // received although they yield no quote.
        QVERIFY(client.parser->getNumPacketsReceived() > 0);
        QCOMPARE(client.bids + client.asks, 0); // keep-alives carry nothing
        QVERIFY(client.stopAndWait());
    }

    void droppedConnectionReportsDisconnected()
    {
        const QString symbol = market->listing(0).symbol;
        Client client(server->port());
        client.provider->subscribeSymbol(symbol, true);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions(), QStringList{symbol}, kLong);
        server->closeConnections(true);
        QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        QVERIFY(!client.provider->isConnected());
        // Nothing to send on: dropped without notice.
        client.provider->subscribeSymbol(market->listing(1).symbol, true);
        QTest::qWait(200);
        // The one request counted is the subscription made before the drop. The later one was
        // neither sent nor, as the next check shows, reported as another disconnect.
        QCOMPARE(commands(server->requestLines()).count(QStringLiteral("subscribe")), 1);
        QCOMPARE(client.disconnects, 1);
        QVERIFY(client.stopAndWait());
    }

    void tokensNeverLogged()
    {
        // The message log is installed once for the whole run, so lines left by earlier tests have
        // to go first.
        MessageLog::clear();
        Client client(server->port());
        client.provider->subscribeSymbol(market->listing(0).symbol, true);
        client.start();
        QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions().size(), 1, kLong);
        const QString session = sessionTokenIn(server->requestLines());
        // Stopping before the check brings the messages written during shutdown into it as well.
        QVERIFY(client.stopAndWait());
        // An empty log would pass the loops below without testing anything.
        QVERIFY(!client.logs.isEmpty());
        const QString day = QM::generateSecretToken();
        // Covers both ways out: the provider's own log signal and the messages gathered by the
        // global log.
        for (const QString &line : client.logs + MessageLog::messages()) {
            QVERIFY2(!line.contains(day), qPrintable(line));
            QVERIFY2(!line.contains(session), qPrintable(line));
        }
        // The prefix is asked only of the provider's own lines; the global log may hold messages
        // from elsewhere.
        for (const QString &line : client.logs)
            QVERIFY2(line.startsWith(QStringLiteral("Level2DataProvider : ")), qPrintable(line));
    }

    // stop() ends the connection, its decoder and both threads in every
    // state.
    void stopInEveryState_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("before its thread runs") << QStringLiteral("at once");
        QTest::newRow("nothing listening") << QStringLiteral("refused");
        QTest::newRow("authenticating") << QStringLiteral("authenticating");
        QTest::newRow("after a refusal") << QStringLiteral("rejected");
        QTest::newRow("streaming") << QStringLiteral("streaming");
        QTest::newRow("after the peer dropped") << QStringLiteral("dropped");
        QTest::newRow("after the watchdog fired") << QStringLiteral("silent");
    }

    void stopInEveryState()
    {
        QFETCH(QString, when);
        // The server's port serves unless the row needs a peer that is absent or mute.
        quint16 port = server->port();
        QTcpServer other; // refuses (closed again) or accepts and never answers
        if (when == QLatin1String("refused") || when == QLatin1String("authenticating")) {
            // Listening first is how a free port is found. Closing again, for the refused row,
            // leaves a port where nobody answers.
            QVERIFY(other.listen(QHostAddress::LocalHost, 0));
            port = other.serverPort();
            if (when == QLatin1String("refused"))
                other.close();
        }
        if (when == QLatin1String("rejected")) {
            server->setRejectAuthentication(true);
            // The connection stays open after the refusal, so that it is stop() that has to end
            // it.
            server->setCloseOnReject(false);
        }
        if (when == QLatin1String("silent"))
            server->setSilent(true);
        Client client(port, when == QLatin1String("silent") ? 200 : 60000);
        client.provider->subscribeSymbol(market->listing(0).symbol, true);
        client.start();
        if (when == QLatin1String("at once")) {
            // Follows start() without a turn of this thread's event loop in between, so the stop
            // may overtake the start of the connection.
            client.stop();
        } else if (when == QLatin1String("refused") || when == QLatin1String("rejected")
                   || when == QLatin1String("silent")) {
            QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
        } else if (when == QLatin1String("authenticating")) {
            // The system completes the TCP connection for a listening socket even though the test
            // never accepts it, so the client gets as far as authenticating and stays there.
            QTRY_VERIFY_WITH_TIMEOUT(client.provider->isConnected(), kLong);
            QTest::qWait(50);
            QCOMPARE(client.provider->connectionState(), int(Level2DataProvider::Authenticating));
        } else {
            // Shared by the streaming and dropped rows: a subscription known to the server proves
            // that the session is up.
            QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions().size(), 1, kLong);
            if (when == QLatin1String("dropped")) {
                server->closeConnections(false);
                QTRY_VERIFY_WITH_TIMEOUT(!client.provider->isConnected(), kLong);
                QTRY_COMPARE_WITH_TIMEOUT(client.disconnects, 1, kLong);
            }
        }
        // Kept from before the stop, as it differs by row: 0 when streaming, 1 after a drop. The
        // check at the end then shows that stopping adds no report of its own.
        const int disconnects = client.disconnects;
        QVERIFY(client.stopAndWait());
        if (when == QLatin1String("streaming")) {
            // A start and a stop. The token expected below is taken from the start request, so a
            // stop under another token fails.
            QTRY_COMPARE_WITH_TIMEOUT(commands(server->requestLines()).count(QStringLiteral("lv2_session")), 2, kLong);
            const Request stop = parse(server->requestLines().last());
            QCOMPARE(stop.pairs, (QHash<QString, QString>{{QStringLiteral("action"), QStringLiteral("stop")},
                                                          {QStringLiteral("token"), sessionTokenIn(server->requestLines())}}));
            QTRY_COMPARE_WITH_TIMEOUT(server->subscriptions(), QStringList(), kLong);
        }
        // A stopped connection reports nothing more.
        QTest::qWait(300);
        QCOMPARE(client.disconnects, disconnects);
    }
};

// Supplies main() with an event loop but no GUI, which the sockets and queued signals need. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestLevelTwo)
#include "tst_leveltwo.moc"
