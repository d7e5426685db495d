// Compiled into every program of a ThreadSanitizer build (QUORVANE_TSAN),
// and only there.
//
// Debian's Qt is not instrumented: the sanitizer cannot see a QMutex,
// QReadWriteLock or QWaitCondition being taken (Qt uses futexes, not the
// pthread calls it intercepts), nor a QThread ending, and would report every
// access they order as a race. Our code calls these members out of line, so
// the program defines them itself: each definition tells the sanitizer what
// happens (a lock taken or given back, as a reader or a writer, a wait that
// gives its mutex back and takes it again, a thread that has ended) and calls
// Qt's own. The sanitizer then orders the accesses these primitives order and
// checks the lock order for inversions, at every use, with nothing to
// annotate at the call sites. Qt's calls inside its own library are bound
// there and do not come here.
//
// Events and queued calls are handed over inside Qt as well, one post at a
// time: each posted event is a hand-over of its own. What the poster did
// before the post happens before the receiver handles that event; nothing it
// does after the post does, whatever it posts or emits next. An event our
// code posts (QCoreApplication::postEvent) is handed over as it is posted.
// The events Qt makes itself, for a queued call (a queued signal, wherever
// it is emitted, and QMetaObject::invokeMethod) and for deleteLater, are
// made inside Qt out of the sanitizer's sight: they are handed over as they
// are allocated, just before Qt posts them. Before Qt delivers a posted
// event, the receiving thread takes over that event and nothing else. A
// call posted with a function object is also ordered through the function
// object itself (also where it is destroyed without being called), and a
// blocking call's work happens before the caller goes on. A thread's end is
// handed over to whoever sees it end (a wait) or deletes its QThread.
//
// Qt copies a queued call's arguments after it made the event. A registered
// type's copy is built by the constructor our code registered with the
// meta-type system; the definition of that registration below wraps each
// constructor, so that a copy into a block of its own hands itself over as
// it is made, and the receiver takes it over with the event. Nothing of a
// post goes unchecked: a receiver called directly runs as any code, and so
// do the copies it makes. A QString or QByteArray argument Qt copies inside
// its library, sharing the poster's characters: the post gets a copy of its
// own (DetachedArguments, below).
//
// Everything else Qt does through the C library (its copies, allocations
// and frees) is checked, on our data as on its own, except what is Qt's
// alone, each left out in the section that says why: its bookkeeping of
// posts and emissions, its registry of types, the copy of a settings file
// that QSettings objects share, and the threads it runs for itself (Qt
// Network's, Qt D-Bus's, a thread pool's, and a thread of ours once our
// code on it is done). Where Qt orders by a reference count or a wait of
// its own (implicitly shared data, a QObject's weak pointers, a
// connection's function object, a future's state and end), the order is
// told here too.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFutureInterface>
#include <QDeadlineTimer>
#include <QMetaMethod>
#include <QMetaObject>
#include <QString>
#include <QMetaType>
#include <QMutex>
#include <QReadWriteLock>
#include <QSettings>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QThreadStorage>
#include <QVariant>
#include <QWaitCondition>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Qt's definition of a member we define here: the next one in the lookup
// order after this program, which is the one in libQt5Core (for a function
// of the C library, the sanitizer's wrapper of it or the C library's own).
template <typename Function>
Function qtDefinition(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    if (!address) {
        std::fprintf(stderr, "tsanqtshim: nothing after this program defines %s\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Function>(address);
}

#define QV_QT_DEFINITION(type, symbol)                                                                                 \
    static const auto qt = qtDefinition<type>(symbol)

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

const char *const kFinishNoted = "_q_tsanFinishNoted";

// Whether the code at this address is in one of Qt's libraries.
bool isQtsCode(const void *code)
{
    Dl_info info;
    return dladdr(code, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "/libQt5");
}

void runForQt();

// A thread's end as whoever waits for it sees it. After finished(), Qt
// still runs the thread's deferred deletes (a worker deleted on its thread,
// with whatever its destroyed() receivers do) and then destroys the
// thread's storage, before it wakes the waiters and lets ~QThread go on: the
// storage's value hands all of that over. What Qt does on the thread after
// that (its event dispatcher's end, the wake-up) is its own.
class ThreadEnd
{
public:
    explicit ThreadEnd(QThread *thread) : m_thread(thread) {}
    ~ThreadEnd()
    {
        __tsan_release(m_thread);
        runForQt();
    }
    ThreadEnd(const ThreadEnd &) = delete;
    ThreadEnd &operator=(const ThreadEnd &) = delete;

private:
    QThread *m_thread;
};

QThreadStorage<ThreadEnd *> &threadEnds()
{
    static QThreadStorage<ThreadEnd *> ends;
    return ends;
}

} // namespace

// --- Qt's own bookkeeping ---------------------------------------------------------
// Posting an event or a queued call, Qt appends it to the receiving thread's
// list of posted events and wakes that thread's event dispatcher (GLib
// writes to an event descriptor), all under locks of its own. The sanitizer
// sees none of those locks, only the copies, allocations and writes Qt makes
// through the C library: two threads posting to the same thread, or a post
// against the receiver taking its events off the list, would be reported
// against each other. That memory and that descriptor are Qt's alone, and
// the order they give is not one a post promises (two posts to one thread
// are not ordered with each other, and a post is ordered only with its own
// delivery, which the shim hands over below). So while Qt does that
// bookkeeping, the sanitizer neither checks nor orders what it does: inside
// the calls below that post, and inside every signal's emission, wherever
// it is emitted (Qt tells the program when an emission begins and ends),
// Qt's own receivers of the signal included (a thread's quit(), an object's
// deleteLater()). The moment Qt calls any code of ours from there (a slot
// called directly, a registered type's copy, a destructor), that code is
// checked and ordered as any other, and Qt's bookkeeping is left out again
// when it returns. On a thread Qt runs for itself, all it does outside our
// code is left out the same way.
//
// Every function of ours tells the sanitizer it is entered and left (the
// compiler adds the calls); the program defines those two calls itself,
// hands each on to the sanitizer's own, and notes how deep this thread is in
// our code.

// Of the sanitizer's interface that its installed header leaves out.
extern "C" {
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
void AnnotateIgnoreSyncBegin(const char *file, int line);
void AnnotateIgnoreSyncEnd(const char *file, int line);
void __tsan_read_range(void *address, unsigned long size);
}

namespace {

struct Scope
{
    // The depth in our code of the frame below which the scope's Qt code
    // runs.
    int at;
    // Which call or emission opened it.
    const void *key;
};

struct Bookkeeping
{
    // Outermost first.
    Scope open[64];
    int scopes;
    int depth;
    bool leftOut;
    // A thread Qt runs for itself: what it does outside our code is Qt's.
    bool qtsOwn;
};
// Plain data: usable before any constructor of the thread has run.
thread_local Bookkeeping t_bookkeeping;

__attribute__((no_sanitize_thread)) void leaveOut(Bookkeeping &b)
{
    __tsan_ignore_thread_begin();
    AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    b.leftOut = true;
}

__attribute__((no_sanitize_thread)) void takeIn(Bookkeeping &b)
{
    AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    __tsan_ignore_thread_end();
    b.leftOut = false;
}

// Left out exactly while this thread runs Qt's code inside the innermost
// scope: at the depth it was opened at, with no code of ours called from
// there.
__attribute__((no_sanitize_thread)) void settle(Bookkeeping &b)
{
    const bool inQt = (b.scopes > 0 && b.open[b.scopes - 1].at == b.depth) || (b.qtsOwn && b.depth == 0);
    if (inQt && !b.leftOut)
        leaveOut(b);
    else if (!inQt && b.leftOut)
        takeIn(b);
}

// A thread must end with everything taken in again (the sanitizer insists):
// the C library destroys this as the thread ends, after Qt's last code on it.
struct ThreadExit
{
    __attribute__((no_sanitize_thread)) ~ThreadExit()
    {
        Bookkeeping &b = t_bookkeeping;
        b.qtsOwn = false;
        b.scopes = 0;
        if (b.leftOut)
            takeIn(b);
    }
};
thread_local ThreadExit t_threadExit;

__attribute__((no_sanitize_thread)) void openScope(int at, const void *key)
{
    Bookkeeping &b = t_bookkeeping;
    (void)&t_threadExit;
    if (b.scopes == int(sizeof b.open / sizeof b.open[0])) {
        std::fprintf(stderr, "tsanqtshim: Qt's bookkeeping nests deeper than %d\n", b.scopes);
        std::abort();
    }
    b.open[b.scopes++] = {at, key};
    settle(b);
}

// Closes the scope the key opened, and any opened inside it that are still
// open (an emission whose sender a receiver deleted: Qt skips its end).
__attribute__((no_sanitize_thread)) void closeScope(const void *key)
{
    Bookkeeping &b = t_bookkeeping;
    for (int i = b.scopes; i > 0; --i) {
        if (b.open[i - 1].key == key) {
            b.scopes = i - 1;
            break;
        }
    }
    settle(b);
}

// From now on, this thread runs for Qt: only our code that it calls is
// checked and ordered.
void runForQt()
{
    Bookkeeping &b = t_bookkeeping;
    (void)&t_threadExit;
    b.qtsOwn = true;
    settle(b);
}

// Whether the primitive the caller asks for (a lock, a wait) is Qt's own on
// a thread of Qt's own: left out with the rest of what Qt does there, as
// unchecked as Qt's locks that never come here.
__attribute__((no_sanitize_thread)) bool qtsOwnLocking()
{
    const Bookkeeping &b = t_bookkeeping;
    return b.qtsOwn && b.depth == 1;
}

// Qt's code called from the frame that opens this scope.
class QtBookkeeping
{
public:
    __attribute__((no_sanitize_thread)) QtBookkeeping() { openScope(t_bookkeeping.depth, this); }
    __attribute__((no_sanitize_thread)) ~QtBookkeeping() { closeScope(this); }
    QtBookkeeping(const QtBookkeeping &) = delete;
    QtBookkeeping &operator=(const QtBookkeeping &) = delete;
};

// The shim's own work (looking up a signal's parameters, keeping its tables)
// is no part of the program: neither checked nor ordered.
class ShimOwnWork
{
public:
    __attribute__((no_sanitize_thread)) ShimOwnWork()
    {
        __tsan_ignore_thread_begin();
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
    }
    __attribute__((no_sanitize_thread)) ~ShimOwnWork()
    {
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
        __tsan_ignore_thread_end();
    }
    ShimOwnWork(const ShimOwnWork &) = delete;
    ShimOwnWork &operator=(const ShimOwnWork &) = delete;
};

using FunctionNote = void (*)(void *);

template <const char *Symbol>
__attribute__((no_sanitize_thread)) FunctionNote sanitizers()
{
    static const FunctionNote note = reinterpret_cast<FunctionNote>(dlsym(RTLD_NEXT, Symbol));
    return note;
}

constexpr char kFunctionEntry[] = "__tsan_func_entry";
constexpr char kFunctionExit[] = "__tsan_func_exit";

// Qt 5.15's hooks for a signal's emission (qobject_p.h): called with no
// lock held, before the first receiver and after the last.
struct SignalSpyCallbacks
{
    void (*signalBegins)(QObject *sender, int signalIndex, void **arguments);
    void (*slotBegins)(QObject *receiver, int methodIndex, void **arguments);
    void (*signalEnds)(QObject *sender, int signalIndex);
    void (*slotEnds)(QObject *receiver, int methodIndex);
};

// From the caller of this hook on (Qt's code, one frame out) until the
// emission ends. One whose end Qt skips is closed with the one around it,
// or when the frame of ours below it returns.
void emissionBegins(QObject *sender, int, void **)
{
    openScope(t_bookkeeping.depth - 1, sender);
}

void emissionEnds(QObject *sender, int)
{
    closeScope(sender);
}

SignalSpyCallbacks g_emissions = {&emissionBegins, nullptr, &emissionEnds, nullptr};

[[maybe_unused]] const bool g_emissionsWatched = [] {
    qtDefinition<void (*)(SignalSpyCallbacks *)>("_Z32qt_register_signal_spy_callbacksP21QSignalSpyCallbackSet")(
        &g_emissions);
    return true;
}();

} // namespace

extern "C" __attribute__((no_sanitize_thread)) void __tsan_func_entry(void *callerPc)
{
    sanitizers<kFunctionEntry>()(callerPc);
    Bookkeeping &b = t_bookkeeping;
    ++b.depth;
    if (b.leftOut)
        takeIn(b);
}

extern "C" __attribute__((no_sanitize_thread)) void __tsan_func_exit(void *unused)
{
    sanitizers<kFunctionExit>()(unused);
    Bookkeeping &b = t_bookkeeping;
    --b.depth;
    // A scope whose frame has returned is over (Qt skips the end of an
    // emission whose sender a receiver deleted).
    while (b.scopes > 0 && b.open[b.scopes - 1].at > b.depth)
        --b.scopes;
    settle(b);
}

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
// The same calls are taken here under a lock it sees, one at a time as they
// already are.

namespace {

std::mutex &timeZoneLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

extern "C" void tzset() noexcept
{
    QV_QT_DEFINITION(void (*)(), "tzset");
    const std::lock_guard<std::mutex> locker(timeZoneLock());
    qt();
}

extern "C" time_t mktime(struct tm *time) noexcept
{
    QV_QT_DEFINITION(time_t (*)(struct tm *), "mktime");
    const std::lock_guard<std::mutex> locker(timeZoneLock());
    return qt(time);
}

// --- QThread -----------------------------------------------------------------------
// What the starter did happens before the thread runs; what the thread did
// happens before a wait() that saw it end.

void QThread::start(Priority priority)
{
    QV_QT_DEFINITION(void (*)(QThread *, Priority), "_ZN7QThread5startENS_8PriorityE");
    if (!property(kFinishNoted).toBool()) {
        setProperty(kFinishNoted, true);
        // A thread one of Qt's libraries starts for itself (Qt Network's
        // for HTTP, Qt D-Bus's, Qt Qml's loader) runs Qt's code on Qt's
        // data; posts to and from it hand over as ever.
        if (isQtsCode(__builtin_return_address(0)))
            QObject::connect(this, &QThread::started, [] { runForQt(); });
        // Direct: on the ending thread, after the finished() receivers
        // connected before the first start.
        QObject::connect(this, &QThread::finished, [thread = this] { __tsan_release(thread); });
        // Direct: on the thread as it starts.
        QObject::connect(this, &QThread::started,
                         [thread = this] { threadEnds().setLocalData(new ThreadEnd(thread)); });
        // Whoever deletes the QThread does so after it ended (Qt refuses
        // otherwise): before the receivers connected later (on the thread
        // itself, say), what the thread did.
        QObject::connect(this, &QObject::destroyed, [thread = this] { __tsan_acquire(thread); });
    }
    __tsan_release(this);
    qt(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    QV_QT_DEFINITION(bool (*)(QThread *, QDeadlineTimer), "_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = qt(this, deadline);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    QV_QT_DEFINITION(bool (*)(QThread *, unsigned long), "_ZN7QThread4waitEm");
    const bool ended = qt(this, time);
    if (ended)
        __tsan_acquire(this);
    return ended;
}

// --- Posts -------------------------------------------------------------------------

// The sanitizer's allocator interface (allocator_interface.h, which GCC does
// not install).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void *, std::size_t),
                                              void (*freeHook)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *block);
}

namespace {

// Qt 5.15's QMetaCallEvent, the event of every queued call: QEvent (the
// signal index fills its tail padding), the sender and a semaphore; then the
// call (its slot object, argument pointers, call function, argument count
// and method offsets) and room for three arguments.
static_assert(sizeof(QEvent) == 24, "QEvent's layout is not Qt 5.15's");
constexpr std::size_t kMetaCallEventSize = 112;
constexpr std::size_t kMetaCallArgumentsOffset = 48;
constexpr std::size_t kMetaCallArgumentCountOffset = 64;

// At most this many blocks follow a queued call's event before Qt posts it:
// the argument pointers (more than three arguments) and one copy for each
// argument.
constexpr int kBlocksAfterEvent = 1 + 10;

// This thread's blocks still to hand over after a queued call's event.
thread_local int t_blocksAfterEvent = 0;
// Set while a registered constructor makes a copy: the copy hands itself
// over as a whole once it is made.
thread_local int t_copying = 0;
// Set while this thread is inside a call of ours that has Qt allocate an
// event and post it (deleteLater).
thread_local int t_postingInsideQt = 0;

struct PostingInsideQt
{
    PostingInsideQt() { ++t_postingInsideQt; }
    ~PostingInsideQt() { --t_postingInsideQt; }
    PostingInsideQt(const PostingInsideQt &) = delete;
    PostingInsideQt &operator=(const PostingInsideQt &) = delete;
};

// A block of a queued call's event size, on any thread, hands over what the
// thread did until it was allocated: the one that is an event is posted
// right after, and its delivery takes it over. So do the blocks that follow
// it (its argument pointers and the copies Qt makes of them, which the
// receiver reads), and what deleteLater allocates. A hand-over on a block
// that is no event or argument is never taken over; a freed block's
// hand-overs go with it, so the next block at its address starts with none.
void onAllocation(const volatile void *block, std::size_t size)
{
    if (t_copying > 0)
        return;
    if (size == kMetaCallEventSize) {
        t_blocksAfterEvent = kBlocksAfterEvent;
    } else if (t_blocksAfterEvent > 0) {
        --t_blocksAfterEvent;
    } else if (t_postingInsideQt == 0) {
        return;
    }
    __tsan_release(const_cast<void *>(block));
}

// Qt frees its implicitly shared data once a reference count at the start
// of the block drops to nought: an atomic step that orders the other
// holders' use before the free. Where that last step is Qt's (a QVariant, a
// QObject's destructor letting go of a string or of the count its weak
// pointers share) the sanitizer sees neither it nor the earlier one with
// which our code (inline) let go of its share. Whoever frees such a block
// takes over what was released on that count. Two kinds of block are known
// by their layout as they are freed, and nothing else takes over anything:
// the header of a string's, byte array's or vector's data (count nought,
// size within the capacity, the data right after the header) and the weak
// pointers' count of a deleted QObject (sixteen bytes, both counts nought).
bool isFreedSharedCount(const void *block)
{
    const std::size_t size = __sanitizer_get_allocated_size(block);
    struct Header
    {
        int count;
        int size;
        quint32 capacity;
        quint32 padding;
        qptrdiff dataOffset;
    } header{};
    if (size < sizeof(int[2]))
        return false;
    __tsan_ignore_thread_begin();
    std::memcpy(&header, block, std::min(size, sizeof header));
    __tsan_ignore_thread_end();
    if (header.count != 0)
        return false;
    if (size == 16)
        return header.size == 0;
    const quint32 capacity = header.capacity & 0x7fffffffu;
    return size >= sizeof header && (header.dataOffset == 24 || header.dataOffset == 32) && header.size >= 0
        && quint32(header.size) <= capacity;
}

void onFree(const volatile void *block)
{
    if (block && isFreedSharedCount(const_cast<const void *>(block)))
        __tsan_acquire(const_cast<void *>(block));
}

[[maybe_unused]] const bool g_postsWatched = __sanitizer_install_malloc_and_free_hooks(&onAllocation, &onFree) != 0;

bool isHeapBlock(const void *address)
{
    return address && __sanitizer_get_allocated_size(address) != 0;
}

const void *metaCallEventVtable()
{
    // An object's vtable pointer points past the offset to the top and the
    // type information.
    static const void *const vtable = [] {
        const auto *table = static_cast<const char *>(dlsym(RTLD_DEFAULT, "_ZTV14QMetaCallEvent"));
        return table ? static_cast<const void *>(table + 2 * sizeof(void *)) : nullptr;
    }();
    return vtable;
}

// The copies Qt made of a queued call's arguments, each a block of its own
// (the others are the poster's, in a blocking call, or have none).
std::array<const void *, 16> queuedCallArguments(const QEvent *event, std::size_t eventSize)
{
    std::array<const void *, 16> found{};
    const char *bytes = reinterpret_cast<const char *>(event);
    const void *vtable = nullptr;
    std::memcpy(&vtable, bytes, sizeof vtable);
    if (vtable != metaCallEventVtable())
        return found;
    if (eventSize != kMetaCallEventSize) {
        std::fprintf(stderr, "tsanqtshim: a queued call's event has %zu bytes, not %zu: Qt is not the 5.15 this shim knows\n",
                     eventSize, kMetaCallEventSize);
        std::abort();
    }
    void **arguments = nullptr;
    int count = 0;
    std::memcpy(&arguments, bytes + kMetaCallArgumentsOffset, sizeof arguments);
    std::memcpy(&count, bytes + kMetaCallArgumentCountOffset, sizeof count);
    // The first is for a return value.
    for (int i = 1, used = 0; arguments && i < count && used < int(found.size()); ++i) {
        if (isHeapBlock(arguments[i]))
            found[std::size_t(used++)] = arguments[i];
    }
    return found;
}

// Runs on the receiver's thread before Qt delivers any event. A posted event
// is a heap block of its own; one sent from a frame or inside an object
// hands nothing over.
bool takeOverEvent(void **data)
{
    const auto *event = static_cast<const QEvent *>(data[1]);
    // Reading Qt's event is the shim's own business, not the program's.
    __tsan_ignore_thread_begin();
    const std::size_t size = event ? __sanitizer_get_allocated_size(event) : 0;
    std::array<const void *, 16> arguments{};
    if (size != 0 && event->type() == QEvent::MetaCall)
        arguments = queuedCallArguments(event, size);
    __tsan_ignore_thread_end();
    if (size == 0)
        return false;
    __tsan_acquire(const_cast<QEvent *>(event));
    for (const void *argument : arguments) {
        if (argument)
            __tsan_acquire(const_cast<void *>(argument));
    }
    return false; // Qt delivers the event as ever
}

[[maybe_unused]] const bool g_eventsTakenOver = QInternal::registerCallback(QInternal::EventNotifyCallback, &takeOverEvent);

// --- Copies for a queue, and the registry of types -----------------------------------

// The registered constructors and destructors, each behind a wrapper of its
// own: the meta-type system calls them with no word of which type they are
// for.
constexpr std::size_t kWrappers = 1024;
std::array<std::atomic<QMetaType::Constructor>, kWrappers> g_constructors;
std::array<std::atomic<QMetaType::Destructor>, kWrappers> g_destructors;

// A copy into a block of its own (as Qt makes one of a queued call's
// argument) hands itself over once it is made, what it allocated included:
// a receiver takes it over with the event. Any copy is checked as any code.
template <std::size_t Index>
void *wrappedConstructor(void *where, const void *copy)
{
    const QMetaType::Constructor construct = g_constructors[Index].load(std::memory_order_acquire);
    ++t_copying;
    void *made = construct(where, copy);
    --t_copying;
    if (copy && isHeapBlock(where))
        __tsan_release(where);
    return made;
}

// Whoever destroys such a copy takes it over first: Qt destroys a queued
// call's arguments also where the call is never delivered (its receiver or
// the receiver's thread went first), on whichever thread lets go of the
// event.
template <std::size_t Index>
void wrappedDestructor(void *where)
{
    const QMetaType::Destructor destruct = g_destructors[Index].load(std::memory_order_acquire);
    if (isHeapBlock(where))
        __tsan_acquire(where);
    destruct(where);
}

template <std::size_t... Index>
constexpr std::array<QMetaType::Constructor, kWrappers> makeConstructorWrappers(std::index_sequence<Index...>)
{
    return {{&wrappedConstructor<Index>...}};
}
template <std::size_t... Index>
constexpr std::array<QMetaType::Destructor, kWrappers> makeDestructorWrappers(std::index_sequence<Index...>)
{
    return {{&wrappedDestructor<Index>...}};
}
constexpr std::array<QMetaType::Constructor, kWrappers> kConstructorWrappers =
    makeConstructorWrappers(std::make_index_sequence<kWrappers>());
constexpr std::array<QMetaType::Destructor, kWrappers> kDestructorWrappers =
    makeDestructorWrappers(std::make_index_sequence<kWrappers>());

// One wrapper of each kind per registered type, the same for a type
// registered again.
std::pair<QMetaType::Constructor, QMetaType::Destructor> wrapped(QMetaType::Constructor constructor,
                                                                  QMetaType::Destructor destructor)
{
    static std::mutex mutex;
    static std::unordered_map<QMetaType::Constructor, std::size_t> used;
    if (!constructor || !destructor)
        return {constructor, destructor};
    std::lock_guard<std::mutex> locker(mutex);
    const auto found = used.find(constructor);
    if (found != used.end())
        return {kConstructorWrappers[found->second], kDestructorWrappers[found->second]};
    if (used.size() == kWrappers) {
        std::fprintf(stderr, "tsanqtshim: more than %zu meta-types; the others' queued copies are not handed over\n",
                     kWrappers);
        return {constructor, destructor};
    }
    const std::size_t index = used.size();
    g_constructors[index].store(constructor, std::memory_order_release);
    g_destructors[index].store(destructor, std::memory_order_release);
    used.emplace(constructor, index);
    return {kConstructorWrappers[index], kDestructorWrappers[index]};
}

} // namespace

// (QMetaType names an enumerator QByteArray: the class is ::QByteArray here.)
int QMetaType::registerNormalizedType(const ::QByteArray &normalizedTypeName, Destructor destructor,
                                      Constructor constructor, int size, QMetaType::TypeFlags flags,
                                      const QMetaObject *metaObject)
{
    QV_QT_DEFINITION(int (*)(const ::QByteArray &, Destructor, Constructor, int, QMetaType::TypeFlags,
                             const QMetaObject *),
                     "_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_8TypeFlagEEPK11QMetaObject");
    std::pair<Constructor, Destructor> wrappers;
    {
        const ShimOwnWork own;
        wrappers = wrapped(constructor, destructor);
    }
    const QtBookkeeping bookkeeping;
    return qt(normalizedTypeName, wrappers.second, wrappers.first, size, flags, metaObject);
}

// The rest of the registry of types, which Qt keeps under a lock of its own
// and which calls no code of ours.
int QMetaType::registerNormalizedTypedef(const ::QByteArray &normalizedTypeName, int aliasId)
{
    QV_QT_DEFINITION(int (*)(const ::QByteArray &, int), "_ZN9QMetaType25registerNormalizedTypedefERK10QByteArrayi");
    const QtBookkeeping bookkeeping;
    return qt(normalizedTypeName, aliasId);
}

int QMetaType::registerTypedef(const char *typeName, int aliasId)
{
    QV_QT_DEFINITION(int (*)(const char *, int), "_ZN9QMetaType15registerTypedefEPKci");
    const QtBookkeeping bookkeeping;
    return qt(typeName, aliasId);
}

bool QMetaType::unregisterType(int type)
{
    QV_QT_DEFINITION(bool (*)(int), "_ZN9QMetaType14unregisterTypeEi");
    const QtBookkeeping bookkeeping;
    return qt(type);
}

int QMetaType::type(const char *typeName)
{
    QV_QT_DEFINITION(int (*)(const char *), "_ZN9QMetaType4typeEPKc");
    const QtBookkeeping bookkeeping;
    return qt(typeName);
}

int QMetaType::type(const ::QByteArray &typeName)
{
    QV_QT_DEFINITION(int (*)(const ::QByteArray &), "_ZN9QMetaType4typeERK10QByteArray");
    const QtBookkeeping bookkeeping;
    return qt(typeName);
}

bool QMetaType::registerConverterFunction(const QtPrivate::AbstractConverterFunction *f, int from, int to)
{
    QV_QT_DEFINITION(bool (*)(const QtPrivate::AbstractConverterFunction *, int, int),
                     "_ZN9QMetaType25registerConverterFunctionEPKN9QtPrivate25AbstractConverterFunctionEii");
    const QtBookkeeping bookkeeping;
    return qt(f, from, to);
}

// --- Calls posted with a function object -------------------------------------------

namespace {

// Stands in for a function object Qt is given, to call once (a posted call)
// or on every emission (a connection). Each call takes over the making of
// the call (Qt publishes a connection, or posts a call, only once it is
// made), and a blocking caller takes over what the call did. Whoever
// destroys the function object does so after every call of it returned (Qt
// counts the calls' references to it): each call hands over as it returns,
// and the destruction takes over all of them.
class OrderedCall : public QtPrivate::QSlotObjectBase
{
public:
    OrderedCall(QtPrivate::QSlotObjectBase *call, const void *done)
        : QSlotObjectBase(&impl)
        , m_call(call)
        , m_done(done)
    {
        __tsan_release(&m_call);
    }

private:
    static void impl(int which, QSlotObjectBase *base, QObject *receiver, void **arguments, bool *result)
    {
        auto *self = static_cast<OrderedCall *>(base);
        switch (which) {
        case Destroy:
            // Also where the call never ran (its receiver went first).
            __tsan_acquire(self);
            {
                const QtBookkeeping qtsOwnFunction;
                self->m_call->destroyIfLastRef();
            }
            delete self;
            break;
        case Call:
            __tsan_acquire(&self->m_call);
            {
                // A function object of Qt's (Qt's libraries connect
                // lambdas of their own) is Qt's code like any other.
                const QtBookkeeping qtsOwnFunction;
                self->m_call->call(receiver, arguments);
            }
            if (self->m_done)
                __tsan_release(const_cast<void *>(self->m_done));
            __tsan_release(self);
            break;
        case Compare:
            *result = self->m_call->compare(arguments);
            break;
        }
    }

    QtPrivate::QSlotObjectBase *m_call;
    const void *m_done;
};

} // namespace

bool QMetaObject::invokeMethodImpl(QObject *object, QtPrivate::QSlotObjectBase *slot, Qt::ConnectionType type,
                                   void *ret)
{
    QV_QT_DEFINITION(bool (*)(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *),
                     "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    // The blocked caller's frame outlives the call: a channel of its own.
    char done = 0;
    auto *call = new OrderedCall(slot, type == Qt::BlockingQueuedConnection ? &done : nullptr);
    bool invoked = false;
    {
        const QtBookkeeping bookkeeping;
        invoked = qt(object, call, type, ret);
    }
    if (type == Qt::BlockingQueuedConnection)
        __tsan_acquire(&done);
    return invoked;
}

// A connection to a function object (a lambda, a member function) keeps it
// until the connection goes, on whichever thread lets go of it last.
QMetaObject::Connection QObject::connectImpl(const QObject *sender, void **signal, const QObject *receiver,
                                             void **slot, QtPrivate::QSlotObjectBase *slotObj, Qt::ConnectionType type,
                                             const int *types, const QMetaObject *senderMetaObject)
{
    QV_QT_DEFINITION(QMetaObject::Connection (*)(const QObject *, void **, const QObject *, void **,
                                                 QtPrivate::QSlotObjectBase *, Qt::ConnectionType, const int *,
                                                 const QMetaObject *),
                     "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPKiPK11QMetaObject");
    auto *call = slotObj ? new OrderedCall(slotObj, nullptr) : nullptr;
    const QtBookkeeping bookkeeping;
    return qt(sender, signal, receiver, slot, call, type, types, senderMetaObject);
}

// --- Signals, invoked methods and posted events -----------------------------------

namespace {

// Qt copies a QString or QByteArray argument for a queue inside its own
// library, sharing the poster's characters: whichever of the two holders lets
// go last frees them, ordered only by the reference count Qt drops out of the
// sanitizer's sight. A poster that lets go last (a log line built for the
// emit) would be reported against the receiver's reads. So the post gets
// copies of its own instead, made before the hand-over, and the shim lets go
// of them untracked: the poster's strings are never shared with a queue, and
// the queue's only other holder is the shim itself.
class DetachedArguments
{
public:
    DetachedArguments() = default;
    DetachedArguments(const DetachedArguments &) = delete;
    DetachedArguments &operator=(const DetachedArguments &) = delete;
    ~DetachedArguments()
    {
        __tsan_ignore_thread_begin();
        for (QString &string : m_strings)
            string = QString();
        for (::QByteArray &bytes : m_bytes)
            bytes = ::QByteArray();
        __tsan_ignore_thread_end();
    }

    // Points argument at a copy of its own when it is a string. A null one
    // stays as it is (nothing of it is freed, and a copy would be empty).
    void detach(int type, void *&argument)
    {
        if (!argument || m_used == kArguments)
            return;
        if (type == QMetaType::QString) {
            const auto *string = static_cast<const QString *>(argument);
            if (string->isNull())
                return;
            readAsPosted(string->constData(), std::size_t(string->size()) * sizeof(QChar));
            __tsan_ignore_thread_begin();
            m_strings[m_used] = QString(string->constData(), string->size());
            __tsan_ignore_thread_end();
            argument = &m_strings[m_used++];
        } else if (type == QMetaType::QByteArray) {
            const auto *bytes = static_cast<const ::QByteArray *>(argument);
            if (bytes->isNull())
                return;
            readAsPosted(bytes->constData(), std::size_t(bytes->size()));
            __tsan_ignore_thread_begin();
            m_bytes[m_used] = ::QByteArray(bytes->constData(), bytes->size());
            __tsan_ignore_thread_end();
            argument = &m_bytes[m_used++];
        }
    }

    void detach(QGenericArgument &argument)
    {
        void *data = argument.data();
        const char *name = argument.name();
        if (!name || !data)
            return;
        const int type = std::strcmp(name, "QString") == 0 ? int(QMetaType::QString)
            : std::strcmp(name, "QByteArray") == 0      ? int(QMetaType::QByteArray)
                                                        : int(QMetaType::UnknownType);
        detach(type, data);
        argument = QGenericArgument(name, data);
    }

private:
    // The poster's characters are read here as Qt would read them for the
    // receivers (checked); the copy itself is the queue's, made and freed
    // out of the sanitizer's sight like the rest of the post.
    static void readAsPosted(const void *characters, std::size_t size)
    {
        if (size != 0)
            __tsan_read_range(const_cast<void *>(characters), size);
    }

    static constexpr int kArguments = 10;
    std::array<QString, kArguments> m_strings;
    std::array<::QByteArray, kArguments> m_bytes;
    int m_used = 0;
};

// Which parameters of a signal are strings, one bit each from the first:
// asked of the meta-object once per signal and thread. Never freed: static
// objects may still emit on their way out, after a thread's own are gone.
unsigned stringParameters(const QMetaObject *metaObject, int localSignalIndex)
{
    const ShimOwnWork own;
    thread_local auto *known = new std::unordered_map<const QMetaObject *, std::vector<unsigned>>;
    std::vector<unsigned> &signalsOf = (*known)[metaObject];
    if (std::size_t(localSignalIndex) >= signalsOf.size())
        signalsOf.resize(std::size_t(localSignalIndex) + 1, ~0u);
    unsigned &mask = signalsOf[std::size_t(localSignalIndex)];
    if (mask == ~0u) {
        // A class's signals come first among its methods, in their order.
        const QMetaMethod signal = metaObject->method(metaObject->methodOffset() + localSignalIndex);
        mask = 0;
        for (int i = 0; i < signal.parameterCount() && i < 31; ++i) {
            const int type = signal.parameterType(i);
            if (type == QMetaType::QString || type == QMetaType::QByteArray)
                mask |= 1u << i;
        }
    }
    return mask;
}

} // namespace

void QMetaObject::activate(QObject *sender, const QMetaObject *metaObject, int localSignalIndex, void **argv)
{
    QV_QT_DEFINITION(void (*)(QObject *, const QMetaObject *, int, void **),
                     "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    // A queued receiver's event hands itself over as Qt makes it; receivers
    // called directly are checked as any code.
    const unsigned strings = argv ? stringParameters(metaObject, localSignalIndex) : 0u;
    if (strings == 0) {
        const QtBookkeeping bookkeeping;
        qt(sender, metaObject, localSignalIndex, argv);
        return;
    }
    // argv[0] is for a return value; the arguments follow.
    std::array<void *, 32> arguments{};
    std::array<int, 32> types{};
    int count = 0;
    {
        const ShimOwnWork own;
        const QMetaMethod signal = metaObject->method(metaObject->methodOffset() + localSignalIndex);
        count = std::min(signal.parameterCount() + 1, int(arguments.size()));
        for (int i = 0; i + 1 < count; ++i)
            types[std::size_t(i)] = (strings & (1u << i)) ? signal.parameterType(i) : int(QMetaType::UnknownType);
    }
    std::copy(argv, argv + count, arguments.begin());
    DetachedArguments detached;
    for (int i = 0; i + 1 < count; ++i)
        detached.detach(types[std::size_t(i)], arguments[std::size_t(i) + 1]);
    const QtBookkeeping bookkeeping;
    qt(sender, metaObject, localSignalIndex, arguments.data());
}

// The other two ways to emit, used inside Qt's other libraries (QML's
// signals among them).
void QMetaObject::activate(QObject *sender, int signalOffset, int localSignalIndex, void **argv)
{
    QV_QT_DEFINITION(void (*)(QObject *, int, int, void **), "_ZN11QMetaObject8activateEP7QObjectiiPPv");
    const QtBookkeeping bookkeeping;
    qt(sender, signalOffset, localSignalIndex, argv);
}

void QMetaObject::activate(QObject *sender, int signalIndex, void **argv)
{
    QV_QT_DEFINITION(void (*)(QObject *, int, void **), "_ZN11QMetaObject8activateEP7QObjectiPPv");
    const QtBookkeeping bookkeeping;
    qt(sender, signalIndex, argv);
}

bool QMetaObject::invokeMethod(QObject *obj, const char *member, Qt::ConnectionType type, QGenericReturnArgument ret,
                               QGenericArgument val0, QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3, QGenericArgument val4, QGenericArgument val5,
                               QGenericArgument val6, QGenericArgument val7, QGenericArgument val8,
                               QGenericArgument val9)
{
    QV_QT_DEFINITION(bool (*)(QObject *, const char *, Qt::ConnectionType, QGenericReturnArgument, QGenericArgument,
                              QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                              QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                              QGenericArgument),
                     "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
                     "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    const bool posted = obj
        && (type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection
            || (type == Qt::AutoConnection && obj->thread() != QThread::currentThread()));
    if (!posted) {
        const QtBookkeeping bookkeeping;
        return qt(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
    }
    DetachedArguments detached;
    for (QGenericArgument *argument : {&val0, &val1, &val2, &val3, &val4, &val5, &val6, &val7, &val8, &val9})
        detached.detach(*argument);
    // The event and the arguments' copies hand themselves over as Qt makes
    // them.
    const QtBookkeeping bookkeeping;
    return qt(obj, member, type, ret, val0, val1, val2, val3, val4, val5, val6, val7, val8, val9);
}

void QCoreApplication::postEvent(QObject *receiver, QEvent *event, int priority)
{
    QV_QT_DEFINITION(void (*)(QObject *, QEvent *, int), "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    if (event)
        __tsan_release(event);
    const QtBookkeeping bookkeeping;
    qt(receiver, event, priority);
}

void QObject::deleteLater()
{
    QV_QT_DEFINITION(void (*)(QObject *), "_ZN7QObject11deleteLaterEv");
    // Qt allocates the event and posts it.
    const PostingInsideQt posting;
    const QtBookkeeping bookkeeping;
    qt(this);
}

// Asking a thread's event loops to end wakes its event dispatcher.
void QThread::exit(int returnCode)
{
    QV_QT_DEFINITION(void (*)(QThread *, int), "_ZN7QThread4exitEi");
    const QtBookkeeping bookkeeping;
    qt(this, returnCode);
}

void QThread::quit()
{
    QV_QT_DEFINITION(void (*)(QThread *), "_ZN7QThread4quitEv");
    const QtBookkeeping bookkeeping;
    qt(this);
}

// --- Thread pools --------------------------------------------------------------------
// A task handed to a thread pool runs after it was started: what the starter
// did before starting it happens before the task runs, and nothing the
// starter does after. The pool's threads are Qt's own: they keep its queue
// and run the tasks, and only our code among those is checked. Each task
// runs inside a stand-in that hands it over on its own, so the pool's
// cancel() and tryTake() do not find a task started here (neither our code
// nor Qt's uses them).

namespace {

class PooledTask : public QRunnable
{
public:
    explicit PooledTask(QRunnable *task) : m_task(task)
    {
        setAutoDelete(true);
        __tsan_release(this);
    }
    ~PooledTask() override
    {
        // A task the pool let go of unrun (clear()) goes as the pool would
        // have let it go.
        if (m_task && m_task->autoDelete())
            delete m_task;
    }
    PooledTask(const PooledTask &) = delete;
    PooledTask &operator=(const PooledTask &) = delete;

    void run() override
    {
        runForQt();
        __tsan_acquire(this);
        QRunnable *task = std::exchange(m_task, nullptr);
        const bool deleteTask = task->autoDelete();
        task->run();
        if (deleteTask)
            delete task;
    }

    // Gives the task back to a caller whose start failed.
    void forget() { m_task = nullptr; }

private:
    QRunnable *m_task;
};

} // namespace

void QThreadPool::start(QRunnable *runnable, int priority)
{
    QV_QT_DEFINITION(void (*)(QThreadPool *, QRunnable *, int), "_ZN11QThreadPool5startEP9QRunnablei");
    if (!runnable)
        return;
    auto *task = new PooledTask(runnable);
    const QtBookkeeping bookkeeping;
    qt(this, task, priority);
}

bool QThreadPool::tryStart(QRunnable *runnable)
{
    QV_QT_DEFINITION(bool (*)(QThreadPool *, QRunnable *), "_ZN11QThreadPool8tryStartEP9QRunnable");
    if (!runnable)
        return false;
    auto *task = new PooledTask(runnable);
    bool started = false;
    {
        const QtBookkeeping bookkeeping;
        started = qt(this, task);
    }
    if (!started) {
        task->forget();
        delete task;
    }
    return started;
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (functionToRun)
        start(QRunnable::create(std::move(functionToRun)), priority);
}

bool QThreadPool::tryStart(std::function<void()> functionToRun)
{
    if (!functionToRun)
        return false;
    QRunnable *runnable = QRunnable::create(std::move(functionToRun));
    if (tryStart(runnable))
        return true;
    delete runnable;
    return false;
}

// --- Settings files ------------------------------------------------------------------
// Every QSettings object for one file shares Qt's copy of it, and Qt keeps a
// cache of the files lately used, all under locks of its own; each thread
// with an object of its own is safe (QSettings is reentrant). What these
// calls do to that shared copy is Qt's bookkeeping. A constructor and a
// destructor cannot be defined over Qt's own as members: they are defined
// by the names the linker knows them by.

#define QV_SETTINGS_CONSTRUCTOR(symbol)                                                                                \
    extern "C" void symbol(void *settings, const QString &fileName, int format, QObject *parent)                       \
    {                                                                                                                  \
        QV_QT_DEFINITION(void (*)(void *, const QString &, int, QObject *), #symbol);                                  \
        const QtBookkeeping bookkeeping;                                                                               \
        qt(settings, fileName, format, parent);                                                                        \
    }
QV_SETTINGS_CONSTRUCTOR(_ZN9QSettingsC1ERK7QStringNS_6FormatEP7QObject)
QV_SETTINGS_CONSTRUCTOR(_ZN9QSettingsC2ERK7QStringNS_6FormatEP7QObject)
#undef QV_SETTINGS_CONSTRUCTOR

#define QV_SETTINGS_DESTRUCTOR(symbol)                                                                                 \
    extern "C" void symbol(void *settings)                                                                             \
    {                                                                                                                  \
        QV_QT_DEFINITION(void (*)(void *), #symbol);                                                                   \
        const QtBookkeeping bookkeeping;                                                                               \
        qt(settings);                                                                                                  \
    }
QV_SETTINGS_DESTRUCTOR(_ZN9QSettingsD1Ev)
QV_SETTINGS_DESTRUCTOR(_ZN9QSettingsD2Ev)
#undef QV_SETTINGS_DESTRUCTOR

QVariant QSettings::value(const QString &key, const QVariant &defaultValue) const
{
    QV_QT_DEFINITION(QVariant (*)(const QSettings *, const QString &, const QVariant &),
                     "_ZNK9QSettings5valueERK7QStringRK8QVariant");
    const QtBookkeeping bookkeeping;
    return qt(this, key, defaultValue);
}

void QSettings::setValue(const QString &key, const QVariant &value)
{
    QV_QT_DEFINITION(void (*)(QSettings *, const QString &, const QVariant &),
                     "_ZN9QSettings8setValueERK7QStringRK8QVariant");
    const QtBookkeeping bookkeeping;
    qt(this, key, value);
}

void QSettings::remove(const QString &key)
{
    QV_QT_DEFINITION(void (*)(QSettings *, const QString &), "_ZN9QSettings6removeERK7QString");
    const QtBookkeeping bookkeeping;
    qt(this, key);
}

bool QSettings::contains(const QString &key) const
{
    QV_QT_DEFINITION(bool (*)(const QSettings *, const QString &), "_ZNK9QSettings8containsERK7QString");
    const QtBookkeeping bookkeeping;
    return qt(this, key);
}

void QSettings::sync()
{
    QV_QT_DEFINITION(void (*)(QSettings *), "_ZN9QSettings4syncEv");
    const QtBookkeeping bookkeeping;
    qt(this);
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
