// The workspace tab against a full market of 12,000 listings: a new tab up
// to its first sub-window, and one step of a window resize with the tab
// header sized again. Targets: 150 ms and 16 ms.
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
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {


// One window over a store holding the whole synthetic market.
using WorkstationBench::Workstation;

Workstation *g_station = nullptr;

void BM_AddNewTabToFirstFrame(benchmark::State &state)
{
    ApplicationWindow *window = g_station->window.get();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*window);
    for (auto _ : state) {
        window->addNewTab();
        auto *tab = qobject_cast<CentralWidget *>(tabs->currentWidget());
        QVariant frame;
        QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget",
            Q_RETURN_ARG(QVariant, frame), Q_ARG(QVariant, QStringLiteral("timesale")),
            Q_ARG(QVariant, QStringLiteral("TimeSaleWidget.qml")), Q_ARG(QVariant, 0), Q_ARG(QVariant, 0),
            Q_ARG(QVariant, 190), Q_ARG(QVariant, 400));
        // The frame is on screen once the event loop has had its turn.
        QCoreApplication::processEvents();
        if (!frame.value<QObject *>())
            state.SkipWithError("no frame");
        state.PauseTiming();
        window->closeTab(tabs->indexOf(tab));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddNewTabToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_WindowResizeStep(benchmark::State &state)
{
    ApplicationWindow *window = g_station->window.get();
    int width = 1400;
    int step = -8;
    for (auto _ : state) {
        // Sweeps the header through its wide, medium and narrow widths.
        width += step;
        if (width <= 900 || width >= 1400)
            step = -step;
        window->resize(width, 850);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_WindowResizeStep)->Unit(benchmark::kMillisecond)->Iterations(200);

}

int main(int argc, char **argv)
{
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    return WorkstationBench::runBenchmarks(argc, argv, g_station);
}
