#pragma once

#include <QMutex>
#include <QReadWriteLock>

#include "recordlock.h"

// Scoped lockers for the listing store's locks (the store-wide lock, the
// records' locks, the indicator mutex and the real-time processor's mutex).
// They behave like QReadLocker, QWriteLocker and QMutexLocker, and can give
// their lock back and take it again.
//
// In a ThreadSanitizer build (QUORVANE_TSAN) the locks themselves, and every
// post from one thread to another, are told to the sanitizer by the shim
// that every program of that build gets (tests/tsan/shim): nothing here, nor
// at a call site, needs annotating.

namespace StoreLocking {

// The store's read and write lockers: they differ only in how they take
// the lock, a QReadWriteLock (the store-wide lock, the news store's) or a
// record's RecordLock.
template<bool ForWrite>
class ReadWriteLocker
{
public:
    explicit ReadWriteLocker(QReadWriteLock *lock) : m_lock(lock) { relock(); }
    explicit ReadWriteLocker(RecordLock *lock) : m_recordLock(lock) { relock(); }
    ~ReadWriteLocker() { unlock(); }
    ReadWriteLocker(const ReadWriteLocker &) = delete;
    ReadWriteLocker &operator=(const ReadWriteLocker &) = delete;

    void unlock()
    {
        if (!m_locked)
            return;
        if (m_recordLock)
            m_recordLock->unlock();
        else
            m_lock->unlock();
        m_locked = false;
    }
    void relock()
    {
        if (m_locked)
            return;
        if (m_recordLock)
            ForWrite ? m_recordLock->lockForWrite() : m_recordLock->lockForRead();
        else
            ForWrite ? m_lock->lockForWrite() : m_lock->lockForRead();
        m_locked = true;
    }

private:
    QReadWriteLock *m_lock = nullptr;
    RecordLock *m_recordLock = nullptr;
    bool m_locked = false;
};

} // namespace StoreLocking

using StoreReadLocker = StoreLocking::ReadWriteLocker<false>;
using StoreWriteLocker = StoreLocking::ReadWriteLocker<true>;

class StoreMutexLocker
{
public:
    explicit StoreMutexLocker(QMutex *mutex) : m_mutex(mutex) { relock(); }
    ~StoreMutexLocker() { unlock(); }
    StoreMutexLocker(const StoreMutexLocker &) = delete;
    StoreMutexLocker &operator=(const StoreMutexLocker &) = delete;

    void unlock()
    {
        if (!m_locked)
            return;
        m_mutex->unlock();
        m_locked = false;
    }
    void relock()
    {
        if (m_locked)
            return;
        m_mutex->lock();
        m_locked = true;
    }

private:
    QMutex *m_mutex;
    bool m_locked = false;
};
