// A tab's presets and default page against a full market of 12,000
// listings: the 42 screener-preset filter XMLs that every new tab builds
// (target 10 ms), and a new tab whose default page opens chart, news, time
// and sales, Level II, screener results and builder, up to all of them
// painted (target 350 ms).
#include "workstationbench.h"
#include "../../tests/workspace/centralwidgettestaccess.h"
#include "../../tests/mainwindow/windowtestaccess.h"

#include <applicationwindow.h>
#include <centralwidget.h>
#include <defaultpage.h>
#include <filtercompiler.h>
#include <filtercondition.h>
#include <marketdataprovider.h>
#include <marketstore.h>
#include <messagepresenter.h>
#include <screenerpresets.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {


// One window over a store holding the whole synthetic market.
// Sectors and types known: the presets are built from them.
struct Workstation : WorkstationBench::Workstation
{
    Workstation() : WorkstationBench::Workstation(true) {}
};

Workstation *g_station = nullptr;

// The default page of the benchmark: six kinds on, in their usual places.
void writeDefaultPage()
{
    Utilities::checkSaveLocation();
    QSettings page(Utilities::getSaveLocation() + QDir::separator() + DefaultPage::FILE_NAME, QSettings::IniFormat);
    DefaultPage::writeDefaults(page);
    const struct { const char *kind; int x, y, width, height; } kinds[] = {
        {"chart", 0, 0, 1270, 420},       {"news", 720, 424, 550, 295},     {"timesale", 547, 424, 170, 295},
        {"booksummary", 184, 424, 360, 295}, {"filterresult", 90, 10, 860, 460}, {"filterbuilder", 0, 0, 960, 570}};
    for (const auto &k : kinds) {
        const QString group = QString::fromLatin1(k.kind);
        page.setValue(group + QStringLiteral("/default"), true);
        page.setValue(group + QStringLiteral("/posX"), k.x);
        page.setValue(group + QStringLiteral("/posY"), k.y);
        page.setValue(group + QStringLiteral("/width"), k.width);
        page.setValue(group + QStringLiteral("/height"), k.height);
    }
}

void BM_NewTabWithDefaultPageToAllPainted(benchmark::State &state)
{
    using namespace WorkspaceConstants;
    ApplicationWindow *window = g_station->window.get();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*window);
    for (auto _ : state) {
        window->addNewTab();
        auto *tab = qobject_cast<CentralWidget *>(tabs->currentWidget());
        QCoreApplication::processEvents();
        // Renders the tab's scene now, with every sub-window in it.
        auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
        const QImage frame = view ? view->grabFramebuffer() : QImage();
        state.PauseTiming();
        for (const QString &kind : {CHART_WIDGET, NEWS_WIDGET, TIME_SALE_WIDGET, BOOK_SUMMARY_WIDGET,
                                    FILTER_RESULT_WIDGET, FILTER_BUILDER_WIDGET}) {
            if (!CentralWidgetTestAccess::mdiAreaItem(*tab)
                || !CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(kind))
                state.SkipWithError(qPrintable(QStringLiteral("no ") + kind));
        }
        if (frame.isNull())
            state.SkipWithError("no frame");
        window->closeTab(tabs->indexOf(tab));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NewTabWithDefaultPageToAllPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

QList<int> allStockTypes()
{
    QList<int> types;
    for (int type = 0; type <= 28; ++type)
        types << type;
    return types;
}

void BM_PresetXmls(benchmark::State &state)
{
    const QList<int> sectors = SimpleListingFieldEnum::getSectorIDs();
    const QList<int> stockTypes = allStockTypes();
    int entries = 0;
    for (auto _ : state) {
        const QList<ScreenerPresets::Group> groups = ScreenerPresets::build(sectors, stockTypes);
        entries = 0;
        for (const ScreenerPresets::Group &group : groups)
            entries += group.entries.size();
        benchmark::DoNotOptimize(groups.constFirst().entries.constFirst().xml.size());
    }
    if (entries != 42)
        state.SkipWithError("not 42 presets");
}
BENCHMARK(BM_PresetXmls)->Unit(benchmark::kMillisecond)->Iterations(200);

}

int main(int argc, char **argv)
{
    WorkstationBench::Environment environment;
    QApplication app(argc, argv);
    WorkstationBench::setUpApplication();
    FilterCompiler compiler;
    FilterCondition::setCompiler(&compiler);
    writeDefaultPage();
    benchmark::Initialize(&argc, argv);
    {
        // The store's sectors are in the catalogue once the initial data is.
        Workstation station;
        g_station = &station;
        benchmark::RunSpecifiedBenchmarks();
        g_station = nullptr;
    }
    return 0;
}
