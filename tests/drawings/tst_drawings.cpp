// The drawing base class and its menu model, the text forms of the stored
// value types, the drawing undo commands, and the tool framework with the
// splitter and the chart menu tool, on a real chart with three panes.

#include "../common/qmlwarningcheck.h"

#include <addextensioncommand.h>
#include <chartcontroller.h>
#include <chartextension.h>
#include <chartextensiondata.h>
#include <chartextensionmenuinfo.h>
#include <chartshowmenutool.h>
#include <chartspace.h>
#include <chartsplittertool.h>
#include <charttool.h>
#include <charttoolcollection.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <deleteextensioncommand.h>
#include <editextensioncommand.h>
#include <historicalpricedata.h>
#include <listingdatastore.h>
#include <objectfactory.h>
#include <profile.h>
#include <requestdispatcher.h>
#include <transforminfo.h>
#include <utilities.h>

#include <QDomDocument>
#include <QFile>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "../charts/chartwidgettestaccess.h"

// A drawing that fills its pane in its colour, so the layer order shows.
class FixtureFill : public ChartExtension
{
    Q_OBJECT
public:
    explicit FixtureFill(QObject *parent = nullptr)
        : ChartExtension(parent)
    {
    }
    void swap(ChartExtension *) override {}
    void paint(QPainter *painter, const TransformInfo &info) override
    {
        // The colour is read from the store at every paint and not kept in the drawing, so a
        // change made to the store shows with the next repaint.
        painter->fillRect(info.getBoundingRect(), getDataStorage()->get(M_COLOR).value<QColor>());
    }
    bool isUnderCursor(int, int) override { return false; }
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override
    {
        // Only a call with neither an event nor a pane counts. The activation test reads the
        // counter to tell which drawings were told to hide their info.
        if (!event && !pane)
            ++hideInfoCalls;
    }
    float getMinX() override { return 0; }
    float getMaxX() override { return 0; }

    int hideInfoCalls = 0;
};

// Records the order in which filters see an event.
class RecordingTool : public ChartTool
{
    Q_OBJECT
public:
    RecordingTool(ChartToolManager *manager, QStringList *log, QString name)
        : ChartTool(manager)
        , log(log)
        , name(std::move(name))
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Only presses are logged, so moves and releases leave the log untouched. Returning false
        // passes the event on to the next filter; with true, the first tool in line would be the
        // only one to log.
        if (event->type() == QEvent::MouseButtonPress)
            *log << name;
        return false;
    }
    QStringList *log;
    QString name;
};

// The chart's paint is the scene graph's to call; the layer test calls it as the scene graph would.
class PaintableChart : public ChartWidget
{
public:
    using ChartWidget::paint;
};

namespace {

const QString kSymbol = QStringLiteral("ABC");
const QString kOtherSymbol = QStringLiteral("XYZ");

class Dispatcher : public RequestDispatcher
{
public:
    // The request is taken over, deleted and left unanswered. A chart therefore has no bars until
    // makeChart() delivers some by hand.
    void sendRequest(MarketDataRequest *request) override { delete request; }
    // The interface is const but hands out a mutable store; the cast bridges that. initTestCase()
    // fills the same store directly through the public member.
    ListingDatastore *listingDatastore() const override { return const_cast<ListingDatastore *>(&store); }
    // Qt counts weekdays from Monday as 1 to Sunday as 7, so values above 5 are Saturday and
    // Sunday.
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }
    ListingDatastore store;
};

// Makes bars one minute apart whose base price climbs in steps of 0.5 and starts over after 17
// bars. Bar 0 has open 10, close 9, high 12, low 8 and volume 1000; bar 1 has open 10.5, close
// 11.5, high 12.5, low 8.5 and volume 1010. The close lies 1 from the base and high and low lie 2
// from it, so every candle has a body and two wicks.
HistoricalPriceData minuteBars(int count)
{
    HistoricalPriceData data;
    // Date and time are taken as local time, so the millisecond values depend on the machine's
    // time zone. Tests should not compare them with fixed numbers.
    const qint64 start = QDateTime(QDate(2017, 3, 20), QTime(9, 30)).toMSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        const float base = 10 + float(i % 17) * 0.5f;
        // The index is widened before it is multiplied: in 32 bits the product would overflow from
        // index 35,792 on.
        data.time.append(start + qint64(i) * 60000);
        data.open.append(base);
        data.close.append(base + ((i % 2) ? 1.0f : -1.0f));
        data.high.append(base + 2);
        data.low.append(base - 2);
        data.volume.append(1000 + i * 10);
    }
    return data;
}

// Builds a store that belongs to no symbol yet; a test hands it to the controller or to an add
// command. The class name has to match the class registered in initTestCase(), because the chart
// creates the drawing from it. Layer and selection state stay unset, so a test that depends on
// them sets them itself.
ChartExtensionDataPtr fillStore(const QColor &color, int pane = 0)
{
    ChartExtensionDataPtr data(new ChartExtensionData);
    data->m_class = "FixtureFill";
    data->setChartSpaceIndex(pane);
    data->set(ChartExtension::M_COLOR, color);
    return data;
}

// The one position serves as local, window and screen position. On a release no button is held any
// more, so the set of held buttons is empty; for other types it equals the given button. A move
// built with the left button thus looks like a drag, and one built with no button like plain
// movement.
QMouseEvent mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button)
{
    return QMouseEvent(type, pos, pos, pos, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                       Qt::NoModifier);
}

} // namespace

class TestDrawings : public QObject
{
    Q_OBJECT

    Dispatcher m_dispatcher;
    // init() builds the controller, manager, chart, context and menu anew for each test. The
    // dispatcher and the engine live through the whole run, so the listings entered in
    // initTestCase() stay valid.
    std::unique_ptr<ChartController> m_controller;
    std::unique_ptr<ChartToolManager> m_manager;
    std::unique_ptr<ChartWidget> m_chart;
    QQmlEngine m_engine;
    std::unique_ptr<QQmlContext> m_context;
    std::unique_ptr<ChartExtensionMenuInfo> m_menu;

    // Builds a chart on ABC that shares the fixture's controller, so two charts made here see the
    // same drawings and undo steps. The controller must exist before the call, since the chart
    // gets a plain pointer to it. The chart already has its symbol, bars, panes and layout when
    // the controller is attached.
    std::unique_ptr<ChartWidget> makeChart()
    {
        // The object is a PaintableChart held through its base type. layerOrder() casts back down
        // to it, which is valid only as long as m_chart is filled from here.
        std::unique_ptr<ChartWidget> chart = std::make_unique<PaintableChart>();
        chart->setSize(QSizeF(800, 600));
        chart->setMarketDataProvider(&m_dispatcher);
        chart->setListingId(ListingId(1), true);
        chart->setResolutionID(0, true);
        // The dispatcher drops the chart's own requests, so the answer is handed in directly. The
        // 120 bars match the bounds of 0 to 120 set below.
        ChartWidgetTestAccess::deliver(*chart, minuteBars(120), 0, MarketDataRequest::NoError);
        chart->createSpace();
        chart->setBounds(0, 120, false);
        chart->updateLayout();
        chart->setChartController(m_controller.get());
        return chart;
    }

    // Gives null when the fixture's chart has no drawing for the store, which the tests use to
    // check that a drawing is gone. It looks at m_chart alone; for a second chart, ask that chart
    // itself.
    FixtureFill *drawingOf(const ChartExtensionDataPtr &data)
    {
        return qobject_cast<FixtureFill *>(m_chart->getExtension(data));
    }

    // What the controller writes now.
    QByteArray chartsFile()
    {
        // The file is read right after this call with no wait for the writer, so the helper
        // depends on the write being finished when saveAll(false) returns.
        m_controller->saveAll(false);
        QFile file(Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
                   + QStringLiteral("_charts.xml"));
        // A file that cannot be opened reads as empty. A caller that compares two results should
        // first check that one is not empty, or two failed reads would pass as equal.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The y of the lower border of the pane: the split the splitter finds.
    float borderBelow(int pane) { return float(m_chart->getChartSpace(pane)->boundingRect().bottom()); }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        ChartExtension::registerMetaTypes();
        ObjectFactory::registerAllClasses();
        // The fixture's drawing is a class of this test, so it is registered on its own in
        // addition to the application's classes.
        ObjectFactory::registerClass<FixtureFill>();
        // The name of the charts file is built from the profile's user name, so the profile is set
        // before init() creates the first controller.
        Profile::instance()->setEmail(QStringLiteral("drawings@example.com"));
        // A chart is given a listing id, while the controller keeps drawings by symbol. These
        // entries connect the two: id 1 is ABC and id 2 is XYZ.
        m_dispatcher.store.setValues({{SimpleListingFieldEnum::eSymbol, kSymbol}}, ListingId(1),
                                     ListingDatastore::Today);
        m_dispatcher.store.setValues({{SimpleListingFieldEnum::eSymbol, kOtherSymbol}}, ListingId(2),
                                     ListingDatastore::Today);
    }

    void init()
    {
        // A new controller can come up with drawings read from the profile's charts file. They are
        // removed before a chart is attached, so each test starts with an empty ABC and can
        // compare whole lists.
        m_controller = std::make_unique<ChartController>();
        for (const ChartExtensionDataPtr &data : m_controller->getExtensions(kSymbol))
            m_controller->removeExtension(kSymbol, data);
        m_chart = makeChart();
        m_context = std::make_unique<QQmlContext>(m_engine.rootContext());
        m_menu = std::make_unique<ChartExtensionMenuInfo>(0, 0, false, nullptr, nullptr);
        // Drawings and the chart menu tool reach the menu through the manager's QML context. The
        // tests read the same object through m_menu to see what was shown.
        m_context->setContextProperty(QStringLiteral("extMenuModel"), m_menu.get());
        m_manager = std::make_unique<ChartToolManager>();
        m_manager->setQmlContext(m_context.get());
        m_chart->setToolManager(m_manager.get());
        // Chart and manager are linked in both directions. This call also puts the manager's tools
        // on the chart as event filters, so events sent to the chart in the tests pass through
        // them.
        m_manager->setChart(m_chart.get());
    }

    void cleanup()
    {
        // The controller writes the charts file: leave it without drawings.
        for (const QString &symbol : {kSymbol, kOtherSymbol}) {
            for (const ChartExtensionDataPtr &data : m_controller->getExtensions(symbol))
                m_controller->removeExtension(symbol, data);
        }
        // The chart goes first because it holds plain pointers to the manager and the controller.
        // The drawings were removed above while the controller was still there to record it.
        m_chart.reset();
        m_manager.reset();
        m_controller.reset();
        // Objects given to deleteLater() would otherwise wait for an event loop and could outlive
        // the test. A null receiver covers the pending deletions of all objects in this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- Base class and menu

    void colourChangeRecoloursOnlySelected()
    {
        QVector<ChartExtensionDataPtr> stores;
        // The stores are kept in the order of this list, so index 0 is Selected, 1 NotSelected and
        // 2 SelectedAgain. A new tool colour reaches the first alone: SelectedAgain does not count
        // as selected here and stays black.
        for (auto state : {ChartExtension::Selected, ChartExtension::NotSelected, ChartExtension::SelectedAgain}) {
            ChartExtensionDataPtr data = fillStore(Qt::black);
            data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(state));
            m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), data));
            stores << data;
        }
        m_manager->setToolColor(QColor(Qt::green));
        QCOMPARE(stores[0]->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::green));
        QCOMPARE(stores[1]->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::black));
        QCOMPARE(stores[2]->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::black));
    }

    void layerOrder_data()
    {
        QTest::addColumn<QVariant>("layer");
        QTest::addColumn<bool>("belowRenderers");
        // A store without a layer and one whose layer text is no number both end up in the back
        // layer, so a drawing with a damaged entry is still painted, beneath the candles.
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("back") << QVariant::fromValue(BackLayer) << true;
        QTest::newRow("front") << QVariant::fromValue(FrontLayer) << false;
        QTest::newRow("unreadable text") << QVariant(QStringLiteral("abc")) << true;
    }

    // Checks the layer twice: by the value the drawing reports, and by the painted picture, where
    // pixels that differ from the fill colour show what was painted over the drawing.
    void layerOrder()
    {
        QFETCH(QVariant, layer);
        QFETCH(bool, belowRenderers);
        const QColor fill(255, 0, 255);
        ChartExtensionDataPtr data = fillStore(fill);
        // For the "missing" row the key is left out of the store altogether, instead of being
        // present with an invalid value.
        if (layer.isValid())
            data->set(ChartExtension::M_LAYER, layer);
        m_controller->addExtension(kSymbol, data);
        QCOMPARE(drawingOf(data)->getLayer(), belowRenderers ? BackLayer : FrontLayer);

        // The image has the chart's own size, so item coordinates can be used as pixel positions
        // without scaling.
        QImage image(800, 600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        static_cast<PaintableChart *>(m_chart.get())->paint(&painter);
        painter.end();
        // The rectangle is drawn in by 2 pixels on each side, so that the pane's edges do not
        // count as foreign pixels.
        const QRect rect = m_chart->getChartSpace(0)->boundingRect().toRect().adjusted(2, 2, -2, -2);
        int other = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x)
                other += image.pixelColor(x, y) != fill;
        }
        // The candles show through only when the drawing lies beneath them
        // (the pane's name is painted over everything).
        if (belowRenderers)
            QVERIFY2(other > 500, qPrintable(QString::number(other)));
        else
            QVERIFY2(other < 100, qPrintable(QString::number(other)));
    }

    // Needs a shown window, since frames are only swapped for a chart that is really rendered. The
    // test first lets everything caused by adding the drawing settle, then counts the frames and
    // writes that follow from two changes to the store.
    void storeChangeRepaintsAndQueuesOneSave()
    {
        QQuickWindow window;
        window.resize(800, 600);
        m_chart->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ChartExtensionDataPtr data = fillStore(Qt::blue);
        m_controller->addExtension(kSymbol, data);
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        QTRY_VERIFY(frames.count() > 0);
        QTest::qWait(100);
        QCoreApplication::processEvents();
        // Adding the drawing queues a save of its own. It has to be finished before the count is
        // taken, or it would be mistaken for the save of the changes below.
        m_controller->waitForWrites();
        const int writes = m_controller->writeCount();
        frames.clear();
        QTest::qWait(100);
        QCOMPARE(frames.count(), 0); // quiet before the change

        // Both changes come with no event loop run between them, so they share one queued save:
        // the write count rises by 1, not by 2.
        data->set(ChartExtension::M_COLOR, QColor(Qt::red));
        data->set(ChartExtension::M_COLOR, QColor(Qt::yellow));
        QTRY_VERIFY(frames.count() > 0);
        QTRY_COMPARE(m_controller->writeCount(), writes + 1);
        // The count has already reached its target here. The extra wait gives a wrongly queued
        // second save time to appear before the count is checked again.
        QTest::qWait(50);
        m_controller->waitForWrites();
        QCOMPARE(m_controller->writeCount(), writes + 1);
        // The window is local and is destroyed at the end of the test, while the chart lives on in
        // m_chart, so the chart is taken out of it first.
        m_chart->setParentItem(nullptr);
    }

    void drawingMenuAtRoundedPosition()
    {
        ChartExtensionDataPtr data = fillStore(Qt::blue);
        m_controller->addExtension(kSymbol, data);
        QSignalSpy visible(m_menu.get(), &ChartExtensionMenuInfo::visibleChanged);
        // The menu takes whole numbers, rounded and not cut off: 100.6 becomes 101 and 200.4
        // becomes 200.
        QMouseEvent event = mouse(QEvent::MouseButtonRelease, QPointF(100.6, 200.4), Qt::RightButton);
        drawingOf(data)->showExtensionMenu(&event, m_chart.get());
        QCOMPARE(m_menu->getX(), 101);
        QCOMPARE(m_menu->getY(), 200);
        QVERIFY(m_menu->isVisible());
        QVERIFY(m_menu->hasOwner());
        // The owner is checked through the property system as well, which is the way QML reads it.
        QCOMPARE(m_menu->property("hasOwner").toBool(), true);
        QCOMPARE(m_menu->getOwner(), drawingOf(data));
        QCOMPARE(visible.count(), 1);

        drawingOf(data)->hideExtensionMenu();
        QVERIFY(!m_menu->isVisible());

        // Without a QML context the menu is left alone.
        m_manager->setQmlContext(nullptr);
        drawingOf(data)->showExtensionMenu(&event, m_chart.get());
        QVERIFY(!m_menu->isVisible());
    }

    // The menu starts with the very values that are set again below, and each setter still emits
    // once. A handler must therefore not take the signal as proof of a new value.
    void settersNotifyUnchangedValues()
    {
        ChartExtensionMenuInfo menu(5, 6, true, nullptr, nullptr);
        QSignalSpy x(&menu, &ChartExtensionMenuInfo::xChanged);
        QSignalSpy y(&menu, &ChartExtensionMenuInfo::yChanged);
        QSignalSpy visible(&menu, &ChartExtensionMenuInfo::visibleChanged);
        menu.setX(5);
        menu.setY(6);
        menu.setVisible(true);
        QCOMPARE(x.count(), 1);
        QCOMPARE(y.count(), 1);
        QCOMPARE(visible.count(), 1);
    }

    // With keep and gone added, deleting gone leaves {keep}, one undo restores {keep, gone} and
    // the next undo removes gone again by taking back its add. Had the deletion put two steps on
    // the stack, that second undo would still be part of it.
    void deleteOwnerIsOneUndoableStep()
    {
        ChartExtensionDataPtr keep = fillStore(Qt::blue);
        ChartExtensionDataPtr gone = fillStore(Qt::red);
        m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), keep));
        m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), gone));
        ChartExtensionMenuInfo menu(0, 0, true, m_chart.get(), nullptr);
        menu.deleteOwner(); // no owner: nothing
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 2);
        menu.setOwner(drawingOf(gone));
        menu.deleteOwner();
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({keep}));
        QVERIFY(!drawingOf(gone));
        m_chart->undo();
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({keep, gone}));
        QVERIFY(drawingOf(gone));
        m_chart->undo(); // the add before it
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({keep}));
    }

    // ---- Text forms of the stored values

    void pointText_data()
    {
        QTest::addColumn<qlonglong>("time");
        QTest::addColumn<float>("price");
        QTest::addColumn<QString>("text");
        // Each price comes back as the very float it was: a drawing stays
        // where it was put, however often the file is saved.
        QTest::newRow("eight digits") << qlonglong(1489930200000) << 123.456789f << "1489930200000|123.45679";
        QTest::newRow("six digits") << qlonglong(1489930200000) << 123.456f << "1489930200000|123.456";
        QTest::newRow("small") << qlonglong(1) << 0.012345f << "1|0.012345";
        QTest::newRow("whole") << qlonglong(-5) << 42.0f << "-5|42";
        // Six significant digits would give 12345.7 here, which reads back as a different float.
        // The text needs as many digits as it takes to tell the float from its neighbours.
        QTest::newRow("12,345.67") << qlonglong(1489930200000) << 12345.67f << "1489930200000|12345.67";
        QTest::newRow("99,999.99") << qlonglong(1489930200000) << 99999.99f << "1489930200000|99999.99";
        QTest::newRow("1,234,567") << qlonglong(1489930200000) << 1234567.0f << "1489930200000|1234567";
        // The float nearest to 3.1415926 is about 3.14159250, so the text ends in 5. It differs
        // from the literal but reads back as the same float.
        QTest::newRow("nine digits") << qlonglong(1489930200000) << 3.1415926f << "1489930200000|3.1415925";
    }

    void pointText()
    {
        QFETCH(qlonglong, time);
        QFETCH(float, price);
        QFETCH(QString, text);
        QCOMPARE(ChartExtension::pointToString(ChartExtension::Point(time, price)), text);
        const ChartExtension::Point back = ChartExtension::stringToPoint(text);
        QCOMPARE(back.first, time);
        QVERIFY(back.second == price); // bit for bit, not within QCOMPARE's tolerance

        // The same through the charts file's form of a store.
        ChartExtensionDataPtr data(new ChartExtensionData);
        data->m_class = "FixtureFill";
        // The key is written out as plain text, so the store needs no line drawing: the value's
        // own type decides how it is saved, whatever the class of the drawing.
        data->set(QStringLiteral("ChartLineExtension::startPoint"), QVariant::fromValue(ChartExtension::Point(time, price)));
        QDomDocument document;
        QDomElement element = document.createElement(QStringLiteral("extension"));
        data->save(document, element);
        // One value, stored in the same text as above.
        QCOMPARE(element.elementsByTagName(QStringLiteral("value")).size(), 1);
        const QDomElement value = element.firstChildElement();
        QCOMPARE(value.attribute(QStringLiteral("type")), QStringLiteral("ChartExtension::Point"));
        QCOMPARE(value.attribute(QStringLiteral("value")), text);
        // Loading goes by the type name saved beside the text. The value must come back as a real
        // point and not as a string, or a drawing could not use it.
        const ChartExtensionDataPtr loaded = ChartExtensionData::load(element);
        const QVariant read = loaded->get(QStringLiteral("ChartLineExtension::startPoint"));
        QCOMPARE(read.typeName(), "ChartExtension::Point");
        QCOMPARE(read.value<ChartExtension::Point>(), back);
    }

    void badPointText_data()
    {
        QTest::addColumn<QString>("text");
        // A text with a part too many is refused as a whole; its first two parts are not taken as
        // a point. The result is the same zero point as for text without a bar.
        QTest::newRow("three parts") << "1|2|3";
        QTest::newRow("no bar") << "1489930200000";
        QTest::newRow("empty") << "";
    }

    void badPointText()
    {
        QFETCH(QString, text);
        QCOMPARE(ChartExtension::stringToPoint(text), ChartExtension::Point(0, 0.0f));
    }

    // The enumerations are stored as their numbers, so reordering their values would change the
    // meaning of existing files. Text that is no number falls back to Selected and to BackLayer;
    // the latter is what the "unreadable text" row of layerOrder() relies on.
    void enumerationText()
    {
        QCOMPARE(ChartExtension::selectionStateToString(ChartExtension::SelectedAgain), QStringLiteral("2"));
        QCOMPARE(extensionLayerToString(FrontLayer), QStringLiteral("1"));
        QCOMPARE(ChartExtension::stringToSelectionState(QStringLiteral("abc")), ChartExtension::Selected);
        QCOMPARE(stringToExtensionLayer(QStringLiteral("abc")), BackLayer);
        QCOMPARE(ChartExtension::stringToSelectionState(QStringLiteral("1")), ChartExtension::NotSelected);
        // The registered type name is written beside each value in the charts file, so renaming a
        // type or its registration changes the form of the file.
        QCOMPARE(QMetaType::typeName(qMetaTypeId<ChartExtension::SelectionState>()), "ChartExtension::SelectionState");
        QCOMPARE(QMetaType::typeName(qMetaTypeId<ExtensionLayer>()), "ExtensionLayer");
        QCOMPARE(QMetaType::typeName(qMetaTypeId<ChartExtension::Point>()), "ChartExtension::Point");
    }

    void registerAllClassesKnowsNoBase()
    {
        // initTestCase() has already made this call, so the test also covers registering the
        // classes a second time. Asking for the base class by name gives null.
        ObjectFactory::registerAllClasses();
        QCOMPARE(ObjectFactory::create("ChartExtension", nullptr), nullptr);
    }

    // ---- Commands

    void addRedoBringsBackTheSameStore()
    {
        ChartExtensionDataPtr data = fillStore(Qt::blue);
        m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), data));
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({data}));
        QVERIFY(drawingOf(data));
        m_chart->undo();
        QVERIFY(m_controller->getExtensions(kSymbol).isEmpty());
        QVERIFY(!drawingOf(data));
        m_chart->redo();
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({data}));
        // The redo creates a new drawing, but on the same store object and not on a copy. Later
        // commands that hold this store therefore still act on what is shown.
        QCOMPARE(drawingOf(data)->getDataStorage(), data);
    }

    void editAlternatesBetweenTwoStates()
    {
        ChartExtensionDataPtr data = fillStore(Qt::blue);
        m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), data));
        // The two clones frame the change: one is taken before it and one after it. The store
        // already is red when the command is executed, and the spy is created after the change so
        // that it counts the command's signals alone.
        const ChartExtensionDataPtr before = data->clone();
        data->set(ChartExtension::M_COLOR, QColor(Qt::red));
        const ChartExtensionDataPtr after = data->clone();
        QSignalSpy updated(data.data(), &ChartExtensionData::updated);
        m_chart->executeCommand(new EditExtensionCommand(data, after, before));
        QCOMPARE(updated.count(), 1);
        // The drawing's pane got another number since the edit (its
        // indicator's pane moved): undo and redo leave it as it is now.
        data->setChartSpaceIndex(1);
        for (int round = 0; round < 10; ++round) {
            m_chart->undo();
            QCOMPARE(data->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::blue));
            QCOMPARE(data->getChartSpaceIndex(), 1);
            m_chart->redo();
            QCOMPARE(data->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::red));
            QCOMPARE(data->getChartSpaceIndex(), 1);
        }
        // One signal for executing the command and two for each of the ten rounds make 1 + 10 * 2
        // = 21. The change of the pane number adds none.
        QCOMPARE(updated.count(), 21);
        // Undo and redo must leave both saved states untouched. If they traded contents with the
        // live store, the states would drift and later rounds would restore the wrong one.
        QCOMPARE(before->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::blue));
        QCOMPARE(after->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::red));

        // A missing state makes it do nothing.
        EditExtensionCommand broken(data, after, nullptr);
        broken.undo();
        QCOMPARE(data->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::red));
    }

    // A step made in a chart that is closed since is undone and redone from
    // another chart of the symbol as any other: a deletion whose undo did
    // nothing would lose the drawing for good.
    void commandOfAClosedChartIsUndoneFromAnother_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("a drawing added") << true;
        QTest::newRow("a drawing deleted") << false;
    }

    // The symbol's drawings go from {first} to {first, second} when adding, or to an empty list
    // when deleting. Undoing either step gives {first} again, so both rows share the checks that
    // follow, and redo returns to the list kept in done. Two further undos also take back the
    // first add.
    void commandOfAClosedChartIsUndoneFromAnother()
    {
        QFETCH(bool, adding);
        std::unique_ptr<ChartWidget> other = makeChart();
        ChartExtensionDataPtr first = fillStore(Qt::blue);
        ChartExtensionDataPtr second = fillStore(Qt::red);
        m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), first));
        if (adding)
            other->executeCommand(new AddExtensionCommand(other.get(), second));
        else
            other->executeCommand(new DeleteExtensionCommand(other.get(), first));
        // The command was given a pointer to this chart and stays on the symbol's undo stack after
        // the chart is gone. Undo and redo must therefore work without that pointer.
        other.reset();
        const QVector<ChartExtensionDataPtr> done = m_controller->getExtensions(kSymbol);
        QCOMPARE(done, adding ? QVector<ChartExtensionDataPtr>({first, second}) : QVector<ChartExtensionDataPtr>());
        m_chart->undo(); // the closed chart's step
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({first}));
        QVERIFY(drawingOf(first));
        QCOMPARE(drawingOf(second), nullptr);
        m_chart->redo();
        QCOMPARE(m_controller->getExtensions(kSymbol), done);
        m_chart->undo();
        m_chart->undo(); // the step before it
        QVERIFY(m_controller->getExtensions(kSymbol).isEmpty());
    }

    void undoActsOnTheSymbolOfItsStack_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("a drawing added") << true;
        QTest::newRow("a drawing deleted") << false;
    }

    void undoActsOnTheSymbolOfItsStack()
    {
        // Chart A makes the step on ABC and then shows XYZ; chart B still
        // shows ABC and undoes and redoes it there.
        QFETCH(bool, adding);
        std::unique_ptr<ChartWidget> b = makeChart();
        const ChartExtensionDataPtr data = fillStore(Qt::blue);
        if (adding) {
            m_chart->executeCommand(new AddExtensionCommand(m_chart.get(), data));
        } else {
            // The drawing goes in through the controller and not through a command, so the
            // deletion is the one step on the stack that this test undoes.
            m_controller->addExtension(kSymbol, data);
            m_chart->executeCommand(new DeleteExtensionCommand(m_chart.get(), data));
        }
        // From here on the chart that made the step shows another symbol. A command that asked its
        // chart for the current symbol would now change the drawings of XYZ.
        m_chart->setListingId(ListingId(2), true);
        QCOMPARE(m_chart->getSymbolName(), kOtherSymbol);
        // Taken after the step, this is the state that undo followed by redo must reproduce byte
        // for byte at the end of the test.
        const QByteArray file = chartsFile();
        QVERIFY(!file.isEmpty());
        const QVector<ChartExtensionDataPtr> abc = m_controller->getExtensions(kSymbol);

        b->undo();
        QCOMPARE(m_controller->getExtensions(kSymbol),
                 adding ? QVector<ChartExtensionDataPtr>() : QVector<ChartExtensionDataPtr>({data}));
        QVERIFY(m_controller->getExtensions(kOtherSymbol).isEmpty());
        // The second chart follows the controller: undoing an add takes its drawing away, undoing
        // a deletion gives it one again.
        QCOMPARE(b->getExtension(data) != nullptr, !adding);
        b->redo();
        QCOMPARE(m_controller->getExtensions(kSymbol), abc);
        QVERIFY(m_controller->getExtensions(kOtherSymbol).isEmpty());
        // The first chart shows XYZ now, so the redo on ABC must not give it a drawing for this
        // store.
        QCOMPARE(m_chart->getExtension(data), nullptr);
        QCOMPARE(chartsFile(), file);
    }

    void deleteCommandUndoRestoresTheStore()
    {
        ChartExtensionDataPtr data = fillStore(Qt::blue);
        m_controller->addExtension(kSymbol, data);
        m_chart->executeCommand(new DeleteExtensionCommand(m_chart.get(), data));
        QVERIFY(m_controller->getExtensions(kSymbol).isEmpty());
        m_chart->undo();
        QCOMPARE(m_controller->getExtensions(kSymbol), QVector<ChartExtensionDataPtr>({data}));
        // The command is run directly and not through the chart, so it leaves no step on the undo
        // stack. Without a store its redo removes nothing.
        DeleteExtensionCommand noData(m_chart.get(), nullptr);
        noData.redo();
        QCOMPARE(m_controller->getExtensions(kSymbol).size(), 1);
    }

    // ---- Manager and collection

    void freshManager()
    {
        const QList<ChartTool *> tools = m_manager->toolsForTest();
        QCOMPARE(tools.size(), 11);
        QCOMPARE(tools.at(9)->getType(), ChartToolManager::SplitterTool);
        QCOMPARE(tools.at(10)->getType(), ChartToolManager::AddAlertTool);
        QVERIFY(qobject_cast<ChartSplitterTool *>(m_manager->getChartTool(ChartToolManager::SplitterTool)));
        // The chart menu tool is kept under the type AddAlertTool; the tests below fetch it by
        // that type. It is active from the start, while the splitter is not.
        QVERIFY(qobject_cast<ChartShowMenuTool *>(m_manager->getChartTool(ChartToolManager::AddAlertTool)));
        // This value marks the end of the types and stands for no tool, so asking for it gives
        // null.
        QCOMPARE(m_manager->getChartTool(ChartToolManager::MAX_ChartToolTypes), nullptr);
        QVERIFY(m_manager->getChartTool(ChartToolManager::AddAlertTool)->isActivated());
        QVERIFY(!m_manager->getChartTool(ChartToolManager::SplitterTool)->isActivated());
        // Until a tool is activated or a colour is set, the manager has no colour of its own, and
        // callers get an invalid one.
        QVERIFY(!m_manager->getToolColor().isValid());
        QCOMPARE(tools.at(0)->parent(), m_manager.get());
    }

    void duplicateAddToolIsRefused()
    {
        ChartToolCollection collection;
        ChartTool tool(m_manager.get());
        QVERIFY(collection.addTool(&tool));
        QVERIFY(!collection.addTool(&tool));
        QCOMPARE(collection.tools().size(), 1);
        QVERIFY(!m_manager->addToolForTest(m_manager->getChartTool(ChartToolManager::SplitterTool)));
        // The tool is declared after the collection and so is destroyed before it. Taking it out
        // here leaves the collection without a pointer to it; removing it again reports false.
        QVERIFY(collection.removeTool(&tool));
        QVERIFY(!collection.removeTool(&tool));
    }

    void filtersRunInReverseOrderOfInstallation()
    {
        QStringList log;
        ChartToolCollection collection;
        QObject target;
        for (const char *name : {"a", "b", "c"})
            collection.addTool(new RecordingTool(m_manager.get(), &log, QString::fromLatin1(name)));
        // Qt calls the event filter installed last first. The tools are installed in the order a,
        // b, c, so c sees the press first. Whoever adds a tool has to keep in mind that a later
        // one can take events away from it.
        collection.setAsEventFilterTo(&target);
        QMouseEvent press = mouse(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton);
        QCoreApplication::sendEvent(&target, &press);
        QCOMPARE(log, QStringList({"c", "b", "a"}));
    }

    void activateToolTakesControllerColourAndDeselects()
    {
        m_controller->setChartDefaultToolColor(QColor(Qt::darkCyan));
        ChartExtensionDataPtr one = fillStore(Qt::blue);
        ChartExtensionDataPtr two = fillStore(Qt::blue);
        m_controller->addExtension(kSymbol, one);
        m_controller->addExtension(kSymbol, two);
        m_menu->setVisible(true);
        // The spy is set up after the controller's colour was changed. Activating a tool takes
        // over that colour without emitting, so the count stays 0 although the manager's colour is
        // new.
        QSignalSpy colour(m_manager.get(), &ChartToolManager::toolColorChanged);
        ChartTool *menuTool = m_manager->getChartTool(ChartToolManager::AddAlertTool);
        m_manager->activateTool(ChartToolManager::SplitterTool);
        QCOMPARE(m_manager->getToolColor(), QColor(Qt::darkCyan));
        QCOMPARE(colour.count(), 0);
        QVERIFY(menuTool->isActivated()); // nothing deactivated by the manager
        QVERIFY(m_manager->getChartTool(ChartToolManager::SplitterTool)->isActivated());
        QCOMPARE(drawingOf(one)->selectionState(), ChartExtension::NotSelected);
        QCOMPARE(drawingOf(two)->selectionState(), ChartExtension::NotSelected);
        // Both drawings are deselected, but only the first is told to hide its info: the counters
        // read 1 and 0.
        QCOMPARE(drawingOf(one)->hideInfoCalls, 1);
        QCOMPARE(drawingOf(two)->hideInfoCalls, 0);
        QVERIFY(!m_menu->isVisible());
        // The colours stay: deselected drawings keep theirs.
        QCOMPARE(one->get(ChartExtension::M_COLOR).value<QColor>(), QColor(Qt::blue));

        // Selects the drawing and opens the menu again, so that deactivation has something to
        // reset. It deselects and closes the menu as activation does but sends no further hide
        // call, so the counter stays at 1.
        drawingOf(one)->setSelectionState(ChartExtension::Selected);
        m_menu->setVisible(true);
        m_manager->deactivateTool(ChartToolManager::SplitterTool);
        QVERIFY(!m_manager->getChartTool(ChartToolManager::SplitterTool)->isActivated());
        QCOMPARE(drawingOf(one)->selectionState(), ChartExtension::NotSelected);
        QCOMPARE(drawingOf(one)->hideInfoCalls, 1);
        QVERIFY(!m_menu->isVisible());
    }

    void setToolColorEmitsOnceAndSetsTheDefault()
    {
        QSignalSpy colour(m_manager.get(), &ChartToolManager::toolColorChanged);
        // The call goes by name with one argument, the way QML makes it, so the method has to stay
        // invokable without its second parameter.
        QVERIFY(QMetaObject::invokeMethod(m_manager.get(), "setToolColor", Q_ARG(QColor, QColor(Qt::magenta))));
        QCOMPARE(colour.count(), 1);
        QCOMPARE(colour.at(0).at(0).value<QColor>(), QColor(Qt::magenta));
        QCOMPARE(m_controller->getChartDefaultToolColor(), QColor(Qt::magenta));
        QCOMPARE(m_manager->getToolColor(), QColor(Qt::magenta));
        // With false as second argument the signal is left out, but the controller's default
        // colour is still changed.
        m_manager->setToolColor(QColor(Qt::gray), false);
        QCOMPARE(colour.count(), 1);
        QCOMPARE(m_controller->getChartDefaultToolColor(), QColor(Qt::gray));
    }

    // ---- Splitter

    void splitterCursorNearTheBorder_data()
    {
        QTest::addColumn<float>("offset");
        QTest::addColumn<bool>("resize");
        // The offsets enclose the reach of the splitter: 2 pixels to either side still count as on
        // the border, 4 pixels do not.
        QTest::newRow("on it") << 0.0f << true;
        QTest::newRow("2 above") << -2.0f << true;
        QTest::newRow("2 below") << 2.0f << true;
        QTest::newRow("4 above") << -4.0f << false;
        QTest::newRow("4 below") << 4.0f << false;
    }

    void splitterCursorNearTheBorder()
    {
        QFETCH(float, offset);
        QFETCH(bool, resize);
        auto *splitter = qobject_cast<ChartSplitterTool *>(m_manager->getChartTool(ChartToolManager::SplitterTool));
        // The pane's lower edge need not itself be found as a split. If it is not, the offsets are
        // measured from a point 2 pixels lower, so the row "2 above" then lands on the edge
        // itself.
        const QPointF at(300, m_chart->getSplitID(QPointF(300, borderBelow(0))) >= 0 ? borderBelow(0) + offset
                                                                                     : borderBelow(0) + 2 + offset);
        QHoverEvent hover(QEvent::HoverMove, at, at);
        QCoreApplication::sendEvent(m_chart.get(), &hover);
        QCOMPARE(splitter->hasOverrideCursorForTest(), resize);
        QCOMPARE(QGuiApplication::overrideCursor() != nullptr, resize);
        if (resize)
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
        // Override cursors are kept by the application and not by the chart. One left behind would
        // still be set in the next row, so leaving the chart has to give it back.
        QHoverEvent leave(QEvent::HoverLeave, QPointF(), at);
        QCoreApplication::sendEvent(m_chart.get(), &leave);
        QVERIFY(!splitter->hasOverrideCursorForTest());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void splitterDragIsConsumedAndKeepsPanesHigh()
    {
        QStringList log;
        // Installed before the manager's tools, so it runs after them.
        auto *later = new RecordingTool(m_manager.get(), &log, QStringLiteral("later"));
        m_chart->installEventFilter(later);
        // Installing a filter that is already installed moves it to the front. Setting the same
        // chart again thus puts the manager's tools ahead of the recording tool, which then sees
        // only what they let through.
        m_manager->setChart(m_chart.get()); // the manager's tools first again
        // The splitter is not activated in this test, yet the drag below works: dragging a border
        // does not depend on the tool being active.
        QVERIFY(!m_manager->getChartTool(ChartToolManager::SplitterTool)->isActivated());

        const float border = borderBelow(0);
        const int split = m_chart->getSplitID(QPointF(300, border));
        QCOMPARE(split, 0);
        QMouseEvent press = mouse(QEvent::MouseButtonPress, QPointF(300, border), Qt::LeftButton);
        QVERIFY(QCoreApplication::sendEvent(m_chart.get(), &press));
        QVERIFY(log.isEmpty());
        QMouseEvent move = mouse(QEvent::MouseMove, QPointF(300, border - 40.4), Qt::LeftButton);
        QVERIFY(QCoreApplication::sendEvent(m_chart.get(), &move));
        // The move sets new pane sizes that show in the bounding rectangles after a layout, so
        // each step lays the chart out before it reads a border.
        m_chart->updateLayout();
        QVERIFY(qAbs(borderBelow(0) - (border - 40)) <= 3);

        // Far past the pane's top and past the next pane's bottom: 30 px stay.
        QMouseEvent up = mouse(QEvent::MouseMove, QPointF(300, -500), Qt::LeftButton);
        QCoreApplication::sendEvent(m_chart.get(), &up);
        m_chart->updateLayout();
        QVERIFY2(m_chart->getChartSpace(0)->boundingRect().height() >= 30 - 0.5,
                 qPrintable(QString::number(m_chart->getChartSpace(0)->boundingRect().height())));
        QMouseEvent down = mouse(QEvent::MouseMove, QPointF(300, 5000), Qt::LeftButton);
        QCoreApplication::sendEvent(m_chart.get(), &down);
        m_chart->updateLayout();
        QVERIFY(m_chart->getChartSpace(1)->boundingRect().height() >= 30 - 0.5);

        QMouseEvent release = mouse(QEvent::MouseButtonRelease, QPointF(300, 5000), Qt::LeftButton);
        QCoreApplication::sendEvent(m_chart.get(), &release);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        const float settled = borderBelow(0);
        // No button is held in this move. After the release it must leave the border where it
        // settled, even though the position is well inside the chart.
        QMouseEvent after = mouse(QEvent::MouseMove, QPointF(300, 100), Qt::NoButton);
        QCoreApplication::sendEvent(m_chart.get(), &after);
        m_chart->updateLayout();
        QCOMPARE(borderBelow(0), settled); // the drag has ended

        // A press away from every split goes on.
        QMouseEvent elsewhere = mouse(QEvent::MouseButtonPress, QPointF(300, 100), Qt::LeftButton);
        QCoreApplication::sendEvent(m_chart.get(), &elsewhere);
        QCOMPARE(log, QStringList({"later"}));
    }

    // ---- Chart menu tool

    void rightReleaseOpensTheChartMenu()
    {
        ChartExtensionDataPtr data = fillStore(Qt::blue);
        m_controller->addExtension(kSymbol, data);
        // The menu is first given a drawing as owner. After the right release it must have none,
        // which marks it as the menu of the chart and keeps its delete action off that drawing.
        m_menu->setOwner(drawingOf(data));
        // The position is rounded with halves going up: 250.5 becomes 251 and 99.4 becomes 99.
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, QPointF(250.5, 99.4), Qt::RightButton);
        QVERIFY(QCoreApplication::sendEvent(m_chart.get(), &release));
        QCOMPARE(m_menu->getX(), 251);
        QCOMPARE(m_menu->getY(), 99);
        QVERIFY(m_menu->isVisible());
        QVERIFY(!m_menu->hasOwner());

        QStringList log;
        QMouseEvent left = mouse(QEvent::MouseButtonRelease, QPointF(10, 10), Qt::LeftButton);
        // A left release closes the open menu but is not consumed: the filter returns false, so
        // others still get the event.
        QVERIFY(!m_manager->getChartTool(ChartToolManager::AddAlertTool)->eventFilter(m_chart.get(), &left));
        QVERIFY(!m_menu->isVisible());

        // Inactive, it lets a right release pass.
        m_manager->getChartTool(ChartToolManager::AddAlertTool)->deactivate();
        // The menu was closed by the left release above, so its staying hidden shows that the
        // inactive tool opened nothing.
        QVERIFY(!m_manager->getChartTool(ChartToolManager::AddAlertTool)->eventFilter(m_chart.get(), &release));
        QVERIFY(!m_menu->isVisible());
    }
};

QTEST_MAIN(TestDrawings)
#include "tst_drawings.moc"
