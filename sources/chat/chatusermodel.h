#pragma once

#include "chatclient.h"
#include "chatuseritem.h"

#include <QAbstractListModel>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The users present in the chat room, in alphabetical order without regard
// to letter case (the upper-cased names compared code unit by code unit,
// whatever the locale); names equal apart from case keep their arrival
// order. The server decides how many there are, so every change finds its
// place by binary search over keys made once per row, and the list holds at
// most MAX_USERS rows: a user who joins a full list is not listed, and of a
// longer online list the first MAX_USERS in order are. GUI thread only.
class ChatUserModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { UserNameRole = Qt::UserRole + 1 };

    // As many as the messages a chat view keeps: far more than anyone reads
    // in a list, and few enough that a server announcing users without end
    // cannot fill the memory.
    static constexpr int MAX_USERS = ChatClient::MAX_MESSAGES;

    explicit ChatUserModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addData(const ChatUserItem &item);
    // The whole list at once, in one model reset: the rows are those that
    // adding the names one by one, in this order, would give.
    void setUsers(const QStringList &names);
    void removeUser(const QString &name);
    void changeUsername(const QString &oldName, const QString &newName);
    void clearAll();

private:
    struct Row
    {
        ChatUserItem item;
        QString key; // the name upper-cased: what the order compares
    };
    static Row makeRow(const ChatUserItem &item);
    // The rows whose key equals the name's, as [first, last).
    QPair<int, int> keyRange(const QString &name) const;

    // Says once that the list is full.
    void noteFull();

    QVector<Row> m_rows;
    bool m_fullLogged = false;
};
