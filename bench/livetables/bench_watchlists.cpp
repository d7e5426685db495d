// The predefined top lists over the peers' market of 12,000 listings:
//  - a rebuild of "Top % Gainers" and "Top % Losers" (target: 20 ms for both);
//  - bringing both lists' rows in line after a batch that changed the
//    % change of every listing (target: 5 ms for both).
#include <benchmark/benchmark.h>

#include "../benchhome.h"

#include <listingdatastore.h>
#include <predefinedwatchlistmodel.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QGuiApplication>
#include <QLoggingCategory>

#include <memory>

using F = SimpleListingFieldEnum;

namespace {

// Held in one constant and passed to the generator, so changing it changes the load of both cases.
constexpr int kListings = 12000;

// The lists judge freshness by the market clock: it stands on the market's
// trading day, an hour after its trades.
QDateTime g_now;
// A plain function reading a global, so g_now must be set before anything asks for the time.
QDateTime pinnedClock()
{
    return g_now;
}

struct TopLists
{
    // The lambda runs at once, so the options are complete before the market is constructed.
    SyntheticMarket market{[] {
        SyntheticMarket::Options options;
        options.listingCount = kListings;
        return options;
    }()};
    ListingDatastore store;
    // Both models are given a pointer to the store above. Being declared after it, they are
    // destroyed first.
    std::unique_ptr<PredefinedWatchlistModel> gainers;
    std::unique_ptr<PredefinedWatchlistModel> losers;

    TopLists()
    {
        // The time is set before the clock is installed, and init() then runs again, after main's
        // first call, with the pinned clock in place.
        g_now = QDateTime(market.today(), QTime(12, 0));
        TimeZone::setClock(pinnedClock);
        TimeZone::init();
        const qint64 tradeTime = QDateTime(market.today(), QTime(11, 0)).toMSecsSinceEpoch();
        for (int index = 0; index < market.listingCount(); ++index) {
            const QVector<QVariant> values = market.fieldValues(index, ListingDatastore::Today);
            FieldValueMap map;
            for (int field = 0; field < values.size(); ++field) {
                if (values.at(field).isValid())
                    map.insert(F::Type(field), values.at(field));
            }
            // Listings trade one millisecond apart: the last, index 11,999, is at 11:00:11.999,
            // still before the pinned 12:00.
            map.insert(F::eTime, tradeTime + index);
            store.setValues(map, ListingId(market.listing(index).id), ListingDatastore::Today);
        }
        gainers = std::make_unique<PredefinedWatchlistModel>(
            QStringLiteral("Top % Gainers"), &store,
            [](const QVariant &a, const QVariant &b) { return a.toFloat() < b.toFloat(); }, F::ePercChange,
            LiveDataModel::Descending, true);
        // Comparator, sort order and last flag are all the opposite of the gainers'; change them
        // together.
        losers = std::make_unique<PredefinedWatchlistModel>(
            QStringLiteral("Top % Losers"), &store,
            [](const QVariant &a, const QVariant &b) { return a.toFloat() > b.toFloat(); }, F::ePercChange,
            LiveDataModel::Ascending, false);
    }

    // Every listing's % change moved, as a batch of the store announces it.
    void changeEveryListing(int step)
    {
        const QList<int> fields{F::ePercChange};
        for (int index = 0; index < market.listingCount(); ++index) {
            const ListingId id(market.listing(index).id);
            // The result stays within -20.00 to 20.00. Index 0 gives -19.83 at step 1 and -19.66
            // at step 2. As 17 is no multiple of 4001, consecutive steps never give a listing the
            // same value.
            const float percent = float((index * 31 + step * 17) % 4001 - 2000) / 100.0f;
            // The store is written before the models are told, so a model that reads it back finds
            // the new value.
            store.setValues({{F::ePercChange, percent}}, id, ListingDatastore::Today);
            const QList<QVariant> values{percent};
            gainers->datastoreValuesChanged(id, fields, values);
            losers->datastoreValuesChanged(id, fields, values);
        }
    }
};

// Benchmark functions receive only the state, so main hands them the lists through this pointer,
// which is set only while the cases run.
TopLists *g_lists = nullptr;

void BM_RebuildGainersAndLosers(benchmark::State &state)
{
    TopLists &lists = *g_lists;
    for (auto _ : state) {
        lists.gainers->resetModel();
        lists.losers->resetModel();
    }
    state.counters["gainers"] = lists.gainers->rowCount();
    state.counters["losers"] = lists.losers->rowCount();
}
BENCHMARK(BM_RebuildGainersAndLosers)->Unit(benchmark::kMillisecond);

void BM_AcceptChangesAfterFullBatch(benchmark::State &state)
{
    TopLists &lists = *g_lists;
    int step = 0;
    for (auto _ : state) {
        // Writing the store and notifying the models stay outside the measured time.
        state.PauseTiming();
        lists.changeEveryListing(++step);
        state.ResumeTiming();
        lists.gainers->acceptChanges();
        lists.losers->acceptChanges();
    }
    state.counters["gainers"] = lists.gainers->rowCount();
    state.counters["losers"] = lists.losers->rowCount();
}
// The count is fixed because the untimed batch would otherwise be repeated as often as the short
// timed part asks for.
BENCHMARK(BM_AcceptChangesAfterFullBatch)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    TimeZone::init();
    SimpleListingFieldEnum::fillFields();
    benchmark::Initialize(&argc, argv);
    // Built once, outside all timings, and after the application object, so it is also destroyed
    // before it.
    TopLists lists;
    g_lists = &lists;
    benchmark::RunSpecifiedBenchmarks();
    g_lists = nullptr;
    return 0;
}
