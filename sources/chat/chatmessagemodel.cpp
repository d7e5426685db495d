/*
 * Keeps the rows of a chat view together with a count of rows per id. Live rows go in at row 0
 * through insertOnTop, which trims the bottom past the bound; history goes in at the end through
 * insertRow and stops at the bound instead. Day separators on both paths are ordinary rows, so
 * they take up room and carry ids too. Code that adds or removes rows has to keep the id count in
 * step, because addHistoryData uses it to skip what the view already holds.
 */
#include "chatmessagemodel.h"

#include "chatmarkup.h"

#include <settings.h>
#include <utilities.h>

#include <QDebug>

const QString ChatMessageModel::CHAT_RULES_ADDRESS_KEY = QStringLiteral("chatRulesAddress");
const QString ChatMessageModel::DEFAULT_CHAT_RULES_ADDRESS =
    QStringLiteral("https://support.quorvane.com/hc/en-us/articles/chat-rules");

namespace {

QDateTime rowTime(const ChatMessageItem &item)
{
    return ChatMarkup::rowTime(item.getTime().toString());
}

QString now()
{
    return QDateTime::currentDateTime().toString(ChatMarkup::TIME_FORMAT);
}

ChatMessageItem separatorRow(int id, const QString &time)
{
    return ChatMessageItem(id, QString(), ChatMarkup::DATE_SEPARATOR, time, false, QStringLiteral("gray"), false);
}

} // namespace

ChatMessageModel::ChatMessageModel(QObject *parent)
    : QAbstractListModel(parent)
{
    addWelcomeMessage();
}

QString ChatMessageModel::welcomeText()
{
    QString address =
        Settings::cachedValue(Utilities::getMainSettingsFilePath(), CHAT_RULES_ADDRESS_KEY, DEFAULT_CHAT_RULES_ADDRESS)
            .toString();
    // A key that is present but empty would give a link without a target, so the default replaces
    // it too.
    if (address.isEmpty())
        address = DEFAULT_CHAT_RULES_ADDRESS;
    // ChatMarkup::link escapes nothing, and the address serves as both href value and link text.
    address = address.toHtmlEscaped();
    return QStringLiteral("Welcome to the Quorvane Global Chat. Please keep the conversations polite. The QRV chat "
                          "rules available at ")
        + ChatMarkup::link(address, ChatMarkup::WEB_LINK_COLOR, address)
        + QStringLiteral(". Read these rules before you start using the chat.");
}

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    // A list: rows have no children of their own.
    return parent.isValid() ? 0 : m_items.size();
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    return {{UserNameRole, "userName"}, {MessageRole, "message"},           {TimeRole, "time"},
            {RemoteRole, "remote"},     {MessageColorRole, "messageColor"}, {DateRole, "date"},
            {ServerMessageRole, "serverMessage"}};
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_items.size())
        return QVariant();
    const ChatMessageItem &item = m_items.at(row);
    switch (role) {
    case UserNameRole:
        return item.getUserName();
    case MessageRole:
        return item.getMessage();
    case TimeRole:
        // A time text that does not parse gives an invalid QDateTime, whose toString is empty, so
        // the view gets an empty text.
        return rowTime(item).toString(QStringLiteral("HH:mm:ss"));
    case RemoteRole:
        return item.isRemote();
    case MessageColorRole:
        return item.color();
    case DateRole:
        return rowTime(item).toString(QStringLiteral("MM/dd/yyyy"));
    case ServerMessageRole:
        return item.isServerMessage();
    default:
        return QVariant();
    }
}

void ChatMessageModel::insertRow(int row, const ChatMessageItem &item)
{
    beginInsertRows(QModelIndex(), row, row);
    m_items.insert(row, item);
    countId(item);
    endInsertRows();
}

void ChatMessageModel::uncountId(const ChatMessageItem &item)
{
    // Rows can share an id, as the welcome row and live separators share -1, so the id leaves the
    // hash only with the last row that carries it.
    const auto it = m_idCount.find(item.idValue());
    if (it != m_idCount.end() && --it.value() <= 0)
        m_idCount.erase(it);
}

void ChatMessageModel::insertOnTop(const ChatMessageItem &item)
{
    insertRow(0, item);
    const int count = m_items.size();
    if (count <= MAX_ROWS)
        return;
    if (!m_boundLogged) {
        m_boundLogged = true;
        qInfo().noquote() << QStringLiteral("ChatMessageModel: a chat view keeps its newest %1 rows; the oldest are let "
                                            "go from now on")
                                 .arg(MAX_ROWS);
    }
    // The new row is already in, so a view that was full holds MAX_ROWS + 1 rows and the range is
    // the single row MAX_ROWS, the last one.
    beginRemoveRows(QModelIndex(), MAX_ROWS, count - 1);
    while (m_items.size() > MAX_ROWS) {
        uncountId(m_items.last());
        m_items.removeLast();
    }
    endRemoveRows();
}

void ChatMessageModel::addWelcomeMessage()
{
    insertOnTop(ChatMessageItem(-1, QStringLiteral("Server"), welcomeText(), now(), true, QStringLiteral("gray"),
                                false));
}

// Compares the date with the top row's day and puts a separator on top when they differ. An empty
// view gets one as well, unless the sender is "Server".
void ChatMessageModel::checkDateSeparatorSession(QDate date, const QString &userName)
{
    if (m_items.isEmpty()) {
        if (userName == QLatin1String("Server"))
            return;
    } else if (rowTime(m_items.first()).date() == date) {
        return;
    }
    // The id -1 marks a row the server did not number, so getOldestId passes over it.
    insertOnTop(separatorRow(-1, now()));
}

void ChatMessageModel::addData(ChatMessageItem &item, QString filter)
{
    const QDate date = rowTime(item).date();
    // The separator has to go in before the message: each enters at row 0, so the message ends on
    // top with the separator at row 1.
    checkDateSeparatorSession(date, item.getUserName().toString());
    if (!filter.isEmpty() && !ChatMarkup::mentions(item.getMessage().toString(), filter))
        return;
    insertOnTop(item);
}

bool ChatMessageModel::needsHistorySeparator(const QDateTime &time) const
{
    return !m_items.isEmpty() && rowTime(m_items.last()).date() != time.date();
}

// Closes the newer day before an older row follows. The separator takes its time from the last row
// held and its id from the row to come: with a last row of 03/02 and a next item 40 of 03/01, it
// is dated 03/02 and carries id 40.
void ChatMessageModel::checkDateSeparatorHistory(int id, QDateTime time)
{
    if (!needsHistorySeparator(time))
        return;
    insertRow(m_items.size(), separatorRow(id, m_items.last().getTime().toString()));
}

bool ChatMessageModel::addHistoryData(QList<ChatMessageItem> &list, unsigned int, QString filter)
{
    const bool filledOnEntry = !m_items.isEmpty();
    int start = 0;
    if (filledOnEntry) {
        // Skips the leading items the view already holds: with rows 12, 11, 10 and a list of 11,
        // 10, 9, 8, start becomes 2 and the merge begins at 9.
        while (start < list.size() && m_idCount.contains(list.at(start).idValue()))
            ++start;
        if (start == list.size())
            return false;
    }
    const bool filtered = !filter.isEmpty();

    bool appended = false;
    for (int i = start; i < list.size(); ++i) {
        const ChatMessageItem &item = list.at(i);
        // Held ids may also follow an unknown one: with 11 as the last row and a list of 13, 12,
        // 11, 10, start stays 0 and only 10 passes here. The last row is read afresh for each
        // item, since it moves as rows are appended. A last id of -1, as when only the welcome row
        // is held, sets no limit.
        if (filledOnEntry && !m_items.isEmpty()) {
            const int lastId = m_items.last().idValue();
            if (lastId != -1 && item.idValue() >= lastId)
                continue;
        }
        // Filtering comes before the separator check, so a dropped item leaves no separator
        // behind.
        if (filtered && !ChatMarkup::mentions(item.getMessage().toString(), filter))
            continue;
        const QDateTime time = rowTime(item);
        // The row and the separator above it come in together, or not at all.
        if (m_items.size() + (needsHistorySeparator(time) ? 2 : 1) > MAX_ROWS)
            break;
        checkDateSeparatorHistory(item.idValue(), time);
        insertRow(m_items.size(), item);
        appended = true;
    }
    return appended;
}

int ChatMessageModel::getOldestId() const
{
    for (int row = m_items.size() - 1; row >= 0; --row) {
        const int id = m_items.at(row).idValue();
        if (id != -1)
            return id;
    }
    return -1;
}

void ChatMessageModel::clearAll()
{
    if (m_items.isEmpty())
        return;
    // The range needs at least one row; for an empty list its last row would be -1, hence the
    // early return.
    beginRemoveRows(QModelIndex(), 0, m_items.size() - 1);
    m_items.clear();
    // Ids left behind here would make a later addHistoryData skip messages the view no longer
    // shows.
    m_idCount.clear();
    endRemoveRows();
}

void ChatMessageModel::updateMessagesUserRenamed(const QString &oldName, const QString &newName)
{
    for (int row = 0; row < m_items.size(); ++row) {
        // The match is exact, letter case included, and only the name field changes; message texts
        // keep the old name.
        if (m_items.at(row).getUserName().toString() != oldName)
            continue;
        m_items[row].setChangedUsername(newName);
        const QModelIndex changed = index(row);
        // An empty role list tells the views that any role of the row may have changed.
        emit dataChanged(changed, changed, {});
    }
}
