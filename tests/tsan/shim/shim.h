#pragma once

// The thread sanitizer's shim: compiled into every program of a
// ThreadSanitizer build (QUORVANE_TSAN), and only there.
//
// Debian's Qt is not instrumented: the sanitizer sees none of the accesses
// Qt makes itself, nor a lock, a wait, a thread's end or a post made inside
// Qt. Where our code calls Qt out of line, the program defines the member
// itself: each definition tells the sanitizer what happens and calls Qt's
// own (the next definition after this program's, in libQt5Core). Qt's calls
// inside its own library are bound there and do not come here. The files
// follow the seams:
//
//   bookkeeping.cpp  what is Qt's alone (its bookkeeping of posts and
//                    emissions, the file copy QSettings objects share),
//                    left out of the sanitizer's sight, and the compiler's
//                    function entry and exit hooks that tell where our code
//                    runs
//   locks.cpp        QMutex, QReadWriteLock, QWaitCondition, the C
//                    library's time-zone work (left out of sight, ordering
//                    nothing), and the orders Qt gives by a
//                    count or a wait of its own (a future's state and end)
//   posts.cpp        events and queued calls, one hand-over per post, the
//                    copies Qt makes for a queue (the registry of types),
//                    shared data freed at its last holder
//   qtthreads.cpp    QThread's start, end and wait, the threads Qt runs for
//                    itself, thread pools
//   valuetypes.cpp   QString, QByteArray, QVariant, QDateTime and
//                    QStringList (QList's storage): what our code reads and
//                    writes through their out-of-line members
//
// Everything else Qt does through the C library (its copies, allocations
// and frees) is checked, on our data as on its own.

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// Of the sanitizer's interface that its installed header leaves out.
extern "C" {
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
void AnnotateIgnoreSyncBegin(const char *file, int line);
void AnnotateIgnoreSyncEnd(const char *file, int line);
void __tsan_read_range(void *address, unsigned long size);
void __tsan_write_range(void *address, unsigned long size);
}

namespace TsanShim {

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

// From now on, this thread runs for Qt: only our code that it calls is
// checked and ordered (bookkeeping.cpp).
void runForQt();

// Whether the primitive the caller asks for (a lock, a wait) is Qt's own on
// a thread of Qt's own: left out with the rest of what Qt does there, as
// unchecked as Qt's locks that never come here.
bool qtsOwnLocking();

// Opens and closes a stretch of Qt's bookkeeping at this thread's current
// depth in our code (bookkeeping.cpp).
void openBookkeeping(const void *key);
void closeBookkeeping(const void *key);

// Qt's code called from the frame that opens this scope.
class QtBookkeeping
{
public:
    __attribute__((no_sanitize_thread)) QtBookkeeping() { openBookkeeping(this); }
    __attribute__((no_sanitize_thread)) ~QtBookkeeping() { closeBookkeeping(this); }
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

// A frame on the sanitizer's stack for a definition that is no code of ours
// to the bookkeeping (it has no function entry of its own): a report then
// names our code that called it, not only what called that.
class CallerFrame
{
public:
    explicit CallerFrame(void *callerPc);
    ~CallerFrame();
    CallerFrame(const CallerFrame &) = delete;
    CallerFrame &operator=(const CallerFrame &) = delete;
};

} // namespace TsanShim

#define QV_QT_DEFINITION(type, symbol)                                                                                 \
    static const auto qt = TsanShim::qtDefinition<type>(symbol)
