// The screener's condition tree at market size: one filter pass over 12,000
// listings of the local peers' market, with a root allowing every market,
// sector and stock type ("ALL") and five leaves, two of them reading
// indicator fields (target: 5 ms on one core); and a first run's log: 1,200
// listings entering a filter log whose proxy sorts by number (target:
// 20 ms).
//
// The result table over the same market, with five conditions that accept
// about a tenth of it (one reads an indicator field): a full run, the filter
// set and every symbol offered under the table's lock (target: 100 ms); and,
// at markets of 3,000 to 24,000 listings (the argument), the worker's answer
// to a batch in which every listing changed and applying that answer on the
// GUI thread. Both grow with the market in proportion: the targets in
// bench/targets.tsv are those of 12,000 and 24,000 listings.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "../marketofsize.h"
#include "../../tests/core/storetestaccess.h"

#include <filterbuildermodel.h>
#include <filtercompiler.h>
#include <filterlist.h>
#include <filterresultwidgethelper.h>
#include <filterresultwidgetmodel.h>
#include <filterlogmodel.h>
#include <filterlogproxysortfiltermodel.h>
#include <listfiltercondition.h>
#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <livedataitem.h>
#include <marketdatarequest.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>
#include <tifieldsubscription.h>
#include <timezone.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>

#include <ta_libc.h>

#include <memory>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kListings = 12000;

// Indicator history is never asked for: the values are set directly.
class NullDispatcher : public RequestDispatcher
{
public:
    explicit NullDispatcher(ListingDatastore *store) : m_store(store) {}
    ~NullDispatcher() override { qDeleteAll(m_sent); }
    void sendRequest(MarketDataRequest *request) override { m_sent.append(request); }
    ListingDatastore *listingDatastore() const override { return m_store; }
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

private:
    ListingDatastore *m_store;
    QList<MarketDataRequest *> m_sent;
};

struct Market
{
    SyntheticMarket market;
    ListingDatastore store;
    NullDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};
    QVector<QSharedPointer<LiveDataItem>> items;
    std::unique_ptr<ListFilterCondition> root;

    explicit Market(int listings)
        : market([listings] {
            SyntheticMarket::Options options;
            options.listingCount = listings;
            return options;
        }())
    {
        store.setIndicatorHook(&fields);
        for (int index = 0; index < market.listingCount(); ++index) {
            const QVector<QVariant> values = market.fieldValues(index, ListingDatastore::Today);
            FieldValueMap map;
            for (int field = 0; field < values.size(); ++field) {
                if (values.at(field).isValid())
                    map.insert(F::Type(field), values.at(field));
            }
            const ListingId id(market.listing(index).id);
            store.setValues(map, id, ListingDatastore::Today);
            items.append(QSharedPointer<LiveDataItem>::create(&store, id));
        }
        store.finishProcessingInitialData();

        root = FilterCompiler::compileString_v0(
            QStringLiteral("(Last > 1) AND (Volume >= 1000) AND (% Chg > -50) AND (SMA[Interval=1m{period=5}] > 0) "
                           "AND (Last > EMA[Interval=5m{period=5}] by 1 % and less)"),
            &store, QStringLiteral("ALL"), QStringLiteral("ALL"), QStringLiteral("ALL"), QString());
        const int sma = root->subscriptions().at(0)->fieldId();
        const int ema = root->subscriptions().at(1)->fieldId();
        for (int index = 0; index < market.listingCount(); ++index) {
            const ListingId id(market.listing(index).id);
            const float last = store.getValue(id, F::eLast).toFloat();
            ListingDatastoreTestAccess::storeTIValue(store, id, sma, last);
            ListingDatastoreTestAccess::storeTIValue(store, id, ema, last * (index % 3 ? 0.995f : 1.2f));
        }
    }
    ~Market()
    {
        root.reset();
        store.setIndicatorHook(nullptr);
    }
};

// One market at a time, made again when a case asks for another size.
std::unique_ptr<Market> g_market;

Market &marketOf(int listings)
{
    return marketOfSize(g_market, listings);
}

void BM_FilterPassOverMarket(benchmark::State &state)
{
    Market &m = marketOf(kListings);
    int accepted = 0;
    for (auto _ : state) {
        accepted = 0;
        for (const QSharedPointer<LiveDataItem> &item : qAsConst(m.items)) {
            if (m.root->filter(item, &m.store, ListingDatastore::Today))
                ++accepted;
        }
        benchmark::DoNotOptimize(accepted);
    }
    state.counters["accepted"] = accepted;
    state.counters["listings"] = m.items.size();
}
BENCHMARK(BM_FilterPassOverMarket)->Unit(benchmark::kMillisecond);

void BM_FirstRunLog1200Entered(benchmark::State &state)
{
    Market &m = marketOf(kListings);
    QStringList ids;
    for (int index = 0; index < 1200; ++index)
        ids << QString::number(m.market.listing(index * 10).id);
    FilterLogModel log(&m.store);
    FilterLogProxySortFilterModel proxy;
    proxy.setSource(&log);
    proxy.setSortRoleName(QByteArrayLiteral("number"));
    proxy.setSortOrder(Qt::DescendingOrder);
    for (auto _ : state) {
        state.PauseTiming();
        log.clearModel();
        state.ResumeTiming();
        for (const QString &id : qAsConst(ids))
            proxy.enteredItem(id);
    }
    state.counters["rows"] = proxy.rowCount();
}
BENCHMARK(BM_FirstRunLog1200Entered)->Unit(benchmark::kMillisecond);

// Five conditions accepting about a tenth of the market: the % change above
// its 80th percentile and a price above 1 decide.
QString resultFilterXml(Market &m)
{
    QVector<float> changes;
    for (int index = 0; index < m.market.listingCount(); ++index)
        changes << m.store.getValue(ListingId(m.market.listing(index).id), F::ePercChange).toFloat();
    std::sort(changes.begin(), changes.end());
    const float threshold = changes.at(changes.size() * 8 / 10);
    FilterList list = getFilterListFromString_v0(
        QStringLiteral("(Last > 1) AND (Volume >= 100) AND (% Chg > %1) AND (Trades >= 0) "
                       "AND (SMA[Interval=1m{period=5}] > 0)")
            .arg(double(threshold)));
    const FilterBuilderModel builder;
    const QList<int> markets = builder.getAllMarkets();
    const QList<int> sectors = builder.getAllSectors();
    const QList<int> stocks = builder.getAllStockTypes();
    list.markets = QSet<int>(markets.cbegin(), markets.cend());
    list.sectors = QSet<int>(sectors.cbegin(), sectors.cend());
    list.stocks = QSet<int>(stocks.cbegin(), stocks.cend());
    return getXMLFromFilterList(list);
}

void runFilter(FilterResultWidgetModel &model, Market &m, const QString &xml)
{
    model.clearLiveDataModel();
    model.setFilterCondition(xml, nullptr);
    model.tryLock(-1);
    for (int index = 0; index < m.market.listingCount(); ++index)
        model.addListing(m.market.listing(index).symbol);
    model.unlock();
}

void BM_ResultFullRun(benchmark::State &state)
{
    Market &m = marketOf(kListings);
    const QString xml = resultFilterXml(m);
    FilterResultWidgetModel model(&m.store);
    // The synthetic times follow the wall clock, which may stand in the
    // night hours the time test keeps out.
    model.setIgnoreTimecheck(true);
    model.setSortingColumnKey(QStringLiteral("260"));
    model.setSortingOrder(LiveDataModel::Descending);
    for (auto _ : state)
        runFilter(model, m, xml);
    state.counters["rows"] = model.rowCount();
    state.counters["accepted %"] = 100.0 * model.rowCount() / m.market.listingCount();
    model.removeFilter();
}
BENCHMARK(BM_ResultFullRun)->Unit(benchmark::kMillisecond);

// Sets the values of a batch in the store.
void store(Market &m, const LiveDataHelper::ChangedValues &batch)
{
    for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
        FieldValueMap values;
        for (auto field = it.value().cbegin(); field != it.value().cend(); ++field)
            values.insert(F::Type(field.key()), field.value());
        m.store.setValues(values, it.key(), ListingDatastore::Today);
    }
}

// Every listing's last and % change moved; the batch as the helper hands it.
// `before` receives the batch that moves them back.
LiveDataHelper::ChangedValues moveEveryListing(Market &m, quint32 seed, LiveDataHelper::ChangedValues *before = nullptr)
{
    QRandomGenerator random(seed);
    LiveDataHelper::ChangedValues batch;
    for (int index = 0; index < m.market.listingCount(); ++index) {
        const ListingId id(m.market.listing(index).id);
        const float factor = 1.0f + float(random.bounded(-300, 300)) / 10000.0f;
        const float oldLast = m.store.getValue(id, F::eLast).toFloat();
        const float oldChange = m.store.getValue(id, F::ePercChange).toFloat();
        if (before)
            (*before)[id] = {{F::eLast, oldLast}, {F::ePercChange, oldChange}};
        batch[id] = {{F::eLast, oldLast * factor}, {F::ePercChange, oldChange + (factor - 1.0f) * 100.0f}};
    }
    store(m, batch);
    return batch;
}

struct ResultTable
{
    FilterResultWidgetModel model;
    FilterResultWidgetHelper helper{&model};
    FilterResultAction::Actions last;

    explicit ResultTable(Market &m) : model(&m.store)
    {
        model.setIgnoreTimecheck(true);
        model.setSortingColumnKey(QStringLiteral("260"));
        model.setSortingOrder(LiveDataModel::Descending);
        runFilter(model, m, resultFilterXml(m));
        QObject::connect(&helper, &FilterResultWidgetHelper::commitDataChanges,
                         [this](const FilterResultAction::Actions &actions) { last = actions; });
    }
    ~ResultTable() { model.removeFilter(); }

    // The worker's answer, computed here on this thread.
    FilterResultAction::Actions answer(const LiveDataHelper::ChangedValues &batch)
    {
        last.clear();
        helper.calculateDataChanges(batch);
        helper.vectorApplied({});
        return last;
    }
};

// The market sizes of the two cases below.
void marketSizes(benchmark::internal::Benchmark *b)
{
    for (int listings : {3000, 6000, 12000, 24000})
        b->Arg(listings);
}

void BM_ResultWorkerBatchEveryListing(benchmark::State &state)
{
    Market &m = marketOf(int(state.range(0)));
    ResultTable table(m);
    LiveDataHelper::ChangedValues back;
    const LiveDataHelper::ChangedValues batch = moveEveryListing(m, 1, &back);
    int actions = 0;
    for (auto _ : state)
        actions = table.answer(batch).size();
    store(m, back);
    state.counters["rows"] = table.model.rowCount();
    state.counters["actions"] = actions;
}
BENCHMARK(BM_ResultWorkerBatchEveryListing)->Apply(marketSizes)->Unit(benchmark::kMillisecond);

void BM_ResultApplyVector(benchmark::State &state)
{
    Market &m = marketOf(int(state.range(0)));
    ResultTable table(m);
    // There and back, each vector computed against the table as the one
    // before left it, so that every timed application meets the rows it was
    // computed for: a vector applied twice would name row objects the table
    // no longer holds, and the table's search for them would be timed.
    LiveDataHelper::ChangedValues back;
    const LiveDataHelper::ChangedValues forth = moveEveryListing(m, 2, &back);
    store(m, back);
    FilterResultAction::Actions there;
    for (auto _ : state) {
        state.PauseTiming();
        store(m, forth);
        there = table.answer(forth);
        state.ResumeTiming();
        table.model.commitDataChanges(there);
        state.PauseTiming();
        store(m, back);
        table.model.commitDataChanges(table.answer(back));
        state.ResumeTiming();
    }
    int moves = 0, inserts = 0, removals = 0;
    for (const FilterResultAction &action : there) {
        moves += action.type == FilterResultAction::Update && action.newRow != action.row ? 1 : 0;
        inserts += action.type == FilterResultAction::Insert ? 1 : 0;
        removals += action.type == FilterResultAction::Remove ? 1 : 0;
    }
    state.counters["actions"] = there.size();
    state.counters["moves"] = moves;
    state.counters["inserts"] = inserts;
    state.counters["removals"] = removals;
}
BENCHMARK(BM_ResultApplyVector)->Apply(marketSizes)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    TimeZone::init();
    TA_Initialize();
    F::fillFields();
    F::fillMarkets();
    F::fillStockTypes();
    benchmark::Initialize(&argc, argv);
    FilterCompiler compiler;
    FilterCondition::setCompiler(&compiler);
    benchmark::RunSpecifiedBenchmarks();
    g_market.reset();
    FilterCondition::setCompiler(nullptr);
    TA_Shutdown();
    return 0;
}
