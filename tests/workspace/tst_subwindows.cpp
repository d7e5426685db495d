// The tab's sub-window creators against a recording MDI area, the close
// table, the chart's companions and hooks (alerts, indicators, the price from
// the first history), the chat sub-window's room, and the prediction-levels
// and alert windows offscreen.
#include <alertboxmodel.h>
#include <alertcontroller.h>
#include <applicationwindow.h>
#include <augurcontroller.h>
#include <augurdatamodel.h>
#include <basicsmodel.h>
#include <centralwidget.h>
#include <centralwidgetdata.h>
#include <chartcontroller.h>
#include <chatcontroller.h>
#include <newschatcontroller.h>
#include <chartspace.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <historicalpricedata.h>
#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <filterresultwidgetmodel.h>
#include <level2displaywidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <predictionlevelsserver.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <tidatamodel.h>
#include <transforminfo.h>
#include <utilities.h>

#include <QLabel>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/viewtesttools.h"

#include <cmath>
#include <memory>

#include "../common/messagecapture.h"
#include "../charts/chartwidgettestaccess.h"
#include "../common/qmlwarningcheck.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

namespace {

// The list is a function-local static, so it exists from the first call on, and the reference
// handed out lets the presenter append to the same list the tests read and init() clears. Without
// that clearing, boxes of an earlier test would count in a later comparison.
QStringList &shownBoxes()
{
    static QStringList boxes;
    return boxes;
}

// Stands in for the program's message boxes during the run. A real modal box would wait for a
// click that no test makes; this one notes what would have been shown and returns at once.
class QuietPresenter : public MessagePresenter
{
public:
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        // Title and text are joined into one string so that a test can compare a whole box in one
        // go, as in "Chart|Current chart setup saved as default\n". The kind, the parent and the
        // offered buttons are not recorded.
        shownBoxes().append(title + QLatin1Char('|') + text);
        // The answer is Ok whatever buttons were offered, so code that asks a question in a test
        // gets Ok even where it offered other choices.
        return QMessageBox::Ok;
    }
};

// The real multi-window area under a wrapper that records every "addWidget"
// call as "kind|file|x|y|minWidth|minHeight". It lies beside the bundle's
// views, so the area finds them as it does in the program.
const char *RECORDING_AREA = R"(
import QtQuick 2.15
Item {
    id: recorder
    objectName: "recordingArea"
    signal keyPressed(int key)
    property var calls: []
    anchors.fill: parent
    function addWidget(kind, file, x, y, minWidth, minHeight) {
        var list = recorder.calls
        list.push([kind, file, x, y, minWidth, minHeight].join("|"))
        recorder.calls = list
        return area.addWidget(kind, file, x, y, minWidth, minHeight)
    }
    MdiArea {
        id: area
        onKeyPressed: recorder.keyPressed(key)
    }
}
)";

// A Level II view with a plot and the arrival display, but no header.
const char *BOOK_WITHOUT_HEADER = R"(
import QtQuick 2.15
import Level2DisplayWidget 1.0
Item {
    implicitWidth: 360
    implicitHeight: 200
    Item { objectName: "plot"; width: 300; height: 41 }
    Level2Display { objectName: "level2Display"; y: 50; width: 300; height: 40 }
}
)";

// The program's main window with one component swapped: a request for "mdi_area" yields the test's
// component, every other name goes to the base class. A tab built while `recording` is set
// therefore opens its sub-windows in the recording area, or in whatever broken area a test puts
// there.
class RecordingWindow : public ApplicationWindow
{
public:
    using ApplicationWindow::ApplicationWindow;
    QQmlComponent *getComponent(const QString &name) const override
    {
        // The null test comes first: until init() has set the component, and after a test clears
        // it, the base class answers for the area too.
        if (recording && name == QLatin1String("mdi_area"))
            return recording;
        return ApplicationWindow::getComponent(name);
    }
    // Not owned. The fixture's m_recording, or the component a test creates itself, has to outlive
    // the tabs made from it.
    QQmlComponent *recording = nullptr;
};

// Builds an absolute file URL below the current directory, so it is right only after
// initTestCase() has changed to the program's resource folder. Nothing checks that the file
// exists, which lets init() pass an invented name just to obtain a base URL.
QString resourcesUrl(const QString &name)
{
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("Resources/qml/") + name)).toString();
}

// Makes `count` one-minute bars whose closes climb by 1, so the last close is firstClose + count -
// 1: bars(20, 1.0f, t) ends at 20 and bars(20, 31, t) at 50. Each bar opens half a point under its
// close and reaches one point above and below it. A count of zero gives empty columns.
HistoricalPriceData bars(int count, float firstClose, qint64 firstTime)
{
    HistoricalPriceData data;
    for (int i = 0; i < count; ++i) {
        const float close = firstClose + float(i);
        // Times are in milliseconds, 60000 to the bar. The index is widened before the
        // multiplication, because as a 32-bit product it would overflow from bar 35792 on.
        data.time.append(firstTime + qint64(i) * 60000);
        data.open.append(close - 0.5f);
        data.close.append(close);
        data.high.append(close + 1);
        data.low.append(close - 1);
        data.volume.append(1000);
    }
    return data;
}

} // namespace

// Each test drives a real tab in a real main window and then looks at three sides of it: the calls
// recorded by the area, the QML items that resulted, and the signals the tab sent. The synthetic
// market is made once and shared; the engine, the provider and the window are built anew for every
// test and every data row, so no sub-window or setting carries over.
class TestSubWindows : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls these three by name: initTestCase() once before everything, init() and
    // cleanup() around each test function and, where there is a data table, around each of its
    // rows. A slot whose name ends in _data fills the table for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();

    // Creators.
    void creatorArguments_data();
    void creatorArguments();
    void loadedCreatorsAnnounceNothing();
    void oneSubWindowPerKind_data();
    void oneSubWindowPerKind();
    void calendarTwiceAddsTwice();
    void augurIsAtLeastItsMinimumAndNamesAnEmptyTab();
    void restoredChartTakesItsArguments();
    void chartByNameReadsTheUserSettings();
    void reopenedChartKeepsItsItemWithNewCompanions();
    void missingChartPartsAreLoggedAndSkipped();
    void closeTable_data();
    void closeTable();
    void closedResultsLoseTheFilterAtOnceAndRowsLater();
    void entryBarWithoutHeader();
    void entryBarOnTheRealView();
    void toolColorIsRelayedFromTheNewestManager();

    // Chat.
    void chatTwiceConnectsOnce();
    void chatRoomClosedOncePerPath_data();
    void chatRoomClosedOncePerPath();
    void chatButtonTogglesTheRoom();
    void chatControllersKnowTheListing();

    // Chart and alert hooks.
    void alertTargetTexts_data();
    void alertTargetTexts();
    void requestNewAlertOpensAFilledWindow();
    void requestNewAlertWithoutSymbolShowsNothing();
    void chartAlertWaitsForThePriceToComeToItsTarget_data();
    void chartAlertWaitsForThePriceToComeToItsTarget();
    void alertGoesToTheTabSymbolsModel();
    void chartLoadedFillsThePrice();
    void chartLoadedUndockedLeavesTheTabButton();
    void chartLoadedRefillsUntilALiveTrade();
    void indicatorsFollowTheDefaults();
    void eventsReachOnlyTheirListing();

    // Views offscreen.
    void augurWidgetShowsThePeersLevels();
    void alertWindowSendsWhatTheUserChose();
    void alertWindowRefusesATargetThatIsNoNumber();
    void alertWindowComparesTheTargetWithTheLastPrice();
    void escapeInTheAlertWindowClosesAnOpenListFirst();

private:
    // The tests leave `restoring` at true for a tab with a listing and pass false together with an
    // empty ListingId.
    CentralWidget *newTab(ListingId listing, bool restoring = true);
    // The "addWidget" calls so far on this tab's area, oldest first. The size of the list tells
    // whether a creator asked for a new sub-window or reused the one it had.
    QStringList calls(CentralWidget *tab) const;
    // Null when no sub-window of that kind is open, which several tests use as proof that one is
    // gone.
    QQuickItem *item(CentralWidget *tab, const QString &kind) const;
    // Null when the tab made no chart, so callers check the result before they use it.
    ChartWidget *openChartWithBars(CentralWidget *tab, float lastClose);
    // The alert window the chart opens when asked for an alert at (x, y) of
    // its item; null when none opened.
    QQuickWindow *askForAlert(CentralWidget *tab, int x, int y);
    // The new-alert window for `symbol` with `target` in its value field; null
    // (with the QML error logged) when the view does not load.
    std::unique_ptr<QObject> alertWindow(const QString &symbol, const QString &target);

    // Made once in initTestCase() and not changed afterwards. Its listings at index 3 and 4 serve
    // as the tab's own and as the foreign one.
    std::unique_ptr<SyntheticMarket> m_market;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    // Holds raw pointers to the provider, the engine and the recording component, so it has to be
    // the first to go; cleanup() resets the members in that order.
    std::unique_ptr<RecordingWindow> m_window;
    // Owns the component that RecordingWindow::recording points to. It belongs to the engine's
    // world and is released before the engine.
    std::unique_ptr<QQmlComponent> m_recording;
    ListingId m_listing;
    QString m_symbol;
};

// Sets up what belongs to the process and not to one test. The directory has to be changed before
// anything builds a path from it, and the quiet presenter must be in place before the first window
// can raise a box.
void TestSubWindows::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    // Ownership moves to MessagePresenter, so the fixture keeps no pointer; what was shown is read
    // through shownBoxes().
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    // The tests use the listings at index 3 and 4, so the universe has to hold at least five.
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
    m_listing = ListingId(m_market->listing(3).id);
    m_symbol = m_market->listing(3).symbol;
}

// Builds a complete program around an empty save folder. The listings are stored before the window
// is made, so a tab can find its symbol as soon as it is constructed. A failed check in here makes
// Qt Test skip the test function itself.
void TestSubWindows::init()
{
    // Removes what the previous test saved. Several tests write chart or Level II settings, and a
    // value left behind would change the defaults that the next test expects.
    QDir(Utilities::getSaveLocation()).removeRecursively();
    StyleManager::setFontFactor(1.0f);
    shownBoxes().clear();
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    m_window = std::make_unique<RecordingWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->resize(1400, 900);
    m_window->show();
    // Waits until the window system has really shown the window. Layout and rendering of the QML
    // areas depend on it, and a test that started earlier would read sizes that are not final.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_recording = std::make_unique<QQmlComponent>(m_engine.get());
    // The source comes from a string, so the URL only gives it a place: QML looks for the MdiArea
    // type in the directory of that URL. With an empty URL the type would not be found and the
    // component would not become ready.
    m_recording->setData(RECORDING_AREA, QUrl(resourcesUrl(QStringLiteral("RecordingMdiArea.qml"))));
    QVERIFY2(m_recording->isReady(), qPrintable(m_recording->errorString()));
    // Set after loadApp(), so the area of every tab that newTab() makes from here on is the
    // recording one.
    m_window->recording = m_recording.get();
}

// Qt Test calls this after a failed test too, so the next one starts fresh either way. Users go
// before what they use: the window with its docked tabs, then the component, the provider, and
// last the engine that the QML objects live in.
void TestSubWindows::cleanup()
{
    m_window.reset();
    m_recording.reset();
    m_provider.reset();
    m_engine.reset();
}

// The tab is created with the window as parent and then handed to its tab widget, so it is deleted
// with the window and tests need no clean-up of their own. A test that undocks the tab has to
// delete it itself.
CentralWidget *TestSubWindows::newTab(ListingId listing, bool restoring)
{
    // A docked tab, as the window holds it.
    auto *tab = new CentralWidget(m_provider.get(), listing, 50, m_window.get(), restoring, QStringLiteral("T"),
                                  QStringLiteral("unlinked"));
    ApplicationWindowTestAccess::tabWidget(*m_window)->addTab(tab, QStringLiteral("T"));
    // Brings the tab to the front, since a page behind another one is hidden and its QML view
    // would not be shown.
    ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(tab);
    return tab;
}

QStringList TestSubWindows::calls(CentralWidget *tab) const
{
    // The root item of the tab's view is the recorder, which keeps its calls in a script array;
    // read as a string list, each entry is one call in the form
    // "kind|file|x|y|minWidth|minHeight".
    return CentralWidgetTestAccess::mdiAreaItem(*tab)->property("calls").toStringList();
}

// The real area sits one level below the recorder and is found by its object name. A sub-window
// carries its kind as object name, so the kind is enough to find it. With two of one kind the
// first child wins, which is why the calendar test counts with findChildren() instead.
QQuickItem *TestSubWindows::item(CentralWidget *tab, const QString &kind) const
{
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiArea"));
    // Looks at the direct children only: an item deep inside a view that happens to bear the same
    // name is not mistaken for the sub-window.
    for (QQuickItem *child : area->childItems()) {
        if (child->objectName() == kind)
            return child;
    }
    return nullptr;
}

// A chart on the tab whose history ends at lastClose.
ChartWidget *TestSubWindows::openChartWithBars(CentralWidget *tab, float lastClose)
{
    // The last three arguments are the resolution, the timeframe and the extended hours, in that
    // order: both ids 0 here, with extended hours on. The leading true marks the chart as loaded,
    // so the creator does not announce a change of its own.
    tab->addCharts(true, 0, 0, 670, 400, 0, 0, 1);
    ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
    if (!chart)
        return nullptr;
    // The history is stamped from 9:30 of the current day, so the bars belong to today whenever
    // the test runs.
    const qint64 start = QDateTime(QDate::currentDate(), QTime(9, 30)).toMSecsSinceEpoch();
    // Hands the bars to the chart as if its request had been answered without error. Twenty bars
    // rising by 1 have to start 19 below the wanted close: for 50 they run from 31 to 50. The
    // chart's reaction fills the tab's price, which the price tests rely on.
    ChartWidgetTestAccess::deliver(*chart, bars(20, lastClose - 19, start), 0, MarketDataRequest::NoError);
    return chart;
}

// --- Creators ------------------------------------------------------------------------

void TestSubWindows::creatorArguments_data()
{
    // The "call" column holds the position and the minimum size that go to the area, the "size"
    // column the size the sub-window opens with. The two differ on purpose: the chat may shrink to
    // 400 by 300 but opens at 670 by 400.
    QTest::addColumn<QString>("creator");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QSize>("size");
    QTest::newRow("chat") << "addChatRoom" << "chat" << "chat|ChatWidget.qml|463|22|400|300" << QSize(670, 400);
    QTest::newRow("news") << "addLiveNews" << "news" << "news|LiveNewsWidget.qml|125|60|285|200" << QSize(320, 300);
    QTest::newRow("calendar") << "addCalendar" << "calendar" << "calendar|CalendarView.qml|0|0|500|400"
                              << QSize(700, 450);
    QTest::newRow("timesale") << "addTimeSale" << "timesale" << "timesale|TimeSaleWidget.qml|385|90|170|200"
                              << QSize(190, 400);
    QTest::newRow("booksummary") << "addBookSummary" << "booksummary"
                                 << "booksummary|BookSummaryWidget.qml|379|42|360|200" << QSize(600, 400);
    QTest::newRow("chart") << "addCharts" << "chart" << "chart|Charts.qml|0|0|670|300" << QSize(670, 400);
    QTest::newRow("basics") << "addBasics" << "basics" << "basics|Basics.qml|504|0|170|230" << QSize(190, 245);
    QTest::newRow("augur") << "addAugur" << "augur" << "augur|AugurWidget.qml|0|0|900|300" << QSize(1044, 300);
}

// Calls each creator through the meta-object, then compares the recorded call, the resulting frame
// and the number of announcements. A changed default argument shows up here even if all C++
// callers pass their own values.
void TestSubWindows::creatorArguments()
{
    QFETCH(QString, creator);
    QFETCH(QString, kind);
    QFETCH(QString, call);
    QFETCH(QSize, size);
    CentralWidget *tab = newTab(m_listing);
    // Both spies start after the tab is complete, so signals from its construction are not
    // counted.
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    QSignalSpy refreshed(CentralWidgetTestAccess::widgetData(*tab), &CentralWidgetData::propertyChanged);
    MessageCapture capture;
    // By name, without arguments: the defaults are part of the interface.
    QVERIFY(QMetaObject::invokeMethod(tab, creator.toLatin1().constData()));
    // A list with exactly one entry: a creator that asked the area twice would fail here as well
    // as one that passed a wrong value.
    QCOMPARE(calls(tab), QStringList{call});
    QQuickItem *frame = item(tab, kind);
    QVERIFY(frame);
    QCOMPARE(QSize(int(frame->width()), int(frame->height())), size);
    // Announced once by the creator, and the store refreshed once (which the
    // tab relays as one more announcement).
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(saved.count(), 2);
    // Every view loads with the tab's context. The calendar's controller,
    // list model and widget are the window's, which it shares with every view.
    QStringList problems = capture.messages().filter(QStringLiteral(".qml"));
    // The calendar's objects are set by the window on the root context. Where they are absent,
    // messages such as "calendarController is not defined" are expected and dropped; the negative
    // lookahead keeps every line without such a text, so any other undefined name still fails the
    // test.
    if (!m_engine->rootContext()->contextProperty(QStringLiteral("calendarController")).isValid())
        problems = problems.filter(QRegularExpression(QStringLiteral("^(?!.*calendar\\w* is not defined)")));
    QCOMPARE(problems, QStringList());
}

// With true as first argument a creator leaves out its own announcement, so three sub-windows give
// three signals, where the same three opened by the user would give six. This keeps the restoring
// of a tab from looking like a change made by the user.
void TestSubWindows::loadedCreatorsAnnounceNothing()
{
    CentralWidget *tab = newTab(m_listing);
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    QSignalSpy refreshed(CentralWidgetTestAccess::widgetData(*tab), &CentralWidgetData::propertyChanged);
    tab->addLiveNews(true, 1, 2, 300, 310);
    tab->addTimeSale(true, 3, 4, 180, 300);
    tab->addBasics(true, 5, 6, 200, 260);
    QCOMPARE(refreshed.count(), 3);
    // Only the store's refreshes reach the window.
    QCOMPARE(saved.count(), 3);
    // The position given by the caller reaches the area, but the last two numbers stay the kind's
    // fixed minimum: the news is asked for at 300 by 310 and still recorded with 285 by 200. The
    // requested size is applied to the frame afterwards.
    QCOMPARE(calls(tab), QStringList({"news|LiveNewsWidget.qml|1|2|285|200", "timesale|TimeSaleWidget.qml|3|4|170|200",
                                      "basics|Basics.qml|5|6|170|230"}));
    QCOMPARE(item(tab, QStringLiteral("news"))->width(), 300.0);
    QCOMPARE(item(tab, QStringLiteral("basics"))->height(), 260.0);
}

// The kinds for which a second request does nothing at all. The calendar opens a second window,
// the chart renews its companions, and the chat has a test of its own, so those three are not in
// the table.
void TestSubWindows::oneSubWindowPerKind_data()
{
    QTest::addColumn<QString>("creator");
    QTest::newRow("news") << "addLiveNews";
    QTest::newRow("timesale") << "addTimeSale";
    QTest::newRow("booksummary") << "addBookSummary";
    QTest::newRow("basics") << "addBasics";
    QTest::newRow("augur") << "addAugur";
}

// Opens the same kind twice and expects the second call to leave no trace: no further call to the
// area, no announcement and no refresh of the store.
void TestSubWindows::oneSubWindowPerKind()
{
    QFETCH(QString, creator);
    CentralWidget *tab = newTab(m_listing);
    QVERIFY(QMetaObject::invokeMethod(tab, creator.toLatin1().constData()));
    // The spies are made after the first call, so the counts of zero below speak of the second
    // call alone.
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    QSignalSpy refreshed(CentralWidgetTestAccess::widgetData(*tab), &CentralWidgetData::propertyChanged);
    QVERIFY(QMetaObject::invokeMethod(tab, creator.toLatin1().constData()));
    QCOMPARE(calls(tab).size(), 1);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(refreshed.count(), 0);
}

// The calendar is the exception to one window per kind. The second one is given another position,
// which makes the two calls distinguishable in the record.
void TestSubWindows::calendarTwiceAddsTwice()
{
    CentralWidget *tab = newTab(m_listing);
    tab->addCalendar();
    tab->addCalendar(false, 40, 50);
    QCOMPARE(calls(tab), QStringList({"calendar|CalendarView.qml|0|0|500|400", "calendar|CalendarView.qml|40|50|500|400"}));
    QCOMPARE(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChildren<QQuickItem *>(QStringLiteral("calendar")).size(), 2);
}

// The requested size is raised to the minimum on each axis by itself: 500 by 200 becomes 900 by
// 300, while 1200 by 400 is taken as it is. A tab without a listing also takes the name "Augur",
// both in the signal to the window and in its own name label.
void TestSubWindows::augurIsAtLeastItsMinimumAndNamesAnEmptyTab()
{
    CentralWidget *tab = newTab(ListingId(), false);
    // The spy comes before the creator, because the name is sent during that call and would be
    // missed afterwards.
    QSignalSpy titles(tab, &CentralWidget::titleChanged);
    tab->addAugur(false, 0, 0, 500, 200);
    QQuickItem *frame = item(tab, QStringLiteral("augur"));
    QVERIFY(frame);
    QCOMPARE(frame->width(), 900.0);
    QCOMPARE(frame->height(), 300.0);
    QCOMPARE(titles.count(), 1);
    QCOMPARE(titles.at(0).at(0).toString(), QStringLiteral("Augur"));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("Augur"));

    // A tab with a listing keeps its name.
    CentralWidget *listed = newTab(m_listing);
    QSignalSpy listedTitles(listed, &CentralWidget::titleChanged);
    listed->addAugur(false, 0, 0, 1200, 400);
    QCOMPARE(item(listed, QStringLiteral("augur"))->width(), 1200.0);
    QCOMPARE(item(listed, QStringLiteral("augur"))->height(), 400.0);
    QCOMPARE(listedTitles.count(), 0);
}

// A restored chart goes by its arguments and not by the user's saved defaults. The settings hold 7
// and 1 while the arguments say 2 and 3, so a value read from the wrong source cannot pass by
// coincidence.
void TestSubWindows::restoredChartTakesItsArguments()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const QString prefix = Profile::instance()->getProfileUsername();
    settings.setValue(prefix + QStringLiteral("/chartTimeframe"), 7);
    settings.setValue(prefix + QStringLiteral("/chartResolution"), 1);
    // Written out at once, because the tab reads the settings through an object of its own and
    // could otherwise miss values that are still pending here.
    settings.sync();
    CentralWidget *tab = newTab(m_listing);
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    // After position and size come resolution 3, timeframe 2 and 0 for no extended hours. The
    // resolution stands before the timeframe, the reverse of the order in which the two are
    // checked below.
    tab->addCharts(true, 10, 20, 700, 350, 3, 2, 0);
    QCOMPARE(calls(tab), QStringList{"chart|Charts.qml|10|20|670|300"});
    ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
    QVERIFY(chart);
    QCOMPARE(chart->getTimeframeID(), 2);
    QCOMPARE(chart->getResolutionID(), 3);
    QVERIFY(!chart->showExtendedHours());
    QCOMPARE(chart->getListingId(), m_listing);
    QCOMPARE(item(tab, QStringLiteral("chart"))->width(), 700.0);
    QCOMPARE(item(tab, QStringLiteral("chart"))->height(), 350.0);
    // Only the store's refresh.
    QCOMPARE(saved.count(), 1);
}

// Called by name with nothing given, the creator falls back on the saved timeframe and resolution.
// Of the display switches only the news is saved as off; alerts and events have no entry and come
// up on, which shows that a missing entry means shown.
void TestSubWindows::chartByNameReadsTheUserSettings()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    const QString prefix = Profile::instance()->getProfileUsername();
    settings.setValue(prefix + QStringLiteral("/chartTimeframe"), 7);
    settings.setValue(prefix + QStringLiteral("/chartResolution"), 1);
    settings.setValue(prefix + QStringLiteral("/chartShowNews"), false);
    settings.sync();
    CentralWidget *tab = newTab(m_listing);
    QVERIFY(QMetaObject::invokeMethod(tab, "addCharts"));
    ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
    QVERIFY(chart);
    QCOMPARE(chart->getTimeframeID(), 7);
    QCOMPARE(chart->getResolutionID(), 1);
    QVERIFY(chart->showExtendedHours());
    QVERIFY(!chart->getShowNews());
    QVERIFY(chart->getShowAlerts());
    QVERIFY(chart->getShowEvents());
    QCOMPARE(item(tab, QStringLiteral("chart"))->width(), 670.0);
    QCOMPARE(item(tab, QStringLiteral("chart"))->height(), 400.0);
    // The five companions are in the tab's context.
    const QStringList names = {"toolsManager", "extMenuModel", "trendLineInfoModel", "textEditor", "dataModelTI"};
    for (const QString &name : names)
        QVERIFY2(CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(name).value<QObject *>(), qPrintable(name));
    // The QML side and the C++ side have to see the same manager. A context property left pointing
    // at an earlier object would go unnoticed by a mere null test.
    QCOMPARE(
        CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(QStringLiteral("toolsManager")).value<QObject *>(),
        static_cast<QObject *>(tab->getChartToolManager()));
    QCOMPARE(tab->getChartToolManager()->getChart(), chart);
    QCOMPARE(tab->getChartToolManager()->getQmlContext(), CentralWidgetTestAccess::qmlContext(*tab));
    QCOMPARE(CentralWidgetTestAccess::chartIndicatorModel(*tab)->getChart(), chart);
    QCOMPARE(chart->getChartController(), m_window->getChartController());
}

// Closing the chart hides it, and opening it again brings back the same frame and the same
// ChartWidget with fresh helper objects around them. The test follows old and new objects through
// one close and one reopening.
void TestSubWindows::reopenedChartKeepsItsItemWithNewCompanions()
{
    CentralWidget *tab = newTab(m_listing);
    tab->addCharts();
    // The QPointers turn null when their object is deleted, so the test can ask later whether
    // something still lives without touching freed memory.
    QPointer<QQuickItem> frame = item(tab, QStringLiteral("chart"));
    QPointer<ChartWidget> chart = CentralWidgetTestAccess::chart(*tab);
    QPointer<ChartToolManager> tools = tab->getChartToolManager();
    QPointer<TIDataModel> indicators = CentralWidgetTestAccess::chartIndicatorModel(*tab);
    QPointer<QObject> alerts = reinterpret_cast<QObject *>(CentralWidgetTestAccess::chartAlertManager(*tab));
    QPointer<QObject> markers = reinterpret_cast<QObject *>(CentralWidgetTestAccess::chartIndicatorManager(*tab));
    QPointer<QObject> menu = reinterpret_cast<QObject *>(CentralWidgetTestAccess::chartExtensionMenuInfo(*tab));
    QPointer<QObject> line = reinterpret_cast<QObject *>(CentralWidgetTestAccess::chartLineExtensionInfo(*tab));
    QPointer<QObject> text = reinterpret_cast<QObject *>(CentralWidgetTestAccess::chartTextExtensionEditor(*tab));
    // Both buttons are switched on first, so that finding them off after the close proves that the
    // close did it.
    CentralWidgetTestAccess::form(*tab).chartingButton->setChecked(true);
    CentralWidgetTestAccess::form(*tab).fullViewButton->setChecked(true);

    // Goes through the store, the way a sub-window's own close button does. The frame must survive
    // this call, unlike the frames of the other kinds in the close table.
    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("chart"));
    QVERIFY(frame);
    QVERIFY(!frame->isVisible());
    QVERIFY(!CentralWidgetTestAccess::form(*tab).chartingButton->isChecked());
    QVERIFY(!CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());

    tab->addCharts();
    // Still one call on record: the reopened chart was shown again and not requested from the area
    // anew.
    QCOMPARE(calls(tab).size(), 1);
    QCOMPARE(item(tab, QStringLiteral("chart")), frame.data());
    QVERIFY(frame->isVisible());
    QCOMPARE(CentralWidgetTestAccess::chart(*tab), chart.data());
    // The indicator manager goes at once, the others on the next turn.
    QVERIFY(!markers);
    // deleteLater() takes effect only when its event is delivered, and inside a test function no
    // outer event loop is there to do it. Sending the DeferredDelete events by hand makes the next
    // checks independent of timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!tools && !indicators && !alerts && !menu && !line && !text);
    QVERIFY(tab->getChartToolManager());
    // Reopening must also renew the context. If the name still led to the old model, the chart's
    // view would lose its indicators once that model is deleted.
    QCOMPARE(
        CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(QStringLiteral("dataModelTI")).value<QObject *>(),
        static_cast<QObject *>(CentralWidgetTestAccess::chartIndicatorModel(*tab)));
    QCOMPARE(tab->getChartToolManager()->getChart(), chart.data());
    // The reused chart still has one connection to the tab: one box per save.
    emit chart->defaultTimeframeAndResolutionSaved();
    // One signal, one box. Had the reopening connected the chart a second time, the list would
    // hold the same text twice.
    QCOMPARE(shownBoxes(), QStringList{"Chart|Current chart setup saved as default\n"});
}

// Runs the chart's creator on a tab whose area cannot hold anything. The failure has to end in one
// log entry and no chart, while the rest of the creator still does its work.
void TestSubWindows::missingChartPartsAreLoggedAndSkipped()
{
    // No MDI area at all: nothing to show the chart in.
    m_window->recording = nullptr;
    // A valid component, but an item with nothing except the keyPressed signal that the recorder
    // also declares: it has no addWidget() to call and no area inside.
    auto *broken = new QQmlComponent(m_engine.get(), this);
    broken->setData("import QtQuick 2.15\nItem { signal keyPressed(int key) }", QUrl());
    // Set before newTab(), because a tab takes its area component while it is being built.
    // Changing it later would have no effect on that tab.
    m_window->recording = broken;
    CentralWidget *tab = newTab(m_listing);
    MessageCapture capture;
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    tab->addCharts();
    // The filter looks for the kind in quotation marks, so the message has to name what could not
    // be shown, and exactly one message may do so.
    QCOMPARE(capture.messages().filter(QStringLiteral("\"chart\"")).size(), 1);
    QVERIFY(!CentralWidgetTestAccess::chart(*tab));
    // The companions are there and the closing steps still run: the
    // creator's announcement and the store's relayed refresh.
    QVERIFY(tab->getChartToolManager());
    QCOMPARE(saved.count(), 2);
}

// Each row names a kind, the creator that opens it, whether its frame is deleted by the close, and
// the buttons that go off with it. Kinds that belong to the full view also switch off
// fullViewButton; calendar, chat, augur and the filter result do not.
void TestSubWindows::closeTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("creator");
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QStringList>("unchecked");
    const QStringList toggles = {"chartingButton", "newsButton", "timeAndSalesButton", "level2Button",
                                 "basicsButton", "customScannerButton", "augurButton", "fullViewButton", "chatButton"};
    QTest::newRow("calendar") << "calendar" << "addCalendar" << true << QStringList();
    QTest::newRow("chat") << "chat" << "addChatRoom" << true << QStringList{"chatButton"};
    QTest::newRow("news") << "news" << "addLiveNews" << true << QStringList{"newsButton", "fullViewButton"};
    QTest::newRow("timesale") << "timesale" << "addTimeSale" << true
                              << QStringList{"timeAndSalesButton", "fullViewButton"};
    QTest::newRow("booksummary") << "booksummary" << "addBookSummary" << true
                                 << QStringList{"level2Button", "fullViewButton"};
    QTest::newRow("basics") << "basics" << "addBasics" << true << QStringList{"basicsButton", "fullViewButton"};
    QTest::newRow("augur") << "augur" << "addAugur" << true << QStringList{"augurButton"};
    // The scan result's window goes like the others; no button opens it.
    QTest::newRow("filterresult") << "filterresult" << "addFilterResult" << true << QStringList();
    QTest::newRow("chart") << "chart" << "addCharts" << false << QStringList{"chartingButton", "fullViewButton"};
    // Kind ids compare case-sensitively: nothing closes.
    QTest::newRow("Chart") << "Chart" << "addCharts" << false << QStringList();
    Q_UNUSED(toggles)
}

// Opens one sub-window, switches every button on, closes by the given name and compares all
// buttons with the row. Since the whole set is compared, a button that goes off without being
// listed fails just like one that stays on.
void TestSubWindows::closeTable()
{
    QFETCH(QString, name);
    QFETCH(QString, creator);
    QFETCH(bool, deleted);
    QFETCH(QStringList, unchecked);
    CentralWidget *tab = newTab(m_listing);
    QVERIFY(QMetaObject::invokeMethod(tab, creator.toLatin1().constData()));
    // The row "Chart" opens a sub-window of kind "chart", so the frame is looked up in lower case
    // while the close below gets the name as written.
    const QString kind = name.toLower();
    QPointer<QQuickItem> frame = item(tab, kind);
    QVERIFY(frame);
    const QStringList toggles = {"chartingButton", "newsButton", "timeAndSalesButton", "level2Button",
                                 "basicsButton", "customScannerButton", "augurButton", "fullViewButton", "chatButton"};
    // Starting from all buttons on is what makes the comparison after the close meaningful; with a
    // button already off, its switching off could not be seen.
    for (const QString &button : toggles)
        tab->findChild<QToolButton *>(button)->setChecked(true);
    CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->setText(QStringLiteral("stale"));
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);

    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(name);
    // Announced once for every row, including "Chart", where no sub-window is closed.
    QCOMPARE(saved.count(), 1);
    for (const QString &button : toggles)
        QCOMPARE(tab->findChild<QToolButton *>(button)->isChecked(), !unchecked.contains(button));
    // Frames are released with deleteLater(), so before this line even a closed one still exists
    // and the comparison below would be wrong for the deleted kinds.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(frame.isNull(), deleted);
    // Two rows leave the frame alive: "chart", which has to be hidden now, and "Chart", which
    // matched nothing and has to be visible still.
    if (!deleted)
        QCOMPARE(frame->isVisible(), name != QLatin1String("chart"));
    // The hint line is written again on the next turn (a tab with a listing
    // leaves it alone; the call is what is queued).
    QCoreApplication::processEvents();
}

// Closing the scan result works in steps: the filter is dropped inside the call, the rows go on
// the next turn of the event loop, and the frame on its deferred deletion. The test checks the
// state after each step, so the order of the flushes below matters.
void TestSubWindows::closedResultsLoseTheFilterAtOnceAndRowsLater()
{
    FilterCompiler compiler;
    FilterCondition::setCompiler(&compiler);
    // The compiler is a local object but is registered in a static place. The guard takes it out
    // again on every way out, early returns of failed checks included, and as it is declared after
    // the compiler it runs before the compiler is destroyed.
    auto uninstall = qScopeGuard([] { FilterCondition::setCompiler(nullptr); });
    CentralWidget *tab = newTab(ListingId(), false);
    FilterResultWidgetModel *results = CentralWidgetTestAccess::filterResultModel(*tab);
    // The synthetic prints are stamped minutes before now, which between
    // midnight and the pre-market the same-day check rightly refuses.
    results->setIgnoreTimecheck(true);
    FilterList list = getFilterListFromString_v0(QStringLiteral("(Last > 0)"));
    list.markets = {SimpleListingFieldEnum::NASDAQ, SimpleListingFieldEnum::NYSE, SimpleListingFieldEnum::AMEX};
    list.sectors = {0};
    list.stocks = {0};
    QVERIFY(results->setFilterCondition(getXMLFromFilterList(list), nullptr));
    // The listings are added while the model is locked and the lock is released afterwards; the
    // rows then arrive in their own time, hence the waiting check that follows.
    results->tryLock(-1);
    for (int i = 0; i < m_market->listingCount(); ++i)
        results->addListing(m_market->listing(i).symbol);
    results->unlock();
    QTRY_VERIFY(results->rowCount() > 0);
    // Opened through the area directly and not by the tab's creator, so the test controls the
    // filter and rows itself. Q_ARG uses QVariant for all arguments because a QML function takes
    // them untyped.
    QVERIFY(QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget",
        Q_ARG(QVariant, QStringLiteral("filterresult")), Q_ARG(QVariant, QStringLiteral("FilterResult.qml")),
        Q_ARG(QVariant, 0), Q_ARG(QVariant, 0), Q_ARG(QVariant, 775), Q_ARG(QVariant, 200)));
    QPointer<QQuickItem> frame = item(tab, QStringLiteral("filterresult"));
    QVERIFY(frame);
    // Taken right before the close, so the comparison after it shows that not one row went during
    // the call itself.
    const int rows = results->rowCount();

    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("filterresult"));
    QVERIFY(!results->filterCondition());
    QCOMPARE(results->rowCount(), rows);
    // Out of sight at once, and gone with the rows.
    QVERIFY(!frame || !frame->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(results->rowCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!frame);
}

// The tab hides the arrival display by shrinking the plot to the height of the view's header. This
// view has none, so a fixed height of 15 takes its place; showing the display again brings the
// plot back to 41.
void TestSubWindows::entryBarWithoutHeader()
{
    CentralWidget *tab = newTab(m_listing);
    QQmlComponent probe(m_engine.get());
    // The view has to be a real file, since the area loads sub-windows by file name or URL. It is
    // written anew on each run, which replaces one left by an earlier run.
    const QString file = QDir::temp().absoluteFilePath(QStringLiteral("BookWithoutHeader.qml"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(BOOK_WITHOUT_HEADER);
    out.close();
    // The file is passed as a full URL, so the area loads this view and not one of the bundled
    // ones. The kind is still "booksummary", as that is how the tab finds the view when it applies
    // the setting.
    QVERIFY(QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget",
        Q_ARG(QVariant, QStringLiteral("booksummary")), Q_ARG(QVariant, QUrl::fromLocalFile(file).toString()),
        Q_ARG(QVariant, 0), Q_ARG(QVariant, 0), Q_ARG(QVariant, 360), Q_ARG(QVariant, 200)));
    QQuickItem *frame = item(tab, QStringLiteral("booksummary"));
    QVERIFY(frame);
    auto *plot = frame->findChild<QQuickItem *>(QStringLiteral("plot"));
    auto *display = frame->findChild<QQuickItem *>(QStringLiteral("level2Display"));
    QVERIFY(plot && display);

    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QStringLiteral("userSettings/hideLevel2BookEntryBar"), true);
    settings.sync();
    // Each call reads the setting again, so the changed value only has to be synced to the file
    // beforehand; no signal tells the tab about it.
    tab->showHideLevel2BookEntryBar();
    QCOMPARE(plot->height(), 15.0);
    QVERIFY(!display->isVisible());

    settings.setValue(QStringLiteral("userSettings/hideLevel2BookEntryBar"), false);
    settings.sync();
    tab->showHideLevel2BookEntryBar();
    QCOMPARE(plot->height(), 41.0);
    QVERIFY(display->isVisible());
}

// The same setting on the bundled view, where the plot shrinks to the header's real height. It is
// applied at two moments: by the creator when the view opens, and again when the view reports that
// it was maximised.
void TestSubWindows::entryBarOnTheRealView()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QStringLiteral("userSettings/hideLevel2BookEntryBar"), true);
    settings.sync();
    CentralWidget *tab = newTab(m_listing);
    tab->addBookSummary();
    QQuickItem *frame = item(tab, QStringLiteral("booksummary"));
    QVERIFY(frame);
    auto *plot = frame->findChild<QQuickItem *>(QStringLiteral("plot"));
    auto *header = frame->findChild<QQuickItem *>(QStringLiteral("header"));
    auto *display = frame->findChild<Level2DisplayWidget *>(QStringLiteral("level2Display"));
    QVERIFY(plot && header && display);
    // The creator applied the setting.
    QCOMPARE(plot->height(), header->height());
    QVERIFY(!display->isVisible());
    // The view's maximise asks the tab again.
    settings.setValue(QStringLiteral("userSettings/hideLevel2BookEntryBar"), false);
    settings.sync();
    // The frame keeps the loaded view in its "content" property. The call goes to that view and
    // not to the frame, because level2Maximized belongs to the view.
    QObject *view = frame->property("content").value<QObject *>();
    QVERIFY(view);
    QVERIFY(QMetaObject::invokeMethod(view, "level2Maximized"));
    // The plot is back at full height though the test did not call the tab: the view's own request
    // made it read the changed setting.
    QCOMPARE(plot->height(), 41.0);
    QVERIFY(display->isVisible());
}

// Every addCharts() replaces the tool manager, and the tab passes on the colour changes of the
// current one. A relay connected twice to the new manager would show as a count of 2.
void TestSubWindows::toolColorIsRelayedFromTheNewestManager()
{
    CentralWidget *tab = newTab(m_listing);
    tab->addCharts();
    ChartToolManager *first = tab->getChartToolManager();
    tab->addCharts();
    ChartToolManager *second = tab->getChartToolManager();
    // The two can be told apart by address, because the first manager is deleted on a later turn
    // of the event loop and its memory cannot have been reused yet.
    QVERIFY(first != second);
    QSignalSpy colours(tab, &CentralWidget::toolColorChanged);
    second->setToolColor(QColor(Qt::red));
    QCOMPARE(colours.count(), 1);
    QCOMPARE(colours.at(0).at(0).value<QColor>(), QColor(Qt::red));
}

// --- Chat ------------------------------------------------------------------------------

void TestSubWindows::chatTwiceConnectsOnce()
{
    CentralWidget *tab = newTab(m_listing);
    // Made before the first call, since joining the room is announced while the sub-window opens.
    // The second request must neither join again nor ask the area for another window.
    QSignalSpy connects(tab, &CentralWidget::connectToChatRoom);
    tab->addChatRoom();
    tab->addChatRoom();
    QCOMPARE(connects.count(), 1);
    QCOMPARE(calls(tab).size(), 1);
    QVERIFY(CentralWidgetTestAccess::form(*tab).chatButton->isChecked());
}

// The four ways a chat room can end: closed by the user, destroyed by its frame, swept away with
// the tab's components, or gone together with the tab.
void TestSubWindows::chatRoomClosedOncePerPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("close button") << "close";
    QTest::newRow("destroyWindow") << "destroy";
    QTest::newRow("tabCloseComponents") << "components";
    QTest::newRow("tab deleted") << "delete";
}

// Whichever way the room ends, the tab has to say so exactly once; zero would leave the room
// joined and two would leave it twice. On three of the paths the signal comes with the frame's
// deletion, while deleting the tab sends it at once.
void TestSubWindows::chatRoomClosedOncePerPath()
{
    QFETCH(QString, path);
    CentralWidget *tab = newTab(m_listing);
    QSignalSpy closed(tab, &CentralWidget::chatRoomClosed);
    tab->addChatRoom();
    QQuickItem *frame = item(tab, QStringLiteral("chat"));
    QVERIFY(frame);
    if (path == QLatin1String("close")) {
        CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("chat"));
    } else if (path == QLatin1String("destroy")) {
        QVERIFY(QMetaObject::invokeMethod(frame, "destroyWindow"));
    } else if (path == QLatin1String("components")) {
        tab->tabCloseComponents();
    } else {
        // The window's relay outlives the tab: count on a spy of our own.
        int count = 0;
        // The fixture is the context object here, so the connection does not hang on the tab as
        // receiver, and the counter is still valid while the tab's destructor runs.
        connect(tab, &CentralWidget::chatRoomClosed, this, [&count] { ++count; });
        delete tab;
        QCOMPARE(count, 1);
        return;
    }
    // Nothing may be announced yet: the room counts as closed when its frame is really deleted,
    // and that is still pending.
    QCOMPARE(closed.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_COMPARE(closed.count(), 1);
    // One more turn of the event loop gives a second, late announcement the chance to appear
    // before the count is checked again.
    QCoreApplication::processEvents();
    QCOMPARE(closed.count(), 1);
    // A new room announces its own close once.
    tab->addChatRoom();
    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("chat"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The total of 2 covers both rooms, so the second one added exactly one signal. It also shows
    // that the tab can open a chat again after each of these paths, tabCloseComponents() included.
    QCOMPARE(closed.count(), 2);
}

// One click opens and joins the room, the next closes it and leaves. The button's checked state
// follows the sub-window in both directions.
void TestSubWindows::chatButtonTogglesTheRoom()
{
    CentralWidget *tab = newTab(m_listing);
    // Asks whether the button would be visible if the tab were, so the answer does not depend on
    // the window being on screen.
    QVERIFY(CentralWidgetTestAccess::form(*tab).chatButton->isVisibleTo(tab));
    QSignalSpy connects(tab, &CentralWidget::connectToChatRoom);
    QSignalSpy closed(tab, &CentralWidget::chatRoomClosed);
    CentralWidgetTestAccess::form(*tab).chatButton->click();
    QVERIFY(item(tab, QStringLiteral("chat")));
    QVERIFY(CentralWidgetTestAccess::form(*tab).chatButton->isChecked());
    QCOMPARE(connects.count(), 1);
    CentralWidgetTestAccess::form(*tab).chatButton->click();
    // The second click only schedules the frame for deletion. Until the deletion is delivered, the
    // frame would still be found and the closing signal would not have been sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!item(tab, QStringLiteral("chat")));
    QVERIFY(!CentralWidgetTestAccess::form(*tab).chatButton->isChecked());
    QCOMPARE(closed.count(), 1);
}

// The two controllers are looked up where the chat view finds them, in the tab's QML context. They
// have to know the symbol from the tab's construction on, as no chat has been opened here.
void TestSubWindows::chatControllersKnowTheListing()
{
    CentralWidget *tab = newTab(m_listing);
    auto *controller = qobject_cast<ChatController *>(
        CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(QStringLiteral("controller")).value<QObject *>());
    auto *news = qobject_cast<NewsChatController *>(CentralWidgetTestAccess::qmlContext(*tab)
                                                        ->contextProperty(QStringLiteral("newsChatController"))
                                                        .value<QObject *>());
    QVERIFY(controller && news);
    QCOMPARE(controller->getSymbol(), m_symbol);
    QCOMPARE(news->getSymbol(), m_symbol);
}

// --- Chart and alert hooks -----------------------------------------------------------

void TestSubWindows::alertTargetTexts_data()
{
    // A whole value that fits 32 bits is written in full and taken for a volume: 3000000 stays
    // "3000000", where six significant digits alone would give "3e+06". Everything else gets those
    // six digits and counts as a price: 12.345678 becomes "12.3457", and 3000000000, above the
    // limit of 2147483647, becomes "3e+09".
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("isVolume");
    QTest::newRow("price") << 12.345678f << "12.3457" << false;
    QTest::newRow("whole price") << 25.0f << "25" << true;
    QTest::newRow("volume") << 3000000.0f << "3000000" << true;
    QTest::newRow("beyond 32 bits") << 3000000000.0f << "3e+09" << false;
    QTest::newRow("negative whole") << -7.0f << "-7" << true;
    QTest::newRow("not a number") << std::nanf("") << "nan" << false;
}

// The function returns both results through references, so the test has to make sure that they
// were really written.
void TestSubWindows::alertTargetTexts()
{
    QFETCH(float, value);
    QFETCH(QString, target);
    QFETCH(bool, isVolume);
    QString text;
    // Starts as the opposite of what is expected; if the function left the flag alone, the
    // comparison would fail.
    bool volume = !isVolume;
    ChartCompanions::alertTargetText(value, text, volume);
    QCOMPARE(text, target);
    QCOMPARE(volume, isVolume);
}

// Asks for an alert in the middle of the price pane and works out independently which value lies
// there. The window has to come up filled with the symbol, that value as text and the matching
// kind.
void TestSubWindows::requestNewAlertOpensAFilledWindow()
{
    CentralWidget *tab = newTab(m_listing);
    ChartWidget *chart = openChartWithBars(tab, 50);
    QVERIFY(chart);
    QTRY_VERIFY(chart->getChartSpace(0));
    ChartSpace *pane = chart->getChartSpace(0);
    // The pane exists before it is laid out. With a height of zero the conversion from row to
    // value would divide by zero, so the test waits for a real rectangle.
    QTRY_VERIFY(pane->getTransformInfo()->getBoundingRect().height() > 0);
    const QRectF rect = pane->getTransformInfo()->getBoundingRect();
    float bottom = 0, top = 0;
    pane->getTransformInfo()->getModelYBounds(bottom, top);
    const int y = int(rect.top() + rect.height() / 2);
    // Rows count downwards and values upwards, so the value is the top one less the share of the
    // pane passed so far. In a pane 200 high that shows 40 to 60, row 100 gives 60 - 100 * 20 /
    // 200 = 50.
    const float value = float(top - (y - rect.top()) * (top - bottom) / rect.height());
    QString expected;
    bool expectedVolume = false;
    // The expected text comes from the same function that the table above tests, so this test is
    // about the conversion and the hand-over, not about the number format.
    ChartCompanions::alertTargetText(value, expected, expectedVolume);

    QQuickWindow *window = askForAlert(tab, int(rect.center().x()), y);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->property("symbol").toString(), m_symbol);
    QCOMPARE(window->property("target").toString(), expected);
    QCOMPARE(window->property("isVolume").toBool(), expectedVolume);

    // Its alert lands in the symbol's chart model; then it goes by itself.
    auto *model = qobject_cast<AlertBoxModel *>(m_window->getAlertController()->getChartModel(m_symbol));
    const int rows = model->rowCount();
    // The window deletes itself after creating the alert, so the raw pointer must not be used
    // after that; this guard can still be asked.
    QPointer<QQuickWindow> guard = window;
    QVERIFY(QMetaObject::invokeMethod(window, "create"));
    QCOMPARE(model->rowCount(), rows + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

// Calls the tab's slot by name, as the chart's view does, and finds the window it opened. The tab
// returns nothing, so the new window is recognised by comparing the top-level windows before and
// after.
QQuickWindow *TestSubWindows::askForAlert(CentralWidget *tab, int x, int y)
{
    const QWindowList before = QGuiApplication::topLevelWindows();
    if (!QMetaObject::invokeMethod(tab, "requestNewAlert", Q_ARG(int, x), Q_ARG(int, y)))
        return nullptr;
    for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
        // Both conditions are needed: an alert window from before may not be deleted yet, and
        // other new top-level windows, such as popups, may have appeared.
        if (!before.contains(candidate) && candidate->objectName() == QLatin1String("createNewAlertWindow"))
            return qobject_cast<QQuickWindow *>(candidate);
    }
    return nullptr;
}

// An alert asked for on the chart below the price the tab shows waits for
// the price to fall to it, one above for the price to rise to it: made with
// what the window preselects, it does not fire on a trade on the far side
// of its target, and fires on one that reaches it.
void TestSubWindows::chartAlertWaitsForThePriceToComeToItsTarget_data()
{
    // The history runs from a low of 30 to a high of 51 and ends at 50, so only a thin strip of
    // the pane lies above the last price. If the pane showed exactly that range, a share of 0.03
    // would be about 50.4 and one of 0.8 about 34.2.
    QTest::addColumn<double>("fromTop"); // the pointer's row, a share of the price pane's height
    QTest::addColumn<QString>("compare");
    QTest::newRow("below the last price") << 0.8 << "<=";
    QTest::newRow("above the last price") << 0.03 << ">=";
}

// Follows an alert from the pointer's place on the chart to its firing: the window's preselected
// compare, the stored alert, then two trades, of which just the second may set it off.
void TestSubWindows::chartAlertWaitsForThePriceToComeToItsTarget()
{
    QFETCH(double, fromTop);
    QFETCH(QString, compare);
    CentralWidget *tab = newTab(m_listing);
    ChartWidget *chart = openChartWithBars(tab, 50);
    QVERIFY(chart);
    // The window compares its target with the price the tab shows, so this has to be the last
    // close before the alert is asked for.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("50.00"));
    ChartSpace *pane = chart->getChartSpace(0);
    QTRY_VERIFY(pane->getTransformInfo()->getBoundingRect().height() > 0);
    const QRectF rect = pane->getTransformInfo()->getBoundingRect();
    float bottom = 0, top = 0;
    pane->getTransformInfo()->getModelYBounds(bottom, top);
    // A row whose value is a price, not a whole number (which asks for volume).
    int y = int(rect.top() + rect.height() * fromTop);
    // The same conversion from row to value as the tab uses, kept as a function because the loop
    // below tries several rows.
    const auto valueAt = [&](int row) { return float(top - (row - rect.top()) * (top - bottom) / rect.height()); };
    // Moves down row by row until the value has a fraction. A whole value would preselect a volume
    // alert, and the check of the compare would then test the wrong case.
    while (std::floor(valueAt(y)) == valueAt(y))
        ++y;

    QQuickWindow *window = askForAlert(tab, int(rect.center().x()), y);
    QVERIFY(window);
    QVERIFY(!window->property("isVolume").toBool());
    const float target = window->property("target").toString().toFloat();
    QVERIFY(compare == QLatin1String("<=") ? target < 50 : target > 50);
    auto *compareBox = window->findChild<QQuickItem *>(QStringLiteral("compareBox"));
    QVERIFY(compareBox);
    // Read from the control itself and not from the target, since this preselected text is what
    // goes into the alert when the user changes nothing.
    QCOMPARE(compareBox->property("currentText").toString(), compare);

    auto *model = qobject_cast<AlertBoxModel *>(m_window->getAlertController()->getChartModel(m_symbol));
    QVERIFY(model);
    const int rows = model->rowCount();
    QVERIFY(QMetaObject::invokeMethod(window, "create"));
    QCOMPARE(model->rowCount(), rows + 1);
    QCOMPARE(model->items().constLast().getCompare(), compare);
    QSignalSpy fired(model, &AlertBoxModel::alert);
    ListingDatastore *store = m_provider->listingDatastore();
    // A trade at the price the tab showed, on the far side of the target.
    emit store->valuesChanged(m_listing, {SimpleListingFieldEnum::eLast}, {QVariant(50.0f)});
    // A price of 50 is above a "<=" target and below a ">=" one, so a correct alert stays quiet.
    // With the compare the wrong way round it would fire on this very trade.
    QCOMPARE(fired.count(), 0);
    // Half a point past the target, on the side the alert waits for, so rounding in the target's
    // text cannot keep the trade from reaching it.
    const float reached = compare == QLatin1String("<=") ? target - 0.5f : target + 0.5f;
    emit store->valuesChanged(m_listing, {SimpleListingFieldEnum::eLast}, {QVariant(reached)});
    QCOMPARE(fired.count(), 1);
}

// A tab without a listing has no symbol to set an alert on, so the request must pass without a
// window, even though the chart is open.
void TestSubWindows::requestNewAlertWithoutSymbolShowsNothing()
{
    CentralWidget *tab = newTab(ListingId(), false);
    tab->addCharts();
    const QWindowList before = QGuiApplication::topLevelWindows();
    QVERIFY(QMetaObject::invokeMethod(tab, "requestNewAlert", Q_ARG(int, 100), Q_ARG(int, 100)));
    // Delivers pending deletions first, so a window that was created and given up at once does not
    // count as shown.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWindow *window : QGuiApplication::topLevelWindows())
        QVERIFY(before.contains(window) || window->objectName() != QLatin1String("createNewAlertWindow"));
}

// The view may send the symbol in another letter case. The alert still has to land in the model of
// the tab's own symbol, stored in the tab's spelling, and no second model may appear under the
// typed text.
void TestSubWindows::alertGoesToTheTabSymbolsModel()
{
    CentralWidget *tab = newTab(m_listing);
    auto *model = qobject_cast<AlertBoxModel *>(m_window->getAlertController()->getChartModel(m_symbol));
    QVERIFY(model);
    const int rows = model->rowCount();
    // The arguments stand in the order of the alert window's createAlert signal: type, compare,
    // symbol, target, minutes until it rearms, delete date and message, then two switches. The
    // empty date stands for an alert that is not deleted by date.
    QVERIFY(QMetaObject::invokeMethod(tab, "createNewAlert", Q_ARG(QString, QStringLiteral("Last")),
                                      Q_ARG(QString, QStringLiteral(">=")), Q_ARG(QString, m_symbol.toLower()),
                                      Q_ARG(double, 12.5), Q_ARG(int, 5), Q_ARG(QString, QString()),
                                      Q_ARG(QString, QStringLiteral("up")), Q_ARG(bool, true), Q_ARG(bool, false)));
    QCOMPARE(model->rowCount(), rows + 1);
    const AlertItem &added = model->items().constLast();
    QCOMPARE(added.getSymbol(), m_symbol);
    QCOMPARE(added.getTarget(), 12.5f);
    QCOMPARE(added.getRearmMinutes(), 5);
    QVERIFY(!added.isTrigerred());
    // No model was made for the lower-case text.
    QVERIFY(!m_window->getAlertController()->getModelList().contains(m_symbol.toLower()));
}

// The chart's history fills the price in the tab's header and on its tab button, and the button's
// colour tells the direction against the price shown before: green for a rise, red for a fall,
// untouched for no change.
void TestSubWindows::chartLoadedFillsThePrice()
{
    CentralWidget *tab = newTab(m_listing);
    auto *tabPrice = tab->getTabWidget()->findChild<QLabel *>(QStringLiteral("tabPriceLabel"));
    QVERIFY(tabPrice);
    // A marker that is no real style: as long as it is still there, the tab has not set a colour.
    tabPrice->setStyleSheet(QStringLiteral("unchanged"));
    CentralWidgetTestAccess::form(*tab).priceDirection->setText(QStringLiteral("x"));
    // A close of 1234.5, above the shown price.
    ChartWidget *chart = openChartWithBars(tab, 1234.5f);
    QVERIFY(chart);
    // The price is written with a thousands separator and two decimals, so a later comparison with
    // the shown price has to cope with the comma.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("1,234.50"));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).priceDirection->text(), QString());
    QCOMPARE(tabPrice->text(), QStringLiteral("1,234.50"));
    QCOMPARE(tabPrice->styleSheet(), QStringLiteral("QLabel { font-weight:bold; color:green;  font-size:11px;}"));
    // The same close again: the text is written, the colour stays.
    tabPrice->setStyleSheet(QStringLiteral("unchanged"));
    emit chart->dataChanged();
    QCOMPARE(tabPrice->styleSheet(), QStringLiteral("unchanged"));
    // A lower close is red.
    ChartWidgetTestAccess::deliver(
        *chart, bars(20, 1.0f, QDateTime(QDate::currentDate(), QTime(9, 30)).toMSecsSinceEpoch()), 0,
        MarketDataRequest::NoError);
    // The bars start at 1 and there are twenty of them, so the last close is 20, well below the
    // 1,234.50 shown until then.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("20.00"));
    QCOMPARE(tabPrice->styleSheet(), QStringLiteral("QLabel { font-weight:bold; color:red; font-size:11px;}"));
}

// While the tab is undocked its header still takes the price from the history, but the label on
// the tab button is left alone or already gone.
void TestSubWindows::chartLoadedUndockedLeavesTheTabButton()
{
    CentralWidget *tab = newTab(m_listing);
    // Undocking may delete the label, so it is held through a QPointer and asked again before its
    // text is read.
    QPointer<QLabel> tabPrice = tab->getTabWidget()->findChild<QLabel *>(QStringLiteral("tabPriceLabel"));
    const QString before = tabPrice->text();
    tab->undock();
    ChartWidget *chart = openChartWithBars(tab, 77.25f);
    QVERIFY(chart);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("77.25"));
    // The tab button went with the undocking; a label kept elsewhere stays.
    if (tabPrice)
        QCOMPARE(tabPrice->text(), before);
    // An undocked tab is outside the window's tab widget. It is detached from any parent and
    // deleted here, while the window and the provider it uses still exist.
    tab->setParent(nullptr);
    delete tab;
}

// As long as no trade has come in, the chart is the source of the price: each change of its data
// writes the last close again, over whatever the label holds.
void TestSubWindows::chartLoadedRefillsUntilALiveTrade()
{
    CentralWidget *tab = newTab(m_listing);
    ChartWidget *chart = openChartWithBars(tab, 40.0f);
    QVERIFY(chart);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("40.00"));
    // No live trade yet: every change of the chart writes the price again.
    CentralWidgetTestAccess::form(*tab).lastPrice->setText(QStringLiteral("kept"));
    emit chart->dataChanged();
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("40.00"));
}

// Follows one chart through three events: its own set saved as default, which must not add
// anything twice, an empty set that takes over a foreign default, and an undo that takes this
// back.
void TestSubWindows::indicatorsFollowTheDefaults()
{
    CentralWidget *tab = newTab(m_listing);
    ChartController *charts = m_window->getChartController();
    // Before any chart nothing happens.
    emit charts->reloadIndicators();
    // There is no indicator model before the first chart, so both calls have nothing to work on
    // and have to return quietly.
    tab->setIndicators({});
    tab->addCharts();
    TIDataModel *model = CentralWidgetTestAccess::chartIndicatorModel(*tab);
    QVERIFY(model);
    // A new chart may come with indicators of its own, so the test counts from this number and not
    // from zero.
    const int shown = model->rowCount();
    // The symbol's set made the default: the chart shows it as it was.
    model->addIndicator(TI::MPA, 1, 20, 0, 0);
    QCOMPARE(model->rowCount(), shown + 1);
    // Saving the default sends the set round to the charts, this one included. It already shows
    // that set, and the count must stay as it is.
    charts->saveIndicatorsAsDefault(m_symbol);
    QCOMPARE(model->rowCount(), shown + 1);
    // A symbol left without indicators shows the next default set, saved
    // from another symbol, at once.
    while (model->rowCount() > 0)
        model->removeIndicator(model->rowCount() - 1);
    const QString other = m_market->listing(4).symbol;
    TIDataStoragePtr ema(new TIDataStorage);
    ema->setType(TI::EMA);
    ema->setName(QStringLiteral("EMA(9)"));
    ema->setParam0(9);
    ema->setActive(true);
    // The set is built for a symbol that has no chart open, so what the tab shows next can have
    // come only through the default.
    charts->addIndicator(other, ema);
    charts->saveIndicatorsAsDefault(other);
    // The tab's symbol has no indicators left and takes the new default without being reopened.
    // The name is checked as well, since a count of one would also fit an old indicator that came
    // back.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->getAllIndicators().constFirst()->getName(), QStringLiteral("EMA(9)"));
    // As one step of the symbol's own.
    CentralWidgetTestAccess::chart(*tab)->undo();
    // The takeover is a step in the chart's history, so one undo leads back to the empty set and
    // not to the indicators removed before it.
    QCOMPARE(model->rowCount(), 0);
}

// Events arrive with a listing id, and the tab has to pass on just those of its own. The foreign
// one comes first, so that a tab which took everything would already fail on the unchanged text.
void TestSubWindows::eventsReachOnlyTheirListing()
{
    CentralWidget *tab = newTab(m_listing);
    BasicsModel *basics = CentralWidgetTestAccess::basicsModel(*tab);
    const QString before = basics->property("event").toString();
    tab->onEventAdded(ListingId(m_market->listing(4).id), QStringLiteral("Halted"));
    QCOMPARE(basics->property("event").toString(), before);
    tab->onEventAdded(m_listing, QStringLiteral("Short sale restriction"));
    QCOMPARE(basics->property("event").toString(), QStringLiteral("Short sale restriction"));
}

// --- Views offscreen -------------------------------------------------------------------

void TestSubWindows::augurWidgetShowsThePeersLevels()
{
    // The server runs inside the test on the same synthetic market, so the levels need no outside
    // connection. It is a local object and has to outlive the controller's use of it, which is why
    // the controller is stopped at the end.
    PredictionLevelsServer server(m_market.get());
    server.setListingLimit(5);
    QVERIFY(server.listen());
    AugurController *augur = m_provider->augurController();
    QVERIFY(augur);
    augur->start(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    AugurDataModel *levels = augur->getModel();
    // The levels come over a socket and need turns of the event loop; up to ten seconds are
    // allowed. Five is the limit set on the server above, so all of its listings have arrived by
    // then.
    QTRY_COMPARE_WITH_TIMEOUT(levels->rowCount(), 5, 10000);

    CentralWidget *tab = newTab(ListingId(), false);
    tab->addAugur();
    QQuickItem *frame = item(tab, QStringLiteral("augur"));
    QVERIFY(frame);
    auto *view = frame->findChild<QQuickItem *>(QStringLiteral("augurWidget"));
    QVERIFY(view);
    auto *table = view->findChild<QQuickItem *>(QStringLiteral("levelsTable"));
    QVERIFY(table);
    // The view fills its table after it was created, so the row count is waited for before any
    // cell is read.
    QTRY_COMPARE(table->property("count").toInt(), 5);

    // The rows show the model's symbols and levels.
    QStringList symbols;
    for (int row = 0; row < levels->rowCount(); ++row)
        symbols << levels->data(levels->index(row), AugurDataModel::SymbolRole).toString();
    QStringList shownSymbols;
    QStringList shownSupports;
    for (QQuickItem *cell : ViewTest::findItems(view, QStringLiteral("cell_symbol")))
        shownSymbols << cell->property("text").toString();
    for (QQuickItem *cell : ViewTest::findItems(view, QStringLiteral("cell_support")))
        shownSupports << cell->property("text").toString();
    // The cells are found in the order of the item tree, which need not be that of the rows.
    // Sorting both lists compares their contents alone.
    shownSymbols.sort();
    symbols.sort();
    QCOMPARE(shownSymbols, symbols);
    // A listing may lack a support level, so it is enough that at least one cell starts with a
    // digit and thus shows a real number.
    QVERIFY(!shownSupports.filter(QRegularExpression(QStringLiteral("^\\d"))).isEmpty());

    // A linked symbol selects its row and its ladder, in any letter case.
    const QString wanted = levels->data(levels->index(2), AugurDataModel::SymbolRole).toString();
    // Row 2 is neither the first nor the last, so a selection that stayed at its default or fell
    // to an end would be noticed. The symbol is sent in lower case, and the view has to answer
    // with the model's spelling.
    QVERIFY(QMetaObject::invokeMethod(view, "colorLinkedSymbolAdded", Q_ARG(QVariant, wanted.toLower())));
    QCOMPARE(table->property("currentIndex").toInt(), 2);
    QCOMPARE(view->property("selectedSymbol").toString(), wanted);
    auto *ladder = view->findChild<QQuickItem *>(QStringLiteral("ladder"));
    QVERIFY(ladder && ladder->isVisible());
    // An unknown symbol leaves the selection.
    QVERIFY(QMetaObject::invokeMethod(view, "colorLinkedSymbolAdded", Q_ARG(QVariant, QStringLiteral("NOPE"))));
    QCOMPARE(table->property("currentIndex").toInt(), 2);

    QQuickWindow *window = view->window();
    QVERIFY(window);
    const QImage shot = window->grabWindow();
    ViewTest::keepShot(shot, QStringLiteral("augur.png"));
    // The picture shows the whole area, so it is cut to the sub-window before the test for
    // blankness; otherwise anything drawn around the frame would be enough to pass.
    QVERIFY(ViewTest::isNotBlank(shot.copy(QRect(frame->mapToScene(QPointF(0, 0)).toPoint(),
                                                 QSize(int(frame->width()), int(frame->height()))))));
    // Ends the connection while the server still exists. The controller belongs to the provider
    // and lives on until cleanup().
    augur->stop();
}

// Loads the alert window on its own, without a tab, so its form can be tested directly. Symbol and
// target are set after creation, as plain properties, and the caller owns the result, so the
// window closes for good at the end of the test.
std::unique_ptr<QObject> TestSubWindows::alertWindow(const QString &symbol, const QString &target)
{
    QQmlComponent component(m_engine.get(), QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("CreateNewAlertWindow.qml"))));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    object->setProperty("symbol", symbol);
    object->setProperty("target", target);
    return object;
}

// Fills every field of the form and compares each argument of the resulting signal, so that two
// fields that swapped places would be found.
void TestSubWindows::alertWindowSendsWhatTheUserChose()
{
    const std::unique_ptr<QObject> object = alertWindow(QStringLiteral("ABC"), QStringLiteral("3000000"));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QVERIFY(window);
    window->setProperty("isVolume", true);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The signal is declared in QML and has no C++ member to point to, so the spy needs the text
    // form. Its parameter types must match exactly, or the spy does not connect.
    QSignalSpy created(window, SIGNAL(createAlert(QString,QString,QString,double,int,QString,QString,bool,bool)));

    QObject *root = window;
    auto *typeBox = root->findChild<QQuickItem *>(QStringLiteral("typeBox"));
    auto *compareBox = root->findChild<QQuickItem *>(QStringLiteral("compareBox"));
    auto *targetField = root->findChild<QQuickItem *>(QStringLiteral("targetField"));
    QVERIFY(typeBox && compareBox && targetField);
    QCOMPARE(typeBox->property("currentText").toString(), QStringLiteral("Volume"));
    QCOMPARE(targetField->property("text").toString(), QStringLiteral("3000000"));
    compareBox->setProperty("currentIndex", 3);
    // The minutes set below count only when "never" is off; otherwise the window sends -1 for
    // them, as the test of the untouched form shows.
    root->findChild<QQuickItem *>(QStringLiteral("rearmNever"))->setProperty("checked", false);
    root->findChild<QQuickItem *>(QStringLiteral("rearmMinutes"))->setProperty("value", 15);
    root->findChild<QQuickItem *>(QStringLiteral("deleteCheck"))->setProperty("checked", true);
    root->findChild<QQuickItem *>(QStringLiteral("deleteDateField"))->setProperty("text", QStringLiteral("2027-01-05"));
    root->findChild<QQuickItem *>(QStringLiteral("deleteTimeField"))->setProperty("text", QStringLiteral("09:05"));
    root->findChild<QQuickItem *>(QStringLiteral("messageField"))->setProperty("text", QStringLiteral("volume!"));
    root->findChild<QQuickItem *>(QStringLiteral("soundCheck"))->setProperty("checked", false);
    const QSharedPointer<QQuickItemGrabResult> grab = window->contentItem()->grabToImage();
    QVERIFY(grab);
    // Grabbing is finished by a later frame of the scene graph, so the image is valid only after
    // the ready signal, and the result object has to be kept until then.
    QSignalSpy grabbed(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(grabbed.wait(10000));
    const QImage shot = grab->image().convertToFormat(QImage::Format_RGB32);
    ViewTest::keepShot(shot, QStringLiteral("createnewalert.png"));
    QVERIFY(ViewTest::isNotBlank(shot));

    // Sends the button's signal directly, which runs the same handler as a click without depending
    // on where the button lies.
    QVERIFY(QMetaObject::invokeMethod(root->findChild<QObject *>(QStringLiteral("createButton")), "clicked"));
    QCOMPARE(created.count(), 1);
    const QList<QVariant> args = created.at(0);
    QCOMPARE(args.at(0).toString(), QStringLiteral("Volume"));
    QCOMPARE(args.at(1).toString(), QStringLiteral("<"));
    QCOMPARE(args.at(2).toString(), QStringLiteral("ABC"));
    QCOMPARE(args.at(3).toDouble(), 3000000.0);
    QCOMPARE(args.at(4).toInt(), 15);
    // The date is sent in parts without leading zeros and with spaces around the dashes:
    // "2027-01-05" and "09:05" turn into "2027 - 1 - 5 9:5". Whoever reads it has to expect this
    // form.
    QCOMPARE(args.at(5).toString(), QStringLiteral("2027 - 1 - 5 9:5"));
    QCOMPARE(args.at(6).toString(), QStringLiteral("volume!"));
    QCOMPARE(args.at(7).toBool(), true);
    QCOMPARE(args.at(8).toBool(), false);
    QVERIFY(!window->isVisible());
}

// A target that is not wholly a number keeps the window open, shows the form's error and sends
// nothing. The same window then accepts a good target, so a refusal leaves nothing blocked.
void TestSubWindows::alertWindowRefusesATargetThatIsNoNumber()
{
    const std::unique_ptr<QObject> object = alertWindow(QStringLiteral("ABC"), QStringLiteral("12.3457"));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QSignalSpy created(window, SIGNAL(createAlert(QString,QString,QString,double,int,QString,QString,bool,bool)));
    QObject *root = window;
    QCOMPARE(root->findChild<QQuickItem *>(QStringLiteral("typeBox"))->property("currentText").toString(),
             QStringLiteral("Last"));
    auto *targetField = root->findChild<QQuickItem *>(QStringLiteral("targetField"));
    // Three kinds of wrong input: a number with letters behind it, which a lenient parser would
    // read as 12, an empty field, and one with two decimal points.
    for (const QString &text : {QStringLiteral("12abc"), QStringLiteral(""), QStringLiteral("1.2.3")}) {
        targetField->setProperty("text", text);
        QVERIFY(QMetaObject::invokeMethod(root->findChild<QObject *>(QStringLiteral("createButton")), "clicked"));
        QCOMPARE(created.count(), 0);
        QVERIFY(window->isVisible());
        QVERIFY(root->findChild<QQuickItem *>(QStringLiteral("formError"))->isVisible());
    }
    // Without a delete date the alert goes out with an empty one.
    targetField->setProperty("text", QStringLiteral("12.3457"));
    QVERIFY(QMetaObject::invokeMethod(root->findChild<QObject *>(QStringLiteral("createButton")), "clicked"));
    QCOMPARE(created.count(), 1);
    QCOMPARE(created.at(0).at(0).toString(), QStringLiteral("Last"));
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral(">="));
    QCOMPARE(created.at(0).at(3).toDouble(), 12.3457);
    // Untouched, the form means "never rearm", which travels as -1 minutes.
    QCOMPARE(created.at(0).at(4).toInt(), -1);
    QCOMPARE(created.at(0).at(5).toString(), QString());
    // With the message field left alone, the message is put together from the symbol, the type,
    // the compare and the target.
    QCOMPARE(created.at(0).at(6).toString(), QStringLiteral("ABC Last >= 12.3457"));
}

// The compare follows the target, the field and the last price until the
// user picks one; without a last price it stays ">=".
void TestSubWindows::alertWindowComparesTheTargetWithTheLastPrice()
{
    const std::unique_ptr<QObject> object = alertWindow(QStringLiteral("ABC"), QStringLiteral("8.05"));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QVERIFY(window);
    auto *compareBox = window->findChild<QQuickItem *>(QStringLiteral("compareBox"));
    auto *targetField = window->findChild<QQuickItem *>(QStringLiteral("targetField"));
    QVERIFY(compareBox && targetField);
    const auto compare = [compareBox] { return compareBox->property("currentText").toString(); };
    QCOMPARE(compare(), QStringLiteral(">="));
    // The target of 8.05 now lies below the last price, so the alert waits for a fall and the
    // compare turns round without the user doing anything.
    window->setProperty("lastPrice", 8.41);
    QCOMPARE(compare(), QStringLiteral("<="));
    window->setProperty("target", QStringLiteral("9.1"));
    QCOMPARE(compare(), QStringLiteral(">="));
    window->setProperty("target", QStringLiteral("8.41"));
    // A target equal to the last price counts as not below it and gets ">=".
    QCOMPARE(compare(), QStringLiteral(">="));
    // Volume only grows.
    window->setProperty("target", QStringLiteral("8.05"));
    window->setProperty("isVolume", true);
    QCOMPARE(compare(), QStringLiteral(">="));
    window->setProperty("isVolume", false);
    QCOMPARE(compare(), QStringLiteral("<="));

    // The user types another target.
    window->show();
    window->requestActivate();
    // Key events go to the item with focus in the active window. Without waiting for activation,
    // the typed digits could be lost.
    QVERIFY(QTest::qWaitForWindowActive(window));
    targetField->forceActiveFocus();
    // Selects the present text, so the typed characters replace it; otherwise they would be added
    // to "8.41" or whatever the field holds.
    QVERIFY(QMetaObject::invokeMethod(targetField, "selectAll"));
    for (char key : {'9', '.', '5'})
        QTest::keyClick(window, key);
    QCOMPARE(targetField->property("text").toString(), QStringLiteral("9.5"));
    QCOMPARE(compare(), QStringLiteral(">="));
    // Once the user picked a compare it stays.
    compareBox->setProperty("currentIndex", 2);
    // Setting the index from code does not send "activated", the signal that stands for a choice
    // by the user. It is sent here by hand, and from then on the window leaves the compare alone.
    QVERIFY(QMetaObject::invokeMethod(compareBox, "activated", Q_ARG(int, 2)));
    window->setProperty("target", QStringLiteral("8.05"));
    // Without the user's choice this target, below 8.41, would have brought "<=" back.
    QCOMPARE(compare(), QStringLiteral("="));

    const std::unique_ptr<QObject> unpriced = alertWindow(QStringLiteral("ABC"), QStringLiteral("8.05"));
    QVERIFY(unpriced);
    // Stands for a symbol that has no price yet. Every ordering comparison with NaN is false, so
    // the target does not count as below the price and the compare stays.
    unpriced->setProperty("lastPrice", qQNaN());
    QCOMPARE(unpriced->findChild<QQuickItem *>(QStringLiteral("compareBox"))->property("currentText").toString(),
             QStringLiteral(">="));
}

// Escape works from the inside out: the first one closes the open list and leaves the window, the
// second closes the window. A user who just wants to leave the list does not lose the form.
void TestSubWindows::escapeInTheAlertWindowClosesAnOpenListFirst()
{
    const std::unique_ptr<QObject> object = alertWindow(QStringLiteral("ABC"), QStringLiteral("12.5"));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    QVERIFY(window);
    window->show();
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    auto *compareBox = window->findChild<QQuickItem *>(QStringLiteral("compareBox"));
    QVERIFY(compareBox);
    QObject *popup = compareBox->property("popup").value<QObject *>();
    QVERIFY(popup);
    compareBox->forceActiveFocus();
    QVERIFY(QMetaObject::invokeMethod(popup, "open"));
    // "opened" turns true when the popup has finished opening; a key sent before that could reach
    // the window and close it.
    QTRY_VERIFY(popup->property("opened").toBool());

    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("visible").toBool());
    // Checked after the list has gone, so a window that closed on the same key press would be
    // found out here.
    QVERIFY(window->isVisible());

    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
}

// Creates the QApplication that widgets and windows need before the first test and then runs the
// slots in the order of their declaration. A variant without an application would not do for this
// class.
QTEST_MAIN(TestSubWindows)
#include "tst_subwindows.moc"
