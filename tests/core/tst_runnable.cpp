#include <QtTest>

#include <runnable.h>

namespace {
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
