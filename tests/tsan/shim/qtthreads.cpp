// QThread's start, end and wait, the threads Qt runs for itself, and
// thread pools (shim.h).
//
// What the starter of a thread did happens before the thread runs; what the
// thread did happens before a wait() that saw it end, or whoever deletes its
// QThread. A thread one of Qt's libraries starts for itself runs Qt's code
// on Qt's data: only our code on it is checked.

#include "shim.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QThreadStorage>
#include <QVariant>

#include <cstring>
#include <functional>
#include <utility>

using TsanShim::QtBookkeeping;
using TsanShim::runForQt;

namespace {

const char *const kFinishNoted = "_q_tsanFinishNoted";

// Whether the code at this address is in one of Qt's libraries.
bool isQtsCode(const void *code)
{
    Dl_info info;
    return dladdr(code, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "/libQt5");
}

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
