#include <QtTest>

#include <recordlock.h>
#include <storelockers.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// The record lock: readers share it, a writer holds it alone, and a thread
// that waits (spinning, then asleep) gets it once the holder lets go.
class TestRecordLock : public QObject
{
    Q_OBJECT

private slots:
    void tryLocksRespectTheHolders()
    {
        RecordLock lock;
        QVERIFY(lock.tryLockForRead());
        // Readers share it, also on the same thread.
        QVERIFY(lock.tryLockForRead());
        QVERIFY(!lock.tryLockForWrite());
        lock.unlock();
        QVERIFY(!lock.tryLockForWrite());
        lock.unlock();

        QVERIFY(lock.tryLockForWrite());
        QVERIFY(!lock.tryLockForRead());
        QVERIFY(!lock.tryLockForWrite());
        lock.unlock();

        // Free again for either kind.
        QVERIFY(lock.tryLockForWrite());
        lock.unlock();
        QVERIFY(lock.tryLockForRead());
        lock.unlock();
    }

    // A thread that asks while the other kind holds the lock, for long
    // enough that it goes to sleep, gets it only after the holder let go,
    // and does get it.
    void aWaiterGetsTheLockOnceItIsFree_data()
    {
        QTest::addColumn<bool>("holderWrites");
        QTest::addColumn<bool>("waiterWrites");
        QTest::addColumn<int>("holdMs");
        QTest::newRow("reader waits for a writer") << true << false << 30;
        QTest::newRow("writer waits for a reader") << false << true << 30;
        QTest::newRow("writer waits for a writer") << true << true << 30;
        // Let go while the waiter still spins.
        QTest::newRow("short hold") << true << false << 0;
    }
    void aWaiterGetsTheLockOnceItIsFree()
    {
        QFETCH(bool, holderWrites);
        QFETCH(bool, waiterWrites);
        QFETCH(int, holdMs);
        RecordLock lock;
        holderWrites ? lock.lockForWrite() : lock.lockForRead();
        std::atomic<bool> released{false};
        std::atomic<bool> early{false};
        std::atomic<bool> got{false};
        std::thread waiter([&] {
            waiterWrites ? lock.lockForWrite() : lock.lockForRead();
            early = !released.load();
            got = true;
            lock.unlock();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        const bool gotWhileHeld = got.load();
        released = true;
        lock.unlock();
        waiter.join();
        QVERIFY(!gotWhileHeld || holdMs == 0);
        QVERIFY(got.load());
        QVERIFY(!early.load());
        QVERIFY(lock.tryLockForWrite());
        lock.unlock();
    }

    // Many threads, both kinds, some holding long enough that the others
    // sleep: no writer ever shares the lock, and every write is whole.
    void writersAreAloneAndReadersSeeWholeWrites()
    {
        RecordLock lock;
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> torn{0};
        int first = 0;
        int second = 0;
        constexpr int rounds = 3000;

        auto writer = [&](int salt) {
            for (int i = 0; i < rounds; ++i) {
                StoreWriteLocker locker(&lock);
                if (inside.fetch_add(1000) != 0)
                    ++overlaps;
                first = i * 2 + salt;
                if (i % 500 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                second = i * 2 + salt;
                inside.fetch_sub(1000);
            }
        };
        auto reader = [&] {
            for (int i = 0; i < rounds; ++i) {
                StoreReadLocker locker(&lock);
                if (inside.fetch_add(1) >= 1000)
                    ++overlaps;
                if (first != second)
                    ++torn;
                if (i % 700 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                inside.fetch_sub(1);
            }
        };
        std::vector<std::thread> threads;
        threads.emplace_back(writer, 0);
        threads.emplace_back(writer, 1);
        for (int r = 0; r < 3; ++r)
            threads.emplace_back(reader);
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(overlaps.load(), 0);
        QCOMPARE(torn.load(), 0);
        QVERIFY(lock.tryLockForWrite());
        lock.unlock();
    }
};

QTEST_GUILESS_MAIN(TestRecordLock)
#include "tst_recordlock.moc"
