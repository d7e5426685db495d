// The chart view at a 1920 x 1080 raster: one paint with 4,500 candles and a
// moving average, Bollinger bands and RSI; one zoom or pan step with its
// repaint; a year of one-minute bars from an in-memory vendor reply to the
// first painted layout (with its parts); and one live trade with the
// indicators' recompute and the repaint.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "barwalk.h"
#include "benchchart.h"

#include <chartcontroller.h>
#include <chartwidget.h>
#include <historyreplyparser.h>
#include <listingdatastore.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <tidatamodel.h>
#include <utilities.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <cmath>
#include <memory>

#include "../../tests/charts/chartwidgettestaccess.h"

namespace {

using BenchChart::Dispatcher;
using BenchChart::PaintableChart;

const QSize kSize(1920, 1080);

using BarWalk::walk;

// A chart of `data` with MPA(20), BB(20, 2) and RSI(14), laid out at 1920 x 1080.
struct Setup
{
    Dispatcher dispatcher;
    ChartController controller;
    PaintableChart chart;
    TIDataModel model;
    QImage image{kSize, QImage::Format_ARGB32_Premultiplied};

    // The data may be empty: the first-layout benchmark builds the chart without bars and delivers
    // them later, inside the timed part. The caller chooses the visible range with showAll(), or
    // leaves the chart's own.
    explicit Setup(const HistoricalPriceData &data, bool indicators = true)
    {
        chart.setSize(QSizeF(kSize));
        chart.setMarketDataProvider(&dispatcher);
        chart.setListingId(ListingId(1), true);
        chart.setResolutionID(2, true);
        chart.setShowExtendedHours(true);
        chart.setChartController(&controller);
        // Both signals are connected before the indicators are added. qOverload picks the forms
        // that take a symbol and a TIDataStoragePtr from among the model's overloads.
        QObject::connect(&controller, &ChartController::indicatorAdded, &model,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        QObject::connect(&controller, &ChartController::indicatorRemoved, &model,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::removeIndicator));
        model.setChart(&chart);
        ChartWidgetTestAccess::deliver(chart, data, 0, MarketDataRequest::NoError);
        if (indicators) {
            model.addIndicator(TI::MPA, 1, 20, 0, 0);
            model.addIndicator(TI::BB, 2, 20, 2, 0);
            model.addIndicator(TI::RSI, 1, 14, 0, 0);
        }
    }
    // Call this after bars are delivered, since the right bound is their number. It isn't part of
    // the constructor, so that a benchmark can measure the range a new chart picks by itself.
    void showAll()
    {
        const float n = float(chart.closeStream().size());
        chart.setBounds(0, n, false);
    }
    void paint()
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        chart.paint(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
};

void BM_PaintWithIndicators(benchmark::State &state)
{
    Setup setup(walk(QDate(2024, 2, 1), 4500, 5));
    setup.showAll();
    for (auto _ : state)
        setup.paint();
    state.SetLabel("4,500 candles, MPA, BB, RSI");
}
BENCHMARK(BM_PaintWithIndicators)->Unit(benchmark::kMillisecond);

void BM_ZoomOrPanStep(benchmark::State &state)
{
    Setup setup(walk(QDate(2024, 2, 1), 4500, 5));
    setup.showAll();
    int step = 0;
    for (auto _ : state) {
        float a = 0;
        float b = 0;
        // Reads the range anew in each iteration, because the step before has changed it. The call
        // fills a and b.
        ChartWidgetTestAccess::visibleRange(setup.chart, a, b);
        // Zooms about the middle of the range, by 0.91 and 1.1 in turn. Their product is 1.001, so
        // a pair of steps nearly cancels out and the number of visible bars hardly drifts over a
        // long run.
        if (state.range(0) == 0)
            setup.chart.zoom((a + b) / 2, (step++ % 2) ? 1.1f : 0.91f);
        else {
            // Back and forth by five bars, both ends by the same amount.
            const float shift = (step++ % 2) ? 5 : -5;
            setup.chart.setBounds(a + shift, b + shift, false);
        }
        setup.paint();
    }
    state.SetLabel(state.range(0) == 0 ? "zoom" : "pan");
}
BENCHMARK(BM_ZoomOrPanStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The vendor's intraday reply, newest first, as the proxy sends it.
QByteArray intradayReply(const HistoricalPriceData &data)
{
    // Walks the series backwards, so the last bar becomes the first element; an empty series gives
    // an empty array. The times are written as market time without a zone, and the volumes are
    // rounded to whole shares. The nesting results, intraday, interval has to match what
    // HistoryReplyParser reads.
    QJsonArray elements;
    for (int i = data.time.size() - 1; i >= 0; --i) {
        elements.append(QJsonObject{
            {QStringLiteral("startdatetime"), MarketData::marketDateTime(data.time.at(i)).toString(
                                                  QStringLiteral("yyyy-MM-ddThh:mm:ss"))},
            {QStringLiteral("open"), double(data.open.at(i))},
            {QStringLiteral("high"), double(data.high.at(i))},
            {QStringLiteral("low"), double(data.low.at(i))},
            {QStringLiteral("close"), double(data.close.at(i))},
            {QStringLiteral("sharevolume"), double(std::round(data.volume.at(i)))}});
    }
    const QJsonObject root{
        {QStringLiteral("results"),
         QJsonObject{{QStringLiteral("intraday"),
                      QJsonArray{QJsonObject{{QStringLiteral("interval"), elements}}}}}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void BM_YearOfMinuteBarsToFirstLayout(benchmark::State &state)
{
    // A year of one-minute bars with extended hours would be 250 x 960; the
    // vendor's year of regular and thin extended trading is about 98,000.
    const QByteArray body = intradayReply(walk(QDate(2023, 1, 3), 98000, 1));
    // Sums over all iterations, divided by their number at the end. The reply text above is built
    // once, outside the loop, so making it isn't measured.
    double parseMs = 0;
    double buildMs = 0;
    double paintMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new chart without bars for each iteration, made while the timing is paused; otherwise
        // the second round would measure a replacement of bars and not a first layout. Resolution
        // id 0 replaces the constructor's 2, as these bars are one minute apart.
        auto setup = std::make_unique<Setup>(HistoricalPriceData(), false);
        setup->chart.setResolutionID(0, true);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        // Starts as an error, so success has to come from the parser. The same code is passed on
        // to the chart with the bars.
        MarketDataRequest::ErrorCode code = MarketDataRequest::ConnectionError;
        const HistoricalPriceData data =
            HistoryReplyParser::parseBars(body, HistoryReplyParser::BarKind::Intraday, code);
        // The timer runs on through the three phases, so each part is the difference of two
        // readings: parsed at 300 ms and built at 450 ms would mean 150 ms for the rebuild.
        const qint64 parsed = timer.nsecsElapsed();
        ChartWidgetTestAccess::deliver(setup->chart, data, 0, code);
        const qint64 built = timer.nsecsElapsed();
        setup->paint();
        const qint64 painted = timer.nsecsElapsed();
        parseMs += double(parsed) / 1e6;
        buildMs += double(built - parsed) / 1e6;
        paintMs += double(painted - built) / 1e6;
        // Guards the result: a reply that was parsed only in part would look fast. More than
        // 98,000 bars pass the check.
        if (setup->chart.closeStream().size() < 98000)
            state.SkipWithError("bars missing");
        // The chart is destroyed outside the timed part, so freeing its bars doesn't count.
        state.PauseTiming();
        setup.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["parse_ms"] = parseMs / n;
    state.counters["rebuild_ms"] = buildMs / n;
    state.counters["first_paint_ms"] = paintMs / n;
}
// The number of iterations is fixed at five, as one round over 98,000 bars is long and also needs
// an untimed setup.
BENCHMARK(BM_YearOfMinuteBarsToFirstLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LiveTrade(benchmark::State &state)
{
    Setup setup(walk(QDate(2024, 2, 1), 4500, 5));
    // Starts one second after the last bar's time, so the first trades, at 11 s, 21 s and so on,
    // update that bar. The 30th comes at 301 s, past the bar's five minutes.
    qint64 ts = setup.chart.timeStream().back() + 1000;
    float price = setup.chart.closeStream().back();
    int k = 0;
    for (auto _ : state) {
        // The factors 0.9995 and 1.0005 alternate, so the price changes with each trade but stays
        // close to the last close and the price scale doesn't run away.
        price *= (k++ % 2) ? 1.0005f : 0.9995f;
        // A trade every 10 s: a new bar every 30 trades.
        ts += 10000;
        // The listing id must be the one Setup gave the chart, so that the trade belongs to the
        // shown listing.
        setup.chart.onTradeOccured(ListingId(1), price, 100, ts);
        setup.paint();
    }
    state.SetLabel("4,500 bars, MPA, BB, RSI recomputed");
}
BENCHMARK(BM_LiveTrade)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    // Set before QGuiApplication, which reads it when constructed; a value from the environment is
    // left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The bars as delivered: no empty candles between them.
    Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
    // Comes after QGuiApplication, which has already removed Qt's own options from the arguments.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
