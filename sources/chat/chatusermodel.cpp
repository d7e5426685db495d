#include "chatusermodel.h"

ChatUserModel::ChatUserModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ChatUserModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children of their own.
    return parent.isValid() ? 0 : m_users.size();
}

QVariant ChatUserModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_users.size() || role != UserNameRole)
        return QVariant();
    return m_users.at(row).getUserName();
}

QHash<int, QByteArray> ChatUserModel::roleNames() const
{
    return {{UserNameRole, "userName"}};
}

void ChatUserModel::addData(const ChatUserItem &item)
{
    // Plain code-unit order of the upper-cased names: the same on every
    // machine, whatever its locale.
    const QString key = item.getUserName().toString().toUpper();
    int row = 0;
    while (row < m_users.size() && !(key < m_users.at(row).getUserName().toString().toUpper()))
        ++row;
    beginInsertRows(QModelIndex(), row, row);
    m_users.insert(row, item);
    endInsertRows();
}

void ChatUserModel::removeUser(const QString &name)
{
    for (int row = m_users.size() - 1; row >= 0; --row) {
        if (m_users.at(row).getUserName().toString() != name)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_users.removeAt(row);
        endRemoveRows();
    }
}

void ChatUserModel::changeUsername(const QString &oldName, const QString &newName)
{
    int renamed = 0;
    for (int row = m_users.size() - 1; row >= 0; --row) {
        if (m_users.at(row).getUserName().toString() != oldName)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_users.removeAt(row);
        endRemoveRows();
        ++renamed;
    }
    for (int i = 0; i < renamed; ++i)
        addData(ChatUserItem(newName));
}

void ChatUserModel::clearAll()
{
    if (m_users.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_users.size() - 1);
    m_users.clear();
    endRemoveRows();
}
