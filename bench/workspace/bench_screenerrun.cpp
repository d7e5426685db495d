// A screener run in a tab over the full market of 12,000 listings, with a
// filter that accepts about one listing in ten: from the call to the result
// window filled and laid out (target 150 ms), and the walk over today's
// listings under the result's lock on its own.
#include "workstationbench.h"
#include "../../tests/workspace/centralwidgettestaccess.h"
#include "../../tests/mainwindow/windowtestaccess.h"

#include <applicationwindow.h>
#include <centralwidget.h>
#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <filterresultwidgetmodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <marketstore.h>
#include <messagepresenter.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using F = SimpleListingFieldEnum;


// Installed before the window is made and removed after it has gone.
struct CompilerInstalled
{
    CompilerInstalled() { FilterCondition::setCompiler(&compiler); }
    ~CompilerInstalled() { FilterCondition::setCompiler(nullptr); }
    FilterCompiler compiler;
};

struct Workstation : CompilerInstalled, WorkstationBench::Workstation
{
    Workstation() : WorkstationBench::Workstation(true) {}
    // A filter on the last price that accepts about `share` of the listings.
    QString filterAccepting(double share) const
    {
        ListingDatastore *store = provider->listingDatastore();
        QVector<float> prices;
        for (const ListingId &id : store->listingIds(ListingDatastore::Today))
            prices << store->getValue(id, F::eLast).toFloat();
        std::sort(prices.begin(), prices.end());
        const float threshold = prices.at(int(prices.size() * (1.0 - share)));
        FilterList list = getFilterListFromString_v0(QStringLiteral("(Last > %1)").arg(double(threshold), 0, 'f', 4));
        list.markets = {F::NYSE, F::NASDAQ, F::AMEX, F::OTCBB, F::PINKSHEETS, F::BATS};
        const QList<int> sectors = F::getSectorIDs();
        list.sectors = QSet<int>(sectors.cbegin(), sectors.cend());
        for (int type = 0; type <= 28; ++type)
            list.stocks.insert(type);
        return getXMLFromFilterList(list);
    }
};

Workstation *g_station = nullptr;

CentralWidget *freshTab()
{
    ApplicationWindow *window = g_station->window.get();
    window->addNewTab();
    auto *tab = qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*window)->currentWidget());
    // The market clock is not measured: every listing counts as today's.
    CentralWidgetTestAccess::filterResultModel(*tab)->setIgnoreTimecheck(true);
    QCoreApplication::processEvents();
    return tab;
}

void closeTab(CentralWidget *tab)
{
    ApplicationWindow *window = g_station->window.get();
    window->closeTab(ApplicationWindowTestAccess::tabWidget(*window)->indexOf(tab));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// runFilter on a tab without a result window: compile, walk, open the
// window, and one turn of the event loop to lay out its rows.
void BM_RunFilterToFilledWindow(benchmark::State &state)
{
    const QString xml = g_station->filterAccepting(0.10);
    int accepted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CentralWidget *tab = freshTab();
        state.ResumeTiming();
        QMetaObject::invokeMethod(tab, "runFilter", Q_ARG(QString, QStringLiteral("Top tenth")),
                                  Q_ARG(QString, xml));
        QCoreApplication::processEvents();
        state.PauseTiming();
        accepted = CentralWidgetTestAccess::filterResultModel(*tab)->rowCount();
        if (!CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("filterresult")))
            state.SkipWithError("no result window");
        closeTab(tab);
        state.ResumeTiming();
    }
    state.counters["accepted"] = accepted;
    state.counters["listings"] = g_station->provider->listingDatastore()->listingIds(ListingDatastore::Today).size();
}
BENCHMARK(BM_RunFilterToFilledWindow)->Unit(benchmark::kMillisecond)->Iterations(15);

// The same run with the result window open: the window is only raised.
void BM_ReRunFilterWindowOpen(benchmark::State &state)
{
    const QString xml = g_station->filterAccepting(0.10);
    CentralWidget *tab = freshTab();
    QMetaObject::invokeMethod(tab, "runFilter", Q_ARG(QString, QStringLiteral("Top tenth")), Q_ARG(QString, xml));
    QCoreApplication::processEvents();
    for (auto _ : state) {
        QMetaObject::invokeMethod(tab, "runFilter", Q_ARG(QString, QStringLiteral("Top tenth")),
                                  Q_ARG(QString, xml));
        QCoreApplication::processEvents();
    }
    state.counters["accepted"] = CentralWidgetTestAccess::filterResultModel(*tab)->rowCount();
    closeTab(tab);
}
BENCHMARK(BM_ReRunFilterWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(15);

// The walk alone, as the tab does it: every listing of today's table, its
// symbol read under its own read lock, offered under the result's lock.
void BM_RunFilterWalk(benchmark::State &state)
{
    const QString xml = g_station->filterAccepting(0.10);
    ListingDatastore *store = g_station->provider->listingDatastore();
    FilterResultWidgetModel model(store);
    model.setIgnoreTimecheck(true);
    for (auto _ : state) {
        state.PauseTiming();
        model.clearLiveDataModel();
        if (!model.setFilterCondition(xml, nullptr))
            state.SkipWithError("filter refused");
        state.ResumeTiming();
        model.tryLock(-1);
        for (auto it = store->begin(ListingDatastore::Today); it != store->end(ListingDatastore::Today); ++it) {
            QString symbol;
            {
                StoreReadLocker locker(it->getLock());
                symbol = it->getSimpleField(F::eSymbol).toString();
            }
            model.addListing(symbol);
        }
        model.unlock();
    }
    state.counters["accepted"] = model.rowCount();
    model.removeFilter();
}
BENCHMARK(BM_RunFilterWalk)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    return WorkstationBench::runBenchmarks(argc, argv, g_station);
}
