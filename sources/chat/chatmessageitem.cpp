/*
 * Stores a chat row's fields exactly as given, with no conversion or check; the two setters
 * replace the user name or the message of an existing row and leave the other fields alone.
 */
#include "chatmessageitem.h"

ChatMessageItem::ChatMessageItem(const QVariant &id, const QVariant &userName, const QVariant &message,
                                 const QVariant &time, const QVariant &remote, const QVariant &color,
                                 bool serverMessage)
    : m_id(id)
    , m_userName(userName)
    , m_message(message)
    , m_time(time)
    , m_remote(remote)
    , m_color(color)
    , m_serverMessage(serverMessage)
{
}

void ChatMessageItem::setChangedUsername(const QString &userName)
{
    m_userName = userName;
}

void ChatMessageItem::setChangedMessage(QString &message)
{
    m_message = message;
}
