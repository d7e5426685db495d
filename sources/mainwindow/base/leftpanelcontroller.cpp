/*
 * Keeps the left panel's entries as an ordered list of title and type pairs and serves them to
 * views as a list model. Entries are found by title and type together, so one title may stand in
 * several rows of different types. Adding, removing and exchanging entries changes the list first
 * and then emits widgetAdded or widgetRemoved, so listeners already see the new state. The list is
 * written to XML in row order and read back through the same path that adds a single entry.
 */
#include "leftpanelcontroller.h"

#include "mainwindowbase.h"

#include <globalevents.h>

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>

namespace {
// Pairs a panel type with the text that stands for it in the saved document.
struct KindName {
    LeftPanelWidgetType::Type type;
    const char *name;
};
// Read in both directions, by typeByName() and nameOfType(). A type without an entry here is saved
// with an empty source and so comes back as InvalidType.
constexpr KindName kindNames[] = {
    {LeftPanelWidgetType::WatchlistWidget, "Watchlist"}, {LeftPanelWidgetType::AlertWidget, "Alert"},
    {LeftPanelWidgetType::CalendarWidget, "Calendar"},   {LeftPanelWidgetType::SocialFeedWidget, "SocialFeed"},
    {LeftPanelWidgetType::NewsScanWidget, "NewsScan"},   {LeftPanelWidgetType::HaltSSRWidget, "HaltSSR"},
};
}

LeftPanelController::LeftPanelController(MainWindowBase *window)
    : QAbstractListModel(window)
    , m_window(window)
{
    // Registration by name lets the type travel in queued signal arguments.
    qRegisterMetaType<LeftPanelWidgetType::Type>("LeftPanelWidgetType::Type");
}

int LeftPanelController::rowCount(const QModelIndex &parent) const
{
    // Rows have no children: a view that asked a row for its own rows would
    // otherwise see the whole list again below every row.
    if (parent.isValid() || m_refreshing)
        return 0;
    return m_rows.size();
}

QVariant LeftPanelController::data(const QModelIndex &index, int role) const
{
    // The bound is rowCount(), not the size of m_rows, so during a refresh no row yields data.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    if (role == TitleRole)
        return row.title;
    if (role == TypeRole)
        return row.type;
    return QVariant();
}

QHash<int, QByteArray> LeftPanelController::roleNames() const
{
    return {{TitleRole, QByteArrayLiteral("title")}, {TypeRole, QByteArrayLiteral("type")}};
}

int LeftPanelController::indexOf(const QString &title, int type) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).title == title && m_rows.at(i).type == type)
            return i;
    }
    return -1;
}

void LeftPanelController::addWidget(const QString &title, int t)
{
    // The size before the append is the index the new row will get, which beginInsertRows() must
    // be told before the list changes. Duplicates are not refused here; callers can ask
    // widgetExists() first.
    const int row = m_rows.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append({title, t});
    endInsertRows();
    emit widgetAdded(title, t);
}

void LeftPanelController::removeWidget(const QString &title, const QVariant &type)
{
    const int kind = type.toInt();
    // With duplicate entries only the first one goes.
    const int row = indexOf(title, kind);
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.remove(row);
    endRemoveRows();
    emit widgetRemoved(title, kind);
}

// Tells watchlists from everything else: a title held only by, say, a news scan gives InvalidType.
int LeftPanelController::getWidgetType(const QString &title) const
{
    return indexOf(title, LeftPanelWidgetType::WatchlistWidget) >= 0 ? LeftPanelWidgetType::WatchlistWidget
                                                                      : LeftPanelWidgetType::InvalidType;
}

// Changes the stored title without emitting a signal.
void LeftPanelController::changeTitle(const QString &o, const QString &n, const QVariant &type)
{
    const int row = indexOf(o, type.toInt());
    if (row >= 0)
        m_rows[row].title = n;
}

bool LeftPanelController::widgetExists(const QString &title, const QVariant &type) const
{
    return indexOf(title, type.toInt()) >= 0;
}

void LeftPanelController::exchangeWatchlists(const QString &currName, const QString &newName)
{
    const int row = indexOf(currName, LeftPanelWidgetType::WatchlistWidget);
    if (row < 0)
        return;
    // The row is renamed in place, so the new watchlist keeps the old one's position in the panel.
    m_rows[row].title = newName;
    emit widgetAdded(newName, LeftPanelWidgetType::WatchlistWidget);
    emit widgetRemoved(currName, LeftPanelWidgetType::WatchlistWidget);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

// Exchanges two rows and leaves those between them alone: swapping 0 and 2 in A, B, C gives C, B,
// A. With notify false, views are not told of the change.
void LeftPanelController::swapRows(int srcIndex, int dstIndex, bool notify)
{
    const int count = m_rows.size();
    if (srcIndex < 0 || srcIndex >= count || dstIndex < 0 || dstIndex >= count)
        return;
    std::swap(m_rows[srcIndex], m_rows[dstIndex]);
    if (notify) {
        emit dataChanged(index(srcIndex), index(srcIndex));
        emit dataChanged(index(dstIndex), index(dstIndex));
    }
}

void LeftPanelController::triggerRefresh()
{
    // An empty panel has no range to announce.
    const int last = m_rows.size() - 1;
    if (last < 0)
        return;
    // Makes views drop and rebuild their rows while m_rows stays untouched. The flag flips inside
    // each begin/end pair, so rowCount() agrees with what was announced: with three rows it reads
    // 3, then 0 once the removal ends, then 3 again once the insertion ends. widgetAdded and
    // widgetRemoved stay silent, since no entry really changes.
    beginRemoveRows(QModelIndex(), 0, last);
    m_refreshing = true;
    endRemoveRows();
    beginInsertRows(QModelIndex(), 0, last);
    m_refreshing = false;
    endInsertRows();
}

int LeftPanelController::findIndexByTitle(const QString &title, LeftPanelWidgetType::Type type) const
{
    return indexOf(title, type);
}

// The match is exact and case-sensitive; an unknown or empty name gives InvalidType.
LeftPanelWidgetType::Type LeftPanelController::typeByName(const QString &name)
{
    for (const KindName &entry : kindNames) {
        if (name == QLatin1String(entry.name))
            return entry.type;
    }
    return LeftPanelWidgetType::InvalidType;
}

QString LeftPanelController::nameOfType(int type)
{
    for (const KindName &entry : kindNames) {
        if (type == entry.type)
            return QLatin1String(entry.name);
    }
    return QString();
}

void LeftPanelController::saveAll(QDomDocument &doc, QDomElement &parent) const
{
    for (const Row &row : m_rows) {
        QDomElement element = doc.createElement(QStringLiteral("leftPanelWidget"));
        element.setAttribute(QStringLiteral("itemTitle"), row.title);
        // The type is stored as a name, so saved files do not depend on the enum's numeric values.
        element.setAttribute(QStringLiteral("source"), nameOfType(row.type));
        parent.appendChild(element);
    }
}

// Appends to the rows already present instead of replacing them. A null parent adds nothing, but
// loaded() is still emitted, so listeners can rely on it to mark the end of loading.
void LeftPanelController::loadAll(const QDomElement &parent)
{
    if (!parent.isNull()) {
        const QDomNodeList widgets = parent.elementsByTagName(QStringLiteral("leftPanelWidget"));
        for (int i = 0; i < widgets.size(); ++i) {
            const QDomElement element = widgets.at(i).toElement();
            // Older files marked news scans with this prefix in the title.
            QString title = element.attribute(QStringLiteral("itemTitle"));
            title.remove(QStringLiteral("NS_"), Qt::CaseSensitive);
            // An entry with an unrecognised source is still added, with InvalidType.
            addWidget(title, typeByName(element.attribute(QStringLiteral("source"))));
        }
    }
    emit loaded();
}

void LeftPanelController::createFullView(const QVariant &symbol)
{
    emit GlobalEvents::instance()->globalEventCreateFullView(symbol.toString());
}
