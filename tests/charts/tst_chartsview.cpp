// Charts.qml offscreen, as the tab will load it, showing a listing of the
// synthetic market whose history comes from the local quote proxy: the
// candles in the grab, an RSI pane, a live trade moving the value cursor and
// a hover filling the values, the chart menu opened by a right click, and a
// pane border dragged by the splitter; and drawings made with the mouse
// through the drawing tools: a trend line with its info panel, a rectangle
// and a text label typed in place, taken back by undo.
//
// Set QUORVANE_VIEW_SHOTS to a folder to keep a PNG of the view there.

#include "../common/marketclock.h"
#include "../webrequests/historytestsupport.h"

#include <chartcontroller.h>
#include <chartextension.h>
#include <chartextensionmenuinfo.h>
#include <chartlineextension.h>
#include <chartlineextensioninfo.h>
#include <charttextextension.h>
#include <charttextextensioneditor.h>
#include <objectfactory.h>
#include <chartspace.h>
#include <charttool.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <historyfeed.h>
#include <profile.h>
#include <quotechartcontrol.h>
#include <settings.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <ti.h>
#include <tidatamodel.h>
#include <transforminfo.h>

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QSignalSpy>

#include <atomic>
#include <functional>
#include <memory>

#include "../common/viewtesttools.h"
#include "../core/serialmessagehandler.h"
#include "chartwidgettestaccess.h"
#include "../common/qmlwarningcheck.h"

using namespace HistoryTest;
using ViewTest::grab;
using ViewTest::keepShot;

namespace {

// The legend test expects "Tue Jun 11, 2024" as the previous trading day, so a change of this date
// has to be carried over to that text.
const QDate kMarketDay(2024, 6, 12); // the small market's day
// The pixel checks look for these exact colours: kUp for a bar that closes at or above its open,
// kDown for one that closes below. meanRowOf searches the axis strip for the same pair.
const QColor kUp(0x7a, 0xc9, 0x43);
const QColor kDown(0xff, 0x1d, 0x25);

using MarketClock::shiftedClock;
using MarketClock::standAt;

// Compares channel by channel with both ends included and ignores alpha. With the default
// tolerance a red of 122 accepts 110 to 134.
bool near(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Mean row of the pixels of either direction colour in a rectangle; -1 when none.
double meanRowOf(const QImage &image, const QRect &area)
{
    double sum = 0;
    int count = 0;
    // The area is clipped to the image, so a strip that reaches past an edge still works. QRect's
    // bottom and right are the last row and column inside it, hence <= in both loops.
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor c(image.pixel(x, y));
            // A tolerance of 2 takes nearly pure direction colours only, so blended edge pixels
            // don't pull the mean up or down.
            if (near(c, kUp, 2) || near(c, kDown, 2)) {
                sum += y;
                ++count;
            }
        }
    }
    // Rows start at 0, so -1 can't be mistaken for a real mean. Callers test for it before they
    // compare two results.
    return count ? sum / count : -1;
}

// Loads Charts.qml into the view with what the tab publishes for it: the
// indicators' model, the drawing tools and the drawings' menu. Callers whose
// drawings need more set it before.
bool loadChartsQml(QQuickView &view, TIDataModel &model, ChartToolManager &tools, ChartExtensionMenuInfo &menu,
                   const QSize &size)
{
    // The context properties go in before setSource, because the bindings in Charts.qml are
    // evaluated while it loads and would otherwise find the names undefined. The context stores
    // plain pointers, so the callers declare these objects before the view and they outlive it.
    QQmlContext *context = view.rootContext();
    context->setContextProperty(QStringLiteral("dataModelTI"), &model);
    context->setContextProperty(QStringLiteral("toolsManager"), &tools);
    context->setContextProperty(QStringLiteral("extMenuModel"), &menu);
    tools.setQmlContext(context);
    // The root item follows the window's size, so the size passed in decides how wide the chart is
    // and where its pixels fall.
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setSource(QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("Charts.qml"))));
    // A local file is loaded within setSource, so the status is already final here. A parse or
    // component error gives false, with the details left in view.errors().
    return view.status() == QQuickView::Ready;
}

// Sets the chart up over the listing as the tab does: 5-minute bars over
// the timeframe the tab starts with, history asked for, the controller and
// the drawing tools joined.
void setUpAsTheTab(ChartWidget *chart, RequestDispatcher *provider, const ListingId &listing, bool extendedHours,
                   ChartController &controller, ChartToolManager &tools, TIDataModel &model)
{
    // Provider, listing, timeframe and resolution are all in place before the history request is
    // made. The request is only started here: callers wait until isLoading() turns false before
    // they read the streams.
    chart->setMarketDataProvider(provider);
    chart->setListingId(listing, true);
    chart->setTimeframeID(6, true);
    chart->setResolutionID(2, true);
    chart->sendHistoricalRequest(false);
    chart->setShowExtendedHours(extendedHours);
    chart->setChartController(&controller);
    // The chart and the tool manager each get a pointer to the other, so both must stay alive
    // while either is in use.
    chart->setToolManager(&tools);
    tools.setChart(chart);
    model.setChart(chart);
}

// Charts.qml over one listing with the tab's drawing objects, as the tab
// publishes them, and the chart's history loaded; no drawings stored.
struct DrawingScene
{
    // The order of the members matters. They are destroyed from the last to the first, so the view
    // and the chart inside it go before the models, tools and controller they point to, and the
    // dispatcher goes after all of those.
    Dispatcher dispatcher;
    ChartController controller;
    TIDataModel model;
    ChartToolManager tools;
    ChartExtensionMenuInfo menu{0, 0, false, nullptr, nullptr};
    ChartLineExtensionInfo info;
    ChartTextExtensionEditor editor;
    QQuickView view;
    QString symbol;
    // Belongs to the QML tree of the view. It is null until load() has found it, and at() uses it
    // unchecked, so at() may be called only after load() returned true.
    ChartWidget *chart = nullptr;

    // Runs before the members are destroyed, while the controller still works. It also runs when a
    // failed check returns early from a test, so drawings filed under this symbol are removed in
    // that case too.
    ~DrawingScene()
    {
        for (const ChartExtensionDataPtr &data : controller.getExtensions(symbol))
            controller.removeExtension(symbol, data);
    }

    // Stops at the first step that fails and returns false, so tests wrap the call in QVERIFY.
    // After true the window is active, the history is loaded and the last bars are in view.
    bool load(const SyntheticMarket::Listing &listing)
    {
        // Set first because the clean-up below and the destructor both look the drawings up by
        // this symbol.
        symbol = listing.symbol;
        dispatcher.store.setValues({{ListingFieldIds::eSymbol, listing.symbol},
                                    {ListingFieldIds::eCompanyName, listing.companyName}},
                                   ListingId(listing.id), ListingDatastore::Today);
        // A test that counts drawings or looks for a label needs to start from none, so whatever
        // the controller already returns for the symbol is removed before the chart is set up.
        for (const ChartExtensionDataPtr &data : controller.getExtensions(symbol))
            controller.removeExtension(symbol, data);
        // Charts.qml needs these two as well for the line's info panel and the label's editor, so
        // they have to be set before loadChartsQml loads the file.
        view.rootContext()->setContextProperty(QStringLiteral("trendLineInfoModel"), &info);
        view.rootContext()->setContextProperty(QStringLiteral("textEditor"), &editor);
        if (!loadChartsQml(view, model, tools, menu, {1000, 700}))
            return false;
        view.show();
        view.requestActivate();
        // Being exposed would do for a grab, but the tests that use this scene type keys and check
        // hasActiveFocus(), which needs an active window.
        if (!QTest::qWaitForWindowActive(&view))
            return false;
        chart = view.rootObject()->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        if (!chart)
            return false;
        setUpAsTheTab(chart, &dispatcher, ListingId(listing.id), true, controller, tools, model);
        if (!QTest::qWaitFor([&] { return !chart->isLoading(); }, longWait))
            return false;
        const float n = float(chart->closeStream().size());
        // Shows the last 60 bars and two empty slots to their right. With 500 bars the range is
        // 440 to 502.
        chart->setBounds(n - 60, n + 2, false);
        QTest::qWait(50);
        // With more than 100 bars the lower bound n - 60 stays well above zero, so the shown range
        // is filled with bars from its left edge on.
        return n > 100;
    }

    // A point of the price pane, as fractions of its width and height.
    QPoint at(qreal fx, qreal fy) const
    {
        // The pane's rectangle is in the chart's own coordinates while mouse events take the
        // window's, so it is moved by the chart's place in the scene.
        const QPointF origin = chart->mapToScene(QPointF(0, 0));
        const QRectF price = chart->getChartSpace(0)->boundingRect().translated(origin);
        // Fractions count from the top left, so a larger fy is lower down. With a pane that starts
        // at x 50 and is 800 wide, an fx of 0.2 gives 210.
        return QPoint(int(price.left() + fx * price.width()), int(price.top() + fy * price.height()));
    }

    // Presses the centre of a named item through real mouse events. If the item isn't found, the
    // check marks the test failed and returns from this helper only; the caller runs on to its
    // next check.
    void click(const QString &name)
    {
        QQuickItem *item = ViewTest::findItem(view.rootObject(), name);
        QVERIFY2(item, qPrintable(name));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Returns the text of the first label among the symbol's drawings. The fallback text makes a
    // comparison fail with a readable message when there is no label.
    QString labelText() const
    {
        for (const ChartExtensionDataPtr &data : controller.getExtensions(symbol)) {
            if (data->getExtensionClass() == QByteArray("ChartTextExtension"))
                return data->get(ChartTextExtension::M_TEXT).toString();
        }
        return QStringLiteral("<no label>");
    }
};

} // namespace

// The market, the history feed, the proxy and the shifted clock are shared by all tests and set up
// once in initTestCase. Views, models and controllers are built anew in each test, so focus, tools
// and indicators don't carry over between them.
class TestChartsView : public QObject
{
    Q_OBJECT

    SyntheticMarket *market = nullptr;
    // The feed works on the market, so it is released in cleanupTestCase, while the market is a
    // child of this object and is deleted later.
    std::unique_ptr<HistoryFeed> history;
    QuoteProxyServer proxy;

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        // Expected numbers are written with QLocale() and the legend's date is compared in
        // English, so the default locale is fixed and the machine's own settings don't matter.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The variable must name an existing folder. Otherwise the check fails here, and Qt Test
        // then skips the test functions.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        Profile::instance()->setEmail(QStringLiteral("charts.view@example.com"));
        // Registered under the names used in signal signatures, so these shared pointers can be
        // carried in queued connections and read back from signal arguments.
        qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        // As the main window registers them for the drawings.
        ChartExtension::registerMetaTypes();
        ObjectFactory::registerAllClasses();
        // The types have to be registered before any view loads Charts.qml. BaseChart is
        // ChartWidget under its QML name, which is why findChild<ChartWidget *> can find the chart
        // in the loaded tree.
        qmlRegisterType<ChartWidget>("SCharts", 1, 0, "BaseChart");
        qmlRegisterType<QuoteChartControl>("SCharts", 1, 0, "QuoteChartControl");
        // QML may read the enum values of TI but can't create one. The text is the error shown if
        // it tries.
        qmlRegisterUncreatableType<TI>("SCharts", 1, 0, "TI", QStringLiteral("TI only carries the kinds"));
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
        // The clock is moved before the market and its feed are created, so they start out on the
        // market's day.
        standAt(kMarketDay, QTime(15, 0));

        market = new SyntheticMarket(SyntheticMarket::smallUniverse(40), this);
        // The feed gets a function rather than a fixed time, so it can ask for the shifted clock's
        // current time whenever it needs it.
        history = std::make_unique<HistoryFeed>(market, [] { return shiftedClock(); });
        history->serveOn(proxy);
        // The feed is attached before the proxy starts to listen, and the proxy is put to use only
        // once it listens, so no request can arrive before there is something to answer it.
        QVERIFY(proxy.listen());
        QVERIFY(useProxy(proxy));
    }

    void cleanupTestCase()
    {
        history.reset();
        // The clock is process-wide state. It is dropped before init(), so that TimeZone is set up
        // again without the test's clock.
        TimeZone::setClock(nullptr);
        TimeZone::init();
    }

    // One scene is carried through all the steps, and later steps build on earlier ones: the grab
    // before the trade gives the cursor's first position, the hovered point is where the menu
    // opens, and the panes laid out with the RSI are the ones the splitter moves.
    void chartShowsHistoryIndicatorsTradesAndHover()
    {
        Dispatcher dispatcher;
        const SyntheticMarket::Listing &listing = market->listing(0);
        dispatcher.store.setValues({{ListingFieldIds::eSymbol, listing.symbol},
                                    {ListingFieldIds::eCompanyName, listing.companyName}},
                                   ListingId(listing.id), ListingDatastore::Today);
        ChartController controller;
        TIDataModel model;
        // Indicators reach the model through the controller's signals, and the row count and the
        // colour read further down depend on that. qOverload is needed because addIndicator has
        // several forms.
        connect(&controller, &ChartController::indicatorAdded, &model,
                qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        connect(&controller, &ChartController::indicatorRemoved, &model,
                qOverload<QString, TIDataStoragePtr>(&TIDataModel::removeIndicator));

        ChartToolManager tools;
        ChartExtensionMenuInfo menu(0, 0, false, nullptr, nullptr);
        // Declared before the view because the lambda below holds a reference to it. The view and
        // its engine are destroyed first, so a warning raised during their teardown still finds
        // the list alive.
        QList<QQmlError> warnings;
        QQuickView view;
        // Connected before the file is loaded, so warnings raised while loading count as well.
        connect(view.engine(), &QQmlEngine::warnings, this,
                [&warnings](const QList<QQmlError> &list) { warnings += list; });
        // As wide a chart as before the drawing tools.
        const bool loaded = loadChartsQml(view, model, tools, menu, {1028, 700});
        // The errors are printed before the check, as QVERIFY leaves the test at once and the log
        // would not say why loading failed.
        for (const QQmlError &error : view.errors())
            qWarning().noquote() << error.toString();
        QVERIFY(loaded);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QQuickItem *root = view.rootObject();
        QCOMPARE(root->objectName(), QStringLiteral("chartRoot"));
        auto *chart = root->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        QVERIFY(chart);
        // The signal is declared in QML, so there is no C++ member to point to and the spy needs
        // the string form.
        QSignalSpy alert(root, SIGNAL(requestNewAlert(int, int)));

        setUpAsTheTab(chart, &dispatcher, ListingId(listing.id), false, controller, tools, model);
        auto *message = root->findChild<QQuickItem *>(QStringLiteral("userMessageText"));
        QVERIFY(message);
        QVERIFY(QTest::qWaitFor([&] { return !chart->isLoading(); }, longWait));
        QVERIFY(chart->closeStream().size() > 100);
        // Once the history is in, no message may be left over the chart: its text has to be empty
        // and its frame hidden.
        QCOMPARE(message->property("text").toString(), QString());
        QVERIFY(!root->findChild<QQuickItem *>(QStringLiteral("userMessage"))->isVisible());

        model.addIndicator(TI::RSI, 1, 14, 0, 0);
        // The last 60 bars, wide enough for whole-pixel candle bodies.
        const float n = float(chart->closeStream().size());
        chart->setBounds(n - 60, n + 2, false);
        // Three panes are expected: price at 0, volume at 1 and RSI at 2. The checks below address
        // them by these indexes.
        QCOMPARE(ChartWidgetTestAccess::laidOutSpaces(*chart).size(), 3);
        auto *rows = root->findChild<QQuickItem *>(QStringLiteral("indicatorRows"));
        QVERIFY(rows);
        QCOMPARE(rows->property("count").toInt(), 1);
        QTest::qWait(50);

        QImage image = grab(&view);
        keepShot(image, QStringLiteral("charts.png"));
        QVERIFY(ViewTest::isNotBlank(image));
        // The chart's offset in the scene. Adding it turns chart coordinates into scene
        // coordinates, which are used below directly as pixel positions in the grab and as mouse
        // positions.
        const QPointF origin = chart->mapToScene(QPointF(0, 0));
        ChartSpace *price = chart->getChartSpace(0);
        // Turns bar indexes and prices into chart coordinates: x is offsetX + scaleX * index and y
        // is offsetY + scaleY * price. The fields are read again through this pointer for the
        // hover.
        const TransformInfo *t = price->getTransformInfo();

        // Candle bodies of the shown bars, in their direction's colour.
        const auto &open = chart->openStream();
        const auto &close = chart->closeStream();
        float xMin = 0;
        float xMax = 0;
        ChartWidgetTestAccess::visibleRange(*chart, xMin, xMax);
        int checked = 0;
        int matched = 0;
        // Bars that may be cut off at the edges are left out. With a range of 440 to 502 and 500
        // bars, the loop takes 441 to 499.
        for (int i = std::max(0, int(xMin) + 1); i < int(close.size()) && i < int(xMax); ++i) {
            // Height of the body in pixels. With 100 pixels to one unit of price, an open of 10.00
            // and a close of 10.05 give 5, which is enough; bodies under 4 are skipped, as their
            // middle pixel may not show a pure colour.
            const float body = std::fabs(t->scaleY * (close[size_t(i)] - open[size_t(i)]));
            if (body < 4)
                continue;
            // The middle of the body: half a slot past the bar's index, and halfway between open
            // and close.
            const QPointF p = origin
                + QPointF(t->offsetX + t->scaleX * (float(i) + 0.5f),
                          t->offsetY + t->scaleY * (open[size_t(i)] + close[size_t(i)]) / 2);
            // A close equal to the open would count as up, but such a bar has no body and was
            // skipped above.
            const QColor expected = close[size_t(i)] >= open[size_t(i)] ? kUp : kDown;
            ++checked;
            matched += near(QColor(image.pixel(p.toPoint())), expected) ? 1 : 0;
        }
        // Without a minimum the ratio below would also hold with nothing checked, since 0 of 0
        // passes.
        QVERIFY2(checked >= 10, qPrintable(QString::number(checked)));
        // One bar in ten may miss, for instance where something is drawn over its body. The
        // division is in whole numbers: of 25 bars checked, 22 must match.
        QVERIFY2(matched >= checked * 9 / 10, qPrintable(QStringLiteral("%1 of %2").arg(matched).arg(checked)));

        // The RSI pane shows its line in the row's colour.
        const QRectF rsiRect = chart->getChartSpace(2)->boundingRect().translated(origin);
        // The colour is taken from the model rather than written down here, so the test ties the
        // line in the pane to the indicator that the row lists.
        const QColor rsiColour = model.getAllIndicators().at(0)->getColor(0);
        int rsiPixels = 0;
        // The two outermost pixels on each side are left out to keep the pane's border from
        // counting. The wider tolerance of 30 takes in pixels softened by antialiasing.
        for (int y = int(rsiRect.top()) + 2; y < int(rsiRect.bottom()) - 2; ++y)
            for (int x = int(rsiRect.left()) + 2; x < int(rsiRect.right()) - 2; ++x)
                rsiPixels += near(QColor(image.pixel(x, y)), rsiColour, 30) ? 1 : 0;
        QVERIFY2(rsiPixels > 50, qPrintable(QString::number(rsiPixels)));

        // A live trade well above the last close moves the value cursor up.
        const QRectF priceRect = price->boundingRect().translated(origin);
        // A strip just right of the price pane, where the value cursor is drawn. It starts one
        // pixel past the pane so that the candles, which have the same colours, stay out of the
        // mean.
        const QRect rightAxis(int(priceRect.right()) + 1, int(priceRect.top()), 58, int(priceRect.height()));
        const double before = meanRowOf(image, rightAxis);
        QVERIFY(before >= 0);
        // The trade is 8 % above the last close, a jump large enough to see in the grab, and
        // carries the shifted clock's time so that it falls on the market's day.
        chart->onTradeOccured(ListingId(listing.id), close.back() * 1.08f, 500, shiftedClock().toMSecsSinceEpoch());
        QTest::qWait(50);
        image = grab(&view);
        const double after = meanRowOf(image, rightAxis);
        // Rows count downwards, so a higher price means a smaller row. More than 5 pixels are
        // asked for, so a change of a pixel or two doesn't pass as a move.
        QVERIFY2(after >= 0 && after < before - 5, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));

        // A hover fills the values of the bar under the mouse.
        const int bar = int(close.size()) - 10;
        // The transform is read now, after the trade, which may have changed the scale. The pane's
        // centre is already in scene coordinates, so the origin is taken off there before it is
        // added to the sum.
        const QPointF hover = origin + QPointF(t->offsetX + t->scaleX * (float(bar) + 0.5f), priceRect.center().y() - origin.y());
        QTest::mouseMove(&view, hover.toPoint());
        // A colon means a time of day and so a hovered bar. Off the chart the legend shows the
        // date alone, as legendShowsThePreviousDayFromTheFirstFrame checks.
        QVERIFY(QTest::qWaitFor([&] { return chart->getPropTime().contains(QLatin1Char(':')); }, 5000));
        // Six significant digits hide what is added when a float becomes a double: 12.3f, in fact
        // 12.3000002, is written as 12.3.
        const QString expectedClose = QLocale().toString(double(chart->closeStream()[size_t(bar)]), 'g', 6);
        QCOMPARE(chart->getPropClose(), expectedClose);
        auto *hoverClose = root->findChild<QQuickItem *>(QStringLiteral("hoverClose"));
        QVERIFY(hoverClose);
        QCOMPARE(hoverClose->property("text").toString(), QStringLiteral("C ") + expectedClose);

        // A right click opens the chart menu there; its first entry asks
        // for an alert at that point.
        auto *chartMenu = root->findChild<QQuickItem *>(QStringLiteral("chartMenu"));
        QVERIFY(chartMenu && !chartMenu->isVisible());
        QTest::mouseClick(&view, Qt::RightButton, Qt::NoModifier, hover.toPoint());
        // The menu's model is visible as soon as the click has been handled, while the QML item
        // may follow later and is waited for below.
        QVERIFY(menu.isVisible());
        QVERIFY(!menu.hasOwner());
        // The click is given in the window's coordinates but the menu keeps its place in the
        // chart's, so the point is mapped back for the comparison.
        const QPoint local = chart->mapFromScene(hover).toPoint();
        QCOMPARE(QPoint(menu.getX(), menu.getY()), local);
        QTRY_VERIFY(chartMenu->isVisible());
        QTest::qWait(50);
        image = grab(&view);
        keepShot(image, QStringLiteral("charts-menu.png"));
        const QRectF menuRect = chartMenu->mapRectToScene(QRectF(0, 0, chartMenu->width(), chartMenu->height()));
        const QColor menuColour = chartMenu->property("color").value<QColor>();
        // Samples 4 pixels inside the right edge at half height, away from the entries' text, so
        // that the plain background is compared.
        QVERIFY(near(QColor(image.pixel(menuRect.center().toPoint() + QPoint(menuRect.width() / 2 - 4, 0))),
                     menuColour));
        QQuickItem *addAlert = nullptr;
        // Walks the tree of visual children, which also holds items whose QObject parent is
        // elsewhere, such as the delegates of a Repeater. It is a std::function because the lambda
        // calls itself by name.
        const std::function<void(QQuickItem *)> find = [&](QQuickItem *item) {
            for (QQuickItem *child : item->childItems()) {
                if (child->objectName() == QLatin1String("menu_addAlert"))
                    addAlert = child;
                find(child);
            }
        };
        find(chartMenu);
        QVERIFY(addAlert && addAlert->isVisible());
        // Opening the menu must not ask for an alert by itself; only the click on the entry may.
        QCOMPARE(alert.count(), 0);
        const QPointF entry = addAlert->mapToScene(QPointF(addAlert->width() / 2, addAlert->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, entry.toPoint());
        QCOMPARE(alert.count(), 1);
        // The alert carries the point of the right click, in chart coordinates, and not the point
        // where the entry was clicked.
        QCOMPARE(alert.at(0).at(0).toInt(), local.x());
        QCOMPARE(alert.at(0).at(1).toInt(), local.y());
        QTRY_VERIFY(!chartMenu->isVisible());

        // The border between the price and the volume pane, dragged 60 px up.
        const float border = float(price->boundingRect().bottom());
        // Both heights are kept before the drag, because the same panes are read again afterwards
        // and report their new size then.
        const float priceHeight = float(price->boundingRect().height());
        const float volumeHeight = float(chart->getChartSpace(1)->boundingRect().height());
        const QPoint grip = (origin + QPointF(200, border)).toPoint();
        // The pointer is first brought onto the border without a button, then pressed, and moved
        // in two steps so that the drag passes through a position in between as a real one does.
        QTest::mouseMove(&view, grip);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, grip);
        QTest::mouseMove(&view, grip - QPoint(0, 30));
        QTest::mouseMove(&view, grip - QPoint(0, 60));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, grip - QPoint(0, 60));
        QTRY_VERIFY(std::fabs(float(price->boundingRect().height()) - (priceHeight - 60)) <= 3);
        // The volume pane must gain what the price pane lost, within 3 pixels. Heights of 400 and
        // 100 become about 340 and 160.
        QVERIFY(std::fabs(float(chart->getChartSpace(1)->boundingRect().height()) - (volumeHeight + 60)) <= 3);
        // A resize cursor set for the drag must be gone after the release, since an override
        // cursor applies to the whole application.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

        for (const QQmlError &warning : qAsConst(warnings))
            qWarning().noquote() << warning.toString();
        // Fails on a QML warning from any of the steps above. They are printed first, so the log
        // names them.
        QVERIFY(warnings.isEmpty());
    }

    // Off the chart the legend shows the previous trading day of the listing
    // shown: from the first frame, once the tab has set the chart up, and
    // again after a listing switch, also when a bar was hovered before.
    // The add form adds an indicator with the parameters typed; a field left
    // empty or holding no number adds none rather than "MPA(0)" or "MPA(nan)".
    void addFormTakesTypedParameters_data()
    {
        QTest::addColumn<int>("kind"); // index in the form's list
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("added"); // empty: nothing is added
        QTest::newRow("period") << 0 << QStringList{"14"} << "MPA(14)";
        QTest::newRow("empty period") << 0 << QStringList{""} << "";
        QTest::newRow("lone point") << 0 << QStringList{"."} << "";
        QTest::newRow("zero period") << 0 << QStringList{"0"} << "";
        // This kind takes two parameters, and both have to reach the name in the order they were
        // typed.
        QTest::newRow("fractions") << 15 << QStringList{"0.02", "0.2"} << "SAR(0.02,0.2)";
        // One empty field is enough to refuse the whole indicator, even when the fields on either
        // side of it hold numbers.
        QTest::newRow("one of three empty") << 4 << QStringList{"26", "", "9"} << "";
    }

    void addFormTakesTypedParameters()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, typed);
        QFETCH(QString, added);

        Dispatcher dispatcher;
        const SyntheticMarket::Listing &listing = market->listing(1);
        dispatcher.store.setValues({{ListingFieldIds::eSymbol, listing.symbol}}, ListingId(listing.id),
                                   ListingDatastore::Today);
        ChartController controller;
        TIDataModel model;
        connect(&controller, &ChartController::indicatorAdded, &model,
                qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        ChartToolManager tools;
        ChartExtensionMenuInfo menu(0, 0, false, nullptr, nullptr);
        QQuickView view;
        QVERIFY(loadChartsQml(view, model, tools, menu, {1028, 700}));
        QQuickItem *root = view.rootObject();
        auto *chart = root->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        QVERIFY(chart);
        chart->setMarketDataProvider(&dispatcher);
        chart->setListingId(ListingId(listing.id), true);
        chart->setChartController(&controller);
        model.setChart(chart);

        QObject *kindBox = root->findChild<QObject *>(QStringLiteral("indicatorKind"));
        QVERIFY(kindBox);
        // The kind is chosen before the fields are looked up and filled, so the typed values are
        // the last thing written to them before the add.
        kindBox->setProperty("currentIndex", kind);
        for (int i = 0; i < typed.size(); ++i) {
            QObject *field = ViewTest::findAnyItem(root, QStringLiteral("indicatorParam") + QString::number(i));
            QVERIFY(field);
            field->setProperty("text", typed.at(i));
        }
        QObject *add = root->findChild<QObject *>(QStringLiteral("addIndicator"));
        QVERIFY(add);
        // Emits the button's signal directly. The window isn't shown in this test, so there is
        // nothing to click with the mouse.
        QVERIFY(QMetaObject::invokeMethod(add, "clicked"));
        QStringList names;
        for (const TIDataStoragePtr &indicator : model.getAllIndicators())
            names << indicator->getName();
        // The whole list of names is compared, so a refused indicator that was added after all
        // fails just like a missing one.
        QCOMPARE(names, added.isEmpty() ? QStringList() : QStringList{added});
    }

    void legendShowsThePreviousDayFromTheFirstFrame()
    {
        Dispatcher dispatcher;
        struct PreviousDay
        {
            float open, close, high, low, volume;
        };
        // The two days share no value, so a legend that still shows the other listing can't pass.
        // All prices are multiples of 0.25, which a float holds exactly.
        const PreviousDay days[2] = {{11.25f, 12.5f, 13.75f, 10.5f, 284000.0f},
                                     {41.5f, 40.25f, 42.75f, 39.5f, 1500.0f}};
        for (int i = 0; i < 2; ++i) {
            const SyntheticMarket::Listing &listing = market->listing(i);
            // The legend draws on two records: open and close of the previous day come from the
            // fields kept under Today, while high, low and volume come from the PreviousDay record
            // stored next.
            dispatcher.store.setValues({{ListingFieldIds::eSymbol, listing.symbol},
                                        {ListingFieldIds::eCompanyName, listing.companyName},
                                        {ListingFieldIds::ePrevDayOpen, days[i].open},
                                        {ListingFieldIds::ePrevDayClose, days[i].close}},
                                       ListingId(listing.id), ListingDatastore::Today);
            dispatcher.store.setValues({{ListingFieldIds::eHigh, days[i].high},
                                        {ListingFieldIds::eLow, days[i].low},
                                        {ListingFieldIds::eVolume, days[i].volume}},
                                       ListingId(listing.id), ListingDatastore::PreviousDay);
        }
        ChartToolManager tools;
        TIDataModel model;
        ChartExtensionMenuInfo menu(0, 0, false, nullptr, nullptr);
        QQuickView view;
        QVERIFY(loadChartsQml(view, model, tools, menu, {1028, 700}));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();
        auto *chart = root->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        QVERIFY(chart);

        // Looks the item up on each call and reads its current text. A missing item gives
        // "(missing)", which fails the comparison instead of using a null pointer.
        const auto shown = [root](const char *name) {
            auto *item = root->findChild<QQuickItem *>(QLatin1String(name));
            return item ? item->property("text").toString() : QStringLiteral("(missing)");
        };
        const auto number = [](float value) { return QLocale().toString(double(value), 'g', 6); };
        // A failed QCOMPARE returns from this lambda only, so the test itself asks
        // currentTestFailed() after the first two calls to stop there.
        const auto expectLegend = [&](const PreviousDay &day) {
            QCOMPARE(shown("hoverTime"), QStringLiteral("Tue Jun 11, 2024"));
            QCOMPARE(shown("hoverOpen"), QStringLiteral("O ") + number(day.open));
            QCOMPARE(shown("hoverHigh"), QStringLiteral("H ") + number(day.high));
            QCOMPARE(shown("hoverLow"), QStringLiteral("L ") + number(day.low));
            QCOMPARE(shown("hoverClose"), QStringLiteral("C ") + number(day.close));
            QCOMPARE(shown("hoverVolume"), QStringLiteral("V ") + Utilities::stringFromNumber(day.volume));
        };

        // As the tab sets a chart up, before any history arrives.
        chart->setMarketDataProvider(&dispatcher);
        // No timeframe, resolution or history request has been given yet, so the values can only
        // come from the store.
        chart->setListingId(ListingId(market->listing(0).id), true);
        expectLegend(days[0]);
        if (QTest::currentTestFailed())
            return;

        // The switch alone has to replace all the values, again without any history.
        chart->setListingId(ListingId(market->listing(1).id), true);
        expectLegend(days[1]);
        if (QTest::currentTestFailed())
            return;

        // Bars of the listing shown, one hovered, then a switch back.
        chart->setTimeframeID(6, true);
        chart->setResolutionID(2, true);
        chart->sendHistoricalRequest(false);
        QVERIFY(QTest::qWaitFor([&] { return !chart->isLoading(); }, longWait));
        QVERIFY(chart->closeStream().size() > 10);
        // The position is in bar units, so 3.5 is the middle of bar 3, which exists because more
        // than 10 bars were loaded.
        chart->updateProps(3.5f);
        QVERIFY(shown("hoverTime").contains(QLatin1Char(':')));
        // The hovered bar belonged to the listing just left. The switch has to drop its values and
        // bring back the previous day of the new one.
        chart->setListingId(ListingId(market->listing(0).id), true);
        expectLegend(days[0]);
    }

    void drawingsMadeWithTheMouse()
    {
        Dispatcher dispatcher;
        const SyntheticMarket::Listing &listing = market->listing(1);
        dispatcher.store.setValues({{ListingFieldIds::eSymbol, listing.symbol},
                                    {ListingFieldIds::eCompanyName, listing.companyName}},
                                   ListingId(listing.id), ListingDatastore::Today);
        ChartController controller;
        // The number and order of the drawings are checked exactly below, so any that the
        // controller already returns for this symbol are removed first.
        for (const ChartExtensionDataPtr &data : controller.getExtensions(listing.symbol))
            controller.removeExtension(listing.symbol, data);
        TIDataModel model;
        ChartToolManager tools;
        ChartExtensionMenuInfo menu(0, 0, false, nullptr, nullptr);
        ChartLineExtensionInfo info;
        ChartTextExtensionEditor editor;
        QList<QQmlError> warnings;
        QQuickView view;
        connect(view.engine(), &QQmlEngine::warnings, this,
                [&warnings](const QList<QQmlError> &list) { warnings += list; });
        view.rootContext()->setContextProperty(QStringLiteral("trendLineInfoModel"), &info);
        view.rootContext()->setContextProperty(QStringLiteral("textEditor"), &editor);
        QVERIFY(loadChartsQml(view, model, tools, menu, {1000, 700}));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();
        auto *chart = root->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        QVERIFY(chart);
        setUpAsTheTab(chart, &dispatcher, ListingId(listing.id), true, controller, tools, model);
        QVERIFY(QTest::qWaitFor([&] { return !chart->isLoading(); }, longWait));
        const float n = float(chart->closeStream().size());
        QVERIFY(n > 100);
        chart->setBounds(n - 60, n + 2, false);
        QTest::qWait(50);

        const QPointF origin = chart->mapToScene(QPointF(0, 0));
        const QRectF price = chart->getChartSpace(0)->boundingRect().translated(origin);
        // Clicks the button of a drawing tool, found as tool_ followed by the name given. As in
        // the scene's click(), a missing button fails the test but returns from the lambda only.
        auto pick = [&](const char *name) {
            QQuickItem *button = ViewTest::findItem(root, QStringLiteral("tool_%1").arg(QLatin1String(name)));
            QVERIFY2(button, name);
            QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        };
        // Uses the price pane's rectangle as measured once above, which holds because neither the
        // window nor the panes are resized in this test.
        auto at = [&](qreal fx, qreal fy) {
            return QPoint(int(price.left() + fx * price.width()), int(price.top() + fy * price.height()));
        };
        // Counts the matching pixels, edges included, so a rectangle of 9 by 9 looks at 81. It
        // does no clipping, so the area has to lie inside the image.
        auto count = [&](const QImage &image, const QRect &area, const std::function<bool(QColor)> &match) {
            int found = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    found += match(QColor(image.pixel(x, y))) ? 1 : 0;
            return found;
        };
        // A line still being dragged is looked for in red and a finished drawing in blue, so the
        // two tests also tell these states apart.
        const auto red = [](QColor c) { return c.red() > 200 && c.green() < 70 && c.blue() < 70; };
        // Also the half-covered pixels of an antialiased 1 px line.
        const auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 170 && c.green() < 170 && c.blue() - c.red() > 80; };

        // A trend line, dragged out with the line tool: the info panel shows it meanwhile.
        pick("line");
        QVERIFY(tools.getChartTool(ChartToolManager::LineTool)->isActivated());
        // Only one of the two may be active: picking the line tool has to switch the cursor tool
        // off.
        QVERIFY(!tools.getChartTool(ChartToolManager::CursorTool)->isActivated());
        const QPoint lineFrom = at(0.1, 0.8);
        const QPoint lineTo = at(0.45, 0.2);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, lineFrom);
        // The button stays down through both moves, and the panel is checked before the release,
        // because it is shown only while the line is being drawn.
        QTest::mouseMove(&view, (lineFrom + lineTo) / 2);
        QTest::mouseMove(&view, lineTo);
        auto *panel = root->findChild<QQuickItem *>(QStringLiteral("trendLineInfo"));
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        // The line spans 0.35 of the width, about 21 of the 62 slots in view, at five minutes
        // each. That may be written in minutes or in hours, so both are accepted.
        QVERIFY(info.durationText().endsWith(QLatin1String("minutes")) || info.durationText().contains("hour"));
        QVERIFY(info.barsText().endsWith(QLatin1String("Bars")));
        QVERIFY(info.moveToLeft());
        QTest::qWait(50);
        QImage image = grab(&view);
        keepShot(image, QStringLiteral("charts-drawing-line.png"));
        const QRectF panelRect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
        // The line starts at its left end, so a panel that ends at or before that point leaves the
        // line uncovered.
        QVERIFY(panelRect.right() <= lineFrom.x()); // beside the line, not over it
        const QColor panelColour = panel->property("color").value<QColor>();
        QVERIFY(near(QColor(image.pixel(panelRect.center().toPoint() + QPoint(int(panelRect.width() / 2) - 3, 0))),
                     panelColour, 30));
        // A box of 9 by 9 pixels around the line's middle allows for the rounding of the two ends,
        // where a single pixel could miss a thin line.
        QVERIFY(count(image, QRect((lineFrom + lineTo) / 2 - QPoint(4, 4), QSize(9, 9)), red) > 0);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, lineTo);
        QTRY_VERIFY(!panel->isVisible());

        // A rectangle.
        pick("rectangle");
        QVERIFY(!tools.getChartTool(ChartToolManager::LineTool)->isActivated());
        // The rectangle, the line and the label take up separate parts of the pane, so each pixel
        // check below sees one drawing only.
        const QPoint rectFrom = at(0.55, 0.3);
        const QPoint rectTo = at(0.8, 0.6);
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, rectFrom);
        QTest::mouseMove(&view, (rectFrom + rectTo) / 2);
        QTest::mouseMove(&view, rectTo);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, rectTo);

        // A text label, typed in place.
        pick("text");
        const QPoint labelAt = at(0.2, 0.9);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, labelAt);
        // This is the QML item with that object name, not the ChartTextExtensionEditor that is
        // published to QML under the same word.
        auto *field = root->findChild<QQuickItem *>(QStringLiteral("textEditor"));
        QVERIFY(field);
        QTRY_VERIFY(field->isVisible());
        // Keys go to the item with the focus, so typing has to wait until the field has it.
        QTRY_VERIFY(field->hasActiveFocus());
        for (char key : {'G', 'a', 'p'})
            QTest::keyClick(&view, key);
        // Read while the field is still open: the text reaches the drawing with each key and
        // doesn't wait for the editor to close. The drawings come in the order they were made.
        QVector<ChartExtensionDataPtr> drawings = controller.getExtensions(listing.symbol);
        QCOMPARE(drawings.size(), 3);
        QCOMPARE(drawings.at(0)->getExtensionClass(), QByteArray("ChartLineExtension"));
        QCOMPARE(drawings.at(1)->getExtensionClass(), QByteArray("ChartRectangleExtension"));
        QCOMPARE(drawings.at(2)->get(ChartTextExtension::M_TEXT).toString(), QStringLiteral("Gap"));
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_VERIFY(!field->isVisible());
        pick("cursor");
        QVERIFY(tools.getChartTool(ChartToolManager::CursorTool)->isActivated());
        QVERIFY(!tools.getChartTool(ChartToolManager::TextTool)->isActivated());

        chart->invalidateCursor(); // no crosshair over the drawings
        chart->update();
        QTest::qWait(50);
        image = grab(&view);
        keepShot(image, QStringLiteral("charts-drawings.png"));
        // The same spot that was red during the drag has to show blue now that the line is
        // finished.
        QVERIFY(count(image, QRect((lineFrom + lineTo) / 2 - QPoint(4, 4), QSize(9, 9)), blue) > 0);
        // Looks at the rectangle's top edge: five rows around it, 40 pixels wide, starting 10
        // pixels in from the corner.
        QVERIFY(count(image, QRect(QPoint(rectFrom.x() + 10, rectFrom.y() - 2), QSize(40, 5)), blue) > 5);
        // The label's text stands above and to the right of the point clicked, so the box ends on
        // the row just above that point.
        const QRect labelInk(labelAt - QPoint(0, 16), QSize(30, 16));
        const int ink = count(image, labelInk, blue);
        QVERIFY2(ink > 10, qPrintable(QString::number(ink)));

        // Undo takes back the label: its three letters, then the label itself.
        QQuickItem *undo = ViewTest::findItem(root, QStringLiteral("undo"));
        QVERIFY(undo);
        // Each typed letter is an undo step of its own, and so is placing the label: three letters
        // and one label make four clicks.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                              undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
        QCOMPARE(controller.getExtensions(listing.symbol).size(), 2);
        chart->invalidateCursor();
        chart->update();
        QTest::qWait(50);
        image = grab(&view);
        // Not one blue pixel may remain, which is why the cursor was invalidated again before this
        // grab.
        QCOMPARE(count(image, labelInk, blue), 0);
        // The rectangle came before the label, so an undo that went one step too far would show
        // here.
        QVERIFY(count(image, QRect(QPoint(rectFrom.x() + 10, rectFrom.y() - 2), QSize(40, 5)), blue) > 5);

        for (const ChartExtensionDataPtr &data : controller.getExtensions(listing.symbol))
            controller.removeExtension(listing.symbol, data);
        for (const QQmlError &warning : qAsConst(warnings))
            qWarning().noquote() << warning.toString();
        QVERIFY(warnings.isEmpty());
    }

    // The label's editor is hidden when the label lets go (a click elsewhere
    // on the chart), but Qt Quick left the focus on it: what the user typed
    // next, say a symbol, went on changing the label out of sight.
    void keysTypedAfterALabelLetsGoLeaveIt()
    {
        DrawingScene scene;
        QVERIFY(scene.load(market->listing(2)));
        QQuickItem *field = scene.view.rootObject()->findChild<QQuickItem *>(QStringLiteral("textEditor"));
        QVERIFY(field);

        scene.click(QStringLiteral("tool_text"));
        // The click places the label and opens its editor at that spot.
        QTest::mouseClick(&scene.view, Qt::LeftButton, Qt::NoModifier, scene.at(0.2, 0.9));
        QTRY_VERIFY(field->isVisible());
        QTRY_VERIFY(field->hasActiveFocus());
        for (char key : {'G', 'a', 'p'})
            QTest::keyClick(&scene.view, key);
        QCOMPARE(scene.labelText(), QStringLiteral("Gap"));

        scene.click(QStringLiteral("tool_cursor"));
        // With the cursor tool back, a click far from the label makes it let go, and the editor
        // has to hide.
        QTest::mouseClick(&scene.view, Qt::LeftButton, Qt::NoModifier, scene.at(0.7, 0.2));
        QTRY_VERIFY(!field->isVisible());

        for (char key : {'A', 'A', 'P', 'L'})
            QTest::keyClick(&scene.view, key);
        // The letters would lengthen a label that still took keys and Backspace would shorten it,
        // so both ways of changing it are tried before the text is compared.
        QTest::keyClick(&scene.view, Qt::Key_Backspace);
        QCOMPARE(scene.labelText(), QStringLiteral("Gap"));
        QVERIFY(!field->hasActiveFocus());
    }

    // The indicator panel closed with its button while one of its fields had
    // the keys: Qt Quick left them there, and what was typed next (a symbol
    // for the search, an arrow) went on into the hidden form.
    void keysTypedAfterTheIndicatorPanelClosesLeaveIt()
    {
        // The form is tested without a listing or history: the panel and its fields need only the
        // loaded QML and an active window.
        TIDataModel model;
        ChartToolManager tools;
        ChartExtensionMenuInfo menu(0, 0, false, nullptr, nullptr);
        QQuickView view;
        QVERIFY(loadChartsQml(view, model, tools, menu, {1028, 700}));
        view.show();
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QQuickItem *root = view.rootObject();
        const auto click = [&view, root](const QString &name) {
            QQuickItem *item = ViewTest::findItem(root, name);
            QVERIFY2(item, qPrintable(name));
            QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };

        click(QStringLiteral("indicatorsButton"));
        QQuickItem *field = ViewTest::findItem(root, QStringLiteral("indicatorParam0"));
        QVERIFY(field);
        click(QStringLiteral("indicatorParam0"));
        QTRY_VERIFY(field->hasActiveFocus());
        // End puts the caret behind the text already there, so the typed 5 turns the starting 20
        // into 205 wherever the click had placed it.
        QTest::keyClick(&view, Qt::Key_End);
        QTest::keyClick(&view, '5');
        QCOMPARE(field->property("text").toString(), QStringLiteral("205"));

        // The same button that opened the panel closes it.
        click(QStringLiteral("indicatorsButton"));
        QTRY_VERIFY(!field->isVisible());
        // The digit is what counts here: a number field might refuse the letter in any case, but a
        // 7 that still arrived would make it 2057.
        for (char key : {'7', 'A'})
            QTest::keyClick(&view, key);
        QCOMPARE(field->property("text").toString(), QStringLiteral("205"));
        // Deleting is tried apart from typing, since a field that still had the keys would go back
        // to 20.
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(field->property("text").toString(), QStringLiteral("205"));
        QVERIFY(!field->hasActiveFocus());
    }

    // In a tab the keys stay with the sub-window frame around the chart (or
    // a field of another view) after the right click that opens a menu, so
    // Escape never reached the chart and the menu stayed open.
    void escapeClosesAnOpenMenu_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::newRow("chart menu") << false;
        QTest::newRow("drawing colour picker") << true;
    }

    void escapeClosesAnOpenMenu()
    {
        QFETCH(bool, picker);
        DrawingScene scene;
        QVERIFY(scene.load(market->listing(3)));
        QQuickItem *root = scene.view.rootObject();
        QQuickItem *chartMenu = ViewTest::findAnyItem(root, QStringLiteral("chartMenu"));
        QQuickItem *colorPicker = ViewTest::findAnyItem(root, QStringLiteral("colorPicker"));
        QVERIFY(chartMenu && colorPicker);
        // Takes the focus out of Charts.qml to stand in for the frame around it. The next check
        // makes sure the root really is without it, or Escape would prove nothing.
        scene.view.contentItem()->forceActiveFocus();
        QVERIFY(!root->hasActiveFocus());

        QQuickItem *popup = picker ? colorPicker : chartMenu;
        // Functions written in QML take their arguments as QVariant, so the numbers are wrapped
        // for the call to find openAt.
        if (picker)
            QVERIFY(QMetaObject::invokeMethod(colorPicker, "openAt", Q_ARG(QVariant, 40), Q_ARG(QVariant, 40)));
        else
            QTest::mouseClick(&scene.view, Qt::RightButton, Qt::NoModifier, scene.at(0.5, 0.5));
        QTRY_VERIFY(popup->isVisible());

        QTest::keyClick(&scene.view, Qt::Key_Escape);
        QTRY_VERIFY(!popup->isVisible());
        // The menu's model has to be closed along with the item on screen. With the colour picker
        // it was not opened, so the check holds for both rows.
        QVERIFY(!scene.menu.isVisible());
        QVERIFY(!chartMenu->isVisible() && !colorPicker->isVisible());
    }
};

// Creates the application object and runs the private slots. The class is declared in this source
// file, so the generated moc code has to be included below it.
QTEST_MAIN(TestChartsView)
#include "tst_chartsview.moc"
