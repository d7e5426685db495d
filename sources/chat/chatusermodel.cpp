#include "chatusermodel.h"

#include <algorithm>

namespace {

struct KeyLess
{
    template<typename Row>
    bool operator()(const QString &key, const Row &row) const
    {
        return key < row.key;
    }
    template<typename Row>
    bool operator()(const Row &row, const QString &key) const
    {
        return row.key < key;
    }
};

} // namespace

ChatUserModel::ChatUserModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ChatUserModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children of their own.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant ChatUserModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_rows.size() || role != UserNameRole)
        return QVariant();
    return m_rows.at(row).item.getUserName();
}

QHash<int, QByteArray> ChatUserModel::roleNames() const
{
    return {{UserNameRole, "userName"}};
}

ChatUserModel::Row ChatUserModel::makeRow(const ChatUserItem &item)
{
    // QString's operator< compares code units: the same order on every
    // machine, whatever its locale.
    return {item, item.getUserName().toString().toUpper()};
}

void ChatUserModel::addData(const ChatUserItem &item)
{
    Row row = makeRow(item);
    // After every row of an equal key: equal names keep their arrival order.
    const int at = int(std::upper_bound(m_rows.cbegin(), m_rows.cend(), row.key, KeyLess()) - m_rows.cbegin());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(at, std::move(row));
    endInsertRows();
}

void ChatUserModel::setUsers(const QStringList &names)
{
    QVector<Row> rows;
    rows.reserve(names.size());
    for (const QString &name : names)
        rows.append(makeRow(ChatUserItem(name)));
    // Stable: equal keys stay in the order the list gives them.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.key < b.key; });
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

QPair<int, int> ChatUserModel::keyRange(const QString &name) const
{
    const QString key = name.toUpper();
    const auto range = std::equal_range(m_rows.cbegin(), m_rows.cend(), key, KeyLess());
    return {int(range.first - m_rows.cbegin()), int(range.second - m_rows.cbegin())};
}

void ChatUserModel::removeUser(const QString &name)
{
    const QPair<int, int> range = keyRange(name);
    for (int row = range.second - 1; row >= range.first; --row) {
        if (m_rows.at(row).item.getUserName().toString() != name)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.remove(row);
        endRemoveRows();
    }
}

void ChatUserModel::changeUsername(const QString &oldName, const QString &newName)
{
    const QPair<int, int> range = keyRange(oldName);
    int renamed = 0;
    for (int row = range.second - 1; row >= range.first; --row) {
        if (m_rows.at(row).item.getUserName().toString() != oldName)
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.remove(row);
        endRemoveRows();
        ++renamed;
    }
    for (int i = 0; i < renamed; ++i)
        addData(ChatUserItem(newName));
}

void ChatUserModel::clearAll()
{
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    endRemoveRows();
}
