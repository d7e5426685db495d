#include "filterresultwidgethelper.h"

#include "filterresultwidgetmodel.h"

#include <filtercondition.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>

#include <QThread>

using F = SimpleListingFieldEnum;

FilterResultWidgetHelper::FilterResultWidgetHelper(FilterResultWidgetModel *model)
    : m_model(model)
    , m_batchChannel(LiveDataModel::dataHelper())
{
    qRegisterMetaType<FilterResultAction::Actions>("FilterResultAction::Actions");
}

void FilterResultWidgetHelper::setSorting(int role, int order)
{
    m_kind = LiveDataModel::columnKind(role);
    m_descending = order != LiveDataModel::Ascending;
}

bool FilterResultWidgetHelper::goesBefore(const LiveDataModel::SortValue &a, const LiveDataModel::SortValue &b) const
{
    return LiveDataModel::sortsBefore(a, b, m_kind, m_descending);
}

int FilterResultWidgetHelper::findPosition(int from, int to, const Mirror &mirror,
                                           const LiveDataModel::SortValue &value) const
{
    if (from > to)
        return 0;
    for (;;) {
        if (from == to)
            return goesBefore(value, mirror.at(from).second) ? from : from + 1;
        if (to == from + 1) {
            if (goesBefore(value, mirror.at(from).second))
                return from;
            if (goesBefore(value, mirror.at(to).second))
                return to;
            return to + 1;
        }
        // The mid element stays in the half that is searched on.
        const int mid = (from + to) / 2;
        if (!goesBefore(mirror.at(mid).second, value))
            to = mid;
        else
            from = mid;
    }
}

int FilterResultWidgetHelper::indexOf(const Mirror &mirror,
                                      const QPair<ListingId, LiveDataModel::SortValue> &entry) const
{
    const int n = mirror.size();
    const int start = findPosition(0, n - 1, mirror, entry.second);
    for (int d = 0;; ++d) {
        const int below = start - d;
        const int above = start + d;
        if (below < 0 && above >= n)
            return -1;
        if (below >= 0 && below < n && mirror.at(below).first == entry.first)
            return below;
        if (above < n && mirror.at(above).first == entry.first)
            return above;
    }
}

bool FilterResultWidgetHelper::checkOrder(const LiveDataModel::SortValue &before, const LiveDataModel::SortValue &value,
                                          const LiveDataModel::SortValue &after) const
{
    return !goesBefore(value, before) && !goesBefore(after, value);
}

void FilterResultWidgetHelper::updateItem(LiveDataItem &item, const ChangedFields &changes,
                                          ListingDatastore::Day day)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const int field = it.key();
        const int role = field + LiveDataItem::FIELD_ROLE_BASE;
        if (field == F::eTime || field == F::eLastHighTime || field == F::eLastLowTime
            || LiveDataItem::isPercentageField(field) || field == F::eSymbol || field == F::eCompanyName
            || field == F::eMarket || field == F::eSectorName || field == F::eIndustry || field == F::eSubIndustry) {
            if (field == F::eSymbol)
                item.setValue(role, QString(item.symbolLetter() + it.value().toString()));
            else
                item.setValue(role, it.value());
            continue;
        }
        // A NaN compares false: equal values and NaNs are "g".
        const float old = item.number(role, day);
        const float now = it.value().toFloat();
        item.setNumber(role, now < old ? QLatin1Char('r') : QLatin1Char('g'), now);
    }
}

void FilterResultWidgetHelper::merge(const LiveDataHelper::ChangedValues &values, bool newer)
{
    // Nothing pending: the batch itself, shared rather than copied.
    if (m_pending.isEmpty()) {
        m_pending = values;
        return;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const ChangedFields fields = it.value();
        for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
            if (newer || !m_pending.contains(it.key(), field.key()))
                m_pending.insert(it.key(), field.key(), field.value());
        }
    }
}

void FilterResultWidgetHelper::calculateDataChanges(LiveDataHelper::ChangedValues changedValues)
{
    StoreLocking::takeOver(m_batchChannel);
    merge(changedValues, true);
    process();
}

void FilterResultWidgetHelper::vectorApplied(LiveDataHelper::ChangedValues again)
{
    StoreLocking::takeOver(this);
    m_inFlight = false;
    // What the table hands back is older than what arrived meanwhile.
    merge(again, false);
    process();
}

void FilterResultWidgetHelper::process()
{
    Q_ASSERT(m_model->isWorkerThread() || QThread::currentThread() == thread());
    if (m_inFlight || m_pending.isEmpty())
        return;
    m_model->tryLock(-1);
    const FilterCondition *condition = m_model->filterCondition();
    const ListingDatastore::Day day = m_model->snapshotDay();
    if (!condition || day == ListingDatastore::PreviousDay) {
        // Without a condition, or with the previous day shown, batches are
        // not looked at.
        m_pending.clear();
        m_model->unlock();
        return;
    }

    const QHash<ListingId, LiveDataModel::SortValue> &snapshot = m_model->sortSnapshot();
    const QList<QSharedPointer<LiveDataItem>> &rows = *m_model->getItemList();
    const int role = m_model->snapshotRole();
    setSorting(role, m_model->snapshotOrder());
    // The mirror's rows are tagged with their rows in the table, where their
    // row objects are.
    m_mirror.reset(m_kind, m_descending, rows.size() + m_pending.size());
    for (int row = 0; row < rows.size(); ++row) {
        const QSharedPointer<LiveDataItem> &item = rows.at(row);
        if (!item)
            continue;
        const ListingId id = item->getListingId();
        const auto value = snapshot.constFind(id);
        if (value == snapshot.cend()) {
            // A row the snapshot does not know yet: the table reads it first.
            m_mirror.reset(m_kind, m_descending, 0);
            m_inFlight = true;
            m_model->unlock();
            emit snapshotWanted(m_serial);
            return;
        }
        m_mirror.append(id, value.value(), row);
    }
    m_mirror.build();

    // While removals are held a listing that leaves keeps its row, so it
    // keeps its mirror entry: later positions of the batch count it.
    const bool removalsHeld = m_model->addOrRemoveItemForbidden();
    const int sortField = role - LiveDataItem::FIELD_ROLE_BASE;
    const quint64 generation = m_model->generation();
    ListingDatastore *store = m_model->getDatastore();

    FilterResultAction::Actions actions;
    actions.reserve(m_pending.size());
    // The worker's own row object for the listing at hand: the table's rows
    // are not read. One object serves every listing that does not enter.
    QSharedPointer<LiveDataItem> fresh = QSharedPointer<LiveDataItem>::create();
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        const ListingId id = it.key();
        const ChangedFields changes = it.value();
        *fresh = LiveDataItem(store, id);
        int tableRow = -1;
        const int idx = m_mirror.indexOf(id, &tableRow);
        if (idx >= 0) {
            // A row of the table (each listing comes once in a batch, so the
            // row is one the batch started with).
            Q_ASSERT(tableRow >= 0);
            FilterResultAction action;
            action.row = idx;
            action.item = rows.at(tableRow);
            // Also a removal carries the batch's values: a table that refuses
            // the vector hands them back to be computed again.
            action.changedValues = changes;
            if (!(condition->filter(fresh, store, day) && m_model->filterSecondaryFilter(fresh, day))) {
                if (!removalsHeld)
                    m_mirror.removeAt(idx);
                action.type = FilterResultAction::Remove;
                actions.append(std::move(action));
                continue;
            }
            action.type = FilterResultAction::Update;
            action.changedFields = changes.keys();
            action.newRow = idx;
            if (changes.contains(sortField)) {
                const LiveDataModel::SortValue value =
                    FilterResultWidgetModel::sortValueFor(fresh.data(), role, m_kind, day);
                const int last = m_mirror.size() - 1;
                const LiveDataModel::SortValue &before = idx > 0 ? m_mirror.valueAt(idx - 1) : value;
                const LiveDataModel::SortValue &after = idx < last ? m_mirror.valueAt(idx + 1) : value;
                int at = idx;
                if (!checkOrder(before, value, after)) {
                    int p = m_mirror.findPosition(value);
                    if (p != idx) {
                        if (idx < p)
                            --p;
                        at = p;
                    }
                }
                // The entry is placed by its new value, which later searches
                // of the batch compare against.
                if (at != idx)
                    m_mirror.move(idx, at, value);
                else
                    m_mirror.setValue(at, value);
                action.newRow = at;
                action.sortValue = value;
            } else {
                action.sortValue = m_mirror.valueAt(idx);
            }
            actions.append(std::move(action));
            continue;
        }

        // A candidate.
        if (!m_model->passesTimeTest(id, day))
            continue;
        if (!(condition->filter(fresh, store, day) && m_model->filterSecondaryFilter(fresh, day)))
            continue;
        const LiveDataModel::SortValue value = FilterResultWidgetModel::sortValueFor(fresh.data(), role, m_kind, day);
        const int p = m_mirror.findPosition(value);
        m_mirror.insert(p, id, value);
        FilterResultAction action;
        action.row = p;
        // The row object that enters is the one the listing was read into.
        action.item = QSharedPointer<LiveDataItem>::create(std::move(*fresh));
        action.changedFields = changes.keys();
        action.changedValues = changes;
        action.sortValue = value;
        action.type = FilterResultAction::Insert;
        actions.append(std::move(action));
    }
    m_mirror.reset(m_kind, m_descending, 0);
    m_pending.clear();

    if (!actions.isEmpty()) {
        m_inFlight = true;
        // The rows made here are the table's from now on.
        StoreLocking::QueuedHandOver handOver(m_model);
        emit commitDataChanges(actions, generation, m_serial);
    }
    // The table's rows are let go while the lock still keeps them.
    actions.clear();
    m_model->unlock();
}
