// Costs of the per-listing record and the field catalogue at full-market size.
#include <benchmark/benchmark.h>

#include <QHash>

#include <listingdata.h>
#include <listingid.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kMarketSize = 12000;

// Relies on the order of the field ids: those below eTime are filled as floats, those from eTime
// up to eSymbol as 64-bit integers, and two text fields follow. Values derive from the seed, so
// with seed 1 field 0 holds 1.0 and the symbol is "S1". A field moved across these bounds would be
// filled with another type.
ListingData filledRecord(int seed)
{
    ListingData data;
    for (int id = 0; id < F::eTime; ++id)
        data.setSimpleFieldVariant(id, Variant(float(seed + id)));
    for (int id = F::eTime; id < F::eSymbol; ++id)
        data.setSimpleFieldVariant(id, Variant(1700000000000LL + seed + id));
    data.setSimpleFieldString(F::eSymbol, QStringLiteral("S%1").arg(seed));
    data.setSimpleFieldString(F::eCompanyName, QStringLiteral("Company %1").arg(seed));
    return data;
}

QHash<ListingId, ListingData> marketTable()
{
    QHash<ListingId, ListingData> table;
    // Reserving first avoids rehashing while the 12,000 records go in, so BM_MarketTableBuild
    // measures the records more than the table's growth.
    table.reserve(kMarketSize);
    for (int i = 0; i < kMarketSize; ++i)
        table.insert(ListingId(i), filledRecord(i));
    return table;
}

void BM_GetSimpleFieldFloat(benchmark::State &state)
{
    const ListingData data = filledRecord(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(data.getSimpleField(F::eLast));
}
BENCHMARK(BM_GetSimpleFieldFloat);

void BM_GetSimpleField64(benchmark::State &state)
{
    const ListingData data = filledRecord(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(data.getSimpleField(F::eLastTradeTime));
}
BENCHMARK(BM_GetSimpleField64);

void BM_GetSimpleFieldText(benchmark::State &state)
{
    const ListingData data = filledRecord(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(data.getSimpleField(F::eSymbol));
}
BENCHMARK(BM_GetSimpleFieldText);

// A live trade: lock, write the few fields a trade touches, unlock.
void BM_LockedTradeWrite(benchmark::State &state)
{
    ListingData data = filledRecord(1);
    long long n = 0;
    for (auto _ : state) {
        // Declared inside the loop body, so each pass pays for taking and releasing the lock as
        // well as for the four writes.
        StoreWriteLocker locker(data.getLock());
        data.setSimpleFieldVariant(F::eLast, Variant(float(n)));
        data.setSimpleFieldVariant(F::eTradeSize, Variant(int(n)));
        data.setSimpleFieldVariant(F::eVolume, Variant(n));
        data.setSimpleFieldVariant(F::eLastTradeTime, Variant(1700000000000LL + n));
        ++n;
    }
}
BENCHMARK(BM_LockedTradeWrite);

// A view walking the whole market reading one column under each record's lock.
void BM_MarketColumnScan(benchmark::State &state)
{
    const QHash<ListingId, ListingData> table = marketTable();
    for (auto _ : state) {
        float sum = 0;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            // The lock lasts for one record only: it is released before the iterator moves on,
            // which makes 12,000 lock and unlock pairs per pass.
            StoreReadLocker locker(it.value().getLock());
            sum += it.value().getSimpleField(F::eLast).toFloat();
        }
        benchmark::DoNotOptimize(sum);
    }
    // An item is one record read, so the rate is in listings per second, not whole scans.
    state.SetItemsProcessed(state.iterations() * kMarketSize);
}
BENCHMARK(BM_MarketColumnScan)->Unit(benchmark::kMicrosecond);

// Building the full-market table: what one initial-data load allocates.
void BM_MarketTableBuild(benchmark::State &state)
{
    // The temporary table is destroyed within the same pass, so the time covers freeing the
    // records as well as building them.
    for (auto _ : state)
        benchmark::DoNotOptimize(marketTable());
    // Worked out from the type sizes, not measured: the numeric slots of one record, without its
    // strings or the hash table's own memory.
    state.counters["bytes/record slots"] = double(ListingData::NumericFieldCount * sizeof(Variant));
}
BENCHMARK(BM_MarketTableBuild)->Unit(benchmark::kMillisecond);

void BM_GetFieldType(benchmark::State &state)
{
    // Filled ahead of the loop, so that only the look-up by name is timed.
    F::fillFields();
    const QString name = QStringLiteral("Yesterday Volume");
    for (auto _ : state)
        benchmark::DoNotOptimize(F::getFieldType(name));
}
BENCHMARK(BM_GetFieldType);

void BM_GetFieldName(benchmark::State &state)
{
    F::fillFields();
    int id = 0;
    for (auto _ : state) {
        // The second argument follows the id's lowest bit: id 4 passes 0, id 5 passes 1. Both
        // settings are thus timed in one mixed figure.
        benchmark::DoNotOptimize(F::getFieldName(id, id & 1));
        // Wraps to 0 on reaching eCount, so the id passed stays between 0 and eCount - 1.
        id = (id + 1) % F::eCount;
    }
}
BENCHMARK(BM_GetFieldName);

} // namespace

BENCHMARK_MAIN();
