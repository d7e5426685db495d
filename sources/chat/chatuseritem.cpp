/*
 * Holds a user's name as given and lets it be replaced.
 */
#include "chatuseritem.h"

ChatUserItem::ChatUserItem(const QVariant &userName)
    : m_userName(userName)
{
}

void ChatUserItem::setUsername(const QString &userName)
{
    m_userName = userName;
}
