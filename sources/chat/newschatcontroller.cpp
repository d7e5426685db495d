/*
 * Connects one tab's listing to a ChatMessageModel. Setting a listing empties the model, looks up
 * the symbol through the provider and asks by signal for the messages already held elsewhere. Live
 * and history messages then pass to the model with that symbol as filter, while the user's own
 * text leaves through sendNewChatMessage.
 */
#include "newschatcontroller.h"

#include "chatcursor.h"
#include "chatmarkup.h"
#include "chatmessagemodel.h"

#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <simplelistingfieldenum.h>

#include <QDateTime>

NewsChatController::NewsChatController(MarketDataProvider *provider, QObject *parent)
    : QObject(parent)
    , m_messageModel(new ChatMessageModel(this))
    , m_provider(provider)
{
}

void NewsChatController::setJoinedRoom(bool joined)
{
    m_joinedRoom = joined;
    // Emitted on each call, even when the value stays the same, so every listing set signals
    // again.
    emit joinedRoomChanged();
}

QObject *NewsChatController::messageModel() const
{
    return m_messageModel;
}

QString NewsChatController::currentSymbol() const
{
    if (!m_provider || !m_provider->listingDatastore())
        return QString();
    return m_provider->listingDatastore()
        ->getValue(m_listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today)
        .toString();
}

void NewsChatController::setListingId(const ListingId &listingId)
{
    // A null listing changes nothing: the earlier symbol and rows stay.
    if (listingId.isNull())
        return;
    m_messageModel->clearAll();
    m_listingId = listingId;
    m_symbol = currentSymbol();
    // The rows are cleared and the symbol is set before this, so a receiver that answers during
    // the emit fills an empty model with the right filter. The welcome row follows and so ends on
    // top of that history.
    emit needSharedModel();
    m_messageModel->addWelcomeMessage();
    setJoinedRoom(true);
}

void NewsChatController::sendChatMessage(QVariant msg)
{
    if (m_listingId.isNull())
        return;
    // Read again at sending, so the cashtag and the filter both follow the data store's present
    // value; for AAPL, "hi" goes out as "$AAPL hi".
    m_symbol = currentSymbol();
    emit sendNewChatMessage(QVariant(QStringLiteral("$") + m_symbol + QLatin1Char(' ') + msg.toString()));
}

void NewsChatController::updateMessages(int id, const QString &from, const QString &content, bool remote)
{
    ChatMessageItem item(id, from, content, QDateTime::currentDateTime().toString(ChatMarkup::TIME_FORMAT), remote,
                         QStringLiteral("gray"), false);
    m_messageModel->addData(item, m_symbol);
}

void NewsChatController::historyMessagesReceived(QList<ChatMessageItem> &messages,
                                                 unsigned int currentSessionMessagesNumber)
{
    m_messageModel->addHistoryData(messages, currentSessionMessagesNumber, m_symbol);
}

void NewsChatController::sharedModelReceived(QList<ChatMessageItem> &messages)
{
    m_messageModel->addHistoryData(messages, 0, m_symbol);
}

void NewsChatController::updateMessagesUserRenamed(const QString &oldUser, const QString &newUser)
{
    m_messageModel->updateMessagesUserRenamed(oldUser, newUser);
}

void NewsChatController::messageSymbolClicked(QString symbol)
{
    // Cashtag links keep the letters as typed, so aapl is passed on as AAPL.
    emit symbolClicked(symbol.toUpper());
}

void NewsChatController::changeCursor(QString shape)
{
    ChatCursor::change(shape);
}
