/*
 * Passes each valuesChanged of a store to a list of callbacks in turn, and lets callbacks add or
 * remove receivers during the walk. Meanwhile additions wait in a second list and removals only
 * blank an entry's context; settle() applies both once the outermost walk ends.
 */
#include "listingchangefanout.h"

#include "listingdatastore.h"

#include <QThread>

#include <algorithm>

ListingChangeFanOut::ListingChangeFanOut(ListingDatastore *store) : QObject(store)
{
    connect(store, &ListingDatastore::valuesChanged, this, &ListingChangeFanOut::valuesChanged);
}

ListingChangeFanOut *ListingChangeFanOut::of(ListingDatastore *store)
{
    Q_ASSERT(store && QThread::currentThread() == store->thread());
    auto *fanOut = store->findChild<ListingChangeFanOut *>(QString(), Qt::FindDirectChildrenOnly);
    return fanOut ? fanOut : new ListingChangeFanOut(store);
}

void ListingChangeFanOut::add(QObject *context, Receiver receiver)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(context);
    (m_depth > 0 ? m_added : m_entries).push_back({context, std::move(receiver)});
    // Removing a receiver leaves this connection in place; when it fires later, remove() finds no
    // entry and changes nothing.
    connect(context, &QObject::destroyed, this, [this, context] { remove(context); });
}

void ListingChangeFanOut::remove(const QObject *context)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (Entry &entry : m_entries) {
        if (entry.context == context) {
            // Left in place while a listing is handed round; dropped after.
            entry.context = nullptr;
            m_removed = true;
        }
    }
    // Waiting entries are not being called, so they can be erased at any depth.
    m_added.erase(std::remove_if(m_added.begin(), m_added.end(),
                                 [context](const Entry &entry) { return entry.context == context; }),
                  m_added.end());
    if (m_depth == 0)
        settle();
}

int ListingChangeFanOut::receiverCount() const
{
    // Blanked entries stay in the list until settle() and must not count; waiting ones all have a
    // context.
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return entry.context; })
               + m_added.size());
}

void ListingChangeFanOut::valuesChanged(const ListingId &listing, const QList<int> &fields,
                                        const QList<QVariant> &values)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // A count, not a flag: if a receiver triggers another emission, depth goes 1, 2, 1, and the
    // inner return must not settle while the outer loop still uses its entry.
    ++m_depth;
    // Entries are never moved or erased while the depth is above zero, so
    // each one stays where it is while it is called.
    const size_t count = m_entries.size();
    for (size_t i = 0; i < count; ++i) {
        const Entry &entry = m_entries[i];
        if (entry.context)
            entry.receiver(listing, fields, values);
    }
    if (--m_depth == 0)
        settle();
}

void ListingChangeFanOut::settle()
{
    if (m_removed) {
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [](const Entry &entry) { return !entry.context; }),
                        m_entries.end());
        m_removed = false;
    }
    if (!m_added.empty()) {
        std::move(m_added.begin(), m_added.end(), std::back_inserter(m_entries));
        // Moved-from entries keep their context pointer, so left here they would join the list
        // again at the next settle.
        m_added.clear();
    }
}
