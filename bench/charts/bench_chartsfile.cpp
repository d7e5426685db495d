// The charts file at a heavy user's size: 300 symbols with 3,000 drawings and
// 900 indicators. A save follows every change, also the steps of a drag; on
// the GUI thread it copies the state, and the writer's thread builds the text
// and writes it (BM_Save measures the GUI thread's part, BM_SaveEveryChart a
// whole save on the calling thread). Loading runs once at start-up, before
// the main window shows.
#include <benchmark/benchmark.h>

#include "../benchhome.h"

#include <chartcontroller.h>
#include <chartextensiondata.h>
#include <peruserfile.h>
#include <profile.h>
#include <tidatastorage.h>
#include <utilities.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

constexpr int kSymbols = 300;
constexpr int kDrawingsPerSymbol = 10;
constexpr int kIndicatorsPerSymbol = 3;

ChartExtensionDataPtr drawing(int n)
{
    static const QByteArray classes[] = {"ChartLineExtension", "ChartRectangleExtension", "ChartTextExtension",
                                         "ChartChannelExtension"};
    ChartExtensionDataPtr d(new ChartExtensionData);
    d->m_class = classes[n % 4];
    d->setChartSpaceIndex(n % 3);
    const qint64 time = 1718000000000LL + n * 300000LL;
    QHash<QString, QVariant> values;
    values.insert(QStringLiteral("ChartExtension::color"), QColor::fromRgb(QRgb(0x102030 * (n % 7 + 1))));
    values.insert(QStringLiteral("ChartExtension::selectionState"), 1);
    values.insert(QStringLiteral("ChartExtension::layer"), 1);
    // Points as their stored text, "time|price".
    values.insert(QStringLiteral("ChartLineExtension::startPoint"), QStringLiteral("%1|%2").arg(time).arg(123.457));
    values.insert(QStringLiteral("ChartLineExtension::endPoint"),
                  QStringLiteral("%1|%2").arg(time + 3600000).arg(131.25));
    if (n % 4 == 2)
        values.insert(QStringLiteral("ChartTextExtension::text"), QStringLiteral("Gap fill target"));
    if (n % 4 == 3)
        values.insert(QStringLiteral("ChartChannelExtension::stage"), QVariant::fromValue<signed char>(1));
    d->set(values);
    return d;
}

TIDataStoragePtr indicator(int n)
{
    TIDataStoragePtr r(new TIDataStorage);
    r->setType(TI::Type(n % 16));
    r->setName(QStringLiteral("%1(%2)").arg(QLatin1String(TI_TYPE_TO_STR[n % 16])).arg(10 + n % 40));
    r->setActive(true);
    r->setParam0(10 + n % 40);
    r->setParam1(2);
    r->setColor(0, QColor::fromRgb(QRgb(0x775511 * (n % 14 + 1)) & 0xffffff));
    if (n % 16 == TI::ICH) {
        for (int i = 1; i < 5; ++i)
            r->setColor(i, QColor(Qt::red));
    }
    return r;
}

// Fills the user's charts file once.
void writeHeavyFile()
{
    ChartController controller;
    int drawings = 0;
    int indicators = 0;
    for (int s = 0; s < kSymbols; ++s) {
        const QString symbol = QStringLiteral("SYM%1").arg(s);
        for (int i = 0; i < kIndicatorsPerSymbol; ++i)
            controller.addIndicator(symbol, indicator(indicators++));
        for (int i = 0; i < kDrawingsPerSymbol; ++i)
            controller.addExtension(symbol, drawing(drawings++));
    }
    controller.saveAll(false);
}

void BM_Save(benchmark::State &state)
{
    ChartController controller;
    QCoreApplication::processEvents(); // the save that loading queues
    const ChartExtensionDataPtr dragged = controller.getExtensions(QStringLiteral("SYM7")).constFirst();
    int step = 0;
    int saves = 0;
    for (auto _ : state) {
        // One drag step: the drawing changes and its save runs at once, not
        // when the save interval's timer would let it.
        dragged->set(QStringLiteral("ChartExtension::layer"), ++step & 1);
        const bool asked = controller.isSavePending();
        QCoreApplication::sendPostedEvents(&controller, QEvent::MetaCall);
        controller.runHeldSave();
        saves += asked && !controller.isSavePending() ? 1 : 0;
    }
    controller.waitForWrites();
    // 1 when every iteration saved.
    state.counters["saves/iteration"] = double(saves) / double(state.iterations());
    state.counters["file_kB"] = double(QFileInfo(Utilities::getSaveLocation() + QLatin1Char('/') + kChartFilename).size()) / 1024;
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// The same save when the text of every chart is built anew, as the first
// save after start-up does.
void BM_SaveEveryChart(benchmark::State &state)
{
    ChartController controller;
    QCoreApplication::processEvents();
    for (auto _ : state) {
        controller.forgetWrittenText();
        controller.saveAll(false);
    }
}
BENCHMARK(BM_SaveEveryChart)->Unit(benchmark::kMillisecond);

// The atomic write alone (temporary file, flush to disk, rename), of a file
// of the same size: the part of a save that waits on the disk.
void BM_AtomicWrite(benchmark::State &state)
{
    const QString path = Utilities::getSaveLocation() + QLatin1Char('/') + kChartFilename;
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    for (auto _ : state)
        PerUserFile::write(path, bytes);
}
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMillisecond);

void BM_LoadAll(benchmark::State &state)
{
    for (auto _ : state) {
        auto controller = std::make_unique<ChartController>();
        benchmark::DoNotOptimize(controller.get());
        state.PauseTiming();
        controller.reset(); // runs the save that loading queued
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    Profile::instance()->setEmail(QStringLiteral("bench.user@example.com"));
    writeHeavyFile();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
