/*
 * Runs a scan's filters over a batch of changed listings, on a thread other than the model's, and
 * reports the decisions in one signal. Each changed listing that has news is looked up among the
 * rows, tested, and added, kept or removed, with an action recorded for it. The model's lock is
 * held from reading the condition until the signal has been emitted, so condition, generation and
 * rows belong together throughout.
 */
#include "newsdatafilterhelper.h"

#include "newsdatafiltermodel.h"

#include <filtercondition.h>
#include <livedatahelper.h>
#include <livedatamodel.h>
#include <newsdatastore.h>

#include <QHash>

NewsDataFilterHelper::NewsDataFilterHelper(NewsDataFilterModel *model)
    : m_model(model)
{
    // A queued signal to another thread can carry this type only once it is registered under its
    // name.
    qRegisterMetaType<FilterAction::Actions>("FilterAction::Actions");
}

void NewsDataFilterHelper::calculateDataChanges(LiveDataHelper::ChangedValues changedValues)
{
    Q_ASSERT(QThread::currentThread() != m_model->thread());
    // The condition is only looked at under the lock: the GUI thread
    // replaces it under the same lock.
    m_model->tryLock(-1);
    const FilterCondition *condition = m_model->filterCondition();
    if (!condition) {
        m_model->unlock();
        return;
    }
    const quint64 generation = m_model->generation();
    ListingDatastore *store = m_model->getDatastore();
    NewsDatastore *news = m_model->newsDatastore();
    const ListingDatastore::Day day = m_model->getSelectedDay();
    QList<QSharedPointer<LiveDataItem>> *rows = m_model->getItemList();

    // Each row's listing and place; places after a removed row move up.
    QHash<ListingId, int> places;
    // Empty entries get no place here but still count as rows, so places are true indexes into the
    // list.
    places.reserve(rows->size());
    for (int row = 0; row < rows->size(); ++row) {
        if (const QSharedPointer<LiveDataItem> &item = rows->at(row))
            places.insert(item->getListingId(), row);
    }

    FilterAction::Actions actions;
    for (auto it = changedValues.cbegin(); it != changedValues.cend(); ++it) {
        const ListingId id = it.key();
        if (!news->hasNewsForStock(id))
            continue;
        const auto place = places.constFind(id);
        if (place == places.cend()) {
            QSharedPointer<LiveDataItem> item(new LiveDataItem(store, id));
            // The secondary filter is asked only about listings that pass the condition.
            if (!condition->filter(item, store, day) || !m_model->filterSecondaryFilter(item)) {
                // Taken in when offered, it has no row here yet: without
                // this its news would stay listed after it stopped passing.
                if (m_model->forgetOffered(id)) {
                    FilterAction action;
                    action.row = -1;
                    action.item = item;
                    action.type = FilterAction::Rejected;
                    action.generation = generation;
                    actions.append(action);
                }
                continue;
            }
            // Taken before the append: with five rows the new listing gets index 5, the place it
            // is about to fill.
            places.insert(id, rows->size());
            rows->append(item);
            FilterAction action;
            action.row = 0;
            action.item = item;
            action.changedFields = it.value().keys();
            action.type = FilterAction::Accepted;
            action.generation = generation;
            actions.append(action);
            continue;
        }
        // Copied out because removing the entry below invalidates the iterator, while the row is
        // still needed to shift the others.
        const int row = place.value();
        if (row >= rows->size() || !rows->at(row))
            continue;
        if (!m_model->filterCondition()) {
            actions.clear();
            break;
        }
        const QSharedPointer<LiveDataItem> item = rows->at(row);
        FilterAction action;
        action.row = row;
        action.item = item;
        action.generation = generation;
        if (condition->filter(item, store, day) && m_model->filterSecondaryFilter(item)) {
            action.type = FilterAction::Kept;
        } else {
            action.type = FilterAction::Rejected;
            rows->removeAt(row);
            places.remove(id);
            // With rows A, B, C and D, rejecting B at 1 moves C to 1 and D to 2. If C is rejected
            // next, its action says row 1, so the row numbers hold only when the actions are
            // applied in order.
            for (auto p = places.begin(); p != places.end(); ++p) {
                if (p.value() > row)
                    --p.value();
            }
        }
        actions.append(action);
    }
    // The rows made here are the model's from now on.
    if (!actions.isEmpty())
        emit commitDataChanges(actions);
    m_model->unlock();
}
