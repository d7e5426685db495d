#pragma once

#include <QtGlobal>

#include <atomic>

// The read-write lock of one listing record. The real-time processor takes
// it for writing once per live packet, and readers on every other thread
// take it for a handful of field reads, so the uncontended paths are inline
// and cost one atomic instruction to take and, for a writer, a plain store
// to give back.
//
// Readers share the lock; a writer holds it alone. A thread that holds it,
// either way, must not ask for it for writing. Readers do not wait for a
// waiting writer, so a thread may read-lock a record it already reads. A
// thread that cannot have the lock spins briefly and then sleeps until the
// holder gives it back.
class RecordLock
{
public:
    RecordLock() = default;
    RecordLock(const RecordLock &) = delete;
    RecordLock &operator=(const RecordLock &) = delete;

    bool tryLockForRead()
    {
        quint32 state = m_state.load(std::memory_order_relaxed);
        while (!(state & Writer)) {
            if (m_state.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed))
                return true;
        }
        return false;
    }
    bool tryLockForWrite()
    {
        quint32 expected = 0;
        return m_state.compare_exchange_strong(expected, Writer, std::memory_order_acquire,
                                               std::memory_order_relaxed);
    }
    void lockForRead()
    {
        if (Q_UNLIKELY(!tryLockForRead()))
            waitToRead();
    }
    void lockForWrite()
    {
        if (Q_UNLIKELY(!tryLockForWrite()))
            waitToWrite();
    }
    // Gives back a read lock or the write lock, whichever this thread holds.
    void unlock()
    {
        if (m_state.load(std::memory_order_relaxed) == Writer) {
            // Only the writer changes the state while it holds the lock.
            m_state.store(0, std::memory_order_release);
        } else if (m_state.fetch_sub(1, std::memory_order_release) != 1) {
            return;
        }
        if (Q_UNLIKELY(m_sleepers.load(std::memory_order_relaxed) != 0))
            wakeSleepers();
    }

private:
    static constexpr quint32 Writer = 0x80000000u;

    void waitToRead();
    void waitToWrite();
    // Sleeps while the state still is `seen`, for a short time at most: a
    // holder that gave the lock back just as this thread was about to sleep
    // may not have seen it coming.
    void sleepWhile(quint32 seen);
    void wakeSleepers();

    // The writer bit and the number of readers.
    std::atomic<quint32> m_state{0};
    // Threads asleep on the state, or about to be.
    std::atomic<quint32> m_sleepers{0};
};
