// Cost of one repaint of a full chart: a 1920 x 1080 stack of the price pane
// (4,500 bars, a moving average and Bollinger bands), the volume pane and an
// RSI pane, both passes painted into a raster image, once per paint method.
// Every bar is in view, the worst case of a zoomed-out chart.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "chartstack.h"

#include <QGuiApplication>
#include <QImage>

using namespace ChartFixtures;

namespace {

constexpr int kBars = 4500;
const QSize kSize(1920, 1080);

BarSeries bars()
{
    // Five-minute bars with pre-market and after hours: 192 a day.
    QVector<QDate> days;
    for (QDate d(2024, 2, 1); days.size() * 192 < kBars; d = d.addDays(1)) {
        if (d.dayOfWeek() <= 5)
            days << d;
    }
    BarSeries series = walk(days, 5 * 60000, QTime(4, 0), QTime(20, 0));
    for (std::vector<float> *stream : {&series.open, &series.close, &series.low, &series.high, &series.volume})
        stream->resize(kBars);
    series.times.resize(kBars);
    return series;
}

void BM_PaintStack(benchmark::State &state)
{
    ChartStack stack(bars(), 5 * 60000);
    stack.priceRenderer.setPaintMethod(int(state.range(0)));
    for (ChartSpace *pane : stack.panes())
        pane->setFlags(ChartSpace::ExtendedHours);
    stack.layout(kSize, 0, kBars);
    QImage image(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        stack.paint(&painter, kSize);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    static const char *names[] = {"candles", "close line", "OHLC bars"};
    state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BM_PaintStack)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
