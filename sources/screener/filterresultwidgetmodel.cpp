#include "filterresultwidgetmodel.h"

#include "filterresultwidgethelper.h"
#include "listfiltercondition.h"
#include "secondaryfilterdata.h"

#include <filtercondition.h>
#include <listingdata.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <profile.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <technicalconstants.h>
#include <tifieldsubscription.h>
#include <timezone.h>
#include <utilities.h>

#include <QDateTime>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <utility>

using F = SimpleListingFieldEnum;

namespace {

// The columns of a new table, in order: Time, Symbol, Net Change, Bid, Ask,
// Last, % Chg, Volume, Trades.
const int kDefaultColumns[] = {F::eTime, F::eSymbol, F::eNetChange, F::eBid, F::eAsk,
                               F::eLast, F::ePercChange, F::eVolume, F::eTrades};

} // namespace

FilterResultWidgetModel::FilterResultWidgetModel(ListingDatastore *datastore, QObject *parent)
    : LiveDataModel(QStringLiteral("FilterResultWidgetModel"), datastore, parent, false)
    , m_filterResultName(QStringLiteral("Custom Scan"))
{
    qRegisterMetaType<FilterResultAction::Actions>("FilterResultAction::Actions");
    for (int field : kDefaultColumns)
        m_shownFields.append(F::getFieldName(field, 0));

    m_workerThread = new QThread(this);
    m_workerThread->setObjectName(QStringLiteral("FilterResultWorker"));
    // The finished thread deletes its worker, on that thread, before it
    // ends: before stopWorker's wait returns.
    connect(
        m_workerThread, &QThread::finished, m_workerThread, [this] { delete m_worker.data(); }, Qt::DirectConnection);

    // Every change of the rows, also by the base's own operations, makes
    // the worker's vectors computed before it stale.
    const auto moveOn = [this] { nextGeneration(); };
    m_rowWatch = {connect(this, &QAbstractItemModel::rowsInserted, this, moveOn),
                  connect(this, &QAbstractItemModel::rowsRemoved, this, moveOn),
                  connect(this, &QAbstractItemModel::rowsMoved, this, moveOn),
                  connect(this, &QAbstractItemModel::layoutChanged, this, moveOn),
                  connect(this, &QAbstractItemModel::modelReset, this, moveOn)};

    m_snapshotRole = sortingColumnKey().toInt();
    m_snapshotOrder = sortingOrder();
    m_snapshotDay = getSelectedDay();
}

FilterResultWidgetModel::~FilterResultWidgetModel()
{
    // The base's destructor removes the rows; this part is gone by then.
    for (const QMetaObject::Connection &connection : qAsConst(m_rowWatch))
        disconnect(connection);
    stopWorker();
    m_filterCondition.reset();
}

QString FilterResultWidgetModel::defaultColumnText()
{
    QStringList names;
    for (int field : kDefaultColumns)
        names << F::getFieldName(field, 0);
    return names.join(QLatin1Char('|'));
}

LiveDataModel::SortValue FilterResultWidgetModel::sortValueFor(LiveDataItem *item, int role, ColumnKind kind,
                                                               ListingDatastore::Day shownDay)
{
    SortValue value;
    if (!item)
        return value;
    switch (kind) {
    case ColumnKind::Text:
        value.text = item->getValue(role, ListingDatastore::Today).toString();
        // The symbol's state letter does not take part.
        value.textOffset = role == FIELD_ROLE_BASE + F::eSymbol && !value.text.isEmpty() ? 1 : 0;
        break;
    case ColumnKind::Time:
        value.time = item->getValue(role, ListingDatastore::Today).toLongLong();
        break;
    case ColumnKind::Number:
        // A cell without a value, or of a NaN, reads as NaN (after every
        // number), whether first read or written since.
        value.number = item->number(role, shownDay);
        break;
    }
    return value;
}

FilterResultWidgetHelper *FilterResultWidgetModel::workerForTest() const
{
    return m_worker.data();
}

bool FilterResultWidgetModel::isWorkerThread() const
{
    return QThread::currentThread() == m_workerThread;
}

// --- The worker ------------------------------------------------------------------

void FilterResultWidgetModel::startWorker()
{
    auto *worker = new FilterResultWidgetHelper(this);
    worker->setSerial(++m_workerSerial);
    worker->moveToThread(m_workerThread);
    connect(dataHelper(), &LiveDataHelper::refreshValues, worker, &FilterResultWidgetHelper::calculateDataChanges);
    connect(worker, &FilterResultWidgetHelper::commitDataChanges, this, &FilterResultWidgetModel::onWorkerVector);
    connect(worker, &FilterResultWidgetHelper::snapshotWanted, this, &FilterResultWidgetModel::refreshSortSnapshot);
    m_worker = worker;
    m_workerThread->start(QThread::InheritPriority);
}

void FilterResultWidgetModel::stopWorker()
{
    if (m_workerThread->isRunning()) {
        // A batch under way ends first (dropped once the condition is gone);
        // the finished thread deletes the worker.
        m_workerThread->quit();
        m_workerThread->wait();
    }
    m_worker.clear();
}

bool FilterResultWidgetModel::setFilterCondition(const QString &filterXml, WatchlistController *watchlists)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Compiled before the lock: compiling subscribes indicator fields, and
    // the worker need not wait for that.
    std::unique_ptr<FilterCondition> condition =
        FilterCondition::createFilterFromXML(filterXml, getDatastore(), watchlists);
    tryLock(-1);
    std::unique_ptr<FilterCondition> old = std::move(m_filterCondition);
    m_filterCondition = std::move(condition);
    nextGeneration();
    unlock();
    old.reset();
    if (!m_filterCondition)
        return false;
    if (const auto *list = dynamic_cast<const ListFilterCondition *>(m_filterCondition.get()))
        setFullFilterString(list->getUIString());
    if (!m_workerThread->isRunning())
        startWorker();
    return true;
}

void FilterResultWidgetModel::removeFilter()
{
    Q_ASSERT(QThread::currentThread() == thread());
    tryLock(-1);
    std::unique_ptr<FilterCondition> old = std::move(m_filterCondition);
    nextGeneration();
    unlock();
    old.reset();
    stopWorker();
}

void FilterResultWidgetModel::holdWorkerVectorsForTest(bool hold)
{
    m_holdVectors = hold;
    if (hold)
        return;
    const QVector<HeldVector> held = std::exchange(m_heldVectors, {});
    for (const HeldVector &vector : held)
        onWorkerVector(vector.actions, vector.generation, vector.serial);
}

void FilterResultWidgetModel::onWorkerVector(FilterResultAction::Actions actions, quint64 generation, quint64 serial)
{
    if (m_holdVectors) {
        m_heldVectors.append({actions, generation, serial});
        return;
    }
    // A vector of a worker stopped since: the new worker starts afresh.
    if (serial != m_workerSerial || !m_worker)
        return;
    bool refused = false;
    if (m_filterCondition && getSelectedDay() == ListingDatastore::Today) {
        tryLock(-1);
        ensureSortSnapshot();
        // Computed against other rows, another filter or another secondary
        // filter: never applied as it is. Its whole batch is computed again,
        // with the values it carried unless newer ones arrive.
        refused = generation != m_generation;
        if (!refused)
            applyActions(actions);
        unlock();
        if (!refused)
            emit batchCommitted();
    }
    FilterResultWidgetHelper *worker = m_worker.data();
    if (refused)
        QMetaObject::invokeMethod(worker, &FilterResultWidgetHelper::vectorRefused, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            worker, [worker] { worker->vectorApplied({}); }, Qt::QueuedConnection);
}

void FilterResultWidgetModel::secondaryFilterReplaced()
{
    nextGeneration();
    if (FilterResultWidgetHelper *worker = m_worker.data())
        QMetaObject::invokeMethod(worker, &FilterResultWidgetHelper::secondaryFilterApplied, Qt::QueuedConnection);
}

void FilterResultWidgetModel::refreshSortSnapshot(quint64 serial)
{
    tryLock(-1);
    m_snapshotRole = -1;
    ensureSortSnapshot();
    unlock();
    if (serial != m_workerSerial || !m_worker)
        return;
    FilterResultWidgetHelper *worker = m_worker.data();
    QMetaObject::invokeMethod(
        worker, [worker] { worker->vectorApplied({}); }, Qt::QueuedConnection);
}

void FilterResultWidgetModel::ensureSortSnapshot()
{
    const int role = sortingColumnKey().toInt();
    const int order = sortingOrder();
    const ListingDatastore::Day day = getSelectedDay();
    if (role == m_snapshotRole && day == m_snapshotDay && order == m_snapshotOrder)
        return;
    const bool valuesChange = role != m_snapshotRole || day != m_snapshotDay;
    m_snapshotRole = role;
    m_snapshotOrder = order;
    m_snapshotDay = day;
    if (valuesChange) {
        m_sortValues.clear();
        m_sortValues.reserve(m_items.size());
        const ColumnKind kind = columnKind(role);
        for (const QSharedPointer<LiveDataItem> &item : qAsConst(m_items)) {
            if (item)
                m_sortValues.insert(item->getListingId(), sortValueFor(item.data(), role, kind, day));
        }
    }
    nextGeneration();
}

// --- Applying actions --------------------------------------------------------------

void FilterResultWidgetModel::commitDataChanges(FilterResultAction::Actions actions)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!m_filterCondition || getSelectedDay() == ListingDatastore::PreviousDay)
        return;
    tryLock(-1);
    ensureSortSnapshot();
    applyActions(actions);
    unlock();
    emit batchCommitted();
}

void FilterResultWidgetModel::applyActions(const FilterResultAction::Actions &actions)
{
    emit batchAboutToBeCommitted();
    for (const FilterResultAction &action : actions) {
        // An action beyond the rows belongs to a table that has changed.
        if (action.row <= m_items.size())
            updateModel(action.type, &action);
    }
}

void FilterResultWidgetModel::updateModel(int type, const FilterResultAction *action)
{
    if (!action || !action->item)
        return;
    static const QString missing = QStringLiteral("-");
    LiveDataItem &item = *action->item;
    if (item.getValue(FIELD_ROLE_BASE + F::eSymbol, ListingDatastore::Today).toString() == missing)
        return;
    const ListingId id = item.getListingId();
    tryLock(-1);
    switch (type) {
    case FilterResultAction::Insert: {
        const int row = action->row;
        // One row per listing, at a place inside the table.
        if (row < 0 || row > m_items.size())
            break;
        // The set keeps listings whose rows the secondary filter removed;
        // only a listing that still has a row is refused.
        if (m_listingIds.contains(id)
            && std::any_of(m_items.cbegin(), m_items.cend(),
                           [&id](const QSharedPointer<LiveDataItem> &row) { return row && row->getListingId() == id; }))
            break;
        m_listingIds.insert(id);
        beginInsertRows(QModelIndex(), row, row);
        m_items.insert(row, action->item);
        endInsertRows();
        m_sortValues.insert(id, action->sortValue);
        emit rowCountChanged();
        for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
            subscription->addListing(id);
        emit listingAccepted(id);
        break;
    }
    case FilterResultAction::Remove: {
        const int row = rowOfItem(action->item, action->row);
        if (row < 0)
            break;
        if (m_addOrRemoveItemForbidden) {
            // The row stays until the hold ends, showing its listing's values
            // where they place it; it is logged as leaving once.
            refreshRow(*action, row);
            if (!m_pendingRemovals.contains(action->item)) {
                m_pendingRemovals.insert(action->item);
                emit listingRejected(id);
            }
            break;
        }
        removeRow(row);
        emit listingRejected(id);
        break;
    }
    case FilterResultAction::Update: {
        if (action->row < 0 || action->row >= m_items.size())
            break;
        const int current = rowOfItem(action->item, action->row);
        if (current < 0)
            break;
        refreshRow(*action, current);
        break;
    }
    default:
        break;
    }
    unlock();
}

void FilterResultWidgetModel::refreshRow(const FilterResultAction &action, int current)
{
    FilterResultWidgetHelper::updateItem(*action.item, action.changedValues, getSelectedDay());
    m_sortValues.insert(action.item->getListingId(), action.sortValue);
    int shown = current;
    const int target = action.newRow;
    if (target != action.row && target >= 0 && target < m_items.size() && target != current) {
        // Announced as a move, so that views and persistent indexes follow
        // the row.
        beginMoveRows(QModelIndex(), current, current, QModelIndex(), target > current ? target + 1 : target);
        m_items.move(current, target);
        endMoveRows();
        shown = target;
    }
    if (!m_pausedFilter)
        emit dataChanged(index(shown, 0), index(shown, 0), {});
}

void FilterResultWidgetModel::removeRow(int index)
{
    // Its callers hold the lock already: taken again at once.
    tryLock(-1);
    if (index < 0 || index >= m_items.size()) {
        unlock();
        return;
    }
    if (m_addOrRemoveItemForbidden) {
        // The row stays, and so does its listing in the table's set, until
        // the hold ends.
        m_pendingRemovals.insert(m_items.at(index));
    } else {
        // As the base takes a row, except that the later rows are not
        // renumbered in the base's row index: nothing reads it for this
        // table, whose rows the worker places, and renumbering makes every
        // removal cost as much as the table is long.
        beginRemoveRows(QModelIndex(), index, index);
        const QSharedPointer<LiveDataItem> item = m_items.takeAt(index);
        endRemoveRows();
        emit rowCountChanged();
        const ListingId listing = item ? item->getListingId() : ListingId();
        m_sortValues.remove(listing);
        m_listingIds.remove(listing);
        m_rowIndex.remove(listing);
        for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
            subscription->removeListing(listing);
    }
    unlock();
}

int FilterResultWidgetModel::findPosition(int from, int to, const QList<QSharedPointer<LiveDataItem>> &rows,
                                          const SortValue &value) const
{
    if (from > to)
        return 0;
    const int role = m_snapshotRole;
    const ColumnKind kind = columnKind(role);
    const bool descending = m_snapshotOrder != Ascending;
    const auto valueAt = [&](int row) {
        const QSharedPointer<LiveDataItem> &item = rows.at(row);
        return item ? m_sortValues.value(item->getListingId()) : SortValue();
    };
    const auto before = [&](const SortValue &a, const SortValue &b) { return sortsBefore(a, b, kind, descending); };
    for (;;) {
        if (from == to)
            return before(value, valueAt(from)) ? from : from + 1;
        if (to == from + 1) {
            if (before(value, valueAt(from)))
                return from;
            if (before(value, valueAt(to)))
                return to;
            return to + 1;
        }
        const int mid = (from + to) / 2;
        if (!before(valueAt(mid), value))
            to = mid;
        else
            from = mid;
    }
}

// --- Listings ----------------------------------------------------------------------

bool FilterResultWidgetModel::marketClosedToday() const
{
    QObject *owner = getDatastore() ? getDatastore()->getMarketDataProvider() : nullptr;
    if (auto *provider = qobject_cast<MarketDataProvider *>(owner))
        return provider->isMarketClosed();
    // A store without the data layer (tools, tests) asks its dispatcher.
    if (auto *dispatcher = dynamic_cast<RequestDispatcher *>(owner))
        return dispatcher->isMarketClosed(TimeZone::currentMarketWallTime().date());
    return false;
}

bool FilterResultWidgetModel::passesTimeTest(const ListingId &listing, ListingDatastore::Day day) const
{
    if (m_ignoreTimeCheck || day != ListingDatastore::Today || marketClosedToday())
        return true;
    const qint64 time = getDatastore()->getValue(listing, F::eTime, day).toLongLong();
    // East of New York the local date turns while New York's day still runs
    // (in London in its evening, in Tokyo in its session): a run after local
    // midnight kept only the listings that had traded since. There the day
    // is New York's own date, and its small hours New York's.
    const qint64 now = TimeZone::currentMSecsSinceEpoch();
    if (TimeZone::currentLocalDateTime().toLocalTime().offsetFromUtc() > MarketData::marketOffsetAt(now)) {
        const QDateTime wall = MarketData::marketDateTime(time);
        if (wall.date() != MarketData::marketDate(now))
            return false;
        return !(wall.time() > QTime(0, 0) && wall.time() < PRE_MARKET_START_TIME);
    }
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(time);
    if (when.date() != TimeZone::currentLocalDateTime().date())
        return false;
    const QTime timeOfDay = when.time();
    return !(timeOfDay > TimeZone::getDayStart() && timeOfDay < TimeZone::getPreMarketStartTime());
}

bool FilterResultWidgetModel::passesFilters(const QSharedPointer<LiveDataItem> &item, ListingDatastore::Day day) const
{
    // The secondary filter is asked only of a listing the condition accepts.
    if (m_filterCondition && !m_filterCondition->filter(item, getDatastore(), day))
        return false;
    return filterSecondaryFilter(item, day);
}

bool FilterResultWidgetModel::filterSecondaryFilter(QSharedPointer<LiveDataItem> item) const
{
    return filterSecondaryFilter(item, getSelectedDay());
}

bool FilterResultWidgetModel::filterSecondaryFilter(const QSharedPointer<LiveDataItem> &item,
                                                    ListingDatastore::Day day) const
{
    if (!m_secondaryFilter)
        return true;
    return m_secondaryFilter->filter(item, getDatastore(), day);
}

void FilterResultWidgetModel::acceptListing(const ListingId &id, bool announce)
{
    if (id.isNull() || m_listingIds.contains(id))
        return;
    const ListingDatastore::Day day = getSelectedDay();
    auto item = QSharedPointer<LiveDataItem>::create(getDatastore(), id);
    if (!passesTimeTest(id, day) || !passesFilters(item, day))
        return;
    const SortValue value = sortValueFor(item.data(), m_snapshotRole, columnKind(m_snapshotRole), day);
    const int row = findPosition(0, m_items.size() - 1, m_items, value);
    if (announce)
        beginInsertRows(QModelIndex(), row, row);
    m_items.insert(row, item);
    if (announce)
        endInsertRows();
    m_sortValues.insert(id, value);
    m_listingIds.insert(id);
    emit rowCountChanged();
    for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
        subscription->addListing(id);
    emit listingAccepted(id);
}

void FilterResultWidgetModel::addListing(const QString &symbol)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (symbol == QLatin1String("-") || !getDatastore())
        return;
    const ListingId id = getDatastore()->getListingId(symbol.trimmed().toUpper(), false);
    if (id.isNull())
        return;
    tryLock(-1);
    ensureSortSnapshot();
    acceptListing(id, true);
    unlock();
}

void FilterResultWidgetModel::resetModel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    runLocked([this] { rebuildRows(); });
}

void FilterResultWidgetModel::rebuildRows()
{
    beginResetModel();
    m_items.clear();
    m_listingIds.clear();
    m_rowIndex.clear();
    m_sortValues.clear();
    m_pendingRemovals.clear();
    m_snapshotRole = sortingColumnKey().toInt();
    m_snapshotOrder = sortingOrder();
    m_snapshotDay = getSelectedDay();
    ListingDatastore *store = getDatastore();
    if (store) {
        for (auto it = store->begin(ListingDatastore::Today); it != store->end(ListingDatastore::Today); ++it) {
            QString symbol;
            {
                // Released before the listing is offered: the offer reads the
                // same listing through the store.
                StoreReadLocker locker(it->getLock());
                symbol = it->getSimpleField(F::eSymbol).toString();
            }
            if (symbol == QLatin1String("-"))
                continue;
            acceptListing(store->getListingId(symbol.trimmed().toUpper(), false), false);
        }
    }
    nextGeneration();
    endResetModel();
}

void FilterResultWidgetModel::sort(int column, Qt::SortOrder order)
{
    runLocked([this, column, order] {
        LiveDataModel::sort(column, order);
        // The rows now follow the sort column's current values.
        m_snapshotRole = -1;
        ensureSortSnapshot();
    });
}

// --- Holding removals, pausing ------------------------------------------------------

void FilterResultWidgetModel::setAddOrRemoveItemForbidden(bool forbidden)
{
    if (!m_filterCondition)
        return;
    tryLock(-1);
    // The worker places rows by whether removals are held: a vector it
    // computed under the other setting is computed again.
    if (forbidden != m_addOrRemoveItemForbidden)
        nextGeneration();
    m_addOrRemoveItemForbidden = forbidden;
    emit addOrRemoveItemForbiddenChanged();
    if (!forbidden) {
        // A held row goes when it fails what the worker asks of every row:
        // the condition and the secondary filter.
        const ListingDatastore::Day day = getSelectedDay();
        for (int row = 0; row < m_items.size();) {
            const QSharedPointer<LiveDataItem> item = m_items.at(row);
            if (m_pendingRemovals.contains(item) && !passesFilters(item, day)) {
                // The next row moves into this place.
                removeRow(row);
                continue;
            }
            ++row;
        }
        m_pendingRemovals.clear();
        refreshView();
    }
    unlock();
}

void FilterResultWidgetModel::setFilterPaused(bool pause)
{
    m_pausedFilter = pause;
    emit filterPausedChanged();
    // The rows changed while paused are painted again.
    if (!pause)
        refreshView();
}

void FilterResultWidgetModel::reRunFilter()
{
    emit reRunFilterFromFilterResult();
}

void FilterResultWidgetModel::restoreDefaultView()
{
    emit restoreDefaultViewSignal();
}

void FilterResultWidgetModel::clearSecondaryFilter()
{
    setSecondaryFilterCondition(QString());
}

void FilterResultWidgetModel::applySecondaryFilter(QObject *secondaryFilterData)
{
    if (auto *data = qobject_cast<SecondaryFilterData *>(secondaryFilterData))
        setSecondaryFilterCondition(data->createFilterString());
}

// --- Properties ----------------------------------------------------------------------

void FilterResultWidgetModel::setFilterResultName(const QString &name)
{
    m_filterResultName = name;
    emit filterResultNameChanged();
}

void FilterResultWidgetModel::setFullFilterString(const QString &text)
{
    m_fullFilterString = text;
    emit fullFilterStringChanged();
}

QPoint FilterResultWidgetModel::getCentralWidgetPosition() const
{
    if (const auto *widget = qobject_cast<const QWidget *>(parent()))
        return widget->mapToGlobal(QPoint(0, 0));
    return QPoint(0, 0);
}

// --- Shown fields and defaults ---------------------------------------------------------

void FilterResultWidgetModel::setFieldsToShow(const QString &fields)
{
    m_shownFields.clear();
    for (const QString &name : fields.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        m_shownFields.append(name);
}

QString FilterResultWidgetModel::userKey(const QString &suffix) const
{
    return Profile::instance()->getProfileUsername() + suffix;
}

QString FilterResultWidgetModel::getDefaultFields()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const QString key = userKey(QStringLiteral("/defaultFields"));
    QString text = settings.value(key, QString()).toString();
    if (text.isEmpty()) {
        text = defaultColumnText();
        settings.setValue(key, text);
    }
    return text;
}

QString FilterResultWidgetModel::getDefaultSortingColumn()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const QString key = userKey(QStringLiteral("/sortingColumn"));
    QString column = settings.value(key, QString()).toString();
    if (column.isEmpty()) {
        column = sortingColumnKey();
        settings.setValue(key, column);
    }
    return column;
}

int FilterResultWidgetModel::getDefaultSortingOrder()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const QString key = userKey(QStringLiteral("/sortingOrder"));
    const QVariant stored = settings.value(key, QVariant());
    if (!stored.isValid()) {
        settings.setValue(key, int(sortingOrder()));
        return sortingOrder();
    }
    return stored.toInt();
}

void FilterResultWidgetModel::saveSortingParameters()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(userKey(QStringLiteral("/sortingColumn")), sortingColumnKey());
    settings.setValue(userKey(QStringLiteral("/sortingOrder")), int(sortingOrder()));
}

void FilterResultWidgetModel::saveDefaultColumns()
{
    QStringList names;
    for (const QString &name : qAsConst(m_shownFields))
        names << name;
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(userKey(QStringLiteral("/defaultFields")), names.join(QLatin1Char('|')));
    }
    saveSortingParameters();
    emit showSavedColumnsMessagebox();
}

void FilterResultWidgetModel::resetToFactoryDefaults()
{
    setFieldsToShow(defaultColumnText());
    setSortingColumnKey(SYMBOL_KEY);
    setSortingOrder(Descending);
    setSecondaryFilterCondition(QString());
    saveSortingParameters();
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(userKey(QStringLiteral("/defaultFields")), defaultColumnText());
    }
    emit showRestoredToDefaultsMessagebox();
}
