#pragma once

#include <QMutex>
#include <QReadWriteLock>

#include "recordlock.h"

// Scoped lockers for the listing store's locks (the store-wide lock, the
// records' locks, the indicator mutex and the real-time processor's mutex).
// They behave like QReadLocker, QWriteLocker and QMutexLocker, and can give
// their lock back and take it again.
//
// The hand-over annotations for a ThreadSanitizer build (QUORVANE_TSAN).
// Debian's Qt is not instrumented. Its locks, waits and threads are told to
// the sanitizer by the shim every program of that build gets
// (tsanqtshim.cpp); what it cannot see is data handed to another thread
// through an event queue. Code that does so hands the data over on a channel
// (any address both sides know) and the receiver takes it over before it
// reads: what the sender wrote before handOver() happens before what the
// receiver does after takeOver().

#if defined(__SANITIZE_THREAD__)
#define QV_TSAN_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QV_TSAN_LOCKS 1
#endif
#endif

#ifdef QV_TSAN_LOCKS
#include <sanitizer/tsan_interface.h>
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace StoreLocking {

#ifdef QV_TSAN_LOCKS
inline void handOver(void *channel) { __tsan_release(channel); }
inline void takeOver(void *channel) { __tsan_acquire(channel); }
inline void ignoreBegin() { __tsan_ignore_thread_begin(); }
inline void ignoreEnd() { __tsan_ignore_thread_end(); }
#else
inline void handOver(void *) {}
inline void takeOver(void *) {}
inline void ignoreBegin() {}
inline void ignoreEnd() {}
#endif

// Emitting a signal whose receivers on other threads take the data over
// (they call takeOver(channel) first). The post itself, and the copies of
// its arguments, the shim hands over one post at a time; receivers called
// directly, on this thread, are checked as any code.
class QueuedHandOver
{
public:
    explicit QueuedHandOver(void *channel) { handOver(channel); }
    QueuedHandOver(const QueuedHandOver &) = delete;
    QueuedHandOver &operator=(const QueuedHandOver &) = delete;
};

// Handing a function object to a thread that Qt's shim does not see it
// reach (QtConcurrent::run on the thread pool), which reads what it captured
// after takeOver(channel). Nothing in the scope is tracked (the function
// object is copied inside it), so the scope holds that one call and nothing
// else. A call posted with QMetaObject::invokeMethod needs none of this: the
// shim orders it.
class QueuedCallHandOver
{
public:
    explicit QueuedCallHandOver(void *channel)
    {
        handOver(channel);
        ignoreBegin();
    }
    ~QueuedCallHandOver() { ignoreEnd(); }
    QueuedCallHandOver(const QueuedCallHandOver &) = delete;
    QueuedCallHandOver &operator=(const QueuedCallHandOver &) = delete;
};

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
