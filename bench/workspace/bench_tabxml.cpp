// One tab's element of the application-state document, for a tab of six
// sub-windows (chart, news, time and sales, Level II, basics, calendar) on a
// listing of the synthetic market: writing it (the window writes every tab
// after each committed drag) and rebuilding a new tab from it until every
// sub-window exists. The window's figures are for ten such tabs (15 ms to
// save, 1 s to load), so a tab has a tenth of each: 1.5 ms and 100 ms.
#include "workstationbench.h"
#include "../../tests/workspace/centralwidgettestaccess.h"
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
#include <QDomDocument>
#include <QDomElement>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {


using WorkstationBench::Workstation;

Workstation *g_station = nullptr;

CentralWidget *openTab()
{
    ApplicationWindow *window = g_station->window.get();
    const SyntheticMarket::Listing &listing = g_station->market.listing(0);
    auto *tab = new CentralWidget(g_station->provider.get(), ListingId(listing.id), 90, window, true, listing.symbol,
                                  QStringLiteral("unlinked"));
    ApplicationWindowTestAccess::tabWidget(*window)->addTab(tab, listing.symbol);
    ApplicationWindowTestAccess::tabWidget(*window)->setCurrentWidget(tab);
    QCoreApplication::processEvents();
    return tab;
}

void closeTab(CentralWidget *tab)
{
    ApplicationWindow *window = g_station->window.get();
    window->closeTab(ApplicationWindowTestAccess::tabWidget(*window)->indexOf(tab));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The stored element of a tab of six sub-windows, as text.
QString storedTab()
{
    CentralWidget *tab = openTab();
    tab->addCharts(true, 0, 0, 670, 400, 0, 0, 1);
    tab->addLiveNews(true, 680, 0, 320, 300);
    tab->addTimeSale(true, 1010, 0, 190, 400);
    tab->addBookSummary(true, 0, 410, 600, 300);
    tab->addBasics(true, 610, 310, 190, 245);
    tab->addCalendar(true, 810, 410, 500, 400);
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("centralWidget"));
    document.appendChild(element);
    tab->saveToNode(document, element);
    closeTab(tab);
    return document.toString();
}

void BM_TabSaved(benchmark::State &state)
{
    CentralWidget *tab = openTab();
    QDomDocument stored;
    stored.setContent(storedTab());
    QDomElement element = stored.documentElement();
    tab->restoreFromNode(element);
    for (auto _ : state) {
        QDomDocument document;
        QDomElement root = document.createElement(QStringLiteral("rightPart"));
        document.appendChild(root);
        QDomElement tabElement = document.createElement(QStringLiteral("centralWidget"));
        root.appendChild(tabElement);
        tab->saveToNode(document, tabElement);
        benchmark::DoNotOptimize(tabElement.childNodes().count());
    }
    if (stored.documentElement().childNodes().count() != 6)
        state.SkipWithError("the tab did not hold six sub-windows");
    closeTab(tab);
}
BENCHMARK(BM_TabSaved)->Unit(benchmark::kMicrosecond);

void BM_TabRestored(benchmark::State &state)
{
    QDomDocument stored;
    stored.setContent(storedTab());
    for (auto _ : state) {
        state.PauseTiming();
        CentralWidget *tab = openTab();
        QDomElement element = stored.documentElement();
        state.ResumeTiming();

        tab->restoreFromNode(element);

        state.PauseTiming();
        if (CentralWidgetTestAccess::mdiAreaItem(*tab)
                ->findChild<QQuickItem *>(QStringLiteral("mdiArea"))
                ->childItems()
                .size()
            < 6)
            state.SkipWithError("not every sub-window came back");
        closeTab(tab);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TabRestored)->Unit(benchmark::kMillisecond)->Iterations(20);

}

int main(int argc, char **argv)
{
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    return WorkstationBench::runBenchmarks(argc, argv, g_station);
}
