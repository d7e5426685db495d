// Indicator fields at an interval close, at full-market size: 12,000
// listings, each covered by ten indicator fields spread over the six
// intervals, bars held to every field's need and volume traded in every
// interval.
//
// Target: closing a boundary (the bars appended, the interval fields reset,
// every field computed for every listing and the values stored) <= 50 ms on
// one thread, also at 00:00 UTC, where all six intervals close at once.
//
// The bars that cost: BM_HeldBars reports, once the closes have run, the bars
// each listing keeps per interval for the ten fields and the memory their
// columns take at 12,000 listings, as allocated (capacity, not size);
// BM_HeldBarsOfOneField the same for one common field alone; and
// BM_HeldBarsAtTheBound the most one field may keep, at the largest periods
// accepted, against the stated bound.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "../../tests/core/storetestaccess.h"
#include "../../tests/indicators/silentdispatcher.h"

#include <QCoreApplication>
#include <QDateTime>

#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <tifieldsubscription.h>
#include <tilistingfields.h>

#include <ta_libc.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <vector>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kMarketSize = 12000;
constexpr qint64 kMinute = 60000;
// 10:01 New York on a trading day, and the following 00:00 UTC.
const qint64 kMinuteBoundary = QDateTime(QDate(2024, 3, 5), QTime(15, 1), Qt::UTC).toMSecsSinceEpoch();
const qint64 kAllIntervalsBoundary = QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

template<class T>
std::unique_ptr<T> at(int interval)
{
    auto field = std::make_unique<T>();
    field->interval = interval;
    return field;
}

std::vector<std::unique_ptr<TIListingField>> tenFields()
{
    std::vector<std::unique_ptr<TIListingField>> fields;
    auto sma = at<SMAListingField>(TIListingField::OneMinute);
    sma->period = 20;
    fields.push_back(std::move(sma));
    auto rsi = at<RelativeStrengthIndexListingField>(TIListingField::OneMinute);
    rsi->period = 14;
    fields.push_back(std::move(rsi));
    auto macd = at<MACDListingField>(TIListingField::OneMinute);
    macd->fastPERIOD = 12, macd->fastMA = 1, macd->slowPERIOD = 26, macd->slowMA = 1;
    macd->signalPERIOD = 9, macd->signalMA = 1;
    fields.push_back(std::move(macd));
    auto ema = at<EMAListingField>(TIListingField::FiveMinutes);
    ema->period = 20;
    fields.push_back(std::move(ema));
    auto bands = at<BollingerBandsUpperListingField>(TIListingField::FiveMinutes);
    bands->period = 20, bands->devUP = 2, bands->devDOWN = 2, bands->maTYPE = 0;
    fields.push_back(std::move(bands));
    auto stoch = at<StochasticSlowKListingField>(TIListingField::FifteenMinutes);
    stoch->fastKPERIOD = 14, stoch->slowKPERIOD = 3, stoch->slowKMA = 0, stoch->slowDPERIOD = 3;
    stoch->slowDMA = 0;
    fields.push_back(std::move(stoch));
    auto atr = at<AverageTrueRangeListingField>(TIListingField::ThirtyMinutes);
    atr->period = 14;
    fields.push_back(std::move(atr));
    auto cci = at<CommodityChannelIndexListingField>(TIListingField::OneHour);
    cci->period = 20;
    fields.push_back(std::move(cci));
    auto adx = at<AverageDirectionIndexListingField>(TIListingField::OneDay);
    adx->period = 14;
    fields.push_back(std::move(adx));
    auto mfi = at<MoneyFlowIndexListingField>(TIListingField::OneDay);
    mfi->period = 14;
    fields.push_back(std::move(mfi));
    return fields;
}

struct Market
{
    ListingDatastore store;
    SilentDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};
    std::vector<std::unique_ptr<TIFieldSubscription>> subscriptions;
    std::vector<ListingId> listings;

    Market()
    {
        store.setIndicatorHook(&fields);
        for (int i = 0; i < kMarketSize; ++i) {
            const ListingId listing(i + 1);
            listings.push_back(listing);
            store.setValues({{F::eSymbol, QStringLiteral("S%1").arg(i)}, {F::eLast, 10.0f + float(i % 97)}},
                            listing, ListingDatastore::Today);
        }
        for (auto &field : tenFields())
            subscriptions.emplace_back(store.addTIFieldForAllListings(std::move(field)));
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
            for (const ListingId &listing : listings) {
                ListingDatastore::TIPerListingData *bars = StoreAccess::tiPerListingData(store, interval, listing);
                // Sized as a history reply leaves them.
                for (QVector<float> *column : {&bars->open, &bars->high, &bars->low, &bars->close, &bars->volume})
                    column->reserve(bars->required + 1);
                bars->time.reserve(bars->required + 1);
                for (int k = 0; k < bars->required; ++k) {
                    const float close = 10.0f + float((listing.toInt() * 7 + k * 13) % 50) * 0.1f;
                    bars->open.append(close - 0.05f);
                    bars->high.append(close + 0.2f);
                    bars->low.append(close - 0.2f);
                    bars->close.append(close);
                    bars->volume.append(1000.0f + float(k));
                    bars->time.append(kMinuteBoundary - (bars->required - k) * ListingDatastore::intervalLength(interval));
                }
            }
        }
    }

    // What the trades of an interval leave in every listing's fields.
    void trade()
    {
        for (const ListingId &listing : listings) {
            ListingData *record = StoreAccess::todayRecord(store, listing);
            StoreWriteLocker locker(record->getLock());
            const float price = 10.0f + float(listing.toInt() % 89) * 0.1f;
            for (int k = 0; k < 5; ++k) {
                record->setSimpleFieldVariant(F::eHigh1Min + k, Variant(price + 0.1f));
                record->setSimpleFieldVariant(F::eLow1Min + k, Variant(price - 0.1f));
                record->setSimpleFieldVariant(F::eOpen1Min + k, Variant(price));
                record->setSimpleFieldVariant(F::eVolume1Min + k, Variant(100 * (k + 1)));
            }
            record->setSimpleFieldVariant(F::eLast, Variant(price));
            record->setSimpleFieldVariant(F::eHigh, Variant(price + 1.0f));
            record->setSimpleFieldVariant(F::eLow, Variant(price - 1.0f));
            record->setSimpleFieldVariant(F::eDayOpen, Variant(price - 0.5f));
            record->setSimpleFieldVariant(F::eVolume, Variant(100000LL));
        }
    }
};

// Made in main, after the application object, and gone before it.
Market *g_market = nullptr;

Market &market()
{
    return *g_market;
}

void closeBoundary(benchmark::State &state, qint64 boundary)
{
    Market &m = market();
    size_t values = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.trade();
        state.ResumeTiming();
        QVector<ListingIndicatorHook::Value> computed;
        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(m.store));
            computed = StoreAccess::closeCurrentTICalculationIntervals(m.store, boundary);
        }
        values = size_t(computed.size());
        benchmark::DoNotOptimize(computed);
        state.PauseTiming();
        // The batch these resets leave behind is not part of the close.
        StoreAccess::realTimeDataProcessor(m.store)->clearUpdates();
        state.ResumeTiming();
    }
    state.counters["values"] = double(values);
    state.counters["listings"] = double(kMarketSize);
}

// The store's part alone: bars appended and fields reset, nothing computed.
void BM_AllIntervalsBoundaryWithoutComputation(benchmark::State &state)
{
    market().store.setIndicatorHook(nullptr);
    closeBoundary(state, kAllIntervalsBoundary);
    market().store.setIndicatorHook(&market().fields);
}
BENCHMARK(BM_AllIntervalsBoundaryWithoutComputation)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MinuteBoundary(benchmark::State &state)
{
    closeBoundary(state, kMinuteBoundary);
}
BENCHMARK(BM_MinuteBoundary)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AllIntervalsBoundary(benchmark::State &state)
{
    closeBoundary(state, kAllIntervalsBoundary);
}
BENCHMARK(BM_AllIntervalsBoundary)->Unit(benchmark::kMillisecond)->Iterations(20);

// The bytes the bar columns of one listing's interval take as allocated.
size_t columnBytes(const ListingDatastore::TIPerListingData &bars)
{
    size_t bytes = 0;
    for (const QVector<float> *column : {&bars.open, &bars.close, &bars.high, &bars.low, &bars.volume})
        bytes += sizeof(QArrayData) + size_t(column->capacity()) * sizeof(float);
    return bytes + sizeof(QArrayData) + size_t(bars.time.capacity()) * sizeof(qint64);
}

// Every listing of the market in a store of its own, at one price, for one
// field over them all.
struct OneFieldMarket
{
    ListingDatastore store;
    SilentDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};
    std::vector<ListingId> listings;
    std::unique_ptr<TIFieldSubscription> subscription;

    OneFieldMarket()
    {
        store.setIndicatorHook(&fields);
        for (int i = 0; i < kMarketSize; ++i) {
            listings.emplace_back(i + 1);
            store.setValues({{F::eSymbol, QStringLiteral("S%1").arg(i)}, {F::eLast, 10.0f}}, listings.back(),
                            ListingDatastore::Today);
        }
    }

    ~OneFieldMarket()
    {
        subscription.reset();
        store.setIndicatorHook(nullptr);
    }

    // The field over every listing, its one-minute bars as a history reply
    // leaves them (put in front, with room for `spare` bars more), then an
    // hour of closes, one a minute.
    void hold(std::unique_ptr<TIListingField> field, int spare)
    {
        subscription.reset(store.addTIFieldForAllListings(std::move(field)));
        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            for (const ListingId &listing : listings) {
                ListingDatastore::TIPerListingData *bars = StoreAccess::tiPerListingData(store, 0, listing);
                ListingDatastore::TIPerListingData filled;
                filled.required = bars->required;
                for (QVector<float> *column : {&filled.open, &filled.close, &filled.high, &filled.low, &filled.volume})
                    column->reserve(bars->required + spare);
                filled.time.reserve(bars->required + spare);
                for (int k = 0; k < bars->required; ++k) {
                    const float close = 10.0f + float((listing.toInt() + k) % 50) * 0.1f;
                    filled.open.append(close);
                    filled.high.append(close + 0.1f);
                    filled.low.append(close - 0.1f);
                    filled.close.append(close);
                    filled.volume.append(100.0f);
                    filled.time.append(kMinuteBoundary - (bars->required - k) * kMinute);
                }
                *bars = std::move(filled);
            }
        }
        for (int minute = 1; minute <= 60; ++minute) {
            for (const ListingId &listing : listings) {
                ListingData *record = StoreAccess::todayRecord(store, listing);
                StoreWriteLocker locker(record->getLock());
                record->setSimpleFieldVariant(F::eLast, Variant(10.0f + float(minute % 7)));
                record->setSimpleFieldVariant(F::eVolume1Min, Variant(100));
            }
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            StoreAccess::closeCurrentTICalculationIntervals(store, kMinuteBoundary + minute * kMinute);
        }
        StoreAccess::realTimeDataProcessor(store)->clearUpdates();
    }

    // The bytes every listing's one-minute columns take as allocated.
    size_t oneMinuteColumnBytes()
    {
        size_t bytes = 0;
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        for (const ListingId &listing : listings)
            bytes += columnBytes(*StoreAccess::tiPerListingData(store, 0, listing));
        return bytes;
    }
};

// Runs after the closes: the columns have grown and been trimmed as they
// are in a running session.
void BM_HeldBars(benchmark::State &state)
{
    Market &m = market();
    size_t bytes = 0;
    double barsPerInterval[ListingDatastore::IntervalCount] = {};
    for (auto _ : state) {
        bytes = 0;
        StoreMutexLocker locker(StoreAccess::indicatorMutex(m.store));
        for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
            const ListingDatastore::TIPerListingData *first =
                StoreAccess::tiPerListingData(m.store, interval, m.listings.front());
            barsPerInterval[interval] = double(first->barCount());
            for (const ListingId &listing : m.listings)
                bytes += columnBytes(*StoreAccess::tiPerListingData(m.store, interval, listing));
        }
        benchmark::DoNotOptimize(bytes);
    }
    static const char *const names[] = {"bars_1m", "bars_5m", "bars_15m", "bars_30m", "bars_1h", "bars_1d"};
    double total = 0;
    for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
        state.counters[names[interval]] = barsPerInterval[interval];
        total += barsPerInterval[interval];
    }
    state.counters["bars_per_listing"] = total;
    state.counters["MB_at_12000"] = double(bytes) / 1e6;
}
BENCHMARK(BM_HeldBars)->Unit(benchmark::kMillisecond)->Iterations(1);

// One field over every listing of a store of its own, its bars filled by
// history and then one close a minute for an hour.
void BM_HeldBarsOfOneField(benchmark::State &state)
{
    std::unique_ptr<TIListingField> field;
    const int kind = int(state.range(0));
    switch (kind) {
    case 0: {
        auto sma = at<SMAListingField>(TIListingField::OneMinute);
        sma->period = 20;
        field = std::move(sma);
        break;
    }
    case 1: {
        auto ema = at<EMAListingField>(TIListingField::OneMinute);
        ema->period = 20;
        field = std::move(ema);
        break;
    }
    case 2: {
        auto rsi = at<RelativeStrengthIndexListingField>(TIListingField::OneMinute);
        rsi->period = 14;
        field = std::move(rsi);
        break;
    }
    case 3: {
        auto macd = at<MACDSignalListingField>(TIListingField::OneMinute);
        macd->fastPERIOD = 12, macd->fastMA = 1, macd->slowPERIOD = 26, macd->slowMA = 1;
        macd->signalPERIOD = 9, macd->signalMA = 1;
        field = std::move(macd);
        break;
    }
    case 4: {
        auto adx = at<AverageDirectionIndexListingField>(TIListingField::OneMinute);
        adx->period = 14;
        field = std::move(adx);
        break;
    }
    default: {
        auto ema = at<EMAListingField>(TIListingField::OneMinute);
        ema->period = 200;
        field = std::move(ema);
        break;
    }
    }
    static const char *const labels[] = {"SMA 20", "EMA 20", "RSI 14", "MACD signal 12/26/9 EMA", "ADX 14",
                                         "EMA 200"};
    state.SetLabel(labels[std::min(kind, 5)]);
    const int required = field->requiredDataPointCount();
    const int settled = field->settledDataPointCount();

    OneFieldMarket m;
    // A history reply's bars are exactly sized.
    m.hold(std::move(field), 0);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = m.oneMinuteColumnBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["required"] = required;
    state.counters["held"] = settled;
    state.counters["MB_at_12000"] = double(bytes) / 1e6;
}
BENCHMARK(BM_HeldBarsOfOneField)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1);

// The heap in use, as glibc counts it.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The most one field may have the store keep (TIListingField::
// MaxHeldDataPoints), at the largest periods accepted, over every listing:
// the bars a history reply leaves, then an hour of closes. Reports the bar
// columns' room and the heap they take at 12,000 listings against the
// bound for one interval, 12,000 x 2,501 bars x 28 bytes = 840 MB; a case
// over it fails.
void BM_HeldBarsAtTheBound(benchmark::State &state)
{
    std::unique_ptr<TIListingField> field;
    if (state.range(0) == 0) {
        auto sma = at<SMAListingField>(TIListingField::OneMinute);
        sma->period = TIListingField::MaxHeldDataPoints;
        field = std::move(sma);
        state.SetLabel("SMA 2500");
    } else {
        auto ema = at<EMAListingField>(TIListingField::OneMinute);
        ema->period = 446;
        field = std::move(ema);
        state.SetLabel("EMA 446");
    }
    if (!field->refusal().isEmpty()) {
        state.SkipWithError("the field is refused");
        return;
    }
    const size_t heapBefore = heapInUse();
    OneFieldMarket m;
    QCoreApplication::processEvents();
    const size_t heapListings = heapInUse();
    m.hold(std::move(field), 1);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = m.oneMinuteColumnBytes();
        benchmark::DoNotOptimize(bytes);
    }
    const size_t heapBars = heapInUse() - heapListings;
    const double bound = double(kMarketSize) * double(TIListingField::MaxHeldDataPoints + 1) * 28.0 / 1e6;
    state.counters["held"] = double(StoreAccess::tiPerListingData(m.store, 0, m.listings.front())->barCount());
    state.counters["MB_at_12000"] = double(bytes) / 1e6;
    state.counters["heap_MB_at_12000"] = double(heapBars) / 1e6;
    state.counters["listings_heap_MB"] = double(heapListings - heapBefore) / 1e6;
    state.counters["bound_MB"] = bound;
    // The columns' headers (24 bytes each) come on top of the bars' room.
    if (double(bytes) / 1e6 > bound + double(kMarketSize) * 6 * 24 / 1e6)
        state.SkipWithError("the bars take more than the bound");
}
BENCHMARK(BM_HeldBarsAtTheBound)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    TA_Initialize();
    auto instance = std::make_unique<Market>();
    g_market = instance.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_market = nullptr;
    instance.reset();
    TA_Shutdown();
    return 0;
}
