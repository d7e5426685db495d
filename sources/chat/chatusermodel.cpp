/*
 * Keeps the room's users as rows that pair each name with its upper-cased key. Single changes find
 * their rows by binary search, which works only while the rows stay in key order, so a renamed
 * user is taken out and added again. Names that differ only in case share a key range and are told
 * apart there by the name itself. A whole list is sorted aside and replaces the rows in one reset.
 */
#include "chatusermodel.h"

#include <QDebug>

#include <algorithm>

namespace {

// The name upper-cased, as QString::toUpper() gives it; names of plain ASCII
// (nearly all) without its table look-ups.
QString upperKey(const QString &name)
{
    const int size = name.size();
    const QChar *from = name.constData();
    for (int i = 0; i < size; ++i) {
        // One such unit sends the whole name to toUpper, which can also change the length (ß
        // becomes SS); the copy below cannot.
        if (from[i].unicode() >= 0x80)
            return name.toUpper();
    }
    // Needs no initial fill, since the loop writes each of the size units.
    QString key(size, Qt::Uninitialized);
    QChar *to = key.data();
    for (int i = 0; i < size; ++i) {
        const ushort unit = from[i].unicode();
        to[i] = QChar(ushort(unit >= 'a' && unit <= 'z' ? unit - ('a' - 'A') : unit));
    }
    return key;
}

// The key's first four code units, in their order: comparing these first
// spares most comparisons a look at the keys' text.
quint64 keyPrefix(const QString &key)
{
    quint64 prefix = 0;
    const int size = key.size();
    // The first unit ends in the highest 16 bits, and short keys are padded with zeros: "AB" gives
    // 0x0041004200000000, which sorts before "ABC".
    for (int i = 0; i < 4; ++i)
        prefix = (prefix << 16) | (i < size ? key.at(i).unicode() : 0);
    return prefix;
}

// Both argument orders are needed: upper_bound passes the key first, while equal_range uses either
// order. Row is a template parameter because ChatUserModel::Row is private and cannot be named
// here.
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
    return {item, upperKey(item.getUserName().toString())};
}

void ChatUserModel::noteFull()
{
    if (m_fullLogged)
        return;
    m_fullLogged = true;
    qInfo().noquote() << QStringLiteral("ChatUserModel: the room's user list holds %1 names; more are not listed")
                             .arg(MAX_USERS);
}

void ChatUserModel::addData(const ChatUserItem &item)
{
    if (m_rows.size() >= MAX_USERS) {
        noteFull();
        return;
    }
    Row row = makeRow(item);
    // After every row of an equal key: equal names keep their arrival order.
    const int at = int(std::upper_bound(m_rows.cbegin(), m_rows.cend(), row.key, KeyLess()) - m_rows.cbegin());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(at, std::move(row));
    endInsertRows();
}

void ChatUserModel::setUsers(const QStringList &names)
{
    struct Sorted
    {
        quint64 prefix;
        Row row;
    };
    QVector<Sorted> sorted;
    sorted.reserve(names.size());
    for (const QString &name : names) {
        QString key = upperKey(name);
        const quint64 prefix = keyPrefix(key);
        sorted.append({prefix, {ChatUserItem(name), std::move(key)}});
    }
    // Stable: equal keys stay in the order the list gives them.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) {
        // Different prefixes order two names as their full keys would; only a tie, such as ANNA
        // and ANNABEL, needs the text compared.
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.row.key < b.row.key;
    });
    if (sorted.size() > MAX_USERS) {
        noteFull();
        sorted.erase(sorted.begin() + MAX_USERS, sorted.end());
    }
    QVector<Row> rows;
    rows.reserve(sorted.size());
    for (Sorted &entry : sorted)
        rows.append(std::move(entry.row));
    // Sorting and cutting are finished by now, so the views are in reset only for the swap.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// When no key matches, both ends are the same position and the callers' loops do not run.
QPair<int, int> ChatUserModel::keyRange(const QString &name) const
{
    const QString key = upperKey(name);
    const auto range = std::equal_range(m_rows.cbegin(), m_rows.cend(), key, KeyLess());
    return {int(range.first - m_rows.cbegin()), int(range.second - m_rows.cbegin())};
}

void ChatUserModel::removeUser(const QString &name)
{
    const QPair<int, int> range = keyRange(name);
    // Goes from the bottom up, because a removal shifts only the rows after it and those still to
    // be visited keep their numbers. Removing "bob" leaves "Bob" listed.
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
    // Adding waits until the loop above is done: a new name with the same key, as in bob to Bob,
    // would land inside the range being walked. An unknown old name adds nothing, and the removals
    // have freed the places needed here.
    for (int i = 0; i < renamed; ++i)
        addData(ChatUserItem(newName));
}

void ChatUserModel::clearAll()
{
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    // m_fullLogged stays set, so a list that fills up again is not logged a second time.
    endRemoveRows();
}
