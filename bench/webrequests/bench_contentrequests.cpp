#include <benchmark/benchmark.h>

#include <builtinlistingdirectory.h>
#include <companyprofilerequest.h>
#include <contentservice.h>
#include <gzip.h>
#include <marketcontent.h>
#include <newscacherequest.h>
#include <newsrequest.h>
#include <secfilingsrequest.h>

#include <QBuffer>
#include <QNetworkReply>

#include <memory>

// Reply parsing of the research requests on bodies the local quote proxy
// makes, and the proxy's own cost of making them for a full-size market.
namespace {

// A finished, successful reply holding a body, as the network layer hands it
// to a request's parser.
class BufferReply : public QNetworkReply
{
public:
    explicit BufferReply(const QByteArray &body)
    {
        m_buffer.setData(body);
        m_buffer.open(QIODevice::ReadOnly);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setFinished(true);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return m_buffer.bytesAvailable() + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return m_buffer.read(data, maxSize); }

private:
    QBuffer m_buffer;
};

const QDateTime now(QDate(2024, 6, 7), QTime(18, 30), Qt::UTC);

// Content for a market the size of the real one, built once.
const std::shared_ptr<const MarketContent> &bigMarket()
{
    static const std::shared_ptr<const MarketContent> content
        = std::make_shared<MarketContent>(BuiltInListingDirectory(12000, 3));
    return content;
}

ContentService &service()
{
    static ContentService instance;
    static const bool ready = [] {
        instance.setContent(bigMarket());
        instance.setClock([] { return now; });
        return true;
    }();
    Q_UNUSED(ready)
    return instance;
}

QByteArray replyBody(bool vendor, const QString &name, const ContentService::QueryItems &items)
{
    const auto reply = vendor ? service().vendorMethod(name, items, QStringLiteral("http://127.0.0.1:1"))
                              : service().proxyMethod(name, items, QString());
    return reply->gzip ? Gzip::compress(reply->body) : reply->body;
}

template <typename Request, typename Make>
void parse(benchmark::State &state, const QByteArray &body, Make make)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        BufferReply reply(body);
        std::unique_ptr<Request> request(make());
        request->onReplyFinished(&reply);
        bytes += body.size();
    }
    state.SetBytesProcessed(bytes);
}

void BM_NewsCacheParse(benchmark::State &state)
{
    // A first poll holds 300 items; a poll after a long pause up to 1000.
    const qint64 afterId = state.range(0) > 300 ? 1 : 0;
    const QByteArray body = replyBody(false, QStringLiteral("getNewsCache"),
                                      {{QStringLiteral("gzip"), QStringLiteral("on")},
                                       {QStringLiteral("lastQrvNewsId"), QString::number(afterId)}});
    parse<NewsCacheRequest>(state, body, [] { return new NewsCacheRequest(0); });
    state.counters["items"] = double(body.isEmpty() ? 0 : state.range(0));
}
BENCHMARK(BM_NewsCacheParse)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_HeadlinesParse(benchmark::State &state)
{
    const QByteArray body = replyBody(true, QStringLiteral("getHeadlines.xml"),
                                      {{QStringLiteral("perTopic"), QStringLiteral("100")},
                                       {QStringLiteral("topics"), bigMarket()->listing(0).symbol}});
    parse<NewsRequest>(state, body, [] { return new NewsRequest(QStringLiteral("X"), QDate(), QDate(), 0, 0); });
}
BENCHMARK(BM_HeadlinesParse)->Unit(benchmark::kMicrosecond);

void BM_CompanyProfileParse(benchmark::State &state)
{
    const QByteArray body = replyBody(true, QStringLiteral("getCompanyBySymbol.json"),
                                      {{QStringLiteral("symbol"), bigMarket()->listing(0).symbol},
                                       {QStringLiteral("fullDescription"), QStringLiteral("true")},
                                       {QStringLiteral("gzip"), QStringLiteral("on")}});
    parse<CompanyProfileRequest>(state, body, [] { return new CompanyProfileRequest(QStringLiteral("X")); });
}
BENCHMARK(BM_CompanyProfileParse)->Unit(benchmark::kMicrosecond);

void BM_SecFilingsParse(benchmark::State &state)
{
    const QByteArray body = replyBody(true, QStringLiteral("getFilings.xml"),
                                      {{QStringLiteral("start"), QStringLiteral("2021-06-07")},
                                       {QStringLiteral("symbol"), bigMarket()->listing(0).symbol},
                                       {QStringLiteral("gzip"), QStringLiteral("on")}});
    parse<SecFilingsRequest>(state, body,
                             [] { return new SecFilingsRequest(QStringLiteral("X"), QDate(), QDate()); });
}
BENCHMARK(BM_SecFilingsParse)->Unit(benchmark::kMicrosecond);

// The proxy's answer to a first news-cache poll, days already generated.
void BM_ProxyNewsCache(benchmark::State &state)
{
    const ContentService::QueryItems items{{QStringLiteral("gzip"), QStringLiteral("on")}};
    for (auto _ : state)
        benchmark::DoNotOptimize(replyBody(false, QStringLiteral("getNewsCache"), items));
}
BENCHMARK(BM_ProxyNewsCache)->Unit(benchmark::kMillisecond);

// Generating one day of the stream (every filing of 12000 listings and the
// newswires), as a query reaching back past the cached days does.
void BM_ProxyNewDay(benchmark::State &state)
{
    MarketContent::HeadlineQuery query;
    query.topics = QStringList(bigMarket()->listing(0).symbol);
    QDate day(2024, 6, 7);
    for (auto _ : state) {
        day = day.addDays(-1);
        query.start = day;
        query.end = day;
        benchmark::DoNotOptimize(bigMarket()->headlines(query, now));
    }
}
BENCHMARK(BM_ProxyNewDay)->Unit(benchmark::kMillisecond);

// A listing's headlines over the default two weeks, days already generated.
void BM_ProxyTwoWeeksOfHeadlines(benchmark::State &state)
{
    MarketContent::HeadlineQuery query;
    query.topics = QStringList(bigMarket()->listing(0).symbol);
    query.start = QDate(2024, 5, 24);
    for (auto _ : state)
        benchmark::DoNotOptimize(bigMarket()->headlines(query, now));
}
BENCHMARK(BM_ProxyTwoWeeksOfHeadlines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
