// The listing store at full-market size: 12,000 listings, both days.
//
// Targets: initial data for every listing <= 0.5 s; live trades and quotes
// >= 1,000,000 packets/s on one core; one change tick with every listing
// changed <= 20 ms; the previous-day file written and read <= 0.3 s each.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "../../tests/core/storetestaccess.h"

#include <QCoreApplication>

#include <listingdatastore.h>
#include <previousdayparser.h>
#include <realtimedataprocessor.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <utilities.h>

#include <ctime>
#include <memory>
#include <vector>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kMarketSize = 12000;
constexpr qint64 kStartTime = 1709651400000LL;

bool isIntField(int id)
{
    return id == F::eTrades || (id >= F::eNewsCount && id <= F::eNewsCount3Days) || id == F::eStockType
        || id == F::eMarketId || id == F::eBidSize || id == F::eAskSize || id == F::eTradeSize
        || (id >= F::eHalted && id <= F::eFilingsCount3Days);
}

// What a Level I server sends for one listing in its initial data.
FieldValueMap snapshotOf(int listing, int day)
{
    static const char *const markets[] = {"NSD", "NYE", "AMX", "OBB", "OTO", "NGS", "ARCA"};
    static const char *const sectors[] = {"Technology", "Energy", "Utilities", "Financials", "Health Care",
                                          "Industrials", "Materials", "Real Estate", "Consumer Staples",
                                          "Consumer Discretionary", "Communication Services"};
    FieldValueMap values;
    values.reserve(160);
    const float price = 5.0f + float(listing % 997) * 0.37f + float(day);
    for (int id = 0; id < F::eSector; ++id) {
        const bool neverSent = id == F::eRating || (id >= F::e2ADT && id <= F::e60ADT) || id == F::eMoneyFlow
            || (id >= F::eHigh1Min && id <= F::eVolume60Min);
        if (neverSent)
            continue;
        if (isIntField(id))
            values.insert(F::Type(id), int(listing % 50 + id));
        else
            values.insert(F::Type(id), price * (1.0f + float(id % 13) * 0.01f));
    }
    values.insert(F::eLast, price);
    values.insert(F::eHigh, price * 1.05f);
    values.insert(F::eLow, price * 0.95f);
    values.insert(F::eSector, QString::fromLatin1(sectors[listing % 11]));
    values.insert(F::eTime, kStartTime - 3600000LL + listing);
    values.insert(F::eLastTradeTime, kStartTime - 3600000LL + listing);
    values.insert(F::eLastHighTime, kStartTime - 7200000LL);
    values.insert(F::eLastLowTime, kStartTime - 9000000LL);
    values.insert(F::eLastChangeTime, kStartTime - 3600000LL);
    values.insert(F::eMarketCapitalization, 1LL);
    values.insert(F::eOutstandingShares, 10000000LL + listing * 1000LL);
    values.insert(F::eFloat, 9000000LL + listing * 900LL);
    values.insert(F::eVolume, 100000LL + listing * 37LL);
    values.insert(F::eHaltTime, 0LL);
    values.insert(F::eSymbol, QStringLiteral("S%1").arg(listing));
    values.insert(F::eCompanyName, QStringLiteral("Company number %1 Inc.").arg(listing));
    values.insert(F::eMarket, QString::fromLatin1(markets[listing % 7]));
    values.insert(F::eSectorName, QString::fromLatin1(sectors[listing % 11]));
    values.insert(F::eIndustry, QStringLiteral("Industry %1").arg(listing % 60));
    values.insert(F::eSubIndustry, QStringLiteral("Sub-industry %1").arg(listing % 150));
    return values;
}

const std::vector<FieldValueMap> &universe(int day)
{
    static const std::vector<FieldValueMap> days[2] = {
        [] {
            std::vector<FieldValueMap> all;
            for (int i = 0; i < kMarketSize; ++i)
                all.push_back(snapshotOf(i, 0));
            return all;
        }(),
        [] {
            std::vector<FieldValueMap> all;
            for (int i = 0; i < kMarketSize; ++i)
                all.push_back(snapshotOf(i, 1));
            return all;
        }(),
    };
    return days[day];
}

void loadUniverse(ListingDatastore &store, bool bothDays = true)
{
    for (int i = 0; i < kMarketSize; ++i)
        store.setValues(universe(0)[size_t(i)], ListingId(i), ListingDatastore::Today);
    if (!bothDays)
        return;
    for (int i = 0; i < kMarketSize; ++i)
        store.setValues(universe(1)[size_t(i)], ListingId(i), ListingDatastore::PreviousDay);
}

struct Packet
{
    ListingId listing;
    int type;
    FieldValueMap values;
};

// Kinds: 0 trades only, 1 quotes only, 2 one trade to three quotes.
std::vector<Packet> livePackets(int kind, int count)
{
    std::vector<Packet> packets;
    packets.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const int listing = int((i * 7919LL) % kMarketSize);
        const float price = 5.0f + float(listing % 997) * 0.37f + float(i % 17) * 0.01f;
        const bool trade = kind == 0 || (kind == 2 && i % 4 == 0);
        if (trade)
            packets.push_back({ListingId(listing), 1,
                               {{F::eLast, price}, {F::eTradeSize, 100 + i % 900},
                                {F::eTime, qlonglong(kStartTime + i)}}});
        else
            packets.push_back({ListingId(listing), 2, {{F::eBid, price - 0.01f}, {F::eAsk, price + 0.01f}}});
    }
    return packets;
}

// Runs `work` on the processor's own thread, as the store does, and returns
// that thread's CPU time in seconds (the machine may be busy with other work).
template <typename Work>
double onProcessorThread(RealTimeDataProcessor *processor, Work work)
{
    double seconds = 0.0;
    QMetaObject::invokeMethod(
        processor,
        [&] {
            timespec start{}, end{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
            work();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
            seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
        },
        Qt::BlockingQueuedConnection);
    return seconds;
}

void BM_InitialData(benchmark::State &state)
{
    universe(0);
    universe(1);
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ListingDatastore>();
        state.ResumeTiming();
        loadUniverse(*store);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["snapshots"] = 2 * kMarketSize;
}
BENCHMARK(BM_InitialData)->Unit(benchmark::kMillisecond)->Iterations(5);

// The processor's own work, on its own thread: per packet the look-up, the
// record write with every derived field and the pending mark; per change
// tick (every 300,000 packets, 300 ms at the target rate) the batch of field
// lists for the GUI thread. A packet arrives fresh from the decoder (hot in
// cache) for any listing of the market (whose record is not), uniformly over
// all 12,000 or concentrated on the 1,000 most active ones.
void BM_RealTimeProcessing(benchmark::State &state)
{
    ListingDatastore store;
    loadUniverse(store, false);
    const std::vector<Packet> packets = livePackets(int(state.range(0)), 64);
    const int activeListings = int(state.range(1));
    RealTimeDataProcessor *processor = StoreAccess::realTimeDataProcessor(store);
    // The packets as the decoder hands them over: one batch per tick's worth.
    constexpr int PerTick = 300000;
    DataPacketBatchPtr batch = DataPacketBatchPtr::create();
    int listing = 0;
    for (int i = 0; i < PerTick; ++i) {
        const Packet &packet = packets[size_t(i) % packets.size()];
        batch->addPacket(ListingId(listing), packet.type, 0, packet.values);
        listing = (listing + 7919) % activeListings;
    }
    qint64 processed = 0;
    for (auto _ : state) {
        const double seconds = onProcessorThread(processor, [&] {
            processor->processBatch(batch);
            // The tick: the batch is made, emitted on the GUI thread and given
            // back for the next one.
            processor->disposeOf(QSharedPointer<RealTimeDataProcessor::Updates>(processor->takeUpdates()));
        });
        state.SetIterationTime(seconds);
        processed += PerTick;
    }
    state.SetItemsProcessed(processed);
}
BENCHMARK(BM_RealTimeProcessing)
    ->ArgsProduct({{0, 1, 2}, {kMarketSize, 1000}})
    ->ArgNames({"trades0_quotes1_mixed2", "listings"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The processor with its lanes, as the decoder hands packets over under a
// flood: batches of 2,048 whole trades and quotes (a trade in four) for any
// listing of the market, applied one after the other on the processor's
// thread with the lanes sharing each, and a change tick's batch made every
// 4.5 M packets (300 ms at 15 M packets/s). Real time, since the lanes'
// threads do the work beside it; the packets per second the processor
// carries are reported.
void BM_RealTimeProcessingInLanes(benchmark::State &state)
{
    const int lanes = int(state.range(0));
    ListingDatastore store(nullptr, lanes);
    loadUniverse(store, false);
    RealTimeDataProcessor *processor = StoreAccess::realTimeDataProcessor(store);
    constexpr int PerTick = 300000;
    constexpr int PerBatch = 2048;
    constexpr int PassesPerTick = 15;
    QVector<DataPacketBatchPtr> batches;
    int listing = 0;
    for (int i = 0; i < PerTick; ++i) {
        if (i % PerBatch == 0)
            batches.append(DataPacketBatchPtr::create());
        const float price = 5.0f + float(listing % 997) * 0.37f + float(i % 17) * 0.01f;
        if (i % 4 == 0)
            batches.last()->addTrade(ListingId(listing), price, 100 + i % 900, kStartTime + i);
        else
            batches.last()->addQuote(ListingId(listing), price - 0.01f, price + 0.01f);
        listing = (listing + 7919) % kMarketSize;
    }
    qint64 processed = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        double seconds = 0;
        QMetaObject::invokeMethod(
            processor,
            [&] {
                timespec start{}, end{}, cpuStart{}, cpuEnd{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
                clock_gettime(CLOCK_MONOTONIC, &start);
                for (int pass = 0; pass < PassesPerTick; ++pass) {
                    for (const DataPacketBatchPtr &batch : qAsConst(batches))
                        processor->processBatch(batch);
                }
                processor->disposeOf(QSharedPointer<RealTimeDataProcessor::Updates>(processor->takeUpdates()));
                clock_gettime(CLOCK_MONOTONIC, &end);
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
                seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
                cpuSeconds += double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
            },
            Qt::BlockingQueuedConnection);
        state.SetIterationTime(seconds);
        processed += qint64(PerTick) * PassesPerTick;
    }
    state.SetItemsProcessed(processed);
    // The CPU time of every thread together, waits of the lanes included.
    state.counters["cpu_ns_per_packet"] = processed ? cpuSeconds * 1e9 / double(processed) : 0.0;
}
BENCHMARK(BM_RealTimeProcessingInLanes)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->ArgNames({"lanes"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Waits until the processor has applied every packet queued, then drops the
// updates they made off the clock, so the next round starts from none.
void finishQueued(benchmark::State &state, ListingDatastore &store)
{
    RealTimeDataProcessor *processor = StoreAccess::realTimeDataProcessor(store);
    QMetaObject::invokeMethod(processor, [processor] { processor->waitForLanes(); }, Qt::BlockingQueuedConnection);
    state.PauseTiming();
    delete StoreAccess::realTimeDataProcessor(store)->takeUpdates();
    state.ResumeTiming();
}

// The whole road from the GUI thread: setLiveValues, the queued signal and
// the processor on its own thread (two threads at work).
void BM_LiveValuesThroughTheQueue(benchmark::State &state)
{
    ListingDatastore store;
    loadUniverse(store, false);
    const std::vector<Packet> packets = livePackets(2, 100000);
    qint64 processed = 0;
    for (auto _ : state) {
        for (const Packet &packet : packets)
            store.setLiveValues(packet.values, packet.listing, packet.type);
        finishQueued(state, store);
        processed += qint64(packets.size());
    }
    state.SetItemsProcessed(processed);
}
BENCHMARK(BM_LiveValuesThroughTheQueue)->Unit(benchmark::kMillisecond);

// The same road with the packets handed over by the batch, as the decoder
// emits them: one queued call per batch of Arg(0) packets.
void BM_LiveBatchesThroughTheQueue(benchmark::State &state)
{
    ListingDatastore store;
    loadUniverse(store, false);
    const std::vector<Packet> packets = livePackets(2, 100000);
    const int batchSize = int(state.range(0));
    QVector<DataPacketBatchPtr> batches;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (i % size_t(batchSize) == 0)
            batches.append(DataPacketBatchPtr::create());
        batches.last()->addPacket(packets[i].listing, packets[i].type, 0, packets[i].values);
    }
    qint64 processed = 0;
    for (auto _ : state) {
        for (const DataPacketBatchPtr &batch : qAsConst(batches))
            store.setLiveValues(batch);
        finishQueued(state, store);
        processed += qint64(packets.size());
    }
    state.SetItemsProcessed(processed);
}
BENCHMARK(BM_LiveBatchesThroughTheQueue)->Arg(1)->Arg(64)->Arg(2048)->UseRealTime()->Unit(benchmark::kMillisecond);

// One change tick with every listing changed by a trade and a quote. The
// tick's work is split between the processor's thread, which makes the batch
// (the field lists with their values), and the GUI thread, which only emits.
struct TickFixture
{
    ListingDatastore store;
    std::vector<Packet> packets;
    qint64 fields = 0;
    QObject receiver;

    TickFixture()
    {
        loadUniverse(store, false);
        QObject::connect(&store, &ListingDatastore::valuesChanged, &receiver,
                         [this](ListingId, const QList<int> &ids, const QList<QVariant> &values) {
                             fields += ids.size();
                             benchmark::DoNotOptimize(values.constFirst());
                         });
        for (int i = 0; i < kMarketSize; ++i) {
            const float price = 5.0f + float(i % 997) * 0.37f;
            packets.push_back({ListingId(i), 1,
                               {{F::eLast, price * 1.01f}, {F::eTradeSize, 100},
                                {F::eTime, qlonglong(kStartTime + i)}}});
            packets.push_back({ListingId(i), 2, {{F::eBid, price - 0.01f}, {F::eAsk, price + 0.01f}}});
        }
    }
    void changeEveryListing()
    {
        for (const Packet &packet : packets)
            StoreAccess::realTimeDataProcessor(store)->processData(packet.values, packet.listing, packet.type);
    }
};

void BM_ChangeTickBatch(benchmark::State &state)
{
    TickFixture fixture;
    RealTimeDataProcessor *processor = StoreAccess::realTimeDataProcessor(fixture.store);
    qint64 size = 0;
    for (auto _ : state) {
        QSharedPointer<RealTimeDataProcessor::Updates> updates;
        onProcessorThread(processor, [&] { fixture.changeEveryListing(); });
        state.SetIterationTime(onProcessorThread(processor, [&] { updates.reset(processor->takeUpdates()); }));
        size = updates->size();
        onProcessorThread(processor, [&] { processor->disposeOf(updates); });
    }
    state.counters["listings"] = double(size);
}
BENCHMARK(BM_ChangeTickBatch)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ChangeTickEmit(benchmark::State &state)
{
    TickFixture fixture;
    int emitted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.changeEveryListing();
        fixture.fields = 0;
        std::unique_ptr<RealTimeDataProcessor::Updates> updates(StoreAccess::realTimeDataProcessor(fixture.store)->takeUpdates());
        state.ResumeTiming();
        emitted = StoreAccess::emitUpdates(fixture.store, *updates);
        state.PauseTiming();
        updates.reset();
        state.ResumeTiming();
    }
    state.counters["listings"] = emitted;
    state.counters["fields"] = double(fixture.fields);
}
BENCHMARK(BM_ChangeTickEmit)->Unit(benchmark::kMillisecond);

void BM_PreviousDayWrite(benchmark::State &state)
{
    ListingDatastore store;
    loadUniverse(store);
    PreviousDayParser parser(&store);
    for (auto _ : state) {
        state.PauseTiming();
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.remove(QStringLiteral("previousDayDate"));
        }
        state.ResumeTiming();
        parser.writeData();
        parser.waitForWrite();
    }
    state.counters["bytes"] = double(QFileInfo(Utilities::getPrevDayDataFilePath()).size());
}
BENCHMARK(BM_PreviousDayWrite)->Unit(benchmark::kMillisecond);

void BM_PreviousDayRead(benchmark::State &state)
{
    {
        ListingDatastore store;
        loadUniverse(store);
        PreviousDayParser parser(&store);
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.remove(QStringLiteral("previousDayDate"));
        }
        parser.writeData();
        parser.waitForWrite();
    }
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<ListingDatastore>();
        PreviousDayParser parser(store.get());
        state.ResumeTiming();
        ok = parser.readData() && ok;
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the previous-day file did not read back");
}
BENCHMARK(BM_PreviousDayRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The benchmark writes the previous-day file.
    BenchHome home;
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    SimpleListingFieldEnum::fillMarkets();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
