/*
 * Runs a chat room on a loopback TCP port, exchanging JSON objects that end in a blank line.
 * Incoming bytes pass through onReadyRead() to handleRequest(), which admits a client once the
 * account server knows its token and then serves chat, history and renames. Replies and broadcasts
 * go through send(), enqueue() and drain(), where the chosen faults distort, delay or cut the
 * stream. An invented crowd fills the history at construction and talks on a timer, repeatably for
 * a seed. Clients and crowd share one message list, whose rising ids history paging relies on.
 */
#include "chatserver.h"

#include "accountserver.h"
#include "contentrandom.h"
#include "syntheticmarket.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <numeric>

// Both join_chat and join_room compare the room with this text exactly.
const QString ChatServer::ROOM = QStringLiteral("HxeYatwmjmQwmp");

namespace {

// JSON escapes control characters inside strings and Qt's indented output breaks lines with a bare
// line feed, so this sequence cannot occur within a frame.
const QByteArray DELIMITER = QByteArrayLiteral("\r\n\r\n");
// The pause makes it likely, though not certain, that the receiver sees the pieces in separate
// reads.
constexpr int kSplitDelayMs = 15;
constexpr int kNulDelayMs = 30;
constexpr int kCrowdSymbols = 40;

using ContentRandom::between;
using ContentRandom::hash;
using ContentRandom::unit;

// The position gives the user id, 2001 for the first, so reordering the names changes who owns
// which id.
const char *const kCrowdNames[] = {"tape_reader", "Carol",    "dave_g",     "MomoMike",  "gapfiller", "ivy.trades",
                                   "LevelTwoLarry", "northside", "Priya_K", "scalper99", "ThetaGang", "vwap_vic"};

// What the crowd says; %1 a symbol, %2 a price, %3 another symbol.
const char *const kTemplates[] = {
    "$%1 holding %2 so far, volume looks light",
    "Anyone else in $%1? Broke out of the morning range",
    "$%1 and $%3 moving together today",
    "Filings for $%1 are up: https://www.sec.gov/edgar/search/#/q=%1",
    "Chart on $%1 looks like a cup and handle https://charts.quorvane.com/%1.",
    "Took profits on $%1 at %2, leaving a runner",
    "$%1 gap fill target %2",
    "Watching $%1 for a reclaim of VWAP",
    "Short interest on $%1 keeps climbing, careful with size",
    "Earnings date for $%1? https://www.nasdaq.com/market-activity/stocks/%1/earnings",
    "$%1 bid stacking at %2 on Level 2",
    "lol $%1 again",
    "Good morning all, futures look green",
    "Rotating out of $%3 into $%1",
    "$%1 halted? Tape just stopped",
    "Nice squeeze in $%1, from %2 in ten minutes",
};

// Prices below one keep four decimals: 0.1234 stays as it is, while 12.5 becomes "12.50".
QString priceText(double price)
{
    return QString::number(price, 'f', price < 1.0 ? 4 : 2);
}

} // namespace

// The state of one connection. It is owned through m_clients until the socket disconnects, then
// through m_removed until purgeRemoved() deletes it.
struct ChatServer::Client
{
    // One write to the socket and the pause before the next. Empty bytes are the close marker, so
    // ordinary data must not be queued empty.
    struct Chunk
    {
        QByteArray bytes;
        int delayAfterMs = 0;
    };
    QTcpSocket *socket = nullptr;
    // Input not yet split into requests; between reads it holds at most an unfinished one.
    QByteArray buffer;
    bool authenticated = false; // a token was accepted
    // Separate from authenticated: after leave_room the client may return with join_room and needs
    // no token.
    bool inRoom = false;
    QString userId;
    QString userName;
    // Counts calls of send() that went through, not chunks, so a split frame counts once.
    int framesSent = 0;
    // Set when the close marker is queued; send() drops later frames.
    bool closing = false;
    QList<Chunk> queue;
    // True while a pause is running. Chunks queued meanwhile wait, which keeps the order of the
    // bytes.
    bool draining = false;
    // Frames gathered under CoalesceFrames for a single write.
    QByteArray coalesced;
};

ChatServer::ChatServer(const SyntheticMarket *market, const AccountServer *account, QObject *parent)
    : ChatServer(market, account, Options(), parent)
{
}

// The market and the account server are not owned and are used while clients are served, so they
// must outlive this object. Without a market the crowd falls back to fixed symbols; without an
// account server each join is refused. The crowd has to be built before the history, which draws
// its speakers and symbols from it.
ChatServer::ChatServer(const SyntheticMarket *market, const AccountServer *account, const Options &options,
                       QObject *parent)
    : QObject(parent)
    , m_market(market)
    , m_account(account)
    , m_options(options)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ChatServer::onNewConnection);
    connect(&m_liveTimer, &QTimer::timeout, this, &ChatServer::onLiveTick);
    buildCrowd();
    buildHistory();
    setLiveInterval(m_options.liveIntervalMs);
}

// Aborting the sockets moves their clients to m_removed, so the purge has to come second.
ChatServer::~ChatServer()
{
    disconnectClients();
    purgeRemoved();
}

void ChatServer::purgeRemoved()
{
    qDeleteAll(m_removed);
    m_removed.clear();
}

// Port 0 lets the system choose a free port, which port() reports afterwards.
bool ChatServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 ChatServer::port() const
{
    return m_server->serverPort();
}

QString ChatServer::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port());
}

// Replaces the whole set. Most faults are looked up when they apply and so affect open connections
// too, but SilentAccept is read only when a connection arrives.
void ChatServer::setFaults(Faults faults)
{
    m_faults = faults;
}

// Has an effect only together with the CloseAfterFrames fault. The count runs per client from its
// first frame, so a limit already passed closes the connection after the next one.
void ChatServer::setCloseAfterFrames(int frames)
{
    m_closeAfterFrames = frames;
}

void ChatServer::setIdsAsText(bool idsAsText)
{
    m_idsAsText = idsAsText;
}

// Zero or less silences the crowd. A positive value restarts the timer, so the next tick comes a
// full interval from now.
void ChatServer::setLiveInterval(int milliseconds)
{
    m_options.liveIntervalMs = milliseconds;
    if (milliseconds > 0)
        m_liveTimer.start(milliseconds);
    else
        m_liveTimer.stop();
}

// The messages must come oldest first with rising ids, because handleHistory() walks the list from
// its end. New messages continue after the highest id: 5 and 9 lead to 10, an empty list to 1.
void ChatServer::setHistory(const QVector<Message> &history)
{
    m_history = history;
    m_nextId = 1;
    for (const Message &message : m_history)
        m_nextId = std::max(m_nextId, message.id + 1);
}

QStringList ChatServer::crowd() const
{
    QStringList names;
    for (const CrowdMember &member : m_crowd)
        names << member.name;
    return names;
}

// Lists the crowd members who are present, then the joined clients in order of connection. Names
// are not made unique.
QStringList ChatServer::onlineUsers() const
{
    QStringList names;
    for (const CrowdMember &member : m_crowd) {
        if (member.present)
            names << member.name;
    }
    for (const Client *client : m_clients) {
        if (client->inRoom)
            names << client->userName;
    }
    return names;
}

// Includes heartbeats and requests that were ignored or refused; a request without an operation
// shows up as an empty string.
QStringList ChatServer::receivedOperations() const
{
    QStringList operations;
    for (const QJsonObject &request : m_requests)
        operations << request.value(QStringLiteral("operation")).toString();
    return operations;
}

// Counts connections that have not joined as well, unlike joinedCount().
int ChatServer::connectionCount() const
{
    return m_clients.size();
}

int ChatServer::joinedCount() const
{
    return int(std::count_if(m_clients.cbegin(), m_clients.cend(), [](const Client *c) { return c->inRoom; }));
}

void ChatServer::disconnectClients()
{
    // Each abort() changes m_clients through removeClient(), so the loop runs over a copy. The
    // removed clients stay allocated until the purge, which keeps the copied pointers valid.
    const QList<Client *> clients = m_clients;
    for (Client *client : clients)
        client->socket->abort();
    // abort() reports the disconnection, which removes the client; a socket
    // that never connected fully is removed here.
    for (Client *client : m_clients)
        client->socket->deleteLater();
    qDeleteAll(m_clients);
    m_clients.clear();
}

QByteArray ChatServer::frame(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented) + DELIMITER;
}

// The C locale keeps the digits independent of the user's settings. Zero gives
// 1970-01-01T00:00:00.000Z.
QString ChatServer::timestamp(qint64 msecsSinceEpoch)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC),
                                 QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

// --- Connections ----------------------------------------------------------------

void ChatServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the loop takes them until none is
    // left.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *client = new Client;
        client->socket = socket;
        // The server owns a pending socket at first; as a child of this object it no longer
        // depends on the server's lifetime.
        socket->setParent(this);
        m_clients.append(client);
        if (!m_faults.testFlag(SilentAccept))
            connect(socket, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, client] { removeClient(client); });
        emit clientConnected();
    }
}

void ChatServer::removeClient(Client *client)
{
    // Only the first call for a client finds it in the list, so its departure is announced once.
    if (!m_clients.removeOne(client))
        return;
    if (client->inRoom) {
        client->inRoom = false;
        sendToRoom({{QStringLiteral("operation"), QStringLiteral("user_have_left_room")},
                    {QStringLiteral("userName"), client->userName}});
    }
    // Cuts the connections whose lambdas hold the client pointer, so none of them can run after
    // the client is deleted.
    client->socket->disconnect(this);
    client->socket->deleteLater();
    // The socket may report its end from inside a write to it, while a
    // handler still uses the client.
    if (m_removed.isEmpty())
        QTimer::singleShot(0, this, [this] { purgeRemoved(); });
    // The first client added schedules the purge, and others added before it runs are deleted
    // along with it.
    m_removed.append(client);
    emit clientDisconnected();
}

// Collects bytes and handles each complete request among them. TCP keeps no message boundaries: a
// read may bring one and a half requests, of which the first is handled and the half waits in the
// buffer.
void ChatServer::onReadyRead(Client *client)
{
    client->buffer += client->socket->readAll();
    int start = 0;
    for (;;) {
        const int end = client->buffer.indexOf(DELIMITER, start);
        if (end < 0)
            break;
        const QByteArray bytes = client->buffer.mid(start, end - start);
        start = end + DELIMITER.size();
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        if (!document.isObject()) {
            qWarning("ChatServer: dropped a request that is not a JSON object (%d bytes)", int(bytes.size()));
            continue;
        }
        handleRequest(client, document.object());
        // The request may have ended the connection, for example through DropChat. The rest of the
        // buffer is then left unhandled.
        if (!m_clients.contains(client))
            return;
    }
    client->buffer.remove(0, start);
    // Only the unfinished remainder is measured, so several complete requests in one read may
    // exceed the limit together.
    if (client->buffer.size() > MAX_FRAME_BYTES) {
        qWarning("ChatServer: a client sent more than %d bytes without a delimiter; closing it", MAX_FRAME_BYTES);
        client->socket->abort();
    }
}

// Records each request before judging it, so receivedOperations() shows refused ones too.
// Heartbeats and join_chat are accepted from anyone; the other operations need an earlier accepted
// join_chat. An unknown operation gets no answer.
void ChatServer::handleRequest(Client *client, const QJsonObject &request)
{
    m_requests.append(request);
    const QString operation = request.value(QStringLiteral("operation")).toString();
    emit requestReceived(operation);
    if (operation == QLatin1String("heartbeat")) {
        ++m_heartbeats;
        return;
    }
    if (operation == QLatin1String("join_chat")) {
        handleJoinChat(client, request);
        return;
    }
    if (!client->authenticated) {
        qWarning("ChatServer: \"%s\" from a connection that has not joined; ignored", qPrintable(operation));
        return;
    }
    if (operation == QLatin1String("join_room")) {
        if (request.value(QStringLiteral("room")).toString() != ROOM)
            return;
        // A client that had left enters again and is announced; one already in the room only gets
        // a fresh user list.
        if (!client->inRoom) {
            enterRoom(client);
            return;
        }
        QJsonArray users;
        for (const QString &name : onlineUsers())
            users.append(QJsonObject{{QStringLiteral("userName"), name}});
        send(client, {{QStringLiteral("operation"), QStringLiteral("online_list")}, {QStringLiteral("users"), users}});
    } else if (operation == QLatin1String("chat")) {
        if (!client->inRoom)
            return;
        // The connection drops before the message is stored, so neither the room nor the history
        // ever shows it.
        if (m_faults.testFlag(DropChat)) {
            client->socket->abort();
            return;
        }
        const QString content = request.value(QStringLiteral("content")).toString();
        // The trimmed text is only used for the test; an accepted message keeps its outer spaces.
        // The length counts UTF-16 units, so an emoji outside the basic plane takes two.
        if (content.trimmed().isEmpty() || content.size() > MAX_MESSAGE_LENGTH) {
            qWarning("ChatServer: refused a message of %d characters", int(content.size()));
            return;
        }
        const Message message =
            appendMessage(client->userId, client->userName, content, QDateTime::currentMSecsSinceEpoch());
        // Here the message is stored and the others see it, but the sender loses the connection
        // without its echo. Only the history can tell it that the message went through.
        if (m_faults.testFlag(CloseOnChat)) {
            sendToRoom(chatObject(message), client);
            client->socket->abort();
            return;
        }
        // The sender gets its own message back too, and learns its id that way.
        sendToRoom(chatObject(message));
    } else if (operation == QLatin1String("get_history")) {
        handleHistory(client, request);
    } else if (operation == QLatin1String("rename")) {
        handleRename(client, request);
    } else if (operation == QLatin1String("leave_room")) {
        if (client->inRoom)
            leaveRoom(client, true);
    }
}

// Checks room, name, token and user id, answers with success true or false, and enters the room on
// success. A refusal changes nothing else: the connection stays open, and a client already in the
// room stays there under its old name.
void ChatServer::handleJoinChat(Client *client, const QJsonObject &request)
{
    const QString token = request.value(QStringLiteral("token")).toString();
    const QJsonValue userIdValue = request.value(QStringLiteral("userid"));
    // The id may come as a number or as text; 42 and "42" both become the text "42" for the
    // comparison below.
    const QString userId =
        userIdValue.isDouble() ? QString::number(qint64(userIdValue.toDouble())) : userIdValue.toString();
    const QString userName = request.value(QStringLiteral("username")).toString().trimmed();
    bool accepted = false;
    if (m_account && request.value(QStringLiteral("room")).toString() == ROOM && !userName.isEmpty()
        && userName.size() <= MAX_NAME_LENGTH) {
        const auto account = m_account->accountForToken(token.toStdString());
        accepted = account && QString::number(account->id) == userId;
    }
    send(client, {{QStringLiteral("operation"), QStringLiteral("join_chat")}, {QStringLiteral("success"), accepted}});
    if (!accepted) {
        qWarning("ChatServer: refused a join (token or user id not known to the account server)");
        return;
    }
    // A repeated join leaves first, while userName still holds the old name, so the others see the
    // right person go. The client itself gets no notice of leaving.
    if (client->inRoom)
        leaveRoom(client, false);
    client->authenticated = true;
    client->userId = userId;
    client->userName = userName;
    enterRoom(client);
}

void ChatServer::enterRoom(Client *client)
{
    // Set before the list is built, so that the newcomer finds its own name in it. The others get
    // only the announcement.
    client->inRoom = true;
    QJsonArray users;
    for (const QString &name : onlineUsers())
        users.append(QJsonObject{{QStringLiteral("userName"), name}});
    send(client, {{QStringLiteral("operation"), QStringLiteral("online_list")}, {QStringLiteral("users"), users}});
    sendToRoom({{QStringLiteral("operation"), QStringLiteral("new_room_user")},
                {QStringLiteral("userName"), client->userName}},
               client);
}

void ChatServer::leaveRoom(Client *client, bool notifyLeaver)
{
    // Cleared first, so the broadcast below passes over the leaver. The client stays
    // authenticated.
    client->inRoom = false;
    if (notifyLeaver)
        send(client, {{QStringLiteral("operation"), QStringLiteral("you_have_left_room")}});
    sendToRoom({{QStringLiteral("operation"), QStringLiteral("user_have_left_room")},
                {QStringLiteral("userName"), client->userName}});
}

// Sends one page of messages, newest first. The from id is exclusive, so a client passes the
// lowest id it has to get the page before it: with ids 1 to 5 and a limit of 2 it receives 5 and
// 4, then from 4 brings 3 and 2. Being in the room is not required.
void ChatServer::handleHistory(Client *client, const QJsonObject &request)
{
    const QJsonValue fromValue = request.value(QStringLiteral("from"));
    const bool hasFrom = !fromValue.isUndefined() && !fromValue.isNull();
    // Text that is not a number counts as 0, which no id from 1 up lies below, so the page comes
    // back empty.
    const int from = fromValue.isDouble() ? fromValue.toInt() : fromValue.toString().toInt();
    int limit = request.value(QStringLiteral("limit")).toInt(100);
    // A missing or non-numeric limit asks for 100; zero and negative ones become 1.
    limit = std::clamp(limit, 1, MAX_HISTORY_PAGE);

    QJsonArray messages;
    for (int i = m_history.size() - 1; i >= 0 && messages.size() < limit; --i) {
        const Message &message = m_history.at(i);
        // Under IgnoreHistoryFrom the filter is off, and each request gets the newest page again.
        if (hasFrom && message.id >= from && !m_faults.testFlag(IgnoreHistoryFrom))
            continue;
        messages.append(QJsonObject{{QStringLiteral("id"), idValue(message.id)},
                                    {QStringLiteral("userId"), userIdValue(message.userId)},
                                    {QStringLiteral("userName"), message.userName},
                                    {QStringLiteral("text"), message.text},
                                    {QStringLiteral("timestamp"), timestamp(message.time)}});
    }
    // The same messages as without the fault, only turned around to oldest first.
    if (m_faults.testFlag(RisingHistoryIds)) {
        QJsonArray rising;
        for (int i = messages.size() - 1; i >= 0; --i)
            rising.append(messages.at(i));
        messages = rising;
    }
    send(client, {{QStringLiteral("operation"), QStringLiteral("get_history")}, {QStringLiteral("messages"), messages}});
}

// A blank, overlong or unchanged name is ignored without an answer. Stored messages keep the name
// they were written under.
void ChatServer::handleRename(Client *client, const QJsonObject &request)
{
    const QString newName = request.value(QStringLiteral("newUsername")).toString().trimmed();
    if (newName.isEmpty() || newName.size() > MAX_NAME_LENGTH || newName == client->userName)
        return;
    const QString oldName = client->userName;
    client->userName = newName;
    if (!client->inRoom)
        return;
    // The renamed client gets this too, as its confirmation. The two-argument arg() fills both
    // places in one pass, so a "%2" inside the old name is left alone.
    sendToRoom({{QStringLiteral("operation"), QStringLiteral("username_changed")},
                {QStringLiteral("userName"), newName},
                {QStringLiteral("oldUsername"), oldName},
                {QStringLiteral("content"), QStringLiteral("\"%1\" is now known as \"%2\".").arg(oldName, newName)}});
}

// --- Sending ----------------------------------------------------------------------

QJsonValue ChatServer::idValue(int id) const
{
    return m_idsAsText ? QJsonValue(QString::number(id)) : QJsonValue(id);
}

QJsonValue ChatServer::userIdValue(const QString &userId) const
{
    // The opposite of idValue(): user ids are normally text and become numbers when message ids
    // become text, so the switch swaps both types at once.
    return m_idsAsText ? QJsonValue(userId.toLongLong()) : QJsonValue(userId);
}

QJsonObject ChatServer::chatObject(const Message &message) const
{
    return {{QStringLiteral("operation"), QStringLiteral("chat")},
            {QStringLiteral("id"), idValue(message.id)},
            {QStringLiteral("fromId"), userIdValue(message.userId)},
            {QStringLiteral("fromName"), message.userName},
            {QStringLiteral("content"), message.text}};
}

// Gives out the next id and adds at the end, which keeps ids rising along the list.
ChatServer::Message ChatServer::appendMessage(const QString &userId, const QString &userName, const QString &text,
                                              qint64 time)
{
    Message message{m_nextId++, userId, userName, text, time};
    m_history.append(message);
    return message;
}

void ChatServer::sendToRoom(const QJsonObject &object, const Client *except)
{
    // A write may reveal a lost connection and remove its client from m_clients during the loop,
    // hence the copy. removeClient() also clears inRoom, so such a client is skipped from then on.
    const QList<Client *> clients = m_clients;
    for (Client *client : clients) {
        if (client->inRoom && client != except)
            send(client, object);
    }
}

void ChatServer::send(Client *client, const QJsonObject &object)
{
    if (client->closing)
        return;
    const QByteArray bytes = frame(object);
    // The broken object goes ahead of the real frame with a delimiter of its own, so a receiver
    // that drops it can still read the next.
    if (m_faults.testFlag(InvalidJson))
        enqueue(client, QByteArrayLiteral("{\"operation\": \"chat\", \"content\": ") + DELIMITER, 0);
    if (m_faults.testFlag(SplitFrames)) {
        // The last piece is the final two bytes, so the delimiter itself is torn apart: a frame of
        // 300 bytes goes out as 100, 198 and 2.
        const int cut = bytes.size() / 3;
        enqueue(client, bytes.left(cut), kSplitDelayMs);
        enqueue(client, bytes.mid(cut, bytes.size() - 2 - cut), kSplitDelayMs);
        enqueue(client, bytes.right(2), 0);
    } else if (m_faults.testFlag(NulByte)) {
        // A complete, valid frame placed behind a NUL in the same write. It shows up only in a
        // receiver that reads on past the NUL. SplitFrames takes precedence over this fault.
        const QByteArray bogus =
            frame({{QStringLiteral("operation"), QStringLiteral("chat")}, {QStringLiteral("id"), 999999},
                   {QStringLiteral("fromId"), QStringLiteral("0")}, {QStringLiteral("fromName"), QStringLiteral("after-nul")},
                   {QStringLiteral("content"), QStringLiteral("never seen")}});
        enqueue(client, bytes + QByteArray(1, '\0') + bogus, kNulDelayMs);
    } else {
        enqueue(client, bytes, 0);
    }
    ++client->framesSent;
    if (m_faults.testFlag(CloseAfterFrames) && client->framesSent >= m_closeAfterFrames) {
        client->closing = true;
        enqueue(client, QByteArray(), 0); // the close marker
    }
}

// Queues bytes for writing. Under CoalesceFrames they are gathered instead and the delay is
// dropped, so the pieces of a split frame end up together again.
void ChatServer::enqueue(Client *client, const QByteArray &bytes, int delayAfterMs)
{
    if (m_faults.testFlag(CoalesceFrames) && !bytes.isEmpty()) {
        const bool first = client->coalesced.isEmpty();
        client->coalesced += bytes;
        if (first) {
            // The timer fires once control returns to the event loop, so frames sent while
            // handling one request leave in one write. The client may have gone by then, so the
            // list is checked before it is used.
            QTimer::singleShot(0, this, [this, client] {
                if (!m_clients.contains(client))
                    return;
                client->queue.append({client->coalesced, 0});
                client->coalesced.clear();
                drain(client);
            });
        }
        return;
    }
    // Gathered bytes go ahead of this chunk, so the close marker cannot overtake frames sent
    // before it.
    if (!client->coalesced.isEmpty()) {
        client->queue.append({client->coalesced, 0});
        client->coalesced.clear();
    }
    client->queue.append({bytes, delayAfterMs});
    drain(client);
}

// Writes queued chunks until the queue is empty or a chunk asks for a pause; the timer then
// resumes here.
void ChatServer::drain(Client *client)
{
    while (!client->draining && !client->queue.isEmpty()) {
        const Client::Chunk chunk = client->queue.takeFirst();
        // The close marker. disconnectFromHost() still sends what the socket has buffered, unlike
        // abort(), so earlier frames are not cut off.
        if (chunk.bytes.isEmpty()) {
            client->socket->flush();
            client->socket->disconnectFromHost();
            return;
        }
        client->socket->write(chunk.bytes);
        client->socket->flush();
        if (chunk.delayAfterMs > 0) {
            // Ends the loop and makes other calls return at once, until the timer clears it.
            client->draining = true;
            QTimer::singleShot(chunk.delayAfterMs, this, [this, client] {
                if (!m_clients.contains(client))
                    return;
                client->draining = false;
                drain(client);
            });
        }
    }
}

// --- The crowd ----------------------------------------------------------------------

void ChatServer::buildCrowd()
{
    // The whole crowd starts out present.
    for (int i = 0; i < int(std::size(kCrowdNames)); ++i)
        m_crowd.append({QString::number(2001 + i), QString::fromLatin1(kCrowdNames[i]), true});
    if (!m_market || m_market->listingCount() == 0) {
        m_symbols = QStringList{QStringLiteral("AAPL"), QStringLiteral("MSFT"), QStringLiteral("TSLA")};
        return;
    }
    QVector<int> order(m_market->listingCount());
    std::iota(order.begin(), order.end(), 0);
    // Most active listings first. The stable sort keeps equal ones in listing order, so the choice
    // of symbols is repeatable.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return m_market->listing(a).activity > m_market->listing(b).activity;
    });
    // The crowd names listings the way the chat links them: a cashtag is a
    // dollar sign and up to five letters, so an index ("$SPX") or a class
    // share ("BRK.B") would come out as "$$SPX" or a link to another listing.
    static const QRegularExpression cashtagSymbol(QStringLiteral("^[A-Z]{1,5}$"));
    for (int i = 0; i < order.size() && m_symbols.size() < kCrowdSymbols; ++i) {
        const SyntheticMarket::Listing &listing = m_market->listing(order.at(i));
        if (listing.activity > 0 && cashtagSymbol.match(listing.symbol).hasMatch())
            m_symbols << listing.symbol;
    }
    // With no active match, the first listing whose symbol fits a cashtag is taken, and failing
    // that the first listing of all. The list must not stay empty, as crowdText() divides by its
    // size.
    for (int i = 0; i < order.size() && m_symbols.isEmpty(); ++i) {
        if (cashtagSymbol.match(m_market->listing(order.at(i)).symbol).hasMatch())
            m_symbols << m_market->listing(order.at(i)).symbol;
    }
    if (m_symbols.isEmpty())
        m_symbols << m_market->listing(0).symbol;
}

// Builds a line from h alone, given the same market and symbols. Each choice hashes h with its own
// number, 1 to 5 here and 6 to 9 in the callers, so a new choice needs an unused number to leave
// the others as they are.
QString ChatServer::crowdText(quint64 h, qint64 time) const
{
    const QString symbol = m_symbols.at(int(hash(h, {1}) % quint64(m_symbols.size())));
    const QString other = m_symbols.at(int(hash(h, {2}) % quint64(m_symbols.size())));
    // Used when the market has no positive price for the symbol: from 10.00 to 209.99.
    double price = 10.0 + double(hash(h, {3}) % 20000) / 100.0;
    if (m_market) {
        const int index = m_market->indexOfSymbol(symbol);
        if (index >= 0) {
            const auto &quote = m_market->previousDayQuote(index);
            // Moves the previous day's last price by at most 3 percent either way; a draw of 0.75
            // gives a factor of 1.015.
            const double drift = 1.0 + (unit(hash(h, {4})) - 0.5) * 0.06;
            if (quote.last > 0)
                price = quote.last * drift;
        }
    }
    Q_UNUSED(time)
    const int pick = int(hash(h, {5}) % quint64(std::size(kTemplates)));
    // Not arg(): most templates leave a placeholder out.
    return QString::fromLatin1(kTemplates[pick])
        .replace(QLatin1String("%2"), priceText(price))
        .replace(QLatin1String("%3"), other)
        .replace(QLatin1String("%1"), symbol);
}

void ChatServer::buildHistory()
{
    m_history.clear();
    m_nextId = 1;
    // A fixed time in the options makes the history repeatable; otherwise it ends at the current
    // moment.
    const QDateTime now = m_options.now.isValid() ? m_options.now.toUTC() : QDateTime::currentDateTimeUtc();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    QVector<Message> talk;
    // The crowd talks from 13:00 to 21:00 UTC (about 09:00 to 17:00 in New
    // York), on each of the days before today and on today until now.
    for (int back = m_options.historyDays; back >= 0; --back) {
        const QDate date = now.date().addDays(-back);
        const qint64 dayStart = QDateTime(date, QTime(13, 0), Qt::UTC).toMSecsSinceEpoch();
        // Hashing the date, not its distance from today, gives a day the same talk whichever day
        // the server starts on.
        const quint64 dayHash = hash(m_options.seed, {quint64(date.toJulianDay())});
        // The bounds are three and five quarters of the usual number: 75 and 125 for 100.
        const int count = int(between(dayHash, m_options.messagesPerDay * 3 / 4, m_options.messagesPerDay * 5 / 4));
        for (int i = 0; i < count; ++i) {
            const quint64 h = hash(dayHash, {quint64(i)});
            // Spreads the messages over eight hours: a draw of 0.25 falls two hours in, at 15:00
            // UTC.
            const qint64 time = dayStart + qint64(unit(h) * 8.0 * 3600.0 * 1000.0);
            // Later messages are skipped, not moved, so today is thinner early on and empty before
            // 13:00 UTC.
            if (time > nowMs)
                continue;
            const CrowdMember &member = m_crowd.at(int(hash(h, {6}) % quint64(m_crowd.size())));
            talk.append({0, member.id, member.name, crowdText(h, time), time});
        }
    }
    // Times within a day are drawn in no order, so ids can only be given after sorting. The 0 set
    // above is a placeholder until then.
    std::stable_sort(talk.begin(), talk.end(), [](const Message &a, const Message &b) { return a.time < b.time; });
    for (Message &message : talk) {
        message.id = m_nextId++;
        m_history.append(message);
    }
}

// Performs one step of the crowd: about one tick in eight concerns coming and going, the rest
// bring a message. The tick counter makes the sequence of choices repeatable, and the altered seed
// keeps it apart from the history's draws.
void ChatServer::onLiveTick()
{
    const quint64 h = hash(m_options.seed ^ 0x6c697665ull, {m_liveTick++});
    // Now and then one of the crowd goes or comes back.
    if (unit(hash(h, {7})) < 0.12) {
        CrowdMember &member = m_crowd[int(hash(h, {8}) % quint64(m_crowd.size()))];
        const int present = int(std::count_if(m_crowd.cbegin(), m_crowd.cend(), [](const CrowdMember &m) {
            return m.present;
        }));
        // At least half the crowd stays: of twelve, one may leave only while more than six are
        // present. Otherwise the tick passes without a change.
        if (member.present && present > m_crowd.size() / 2) {
            member.present = false;
            sendToRoom({{QStringLiteral("operation"), QStringLiteral("user_have_left_room")},
                        {QStringLiteral("userName"), member.name}});
        } else if (!member.present) {
            member.present = true;
            sendToRoom({{QStringLiteral("operation"), QStringLiteral("new_room_user")},
                        {QStringLiteral("userName"), member.name}});
        }
        return;
    }
    // Only members who are present may speak; the check below also avoids a division by zero.
    QVector<int> present;
    for (int i = 0; i < m_crowd.size(); ++i) {
        if (m_crowd.at(i).present)
            present << i;
    }
    if (present.isEmpty())
        return;
    const CrowdMember &member = m_crowd.at(present.at(int(hash(h, {9}) % quint64(present.size()))));
    post(member.name, crowdText(h, QDateTime::currentMSecsSinceEpoch()));
}

// Stores the message and sends it to the clients in the room; with nobody there it still enters
// the history. A name outside the crowd gets the id 2000, just below the crowd's own.
void ChatServer::post(const QString &userName, const QString &text)
{
    QString userId = QStringLiteral("2000");
    for (const CrowdMember &member : m_crowd) {
        if (member.name == userName)
            userId = member.id;
    }
    const Message message = appendMessage(userId, userName, text, QDateTime::currentMSecsSinceEpoch());
    sendToRoom(chatObject(message));
}
