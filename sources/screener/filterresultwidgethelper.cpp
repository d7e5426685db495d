#include "filterresultwidgethelper.h"

#include "filterresultwidgetmodel.h"

#include <filtercondition.h>
#include <listingdata.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>

#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

#include "recordcondition.h"

using F = SimpleListingFieldEnum;

FilterResultWidgetHelper::FilterResultWidgetHelper(FilterResultWidgetModel *model)
    : m_model(model)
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
        if (LiveDataItem::isTimeField(field) || field == F::eSymbol || field == F::eCompanyName
            || field == F::eMarket || field == F::eSectorName || field == F::eIndustry || field == F::eSubIndustry) {
            if (field == F::eSymbol)
                item.setValue(role, QString(item.symbolLetter() + it.value().toString()));
            else
                item.setValue(role, it.value());
            continue;
        }
        const float now = it.toFloat();
        // A NaN, or a value taken away, shows and sorts as the row first
        // read from one does.
        if (std::isnan(now) || (now == 0.0f && !it.value().isValid())) {
            item.setNoNumber(role);
            continue;
        }
        if (LiveDataItem::isPercentageField(field)) {
            item.setValue(role, it.value());
            continue;
        }
        // Equal values are "g"; a value replacing a NaN too.
        const float old = item.number(role, day);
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
    merge(changedValues, true);
    process();
}

void FilterResultWidgetHelper::vectorApplied(LiveDataHelper::ChangedValues again)
{
    m_inFlight = false;
    m_inFlightBatch = LiveDataHelper::ChangedValues();
    // What the table hands back is older than what arrived meanwhile.
    merge(again, false);
    process();
}

void FilterResultWidgetHelper::vectorRefused()
{
    m_inFlight = false;
    const LiveDataHelper::ChangedValues batch = std::exchange(m_inFlightBatch, LiveDataHelper::ChangedValues());
    merge(batch, false);
    process();
}

void FilterResultWidgetHelper::secondaryFilterApplied()
{
    process();
}

void FilterResultWidgetHelper::prefetch(const ListingData *record) const
{
    // Each line once: the fields a filter reads lie close together.
    const auto base = reinterpret_cast<quintptr>(record);
    quintptr previous = 0;
    for (const int offset : m_readOffsets) {
        const quintptr line = (base + quintptr(offset)) & ~quintptr(63);
        if (line != previous)
            __builtin_prefetch(reinterpret_cast<const void *>(line));
        previous = line;
    }
}

void FilterResultWidgetHelper::evaluate(Entry &entry, const FilterCondition *condition,
                                        const RecordCondition *byRecord, int role, int sortField,
                                        ListingDatastore::Day day, bool removalsHeld)
{
    if (!entry.row && !m_model->passesTimeTest(entry.listing, day))
        return;
    ListingDatastore *store = m_model->getDatastore();
    *m_scratch = LiveDataItem(store, entry.listing, entry.record);
    bool passes;
    if (byRecord && entry.record) {
        // What the condition's own filter does for today, with the record
        // already at hand.
        StoreReadLocker locker(entry.record->getLock());
        passes = byRecord->filterRecord(entry.listing, *entry.record);
    } else {
        passes = condition->filter(m_scratch, store, day);
    }
    entry.passes = passes && m_model->filterSecondaryFilter(m_scratch, day);
    if (entry.row) {
        // A row that fails while removals are held keeps its row, placed by
        // its values as one that passes.
        if (!entry.passes && !removalsHeld)
            return;
        entry.sortChanged = entry.changes.contains(sortField);
        if (entry.sortChanged)
            entry.value = FilterResultWidgetModel::sortValueFor(m_scratch.data(), role, m_kind, day);
        return;
    }
    if (!entry.passes)
        return;
    // The row object that enters is the one the listing was read into.
    entry.item = QSharedPointer<LiveDataItem>::create(std::move(*m_scratch));
    entry.value = FilterResultWidgetModel::sortValueFor(entry.item.data(), role, m_kind, day);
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
    // The user has set a secondary filter that waits for this lock: the
    // batch is judged once it is in force (the table says so).
    if (m_model->secondaryFilterWaiting()) {
        m_model->unlock();
        return;
    }

    const QHash<ListingId, LiveDataModel::SortValue> &snapshot = m_model->sortSnapshot();
    const QList<QSharedPointer<LiveDataItem>> &rows = *m_model->getItemList();
    const int role = m_model->snapshotRole();
    setSorting(role, m_model->snapshotOrder());
    // The mirror's rows are tagged with their rows in the table, where their
    // row objects are.
    m_mirror.reset(m_kind, m_descending, rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        // The row objects lie anywhere in memory: the ones a few rows on are
        // asked into cache while this one is read.
        if (row + 8 < rows.size())
            __builtin_prefetch(rows.at(row + 8).data());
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
    // keeps its mirror entry, placed by its new values: later positions of
    // the batch count it.
    const bool removalsHeld = m_model->addOrRemoveItemForbidden();
    const int sortField = role - LiveDataItem::FIELD_ROLE_BASE;
    const quint64 generation = m_model->generation();
    ListingDatastore *store = m_model->getDatastore();
    const auto *byRecord = dynamic_cast<const RecordCondition *>(condition);
    if (byRecord && !byRecord->decidedByRecord())
        byRecord = nullptr;
    if (!m_scratch)
        m_scratch = QSharedPointer<LiveDataItem>::create();

    // The listings first, in one tight walk: the batch's nodes are
    // scattered, and a short loop has several of those misses under way at
    // once. Then their records, each slot asked into cache a few listings
    // ahead. Each listing comes once in a batch, so whether it is a row now
    // is whether it is one when its turn comes.
    m_entries.reserve(size_t(m_pending.size()));
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        Entry entry;
        entry.listing = it.key();
        entry.changes = it.value();
        m_entries.push_back(std::move(entry));
    }
    constexpr size_t ahead = 8;
    const size_t count = m_entries.size();
    int rowsInBatch = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i + ahead < count)
            m_records.prefetch(m_entries[i + ahead].listing);
        Entry &entry = m_entries[i];
        entry.record = m_records.record(store, entry.listing);
        entry.row = m_mirror.contains(entry.listing);
        rowsInBatch += entry.row ? 1 : 0;
    }

    // Then listing after listing: the store's reads, with the records of the
    // listings a few places ahead asked into cache meanwhile, and the
    // listing's action while its changes are still in cache.
    QSet<int> used;
    condition->getUsedFields(used);
    used << F::eMarketId << F::eSector << F::eStockType << sortField;
    m_readOffsets.clear();
    const ListingData *sample = nullptr;
    for (const Entry &entry : m_entries) {
        if ((sample = entry.record))
            break;
    }
    if (sample) {
        // Where the lock and the fields lie in any record.
        const auto offsetOf = [sample](const void *at) {
            return int(reinterpret_cast<const char *>(at) - reinterpret_cast<const char *>(sample));
        };
        m_readOffsets.push_back(offsetOf(sample->getLock()));
        for (const int field : qAsConst(used)) {
            if (field >= 0 && field < ListingData::NumericFieldCount)
                m_readOffsets.push_back(offsetOf(sample->simpleFieldAddress(field)));
        }
        std::sort(m_readOffsets.begin(), m_readOffsets.end());
    }
    for (size_t i = 0; i < std::min(ahead, count); ++i) {
        if (m_entries[i].record)
            prefetch(m_entries[i].record);
    }
    // Every row of the batch makes an action, and some of the listings that
    // do not have one enter.
    FilterResultAction::Actions actions;
    actions.reserve(rowsInBatch + int(count - size_t(rowsInBatch)) / 4);
    for (size_t i = 0; i < count; ++i) {
        if (i + ahead < count && m_entries[i + ahead].record)
            prefetch(m_entries[i + ahead].record);
        Entry &entry = m_entries[i];
        evaluate(entry, condition, byRecord, role, sortField, day, removalsHeld);
        const ListingId id = entry.listing;
        const ChangedFields &changes = entry.changes;
        if (entry.row) {
            // A row of the table (one the batch started with), worked on
            // through its mirror entry.
            int tableRow = -1;
            const int node = m_mirror.entryOf(id, &tableRow);
            Q_ASSERT(node >= 0 && tableRow >= 0);
            const int idx = m_mirror.rowOfEntry(node);
            FilterResultAction action;
            action.row = idx;
            action.item = rows.at(tableRow);
            // Also a removal carries the batch's values: a table that refuses
            // the vector hands them back to be computed again.
            action.changedValues = changes;
            if (!entry.passes && !removalsHeld) {
                m_mirror.removeEntry(node);
                action.type = FilterResultAction::Remove;
                actions.append(std::move(action));
                continue;
            }
            // A row that stays: one that passes, or one whose removal is
            // held. Either shows the batch's values where they place it.
            action.type = entry.passes ? FilterResultAction::Update : FilterResultAction::Remove;
            action.changedFields = changes.keys();
            action.newRow = idx;
            if (entry.sortChanged) {
                const LiveDataModel::SortValue &value = entry.value;
                const int previous = m_mirror.entryBefore(node);
                const int next = m_mirror.entryAfter(node);
                const LiveDataModel::SortValue &before = previous >= 0 ? m_mirror.valueOfEntry(previous) : value;
                const LiveDataModel::SortValue &after = next >= 0 ? m_mirror.valueOfEntry(next) : value;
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
                    m_mirror.moveEntry(node, at, value);
                else
                    m_mirror.setEntryValue(node, value);
                action.newRow = at;
                action.sortValue = value;
            } else {
                action.sortValue = m_mirror.valueOfEntry(node);
            }
            actions.append(std::move(action));
            continue;
        }

        // A candidate.
        if (!entry.passes)
            continue;
        const int p = m_mirror.findPosition(entry.value);
        m_mirror.insert(p, id, entry.value);
        FilterResultAction action;
        action.row = p;
        action.item = std::move(entry.item);
        action.changedFields = changes.keys();
        action.changedValues = changes;
        action.sortValue = entry.value;
        action.type = FilterResultAction::Insert;
        actions.append(std::move(action));
    }
    m_mirror.reset(m_kind, m_descending, 0);
    m_entries.clear();
    // A secondary filter set while the batch was judged: what it judged
    // under the one replaced is neither applied nor kept out. The whole
    // batch waits for the new filter; so does what arrives meanwhile.
    if (m_model->secondaryFilterWaiting()) {
        actions.clear();
        m_model->unlock();
        return;
    }
    // Kept while its vector is in flight: a table that refuses the vector
    // has every listing of it judged again, those without an action too.
    if (!actions.isEmpty())
        m_inFlightBatch = m_pending;
    m_pending.clear();

    if (!actions.isEmpty()) {
        m_inFlight = true;
        // The rows made here are the table's from now on.
        emit commitDataChanges(actions, generation, m_serial);
    }
    // The table's rows are let go while the lock still keeps them.
    actions.clear();
    m_model->unlock();
}
