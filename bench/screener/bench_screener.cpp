// The screener's condition tree at market size: one filter pass over 12,000
// listings of the local peers' market, with a root allowing every market,
// sector and stock type ("ALL") and five leaves, two of them reading
// indicator fields (target: 5 ms on one core).
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "../../tests/core/storetestaccess.h"

#include <filtercompiler.h>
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
    SyntheticMarket market{[] {
        SyntheticMarket::Options options;
        options.listingCount = kListings;
        return options;
    }()};
    ListingDatastore store;
    NullDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};
    QVector<QSharedPointer<LiveDataItem>> items;
    std::unique_ptr<ListFilterCondition> root;

    Market()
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

Market *g_market = nullptr;

void BM_FilterPassOverMarket(benchmark::State &state)
{
    Market &m = *g_market;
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
    {
        Market shared;
        g_market = &shared;
        benchmark::RunSpecifiedBenchmarks();
        g_market = nullptr;
    }
    TA_Shutdown();
    return 0;
}
