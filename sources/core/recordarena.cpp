/*
 * Builds listing records in place inside large aligned blocks and keeps two lists, one of records
 * to destroy and one of blocks to free. create() takes the mutex and gets its address from
 * place(), which moves a cursor through the newest block. clear() undoes both lists and resets the
 * cursor.
 */
#include "recordarena.h"

#include "listingdata.h"

#include <QMutexLocker>

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace {

constexpr std::size_t BlockSize = std::size_t(2) << 20;
constexpr std::size_t RecordSize = (sizeof(ListingData) + alignof(ListingData) - 1) / alignof(ListingData)
    * alignof(ListingData);
static_assert(RecordSize <= BlockSize, "a record fits in a block");

// Under the address sanitizer each record keeps a heap block of its own, so a
// stray access past one is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SharedBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SharedBlocks = false;
#else
constexpr bool SharedBlocks = true;
#endif
#else
constexpr bool SharedBlocks = true;
#endif

} // namespace

RecordArena::~RecordArena()
{
    clear();
}

ListingData *RecordArena::create()
{
    QMutexLocker locker(&m_mutex);
    if (!SharedBlocks) {
        m_records.push_back(new ListingData);
        return m_records.back();
    }
    auto *record = new (place()) ListingData;
    m_records.push_back(record);
    return record;
}

// Takes no lock itself, so the caller must hold m_mutex.
void *RecordArena::place()
{
    // m_next is null before the first record and after clear(). A tail too small for a record
    // stays unused: 600 KiB records would fit three to a block and leave 248 KiB.
    if (!m_next || std::size_t(m_end - m_next) < RecordSize) {
        void *block = nullptr;
        if (posix_memalign(&block, BlockSize, BlockSize) != 0)
            throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
        // Only advice: without large pages the records still lie together.
        madvise(block, BlockSize, MADV_HUGEPAGE);
#endif
        m_blocks.push_back(block);
        m_next = static_cast<char *>(block);
        m_end = m_next + BlockSize;
    }
    void *at = m_next;
    m_next += RecordSize;
    return at;
}

void RecordArena::clear()
{
    QMutexLocker locker(&m_mutex);
    // Records go before their blocks, since the destructors still read that memory.
    for (ListingData *record : m_records) {
        if (SharedBlocks)
            record->~ListingData();
        else
            delete record;
    }
    m_records.clear();
    for (void *block : m_blocks)
        std::free(block);
    m_blocks.clear();
    // A null cursor makes the next create() start a fresh block.
    m_next = m_end = nullptr;
}
