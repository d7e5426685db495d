// A symbol change in a red tab with four red followers, each showing the
// Full View (chart, basics, Level II, time and sales, news), over the whole
// synthetic market of 12,000 listings: the announcing tab's switch, the four
// tabs following, the tab texts, the replies of the local quote proxy
// (history, company profile, key statistics) and what the five tabs' views
// do with them, and one frame of the current tab. The same five tabs opened
// for their colour from another view (openView). Targets in
// bench/targets.tsv.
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

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QMenu>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QTabWidget>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {


constexpr int kLinkedTabs = 5;

struct Workstation : WorkstationBench::Workstation
{
    WorkstationBench::LocalQuoteProxy peers{market};

    Workstation()
    {
        // Five red tabs on the first listing, each with the Full View.
        QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*window);
        for (int i = 0; i < kLinkedTabs; ++i) {
            window->addNewTab();
            auto *tab = qobject_cast<CentralWidget *>(tabs->currentWidget());
            for (QAction *action : CentralWidgetTestAccess::form(*tab).mainwindowLinkButton->menu()->actions()) {
                if (action->objectName() == QLatin1String("red"))
                    action->trigger();
            }
            linked.append(tab);
        }
        linked.first()->setListingId(ListingId(market.listing(0).id));
        for (CentralWidget *tab : qAsConst(linked)) {
            tabs->setCurrentWidget(tab);
            tab->addFullMontageView(true);
            QCoreApplication::processEvents();
        }
        tabs->setCurrentWidget(linked.first());
        waitFor([this] { return allHoldTheListing(); }, 30000);
    }
    // Every red tab's views hold its listing whole.
    bool allHoldTheListing() const
    {
        return std::all_of(linked.cbegin(), linked.cend(),
                           [](CentralWidget *tab) { return WorkstationBench::viewsHoldTheListing(*tab); });
    }
    QList<CentralWidget *> linked;
};

Workstation *g_station = nullptr;

void BM_LinkedSymbolChangeWithFourFollowers(benchmark::State &state)
{
    CentralWidget *announcer = g_station->linked.first();
    auto *view = announcer->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    int next = 1;
    for (auto _ : state) {
        const ListingId listing(g_station->market.listing(next).id);
        next = next % 200 + 1;
        announcer->setListingId(listing);
        // The replies and what the views do with them, then the frame the
        // user sees.
        if (!waitFor([] { return g_station->allHoldTheListing(); }, 30000))
            state.SkipWithError("the red tabs' views did not fill");
        const QImage frame = view->grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());

        state.PauseTiming();
        for (CentralWidget *tab : qAsConst(g_station->linked)) {
            if (tab->getListingId() != listing)
                state.SkipWithError("a red tab did not follow");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkedSymbolChangeWithFourFollowers)->Unit(benchmark::kMillisecond)->Iterations(30);

// A symbol opened for the red colour from another view (a watchlist's
// "open in linked tabs"): every red tab on the listing and renamed, its
// prediction-levels view told, the state written once.
void BM_OpenViewOverFourRedTabs(benchmark::State &state)
{
    ApplicationWindow *window = g_station->window.get();
    CentralWidget *current = g_station->linked.first();
    ApplicationWindowTestAccess::tabWidget(*window)->setCurrentWidget(current);
    auto *view = current->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    int next = 1;
    for (auto _ : state) {
        const QString symbol = g_station->market.listing(next).symbol;
        const ListingId listing(g_station->market.listing(next).id);
        next = next % 200 + 1;
        window->openView(symbol, QStringLiteral("red"));
        if (!waitFor([] { return g_station->allHoldTheListing(); }, 30000))
            state.SkipWithError("the red tabs' views did not fill");
        const QImage frame = view->grabFramebuffer();
        benchmark::DoNotOptimize(frame.constBits());

        state.PauseTiming();
        for (CentralWidget *tab : qAsConst(g_station->linked)) {
            if (tab->getListingId() != listing || tab->getTabTitle() != symbol)
                state.SkipWithError("a red tab was not switched and renamed");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenViewOverFourRedTabs)->Unit(benchmark::kMillisecond)->Iterations(30);

}

int main(int argc, char **argv)
{
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    return WorkstationBench::runBenchmarks(argc, argv, g_station);
}
