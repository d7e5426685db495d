#include <QtTest>

#include "serialmessagehandler.h"
#include "storetestaccess.h"
#include "storetesthooks.h"

#include <datapacketpool.h>
#include <listingdatastore.h>
#include <realtimedataprocessor.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <timezone.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using F = SimpleListingFieldEnum;

// Readers on worker threads, the real-time processor writing, a decoder
// thread handing pooled batches over (which come back to its pool from the
// processor's thread and are refilled), the GUI thread inserting listings,
// ticking the change timer and working on the indicator records, all at once. Every trade is counted, so lost or torn updates show
// as wrong totals; readers check what one record lock makes consistent.
namespace {

constexpr int InitialListings = 1000;
constexpr int ReaderThreads = 3;
constexpr qint64 Start = 1709651400000LL; // 10:10 New York, a whole minute

QDateTime testClock()
{
    return QDateTime::fromMSecsSinceEpoch(Start, Qt::UTC);
}

QString symbolOf(int id)
{
    return QStringLiteral("S%1").arg(id);
}

FieldValueMap snapshot(int id)
{
    return {{F::eSymbol, symbolOf(id)}, {F::eLast, 10.0f}, {F::eHigh, 11.0f}, {F::eLow, 9.0f},
            {F::ePrevDayClose, 9.5f},   {F::eVolume, 0LL},  {F::eTrades, 0},   {F::eSector, QStringLiteral("Tech")}};
}

// Answers every close with the bar count, so values flow back into records.
class CountingHook : public ListingIndicatorHook
{
public:
    explicit CountingHook(ListingDatastore *store) : m_store(store) {}
    std::atomic<int> closes{0};
    void computeClosedInterval(int intervalIndex, const QVector<UpdatedBars> &updated, QVector<Value> &values) override
    {
        closes.fetch_add(1, std::memory_order_relaxed);
        for (const UpdatedBars &listing : updated) {
            values.append({listing.listingId, 170 + intervalIndex, float(listing.bars->barCount())});
        }
    }

private:
    ListingDatastore *m_store;
};

} // namespace

class TestListingDatastoreStress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        TimeZone::setClock(testClock);
    }
    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void concurrentReadersWritersAndInserts_data()
    {
        QTest::addColumn<int>("lanes");
        // Packets per hand-over from the decoder thread.
        QTest::addColumn<int>("batchSize");
        // Trades and quotes added whole, as the decoder adds them, so that
        // large hand-overs are shared among the lanes.
        QTest::addColumn<bool>("whole");
        QTest::newRow("one lane, small hand-overs built value by value") << 1 << 50 << false;
        QTest::newRow("three lanes, large hand-overs of whole packets")
            << 3 << RealTimeDataProcessor::ParallelFrom + 88 << true;
    }
    void concurrentReadersWritersAndInserts()
    {
        QFETCH(int, lanes);
        QFETCH(int, batchSize);
        QFETCH(bool, whole);
        ListingDatastore store(nullptr, lanes);
        CountingHook hook(&store);
        store.setIndicatorHook(&hook);
        for (int id = 0; id < InitialListings; ++id)
            store.setValues(snapshot(id), ListingId(id), ListingDatastore::Today);
        store.start();

        // Latest trade count announced per listing, by valuesChanged.
        QHash<ListingId, int> announcedTrades;
        auto collect = [&](const ListingId &listing, const QList<int> &fields, const QList<QVariant> &values) {
            const int at = fields.indexOf(F::eTrades);
            if (at >= 0)
                announcedTrades[listing] = values.at(at).toInt();
        };
        connect(&store, &ListingDatastore::valuesChanged, this, collect);
        store.setEmitSignals(true);

        std::atomic<int> listingCount{InitialListings};
        std::atomic<bool> stop{false};
        std::atomic<int> violations{0};
        std::atomic<qint64> reads{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < ReaderThreads; ++r) {
            readers.emplace_back([&, r] {
                std::mt19937 random(r + 1);
                qint64 count = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    const int id = int(random() % unsigned(listingCount.load()));
                    const ListingId listing(id);
                    const int field = int(random() % 175);
                    store.getValue(listing, field, int(random() % 2));
                    if (store.getListingId(symbolOf(id)) != listing && id < InitialListings)
                        violations.fetch_add(1);
                    store.hasEarnings(ListingDatastore::Within72Hours, symbolOf(id));
                    if (const ListingData *record = StoreAccess::todayRecord(store, listing)) {
                        StoreReadLocker locker(record->getLock());
                        // Written together under one write lock by each trade.
                        const qint64 time = record->getSimpleField(F::eTime).toLongLong();
                        if (time != record->getSimpleField(F::eLastTradeTime).toLongLong()
                            || time != record->getSimpleField(F::eLastChangeTime).toLongLong())
                            violations.fetch_add(1);
                        const QVariant high = record->getSimpleField(F::eHigh);
                        const QVariant low = record->getSimpleField(F::eLow);
                        if (high.isValid() && low.isValid() && high.toFloat() < low.toFloat())
                            violations.fetch_add(1);
                    }
                    if (++count % 256 == 0) {
                        store.listingIds(int(count % 2));
                        store.getAllListings();
                    }
                }
                reads.fetch_add(count);
            });
        }

        // A decoder's side of the hand-over: batches from its pool, no more
        // than a few out at once, each refilled once the processor let go.
        QHash<ListingId, int> decoderTrades;
        QHash<ListingId, qint64> decoderVolume;
        auto *pool = new DataPacketPool(3);
        std::thread decoder([&] {
            std::mt19937 random(7);
            qint64 time = Start;
            for (int made = 0; made < 400 && !stop.load(std::memory_order_relaxed); ++made) {
                pool->waitForRoom(3);
                // Interrupted (only ever after the stop): no room was made.
                if (stop.load())
                    break;
                DataPacketBatchPtr batch = pool->acquire();
                for (int i = 0; i < batchSize; ++i) {
                    const ListingId listing(int(random() % unsigned(InitialListings)));
                    const float price = 9.0f + float(random() % 300) / 100.0f;
                    if (random() % 2) {
                        const int size = 1 + int(random() % 100);
                        time += 20;
                        if (whole) {
                            batch->addTrade(listing, price, size, time);
                        } else {
                            batch->addPacket(listing, DataPacket::Trade);
                            batch->addFloat(F::eLast, price);
                            batch->addInt(F::eTradeSize, size);
                            batch->addLong(F::eTime, time);
                        }
                        decoderTrades[listing] += 1;
                        decoderVolume[listing] += size;
                    } else if (whole) {
                        batch->addQuote(listing, price - 0.01f, price + 0.01f);
                    } else {
                        batch->addPacket(listing, DataPacket::Quote);
                        batch->addFloat(F::eBid, price - 0.01f);
                        batch->addFloat(F::eAsk, price + 0.01f);
                    }
                }
                store.setLiveValues(batch);
            }
        });

        std::mt19937 random(99);
        QHash<ListingId, int> tradesSent;
        QHash<ListingId, qint64> volumeSent;
        qint64 tradeTime = Start;
        int round = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        // A fixed amount of work, cut short on a slow (instrumented) build.
        while (round < 4000 && elapsed.elapsed() < 3000) {
            ++round;
            const int known = listingCount.load();
            // Live packets for known listings: trades, quotes, field records.
            for (int i = 0; i < 20; ++i) {
                const ListingId listing(int(random() % unsigned(known)));
                const float price = 9.0f + float(random() % 300) / 100.0f;
                switch (random() % 3) {
                case 0: {
                    const int size = 1 + int(random() % 100);
                    tradeTime += 250;
                    store.setLiveValues({{F::eLast, price}, {F::eTradeSize, size}, {F::eTime, qlonglong(tradeTime)}},
                                        listing, 1);
                    tradesSent[listing] += 1;
                    volumeSent[listing] += size;
                    break;
                }
                case 1:
                    store.setLiveValues({{F::eBid, price - 0.01f}, {F::eAsk, price + 0.01f}}, listing, 2);
                    break;
                default:
                    store.setLiveValues({{F::eNewsCount, int(random() % 5)}}, listing, 0);
                    break;
                }
            }
            // New listings, for both days, while everything else runs.
            if (round % 4 == 0) {
                const int id = listingCount.load();
                store.setValues(snapshot(id), ListingId(id), ListingDatastore::Today);
                store.setValues({{F::eLast, 8.0f}}, ListingId(id), ListingDatastore::PreviousDay);
                listingCount.store(id + 1);
            }
            if (round % 10 == 0)
                store.addToEarnings(ListingDatastore::Within24Hours, symbolOf(int(random() % unsigned(known))));
            // Coverage changes and indicator values from the GUI side.
            if (round % 25 == 0) {
                StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
                const ListingId listing(int(random() % unsigned(known)));
                StoreAccess::tiPerListingData(store, int(random() % 2), listing)->required = 1 + int(random() % 5);
            }
            if (round % 50 == 0)
                StoreAccess::storeTIValue(store, ListingId(int(random() % unsigned(known))), 180, 1.0f);
            if (round % 400 == 0) {
                StoreAccess::removeTIValueEverywhere(store, 180);
                store.copyPrevDayData();
            }
            QCoreApplication::processEvents();
        }

        stop.store(true);
        pool->interrupt();
        decoder.join();
        for (std::thread &reader : readers)
            reader.join();
        for (auto it = decoderTrades.cbegin(); it != decoderTrades.cend(); ++it) {
            tradesSent[it.key()] += it.value();
            volumeSent[it.key()] += decoderVolume.value(it.key());
        }
        // The last changes are taken on the processor's thread, after any
        // publish the change timer asked for there: taken from here, such a
        // publish could take them first and send them to an event loop that
        // no longer runs. What a publish took before is on its way here, and
        // older: it is announced first.
        RealTimeDataProcessor *processor = StoreAccess::realTimeDataProcessor(store);
        std::unique_ptr<QHash<ListingId, StockUpdate>> rest;
        QVERIFY(QMetaObject::invokeMethod(
            processor, [processor, &rest] { rest.reset(processor->takeUpdates()); }, Qt::BlockingQueuedConnection));
        QCoreApplication::processEvents();
        for (auto it = rest->cbegin(); it != rest->cend(); ++it)
            collect(it.key(), it->fieldIds(), it->values());
        store.setEmitSignals(false);
        store.setIndicatorHook(nullptr);
        // Every batch came back once applied.
        QCOMPARE(pool->outstanding(), 0);
        QVERIFY(pool->created() <= 3);
        pool->close();

        qInfo() << "rounds" << round << "reads" << reads.load() << "listings" << listingCount.load() << "closes"
                << hook.closes.load();
        QCOMPARE(violations.load(), 0);
        QVERIFY(reads.load() > 0);
        for (auto it = tradesSent.cbegin(); it != tradesSent.cend(); ++it) {
            QCOMPARE(store.getValue(it.key(), F::eTrades).toInt(), it.value());
            QCOMPARE(store.getValue(it.key(), F::eVolume).toLongLong(), volumeSent.value(it.key()));
            QCOMPARE(announcedTrades.value(it.key()), it.value());
        }
        for (int id = 0; id < listingCount.load(); ++id)
            QCOMPARE(store.getListingId(symbolOf(id)), ListingId(id));
        QCOMPARE(store.listingIds(ListingDatastore::Today).size(), listingCount.load());
    }
};

QTEST_GUILESS_MAIN(TestListingDatastoreStress)
#include "tst_listingdatastore_stress.moc"
