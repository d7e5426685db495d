#pragma once

#include "chatmessageitem.h"

#include <listingid.h>

#include <QObject>
#include <QVariant>

class ChatMessageModel;
class MarketDataProvider;

// The news chat of one tab: the room's messages that name the tab's symbol
// after a dollar sign, and the user's text sent through the symbol chat with
// that cashtag in front. Until a listing is set its symbol is "invalid" and
// it admits no message. GUI thread only.
class NewsChatController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool joinedRoom READ joinedRoom WRITE setJoinedRoom NOTIFY joinedRoomChanged)
public:
    NewsChatController(MarketDataProvider *provider, QObject *parent);

    bool joinedRoom() const { return m_joinedRoom; }
    void setJoinedRoom(bool joined);

    // Fed by the symbol chat controller and the tab's relays.
    void updateMessages(int id, const QString &from, const QString &content, bool remote);
    void historyMessagesReceived(QList<ChatMessageItem> &messages, unsigned int currentSessionMessagesNumber);
    void sharedModelReceived(QList<ChatMessageItem> &messages);
    void updateMessagesUserRenamed(const QString &oldUser, const QString &newUser);

    void setListingId(const ListingId &listingId);
    QString getSymbol() const { return m_symbol; }

    Q_INVOKABLE QObject *messageModel() const;
    Q_INVOKABLE void sendChatMessage(QVariant msg);
    Q_INVOKABLE void messageSymbolClicked(QString symbol);
    Q_INVOKABLE void changeCursor(QString shape);

    ChatMessageModel *messages() const { return m_messageModel; }

signals:
    void joinedRoomChanged();
    void sendNewChatMessage(QVariant msg);
    void symbolClicked(QString symbol);
    void needSharedModel();

private:
    QString currentSymbol() const;

    ChatMessageModel *m_messageModel = nullptr;
    QString m_symbol = QStringLiteral("invalid");
    ListingId m_listingId;
    MarketDataProvider *m_provider = nullptr;
    bool m_joinedRoom = false;
};
