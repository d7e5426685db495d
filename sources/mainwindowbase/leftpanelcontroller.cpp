#include "leftpanelcontroller.h"

#include "leftpanellists.h"
#include "mainwindowbase.h"
#include "undockedwidget.h"

#include <globalevents.h>
#include <utilities.h>

#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>

#include <algorithm>

namespace {
struct KindName {
    LeftPanelWidgetType::Type type;
    const char *name;
};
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
    qRegisterMetaType<LeftPanelWidgetType::Type>("LeftPanelWidgetType::Type");
    connect(window, &MainWindowBase::appClosing, this, &LeftPanelController::onClose);
    connect(window, &MainWindowBase::componentCreated, this, &LeftPanelController::loadDetachedWidgets);
}

LeftPanelController::~LeftPanelController()
{
    for (const QPointer<UndockedWidget> &window : qAsConst(m_retired))
        delete window.data();
    // Destroying the controller closes no window: one still open is deleted
    // without its close signal.
    for (const QPointer<UndockedWidget> &window : qAsConst(m_windows))
        delete window.data();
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
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const Row &row = m_rows.at(index.row());
    if (role == TitleRole)
        return row.title;
    if (role == TypeRole)
        return row.type;
    if (role == CollapsedRole)
        return row.collapsed;
    if (role == SectionHeightRole)
        return row.sectionHeight;
    if (role == ListRole)
        return QVariant::fromValue<QObject *>(row.list.data());
    return QVariant();
}

QHash<int, QByteArray> LeftPanelController::roleNames() const
{
    return {{TitleRole, QByteArrayLiteral("title")},
            {TypeRole, QByteArrayLiteral("type")},
            {CollapsedRole, QByteArrayLiteral("collapsed")},
            {SectionHeightRole, QByteArrayLiteral("sectionHeight")},
            {ListRole, QByteArrayLiteral("rowList")}};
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
    Row row;
    row.title = title;
    row.type = t;
    appendRow(row);
}

void LeftPanelController::addWatchlist(QObject *list, const QString &title)
{
    Row row;
    row.title = title;
    row.type = LeftPanelWidgetType::WatchlistWidget;
    row.list = list;
    appendRow(row);
}

void LeftPanelController::appendRow(Row row, int listRank)
{
    if (row.type == LeftPanelWidgetType::WatchlistWidget && !row.list && m_lists)
        row.list = m_lists->panelList(row.title, listRank);
    const QPointer<QObject> list = row.list;
    const int at = m_rows.size();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append(row);
    endInsertRows();
    emit widgetAdded(row.title, row.type);
    if (list)
        emit listAdded(list);
}

void LeftPanelController::takeRow(int row)
{
    const Row taken = m_rows.at(row);
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.remove(row);
    endRemoveRows();
    emit widgetRemoved(taken.title, taken.type);
    if (taken.list)
        emit listRemoved(taken.list);
}

void LeftPanelController::removeWidget(const QString &title, const QVariant &type)
{
    const int row = indexOf(title, type.toInt());
    if (row >= 0)
        takeRow(row);
}

void LeftPanelController::removeWidgetAt(int row)
{
    if (row >= 0 && row < m_rows.size())
        takeRow(row);
}

int LeftPanelController::rowOfList(QObject *list) const
{
    if (!list)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).list == list)
            return i;
    }
    return -1;
}

void LeftPanelController::renameList(QObject *list, const QString &title)
{
    for (int i = 0; list && i < m_rows.size(); ++i) {
        if (m_rows.at(i).list != list)
            continue;
        m_rows[i].title = title;
        emit dataChanged(index(i), index(i), {TitleRole});
    }
}

void LeftPanelController::removeListRows(QObject *list)
{
    for (int i = m_rows.size() - 1; list && i >= 0; --i) {
        if (m_rows.at(i).list == list)
            takeRow(i);
    }
}

int LeftPanelController::getWidgetType(const QString &title) const
{
    return indexOf(title, LeftPanelWidgetType::WatchlistWidget) >= 0 ? LeftPanelWidgetType::WatchlistWidget
                                                                      : LeftPanelWidgetType::InvalidType;
}

void LeftPanelController::changeTitle(const QString &o, const QString &n, const QVariant &type)
{
    const int row = indexOf(o, type.toInt());
    if (row >= 0)
        m_rows[row].title = n;
}

bool LeftPanelController::widgetExists(const QString &title, const QVariant &type) const
{
    for (const PendingWindow &entry : m_pending) {
        if (entry.title == title && QVariant(entry.type) == type)
            return true;
    }
    for (const auto &window : m_windows) {
        if (window && window->getTitle() == title && QVariant(int(window->getType())) == type)
            return true;
    }
    return indexOf(title, type.toInt()) >= 0;
}

void LeftPanelController::exchangeWatchlists(const QString &currName, const QString &newName)
{
    const int row = indexOf(currName, LeftPanelWidgetType::WatchlistWidget);
    if (row < 0)
        return;
    m_rows[row].title = newName;
    emit widgetAdded(newName, LeftPanelWidgetType::WatchlistWidget);
    emit widgetRemoved(currName, LeftPanelWidgetType::WatchlistWidget);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed);
}

void LeftPanelController::swapRows(int srcIndex, int dstIndex, bool notify)
{
    const int count = m_rows.size();
    if (srcIndex < 0 || srcIndex >= count || dstIndex < 0 || dstIndex >= count)
        return;
    if (!notify) {
        std::swap(m_rows[srcIndex], m_rows[dstIndex]);
        return;
    }
    if (srcIndex == dstIndex) {
        emit dataChanged(index(srcIndex), index(srcIndex));
        return;
    }
    // Announced as changes of the two rows, the views would keep each
    // section where it stood and show the other row in it: folded, sized
    // and scrolled as the row that was there before.
    const int upper = std::min(srcIndex, dstIndex);
    const int lower = std::max(srcIndex, dstIndex);
    if (lower - upper > 1) {
        // The upper row goes below the lower one...
        beginMoveRows(QModelIndex(), upper, upper, QModelIndex(), lower + 1);
        m_rows.move(upper, lower);
        endMoveRows();
    }
    // ... and the lower one, now just above it, takes its place.
    const int from = lower - 1 > upper ? lower - 1 : lower;
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), upper);
    m_rows.move(from, upper);
    endMoveRows();
}

void LeftPanelController::setCollapsed(int row, bool collapsed)
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).collapsed == collapsed)
        return;
    m_rows[row].collapsed = collapsed;
    emit dataChanged(index(row), index(row), {CollapsedRole});
}

void LeftPanelController::setSectionHeight(int row, int height)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const int kept = height > 0 ? height : NO_SECTION_HEIGHT;
    if (m_rows.at(row).sectionHeight == kept)
        return;
    m_rows[row].sectionHeight = kept;
    emit dataChanged(index(row), index(row), {SectionHeightRole});
}

void LeftPanelController::triggerRefresh()
{
    // An empty panel has no range to announce.
    const int last = m_rows.size() - 1;
    if (last < 0)
        return;
    beginRemoveRows(QModelIndex(), 0, last);
    m_refreshing = true;
    endRemoveRows();
    beginInsertRows(QModelIndex(), 0, last);
    m_refreshing = false;
    endInsertRows();
}

int LeftPanelController::windowIndex(const QString &title, int type) const
{
    for (int i = 0; i < m_windows.size(); ++i) {
        const UndockedWidget *window = m_windows.at(i);
        if (window && window->getTitle() == title && window->getType() == type)
            return i;
    }
    return -1;
}

UndockedWidget *LeftPanelController::firstWindowTitled(const QString &title) const
{
    for (const auto &window : m_windows) {
        if (window && window->getTitle() == title)
            return window;
    }
    return nullptr;
}

UndockedWidget *LeftPanelController::takeWindow(int index)
{
    UndockedWidget *window = m_windows.takeAt(index);
    if (window)
        disconnect(window, &UndockedWidget::closeSignal, this, &LeftPanelController::onWidgetClosed);
    return window;
}

void LeftPanelController::retire(UndockedWidget *window)
{
    if (!window)
        return;
    window->hide();
    window->deleteLater();
    m_retired.removeAll(nullptr);
    m_retired.append(window);
}

UndockedWidget *LeftPanelController::openWindow(const QString &title, LeftPanelWidgetType::Type type)
{
    UndockedWidget *window = m_window->createUndockedWidget(title, type);
    if (!window)
        return nullptr;
    connect(window, &UndockedWidget::closeSignal, this, &LeftPanelController::onWidgetClosed);
    m_windows.append(window);
    return window;
}

void LeftPanelController::callView(const char *function, const QVariantList &arguments) const
{
    QQuickWidget *view = m_window->getLeftSideWidget();
    QQuickItem *root = view ? view->rootObject() : nullptr;
    if (!root)
        return;
    QGenericArgument args[3];
    for (int i = 0; i < arguments.size() && i < 3; ++i)
        args[i] = Q_ARG(QVariant, arguments.at(i));
    if (!QMetaObject::invokeMethod(root, function, args[0], args[1], args[2]))
        qWarning() << "The left panel has no function" << function;
}

void LeftPanelController::detachWidget(const QString &title, LeftPanelWidgetType::Type type)
{
    openWindow(title, type);
}

void LeftPanelController::dockWidget(const QString &title, LeftPanelWidgetType::Type type)
{
    for (int i = windowIndex(title, type); i >= 0; i = windowIndex(title, type)) {
        if (UndockedWidget *window = takeWindow(i))
            window->close();
    }
    addWidget(title, type);
}

void LeftPanelController::hideWidget(const QString &title, LeftPanelWidgetType::Type type)
{
    const int index = windowIndex(title, type);
    if (index < 0)
        return;
    retire(takeWindow(index));
    callView("hideWidget", {title, int(type)});
}

void LeftPanelController::deleteWidget(const QString &title, LeftPanelWidgetType::Type type)
{
    const int index = windowIndex(title, type);
    if (index < 0)
        return;
    retire(takeWindow(index));
    callView("deleteWidget", {title, int(type)});
}

QPoint LeftPanelController::getWidgetPosition(const QString &name) const
{
    if (UndockedWidget *window = firstWindowTitled(name))
        return window->mapToGlobal(QPoint(0, 0));
    return m_window->mapToGlobal(QPoint(0, 0));
}

QPoint LeftPanelController::getScreenBottom(const QString &name) const
{
    QWidget *widget = firstWindowTitled(name);
    if (!widget)
        widget = m_window;
    QScreen *screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screenBottom(screen->geometry()) : QPoint();
}

QPoint LeftPanelController::screenBottom(const QRect &screenGeometry)
{
    return QPoint(screenGeometry.left(), screenGeometry.top() + screenGeometry.height() - 1);
}

UndockedWidget *LeftPanelController::getDetachedWidget(const QString &title, LeftPanelWidgetType::Type type) const
{
    const int index = windowIndex(title, type);
    return index < 0 ? nullptr : m_windows.at(index).data();
}

void LeftPanelController::hideAll()
{
    onClose();
}

void LeftPanelController::hideAll(LeftPanelWidgetType::Type type)
{
    for (int i = m_windows.size() - 1; i >= 0; --i) {
        const UndockedWidget *window = m_windows.at(i);
        if (window && window->getType() != type)
            continue;
        retire(takeWindow(i));
    }
}

void LeftPanelController::titleChanged(const QString &oldTitle, const QString &newTitle, LeftPanelWidgetType::Type type)
{
    for (const auto &window : qAsConst(m_windows)) {
        if (!window || window->getTitle() != oldTitle)
            continue;
        // A window of another kind only shares the title: its own list was
        // not renamed, so it keeps being found and saved under the old one.
        if (window->getType() == type)
            window->setTitle(newTitle);
        else
            window->setWindowTitle(newTitle);
    }
    callView("changeWidgetTitle", {oldTitle, newTitle, int(type)});
}

void LeftPanelController::onWidgetClosed(const QString &title, LeftPanelWidgetType::Type type)
{
    const int index = windowIndex(title, type);
    if (index < 0)
        return;
    takeWindow(index);
    callView("hideWidget", {title, int(type)});
}

void LeftPanelController::loadDetachedWidgets()
{
    const QVector<PendingWindow> pending = m_pending;
    for (const PendingWindow &entry : pending) {
        UndockedWidget *window = openWindow(entry.title, LeftPanelWidgetType::Type(entry.type));
        if (!window)
            continue;
        window->resize(entry.width, entry.height);
        // A place on a monitor unplugged since would leave the window out
        // of reach: it keeps the one it opened at.
        if (Utilities::withinReach(QRect(QPoint(entry.x, entry.y), window->frameGeometry().size())))
            window->move(entry.x, entry.y);
    }
    m_pending.clear();
}

void LeftPanelController::onClose()
{
    for (int i = m_windows.size() - 1; i >= 0; --i)
        retire(takeWindow(i));
}

int LeftPanelController::findIndexByTitle(const QString &title, LeftPanelWidgetType::Type type) const
{
    return indexOf(title, type);
}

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
        element.setAttribute(QStringLiteral("source"), nameOfType(row.type));
        // Only what the user changed: a panel left as it opens writes what
        // it always wrote.
        if (row.collapsed)
            element.setAttribute(QStringLiteral("collapsed"), QStringLiteral("1"));
        if (row.sectionHeight > 0)
            element.setAttribute(QStringLiteral("height"), QString::number(row.sectionHeight));
        // Only a list after the first of its title: older copies read the
        // title alone, as they always have.
        const int rank = row.list && m_lists ? m_lists->panelListRank(row.list) : 0;
        if (rank > 0)
            element.setAttribute(QStringLiteral("listIndex"), QString::number(rank));
        parent.appendChild(element);
    }
    for (const auto &window : m_windows) {
        if (!window)
            continue;
        QDomElement element = doc.createElement(QStringLiteral("undockedWidget"));
        element.setAttribute(QStringLiteral("itemTitle"), window->getTitle());
        element.setAttribute(QStringLiteral("source"), nameOfType(window->getType()));
        element.setAttribute(QStringLiteral("x"), QString::number(window->x()));
        element.setAttribute(QStringLiteral("y"), QString::number(window->y()));
        element.setAttribute(QStringLiteral("width"), QString::number(window->width()));
        element.setAttribute(QStringLiteral("height"), QString::number(window->height()));
        parent.appendChild(element);
    }
}

namespace {
// Older files marked news scans with this prefix in the title.
QString storedTitle(const QDomElement &element)
{
    QString title = element.attribute(QStringLiteral("itemTitle"));
    title.remove(QStringLiteral("NS_"), Qt::CaseSensitive);
    return title;
}

// A missing or non-numeric value is 0.
int storedNumber(const QDomElement &element, const QString &name)
{
    return element.attribute(name).toInt(nullptr, 10);
}
}

void LeftPanelController::loadAll(const QDomElement &parent)
{
    if (!parent.isNull()) {
        const QDomNodeList widgets = parent.elementsByTagName(QStringLiteral("leftPanelWidget"));
        for (int i = 0; i < widgets.size(); ++i) {
            const QDomElement element = widgets.at(i).toElement();
            Row row;
            row.title = storedTitle(element);
            row.type = typeByName(element.attribute(QStringLiteral("source")));
            row.collapsed = storedNumber(element, QStringLiteral("collapsed")) != 0;
            const int height = storedNumber(element, QStringLiteral("height"));
            row.sectionHeight = height > 0 ? height : NO_SECTION_HEIGHT;
            const bool ranked = element.hasAttribute(QStringLiteral("listIndex"));
            appendRow(row, ranked ? storedNumber(element, QStringLiteral("listIndex")) : -1);
        }
        const QDomNodeList windows = parent.elementsByTagName(QStringLiteral("undockedWidget"));
        for (int i = 0; i < windows.size(); ++i) {
            const QDomElement element = windows.at(i).toElement();
            PendingWindow entry;
            entry.title = storedTitle(element);
            entry.type = typeByName(element.attribute(QStringLiteral("source")));
            entry.x = storedNumber(element, QStringLiteral("x"));
            entry.y = storedNumber(element, QStringLiteral("y"));
            entry.width = storedNumber(element, QStringLiteral("width"));
            entry.height = storedNumber(element, QStringLiteral("height"));
            m_pending.append(entry);
        }
    }
    emit loaded();
}

void LeftPanelController::createFullView(const QVariant &symbol)
{
    emit GlobalEvents::instance()->globalEventCreateFullView(symbol.toString());
}
