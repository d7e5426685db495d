#pragma once

#include "chatmessageitem.h"
#include "tcpclient.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTimer;

// Speaks the chat protocol with the chat server: indented JSON objects, each
// followed by "\r\n\r\n", over one TCP connection. Joins the one room, sends
// messages, history requests, renames and heartbeats, and turns what the
// server says into signals and into the list of messages it has seen
// (newest first, the newest MAX_MESSAGES kept). One client serves every chat
// view: the connection is counted by startConnect/stopConnect and the room by
// joinChatRoom/roomClosed.
//
// While anything holds the connection, a lost or failed connection is made
// again after FIRST_RETRY_MS, doubling up to MAX_RETRY_MS, and the room is
// joined again with the same credentials. The wait goes back to its first
// step only once a connection has stayed up for STABLE_CONNECTION_MS: a
// server that takes the join and drops the link at once is not hammered.
//
// Outages are normal, and nothing said meanwhile is lost. After every
// successful join the client catches up: the messages posted since the
// newest one it holds are fetched, a page at a time back to it (at most
// MAX_CATCH_UP_PAGES, and only while each page goes further back), and
// handed on oldest first as live messages. Chat messages the user sends
// while the room is not joined wait in order and leave once the catch-up is
// done; they show when the server echoes them. A message sent is kept until
// its echo arrives: one written into a link that was already dead leaves
// again after the next catch-up, unless the history caught up holds it.
// Closing the chat keeps them too: they leave the same way at the room's
// next join, and the log says how many the client still held when it goes.
// So a message can arrive twice: the history holds only what the server has
// stored by the time the catch-up reads it, and a message the server took
// but stores and echoes late (a slow server, from a few hundred milliseconds
// to a second) is sent again when the link is cut, or the chat closed, right
// after sending and the room is joined again before the server stored it.
// The protocol gives a message nothing of the client's by which the server
// could know it again, so only a server that did could prevent that.
// What is kept is bounded by MAX_OUTBOX_BYTES, the oldest going first past
// that.
//
// What the server sends is bounded as its frames are: a message text is cut
// to MAX_MESSAGE_CHARS and a user name to MAX_USER_NAME_CHARS characters. GUI
// thread only.
class ChatClient : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool joinedChat READ joinedChat WRITE setJoinedChat NOTIFY joinedChatChanged)
public:
    // The one room every request names.
    static const QString ROOM;
    static constexpr int DEFAULT_PORT = 8081;
    static constexpr int HEARTBEAT_INTERVAL_MS = 180000;
    static constexpr int HISTORY_PAGE_SIZE = 100;
    // Pages one catch-up may ask for: as many as the messages kept fill.
    static constexpr int MAX_CATCH_UP_PAGES = 100;
    // Bytes the server may send without a frame delimiter before the
    // connection is dropped and made again.
    static constexpr int MAX_UNFRAMED_BYTES = 1 << 20;
    static constexpr int MAX_MESSAGES = 10000;
    static_assert(MAX_CATCH_UP_PAGES * HISTORY_PAGE_SIZE >= MAX_MESSAGES, "a catch-up can fill the messages kept");
    static constexpr int FIRST_RETRY_MS = 1000;
    static constexpr int MAX_RETRY_MS = 60000;
    // How long a connection stays up before the retry wait starts again
    // from its first step: as long as the longest wait.
    static constexpr int STABLE_CONNECTION_MS = MAX_RETRY_MS;
    // A message text from the server (a chat message, a history row, a
    // rename's text) is cut to this many UTF-16 characters, an ellipsis
    // included, as the chat server itself bounds what it takes; a user name
    // to MAX_USER_NAME_CHARS. A row's rich text is at most
    // MAX_MESSAGE_MARKUP_CHARS: longer links-and-all, it is the escaped text
    // alone, which never is (the longest escape is six characters).
    static constexpr int MAX_MESSAGE_CHARS = 2000;
    static constexpr int MAX_USER_NAME_CHARS = 64;
    static constexpr int MAX_MESSAGE_MARKUP_CHARS = 6 * MAX_MESSAGE_CHARS;
    // How long the server may take to answer "join_chat".
    static constexpr int JOIN_TIMEOUT_MS = 5000;
    // What chat messages may wait for the room or for their echo, as the
    // transport holds what waits for the connection.
    static constexpr int MAX_OUTBOX_BYTES = TCPClient::MAX_PENDING_BYTES;

    explicit ChatClient(QObject *parent = nullptr);
    ~ChatClient() override;

    // "host:port", host a numeric address; without a port 8081, a port that
    // is not a number reads as 0.
    static void splitAddress(const QString &address, QString *host, int *port);

    void startConnect(const QString &address);
    void stopConnect();
    // The chat token is sent only in "join_chat"; it is never logged.
    void setInfo(const QString &username, const QString &userid, const QString &token);

    bool joinedChat() const { return m_joinedChat; }
    void setJoinedChat(bool joined);

    Q_INVOKABLE void sendChatMessage(QVariant msg);

    void updateJoinedRooms();
    void updateNicknameHistoryMessages(const QString &oldName, const QString &newName);
    void processOperation(const QJsonObject &object);

    // What the client holds now.
    int connectionCount() const { return m_connectionCount; }
    bool hasTransport() const { return m_transport; }
    bool isConnected() const;
    // Joined, and caught up since: chat messages leave at once.
    bool isRoomReady() const { return m_roomReady; }
    int roomJoinCount() const { return m_joinedRooms.value(ROOM); }
    // Chat messages waiting for the room.
    int waitingMessageCount() const;
    // Chat messages sent whose echo has not arrived yet.
    int unconfirmedMessageCount() const { return m_outbox.size() - waitingMessageCount(); }
    const QList<ChatMessageItem> &messages() const { return m_messages; }

public slots:
    void joinChatRoom();
    void leaveRoom();
    void roomClosed();
    void requestHistoryData(int from);
    void renameUser(const QString &newName);
    void heartbeat();
    // Hands the message list to shareControllerModel's receivers.
    void sharedModelRequested();

    void onConnected(bool success);
    void onDisconnected();
    void onReceivedData(const QByteArray &data);

signals:
    void joinedChatChanged();
    void messageReceived(int id, QString from, QString content, bool remote);
    void onlineListReceived(QStringList usersList);
    void newUserJoined(QString user);
    void roomLeft(QString user);
    void historyReceived(QList<ChatMessageItem> &historyList, unsigned int sessionMessagesNumber);
    void userRenamed(QString message, QString oldUser, QString newUser);
    void shareControllerModel(QList<ChatMessageItem> &messages);
    // isRoomReady() changed: false from the moment the connection or the
    // room is lost (messages sent then wait), true once joined and caught up.
    void roomReadyChanged(bool ready);

private:
    // What a "get_history" answer is for: the server answers in order.
    enum class HistoryPage { Older, CatchUp };

    void sendRequest(const QJsonObject &request, bool restartsHeartbeat = false);
    bool canSend() const;
    void sendHistoryRequest(HistoryPage page, int from);
    void startCatchUp();
    void processCatchUpPage(const QJsonArray &page);
    void finishCatchUp(bool announceHeld);
    void leaveRoomState();
    void setRoomReady(bool ready);
    struct Outgoing;
    void writeOutgoing(Outgoing &outgoing);
    void flushOutbox();
    void trimOutbox();
    void reportDroppedMessages();
    bool confirmSent(const ChatMessageItem &row);
    void confirmFromHistory();
    ChatMessageItem historyRow(const QJsonObject &message) const;
    void sendJoinChat();
    void scheduleRetry();
    void retryConnect();
    void dropConnection();
    void processChat(const QJsonObject &object);
    void processHistory(const QJsonArray &page);
    void trimMessages();
    bool isOwnId(const QJsonValue &value) const;
    // Texts from the server within their bounds.
    QString boundedMessage(const QString &text) const;
    QString boundedName(const QString &name) const;
    QString boundedText(const QString &text, int maximum) const;
    // A message's rich text within MAX_MESSAGE_MARKUP_CHARS.
    static QString rowMarkup(const QString &text);
    void reportHeldMessages(const QString &when, const QString &then) const;

    QPointer<TCPClient> m_transport;
    QByteArray m_buffer;
    int m_scanFrom = 0; // where the delimiter search resumes in m_buffer
    QString m_username;
    QString m_userid;
    QString m_token;
    bool m_joinedChat = false;
    int m_connectionCount = 0;
    QList<ChatMessageItem> m_messages;
    QMap<QString, int> m_joinedRooms;
    QTimer *m_heartbeatTimer = nullptr;

    QString m_host;
    int m_port = 0;
    QTimer *m_retryTimer = nullptr;
    int m_retryDelay = FIRST_RETRY_MS;
    // Runs while a connection is up; when it fires, the wait starts over.
    QTimer *m_stableTimer = nullptr;
    mutable bool m_cutLogged = false; // the first cut text is logged, no more
    bool m_rejoinOnConnect = false;
    QTimer *m_joinTimer = nullptr;
    bool m_awaitingJoinReply = false;
    int m_heartbeatInterval = HEARTBEAT_INTERVAL_MS;
    int m_firstRetryMs = FIRST_RETRY_MS;
    int m_maxRetryMs = MAX_RETRY_MS;
    int m_connectTimeoutMs = -1; // -1: the transport's own

    // A chat message on its way: waiting for the room, or written and
    // waiting for its echo.
    struct Outgoing
    {
        QByteArray request;
        QString markup; // the text as its echo's row shows it
        bool written = false;
        // The newest message id known when it was written: its echo has a
        // higher one.
        int writtenAfterId = 0;
    };

    bool m_roomReady = false;
    // Oldest first; those written come before those waiting.
    QList<Outgoing> m_outbox;
    int m_outboxBytes = 0;
    int m_droppedMessages = 0; // since the last report
    QList<HistoryPage> m_historyPages; // the answers still due, in order
    bool m_catchingUp = false;
    int m_newestHeldId = -1;
    int m_catchUpFrom = -1; // the "from" of the last page asked for
    int m_catchUpPages = 0;
    // Newer than the newest held: fetched pages and live messages, by id.
    QMap<int, ChatMessageItem> m_caughtUp;

    // Test hooks.
public:
    TCPClient *transport() const { return m_transport; }
    void setHeartbeatInterval(int milliseconds);
    // The longest wait is also how long a connection must stay up.
    void setRetryDelays(int firstMs, int maximumMs);
    void setStableConnectionTime(int milliseconds);
    void setJoinTimeout(int milliseconds);
    void setConnectTimeout(int milliseconds);
    int nextRetryDelay() const { return m_retryDelay; }
    bool isRetryPending() const;
};
