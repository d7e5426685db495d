#include "chatclient.h"

#include "chatmarkup.h"
#include "tcpclient.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <limits>

const QString ChatClient::ROOM = QStringLiteral("HxeYatwmjmQwmp");

namespace {

const QByteArray DELIMITER = QByteArrayLiteral("\r\n\r\n");

QString localTimeText(const QDateTime &time)
{
    return time.toLocalTime().toString(ChatMarkup::TIME_FORMAT);
}

// Ids travel as JSON numbers or as texts: ordering reads them as integers,
// ownership compares their texts.
int idNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toInt();
    return value.toString().toInt();
}

QString idText(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return value.toString();
}

// "yyyy-MM-ddTHH:mm:ss.zzzZ", the T and the Z as they stand; invalid for
// anything else. Read field by field: Qt's format parser works in local time
// and consults the zone on every call.
QDateTime utcTimestamp(const QString &text)
{
    if (text.size() != 24 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-')
        || text.at(10) != QLatin1Char('T') || text.at(13) != QLatin1Char(':') || text.at(16) != QLatin1Char(':')
        || text.at(19) != QLatin1Char('.') || text.at(23) != QLatin1Char('Z'))
        return QDateTime();
    const QDate date(ChatMarkup::fixedNumber(text, 0, 4), ChatMarkup::fixedNumber(text, 5, 2),
                     ChatMarkup::fixedNumber(text, 8, 2));
    const QTime time(ChatMarkup::fixedNumber(text, 11, 2), ChatMarkup::fixedNumber(text, 14, 2),
                     ChatMarkup::fixedNumber(text, 17, 2), ChatMarkup::fixedNumber(text, 20, 3));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// text in at most maximum characters: cut, with an ellipsis as the last,
// never between the two halves of a surrogate pair.
QString cutText(const QString &text, int maximum)
{
    if (text.size() <= maximum)
        return text;
    int keep = maximum - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace

ChatClient::ChatClient(QObject *parent)
    : QObject(parent)
    , m_retryTimer(new QTimer(this))
    , m_stableTimer(new QTimer(this))
    , m_joinTimer(new QTimer(this))
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &ChatClient::retryConnect);
    m_stableTimer->setSingleShot(true);
    m_stableTimer->setInterval(STABLE_CONNECTION_MS);
    connect(m_stableTimer, &QTimer::timeout, this, [this] { m_retryDelay = m_firstRetryMs; });
    m_joinTimer->setSingleShot(true);
    // Coarse timers may fire 5 % early; the bound is a promise.
    m_joinTimer->setTimerType(Qt::PreciseTimer);
    m_joinTimer->setInterval(JOIN_TIMEOUT_MS);
    connect(m_joinTimer, &QTimer::timeout, this, [this] {
        qCritical().noquote() << QStringLiteral("ChatClient: no answer to join_chat within %1 ms")
                                     .arg(m_joinTimer->interval());
        m_awaitingJoinReply = false;
        leaveRoomState();
        setJoinedChat(false);
        dropConnection();
    });
}

ChatClient::~ChatClient()
{
    reportDroppedMessages();
    reportHeldMessages(QStringLiteral("the chat ends"), QStringLiteral("they are not sent"));
    if (m_transport)
        m_transport->disconnect(this);
}

void ChatClient::splitAddress(const QString &address, QString *host, int *port)
{
    const QStringList parts = address.split(QLatin1Char(':'));
    *host = parts.value(0);
    *port = parts.size() >= 2 ? parts.at(1).toInt() : DEFAULT_PORT;
}

void ChatClient::startConnect(const QString &address)
{
    Q_ASSERT(QThread::currentThread() == thread());
    ++m_connectionCount;
    if (m_transport)
        return;
    m_transport = new TCPClient(this);
    if (m_connectTimeoutMs >= 0)
        m_transport->setConnectTimeout(m_connectTimeoutMs);
    connect(m_transport, &TCPClient::onConnected, this, &ChatClient::onConnected);
    connect(m_transport, &TCPClient::onDisconnected, this, &ChatClient::onDisconnected);
    connect(m_transport, &TCPClient::onReceivedData, this, &ChatClient::onReceivedData);

    splitAddress(address, &m_host, &m_port);
    m_retryDelay = m_firstRetryMs;
    m_rejoinOnConnect = false;
    m_transport->connectToServer(m_host, m_port);

    m_heartbeatTimer = new QTimer(this);
    m_heartbeatTimer->setSingleShot(true);
    connect(m_heartbeatTimer, &QTimer::timeout, this, &ChatClient::heartbeat);
    m_heartbeatTimer->start(m_heartbeatInterval);
}

void ChatClient::stopConnect()
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_connectionCount = std::max(0, m_connectionCount - 1);
    if (m_connectionCount > 0)
        return;
    m_retryTimer->stop();
    m_stableTimer->stop();
    m_joinTimer->stop();
    m_awaitingJoinReply = false;
    leaveRoomState();
    m_historyPages.clear();
    reportDroppedMessages();
    // Nothing typed is lost with the chat: what waits, and what was written
    // without its echo yet (the link's orderly end may or may not bring it
    // to the server), leave at the room's next join after a catch-up, as
    // after a cut.
    reportHeldMessages(QStringLiteral("the chat closed"), QStringLiteral("they leave at the room's next join"));
    if (m_transport) {
        m_transport->disconnect(this);
        // Deleted later: this may run inside one of its own signals.
        m_transport->finish();
        m_transport = nullptr;
        // The link is gone: the next join starts with "join_chat" again.
        if (m_joinedChat)
            setJoinedChat(false);
    }
    if (m_heartbeatTimer) {
        m_heartbeatTimer->stop();
        m_heartbeatTimer->deleteLater();
        m_heartbeatTimer = nullptr;
    }
}

void ChatClient::setInfo(const QString &username, const QString &userid, const QString &token)
{
    m_username = username;
    m_userid = userid;
    m_token = token;
}

void ChatClient::setJoinedChat(bool joined)
{
    m_joinedChat = joined;
    emit joinedChatChanged();
}

bool ChatClient::isConnected() const
{
    return m_transport && m_transport->isConnected();
}

bool ChatClient::isRetryPending() const
{
    return m_retryTimer->isActive();
}

bool ChatClient::canSend() const
{
    return m_transport && (m_transport->isConnected() || m_transport->isConnecting());
}

void ChatClient::sendRequest(const QJsonObject &request, bool restartsHeartbeat)
{
    if (!m_transport)
        return;
    QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Indented);
    bytes += DELIMITER;
    m_transport->sendData(bytes.toStdString());
    if (restartsHeartbeat && m_heartbeatTimer)
        m_heartbeatTimer->start(m_heartbeatInterval);
}

void ChatClient::heartbeat()
{
    sendRequest({{QStringLiteral("operation"), QStringLiteral("heartbeat")}}, true);
}

void ChatClient::sendJoinChat()
{
    const QJsonObject request{{QStringLiteral("operation"), QStringLiteral("join_chat")},
                              {QStringLiteral("room"), ROOM},
                              {QStringLiteral("userid"), m_userid},
                              {QStringLiteral("username"), m_username},
                              {QStringLiteral("token"), m_token}};
    setJoinedChat(true);
    leaveRoomState();
    if (!m_transport)
        return;
    sendRequest(request);
    m_awaitingJoinReply = true;
    // The answer's time runs from when the request can leave.
    if (m_transport->isConnected())
        m_joinTimer->start();
}

void ChatClient::joinChatRoom()
{
    if (!m_joinedChat)
        sendJoinChat();
    else
        sendRequest({{QStringLiteral("operation"), QStringLiteral("join_room")}, {QStringLiteral("room"), ROOM}});
    updateJoinedRooms();
}

void ChatClient::updateJoinedRooms()
{
    m_joinedRooms[ROOM] += 1;
}

void ChatClient::roomClosed()
{
    auto it = m_joinedRooms.find(ROOM);
    if (it == m_joinedRooms.end())
        return;
    if (--it.value() > 0)
        return;
    leaveRoom();
    m_joinedRooms.erase(it);
}

void ChatClient::leaveRoom()
{
    sendRequest({{QStringLiteral("operation"), QStringLiteral("leave_room")}, {QStringLiteral("room"), ROOM}});
}

void ChatClient::sendChatMessage(QVariant msg)
{
    if (!m_transport) {
        qDebug() << "ChatClient: no chat is open; a chat message was not sent";
        return;
    }
    const QString content = msg.toString();
    const QJsonObject request{{QStringLiteral("operation"), QStringLiteral("chat")},
                              {QStringLiteral("content"), content},
                              {QStringLiteral("room"), ROOM}};
    Outgoing outgoing;
    outgoing.request = QJsonDocument(request).toJson(QJsonDocument::Indented) + DELIMITER;
    // As its echo's row will show it: cut as the echo will be.
    outgoing.markup = rowMarkup(cutText(content, MAX_MESSAGE_CHARS));
    m_outboxBytes += outgoing.request.size();
    m_outbox.append(outgoing);
    // The server drops what comes before the join: until the room is
    // ready it waits.
    if (m_roomReady && m_transport->isConnected())
        writeOutgoing(m_outbox.last());
    trimOutbox();
}

int ChatClient::waitingMessageCount() const
{
    return int(std::count_if(m_outbox.cbegin(), m_outbox.cend(), [](const Outgoing &o) { return !o.written; }));
}

void ChatClient::writeOutgoing(Outgoing &outgoing)
{
    outgoing.written = true;
    outgoing.writtenAfterId = m_messages.isEmpty() ? std::numeric_limits<int>::min() : m_messages.first().idValue();
    m_transport->sendData(outgoing.request.toStdString());
    if (m_heartbeatTimer)
        m_heartbeatTimer->start(m_heartbeatInterval);
}

void ChatClient::trimOutbox()
{
    while (m_outboxBytes > MAX_OUTBOX_BYTES && !m_outbox.isEmpty()) {
        m_outboxBytes -= m_outbox.takeFirst().request.size();
        ++m_droppedMessages;
    }
}

void ChatClient::reportDroppedMessages()
{
    if (m_droppedMessages == 0)
        return;
    qWarning().noquote() << QStringLiteral("ChatClient: %1 chat message(s) were dropped, the oldest first: more than "
                                           "%2 bytes waited to be sent or echoed")
                                .arg(m_droppedMessages)
                                .arg(MAX_OUTBOX_BYTES);
    m_droppedMessages = 0;
}

void ChatClient::flushOutbox()
{
    if (!m_transport)
        return;
    // Oldest first: those a dead link swallowed, then those typed since.
    for (Outgoing &outgoing : m_outbox)
        writeOutgoing(outgoing);
}

bool ChatClient::confirmSent(const ChatMessageItem &row)
{
    if (row.isRemote().toBool())
        return false;
    const QString text = row.getMessage().toString().trimmed();
    for (int i = 0; i < m_outbox.size() && m_outbox.at(i).written; ++i) {
        const Outgoing &outgoing = m_outbox.at(i);
        if (row.idValue() <= outgoing.writtenAfterId || outgoing.markup.trimmed() != text)
            continue;
        // The server takes one connection's requests in order: those
        // written before this one have had their answer (shown or refused).
        for (int k = 0; k <= i; ++k)
            m_outboxBytes -= m_outbox.takeFirst().request.size();
        return true;
    }
    return false;
}

void ChatClient::confirmFromHistory()
{
    if (m_outbox.isEmpty() || !m_outbox.first().written)
        return;
    // The rows posted since the first message still unconfirmed was
    // written, oldest first: a message sent twice with the same text is
    // matched to its own copy.
    const int since = m_outbox.first().writtenAfterId;
    int end = 0;
    while (end < m_messages.size() && m_messages.at(end).idValue() > since)
        ++end;
    for (int i = end - 1; i >= 0 && !m_outbox.isEmpty() && m_outbox.first().written; --i)
        confirmSent(m_messages.at(i));
}

void ChatClient::requestHistoryData(int from)
{
    sendHistoryRequest(HistoryPage::Older, from);
}

void ChatClient::sendHistoryRequest(HistoryPage page, int from)
{
    QJsonObject request{{QStringLiteral("operation"), QStringLiteral("get_history")},
                        {QStringLiteral("room"), ROOM},
                        {QStringLiteral("limit"), HISTORY_PAGE_SIZE}};
    if (from != -1)
        request.insert(QStringLiteral("from"), from);
    // A request the transport drops gets no answer: only one that leaves is
    // waited for.
    if (canSend())
        m_historyPages.append(page);
    sendRequest(request);
}

void ChatClient::renameUser(const QString &newName)
{
    sendRequest({{QStringLiteral("operation"), QStringLiteral("rename")}, {QStringLiteral("newUsername"), newName}});
}

void ChatClient::sharedModelRequested()
{
    emit shareControllerModel(m_messages);
}

void ChatClient::updateNicknameHistoryMessages(const QString &oldName, const QString &newName)
{
    for (ChatMessageItem &item : m_messages) {
        if (item.getUserName().toString() == oldName)
            item.setChangedUsername(newName);
    }
}

// --- Connection ---------------------------------------------------------------

void ChatClient::onConnected(bool success)
{
    if (!success) {
        m_stableTimer->stop();
        m_awaitingJoinReply = false;
        m_joinTimer->stop();
        leaveRoomState();
        // What waited for this connection was dropped with it.
        m_historyPages.clear();
        if (m_joinedChat)
            setJoinedChat(false);
        scheduleRetry();
        return;
    }
    m_buffer.clear();
    m_scanFrom = 0;
    m_stableTimer->start();
    if (m_awaitingJoinReply)
        m_joinTimer->start();
    if (!m_rejoinOnConnect)
        return;
    m_rejoinOnConnect = false;
    if (m_joinedRooms.value(ROOM) > 0)
        sendJoinChat();
}

void ChatClient::onDisconnected()
{
    m_stableTimer->stop();
    m_awaitingJoinReply = false;
    m_joinTimer->stop();
    leaveRoomState();
    m_historyPages.clear();
    setJoinedChat(false);
    scheduleRetry();
}

void ChatClient::scheduleRetry()
{
    if (m_connectionCount <= 0 || !m_transport || m_retryTimer->isActive())
        return;
    qWarning().noquote() << QStringLiteral("ChatClient: connecting again in %1 ms").arg(m_retryDelay);
    m_retryTimer->start(m_retryDelay);
    m_retryDelay = std::min(m_retryDelay * 2, m_maxRetryMs);
    m_rejoinOnConnect = true;
}

void ChatClient::retryConnect()
{
    if (!m_transport || m_connectionCount <= 0)
        return;
    m_transport->connectToServer(m_host, m_port);
}

void ChatClient::dropConnection()
{
    m_stableTimer->stop();
    m_buffer.clear();
    m_scanFrom = 0;
    m_historyPages.clear();
    if (!m_transport)
        return;
    if (m_transport->isConnected()) {
        m_transport->abort(); // reports the disconnection, which schedules the retry
    } else {
        m_transport->abort();
        scheduleRetry();
    }
}

// --- Receiving ----------------------------------------------------------------

void ChatClient::onReceivedData(const QByteArray &data)
{
    const int nul = data.indexOf('\0');
    m_buffer.append(nul < 0 ? data : data.left(nul));

    int start = 0;
    while (m_buffer.size() - start >= DELIMITER.size()) {
        const int end = m_buffer.indexOf(DELIMITER, std::max(start, m_scanFrom));
        if (end < 0)
            break;
        const QByteArray frame = m_buffer.mid(start, end - start);
        start = end + DELIMITER.size();
        m_scanFrom = start;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
        if (!document.isObject()) {
            qWarning().noquote() << QStringLiteral("ChatClient: dropped a frame of %1 bytes that is not a JSON object")
                                        .arg(frame.size());
            continue;
        }
        processOperation(document.object());
        if (m_buffer.isEmpty())
            return; // the connection was dropped meanwhile
    }
    m_buffer.remove(0, start);
    // A delimiter may begin in the last three bytes.
    m_scanFrom = std::max(0, m_buffer.size() - (DELIMITER.size() - 1));
    if (m_buffer.size() > MAX_UNFRAMED_BYTES) {
        qCritical().noquote() << QStringLiteral("ChatClient: more than %1 bytes without a frame delimiter; "
                                                "dropped them and connecting again")
                                     .arg(MAX_UNFRAMED_BYTES);
        dropConnection();
    }
}

void ChatClient::processOperation(const QJsonObject &object)
{
    const QString operation = object.value(QStringLiteral("operation")).toString();
    if (operation == QLatin1String("join_chat")) {
        m_awaitingJoinReply = false;
        m_joinTimer->stop();
        const bool success = object.value(QStringLiteral("success")).toBool(false);
        leaveRoomState();
        setJoinedChat(success);
        // The retry wait is left as it is: a server that takes the join and
        // drops the link at once still gets longer and longer waits.
        if (success)
            startCatchUp();
    } else if (operation == QLatin1String("online_list")) {
        QStringList users;
        const QJsonArray array = object.value(QStringLiteral("users")).toArray();
        users.reserve(array.size());
        for (const QJsonValue &user : array)
            users.append(boundedName(user.toObject().value(QStringLiteral("userName")).toString()));
        emit onlineListReceived(users);
    } else if (operation == QLatin1String("chat")) {
        processChat(object);
    } else if (operation == QLatin1String("new_room_user")) {
        emit newUserJoined(boundedName(object.value(QStringLiteral("userName")).toString()));
    } else if (operation == QLatin1String("user_have_left_room")) {
        emit roomLeft(boundedName(object.value(QStringLiteral("userName")).toString()));
    } else if (operation == QLatin1String("get_history")) {
        // Answers come in the order asked; one nobody waits for is an older page.
        const HistoryPage page = m_historyPages.isEmpty() ? HistoryPage::Older : m_historyPages.takeFirst();
        const QJsonArray messages = object.value(QStringLiteral("messages")).toArray();
        if (page == HistoryPage::CatchUp && m_catchingUp)
            processCatchUpPage(messages);
        else
            processHistory(messages);
    } else if (operation == QLatin1String("username_changed")) {
        const QString newName = boundedName(object.value(QStringLiteral("userName")).toString());
        const QString oldName = boundedName(object.value(QStringLiteral("oldUsername")).toString());
        updateNicknameHistoryMessages(oldName, newName);
        emit userRenamed(boundedMessage(object.value(QStringLiteral("content")).toString()), oldName, newName);
    } else if (operation == QLatin1String("you_have_left_room")) {
        qDebug() << "room left";
    }
}

bool ChatClient::isOwnId(const QJsonValue &value) const
{
    return idText(value) == m_userid;
}

void ChatClient::processChat(const QJsonObject &object)
{
    const int id = idNumber(object.value(QStringLiteral("id")));
    const QString from = boundedName(object.value(QStringLiteral("fromName")).toString());
    const QString content = rowMarkup(boundedMessage(object.value(QStringLiteral("content")).toString()));
    const bool remote = !isOwnId(object.value(QStringLiteral("fromId")));
    ChatMessageItem row(id, from, content, localTimeText(QDateTime::currentDateTime()), remote, QStringLiteral("gray"),
                        false);
    if (m_catchingUp) {
        // Held back until the missed messages before it are in: the views
        // put live rows on top, so they must arrive oldest first.
        m_caughtUp.insert(id, row);
        return;
    }
    m_messages.prepend(row);
    trimMessages();
    emit messageReceived(id, from, content, remote);
    confirmSent(row);
}

ChatMessageItem ChatClient::historyRow(const QJsonObject &message) const
{
    // One zone for the whole run: converting each time through the C
    // library would re-read the zone for every message.
    static const QTimeZone localZone = QTimeZone::systemTimeZone();
    const int id = idNumber(message.value(QStringLiteral("id")));
    const QDateTime time = utcTimestamp(message.value(QStringLiteral("timestamp")).toString());
    const QString text = rowMarkup(boundedMessage(message.value(QStringLiteral("text")).toString()));
    const bool remote = !isOwnId(message.value(QStringLiteral("userId")));
    return ChatMessageItem(id, boundedName(message.value(QStringLiteral("userName")).toString()), text,
                           time.isValid() ? time.toTimeZone(localZone).toString(ChatMarkup::TIME_FORMAT) : QString(),
                           remote, QStringLiteral("gray"), false);
}

void ChatClient::processHistory(const QJsonArray &page)
{
    for (const QJsonValue &value : page) {
        const QJsonObject message = value.toObject();
        const int id = idNumber(message.value(QStringLiteral("id")));
        if (!m_messages.isEmpty() && id >= m_messages.last().idValue())
            continue;
        m_messages.append(historyRow(message));
    }
    emit historyReceived(m_messages, 0);
    trimMessages();
}

// --- Bounds ------------------------------------------------------------------------

QString ChatClient::boundedText(const QString &text, int maximum) const
{
    if (text.size() <= maximum)
        return text;
    if (!m_cutLogged) {
        m_cutLogged = true;
        qWarning().noquote() << QStringLiteral("ChatClient: a text of %1 characters from the chat server was cut to %2; "
                                               "later cuts are not logged")
                                    .arg(text.size())
                                    .arg(maximum);
    }
    return cutText(text, maximum);
}

QString ChatClient::boundedMessage(const QString &text) const
{
    return boundedText(text, MAX_MESSAGE_CHARS);
}

QString ChatClient::boundedName(const QString &name) const
{
    return boundedText(name, MAX_USER_NAME_CHARS);
}

QString ChatClient::rowMarkup(const QString &text)
{
    QString markup = ChatMarkup::messageMarkup(text);
    if (markup.size() > MAX_MESSAGE_MARKUP_CHARS)
        markup = text.toHtmlEscaped();
    return markup;
}

void ChatClient::reportHeldMessages(const QString &when, const QString &then) const
{
    if (m_outbox.isEmpty())
        return;
    const int waiting = waitingMessageCount();
    qWarning().noquote() << QStringLiteral("ChatClient: %1 with %2 chat message(s) the server has not confirmed (%3 "
                                           "not sent yet, %4 sent without an echo); %5")
                                .arg(when)
                                .arg(m_outbox.size())
                                .arg(waiting)
                                .arg(m_outbox.size() - waiting)
                                .arg(then);
}

// --- Catching up after a join ----------------------------------------------------

void ChatClient::setRoomReady(bool ready)
{
    if (m_roomReady == ready)
        return;
    m_roomReady = ready;
    emit roomReadyChanged(ready);
}

void ChatClient::leaveRoomState()
{
    setRoomReady(false);
    m_catchingUp = false;
    m_caughtUp.clear();
}

void ChatClient::startCatchUp()
{
    m_catchingUp = true;
    m_caughtUp.clear();
    m_newestHeldId = m_messages.isEmpty() ? -1 : m_messages.first().idValue();
    m_catchUpFrom = -1;
    m_catchUpPages = 1;
    sendHistoryRequest(HistoryPage::CatchUp, -1);
}

void ChatClient::processCatchUpPage(const QJsonArray &page)
{
    if (m_messages.isEmpty()) {
        // Nothing held: the newest page is the history the views start with.
        processHistory(page);
        finishCatchUp(false);
        return;
    }
    bool reachedHeld = page.isEmpty();
    // The first page is the newest; each later one must go further back.
    bool wentBack = m_catchUpFrom == -1;
    int oldestOnPage = -1;
    for (const QJsonValue &value : page) {
        const QJsonObject message = value.toObject();
        const int id = idNumber(message.value(QStringLiteral("id")));
        if (oldestOnPage == -1 || id < oldestOnPage)
            oldestOnPage = id;
        if (id < m_catchUpFrom)
            wentBack = true;
        if (id <= m_newestHeldId) {
            reachedHeld = true;
            continue;
        }
        if (!m_caughtUp.contains(id))
            m_caughtUp.insert(id, historyRow(message));
    }
    if (reachedHeld) {
        finishCatchUp(true);
        return;
    }
    if (!wentBack) {
        // A server that does not page would be asked the same for ever.
        qWarning().noquote() << QStringLiteral("ChatClient: the history page asked for from message %1 held nothing "
                                               "older; the messages missed before it are not fetched")
                                    .arg(m_catchUpFrom);
        finishCatchUp(true);
        return;
    }
    if (m_caughtUp.size() >= MAX_MESSAGES || m_catchUpPages >= MAX_CATCH_UP_PAGES) {
        qWarning().noquote() << QStringLiteral("ChatClient: the catch-up stops at %1 pages and %2 messages; the "
                                               "older ones missed are not fetched")
                                    .arg(m_catchUpPages)
                                    .arg(m_caughtUp.size());
        finishCatchUp(true);
        return;
    }
    // The page is all newer than what is held: the one before it too.
    m_catchUpFrom = oldestOnPage;
    ++m_catchUpPages;
    sendHistoryRequest(HistoryPage::CatchUp, oldestOnPage);
    if (m_historyPages.isEmpty())
        finishCatchUp(true); // the request could not leave: no answer will come
}

void ChatClient::finishCatchUp(bool announceHeld)
{
    if (!m_catchingUp)
        return;
    m_catchingUp = false;
    // A view opened while the link was down has none of the rows held.
    if (announceHeld)
        emit historyReceived(m_messages, 0);
    // Oldest first, as they were posted; each on top of the one before. A
    // live message the newest page brought as well is there already.
    const int newest = m_messages.isEmpty() ? std::numeric_limits<int>::min() : m_messages.first().idValue();
    const QList<ChatMessageItem> missed = m_caughtUp.values();
    m_caughtUp.clear();
    for (const ChatMessageItem &row : missed) {
        if (row.idValue() <= newest)
            continue;
        m_messages.prepend(row);
        emit messageReceived(row.idValue(), row.getUserName().toString(), row.getMessage().toString(),
                             row.isRemote().toBool());
    }
    trimMessages();
    // What the history holds reached the server; the rest leaves again,
    // before anything sent by those told of the room.
    confirmFromHistory();
    flushOutbox();
    reportDroppedMessages();
    setRoomReady(true);
}

void ChatClient::trimMessages()
{
    if (m_messages.size() > MAX_MESSAGES)
        m_messages.erase(m_messages.begin() + MAX_MESSAGES, m_messages.end());
}

// --- Test hooks -----------------------------------------------------------------

void ChatClient::setHeartbeatInterval(int milliseconds)
{
    m_heartbeatInterval = milliseconds;
    if (m_heartbeatTimer)
        m_heartbeatTimer->start(m_heartbeatInterval);
}

void ChatClient::setRetryDelays(int firstMs, int maximumMs)
{
    m_firstRetryMs = firstMs;
    m_maxRetryMs = maximumMs;
    m_retryDelay = firstMs;
    m_stableTimer->setInterval(maximumMs);
}

void ChatClient::setStableConnectionTime(int milliseconds)
{
    m_stableTimer->setInterval(milliseconds);
}

void ChatClient::setJoinTimeout(int milliseconds)
{
    m_joinTimer->setInterval(milliseconds);
}

void ChatClient::setConnectTimeout(int milliseconds)
{
    m_connectTimeoutMs = milliseconds;
    if (m_transport)
        m_transport->setConnectTimeout(milliseconds);
}
