// Qt's own bookkeeping, left out of the sanitizer's sight, and where our
// code runs (shim.h).

#include "shim.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

using TsanShim::qtDefinition;
using TsanShim::QtBookkeeping;

// Posting an event or a queued call, Qt appends it to the receiving thread's
// list of posted events and wakes that thread's event dispatcher (GLib
// writes to an event descriptor), all under locks of its own. The sanitizer
// sees none of those locks, only the copies, allocations and writes Qt makes
// through the C library: two threads posting to the same thread, or a post
// against the receiver taking its events off the list, would be reported
// against each other. That memory and that descriptor are Qt's alone, and
// the order they give is not one a post promises (two posts to one thread
// are not ordered with each other, and a post is ordered only with its own
// delivery, which posts.cpp hands over). So while Qt does that
// bookkeeping, the sanitizer neither checks nor orders what it does: inside
// the calls that post (posts.cpp), and inside every signal's emission,
// wherever it is emitted (Qt tells the program when an emission begins and ends),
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

// From now on, this thread runs for Qt: only our code that it calls is
// checked and ordered.
void TsanShim::runForQt()
{
    Bookkeeping &b = t_bookkeeping;
    (void)&t_threadExit;
    b.qtsOwn = true;
    settle(b);
}

// Whether the primitive the caller asks for (a lock, a wait) is Qt's own on
// a thread of Qt's own: left out with the rest of what Qt does there, as
// unchecked as Qt's locks that never come here.
__attribute__((no_sanitize_thread)) bool TsanShim::qtsOwnLocking()
{
    const Bookkeeping &b = t_bookkeeping;
    return b.qtsOwn && b.depth == 1;
}

__attribute__((no_sanitize_thread)) void TsanShim::openBookkeeping(const void *key)
{
    openScope(t_bookkeeping.depth, key);
}

__attribute__((no_sanitize_thread)) void TsanShim::closeBookkeeping(const void *key)
{
    closeScope(key);
}

// The sanitizer's own entry and exit: the frame shows in reports, and the
// bookkeeping's depth stays as it was.
__attribute__((no_sanitize_thread)) TsanShim::CallerFrame::CallerFrame(void *callerPc)
{
    sanitizers<kFunctionEntry>()(callerPc);
}

__attribute__((no_sanitize_thread)) TsanShim::CallerFrame::~CallerFrame()
{
    sanitizers<kFunctionExit>()(nullptr);
}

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
