#include <benchmark/benchmark.h>

#include "../benchhome.h"

#include <filtercompiler.h>
#include <filtercondition.h>
#include <listingdatastore.h>
#include <livedatamodel.h>
#include <marketdataprovider.h>
#include <newsdatafilterhelper.h>
#include <newsdatafiltermodel.h>
#include <newsdatamodel.h>
#include <newsdatastore.h>
#include <simplelistingfieldenum.h>
#include <watchlistcontroller.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <thread>

// A news scan's two costs: rebuilding its rows on the GUI thread, and one
// batch of its listing filter's worker.
//
// 12,000 listings and 10,000 headlines; every fourth listing has news.
namespace {

using F = SimpleListingFieldEnum;

constexpr int listingCount = 12000;
constexpr int headlineCount = 10000;
const QStringList words = {QStringLiteral("shares"),  QStringLiteral("rise"),    QStringLiteral("analyst"),
                           QStringLiteral("target"),  QStringLiteral("quarter"), QStringLiteral("revenue"),
                           QStringLiteral("outlook"), QStringLiteral("merger"),  QStringLiteral("contract"),
                           QStringLiteral("options"), QStringLiteral("filing"),  QStringLiteral("dividend")};

// At most five characters, as the news store keeps them.
QString symbolOf(int id)
{
    return QStringLiteral("S") + QString::number(id, 36).toUpper();
}

struct Market
{
    FilterCompiler compiler;
    MarketDataProvider provider{MarketDataProvider::WithoutStartUp};
    std::unique_ptr<WatchlistController> watchlists;

    Market()
    {
        FilterCondition::setCompiler(&compiler);
        F::fillFields();
        F::fillMarkets();
        F::fillStockTypes();
        ListingDatastore *store = provider.listingDatastore();
        for (int id = 1; id <= listingCount; ++id) {
            FieldValueMap values;
            values.insert(F::eSymbol, symbolOf(id));
            values.insert(F::eLast, float(id % 40));
            values.insert(F::eVolume, qlonglong(id * 10));
            values.insert(F::eMarketId, int(F::NASDAQ));
            values.insert(F::eSector, id % 2 ? QStringLiteral("Technology") : QStringLiteral("Finance"));
            values.insert(F::eStockType, 0);
            store->setValues(values, ListingId(id), ListingDatastore::Today);
        }
        // The sector table, as the end of the initial data fills it.
        store->finishProcessingInitialData();
        // Headlines name one or two of the listings with news (every fourth).
        NewsDatastore *news = provider.newsDatastore();
        for (int i = 0; i < headlineCount; ++i) {
            const int first = 4 * (1 + (i * 7) % (listingCount / 4));
            QStringList symbols{symbolOf(first)};
            if (i % 5 == 0)
                symbols.append(symbolOf(4 * (1 + (i * 13) % (listingCount / 4))));
            const QString headline = QStringLiteral("%1 %2 %3 of company %4")
                                         .arg(words.at(i % words.size()), words.at((i / 3) % words.size()),
                                              words.at((i / 7) % words.size()))
                                         .arg(first);
            news->addNews(QDateTime::currentDateTime(), symbols, QStringLiteral("Business Wire"), headline,
                          QStringLiteral("http://127.0.0.1/story"), i + 1, i + 1, i % 9 == 0);
        }
        news->setCacheReceived(true);
        watchlists = std::make_unique<WatchlistController>(&provider, nullptr);
        LiveDataModel *list = watchlists->createNew(QStringLiteral("Bench"));
        for (int id = 4; id <= 4000; id += 8)
            list->addListing(symbolOf(id));
    }
    ~Market() { FilterCondition::setCompiler(nullptr); }
};

Market &market()
{
    static Market *instance = new Market;
    return *instance;
}

// The rows rebuilt with a two-word search and a watchlist attached.
void BM_ScanReset(benchmark::State &state)
{
    Market &m = market();
    NewsDataModel scan(m.provider.newsDatastore(), m.provider.listingDatastore(), m.watchlists.get(),
                       QStringLiteral("Scan"));
    scan.addModel(QStringLiteral("Bench"));
    int rows = 0;
    for (auto _ : state) {
        scan.setSearchString(QStringLiteral("merger  dividend"));
        rows = scan.rowCount();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_ScanReset)->Unit(benchmark::kMillisecond);

// One batch of 12,000 changed listings, 3,000 of them with news, judged by
// two conditions on the worker's own thread. Argument 0: the filter has no
// rows yet (listings are accepted); 1: the passing listings have rows
// already (they are kept).
void BM_WorkerBatch(benchmark::State &state)
{
    Market &m = market();
    NewsDataFilterModel filter(m.provider.listingDatastore(), m.provider.newsDatastore());
    filter.setFilterCondition(QStringLiteral("(Last >= 10) AND (Volume >= 1000)"), QStringLiteral("NASDAQ"),
                              QStringLiteral("ALL"), QStringLiteral("ALL"), QString());
    LiveDataHelper::ChangedValues batch;
    for (int id = 1; id <= listingCount; ++id)
        batch[ListingId(id)].insert(F::eLast, float(id % 40));
    NewsDataFilterHelper helper(&filter);
    const bool steady = state.range(0) == 1;
    auto judge = [&] {
        std::chrono::duration<double> took{};
        std::thread worker([&] {
            const auto start = std::chrono::steady_clock::now();
            helper.calculateDataChanges(batch);
            took = std::chrono::steady_clock::now() - start;
        });
        worker.join();
        // The decisions are not what is measured.
        QCoreApplication::removePostedEvents(&filter);
        return took.count();
    };
    if (steady)
        judge();
    int rows = 0;
    for (auto _ : state) {
        if (!steady)
            filter.clearLiveDataModel();
        state.SetIterationTime(judge());
        rows = filter.getItemList()->size();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_WorkerBatch)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
