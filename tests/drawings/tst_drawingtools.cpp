// The drawings a user puts on a chart (lines, arrow, horizontal and vertical
// line, rectangle, oval, text label, channel, alert marker), their info panel
// and text editor, the eight drawing tools, and the cursor tool's selection,
// pan, zoom box and wheel, on a real chart whose price pane maps one bar to
// 5 pixels and one price unit to 1 pixel, so positions are exact.

#include "../common/qmlwarningcheck.h"
#include "../common/messagecapture.h"

#include <addextensioncommand.h>
#include <alertboxmodel.h>
#include <chartalertextension.h>
#include <chartalertmanager.h>
#include <chartarrowextension.h>
#include <chartchannelextension.h>
#include <chartchanneltool.h>
#include <chartcontroller.h>
#include <chartcursortool.h>
#include <chartextension.h>
#include <chartextensiondata.h>
#include <chartextensionmenuinfo.h>
#include <charthlineextension.h>
#include <chartlineextension.h>
#include <chartlineextensioninfo.h>
#include <chartovalextension.h>
#include <chartrectangleextension.h>
#include <chartselecttool.h>
#include <chartshowmenutool.h>
#include <chartspace.h>
#include <chartsplittertool.h>
#include <charttextextension.h>
#include <charttextextensioneditor.h>
#include <charttool.h>
#include <charttoolmanager.h>
#include <chartvlineextension.h>
#include <chartwidget.h>
#include <historicalpricedata.h>
#include <listingdatastore.h>
#include <marketdata.h>
#include <objectfactory.h>
#include <profile.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <timeline.h>
#include <transforminfo.h>
#include <utilities.h>

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "../charts/chartwidgettestaccess.h"

// Makes paint callable from the cases, so that paintChart can render the whole chart into a plain
// QImage, without a window or a scene graph frame.
class PaintableChart : public ChartWidget
{
public:
    using ChartWidget::paint;
};

namespace {

// The symbol under which the controller keeps the drawings. initTestCase enters it in the
// dispatcher's store as listing 1, the id that makeChart gives its charts, so a store added under
// this symbol shows up on them.
const QString kSymbol = QStringLiteral("ABC");
// A Monday at 9:30. minuteBars counts from here, so bar i opens i * 60000 ms later, and the cases
// write their times as offsets from it: kFirstBar + 20 * 60000 + 7000 is seven seconds into bar
// 20.
const qint64 kFirstBar = QDateTime(QDate(2017, 3, 20), QTime(9, 30)).toMSecsSinceEpoch();
// Far from the red that marks a selected drawing, so that a painted pixel tells by its colour
// alone whether the drawing was selected.
const QColor kBlue(Qt::blue);

using Point = ChartExtension::Point;

// Lets the charts run without a data source. Requests are dropped, and makeChart hands over the
// bars itself through ChartWidgetTestAccess::deliver, so what a chart shows depends neither on a
// server nor on timing.
class Dispatcher : public RequestDispatcher
{
public:
    // The request is this object's to free once it has been sent. No answer follows, so the bars
    // that makeChart delivered stay as they are.
    void sendRequest(MarketDataRequest *request) override { delete request; }
    // The interface asks for a mutable store from a const method; the cast gives it out while
    // store stays an ordinary member that initTestCase can fill.
    ListingDatastore *listingDatastore() const override { return const_cast<ListingDatastore *>(&store); }
    // Qt numbers Monday as 1, so 6 and 7, the weekend, are closed. Holidays count as open.
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }
    ListingDatastore store;
};

// Bars one minute apart with prices that depend on the index alone, so each run sees the same
// chart. The base climbs from 100 to 108 in half steps and starts again after 17 bars. Bar 18 has
// 18 % 17 = 1, so it opens at 100.5, closes at 99.5 because 18 is even, and reaches from 98.5 to
// 102.5.
HistoricalPriceData minuteBars(int count)
{
    HistoricalPriceData data;
    for (int i = 0; i < count; ++i) {
        const float base = 100 + float(i % 17) * 0.5f;
        // The cast stands before the product: worked out as int, i * 60000 would overflow from bar
        // 35792 on.
        data.time.append(kFirstBar + qint64(i) * 60000);
        data.open.append(base);
        data.close.append(base + ((i % 2) ? 1.0f : -1.0f));
        data.high.append(base + 2);
        data.low.append(base - 2);
        data.volume.append(1000 + i * 10);
    }
    return data;
}

// Gives the same point as local, window and screen position, since the event is handed straight to
// the chart and no window translates it. The held buttons are those after the event, as Qt reports
// them, so a release has none while a press or move names the button.
QMouseEvent mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button)
{
    return QMouseEvent(type, pos, pos, pos, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                       Qt::NoModifier);
}

// A strict test, so that antialiased fringes do not count. Pure red on white has a green of 255 *
// (1 - coverage), which falls below 60 from about 77 % coverage on; a half covered pixel is
// already left out.
bool isRed(const QColor &c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Counts the pixels of the area that match. The area is cut to the image first, because pixelColor
// must not be asked for a pixel outside it; an area wholly outside therefore counts 0. QRect's
// bottom and right are the last rows and columns inside it, hence the <= in both loops.
int countOf(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &match)
{
    int n = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

} // namespace

// A new controller, chart, manager and QML context are made for each case by init, while the
// dispatcher and the engine last for the whole run. A drawing exists twice: as a store in the
// controller, which the cases build and compare, and as an item on the chart made from it, which
// drawingOf finds. Events are mostly sent straight to the chart and take effect before the call
// returns, so results can be compared on the next line.
class TestDrawingTools : public QObject
{
    Q_OBJECT

    Dispatcher m_dispatcher;
    // Holds the stores of the drawings. The charts get a raw pointer to it, so it has to outlive
    // them; cleanup resets it last.
    std::unique_ptr<ChartController> m_controller;
    std::unique_ptr<ChartToolManager> m_manager;
    // Some cases put another chart in its place. The manager then has to be tied to the new one in
    // both directions, with setToolManager on the chart and setChart on the manager, or the tools
    // would keep working on the old chart.
    std::unique_ptr<PaintableChart> m_chart;
    QQmlEngine m_engine;
    // The context in which init publishes the menu, info panel and editor models by name. The
    // cases look at the models themselves, so no QML has to be loaded.
    std::unique_ptr<QQmlContext> m_context;
    std::unique_ptr<ChartExtensionMenuInfo> m_menu;
    std::unique_ptr<ChartLineExtensionInfo> m_info;
    std::unique_ptr<ChartTextExtensionEditor> m_editor;
    QPointF m_origin; // a pixel of the price pane, 40 px in from its top left corner

    // Makes a chart with a known view. Bars passed in data win over the count; with no data and a
    // count of 0 the chart stays without bars. The chart is 800 px wide and its panes 680, so the
    // usual 136 bars come to 5 px each, and the 120 default bars leave 16 bars of room on the
    // right.
    std::unique_ptr<PaintableChart> makeChart(float width = 136, int bars = 120,
                                              const HistoricalPriceData &data = HistoricalPriceData())
    {
        auto chart = std::make_unique<PaintableChart>();
        chart->setSize(QSizeF(800, 600));
        chart->setMarketDataProvider(&m_dispatcher);
        chart->setListingId(ListingId(1), true);
        chart->setResolutionID(0, true);
        chart->setShowExtendedHours(true);
        if (!data.time.isEmpty())
            ChartWidgetTestAccess::deliver(*chart, data, 0, MarketDataRequest::NoError);
        else if (bars > 0)
            ChartWidgetTestAccess::deliver(*chart, minuteBars(bars), 0, MarketDataRequest::NoError);
        chart->createSpace();
        // The layout has to be done before fixPrices, which reads the height of the price pane to
        // choose the price range.
        chart->updateLayout();
        chart->setBounds(0, width, false);
        fixPrices(chart.get());
        chart->setChartController(m_controller.get());
        return chart;
    }

    // Price p at pixel bottom - p in the price pane.
    static void fixPrices(ChartWidget *chart)
    {
        ChartSpace *price = chart->getChartSpace(0);
        // Without margins the range given below fills the pane exactly. With margins it would be
        // stretched, and one price unit would no longer be one pixel.
        price->setRangeMargins(0, 0);
        // A range from 0 to the height h over h pixels makes scaleY exactly -1: a price of 110
        // stands 10 px above a price of 100.
        price->fixYBounds(0, float(price->boundingRect().height()));
    }

    // Asked for anew at each use, because cases change the bounds and even replace the chart
    // between two calls.
    TransformInfo *priceInfo() { return m_chart->getChartSpace(0)->getTransformInfo(); }

    // Turns a pixel into time and price with the mapping the line drawings themselves use, so a
    // store built here holds what a drawing made at that pixel would hold. The mapping takes two
    // pixels; the same one is given twice and the second result is dropped.
    Point at(const QPointF &pixel)
    {
        Point a;
        Point b;
        ChartLineExtension::mapScreenCoordsToVertices(m_chart->getTimeline(), priceInfo(), pixel, pixel, a, b);
        return a;
    }

    // The way back from at, for the price pane. The time becomes a position in bars, then pixels:
    // at the usual scale a point 7 bars further on lies 35 px further right. It reads the current
    // view, so the same point gives another pixel after setBounds.
    QPointF screen(const Point &p)
    {
        const TransformInfo *t = priceInfo();
        return QPointF(t->offsetX + t->scaleX * m_chart->getTimeline()->timeToModel(p.first),
                       t->offsetY + t->scaleY * p.second);
    }

    // A value of another type comes out as a default Point, not as an error, so a wrong key shows
    // up as a wrong position.
    QPointF screenOf(const ChartExtensionDataPtr &data, const QString &key)
    {
        return screen(data->get(key).value<Point>());
    }

    // Builds the store of a two-point drawing on the price pane, with a and b as pixel offsets
    // from m_origin. Nothing shows until the caller adds it, either straight to the controller or
    // through add when the step is to be undone. A label's end point is provisional, as the first
    // paint measures its box.
    ChartExtensionDataPtr store(const QByteArray &cls, QPointF a, QPointF b,
                                ChartExtension::SelectionState state = ChartExtension::NotSelected)
    {
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = cls;
        data->setChartSpaceIndex(0);
        data->set(ChartExtension::M_COLOR, kBlue);
        // fromValue keeps the enum's own metatype. newRectangleStoreBeforeAnyMove checks that the
        // tools store this type too, so a store built here reads back like one made with the
        // mouse.
        data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(state));
        data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
        data->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(at(m_origin + a)));
        data->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(at(m_origin + b)));
        if (cls == "ChartTextExtension")
            data->set(ChartTextExtension::M_TEXT, QStringLiteral("Label"));
        return data;
    }

    // Like store, for the four points of a channel. The same shift goes to both ends, so the
    // second line is parallel to the first: from (0, 100) to (200, 40), a shift of (0, 60) gives
    // (0, 160) to (200, 100).
    ChartExtensionDataPtr channelStore(QPointF a, QPointF b, QPointF shift,
                                       ChartExtension::SelectionState state = ChartExtension::NotSelected)
    {
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = "ChartChannelExtension";
        data->setChartSpaceIndex(0);
        data->set(ChartExtension::M_COLOR, kBlue);
        data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(state));
        data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
        data->set(ChartChannelExtension::M_START_POINT_1, QVariant::fromValue(at(m_origin + a)));
        data->set(ChartChannelExtension::M_END_POINT_1, QVariant::fromValue(at(m_origin + b)));
        data->set(ChartChannelExtension::M_START_POINT_2, QVariant::fromValue(at(m_origin + a + shift)));
        data->set(ChartChannelExtension::M_END_POINT_2, QVariant::fromValue(at(m_origin + b + shift)));
        // Marks the channel as finished. One still under construction belongs to the channel tool,
        // which moves its second line with the pointer.
        data->set(ChartChannelExtension::M_STAGE, QVariant::fromValue(Constructed));
        return data;
    }

    // Added as the user's own step, undoable.
    ChartExtension *add(const ChartExtensionDataPtr &data)
    {
        // Cases that count or undo steps come this way. The others call addExtension on the
        // controller, so that the steps under test are the ones on the undo stack.
        m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), data));
        return drawingOf(data);
    }

    // Gives null when the chart has no item for the store, as after the pane it stood on has been
    // deleted.
    ChartExtension *drawingOf(const ChartExtensionDataPtr &data)
    {
        return qobject_cast<ChartExtension *>(m_chart->getExtension(data));
    }

    // sendEvent returns after the chart and its event filters have handled the event, which is why
    // the event can live on the stack and its effect can be compared at once.
    void send(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent event = mouse(type, pos, button);
        QCoreApplication::sendEvent(m_chart.get(), &event);
    }

    // A whole gesture with two moves, halfway and at the end. The second move already stands where
    // the button comes up, so the release adds no movement of its own; dragLandsWhereReleased
    // sends its events one by one to cover the other situation.
    void drag(QPointF from, QPointF to, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, from, button);
        send(QEvent::MouseMove, (from + to) / 2, button);
        send(QEvent::MouseMove, to, button);
        send(QEvent::MouseButtonRelease, to, button);
    }

    // No move between: a plain click.
    void click(QPointF at, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, at, button);
        send(QEvent::MouseButtonRelease, at, button);
    }

    // The image has the size of the chart, so chart and image coordinates are the same. Painting
    // has an effect beyond the picture: it measures a label's box and spreads a horizontal line
    // over its pane, and both are stored. Cases therefore call this before they read such points.
    QImage paintChart()
    {
        QImage image(800, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        m_chart->paint(&painter);
        return image;
    }

    // Paints one drawing alone on white, without bars, grid or axes, so any other colour is the
    // drawing's. The price pane's transform is used, so the drawing has to stand on that pane.
    QImage paintDrawing(ChartExtension *drawing)
    {
        QImage image(800, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        drawing->paint(&painter, *priceInfo());
        return image;
    }

    // Turns a drawing tool on as the toolbar does: the cursor tool off.
    void useTool(ChartToolManager::ChartToolTypes type)
    {
        // A new manager starts with the cursor tool on, so it has to be turned off here, or a
        // press would reach both tools.
        m_manager->deactivateTool(ChartToolManager::CursorTool);
        m_manager->activateTool(type);
    }

    // Undoes everything there is and returns the number of undos that changed something.
    // Afterwards the chart stands before its first step, so a caller that still needs the drawings
    // has to redo.
    int undoSteps()
    {
        // Undo until nothing changes in the drawings' list or stores.
        int steps = 0;
        // An added or removed drawing changes the length of the list and an edit changes a
        // revision, so comparing the two lists catches both. With two channels on the chart the
        // lists shrink from 2 to 1 to 0, the third undo changes nothing, and the result is 2.
        for (;;) {
            QStringList before;
            for (const ChartExtensionDataPtr &d : m_controller->getExtensions(kSymbol))
                before << QString::number(d->revision());
            m_chart->undo();
            QStringList after;
            for (const ChartExtensionDataPtr &d : m_controller->getExtensions(kSymbol))
                after << QString::number(d->revision());
            if (before == after)
                return steps;
            ++steps;
        }
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        // The directory has to exist. If this check fails, Qt Test runs none of the cases.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        // One bar per minute of data, none filled in.
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        ChartExtension::registerMetaTypes();
        // A store names its drawing's class as text, and the factory makes the object from that
        // name, so the classes have to be registered before the first store is added.
        ObjectFactory::registerAllClasses();
        // The path of the charts file contains the profile's name, so one is set before the first
        // controller is made.
        Profile::instance()->setEmail(QStringLiteral("drawtools@example.com"));
        m_dispatcher.store.setValues({{SimpleListingFieldEnum::eSymbol, kSymbol}}, ListingId(1),
                                     ListingDatastore::Today);
    }

    void init()
    {
        // Settings are written to a file and outlast a case. dragPansOrZooms and
        // wheelingOutWithoutLimitKeepsPaintingQuick change these two, so each case starts by
        // putting them back.
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartDefaultTool, 0);
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartLimitZoom, true);
        m_controller = std::make_unique<ChartController>();
        // A new controller can come up with drawings that an earlier case left in the charts file.
        // They are removed before the chart exists, so each case counts from none.
        for (const ChartExtensionDataPtr &data : m_controller->getExtensions(kSymbol))
            m_controller->removeExtension(kSymbol, data);
        m_chart = makeChart();
        const QRectF pane = m_chart->getChartSpace(0)->boundingRect();
        // The 40 px of room let a case probe just outside a drawing that starts at offset 0, such
        // as (100, -3) above a rectangle, and still be inside the pane. 40 px are 8 whole bars, so
        // offsets in steps of 5 px fall on bars.
        m_origin = pane.topLeft() + QPointF(40, 40);
        m_context = std::make_unique<QQmlContext>(m_engine.rootContext());
        m_menu = std::make_unique<ChartExtensionMenuInfo>(0, 0, false, nullptr, nullptr);
        m_info = std::make_unique<ChartLineExtensionInfo>();
        m_editor = std::make_unique<ChartTextExtensionEditor>();
        // A context does not take ownership of an object set as a property, so the models are held
        // in members next to it. The names are those the rest of the program uses;
        // lineInfoWithoutContextIsLeftAlone looks one of them up.
        m_context->setContextProperty(QStringLiteral("extMenuModel"), m_menu.get());
        m_context->setContextProperty(QStringLiteral("trendLineInfoModel"), m_info.get());
        m_context->setContextProperty(QStringLiteral("textEditor"), m_editor.get());
        m_manager = std::make_unique<ChartToolManager>();
        m_manager->setQmlContext(m_context.get());
        // Both directions are needed: the chart has to know whose tools handle its events, and the
        // manager which chart its tools draw on.
        m_chart->setToolManager(m_manager.get());
        m_manager->setChart(m_chart.get());
        // Also the controller's default, which the charts file keeps between cases.
        m_manager->setToolColor(kBlue, false);
    }

    void cleanup()
    {
        // The drawings go while chart and controller still exist, so the items leave the chart in
        // the ordinary way and the next case finds none.
        for (const ChartExtensionDataPtr &data : m_controller->getExtensions(kSymbol))
            m_controller->removeExtension(kSymbol, data);
        // The chart holds raw pointers to the manager and the controller, so it goes before them.
        m_chart.reset();
        m_manager.reset();
        m_controller.reset();
        // Objects released with deleteLater wait for an event loop, which a case does not run by
        // itself. Deleting them here keeps them from living on into the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void exactPixelGrid()
    {
        // The fixture itself: the other cases rely on exact pixels.
        const TransformInfo *t = priceInfo();
        QCOMPARE(t->scaleX, 5.0f);
        QCOMPARE(t->scaleY, -1.0f);
        // With the 40 px of the origin, x is 75 px or 15 bars into the pane, a whole bar, so the
        // way to time and back has to give the same pixel without rounding.
        const QPointF p = m_origin + QPointF(35, 17);
        QCOMPARE(screen(at(p)), p);
    }

    // ---- Hit tests

    void hitTest_data()
    {
        // a, b and probe are pixel offsets from m_origin, with y growing downwards, so -2 lies
        // above the top of a shape that starts at 0. The rows stand in pairs on either side of a
        // limit: lines are hit up to 4 px away, rectangle edges up to 2 and oval outlines up to 3.
        QTest::addColumn<QByteArray>("cls");
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("hit");
        const QByteArray line = "ChartLineExtension";
        const QByteArray rect = "ChartRectangleExtension";
        const QByteArray oval = "ChartOvalExtension";
        const QPointF h0(0, 100), h1(200, 100);
        QTest::newRow("line 4 px") << line << h0 << h1 << QPoint(100, 104) << false << true;
        QTest::newRow("line 4 px above") << line << h0 << h1 << QPoint(100, 96) << false << true;
        QTest::newRow("line 5 px") << line << h0 << h1 << QPoint(100, 105) << false << false;
        // The distance is taken to the segment, not to the endless line through it: 204 is 4 px
        // beyond the end at 200 and still hits, 205 does not.
        QTest::newRow("line past its end") << line << h0 << h1 << QPoint(204, 100) << false << true;
        QTest::newRow("line 5 past its end") << line << h0 << h1 << QPoint(205, 100) << false << false;
        // Distance is measured at right angles to the line. From (102, 98) to the diagonal it is 4
        // / sqrt(2), about 2.8 px; in the next row, (104, 96) gives 8 / sqrt(2), about 5.7.
        QTest::newRow("diagonal 3 px") << line << QPointF(0, 0) << QPointF(200, 200) << QPoint(102, 98) << false
                                       << true;
        QTest::newRow("diagonal 5.7 px") << line << QPointF(0, 0) << QPointF(200, 200) << QPoint(104, 96) << false
                                         << false;
        QTest::newRow("arrow as the line") << QByteArray("ChartArrowExtension") << h0 << h1 << QPoint(100, 104)
                                           << false << true;
        const QPointF r0(0, 0), r1(200, 100);
        QTest::newRow("rect top +2") << rect << r0 << r1 << QPoint(100, -2) << false << true;
        QTest::newRow("rect top +3") << rect << r0 << r1 << QPoint(100, -3) << false << false;
        QTest::newRow("rect top inside 2") << rect << r0 << r1 << QPoint(100, 2) << false << true;
        // The outline alone reacts. A press in the middle passes through, so a bar or another
        // drawing inside a rectangle can still be reached.
        QTest::newRow("rect inside") << rect << r0 << r1 << QPoint(100, 50) << false << false;
        QTest::newRow("rect left -2") << rect << r0 << r1 << QPoint(-2, 50) << false << true;
        QTest::newRow("rect right +2") << rect << r0 << r1 << QPoint(202, 50) << false << true;
        QTest::newRow("rect bottom +2") << rect << r0 << r1 << QPoint(100, 102) << false << true;
        QTest::newRow("oval top -3") << oval << r0 << r1 << QPoint(100, -3) << false << true;
        QTest::newRow("oval top -4") << oval << r0 << r1 << QPoint(100, -4) << false << false;
        QTest::newRow("oval top inside 3") << oval << r0 << r1 << QPoint(100, 3) << false << true;
        QTest::newRow("oval top inside 4") << oval << r0 << r1 << QPoint(100, 4) << false << false;
        QTest::newRow("oval middle") << oval << r0 << r1 << QPoint(100, 50) << false << false;
        // The corner of the surrounding box is far from the outline itself. It can be grabbed on a
        // selected oval, as the "oval corner" row of dragIsOneUndoStep_data does, and lets presses
        // through on the others.
        QTest::newRow("oval corner, selected") << oval << r0 << r1 << QPoint(0, 0) << true << true;
        QTest::newRow("oval corner, not selected") << oval << r0 << r1 << QPoint(0, 0) << false << false;
        // When the shape is thin, the tolerances of opposite sides meet: at a height of 6 the
        // middle is 3 px from both outlines, so there is no inside left to miss. In the next row x
        // 3 is 3 px from the left side and 4 from the right one.
        QTest::newRow("thin oval middle") << oval << QPointF(0, 0) << QPointF(200, 6) << QPoint(100, 3) << false
                                          << true;
        QTest::newRow("narrow oval middle") << oval << QPointF(0, 0) << QPointF(7, 100) << QPoint(3, 50) << false
                                            << true;
    }

    void hitTest()
    {
        QFETCH(QByteArray, cls);
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(QPoint, probe);
        QFETCH(bool, selected);
        QFETCH(bool, hit);
        const ChartExtensionDataPtr data =
            store(cls, a, b, selected ? ChartExtension::Selected : ChartExtension::NotSelected);
        m_controller->addExtension(kSymbol, data);
        ChartExtension *drawing = drawingOf(data);
        QVERIFY(drawing);
        // Shows that the factory made the class named in the store, so a row cannot pass by
        // testing a plain line in place of an oval.
        QCOMPARE(drawing->metaObject()->className(), cls.constData());
        // isUnderCursor takes whole pixels of the chart, so the probe is moved by the origin
        // first.
        const QPoint p = (m_origin + QPointF(probe)).toPoint();
        QCOMPARE(drawing->isUnderCursor(p.x(), p.y()), hit);
    }

    void channelHitTest_data()
    {
        QTest::addColumn<float>("offset"); // of the first line from a whole pixel
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<bool>("hit");
        QTest::newRow("first line at 4 px") << 0.0f << QPoint(100, 104) << true;
        // An offset of -0.1 puts the first line at 99.9, so pixel 104 is 4.1 px away and just
        // beyond the limit of 4. Whole pixels alone could test no finer than 4 against 5.
        QTest::newRow("first line at 4.1 px") << -0.1f << QPoint(100, 104) << false;
        QTest::newRow("second line at 4 px") << 0.0f << QPoint(100, 146) << true;
        QTest::newRow("second line at 4.1 px") << -0.1f << QPoint(100, 145) << false;
        QTest::newRow("between the lines") << 0.0f << QPoint(100, 125) << false;
    }

    void channelHitTest()
    {
        QFETCH(float, offset);
        QFETCH(QPoint, probe);
        QFETCH(bool, hit);
        // The shift takes the offset back twice, so the first line stands at 100 + offset and the
        // second at 150 - offset. With -0.1 they stand at 99.9 and 150.1, each moved away from the
        // space between them.
        const ChartExtensionDataPtr data =
            channelStore(QPointF(0, 100 + offset), QPointF(200, 100 + offset), QPointF(0, 50 - 2 * offset));
        m_controller->addExtension(kSymbol, data);
        const QPoint p = (m_origin + QPointF(probe)).toPoint();
        QCOMPARE(drawingOf(data)->isUnderCursor(p.x(), p.y()), hit);
    }

    void textBoxAndAlertMarkerHitTests()
    {
        // Both points are the same, so the label has no box yet; before the paint below there
        // would be nothing to hit.
        const ChartExtensionDataPtr label = store("ChartTextExtension", QPointF(0, 100), QPointF(0, 100));
        m_controller->addExtension(kSymbol, label);
        paintChart(); // measures the box
        const QPointF s = screenOf(label, ChartLineExtension::M_START_POINT);
        const QPointF e = screenOf(label, ChartLineExtension::M_END_POINT);
        // The start is the left end of the baseline and the end is the upper right corner, so the
        // end has the larger x and the smaller y. The limits make sure the paint has measured a
        // real text before the probes rely on it.
        QVERIFY2(e.x() - s.x() > 20 && s.y() - e.y() > 8, qPrintable(QStringLiteral("%1 %2").arg(e.x()).arg(e.y())));
        ChartExtension *text = drawingOf(label);
        // One probe inside the box, then one 3 px below the baseline and one 3 px right of the
        // box: a label is hit by its box without the margin that lines have.
        QVERIFY(text->isUnderCursor(int(s.x()) + 5, int(s.y()) - 3));
        QVERIFY(!text->isUnderCursor(int(s.x()) + 5, int(s.y()) + 3));
        QVERIFY(!text->isUnderCursor(int(e.x()) + 3, int(s.y()) - 3));

        ChartAlertManager alerts;
        alerts.setChart(m_chart.get());
        alerts.setToolManager(m_manager.get());
        // Puts a marker at a price of 110 on the chart through the alert manager. It is the newest
        // store under the symbol, which is why last() finds it below.
        alerts.alertTriggered(QStringLiteral("Last"), QStringLiteral(">"), kSymbol, 110, 110);
        const ChartExtensionDataPtr marker = m_controller->getExtensions(kSymbol).last();
        auto *drawing = qobject_cast<ChartAlertExtension *>(drawingOf(marker));
        QVERIFY(drawing);
        QPointF anchor;
        drawing->mapPointToScreenCoord(anchor);
        // The anchor can lie between pixels and int() cuts it down, so the neighbours are asked
        // too; otherwise a miss by one pixel could pass for a marker that cannot be hit.
        for (int dx : {-1, 0, 1})
            QVERIFY(!drawing->isUnderCursor(int(anchor.x()) + dx, int(anchor.y())));
        // And so a press on it selects nothing: like every drawing it lets go.
        click(anchor);
        QCOMPARE(drawing->selectionState(), ChartExtension::NotSelected);
        click(anchor, Qt::RightButton);
        QVERIFY(!m_menu->hasOwner());
    }

    // ---- Editing with the mouse

    void dragIsOneUndoStep_data()
    {
        QTest::addColumn<QByteArray>("cls");
        QTest::addColumn<QPointF>("selectAt"); // from the origin
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<bool>("startMoves");
        QTest::addColumn<bool>("endMoves");
        // The middle is (100, 60). It lies on the line and the arrow and so selects them, but a
        // rectangle or an oval is hollow there: those rows select at (100, 100), on the lower
        // edge, and at (0, 60), the leftmost point of the oval.
        const QPointF a(0, 100), b(200, 20);
        const QPointF middle = (a + b) / 2;
        QTest::newRow("line start") << QByteArray("ChartLineExtension") << middle << a + QPointF(2, 1) << true
                                    << false;
        QTest::newRow("line end") << QByteArray("ChartLineExtension") << middle << b + QPointF(-3, 0) << false
                                  << true;
        QTest::newRow("line middle") << QByteArray("ChartLineExtension") << middle << middle << true << true;
        QTest::newRow("arrow end") << QByteArray("ChartArrowExtension") << middle << b << false << true;
        // The press is (1, 1) off the corner at (200, 20). It still holds the corner, so the end
        // moves while the start stays.
        QTest::newRow("rectangle corner") << QByteArray("ChartRectangleExtension") << QPointF(100, 100)
                                          << b + QPointF(1, 1) << false << true;
        QTest::newRow("rectangle edge") << QByteArray("ChartRectangleExtension") << QPointF(100, 100)
                                        << QPointF(100, 100) << true << true;
        QTest::newRow("oval corner") << QByteArray("ChartOvalExtension") << QPointF(0, 60) << a << true << false;
    }

    void dragIsOneUndoStep()
    {
        QFETCH(QByteArray, cls);
        QFETCH(QPointF, selectAt);
        QFETCH(QPointF, press);
        QFETCH(bool, startMoves);
        QFETCH(bool, endMoves);
        const ChartExtensionDataPtr data = store(cls, QPointF(0, 100), QPointF(200, 20));
        ChartExtension *drawing = add(data);
        QVERIFY(drawing);
        // Selected first, as the user does before grabbing a vertex.
        click(m_origin + selectAt);
        QCOMPARE(drawing->selectionState(), ChartExtension::Selected);
        const Point start = data->get(ChartLineExtension::M_START_POINT).value<Point>();
        const Point end = data->get(ChartLineExtension::M_END_POINT).value<Point>();
        const QPointF s = screen(start);
        const QPointF e = screen(end);
        // The way is 6 bars right and 15 price units up. The press need not be on the vertex, in
        // the first row it is (2, 1) off, and the vertex still moves by exactly this way: it keeps
        // its distance to the pointer and does not jump to it.
        drag(m_origin + press, m_origin + press + QPointF(30, -15));
        QCOMPARE(drawing->selectionState(), ChartExtension::Selected);
        QCOMPARE(screenOf(data, ChartLineExtension::M_START_POINT), startMoves ? s + QPointF(30, -15) : s);
        QCOMPARE(screenOf(data, ChartLineExtension::M_END_POINT), endMoves ? e + QPointF(30, -15) : e);

        m_chart->undo(); // the drag
        // Compares the stored values, not pixels: undo has to bring back the very same time and
        // price. The undos below run through the steps in reverse order, and the add goes last.
        QCOMPARE(data->get(ChartLineExtension::M_START_POINT).value<Point>(), start);
        QCOMPARE(data->get(ChartLineExtension::M_END_POINT).value<Point>(), end);
        m_chart->undo(); // the click that selected it, an edit without change
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        m_chart->undo(); // the add
        QVERIFY(m_controller->getExtensions(kSymbol).isEmpty());
    }

    // A vertex the user does not hold keeps its stored time and price to the
    // millisecond and the float: a point between pixels (seconds into a bar,
    // a price with cents, a time between two sessions that the chart shows
    // at the next open) does not drift by being mapped to the screen and
    // back while the other vertex is dragged.
    void heldVertexLeavesTheOtherAsStored_data()
    {
        QTest::addColumn<QByteArray>("cls");
        QTest::addColumn<bool>("holdStart");
        QTest::addColumn<QPointF>("step"); // the drag, from the held vertex
        QTest::addColumn<bool>("overnight"); // the end stands after the close of a first session
        const QPointF away(25, -12);
        QTest::newRow("line start") << QByteArray("ChartLineExtension") << true << away << false;
        QTest::newRow("line end") << QByteArray("ChartLineExtension") << false << away << false;
        QTest::newRow("arrow end") << QByteArray("ChartArrowExtension") << false << away << false;
        QTest::newRow("rectangle start") << QByteArray("ChartRectangleExtension") << true << away << false;
        QTest::newRow("line end, no movement") << QByteArray("ChartLineExtension") << false << QPointF() << false;
        QTest::newRow("line start, end overnight") << QByteArray("ChartLineExtension") << true << away << true;
    }

    void heldVertexLeavesTheOtherAsStored()
    {
        QFETCH(QByteArray, cls);
        QFETCH(bool, holdStart);
        QFETCH(QPointF, step);
        QFETCH(bool, overnight);
        // The time is 23.456 seconds into bar 100 and the price has cents, so neither falls on a
        // pixel. A way to the screen and back would change them, and the exact comparison below
        // would notice.
        Point end(kFirstBar + 100 * 60000 + 23456, 123.46f);
        if (overnight) {
            // The first session's last bar opens at 10:29, the next at 9:30 a day later.
            HistoricalPriceData bars = minuteBars(120);
            // Bar 60 opened at 10:30. A day less 60 minutes later is 9:30 on the next day, so the
            // second half of the bars becomes a session of its own with a night in between.
            for (int i = 60; i < 120; ++i)
                bars.time[i] += 86400000 - 60 * 60000;
            // The count of 0 has no effect here, as the bars passed in win. The new chart has to
            // be tied to the manager again, as in init.
            m_chart = makeChart(136, 0, bars);
            m_chart->setToolManager(m_manager.get());
            m_manager->setChart(m_chart.get());
            end.first = kFirstBar + 150 * 60000; // 12:00, no bar
        }
        const Point start(kFirstBar + 20 * 60000 + 7000, 101.37f);
        const ChartExtensionDataPtr data = store(cls, QPointF(), QPointF());
        data->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(start));
        data->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(end));
        ChartExtension *drawing = add(data);
        QVERIFY(drawing);
        // A chart as the user sees one: neither bars nor prices on whole pixels.
        m_chart->setBounds(0, 137.3f, false);
        m_chart->getChartSpace(0)->fixYBounds(95.3f, 131.7f);
        const QPointF s = screen(start);
        const QPointF e = screen(end);
        // A vertex outside the pane could not be clicked, and the case would fail for a reason of
        // its own, so the choice of bounds is checked first.
        QVERIFY(m_chart->getChartSpace(0)->boundingRect().contains(s));
        QVERIFY(m_chart->getChartSpace(0)->boundingRect().contains(e));
        const QPointF held = holdStart ? s : e;
        // A mouse reports whole pixels, so the press is up to half a pixel away from the vertex.
        // The case shows that this difference is not written into the drawing.
        click(QPointF(std::round(held.x()), std::round(held.y())));
        QCOMPARE(drawing->selectionState(), ChartExtension::Selected);
        const QPointF from(std::round(held.x()), std::round(held.y()));
        // For the row without movement the moves arrive at the spot of the press. Both points must
        // then stay exactly as stored, the held one too.
        drag(from, from + step);
        const QString other = holdStart ? ChartLineExtension::M_END_POINT : ChartLineExtension::M_START_POINT;
        QCOMPARE(data->get(other).value<Point>(), holdStart ? end : start);
        if (step.isNull()) {
            QCOMPARE(data->get(ChartLineExtension::M_START_POINT).value<Point>(), start);
            QCOMPARE(data->get(ChartLineExtension::M_END_POINT).value<Point>(), end);
        } else {
            const QString key = holdStart ? ChartLineExtension::M_START_POINT : ChartLineExtension::M_END_POINT;
            // The held vertex moves by the mouse's way, from where it stood.
            const QPointF moved = screenOf(data, key) - (held + step);
            // The held vertex does pass through screen coordinates, so it is compared with a small
            // tolerance, while the other vertex above is compared exactly.
            QVERIFY2(std::abs(moved.x()) < 0.05 && std::abs(moved.y()) < 0.05,
                     qPrintable(QStringLiteral("%1 %2").arg(moved.x()).arg(moved.y())));
        }
    }

    void channelDragMovesBothLines()
    {
        const ChartExtensionDataPtr data = channelStore(QPointF(0, 100), QPointF(200, 40), QPointF(0, 60));
        auto *channel = qobject_cast<ChartChannelExtension *>(add(data));
        QVERIFY(channel);
        // A copy of its own, since the drags below change data in place.
        const ChartExtensionDataPtr before = data->clone();
        click(m_origin + QPointF(100, 70));
        QCOMPARE(channel->selectionState(), ChartExtension::Selected);
        // The second line's end: both ends move alike.
        drag(m_origin + QPointF(200, 100), m_origin + QPointF(210, 90));
        // The way is (10, -10) and the press held the second line's end at (200, 100). The first
        // line's end goes with it, from (200, 40) to (210, 30), which keeps the lines parallel,
        // while the starts stay.
        QCOMPARE(screenOf(data, ChartChannelExtension::M_END_POINT_1), m_origin + QPointF(210, 30));
        QCOMPARE(screenOf(data, ChartChannelExtension::M_END_POINT_2), m_origin + QPointF(210, 90));
        QCOMPARE(screenOf(data, ChartChannelExtension::M_START_POINT_1), m_origin + QPointF(0, 100));
        // The whole channel.
        drag(m_origin + QPointF(100, 130), m_origin + QPointF(90, 135));
        // After the first drag the second line runs from (0, 160) to (210, 90) and stands at about
        // 127 at x 100, so the press at 130 is still within its 4 px. Both ends are far away, so
        // the whole channel moves by (-10, 5) and the start goes from (0, 160) to (-10, 165).
        QCOMPARE(screenOf(data, ChartChannelExtension::M_START_POINT_2), m_origin + QPointF(-10, 165));
        // Two drags and the selecting click are three steps. The add stays on the stack, so the
        // store is still there to be compared with the copy.
        m_chart->undo();
        m_chart->undo();
        m_chart->undo(); // the selecting click
        for (const QString &key : {ChartChannelExtension::M_START_POINT_1, ChartChannelExtension::M_END_POINT_1,
                                   ChartChannelExtension::M_START_POINT_2, ChartChannelExtension::M_END_POINT_2})
            QCOMPARE(data->get(key).value<Point>(), before->get(key).value<Point>());
    }

    // The last move before the release may stand short of where the button
    // comes up (moves are merged when the chart is busy): the drawing lands
    // where it was released, in one undo step.
    void dragLandsWhereReleased_data()
    {
        QTest::addColumn<QByteArray>("cls");
        QTest::newRow("line end") << QByteArray("ChartLineExtension");
        QTest::newRow("rectangle corner") << QByteArray("ChartRectangleExtension");
        QTest::newRow("channel end") << QByteArray("ChartChannelExtension");
    }

    void dragLandsWhereReleased()
    {
        QFETCH(QByteArray, cls);
        const bool channel = cls == "ChartChannelExtension";
        const ChartExtensionDataPtr data = channel ? channelStore(QPointF(0, 100), QPointF(200, 40), QPointF(0, 60))
                                                   : store(cls, QPointF(0, 100), QPointF(200, 40));
        ChartExtension *drawing = add(data);
        QVERIFY(drawing);
        const QString endKey = channel ? ChartChannelExtension::M_END_POINT_1 : ChartLineExtension::M_END_POINT;
        const QPointF end = m_origin + QPointF(200, 40);
        // A line or rectangle can be selected at its end vertex. The channel is taken at (100,
        // 70), halfway along its first line.
        click(channel ? m_origin + QPointF(100, 70) : end);
        QCOMPARE(drawing->selectionState(), ChartExtension::Selected);
        const Point before = data->get(endKey).value<Point>();
        // The one move stops at (10, 5) and the button comes up at (30, -20), so the last part of
        // the way is known from the release alone.
        send(QEvent::MouseButtonPress, end);
        send(QEvent::MouseMove, end + QPointF(10, 5));
        send(QEvent::MouseButtonRelease, end + QPointF(30, -20));
        QCOMPARE(screenOf(data, endKey), end + QPointF(30, -20));
        // One undo covers the move and the way added by the release; if the release made a step of
        // its own, the end would stand at (10, 5) now.
        m_chart->undo();
        QCOMPARE(data->get(endKey).value<Point>(), before);
    }

    // While a listing's bars have not come yet, its drawings are shown but no
    // pixel names a time: dragging one leaves it where it is stored.
    void dragWithoutBarsKeepsTheStoredPoints_data()
    {
        QTest::addColumn<QByteArray>("cls");
        QTest::addColumn<bool>("atEnd"); // the end vertex, else the middle
        QTest::newRow("line whole") << QByteArray("ChartLineExtension") << false;
        QTest::newRow("line end") << QByteArray("ChartLineExtension") << true;
        QTest::newRow("channel whole") << QByteArray("ChartChannelExtension") << false;
    }

    void dragWithoutBarsKeepsTheStoredPoints()
    {
        QFETCH(QByteArray, cls);
        QFETCH(bool, atEnd);
        // Built while the chart from init still has its bars, because at needs them to turn pixels
        // into times. After that the chart is replaced by one without bars.
        const ChartExtensionDataPtr data = cls == "ChartChannelExtension"
            ? channelStore(QPointF(0, 100), QPointF(200, 40), QPointF(0, 60))
            : store(cls, QPointF(0, 100), QPointF(200, 40));
        const ChartExtensionDataPtr before = data->clone();
        m_chart = makeChart(136, 0);
        m_chart->setToolManager(m_manager.get());
        m_manager->setChart(m_chart.get());
        QVERIFY(m_chart->getTimeline()->isEmpty());
        ChartExtension *drawing = add(data);
        QVERIFY(drawing);
        // Every time shows at the left edge of the first bar to come.
        const QString endKey = cls == "ChartChannelExtension" ? ChartChannelExtension::M_END_POINT_1
                                                              : ChartLineExtension::M_END_POINT;
        const QString startKey = cls == "ChartChannelExtension" ? ChartChannelExtension::M_START_POINT_1
                                                                : ChartLineExtension::M_START_POINT;
        const QPointF e = screenOf(data, endKey);
        const QPointF s = screenOf(data, startKey);
        // With an empty timeline no time has a place of its own, so start and end share one x and
        // a sloping line shows as an upright one.
        QCOMPARE(s.x(), e.x());
        const QPointF press = atEnd ? e : (s + e) / 2;
        const QPointF from(std::round(press.x()), std::round(press.y()));
        QVERIFY(m_chart->getChartSpace(0)->boundingRect().contains(from));
        click(from);
        QCOMPARE(drawing->selectionState(), ChartExtension::Selected);
        drag(from, from + QPointF(40, 10));
        // Goes through whatever the store holds, colour and layer included. The selection state is
        // left out because the click above was meant to change it.
        for (const QString &key : before->snapshot().properties.keys()) {
            if (key != ChartExtension::M_SELECTION_STATE)
                QCOMPARE(data->get(key), before->get(key));
        }
    }

    // A level spans the pane from one pixel beyond each edge: taken hold of
    // there, it moves as a whole and stays level.
    void horizontalLineTakenAtAnEdgeStaysLevel_data()
    {
        QTest::addColumn<bool>("left");
        QTest::newRow("left edge") << true;
        QTest::newRow("right edge") << false;
    }

    void horizontalLineTakenAtAnEdgeStaysLevel()
    {
        QFETCH(bool, left);
        // The store begins with a span of 200 px. The paint below spreads it over the whole pane,
        // which is what brings the ends next to the two edges.
        const ChartExtensionDataPtr data = store("ChartHLineExtension", QPointF(0, 100), QPointF(200, 100));
        ChartExtension *level = add(data);
        QVERIFY(level);
        paintChart(); // spans the pane
        const QRectF pane = m_chart->getChartSpace(0)->boundingRect();
        const float price = data->get(ChartLineExtension::M_START_POINT).value<Point>().second;
        // One pixel inside the edge is 2 px from the line's end, near enough to hold a vertex if
        // this were a plain line. Held as a vertex, one end would move alone and the level would
        // tilt.
        const QPointF at(left ? pane.left() + 1 : pane.right() - 1, m_origin.y() + 100);
        QVERIFY(pane.contains(at));
        click(at);
        QCOMPARE(level->selectionState(), ChartExtension::Selected);
        drag(at, at + QPointF(0, -30));
        // Painted again so that the stored span is up to date before it is read.
        paintChart();
        const Point s = data->get(ChartLineExtension::M_START_POINT).value<Point>();
        const Point e = data->get(ChartLineExtension::M_END_POINT).value<Point>();
        QCOMPARE(s.second, e.second);
        // One pixel is one price unit, and 30 px up is a price 30 higher.
        QCOMPARE(s.second, price + 30);
        m_chart->undo();
        // Prices alone are compared, because a paint writes the times anew to fit the pane.
        QCOMPARE(data->get(ChartLineExtension::M_START_POINT).value<Point>().second, price);
        QCOMPARE(data->get(ChartLineExtension::M_END_POINT).value<Point>().second, price);
    }

    void channelEndsThatStayKeepTheirPoints()
    {
        const ChartExtensionDataPtr data = channelStore(QPointF(0, 100), QPointF(200, 40), QPointF(0, 60));
        // Seven seconds into a bar and with cents, so that a way through pixels would change the
        // values. Both starts share the time and are 10 apart in price.
        const Point s1(kFirstBar + 20 * 60000 + 7000, 101.37f);
        const Point s2(kFirstBar + 20 * 60000 + 7000, 111.37f);
        data->set(ChartChannelExtension::M_START_POINT_1, QVariant::fromValue(s1));
        data->set(ChartChannelExtension::M_START_POINT_2, QVariant::fromValue(s2));
        auto *channel = qobject_cast<ChartChannelExtension *>(add(data));
        QVERIFY(channel);
        m_chart->setBounds(0, 137.3f, false);
        m_chart->getChartSpace(0)->fixYBounds(95.3f, 131.7f);
        const QPointF e1 = screenOf(data, ChartChannelExtension::M_END_POINT_1);
        const QPointF e2 = screenOf(data, ChartChannelExtension::M_END_POINT_2);
        const QPointF middle = (screen(s1) + e1) / 2;
        click(QPointF(std::round(middle.x()), std::round(middle.y())));
        QCOMPARE(channel->selectionState(), ChartExtension::Selected);
        const QPointF from(std::round(e2.x()), std::round(e2.y()));
        drag(from, from + QPointF(10, -10));
        QCOMPARE(data->get(ChartChannelExtension::M_START_POINT_1).value<Point>(), s1);
        QCOMPARE(data->get(ChartChannelExtension::M_START_POINT_2).value<Point>(), s2);
        // The end has to have moved, otherwise the exact starts above would prove nothing.
        QVERIFY(screenOf(data, ChartChannelExtension::M_END_POINT_1) != e1);
    }

    void paintShowsSelectionHandlesAndHead()
    {
        // A selected arrow: red, square handles, a head at its end.
        const ChartExtensionDataPtr arrowData =
            store("ChartArrowExtension", QPointF(0, 100), QPointF(200, 100), ChartExtension::Selected);
        m_controller->addExtension(kSymbol, arrowData);
        ChartExtension *arrow = drawingOf(arrowData);
        // The arrow is painted directly and not with the chart, so red candles or other drawings
        // cannot add to the counts.
        QImage image = paintDrawing(arrow);
        const QPoint s = (m_origin + QPointF(0, 100)).toPoint();
        const QPoint e = (m_origin + QPointF(200, 100)).toPoint();
        QVERIFY(isRed(image.pixelColor(s + QPoint(100, 0))));
        // An arm of the head runs from the end to 10 px behind it and 5 px beside it, so 8 px back
        // it is 4 px off the shaft. The boxes take in that part on either side and leave out the
        // shaft, whose own red must not count.
        const QRect headUpper(e.x() - 8, e.y() + 2, 6, 3); // from (e - 10, e + 5) to e
        const QRect headLower(e.x() - 8, e.y() - 5, 6, 3);
        QVERIFY(countOf(image, headUpper, isRed) > 0);
        QVERIFY(countOf(image, headLower, isRed) > 0);
        QVERIFY(isRed(image.pixelColor(s + QPoint(-2, -2)))); // a square's corner
        QVERIFY(countOf(image, QRect(s.x() - 12, s.y() - 8, 8, 16), isRed) == 0); // no head at the start

        // A selected line: round handles, no head.
        const ChartExtensionDataPtr lineData =
            store("ChartLineExtension", QPointF(0, 100), QPointF(200, 100), ChartExtension::Selected);
        m_controller->addExtension(kSymbol, lineData);
        image = paintDrawing(drawingOf(lineData));
        QVERIFY(countOf(image, QRect(s.x() - 3, s.y() - 3, 7, 7), isRed) > 4);
        // The same pixel was red on the arrow, so it tells a round handle from a square one.
        QVERIFY(!isRed(image.pixelColor(s + QPoint(-2, -2)))); // no square corner
        QCOMPARE(countOf(image, headUpper, isRed), 0);

        // Not selected: its own colour and no handles.
        drawingOf(lineData)->setSelectionState(ChartExtension::NotSelected);
        image = paintDrawing(drawingOf(lineData));
        QCOMPARE(countOf(image, image.rect(), isRed), 0);
        QVERIFY(countOf(image, QRect(s.x() + 50, s.y() - 1, 100, 3), [](const QColor &c) {
                    return c.blue() > 200 && c.red() < 60;
                }) > 50);
        // The two columns left of the start, which the line itself does not reach: ink there could
        // come from a handle alone.
        QCOMPARE(countOf(image, QRect(s.x() - 3, s.y() - 3, 2, 7), [](const QColor &c) { return c != Qt::white; }),
                 0);
    }

    // ---- Info panel

    void infoTexts_data()
    {
        // dt and the two prices make the drawing; the texts are what the panel has to show for it.
        // An empty angle means that the row does not check it.
        QTest::addColumn<QByteArray>("cls");
        QTest::addColumn<qlonglong>("dt");      // ms from the start
        QTest::addColumn<float>("p1");
        QTest::addColumn<float>("p2");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<QString>("bars");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("angle");
        const QByteArray line = "ChartLineExtension";
        // Both ends count as bars, so 60 minutes are 61 bars. The change is taken against the
        // first price: from 100 to 110 is 10 points and 10 %.
        QTest::newRow("one hour") << line << qlonglong(3600000) << 100.0f << 110.0f << "1 hour" << "61 Bars"
                                  << "10.00 %" << "10.00 pts" << QString();
        // A millisecond short of an hour: the duration is cut down to 59 minutes, not rounded, and
        // the bars are 59 whole minutes plus one.
        QTest::newRow("59:59.999") << line << qlonglong(3599999) << 100.0f << 100.0f << "59 minutes" << "60 Bars"
                                   << "0.00 %" << "0.00 pts" << QString();
        // 24 hours are 1440 minutes and so 1441 bars, although the chart has 120: the count
        // follows from the time between the points, not from the bars delivered.
        QTest::newRow("one day") << line << qlonglong(86400000) << 100.0f << 90.0f << "1 day" << "1441 Bars"
                                 << "-10.00 %" << "-10.00 pts" << QString();
        QTest::newRow("two days") << line << qlonglong(2 * 86400000) << 100.0f << 90.0f << "2 days" << "2881 Bars"
                                  << "-10.00 %" << "-10.00 pts" << QString();
        // No time passes, so the line is upright, and its angle is 90 without a division by the
        // width.
        QTest::newRow("vertical") << line << qlonglong(0) << 100.0f << 150.0f << "0 minutes" << "1 Bars"
                                  << "50.00 %" << "50.00 pts" << QStringLiteral("\u2220 90.00");
        QTest::newRow("four bars") << line << qlonglong(4 * 60000) << 100.0f << 100.0f << "4 minutes" << "5 Bars"
                                   << "0.00 %" << "0.00 pts" << QStringLiteral("\u2220 0.00");
        // A channel measures its first line in the same way but writes "points" where a line
        // writes "pts".
        QTest::newRow("channel") << QByteArray("ChartChannelExtension") << qlonglong(3600000) << 100.0f << 110.0f
                                 << "1 hour" << "61 Bars" << "10.00 %" << "10.00 points" << QString();
    }

    void infoTexts()
    {
        QFETCH(QByteArray, cls);
        QFETCH(qlonglong, dt);
        QFETCH(float, p1);
        QFETCH(float, p2);
        QFETCH(QString, duration);
        QFETCH(QString, bars);
        QFETCH(QString, percent);
        QFETCH(QString, points);
        QFETCH(QString, angle);
        // No selection state is stored. The panel opens all the same; the end of the case shows
        // that it closes once the drawing is expressly not selected.
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = cls;
        data->setChartSpaceIndex(0);
        const Point a(kFirstBar + 10 * 60000, p1);
        const Point b(kFirstBar + 10 * 60000 + dt, p2);
        if (cls == "ChartChannelExtension") {
            data->set(ChartChannelExtension::M_START_POINT_1, QVariant::fromValue(a));
            data->set(ChartChannelExtension::M_END_POINT_1, QVariant::fromValue(b));
        } else {
            data->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(a));
            data->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(b));
        }
        m_controller->addExtension(kSymbol, data);
        ChartExtension *drawing = drawingOf(data);
        QMouseEvent event = mouse(QEvent::MouseMove, m_origin, Qt::LeftButton);
        drawing->updateInfo(&event, m_chart->getChartSpace(0));
        QVERIFY(m_info->isVisible());
        QCOMPARE(m_info->durationText(), duration);
        QCOMPARE(m_info->barsText(), bars);
        QCOMPARE(m_info->changePercentText(), percent);
        QCOMPARE(m_info->changePointsText(), points);
        if (!angle.isEmpty())
            QCOMPARE(m_info->angleText(), angle);
        // The panel is placed at the start of the drawing in whole pixels, cut down like the int()
        // here.
        const QPointF s = screen(a);
        QCOMPARE(m_info->getX(), int(s.x()));
        QCOMPARE(m_info->getY(), int(s.y()));

        drawing->setSelectionState(ChartExtension::NotSelected);
        drawing->updateInfo(&event, m_chart->getChartSpace(0));
        QVERIFY(!m_info->isVisible());
    }

    void infoAngleAndSide_data()
    {
        QTest::addColumn<QPointF>("a");
        QTest::addColumn<QPointF>("b");
        QTest::addColumn<QString>("angle");
        QTest::addColumn<bool>("moveToLeft");
        // The angle is taken in pixels, so it depends on the zoom: 50 px right and 50 px up are 45
        // degrees. Drawn the other way round the slope is the same, but the panel stands at the
        // other end. moveToLeft is true in the rows where the end lies right of the start.
        QTest::newRow("rising right") << QPointF(0, 100) << QPointF(50, 50) << "\u2220 45.00" << true;
        QTest::newRow("rising, drawn right to left") << QPointF(50, 50) << QPointF(0, 100) << "\u2220 45.00"
                                                     << false;
        QTest::newRow("falling right") << QPointF(0, 50) << QPointF(50, 100) << "\u2220 -45.00" << true;
        QTest::newRow("straight up") << QPointF(0, 100) << QPointF(0, 50) << "\u2220 90.00" << false;
    }

    void infoAngleAndSide()
    {
        QFETCH(QPointF, a);
        QFETCH(QPointF, b);
        QFETCH(QString, angle);
        QFETCH(bool, moveToLeft);
        const ChartExtensionDataPtr data = store("ChartLineExtension", a, b, ChartExtension::Selected);
        m_controller->addExtension(kSymbol, data);
        QMouseEvent event = mouse(QEvent::MouseMove, m_origin, Qt::LeftButton);
        drawingOf(data)->updateInfo(&event, m_chart->getChartSpace(0));
        QCOMPARE(m_info->angleText(), angle);
        QCOMPARE(m_info->moveToLeft(), moveToLeft);
    }

    void lineInfoWithoutContextIsLeftAlone()
    {
        const ChartExtensionDataPtr data = store("ChartLineExtension", QPointF(0, 100), QPointF(50, 50),
                                                 ChartExtension::Selected);
        m_controller->addExtension(kSymbol, data);
        // Without a context there is no panel to find, and updateInfo has to return without one.
        m_manager->setQmlContext(nullptr);
        QMouseEvent event = mouse(QEvent::MouseMove, m_origin, Qt::LeftButton);
        drawingOf(data)->updateInfo(&event, m_chart->getChartSpace(0));
        QVERIFY(!m_info->isVisible());

        // A context without the panel gets one, owned by the context.
        QQmlContext bare(m_engine.rootContext());
        m_manager->setQmlContext(&bare);
        drawingOf(data)->updateInfo(&event, m_chart->getChartSpace(0));
        // The panel is looked up under the name the drawings use, which shows that the one they
        // made was also published there.
        auto *made = qobject_cast<ChartLineExtensionInfo *>(
            bare.contextProperty(QStringLiteral("trendLineInfoModel")).value<QObject *>());
        QVERIFY(made);
        QVERIFY(made->isVisible());
        QCOMPARE(made->parent(), &bare);
        // bare is a local and goes at the end of the case, so the manager is given back the
        // lasting context before that.
        m_manager->setQmlContext(m_context.get());
    }

    // ---- Text label

    void textToolOpensTheEditorOverTheLabel()
    {
        useTool(ChartToolManager::TextTool);
        const QPointF p = m_origin + QPointF(50, 150);
        // The press alone makes the label and its placeholder text. The editor opens with the
        // release, by which time a paint has measured the box that the editor is fitted to.
        send(QEvent::MouseButtonPress, p);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        const ChartExtensionDataPtr data = m_controller->getExtensions(kSymbol).first();
        QCOMPARE(data->get(ChartTextExtension::M_TEXT).toString(), QStringLiteral("Type Your Text Here"));
        paintChart(); // the chart repaints between press and release
        send(QEvent::MouseButtonRelease, p);
        auto *label = qobject_cast<ChartTextExtension *>(drawingOf(data));
        QVERIFY(label);
        QCOMPARE(label->selectionState(), ChartExtension::Selected);
        QVERIFY(label->isConstructed());
        const QPointF s = screenOf(data, ChartLineExtension::M_START_POINT);
        const QPointF e = screenOf(data, ChartLineExtension::M_END_POINT);
        QCOMPARE(s, p);
        QVERIFY(m_editor->isVisible());
        QCOMPARE(m_editor->getOwner(), label);
        // A new label has its whole text selected, so that typing replaces the placeholder.
        // secondLabelDeselectsTheFirst checks the opposite for a label stored before.
        QVERIFY(m_editor->selectAll());
        QCOMPARE(m_editor->text(), QStringLiteral("Type Your Text Here"));
        QCOMPARE(m_editor->getX(), float(s.x()));
        // The editor is hung from the baseline: its y is 3 px below it, and it is 10 px wider and
        // 5 px higher than the painted box, which leaves room around the text.
        QCOMPARE(m_editor->getY(), float(s.y()) + 3);
        QCOMPARE(m_editor->getWidth(), float(e.x() - s.x()) + 10);
        QCOMPARE(m_editor->getHeight(), float(s.y() - e.y()) + 5);
        // An unmeasured label has a box of no width, and the editor would be 10 px wide; more than
        // 100 shows that the paint in between was used.
        QVERIFY(m_editor->getWidth() > 100);
        QCOMPARE(m_editor->textFont(), QStringLiteral("Helvetica Neue"));
        QCOMPARE(m_editor->fontSize(), 16);

        // The text stands on its baseline at the press: ink above it, none below.
        useTool(ChartToolManager::CursorTool);
        label->setSelectionState(ChartExtension::NotSelected);
        const QImage image = paintDrawing(label);
        // Looser than isRed, because thin letters are mostly antialiased and seldom reach the full
        // colour.
        const auto ink = [](const QColor &c) { return c.blue() > 150 && c.red() < 100; };
        QVERIFY(countOf(image, QRect(int(s.x()), int(e.y()), int(e.x() - s.x()), int(s.y() - e.y())), ink) > 20);
        // Begins 4 px below the baseline, which leaves room for the tails of letters such as y and
        // p.
        QCOMPARE(countOf(image, QRect(int(s.x()), int(s.y()) + 4, int(e.x() - s.x()), 10), ink), 0);
    }

    void editorChangesAreOneUndoStepEach()
    {
        const ChartExtensionDataPtr data =
            store("ChartTextExtension", QPointF(0, 100), QPointF(0, 100), ChartExtension::Selected);
        add(data);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, m_origin, Qt::LeftButton);
        // A release is what opens the editor on a selected label, as at the end of a click.
        drawingOf(data)->updateInfo(&release, m_chart->getChartSpace(0));
        QVERIFY(m_editor->isVisible());
        // Called by name, as QML does it, so the case also fails if the method can no longer be
        // invoked from there.
        QVERIFY(QMetaObject::invokeMethod(m_editor.get(), "updateOwnerText", Q_ARG(QString, QStringLiteral("A"))));
        QVERIFY(QMetaObject::invokeMethod(m_editor.get(), "updateOwnerText", Q_ARG(QString, QStringLiteral("AB"))));
        QCOMPARE(data->get(ChartTextExtension::M_TEXT).toString(), QStringLiteral("AB"));
        // Each text is a step of its own: back from AB to A and then to Label, and one redo gives
        // A again. The two changes are not merged, though they follow each other at once.
        m_chart->undo();
        QCOMPARE(data->get(ChartTextExtension::M_TEXT).toString(), QStringLiteral("A"));
        m_chart->undo();
        QCOMPARE(data->get(ChartTextExtension::M_TEXT).toString(), QStringLiteral("Label"));
        m_chart->redo();
        QCOMPARE(data->get(ChartTextExtension::M_TEXT).toString(), QStringLiteral("A"));

        // Escape in the editor lets go of the label.
        QVERIFY(QMetaObject::invokeMethod(m_editor.get(), "deselectOwner"));
        QCOMPARE(drawingOf(data)->selectionState(), ChartExtension::NotSelected);
        // Without an owner nothing happens.
        ChartTextExtensionEditor lone;
        lone.updateOwnerText(QStringLiteral("x"));
        lone.deselectOwner();
        QCOMPARE(data->get(ChartTextExtension::M_TEXT).toString(), QStringLiteral("A"));
    }

    void rightClickOnALabelHidesTheEditorAndOpensTheMenu()
    {
        const ChartExtensionDataPtr data =
            store("ChartTextExtension", QPointF(0, 100), QPointF(0, 100), ChartExtension::NotSelected);
        m_controller->addExtension(kSymbol, data);
        // Measures the box; without it the point 10 px right of the start and 5 px above it would
        // not be on the label.
        paintChart();
        const QPointF inside = screenOf(data, ChartLineExtension::M_START_POINT) + QPointF(10, -5);
        click(inside);
        QCOMPARE(drawingOf(data)->selectionState(), ChartExtension::Selected);
        QVERIFY(m_editor->isVisible());
        // The editor has to close first, or it would lie over the menu. The label also lets go of
        // its selection, while the menu keeps it as its owner.
        click(inside, Qt::RightButton);
        QVERIFY(!m_editor->isVisible());
        QCOMPARE(drawingOf(data)->selectionState(), ChartExtension::NotSelected);
        QVERIFY(m_menu->isVisible());
        QCOMPARE(m_menu->getOwner(), drawingOf(data));
        QCOMPARE(QPoint(m_menu->getX(), m_menu->getY()), inside.toPoint());
    }

    void secondLabelDeselectsTheFirst()
    {
        const ChartExtensionDataPtr first = store("ChartTextExtension", QPointF(0, 100), QPointF(0, 100));
        // 100 px below the first, so that the two boxes cannot overlap and a click belongs to one
        // label.
        const ChartExtensionDataPtr second = store("ChartTextExtension", QPointF(0, 200), QPointF(0, 200));
        m_controller->addExtension(kSymbol, first);
        m_controller->addExtension(kSymbol, second);
        paintChart();
        click(screenOf(first, ChartLineExtension::M_START_POINT) + QPointF(10, -5));
        QCOMPARE(m_editor->getOwner(), drawingOf(first));
        QVERIFY(!m_editor->selectAll()); // a stored label has been placed before
        // One editor serves both labels. It has to change its owner and stay open, although the
        // first label is being deselected by the same click.
        click(screenOf(second, ChartLineExtension::M_START_POINT) + QPointF(10, -5));
        QCOMPARE(m_editor->getOwner(), drawingOf(second));
        QVERIFY(m_editor->isVisible());
        QCOMPARE(drawingOf(first)->selectionState(), ChartExtension::NotSelected);
        QCOMPARE(drawingOf(second)->selectionState(), ChartExtension::Selected);
    }

    // ---- Channel

    void channelInThreeSteps()
    {
        useTool(ChartToolManager::ChannelTool);
        auto *tool = qobject_cast<ChartChannelTool *>(m_manager->getChartTool(ChartToolManager::ChannelTool));
        QVERIFY(tool);
        // The first step: the drag makes the first line from (0, 100) to (200, 50), which rises 50
        // px and so shows as 50 points in the panel.
        drag(m_origin + QPointF(0, 100), m_origin + QPointF(200, 50));
        QCOMPARE(tool->step(), 1);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        const ChartExtensionDataPtr data = m_controller->getExtensions(kSymbol).first();
        auto *channel = qobject_cast<ChartChannelExtension *>(drawingOf(data));
        QVERIFY(channel);
        QCOMPARE(channel->stage(), Constructing);
        QCOMPARE(screenOf(data, ChartChannelExtension::M_END_POINT_1), m_origin + QPointF(200, 50));
        QVERIFY(m_info->isVisible());
        QCOMPARE(m_info->changePointsText(), QStringLiteral("50.00 points"));

        // Without a button, the second line follows the pointer's height.
        const QPointF hoverAt = m_origin + QPointF(120, 130);
        QHoverEvent hover(QEvent::HoverMove, hoverAt, hoverAt);
        QCoreApplication::sendEvent(m_chart.get(), &hover);
        // The first line's end at 50 is brought to the pointer's height of 130, a shift of 80, and
        // its start goes from 100 to 180. During construction the second line's points are stored
        // crosswise, its start under the first line's end.
        QCOMPARE(screenOf(data, ChartChannelExtension::M_START_POINT_2), m_origin + QPointF(200, 130));
        QCOMPARE(screenOf(data, ChartChannelExtension::M_END_POINT_2), m_origin + QPointF(0, 180));

        // The fixing click: constructed, unselected, no second channel.
        click(m_origin + QPointF(120, 130));
        QCOMPARE(tool->step(), 2);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        QCOMPARE(channel->stage(), Constructed);
        QCOMPARE(channel->selectionState(), ChartExtension::NotSelected);
        QVERIFY(!m_info->isVisible());
        // With the fixing click the second line's points change places, so that start stands under
        // start and end under end. Dragging relies on this pairing when it moves the two starts or
        // the two ends together.
        QCOMPARE(screenOf(data, ChartChannelExtension::M_START_POINT_2), m_origin + QPointF(0, 180));
        QCOMPARE(screenOf(data, ChartChannelExtension::M_END_POINT_2), m_origin + QPointF(200, 130));

        // The next press starts a new one; the whole channel is one undo step.
        send(QEvent::MouseButtonPress, m_origin + QPointF(10, 10));
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 2);
        QCOMPARE(undoSteps(), 2);
        QVERIFY(m_controller->getExtensions(kSymbol).isEmpty());
    }

    void channelStageSurvivesTheChartsFile()
    {
        const ChartExtensionDataPtr data = channelStore(QPointF(0, 100), QPointF(200, 50), QPointF(0, 40));
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("extension"));
        data->save(document, element);
        QString stageText;
        // Properties are saved as child elements with name, type and value attributes, so the
        // stage is found by its name and not by its place.
        for (QDomElement v = element.firstChildElement(); !v.isNull(); v = v.nextSiblingElement()) {
            if (v.attribute(QStringLiteral("name")) == ChartChannelExtension::M_STAGE) {
                QCOMPARE(v.attribute(QStringLiteral("type")), QStringLiteral("ConstructionStage"));
                stageText = v.attribute(QStringLiteral("value"));
            }
        }
        QCOMPARE(stageText.size(), 4);
        const ChartExtensionDataPtr loaded = ChartExtensionData::load(element);
        // After loading, the stage is a plain signed char and no longer the enum that channelStore
        // puts in. The channel has to read both, which the check of stage() below confirms.
        QCOMPARE(loaded->get(ChartChannelExtension::M_STAGE).userType(), int(QMetaType::SChar));
        m_controller->addExtension(kSymbol, loaded);
        auto *channel = qobject_cast<ChartChannelExtension *>(drawingOf(loaded));
        QVERIFY(channel);
        QCOMPARE(channel->stage(), Constructed);
        // Constructed: a press on it grabs.
        click(m_origin + QPointF(100, 75));
        QCOMPARE(channel->selectionState(), ChartExtension::Selected);
    }

    // ---- Drawing tools

    void toolsDrawOneUndoStepEach_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QByteArray>("cls");
        QTest::newRow("line") << int(ChartToolManager::LineTool) << QByteArray("ChartLineExtension");
        QTest::newRow("horizontal") << int(ChartToolManager::HorizontalLineTool) << QByteArray("ChartHLineExtension");
        QTest::newRow("vertical") << int(ChartToolManager::VerticalLineTool) << QByteArray("ChartVLineExtension");
        QTest::newRow("arrow") << int(ChartToolManager::ArrowTool) << QByteArray("ChartArrowExtension");
        QTest::newRow("rectangle") << int(ChartToolManager::RectangleTool) << QByteArray("ChartRectangleExtension");
        QTest::newRow("oval") << int(ChartToolManager::OvalTool) << QByteArray("ChartOvalExtension");
    }

    void toolsDrawOneUndoStepEach()
    {
        QFETCH(int, tool);
        QFETCH(QByteArray, cls);
        useTool(ChartToolManager::ChartToolTypes(tool));
        const QPointF from = m_origin + QPointF(20, 120);
        const QPointF to = m_origin + QPointF(120, 60);
        drag(from, to);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        const ChartExtensionDataPtr data = m_controller->getExtensions(kSymbol).first();
        QCOMPARE(data->getExtensionClass(), cls);
        ChartExtension *drawing = drawingOf(data);
        QVERIFY(drawing);
        // A finished drawing is left unselected and its panel is closed, so the next press with
        // the tool starts a new one and does not move this one.
        QCOMPARE(drawing->selectionState(), ChartExtension::NotSelected);
        QVERIFY(!m_info->isVisible());
        const QPointF s = screenOf(data, ChartLineExtension::M_START_POINT);
        const QPointF e = screenOf(data, ChartLineExtension::M_END_POINT);
        // The two levels have one free coordinate: the price for the horizontal line, the time for
        // the vertical one. They end where the pointer let go, not where it pressed, and their
        // other coordinate is not checked here.
        if (cls == "ChartHLineExtension") {
            QCOMPARE(s.y(), to.y()); // the price follows the pointer
            QCOMPARE(e.y(), to.y());
        } else if (cls == "ChartVLineExtension") {
            QCOMPARE(s.x(), to.x());
            QCOMPARE(e.x(), to.x());
            // Shown in every pane.
            QCOMPARE(drawing->getOwner(), nullptr);
        } else {
            QCOMPARE(s, from);
            QCOMPARE(e, to);
        }
        m_chart->redo(); // nothing above it
        // The press makes the drawing and the moves reshape it, yet one undo takes it away whole.
        QCOMPARE(undoSteps(), 1);
        QVERIFY(m_controller->getExtensions(kSymbol).isEmpty());
        m_chart->redo();
        // Redo brings back the same store, not a copy, as the pointers in the list compare equal.
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({data}));
        QCOMPARE(screenOf(data, ChartLineExtension::M_END_POINT), e); // its final shape
    }

    void toolsCreateNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("right click") << "right";
        QTest::newRow("wheel") << "wheel";
        QTest::newRow("press on the axis") << "axis";
        QTest::newRow("chart without bars") << "nobars";
        QTest::newRow("tool inactive") << "inactive";
    }

    void toolsCreateNothing()
    {
        QFETCH(QString, what);
        const QPointF p = m_origin + QPointF(50, 50);
        if (what == QLatin1String("nobars")) {
            m_chart = makeChart(136, 0);
            m_chart->setToolManager(m_manager.get());
            m_manager->setChart(m_chart.get());
            QVERIFY(m_chart->getTimeline()->isEmpty());
            // The point still lies in a pane, so the missing bars are the one reason why nothing
            // is drawn.
            QVERIFY(m_chart->getChartSpaceId(p) >= 0);
        }
        for (auto type : {ChartToolManager::LineTool, ChartToolManager::HorizontalLineTool,
                          ChartToolManager::VerticalLineTool, ChartToolManager::ArrowTool,
                          ChartToolManager::RectangleTool, ChartToolManager::OvalTool, ChartToolManager::TextTool,
                          ChartToolManager::ChannelTool}) {
            // In the inactive row the tool is not turned on and the cursor tool stays active, so
            // the drag must not leave a drawing either.
            if (what != QLatin1String("inactive"))
                useTool(type);
            if (what == QLatin1String("right")) {
                drag(p, p + QPointF(30, 30), Qt::RightButton);
            } else if (what == QLatin1String("wheel")) {
                QWheelEvent wheel(p, p, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QCoreApplication::sendEvent(m_chart.get(), &wheel);
            } else if (what == QLatin1String("axis")) {
                const QRectF pane = m_chart->getChartSpace(0)->boundingRect();
                // The drag begins 10 px right of the pane and stays outside it.
                drag(QPointF(pane.right() + 10, pane.center().y()), QPointF(pane.right() + 30, pane.top() + 10));
            } else {
                drag(p, p + QPointF(30, 30));
            }
            QVERIFY2(m_controller->getExtensions(kSymbol).isEmpty(), qPrintable(QString::number(type)));
            // Turned off before the next round, so that a drawing found there belongs to one tool,
            // whose number the message gives.
            m_manager->deactivateTool(type);
        }
    }

    void newRectangleStoreBeforeAnyMove()
    {
        m_manager->setToolColor(QColor(Qt::darkGreen), false);
        useTool(ChartToolManager::RectangleTool);
        QCOMPARE(m_manager->getToolColor(), QColor(Qt::darkGreen)); // the controller's default
        // Neither coordinate is whole, which shows that the tool rounds the press to a pixel
        // before it maps it to time and price.
        const QPointF p = m_origin + QPointF(30.4, 60.5);
        send(QEvent::MouseButtonPress, p);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        const ChartExtensionDataPtr data = m_controller->getExtensions(kSymbol).first();
        QCOMPARE(data->getExtensionClass(), QByteArray("ChartRectangleExtension"));
        QCOMPARE(data->getChartSpaceIndex(), 0);
        const QPointF rounded(std::round(p.x()), std::round(p.y()));
        QCOMPARE(screenOf(data, ChartLineExtension::M_START_POINT), rounded);
        // Nothing has moved yet, so the rectangle has no extent: both corners are the point of the
        // press.
        QCOMPARE(data->get(ChartLineExtension::M_START_POINT).value<Point>(),
                 data->get(ChartLineExtension::M_END_POINT).value<Point>());
        QCOMPARE(data->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::darkGreen));
        QCOMPARE(data->get(ChartExtension::M_SELECTION_STATE).userType(),
                 qMetaTypeId<ChartExtension::SelectionState>());
        QCOMPARE(data->get(ChartExtension::M_SELECTION_STATE).value<ChartExtension::SelectionState>(),
                 ChartExtension::Selected);
        QCOMPARE(data->get(ChartExtension::M_LAYER).value<ExtensionLayer>(), FrontLayer);
        QCOMPARE(data->get(ChartExtension::M_LAYER).userType(), qMetaTypeId<ExtensionLayer>());
    }

    // A line drawn while the charts file cannot be written is saved several
    // times (made, moved, let go, and every later change): the log tells the
    // failure once, and again only after a save has succeeded in between.
    void failedSavesOfADrawnLineAreLoggedOnce()
    {
        // The path is put together here from its parts, as the folder has to stand exactly where
        // the controller writes.
        const QString path = Utilities::getSaveLocation() + QLatin1Char('/')
            + Profile::instance()->getProfileUsername() + QStringLiteral("_charts.xml");
        QFile::remove(path);
        // A folder in its place: no save can replace it.
        QVERIFY(QDir().mkpath(path));
        // A failed check returns from the case at once. The guard still removes the folder then,
        // so that later cases can save.
        auto unblock = qScopeGuard([path] { QDir(path).removeRecursively(); });
        MessageCapture capture;
        // Counts the messages that tell of a failed save. There are two wordings, for a file that
        // cannot be opened and for one that cannot be written, and either counts as a report.
        const auto failures = [&capture] {
            static const QRegularExpression failure(
                QStringLiteral("^(Failed to open charts file to save|Cannot write .*_charts\\.xml)"));
            return capture.messages().filter(failure).size();
        };

        useTool(ChartToolManager::LineTool);
        const QPointF from = m_origin + QPointF(20, 120);
        send(QEvent::MouseButtonPress, from);
        // Twelve moves at 40 ms take about half a second, long enough for saves to come due while
        // the line is still being drawn. The last move ends at (96, -60), where the button comes
        // up.
        for (int step = 1; step <= 12; ++step) {
            send(QEvent::MouseMove, from + QPointF(8 * step, -5 * step));
            QTest::qWait(40);
        }
        send(QEvent::MouseButtonRelease, from + QPointF(96, -60));
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        QTest::qWait(300);
        // Carries out a save that is still being held back, so that it falls into the first count
        // and not into a later one.
        m_controller->runHeldSave();
        // The saves a close makes fail the same way.
        m_controller->saveAll(false);
        m_controller->saveAll(false);
        // Writes can still be under way. Their messages have to be in before they are counted.
        m_controller->waitForWrites();
        QCOMPARE(failures(), 1);

        // Writable again: the next save succeeds and says so.
        QVERIFY(QDir(path).removeRecursively());
        // Taken after the folder is gone, so the difference of one below stands for the save that
        // succeeds.
        const int written = m_controller->writeCount();
        m_controller->saveAll(false);
        QCOMPARE(m_controller->writeCount(), written + 1);
        QCOMPARE(capture.messages().filter(QStringLiteral("The charts file is saved again")).size(), 1);

        // A new failure is a new episode, told once more.
        QFile::remove(path);
        QVERIFY(QDir().mkpath(path));
        m_controller->saveAll(false);
        m_controller->saveAll(false);
        QCOMPARE(failures(), 2);
    }

    void pickedToolDoesNotPan()
    {
        // The toolbar turns the cursor tool off: the press that starts a
        // drawing would pan the chart too.
        float before0 = 0, before1 = 0;
        // Reads the first and last visible bar position into the two variables; a pan would change
        // both.
        ChartWidgetTestAccess::visibleRange(*m_chart, before0, before1);
        useTool(ChartToolManager::LineTool);
        drag(m_origin + QPointF(20, 20), m_origin + QPointF(120, 60));
        float after0 = 0, after1 = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, after0, after1);
        QCOMPARE(after0, before0);
        QCOMPARE(after1, before1);
    }

    // ---- Cursor tool

    void dragPansOrZooms_data()
    {
        // Setting 0 pans and 1 draws a zoom box. Ctrl turns this round, and Shift held with Ctrl
        // turns it back. A value of 2 behaves like 0.
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("zoomBox");
        QTest::newRow("0, plain") << 0 << int(Qt::NoModifier) << false;
        QTest::newRow("0, Ctrl") << 0 << int(Qt::ControlModifier) << true;
        QTest::newRow("0, Ctrl+Shift") << 0 << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("1, plain") << 1 << int(Qt::NoModifier) << true;
        QTest::newRow("1, Ctrl") << 1 << int(Qt::ControlModifier) << false;
        QTest::newRow("1, Ctrl+Shift") << 1 << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
        QTest::newRow("2 as 0") << 2 << int(Qt::NoModifier) << false;
    }

    void dragPansOrZooms()
    {
        QFETCH(int, setting);
        QFETCH(int, modifiers);
        QFETCH(bool, zoomBox);
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartDefaultTool, setting);
        // A real window is needed because the modifiers have to reach the application's keyboard
        // state, which sending a bare event to the chart would not do.
        QQuickWindow window;
        window.resize(800, 600);
        m_chart->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Set again after the window has shown, so that the range read next is 0 to 136 whatever
        // the first layout did.
        m_chart->setBounds(0, 136, false);
        float x0 = 0, x1 = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, x0, x1);
        const QPoint from = (m_origin + QPointF(100, 100)).toPoint();
        // The keys are held through the drag, as a user holds them.
        const auto keys = Qt::KeyboardModifiers(modifiers);
        QTest::mousePress(&window, Qt::LeftButton, keys, from);
        QTest::mouseEvent(QTest::MouseMove, &window, Qt::NoButton, keys, from + QPoint(40, 10));
        auto *cursor = qobject_cast<ChartCursorTool *>(m_manager->getChartTool(ChartToolManager::CursorTool));
        // Asked in the middle of the drag, after its first move, because the box is gone again
        // once the button is up.
        QCOMPARE(cursor->zoomBoxForTest(), zoomBox);
        QTest::mouseEvent(QTest::MouseMove, &window, Qt::NoButton, keys, from + QPoint(100, 10));
        QTest::mouseRelease(&window, Qt::LeftButton, keys, from + QPoint(100, 10));
        // Let go of the keys for the cases after this one.
        QTest::mouseEvent(QTest::MouseMove, &window, Qt::NoButton, Qt::NoModifier, QPoint(1, 1));
        QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
        float y0 = 0, y1 = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, y0, y1);
        if (zoomBox) {
            // 100 px of 5 px bars, from the box's left edge.
            const float left = (float(from.x()) - float(m_chart->getChartSpace(0)->x())) / 5;
            // The box is 100 px wide and a bar 5 px, so 20 bars are left, beginning at the bar
            // under the box's left edge.
            QVERIFY2(std::fabs((y1 - y0) - 20) < 0.01f, qPrintable(QString::number(y1 - y0)));
            QVERIFY2(std::fabs(y0 - (x0 + left)) < 0.01f, qPrintable(QString::number(y0)));
        } else {
            QVERIFY(std::fabs((y1 - y0) - (x1 - x0)) < 0.01f);
            // Pulling the chart 100 px to the right brings in 20 older bars on the left, so the
            // view begins 20 bars earlier and keeps its width.
            QVERIFY2(std::fabs(y0 - (x0 - 20)) < 0.01f, qPrintable(QString::number(y0)));
        }
        // Both gestures have to end with the release: no box is left, and -1 means that no pane is
        // being panned.
        QVERIFY(!cursor->zoomBoxForTest());
        QCOMPARE(cursor->panPaneForTest(), -1);
        // The window is local, so the chart is taken out of it before it goes.
        m_chart->setParentItem(nullptr);
    }

    void zoomBoxEdgeCases_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<float>("xMin");
        QTest::addColumn<float>("width");
        // A bar grows to 60 px at most, so a pane of 680 px shows no fewer than about 11.33 bars.
        const float minBars = 680.0f / 60.0f;
        QTest::newRow("click") << 100 << 100 << 0.0f << 136.0f;
        // 20 px would be 4 bars. The view begins at bar 20, 100 px from the left, but is widened
        // to the minimum.
        QTest::newRow("narrower than the minimum") << 100 << 120 << 20.0f << minBars;
        QTest::newRow("drawn right to left") << 200 << 100 << 20.0f << 20.0f;
        // The end is cut at the pane's edge at 680 px: from bar 100 to bar 136 are 36 bars.
        QTest::newRow("past the right edge") << 500 << 2000 << 100.0f << 36.0f;
    }

    void zoomBoxEdgeCases()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, xMin);
        QFETCH(float, width);
        // The rows work out the minimum themselves, so it is first compared with the chart's own.
        QCOMPARE(m_chart->getMinBarCount(), 680.0f / 60.0f);
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartDefaultTool, 1);
        const float left = float(m_chart->getChartSpace(0)->x());
        const float y = float(m_origin.y()) + 50;
        drag(QPointF(left + from, y), QPointF(left + to, y));
        float a = 0, b = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, a, b);
        QVERIFY2(std::fabs(a - xMin) < 0.01f && std::fabs((b - a) - width) < 0.01f,
                 qPrintable(QStringLiteral("%1 %2").arg(a).arg(b)));
    }

    void stepsTurnAutoPanOnAtTheRightEdge_data()
    {
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<float>("xMin");
        QTest::addColumn<bool>("autoPan");
        // The newest bar's right edge lies 5 * (16 + xMin) px left of the pane's edge.
        for (bool zoom : {false, true}) {
            const char *kind = zoom ? "zoom box" : "pan";
            // With xMin at -16 the view ends at 120, right on the newest bar, so the gap is 0. -12
            // gives 20 px, -11.8 gives 21, and -17 puts the bar's edge 5 px beyond the pane. Auto
            // pan turns on for gaps from 0 to 20 px, both included.
            QTest::addRow("%s, 0 px", kind) << zoom << -16.0f << true;
            QTest::addRow("%s, 20 px", kind) << zoom << -12.0f << true;
            QTest::addRow("%s, 21 px", kind) << zoom << -11.8f << false;
            QTest::addRow("%s, past the edge", kind) << zoom << -17.0f << false;
        }
    }

    void stepsTurnAutoPanOnAtTheRightEdge()
    {
        QFETCH(bool, zoom);
        QFETCH(float, xMin);
        QFETCH(bool, autoPan);
        // Starts with the opposite of the expected flag, so that a step that leaves it alone
        // cannot pass.
        m_chart->setBounds(xMin, xMin + 136, !autoPan);
        fixPrices(m_chart.get());
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartDefaultTool, zoom ? 1 : 0);
        // One step: the flag comes from the view before it.
        const QPointF p = m_origin + QPointF(200, 100);
        send(QEvent::MouseButtonPress, p);
        // One pixel is enough for a pan step. The box has to be wide enough to be a real zoom: 100
        // px are 20 bars, above the minimum.
        send(QEvent::MouseMove, p + QPointF(zoom ? 100 : 1, 0));
        send(QEvent::MouseButtonRelease, p + QPointF(zoom ? 100 : 1, 0));
        QCOMPARE(m_chart->isAutoPanEnabled(), autoPan);
    }

    void wheelZoomsOneStepOverAPane()
    {
        m_chart->setBounds(0, 100, false); // room to zoom within the 120 bars
        float a = 0, b = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, a, b);
        // In the corner of the chart, outside the panes: the wheel has nothing to zoom there, and
        // the width must stay the same.
        const QPointF outside(5, 5);
        QWheelEvent away(outside, outside, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_chart.get(), &away);
        float c = 0, d = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, c, d);
        QCOMPARE(d - c, b - a);
        const QPointF over = m_origin + QPointF(50, 50);
        // 960 is eight notches in one event, as a fast wheel can report. It still counts as one
        // step, which takes 100 bars to 91.
        QWheelEvent big(over, over, QPoint(), QPoint(0, 960), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                        false);
        QCoreApplication::sendEvent(m_chart.get(), &big);
        ChartWidgetTestAccess::visibleRange(*m_chart, c, d);
        QVERIFY2(std::fabs((d - c) - (b - a) * 0.91f) < 0.01f, qPrintable(QString::number(d - c)));
    }

    void clicksCycleThroughOverlappingDrawings()
    {
        QVector<ChartExtensionDataPtr> stores;
        for (int i = 0; i < 3; ++i) {
            // The three channels share their first line, while their second lines stand at 150,
            // 160 and 170. A click at (100, 100) therefore hits all three at the same distance.
            stores << channelStore(QPointF(0, 100), QPointF(200, 100), QPointF(0, 50 + 10 * i));
            m_controller->addExtension(kSymbol, stores.last());
        }
        // One digit for each store in the order they were added, taken from the number of its
        // selection state. A selected drawing shows as 0 and an unselected one as 1, so "011"
        // means that the first is selected.
        auto states = [&] {
            QString out;
            for (const ChartExtensionDataPtr &s : qAsConst(stores))
                out += QString::number(int(drawingOf(s)->selectionState()));
            return out;
        };
        const QPointF spot = m_origin + QPointF(100, 100);
        click(spot);
        QCOMPARE(states(), QStringLiteral("011"));
        // Each further click on the same spot hands the selection on to the next drawing
        // underneath, and after the third it comes round to the first.
        click(spot);
        QCOMPARE(states(), QStringLiteral("101"));
        click(spot);
        QCOMPARE(states(), QStringLiteral("110"));
        click(spot);
        QCOMPARE(states(), QStringLiteral("011"));
        // A press on a drawing starts no pan.
        float a = 0, b = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, a, b);
        drag(spot, spot + QPointF(30, 0));
        float c = 0, d = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, c, d);
        QCOMPARE(c, a);
        // Elsewhere: every drawing lets go.
        click(m_origin + QPointF(300, 250));
        QCOMPARE(states(), QStringLiteral("111"));
    }

    void selectToolOnlySelectsAndKeepsTheEvents()
    {
        QVector<ChartExtensionDataPtr> stores;
        for (int i = 0; i < 2; ++i) {
            stores << channelStore(QPointF(0, 100), QPointF(200, 100), QPointF(0, 50 + 10 * i));
            m_controller->addExtension(kSymbol, stores.last());
        }
        // Not one of the manager's own tools, so it has no type among theirs and reports the end
        // value. The case calls its eventFilter directly.
        ChartSelectTool select(m_manager.get());
        QCOMPARE(select.getType(), ChartToolManager::MAX_ChartToolTypes);
        const QPointF spot = m_origin + QPointF(100, 100);
        QMouseEvent press = mouse(QEvent::MouseButtonPress, spot, Qt::LeftButton);
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, spot, Qt::LeftButton);
        QVERIFY(!select.eventFilter(m_chart.get(), &press)); // inactive
        QCOMPARE(drawingOf(stores[0])->selectionState(), ChartExtension::NotSelected);
        // The manager's cursor tool selects too; with it off, what follows is the work of this
        // tool alone.
        m_manager->deactivateTool(ChartToolManager::CursorTool);
        select.activate();
        float a = 0, b = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, a, b);
        // True means that the event goes no further, so the chart itself sees neither the press
        // nor the release.
        QVERIFY(select.eventFilter(m_chart.get(), &press));
        QCOMPARE(drawingOf(stores[0])->selectionState(), ChartExtension::Selected);
        QVERIFY(select.eventFilter(m_chart.get(), &release));
        // A second plain click steps to the next.
        QVERIFY(select.eventFilter(m_chart.get(), &press));
        // The press marks the drawing as hit again, and the step to the next one waits for the
        // release. Were it taken on the press, a selected drawing could not be dragged when
        // another lies under it.
        QCOMPARE(drawingOf(stores[0])->selectionState(), ChartExtension::SelectedAgain);
        QVERIFY(select.eventFilter(m_chart.get(), &release));
        QCOMPARE(drawingOf(stores[0])->selectionState(), ChartExtension::NotSelected);
        QCOMPARE(drawingOf(stores[1])->selectionState(), ChartExtension::Selected);
        // No pan, no wheel.
        QMouseEvent move = mouse(QEvent::MouseMove, spot + QPointF(50, 0), Qt::LeftButton);
        // The move is taken like the press, though nothing pans. The wheel below is let through,
        // as this tool has no use for it.
        QVERIFY(select.eventFilter(m_chart.get(), &move));
        QWheelEvent wheel(spot, spot, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QVERIFY(!select.eventFilter(m_chart.get(), &wheel));
        float c = 0, d = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, c, d);
        QCOMPARE(c, a);
        QCOMPARE(d, b);
        select.deactivate();
        // Turning the tool off lets go of what it selected, and the filter passes events on again.
        QCOMPARE(drawingOf(stores[1])->selectionState(), ChartExtension::NotSelected);
        QVERIFY(!select.eventFilter(m_chart.get(), &press));
    }

    void listingChangeDeselectsAll()
    {
        const ChartExtensionDataPtr line = store("ChartLineExtension", QPointF(0, 100), QPointF(200, 100));
        const ChartExtensionDataPtr other = store("ChartLineExtension", QPointF(0, 50), QPointF(200, 50));
        m_controller->addExtension(kSymbol, line);
        m_controller->addExtension(kSymbol, other);
        click(m_origin + QPointF(100, 100));
        QCOMPARE(drawingOf(line)->selectionState(), ChartExtension::Selected);
        QVERIFY(m_info->isVisible());
        auto *cursor = qobject_cast<ChartCursorTool *>(m_manager->getChartTool(ChartToolManager::CursorTool));
        // Has to close the panel along with the selection, since the panel describes a drawing
        // that is no longer selected.
        cursor->deselectAll();
        QCOMPARE(drawingOf(line)->selectionState(), ChartExtension::NotSelected);
        QCOMPARE(drawingOf(other)->selectionState(), ChartExtension::NotSelected);
        QVERIFY(!m_info->isVisible());
        // No longer a filter: a drag over it with the tool off moves nothing.
        const Point start = line->get(ChartLineExtension::M_START_POINT).value<Point>();
        // With the tool off as well, no one is left to pass the drag to the line. It would move if
        // it were still the chart's event filter.
        m_manager->getChartTool(ChartToolManager::CursorTool)->deactivate();
        drag(m_origin + QPointF(100, 100), m_origin + QPointF(100, 130));
        QCOMPARE(line->get(ChartLineExtension::M_START_POINT).value<Point>(), start);
    }

    void drawingOutlivingItsManagerDoesNotCrash()
    {
        // A tab may drop the manager before the chart: the drawing installed
        // as the chart's filter still sees the chart's events.
        const ChartExtensionDataPtr data = store("ChartLineExtension", QPointF(0, 100), QPointF(200, 100));
        m_controller->addExtension(kSymbol, data);
        ChartExtension *line = drawingOf(data);
        click(m_origin + QPointF(100, 100));
        QCOMPARE(line->selectionState(), ChartExtension::Selected);
        m_manager.reset();
        // The drawing reaches the timeline through its manager and has to give null when that is
        // gone, since its event handling goes on.
        QCOMPARE(line->getTimeline(), nullptr);
        drag(m_origin + QPointF(100, 100), m_origin + QPointF(120, 110));
        // screenOf takes the timeline from the chart itself, so the position can still be worked
        // out without a manager.
        QCOMPARE(screenOf(data, ChartLineExtension::M_START_POINT), m_origin + QPointF(0, 100));
    }

    void undoOfAnEditKeepsTheSelectionAsItIs()
    {
        // Dragged while selected, then deselected by a click on an empty spot:
        // undo and redo move the drawing back and forth but leave it unselected.
        const ChartExtensionDataPtr data = store("ChartLineExtension", QPointF(0, 100), QPointF(200, 20));
        ChartExtension *line = add(data);
        QVERIFY(line);
        const QPointF middle = m_origin + QPointF(100, 60);
        click(middle);
        QCOMPARE(line->selectionState(), ChartExtension::Selected);
        const Point start = data->get(ChartLineExtension::M_START_POINT).value<Point>();
        drag(middle, middle + QPointF(30, -15));
        // An empty spot away from the line. The order matters: the drag was recorded while the
        // line was selected, and the selection is gone before the undo.
        click(m_origin + QPointF(400, 150));
        QCOMPARE(line->selectionState(), ChartExtension::NotSelected);

        m_chart->undo();
        QCOMPARE(data->get(ChartLineExtension::M_START_POINT).value<Point>(), start);
        // The state kept with the step says selected. Undo has to restore the points without it,
        // or the line would be selected again.
        QCOMPARE(line->selectionState(), ChartExtension::NotSelected);
        // No selection handles, and a colour chosen now is not its.
        QCOMPARE(countOf(paintDrawing(line), QRect(0, 0, 800, 600), isRed), 0);
        // A tool colour goes to the selected drawings, so a line that undo had selected by
        // accident would turn green here.
        m_manager->setToolColor(Qt::green, true);
        QCOMPARE(data->get(ChartExtension::M_COLOR).value<QColor>(), kBlue);
        m_chart->redo();
        QCOMPARE(line->selectionState(), ChartExtension::NotSelected);
        QCOMPARE(screenOf(data, ChartLineExtension::M_START_POINT), screen(start) + QPointF(30, -15));
        // Selected while undoing, it stays selected.
        click(middle + QPointF(30, -15));
        QCOMPARE(line->selectionState(), ChartExtension::Selected);
        // Takes back the selecting click, a step that changes no point. The selection itself is
        // not part of what is undone.
        m_chart->undo();
        QCOMPARE(line->selectionState(), ChartExtension::Selected);
    }

    void drawingOnALeavingPaneGoesWithIt()
    {
        // A drawing on the third pane, selected; then the pane goes, as the
        // indicator model drops it (out of the chart, then deleted).
        QPointer<ChartSpace> pane = m_chart->getChartSpace(2);
        // The third pane gets a range of its own from 0 to 100, without margins, as fixPrices does
        // for the price pane.
        pane->setRangeMargins(0, 0);
        pane->fixYBounds(0, 100);
        const QRectF r = pane->boundingRect();
        const QPointF from = r.topLeft() + QPointF(20, r.height() * 0.3);
        const QPointF to = r.topLeft() + QPointF(120, r.height() * 0.7);
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = "ChartLineExtension";
        data->setChartSpaceIndex(2);
        data->set(ChartExtension::M_COLOR, kBlue);
        data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::NotSelected));
        Point a;
        Point b;
        // at would use the price pane's transform, so the points are mapped here with that of the
        // pane the line stands on.
        ChartLineExtension::mapScreenCoordsToVertices(m_chart->getTimeline(), pane->getTransformInfo(), from, to, a, b);
        data->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(a));
        data->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(b));
        m_controller->addExtension(kSymbol, data);
        // Watches the item, so that the case can tell below when it has really been deleted.
        QPointer<ChartExtension> line = drawingOf(data);
        QVERIFY(line);
        QCOMPARE(line->getOwner(), pane.data());
        const QPointF middle = (from + to) / 2;
        click(middle);
        QCOMPARE(line->selectionState(), ChartExtension::Selected);

        m_chart->deleteSpace(pane);
        delete pane;
        // The item leaves the chart with the pane, while the store stays with the controller. This
        // is what allows the drawing to come back.
        QCOMPARE(drawingOf(data), nullptr);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
        // Where it was and elsewhere, clicks and drags reach nothing of the gone pane.
        click(middle);
        drag(middle, middle + QPointF(30, 10));
        drag(m_origin + QPointF(50, 50), m_origin + QPointF(80, 60));
        // The item is deleted later and not at once. Running the pending deletions here makes its
        // pointer null, and the clicks before them show that nothing reached it in between.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!line);
        QCOMPARE(data->get(ChartLineExtension::M_START_POINT).value<Point>(), a);

        // A pane of its index brings it back, made from its store.
        ChartSpace *again = m_chart->createSpace();
        QCOMPARE(m_chart->getChartSpace(2), again);
        ChartExtension *back = drawingOf(data);
        QVERIFY(back);
        QCOMPARE(back->getOwner(), again);
        // The line was selected when its pane went, but the new item starts without a selection.
        QCOMPARE(back->selectionState(), ChartExtension::NotSelected);
    }

    // Each kind is hidden with the extended hours by its own stored times:
    // only a drawing placed wholly in them goes; a level has no time.
    void extendedHoursHideByEachKindsOwnTimes_data()
    {
        QTest::addColumn<QByteArray>("cls");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<bool>("visible");
        // Turns a day of March 2017 and a time at the exchange into milliseconds, so that the rows
        // do not depend on the time zone of the machine.
        const auto ny = [](int day, int h, int m) {
            return MarketData::marketTimeToMSecs(QDate(2017, 3, day), QTime(h, m));
        };
        const auto row = [](const char *name, const char *cls, qint64 from, qint64 to, bool visible) {
            QTest::newRow(name) << QByteArray(cls) << from << to << visible;
        };
        // Friday 17 and Monday 20 March 2017, the chart's bars on the Monday.
        row("trend line over the weekend", "ChartLineExtension", ny(17, 15, 0), ny(20, 10, 0), true);
        row("trend line wholly pre-market", "ChartLineExtension", ny(20, 5, 0), ny(20, 9, 0), false);
        // The arrow's end stands exactly on the opening at 9:30, which counts as regular hours, as
        // it does for the vertical line further down.
        row("arrow ending on an opening bar", "ChartArrowExtension", ny(17, 11, 0), ny(20, 9, 30), true);
        row("rectangle wholly pre-market", "ChartRectangleExtension", ny(20, 5, 0), ny(20, 9, 0), false);
        row("rectangle over a night", "ChartRectangleExtension", ny(17, 12, 0), ny(20, 11, 0), true);
        row("oval wholly after hours", "ChartOvalExtension", ny(17, 16, 30), ny(17, 19, 0), false);
        row("vertical line on an opening bar", "ChartVLineExtension", ny(20, 9, 30), ny(20, 9, 30), true);
        row("vertical line in pre-market", "ChartVLineExtension", ny(20, 8, 0), ny(20, 8, 0), false);
        // Both times lie before the opening, and the line stays: it marks a price, and its times
        // come from the last paint.
        row("horizontal line, times in pre-market", "ChartHLineExtension", ny(20, 5, 0), ny(20, 6, 0), true);
        // A label is judged by where it was set. Its end is the measured edge of the box, so a
        // label from 15:50 stays although the box reaches to 17:00, and in the next row one from
        // 8:00 goes although it reaches to 10:00.
        row("label whose box reaches after hours", "ChartTextExtension", ny(17, 15, 50), ny(17, 17, 0), true);
        row("label set in pre-market", "ChartTextExtension", ny(20, 8, 0), ny(20, 10, 0), false);
        row("channel over the weekend", "ChartChannelExtension", ny(17, 15, 0), ny(20, 10, 0), true);
        row("channel wholly after hours", "ChartChannelExtension", ny(17, 17, 0), ny(17, 18, 0), false);
        row("alert level", "ChartAlertExtension", ny(20, 5, 0), ny(20, 5, 0), true);
    }

    void extendedHoursHideByEachKindsOwnTimes()
    {
        QFETCH(QByteArray, cls);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(bool, visible);
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = cls;
        data->setChartSpaceIndex(0);
        data->set(ChartExtension::M_COLOR, kBlue);
        data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::NotSelected));
        data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
        // The points stand under other keys for each kind. A channel's second line gets the same
        // two times as its first, 10 lower in price, and an alert has a single point, so its row's
        // second time is not used.
        if (cls == "ChartChannelExtension") {
            data->set(ChartChannelExtension::M_START_POINT_1, QVariant::fromValue(Point(from, 100.0f)));
            data->set(ChartChannelExtension::M_END_POINT_1, QVariant::fromValue(Point(to, 110.0f)));
            data->set(ChartChannelExtension::M_START_POINT_2, QVariant::fromValue(Point(from, 90.0f)));
            data->set(ChartChannelExtension::M_END_POINT_2, QVariant::fromValue(Point(to, 100.0f)));
            data->set(ChartChannelExtension::M_STAGE, QVariant::fromValue(Constructed));
        } else if (cls == "ChartAlertExtension") {
            data->set(ChartAlertExtension::M_POS, QVariant::fromValue(Point(from, 100.0f)));
            data->set(ChartAlertExtension::M_MSG, QStringLiteral("ABC > 100"));
        } else {
            data->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(Point(from, 100.0f)));
            data->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(Point(to, 110.0f)));
            if (cls == "ChartTextExtension")
                data->set(ChartTextExtension::M_TEXT, QStringLiteral("Label"));
        }
        m_controller->addExtension(kSymbol, data);
        ChartExtension *drawing = drawingOf(data);
        QVERIFY(drawing);
        QCOMPARE(drawing->metaObject()->className(), cls.constData());
        ChartSpace *price = m_chart->getChartSpace(0);
        // Both flags are cleared before the drawing is judged. Setting ExtendedHours again at the
        // end shows it whatever its times are.
        price->resetFlags(ChartSpace::ExtendedHours | ChartSpace::KeepDrawingsVisible);
        QCOMPARE(drawing->isVisible(), visible);
        price->fixYBounds(0, 200); // a refit judges it again
        QCOMPARE(drawing->isVisible(), visible);
        price->setFlags(ChartSpace::ExtendedHours);
        QVERIFY(drawing->isVisible());
    }

    void wheelingOutWithoutLimitKeepsPaintingQuick()
    {
        // 200 wheel steps out over the price pane with the zoom limit off, a
        // drawing and the extended-hours shading on the chart.
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartLimitZoom, false);
        m_chart->updateTheme();
        add(store("ChartLineExtension", QPointF(0, 100), QPointF(200, 20)));
        const QPointF over = m_origin + QPointF(50, 50);
        qint64 slowest = 0;
        for (int step = 0; step < 200; ++step) {
            QWheelEvent out(over, over, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                            false);
            QCoreApplication::sendEvent(m_chart.get(), &out);
            // Started after the wheel event has been handled, so that the painting alone is timed.
            QElapsedTimer clock;
            clock.start();
            paintChart();
            slowest = std::max(slowest, clock.elapsed());
        }
        float a = 0;
        float b = 0;
        ChartWidgetTestAccess::visibleRange(*m_chart, a, b);
        // Makes sure that the view really ran far out. From 136 bars it takes about 7 % in each of
        // the 200 steps to pass 1e8, so a limit still in force would fail here and not pass as
        // quick painting.
        QVERIFY2(b - a > 1e8f, qPrintable(QString::number(double(b - a))));
        // The slowest paint counts, not the average, since a single view that takes seconds would
        // freeze the chart.
        QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));
    }

    // ---- Alert markers

    void alertsLeaveMarkersInTheFile()
    {
        ChartAlertManager manager;
        manager.setChart(m_chart.get());
        manager.setToolManager(m_manager.get());
        AlertBoxModel model(QStringLiteral("ABC"), nullptr);
        // Connected through the signal, so that its arguments have to fit those of the slot, which
        // takes fewer of them.
        connect(&model, &AlertBoxModel::alert, &manager, &ChartAlertManager::alertTriggered);
        // The first number is the price asked for and the second the one reached. The message is
        // made with 12.5, while the marker stands at 13.0.
        emit model.alert(QStringLiteral("Last"), QStringLiteral(">"), QStringLiteral("XYZ"), 12.5f, 13.0f,
                         QString(), true, true);
        emit model.alert(QStringLiteral("Last"), QStringLiteral("<"), QStringLiteral("XYZ"), 11.0f, 10.5f,
                         QString(), true, true);
        // The alerts are for XYZ, but the markers are kept under the symbol of the chart they
        // appear on.
        const QVector<ChartExtensionDataPtr> markers = m_controller->getExtensions(kSymbol);
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers.at(0)->get(ChartAlertExtension::M_MSG).toString(), QStringLiteral("XYZ > 12.5"));
        QCOMPARE(markers.at(1)->get(ChartAlertExtension::M_MSG).toString(), QStringLiteral("XYZ < 11"));
        qint64 first = 0, last = 0;
        m_chart->getTimeline()->getBounds(first, last);
        // The marker stands at the end of the timeline, at the time of the newest bar.
        QCOMPARE(markers.at(0)->get(ChartAlertExtension::M_POS).value<Point>(), Point(last, 13.0f));
        QCOMPARE(markers.at(0)->getChartSpaceIndex(), 0);
        QVERIFY(qobject_cast<ChartAlertExtension *>(drawingOf(markers.at(1))));
        m_chart->undo(); // no undo step
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 2);

        m_controller->saveAll(false);
        QFile file(Utilities::getSaveLocation() + QDir::separator() + kChartFilename);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.count("class=\"ChartAlertExtension\""), 2);

        // A chart without bars gets none.
        std::unique_ptr<PaintableChart> empty = makeChart(136, 0);
        // The manager is moved to a chart with an empty timeline, where there is no newest bar to
        // put a marker on. The count stays at the two from before.
        manager.setChart(empty.get());
        manager.alertTriggered(QStringLiteral("Last"), QStringLiteral(">"), QStringLiteral("XYZ"), 1, 1);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 2);
    }

    void showAlertsFalsePaintsNoMarker()
    {
        // Without its icon a marker would paint nothing, and the check for no ink further down
        // would pass for the wrong reason.
        QVERIFY(!ChartAlertExtension::initIcon().isNull());
        ChartAlertManager manager;
        manager.setChart(m_chart.get());
        manager.alertTriggered(QStringLiteral("Last"), QStringLiteral(">"), kSymbol, 150, 150);
        ChartExtension *marker = drawingOf(m_controller->getExtensions(kSymbol).first());
        QPointF anchor;
        qobject_cast<ChartAlertExtension *>(marker)->mapPointToScreenCoord(anchor);
        // A square of 24 px with the anchor in its middle, where the icon is painted.
        const QRect around(anchor.toPoint() - QPoint(12, 12), QSize(24, 24));
        const auto notWhite = [](const QColor &c) { return c != Qt::white; };
        m_chart->setShowAlerts(true);
        QVERIFY(countOf(paintDrawing(marker), around, notWhite) > 20);
        m_chart->setShowAlerts(false);
        // The whole image is searched, not just the square around the anchor. The store remains,
        // so the marker is hidden and not removed.
        QCOMPARE(countOf(paintDrawing(marker), QRect(0, 0, 800, 600), notWhite), 0);
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);

        // Hovering the icon shows the message below it.
        m_chart->setShowAlerts(true);
        // A marker cannot be selected by a press, so it is made the chart's event filter by hand
        // to see the hover.
        m_chart->installEventFilter(marker);
        QHoverEvent hover(QEvent::HoverMove, anchor, anchor);
        QCoreApplication::sendEvent(m_chart.get(), &hover);
        QVERIFY(qobject_cast<ChartAlertExtension *>(marker)->isHovered());
        // Begins 12 px below the anchor, under the icon, so the ink counted is that of the
        // message.
        const QRect below(anchor.toPoint() + QPoint(0, 12), QSize(80, 10));
        QVERIFY(countOf(paintDrawing(marker), below, notWhite) > 5);
    }

    // ---- Factory and manager

    void registryAndFreshManager()
    {
        // initTestCase has registered the classes already. Doing it twice more must leave nine
        // names and no doubles.
        ObjectFactory::registerAllClasses();
        ObjectFactory::registerAllClasses();
        QCOMPARE(ObjectFactory::registeredClassNames().size(), 9);
        // The common base is not registered, as a store always names a kind of its own. An unknown
        // name gives null and no object.
        QCOMPARE(ObjectFactory::create("ChartExtension", nullptr), nullptr);
        for (const QByteArray &name : ObjectFactory::registeredClassNames()) {
            // Made without a parent, so the pointer here owns the object.
            std::unique_ptr<QObject> made(ObjectFactory::create(name, nullptr));
            QVERIFY(qobject_cast<ChartExtension *>(made.get()));
            QCOMPARE(made->metaObject()->className(), name.constData());
        }

        ChartToolManager fresh;
        const QList<ChartTool *> tools = fresh.toolsForTest();
        QCOMPARE(tools.size(), 11);
        // The order in which a new manager makes its tools. The loop below also checks that two of
        // them start active, the cursor tool and the one for adding alerts.
        const QList<ChartToolManager::ChartToolTypes> order = {
            ChartToolManager::CursorTool,    ChartToolManager::LineTool,        ChartToolManager::HorizontalLineTool,
            ChartToolManager::VerticalLineTool, ChartToolManager::ArrowTool,    ChartToolManager::RectangleTool,
            ChartToolManager::OvalTool,      ChartToolManager::ChannelTool,     ChartToolManager::TextTool,
            ChartToolManager::SplitterTool,  ChartToolManager::AddAlertTool};
        for (int i = 0; i < tools.size(); ++i) {
            QCOMPARE(tools.at(i)->getType(), order.at(i));
            QCOMPARE(tools.at(i)->isActivated(), order.at(i) == ChartToolManager::CursorTool
                                                     || order.at(i) == ChartToolManager::AddAlertTool);
        }
        QVERIFY(qobject_cast<ChartCursorTool *>(fresh.getChartTool(ChartToolManager::CursorTool)));
        // The end value stands one past the tools and has to give null, not an entry from beyond
        // the list.
        QCOMPARE(fresh.getChartTool(ChartToolManager::MAX_ChartToolTypes), nullptr);
    }

    // ---- Paints that store

    void idleChartsSettle()
    {
        // Two charts of the symbol at different zooms, with a horizontal line
        // and a label, each storing what its paint measured.
        QQuickWindow window;
        window.resize(800, 1200);
        m_chart->setParentItem(window.contentItem());
        // 60 bars over the same width are about 11.3 px each against 5 on the first chart, so the
        // two measure different spans for the same stores. Each could then answer the other's
        // paint with a new one, and neither would come to rest.
        std::unique_ptr<PaintableChart> other = makeChart(60);
        ChartToolManager otherTools;
        otherTools.setQmlContext(m_context.get());
        other->setToolManager(&otherTools);
        otherTools.setChart(other.get());
        other->setParentItem(window.contentItem());
        other->setY(600);
        // Both stores get their points rewritten by paints: the line's span and the label's box.
        // They are added under the shared symbol, so both charts show them.
        m_controller->addExtension(kSymbol, store("ChartHLineExtension", QPointF(0, 100), QPointF(10, 100)));
        m_controller->addExtension(kSymbol, store("ChartTextExtension", QPointF(20, 150), QPointF(20, 150)));
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(frames.count() > 0);
        // What the first paints measured goes out at most one save interval
        // later; only then is the chart idle.
        QTest::qWait(200);
        QTRY_VERIFY(!m_controller->isSavePending());
        m_controller->waitForWrites();
        const int writes = m_controller->writeCount();
        // Begins the quiet time. The frames of the start-up are dropped, and in the next 300 ms
        // there must be none, nor any write.
        frames.clear();
        QTest::qWait(300);
        QCOMPARE(frames.count(), 0);
        m_controller->waitForWrites();
        QCOMPARE(m_controller->writeCount(), writes);

        // The line spans its pane one pixel beyond each side: the stored
        // times are those of the last paint.
        const ChartExtensionDataPtr hline = m_controller->getExtensions(kSymbol).first();
        const QRectF pane = m_chart->getChartSpace(0)->boundingRect();
        const QRectF otherPane = other->getChartSpace(0)->boundingRect();
        const float x = screenOf(hline, ChartLineExtension::M_START_POINT).x();
        // screenOf uses the first chart's scale. Had the other chart painted last, its one pixel
        // is 1 / 11.33 of a bar, about 0.44 px here and not 1, so the second comparison is wider.
        QVERIFY2(std::fabs(x - float(pane.left() - 1)) < 0.5f || std::fabs(x - float(otherPane.left() - 1)) < 3,
                 qPrintable(QString::number(x)));
        // The window is local and both charts are owned elsewhere, so they are taken out of it
        // before it goes.
        m_chart->setParentItem(nullptr);
        other->setParentItem(nullptr);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so moc's output has to be included after
// it; without it the test's slots could not be found and run.
QTEST_MAIN(TestDrawingTools)
#include "tst_drawingtools.moc"
