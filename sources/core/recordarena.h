#pragma once

#include <QMutex>

#include <cstddef>
#include <vector>

class ListingData;

// Where a store's listing records live: side by side in blocks of 2 MiB, each
// asked to be one large page where the system lends them. A live packet may be
// for any listing of the market, so with the records spread over the heap's
// 4 KiB pages nearly every packet would also miss the address-translation
// cache and walk the page tables before its record could even be fetched; a
// dozen large pages cover a whole market's records.
//
// A store never drops a record while it lives, so records are only made here,
// and all go together with clear() or the arena.
class RecordArena
{
public:
    RecordArena() = default;
    ~RecordArena();
    RecordArena(const RecordArena &) = delete;
    RecordArena &operator=(const RecordArena &) = delete;

    // Any thread: a new, empty record, owned by the arena.
    ListingData *create();
    // Destroys every record made here and gives their memory back. No record
    // may be in use.
    void clear();

private:
    void *place();

    // Innermost: held only to hand out a place or to clear.
    QMutex m_mutex;
    std::vector<void *> m_blocks;
    std::vector<ListingData *> m_records;
    char *m_next = nullptr;
    char *m_end = nullptr;
};
