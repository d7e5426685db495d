// The sub-windows of one tab on a listing of the synthetic market (the one
// the peers serve): chart (with a day of minute bars), news, time and sales,
// Level II, basics and calendar opened by their creators, sized, and the
// tab's view rendered once. Target: 300 ms.
#include "workstationbench.h"

#include <applicationwindow.h>
#include <centralwidget.h>
#include <chartwidget.h>
#include <historicalpricedata.h>
#include <marketdataprovider.h>
#include <marketstore.h>
#include <messagepresenter.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QTabWidget>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>

#include "../../tests/charts/chartwidgettestaccess.h"
#include "../../tests/workspace/centralwidgettestaccess.h"
#include "../../tests/mainwindow/windowtestaccess.h"

namespace {


using WorkstationBench::Workstation;

// The benchmark dereferences this without a check, so it must point to a live workstation before
// any benchmark runs.
Workstation *g_station = nullptr;

// Today's regular session in minute bars, a seeded random walk.
HistoricalPriceData sessionBars(float start)
{
    HistoricalPriceData data;
    const QTimeZone newYork(QByteArrayLiteral("America/New_York"));
    const qint64 open = QDateTime(QDate::currentDate(), QTime(9, 30), newYork).toMSecsSinceEpoch();
    // The fixed seed gives the same walk on every run for the same starting price.
    quint32 state = 12345;
    float price = start;
    // 390 minutes cover 9:30 to 16:00, the last bar starting at 15:59.
    for (int minute = 0; minute < 390; ++minute) {
        // Relies on unsigned arithmetic wrapping at 32 bits.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits become a fraction from 0 up to but not including 1. At a price of 100
        // the step lies between -0.196 and 0.204, a slight upward drift.
        const float step = (float(state >> 8) / float(1u << 24) - 0.49f) * 0.004f * price;
        const float close = price + step;
        data.time.append(open + qint64(minute) * 60000);
        data.open.append(price);
        data.close.append(close);
        // High and low reach 0.1% of the opening price beyond the bar's body, so they always
        // enclose it.
        data.high.append(std::max(price, close) + 0.001f * price);
        data.low.append(std::min(price, close) - 0.001f * price);
        data.volume.append(1000 + float(state % 5000));
        // Each bar opens where the one before closed.
        price = close;
    }
    return data;
}

void BM_SixSubWindowsOpenedAndPainted(benchmark::State &state)
{
    ApplicationWindow *window = g_station->window.get();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*window);
    const SyntheticMarket::Listing &listing = g_station->market.listing(0);
    const HistoricalPriceData bars = sessionBars(g_station->market.quote(0).last);
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration gets a new tab, made current and settled while the clock is stopped, so
        // only the sub-windows are timed.
        auto *tab = new CentralWidget(g_station->provider.get(), ListingId(listing.id), 90, window, true,
                                      listing.symbol, QStringLiteral("unlinked"));
        tabs->addTab(tab, listing.symbol);
        tabs->setCurrentWidget(tab);
        auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
        QCoreApplication::processEvents();
        state.ResumeTiming();

        tab->addCharts(true, 0, 0, 670, 400, 0, 0, 1);
        // The bars go straight into the chart, so no wait for a history reply is measured.
        // SkipWithError does not leave the loop body: the other windows still open and the tab is
        // still closed.
        if (ChartWidget *chart = CentralWidgetTestAccess::chart(*tab))
            ChartWidgetTestAccess::deliver(*chart, bars, 0, MarketDataRequest::NoError);
        else
            state.SkipWithError("no chart");
        tab->addLiveNews(true, 680, 0, 320, 300);
        tab->addTimeSale(true, 1010, 0, 190, 400);
        tab->addBookSummary(true, 0, 410, 600, 300);
        tab->addBasics(true, 610, 310, 190, 245);
        tab->addCalendar(true, 810, 410, 500, 400);
        // One frame of the whole area, as the screen would show it.
        const QImage frame = view->grabFramebuffer();
        // constBits reads the pixels without the deep copy that bits could trigger.
        benchmark::DoNotOptimize(frame.constBits());

        state.PauseTiming();
        window->closeTab(tabs->indexOf(tab));
        // processEvents alone does not destroy objects queued by deleteLater when no event loop is
        // running, so deferred deletes are sent explicitly. Otherwise they could pile up across
        // the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SixSubWindowsOpenedAndPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

}

int main(int argc, char **argv)
{
    // Declared before the application object, so it is set up first and destroyed last.
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    return WorkstationBench::runBenchmarks(argc, argv, g_station);
}
