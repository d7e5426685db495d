#pragma once

#include <QMutex>
#include <QReadWriteLock>

// Scoped lockers for the listing store's locks (the store-wide lock, the
// records' locks, the indicator mutex and the real-time processor's mutex).
//
// They behave like QReadLocker, QWriteLocker and QMutexLocker. The difference
// shows only in a ThreadSanitizer build: Debian's Qt is not instrumented, so
// the sanitizer cannot see a QMutex or QReadWriteLock being taken and would
// report every access they guard as a race. These lockers tell it about each
// acquisition and release (as a reader or as a writer), which also lets it
// check the store's lock order for inversions.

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
inline void preLock(void *lock, unsigned flags) { __tsan_mutex_pre_lock(lock, flags); }
inline void postLock(void *lock, unsigned flags) { __tsan_mutex_post_lock(lock, flags, 0); }
inline void preUnlock(void *lock, unsigned flags) { __tsan_mutex_pre_unlock(lock, flags); }
inline void postUnlock(void *lock, unsigned flags) { __tsan_mutex_post_unlock(lock, flags); }
constexpr unsigned ReadFlag = __tsan_mutex_read_lock;
inline void handOver(void *channel) { __tsan_release(channel); }
inline void takeOver(void *channel) { __tsan_acquire(channel); }
inline void ignoreBegin() { __tsan_ignore_thread_begin(); }
inline void ignoreEnd() { __tsan_ignore_thread_end(); }
#else
inline void preLock(void *, unsigned) {}
inline void postLock(void *, unsigned) {}
inline void preUnlock(void *, unsigned) {}
inline void postUnlock(void *, unsigned) {}
constexpr unsigned ReadFlag = 0;
inline void handOver(void *) {}
inline void takeOver(void *) {}
inline void ignoreBegin() {}
inline void ignoreEnd() {}
#endif

// Posting to another thread's event queue (a queued signal or invocation):
// what the sender wrote before happens before what the receiver, which calls
// takeOver(channel) first, reads. The copies Qt makes while posting are not
// tracked; they are only handed over, by a mutex inside Qt.
class QueuedHandOver
{
public:
    explicit QueuedHandOver(void *channel)
    {
        handOver(channel);
        ignoreBegin();
    }
    ~QueuedHandOver() { ignoreEnd(); }
    QueuedHandOver(const QueuedHandOver &) = delete;
    QueuedHandOver &operator=(const QueuedHandOver &) = delete;
};

} // namespace StoreLocking

class StoreReadLocker
{
public:
    explicit StoreReadLocker(QReadWriteLock *lock) : m_lock(lock) { relock(); }
    ~StoreReadLocker() { unlock(); }
    StoreReadLocker(const StoreReadLocker &) = delete;
    StoreReadLocker &operator=(const StoreReadLocker &) = delete;

    void unlock()
    {
        if (!m_locked)
            return;
        StoreLocking::preUnlock(m_lock, StoreLocking::ReadFlag);
        m_lock->unlock();
        StoreLocking::postUnlock(m_lock, StoreLocking::ReadFlag);
        m_locked = false;
    }
    void relock()
    {
        if (m_locked)
            return;
        StoreLocking::preLock(m_lock, StoreLocking::ReadFlag);
        m_lock->lockForRead();
        StoreLocking::postLock(m_lock, StoreLocking::ReadFlag);
        m_locked = true;
    }

private:
    QReadWriteLock *m_lock;
    bool m_locked = false;
};

class StoreWriteLocker
{
public:
    explicit StoreWriteLocker(QReadWriteLock *lock) : m_lock(lock) { relock(); }
    ~StoreWriteLocker() { unlock(); }
    StoreWriteLocker(const StoreWriteLocker &) = delete;
    StoreWriteLocker &operator=(const StoreWriteLocker &) = delete;

    void unlock()
    {
        if (!m_locked)
            return;
        StoreLocking::preUnlock(m_lock, 0);
        m_lock->unlock();
        StoreLocking::postUnlock(m_lock, 0);
        m_locked = false;
    }
    void relock()
    {
        if (m_locked)
            return;
        StoreLocking::preLock(m_lock, 0);
        m_lock->lockForWrite();
        StoreLocking::postLock(m_lock, 0);
        m_locked = true;
    }

private:
    QReadWriteLock *m_lock;
    bool m_locked = false;
};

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
        StoreLocking::preUnlock(m_mutex, 0);
        m_mutex->unlock();
        StoreLocking::postUnlock(m_mutex, 0);
        m_locked = false;
    }
    void relock()
    {
        if (m_locked)
            return;
        StoreLocking::preLock(m_mutex, 0);
        m_mutex->lock();
        StoreLocking::postLock(m_mutex, 0);
        m_locked = true;
    }

private:
    QMutex *m_mutex;
    bool m_locked = false;
};
