// Decoding the vendor's bar and trade replies: a chart of five years at 30
// minutes or ten days of one-minute bars arrives as one compressed reply of
// tens of thousands of elements, decoded on the GUI thread.

#include <benchmark/benchmark.h>

#include <gzip.h>
#include <historyreplyparser.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

namespace {

// The opening bell in New York time, from which both reply makers count forward. addSecs counts
// elapsed seconds, so a long series crosses the clock change of 12 March 2017 and its printed
// times jump an hour there.
QDateTime firstBar()
{
    return QDateTime(QDate(2017, 3, 8), QTime(9, 30), QTimeZone(QByteArrayLiteral("America/New_York")));
}

// One-minute bars, newest first, as the vendor lists them.
QByteArray intradayReply(int count)
{
    // Bars run on without session breaks: with 100000 of them, index 99999 lies 69 days, 10 hours
    // and 39 minutes after the first.
    QJsonArray elements;
    const QDateTime start = firstBar();
    for (int i = count - 1; i >= 0; --i) {
        // Prices cycle from 20.00 to 20.96. Index 100 opens at 20.03, with high 20.08, low 19.98,
        // close 20.04 and volume 1100, so high and low always enclose open and close.
        const double price = 20.0 + (i % 97) * 0.01;
        // QJsonObject keeps its keys sorted, so the order written here is not the order in the
        // body.
        elements.append(QJsonObject{
            {QStringLiteral("startdatetime"), start.addSecs(60 * i).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"))},
            {QStringLiteral("open"), price},
            {QStringLiteral("high"), price + 0.05},
            {QStringLiteral("low"), price - 0.05},
            {QStringLiteral("close"), price + 0.01},
            {QStringLiteral("sharevolume"), 1000 + i % 500}});
    }
    // The bars sit at results, intraday, first array element, interval.
    const QJsonObject reply{{QStringLiteral("results"),
                             QJsonObject{{QStringLiteral("intraday"),
                                          QJsonArray{QJsonObject{{QStringLiteral("interval"), elements}}}}}}};
    // The timed loops pass on these compressed bytes, so any unpacking is part of the measured
    // time.
    return Gzip::compress(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

// Trades newest first, compressed like the bars but with a different nesting.
QByteArray tradesReply(int count)
{
    QJsonArray elements;
    const QDateTime start = firstBar();
    for (int i = count - 1; i >= 0; --i) {
        // Integer division puts three trades in each second: indexes 0 to 2 are at 9:30:00, index
        // 3 is at 9:30:01.
        elements.append(QJsonObject{
            {QStringLiteral("datetime"), start.addSecs(i / 3).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"))},
            {QStringLiteral("price"), 20.0 + (i % 97) * 0.01},
            {QStringLiteral("volume"), 100 + i % 900}});
    }
    // Unlike intraday, trades is an object, not an array, and its trade member holds the list.
    const QJsonObject reply{{QStringLiteral("results"),
                             QJsonObject{{QStringLiteral("trades"), QJsonObject{{QStringLiteral("trade"), elements}}}}}};
    return Gzip::compress(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

void BM_ParseIntradayBars(benchmark::State &state)
{
    // Built before the loop, so making and compressing the reply is not timed.
    const QByteArray body = intradayReply(int(state.range(0)));
    for (auto _ : state) {
        MarketDataRequest::ErrorCode code;
        const HistoricalPriceData data
            = HistoryReplyParser::parseBars(body, HistoryReplyParser::BarKind::Intraday, code);
        benchmark::DoNotOptimize(data.time.size());
    }
    // Reported as elements per second, which makes runs of different sizes comparable.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseIntradayBars)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseTrades(benchmark::State &state)
{
    const QByteArray body = tradesReply(int(state.range(0)));
    for (auto _ : state) {
        MarketDataRequest::ErrorCode code;
        const HistoricalTimeAndSalesData data = HistoryReplyParser::parseTrades(body, false, code);
        benchmark::DoNotOptimize(data.time.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// With 50 trades the fixed cost per call weighs most, with 100000 the cost per element.
BENCHMARK(BM_ParseTrades)->Arg(50)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The general JSON document reader on the same replies: what every reply
// cost before the direct reading, and what a reply it declines still costs.
void BM_ParseIntradayBarsByDocument(benchmark::State &state)
{
    const QByteArray body = intradayReply(int(state.range(0)));
    for (auto _ : state) {
        MarketDataRequest::ErrorCode code;
        const HistoricalPriceData data
            = HistoryReplyParser::parseBarsByDocument(body, HistoryReplyParser::BarKind::Intraday, code);
        benchmark::DoNotOptimize(data.time.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Both sizes also appear in BM_ParseIntradayBars on an identical body, so the rows can be compared
// directly.
BENCHMARK(BM_ParseIntradayBarsByDocument)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseTradesByDocument(benchmark::State &state)
{
    const QByteArray body = tradesReply(int(state.range(0)));
    for (auto _ : state) {
        MarketDataRequest::ErrorCode code;
        const HistoricalTimeAndSalesData data = HistoryReplyParser::parseTradesByDocument(body, false, code);
        benchmark::DoNotOptimize(data.time.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseTradesByDocument)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

// The macro supplies main and creates no Qt application object, so the benchmarks here must work
// without one.
BENCHMARK_MAIN();
