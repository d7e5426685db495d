// The workspace tab (CentralWidget) inside a real main window: its models and
// QML context, its header, undocking and docking, closing and teardown; the
// geometry store; the window's tab bar; and the MDI area's sub-window frames
// driven by synthetic mouse events.
#include <applicationwindow.h>
#include <centralwidget.h>
#include <centralwidgetdata.h>
#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <filterresultwidgetmodel.h>
#include <simplelistingfieldenum.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <settings.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>

#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QScopeGuard>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/messagecapture.h"
#include "../common/viewtesttools.h"
#include "../common/qmlwarningcheck.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

#include <memory>

namespace {

// Every box shown, as "title|text".
QStringList &shownBoxes()
{
    // One list for the whole run: it is made on first use and keeps what earlier tests put in it,
    // since neither init() nor cleanup() empties it. A test that compares the whole list has to
    // clear it first.
    static QStringList boxes;
    return boxes;
}

// Stands in for the real message boxes, which would wait for a click that no test gives. It writes
// down title and text and answers Ok at once, whatever buttons the caller offered, so a question
// box is answered with Ok too. The parent, the kind and the default button are dropped.
class QuietPresenter : public MessagePresenter
{
public:
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        shownBoxes().append(title + QLatin1Char('|') + text);
        return QMessageBox::Ok;
    }
};

// The file URL, as a string, of a QML file in the folder named by the environment variable. Views
// made for the tests go to addView() in this form, while an application view goes by its bare file
// name. With the variable unset the URL points to the root folder and the view does not load.
QString fixture(const QString &name)
{
    return QUrl::fromLocalFile(qEnvironmentVariable("QUORVANE_WORKSPACE_FIXTURES") + QLatin1Char('/') + name)
        .toString();
}

// The names that QML views can look up in a tab's context. QML resolves them at run time, so
// renaming one in C++ still compiles; everyContextPropertyIsReadableFromQml() walks this list to
// catch that. A property added to the context needs its name added here to be covered.
const QStringList CONTEXT_PROPERTIES = {
    QStringLiteral("Field"),          QStringLiteral("settings"),
    QStringLiteral("widgetData"),     QStringLiteral("queryConditionModel"),
    QStringLiteral("watchlistController"), QStringLiteral("bidSummary"),
    QStringLiteral("askSummary"),     QStringLiteral("dataModel"),
    QStringLiteral("filterLogDataModel"), QStringLiteral("timeSaleModel"),
    QStringLiteral("newsModel"),      QStringLiteral("secFilingsModel"),
    QStringLiteral("eventsModel"),    QStringLiteral("controller"),
    QStringLiteral("basicsModel"),    QStringLiteral("companyProfile"),
    QStringLiteral("keyStatisticsLeftModel"), QStringLiteral("keyStatisticsRightModel"),
    QStringLiteral("secondaryFilterData"), QStringLiteral("newsChatController"),
    QStringLiteral("symbolsModel"),   QStringLiteral("relatedModel"),
};

// Delivers the event straight to the widget, before the call returns, so a caller can check the
// outcome on its next line. `buttons` is the state after the event: the left button during a press
// or a move, none for a release. The real pointer does not move.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Presses at `from`, moves in steps to `to`, releases there.
void drag(QWidget *widget, QPoint from, QPoint to)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Five even steps, the last of them exactly on `to`: a drag by (100, 60) moves to (20, 12),
    // (40, 24), (60, 36), (80, 48) and (100, 60) from its start. The release at `to` therefore
    // adds no movement of its own.
    for (int step = 1; step <= 5; ++step)
        sendMouse(widget, QEvent::MouseMove, from + (to - from) * step / 5, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}
}

// Qt Test runs initTestCase() once, then init(), one test and cleanup() for each test function and
// for each of its data rows. So every row gets its own engine, provider and window with one open
// tab, and only the market and application-wide state outlive it. A slot whose name ends in _data
// supplies the rows for the slot of the same name.
class TestWorkspace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The tab.
    void firstTabIsANewTabWithoutListing();
    void everyContextPropertyIsReadableFromQml();
    void keysFromHeaderAndMdiAreaReachTheWindow();
    void listingIsSubscribedAndUnsubscribedExactlyOnce();
    void screenerDayFollowsThePreviousDayButton_data();
    void screenerDayFollowsThePreviousDayButton();
    void screenerDayIsNotSyncedWithoutTheWindow();
    void windowDaySwitchReachesEveryTab();
    void defaultScreenerViewRestoreWithTheView();
    void defaultScreenerViewRestoreWithoutTheView();
    void defaultScreenerViewRestoreWithTheRealView();
    void scansBoxesFollowTheResultModel();
    void closingTheResultRemovesItsFilter();
    void tradingStartReRunsOnlyAnOpenResult();
    void hintLineShowsTheResultName();
    void missingMdiAreaComponentLeavesAnEmptyArea();
    void tabCloseComponentsRemovesEverySubWindow();
    void windowSignalsReachTheTab();
    void teardownUnderViewsBoundToEveryModelIsQuiet();

    // The geometry store.
    void geometryOfUnknownNamesIsZero();
    void geometryEntriesAreReplacedAndRemoved();
    void zIndexAnnouncesEverySet();
    void closeWidgetAndRefreshStateSignal();
    void resizeCursorForEachEdge_data();
    void resizeCursorForEachEdge();
    void exitResizingPopsOneCursorWhateverEnterDid();

    // The header.
    void headerFontsFollowTheFontFactor_data();
    void headerFontsFollowTheFontFactor();
    void toggleButtonVisibility_data();
    void toggleButtonVisibility();
    void headerModeAtItsBounds();
    void collapseStripFoldsTheToolbar();

    // The window's tab bar.
    void idsAreTheSmallestFree();
    void addTabStaysLast();
    void setTabTextCutsLongTexts_data();
    void setTabTextCutsLongTexts();
    void retitleRules_data();
    void retitleRules();
    void closeButtonClosesItsOwnTab();
    void undockThenDock();
    void closingTheUndockedWindowReportsItsIdOnce();
    void dockedCloseReportsNothing();

    // The MDI area and its frames.
    void offscreenTabShowsItsHeader();
    void subWindowMovesResizesAndCloses();
    void brokenViewGetsNoFrame();

private:
    // Used by init(); it expects that the save folder and the font factor are already as the test
    // wants them.
    void buildWindow();
    CentralWidget *currentTab() const;
    CentralWidget *newTab(ListingId listing = ListingId(), bool restoring = false);
    QObject *addView(CentralWidget *tab, const QString &kind, const QString &file, int x = 10, int y = 10,
                     int minWidth = 120, int minHeight = 80);

    // Declared in the order they depend on each other. Members are destroyed in reverse, so even
    // without cleanup() the window would go before the provider and the engine it points to.
    std::unique_ptr<SyntheticMarket> m_market;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestWorkspace::initTestCase()
{
    QmlWarningCheck::install();
    // "Resources/" paths are relative to the bundle's MacOS folder.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    // Has to be in place before the first window is built, so that no box can stop the run. The
    // presenter is handed over for good; the tests read its record through shownBoxes().
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    // Built once and shared, as the tests only read listings from it. They use indexes 0 to 3, so
    // a smaller universe must still hold four listings.
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestWorkspace::init()
{
    // A state file left by the test before would make the window restore those tabs. With the
    // folder gone each window starts with one new tab of id 1, which most of the tab bar tests
    // count from.
    QDir(Utilities::getSaveLocation()).removeRecursively();
    // The factor is static and outlives the window: after the 1.5 row of the font test, the next
    // window would otherwise be built with larger fonts.
    StyleManager::setFontFactor(1.0f);
    buildWindow();
}

// Builds what the application needs in order of dependence: the engine and the provider, then the
// market in the provider's store, then the window that gets pointers to both. loadApp() is the
// second stage, which loads the QML components and opens the first tab; without it a tab finds no
// MDI area.
void TestWorkspace::buildWindow()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    // The listings have to be in the store before a tab asks for one by its id, as the restored
    // tabs do for their symbol and price.
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->resize(1400, 800);
    m_window->show();
    // Tests on visibility, key presses and mouse positions need a window that is really shown. As
    // this runs inside init(), a failure here keeps the test function from being run.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Also runs after a failed test, so what one test leaves behind does not reach the next one.
void TestWorkspace::cleanup()
{
    // The window goes first, because its tabs give their subscriptions back to the provider while
    // they are destroyed. The engine goes last, because the tabs' QML contexts hang below its root
    // context.
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
    // The style sheet belongs to the application, not to the window. Two header tests set one, and
    // a tab derives its narrow style sheet from it.
    qApp->setStyleSheet(QString());
}

// The tab on the selected page of the bar. It is null when that page is no CentralWidget, as with
// the add-tab page, and it does not return an undocked tab, which has left the tab widget.
CentralWidget *TestWorkspace::currentTab() const
{
    return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
}

// Makes a tab straight from its constructor rather than through addNewTab(), so it does not take
// one of the window's ids; 99 is far from the small numbers those start with. The caller has to
// delete it before cleanup() takes the window down.
CentralWidget *TestWorkspace::newTab(ListingId listing, bool restoring)
{
    return new CentralWidget(m_provider.get(), listing, 99, m_window.get(), restoring, QStringLiteral("T"),
                             QStringLiteral("unlinked"));
}

// Opens a sub-window through the MDI area's own QML function and returns its frame. The result is
// null when the tab has no area or the view did not load, so callers check it before going on.
// `kind` becomes the frame's object name, and it is also the name under which the geometry store
// knows it and closeWidget() closes it.
QObject *TestWorkspace::addView(CentralWidget *tab, const QString &kind, const QString &file, int x, int y,
                                int minWidth, int minHeight)
{
    QVariant frame;
    if (!CentralWidgetTestAccess::mdiAreaItem(*tab))
        return nullptr;
    // A function written in QML shows its parameters and its result to C++ as QVariant, so every
    // argument is named with that type, even the integers. With another type the call would find
    // no match, `frame` would stay empty and the caller would get null.
    QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget", Q_RETURN_ARG(QVariant, frame),
        Q_ARG(QVariant, kind), Q_ARG(QVariant, file), Q_ARG(QVariant, x), Q_ARG(QVariant, y), Q_ARG(QVariant, minWidth),
        Q_ARG(QVariant, minHeight));
    return frame.value<QObject *>();
}

// --- The tab -------------------------------------------------------------------

void TestWorkspace::firstTabIsANewTabWithoutListing()
{
    // No state file: the second stage opens one tab.
    QCOMPARE(m_window->getCentragWidgetsCount(), 1);
    CentralWidget *tab = currentTab();
    QVERIFY(tab);
    // Ids start at 1; the add-tab page has none and is not counted among the tabs.
    QCOMPARE(tab->getId(), 1);
    QVERIFY(tab->getListingId().isNull());
    QCOMPARE(tab->getSymbolName(), QString());
    QCOMPARE(tab->getTabTitle(), QStringLiteral("New Tab"));
    QCOMPARE(tab->getLinkedColor(), QStringLiteral("unlinked"));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("New Tab"));
    QCOMPARE(m_window->getTabText(), QStringLiteral("New Tab"));
    // The provider is new for this test, so a single entry here would mean that a tab without a
    // listing subscribes to something.
    QVERIFY(m_provider->subscribedListings().isEmpty());
    // The tab's button on the bar: no price, and a close button.
    QWidget *button = ApplicationWindowTestAccess::tabWidget(*m_window)->tabBar()->tabButton(0, QTabBar::RightSide);
    QCOMPARE(button, tab->getTabWidget());
    QCOMPARE(button->findChild<QLabel *>(QStringLiteral("tabPriceLabel"))->text(), QStringLiteral("-"));
    QVERIFY(button->findChild<QPushButton *>());
    // The MDI area sits in the tab's own view.
    QVERIFY(CentralWidgetTestAccess::mdiAreaItem(*tab));
    QVERIFY(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiArea")));
}

void TestWorkspace::everyContextPropertyIsReadableFromQml()
{
    CentralWidget *tab = currentTab();
    QVERIFY(CentralWidgetTestAccess::qmlContext(*tab));
    for (const QString &name : CONTEXT_PROPERTIES) {
        // Evaluated with no scope object, so the name can come only from the tab's context or one
        // of its parents, as it does for a view.
        QQmlExpression expression(CentralWidgetTestAccess::qmlContext(*tab), nullptr, name);
        const QVariant value = expression.evaluate();
        // Two different failures: an unknown name gives an error, while a name set to a null
        // pointer evaluates without one and is caught by the next check.
        QVERIFY2(!expression.hasError(), qPrintable(name + ": " + expression.error().toString()));
        QVERIFY2(value.value<QObject *>(), qPrintable(name + " is not an object"));
    }
    // The window's globals stay visible through the tab's context.
    QCOMPARE(CentralWidgetTestAccess::qmlContext(*tab)->parentContext(), m_engine->rootContext());
    // The views and the C++ side have to share one geometry store. With a second object here, a
    // frame moved in QML would not change what the tab saves.
    QCOMPARE(
        CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(QStringLiteral("widgetData")).value<QObject *>(),
        static_cast<QObject *>(CentralWidgetTestAccess::widgetData(*tab)));
}

void TestWorkspace::keysFromHeaderAndMdiAreaReachTheWindow()
{
    CentralWidget *tab = currentTab();
    QSignalSpy windowKeys(m_window.get(), &ApplicationWindow::keyPressed);
    // This key goes to the tab's widgets, the ones further down to the MDI area's item. The two
    // paths are separate, and the window's signal has to come once for each, not twice for one.
    QTest::keyClick(tab, Qt::Key_G);
    QCOMPARE(windowKeys.count(), 1);
    QCOMPARE(windowKeys.at(0).at(0).toInt(), int(Qt::Key_G));

    // A letter that no view takes reaches the MDI area item's key handler,
    // which takes it; a function key is nobody's search text.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_H, Qt::NoModifier, QStringLiteral("h"));
    // Sent to the item itself, so the outcome does not depend on which item has the keyboard
    // focus.
    QCoreApplication::sendEvent(CentralWidgetTestAccess::mdiAreaItem(*tab), &key);
    QCOMPARE(windowKeys.count(), 2);
    QCOMPARE(windowKeys.at(1).at(0).toInt(), int(Qt::Key_H));
    QVERIFY(key.isAccepted());
    QKeyEvent function(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
    QCoreApplication::sendEvent(CentralWidgetTestAccess::mdiAreaItem(*tab), &function);
    QTest::keyClick(tab, Qt::Key_F7);
    // Still 2: neither F8 through the item nor F7 through the tab was passed on.
    QCOMPARE(windowKeys.count(), 2);
}

void TestWorkspace::listingIsSubscribedAndUnsubscribedExactlyOnce()
{
    const ListingId listing(m_market->listing(2).id);
    // Someone else holds the listing too: an extra unsubscription would show.
    m_provider->subscribeSymbol(listing);
    // The count runs 1 for this test, 2 with the tab, and 1 again once the tab is deleted. Without
    // the first subscription the last check could not tell one unsubscription from two, as both
    // might end at zero.
    QCOMPARE(m_provider->subscriptionCount(listing), 1);
    CentralWidget *tab = newTab(listing, true);
    QCOMPARE(m_provider->subscriptionCount(listing), 2);
    // A restored tab shows its listing's symbol (fitted once the header has
    // measured its room, on a later turn of the event loop).
    QTRY_COMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), m_market->listing(2).symbol);
    QCOMPARE(tab->getSymbolName(), m_market->listing(2).symbol);
    QVERIFY(tab->getTabWidget()->findChild<QLabel *>(QStringLiteral("tabPriceLabel"))->text() != QStringLiteral("-"));
    // This tab was never undocked, so its destruction must not report an undocked window closing.
    QSignalSpy detached(tab, &CentralWidget::detachedWidgetClose);
    delete tab;
    QCOMPARE(detached.count(), 0);
    QCOMPARE(m_provider->subscriptionCount(listing), 1);
}

void TestWorkspace::screenerDayFollowsThePreviousDayButton_data()
{
    QTest::addColumn<bool>("previousDayChecked");
    QTest::addColumn<int>("day");
    QTest::newRow("button off: today stays") << false << int(ListingDatastore::Today);
    QTest::newRow("button on: previous day") << true << int(ListingDatastore::PreviousDay);
}

void TestWorkspace::screenerDayFollowsThePreviousDayButton()
{
    QFETCH(bool, previousDayChecked);
    QFETCH(int, day);
    // Set before the tab exists: the point is that a tab takes over the day when it is built, not
    // that it follows a later click.
    m_window->findChild<QCheckBox *>(QStringLiteral("checkBoxPreviousDay"))->setChecked(previousDayChecked);
    // Held by a unique_ptr so that the tab is deleted at the end of the test, also when a check
    // fails and returns early, and so before cleanup() resets the window.
    std::unique_ptr<CentralWidget> tab(newTab());
    QCOMPARE(int(CentralWidgetTestAccess::filterResultModel(*tab)->getSelectedDay()), day);
}

void TestWorkspace::screenerDayIsNotSyncedWithoutTheWindow()
{
    // Switched on although the tab below must not see it: if the tab still found this window, its
    // day would be the previous one and the comparison would fail.
    m_window->findChild<QCheckBox *>(QStringLiteral("checkBoxPreviousDay"))->setChecked(true);
    // Declared before the tab so that it is destroyed after it. A parent widget deletes its
    // children, so in the other order the tab would be deleted by its parent and then again by the
    // unique_ptr.
    QWidget plain;
    std::unique_ptr<CentralWidget> tab(
        new CentralWidget(m_provider.get(), ListingId(), 5, &plain, false, QStringLiteral("New Tab"), QStringLiteral("unlinked")));
    QCOMPARE(int(CentralWidgetTestAccess::filterResultModel(*tab)->getSelectedDay()), int(ListingDatastore::Today));
    // No window, no engine component: an empty area, and every look-up misses.
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*tab));
}

void TestWorkspace::windowDaySwitchReachesEveryTab()
{
    m_window->addNewTab();
    QCOMPARE(m_window->getCentragWidgetsCount(), 2);
    auto *box = m_window->findChild<QCheckBox *>(QStringLiteral("checkBoxPreviousDay"));
    // click() does what the user does and emits clicked as well as toggled, where setChecked()
    // emits only toggled. The first click takes both tabs to the previous day, the second one back
    // to today.
    box->click();
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window))
        QCOMPARE(int(CentralWidgetTestAccess::filterResultModel(*tab)->getSelectedDay()),
            int(ListingDatastore::PreviousDay));
    box->click();
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window))
        QCOMPARE(int(CentralWidgetTestAccess::filterResultModel(*tab)->getSelectedDay()), int(ListingDatastore::Today));
}

// Stores the columns and sorting the user keeps as defaults, then moves the
// model away from them.
static void saveScreenerDefaults(FilterResultWidgetModel *model, const QString &fields, const QString &key,
                                 LiveDataModel::SortingOrder order)
{
    // The defaults are taken from the model's present state, so fields, key and order have to be
    // set before saveDefaultColumns() is called.
    model->setFieldsToShow(fields);
    model->setSortingColumnKey(key);
    model->setSortingOrder(order);
    model->saveDefaultColumns();
    // Without this move a restore that does nothing would pass, as the model would still hold the
    // saved values. Key 256 is none of the keys the callers save, and the order is turned round.
    model->setSortingColumnKey(QStringLiteral("256"));
    model->setSortingOrder(order == LiveDataModel::Ascending ? LiveDataModel::Descending : LiveDataModel::Ascending);
}

void TestWorkspace::defaultScreenerViewRestoreWithTheView()
{
    CentralWidget *tab = currentTab();
    // The probe stands in for the result table and lists the calls it gets, so the order in which
    // the model drives its view can be compared.
    QObject *frame = addView(tab, QStringLiteral("filterresult"), fixture(QStringLiteral("ResultViewProbe.qml")));
    QVERIFY(frame);
    // Column key 258 is field 2, the last price.
    const QString fields = SimpleListingFieldEnum::getFieldName(163) + QLatin1Char('|')
                           + SimpleListingFieldEnum::getFieldName(2);
    // Column keys are the field number plus 256: field 2 has key 258, field 4 has 260 and field
    // 163 has 419. The same sum gives the keys expected from the real view further down.
    saveScreenerDefaults(
        CentralWidgetTestAccess::filterResultModel(*tab), fields, QStringLiteral("258"), LiveDataModel::Descending);
    CentralWidgetTestAccess::filterResultModel(*tab)->restoreDefaultView();
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->sortingColumnKey(), QStringLiteral("258"));
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->sortingOrder(), LiveDataModel::Descending);
    auto *probe = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("liveDataModel"));
    QVERIFY(probe);
    // The view has to get its columns first, in the saved order, and then the sort column and its
    // direction. The view is told names where the model keeps a key: the model's "258" arrives as
    // the name of field 2. The descending order arrives as 1.
    const QStringList calls = probe->property("calls").toStringList();
    QCOMPARE(calls, QStringList({QStringLiteral("column:") + SimpleListingFieldEnum::getFieldName(163),
                                 QStringLiteral("column:") + SimpleListingFieldEnum::getFieldName(2),
                                 QStringLiteral("sort:") + SimpleListingFieldEnum::getFieldName(2),
                                 QStringLiteral("order:1")}));
}

void TestWorkspace::defaultScreenerViewRestoreWithoutTheView()
{
    CentralWidget *tab = currentTab();
    // The sort key 260 belongs to field 4, which is not among the saved columns. The restore still
    // has to bring it back rather than fall back to a column that is shown.
    saveScreenerDefaults(CentralWidgetTestAccess::filterResultModel(*tab), SimpleListingFieldEnum::getFieldName(2),
        QStringLiteral("260"), LiveDataModel::Ascending);
    // Started after the defaults are saved, so it holds just what the restore logs. With no view
    // open, the model has to skip the calls to it without a warning.
    MessageCapture capture;
    CentralWidgetTestAccess::filterResultModel(*tab)->restoreDefaultView();
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->sortingColumnKey(), QStringLiteral("260"));
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->sortingOrder(), LiveDataModel::Ascending);
    QCOMPARE(capture.messages(), QStringList());
}

void TestWorkspace::defaultScreenerViewRestoreWithTheRealView()
{
    CentralWidget *tab = currentTab();
    MessageCapture capture;
    // The bare file name makes the area load the application's own view. The two sizes are the
    // smallest width and height the frame may take.
    QObject *frame = addView(tab, QStringLiteral("filterresult"), QStringLiteral("FilterResult.qml"), 10, 10, 775, 200);
    QVERIFY(frame);
    auto *table = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("resultTable"));
    QVERIFY(table);
    const QString fields = SimpleListingFieldEnum::getFieldName(163) + QLatin1Char('|')
                           + SimpleListingFieldEnum::getFieldName(2) + QLatin1Char('|')
                           + SimpleListingFieldEnum::getFieldName(4);
    saveScreenerDefaults(
        CentralWidgetTestAccess::filterResultModel(*tab), fields, QStringLiteral("258"), LiveDataModel::Ascending);
    CentralWidgetTestAccess::filterResultModel(*tab)->restoreDefaultView();
    // The view sets its columns once the calls of one restore are in.
    QTRY_COMPARE(table->property("columns").toStringList(),
                 QStringList({QStringLiteral("419"), QStringLiteral("258"), QStringLiteral("260")}));
    // Read after the wait above: right after restoreDefaultView() the table may still have its old
    // columns and sorting.
    QCOMPARE(table->property("sortRole").toString(), QStringLiteral("258"));
    QCOMPARE(table->property("sortOrder").toInt(), int(Qt::AscendingOrder));
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->sortingColumnKey(), QStringLiteral("258"));
    // Only messages that name this view's file count, so a line logged by something else does not
    // fail the test.
    QCOMPARE(capture.messages().filter(QStringLiteral("FilterResult.qml")), QStringList());
}

void TestWorkspace::scansBoxesFollowTheResultModel()
{
    CentralWidget *tab = currentTab();
    // Boxes from earlier tests may still be in the shared list, and the comparison below is with
    // the whole of it.
    shownBoxes().clear();
    CentralWidgetTestAccess::filterResultModel(*tab)->saveDefaultColumns();
    CentralWidgetTestAccess::filterResultModel(*tab)->resetToFactoryDefaults();
    QCOMPARE(shownBoxes(),
             QStringList({QStringLiteral("Scans|Current column set and sorting order saved as default.\n"),
                          QStringLiteral("Scans|Successfully restored default column set and sorting order.\n")}));
}

void TestWorkspace::closingTheResultRemovesItsFilter()
{
    CentralWidget *tab = currentTab();
    // Start-up installs the compiler in the application.
    FilterCompiler compiler;
    // The compiler is set for the whole application, while this one lives on the test's stack. The
    // guard is declared after it and therefore runs before it is destroyed, also when a check
    // returns early, so no condition can reach a dead compiler.
    FilterCondition::setCompiler(&compiler);
    auto uninstall = qScopeGuard([] { FilterCondition::setCompiler(nullptr); });
    FilterList list = getFilterListFromString_v0(QStringLiteral("(Last > 1)"));
    list.markets = {SimpleListingFieldEnum::NASDAQ};
    list.sectors = {0};
    list.stocks = {0};
    // The condition goes in as XML, the form the model takes, and is refused if it does not
    // compile. The next check makes sure there is a filter to lose; otherwise the last check would
    // pass with nothing done.
    QVERIFY(CentralWidgetTestAccess::filterResultModel(*tab)->setFilterCondition(getXMLFromFilterList(list), nullptr));
    QVERIFY(CentralWidgetTestAccess::filterResultModel(*tab)->filterCondition());
    QVERIFY(addView(tab, QStringLiteral("filterresult"), fixture(QStringLiteral("ResultViewProbe.qml"))));
    // Called with the name the view was opened under, as the frame's close button would do it. It
    // is the closing of this one kind that drops the filter.
    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("filterresult"));
    // At once, before the queued clearing of the rows.
    QVERIFY(!CentralWidgetTestAccess::filterResultModel(*tab)->filterCondition());
}

void TestWorkspace::tradingStartReRunsOnlyAnOpenResult()
{
    CentralWidget *tab = currentTab();
    // A condition the model refuses: a run still starts with a fresh log.
    CentralWidgetTestAccess::setScreenerCondition(*tab, QStringLiteral("<filter/>"));
    // Every run clears the log before it looks at the condition, so counting clearLog counts the
    // runs, even those that end with a refused condition.
    QSignalSpy runs(CentralWidgetTestAccess::filterResultModel(*tab), &LiveDataModel::clearLog);
    // The same signal twice, before and after the view is opened. The first must not run anything,
    // as nobody would see the result; only the second raises the count, to 1.
    emit m_provider->listingDatastore()->tradingStarted();
    QCOMPARE(runs.count(), 0);
    QVERIFY(addView(tab, QStringLiteral("filterresult"), fixture(QStringLiteral("ResultViewProbe.qml"))));
    emit m_provider->listingDatastore()->tradingStarted();
    QCOMPARE(runs.count(), 1);
    // The view's own re-run request runs it as well.
    CentralWidgetTestAccess::filterResultModel(*tab)->reRunFilter();
    QCOMPARE(runs.count(), 2);
}

void TestWorkspace::hintLineShowsTheResultName()
{
    CentralWidget *tab = currentTab();
    CentralWidgetTestAccess::filterResultModel(*tab)->setFilterResultName(QStringLiteral("Gappers"));
    QVERIFY(addView(tab, QStringLiteral("filterresult"), fixture(QStringLiteral("ResultViewProbe.qml"))));
    // Called by name, so it has to stay a slot or an invokable method. If it were not found the
    // label would keep its old text and the comparison below would fail.
    QMetaObject::invokeMethod(tab, "updateHintLabel");
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->text(), QStringLiteral("Gappers"));
}

void TestWorkspace::missingMdiAreaComponentLeavesAnEmptyArea()
{
    // A window whose components were never loaded has no "mdi_area".
    ApplicationWindow bare(m_provider.get(), m_engine.get());
    // Has to start before the tab is built, because the message about the absent area comes from
    // the tab's construction.
    MessageCapture capture;
    std::unique_ptr<CentralWidget> tab(new CentralWidget(m_provider.get(), ListingId(), 1, &bare, false,
                                                         QStringLiteral("New Tab"), QStringLiteral("unlinked")));
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*tab));
    const QStringList lines = capture.messages().filter(QStringLiteral("no MDI area"));
    // One line for one tab: the later steps that find no area must skip it, not log it again.
    QCOMPARE(lines.size(), 1);
    // The steps that need the area skip, and closing still announces itself.
    QSignalSpy saved(tab.get(), &CentralWidget::serializePropertyChanged);
    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("news"));
    // Nothing was open under this name, yet the close is announced, since that signal is what
    // leads to saving the tab. The second count comes from tabCloseComponents(), which announces
    // once as well.
    QCOMPARE(saved.count(), 1);
    tab->tabCloseComponents();
    QCOMPARE(saved.count(), 2);
}

void TestWorkspace::tabCloseComponentsRemovesEverySubWindow()
{
    CentralWidget *tab = currentTab();
    // QPointer turns null when its object is deleted, which is how the test sees that the frames
    // are really gone and not just hidden. The second view starts at x 300 so that it stands clear
    // of the first.
    QPointer<QObject> news = addView(tab, QStringLiteral("news"), fixture(QStringLiteral("PlainView.qml")));
    QPointer<QObject> basics = addView(tab, QStringLiteral("basics"), fixture(QStringLiteral("PlainView.qml")), 300);
    QVERIFY(news && basics);
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    tab->tabCloseComponents();
    // One announcement for the whole call, not one for each of the two sub-windows.
    QCOMPARE(saved.count(), 1);
    // The frames are deleted with deleteLater(), and processEvents() would leave such deletions
    // waiting here. Asking for this event type carries them out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!news);
    QVERIFY(!basics);
    // The area itself stays until the tab goes.
    QVERIFY(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiArea")));
}

void TestWorkspace::windowSignalsReachTheTab()
{
    CentralWidget *tab = currentTab();
    // The tab passes on both window signals under the same names; one emission has to arrive as
    // one, so a second connection would show as a count of 2.
    QSignalSpy theme(tab, &CentralWidget::themeChanged);
    QSignalSpy format(tab, &CentralWidget::dayTimeFormatChanged);
    emit m_window->themeChanged();
    emit m_window->dayTimeFormatChanged();
    QCOMPARE(theme.count(), 1);
    QCOMPARE(format.count(), 1);
    // The theme change sizes the header again: a narrow header follows the
    // new style sheet's image names.
    qApp->setStyleSheet(QStringLiteral("#newsButton { image: url(a/news_inactive.png); }"));
    // A width of 10 is far below what even the narrowest row of buttons needs, so the next sizing
    // has to choose the narrow header. The resize is done here, but the test takes the result
    // after the theme signal.
    CentralWidgetTestAccess::form(*tab).btnsContainer->resize(
        10, CentralWidgetTestAccess::form(*tab).btnsContainer->height());
    emit m_window->themeChanged();
    // "news_inactive.png" has become "news_inactive_noText.png". The tab's own style sheet is made
    // from the application's, so it has to be made again when a theme replaces that.
    QCOMPARE(tab->styleSheet(), QStringLiteral("#newsButton { image: url(a/news_inactive_noText.png); }"));
}

void TestWorkspace::teardownUnderViewsBoundToEveryModelIsQuiet()
{
    const ListingId listing(m_market->listing(1).id);
    CentralWidget *tab = newTab(listing, true);
    // The two views show every model at once, side by side: one covers x 0 to 240, the other
    // starts at 250. Each binding is one more place where a model that dies too early would be
    // noticed.
    QVERIFY(addView(tab, QStringLiteral("news"), fixture(QStringLiteral("EveryModelView.qml")), 0, 0, 240, 300));
    QVERIFY(addView(tab, QStringLiteral("basics"), fixture(QStringLiteral("EveryModelView.qml")), 250, 0, 240, 300));
    // Lets the views finish their first bindings, so that the capture started next holds only what
    // the teardown logs.
    QCoreApplication::processEvents();
    MessageCapture capture;
    // If a model went before the views, their bindings would be evaluated again against null and
    // log a type error. The context and the views therefore have to go before the models; events
    // are processed once more to catch what is queued.
    delete tab;
    QCoreApplication::processEvents();
    QCOMPARE(capture.messages(), QStringList());
}

// --- The geometry store --------------------------------------------------------

void TestWorkspace::geometryOfUnknownNamesIsZero()
{
    // The store works without a tab or a window. Unknown names read as zero, so a caller cannot
    // tell an absent entry from one stored at zero.
    CentralWidgetData data;
    QCOMPARE(data.getX(QStringLiteral("chart")), 0.f);
    QCOMPARE(data.getY(QStringLiteral("chart")), 0.f);
    QCOMPARE(data.getWidth(QStringLiteral("chart")), 0.f);
    QCOMPARE(data.getHeight(QStringLiteral("chart")), 0.f);
}

void TestWorkspace::geometryEntriesAreReplacedAndRemoved()
{
    CentralWidgetData data;
    QSignalSpy changed(&data, &CentralWidgetData::propertyChanged);
    data.setPosition(QStringLiteral("news"), 1, 2, 3, 4);
    QCOMPARE(data.getX(QStringLiteral("news")), 1.f);
    QCOMPARE(data.getHeight(QStringLiteral("news")), 4.f);
    // setPosition() adds an entry when the name is new and overwrites it when it is known.
    // insertWidget() below does the same, so either may be called again for an open view without
    // leaving two entries.
    data.setPosition(QStringLiteral("news"), 5, 6, 7, 8);
    QCOMPARE(data.getX(QStringLiteral("news")), 5.f);
    QCOMPARE(data.getY(QStringLiteral("news")), 6.f);
    QCOMPARE(data.getWidth(QStringLiteral("news")), 7.f);
    QCOMPARE(data.getHeight(QStringLiteral("news")), 8.f);
    data.insertWidget(QStringLiteral("news"), 9, 10, 11, 12);
    QCOMPARE(data.getWidth(QStringLiteral("news")), 11.f);
    // Names are case-sensitive: a second entry.
    data.insertWidget(QStringLiteral("News"), 1, 1, 1, 1);
    QCOMPARE(data.getWidth(QStringLiteral("news")), 11.f);
    QCOMPARE(data.getWidth(QStringLiteral("News")), 1.f);
    // Removing a name that is not there is allowed and must leave the others alone. After a real
    // removal the name reads as zero again.
    data.removeWidget(QStringLiteral("absent"));
    QCOMPARE(data.getWidth(QStringLiteral("news")), 11.f);
    data.removeWidget(QStringLiteral("news"));
    QCOMPARE(data.getWidth(QStringLiteral("news")), 0.f);
    QCOMPARE(data.getWidth(QStringLiteral("News")), 1.f);
    // Only refreshState announces a change.
    QCOMPARE(changed.count(), 0);
}

void TestWorkspace::zIndexAnnouncesEverySet()
{
    CentralWidgetData data;
    QSignalSpy spy(&data, &CentralWidgetData::zIndexChanged);
    QCOMPARE(data.zIndex(), 0);
    // The value is 0 already and is announced all the same, as is the second 3. Three sets give
    // three signals; a check for an unchanged value in the setter would leave one.
    data.setZIndex(0);
    data.setZIndex(3);
    data.setZIndex(3);
    QCOMPARE(spy.count(), 3);
    QCOMPARE(data.property("zIndex").toInt(), 3);
}

void TestWorkspace::closeWidgetAndRefreshStateSignal()
{
    CentralWidgetData data;
    QSignalSpy closed(&data, &CentralWidgetData::widgetClosed);
    QSignalSpy changed(&data, &CentralWidgetData::propertyChanged);
    // Called by name and with a QVariant, as a QML view calls it. The store has no entry
    // "nothing": the signal tells that a close was asked for, not that an entry was removed.
    QVERIFY(QMetaObject::invokeMethod(&data, "closeWidget", Q_ARG(QVariant, QStringLiteral("nothing"))));
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<QVariant>().toString(), QStringLiteral("nothing"));
    QVERIFY(QMetaObject::invokeMethod(&data, "refreshState"));
    QCOMPARE(changed.count(), 1);
}

void TestWorkspace::resizeCursorForEachEdge_data()
{
    QTest::addColumn<QString>("edge");
    QTest::addColumn<int>("shape"); // -1: none
    QTest::newRow("top") << "top" << int(Qt::SizeVerCursor);
    QTest::newRow("bottom") << "bottom" << int(Qt::SizeVerCursor);
    QTest::newRow("left") << "left" << int(Qt::SizeHorCursor);
    QTest::newRow("right") << "right" << int(Qt::SizeHorCursor);
    // Opposite corners lie on one diagonal and share a cursor: top left with bottom right, and top
    // right with bottom left.
    QTest::newRow("top_left") << "top_left" << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom_right") << "bottom_right" << int(Qt::SizeFDiagCursor);
    QTest::newRow("top_right") << "top_right" << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom_left") << "bottom_left" << int(Qt::SizeBDiagCursor);
    // Edge names are matched with their case, so "Top" is as unknown as "middle", and neither sets
    // a cursor.
    QTest::newRow("Top") << "Top" << -1;
    QTest::newRow("middle") << "middle" << -1;
}

void TestWorkspace::resizeCursorForEachEdge()
{
    QFETCH(QString, edge);
    QFETCH(int, shape);
    CentralWidgetData data;
    // Override cursors form a stack for the whole application. One left over by an earlier test
    // would make the checks below meaningless.
    QVERIFY(!QGuiApplication::overrideCursor());
    data.enterResizing(edge);
    if (shape < 0) {
        // Nothing was pushed for an unknown edge, so exitResizing() is not called in this branch:
        // there is no cursor for it to take off.
        QVERIFY(!QGuiApplication::overrideCursor());
    } else {
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(int(QGuiApplication::overrideCursor()->shape()), shape);
        data.exitResizing();
    }
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestWorkspace::exitResizingPopsOneCursorWhateverEnterDid()
{
    CentralWidgetData data;
    // The stack, step by step: wait; wait and horizontal after "left"; the same after "nowhere",
    // which pushes nothing; wait after the first exit; empty after the second. exitResizing()
    // takes off the top cursor whoever set it, so a view has to call it once for each known edge
    // it entered.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    data.enterResizing(QStringLiteral("left"));
    data.enterResizing(QStringLiteral("nowhere"));
    data.exitResizing();
    // The one pop took the edge cursor; the earlier one is back.
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    data.exitResizing();
    QVERIFY(!QGuiApplication::overrideCursor());
}

// --- The header -----------------------------------------------------------------

void TestWorkspace::headerFontsFollowTheFontFactor_data()
{
    QTest::addColumn<float>("factor");
    QTest::addColumn<int>("namePixels");
    QTest::addColumn<int>("hintPixels");
    // The base sizes, 32 for the name and 11 for the hint. With factor 1.5 the name gets 48
    // pixels, and the hint's 16.5 is cut to 16, not rounded to 17.
    QTest::newRow("1") << 1.0f << 32 << 11;
    QTest::newRow("1.5") << 1.5f << 48 << 16;
}

void TestWorkspace::headerFontsFollowTheFontFactor()
{
    QFETCH(float, factor);
    QFETCH(int, namePixels);
    QFETCH(int, hintPixels);
    // The window was built with factor 1, so the open tab has to be told to measure again; setting
    // the factor is not enough for this check.
    StyleManager::setFontFactor(factor);
    CentralWidget *tab = currentTab();
    tab->updateFontSizes();
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->font().pixelSize(), namePixels);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->font().pixelSize(), hintPixels);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->font().family(), QStringLiteral("Helvetica Neue"));
    QVERIFY(CentralWidgetTestAccess::form(*tab).mainwindowTabName->font().bold());
    // The toolbar keeps its height whatever the window's.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowtoolbar->height(), 58);
}

void TestWorkspace::toggleButtonVisibility_data()
{
    QTest::addColumn<bool>("withListing");
    QTest::addColumn<QStringList>("shown");
    // Six buttons do not depend on the listing. Without one the three screener and augur buttons
    // are added, and with one only the full view, which needs a symbol to show.
    const QStringList always = {"chartingButton", "basicsButton", "level2Button", "chatButton", "newsButton",
                                "timeAndSalesButton"};
    QTest::newRow("no listing") << false << (always + QStringList{"scansButton", "customScannerButton", "augurButton"});
    QTest::newRow("listing") << true << (always + QStringList{"fullViewButton"});
}

void TestWorkspace::toggleButtonVisibility()
{
    QFETCH(bool, withListing);
    QFETCH(QStringList, shown);
    std::unique_ptr<CentralWidget> tab(newTab(withListing ? ListingId(m_market->listing(0).id) : ListingId(), true));
    // Holds "newsStreamButton" too, which is in neither row's list: it has to exist and stay
    // hidden in both cases.
    const QStringList all = {"scansButton", "customScannerButton", "fullViewButton", "chartingButton", "basicsButton",
                             "level2Button", "chatButton", "newsButton", "newsStreamButton", "timeAndSalesButton",
                             "augurButton"};
    for (const QString &name : all) {
        auto *button = tab->findChild<QToolButton *>(name);
        QVERIFY2(button, qPrintable(name));
        // isVisibleTo() tells whether the button would be seen if the tab were shown. This tab is
        // not shown, so isVisible() would be false for every button.
        QCOMPARE(button->isVisibleTo(tab.get()), shown.contains(name));
    }
}

void TestWorkspace::headerModeAtItsBounds()
{
    // The capital "ACTIVE" is on purpose: it shows below that the narrow header changes the name
    // to lower case as well as adding "_noText".
    qApp->setStyleSheet(QStringLiteral("#scansButton { image: url(a/scans_inactive.png); }"
                                       " #scansButton:checked { image: url(a/scans_ACTIVE.png); }"));
    CentralWidget *tab = currentTab();
    // Without a listing: scans, screener+, charting, basics, level II, chat,
    // news, time and sales, augur.
    const int spacing = CentralWidgetTestAccess::form(*tab).btnsContainer->layout()->spacing();
    // What the nine visible buttons need. Wide: eight of 80 and time and sales with 73, so 713.
    // Medium: seven of 50, screener+ with 80 and time and sales with 76, so 506. Ten spacings are
    // added to each; with a spacing of 5 the bounds would be 763 and 556.
    const int fullNeed = 80 * 8 + 73 + spacing * 10;
    const int compactNeed = 50 * 7 + 80 + 76 + spacing * 10;
    QWidget *buttons = CentralWidgetTestAccess::form(*tab).btnsContainer;
    const QScrollBar *bar = CentralWidgetTestAccess::form(*tab).scrollArea->horizontalScrollBar();
    int expectedHeight = 0;
    // Sets the width of the button container, which is what the sizing goes by, and then runs the
    // sizing by name. The window's own width does not matter here.
    const auto sizeAt = [&](int width) {
        buttons->resize(width, buttons->height());
        // As the sizing reads it; the narrow style sheet may change the bar.
        expectedHeight
            = CentralWidgetTestAccess::form(*tab).scrollArea->height() - (bar->isVisible() ? bar->height() : 0);
        QVERIFY(QMetaObject::invokeMethod(tab, "resizeHeaderButtons"));
    };

    // The wide bound belongs to the wide header: exactly fullNeed is still enough, and one pixel
    // less is medium.
    sizeAt(fullNeed);
    QCOMPARE(CentralWidgetTestAccess::headerMode(*tab), TabHeader::Mode::Wide);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).timeAndSalesButton->maximumWidth(), 73);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).chartingButton->minimumWidth(), 80);
    QCOMPARE(tab->styleSheet(), QString());

    sizeAt(fullNeed - 1);
    QCOMPARE(CentralWidgetTestAccess::headerMode(*tab), TabHeader::Mode::Medium);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).timeAndSalesButton->maximumWidth(), 76);
    // The full view button is hidden in a tab without a listing, but it is sized with the others,
    // so it has the right width as soon as it is shown.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).fullViewButton->maximumWidth(), 65);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).customScannerButton->maximumWidth(), 80);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).chartingButton->maximumWidth(), 50);

    // The lower bound belongs to the narrow header. Medium therefore covers compactNeed + 1 up to
    // fullNeed - 1, and one pixel less than here makes it narrow.
    sizeAt(compactNeed + 1);
    QCOMPARE(CentralWidgetTestAccess::headerMode(*tab), TabHeader::Mode::Medium);

    sizeAt(compactNeed);
    QCOMPARE(CentralWidgetTestAccess::headerMode(*tab), TabHeader::Mode::Narrow);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).chartingButton->maximumWidth(), 40);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).chatButton->maximumWidth(), 40);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).fullViewButton->maximumWidth(), 40);
    // Both rules are rewritten, with "_noText" put before ".png". The tab holds this text itself;
    // the application's style sheet stays as it was.
    QCOMPARE(tab->styleSheet(), QStringLiteral("#scansButton { image: url(a/scans_inactive_noText.png); }"
                                               " #scansButton:checked { image: url(a/scans_active_noText.png); }"));
    // Every sized button has the scroll area's height, less its scroll bar.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).chartingButton->maximumHeight(), expectedHeight);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).augurButton->minimumHeight(), expectedHeight);

    // Growing again has to undo the narrow header completely: the tab's own style sheet is
    // emptied, so the application's images with text are back.
    sizeAt(fullNeed + 50);
    QCOMPARE(CentralWidgetTestAccess::headerMode(*tab), TabHeader::Mode::Wide);
    QCOMPARE(tab->styleSheet(), QString());
}

void TestWorkspace::collapseStripFoldsTheToolbar()
{
    CentralWidget *tab = currentTab();
    QCOMPARE(
        CentralWidgetTestAccess::headerGrid(*tab)->indexOf(CentralWidgetTestAccess::form(*tab).mainwindowtoolbar), 0);
    // indexOf() gives -1 for a widget that is not in the layout. The strip exists from the start
    // and is only put into the grid or taken out of it.
    QVERIFY(CentralWidgetTestAccess::headerGrid(*tab)->indexOf(CentralWidgetTestAccess::collapseWidget(*tab)) < 0);
    tab->setTabCollapsedWidget(true);
    QVERIFY(CentralWidgetTestAccess::headerGrid(*tab)->indexOf(CentralWidgetTestAccess::collapseWidget(*tab)) >= 0);
    auto *collapse = CentralWidgetTestAccess::collapseWidget(*tab)->findChild<QToolButton *>();
    QVERIFY(collapse);
    QCOMPARE(collapse->text(), QStringLiteral("collapse"));
    QVERIFY(!collapse->icon().isNull());
    // The same button folds and unfolds, so the second click has to bring the toolbar back. The
    // strip stays in the grid meanwhile, or there would be nothing left to click.
    collapse->click();
    QVERIFY(!CentralWidgetTestAccess::form(*tab).mainwindowtoolbar->isVisibleTo(tab));
    collapse->click();
    QVERIFY(CentralWidgetTestAccess::form(*tab).mainwindowtoolbar->isVisibleTo(tab));
    tab->setTabCollapsedWidget(false);
    QVERIFY(CentralWidgetTestAccess::headerGrid(*tab)->indexOf(CentralWidgetTestAccess::collapseWidget(*tab)) < 0);
}

// --- The window's tab bar ----------------------------------------------------

void TestWorkspace::idsAreTheSmallestFree()
{
    m_window->addNewTab();
    m_window->addNewTab();
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).keys(), QList<quint64>({ 1, 2, 3 }));
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
    // Close tab 2 (index 1).
    auto *second = qobject_cast<CentralWidget *>(tabs->widget(1));
    QCOMPARE(second->getId(), 2);
    // Closing the page at index 1 frees id 2, and the next new tab gets it rather than 4. The bar
    // then holds the ids 1, 3 and 2: an id says nothing about the position.
    m_window->closeTab(1);
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).keys(), QList<quint64>({ 1, 3 }));
    m_window->addNewTab();
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).keys(), QList<quint64>({ 1, 2, 3 }));
    QCOMPARE(currentTab()->getId(), 2);
    // New tabs go before the add-tab tab and are selected.
    QCOMPARE(tabs->currentIndex(), tabs->count() - 2);
    QCOMPARE(tabs->widget(tabs->count() - 1)->objectName(), QStringLiteral("addTab"));
}

void TestWorkspace::addTabStaysLast()
{
    m_window->addNewTab();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
    QCOMPARE(tabs->count(), 3);
    // Index 2 is the add-tab page, behind the two real tabs. Dragging it to the front has to be
    // undone by the window at once.
    tabs->tabBar()->moveTab(2, 0);
    QCOMPARE(tabs->widget(2)->objectName(), QStringLiteral("addTab"));
    // Other moves stand.
    QWidget *first = tabs->widget(0);
    tabs->tabBar()->moveTab(0, 1);
    QCOMPARE(tabs->widget(1), first);
    QCOMPARE(tabs->widget(2)->objectName(), QStringLiteral("addTab"));
}

void TestWorkspace::setTabTextCutsLongTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("9") << "ABCDEFGHI" << "ABCDEFGHI";
    // Up to nine characters fit. From ten on, the first six are kept and three dots follow, which
    // makes nine again.
    QTest::newRow("10") << "ABCDEFGHIJ" << "ABCDEF...";
    QTest::newRow("empty") << "" << "";
}

void TestWorkspace::setTabTextCutsLongTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // Works on the selected tab; the same text has to come back from the window and from the tab
    // widget itself.
    m_window->setTabText(text);
    QCOMPARE(m_window->getTabText(), shown);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(
                 ApplicationWindowTestAccess::tabWidget(*m_window)->currentIndex()),
        shown);
}

void TestWorkspace::retitleRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("retitled");
    QTest::newRow("new tab") << "New Tab" << true;
    QTest::newRow("custom name") << "My scans" << true;
    // A tab with this title keeps it, in small or in capital letters, while a name of the user's
    // own is replaced like any other.
    QTest::newRow("augur") << "augur" << false;
    QTest::newRow("AUGUR") << "AUGUR" << false;
    // A placeholder: the test puts the symbol of listing 3 in its place.
    QTest::newRow("a symbol") << "SYMBOL" << true;
}

void TestWorkspace::retitleRules()
{
    QFETCH(QString, stored);
    QFETCH(bool, retitled);
    if (stored == QLatin1String("SYMBOL"))
        stored = m_market->listing(3).symbol;
    CentralWidget *tab = currentTab();
    // The title is kept twice, in the tab and as the text on the bar, and both are set here so
    // that both can be seen to change or to stay.
    tab->changeCentralWidgetTitle(stored);
    m_window->setTabText(stored);
    // Through the tab's title signal, as the window wires it.
    tab->changeWindowName(QStringLiteral("Renamed"), true);
    QCOMPARE(tab->getTabTitle(), retitled ? QStringLiteral("Renamed") : stored);
    QCOMPARE(m_window->getTabText(), retitled ? QStringLiteral("Renamed") : stored.left(9));
}

void TestWorkspace::closeButtonClosesItsOwnTab()
{
    m_window->addNewTab();
    m_window->addNewTab();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
    // Tab 3 is selected and tab 2 gets closed, so a close button that acted on the selected tab
    // would be found out: the ids left would be 1 and 2.
    tabs->setCurrentIndex(2);
    QCoreApplication::processEvents();
    auto *middle = qobject_cast<CentralWidget *>(tabs->widget(1));
    QCOMPARE(middle->getId(), 2);
    auto *close = middle->getTabWidget()->findChild<QPushButton *>();
    QVERIFY(close);
    close->click();
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).keys(), QList<quint64>({ 1, 3 }));
    // Two tabs and the add-tab page.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(qobject_cast<CentralWidget *>(tabs->widget(0))->getId(), 1);
    QCOMPARE(qobject_cast<CentralWidget *>(tabs->widget(1))->getId(), 3);
    // The current tab was not the closed one and stays.
    QCOMPARE(currentTab()->getId(), 3);
}

void TestWorkspace::undockThenDock()
{
    m_window->addNewTab();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
    CentralWidget *tab = currentTab();
    QCOMPARE(tab->getId(), 2);
    m_window->setTabText(QStringLiteral("ABCDEFGH"));
    QCOMPARE(m_window->getTabText(), QStringLiteral("ABCDEFGH"));
    // The button sits on the bar and goes with the page. The QPointer shows below that it is
    // deleted and not left behind when the tab leaves.
    QPointer<QWidget> oldButton = tab->getTabWidget();

    // Undocking takes the tab out of the tab widget and makes it a window without a parent, with
    // the bar's text as its title. The window still lists it under its id, so the id is not given
    // to another tab in the meantime.
    CentralWidgetTestAccess::form(*tab).mainwindowUndock->click();
    QCoreApplication::processEvents();
    QVERIFY(tab->tabDetached());
    QVERIFY(!tab->parentWidget());
    QVERIFY(tab->isWindow());
    QCOMPARE(tab->windowTitle(), QStringLiteral("ABCDEFGH"));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->indexOf(tab), -1);
    QCOMPARE(currentTab()->getId(), 1);
    // Still a tab of the window.
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).value(2), tab);
    QVERIFY(!CentralWidgetTestAccess::form(*tab).mainwindowUndock->isVisibleTo(tab));
    QVERIFY(CentralWidgetTestAccess::form(*tab).mainwindowDock->isVisibleTo(tab));
    QVERIFY(CentralWidgetTestAccess::headerGrid(*tab)->indexOf(CentralWidgetTestAccess::collapseWidget(*tab)) >= 0);
    // The old button is deleted later, not during the click; once it is gone getTabWidget() must
    // give null rather than a dead pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldButton);
    QVERIFY(!tab->getTabWidget());

    // Docking reverses each step: the page is back before the add-tab page and selected, with a
    // new button, and the collapse strip is out of the grid.
    CentralWidgetTestAccess::form(*tab).mainwindowDock->click();
    QVERIFY(!tab->tabDetached());
    QCOMPARE(tabs->count(), 3);
    const int index = tabs->indexOf(tab);
    QCOMPARE(index, 1);
    QCOMPARE(tabs->currentIndex(), 1);
    // Docking cuts earlier than setTabText(): the eight characters that fitted on the bar before
    // come back as the first five and three dots.
    QCOMPARE(tabs->tabText(index), QStringLiteral("ABCDE..."));
    QVERIFY(tab->getTabWidget());
    QCOMPARE(tabs->tabBar()->tabButton(index, QTabBar::RightSide), tab->getTabWidget());
    QVERIFY(CentralWidgetTestAccess::form(*tab).mainwindowUndock->isVisibleTo(tab));
    QVERIFY(!CentralWidgetTestAccess::form(*tab).mainwindowDock->isVisibleTo(tab));
    QVERIFY(CentralWidgetTestAccess::headerGrid(*tab)->indexOf(CentralWidgetTestAccess::collapseWidget(*tab)) < 0);
    // An undocked tab deletes itself when closed. Back on the bar the flag has to be off, as the
    // window decides there when the tab goes.
    QVERIFY(!tab->testAttribute(Qt::WA_DeleteOnClose));
}

void TestWorkspace::closingTheUndockedWindowReportsItsIdOnce()
{
    m_window->addNewTab();
    // A QPointer, because closing the undocked window deletes the tab. The spy may still be read
    // after that: it keeps its own record.
    QPointer<CentralWidget> tab = currentTab();
    QCOMPARE(tab->getId(), 2);
    tab->undock();
    QSignalSpy detached(tab.data(), &CentralWidget::detachedWidgetClose);
    QVERIFY(tab->close());
    // The close only schedules the deletion, so it is carried out here. The count below then
    // covers both the closing and the destructor, and just one of them may report the id.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!tab);
    QCOMPARE(detached.count(), 1);
    QCOMPARE(detached.at(0).at(0).value<qulonglong>(), qulonglong(2));
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).keys(), QList<quint64>({ 1 }));
}

void TestWorkspace::dockedCloseReportsNothing()
{
    m_window->addNewTab();
    QPointer<CentralWidget> tab = currentTab();
    QSignalSpy detached(tab.data(), &CentralWidget::detachedWidgetClose);
    QSignalSpy closing(tab.data(), &CentralWidget::tabClose);
    // A docked tab is deleted inside this call: the pointer is null on the next line, with no
    // deferred deletions carried out first.
    m_window->closeTab(ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(tab));
    QVERIFY(!tab);
    QCOMPARE(detached.count(), 0);
    // The window is the one closing the tab here, so the tab must not ask for it by signal as
    // well; the id is gone from the window's list all the same.
    QCOMPARE(closing.count(), 0);
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).keys(), QList<quint64>({ 1 }));
}

// --- The MDI area ----------------------------------------------------------------

void TestWorkspace::offscreenTabShowsItsHeader()
{
    CentralWidget *tab = currentTab();
    QCoreApplication::processEvents();
    // Draws the toolbar into an image, which works without a screen. The image is kept for a look
    // by eye and checked for not being blank.
    const QImage header = CentralWidgetTestAccess::form(*tab).mainwindowtoolbar->grab().toImage();
    ViewTest::keepShot(header, QStringLiteral("workspace-header.png"));
    QVERIFY(ViewTest::isNotBlank(header.convertToFormat(QImage::Format_RGB32)));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("New Tab"));
    QVERIFY(CentralWidgetTestAccess::form(*tab).mainwindowTabName->isVisible());
    QVERIFY(CentralWidgetTestAccess::form(*tab).mainwindowTabName->width() > 0);
    for (QToolButton *button : { CentralWidgetTestAccess::form(*tab).scansButton,
             CentralWidgetTestAccess::form(*tab).chartingButton, CentralWidgetTestAccess::form(*tab).mainwindowUndock,
             CentralWidgetTestAccess::form(*tab).mainwindowLinkButton }) {
        // This tab is on the selected page of a shown window, so isVisible() can be used. The
        // width is checked as well, because a visible button may still have no room.
        QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
        QVERIFY(button->width() > 0);
    }
    ViewTest::keepShot(m_window->grab().toImage(), QStringLiteral("workspace-window.png"));
}

void TestWorkspace::subWindowMovesResizesAndCloses()
{
    CentralWidget *tab = currentTab();
    // The mouse events go to the widget that hosts the QML scene, as they do for a user, and it
    // passes them to the item under the pointer. mapToScene() gives positions in that widget.
    auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    QVERIFY(view);
    QPointer<QObject> frameObject = addView(tab, QStringLiteral("news"), fixture(QStringLiteral("PlainView.qml")),
                                            40, 30, 150, 100);
    auto *frame = qobject_cast<QQuickItem *>(frameObject.data());
    QVERIFY(frame);
    QCOMPARE(frame->objectName(), QStringLiteral("news"));
    QCOMPARE(frame->x(), 40.0);
    QCOMPARE(frame->y(), 30.0);
    QVERIFY(frame->width() >= 150);
    QCoreApplication::processEvents();

    QSignalSpy changed(tab, &CentralWidget::serializePropertyChanged);
    // Move by the title bar.
    const QPoint title = frame->mapToScene(QPointF(30, 8)).toPoint();
    // From (40, 30) by (100, 60) to (140, 90). The frame has to follow the pointer exactly, and
    // the geometry store has to hold the new place, as it is what gets saved.
    drag(view, title, title + QPoint(100, 60));
    QCOMPARE(frame->x(), 140.0);
    QCOMPARE(frame->y(), 90.0);
    QCOMPARE(CentralWidgetTestAccess::widgetData(*tab)->getX(QStringLiteral("news")), 140.f);
    QVERIFY(changed.count() >= 1);

    // Resize by the bottom-right corner; the cursor is back afterwards.
    const qreal width = frame->width();
    // The size before the drag is kept, as the frame may have opened larger than its minimum of
    // 150 by 100.
    const qreal height = frame->height();
    const QPoint corner = frame->mapToScene(QPointF(width - 2, height - 2)).toPoint();
    // Grabbed two pixels inside the corner, which is within the resize edge. Both sides grow by
    // the distance dragged, and the override cursor set on entering the edge is taken off again.
    drag(view, corner, corner + QPoint(50, 40));
    QCOMPARE(frame->width(), width + 50);
    QCOMPARE(frame->height(), height + 40);
    QVERIFY(!QGuiApplication::overrideCursor());
    // Never below the minimum.
    const QPoint corner2 = frame->mapToScene(QPointF(frame->width() - 2, frame->height() - 2)).toPoint();
    // The corner is worked out anew, as the last drag moved it. Pulling it 500 pixels back would
    // turn the frame inside out; it stops at 150 by 100, and the store gets that size, not the one
    // asked for.
    drag(view, corner2, corner2 - QPoint(500, 500));
    QCOMPARE(frame->width(), 150.0);
    QCOMPARE(frame->height(), 100.0);
    QCOMPARE(CentralWidgetTestAccess::widgetData(*tab)->getWidth(QStringLiteral("news")), 150.f);

    // Close from the title bar's button.
    QSignalSpy closed(CentralWidgetTestAccess::widgetData(*tab), &CentralWidgetData::widgetClosed);
    // Ten pixels in from the right and the top is on the close button. It is measured after the
    // resizes, because the button moves with the right edge.
    const QPoint close = frame->mapToScene(QPointF(frame->width() - 10, 10)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, close);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).value<QVariant>().toString(), QStringLiteral("news"));
    // The close is announced at once but the frame is deleted later, so this waits for it. `frame`
    // points to the same item and must not be used from here on.
    QTRY_VERIFY(!frameObject);
}

void TestWorkspace::brokenViewGetsNoFrame()
{
    CentralWidget *tab = currentTab();
    MessageCapture capture;
    // The warning is wanted here, so it is announced before the view is loaded. The text is a
    // pattern, which is why the dot is escaped.
    QmlWarningCheck::expect(QStringLiteral("BrokenView\\.qml for \"basics\" did not load"));
    QObject *frame = addView(tab, QStringLiteral("basics"), fixture(QStringLiteral("BrokenView.qml")));
    QVERIFY(!frame);
    // No half-built frame may stay in the area under this name, where a later look-up for "basics"
    // would find it. The reason has to be in the log, with the file's name.
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("basics")));
    QVERIFY(!capture.messages().filter(QStringLiteral("BrokenView.qml")).isEmpty());
}

QTEST_MAIN(TestWorkspace)
#include "tst_workspace.moc"
