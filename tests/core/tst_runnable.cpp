#include <QtTest>

#include <runnable.h>

#include <string>
#include <vector>

namespace {
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

// Records where it ran and when it was destroyed.
class Probe : public Runnable
{
    Q_OBJECT
public:
    Probe(bool finishInRun, QAtomicPointer<QThread> *ranOn, QAtomicInt *destroyed,
          QAtomicInt *threadGoneOnMain = nullptr)
        : m_finishInRun(finishInRun), m_ranOn(ranOn), m_destroyed(destroyed), m_threadGone(threadGoneOnMain) {}
    ~Probe() override { m_destroyed->ref(); }
public slots:
    void run() override
    {
        m_ranOn->storeRelease(QThread::currentThread());
        if (m_threadGone) {
            QThread *main = QCoreApplication::instance()->thread();
            QAtomicInt *gone = m_threadGone;
            connect(QThread::currentThread(), &QObject::destroyed, QThread::currentThread(),
                    [gone, main] { gone->storeRelease(QThread::currentThread() == main ? 1 : -1); },
                    Qt::DirectConnection);
        }
        if (m_finishInRun)
            emit finished();
    }
    void finishNow() { emit finished(); }
private:
    bool m_finishInRun;
    QAtomicPointer<QThread> *m_ranOn;
    QAtomicInt *m_destroyed;
    QAtomicInt *m_threadGone;
};

// Emits log lines built for the emit, each kept until the receiver has read
// it, so the emitter is the last to let go of its own copy. The counter is
// relaxed on purpose: it orders nothing a thread sanitizer could see, so the
// only ordering between the emitter's copy and the receiver's is the queue's.
class Chatty : public Runnable
{
    Q_OBJECT
public:
    Chatty(int lines, QAtomicInt *read) : m_lines(lines), m_read(read) {}
public slots:
    void run() override
    {
        for (int i = 0; i < m_lines; ++i) {
            const QString line = QStringLiteral("line %1 of %2").arg(i + 1).arg(m_lines);
            emit logMessage(line);
            while (m_read->loadRelaxed() <= i)
                QThread::yieldCurrentThread();
        }
        emit finished();
    }
private:
    int m_lines;
    QAtomicInt *m_read;
};
}

class TestRunnable : public QObject
{
    Q_OBJECT
private slots:
    void finishInsideRunDeletesBoth()
    {
        QAtomicPointer<QThread> ranOn;
        QAtomicInt destroyed;
        QAtomicInt threadGone;
        RunnableHelper::run(new Probe(true, &ranOn, &destroyed, &threadGone));
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.loadAcquire(), 1, 10000);
        QVERIFY(ranOn.loadAcquire() != QThread::currentThread());
        // The thread object goes after its thread ended, on this thread.
        QTRY_COMPARE_WITH_TIMEOUT(threadGone.loadAcquire(), 1, 10000);
    }

    void runReturningKeepsThreadUntilFinished()
    {
        QAtomicPointer<QThread> ranOn;
        QAtomicInt destroyed;
        auto *probe = new Probe(false, &ranOn, &destroyed);
        RunnableHelper::run(probe);
        QTRY_VERIFY_WITH_TIMEOUT(ranOn.loadAcquire() != nullptr, 10000);
        QPointer<QThread> thread(ranOn.loadAcquire());
        QTest::qWait(100);
        QVERIFY(thread && thread->isRunning());
        QCOMPARE(destroyed.loadAcquire(), 0);
        QMetaObject::invokeMethod(probe, "finishNow", Qt::QueuedConnection);
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.loadAcquire(), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    }

    void ownerCanWaitForTheThreadOnItsOwnThread()
    {
        // An owner that asks its runnable to finish and then blocks in wait()
        // (as a destructor does) must not need its own event loop to run.
        QAtomicPointer<QThread> ranOn;
        QAtomicInt destroyed;
        auto *probe = new Probe(false, &ranOn, &destroyed);
        RunnableHelper::run(probe);
        QTRY_VERIFY_WITH_TIMEOUT(ranOn.loadAcquire() != nullptr, 10000);
        QThread *thread = ranOn.loadAcquire();
        QMetaObject::invokeMethod(probe, "finishNow", Qt::QueuedConnection);
        QVERIFY(thread->wait(10000));
        QTRY_COMPARE_WITH_TIMEOUT(destroyed.loadAcquire(), 1, 10000);
    }

    // Only the thread sanitizer sees the fault this case is for (a line's
    // characters freed by the emitter while the receiver reads them): the
    // sanitizer stage runs it (tst_runnable_loglines), the ordinary suite
    // does not.
    void logLinesArriveWholeAfterTheEmitterLetGo()
    {
        if (!kThreadSanitizer)
            QSKIP("needs the thread sanitizer: scripts/tsan runs it");
        constexpr int kLines = 200;
        QAtomicInt read;
        auto *chatty = new Chatty(kLines, &read);
        // Read here and kept as characters of their own: a copy sharing the
        // line's text would make this thread the last to let go, and order
        // that itself.
        std::vector<std::u16string> lines;
        connect(chatty, &Runnable::logMessage, this, [&](const QString &line) {
            lines.emplace_back(reinterpret_cast<const char16_t *>(line.constData()), std::size_t(line.size()));
            read.storeRelaxed(int(lines.size()));
        });
        QPointer<Chatty> alive(chatty);
        RunnableHelper::run(chatty);
        QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 60000);
        QCOMPARE(int(lines.size()), kLines);
        for (int i = 0; i < kLines; ++i) {
            const std::u16string &line = lines.at(std::size_t(i));
            QCOMPARE(QString::fromStdU16String(line), QStringLiteral("line %1 of %2").arg(i + 1).arg(kLines));
        }
    }

    void twoRunnablesGetTwoThreads()
    {
        QAtomicPointer<QThread> first, second;
        QAtomicInt destroyed;
        RunnableHelper::run(new Probe(false, &first, &destroyed));
        RunnableHelper::run(new Probe(false, &second, &destroyed));
        QTRY_VERIFY_WITH_TIMEOUT(first.loadAcquire() && second.loadAcquire(), 10000);
        QVERIFY(first.loadAcquire() != second.loadAcquire());
        for (QThread *thread : {first.loadAcquire(), second.loadAcquire()}) {
            thread->quit();
            thread->wait(10000);
        }
    }
};

QTEST_GUILESS_MAIN(TestRunnable)
#include "tst_runnable.moc"
