#pragma once

#include "chatmessageitem.h"
#include "tcpclient.h"

#include <QByteArray>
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
// joined again with the same credentials. GUI thread only.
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
    // Bytes the server may send without a frame delimiter before the
    // connection is dropped and made again.
    static constexpr int MAX_UNFRAMED_BYTES = 1 << 20;
    static constexpr int MAX_MESSAGES = 10000;
    static constexpr int FIRST_RETRY_MS = 1000;
    static constexpr int MAX_RETRY_MS = 60000;
    // How long the server may take to answer "join_chat".
    static constexpr int JOIN_TIMEOUT_MS = 5000;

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
    int roomJoinCount() const { return m_joinedRooms.value(ROOM); }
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

private:
    void sendRequest(const QJsonObject &request, bool restartsHeartbeat = false);
    void sendJoinChat();
    void scheduleRetry();
    void retryConnect();
    void dropConnection();
    void processChat(const QJsonObject &object);
    void processHistory(const QJsonObject &object);
    void trimMessages();
    bool isOwnId(const QJsonValue &value) const;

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
    bool m_rejoinOnConnect = false;
    QTimer *m_joinTimer = nullptr;
    bool m_awaitingJoinReply = false;
    int m_heartbeatInterval = HEARTBEAT_INTERVAL_MS;
    int m_firstRetryMs = FIRST_RETRY_MS;
    int m_maxRetryMs = MAX_RETRY_MS;
    int m_connectTimeoutMs = -1; // -1: the transport's own

    // Test hooks.
public:
    TCPClient *transport() const { return m_transport; }
    void setHeartbeatInterval(int milliseconds);
    void setRetryDelays(int firstMs, int maximumMs);
    void setJoinTimeout(int milliseconds);
    void setConnectTimeout(int milliseconds);
    int nextRetryDelay() const { return m_retryDelay; }
    bool isRetryPending() const;
};
