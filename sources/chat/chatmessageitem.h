#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One row of a chat message list: a user's message, a notice of the chat
// service, the welcome text or a day separator. A plain value; lists of it,
// newest first, travel by reference through the chat history signals.
class ChatMessageItem
{
public:
    ChatMessageItem() = default;
    ChatMessageItem(const QVariant &id, const QVariant &userName, const QVariant &message, const QVariant &time,
                    const QVariant &remote, const QVariant &color, bool serverMessage);

    // The server's message id; -1 for rows the server did not number.
    QVariant getId() const { return m_id; }
    QVariant getUserName() const { return m_userName; }
    // Rich text: escaped user text with the links made clickable.
    QVariant getMessage() const { return m_message; }
    // Local time as "MM/dd/yyyy HH:mm:ss".
    QVariant getTime() const { return m_time; }
    QVariant isRemote() const { return m_remote; }
    QVariant color() const { return m_color; }
    bool isServerMessage() const { return m_serverMessage; }

    void setChangedUsername(const QString &userName);
    void setChangedMessage(QString &message);

    // The id as the rows compare it: a text that is not a number reads as 0.
    int idValue() const { return m_id.toInt(); }

private:
    QVariant m_id;
    QVariant m_userName;
    QVariant m_message;
    QVariant m_time;
    QVariant m_remote;
    QVariant m_color;
    bool m_serverMessage = false;
};

Q_DECLARE_METATYPE(ChatMessageItem)
