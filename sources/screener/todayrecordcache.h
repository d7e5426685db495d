#pragma once

#include <QtGlobal>

#include <vector>

#include <listingid.h>

class ListingData;
class ListingDatastore;

// Today's records of the listings a worker meets, by listing. A record stays
// at its address while the store lives, so once found it is found again
// here, without the store's lock and without its table's look-up, whose
// scattered nodes a batch over the whole market misses in cache listing
// after listing. The slots are one open-addressed array.
//
// One thread: the worker that owns it.
class TodayRecordCache
{
public:
    // Today's record of the listing, or null while the store lacks it (a
    // miss is not kept: the listing may come). A cache asked of another
    // store forgets what it held.
    const ListingData *record(ListingDatastore *store, const ListingId &listing);
    int size() const { return m_count; }
    // Asks for the slot where the listing's record would be found.
    void prefetch(const ListingId &listing) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[size_t(firstSlot(listing.toInt()))]);
    }

private:
    struct Slot
    {
        qint32 listing = -1;
        const ListingData *record = nullptr;
    };

    int firstSlot(qint32 listing) const { return int((quint32(listing) * 0x9E3779B1u) >> m_shift); }
    int slotOf(qint32 listing) const;
    void grow();

    std::vector<Slot> m_slots;
    int m_count = 0;
    int m_shift = 32;
    ListingDatastore *m_store = nullptr;
};
