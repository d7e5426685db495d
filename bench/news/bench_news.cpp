#include <benchmark/benchmark.h>

#include <builtinlistingdirectory.h>
#include <contentservice.h>
#include <listingdatastore.h>
#include <marketcontent.h>
#include <marketdatarequest.h>
#include <newsdata2.h>
#include <newsdatastore.h>
#include <newsfeed.h>
#include <newsparser.h>
#include <newsupdater.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>

#include <QCoreApplication>

#include <memory>

// The news store's costs on the GUI thread: handing a poll reply over, the
// lookups the news-scan workers make, and cleaning a story page.
namespace {

const QDateTime now(QDate(2024, 6, 12), QTime(14, 0), Qt::UTC);
constexpr int listingCount = 12000;

// Requests go nowhere: only the hand-over is measured.
class NullDispatcher : public RequestDispatcher
{
public:
    explicit NullDispatcher(ListingDatastore *listings) : m_listings(listings) {}
    void sendRequest(MarketDataRequest *request) override { delete request; }
    ListingDatastore *listingDatastore() const override { return m_listings; }
    bool isMarketClosed(const QDate &) const override { return false; }

private:
    ListingDatastore *m_listings;
};

const MarketContent &market()
{
    static const MarketContent content(BuiltInListingDirectory(listingCount, 3));
    return content;
}

ListingDatastore &listings()
{
    static ListingDatastore *store = [] {
        auto *created = new ListingDatastore;
        for (int i = 0; i < market().listingCount(); ++i)
            created->setValues({{SimpleListingFieldEnum::eSymbol, market().listing(i).symbol}}, ListingId(i + 1),
                               ListingDatastore::Today);
        return created;
    }();
    return *store;
}

// A poll reply as the cache request hands it over, newest first.
NewsData2 pollReply(int items)
{
    NewsData2 data;
    for (const MarketContent::NewsItem &item : market().newsCache(0, now, items)) {
        data.sourceNames.append(item.source);
        data.headlines.append(item.headline);
        data.newsIds.append(item.newsId);
        data.dateTimes.append(item.dateTime);
        data.cacheNewsIds.append(item.cacheId);
        data.symbols.append(item.symbols);
    }
    return data;
}

// One reply of `items` handed to a fresh store: story links, symbol lookups,
// indexing. The first reply holds 300 items, a later one at most 1000.
void BM_HandOverReply(benchmark::State &state)
{
    const int items = int(state.range(0));
    const NewsData2 data = pollReply(items);
    NullDispatcher dispatcher(&listings());
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<NewsDatastore>(&dispatcher, nullptr);
        state.ResumeTiming();
        QMetaObject::invokeMethod(store->updater(), "onNewsDataReceived", Qt::DirectConnection, Q_ARG(NewsData2, data),
                                  Q_ARG(MarketDataRequest::ErrorCode, MarketDataRequest::NoError));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_HandOverReply)->Arg(ContentService::FIRST_POLL_ITEMS)->Arg(ContentService::MOST_POLL_ITEMS)
    ->Unit(benchmark::kMicrosecond);

// What a news-scan filter asks per listing from its worker thread.
void BM_HasNewsForStock(benchmark::State &state)
{
    NullDispatcher dispatcher(&listings());
    NewsDatastore store(&dispatcher, nullptr);
    QMetaObject::invokeMethod(store.updater(), "onNewsDataReceived", Qt::DirectConnection,
                              Q_ARG(NewsData2, pollReply(ContentService::MOST_POLL_ITEMS)),
                              Q_ARG(MarketDataRequest::ErrorCode, MarketDataRequest::NoError));
    int id = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.hasNewsForStock(ListingId(id)));
        id = id % listingCount + 1;
    }
}
BENCHMARK(BM_HasNewsForStock)->Threads(1)->Threads(4);

// Taking the credit out of a story page of the peer's size.
void BM_CleanStoryPage(benchmark::State &state)
{
    QByteArray page = "<!DOCTYPE html>\n<html><body>\n<h1>Headline</h1>\n";
    for (int i = 0; i < 40; ++i)
        page += "<p>A paragraph of the story that runs on for a while, as stories do, with figures and names.</p>\n";
    page += "</body></html>\n";
    const QString text = QString::fromUtf8(NewsFeed::withCredits(page));
    for (auto _ : state)
        benchmark::DoNotOptimize(NewsParser::withoutCredits(text, NewsFeed::CREDIT_SITE_ADDRESS, NewsFeed::CREDIT_SITE_HOST));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(BM_CleanStoryPage);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
