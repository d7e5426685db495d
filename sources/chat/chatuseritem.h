#pragma once

#include <QString>
#include <QVariant>

// One user present in the chat room.
class ChatUserItem
{
public:
    explicit ChatUserItem(const QVariant &userName = QVariant());

    QVariant getUserName() const { return m_userName; }
    void setUsername(const QString &userName);

private:
    QVariant m_userName;
};
