// The chart's mouse tools at a 1920 x 1080 raster on 4,500 bars with three
// indicator panes: one step of a pane border drag (the splitter's move, the
// layout and the repaint), and one mouse move through the whole filter chain
// of the manager's tools and 200 installed drawings.
#include <benchmark/benchmark.h>

#include "../benchhome.h"

#include <chartcontroller.h>
#include <chartextension.h>
#include <chartextensionmenuinfo.h>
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

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const QSize kSize(1920, 1080);

class Dispatcher : public RequestDispatcher
{
public:
    Dispatcher()
        : store(nullptr)
    {
        store.setValues({{ListingFieldIds::eSymbol, QStringLiteral("BENCH")}}, ListingId(1),
                        ListingDatastore::Today);
    }
    void sendRequest(MarketDataRequest *) override {}
    ListingDatastore *listingDatastore() const override { return const_cast<ListingDatastore *>(&store); }
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

    ListingDatastore store;
};

class PaintableChart : public ChartWidget
{
public:
    using ChartWidget::paint;
};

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
    bool isUnderCursor(int x, int y) override
    {
        const QPointF d = b - a;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        const double t = len2 > 0 ? ((x - a.x()) * d.x() + (y - a.y()) * d.y()) / len2 : 0;
        const QPointF p = a + d * std::clamp(t, 0.0, 1.0);
        return std::hypot(p.x() - x, p.y() - y) < 3;
    }
    float getMinX() override { return float(std::min(a.x(), b.x())); }
    float getMaxX() override { return float(std::max(a.x(), b.x())); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseMove)
            return false;
        hideExtensionMenu();
        const QPointF p = static_cast<QMouseEvent *>(event)->localPos();
        benchmark::DoNotOptimize(isUnderCursor(int(p.x()), int(p.y())));
        return false;
    }
    QPointF a;
    QPointF b;
};

HistoricalPriceData walk(int count)
{
    HistoricalPriceData data;
    float price = 50;
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) - 0.5f;
    };
    for (QDate d(2024, 2, 1); data.time.size() < count; d = d.addDays(1)) {
        if (d.dayOfWeek() > 5)
            continue;
        const qint64 start = MarketData::marketTimeToMSecs(d, QTime(4, 0));
        for (int k = 0; k < 16 * 12 && data.time.size() < count; ++k) {
            const float open = price;
            price = std::max(1.0f, price * (1.0f + 0.004f * next()));
            data.time.append(start + qint64(k) * 5 * 60000);
            data.open.append(open);
            data.close.append(price);
            data.high.append(std::max(open, price) * 1.001f);
            data.low.append(std::min(open, price) * 0.999f);
            data.volume.append(100.0f + 1000.0f * std::fabs(next()));
        }
    }
    return data;
}

// 4,500 five-minute bars with RSI, MACD and momentum, each in a pane of its own.
struct Setup
{
    Dispatcher dispatcher;
    ChartController controller;
    PaintableChart chart;
    TIDataModel model;
    ChartToolManager tools;
    QQmlEngine engine;
    QQmlContext context{engine.rootContext()};
    ChartExtensionMenuInfo menu{0, 0, false, nullptr, nullptr};
    QImage image{kSize, QImage::Format_ARGB32_Premultiplied};

    Setup()
    {
        chart.setSize(QSizeF(kSize));
        chart.setMarketDataProvider(&dispatcher);
        chart.setListingId(ListingId(1), true);
        chart.setResolutionID(2, true);
        chart.setShowExtendedHours(true);
        chart.setChartController(&controller);
        QObject::connect(&controller, &ChartController::indicatorAdded, &model,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        model.setChart(&chart);
        chart.deliverForTest(walk(4500), 0, MarketDataRequest::NoError);
        model.addIndicator(TI::RSI, 1, 14, 0, 0);
        model.addIndicator(TI::MACD, 3, 26, 12, 9);
        model.addIndicator(TI::MM, 1, 10, 0, 0);
        chart.setBounds(0, float(chart.closeStream().size()), false);
        context.setContextProperty(QStringLiteral("extMenuModel"), &menu);
        tools.setQmlContext(&context);
        chart.setToolManager(&tools);
        tools.setChart(&chart);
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
    const float border = float(setup.chart.getChartSpace(0)->boundingRect().bottom());
    setup.send(QEvent::MouseButtonPress, QPointF(600, border), Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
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
    std::vector<std::unique_ptr<BenchSegment>> drawings;
    for (int i = 0; i < 200; ++i) {
        auto segment = std::make_unique<BenchSegment>();
        segment->init(&setup.tools, setup.chart.getChartSpace(0));
        segment->a = QPointF(10 + i * 9, 100 + (i % 50) * 6);
        segment->b = QPointF(40 + i * 9, 400 - (i % 40) * 5);
        setup.chart.installEventFilter(segment.get());
        drawings.push_back(std::move(segment));
    }
    int step = 0;
    for (auto _ : state)
        setup.send(QEvent::MouseMove, QPointF(300 + (step++ % 400), 250), Qt::NoButton);
    state.SetLabel("200 drawings, splitter, chart menu");
}
BENCHMARK(BM_MouseMoveThroughFilters)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

#include "bench_charttools.moc"
