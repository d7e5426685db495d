// News and event markers on a 1920 x 1080 chart of 4,500 five-minute bars:
// one rebuild of the markers from 1,000 headlines and 1,000 market events, and
// one paint of the chart with a moving average, Bollinger bands and RSI, 300
// badges and one open details box.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "barwalk.h"
#include "benchchart.h"

#include <chartcontroller.h>
#include <chartindicator.h>
#include <chartindicatormanager.h>
#include <chartspace.h>
#include <chartwidget.h>
#include <eventsmodel.h>
#include <listingdatastore.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <newsmodel.h>
#include <requestdispatcher.h>
#include <tidatamodel.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "../../tests/charts/chartwidgettestaccess.h"

namespace {

using BenchChart::Dispatcher;
using BenchChart::PaintableChart;

const QSize kSize(1920, 1080);
constexpr int kBars = 4500;
constexpr int kMinutes = 5;

// One sequence for the bars and for the bars the markers are put on.
BarWalk::Noise g_noise;
// Both the price walk and the marker positions draw from g_noise, so adding or reordering draws
// shifts the data that later benchmarks get.
float noise()
{
    return g_noise();
}

// Five-minute bars from 1 February 2024.
HistoricalPriceData walk()
{
    return BarWalk::walk(QDate(2024, 2, 1), kBars, kMinutes, g_noise);
}

struct Setup
{
    Dispatcher dispatcher;
    ChartController controller;
    PaintableChart chart;
    TIDataModel model;
    QImage image{kSize, QImage::Format_ARGB32_Premultiplied};

    explicit Setup(bool indicators)
    {
        // Size, data source, listing and resolution are set before the bars arrive. The bars are
        // then handed over directly through ChartWidgetTestAccess, so the setup doesn't wait for a
        // reply.
        chart.setSize(QSizeF(kSize));
        chart.setMarketDataProvider(&dispatcher);
        chart.setListingId(ListingId(1), true);
        chart.setResolutionID(2, true);
        chart.setShowExtendedHours(true);
        chart.setChartController(&controller);
        // qOverload is needed because TIDataModel::addIndicator also has the form with a type and
        // parameters that is called below. The connection comes before those calls, so a signal
        // they cause isn't missed.
        QObject::connect(&controller, &ChartController::indicatorAdded, &model,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        model.setChart(&chart);
        ChartWidgetTestAccess::deliver(chart, walk(), 0, MarketDataRequest::NoError);
        if (indicators) {
            model.addIndicator(TI::MPA, 1, 20, 0, 0);
            model.addIndicator(TI::BB, 2, 20, 2, 0);
            model.addIndicator(TI::RSI, 1, 14, 0, 0);
        }
        // The bounds are bar indexes from 0 to the number of bars, so the whole series is in view.
        // This has to follow the delivery, which fills closeStream().
        chart.setBounds(0, float(chart.closeStream().size()), false);
    }

    // A moment inside a bar picked at random.
    QDateTime randomMoment()
    {
        const auto &times = chart.timeStream();
        // The noise must lie between -0.5 and 0.5, or the index leaves the stream. With 4,500 bars
        // a noise of 0 gives 0.5 * 4499 = 2249.5, so bar 2249. The 60,000 ms added below move the
        // moment one minute into that five-minute bar.
        const size_t bar = size_t(std::floor((noise() + 0.5f) * float(times.size() - 1)));
        return QDateTime::fromMSecsSinceEpoch(times[bar] + 60000);
    }
};

// 1,000 headlines and 1,000 events at random bars, newest first as both lists
// keep them.
struct Items
{
    NewsModel news{nullptr, nullptr, nullptr};
    EventsModel events;

    explicit Items(Setup &setup)
    {
        QList<QDateTime> moments;
        for (int i = 0; i < 2000; ++i)
            moments << setup.randomMoment();
        // After sorting, events take the even positions and headlines the odd ones, so the two
        // kinds alternate in time over the same bars: i = 0 uses moments 0 and 1, i = 999 uses
        // 1998 and 1999. Events are added from oldest to newest, headlines from newest to oldest.
        std::sort(moments.begin(), moments.end());
        for (int i = 0; i < 1000; ++i)
            events.addEvent(moments.at(2 * i), QStringLiteral("Crossed above Day High at $%1").arg(i), eHighDay);
        for (int i = 999; i >= 0; --i)
            news.addNews(NewsItem(moments.at(2 * i + 1), QStringLiteral("Wire"),
                                  QStringLiteral("Headline number %1 of the benchmark").arg(i),
                                  QStringLiteral("http://news.example.com/%1").arg(i), 100000 + i, false));
    }
};

// A rebuild as a new resolution or timeframe makes it: the items were placed before.
void BM_RebuildMarkers(benchmark::State &state)
{
    Setup setup(false);
    Items items(setup);
    // The manager is declared after the setup and the items, so it is destroyed before the store
    // and the models it was given pointers to. It lives outside the loop, so only rebuildForTest()
    // and the size query are timed.
    ChartIndicatorManager manager(&setup.dispatcher.store, &items.news, &items.events);
    manager.setChart(&setup.chart);
    for (auto _ : state) {
        manager.rebuildForTest();
        benchmark::DoNotOptimize(manager.newsMarkersForTest().size());
    }
    // These counts show how many markers came out of the 1,000 items of each kind, so a changed
    // time can be compared with a changed amount of work.
    state.counters["news markers"] = double(manager.newsMarkersForTest().size());
    state.counters["event markers"] = double(manager.eventMarkersForTest().size());
    state.SetLabel("1,000 headlines + 1,000 events over 4,500 bars");
}
BENCHMARK(BM_RebuildMarkers)->Unit(benchmark::kMillisecond);

// The first build, by a new manager (a new tab listing or chart).
void BM_FirstBuildMarkers(benchmark::State &state)
{
    Setup setup(false);
    Items items(setup);
    for (auto _ : state) {
        // The manager is made and destroyed inside the loop, so its constructor, setChart() and
        // destructor are all part of the measured time. The models and the chart are reused.
        ChartIndicatorManager manager(&setup.dispatcher.store, &items.news, &items.events);
        manager.setChart(&setup.chart);
        benchmark::DoNotOptimize(manager.newsMarkersForTest().size());
    }
    state.SetLabel("1,000 headlines + 1,000 events over 4,500 bars");
}
BENCHMARK(BM_FirstBuildMarkers)->Unit(benchmark::kMillisecond);

void BM_PaintWithMarkers(benchmark::State &state)
{
    Setup setup(true);
    ChartSpace *pane = setup.chart.getChartSpace(0);
    const auto &times = setup.chart.timeStream();
    const auto &open = setup.chart.openStream();
    const auto &close = setup.chart.closeStream();
    QSharedPointer<ChartIndicator> selected;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        // The integer stride spreads the badges evenly: 4,500 bars and 300 badges give 15, so the
        // last badge sits on bar 299 * 15 = 4485. With a count of 0 the loop body doesn't run, so
        // there is no division by zero. A count above the number of bars would give stride 0 and
        // put all badges on bar 0.
        const size_t bar = size_t(i) * (times.size() / size_t(count));
        const IndicatorType type = i % 2 ? IndicatorNews : IndicatorEvents;
        auto marker = QSharedPointer<ChartIndicator>::create(type, pane, &setup.chart, times[bar], open[bar],
                                                             close[bar], QStringLiteral("Item %1").arg(i), i + 1,
                                                             type == IndicatorEvents ? eHighDay : EventType(0));
        setup.chart.addIndicator(marker);
        // For 300 badges this picks number 151, which is odd and so a news marker. For 0 badges
        // the pointer stays null and the details box is skipped.
        if (i == count / 2 + 1)
            selected = marker;
    }
    // The open box lists five items, one of them cut.
    if (selected) {
        for (int k = 0; k < 4; ++k)
            selected->addEvent(k, QStringLiteral("A longer headline that runs past the fifty characters a line shows"),
                               EventType(0), false);
        selected->setSelected(true);
    }
    for (auto _ : state) {
        setup.image.fill(Qt::white);
        QPainter painter(&setup.image);
        setup.chart.paint(&painter);
        // The painter has to finish before the pixels are read and before the next iteration fills
        // the image. The white fill is part of the measured time.
        painter.end();
        benchmark::DoNotOptimize(setup.image.constBits());
    }
    state.SetLabel(count ? "4,500 candles, MPA, BB, RSI, 300 badges, one details box"
                         : "4,500 candles, MPA, BB, RSI, no markers (the baseline)");
}
BENCHMARK(BM_PaintWithMarkers)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    // QGuiApplication picks its platform plugin when it is constructed, so the variable must be
    // set before that. A value from the environment wins, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argc and argv here, so the benchmark library parses only
    // what is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
