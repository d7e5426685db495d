/*
 * Exercises a store that keeps field values per listing in one table for today and one for the
 * previous day, takes live packets, and announces changes through valuesChanged. Packets handed to
 * setLiveValues are applied by a processor in a thread of its own, so tests either drain it before
 * reading or hold it on purpose to build a backlog. A timer, armed by setEmitSignals(true),
 * decides when the collected changes go out, and its period depends on the New York time. Tests of
 * emission therefore set the injected clock first, then feed packets and wait on a signal spy.
 * Each test that needs a store builds its own, while the clock setting carries over from one test
 * to the next.
 */
#include <QtTest>

#include "serialmessagehandler.h"
#include "storetesthooks.h"

#include <datapacketpool.h>
#include <listingdatastore.h>
#include <realtimedataprocessor.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <timezone.h>

#include <QSemaphore>

#include <ctime>
#include <memory>

using F = SimpleListingFieldEnum;

using namespace StoreTestHooks;

namespace {

// Stands the injected clock at a New York wall time, whatever the local
// zone of the test run is.
void standAtNewYork(const QTime &time)
{
    // The zone-aware value fixes the instant and toLocalTime() only changes how it is expressed.
    // On this date New York is on standard time, five hours behind UTC, so 12:00 there is 17:00
    // UTC wherever the test runs.
    s_now = QDateTime(QDate(2024, 3, 5), time, QTimeZone(QByteArrayLiteral("America/New_York"))).toLocalTime();
    // Runs after s_now is assigned, so that it already meets the new time.
    TimeZone::init();
}

// Finds the timer through the object tree: without a name, findChild returns a QTimer below the
// store, or null if there is none. Tests using it depend on the timer staying a descendant of the
// store and being the only QTimer there.
QTimer *changeTimer(ListingDatastore &store)
{
    return store.findChild<QTimer *>();
}

// Holds the processor's thread until released, so that hand-overs queue up
// behind it.
class ProcessorHold
{
public:
    // Returns only when the processor's thread is inside the lambda and about to block. Packets
    // handed over from then on stay queued until release().
    explicit ProcessorHold(ListingDatastore &store)
    {
        // The queued connection makes the lambda run in the processor's thread. Called directly,
        // it would block the test's own thread in m_release.acquire(), and nobody could release
        // it.
        QMetaObject::invokeMethod(
            StoreAccess::realTimeDataProcessor(store),
            [this] {
                m_entered.release();
                m_release.acquire();
            },
            Qt::QueuedConnection);
        m_entered.acquire();
    }
    // Lets go at the end of the scope even when a failed check returns early, so the processor is
    // not left blocked when the store is destroyed. The hold must therefore be declared after the
    // store.
    ~ProcessorHold() { release(); }
    void release()
    {
        // The lambda takes a single permit, so a release() by hand followed by the destructor must
        // not hand out a second one.
        if (!m_released)
            m_release.release();
        m_released = true;
    }

private:
    QSemaphore m_entered;
    QSemaphore m_release;
    // Touched only by the code that owns the hold; the lambda uses nothing but the semaphores, so
    // this needs no lock.
    bool m_released = false;
};

} // namespace

// Qt Test runs the private slots as tests. A slot named like another with _data added supplies its
// rows, and the test then runs once per row.
class TestListingDatastore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        tzset();
        // Goes before the first standAtNewYork(), so that TimeZone::init() is called with the
        // injected clock in place.
        TimeZone::setClock(testClock);
        // Noon is the starting time for tests that do not set one. A test that depends on the
        // timer's period sets the time itself, since changePeriodAt() leaves the clock at its last
        // row.
        standAtNewYork(QTime(12, 0));
    }
    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void getValue_data()
    {
        QTest::addColumn<int>("listing");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("day");
        // An invalid QVariant in this column means that no value is expected at all, which differs
        // from a valid zero.
        QTest::addColumn<QVariant>("expected");
        // Listing 1 is only in today's table, listing 2 only in the previous day's.
        QTest::newRow("today") << 1 << int(F::eLast) << 0 << QVariant(10.5f);
        // There is no falling back between the tables: a listing known only today yields nothing
        // for the previous day, and the other way round.
        QTest::newRow("only today, asked for the previous day") << 1 << int(F::eLast) << 1 << QVariant();
        QTest::newRow("previous day") << 2 << int(F::eLast) << 1 << QVariant(9.5f);
        // Reading and writing treat a day beyond 1 differently: getValue takes 2 as the previous
        // day, while setValues with 2 stores nothing, which is why listing 3 stays unknown.
        QTest::newRow("day 2 reads the previous day") << 2 << int(F::eLast) << 2 << QVariant(9.5f);
        QTest::newRow("only previous day, asked for today") << 2 << int(F::eLast) << 0 << QVariant();
        QTest::newRow("sub-industry text") << 1 << int(F::eSubIndustry) << 0 << QVariant(QStringLiteral("Chips"));
        QTest::newRow("indicator without a value") << 1 << 170 << 0 << QVariant();
        QTest::newRow("negative field") << 1 << -1 << 0 << QVariant();
        QTest::newRow("unknown listing") << 3 << int(F::eLast) << 0 << QVariant();
        // Neither this field nor the next one is ever set. A price that was never set reads as
        // invalid, but the time reads as a valid 64-bit 0, so callers cannot use isValid() to tell
        // whether that time was set.
        QTest::newRow("null numeric field") << 1 << int(F::eBid) << 0 << QVariant();
        QTest::newRow("time starts at 0") << 1 << int(F::eLastHighTime) << 0 << QVariant(0LL);
    }
    void getValue()
    {
        QFETCH(int, listing);
        QFETCH(int, field);
        QFETCH(int, day);
        QFETCH(QVariant, expected);
        ListingDatastore store;
        store.setValues({{F::eLast, 10.5f}, {F::eSubIndustry, QStringLiteral("Chips")}}, ListingId(1),
                        ListingDatastore::Today);
        store.setValues({{F::eLast, 9.5f}}, ListingId(2), ListingDatastore::PreviousDay);
        store.setValues({{F::eLast, 1.0f}}, ListingId(3), 2); // no such day: ignored
        const QVariant value = store.getValue(ListingId(listing), field, day);
        // Validity is compared by itself first, so a row that expects nothing fails on any valid
        // value, even a zero.
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(value, expected);
    }

    void indicatorValues()
    {
        ListingDatastore store;
        store.setValues({{F::eLast, 1.0f}}, ListingId(1), ListingDatastore::Today);
        StoreAccess::storeTIValue(store, ListingId(1), 170, 2.5f);
        StoreAccess::storeTIValue(store, ListingId(1), 171, 3.5f);
        // A listing without a today record gets one for the value.
        StoreAccess::storeTIValue(store, ListingId(5), 170, 4.0f);
        QCOMPARE(store.getValue(ListingId(1), 170).toFloat(), 2.5f);
        QCOMPARE(store.getValue(ListingId(5), 170).toFloat(), 4.0f);
        // Indicator values go to today's record only; the previous day does not get them.
        QVERIFY(!store.getValue(ListingId(1), 170, ListingDatastore::PreviousDay).isValid());
        // Takes one field from one listing, whereas removeTIValueEverywhere() below drops a field
        // from listings 1 and 5 alike.
        StoreAccess::removeTIValue(store, ListingId(1), 171);
        QVERIFY(!store.getValue(ListingId(1), 171).isValid());
        StoreAccess::removeTIValueEverywhere(store, 170);
        QVERIFY(!store.getValue(ListingId(1), 170).isValid());
        QVERIFY(!store.getValue(ListingId(5), 170).isValid());
    }

    // The windows are nested: a symbol added to the 24-hour window also counts as within 72 hours,
    // but one added to the 72-hour window does not count as within 24.
    void earningsWindows()
    {
        ListingDatastore store;
        store.addToEarnings(ListingDatastore::Within24Hours, QStringLiteral("AAA"));
        store.addToEarnings(ListingDatastore::Within72Hours, QStringList{QStringLiteral("BBB"), QStringLiteral("ccc")});
        QVERIFY(store.hasEarnings(ListingDatastore::Within24Hours, QStringLiteral("AAA")));
        QVERIFY(store.hasEarnings(ListingDatastore::Within72Hours, QStringLiteral("AAA")));
        QVERIFY(!store.hasEarnings(ListingDatastore::Within24Hours, QStringLiteral("BBB")));
        QVERIFY(store.hasEarnings(ListingDatastore::Within72Hours, QStringLiteral("BBB")));
        QVERIFY(store.hasEarnings(ListingDatastore::Within72Hours, QStringLiteral("ccc")));
        // Symbols are matched by case, so "ccc" is not found as "CCC".
        QVERIFY(!store.hasEarnings(ListingDatastore::Within72Hours, QStringLiteral("CCC")));
    }

    void changePeriodAt_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("period");
        // The fast period of 300 ms holds strictly between 09:45 and 15:30. Both limits themselves
        // still give 1000 ms, so the rows stand on each limit and one millisecond inside it.
        QTest::newRow("09:45:00.000") << QTime(9, 45) << 1000;
        QTest::newRow("09:45:00.001") << QTime(9, 45, 0, 1) << 300;
        QTest::newRow("12:00") << QTime(12, 0) << 300;
        QTest::newRow("15:29:59.999") << QTime(15, 29, 59, 999) << 300;
        QTest::newRow("15:30:00.000") << QTime(15, 30) << 1000;
        QTest::newRow("03:00") << QTime(3, 0) << 1000;
    }
    void changePeriodAt()
    {
        QFETCH(QTime, time);
        QFETCH(int, period);
        QCOMPARE(ListingDatastore::changePeriodAt(time), period);

        // The armed timer follows the New York time of the injected clock,
        // not the local one.
        standAtNewYork(time);
        ListingDatastore store;
        // Switching emission on arms the timer at once, even though this store has no changes yet.
        store.setEmitSignals(true);
        QTimer *timer = changeTimer(store);
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        // A single-shot timer has to be started again for each tick, so a period chosen when
        // arming holds for one tick only.
        QVERIFY(timer->isSingleShot());
        // interval() is the period the timer was armed with, not the time left, so a slow test run
        // does not alter it.
        QCOMPARE(timer->interval(), period);
    }

    void changesAreBatchedPerListing_data()
    {
        QTest::addColumn<bool>("oneHandOver");
        QTest::newRow("a hand-over per packet") << false;
        QTest::newRow("one hand-over for all") << true;
    }

    // Four packets for two listings must end in two signals, whether they are handed over one by
    // one or as a single batch.
    void changesAreBatchedPerListing()
    {
        QFETCH(bool, oneHandOver);
        standAtNewYork(QTime(12, 0));
        ListingDatastore store;
        // Listing 3 has a record but gets no packet at first, so the check below can show that
        // untouched listings are not announced.
        for (int id = 1; id <= 3; ++id)
            store.setValues({{F::eLast, 10.0f}, {F::eHigh, 12.0f}, {F::eLow, 8.0f}}, ListingId(id),
                            ListingDatastore::Today);
        QSignalSpy changed(&store, &ListingDatastore::valuesChanged);
        DataPacketBatchPtr packets = DataPacketBatchPtr::create();
        auto add = [&packets](const FieldValueMap &values, int id, int type) {
            packets->addPacket(ListingId(id), type, ListingDatastore::Today, values);
        };
        // In order within a listing: the later trade and quote win.
        add(trade(10.5f, 10, 1000), 1, 1);
        add({{F::eBid, 9.0f}, {F::eAsk, 9.5f}}, 2, 2);
        add(trade(10.75f, 10, 2000), 1, 1);
        add({{F::eBid, 9.25f}, {F::eAsk, 9.5f}}, 2, 2);
        if (oneHandOver) {
            store.setLiveValues(packets);
        } else {
            for (const DataPacket &packet : *packets)
                store.setLiveValues(packet.values.toMap(), packet.listingId, packet.type);
        }
        // All packets are applied before the timer is armed, so the first tick finds both listings
        // complete. Otherwise a tick could fall between packets and the count of 2 would depend on
        // timing.
        drain(store);
        store.setEmitSignals(true);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.count(), 2);

        QHash<ListingId, QHash<int, QVariant>> batch;
        // The arguments are the listing, its changed fields and their values. The two lists run in
        // parallel, so the value at position i belongs to the field at position i.
        for (const QList<QVariant> &signal : qAsConst(changed)) {
            const auto fields = signal.at(1).value<QList<int>>();
            const auto values = signal.at(2).value<QList<QVariant>>();
            QCOMPARE(fields.size(), values.size());
            // A set drops duplicates, so equal sizes mean that no field appears twice in one
            // signal, although listing 1 traded twice.
            QCOMPARE(QSet<int>(fields.cbegin(), fields.cend()).size(), fields.size());
            QHash<int, QVariant> &listing = batch[signal.at(0).value<ListingId>()];
            for (int i = 0; i < fields.size(); ++i)
                listing.insert(fields.at(i), values.at(i));
        }
        QVERIFY(!batch.contains(ListingId(3)));
        QCOMPARE(batch.value(ListingId(1)).value(F::eLast).toFloat(), 10.75f);
        // The two trades of 10 add up to 20, while the last price is simply replaced by the later
        // one.
        QCOMPARE(batch.value(ListingId(1)).value(F::eVolume).toLongLong(), 20LL);
        QCOMPARE(batch.value(ListingId(2)).value(F::eBid).toFloat(), 9.25f);
        // The quotes carry two fields, bid and ask, yet three are announced: the store reports a
        // further field of its own with them.
        QCOMPARE(batch.value(ListingId(2)).size(), 3);

        // The chain goes on: the next period carries only what changed since.
        changed.clear();
        store.setLiveValues({{F::eBid, 9.3f}, {F::eAsk, 9.5f}}, ListingId(3), 2);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<ListingId>(), ListingId(3));
    }

    // Batches are made again from the lists of the last one; what a receiver
    // kept of an earlier batch must not change under it.
    void laterBatchesLeaveEarlierOnesAlone()
    {
        standAtNewYork(QTime(12, 0));
        ListingDatastore store;
        for (int id = 1; id <= 2; ++id)
            store.setValues({{F::eLast, 10.0f}, {F::eHigh, 12.0f}, {F::eLow, 8.0f}}, ListingId(id),
                            ListingDatastore::Today);
        // Copying a QList only shares its data with the emitted one. That is intended here: a
        // store writing into a shared list in place would show up in what was kept.
        QHash<ListingId, QList<QVariant>> kept;
        QList<ListingId> order;
        // With the test object as context, the lambda runs in the test's thread, so kept and order
        // need no lock.
        connect(&store, &ListingDatastore::valuesChanged, this,
                [&](ListingId listing, const QList<int> &, const QList<QVariant> &values) {
                    kept.insert(listing, values);
                    order.append(listing);
                });
        QSignalSpy changed(&store, &ListingDatastore::valuesChanged);
        store.setEmitSignals(true);

        store.setLiveValues(trade(10.5f, 10, 1000), ListingId(1), 1);
        store.setLiveValues(trade(11.0f, 10, 1000), ListingId(2), 1);
        // Emission is already on, so the two listings may come out in one tick or in two. Polling
        // the count covers both cases.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
        const QList<QVariant> first = kept.value(ListingId(1));
        // Element by element, so nothing is shared with what was emitted.
        QList<QVariant> frozen;
        for (const QVariant &value : first)
            frozen.append(QVariant(value));

        // The same fields change again in each period, for one listing only.
        QList<int> fields;
        int lastAt = -1;
        for (int round = 1; round <= 4; ++round) {
            changed.clear();
            order.clear();
            // Prices go from 10.75 in round 1 to 11.5 in round 4. Each differs from the one before
            // and stays between the low of 8 and the high of 12, so no round sets a new extreme.
            const float price = 10.5f + 0.25f * float(round);
            store.setLiveValues(trade(price, 10, 1000 + round), ListingId(1), 1);
            QVERIFY(changed.wait(5000));
            QCOMPARE(order, QList<ListingId>{ListingId(1)});
            // Round 1 fixes the list of fields and the position of the last price; the later
            // rounds must repeat the same fields in the same order.
            if (round == 1) {
                fields = changed.at(0).at(1).value<QList<int>>();
                lastAt = fields.indexOf(F::eLast);
                QVERIFY(lastAt >= 0);
            }
            QCOMPARE(changed.at(0).at(1).value<QList<int>>(), fields);
            const QList<QVariant> values = changed.at(0).at(2).value<QList<QVariant>>();
            QCOMPARE(values.at(lastAt).toFloat(), price);
            // The trade before the loop counts too, so round 4 ends with 5 trades and a volume of
            // 50.
            QCOMPARE(values.at(fields.indexOf(F::eTrades)).toInt(), round + 1);
            QCOMPARE(values.at(fields.indexOf(F::eVolume)).toLongLong(), 10LL * (round + 1));
        }
        // Four later batches have been published by now, and the list from the first must still
        // equal its element-wise copy.
        QCOMPARE(first, frozen);
        store.setEmitSignals(false);
    }

    // A decoder lets go of each batch once it has handed it on; the pool may
    // give the batch out again only when the processor is done with it, or
    // the processor would apply packets overwritten by a later decode.
    void batchesReturnToTheirPoolOnlyOnceApplied()
    {
        ListingDatastore store;
        for (int id = 1; id <= 2; ++id)
            store.setValues({{F::eLast, 10.0f}, {F::eHigh, 20.0f}, {F::eLow, 5.0f}}, ListingId(id),
                            ListingDatastore::Today);
        auto *pool = new DataPacketPool(1);
        QSet<const DataPacketBatch *> handedOut;
        {
            // The inner scope ends the hold before drain() below, which could not finish while the
            // processor is blocked.
            ProcessorHold hold(store);
            for (int round = 0; round < 5; ++round) {
                // The local pointer goes at the end of each round, so after that only the queued
                // hand-over keeps the batch from returning to the pool.
                DataPacketBatchPtr batch = pool->acquire();
                QVERIFY2(!handedOut.contains(batch.data()), "a batch still queued was handed out again");
                handedOut.insert(batch.data());
                // Each round has its own price, size and time, so a batch overwritten by a later
                // round would show in the totals below.
                batch->addPacket(ListingId(1), DataPacket::Trade, ListingDatastore::Today,
                                 trade(11.0f + float(round), 10 + round, 1000 + round));
                batch->addPacket(ListingId(2), DataPacket::Quote, ListingDatastore::Today,
                                 {{F::eBid, 9.0f + float(round)}, {F::eAsk, 9.5f + float(round)}});
                store.setLiveValues(batch);
            }
            // The pool was made with 1 but still gives out five batches at once: the number limits
            // what it keeps, not what it lends.
            QCOMPARE(pool->outstanding(), 5);
        }
        drain(store);
        // Every packet applied once, in order, with the values it was decoded with.
        QCOMPARE(store.getValue(ListingId(1), F::eTrades).toInt(), 5);
        // The sizes 10, 11, 12, 13 and 14 add up to 60; a packet lost, repeated or overwritten
        // would normally change the sum.
        QCOMPARE(store.getValue(ListingId(1), F::eVolume).toLongLong(), 60LL);
        QCOMPARE(store.getValue(ListingId(1), F::eLast).toFloat(), 15.0f);
        QCOMPARE(store.getValue(ListingId(2), F::eBid).toFloat(), 13.0f);
        QCOMPARE(store.getValue(ListingId(2), F::eAsk).toFloat(), 13.5f);
        // All came back; the one kept is handed out next, empty.
        QTRY_COMPARE(pool->outstanding(), 0);
        QCOMPARE(pool->kept(), 1);
        DataPacketBatchPtr again = pool->acquire();
        QVERIFY(handedOut.contains(again.data()));
        QVERIFY(again->isEmpty());
        // Still 5, so the last acquire() reused the kept batch and made no sixth.
        QCOMPARE(pool->created(), 5);
        // The batch goes back before the pool is closed, so none is out at that point.
        again.reset();
        pool->close();
    }

    // When the processor lags behind the stream, a change tick still
    // publishes on time what has been applied so far, instead of waiting
    // behind every queued batch.
    void changeTickDoesNotWaitForTheBacklog()
    {
        standAtNewYork(QTime(12, 0));
        ListingDatastore store;
        store.setValues({{F::eLast, 10.0f}}, ListingId(1), ListingDatastore::Today);
        constexpr int Batches = 40;
        constexpr int PerBatch = 500;
        QSignalSpy changed(&store, &ListingDatastore::valuesChanged);
        {
            ProcessorHold hold(store);
            for (int b = 0; b < Batches; ++b) {
                DataPacketBatchPtr batch = DataPacketBatchPtr::create();
                for (int k = 0; k < PerBatch; ++k) {
                    // Bids count up from 1 in the first packet to 39 * 500 + 499 + 1 = 20000 in
                    // the last, so a published bid tells how many packets had been applied. A
                    // float holds these whole numbers without rounding.
                    const float bid = float(b * PerBatch + k + 1);
                    batch->addPacket(ListingId(1), DataPacket::Quote, ListingDatastore::Today,
                                     {{F::eBid, bid}, {F::eAsk, bid + 0.5f}});
                }
                store.setLiveValues(batch);
            }
            store.setEmitSignals(true);
            // The tick comes (300 ms at noon) while the processor is held.
            QTest::qWait(500);
            // The tick has passed but nothing came out, since publishing needs the processor,
            // which is still held.
            QCOMPARE(changed.count(), 0);
        }
        QVERIFY(changed.wait(5000));
        // Published after the first packet it applied, not after the backlog.
        const auto fields = changed.at(0).at(1).value<QList<int>>();
        const auto values = changed.at(0).at(2).value<QList<QVariant>>();
        QCOMPARE(values.at(fields.indexOf(F::eBid)).toFloat(), 1.0f);
        drain(store);
        QCOMPARE(store.getValue(ListingId(1), F::eBid).toFloat(), float(Batches * PerBatch));
        // The rest follows with a later tick.
        auto lastBid = [&changed] {
            const auto lastFields = changed.last().at(1).value<QList<int>>();
            return changed.last().at(2).value<QList<QVariant>>().at(lastFields.indexOf(F::eBid)).toFloat();
        };
        // How many ticks the backlog takes is not fixed, so the newest signal is polled until it
        // carries the last bid, 20000.
        QTRY_COMPARE_WITH_TIMEOUT(lastBid(), float(Batches * PerBatch), 5000);
        store.setEmitSignals(false);
    }

    void switchingEmissionOffDiscardsPendingChanges()
    {
        standAtNewYork(QTime(12, 0));
        ListingDatastore store;
        for (int id = 1; id <= 3; ++id)
            store.setValues({{F::eLast, 10.0f}}, ListingId(id), ListingDatastore::Today);
        QSignalSpy changed(&store, &ListingDatastore::valuesChanged);

        store.setLiveValues({{F::eBid, 1.0f}, {F::eAsk, 2.0f}}, ListingId(1), 2);
        drain(store);
        // Emission was never on here, yet the call still drops the change collected for listing 1.
        store.setEmitSignals(false);
        QVERIFY(!changeTimer(store)->isActive());
        // Off again: changes grow again, one latest value per field.
        store.setLiveValues({{F::eBid, 1.5f}, {F::eAsk, 2.0f}}, ListingId(2), 2);
        store.setLiveValues({{F::eBid, 1.75f}, {F::eAsk, 2.0f}}, ListingId(2), 2);
        drain(store);
        QTest::qWait(50);
        QCOMPARE(changed.count(), 0);

        store.setEmitSignals(true);
        QVERIFY(changed.wait(5000));
        // One signal only: the change of listing 1 was dropped, and the two quotes of listing 2
        // merged into one.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<ListingId>(), ListingId(2));
        // Position 0 is read without a lookup, so this check depends on the bid being the first
        // field in the signal.
        QCOMPARE(changed.at(0).at(2).value<QList<QVariant>>().at(0).toFloat(), 1.75f);

        // Switched off while a timer is armed: it fires once with what came
        // since, then the chain ends.
        changed.clear();
        // The timer was armed again after publishing, though nothing new had come in.
        QVERIFY(changeTimer(store)->isActive());
        store.setEmitSignals(false);
        store.setLiveValues({{F::eBid, 3.0f}, {F::eAsk, 4.0f}}, ListingId(3), 2);
        QVERIFY(changed.wait(5000));
        QCOMPARE(changed.at(0).at(0).value<ListingId>(), ListingId(3));
        QVERIFY(!changeTimer(store)->isActive());
        store.setLiveValues({{F::eBid, 3.5f}, {F::eAsk, 4.0f}}, ListingId(3), 2);
        // 1500 ms is longer than both possible periods, 300 and 1000, so a timer still running
        // would have fired within it.
        QVERIFY(!changed.wait(1500));
    }

    void newListingGetsFreshIndicatorRecords()
    {
        ListingDatastore store;
        const ListingId listing(4);
        store.setValues({{F::eLast, 1.0f}}, listing, ListingDatastore::Today);
        // Puts one bar into the record by appending one element to each parallel list, and sets
        // required to a value other than 0 so that a reset can be seen. The mutex is held for as
        // long as the pointer is in use.
        auto giveBars = [&] {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            ListingDatastore::TIPerListingData *bars = StoreAccess::tiPerListingData(store, 2, listing);
            bars->required = 5;
            bars->open << 1;
            bars->close << 1;
            bars->high << 1;
            bars->low << 1;
            bars->volume << 1;
            bars->time << 1;
        };
        auto barCount = [&] {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            return StoreAccess::tiPerListingData(store, 2, listing)->barCount();
        };
        giveBars();
        store.setValues({{F::eLast, 2.0f}}, listing, ListingDatastore::Today);
        // The listing was already in today's table, so writing to it again leaves its bars alone.
        QCOMPARE(barCount(), 1);
        // New to the previous day's table: fresh records, even though today's
        // table already had the listing.
        store.setValues({{F::eLast, 3.0f}}, listing, ListingDatastore::PreviousDay);
        QCOMPARE(barCount(), 0);
        // Taken only after the last barCount(), which locks the same mutex itself.
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        // The 5 set above is gone as well, so the whole record is new and not just emptied of
        // bars.
        QCOMPARE(StoreAccess::tiPerListingData(store, 2, listing)->required, 0);
        QCOMPARE(StoreAccess::tiListingIds(store, 5), QList<ListingId>{listing});
        QVERIFY(!StoreAccess::tiPerListingData(store, 6, listing));
    }

    // Trimming keeps the last bars, as many as required says, and cuts the parallel lists alike.
    // Of the times 0 to 4 with 2 required, 3 and 4 remain; with 0 required, nothing does.
    void removeExcessData()
    {
        ListingDatastore::TIPerListingData bars;
        for (int i = 0; i < 5; ++i) {
            bars.open << i;
            bars.close << i;
            bars.high << i;
            bars.low << i;
            bars.volume << i;
            bars.time << i;
        }
        bars.required = 2;
        StoreAccess::removeExcessData(bars);
        QCOMPARE(bars.time, (QVector<qint64>{3, 4}));
        QCOMPARE(bars.open, (QVector<float>{3, 4}));
        bars.required = 0;
        StoreAccess::removeExcessData(bars);
        QCOMPARE(bars.barCount(), 0);
        QVERIFY(bars.volume.isEmpty());
    }

    void walksAndCopies()
    {
        ListingDatastore store;
        for (int id = 1; id <= 50; ++id)
            store.setValues({{F::eLast, float(id)}}, ListingId(id), ListingDatastore::PreviousDay);
        store.setValues({{F::eLast, 1.0f}}, ListingId(100), ListingDatastore::Today);

        QSet<int> walked;
        for (auto it = store.begin(ListingDatastore::PreviousDay); it != store.end(ListingDatastore::PreviousDay);
             ++it) {
            // Each record has its own lock, held for one step of the walk and released before the
            // iterator moves on.
            StoreReadLocker locker(it->getLock());
            // Every listing was stored with its own id as the last price, so a record can be
            // checked in whatever order the walk meets it.
            QCOMPARE(it.value().getSimpleField(F::eLast).toFloat(), float(it.key().toInt()));
            walked.insert(it.key().toInt());
        }
        QCOMPARE(walked.size(), 50);
        QCOMPARE(store.listingIds(ListingDatastore::Today), QList<ListingId>{ListingId(100)});
        // As in getValue, a day beyond 1 reads the previous day's table.
        QCOMPARE(store.listingIds(7).size(), 50);

        // The copy is private: later writes to the store do not reach it.
        const auto copy = store.copyPrevDayData();
        QCOMPARE(copy.size(), 50);
        // Overwrites whichever listing stands first in the copy, so the next check does not depend
        // on the order of the table.
        store.setValues({{F::eLast, 999.0f}}, copy.at(0).first, ListingDatastore::PreviousDay);
        QCOMPARE(copy.at(0).second.getSimpleField(F::eLast).toFloat(), float(copy.at(0).first.toInt()));
    }

    // The store goes with packets still queued for its processor: every one
    // of them is applied first, the processor's thread has ended by the time
    // the processor goes, and only then do the records go.
    void destructionEndsTheProcessorAfterQueuedPackets()
    {
        auto store = std::make_unique<ListingDatastore>();
        // Needed because unique_ptr::reset() clears its own pointer before it deletes the object,
        // so the lambda below could not reach the store through it.
        ListingDatastore *const raw = store.get();
        store->setValues({{F::eLast, 1.0f}}, ListingId(1), ListingDatastore::Today);
        // A QPointer turns null if the thread object is deleted, which lets the lambda test it
        // before use.
        QPointer<QThread> thread = StoreAccess::realTimeDataProcessor(*store)->thread();
        QVERIFY(thread != QThread::currentThread());
        bool destroyed = false;
        bool threadEnded = false;
        float lastAtDestruction = 0;
        qint64 timeAtDestruction = 0;
        // The direct connection runs the lambda while the processor is being destroyed. A queued
        // call would come after reset(), when raw no longer points to a store.
        connect(
            StoreAccess::realTimeDataProcessor(*store), &QObject::destroyed, this,
            [&] {
                destroyed = true;
                threadEnded = thread && thread->isFinished();
                // The store is being destroyed, but its records still stand.
                lastAtDestruction = raw->getValue(ListingId(1), F::eLast).toFloat();
                timeAtDestruction = raw->getValue(ListingId(1), F::eTime).toLongLong();
            },
            Qt::DirectConnection);
        constexpr int packets = 2000;
        // The processor is not drained on purpose, so packets may still be queued when the store
        // goes. The last one has price 1 + 1999 = 2000 and time 2000, the values checked at the
        // end.
        for (int i = 0; i < packets; ++i)
            store->setLiveValues(trade(1.0f + i, 1, i + 1), ListingId(1), 1);
        store.reset();
        QVERIFY(destroyed);
        QVERIFY(threadEnded);
        QCOMPARE(lastAtDestruction, float(packets));
        QCOMPARE(timeAtDestruction, qint64(packets));
    }
};

// Runs the tests under a QCoreApplication, which is enough for timers and queued calls and needs
// no display. The .moc file is included after it because the class with Q_OBJECT is defined in
// this source file.
QTEST_GUILESS_MAIN(TestListingDatastore)
#include "tst_listingdatastore.moc"
