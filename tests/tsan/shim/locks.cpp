// Qt's locks and waits, told to the sanitizer (shim.h).
//
// Debian's Qt is not instrumented: the sanitizer cannot see a QMutex,
// QReadWriteLock or QWaitCondition being taken (Qt uses futexes, not the
// pthread calls it intercepts) and would report every access they order as
// a race. Our code calls these members out of line: each definition here
// tells the sanitizer what happens (a lock taken or given back, as a reader
// or a writer, a wait that gives its mutex back and takes it again) and
// calls Qt's own. The sanitizer then orders the accesses these primitives
// order and checks the lock order for inversions, at every use, with
// nothing to annotate at the call sites.

#include "shim.h"

#include <QFutureInterface>
#include <QDeadlineTimer>
#include <QMutex>
#include <QReadWriteLock>
#include <QWaitCondition>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

using TsanShim::qtsOwnLocking;
using TsanShim::ShimOwnWork;

namespace {

// The read-write locks this thread holds, and how: QReadWriteLock::unlock()
// does not say, and the sanitizer must hear a reader's release from a
// writer's.
struct HeldLock
{
    const void *lock;
    bool read;
};
thread_local std::vector<HeldLock> t_heldLocks;

void noteHeld(const void *lock, bool read)
{
    t_heldLocks.push_back({lock, read});
}

// How this thread holds the lock (the last time it took it), and forgets
// that one hold when release is set.
bool heldForRead(const void *lock, bool release)
{
    for (auto it = t_heldLocks.end(); it != t_heldLocks.begin();) {
        --it;
        if (it->lock == lock) {
            const bool read = it->read;
            if (release)
                t_heldLocks.erase(it);
            return read;
        }
    }
    return false;
}

unsigned readFlag(bool read)
{
    return read ? unsigned(__tsan_mutex_read_lock) : 0u;
}

// A lock given back and taken again inside Qt (a wait on a condition).
void noteReleased(void *lock, unsigned flags)
{
    __tsan_mutex_pre_unlock(lock, flags);
    __tsan_mutex_post_unlock(lock, flags);
}

void noteRetaken(void *lock, unsigned flags)
{
    __tsan_mutex_pre_lock(lock, flags);
    __tsan_mutex_post_lock(lock, flags, 0);
}

} // namespace

// --- QMutex (and QRecursiveMutex, which uses its members) -----------------------

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    QV_QT_DEFINITION(void (*)(QMutex *), "_ZN6QMutex4lockEv");
    if (qtsOwnLocking())
        return qt(this);
    __tsan_mutex_pre_lock(this, 0);
    qt(this);
    __tsan_mutex_post_lock(this, 0, 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    QV_QT_DEFINITION(bool (*)(QMutex *, int), "_ZN6QMutex7tryLockEi");
    if (qtsOwnLocking())
        return qt(this, timeout);
    // A negative timeout waits for as long as it takes: a plain lock.
    const unsigned flags = timeout < 0 ? 0u : unsigned(__tsan_mutex_try_lock);
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = qt(this, timeout);
    __tsan_mutex_post_lock(this, locked ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    return locked;
}

void QMutex::unlock() noexcept
{
    QV_QT_DEFINITION(void (*)(QMutex *), "_ZN6QMutex6unlockEv");
    if (qtsOwnLocking())
        return qt(this);
    __tsan_mutex_pre_unlock(this, 0);
    qt(this);
    __tsan_mutex_post_unlock(this, 0);
}

// A recursive mutex's destructor is Qt's alone (it destroys its QMutex
// inside the library); the heap ones, as every freed block, start afresh.
QMutex::~QMutex()
{
    QV_QT_DEFINITION(void (*)(QMutex *), "_ZN6QMutexD2Ev");
    // The next object at this address starts with a lock of its own.
    __tsan_mutex_destroy(this, 0);
    qt(this);
}


// A QBasicMutex (a static one) locks inline; the sanitizer sees that atomic
// step, and here the slow path Qt takes when the lock is contended.
void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    QV_QT_DEFINITION(void (*)(QBasicMutex *), "_ZN11QBasicMutex12lockInternalEv");
    if (qtsOwnLocking())
        return qt(this);
    qt(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    QV_QT_DEFINITION(bool (*)(QBasicMutex *, int), "_ZN11QBasicMutex12lockInternalEi");
    if (qtsOwnLocking())
        return qt(this, timeout);
    const bool locked = qt(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    QV_QT_DEFINITION(void (*)(QBasicMutex *), "_ZN11QBasicMutex14unlockInternalEv");
    if (qtsOwnLocking())
        return qt(this);
    __tsan_release(this);
    qt(this);
}

// --- QReadWriteLock ----------------------------------------------------------------

void QReadWriteLock::lockForRead()
{
    QV_QT_DEFINITION(void (*)(QReadWriteLock *), "_ZN14QReadWriteLock11lockForReadEv");
    if (qtsOwnLocking())
        return qt(this);
    __tsan_mutex_pre_lock(this, __tsan_mutex_read_lock);
    qt(this);
    __tsan_mutex_post_lock(this, __tsan_mutex_read_lock, 0);
    noteHeld(this, true);
}

bool QReadWriteLock::tryLockForRead()
{
    QV_QT_DEFINITION(bool (*)(QReadWriteLock *), "_ZN14QReadWriteLock14tryLockForReadEv");
    if (qtsOwnLocking())
        return qt(this);
    const unsigned flags = __tsan_mutex_read_lock | __tsan_mutex_try_lock;
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = qt(this);
    __tsan_mutex_post_lock(this, locked ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    if (locked)
        noteHeld(this, true);
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    QV_QT_DEFINITION(bool (*)(QReadWriteLock *, int), "_ZN14QReadWriteLock14tryLockForReadEi");
    if (qtsOwnLocking())
        return qt(this, timeout);
    const unsigned flags = __tsan_mutex_read_lock | (timeout < 0 ? 0u : unsigned(__tsan_mutex_try_lock));
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = qt(this, timeout);
    __tsan_mutex_post_lock(this, locked ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    if (locked)
        noteHeld(this, true);
    return locked;
}

void QReadWriteLock::lockForWrite()
{
    QV_QT_DEFINITION(void (*)(QReadWriteLock *), "_ZN14QReadWriteLock12lockForWriteEv");
    if (qtsOwnLocking())
        return qt(this);
    __tsan_mutex_pre_lock(this, 0);
    qt(this);
    __tsan_mutex_post_lock(this, 0, 0);
    noteHeld(this, false);
}

bool QReadWriteLock::tryLockForWrite()
{
    QV_QT_DEFINITION(bool (*)(QReadWriteLock *), "_ZN14QReadWriteLock15tryLockForWriteEv");
    if (qtsOwnLocking())
        return qt(this);
    const unsigned flags = __tsan_mutex_try_lock;
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = qt(this);
    __tsan_mutex_post_lock(this, locked ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    if (locked)
        noteHeld(this, false);
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    QV_QT_DEFINITION(bool (*)(QReadWriteLock *, int), "_ZN14QReadWriteLock15tryLockForWriteEi");
    if (qtsOwnLocking())
        return qt(this, timeout);
    const unsigned flags = timeout < 0 ? 0u : unsigned(__tsan_mutex_try_lock);
    __tsan_mutex_pre_lock(this, flags);
    const bool locked = qt(this, timeout);
    __tsan_mutex_post_lock(this, locked ? flags : flags | __tsan_mutex_try_lock_failed, 0);
    if (locked)
        noteHeld(this, false);
    return locked;
}

void QReadWriteLock::unlock()
{
    QV_QT_DEFINITION(void (*)(QReadWriteLock *), "_ZN14QReadWriteLock6unlockEv");
    if (qtsOwnLocking())
        return qt(this);
    const unsigned flags = readFlag(heldForRead(this, true));
    __tsan_mutex_pre_unlock(this, flags);
    qt(this);
    __tsan_mutex_post_unlock(this, flags);
}

QReadWriteLock::~QReadWriteLock()
{
    QV_QT_DEFINITION(void (*)(QReadWriteLock *), "_ZN14QReadWriteLockD2Ev");
    __tsan_mutex_destroy(this, 0);
    qt(this);
}

// --- QWaitCondition ----------------------------------------------------------------
// A wait gives the lock back and takes it again before it returns, also on
// a timeout. A wake hands over what the waker did to the woken thread.

bool QWaitCondition::wait(QMutex *lockedMutex, QDeadlineTimer deadline)
{
    QV_QT_DEFINITION(bool (*)(QWaitCondition *, QMutex *, QDeadlineTimer),
                     "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    if (qtsOwnLocking())
        return qt(this, lockedMutex, deadline);
    noteReleased(lockedMutex, 0);
    const bool woken = qt(this, lockedMutex, deadline);
    noteRetaken(lockedMutex, 0);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex *lockedMutex, unsigned long time)
{
    QV_QT_DEFINITION(bool (*)(QWaitCondition *, QMutex *, unsigned long), "_ZN14QWaitCondition4waitEP6QMutexm");
    if (qtsOwnLocking())
        return qt(this, lockedMutex, time);
    noteReleased(lockedMutex, 0);
    const bool woken = qt(this, lockedMutex, time);
    noteRetaken(lockedMutex, 0);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock *lockedReadWriteLock, QDeadlineTimer deadline)
{
    QV_QT_DEFINITION(bool (*)(QWaitCondition *, QReadWriteLock *, QDeadlineTimer),
                     "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    if (qtsOwnLocking())
        return qt(this, lockedReadWriteLock, deadline);
    const unsigned flags = readFlag(heldForRead(lockedReadWriteLock, false));
    noteReleased(lockedReadWriteLock, flags);
    const bool woken = qt(this, lockedReadWriteLock, deadline);
    noteRetaken(lockedReadWriteLock, flags);
    __tsan_acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock *lockedReadWriteLock, unsigned long time)
{
    QV_QT_DEFINITION(bool (*)(QWaitCondition *, QReadWriteLock *, unsigned long),
                     "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    if (qtsOwnLocking())
        return qt(this, lockedReadWriteLock, time);
    const unsigned flags = readFlag(heldForRead(lockedReadWriteLock, false));
    noteReleased(lockedReadWriteLock, flags);
    const bool woken = qt(this, lockedReadWriteLock, time);
    noteRetaken(lockedReadWriteLock, flags);
    __tsan_acquire(this);
    return woken;
}

void QWaitCondition::wakeOne()
{
    QV_QT_DEFINITION(void (*)(QWaitCondition *), "_ZN14QWaitCondition7wakeOneEv");
    if (qtsOwnLocking())
        return qt(this);
    __tsan_release(this);
    qt(this);
}

void QWaitCondition::wakeAll()
{
    QV_QT_DEFINITION(void (*)(QWaitCondition *), "_ZN14QWaitCondition7wakeAllEv");
    if (qtsOwnLocking())
        return qt(this);
    __tsan_release(this);
    qt(this);
}

// --- The C library's time-zone state ---------------------------------------------
// tzset() (Qt calls it before each conversion to local time) and mktime()
// (which calls it inside the C library) rewrite the C library's time-zone
// state, heap blocks included, under a lock of the C library's own that the
// sanitizer cannot see: two threads stamping local times would be reported.
// What they do inside is left out of the sanitizer's sight, neither checked
// nor ordered. A lock it saw here would order any two threads that convert
// a time (the real-time processor's and the GUI thread, at every trade) and
// hide every race between what each did before and after. The struct tm
// mktime reads and writes is the caller's, and checked as such.

extern "C" void tzset() noexcept
{
    QV_QT_DEFINITION(void (*)(), "tzset");
    const ShimOwnWork unseen;
    qt();
}

extern "C" time_t mktime(struct tm *time) noexcept
{
    QV_QT_DEFINITION(time_t (*)(struct tm *), "mktime");
    __tsan_read_range(time, sizeof *time);
    time_t seconds;
    {
        const ShimOwnWork unseen;
        seconds = qt(time);
    }
    __tsan_write_range(time, sizeof *time);
    return seconds;
}

// --- Futures ----------------------------------------------------------------------
// A task's state is shared by every future of it and freed by whichever
// lets go last, after an atomic step on the count at its start, inside Qt:
// each letting go is told as that step (it takes over the earlier ones and
// hands over its own). Two holders letting go at once must be told in the
// order of their steps, or the last one could take over before the other
// handed over: each tells and steps under a lock of the shim's, one of a
// few shared by address, that the sanitizer does not see (it orders
// nothing but the steps). And a task's end happens before a wait for it
// returns, also where the wait finds it ended and never sleeps (it looks
// under a lock of Qt's): the end hands over on the state, the wait takes
// over.

namespace {

static_assert(sizeof(QFutureInterfaceBase) == 2 * sizeof(void *), "QFutureInterfaceBase is not Qt 5.15's");

void *stateOf(const void *future)
{
    void *state = nullptr;
    std::memcpy(&state, static_cast<const char *>(future) + sizeof(void *), sizeof state);
    return state;
}

std::array<std::atomic<bool>, 64> g_lettingGo;

class LettingGoOfState
{
public:
    explicit LettingGoOfState(const void *future) : m_state(stateOf(future))
    {
        if (!m_state)
            return;
        m_lock = &g_lettingGo[(reinterpret_cast<std::uintptr_t>(m_state) >> 4) % g_lettingGo.size()];
        {
            const ShimOwnWork own;
            while (m_lock->exchange(true, std::memory_order_acquire))
                std::this_thread::yield();
        }
        __tsan_acquire(m_state);
        __tsan_release(m_state);
    }
    ~LettingGoOfState()
    {
        if (m_lock) {
            const ShimOwnWork own;
            m_lock->store(false, std::memory_order_release);
        }
    }
    LettingGoOfState(const LettingGoOfState &) = delete;
    LettingGoOfState &operator=(const LettingGoOfState &) = delete;

private:
    void *m_state;
    std::atomic<bool> *m_lock = nullptr;
};

// A channel of its own within the state, apart from the count's.
void *endOf(const void *future)
{
    void *state = stateOf(future);
    return state ? static_cast<char *>(state) + 1 : nullptr;
}

} // namespace

void QFutureInterfaceBase::reportFinished()
{
    QV_QT_DEFINITION(void (*)(QFutureInterfaceBase *), "_ZN20QFutureInterfaceBase14reportFinishedEv");
    if (void *end = endOf(this))
        __tsan_release(end);
    qt(this);
}

void QFutureInterfaceBase::waitForFinished()
{
    QV_QT_DEFINITION(void (*)(QFutureInterfaceBase *), "_ZN20QFutureInterfaceBase15waitForFinishedEv");
    qt(this);
    if (void *end = endOf(this))
        __tsan_acquire(end);
}

QFutureInterfaceBase &QFutureInterfaceBase::operator=(const QFutureInterfaceBase &other)
{
    QV_QT_DEFINITION(QFutureInterfaceBase &(*)(QFutureInterfaceBase *, const QFutureInterfaceBase &),
                     "_ZN20QFutureInterfaceBaseaSERKS_");
    const LettingGoOfState lettingGo(this);
    return qt(this, other);
}

#define QV_FUTURE_DESTRUCTOR(symbol)                                                                                   \
    extern "C" void symbol(void *future)                                                                               \
    {                                                                                                                  \
        QV_QT_DEFINITION(void (*)(void *), #symbol);                                                                   \
        const LettingGoOfState lettingGo(future);                                                                      \
        qt(future);                                                                                                    \
    }
QV_FUTURE_DESTRUCTOR(_ZN20QFutureInterfaceBaseD1Ev)
QV_FUTURE_DESTRUCTOR(_ZN20QFutureInterfaceBaseD2Ev)
#undef QV_FUTURE_DESTRUCTOR
