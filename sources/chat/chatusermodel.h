#pragma once

#include "chatuseritem.h"

#include <QAbstractListModel>
#include <QList>

// The users present in the chat room, in alphabetical order without regard
// to letter case; names equal apart from case keep their arrival order.
// GUI thread only.
class ChatUserModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { UserNameRole = Qt::UserRole + 1 };

    explicit ChatUserModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addData(const ChatUserItem &item);
    void removeUser(const QString &name);
    void changeUsername(const QString &oldName, const QString &newName);
    void clearAll();

private:
    QList<ChatUserItem> m_users;
};
