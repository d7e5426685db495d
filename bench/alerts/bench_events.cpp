// Cost of one trade through the events store for a subscribed listing: ten
// period levels read from a market-sized listing store, resistance and support
// from a prediction-levels model with a few hundred rows, every detector
// armed, the trending detector following its move.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <augurdatamodel.h>
#include <eventsdatabase.h>
#include <eventsmodel.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>

#include <memory>
#include <random>
#include <vector>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kMarketSize = 12000;
constexpr int kPredictedListings = 300;
const ListingId kSubscribed(4711);
constexpr qint64 kStart = 1709305200000LL; // a trading afternoon

FieldValueMap levels(float base)
{
    return {
        {F::eHigh, base + 10.0f},  {F::e5DayHigh, base + 15.0f}, {F::e10DayHigh, base + 20.0f},
        {F::e26WeekHigh, base + 30.0f}, {F::e52WeekHigh, base + 40.0f}, {F::eLow, base - 10.0f},
        {F::e5DayLow, base - 15.0f}, {F::e10DayLow, base - 20.0f}, {F::e26WeekLow, base - 30.0f},
        {F::e52WeekLow, base - 40.0f}, {F::eLast, base},
    };
}

struct Market
{
    Market()
    {
        for (int i = 0; i < kMarketSize; ++i)
            store.setValues(levels(50.0f + i % 100), ListingId(i), ListingDatastore::Today);
        store.setValues(levels(90.0f), kSubscribed, ListingDatastore::Today);
        // Resistance and support well outside the saw-tooth below, so they
        // are compared on every trade but never crossed.
        using Ladder = QList<QPair<double, int>>;
        for (int i = 0; i < kPredictedListings; ++i) {
            const double pivot = 50.0 + i % 100;
            predictions.addStock(ListingId(i * 37), pivot + 1, pivot - 1, 0, 0, pivot, Ladder{{pivot + 2, 0}, {pivot + 4, 0}},
                            Ladder{{pivot - 2, 0}, {pivot - 4, 0}});
        }
        predictions.addStock(kSubscribed, 92.0, 88.0, 0, 0, 90.0, Ladder{{95.0, 0}, {97.0, 0}}, Ladder{{85.0, 0}, {83.0, 0}});
        events.subscribeForListing(kSubscribed, true);
        model = events.getModelForListing(kSubscribed);
    }

    ListingDatastore store;
    AugurDataModel predictions{&store};
    EventsDatabase events{&store, &predictions};
    QSharedPointer<EventsModel> model;
};

// Trades that wander between the day's low and high: every detector compares,
// none fires. The common case by far.
void BM_TradeBetweenLevels(benchmark::State &state)
{
    Market market;
    // A saw-tooth of 64 trades in cents between 89.50 and 90.13.
    qint64 time = kStart;
    int step = 0;
    for (auto _ : state) {
        const float price = 89.5f + 0.01f * float(step < 64 ? step : 127 - step);
        step = (step + 1) & 127;
        market.events.onTradeOccured(kSubscribed, price, 100, time);
        time += 7;
    }
    state.counters["trades/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["events"] = market.model->rowCount();
}
BENCHMARK(BM_TradeBetweenLevels);

// Trades that cross the day high (and near it) once in every 256: the
// events model grows and is cleared as a day's list would be scrolled away.
void BM_TradeCrossingHigh(benchmark::State &state)
{
    Market market;
    qint64 time = kStart;
    unsigned step = 0;
    for (auto _ : state) {
        const float price = (step & 255) == 0 ? 100.5f : 99.0f + 0.001f * float(step & 255);
        ++step;
        market.events.onTradeOccured(kSubscribed, price, 100, time);
        time += 7;
        if (market.model->rowCount() >= 200)
            market.model->clearData();
    }
    state.counters["trades/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TradeCrossingHigh);

// Trades of a listing without a subscription: the store's look-up only.
void BM_TradeUnsubscribed(benchmark::State &state)
{
    Market market;
    qint64 time = kStart;
    for (auto _ : state) {
        market.events.onTradeOccured(ListingId(17), 50.0f, 100, time);
        time += 7;
    }
    state.counters["trades/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TradeUnsubscribed);

// Trades of a few hundred subscribed listings, the busiest of a full market,
// each handed to the events store and then to the prediction levels, as the
// data layer hands a trade on. The listings take turns at random, so what
// one trade reads of its listing has mostly left the cache by the time the
// listing trades again, as on the live road (where the processor thread
// also writes the records meanwhile, which this leaves out). Prices wander
// by cents and jump now and then, so some trades cross a level.
void BM_TradesAcrossListings(benchmark::State &state)
{
    const int subscribed = int(state.range(0));
    ListingDatastore store;
    AugurDataModel predictions(&store);
    EventsDatabase events(&store, &predictions);
    predictions.setStartCountingTaps(true);
    for (int i = 0; i < kMarketSize; ++i)
        store.setValues(levels(50.0f + i % 100), ListingId(i), ListingDatastore::Today);
    using Ladder = QList<QPair<double, int>>;
    std::vector<ListingId> busiest;
    for (int i = 0; i < subscribed; ++i) {
        const ListingId id(i * (kMarketSize / subscribed));
        const double pivot = 50.0 + id.toInt() % 100;
        Ladder resistances;
        Ladder supports;
        for (int k = 1; k <= 4; ++k) {
            resistances.append({pivot + 0.3 * k, k % 2});
            supports.append({pivot - 0.3 * k, k % 2});
        }
        predictions.addStock(id, pivot + 1, pivot - 1, 0, 0, pivot, resistances, supports);
        events.subscribeForListing(id, true);
        busiest.push_back(id);
    }

    struct Trade
    {
        ListingId id;
        float price;
    };
    std::vector<Trade> trades(1 << 16);
    std::vector<float> prices(size_t(subscribed), 0.0f);
    std::mt19937 random(7);
    for (Trade &trade : trades) {
        const int which = int(random() % unsigned(subscribed));
        float &price = prices[size_t(which)];
        const float base = 50.0f + busiest[size_t(which)].toInt() % 100;
        if (price == 0.0f || random() % 64 == 0)
            price = base + float(int(random() % 2001) - 1000) * 0.01f;
        else
            price += float(int(random() % 7) - 3) * 0.01f;
        trade = {busiest[size_t(which)], price};
    }

    // The data layer asks for a trade's state ahead, in steps: where it is
    // found as the trade is read out of its batch, the state itself four
    // trades ahead, what that leads to two trades ahead.
    const auto hint = [&](size_t i, int step) {
        const ListingId id = trades[i & (trades.size() - 1)].id;
        events.prefetchTrade(id, step);
        predictions.prefetchTrade(id, step);
    };
    qint64 time = kStart;
    size_t next = 0;
    for (auto _ : state) {
        hint(next + 16, 0);
        hint(next + 4, 1);
        hint(next + 2, 2);
        const Trade &trade = trades[next++ & (trades.size() - 1)];
        events.onTradeOccured(trade.id, trade.price, 100, time);
        predictions.tradeOccurred(trade.id, trade.price);
        time += 3;
    }
    state.counters["trades/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TradesAcrossListings)->Arg(250);

// One more event on a list that already holds 1,000 to 100,000 (up to twice
// that as the case runs): the cost must not depend on the list's length. A view follows the model, as the tab's events
// list does, so every announced row is read once.
void BM_AddToLongList(benchmark::State &state)
{
    const int held = int(state.range(0));
    EventsModel model;
    QObject view;
    qint64 reads = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &view,
                     [&](const QModelIndex &, int first, int last) {
                         for (int row = first; row <= last; ++row)
                             reads += model.data(model.index(row, 0), EventsModel::NumRole).toInt() > 0;
                     });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &view,
                     [&](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                         for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                             reads += model.data(model.index(row, 0), EventsModel::NumRole).toInt() > 0;
                     });
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(kStart);
    const QString text = QStringLiteral("Crossed above Day High at $101");
    const auto fill = [&] {
        model.clearData();
        for (int i = 0; i < held; ++i)
            model.addEvent(time, text, eHighDay);
    };
    fill();
    for (auto _ : state) {
        if (model.rowCount() >= 2 * held) {
            // Back to the list's length, outside the timing.
            state.PauseTiming();
            fill();
            state.ResumeTiming();
        }
        model.addEvent(time, text, eHighDay);
    }
    benchmark::DoNotOptimize(reads);
    state.counters["events"] = model.rowCount();
}
BENCHMARK(BM_AddToLongList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The listing store's processor thread and the trending detector's
    // minute timer need an application object.
    QCoreApplication app(argc, argv);
    // Detectors log their events at debug level; the log keeps none of it by
    // default either.
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
