/*
 * Turns room events into changes of two child models, one for messages and one for users, and then
 * signals what happened. Joins, leaves and renames also add a server row to the messages. The
 * number of users is read back from the user model after a list, a join or a leave. History runs
 * in two steps: a request raises a flag, and the next answer lowers it.
 */
#include "chatcontroller.h"

#include "chatmarkup.h"
#include "chatmessagemodel.h"
#include "chatusermodel.h"
#include "chatcursor.h"

#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <utilities.h>

#include <QDateTime>

const QString ChatController::DISPLAY_SERVER_MESSAGES_KEY = QStringLiteral("displayServerChatMessages");

ChatController::ChatController(MarketDataProvider *provider, QObject *parent)
    : QObject(parent)
    , m_contactModel(new ChatUserModel(this))
    , m_messageModel(new ChatMessageModel(this))
    , m_provider(provider)
{
    // Read once: later changes reach this object through setDisplayServerMessages(), which does
    // not store them.
    const Settings settings(Utilities::getMainSettingsFilePath());
    m_displayServerMessages = settings.value(DISPLAY_SERVER_MESSAGES_KEY).toBool();
    emit displayServerMessagesChange();
}

void ChatController::setJoinedRoom(bool joined)
{
    m_joinedRoom = joined;
    emit joinedRoomChanged();
}

void ChatController::setThereIsMoreHistory(bool more)
{
    m_thereIsMoreHistory = more;
    emit thereIsMoreHistoryChanged();
}

void ChatController::setDisplayServerMessages(bool display)
{
    m_displayServerMessages = display;
    emit displayServerMessagesChange();
}

void ChatController::setOnline(bool online)
{
    // Unlike the other setters here, this one stays silent on an unchanged value, so onlineChanged
    // means a real change.
    if (m_online == online)
        return;
    m_online = online;
    emit onlineChanged();
}

void ChatController::setNumberOfUsers(int users)
{
    m_numberOfUsers = users;
    emit numberOfUsersChanged();
}

QObject *ChatController::contactModel() const
{
    return m_contactModel;
}

QObject *ChatController::messageModel() const
{
    return m_messageModel;
}

int ChatController::getOldestMessageId() const
{
    return m_messageModel->getOldestId();
}

void ChatController::addServerRow(const QString &message, const QString &color)
{
    // A server row has no message id, so it carries -1; the last argument, false for chat
    // messages, marks it as a server row.
    ChatMessageItem item(-1, QStringLiteral("Server:"), message,
                         QDateTime::currentDateTime().toString(ChatMarkup::TIME_FORMAT), true, color, true);
    m_messageModel->addData(item, QString());
}

void ChatController::countUsers()
{
    setNumberOfUsers(m_contactModel->rowCount());
}

void ChatController::updateMessages(int id, const QString &from, const QString &content, bool remote)
{
    // No time comes with the message, so the row gets the local time of arrival: one posted at
    // 10:00 and caught up at 10:05 is stamped 10:05.
    ChatMessageItem item(id, from, content, QDateTime::currentDateTime().toString(ChatMarkup::TIME_FORMAT), remote,
                         QStringLiteral("gray"), false);
    m_messageModel->addData(item, QString());
    emit sessionMessageReceived(id, from, content, remote);
}

void ChatController::updateUsersList(const QStringList &users)
{
    // The user's own name is left out of the list and so of the count: own, A and B give 2.
    const QString own = Profile::instance()->getNickname();
    QStringList others;
    others.reserve(users.size());
    for (const QString &user : users) {
        if (user != own)
            others.append(user);
    }
    // The server decides how long the list is: one reset, not a row at a
    // time.
    m_contactModel->setUsers(others);
    countUsers();
}

void ChatController::newUserJoined(const QString &user)
{
    m_contactModel->addData(ChatUserItem(user));
    addServerRow(QLatin1Char('"') + user + QStringLiteral("\" has joined this room."), QStringLiteral("green"));
    countUsers();
}

void ChatController::userLeft(const QString &user)
{
    m_contactModel->removeUser(user);
    addServerRow(QLatin1Char('"') + user + QStringLiteral("\" has left this room."), QStringLiteral("red"));
    countUsers();
}

void ChatController::userRenamed(const QString &message, const QString &oldUser, const QString &newUser)
{
    addServerRow(message, QStringLiteral("orange"));
    m_contactModel->changeUsername(oldUser, newUser);
    m_messageModel->updateMessagesUserRenamed(oldUser, newUser);
    // Sent last, so directly connected receivers find both models already updated.
    emit updateNewsController(oldUser, newUser);
}

void ChatController::requestHistory()
{
    // Raised before the signal, since a directly connected receiver could answer before emit
    // returns.
    m_historyRequested = true;
    emit chatHistoryRequested(m_messageModel->getOldestId());
}

void ChatController::historyMessagesReceived(QList<ChatMessageItem> &messages,
                                             unsigned int currentSessionMessagesNumber)
{
    const bool asked = m_historyRequested;
    m_historyRequested = false;
    // addHistoryData() must stay on the left of &&: with asked first, a page this view did not ask
    // for would never reach the model.
    if (!m_messageModel->addHistoryData(messages, currentSessionMessagesNumber, QString()) && asked)
        setThereIsMoreHistory(false);
    emit historicalMessagesReceived(messages, currentSessionMessagesNumber);
}

void ChatController::sendChatMessage(QVariant msg)
{
    emit sendNewChatMessage(QVariant(msg));
}

void ChatController::messageSymbolClicked(QString symbol)
{
    emit symbolClicked(symbol.toUpper());
}

void ChatController::displayServerMessagesChanged()
{
    // Only passes the news on; the value held here stays as it is.
    emit notifyControllersDisplayServerMessagesChanged();
}

void ChatController::changeCursor(QString shape)
{
    ChatCursor::change(shape);
}

void ChatController::setListingId(const ListingId &listingId)
{
    m_listingId = listingId;
    // Cleared first, so that without a provider or datastore the previous listing's symbol does
    // not linger.
    m_symbol.clear();
    if (m_provider && m_provider->listingDatastore())
        m_symbol = m_provider->listingDatastore()
                       ->getValue(listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
                       .toString();
    // Set even when no symbol was found.
    setJoinedRoom(true);
}
