// The chart's mouse tools at a 1920 x 1080 raster on 4,500 bars with three
// indicator panes: one step of a pane border drag (the splitter's move, the
// layout and the repaint), one mouse move through the whole filter chain of
// the manager's tools and 200 installed drawings; and, with 200 trend lines
// on the chart and a charts file of 300 symbols, one step of dragging a
// trend line (its move, the repaint and the queued save of the file, with
// the 99th percentile), a pan step and a wheel zoom through the cursor tool
// with the repaint, and the press that selects one line among the 200.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "barwalk.h"
#include "benchchart.h"

#include <chartcontroller.h>
#include <chartextension.h>
#include <chartextensionmenuinfo.h>
#include <chartlineextension.h>
#include <chartlineextensioninfo.h>
#include <charttextextensioneditor.h>
#include <objectfactory.h>
#include <profile.h>
#include <timeline.h>
#include <transforminfo.h>
#include <chartspace.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <listingdatastore.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <tidatamodel.h>
#include <utilities.h>

#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWheelEvent>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "../../tests/charts/chartwidgettestaccess.h"

namespace {

using BenchChart::Dispatcher;
using BenchChart::PaintableChart;

const QSize kSize(1920, 1080);

// A segment that does what a selected drawing does with each mouse event:
// hides the menu and hit-tests the cursor.
class BenchSegment : public ChartExtension
{
    Q_OBJECT
public:
    explicit BenchSegment(QObject *parent = nullptr)
        : ChartExtension(parent)
    {
    }
    void swap(ChartExtension *) override {}
    void paint(QPainter *painter, const TransformInfo &) override { painter->drawLine(a, b); }
    // Projects the cursor onto the line through a and b, clamps the result to the segment and
    // accepts a distance under 3 pixels. From (10, 100) to (40, 400), the cursor (25, 250) gives t
    // = 45450 / 90900 = 0.5, the point (25, 250) and distance 0. When a and b coincide, t is 0 and
    // the distance is taken to a, which avoids dividing by zero.
    bool isUnderCursor(int x, int y) override
    {
        const QPointF d = b - a;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        const double t = len2 > 0 ? ((x - a.x()) * d.x() + (y - a.y()) * d.y()) / len2 : 0;
        const QPointF p = a + d * std::clamp(t, 0.0, 1.0);
        return std::hypot(p.x() - x, p.y() - y) < 3;
    }
    // The two ends may come in either order, so the smaller x is looked up here and the larger one
    // in getMaxX().
    float getMinX() override { return float(std::min(a.x(), b.x())); }
    float getMaxX() override { return float(std::max(a.x(), b.x())); }
    // Returns false on both paths, so the event goes on to the next filter and finally to the
    // chart. Returning true would end the chain at the first segment, and the benchmark would no
    // longer measure all 200.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseMove)
            return false;
        hideExtensionMenu();
        const QPointF p = static_cast<QMouseEvent *>(event)->localPos();
        // The hit test's result isn't used otherwise, so DoNotOptimize keeps the compiler from
        // dropping the work.
        benchmark::DoNotOptimize(isUnderCursor(int(p.x()), int(p.y())));
        return false;
    }
    // Both ends are in the chart's pixel coordinates, the same ones the mouse events carry, so the
    // hit test needs no transform.
    QPointF a;
    QPointF b;
};

// 4,500 five-minute bars with RSI, MACD and momentum, each in a pane of its own.
struct Setup
{
    // The member order matters because destruction runs backwards: the model and the tools go
    // before the chart they are attached to, and the chart goes before the controller and the
    // dispatcher it was given. The context also needs the engine constructed first, as its
    // initializer calls rootContext().
    Dispatcher dispatcher;
    ChartController controller;
    PaintableChart chart;
    TIDataModel model;
    ChartToolManager tools;
    QQmlEngine engine;
    QQmlContext context{engine.rootContext()};
    ChartExtensionMenuInfo menu{0, 0, false, nullptr, nullptr};
    ChartLineExtensionInfo info;
    ChartTextExtensionEditor editor;
    QImage image{kSize, QImage::Format_ARGB32_Premultiplied};

    Setup()
    {
        chart.setSize(QSizeF(kSize));
        chart.setMarketDataProvider(&dispatcher);
        chart.setListingId(ListingId(1), true);
        chart.setResolutionID(2, true);
        chart.setShowExtendedHours(true);
        chart.setChartController(&controller);
        // Connected before the indicators are added below, so a signal from the controller already
        // reaches the model. qOverload selects the form that takes a symbol and a
        // TIDataStoragePtr.
        QObject::connect(&controller, &ChartController::indicatorAdded, &model,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        model.setChart(&chart);
        ChartWidgetTestAccess::deliver(chart, BarWalk::walk(QDate(2024, 2, 1), 4500, 5), 0, MarketDataRequest::NoError);
        model.addIndicator(TI::RSI, 1, 14, 0, 0);
        model.addIndicator(TI::MACD, 3, 26, 12, 9);
        model.addIndicator(TI::MM, 1, 10, 0, 0);
        chart.setBounds(0, float(chart.closeStream().size()), false);
        // The three objects are put in the context before the tools receive it, so a lookup by
        // name finds them from the start. The context holds plain pointers to members of this
        // struct.
        context.setContextProperty(QStringLiteral("extMenuModel"), &menu);
        context.setContextProperty(QStringLiteral("trendLineInfoModel"), &info);
        context.setContextProperty(QStringLiteral("textEditor"), &editor);
        tools.setQmlContext(&context);
        // The link is made in both directions: the chart learns its tool manager, and the manager
        // learns the chart it works on.
        chart.setToolManager(&tools);
        tools.setChart(&chart);
        // Lays out the panes now, because the benchmarks read pane rectangles right after
        // construction to decide where to press.
        chart.updateLayout();
    }
    void paint()
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        chart.paint(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Delivers the event synchronously with sendEvent, so the filters and handlers have finished
    // when this returns and their time counts. A release reports no held buttons; a press or move
    // reports the given button as held, and a move with Qt::NoButton is a plain hover.
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button)
    {
        QMouseEvent event(type, at, at, at, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &event);
    }
};

void BM_SplitterDragStep(benchmark::State &state)
{
    Setup setup;
    // The lower edge of pane 0 is where the drag has to grab. It is read once before the press,
    // since the moves are meant to shift it.
    const float border = float(setup.chart.getChartSpace(0)->boundingRect().bottom());
    setup.send(QEvent::MouseButtonPress, QPointF(600, border), Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        // The target alternates between 20 pixels above and 20 below the original border, starting
        // above. After the first step each move therefore covers 40 pixels, so the layout really
        // changes and the border doesn't wander off.
        setup.send(QEvent::MouseMove, QPointF(600, border + ((step++ % 2) ? 20 : -20)), Qt::LeftButton);
        setup.chart.updateLayout();
        setup.paint();
    }
    setup.send(QEvent::MouseButtonRelease, QPointF(600, border), Qt::LeftButton);
    state.SetLabel("4,500 bars, RSI, MACD, MM panes");
}
BENCHMARK(BM_SplitterDragStep)->Unit(benchmark::kMillisecond);

void BM_MouseMoveThroughFilters(benchmark::State &state)
{
    Setup setup;
    // The vector owns the segments, while the chart has only bare pointers to them as filters.
    // Being declared after the setup, the vector is destroyed first, and each segment's QObject
    // destructor takes it off the chart's filter list.
    std::vector<std::unique_ptr<BenchSegment>> drawings;
    for (int i = 0; i < 200; ++i) {
        auto segment = std::make_unique<BenchSegment>();
        // init() links the segment to the tools and pane 0 before it is installed as a filter,
        // because its eventFilter() calls hideExtensionMenu().
        segment->init(&setup.tools, setup.chart.getChartSpace(0));
        // The segments are spread over the width of the image: the first runs from x = 10 to 40,
        // the last from 1801 to 1831. Their heights lie between 100 and 400, so the cursor's row
        // at y = 250 crosses some and passes others.
        segment->a = QPointF(10 + i * 9, 100 + (i % 50) * 6);
        segment->b = QPointF(40 + i * 9, 400 - (i % 40) * 5);
        setup.chart.installEventFilter(segment.get());
        drawings.push_back(std::move(segment));
    }
    int step = 0;
    // The cursor walks from x = 300 to 699 one pixel at a time and then starts over, with no
    // button held, so the moves are hovers and not drags.
    for (auto _ : state)
        setup.send(QEvent::MouseMove, QPointF(300 + (step++ % 400), 250), Qt::NoButton);
    state.SetLabel("200 drawings, splitter, chart menu");
}
BENCHMARK(BM_MouseMoveThroughFilters)->Unit(benchmark::kMicrosecond);

// The charts file of a heavy user: 300 other symbols with 10 drawings each,
// and 200 trend lines on the benchmark's chart.
struct DrawingSetup : Setup
{
    QVector<ChartExtensionDataPtr> lines;

    DrawingSetup()
    {
        // Half of each symbol's drawings, those with an even n, keep both points on the chart's
        // visible times; for the others store() moves the start back.
        for (int s = 0; s < 300; ++s) {
            for (int n = 0; n < 10; ++n)
                controller.addExtension(QStringLiteral("SYM%1").arg(s), store(n * 7 + s, n % 2 == 0));
        }
        for (int n = 0; n < 200; ++n) {
            lines << store(n, true);
            controller.addExtension(QStringLiteral("BENCH"), lines.last());
        }
        // The full file is saved and the chart painted once here, so the measured steps don't
        // include the first save of all 300 symbols or the first paint of the lines.
        controller.saveAll(false);
        paint();
    }

    // A trend line over the price pane's last 600 bars, spread in price.
    ChartExtensionDataPtr store(int n, bool onChart)
    {
        const TransformInfo *t = chart.getChartSpace(0)->getTransformInfo();
        const float x0 = 60 + float((n * 37) % 1500);
        const float y0 = float(t->getBoundingRect().top()) + 20 + float((n * 53) % 400);
        ChartExtension::Point a;
        ChartExtension::Point b;
        // Drawings are stored as time and price, so the pixel positions are converted with the
        // chart's present timeline and transform. The chart must have its bars, bounds and layout
        // before store() is called.
        ChartLineExtension::mapScreenCoordsToVertices(chart.getTimeline(), chart.getChartSpace(0)->getTransformInfo(),
                                                      QPointF(x0, y0), QPointF(x0 + 240, y0 + 90), a, b);
        if (!onChart)
            a.first -= 86400000LL * 30;
        // Fills the stored form of a drawing rather than creating a ChartLineExtension. The values
        // are typed variants, so the converters and classes that main registers have to be in
        // place before a DrawingSetup is made.
        ChartExtensionDataPtr d(new ChartExtensionData);
        d->m_class = "ChartLineExtension";
        d->setChartSpaceIndex(0);
        d->set(ChartExtension::M_COLOR, QColor(Qt::blue));
        d->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::NotSelected));
        d->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
        d->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(a));
        d->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(b));
        return d;
    }

    // A point in the middle of line n.
    QPointF middleOf(int n)
    {
        const TransformInfo *t = chart.getChartSpace(0)->getTransformInfo();
        const float x0 = 60 + float((n * 37) % 1500);
        const float y0 = float(t->getBoundingRect().top()) + 20 + float((n * 53) % 400);
        return QPointF(x0 + 120, y0 + 45);
    }
};

using Clock = std::chrono::steady_clock;

// Sorts the caller's samples in place and reads the 99th percentile by index: 250 samples give
// 247.5, so index 247. The cap at size - 1 keeps the index inside the vector. With no samples it
// leaves before back() and the size - 1 would be invalid.
void reportPercentile(benchmark::State &state, std::vector<double> &ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    state.counters["max_ms"] = ms.back();
}

void BM_TrendLineDragStep(benchmark::State &state)
{
    DrawingSetup setup;
    const QPointF grip = setup.middleOf(150);
    setup.send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
    // The writer's count after the press is the baseline, so that the check at the end sees only
    // what was written from here on.
    const int writes = setup.controller.writeCount();
    std::vector<double> ms;
    double moveMs = 0;
    double paintMs = 0;
    double saveMs = 0;
    int step = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Moves between 3 pixels right of the grip and the grip itself, so the line changes
        // position with each step and stays near its place however many iterations run.
        setup.send(QEvent::MouseMove, grip + QPointF((step++ % 2) ? 0 : 3, 0), Qt::LeftButton);
        const auto moved = Clock::now();
        setup.paint();
        const auto painted = Clock::now();
        QCoreApplication::processEvents(); // the queued save, handed to the writer
        const auto end = Clock::now();
        moveMs += std::chrono::duration<double, std::milli>(moved - start).count();
        paintMs += std::chrono::duration<double, std::milli>(painted - moved).count();
        saveMs += std::chrono::duration<double, std::milli>(end - painted).count();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Each counter is the mean over the iterations, and the three parts add up to the mean step.
    // The guard avoids a division by zero when the loop didn't run.
    if (!ms.empty()) {
        state.counters["move_ms"] = moveMs / double(ms.size());
        state.counters["paint_ms"] = paintMs / double(ms.size());
        state.counters["save_ms"] = saveMs / double(ms.size());
    }
    setup.send(QEvent::MouseButtonRelease, grip, Qt::LeftButton);
    // The release can queue one more save. Its event is processed first and the writer is then
    // waited for, so that writeCount() below is final.
    QCoreApplication::processEvents();
    setup.controller.waitForWrites();
    // The writer keeps only the newest of the saves waiting for it.
    const int written = setup.controller.writeCount() - writes;
    state.counters["files_written"] = written;
    // Fewer files than drag steps is normal, but none at all means the press missed the line or no
    // save was queued, and then the times would not describe a drag.
    if (written < 1)
        state.SkipWithError("the drag did not save the charts file");
    reportPercentile(state, ms);
    state.SetLabel("200 lines, 300-symbol charts file");
}
BENCHMARK(BM_TrendLineDragStep)->Unit(benchmark::kMillisecond);

void BM_PanStep(benchmark::State &state)
{
    DrawingSetup setup;
    // An empty spot: below every line.
    const QPointF from(900, float(setup.chart.getChartSpace(0)->boundingRect().bottom()) - 5);
    // Pressed away from the lines, so the moves that follow go to the cursor tool's pan instead of
    // dragging a drawing.
    setup.send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        setup.send(QEvent::MouseMove, from + QPointF((step++ % 2) ? 0 : 12, 0), Qt::LeftButton);
        setup.paint();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    setup.send(QEvent::MouseButtonRelease, from, Qt::LeftButton);
    reportPercentile(state, ms);
    state.SetLabel("cursor tool, 200 lines");
}
BENCHMARK(BM_PanStep)->Unit(benchmark::kMillisecond);

void BM_WheelZoomStep(benchmark::State &state)
{
    DrawingSetup setup;
    const QPointF at(900, 300);
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // An angle delta of 120 is one notch of a common mouse wheel. Notches in and out
        // alternate, so the visible range stays near where it began and later steps cost about the
        // same as early ones.
        QWheelEvent wheel(at, at, QPoint(), QPoint(0, (step++ % 2) ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&setup.chart, &wheel);
        setup.paint();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    reportPercentile(state, ms);
    state.SetLabel("cursor tool, 200 lines");
}
BENCHMARK(BM_WheelZoomStep)->Unit(benchmark::kMillisecond);

void BM_PressSelectsAmong200(benchmark::State &state)
{
    DrawingSetup setup;
    int n = 0;
    std::vector<double> ms;
    for (auto _ : state) {
        const QPointF at = setup.middleOf(100 + (n++ % 90));
        const auto start = Clock::now();
        setup.send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        // The sample is taken before the timing is paused, so it holds only the press. The release
        // and the undo put the chart back for the next press without being counted.
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        state.PauseTiming();
        setup.send(QEvent::MouseButtonRelease, at, Qt::LeftButton);
        setup.chart.undo(); // the click's edit step: keep the stack small
        state.ResumeTiming();
    }
    reportPercentile(state, ms);
    state.SetLabel("200 lines");
}
BENCHMARK(BM_PressSelectsAmong200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    // The platform has to be chosen before QGuiApplication is constructed. A value already in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The setting and the user are stored before a benchmark constructs a chart or controller, so
    // both are in effect from the first one.
    Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
    Profile::instance()->setEmail(QStringLiteral("bench@example.com"));
    // As the main window registers them: the stored forms' text converters
    // and the drawing classes.
    ChartExtension::registerMetaTypes();
    ObjectFactory::registerAllClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "bench_charttools.moc"
