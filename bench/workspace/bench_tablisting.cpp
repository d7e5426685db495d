// A tab's listing and live header against a full market of 12,000 listings:
// 10 tabs, each with its chart, taking 10,000 trades of other listings and
// 100 of each tab's own, and a Full View tab switching its listing until its
// views hold the new one whole: the history, company profile and key
// statistics from the local quote proxy, and one frame. Targets in
// bench/targets.tsv.
#include "workstationbench.h"
#include "../../tests/mainwindow/windowtestaccess.h"

#include <applicationwindow.h>
#include <centralwidget.h>
#include <marketdataprovider.h>
#include <marketstore.h>
#include <messagepresenter.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {


struct Workstation : WorkstationBench::Workstation
{
    WorkstationBench::LocalQuoteProxy peers{market};

    CentralWidget *currentTab() const
    {
        return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*window)->currentWidget());
    }
    ListingId listing(int index) const { return ListingId(market.listing(index).id); }
};

Workstation *g_station = nullptr;

void BM_TradesThroughTenTabs(benchmark::State &state)
{
    Workstation &station = *g_station;
    QList<CentralWidget *> tabs;
    // Tabs of their own: every repetition closes the ten it made, the first
    // start's tab included.
    for (int i = 0; i < 10; ++i) {
        station.window->addNewTab();
        CentralWidget *tab = station.currentTab();
        tab->setListingId(station.listing(i));
        tab->addCharts(false, 0, 0, 670, 350, 0, 5, 1);
        tabs << tab;
    }
    QCoreApplication::processEvents();

    // 10,000 trades of listings no tab shows, then 100 of each tab's own.
    struct Trade
    {
        ListingId listing;
        float price;
    };
    QVector<Trade> trades;
    for (int i = 0; i < 10000; ++i)
        trades.append({station.listing(100 + i % 5000), 10.0f + (i % 37) * 0.01f});
    for (int round = 0; round < 100; ++round) {
        for (int i = 0; i < 10; ++i)
            trades.append({station.listing(i), 20.0f + (round % 13) * 0.01f});
    }
    qint64 time = QDateTime::currentMSecsSinceEpoch();
    MarketDataProvider *provider = station.provider.get();
    for (auto _ : state) {
        for (const Trade &trade : qAsConst(trades))
            emit provider->tradeOccurred(trade.listing, trade.price, 100, ++time);
    }
    state.counters["trades"] = trades.size();

    for (CentralWidget *tab : qAsConst(tabs))
        station.window->closeTab(ApplicationWindowTestAccess::tabWidget(*station.window)->indexOf(tab));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_TradesThroughTenTabs)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SetListingIdOnFullView(benchmark::State &state)
{
    Workstation &station = *g_station;
    station.window->addNewTab();
    CentralWidget *tab = station.currentTab();
    tab->setListingId(station.listing(1));
    tab->addFullMontageView(true);
    if (!waitFor([tab] { return WorkstationBench::viewsHoldTheListing(*tab); }, 20000))
        state.SkipWithError("the first listing's views did not fill");
    auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    int next = 2;
    for (auto _ : state) {
        tab->setListingId(station.listing(next));
        // The replies come, the views take them, and the trader sees it.
        if (!waitFor([tab] { return WorkstationBench::viewsHoldTheListing(*tab); }, 20000))
            state.SkipWithError("the views did not fill with the new listing");
        const QImage frame = view->grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());
        next = next == 2 ? 3 : 2;
    }
    station.window->closeTab(ApplicationWindowTestAccess::tabWidget(*station.window)->indexOf(tab));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_SetListingIdOnFullView)->Unit(benchmark::kMillisecond)->Iterations(40);

}

int main(int argc, char **argv)
{
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    return WorkstationBench::runBenchmarks(argc, argv, g_station);
}
