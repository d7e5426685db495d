/*
 * Finds a listing's record in an open-addressed table and asks the store only on a miss, keeping
 * what it gets. Probing starts at a hashed slot and steps forward, with -1 marking a free one.
 * Growing places every entry anew, because its start depends on the table size.
 */
#include "todayrecordcache.h"

#include <listingdatastore.h>

int TodayRecordCache::slotOf(qint32 listing) const
{
    // Fibonacci hashing spreads ids that come in runs.
    const int mask = int(m_slots.size()) - 1;
    // The walk ends only because record keeps a quarter of the slots free; the mask needs a
    // power-of-two size.
    int slot = firstSlot(listing);
    while (m_slots[size_t(slot)].listing != listing && m_slots[size_t(slot)].listing != -1)
        slot = (slot + 1) & mask;
    return slot;
}

void TodayRecordCache::grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    const size_t size = old.empty() ? 1024 : old.size() * 2;
    m_slots.assign(size, Slot());
    // 1024 slots take ten halvings, so the shift becomes 22 and a start lies in 0 to 1023.
    m_shift = 32;
    for (size_t bits = size; bits > 1; bits >>= 1)
        --m_shift;
    for (const Slot &slot : old) {
        if (slot.listing != -1)
            m_slots[size_t(slotOf(slot.listing))] = slot;
    }
}

const ListingData *TodayRecordCache::record(ListingDatastore *store, const ListingId &listing)
{
    if (store != m_store) {
        m_slots.clear();
        m_count = 0;
        m_store = store;
    }
    if (!store)
        return nullptr;
    const qint32 key = listing.toInt();
    // -1 marks free slots, so it cannot be a key.
    if (key == -1)
        return store->todayRecordForReading(listing);
    if (!m_slots.empty()) {
        const Slot &found = m_slots[size_t(slotOf(key))];
        if (found.listing == key)
            return found.record;
    }
    const ListingData *record = store->todayRecordForReading(listing);
    if (!record)
        return nullptr;
    // At most three quarters full: probes stay short.
    if (size_t(m_count + 1) * 4 > m_slots.size() * 3)
        grow();
    m_slots[size_t(slotOf(key))] = Slot{key, record};
    ++m_count;
    return record;
}
