// The application state of ten tabs of six sub-windows each (the Full View's
// five and a calendar) over the full synthetic market: one save, written
// atomically, as after every committed drag (target 15 ms), and a start's
// second stage restoring it until every sub-window exists (target 1 s).
#include "workstationbench.h"
#include "../../tests/mainwindow/windowtestaccess.h"

#include <applicationwindow.h>
#include <centralwidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <marketstore.h>
#include <messagepresenter.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int TABS = 10;
constexpr int SUB_WINDOWS = 6;


int subWindowCount(const ApplicationWindow &window)
{
    int count = 0;
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(window))
        count += tab->getOpenedWidgetsCount();
    return count;
}

struct Workstation
{
    Workstation()
    {
        engine = std::make_unique<QQmlEngine>();
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        MarketStore::storeMarket(*provider->listingDatastore(), market);
    }
    ~Workstation() { closeWindow(); }

    void openWindow()
    {
        window = std::make_unique<ApplicationWindow>(provider.get(), engine.get());
        window->resize(1400, 850);
    }
    void closeWindow()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The saved layout: ten tabs, each on a listing of its own, in Full View
    // with a calendar beside.
    bool buildLayout()
    {
        QDir(QFileInfo(stateFile()).absolutePath()).mkpath(QStringLiteral("."));
        QFile::remove(stateFile());
        openWindow();
        window->loadApp();
        window->show();
        QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*window);
        // The first start's tab becomes the first of the ten.
        for (int index = 0; index < TABS; ++index) {
            if (index > 0)
                window->addNewTab();
            auto *tab = qobject_cast<CentralWidget *>(tabs->currentWidget());
            tab->tabCloseComponents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            const QString symbol = market.listing(index * 7).symbol;
            window->onListingSelected(provider->listingDatastore()->getListingId(symbol, false), symbol);
            tab->addCalendar(false, 40, 40, 500, 300);
        }
        QCoreApplication::processEvents();
        window->saveStateSlot();
        return subWindowCount(*window) == TABS * SUB_WINDOWS;
    }

    QString stateFile() const { return window ? window->stateFilePath() : m_stateFile; }

    SyntheticMarket market;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<MarketDataProvider> provider;
    std::unique_ptr<ApplicationWindow> window;
    QString m_stateFile;
};

Workstation *g_station = nullptr;

void BM_SaveApplicationState(benchmark::State &state)
{
    ApplicationWindow *window = g_station->window.get();
    for (auto _ : state)
        window->saveStateSlot();
    state.counters["tabs"] = ApplicationWindowTestAccess::centralWidgets(*window).size();
    state.counters["subWindows"] = subWindowCount(*window);
    state.counters["bytes"] = QFileInfo(window->stateFilePath()).size();
}
BENCHMARK(BM_SaveApplicationState)->Unit(benchmark::kMillisecond)->Iterations(50);

// The window is built outside the timing; its second stage (the named
// components, already compiled by the shared engine, and the restore) and
// the events until the last sub-window exists are timed.
void BM_LoadApplicationState(benchmark::State &state)
{
    const QByteArray saved = [] {
        QFile file(g_station->stateFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString path = g_station->stateFile();
    g_station->closeWindow();
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(saved);
        }
        g_station->openWindow();
        state.ResumeTiming();
        g_station->window->loadApp();
        while (subWindowCount(*g_station->window) < TABS * SUB_WINDOWS)
            QCoreApplication::processEvents();
        state.PauseTiming();
        state.counters["subWindows"] = subWindowCount(*g_station->window);
        g_station->closeWindow();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadApplicationState)->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char **argv)
{
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    benchmark::Initialize(&argc, argv);
    {
        Workstation station;
        g_station = &station;
        if (!station.buildLayout()) {
            fprintf(stderr, "the layout did not reach %d sub-windows\n", TABS * SUB_WINDOWS);
            return 1;
        }
        station.m_stateFile = station.window->stateFilePath();
        benchmark::RunSpecifiedBenchmarks();
        g_station = nullptr;
    }
    return 0;
}
