#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVector>

class AccountServer;
class QTcpServer;
class QTcpSocket;
class SyntheticMarket;

// Stand-in for the chat server: one room, JSON objects each followed by
// "\r\n\r\n" in both directions. A connection joins with "join_chat" and the
// access token the account server handed out at sign-in, checked together
// with the user id it names; then it can chat to the whole room, read the
// history a page at a time, rename itself and leave. A crowd of made-up
// traders is always in the room: the history holds their talk about the
// market's listings (cashtags, links) over the last days, and while live
// posting is on they keep talking. Fault switches make the server misbehave
// for the client's tests. GUI (or any one) thread.
class ChatServer : public QObject
{
    Q_OBJECT
public:
    enum Fault {
        NoFault = 0,
        SplitFrames = 0x01,      // every frame in three writes, the last two bytes of the delimiter alone
        CoalesceFrames = 0x02,   // everything sent in one turn of the event loop in one write
        NulByte = 0x04,          // every frame followed, in the same write, by a NUL and a bogus frame
        InvalidJson = 0x08,      // a frame that is not JSON before every frame
        RisingHistoryIds = 0x10, // history pages oldest first
        CloseAfterFrames = 0x20, // the connection is closed after closeAfterFrames() frames
        SilentAccept = 0x40,     // connections are accepted, never read, never answered
        IgnoreHistoryFrom = 0x80, // every history page the newest, whatever "from" says
        CloseOnChat = 0x100,     // a chat message is kept and told to the room, and its sender's
                                 // connection closed before the echo and anything after it
        DropChat = 0x200,        // a chat message is read and dropped, unkept, and its sender's
                                 // connection closed
    };
    Q_DECLARE_FLAGS(Faults, Fault)

    // The room the workstation joins.
    static const QString ROOM;
    static constexpr int MAX_FRAME_BYTES = 1 << 20;
    static constexpr int MAX_HISTORY_PAGE = 500;
    static constexpr int MAX_MESSAGE_LENGTH = 2000;
    static constexpr int MAX_NAME_LENGTH = 40;

    struct Options
    {
        quint64 seed = 20240607;
        int historyDays = 4;     // the days before today with talk in the history
        int messagesPerDay = 150; // about this many on each of them
        // Live posts and comings and goings of the crowd, one every this
        // many ms on average; 0 leaves the crowd quiet.
        int liveIntervalMs = 0;
        // The history ends here; invalid means the current time.
        QDateTime now;
    };

    struct Message
    {
        int id = 0;
        QString userId;
        QString userName;
        QString text;
        qint64 time = 0; // ms since the epoch
    };

    // market gives the crowd its symbols and prices; account checks tokens
    // (without one every join is refused). Neither is owned.
    ChatServer(const SyntheticMarket *market, const AccountServer *account, const Options &options,
               QObject *parent = nullptr);
    ChatServer(const SyntheticMarket *market, const AccountServer *account, QObject *parent = nullptr);
    ~ChatServer() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // "127.0.0.1:<port>", the value of "chatInstanceAddress".
    QString address() const;

    void setFaults(Faults faults);
    Faults faults() const { return m_faults; }
    void setCloseAfterFrames(int frames);
    // Ids of messages as texts and user ids as numbers (the other way round
    // by default).
    void setIdsAsText(bool idsAsText);
    void setLiveInterval(int milliseconds);

    // The room's history, oldest first.
    QVector<Message> history() const { return m_history; }
    void setHistory(const QVector<Message> &history);
    // One of the crowd says something now, to the whole room.
    void post(const QString &userName, const QString &text);
    // The names in the room: the crowd present and every joined connection.
    QStringList onlineUsers() const;
    QStringList crowd() const;

    // Every request object received, in order, and their operations.
    QList<QJsonObject> receivedRequests() const { return m_requests; }
    QStringList receivedOperations() const;
    int heartbeatCount() const { return m_heartbeats; }
    int connectionCount() const;
    int joinedCount() const;
    void disconnectClients();

    static QByteArray frame(const QJsonObject &object);
    static QString timestamp(qint64 msecsSinceEpoch);

signals:
    void requestReceived(const QString &operation);
    void clientConnected();
    void clientDisconnected();

private:
    struct Client;

    void onNewConnection();
    void onReadyRead(Client *client);
    void handleRequest(Client *client, const QJsonObject &request);
    void handleJoinChat(Client *client, const QJsonObject &request);
    void handleHistory(Client *client, const QJsonObject &request);
    void handleRename(Client *client, const QJsonObject &request);
    void enterRoom(Client *client);
    void leaveRoom(Client *client, bool notifyLeaver);
    void removeClient(Client *client);
    void purgeRemoved();

    void send(Client *client, const QJsonObject &object);
    void sendToRoom(const QJsonObject &object, const Client *except = nullptr);
    void enqueue(Client *client, const QByteArray &bytes, int delayAfterMs);
    void drain(Client *client);
    QJsonValue idValue(int id) const;
    QJsonValue userIdValue(const QString &userId) const;
    QJsonObject chatObject(const Message &message) const;
    Message appendMessage(const QString &userId, const QString &userName, const QString &text, qint64 time);

    void buildCrowd();
    void buildHistory();
    QString crowdText(quint64 h, qint64 time) const;
    void onLiveTick();

    const SyntheticMarket *m_market = nullptr;
    const AccountServer *m_account = nullptr;
    Options m_options;
    QTcpServer *m_server = nullptr;
    QList<Client *> m_clients;
    QList<Client *> m_removed; // gone, deleted once the current handler has returned
    Faults m_faults = NoFault;
    int m_closeAfterFrames = 0;
    bool m_idsAsText = false;
    QVector<Message> m_history;
    int m_nextId = 1;
    QList<QJsonObject> m_requests;
    int m_heartbeats = 0;

    struct CrowdMember
    {
        QString id;
        QString name;
        bool present = true;
    };
    QVector<CrowdMember> m_crowd;
    QStringList m_symbols; // the listings the crowd talks about
    QTimer m_liveTimer;
    quint64 m_liveTick = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ChatServer::Faults)
