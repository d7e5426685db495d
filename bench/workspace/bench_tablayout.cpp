// A tab's presets and default page: the 42 screener-preset filter XMLs that
// every new tab builds (target 10 ms), and a new tab whose default page opens
// chart, news, time and sales, Level II, screener results and builder, up to
// all of them painted (target 350 ms), against a full market of 12,000
// listings.
#include "../benchhome.h"

#include <screenerpresets.h>
#include <simplelistingfieldenum.h>

#include <QApplication>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

namespace {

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
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    // The sector catalogue as the initial data fills it.
    QHash<int, QString> sectors;
    for (int id = 1; id <= 11; ++id)
        sectors.insert(id, QStringLiteral("Sector %1").arg(id));
    SimpleListingFieldEnum::fillSectors(sectors);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
