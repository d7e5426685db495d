// The chat client and its transport against the local chat server: address
// forms, the room's requests and operations, framing, faults, a silent
// server, lost links, and the bounds the client keeps.

#include "chatfixture.h"

#include "../common/timingbudget.h"
#include "../feeds/logcapture.h"

#include <chatmarkup.h>
#include <chatmessagemodel.h>
#include <chatusermodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <simplelistingfieldenum.h>
#include <tcpclient.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// An upper bound in milliseconds, not a delay: the QTRY macros return as soon as their condition
// holds, so a generous value costs time only when a test is about to fail.
const int kWait = TimingBudget::scaled(10000);

// Makes one frame as both sides send it: the object as indented JSON, then CR LF CR LF as the end
// mark. The mark cannot turn up inside the body, since Qt writes plain LF line ends and escapes
// control characters within strings.
QByteArray frameOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented) + QByteArrayLiteral("\r\n\r\n");
}

// A chat message as the server sends it to a client, with the id as a number and the sender's id
// as text. Whether the client takes it as its own depends on fromId, not on the name.
QJsonObject chatObject(int id, const QString &fromId, const QString &from, const QString &content)
{
    return {{"operation", "chat"}, {"id", id}, {"fromId", fromId}, {"fromName", from}, {"content", content}};
}

// What a client's signals carried, in order.
struct Recorder
{
    // One tag per signal, in order of arrival. The ids, remotes and contents lists grow together,
    // one entry per chat message, so they share an index with each other but not with this list.
    QStringList events;
    QList<int> ids;
    QList<bool> remotes;
    QStringList contents;
    // The size of the list passed with each historyReceived. That is the client's list after the
    // page went in, not what the page added: keepsTheNewestTenThousand sees 10,050 for a page of
    // 50.
    QList<int> historySizes;
    QStringList onlineList;

    // Call it before the client connects when the first events matter. The lambdas hold this
    // object's address and have no context object, so the connections end only with the client:
    // the recorder must stay where it is for as long as the client may emit.
    void attach(ChatClient &client)
    {
        QObject::connect(&client, &ChatClient::messageReceived, [this](int id, QString from, QString content, bool remote) {
            events << QStringLiteral("chat:") + from;
            ids << id;
            remotes << remote;
            contents << content;
        });
        QObject::connect(&client, &ChatClient::onlineListReceived, [this](QStringList users) {
            events << QStringLiteral("online");
            onlineList = users;
        });
        QObject::connect(&client, &ChatClient::newUserJoined,
                         [this](QString user) { events << QStringLiteral("joined:") + user; });
        QObject::connect(&client, &ChatClient::roomLeft, [this](QString user) { events << QStringLiteral("left:") + user; });
        // Only the list's size is read; the reference is not kept. The second argument is expected
        // to be 0, and since QCOMPARE here returns from the lambda alone, a mismatch marks the
        // test failed without stopping it.
        QObject::connect(&client, &ChatClient::historyReceived, [this](QList<ChatMessageItem> &list, unsigned int n) {
            events << QStringLiteral("history");
            historySizes << list.size();
            QCOMPARE(n, 0u);
        });
        QObject::connect(&client, &ChatClient::userRenamed, [this](QString message, QString oldUser, QString newUser) {
            events << QStringLiteral("renamed:%1>%2:%3").arg(oldUser, newUser, message);
        });
    }
};

// A listener that records the bytes a client writes, for the exact form of
// its requests.
class RawPeer : public QObject
{
public:
    // Listens on a free loopback port picked by the system. It serves one connection at a time: a
    // new one replaces socket, while bytes goes on collecting, so a test that makes the client
    // reconnect clears bytes first. Nothing is answered by itself; each reply is written by the
    // test.
    RawPeer()
    {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            socket = server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this] { bytes += socket->readAll(); });
        });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
    // Cuts the received bytes at each CR LF CR LF and returns the pieces without it. A tail whose
    // end mark has not come yet is left out, so "A", mark, "B", mark, "C" gives A and B. Each call
    // scans from the start, so a count taken again later includes what came in between.
    QList<QByteArray> frames() const
    {
        QList<QByteArray> out;
        int start = 0;
        for (int end = bytes.indexOf("\r\n\r\n"); end >= 0; end = bytes.indexOf("\r\n\r\n", start)) {
            out << bytes.mid(start, end - start);
            start = end + 4;
        }
        return out;
    }
    QTcpServer server;
    // Null until the client's connection has been taken, so a test waits for a first frame before
    // it writes here. The object belongs to server and goes with it.
    QTcpSocket *socket = nullptr;
    QByteArray bytes;
};

// Searches the captured log for lines of one severity that contain the given text. init() clears
// the capture before each test function and each data row, so the count is the running test's own.
QStringList linesWith(QtMsgType type, const QString &part)
{
    QStringList found;
    for (const QString &line : LogCapture::texts(type)) {
        if (line.contains(part))
            found << line;
    }
    return found;
}

bool hasLine(QtMsgType type, const QString &part)
{
    return !linesWith(type, part).isEmpty();
}

// A history element from the user whose id is 17.
QJsonObject ownHistoryMessage(int id, const QString &text)
{
    // The user id matches the one joinReadyRoom signs in with, so the client takes the row as its
    // own and may use it to confirm a message it sent. The timestamp is the same for all such
    // rows; only the ids tell their order.
    return {{"id", id}, {"userId", "17"}, {"userName", "Ann"}, {"text", text}, {"timestamp", "2024-06-03T14:00:00.000Z"}};
}

// List the messages newest first, by falling id. The client accepts a history element only if it
// is older than what it already has, as risingHistoryIsReduced shows, so a page in the other order
// would lose all but its first.
QByteArray historyFrame(const QJsonArray &messages)
{
    return frameOf({{"operation", "get_history"}, {"messages", messages}});
}

} // namespace

// A chat server of the test's own, and one tab's chat on a client that
// comes back soon after a cut.
struct OwnRoom
{
    // The first wait is 300 ms and the longest 1000 ms. That leaves a test time to act while the
    // client is away, and still brings the client back well within kWait.
    explicit OwnRoom(MarketDataProvider *provider)
        : tab(&client, provider)
    {
        client.setRetryDelays(300, 1000);
    }

    // The server listening and the tab's chat joined and caught up.
    void open()
    {
        // A failed check in this helper returns from the helper only. The calling test goes on,
        // which is why callers ask QTest::currentTestFailed() right after open() and cut().
        QVERIFY(room.start());
        room.signIn(client);
        tab.open(room.server->address());
        QTRY_VERIFY_WITH_TIMEOUT(client.isRoomReady(), kWait);
    }

    // The server drops the link, and the client has noticed.
    void cut()
    {
        // The server's side closes first; the client learns of it only when its event loop runs.
        // Once this returns, the retry timer is set but cannot fire until the test runs the event
        // loop again, so whatever the test does next happens while the client is away.
        room.server->disconnectClients();
        QTRY_VERIFY_WITH_TIMEOUT(!client.joinedChat(), kWait);
    }

    // The order of these three matters. The tab takes the client's address when it is built, so
    // the client must be declared before it; on the way out the tab goes first, then the client,
    // then the server.
    ChatPeers room;
    ChatClient client;
    ChatTab tab;
};

// Signs Ann in through the raw peer and answers the join and the catch-up
// (one message of her own), until the room is ready.
void joinReadyRoom(RawPeer &raw, ChatClient &client)
{
    // Plays the server's part step by step: the client's join_chat is frame 1, the success answer
    // brings its get_history as frame 2, and a one-message page ends the catch-up. Tests that go
    // on from here expect their own frames from the third on, and number new messages from 11,
    // since 10 is held. Waiting for frame 1 also makes sure raw.socket is set. Callers check
    // currentTestFailed() afterwards.
    client.setInfo(QStringLiteral("Ann"), QStringLiteral("17"), QStringLiteral("tok"));
    client.startConnect(raw.address());
    client.joinChatRoom();
    QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 1, kWait);
    raw.socket->write(frameOf({{"operation", "join_chat"}, {"success", true}}));
    QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 2, kWait);
    raw.socket->write(historyFrame({ownHistoryMessage(10, "held")}));
    QTRY_VERIFY_WITH_TIMEOUT(client.isRoomReady(), kWait);
}

// Most tests share the server in peers and tell their own traffic apart by counting requests
// before and after. Those that cut links in the middle of a chat or need an exact history start a
// server of their own, and those that check exact bytes or script the answers use RawPeer. A few
// hand frames straight to the client with no link at all, which makes the result available as soon
// as the call returns.
class TestChatClient : public QObject
{
    Q_OBJECT

private:
    // The server in here lives through the whole run, and its lists of received requests only
    // grow. Faults set on it last until init() clears them before the next test.
    ChatPeers peers;
    // Made without its start-up and filled by initTestCase with the market's symbols under listing
    // ids from 100 up, so ListingId(100) in the tests below is the first symbol.
    std::unique_ptr<MarketDataProvider> provider;
    // A symbol the crowd's history is certain to mention near its newest end, so that a news chat
    // following it has rows to show from the first page.
    QString crowdSymbol;

    QString address() const { return peers.server->address(); }

    // A client in the room, its first history page in.
    void joinRoom(ChatClient &client, Recorder *recorder = nullptr)
    {
        // Attached before the connection is made, as the server sends its online list right after
        // the join and it would otherwise be missed.
        if (recorder)
            recorder->attach(client);
        // Earlier tests left their requests in the shared server's list, so the wait below looks
        // for one more than there are now.
        const int historyRequests = peers.server->receivedOperations().count(QStringLiteral("get_history"));
        client.startConnect(address());
        client.joinChatRoom();
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), kWait);
        // This ends when the server has read the request for the page, which may still be on its
        // way to the client. A test that needs the page itself waits for the recorder's
        // historySizes.
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->receivedOperations().count(QStringLiteral("get_history")),
                                  historyRequests + 1, kWait);
        QVERIFY(client.joinedChat());
    }

private slots:
    void initTestCase()
    {
        // Installed before the server starts, so that nothing logged from here on escapes the
        // capture.
        LogCapture::install();
        QVERIFY(peers.start());
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        const QStringList symbols = peers.market.symbols();
        for (int i = 0; i < symbols.size(); ++i)
            provider->listingDatastore()->setValues({{SimpleListingFieldEnum::eSymbol, symbols.at(i)}},
                                                    ListingId(100 + i), ListingDatastore::Today);
        // The symbol the crowd's newest history message names.
        const QRegularExpression cashtag(QStringLiteral("\\$([A-Z.]+)"));
        // Walks from the newest message back to the first one with a cashtag. captured(1) is an
        // empty string when nothing matched, which keeps the loop going; the check after it
        // catches both a history without cashtags and a symbol the listings do not know.
        const auto history = peers.server->history();
        for (int i = history.size() - 1; i >= 0 && crowdSymbol.isEmpty(); --i)
            crowdSymbol = cashtag.match(history.at(i).text).captured(1);
        QVERIFY(symbols.contains(crowdSymbol));
    }

    // Runs before each test function and again before each row of a data-driven one.
    void init()
    {
        // The last test's links are gone and what they sent is read: a test
        // that counts the shared server's requests counts only its own.
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->connectionCount(), 0, kWait);
        // Cleared only after the old links are gone, since closing them may still log lines that
        // would count against the new test. Resetting the faults here rather than at the end of
        // each test also covers a test that stopped early on a failed check.
        LogCapture::clear();
        peers.server->setFaults(ChatServer::NoFault);
        peers.server->setIdsAsText(false);
    }

    // --- Addresses -----------------------------------------------------------------------

    void addressForms_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("no port") << "10.1.2.3" << "10.1.2.3" << 8081;
        QTest::newRow("port") << "10.1.2.3:9000" << "10.1.2.3" << 9000;
        QTest::newRow("port not a number") << "10.1.2.3:http" << "10.1.2.3" << 0;
        QTest::newRow("empty port") << "10.1.2.3:" << "10.1.2.3" << 0;
    }

    void addressForms()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        QString parsedHost;
        // Starts at a value no row expects, so a port that was never written shows up as a
        // mismatch.
        int parsedPort = -1;
        ChatClient::splitAddress(address, &parsedHost, &parsedPort);
        QCOMPARE(parsedHost, host);
        QCOMPARE(parsedPort, port);
    }

    // The second row uses the port the shared server really listens on, so its failure can come
    // only from the host being a name. Data functions run after initTestCase, so the server exists
    // by now.
    void connectionFailuresAreLogged_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("port 0") << "127.0.0.1:0";
        QTest::newRow("a name, not a number") << QStringLiteral("localhost:%1").arg(peers.server->port());
    }

    void connectionFailuresAreLogged()
    {
        QFETCH(QString, address);
        ChatClient client;
        // A retry a minute away stays pending while the checks run; a short one could start a
        // second attempt under them.
        client.setRetryDelays(60000, 60000);
        client.startConnect(address);
        QVERIFY(client.hasTransport());
        // The spy can be set after startConnect because the outcome is reported later, from the
        // event loop. The test would time out if a failure were signalled from inside startConnect
        // itself.
        QSignalSpy outcome(client.transport(), &TCPClient::onConnected);
        QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, kWait);
        QCOMPARE(outcome.at(0).at(0).toBool(), false);
        QVERIFY(hasLine(QtCriticalMsg, QStringLiteral("Error: ")));
        QVERIFY(!client.isConnected());
        // A failed first attempt is retried just as a lost link is. stopConnect then takes back
        // the only startConnect, so both the pending retry and the transport must go.
        QVERIFY(client.isRetryPending());
        client.stopConnect();
        QVERIFY(!client.isRetryPending());
        QVERIFY(!client.hasTransport());
    }

    // --- Requests --------------------------------------------------------------------------

    void requestsOnTheWire()
    {
        // Checks the exact requests and their order. Calls made before the link is up are kept and
        // written once it is, in the order made, except a chat message, which is held back until
        // the room is joined and caught up.
        RawPeer raw;
        ChatClient client;
        client.setInfo(QStringLiteral("Ann"), QStringLiteral("17"), QStringLiteral("tok-123"));
        client.requestHistoryData(5); // no transport yet: not sent
        client.startConnect(raw.address());
        // Made while the connection is being made: they go out once it is up.
        client.joinChatRoom();
        // A negative id means the newest page and leaves "from" out of the request; 57 asks for
        // the page before message 57.
        client.requestHistoryData(-1);
        client.requestHistoryData(57);
        client.renameUser(QStringLiteral("Bea"));
        client.heartbeat();
        // Not joined yet: it waits for the room (below).
        QVERIFY(QMetaObject::invokeMethod(&client, "sendChatMessage", Q_ARG(QVariant, QStringLiteral("hi $ABC"))));
        QCOMPARE(client.waitingMessageCount(), 1);
        // The second join counts the room twice, so the first roomClosed only brings the count
        // back to one and the second one leaves.
        client.joinChatRoom();
        client.roomClosed();
        client.roomClosed();
        // Seven frames: join_chat, two get_history, rename, heartbeat, join_room and leave_room.
        // The history request made before startConnect is missing because there was no transport
        // to keep it, and the chat message is still waiting.
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 7, kWait);
        const QList<QByteArray> frames = raw.frames();
        for (const QByteArray &frame : frames) {
            QVERIFY2(frame.startsWith("{\n    \""), frame.constData()); // indented, a member per line
            QVERIFY(!frame.contains('\0'));
        }
        // Reads the peer's frames afresh on each call instead of using the list above, so it also
        // finds the eighth and ninth frames that come later.
        const auto object = [&](int i) { return QJsonDocument::fromJson(raw.frames().at(i)).object(); };
        QCOMPARE(object(0), QJsonObject({{"operation", "join_chat"}, {"room", "HxeYatwmjmQwmp"}, {"userid", "17"},
                                         {"username", "Ann"}, {"token", "tok-123"}}));
        QCOMPARE(object(1), QJsonObject({{"operation", "get_history"}, {"room", "HxeYatwmjmQwmp"}, {"limit", 100}}));
        QCOMPARE(object(2), QJsonObject({{"operation", "get_history"}, {"room", "HxeYatwmjmQwmp"}, {"limit", 100},
                                         {"from", 57}}));
        QVERIFY(object(2).value("from").isDouble());
        QCOMPARE(object(3), QJsonObject({{"operation", "rename"}, {"newUsername", "Bea"}}));
        QCOMPARE(object(4), QJsonObject({{"operation", "heartbeat"}}));
        QCOMPARE(object(5), QJsonObject({{"operation", "join_room"}, {"room", "HxeYatwmjmQwmp"}}));
        // Two joins: the first roomClosed sends nothing, the second leaves.
        QCOMPARE(object(6), QJsonObject({{"operation", "leave_room"}, {"room", "HxeYatwmjmQwmp"}}));

        // The server takes the join; the two older pages asked for come
        // first, then the catch-up's newest page; the chat leaves after it.
        const QByteArray emptyPage = frameOf({{"operation", "get_history"}, {"messages", QJsonArray()}});
        // History answers carry nothing that ties them to a request, so they are matched by order.
        // The two empty pages here answer the two requests made earlier and must not be taken for
        // the answer to the catch-up's own request, which goes out as the eighth frame.
        raw.socket->write(frameOf({{"operation", "join_chat"}, {"success", true}}) + emptyPage + emptyPage);
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 8, kWait);
        QCOMPARE(object(7), QJsonObject({{"operation", "get_history"}, {"room", "HxeYatwmjmQwmp"}, {"limit", 100}}));
        // Gives a chat message sent too early the time to arrive. The count staying at 8 shows
        // that the earlier pages did not end the catch-up.
        QTest::qWait(100);
        QCOMPARE(raw.frames().size(), 8);
        // The answer to the catch-up's request. Being empty, it leaves nothing to go back for, so
        // the room becomes ready and the held message is written.
        raw.socket->write(emptyPage);
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 9, kWait);
        QCOMPARE(object(8), QJsonObject({{"operation", "chat"}, {"content", "hi $ABC"}, {"room", "HxeYatwmjmQwmp"}}));
        QVERIFY(client.isRoomReady());
        QCOMPARE(client.waitingMessageCount(), 0);
        client.stopConnect();
        // No transport: nothing more is written.
        client.heartbeat();
        // Time for a stray write to arrive before the count is compared; without the wait the
        // check would pass even if the heartbeat had been sent.
        QTest::qWait(100);
        QCOMPARE(raw.frames().size(), 9);
    }

    void joinChatWithTheThreeValuesThenJoinRoom()
    {
        ChatClient client;
        Recorder recorder;
        peers.signIn(client);
        // The number of requests so far is the index of the next one, which is this client's join.
        const int before = peers.server->receivedRequests().size();
        joinRoom(client, &recorder);
        QCOMPARE(recorder.events.first(), QStringLiteral("online"));
        QVERIFY(recorder.onlineList.contains(QStringLiteral("Ann")));
        QVERIFY(recorder.onlineList.contains(QStringLiteral("Carol")));
        const QJsonObject join = peers.server->receivedRequests().at(before);
        QCOMPARE(join.value("operation").toString(), QStringLiteral("join_chat"));
        QCOMPARE(join.value("userid").toString(), peers.userId());
        QCOMPARE(join.value("username").toString(), QStringLiteral("Ann"));
        QCOMPARE(join.value("token").toString(), peers.token());
        QTRY_COMPARE_WITH_TIMEOUT(recorder.historySizes.size(), 1, kWait);
        // A full page: the crowd's history is longer than the 100 messages a request asks for.
        QCOMPARE(recorder.historySizes.first(), 100);

        // A second join on a live connection sends join_room rather than another join_chat, and
        // the server answers it with a fresh online list. The room now counts twice, hence the two
        // roomClosed calls at the end.
        client.joinChatRoom();
        QTRY_COMPARE_WITH_TIMEOUT(recorder.events.count(QStringLiteral("online")), 2, kWait);
        QCOMPARE(peers.server->receivedOperations().last(), QStringLiteral("join_room"));
        QCOMPARE(client.roomJoinCount(), 2);
        client.roomClosed();
        client.roomClosed();
        client.stopConnect();
        // The token never reaches the log.
        for (const QString &line : LogCapture::allTexts())
            QVERIFY(!line.contains(peers.token()));
    }

    // An empty token in a row stands for the account's real one. The first row pairs the right
    // user id with a token the server does not know, the second a valid token with an id it was
    // not given to.
    void refusedToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("rightUser");
        QTest::newRow("unknown token") << "not-a-token" << true;
        QTest::newRow("another user's id") << QString() << false;
    }

    void refusedToken()
    {
        QFETCH(QString, token);
        QFETCH(bool, rightUser);
        ChatClient client;
        client.setInfo(QStringLiteral("Mallory"), rightUser ? peers.userId() : QStringLiteral("18"),
                       token.isEmpty() ? peers.token() : token);
        // Expected to hold true, then false. The client counts itself as joined when it asks,
        // before the server has answered, so joinedChat() alone does not prove acceptance;
        // isRoomReady() is the stronger state.
        QList<bool> states;
        connect(&client, &ChatClient::joinedChatChanged, this, [&] { states << client.joinedChat(); });
        client.startConnect(address());
        client.joinChatRoom();
        QTRY_COMPARE_WITH_TIMEOUT(states, QList<bool>({true, false}), kWait);
        QCOMPARE(peers.server->joinedCount(), 0);
        // Refused, but connected: nothing is retried.
        QTest::qWait(200);
        // A refusal is not handled like a lost link: the connection stays up and no retry is set.
        QVERIFY(client.isConnected());
        QVERIFY(!client.isRetryPending());
        client.stopConnect();
    }

    // The switch swaps two forms at once, as serverHistoryForm checks: with ids as texts, message
    // ids are strings and user ids numbers; otherwise it is the other way round. The client must
    // recognise its own messages in both.
    void chatBothWays_data()
    {
        QTest::addColumn<bool>("idsAsText");
        QTest::newRow("ids as numbers") << false;
        QTest::newRow("ids as texts") << true;
    }

    void chatBothWays()
    {
        QFETCH(bool, idsAsText);
        peers.server->setIdsAsText(idsAsText);
        ChatClient ann;
        ChatClient bob;
        Recorder annSaw;
        Recorder bobSaw;
        peers.signIn(ann);
        peers.signIn(bob, QStringLiteral("Bob"));
        // Ann joins first so that she is in the room to be told of Bob's arrival.
        joinRoom(ann, &annSaw);
        joinRoom(bob, &bobSaw);
        QTRY_VERIFY_WITH_TIMEOUT(annSaw.events.contains(QStringLiteral("joined:Bob")), kWait);

        // The text holds both a cashtag and HTML. The cashtag must come out as a link while the
        // HTML is escaped, or a message could put its own markup into the view.
        ann.sendChatMessage(QStringLiteral("buying $abc <img src=x onerror=alert(1)>"));
        QTRY_COMPARE_WITH_TIMEOUT(annSaw.ids.size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(bobSaw.ids.size(), 1, kWait);
        // The server numbers the messages, so both clients must report the id under which it
        // stored this one.
        const int id = peers.server->history().last().id;
        QCOMPARE(annSaw.ids.first(), id);
        QCOMPARE(bobSaw.ids.first(), id);
        // The same account on both: its own message either way.
        QCOMPARE(annSaw.remotes.first(), false);
        const QString shown = annSaw.contents.first();
        QVERIFY(!shown.contains(QStringLiteral("<img")));
        QVERIFY(shown.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
        QVERIFY(shown.contains(QStringLiteral("<a href=\"abc\"><font color=\"#3AACFF\">$abc</font></a>")));
        // The client keeps its messages newest first, so first() is the one that has just arrived.
        QCOMPARE(ann.messages().first().getMessage().toString(), shown);
        QCOMPARE(ann.messages().first().isRemote().toBool(), false);

        // A message from the crowd rather than from this account: it takes the next id and is
        // marked as remote.
        peers.server->post(QStringLiteral("Carol"), QStringLiteral("$XYZ looks heavy"));
        QTRY_COMPARE_WITH_TIMEOUT(annSaw.ids.size(), 2, kWait);
        QCOMPARE(annSaw.ids.at(1), id + 1);
        QCOMPARE(annSaw.remotes.at(1), true);
        QCOMPARE(annSaw.events.last(), QStringLiteral("chat:Carol"));
        QCOMPARE(ann.messages().first().getUserName().toString(), QStringLiteral("Carol"));

        // Leaving before disconnecting lets leave_room be written while there is still a link to
        // carry it.
        bob.roomClosed();
        bob.stopConnect();
        QTRY_VERIFY_WITH_TIMEOUT(annSaw.events.contains(QStringLiteral("left:Bob")), kWait);
        ann.roomClosed();
        ann.stopConnect();
    }

    void historyToItsEnd()
    {
        // A server of its own with a fixed clock, so the history's length does not depend on when
        // the test runs. With more than 250 messages it takes at least three pages.
        ChatPeers small;
        ChatServer::Options options;
        options.historyDays = 1;
        options.messagesPerDay = 180;
        options.now = QDateTime(QDate(2024, 6, 12), QTime(22, 0), Qt::UTC);
        QVERIFY(small.start(options));
        const auto history = small.server->history();
        QVERIFY(history.size() > 250);

        ChatClient client;
        small.signIn(client);
        ChatTab tab(&client, provider.get());
        tab.open(small.server->address());
        // More than 100 rows means the first page is in: its 100 messages and the welcome row.
        QTRY_VERIFY_WITH_TIMEOUT(tab.symbolChat.messages()->rowCount() > 100, kWait);
        int pages = 1;
        // The limit of 20 keeps a client that never finds the end from looping for ever. Each
        // round waits for either new rows or the news that there are none, since the last answer
        // adds no row.
        while (tab.symbolChat.thereIsMoreHistory() && pages < 20) {
            const int rows = tab.symbolChat.messages()->rowCount();
            tab.symbolChat.requestHistory();
            ++pages;
            QTRY_VERIFY_WITH_TIMEOUT(tab.symbolChat.messages()->rowCount() > rows
                                         || !tab.symbolChat.thereIsMoreHistory(),
                                     kWait);
        }
        QVERIFY(!tab.symbolChat.thereIsMoreHistory());
        // The division rounds up to the pages that hold messages, and the extra one is the empty
        // page that marks the end. With 260 messages that is 359 / 100 = 3, plus 1, so 4; a short
        // page does not count as the end.
        QCOMPARE(pages, int((history.size() + 99) / 100) + 1);

        // Every message once, newest first, below the welcome row, with one
        // separator where the day changes.
        QList<int> ids;
        int separators = 0;
        const ChatMessageModel *model = tab.symbolChat.messages();
        for (int row = 1; row < model->rowCount(); ++row) {
            // A separator row carries this marker as its message text. It is counted and skipped,
            // since it stands for no message of the server and would spoil the comparison of ids.
            if (model->index(row).data(ChatMessageModel::MessageRole).toString()
                == QLatin1String("97f977237241632b698c1549968f050e")) {
                ++separators;
                continue;
            }
            ids << model->getDataList().at(row).idValue();
        }
        // The server's history runs oldest first and the view newest first, so the expected ids
        // are taken from its end. Comparing whole lists catches a missing message, a repeated one
        // and a wrong order alike.
        QList<int> expected;
        for (int i = history.size() - 1; i >= 0; --i)
            expected << history.at(i).id;
        QCOMPARE(ids, expected);
        QVERIFY(separators >= 1);
        // The client's own list holds messages only; the welcome row and the separators exist just
        // in the tab's model.
        QCOMPARE(client.messages().size(), history.size());
        QCOMPARE(model->getDataList().last().getTime().toString(),
                 QDateTime::fromMSecsSinceEpoch(history.first().time).toLocalTime().toString("MM/dd/yyyy HH:mm:ss"));
        tab.close();
    }

    void risingHistoryIsReduced()
    {
        // The server now sends its page with rising ids, the reverse of what the client expects.
        peers.server->setFaults(ChatServer::RisingHistoryIds);
        ChatClient client;
        Recorder recorder;
        peers.signIn(client);
        joinRoom(client, &recorder);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.historySizes.size(), 1, kWait);
        // The page came oldest first: only its first element is below
        // everything the list holds.
        QCOMPARE(recorder.historySizes.first(), 1);
        const auto history = peers.server->history();
        // The first element, the oldest of the newest 100, enters an empty list. The next 99 each
        // have a higher id than that one, so none of them is below what is held, and they are left
        // out.
        QCOMPARE(client.messages().first().idValue(), history.at(history.size() - 100).id);
        client.roomClosed();
        client.stopConnect();
    }

    void renameReachesTheRoom()
    {
        ChatClient ann;
        ChatClient bob;
        Recorder bobSaw;
        peers.signIn(ann);
        peers.signIn(bob, QStringLiteral("Bob"));
        ChatTab tab(&ann, provider.get());
        tab.open(address());
        // joinedChat() turns true before the server has answered, so the test also waits for the
        // list of users to be filled.
        QTRY_VERIFY_WITH_TIMEOUT(ann.joinedChat() && tab.symbolChat.getNumberOfUsers() > 0, kWait);
        joinRoom(bob, &bobSaw);
        QTRY_VERIFY_WITH_TIMEOUT(tab.symbolChat.contacts()->match(tab.symbolChat.contacts()->index(0),
                                                                   ChatUserModel::UserNameRole, "Bob", 1,
                                                                   Qt::MatchExactly).size() == 1, kWait);
        // Gives Ann a row under the old name, to show that a rename also changes messages already
        // received.
        bob.sendChatMessage(QStringLiteral("hello from bob"));
        QTRY_COMPARE_WITH_TIMEOUT(ann.messages().first().getUserName().toString(), QStringLiteral("Bob"), kWait);

        bob.renameUser(QStringLiteral("Robert"));
        const QString notice = QStringLiteral("\"Bob\" is now known as \"Robert\".");
        QTRY_VERIFY_WITH_TIMEOUT(bobSaw.events.contains(QStringLiteral("renamed:Bob>Robert:") + notice), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(ann.messages().first().getUserName().toString(), QStringLiteral("Robert"), kWait);
        const ChatMessageModel *model = tab.symbolChat.messages();
        // The notice goes in on top, which moves Bob's message to row 1, now under its new name.
        QCOMPARE(model->index(0).data(ChatMessageModel::MessageRole).toString(), notice);
        QCOMPARE(model->index(0).data(ChatMessageModel::MessageColorRole).toString(), QStringLiteral("orange"));
        QCOMPARE(model->index(1).data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("Robert"));
        QCOMPARE(tab.symbolChat.contacts()->match(tab.symbolChat.contacts()->index(0), ChatUserModel::UserNameRole,
                                                   "Robert", 1, Qt::MatchExactly).size(), 1);
        bob.roomClosed();
        bob.stopConnect();
        tab.close();
    }

    void twoTabsOneClosing()
    {
        // Both tabs share one client. Each startConnect and joinChatRoom is counted, and only the
        // last stopConnect and roomClosed really take the link and the room away.
        ChatClient client;
        peers.signIn(client);
        ChatTab first(&client, provider.get());
        ChatTab second(&client, provider.get());
        first.open(address());
        QTRY_VERIFY_WITH_TIMEOUT(first.symbolChat.messages()->rowCount() > 100, kWait);
        second.open(address());
        // The second opening found a transport in place, so it only raised the two counts.
        QCOMPARE(client.connectionCount(), 2);
        QCOMPARE(client.roomJoinCount(), 2);
        // A tab that opens later asks for the client's rows for its news chat.
        second.newsChat.setListingId(provider->listingDatastore()->getListingId(crowdSymbol));
        // No wait is needed. Choosing a listing makes the news chat ask for the shared rows, and
        // the tab connects itself to the client, has it emit them and disconnects again, all
        // within the one call. Row 0 is not a chat message, so two rows mean at least one was
        // found.
        QVERIFY(second.newsChat.messages()->rowCount() >= 2);
        for (int row = 1; row < second.newsChat.messages()->rowCount(); ++row) {
            const QString text = second.newsChat.messages()->index(row).data(ChatMessageModel::MessageRole).toString();
            QVERIFY2(text == QLatin1String("97f977237241632b698c1549968f050e")
                         || ChatMarkup::mentions(text, crowdSymbol),
                     qPrintable(text));
        }

        const int requestsBefore = peers.server->receivedRequests().size();
        first.close();
        QVERIFY(client.hasTransport());
        peers.server->post(QStringLiteral("dave_g"), QStringLiteral("$%1 still here?").arg(crowdSymbol));
        // Read after the post but before the event loop runs again, so the new message has not
        // reached the client yet and this is still the count without it.
        const int newsRows = second.newsChat.messages()->rowCount();
        QTRY_COMPARE_WITH_TIMEOUT(second.symbolChat.messages()->index(0).data(ChatMessageModel::UserNameRole).toString(),
                                  QStringLiteral("dave_g"), kWait);
        QCOMPARE(second.newsChat.messages()->rowCount(), newsRows + 1);
        // The server keeps one operation per request, so the number of requests also serves as an
        // index into the operations. What follows it was sent after the first tab closed.
        QVERIFY(!peers.server->receivedOperations().mid(requestsBefore).contains(QStringLiteral("leave_room")));

        second.close();
        // The last close brings both counts to zero: the room is left first, then the transport
        // goes.
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->receivedOperations().last(), QStringLiteral("leave_room"), kWait);
        QVERIFY(!client.hasTransport());
        QVERIFY(!client.joinedChat());

        // A chat opened again later starts over on a new connection.
        ChatTab third(&client, provider.get());
        // A client whose counts fell to zero must send the full join_chat again, with its id and
        // token, and not join_room.
        const int joins = peers.server->receivedOperations().count(QStringLiteral("join_chat"));
        third.open(address());
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->receivedOperations().count(QStringLiteral("join_chat")), joins + 1,
                                  kWait);
        QTRY_VERIFY_WITH_TIMEOUT(client.joinedChat() && third.symbolChat.getNumberOfUsers() > 0, kWait);
        third.close();
    }

    // --- Framing -------------------------------------------------------------------------

    void framingFaults_data()
    {
        // Stored as int, since a data column needs a type that Qt's meta-type system knows; the
        // test casts it back.
        QTest::addColumn<int>("fault");
        QTest::newRow("split") << int(ChatServer::SplitFrames);
        QTest::newRow("coalesced") << int(ChatServer::CoalesceFrames);
        QTest::newRow("NUL") << int(ChatServer::NulByte);
        QTest::newRow("bad JSON") << int(ChatServer::InvalidJson);
    }

    void framingFaults()
    {
        QFETCH(int, fault);
        peers.server->setFaults(ChatServer::Faults(fault));
        ChatClient client;
        Recorder recorder;
        peers.signIn(client);
        joinRoom(client, &recorder);
        // The join and the first page pass through the same fault, so their arrival is already
        // part of the check. Waiting here also makes the order of the events below certain.
        QTRY_COMPARE_WITH_TIMEOUT(recorder.historySizes.size(), 1, kWait);
        peers.server->post(QStringLiteral("Carol"), QStringLiteral("one"));
        peers.server->post(QStringLiteral("Carol"), QStringLiteral("two"));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.contents.size(), 2, kWait);
        // Two messages posted back to back must come out as two, whole and in order, whether the
        // stream was split, joined or had something foreign mixed in.
        QCOMPARE(recorder.contents, QStringList({"one", "two"}));
        QCOMPARE(recorder.events.mid(0, 2), QStringList({"online", "history"}));
        QCOMPARE(recorder.historySizes.first(), 100);
        QVERIFY(!recorder.events.contains(QStringLiteral("chat:after-nul")));
        // Compares two booleans, so the warning is required for the bad JSON row and forbidden in
        // the other three.
        QCOMPARE(hasLine(QtWarningMsg, QStringLiteral("not a JSON object")), fault == ChatServer::InvalidJson);
        client.roomClosed();
        client.stopConnect();
    }

    void framesInAnyChunks_data()
    {
        // The last size is larger than the whole stream, so everything arrives in a single call.
        QTest::addColumn<int>("chunk");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("three bytes") << 3;
        QTest::newRow("whole") << 100000;
    }

    void framesInAnyChunks()
    {
        QFETCH(int, chunk);
        ChatClient client;
        Recorder recorder;
        recorder.attach(client);
        // Four whole frames and the start of a fifth. The heartbeat among them must leave no
        // event, and the unfinished chat must give neither an event nor a warning.
        const QByteArray bytes = frameOf(chatObject(7, "4", "bob", "first")) + frameOf({{"operation", "heartbeat"}})
                                 + frameOf({{"operation", "new_room_user"}, {"userName", "eve"}})
                                 + frameOf(chatObject(8, "4", "bob", "second")) + "{\"operation\": \"cha";
        // The bytes go straight into the client without a connection, so the results can be
        // compared at once. mid() shortens the last piece by itself.
        for (int i = 0; i < bytes.size(); i += chunk)
            client.onReceivedData(bytes.mid(i, chunk));
        QCOMPARE(recorder.events, QStringList({"chat:bob", "joined:eve", "chat:bob"}));
        QCOMPARE(recorder.ids, QList<int>({7, 8}));
        // The unfinished object waits for the rest.
        client.onReceivedData("t\", \"id\": 9, \"fromName\": \"x\"}\r\n");
        // Half of the end mark has come and the JSON is already complete, yet the frame must not
        // be read: only the full CR LF CR LF ends it, even when it is split between two chunks.
        QCOMPARE(recorder.ids.size(), 2);
        client.onReceivedData(QByteArray("\r\n", 2));
        QCOMPARE(recorder.ids, QList<int>({7, 8, 9}));
        // Bytes after a NUL in one chunk are dropped.
        client.onReceivedData(frameOf(chatObject(10, "4", "bob", "kept")) + QByteArray(1, '\0')
                              + frameOf(chatObject(11, "4", "bob", "dropped")));
        QCOMPARE(recorder.ids, QList<int>({7, 8, 9, 10}));
        // Well-formed JSON, but an array. A frame must be an object, so this one is reported and
        // skipped.
        client.onReceivedData("[1, 2]\r\n\r\n");
        QVERIFY(hasLine(QtWarningMsg, QStringLiteral("not a JSON object")));
    }

    void unframedMegabyteIsDroppedAndTheLinkMadeAgain()
    {
        ChatClient client;
        client.setRetryDelays(100, 1000);
        peers.signIn(client);
        joinRoom(client);
        const int joins = peers.server->receivedOperations().count(QStringLiteral("join_chat"));
        // Half a mebibyte without an end mark is still accepted as a frame in the making. The
        // second piece takes the total to 1,048,577 bytes, one more than a mebibyte, and the
        // client gives up on the link.
        client.onReceivedData(QByteArray(512 * 1024, 'x'));
        QVERIFY(client.isConnected());
        client.onReceivedData(QByteArray(512 * 1024 + 1, 'y'));
        QVERIFY(hasLine(QtCriticalMsg, QStringLiteral("without a frame delimiter")));
        // The link is dropped inside the call above, so this holds without a wait.
        QVERIFY(!client.joinedChat());
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->receivedOperations().count(QStringLiteral("join_chat")), joins + 1,
                                  kWait);
        QTRY_VERIFY_WITH_TIMEOUT(client.joinedChat(), kWait);
        // The client came back by itself after the 100 ms wait; its rejoin must not be counted as
        // another tab opening the room.
        QCOMPARE(client.roomJoinCount(), 1);
        client.roomClosed();
        client.stopConnect();
    }

    void shortHeartbeat()
    {
        ChatClient client;
        // Short enough for three heartbeats to pass within the test.
        client.setHeartbeatInterval(150);
        peers.signIn(client);
        const int before = peers.server->heartbeatCount();
        joinRoom(client);
        QTRY_VERIFY_WITH_TIMEOUT(peers.server->heartbeatCount() >= before + 3, kWait);
        // A heartbeat from the server is nothing the client answers or shows.
        Recorder recorder;
        // Attached only now, so the join's own events are not in it and an empty list means the
        // heartbeat was ignored.
        recorder.attach(client);
        client.onReceivedData(frameOf({{"operation", "heartbeat"}}));
        QVERIFY(recorder.events.isEmpty());
        client.roomClosed();
        client.stopConnect();
        const int after = peers.server->heartbeatCount();
        // Longer than three intervals of 150 ms, so a timer still running after stopConnect would
        // show in the count.
        QTest::qWait(500);
        QCOMPARE(peers.server->heartbeatCount(), after);
    }

    // --- Silent and lost servers -------------------------------------------------------------

    void silentServerFailsAfterFiveSeconds()
    {
        // The server accepts the connection and then says nothing, so only the client's own limit
        // on the join's answer can end the attempt.
        peers.server->setFaults(ChatServer::SilentAccept);
        ChatClient client;
        // Keeps the failed state in place for the checks at the end, with the retry still a minute
        // away.
        client.setRetryDelays(60000, 60000);
        peers.signIn(client);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        // Measures whether the event loop kept running. Over 5000 ms it ticks up to 100 times; the
        // check below asks for a third of that, about 33 at a factor of 1 and fewer on a slower
        // machine.
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        client.startConnect(address());
        client.joinChatRoom();
        // Nothing waits for the server: a wait would take the whole 5 s.
        QVERIFY(clock.elapsed() < qMin(TimingBudget::scaled(1000), 4000));
        QTRY_VERIFY_WITH_TIMEOUT(client.isConnected(), kWait);
        // Three times the expected 5 seconds, so that a loaded machine does not fail the test. The
        // lower bound is what matters, and it allows 100 ms for timers that fire early.
        QTRY_VERIFY_WITH_TIMEOUT(!client.joinedChat(), TimingBudget::scaled(15000));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 4900, qPrintable(QString::number(elapsed)));
        // The event loop ran all along (a wait would leave it one tick or two).
        QVERIFY2(ticks >= elapsed / 50 / (3 * TimingBudget::factor()), qPrintable(QString::number(ticks)));
        QVERIFY(hasLine(QtCriticalMsg, QStringLiteral("no answer to join_chat within 5000 ms")));
        QVERIFY(!client.isConnected());
        // Unlike a refused token, silence counts as a lost link: the connection is dropped and
        // tried again.
        QVERIFY(client.isRetryPending());
        client.stopConnect();
    }

    void connectTimeoutDoesNotBlock()
    {
        // A listener whose queue is full: the connection is never completed.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname below reads back
        // which.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
        // Plain socket calls are used because the test needs the smallest queue and must never
        // accept from it.
        QCOMPARE(::listen(listener, 0), 0);
        // Used both ways: it gives the room in the structure and receives the length written.
        socklen_t length = sizeof local;
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&local), &length), 0);
        const QString where = QStringLiteral("127.0.0.1:%1").arg(ntohs(local.sin_port));
        QTcpSocket filler;
        filler.connectToHost(QHostAddress::LocalHost, ntohs(local.sin_port));
        // The filler is connected by the system without anyone accepting it, and so takes the
        // place in the queue. Waiting for it makes sure that the client's attempt is the one left
        // hanging.
        QVERIFY(filler.waitForConnected(TimingBudget::scaled(2000)));

        ChatClient client;
        client.setRetryDelays(60000, 60000);
        // Long enough to tell a timeout from a quick refusal, and well below kWait.
        client.setConnectTimeout(1500);
        client.startConnect(where);
        client.joinChatRoom();
        QSignalSpy outcome(client.transport(), &TCPClient::onConnected);
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE_WITH_TIMEOUT(outcome.count(), 1, kWait);
        QCOMPARE(outcome.at(0).at(0).toBool(), false);
        // The clock started a little after the attempt did, and timers may fire early, so 100 ms
        // less than the timeout is accepted.
        QVERIFY(clock.elapsed() >= 1400);
        QVERIFY(hasLine(QtCriticalMsg, QStringLiteral("Error: Socket operation timed out")));
        QVERIFY(!client.joinedChat());
        client.stopConnect();
        ::close(listener);
    }

    void droppedLinkIsRejoined()
    {
        ChatClient client;
        // The first wait is 200 ms. The longest, 1000 ms, is also how long a link must last here
        // before the waits start over.
        client.setRetryDelays(200, 1000);
        Recorder recorder;
        peers.signIn(client);
        joinRoom(client, &recorder);
        client.joinChatRoom(); // a second tab
        // The single join_chat expected after the cut speaks for both tabs; the second join is not
        // sent again as an opening of its own.
        const int joins = peers.server->receivedOperations().count(QStringLiteral("join_chat"));
        peers.server->disconnectClients();
        QTRY_VERIFY_WITH_TIMEOUT(!client.joinedChat(), kWait);
        QVERIFY(client.isRetryPending());
        QTRY_VERIFY_WITH_TIMEOUT(client.joinedChat() && client.isConnected(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->receivedOperations().count(QStringLiteral("join_chat")), joins + 1,
                                  kWait);
        // The count belongs to the tabs, not to the connection, so a cut leaves it alone.
        QCOMPARE(client.roomJoinCount(), 2);
        // The join alone does not start the waits over; a link that stays
        // up (as long as the longest wait) does.
        QCOMPARE(client.nextRetryDelay(), 400);
        // One retry used up the 200 ms wait and doubled the next to 400. After the link has stayed
        // up for a second, the next wait is back at 200.
        QTRY_COMPARE_WITH_TIMEOUT(client.nextRetryDelay(), 200, kWait);
        peers.server->post(QStringLiteral("Carol"), QStringLiteral("welcome back"));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.contents.contains(QStringLiteral("welcome back")), kWait);
        // The rejoin did not count the room again: the second close leaves.
        const int before = peers.server->receivedRequests().size();
        client.roomClosed();
        // Serves as a marker. Requests arrive in the order written, so if the next and only one is
        // this heartbeat, the roomClosed before it sent nothing.
        client.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->receivedRequests().size(), before + 1, kWait);
        QCOMPARE(peers.server->receivedOperations().last(), QStringLiteral("heartbeat"));
        client.roomClosed();
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->receivedOperations().last(), QStringLiteral("leave_room"), kWait);
        client.stopConnect();
    }

    void retriesBackOff()
    {
        // A server of the test's own, since it is destroyed halfway and the shared one must go on
        // running.
        ChatPeers gone;
        QVERIFY(gone.start());
        // Taken now, because the server that knows it will be gone when the client tries again.
        const QString where = gone.server->address();
        ChatClient client;
        client.setRetryDelays(100, 400);
        gone.signIn(client);
        client.startConnect(where);
        client.joinChatRoom();
        QTRY_VERIFY_WITH_TIMEOUT(client.joinedChat() && client.isConnected(), kWait);
        gone.server.reset();
        // Lost, then refused again and again: 100, 200, 400, 400 ms.
        const auto waits = [] {
            QStringList found;
            for (const QString &line : LogCapture::texts(QtWarningMsg)) {
                if (line.startsWith(QLatin1String("ChatClient: connecting again in ")))
                    found << line.mid(32);
            }
            return found;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waits().size() >= 4, kWait);
        QCOMPARE(waits().mid(0, 4), QStringList({"100 ms", "200 ms", "400 ms", "400 ms"}));
        QVERIFY(!client.joinedChat());
        client.stopConnect();
        QVERIFY(!client.isRetryPending());
        const int lines = waits().size();
        // Longer than the longest wait of 400 ms, so a retry that survived stopConnect would have
        // announced another one by now.
        QTest::qWait(600);
        QCOMPARE(waits().size(), lines);
    }

    // A server that takes every join and drops the link at once: each new
    // connection comes after a longer wait, up to the longest, and the room
    // is joined once the server keeps the link.
    void aServerThatDropsEveryJoinGetsLongerWaits()
    {
        // This server answers each join and then closes, so the client does reach the room for a
        // moment each time. Were a successful join enough to start the waits over, they would stay
        // at 50 ms.
        peers.server->setFaults(ChatServer::CloseAfterFrames);
        peers.server->setCloseAfterFrames(1); // the join's answer, then the close
        QElapsedTimer clock;
        QList<qint64> connectedAt;
        // The lambda uses the local clock and list by reference but is tied to the test object,
        // which outlives them, so it is disconnected by hand once the gaps are measured.
        const auto counting = connect(peers.server.get(), &ChatServer::clientConnected, this,
                                      [&] { connectedAt << clock.elapsed(); });
        ChatClient client;
        client.setRetryDelays(50, 400);
        // No link here stays up this long, however slow the machine.
        client.setStableConnectionTime(600000);
        peers.signIn(client);
        clock.start();
        client.startConnect(address());
        client.joinChatRoom();
        // Doubling from 50 ms up to the limit of 400. Five waits lie between six connections,
        // hence the wait for more connections than there are entries here.
        const QList<int> waits{50, 100, 200, 400, 400};
        QTRY_VERIFY_WITH_TIMEOUT(connectedAt.size() > waits.size(), kWait);
        QStringList told;
        for (const QString &line : LogCapture::texts(QtWarningMsg)) {
            if (line.startsWith(QLatin1String("ChatClient: connecting again in ")))
                told << line.mid(32);
        }
        QStringList expected;
        for (int wait : waits)
            expected << QStringLiteral("%1 ms").arg(wait);
        QCOMPARE(told.mid(0, waits.size()), expected);
        // Each connection came no sooner than its wait (timers may fire a
        // little early; nothing bounds how late a loaded machine runs them).
        for (int i = 0; i < waits.size(); ++i) {
            // Gap i lies between connections i + 1 and i + 2, counted from one. It also contains
            // the time the earlier connection lasted, so it can only be longer than the wait; a
            // tenth is allowed for early timers, which makes 45 ms enough for the first.
            const qint64 gap = connectedAt.at(i + 1) - connectedAt.at(i);
            QVERIFY2(gap >= waits.at(i) * 9 / 10, qPrintable(QStringLiteral("connection %1 came %2 ms after the one "
                                                                            "before; the wait was %3 ms")
                                                                 .arg(i + 2)
                                                                 .arg(gap)
                                                                 .arg(waits.at(i))));
        }
        disconnect(counting);
        // From here the server keeps the link, so the retry already under way ends with the room
        // ready.
        peers.server->setFaults(ChatServer::NoFault);
        QTRY_VERIFY_WITH_TIMEOUT(client.isRoomReady(), kWait);
        client.roomClosed();
        client.stopConnect();
    }

    // --- Outages ------------------------------------------------------------------------------

    // The message ids and texts of a chat model's server-numbered rows, top down.
    static QList<QPair<int, QString>> numberedRows(const ChatMessageModel *model, int count)
    {
        // Skips rows with the id -1, which are not numbered by the server, such as notices, and
        // stops once count rows are found. It returns fewer when the model has fewer, so callers
        // that poll it use value(0), which gives an empty pair instead of failing on an empty
        // list.
        QList<QPair<int, QString>> rows;
        for (const ChatMessageItem &item : model->getDataList()) {
            if (rows.size() == count)
                break;
            if (item.idValue() != -1)
                rows.append({item.idValue(), item.getMessage().toString()});
        }
        return rows;
    }

    void messagesPostedWhileAwayAppearInOrder()
    {
        OwnRoom own(provider.get());
        // Set before the room opens, so that the news chat already follows its symbol when the
        // missed messages come in through the symbol chat.
        own.tab.newsChat.setListingId(ListingId(100));
        const QString symbol = own.tab.newsChat.getSymbol();
        QVERIFY(!symbol.isEmpty());
        own.open();
        if (QTest::currentTestFailed())
            return;
        const ChatMessageModel *view = own.tab.symbolChat.messages();
        QTRY_VERIFY_WITH_TIMEOUT(view->rowCount() > 100, kWait);
        // The message that must end up directly below the missed ones, which proves that the
        // catch-up left no gap and repeated nothing.
        const int newestHeld = own.client.messages().first().idValue();

        own.cut();
        if (QTest::currentTestFailed())
            return;
        // More than a page: the catch-up must go back twice.
        const int missed = ChatClient::HISTORY_PAGE_SIZE + 50;
        for (int i = 1; i <= missed; ++i)
            own.room.server->post(QStringLiteral("Carol"), QStringLiteral("$%1 away %2").arg(symbol).arg(i));
        // The event loop has not run since the cut, so the client has not come back yet, and what
        // follows this index belongs to the rejoin and its catch-up.
        const int requestsBefore = own.room.server->receivedRequests().size();

        QTRY_VERIFY_WITH_TIMEOUT(own.client.isRoomReady(), kWait);
        const auto history = own.room.server->history();
        QList<QPair<int, QString>> expected;
        for (int i = history.size() - 1; i >= history.size() - missed; --i)
            expected.append({history.at(i).id, history.at(i).text});
        // The room being ready is the client's state; this waits for the newest missed message to
        // be in the tab's view as well.
        QTRY_COMPARE_WITH_TIMEOUT(numberedRows(view, 1).value(0).first, expected.first().first, kWait);
        // Newest on top, each once, then what was there before.
        const QList<QPair<int, QString>> shown = numberedRows(view, missed + 1);
        QCOMPARE(shown.size(), missed + 1);
        for (int i = 0; i < missed; ++i) {
            QCOMPARE(shown.at(i).first, expected.at(i).first);
            // The space before "away" and the number at the end make the match exact. The top row
            // carries 150, the next 149, down to 1.
            QVERIFY2(shown.at(i).second.endsWith(QStringLiteral(" away %1").arg(missed - i)),
                     qPrintable(shown.at(i).second));
        }
        QCOMPARE(shown.at(missed).first, newestHeld);
        // The news chat follows the same symbol: it got them too, in order.
        const QList<QPair<int, QString>> news = numberedRows(own.tab.newsChat.messages(), missed);
        // Each missed message names the symbol, so the news chat must have received them too,
        // through its link with the symbol chat.
        QCOMPARE(news.size(), missed);
        QCOMPARE(news.first().first, expected.first().first);
        QCOMPARE(news.last().first, expected.last().first);
        QCOMPARE(own.client.messages().first().idValue(), expected.first().first);

        // Two pages after the join, the second before the first one's oldest.
        QList<QJsonObject> pages;
        for (const QJsonObject &request : own.room.server->receivedRequests().mid(requestsBefore)) {
            if (request.value("operation").toString() == QLatin1String("get_history"))
                pages << request;
        }
        QCOMPARE(pages.size(), 2);
        QVERIFY(!pages.at(0).contains("from"));
        // The second request names the oldest id of the first page, at index 99. The server
        // answers with ids below "from", so that message is not sent twice and the next page
        // starts with number 50.
        QCOMPARE(pages.at(1).value("from").toInt(), expected.at(ChatClient::HISTORY_PAGE_SIZE - 1).first);
        own.tab.close();
    }

    void messageSentWhileAwayLeavesOnceAfterTheCatchUp()
    {
        OwnRoom own(provider.get());
        own.open();
        if (QTest::currentTestFailed())
            return;

        own.cut();
        if (QTest::currentTestFailed())
            return;
        own.room.server->post(QStringLiteral("Carol"), QStringLiteral("missed 1"));
        own.room.server->post(QStringLiteral("Carol"), QStringLiteral("missed 2"));
        const int requestsBefore = own.room.server->receivedRequests().size();
        // Sent through the tab, as a user would. With no room to send it to, the client keeps it
        // instead of losing it.
        own.tab.symbolChat.sendChatMessage(QStringLiteral("typed while away"));
        QCOMPARE(own.client.waitingMessageCount(), 1);

        // Shown when the server echoes it, above what was missed.
        const ChatMessageModel *view = own.tab.symbolChat.messages();
        // A typed message is not put into the view on sending. It appears with the server's echo,
        // which gives it its id and its place above the two missed ones.
        QTRY_COMPARE_WITH_TIMEOUT(numberedRows(view, 1).value(0).second, QStringLiteral("typed while away"), kWait);
        const QList<QPair<int, QString>> shown = numberedRows(view, 3);
        QCOMPARE(shown.at(1).second, QStringLiteral("missed 2"));
        QCOMPARE(shown.at(2).second, QStringLiteral("missed 1"));
        QCOMPARE(view->index(0).data(ChatMessageModel::RemoteRole).toBool(), false);
        QCOMPARE(own.client.waitingMessageCount(), 0);

        // On the wire once, after the join and the catch-up's page.
        QStringList operations;
        int copies = 0;
        // Rebuilds the order of requests since the cut: the join, then the catch-up's history,
        // then the message. Sent any earlier, its echo would reach the client before the missed
        // messages, which have lower ids.
        for (const QJsonObject &request : own.room.server->receivedRequests().mid(requestsBefore)) {
            operations << request.value("operation").toString();
            if (request.value("content").toString() == QLatin1String("typed while away"))
                ++copies;
        }
        QCOMPARE(copies, 1);
        const int chatAt = operations.indexOf(QStringLiteral("chat"));
        QVERIFY2(operations.indexOf(QStringLiteral("join_chat")) >= 0, qPrintable(operations.join(',')));
        QVERIFY2(operations.indexOf(QStringLiteral("join_chat")) < operations.indexOf(QStringLiteral("get_history")),
                 qPrintable(operations.join(',')));
        QVERIFY2(operations.lastIndexOf(QStringLiteral("get_history")) < chatAt, qPrintable(operations.join(',')));
        QCOMPARE(own.room.server->history().last().text, QStringLiteral("typed while away"));
        own.tab.close();
    }

    // A server that answers every history request with its newest page:
    // the catch-up asks once more, finds nothing older, and the room is
    // ready with what it has.
    void aServerThatIgnoresFromEndsTheCatchUp()
    {
        OwnRoom own(provider.get());
        own.open();
        if (QTest::currentTestFailed())
            return;

        own.cut();
        if (QTest::currentTestFailed())
            return;
        // Set while the client is away, so that the first page after the rejoin is right and the
        // second repeats it instead of going further back.
        own.room.server->setFaults(ChatServer::IgnoreHistoryFrom);
        // More than a page: the catch-up asks for the one before.
        const int missed = ChatClient::HISTORY_PAGE_SIZE + 50;
        for (int i = 1; i <= missed; ++i)
            own.room.server->post(QStringLiteral("Carol"), QStringLiteral("away %1").arg(i));
        const int requestsBefore = own.room.server->receivedRequests().size();
        own.tab.symbolChat.sendChatMessage(QStringLiteral("typed while away"));
        QCOMPARE(own.client.waitingMessageCount(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(own.client.isRoomReady(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(own.room.server->history().last().text, QStringLiteral("typed while away"), kWait);
        // Time for a further history request or a second copy of the message to show up before
        // they are counted.
        QTest::qWait(200);
        int pages = 0;
        int copies = 0;
        for (const QJsonObject &request : own.room.server->receivedRequests().mid(requestsBefore)) {
            // Adds a comparison's result as 0 or 1, so each sum counts the matching requests.
            pages += request.value("operation").toString() == QLatin1String("get_history");
            copies += request.value("content").toString() == QLatin1String("typed while away");
        }
        // The first page holds 100 of the 150 missed messages, so a second is asked for. It brings
        // nothing older than the first, and the catch-up stops there with a warning instead of
        // asking for the same page for ever.
        QCOMPARE(pages, 2);
        QCOMPARE(copies, 1);
        QCOMPARE(own.client.waitingMessageCount(), 0);
        QVERIFY(hasLine(QtWarningMsg, QStringLiteral("held nothing older")));

        // The message on top, the newest page below it, newest first.
        const QList<QPair<int, QString>> shown =
            numberedRows(own.tab.symbolChat.messages(), ChatClient::HISTORY_PAGE_SIZE + 1);
        // One row more than a page: the typed message, then numbers 150 down to 51. The oldest 50
        // are not among them, since this server never handed them out.
        QCOMPARE(shown.size(), ChatClient::HISTORY_PAGE_SIZE + 1);
        QCOMPARE(shown.at(0).second, QStringLiteral("typed while away"));
        for (int i = 1; i <= ChatClient::HISTORY_PAGE_SIZE; ++i)
            QCOMPARE(shown.at(i).second, QStringLiteral("away %1").arg(missed + 1 - i));
        own.tab.close();
    }

    void aMessageCaughtInACutLeavesOnce_data()
    {
        // In the first row neither message gets through. In the second the server has stored one
        // but its echo is lost, which looks the same to the client until it reads the history.
        QTest::addColumn<bool>("serverTookTheFirst");
        QTest::newRow("both written into a link already dead") << false;
        QTest::newRow("the server took the first, then the link died") << true;
    }

    // Two messages sent at the moment the link dies, before the client has
    // noticed: after the rejoin and its catch-up each is in the room once,
    // in the order typed.
    void aMessageCaughtInACutLeavesOnce()
    {
        QFETCH(bool, serverTookTheFirst);
        OwnRoom own(provider.get());
        own.open();
        if (QTest::currentTestFailed())
            return;
        const int before = own.room.server->history().size();

        // CloseOnChat takes the first message and then closes; disconnectClients closes before
        // anything is written. In both cases the client finds out only when the event loop runs.
        if (serverTookTheFirst)
            own.room.server->setFaults(ChatServer::CloseOnChat);
        else
            own.room.server->disconnectClients();
        QVERIFY(own.client.isRoomReady()); // not noticed yet
        own.tab.symbolChat.sendChatMessage(QStringLiteral("first at the cut"));
        own.tab.symbolChat.sendChatMessage(QStringLiteral("second at the cut"));
        // Zero, because the client still believed in the link and wrote them. From then on they
        // count as unconfirmed, which is what keeps them from being lost.
        QCOMPARE(own.client.waitingMessageCount(), 0); // written, both
        QTRY_VERIFY_WITH_TIMEOUT(!own.client.joinedChat(), kWait);
        // Cleared during the client's 300 ms wait, or the message sent again after the rejoin
        // would cut the link once more.
        own.room.server->setFaults(ChatServer::NoFault);
        QCOMPARE(own.client.unconfirmedMessageCount(), 2);

        // The catch-up decides what happens to each message: one that the history already holds is
        // confirmed by it, and one that is missing there is sent again.
        QTRY_VERIFY_WITH_TIMEOUT(own.client.isRoomReady(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(own.client.unconfirmedMessageCount(), 0, kWait);
        QTest::qWait(200);
        QStringList said;
        for (const ChatServer::Message &message : own.room.server->history().mid(before))
            said << message.text;
        // Once each and in the order typed, whichever of the two the server already had.
        QCOMPARE(said, QStringList({"first at the cut", "second at the cut"}));
        // Shown once each, the newer on top.
        const QList<QPair<int, QString>> shown = numberedRows(own.tab.symbolChat.messages(), 3);
        QCOMPARE(shown.at(0).second, QStringLiteral("second at the cut"));
        QCOMPARE(shown.at(1).second, QStringLiteral("first at the cut"));
        // The third row is the last message from before the cut, so nothing was slipped in between
        // or shown twice.
        QCOMPARE(shown.at(2).first, own.room.server->history().at(before - 1).id);
        own.tab.close();
    }

    void closedWhileAMessageWaitsForItsEchoItLeavesAtTheNextJoin_data()
    {
        // The two cases differ only on the server. The client sees the same thing both times, a
        // message written and a link that ended without an echo.
        QTest::addColumn<int>("fault");
        QTest::newRow("the server dropped it") << int(ChatServer::DropChat);
        QTest::newRow("the server kept it") << int(ChatServer::CloseOnChat);
    }

    // A message written, and the link ends before its echo; the user closes
    // the chat before the client is back. Whether the server kept it or
    // not, it is in the room once after the next join.
    void closedWhileAMessageWaitsForItsEchoItLeavesAtTheNextJoin()
    {
        QFETCH(int, fault);
        ChatPeers room;
        QVERIFY(room.start());
        ChatClient client;
        // A retry in between would settle the message before the chat is closed, and the test
        // would no longer cover the state it is about.
        client.setRetryDelays(60000, 60000); // no way back but the next join
        room.signIn(client);
        client.startConnect(room.server->address());
        client.joinChatRoom();
        QTRY_VERIFY_WITH_TIMEOUT(client.isRoomReady(), kWait);
        const int before = room.server->history().size();

        room.server->setFaults(ChatServer::Faults(fault));
        client.sendChatMessage(QStringLiteral("said as the link ended"));
        QCOMPARE(client.unconfirmedMessageCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!client.joinedChat(), kWait);
        QTest::qWait(300);
        client.roomClosed();
        client.stopConnect();
        // Closing the chat ends the connection but not what is owed to the user: the message stays
        // with the client object and is settled at its next join.
        QCOMPARE(client.unconfirmedMessageCount(), 1);
        QVERIFY(hasLine(QtWarningMsg, QStringLiteral("ChatClient: the chat closed with 1 chat message(s) the server "
                                                     "has not confirmed (0 not sent yet, 1 sent without an echo); "
                                                     "they leave at the room's next join")));
        room.server->setFaults(ChatServer::NoFault);

        Recorder recorder;
        recorder.attach(client);
        client.startConnect(room.server->address());
        client.joinChatRoom();
        QTRY_VERIFY_WITH_TIMEOUT(client.isRoomReady(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(client.unconfirmedMessageCount(), 0, kWait);
        QTest::qWait(200);
        QStringList said;
        // Only what came after the start counts, so a lost message and one stored twice both make
        // this list differ.
        for (const ChatServer::Message &message : room.server->history().mid(before))
            said << message.text;
        QCOMPARE(said, QStringList{QStringLiteral("said as the link ended")});
        // Shown once, on top.
        QCOMPARE(client.messages().first().getMessage().toString(), QStringLiteral("said as the link ended"));
        int shown = 0;
        for (const ChatMessageItem &row : client.messages())
            shown += row.getMessage().toString() == QLatin1String("said as the link ended");
        QCOMPARE(shown, 1);
        client.roomClosed();
        client.stopConnect();
    }

    // The chat ends (the program ends) holding what it could not deliver:
    // the log says how many, of each kind.
    void theChatEndingWithMessagesItHoldsSaysHowMany()
    {
        // Declared outside the block below, so the peer outlives the client; the line being
        // checked is written when the client is destroyed at the end of that block.
        RawPeer raw;
        {
            ChatClient client;
            client.setRetryDelays(60000, 60000);
            joinReadyRoom(raw, client);
            if (QTest::currentTestFailed())
                return;
            client.sendChatMessage(QStringLiteral("never echoed"));
            // The third frame after the join and the history request is the chat message, so it
            // has really been sent and only lacks its echo.
            QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 3, kWait);
            raw.socket->abort();
            QTRY_VERIFY_WITH_TIMEOUT(!client.joinedChat(), kWait);
            // Typed after the link was found dead, so it is held without having been written. The
            // two messages thus give one of each kind in the log line.
            client.sendChatMessage(QStringLiteral("typed while away"));
            QCOMPARE(client.unconfirmedMessageCount(), 1);
            QCOMPARE(client.waitingMessageCount(), 1);
            client.roomClosed();
            client.stopConnect();
        }
        // Closing the chat logged a line of its own before. The search text picks the final one
        // only, and the comparison wants it exactly once.
        QCOMPARE(linesWith(QtWarningMsg, QStringLiteral("ChatClient: the chat ends")),
                 QStringList{QStringLiteral("ChatClient: the chat ends with 2 chat message(s) the server has not "
                                            "confirmed (1 not sent yet, 1 sent without an echo); they are not sent")});
    }

    // The same text sent twice: the one copy the history holds confirms the
    // first only, and the second leaves again.
    void theHistoryConfirmsEachCopyOnce()
    {
        RawPeer raw;
        ChatClient client;
        client.setRetryDelays(100, 100);
        joinReadyRoom(raw, client);
        if (QTest::currentTestFailed())
            return;
        // Two equal texts with another between them, so that matching by text alone has something
        // to get wrong.
        client.sendChatMessage(QStringLiteral("ok"));
        client.sendChatMessage(QStringLiteral("x"));
        client.sendChatMessage(QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 5, kWait);
        QCOMPARE(client.unconfirmedMessageCount(), 3);

        // The server took the first two; the link dies before it answers.
        QTcpSocket *dead = raw.socket;
        // Emptied so that the frames of the next connection count from one. The old socket still
        // exists while its pointer is compared below, so the new one is certain to have a
        // different address.
        raw.bytes.clear();
        dead->abort();
        QTRY_VERIFY_WITH_TIMEOUT(raw.socket != dead && raw.frames().size() == 1, kWait);
        raw.socket->write(frameOf({{"operation", "join_chat"}, {"success", true}}));
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 2, kWait);
        // Newest first: 11 confirms the first "ok" and 12 the "x". 10 was held before the cut and
        // confirms nothing. That leaves the second "ok" without a match, and it alone is sent
        // again as the third frame.
        raw.socket->write(historyFrame({ownHistoryMessage(12, "x"), ownHistoryMessage(11, "ok"),
                                        ownHistoryMessage(10, "held")}));
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 3, kWait);
        QTest::qWait(100);
        QCOMPARE(raw.frames().size(), 3);
        QCOMPARE(QJsonDocument::fromJson(raw.frames().at(2)).object(),
                 QJsonObject({{"operation", "chat"}, {"content", "ok"}, {"room", "HxeYatwmjmQwmp"}}));
        // The copy sent again is waiting for its own echo, which the test does not give.
        QCOMPARE(client.unconfirmedMessageCount(), 1);
        client.stopConnect();
    }

    void waitingMessagesAreBoundedOldestGoingFirst()
    {
        RawPeer raw;
        ChatClient client;
        client.setInfo(QStringLiteral("Ann"), QStringLiteral("17"), QStringLiteral("tok"));
        client.startConnect(raw.address());
        client.joinChatRoom();
        // The join is written but left unanswered, so the room is not ready and each message sent
        // below is held.
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 1, kWait);
        // Each text is this body behind a three-digit number and a space, 4004 characters in all.
        // The number later tells which messages were kept.
        const QString body(4000, QLatin1Char('x'));
        const int sent = 400; // about 1.6 MB
        for (int i = 0; i < sent; ++i)
            client.sendChatMessage(QStringLiteral("%1 ").arg(i, 3, 10, QLatin1Char('0')) + body);
        // The count follows from the size of the held messages, so the test asks only that some
        // were dropped and more than half remain.
        const int kept = client.waitingMessageCount();
        QVERIFY(kept < sent);
        QVERIFY(kept > 200);
        // Told once, when the outage is over.
        const QString dropped = QStringLiteral("chat message(s) were dropped");
        QVERIFY(!hasLine(QtWarningMsg, dropped));
        QTest::qWait(100);
        QCOMPARE(raw.frames().size(), 1); // nothing before the room is joined

        raw.socket->write(frameOf({{"operation", "join_chat"}, {"success", true}}));
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 2, kWait);
        // An empty page ends the catch-up and releases what is held.
        raw.socket->write(frameOf({{"operation", "get_history"}, {"messages", QJsonArray()}}));
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 2 + kept, kWait);
        qint64 bytes = 0;
        const QList<QByteArray> frames = raw.frames();
        for (int i = 0; i < kept; ++i) {
            const QString content = QJsonDocument::fromJson(frames.at(2 + i)).object().value("content").toString();
            // The kept messages are the newest, in the order typed. If 250 were kept, the first to
            // arrive would be number 150 and the last 399.
            QCOMPARE(content.left(3).toInt(), sent - kept + i);
            // frames() leaves out the four bytes of the end mark, so they are added back to
            // compare what was really written with the limit.
            bytes += frames.at(2 + i).size() + 4;
        }
        QVERIFY(bytes <= ChatClient::MAX_OUTBOX_BYTES);
        QCOMPARE(linesWith(QtWarningMsg, dropped),
                 QStringList(QStringLiteral("ChatClient: %1 chat message(s) were dropped, the oldest first: more than %2 "
                                            "bytes waited to be sent or echoed")
                                 .arg(sent - kept)
                                 .arg(ChatClient::MAX_OUTBOX_BYTES)));
        client.stopConnect();
    }

    // --- Bounds ------------------------------------------------------------------------------

    // What a server floods the client with is bounded per message and per
    // name, as a frame is: texts are cut (an ellipsis last), the start kept.
    void serverTextsAreBoundedAsFramesAre()
    {
        ChatClient client;
        client.setInfo(QStringLiteral("Ann"), QStringLiteral("17"), QStringLiteral("tok"));
        Recorder recorder;
        recorder.attach(client);
        // Far longer than a message may be, with a cashtag at the start to show that the kept part
        // is still marked up as usual.
        const QString longText = QStringLiteral("$AAPL ") + QString(56000, QLatin1Char('w'));
        const QString longName = QStringLiteral("n") + QString(60000, QLatin1Char('x'));
        client.processOperation(chatObject(7, "4", longName, longText));
        QCOMPARE(recorder.contents.size(), 1);
        const ChatMessageItem &row = client.messages().first();
        QVERIFY(row.getMessage().toString().size() <= ChatClient::MAX_MESSAGE_MARKUP_CHARS);
        // The text is cut first and marked up afterwards, so a cut can never fall inside a tag.
        // The ellipsis takes the place of the last allowed character.
        QCOMPARE(row.getMessage().toString(),
                 ChatMarkup::messageMarkup(longText.left(ChatClient::MAX_MESSAGE_CHARS - 1) + QChar(0x2026)));
        QCOMPARE(row.getUserName().toString().size(), ChatClient::MAX_USER_NAME_CHARS);
        QVERIFY(row.getUserName().toString().startsWith(QStringLiteral("nxxx")));
        QVERIFY(row.getUserName().toString().endsWith(QChar(0x2026)));

        // A text that is all links stays within its bound, as plain text.
        const QString tags = QStringLiteral("$AB ").repeated(ChatClient::MAX_MESSAGE_CHARS / 4);
        client.processOperation(chatObject(8, "4", QStringLiteral("bob"), tags));
        QVERIFY(client.messages().first().getMessage().toString().size() <= ChatClient::MAX_MESSAGE_MARKUP_CHARS);
        QCOMPARE(client.messages().first().getMessage().toString(), tags.toHtmlEscaped());

        // History rows and the online list as well; a pair stays whole.
        const QString pairs = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(ChatClient::MAX_MESSAGE_CHARS);
        // The id 3 is below the 7 and 8 already held, so the history row is accepted and goes to
        // the bottom, where last() finds it.
        client.processOperation({{"operation", "get_history"},
                                 {"messages", QJsonArray{QJsonObject{{"id", 3},
                                                                     {"userId", "4"},
                                                                     {"userName", longName},
                                                                     {"text", pairs},
                                                                     {"timestamp", "2024-06-03T14:00:00.000Z"}}}}});
        const QString history = client.messages().last().getMessage().toString();
        QVERIFY(history.size() <= ChatClient::MAX_MESSAGE_CHARS);
        // The unit just before the ellipsis: a high surrogate here would be half a character left
        // over from the cut.
        QVERIFY(!history.at(history.size() - 2).isHighSurrogate());
        QCOMPARE(client.messages().last().getUserName().toString().size(), ChatClient::MAX_USER_NAME_CHARS);
        QJsonArray users;
        for (int i = 0; i < 3; ++i)
            users.append(QJsonObject{{"userName", longName}});
        client.processOperation({{"operation", "online_list"}, {"users", users}});
        QCOMPARE(recorder.onlineList.size(), 3);
        for (const QString &name : qAsConst(recorder.onlineList))
            QCOMPARE(name.size(), ChatClient::MAX_USER_NAME_CHARS);
        // Said once, not once per text.
        QCOMPARE(linesWith(QtWarningMsg, QStringLiteral("from the chat server was cut")).size(), 1);
    }

    // The user's own long message: its echo comes back cut, and still
    // confirms it.
    void aLongMessageOfTheUserIsConfirmedByItsCutEcho()
    {
        RawPeer raw;
        ChatClient client;
        joinReadyRoom(raw, client);
        if (QTest::currentTestFailed())
            return;
        // The message leaves at full length, while anything from the server is cut on arrival. The
        // echo therefore differs from what was sent, and the client has to compare it with a text
        // cut in the same way.
        const QString text = QString(ChatClient::MAX_MESSAGE_CHARS + 500, QLatin1Char('y'));
        client.sendChatMessage(text);
        QTRY_COMPARE_WITH_TIMEOUT(raw.frames().size(), 3, kWait);
        QCOMPARE(client.unconfirmedMessageCount(), 1);
        raw.socket->write(frameOf(chatObject(11, "17", "Ann", text)));
        QTRY_COMPARE_WITH_TIMEOUT(client.unconfirmedMessageCount(), 0, kWait);
        client.stopConnect();
    }

    void keepsTheNewestTenThousand()
    {
        ChatClient client;
        // Ids 1 to 10,050 arrive one by one. The list drops its oldest as it grows past the limit,
        // which leaves 10,050 on top and 51 at the bottom.
        for (int id = 1; id <= ChatClient::MAX_MESSAGES + 50; ++id)
            client.processOperation(chatObject(id, "4", "bob", QStringLiteral("m%1").arg(id)));
        QCOMPARE(client.messages().size(), ChatClient::MAX_MESSAGES);
        QCOMPARE(client.messages().first().idValue(), ChatClient::MAX_MESSAGES + 50);
        QCOMPARE(client.messages().last().idValue(), 51);

        // The fifty messages just below the oldest one held, newest first, so the client accepts
        // each of them.
        QJsonArray page;
        for (int id = 50; id > 0; --id)
            page.append(QJsonObject{{"id", id}, {"userId", "4"}, {"userName", "bob"}, {"text", "old"},
                                    {"timestamp", "2024-06-03T14:00:00.000Z"}});
        // Records the size at the moment of the signal: 10,050, before the list is trimmed. The
        // views get the older page although the client itself does not keep it, and its list ends
        // at 51 again.
        int emitted = 0;
        connect(&client, &ChatClient::historyReceived, this,
                [&](QList<ChatMessageItem> &list, unsigned int) { emitted = list.size(); });
        client.processOperation({{"operation", "get_history"}, {"messages", page}});
        // Everyone sees the whole page; trimmed after.
        QCOMPARE(emitted, ChatClient::MAX_MESSAGES + 50);
        QCOMPARE(client.messages().size(), ChatClient::MAX_MESSAGES);
        QCOMPARE(client.messages().last().idValue(), 51);
    }

    // A hostile server floods the room: 20,000 chat messages and 100,000
    // users joining. A tab's views stay within the bounds the client keeps:
    // its message rows (the server rows of the joins among them) and its
    // list of users. They once grew with every frame.
    void aFloodingServerCannotGrowTheViews()
    {
        RawPeer raw;
        ChatClient client;
        // Only wired to the client and never opened: joinReadyRoom makes the connection itself,
        // with the raw peer as the server.
        ChatTab tab(&client, provider.get());
        tab.newsChat.setListingId(ListingId(100));
        joinReadyRoom(raw, client);
        if (QTest::currentTestFailed())
            return;
        const QString symbol = tab.newsChat.getSymbol();
        const int messages = 20000;
        const int joins = 100000;
        QByteArray flood;
        // Ids go on from 11, since the join already brought message 10; the flood uses 11 to
        // 20,010.
        for (int id = 11; id < 11 + messages; ++id)
            flood += frameOf(chatObject(id, "4", "bob", QStringLiteral("$%1 flood %2").arg(symbol).arg(id)));
        // The zero padding makes the names sort in the order they join, so u000000 is the first in
        // either order.
        for (int i = 0; i < joins; ++i)
            flood += frameOf({{"operation", "new_room_user"}, {"userName", QStringLiteral("u%1").arg(i, 6, 10, QLatin1Char('0'))}});
        // A marker with the id 20,011. Frames are handled in order, so once it is on top of the
        // client's list, the whole flood before it has been dealt with.
        flood += frameOf(chatObject(11 + messages, "4", "bob", QStringLiteral("last")));
        raw.socket->write(flood);
        QTRY_VERIFY_WITH_TIMEOUT(!client.messages().isEmpty() && client.messages().first().idValue() == 11 + messages,
                                 TimingBudget::scaled(120000));
        client.stopConnect();

        QCOMPARE(client.messages().size(), ChatClient::MAX_MESSAGES);
        QCOMPARE(tab.symbolChat.messages()->rowCount(), ChatMessageModel::MAX_ROWS);
        QCOMPARE(tab.symbolChat.messages()->index(0).data(ChatMessageModel::MessageRole).toString(),
                 QStringLiteral("last"));
        // The list of users stops growing at its limit, and the first to arrive is still at its
        // top.
        QCOMPARE(tab.symbolChat.contacts()->rowCount(), ChatUserModel::MAX_USERS);
        QCOMPARE(tab.symbolChat.getNumberOfUsers(), ChatUserModel::MAX_USERS);
        QCOMPARE(tab.symbolChat.contacts()->index(0).data(ChatUserModel::UserNameRole).toString(),
                 QStringLiteral("u000000"));
        // The news chat takes the messages that name its symbol: all of them.
        QCOMPARE(tab.newsChat.messages()->rowCount(), ChatMessageModel::MAX_ROWS);
        // The marker names no symbol and so does not reach the news chat, whose top row is the
        // last message of the flood, number 20,010.
        QCOMPARE(tab.newsChat.messages()->index(0).data(ChatMessageModel::MessageRole).toString(),
                 ChatMarkup::messageMarkup(QStringLiteral("$%1 flood %2").arg(symbol).arg(10 + messages)));
        tab.close();
    }

    void historyRowsOfTheClient()
    {
        ChatClient client;
        client.setInfo(QStringLiteral("Ann"), QStringLiteral("17"), QString());
        // The two rows mix the forms on purpose: id and user id as text in one and as number in
        // the other. The numeric user id 17 must still match the text "17" the client was given.
        QJsonArray page{QJsonObject{{"id", "12"}, {"userId", 17}, {"userName", "Ann"}, {"text", "mine $ABC."},
                                    {"timestamp", "2024-06-03T14:05:09.250Z"}},
                        QJsonObject{{"id", 11}, {"userId", "4"}, {"userName", "bob"}, {"text", "see https://x.com."},
                                    {"timestamp", "2024-06-03 14:05:09"}}};
        client.processOperation({{"operation", "get_history"}, {"messages", page}});
        QCOMPARE(client.messages().size(), 2);
        const ChatMessageItem mine = client.messages().at(0);
        QCOMPARE(mine.idValue(), 12);
        QCOMPARE(mine.isRemote().toBool(), false);
        // The view shows local time to the second, so the 250 ms are dropped and the UTC hour is
        // shifted to the machine's zone.
        QCOMPARE(mine.getTime().toString(),
                 QDateTime(QDate(2024, 6, 3), QTime(14, 5, 9, 250), Qt::UTC).toLocalTime().toString("MM/dd/yyyy HH:mm:ss"));
        // The full stop after the symbol belongs to the sentence and stays outside the link.
        QCOMPARE(mine.getMessage().toString(),
                 QStringLiteral("mine <a href=\"ABC\"><font color=\"#3AACFF\">$ABC</font></a>."));
        const ChatMessageItem theirs = client.messages().at(1);
        QCOMPARE(theirs.isRemote().toBool(), true);
        // The second row's timestamp lacks the "T" and the "Z". It is not accepted as a time, and
        // the row is kept with an empty one.
        QCOMPARE(theirs.getTime().toString(), QString());
        QCOMPARE(theirs.color().toString(), QStringLiteral("gray"));
        QCOMPARE(theirs.isServerMessage(), false);
    }

    // --- The server's own forms -----------------------------------------------------------------

    void serverHistoryForm_data()
    {
        QTest::addColumn<bool>("idsAsText");
        QTest::newRow("ids as numbers") << false;
        QTest::newRow("ids as texts") << true;
    }

    void serverHistoryForm()
    {
        QFETCH(bool, idsAsText);
        peers.server->setIdsAsText(idsAsText);
        // A plain socket instead of the client, so the test sees what the server really writes and
        // not the client's reading of it.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, peers.server->port());
        QVERIFY(socket.waitForConnected(kWait));
        QByteArray received;
        connect(&socket, &QTcpSocket::readyRead, this, [&] { received += socket.readAll(); });
        const auto frames = [&] {
            QList<QJsonObject> out;
            // A carriage return occurs only in the end mark, so splitting there leaves the objects
            // and some pieces of white space. Those, and a frame only half received, do not parse
            // as an object and are passed over.
            for (const QByteArray &part : received.split('\r')) {
                const QJsonDocument document = QJsonDocument::fromJson(part.trimmed());
                if (document.isObject())
                    out << document.object();
            }
            return out;
        };
        // Nothing is answered before a join.
        socket.write(frameOf({{"operation", "get_history"}, {"room", "HxeYatwmjmQwmp"}, {"limit", 5}}));
        socket.write(frameOf({{"operation", "join_chat"}, {"room", "HxeYatwmjmQwmp"}, {"userid", peers.userId()},
                              {"username", "Raw"}, {"token", peers.token()}}));
        socket.write(frameOf({{"operation", "get_history"}, {"room", "HxeYatwmjmQwmp"}, {"limit", 5}, {"from", 40}}));
        // Three answers to three requests, but not one each: the history request before the join
        // gets none, and the join gets two, its result and the online list.
        QTRY_COMPARE_WITH_TIMEOUT(frames().size(), 3, kWait);
        const QList<QJsonObject> got = frames();
        QCOMPARE(got.at(0), QJsonObject({{"operation", "join_chat"}, {"success", true}}));
        QCOMPARE(got.at(1).value("operation").toString(), QStringLiteral("online_list"));
        const QJsonArray messages = got.at(2).value("messages").toArray();
        QCOMPARE(messages.size(), 5);
        const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"));
        // With "from" 40 and a limit of 5 the ids must be 39, 38, 37, 36 and 35: the named message
        // itself is left out, and the order is newest first without gaps.
        int previous = 40;
        for (const QJsonValue &value : messages) {
            const QJsonObject message = value.toObject();
            // The forms of the two ids are opposite: when message ids are texts, user ids are
            // numbers, and the other way round.
            QCOMPARE(message.value("id").isString(), idsAsText);
            QCOMPARE(message.value("userId").isDouble(), idsAsText);
            const int id = idsAsText ? message.value("id").toString().toInt() : message.value("id").toInt();
            QCOMPARE(id, previous - 1);
            previous = id;
            QVERIFY(form.match(message.value("timestamp").toString()).hasMatch());
            QVERIFY(!message.value("userName").toString().isEmpty());
        }
    }

    void theCrowdTalksAboutTheMarket()
    {
        const QStringList symbols = peers.market.symbols();
        // The history exists as soon as the server object is made; it does not have to listen.
        const auto history = ChatServer(&peers.market, &peers.account).history();
        QVERIFY(history.size() > 300);
        int cashtags = 0;
        int links = 0;
        const QRegularExpression cashtag(QStringLiteral("\\$([A-Z.]+)"));
        for (const auto &message : history) {
            const auto match = cashtag.match(message.text);
            if (match.hasMatch()) {
                ++cashtags;
                QVERIFY2(symbols.contains(match.captured(1)), qPrintable(message.text));
            }
            if (message.text.contains(QLatin1String("https://")))
                ++links;
            QVERIFY(message.time <= QDateTime::currentMSecsSinceEpoch());
        }
        QVERIFY(cashtags > history.size() / 2);
        QVERIFY(links > 10);
        // Ids must rise strictly, since clients order and page by them. Times may repeat but not
        // run backwards.
        for (int i = 1; i < history.size(); ++i) {
            QVERIFY(history.at(i).id > history.at(i - 1).id);
            QVERIFY(history.at(i).time >= history.at(i - 1).time);
        }
        // Seeded: the same options make the same days.
        ChatServer::Options options;
        // Fixed for both servers, so that two histories made one after the other cannot differ
        // because of the clock.
        options.now = QDateTime(QDate(2024, 6, 12), QTime(20, 0), Qt::UTC);
        ChatServer one(&peers.market, &peers.account, options);
        ChatServer two(&peers.market, &peers.account, options);
        QCOMPARE(one.history().size(), two.history().size());
        QCOMPARE(one.history().last().text, two.history().last().text);

        // Live, the crowd keeps talking.
        ChatClient client;
        Recorder recorder;
        peers.signIn(client);
        joinRoom(client, &recorder);
        // The crowd speaks every 40 ms from here. It is switched off again below because the
        // server is shared, and later tests count on a quiet room.
        peers.server->setLiveInterval(40);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.ids.size() >= 5, kWait);
        peers.server->setLiveInterval(0);
        // None of the crowd's messages comes from the signed-in user, so each one must be marked
        // as remote.
        QVERIFY(recorder.remotes.count(true) == recorder.remotes.size());
        client.roomClosed();
        client.stopConnect();
    }

    void closeAfterFramesIsRetried()
    {
        peers.server->setFaults(ChatServer::CloseAfterFrames);
        // Two frames are the join's answer and the online list, so the link is cut before the
        // history page and the catch-up cannot finish.
        peers.server->setCloseAfterFrames(2);
        ChatClient client;
        // With both values equal the wait does not grow, so three more joins happen quickly.
        client.setRetryDelays(150, 150);
        peers.signIn(client);
        const int joins = peers.server->receivedOperations().count(QStringLiteral("join_chat"));
        client.startConnect(address());
        client.joinChatRoom();
        // Joined, listed, then cut off: each new connection joins again.
        QTRY_VERIFY_WITH_TIMEOUT(peers.server->receivedOperations().count(QStringLiteral("join_chat")) >= joins + 3,
                                 kWait);
        peers.server->setFaults(ChatServer::NoFault);
        QTRY_VERIFY_WITH_TIMEOUT(client.joinedChat() && client.isConnected(), kWait);
        // However many times the client joined again by itself, the room still counts one tab.
        QCOMPARE(client.roomJoinCount(), 1);
        client.roomClosed();
        client.stopConnect();
    }
};

// Runs the tests with an event loop but without a display, so they work on a machine that has
// none. The include after it brings in the generated meta-object code, which a Q_OBJECT class
// defined in a source file needs.
QTEST_GUILESS_MAIN(TestChatClient)
#include "tst_chatclient.moc"
