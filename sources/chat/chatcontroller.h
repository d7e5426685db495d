#pragma once

#include "chatmessageitem.h"

#include <listingid.h>

#include <QObject>
#include <QStringList>
#include <QVariant>

class ChatMessageModel;
class ChatUserModel;
class MarketDataProvider;

// The symbol chat of one tab, as its QML view sees it: the room's messages
// and users, the number of users, older history on request, and the user's
// text leaving as sendNewChatMessage. It never touches the network: chat
// events come in through the operations below, which the tab's relays call,
// and everything going out is a signal. GUI thread only.
class ChatController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool joinedRoom READ joinedRoom WRITE setJoinedRoom NOTIFY joinedRoomChanged)
    Q_PROPERTY(bool thereIsMoreHistory READ thereIsMoreHistory WRITE setThereIsMoreHistory NOTIFY
                   thereIsMoreHistoryChanged)
    Q_PROPERTY(bool showServerMessages READ getDisplayServerMessages WRITE setDisplayServerMessages NOTIFY
                   displayServerMessagesChange)
    Q_PROPERTY(int numberOfUsers READ getNumberOfUsers WRITE setNumberOfUsers NOTIFY numberOfUsersChanged)
    // Whether the room is joined now. While it is not, the users shown are
    // those of the last time it was, and messages sent wait for it.
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)
public:
    // The main settings key that says whether server rows are shown.
    static const QString DISPLAY_SERVER_MESSAGES_KEY;

    ChatController(MarketDataProvider *provider, QObject *parent);

    bool joinedRoom() const { return m_joinedRoom; }
    void setJoinedRoom(bool joined);
    bool thereIsMoreHistory() const { return m_thereIsMoreHistory; }
    void setThereIsMoreHistory(bool more);
    bool getDisplayServerMessages() const { return m_displayServerMessages; }
    void setDisplayServerMessages(bool display);
    int getNumberOfUsers() const { return m_numberOfUsers; }
    void setNumberOfUsers(int users);
    bool isOnline() const { return m_online; }
    // Fed by the tab's chat relays from the client's room state.
    void setOnline(bool online);

    // Fed by the tab's chat relays.
    void updateMessages(int id, const QString &from, const QString &content, bool remote);
    void updateUsersList(const QStringList &users);
    void newUserJoined(const QString &user);
    void userLeft(const QString &user);
    void historyMessagesReceived(QList<ChatMessageItem> &messages, unsigned int currentSessionMessagesNumber);
    void userRenamed(const QString &message, const QString &oldUser, const QString &newUser);

    void setListingId(const ListingId &listingId);
    QString getSymbol() const { return m_symbol; }
    int getOldestMessageId() const;

    Q_INVOKABLE QObject *contactModel() const;
    Q_INVOKABLE QObject *messageModel() const;
    Q_INVOKABLE void sendChatMessage(QVariant msg);
    // Asks for the page of history before the oldest message shown.
    Q_INVOKABLE void requestHistory();
    Q_INVOKABLE void messageSymbolClicked(QString symbol);
    // The view changed the server-row switch (and stored it).
    Q_INVOKABLE void displayServerMessagesChanged();
    Q_INVOKABLE void changeCursor(QString shape);

    ChatMessageModel *messages() const { return m_messageModel; }
    ChatUserModel *contacts() const { return m_contactModel; }

signals:
    void joinedRoomChanged();
    void sendNewChatMessage(QVariant msg);
    void chatHistoryRequested(int lastId);
    void thereIsMoreHistoryChanged();
    void symbolClicked(QString symbol);
    void sessionMessageReceived(int id, QString from, QString content, bool remote);
    void historicalMessagesReceived(QList<ChatMessageItem> &messages, uint currentSessionMessagesNumber);
    void updateNewsController(QString oldUser, QString newUser);
    void displayServerMessagesChange();
    void notifyControllersDisplayServerMessagesChanged();
    void numberOfUsersChanged();
    void onlineChanged();

private:
    void addServerRow(const QString &message, const QString &color);
    void countUsers();

    ChatUserModel *m_contactModel = nullptr;
    ChatMessageModel *m_messageModel = nullptr;
    QString m_symbol;
    ListingId m_listingId;
    MarketDataProvider *m_provider = nullptr;
    bool m_joinedRoom = false;
    bool m_thereIsMoreHistory = true;
    bool m_displayServerMessages = false;
    int m_numberOfUsers = 0;
    bool m_online = false;
    // A history answer ends this view's history only when this view asked:
    // the client hands every answer to every tab.
    bool m_historyRequested = false;
};
