// The main window's first stage: the frame, its geometry, the connection
// indicator and the footer, the user menu's update entries, and the three
// ways it ends a run (logout, a lost connection, the day change). Runs with
// local time in Los Angeles, three hours behind New York.
#include <alertboxmodel.h>
#include <alertbubblecontroller.h>
#include <alertcontroller.h>
#include <applicationwindow.h>
#include <boundednetworkaccessfactory.h>
#include <calendaritem.h>
#include <calendarlistmodel.h>
#include <calendarwidget.h>
#include <chatclient.h>
#include <leftpanelcalendarcontroller.h>
#include <newscontroller.h>
#include <secondaryfilterdata.h>
#include <chartextension.h>
#include <charttoolmanager.h>
#include <chartcontroller.h>
#include <chartwidget.h>
#include <quotechartcontrol.h>
#include <leftpanelcontroller.h>
#include <listingdatastore.h>
#include <livedatamodel.h>
#include <haltssrmodel.h>
#include <level2displaywidget.h>
#include <livedatasortfilterproxymodel.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <tcpsocket.h>
#include <twittersourcemodel.h>
#include <timezone.h>
#include <uiconstants.h>
#include <utilities.h>
#include <watchlistcontroller.h>
#include <watchlistsmodel.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTranslator>
#include <QtMath>
#include <QtTest>

#include "../common/viewtesttools.h"
#include "../common/localzone.h"
#include <QDeadlineTimer>
#include "../core/fixedclock.h"
#include "usermenu.h"
#include "../common/qmlwarningcheck.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {
// Every message of the code under test, while a capture is installed, from
// whichever thread logs it (the data layer's threads log too): kept, with
// the handler it hands each on to, under the capture's lock.
QMutex &captureLock()
{
    static QMutex lock;
    return lock;
}
// Shared by the threads that log and the test's own thread. captureMessage() and buildWindow()
// touch this list and previousHandler() with captureLock() held; code added here has to do the
// same.
QStringList &capturedMessages()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The handler is copied under the lock but called after the lock is released, so a slow
    // handler does not hold up the other threads that want to record a line. It is null when no
    // handler was known, and then the message is just kept.
    QtMessageHandler previous = nullptr;
    {
        const QMutexLocker locker(&captureLock());
        capturedMessages().append(message);
        previous = previousHandler();
    }
    if (previous)
        previous(type, context, message);
}

class RecordingPresenter : public MessagePresenter
{
public:
    // Each entry is "title|text" in one string, so a test can pick out the boxes of one title with
    // a filter on "title|" and compare title and text in a single step.
    QStringList boxes;
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    }
};
}

// QtTest runs initTestCase() once, then init() and cleanup() around each test function, and around
// each row of a data-driven one. init() hands the test a window already built, loaded and shown on
// the real clock. A test that needs another time calls rebuild(), which replaces the window and
// data layer, so widget pointers taken earlier are dead afterwards. Time then moves by assigning
// FixedClock::s_now, with no further rebuild.
class TestApplicationWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartOpensOneTabBeforeTheAddTabTab();
    void geometryFollowsTheScreen_data();
    void geometryFollowsTheScreen();
    void windowTakesTheGeometryOfItsScreen();
    void connectionIndicator_data();
    void connectionIndicator();
    void connectedWindowShowsItsIndicatorInColour();
    void marketStatusFollowsTheNewYorkDate_data();
    void marketStatusFollowsTheNewYorkDate();
    void footerBarKnowsLocalMinusNewYork();
    void footerLabelsFollowTheDateFormat_data();
    void footerLabelsFollowTheDateFormat();
    void footerDateTurnsAtLocalMidnight_data();
    void footerDateTurnsAtLocalMidnight();
    void narrowWindowKeepsItsWidthAsTheSecondsTurn();
    void narrowWindowKeepsItsWidthThroughTheSessions_data();
    void narrowWindowKeepsItsWidthThroughTheSessions();
    void footerIsAsWideWhateverTheDayOfTheStart_data();
    void footerIsAsWideWhateverTheDayOfTheStart();
    void userNameUsesItsStyle();
    void registersTheViewTypes();
    void updateEntriesSwap_data();
    void updateEntriesSwap();
    void userMenuEntriesReachTheController_data();
    void userMenuEntriesReachTheController();
    void connectionProblemShowsItsBoxOnceAndLogsOut();
    void dayChangeFromTheFooterRemovesThePreviousDayFileAndLogsOut();
    void closeEmitsCloseNewsBoxesBeforeAppClosing();
    void tradingDayBeginsAtFourInNewYork_data();
    void tradingDayBeginsAtFourInNewYork();
    void dayChangeComesOncePerNewYorkDay_data();
    void dayChangeComesOncePerNewYorkDay();
    void leftPanelShowsTheHaltsMonitor();

    void presenceTable();
    void calendarRecordsAreLoadedWithTheWindow();
    void leftPanelAddMenuAddsTheCalendar();
    void framePropertiesAreSetBeforeTheViewsLoad();
    void componentsAfterTheSecondStage();
    void firstStartFillsThePanelThenSignals();
    void leftPanelViewShowsOneSectionPerRow();
    void leftPanelAddMenuAddsTheSocialFeed();
    void leftPanelRowsMarkWatchlistsShown();
    void userListTitledLikeATopListHasItsOwnSection();
    void aClosedTopListComesBackFromTheAddMenu();
    void swappedSectionsKeepTheirOwnFoldAndHeight();
    void panelSectionShowsOneGripThatSizesIt_data();
    void panelSectionShowsOneGripThatSizesIt();
    void leftPanelKeysReachTheWindow();
    void leftPanelMakesRenamesAndDeletesAlertBoxes();
    void firingAlertOpensItsBoxInThePanel();
    void firedBoxInSightLeavesThePanelAtItsTop();
    void editProfileIsCentredAndCloseHidesIt();
    void editProfileFromTheUserMenu();
    void editProfileKeepsWithinASmallWindow();
    void settingsHighlightFollowsTheUserMenu();
    void gettersHandOutTheWindowsObjects();

    // The window's form.
    void formNamesClassesAndTexts_data();
    void formNamesClassesAndTexts();
    void formKeepsItsPagesOutOfTheBar();
    void formTextsGoThroughTheTranslator();

private:
    // A new window (and data layer), built at the fixed clock's instant.
    void rebuild(const QDateTime &localNow);
    QAction *menuAction(const QString &text) const;
    // A missing widget gives a warning with its name and a null pointer instead of a failed test,
    // because a helper that returns a value cannot use QVERIFY. Callers check the pointer before
    // they use it, or the test crashes right after the warning.
    template<class T>
    T *child(const QString &name) const
    {
        T *found = m_window->findChild<T *>(name);
        if (!found)
            qWarning("no child %s", qPrintable(name));
        return found;
    }
    QStringList stateFiles() const;
    // A window built and loaded with the messages of both stages captured.
    void buildWindow();
    QQuickItem *leftRoot() const;
    QQuickItem *profileRoot() const;
    // The panel's section at that row, and the view in its body.
    QObject *section(int index) const;
    QObject *sectionBody(int index) const;
    // The rows whose sections show that list.
    QList<int> sectionRowsOf(const QObject *list) const;
    // The panel's own header bar and height grip of the section at a row.
    QQuickItem *sectionPart(int index, const QString &name) const;
    // A press, moves of a few pixels at a time and a release, as a hand
    // drags in the left panel's view.
    void dragInPanel(const QPoint &from, const QPoint &to);

    // Not owned: the presenter belongs to MessagePresenter from initTestCase() on. One recorder
    // serves the whole run, which is why init() empties its list for each test.
    RecordingPresenter *m_presenter = nullptr;
    // The messages logged while the window was constructed and while loadApp() ran, and none from
    // later. The tests search it for failed connections, QML reference errors and components that
    // did not load.
    QStringList m_buildMessages;
    // The order of these three members matters. Members are destroyed in reverse, so the window
    // goes before the data layer and the engine whose raw pointers it was given; cleanup() keeps
    // to the same order by hand.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestApplicationWindow::initTestCase()
{
    QmlWarningCheck::install();
    // The window's "Resources/" paths are relative to the bundle's MacOS folder.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    // As start-up does before any view.
    StyleManager::init();
    // As the presenter is moved into MessagePresenter, its address has to be read before the move;
    // afterwards the unique_ptr is null.
    auto presenter = std::make_unique<RecordingPresenter>();
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));
}

void TestApplicationWindow::init()
{
    m_presenter->boxes.clear();
    buildWindow();
}

// Makes a fresh engine, data layer and window, runs both loading stages under the message capture,
// and then shows the window. The old window must be gone before this is called, since the first
// two assignments destroy the engine and data layer it points to. State files, clock and settings
// are left as they are, so a test can prepare them first.
void TestApplicationWindow::buildWindow()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    {
        // A message from another thread waits until the handler it goes on
        // to is known.
        const QMutexLocker locker(&captureLock());
        capturedMessages().clear();
        // Installing the handler and storing the one it replaces happen under one lock. The list
        // was emptied under it too, so lines of an earlier window cannot mix with those of this
        // one.
        previousHandler() = qInstallMessageHandler(captureMessage);
    }
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    {
        const QMutexLocker locker(&captureLock());
        qInstallMessageHandler(previousHandler());
        // Copied after the old handler is back, still under the lock. previousHandler() keeps its
        // value, so a message that is already inside captureMessage() at this moment still finds
        // the handler to go on to.
        m_buildMessages = capturedMessages();
    }
    // Shown only after the capture has ended. The tests that ask a child for isVisible() depend on
    // this, as a child of a hidden window reports false whatever its own state.
    m_window->show();
}

// Null when the view is missing or its QML file did not load, since a QQuickWidget has no root
// object then.
QQuickItem *TestApplicationWindow::leftRoot() const
{
    auto *view = m_window->getLeftSideWidget();
    return view ? view->rootObject() : nullptr;
}

// Calls the QML function sectionAt of the panel's root. Functions written in QML take and return
// QVariant when called by name, which is why the int travels as one. The variant stays empty if
// the call gives nothing, and the result is then null; the search loop in
// panelSectionShowsOneGripThatSizesIt() uses that null as its end.
QObject *TestApplicationWindow::section(int index) const
{
    QVariant item;
    QMetaObject::invokeMethod(leftRoot(), "sectionAt", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, index));
    return item.value<QObject *>();
}

// The body may not be there yet when its section already is, so a test that has just added a row
// waits for it with QTRY_VERIFY before using it.
QObject *TestApplicationWindow::sectionBody(int index) const
{
    QObject *item = section(index);
    return item ? item->property("body").value<QObject *>() : nullptr;
}

// Compares the list object behind each body, not the title, because a user list may carry a top
// list's title. With two sections named "Top % Gainers" each list still finds just its own row. A
// section without a body is passed over, so the answer can grow while the panel loads.
QList<int> TestApplicationWindow::sectionRowsOf(const QObject *list) const
{
    QList<int> rows;
    for (int i = 0; i < m_window->getLeftPanelController()->rowCount(); ++i) {
        QObject *body = sectionBody(i);
        if (body && body->property("listModel").value<QObject *>() == list)
            rows << i;
    }
    return rows;
}

// Looks at the section's direct children and no deeper, so an item of the same name inside the
// section's body is not mistaken for the panel's own part.
QQuickItem *TestApplicationWindow::sectionPart(int index, const QString &name) const
{
    auto *item = qobject_cast<QQuickItem *>(section(index));
    if (!item)
        return nullptr;
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            return child;
    }
    return nullptr;
}

// Sends the drag straight to the view as a press, a run of moves and a release. The longer axis
// decides the number of moves, one per four pixels and at least one: a drag of 60 pixels down
// takes 60 / 4 = 15 moves, and one of 2 pixels still takes 1.
void TestApplicationWindow::dragInPanel(const QPoint &from, const QPoint &to)
{
    QQuickWidget *view = m_window->getLeftSideWidget();
    // Qt tells the button that caused an event from the buttons held during it. A move therefore
    // carries NoButton as its cause with the left button held, and the release names the left
    // button with none held any more.
    const auto send = [view](QEvent::Type type, const QPoint &at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // Each point is worked out from the start, multiplied before it is divided, so rounding does
    // not add up along the way and the last move lands exactly on the target: with step equal to
    // steps the offset is the whole way.
    const QPoint way = to - from;
    const int steps = qMax(1, qMax(qAbs(way.x()), qAbs(way.y())) / 4);
    for (int step = 1; step <= steps; ++step)
        send(QEvent::MouseMove, from + way * step / steps, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
}

QQuickItem *TestApplicationWindow::profileRoot() const
{
    auto *view = m_window->findChild<QQuickWidget *>(QStringLiteral("profileWidget"));
    return view ? view->rootObject() : nullptr;
}

// The window goes first because it was built on the data layer and the engine. The files, the
// clock and the date format are put back after that, when no window is left to write or read them,
// so the next test does not depend on which one ran before it.
void TestApplicationWindow::cleanup()
{
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
    // Alert boxes made by one case are not the next one's.
    QFile::remove(AlertController::filePath());
    // A null clock takes the test clock away, and init() follows so that the time zone set-up is
    // done again with the real time. rebuild() uses the same order, clock first.
    TimeZone::setClock(nullptr);
    TimeZone::init();
    // Several tests store a date format in the main settings. Removing the key gives the next test
    // the "no choice" state again.
    Settings(Utilities::getMainSettingsFilePath()).remove(DAY_TIME_FORMAT_KEY);
    // Every case starts as a first start: the saved tabs of one are not the
    // next one's.
    for (const QString &file : stateFiles())
        QFile::remove(Utilities::getSaveLocation() + QLatin1Char('/') + file);
}

// Builds a first-start window at the given local time. The old window is destroyed before the
// state files are removed, so what it may have saved is removed as well. The clock is set next,
// the time zone set-up repeated, and only then is the window built, because it reads the time
// while it is made. Settings are not touched: a format stored before the call holds for the new
// window.
void TestApplicationWindow::rebuild(const QDateTime &localNow)
{
    m_window.reset();
    m_provider.reset();
    for (const QString &file : stateFiles())
        QFile::remove(Utilities::getSaveLocation() + QLatin1Char('/') + file);
    FixedClock::s_now = localNow;
    TimeZone::setClock(FixedClock::testClock);
    TimeZone::init();
    buildWindow();
}

QAction *TestApplicationWindow::menuAction(const QString &text) const
{
    return userMenuAction(m_window.get(), text);
}

// Gives bare file names, so callers put the save location in front. Names with one of the three
// endings below are kept off the list and therefore survive cleanup() and rebuild(): "x.xml" is
// listed, while "x_alerts.xml" is not.
QStringList TestApplicationWindow::stateFiles() const
{
    // The watchlists, the news scans and the alerts keep files of their own beside it.
    QStringList files = QDir(Utilities::getSaveLocation()).entryList({QStringLiteral("*.xml")}, QDir::Files);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QString &name) {
                                   return name.endsWith(QLatin1String("_watchlists.xml"))
                                       || name.endsWith(QLatin1String("_newsscans.xml"))
                                       || name.endsWith(QLatin1String("_alerts.xml"));
                               }),
                files.end());
    return files;
}

void TestApplicationWindow::firstStartOpensOneTabBeforeTheAddTabTab()
{
    // The tab bar holds two tabs: the opened page and, behind it, a disabled one that just carries
    // the button for adding tabs. That is why the tab widget counts 2 while the window counts 1.
    auto *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("rightSideTabWidget"));
    QVERIFY(tabs);
    // Without a state file the second stage opens one "New Tab".
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("New Tab"));
    QVERIFY(tabs->isTabEnabled(0));
    QVERIFY(!tabs->isTabEnabled(1));
    // The button sits on the add tab's own tab, on its right side. A missing button would crash
    // here, not fail.
    QCOMPARE(tabs->tabBar()->tabButton(1, QTabBar::RightSide)->objectName(), QStringLiteral("addTabButton"));
    QCOMPARE(m_window->getCentragWidgetsCount(), 1);
    // The menu entries the first stage offers, with the release shown last.
    QVERIFY(menuAction(QStringLiteral("Logout")));
    QVERIFY(menuAction(QStringLiteral("Reset")));
    // The release set at configure time; 2.1.5588 unless a build names another.
    QAction *version = menuAction(QStringLiteral("Version: " QUORVANE_VERSION));
    QVERIFY(version);
    QVERIFY(!version->isEnabled());
}

// The form's size stands when the screen is at least 1720 wide and at least 845 high, and the rows
// step over both limits by one pixel. Otherwise the window starts at (15, 15), 30 narrower and 80
// lower than the screen: 1440 x 900 gives 1440 - 30 = 1410 by 900 - 80 = 820.
void TestApplicationWindow::geometryFollowsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("geometry"); // empty: the form's 1043 x 845 stands
    QTest::newRow("1440 x 900") << QSize(1440, 900) << QRect(15, 15, 1410, 820);
    QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QRect();
    QTest::newRow("1720 x 845") << QSize(1720, 845) << QRect();
    QTest::newRow("1720 x 844") << QSize(1720, 844) << QRect(15, 15, 1690, 764);
    QTest::newRow("1719 x 1200") << QSize(1719, 1200) << QRect(15, 15, 1689, 1120);
}

// The rule is a static function of the size alone, so screens the test machine does not have can
// be tried without a window.
void TestApplicationWindow::geometryFollowsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, geometry);
    QCOMPARE(ApplicationWindow::initialGeometry(screen), geometry);
}

void TestApplicationWindow::windowTakesTheGeometryOfItsScreen()
{
    // The offscreen screen is smaller than 1720 x 844: the reduced geometry,
    // whose width the frame's minimum widths may still raise.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QRect expected = ApplicationWindow::initialGeometry(screen);
    // Guards the checks that follow: on a screen large enough for the form's own size the expected
    // rectangle would be empty, and they would be comparing with the wrong rule.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(m_window->geometry().topLeft(), QPoint(15, 15));
    QCOMPARE(m_window->height(), screen.height() - 80);
    // Layout minimums win over the rule in width. For a screen 800 wide the rule gives 770, and a
    // footer that needs more than that makes the window as wide as the footer needs.
    QCOMPARE(m_window->width(), qMax(screen.width() - 30, m_window->minimumSizeHint().width()));
}

// Either missing part turns the indicator to its warning look with the same text; the tool tip
// alone tells them apart. With both missing the holiday tip is the one shown. The style strings
// are compared character by character, blanks included.
void TestApplicationWindow::connectionIndicator_data()
{
    QTest::addColumn<bool>("servers");
    QTest::addColumn<bool>("holidays");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    const QString ok = QStringLiteral("#labelConnectedImage{ background-image: url(Resources/Icons/ok_icon.png); background-repeat:none; }");
    const QString warning = QStringLiteral("#labelConnectedImage{ background-image: url(Resources/Icons/warning_icon.png); background-repeat:none; }");
    const QString green = QStringLiteral("#labelConnectedText{ color: rgb(88, 185, 87);  font: bold 12px; }");
    const QString yellow = QStringLiteral("#labelConnectedText{ color: rgb(221, 202, 90);  font: bold 12px; }");
    const QString holidayTip = QStringLiteral("Holiday calendar couldn't be pulled from server. Restart to try to reconnect.");
    const QString serverTip = QStringLiteral("Not all servers could be reached. Some of the listings might be missing. "
                                             "Restart to try to reconnect.");
    QTest::newRow("all there") << true << true << ok << green << "CONNECTED" << QString();
    QTest::newRow("no holidays") << true << false << warning << yellow << "LIMITED CONNECTIVITY" << holidayTip;
    QTest::newRow("a server missing") << false << true << warning << yellow << "LIMITED CONNECTIVITY" << serverTip;
    QTest::newRow("both missing") << false << false << warning << yellow << "LIMITED CONNECTIVITY" << holidayTip;
}

// QTEST compares with the named column of the current row, so the expected values need no QFETCH
// of their own.
void TestApplicationWindow::connectionIndicator()
{
    QFETCH(bool, servers);
    QFETCH(bool, holidays);
    const ApplicationWindow::ConnectionIndicator indicator = ApplicationWindow::connectionIndicator(servers, holidays);
    QTEST(indicator.imageStyle, "image");
    QTEST(indicator.textStyle, "colour");
    QTEST(indicator.text, "text");
    QTEST(indicator.toolTip, "toolTip");
}

// A style sheet reaches a widget's palette when the widget is polished. Without ensurePolished()
// the colour read back could still be the one from before the style sheet.
void TestApplicationWindow::connectedWindowShowsItsIndicatorInColour()
{
    // A data layer without connections has every server and, before any
    // answer, the holidays.
    auto *text = child<QLabel>(QStringLiteral("labelConnectedText"));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("CONNECTED"));
    QVERIFY(text->toolTip().isEmpty());
    // The colour is one Qt's style sheets take: the label is green.
    text->ensurePolished();
    QCOMPARE(text->palette().color(QPalette::WindowText), QColor(88, 185, 87));
}

void TestApplicationWindow::marketStatusFollowsTheNewYorkDate_data()
{
    QTest::addColumn<QDateTime>("localNow");
    QTest::addColumn<bool>("closed");
    // Los Angeles time: Friday 22:30 is already Saturday 01:30 in New York.
    QTest::newRow("Saturday") << QDateTime(QDate(2026, 12, 12), QTime(10, 0)) << true;
    QTest::newRow("Sunday") << QDateTime(QDate(2026, 12, 13), QTime(10, 0)) << true;
    QTest::newRow("Saturday in New York") << QDateTime(QDate(2026, 12, 11), QTime(22, 30)) << true;
    QTest::newRow("Friday") << QDateTime(QDate(2026, 12, 11), QTime(10, 0)) << false;
    // The other side of the Friday case: Sunday 21:30 in Los Angeles is Monday 00:30 in New York,
    // so the market no longer counts as closed although the local day is still a Sunday.
    QTest::newRow("Monday in New York") << QDateTime(QDate(2026, 12, 13), QTime(21, 30)) << false;
}

// The two labels share one place in the footer, so exactly one of them is visible. The text of the
// hidden label is checked as well, since it stays the same on an open day.
void TestApplicationWindow::marketStatusFollowsTheNewYorkDate()
{
    QFETCH(QDateTime, localNow);
    QFETCH(bool, closed);
    rebuild(localNow);
    auto *marketClose = child<QLabel>(QStringLiteral("labelMarketClose"));
    auto *intraday = child<QLabel>(QStringLiteral("labelIntradayText"));
    auto *bar = child<QQuickWidget>(QStringLiteral("bottomBar"));
    QVERIFY(marketClose && intraday && bar && bar->rootObject());
    QCOMPARE(marketClose->text(), QStringLiteral("MARKET CLOSED"));
    QCOMPARE(marketClose->isVisible(), closed);
    QCOMPARE(intraday->isVisible(), !closed);
    // Only a closed market sets the bar's property; an open one leaves it be.
    QCOMPARE(bar->rootObject()->property("marketClosed").toBool(), closed);
}

// The difference is local time minus New York time in minutes. At 10:00 in Los Angeles it is 13:00
// in New York, three hours ahead, hence -180. The environment is checked first because the number
// holds for that zone alone.
void TestApplicationWindow::footerBarKnowsLocalMinusNewYork()
{
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("America/Los_Angeles"));
    rebuild(QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    auto *bar = child<QQuickWidget>(QStringLiteral("bottomBar"));
    QVERIFY(bar && bar->rootObject());
    QCOMPARE(bar->rootObject()->property("timeZoneDiff").toInt(), -180);
}

// 3 December is a date where both orders give a valid day, 12/03 and 03/12, so a mixed-up order
// shows. The stored text has to match the day-first format exactly: the row without its blanks
// falls back to month first, as an absent key does.
void TestApplicationWindow::footerLabelsFollowTheDateFormat_data()
{
    QTest::addColumn<QString>("stored"); // "-": no key
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("timeFormat");
    QTest::newRow("no choice") << "-" << "12/03/2026" << "7AM" << "8PM" << "hh:mm:ss AP";
    QTest::newRow("month first") << US_DATE_TIME_FORMAT << "12/03/2026" << "7AM" << "8PM" << "hh:mm:ss AP";
    QTest::newRow("day first") << EU_DATE_TIME_FORMAT << "03/12/2026" << "7:00" << "20:00" << "hh:mm:ss";
    QTest::newRow("day first without its blanks") << "dd/MM/yyyy hh:mm:ss" << "12/03/2026" << "7AM" << "8PM"
                                                  << "hh:mm:ss AP";
    QTest::newRow("first-run default") << "MM/dd/yyyy hh:mm:ss AP" << "12/03/2026" << "7AM" << "8PM" << "hh:mm:ss AP";
}

void TestApplicationWindow::footerLabelsFollowTheDateFormat()
{
    QFETCH(QString, stored);
    QFETCH(QString, date);
    QFETCH(QString, start);
    QFETCH(QString, close);
    QFETCH(QString, timeFormat);
    // 23:30 on 3 December in Los Angeles is 02:30 on the 4th in New York. The label must still
    // read the 3rd.
    rebuild(QDateTime(QDate(2026, 12, 3), QTime(23, 30)));
    {
        // The block ends the Settings object before the signal goes out, so the change is finished
        // when the window reads the format again.
        Settings settings(Utilities::getMainSettingsFilePath());
        if (stored == QLatin1String("-"))
            settings.remove(DAY_TIME_FORMAT_KEY);
        else
            settings.setValue(DAY_TIME_FORMAT_KEY, stored);
    }
    // The window exists already, so this signal is what makes its footer take up the new format.
    // Tests that store the format before rebuild() do not need it.
    emit m_window->dayTimeFormatChanged();
    auto *bar = child<QQuickWidget>(QStringLiteral("bottomBar"));
    QVERIFY(bar && bar->rootObject());
    // The local date, although New York has passed midnight.
    QCOMPARE(child<QLabel>(QStringLiteral("labelIntradayDate"))->text(), date);
    QCOMPARE(child<QLabel>(QStringLiteral("startTimeText"))->text(), start);
    QCOMPARE(child<QLabel>(QStringLiteral("closeTimeText"))->text(), close);
    QCOMPARE(bar->rootObject()->property("timeFormat").toString(), timeFormat);
}

void TestApplicationWindow::footerDateTurnsAtLocalMidnight_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("month first") << US_DATE_TIME_FORMAT << "12/15/2026" << "12/16/2026";
    QTest::newRow("day first") << EU_DATE_TIME_FORMAT << "15/12/2026" << "16/12/2026";
}

// The program turns its day at New York's pre-market, hours after local
// midnight here: the footer's local date must not lag behind till then.
void TestApplicationWindow::footerDateTurnsAtLocalMidnight()
{
    QFETCH(QString, stored);
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Stored ahead of rebuild(), so the window is built with this format and no change signal is
    // needed.
    Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, stored);
    rebuild(QDateTime(QDate(2026, 12, 15), QTime(23, 59, 58)));
    auto *date = child<QLabel>(QStringLiteral("labelIntradayDate"));
    auto *intraday = child<QLabel>(QStringLiteral("labelIntradayText"));
    QVERIFY(date && intraday);
    QCOMPARE(date->text(), before);
    // The session label fills with the footer bar's first tick. Waiting for it makes sure the bar
    // has run on the old day before the clock is moved past midnight.
    QTRY_VERIFY_WITH_TIMEOUT(!intraday->text().isEmpty(), 5000);

    // Five seconds later on the clock, and a new local day. In New York it goes from 02:59:58 to
    // 03:00:03 on the 16th, still short of 04:00, so the program's own day does not turn and
    // cannot be what updates the date.
    FixedClock::s_now = QDateTime(QDate(2026, 12, 16), QTime(0, 0, 3));
    QTRY_COMPARE_WITH_TIMEOUT(date->text(), after, 5000);
}

// The clock's digits are not all as wide in most fonts: a window as narrow as
// its footer must not widen as the seconds turn (it would never narrow back,
// and the next start brings the wider window back).
void TestApplicationWindow::narrowWindowKeepsItsWidthAsTheSecondsTurn()
{
    // A Tuesday, and the times below lie between 08:00 and 09:00 New York time. The label
    // therefore keeps its "PRE-MARKET" text throughout and just the digits change.
    const QDate tuesday(2026, 12, 15);
    // Started on the narrowest time: ones.
    rebuild(LocalZone::newYork(tuesday, QTime(8, 11, 11)).toLocalTime());
    auto *intraday = child<QLabel>(QStringLiteral("labelIntradayText"));
    auto *bar = child<QQuickWidget>(QStringLiteral("bottomBar"));
    QVERIFY(intraday && bar && bar->rootObject());
    QTRY_VERIFY_WITH_TIMEOUT(intraday->text().contains(QStringLiteral("08:11:11")), 5000);
    QVERIFY(intraday->isVisible());
    const QList<QTime> times = {QTime(8, 0, 0), QTime(8, 22, 22), QTime(8, 33, 33), QTime(8, 44, 44),
                                QTime(8, 55, 55), QTime(8, 57, 58), QTime(8, 59, 59)};
    // Collects the different widths of the label's text over the start time and the times to come.
    // A single entry means that the font gives them equal room; the window could not widen then,
    // and the test would pass without having shown anything, so it is skipped.
    QSet<int> advances{intraday->fontMetrics().horizontalAdvance(intraday->text())};
    for (const QTime &time : times)
        advances << intraday->fontMetrics().horizontalAdvance(QStringLiteral("PRE-MARKET  ") + time.toString(QStringLiteral("hh:mm:ss AP")));
    if (advances.size() == 1)
        QSKIP("The footer font gives every time the same room");
    // A width of 1 is below what the layout allows, so the window settles at its minimum. That is
    // the state in which a wider footer text would push it open.
    m_window->resize(1, m_window->height());
    QCoreApplication::processEvents();
    const int narrowest = m_window->width();
    // The clock is moved, the bar ticked by hand instead of waiting for its timer, and the label
    // awaited. The events processed after that let a pending layout change take effect before the
    // width is read; without them a widening could go unseen.
    for (const QTime &time : times) {
        FixedClock::s_now = LocalZone::newYork(tuesday, time).toLocalTime();
        const QString shown = time.toString(QStringLiteral("hh:mm:ss"));
        QMetaObject::invokeMethod(bar->rootObject(), "tick");
        QTRY_VERIFY_WITH_TIMEOUT(intraday->text().contains(shown), 5000);
        QCoreApplication::processEvents();
        QVERIFY2(m_window->width() == narrowest,
                 qPrintable(QStringLiteral("%1 at %2, %3 before").arg(m_window->width()).arg(shown).arg(narrowest)));
    }
}

// One weekday start in each session, since the width might depend on the text shown first.
// Day-first rows have a clock without AM or PM, which makes the label narrower, and the Saturday
// row uses the other label altogether.
void TestApplicationWindow::narrowWindowKeepsItsWidthThroughTheSessions_data()
{
    QTest::addColumn<QDate>("day"); // New York
    QTest::addColumn<QTime>("started"); // New York
    QTest::addColumn<QString>("format"); // stored date-time format
    const QDate tuesday(2026, 12, 15);
    QTest::newRow("pre-market") << tuesday << QTime(5, 11, 11) << US_DATE_TIME_FORMAT;
    QTest::newRow("market open") << tuesday << QTime(11, 11, 11) << US_DATE_TIME_FORMAT;
    QTest::newRow("after hours") << tuesday << QTime(17, 11, 11) << US_DATE_TIME_FORMAT;
    QTest::newRow("closed, evening") << tuesday << QTime(21, 11, 11) << US_DATE_TIME_FORMAT;
    QTest::newRow("market open, day first") << tuesday << QTime(11, 11, 11) << EU_DATE_TIME_FORMAT;
    QTest::newRow("closed, day first") << tuesday << QTime(21, 11, 11) << EU_DATE_TIME_FORMAT;
    // A weekend shows its own label all day.
    QTest::newRow("saturday") << QDate(2026, 12, 12) << QTime(11, 11, 11) << US_DATE_TIME_FORMAT;
}

// The session label's text changes at 04:00, 09:30, 16:00 and 20:00 New York
// time. A window as narrow as its footer must not widen there, nor be left
// too narrow for the new text: the label keeps the room of the widest text it
// can show from the start.
void TestApplicationWindow::narrowWindowKeepsItsWidthThroughTheSessions()
{
    QFETCH(QDate, day);
    QFETCH(QTime, started);
    QFETCH(QString, format);
    Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, format);
    rebuild(LocalZone::newYork(day, started).toLocalTime());
    auto *intraday = child<QLabel>(QStringLiteral("labelIntradayText"));
    auto *marketClose = child<QLabel>(QStringLiteral("labelMarketClose"));
    auto *footer = child<QWidget>(QStringLiteral("footer"));
    auto *bar = child<QQuickWidget>(QStringLiteral("bottomBar"));
    QVERIFY(intraday && marketClose && footer && bar && bar->rootObject());
    // A weekend shows the fixed label and hides the one with the clock. The hidden label goes on
    // being updated, so the loop can wait for its text on a Saturday too.
    const bool weekend = marketClose->isVisible();
    QCOMPARE(weekend, day.dayOfWeek() > 5);
    QCOMPARE(intraday->isVisible(), !weekend);
    // The clock's digits as the label shows them.
    const bool dayFirst = format == EU_DATE_TIME_FORMAT;
    // Gives the eight characters of the clock without AM or PM: 16:00 becomes "04:00:00" month
    // first and "16:00:00" day first. The result is used to search the label, whose text holds the
    // session name as well.
    const auto clockOf = [dayFirst](const QTime &time) {
        return time.toString(dayFirst ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm:ss AP")).left(8);
    };
    QTRY_VERIFY_WITH_TIMEOUT(intraday->text().contains(clockOf(started)), 5000);
    m_window->resize(1, m_window->height());
    QCoreApplication::processEvents();
    const int narrowest = m_window->width();
    const int footerLeast = footer->minimumSizeHint().width();
    // The label shows its whole text: nothing cut at its right edge.
    const auto shownWhole = [](QLabel *label) {
        const int needed = label->fontMetrics().boundingRect(label->text()).width();
        return label->contentsRect().width() - label->indent() >= needed;
    };
    // Each session, on either side of its bounds, in the morning and the
    // afternoon; all on the trading day of the start.
    const QList<QTime> times = {QTime(4, 0, 0),   QTime(8, 8, 8),   QTime(9, 29, 59), QTime(9, 30, 0),
                                QTime(12, 0, 0),  QTime(15, 59, 59), QTime(16, 0, 0), QTime(19, 59, 59),
                                QTime(20, 0, 0),  QTime(20, 0, 1),  QTime(23, 59, 59)};
    QSet<QString> sessions;
    for (const QTime &time : times) {
        FixedClock::s_now = LocalZone::newYork(day, time).toLocalTime();
        const QString shown = clockOf(time);
        QMetaObject::invokeMethod(bar->rootObject(), "tick");
        QTRY_VERIFY_WITH_TIMEOUT(intraday->text().contains(shown), 5000);
        QCoreApplication::processEvents();
        // The label puts two blanks between session and clock, so the first part is the session:
        // "PRE-MARKET  08:08:08 AM" gives "PRE-MARKET". The names are gathered to check afterwards
        // that the loop passed through the sessions it was meant to.
        sessions << intraday->text().section(QStringLiteral("  "), 0, 0);
        const QString where = QStringLiteral("\"%1\": %2 wide, %3 at the start; footer at least %4, %5 at the start")
                                  .arg(intraday->text())
                                  .arg(m_window->width())
                                  .arg(narrowest)
                                  .arg(footer->minimumSizeHint().width())
                                  .arg(footerLeast);
        // Three separate failures: a window that grew, a footer whose minimum changed without the
        // window following yet, and a text that is cut off. The message names the label's text, so
        // the session at fault is known.
        QVERIFY2(m_window->width() == narrowest, qPrintable(where));
        QVERIFY2(footer->minimumSizeHint().width() == footerLeast, qPrintable(where));
        QVERIFY2(shownWhole(weekend ? marketClose : intraday), qPrintable(where));
    }
    // A weekend must give "MARKET CLOSED" at every one of the times; a weekday must go through
    // four sessions. Without this check, a label stuck on one session would pass the width checks.
    if (weekend)
        QCOMPARE(sessions, QSet<QString>{QStringLiteral("MARKET CLOSED")});
    else
        QCOMPARE(sessions, (QSet<QString>{QStringLiteral("PRE-MARKET"), QStringLiteral("MARKET OPEN"),
                                          QStringLiteral("AFTER HOURS"), QStringLiteral("MARKET CLOSED")}));
}

void TestApplicationWindow::footerIsAsWideWhateverTheDayOfTheStart_data()
{
    QTest::addColumn<QDate>("closedDay"); // New York
    QTest::addColumn<QString>("format");  // stored date-time format
    const QDate saturday(2026, 12, 12);
    QTest::newRow("saturday") << saturday << US_DATE_TIME_FORMAT;
    QTest::newRow("saturday, day first") << saturday << EU_DATE_TIME_FORMAT;
    QTest::newRow("sunday") << saturday.addDays(1) << US_DATE_TIME_FORMAT;
}

// A weekend start shows the fixed "MARKET CLOSED" label for the whole run, a
// weekday start the session label with its clock: the footer, and a window
// as narrow as it, must not be narrower for the day the program started on.
void TestApplicationWindow::footerIsAsWideWhateverTheDayOfTheStart()
{
    QFETCH(QDate, closedDay);
    QFETCH(QString, format);
    Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, format);
    const QDate tuesday(2026, 12, 15);
    // Filled through a reference, because the lambda below uses QVERIFY and the like, which leave
    // with a bare return and so require a function returning void.
    struct Widths {
        int footer = 0;
        int window = 0;
    };
    // Builds a window at 11:11:11 New York time on the given day, shrinks it to its minimum and
    // reads both widths. The search for "11:11" fits the clock in either date format. It replaces
    // m_window on each call, so just the numbers outlive it.
    const auto measure = [this](const QDate &day, bool closed, Widths &widths) {
        rebuild(LocalZone::newYork(day, QTime(11, 11, 11)).toLocalTime());
        auto *intraday = child<QLabel>(QStringLiteral("labelIntradayText"));
        auto *marketClose = child<QLabel>(QStringLiteral("labelMarketClose"));
        auto *footer = child<QWidget>(QStringLiteral("footer"));
        QVERIFY(intraday && marketClose && footer);
        QTRY_VERIFY_WITH_TIMEOUT(intraday->text().contains(QStringLiteral("11:11")), 5000);
        QCOMPARE(marketClose->isVisible(), closed);
        m_window->resize(1, m_window->height());
        QCoreApplication::processEvents();
        widths.footer = footer->minimumSizeHint().width();
        widths.window = m_window->width();
    };
    Widths weekday;
    measure(tuesday, false, weekday);
    Widths closed;
    measure(closedDay, true, closed);
    // A check that fails inside the lambda leaves the lambda, not this test. Asking here stops the
    // comparison of widths that were not measured.
    QVERIFY(!QTest::currentTestFailed());
    // Keeps two unmeasured zeros from passing as equal widths.
    QVERIFY(weekday.footer > 0);
    QCOMPARE(closed.footer, weekday.footer);
    QCOMPARE(closed.window, weekday.window);
}

// The colour is read from the polished label as well as from the style text, so a style sheet that
// Qt cannot parse fails here although the string is right.
void TestApplicationWindow::userNameUsesItsStyle()
{
    auto *name = child<QLabel>(QStringLiteral("labelUsername"));
    QVERIFY(name);
    QCOMPARE(name->styleSheet(), QStringLiteral("QLabel {margin-top:10px; color:rgb(200, 200, 200); font: bold 15px;}"));
    name->ensurePolished();
    QCOMPARE(name->palette().color(QPalette::WindowText), QColor(200, 200, 200));
    // Without a picture of the user's own, the default one is shown.
    auto *picture = child<QLabel>(QStringLiteral("labelProfilePicture"));
    QVERIFY(picture);
    const QPixmap shown = picture->pixmap(Qt::ReturnByValue);
    QVERIFY(!shown.isNull());
    QCOMPARE(shown.size(), QSize(27, 27));
}

// Type registrations hold for the whole process, so an engine the window has never seen can create
// them. That shows the types are registered in C++ and do not depend on something set on the
// window's own engine. Each object made by create() belongs to the caller, hence the unique_ptr.
void TestApplicationWindow::registersTheViewTypes()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport Level2DisplayWidget 1.0\nLevel2Display { width: 120; height: 41 }\n",
                      QUrl());
    std::unique_ptr<QObject> created(component.create());
    QVERIFY2(created, qPrintable(component.errorString()));
    QVERIFY(qobject_cast<Level2DisplayWidget *>(created.get()));

    QQmlComponent proxyComponent(&engine);
    // Goes one step further than creation: the role is given as a string in QML and read back
    // through the C++ getter, so the property's name and type are checked too.
    proxyComponent.setData("import LiveData 1.0\nLiveDataSortFilterProxyModel { sortRole: \"419\" }", QUrl());
    std::unique_ptr<QObject> proxy(proxyComponent.create());
    QVERIFY2(proxy, qPrintable(proxyComponent.errorString()));
    QVERIFY(qobject_cast<LiveDataSortFilterProxyModel *>(proxy.get()));
    QCOMPARE(qobject_cast<LiveDataSortFilterProxyModel *>(proxy.get())->getSortRole(), QStringLiteral("419"));

    // The chart types the chart views are made of.
    QQmlComponent chartComponent(&engine);
    chartComponent.setData("import QtQuick 2.15\nimport SCharts 1.0\nItem { BaseChart { objectName: \"chart\" }"
                           " QuoteChartControl { objectName: \"quote\" } }",
                           QUrl());
    std::unique_ptr<QObject> charts(chartComponent.create());
    QVERIFY2(charts, qPrintable(chartComponent.errorString()));
    QVERIFY(qobject_cast<ChartWidget *>(charts->findChild<QObject *>(QStringLiteral("chart"))));
    QVERIFY(qobject_cast<QuoteChartControl *>(charts->findChild<QObject *>(QStringLiteral("quote"))));
}

void TestApplicationWindow::updateEntriesSwap_data()
{
    QTest::addColumn<bool>("available");
    QTest::newRow("update known") << true;
    QTest::newRow("no update") << false;
}

// The two entries exclude each other: with an update known "Update Now" is visible and "Check for
// updates" hidden, and the other way round without one.
void TestApplicationWindow::updateEntriesSwap()
{
    QFETCH(bool, available);
    m_window->setUpdateAvailable(available);
    QCOMPARE(menuAction(QStringLiteral("Update Now"))->isVisible(), available);
    QCOMPARE(menuAction(QStringLiteral("Check for updates"))->isVisible(), !available);
}

// The signals are kept in the table as SIGNAL() strings, since signals of different functions fit
// one column that way. QSignalSpy accepts the string form, and a misspelt name would leave the spy
// invalid with its count at zero.
void TestApplicationWindow::userMenuEntriesReachTheController_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("check") << "Check for updates" << QByteArray(SIGNAL(checkUpdatesTriggered()));
    QTest::newRow("update now") << "Update Now" << QByteArray(SIGNAL(updateNowTriggered()));
    QTest::newRow("logout") << "Logout" << QByteArray(SIGNAL(logout()));
}

void TestApplicationWindow::userMenuEntriesReachTheController()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, signal);
    QSignalSpy spy(m_window.get(), signal.constData());
    QAction *action = menuAction(entry);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(spy.count(), 1);
}

void TestApplicationWindow::connectionProblemShowsItsBoxOnceAndLogsOut()
{
    // The problem is reported twice, as several connections might do. The second report must add
    // neither a box nor a logout: one box and one logout signal are expected in total.
    QSignalSpy logout(m_window.get(), &ApplicationWindow::logout);
    emit m_provider->connectionProblem();
    emit m_provider->connectionProblem();
    // (The profile reload may add a box of its own: no account server here.)
    QCOMPARE(m_presenter->boxes.filter(QStringLiteral("Connection problem|")),
             QStringList{QStringLiteral("Connection problem|Connection problem detected. Please check your "
                                        "connection and start application again.")});
    QCOMPARE(logout.count(), 1);
}

void TestApplicationWindow::dayChangeFromTheFooterRemovesThePreviousDayFileAndLogsOut()
{
    // The file and its folder are made here, because a fresh profile has neither and the final
    // check on its absence would pass without the code having removed a thing. The block closes
    // the file before the day change.
    const QString previousDay = Utilities::getPrevDayDataFilePath();
    QDir().mkpath(QFileInfo(previousDay).absolutePath());
    {
        QFile file(previousDay);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("yesterday");
    }
    // Works on the footer bar's root, where the day of the session is kept as a number, year *
    // 10000 + month * 100 + day. 19700101 is thus a day that cannot match the current one.
    auto *bar = m_window->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
    QVERIFY(bar);
    QQuickItem *root = bar->rootObject();
    QVERIFY(root);
    QSignalSpy logout(m_window.get(), &ApplicationWindow::logout);
    QVERIFY(logout.isEmpty());

    // The bar believes its session began on another day: its next tick is a
    // day change, and only the first one counts.
    root->setProperty("sessionDay", 19700101);
    QTRY_COMPARE_WITH_TIMEOUT(logout.count(), 1, 10000);
    QVERIFY(!QFile::exists(previousDay));
    // A second foreign day would look like another change. The wait of 2.5 seconds covers two of
    // the bar's one-second ticks, and the logout count has to stay at 1.
    root->setProperty("sessionDay", 19700102);
    QTest::qWait(2500);
    QCOMPARE(logout.count(), 1);
}

void TestApplicationWindow::closeEmitsCloseNewsBoxesBeforeAppClosing()
{
    // Both lambdas append to one list, so it shows the order of the signals, which two separate
    // spies would not. A listener of appClosing can rely on the news boxes having been told to
    // close before.
    QStringList order;
    connect(m_window.get(), &ApplicationWindow::closeNewsBoxes, this, [&] { order << QStringLiteral("closeNewsBoxes"); });
    connect(m_window.get(), &ApplicationWindow::appClosing, this, [&] { order << QStringLiteral("appClosing"); });
    QVERIFY(m_window->close());
    QCOMPARE(order, (QStringList{QStringLiteral("closeNewsBoxes"), QStringLiteral("appClosing")}));
}

// The day starts at 04:00, so earlier times belong to the date before: 03:59:59 on the 15th gives
// 20261214, and one second later it is 20261215. The last row crosses a year as well: 00:30 on 1
// January 2027 is still 20261231.
void TestApplicationWindow::tradingDayBeginsAtFourInNewYork_data()
{
    QTest::addColumn<QDateTime>("newYork");
    QTest::addColumn<int>("tradingDay");
    QTest::newRow("just before four") << QDateTime(QDate(2026, 12, 15), QTime(3, 59, 59)) << 20261214;
    QTest::newRow("four") << QDateTime(QDate(2026, 12, 15), QTime(4, 0)) << 20261215;
    QTest::newRow("late evening") << QDateTime(QDate(2026, 12, 15), QTime(23, 30)) << 20261215;
    QTest::newRow("after midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 30)) << 20261231;
}

// Calls the bar's own QML function with a New York time, so the rule is tested without moving the
// clock. As a QML function it takes and returns QVariant, and the result is a number only after
// toInt().
void TestApplicationWindow::tradingDayBeginsAtFourInNewYork()
{
    QFETCH(QDateTime, newYork);
    QFETCH(int, tradingDay);
    auto *bar = m_window->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
    QVERIFY(bar && bar->rootObject());
    QVariant day;
    QVERIFY(QMetaObject::invokeMethod(bar->rootObject(), "sessionDayOf", Q_RETURN_ARG(QVariant, day),
                                      Q_ARG(QVariant, QVariant(newYork))));
    QCOMPARE(day.toInt(), tradingDay);
}

// On these Sundays the distance between the zone and New York changes. In the London and Tokyo
// rows New York's clocks move, in the Frankfurt row just the local ones do, and in the New York
// row both are the same zone, so the distance stays zero.
void TestApplicationWindow::dayChangeComesOncePerNewYorkDay_data()
{
    QTest::addColumn<QByteArray>("zone");
    // The New York date of the first 04:00 after a clock change.
    QTest::addColumn<QDate>("sunday");
    QTest::newRow("london, us fall back") << QByteArray("Europe/London") << QDate(2026, 11, 1);
    QTest::newRow("frankfurt, european spring forward") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29);
    QTest::newRow("tokyo, us spring forward") << QByteArray("Asia/Tokyo") << QDate(2026, 3, 8);
    QTest::newRow("new york, us fall back") << QByteArray("America/New_York") << QDate(2026, 11, 1);
}

// The program restarts at every day change and takes its offset anew. One
// that started the day before a clock change, in New York or here, must still
// turn at 04:00 New York time, not an hour off; and the restarted program
// must not take the same day change again.
void TestApplicationWindow::dayChangeComesOncePerNewYorkDay()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, sunday);
    // Started at the day change before, the last restart.
    const QDateTime started = LocalZone::newYork(sunday.addDays(-1), QTime(4, 0, 5));
    // Set up before toLocalTime() is called, as the conversion depends on the local zone in force.
    // It has to live through both windows of this test, so it stands in the function's own scope.
    LocalZone local(zone, started);
    rebuild(started.toLocalTime());
    auto *intraday = child<QLabel>(QStringLiteral("labelIntradayText"));
    QVERIFY(intraday);
    // Each step ticks the bar at once (its own timer ticks too, each second)
    // and waits for the tick that shows its New York time.
    const auto standAt = [&](const QDate &date, const QTime &time) {
        FixedClock::s_now = LocalZone::newYork(date, time).toLocalTime();
        const QString shown = time.toString(QStringLiteral("hh:mm:ss"));
        auto *bar = m_window->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
        if (bar && bar->rootObject())
            QMetaObject::invokeMethod(bar->rootObject(), "tick");
        QDeadlineTimer deadline(5000);
        while (!intraday->text().contains(shown) && !deadline.hasExpired())
            QTest::qWait(50);
        if (!intraday->text().contains(shown))
            qWarning("shown \"%s\", not %s", qPrintable(intraday->text()), qPrintable(shown));
        return intraday->text().contains(shown);
    };
    // One second into the run, to see the bar ticking on its first day. The spy is made after this
    // step, so nothing from the start is counted.
    QVERIFY(standAt(sunday.addDays(-1), QTime(4, 0, 6)));
    QSignalSpy logout(m_window.get(), &ApplicationWindow::logout);

    // The last hour of the day, on either side of any offset change.
    QVERIFY(standAt(sunday, QTime(3, 0, 30)));
    // Where an old offset would show. In London the window started four hours ahead of New York;
    // after the US change it is five. At 03:00:30 in New York it is 08:00:30 in London, and four
    // hours less would read 04:00:30, a day change an hour early. The count has to be zero up to
    // 03:59:58.
    QVERIFY(standAt(sunday, QTime(3, 59, 58)));
    QCOMPARE(logout.count(), 0);
    QVERIFY(standAt(sunday, QTime(4, 0, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(logout.count(), 1, 5000);

    // The restarted program, with the offset of its own start.
    const QDateTime restarted = LocalZone::newYork(sunday, QTime(4, 0, 2));
    rebuild(restarted.toLocalTime());
    intraday = child<QLabel>(QStringLiteral("labelIntradayText"));
    QVERIFY(intraday);
    QSignalSpy again(m_window.get(), &ApplicationWindow::logout);
    QVERIFY(standAt(sunday, QTime(4, 0, 3)));
    QVERIFY(standAt(sunday, QTime(5, 0, 30)));
    QVERIFY(standAt(sunday.addDays(1), QTime(3, 59, 58)));
    QCOMPARE(again.count(), 0);
    QVERIFY(standAt(sunday.addDays(1), QTime(4, 0, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(again.count(), 1, 5000);
}

void TestApplicationWindow::presenceTable()
{
    // The form's objects.
    for (const char *name : {"leftSide", "leftSideHeader", "topLeftBarLogo", "TopLeftBarBetaLogo", "leftSideWidget",
                             "rightSideTabWidget", "addTabButton", "leftCornerWidget", "rightCornerWidget",
                             "labelProfilePicture", "labelUsername", "buttonSettings", "profileWidget",
                             "settingsHighlight", "settingsHighlightIcon", "footer", "labelConnectedText",
                             "labelMarketClose", "labelIntradayText", "labelIntradayDate", "bottomBar",
                             "checkBoxPreviousDay"}) {
        // The lookup asks for QWidget, the common base, so labels, tool buttons and QML views can
        // share one list. Failure prints the missing name.
        QVERIFY2(m_window->findChild<QWidget *>(QLatin1String(name)), name);
    }
    // The window-wide controllers the constructor creates.
    QVERIFY(m_window->findChild<NewsController *>());
    // The beta tag drawn at build time.
    auto *beta = child<QLabel>(QStringLiteral("TopLeftBarBetaLogo"));
    QVERIFY(!beta->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(beta->pixmap(Qt::ReturnByValue).size(), QSize(46, 14));
    QVERIFY(child<QTabWidget>(QStringLiteral("rightSideTabWidget"))->tabBar()->isMovable());

    // Types the views create from QML, registered by the two stages.
    const struct {
        const char *import;
        const char *type;
        const char *className;
    } types[] = {
        {"LeftPanelWidgetType 1.0", "LeftPanelWidgetType", "LeftPanelWidgetType"},
        {"SimpleListingFieldEnum 1.0", "FieldId", "SimpleListingFieldEnum"},
        {"SCharts 1.0", "SSignInWidget", "SignInWidget"},
        {"LiveData 1.0", "LiveDataSortFilterProxyModel", "LiveDataSortFilterProxyModel"},
        {"Level2DisplayWidget 1.0", "Level2Display", "Level2DisplayWidget"},
        {"AugurPredictionLevelsWidget 1.0", "AugurPredictionLevelsWidget", "AugurPredictionLevelsWidget"},
        {"Sockets 1.0", "AbstractTCPSocket", "TCPSocket"},
        {"SCharts 1.0", "ToolManager", "ChartToolManager"},
    };
    // Writes a small QML text for each row and creates it with the window's engine, then compares
    // the class behind the QML name. The two often differ: "ToolManager" in QML is
    // ChartToolManager in C++. A type registered under the right name for the wrong class fails
    // here.
    for (const auto &type : types) {
        QQmlComponent component(m_engine.get());
        component.setData(QStringLiteral("import QtQuick 2.15\nimport %1\n%2 {}\n")
                              .arg(QLatin1String(type.import), QLatin1String(type.type))
                              .toUtf8(),
                          QUrl());
        std::unique_ptr<QObject> created(component.create());
        QVERIFY2(created, qPrintable(component.errorString()));
        QCOMPARE(created->metaObject()->className(), type.className);
    }

    // Meta-types the queued connections and QML properties name.
    for (const char *name : {"ChartExtensionDataPtr", "TIDataStoragePtr", "ChartExtension::SelectionState",
                             "ChartExtension::Point", "ExtensionLayer", "AugurPredictionLevelsPtr",
                             "LeftPanelWidgetType::Type", "QAbstractSocket::SocketState"}) {
        // A queued connection carries its arguments by type name, and QMetaType gives UnknownType
        // for a name that was not registered. Qt then refuses to queue the argument when the
        // signal is emitted, with just a warning, so the names are checked here.
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    }
    // The registered name must stand for the same type id as the C++ type. Being known is not
    // enough, because the name could have been given to a different type.
    QCOMPARE(QMetaType::type("ChartExtension::SelectionState"), qMetaTypeId<ChartExtension::SelectionState>());
    QCOMPARE(QMetaType::type("ChartExtension::Point"), qMetaTypeId<ChartExtension::Point>());
    QCOMPARE(QMetaType::type("ExtensionLayer"), qMetaTypeId<ExtensionLayer>());
    // The drawings' stored values convert to text and back, as the charts
    // file keeps them.
    QVERIFY((QMetaType::hasRegisteredConverterFunction<ExtensionLayer, QString>()));
    // The double parentheses are needed: without them the preprocessor would split the macro's
    // argument at the comma between the template types.
    QVERIFY((QMetaType::hasRegisteredConverterFunction<QString, ExtensionLayer>()));
    QVERIFY((QMetaType::hasRegisteredConverterFunction<ChartExtension::SelectionState, QString>()));
    QVERIFY((QMetaType::hasRegisteredConverterFunction<QString, ChartExtension::SelectionState>()));
    QVERIFY((QMetaType::hasRegisteredConverterFunction<ChartExtension::Point, QString>()));
    QVERIFY((QMetaType::hasRegisteredConverterFunction<QString, ChartExtension::Point>()));
    // A point is written as its time and its price with a bar between them, "1765000000000|12.5".
    // The prices 12.5 and 7.25 have exact float values, so the round trip can be compared with
    // equality. convert() changes the variant in place and reports whether a converter was found.
    const ChartExtension::Point point(1765000000000LL, 12.5f);
    QCOMPARE(QVariant::fromValue(point).toString(), QStringLiteral("1765000000000|12.5"));
    QVariant text(QStringLiteral("1765000060000|7.25"));
    QVERIFY(text.convert(qMetaTypeId<ChartExtension::Point>()));
    QCOMPARE(text.value<ChartExtension::Point>(), ChartExtension::Point(1765000060000LL, 7.25f));
    // Enumerations are stored as their numbers: the text "2" becomes SelectedAgain, and further
    // down "1" becomes FrontLayer. Renumbering them would change what a saved charts file means.
    QVariant state(QStringLiteral("2"));
    QVERIFY(state.convert(qMetaTypeId<ChartExtension::SelectionState>()));
    QCOMPARE(state.value<ChartExtension::SelectionState>(), ChartExtension::SelectedAgain);
    QVariant layer(QStringLiteral("1"));
    QVERIFY(layer.convert(qMetaTypeId<ExtensionLayer>()));
    QCOMPARE(layer.value<ExtensionLayer>(), FrontLayer);

    // The window-wide controllers and models, children of the window, in
    // the order the window makes them.
    QStringList made;
    // QObject appends a child to its parent's list when it is attached, so this list gives the
    // order of creation. An object made earlier or later, made twice or not made changes the
    // result. A new window-wide controller has to be added to both the filter and the expected
    // list.
    for (QObject *object : m_window->children()) {
        if (qobject_cast<LeftPanelController *>(object) || qobject_cast<AlertBubbleController *>(object)
            || qobject_cast<ChartController *>(object) || qobject_cast<AlertController *>(object)
            || qobject_cast<WatchlistController *>(object) || qobject_cast<TwitterSourceModel *>(object)
            || qobject_cast<HaltSSRModel *>(object) || qobject_cast<NewsController *>(object)
            || qobject_cast<SimpleListingFieldEnum *>(object) || qobject_cast<LeftPanelCalendarController *>(object)
            || qobject_cast<CalendarListModel *>(object) || qobject_cast<CalendarWidget *>(object)
            || qobject_cast<ChatClient *>(object)) {
            made << QLatin1String(object->metaObject()->className());
        }
    }
    QCOMPARE(made, (QStringList{"LeftPanelController", "AlertBubbleController", "ChartController", "AlertController",
                                "WatchlistController", "TwitterSourceModel", "HaltSSRModel",
                                "LeftPanelCalendarController", "CalendarListModel", "CalendarWidget", "ChatClient",
                                "NewsController", "SimpleListingFieldEnum"}));
    // One calendar: the left panel's view and the shared engine (the tabs'
    // calendar sub-windows) see the same three objects.
    const struct {
        const char *name;
        const char *className;
    } calendar[] = {
        {"calendarController", "LeftPanelCalendarController"},
        {"calendarListModel", "CalendarListModel"},
        {"calendarWidget", "CalendarWidget"},
    };
    for (const auto &entry : calendar) {
        // Fetches the object from the panel view's root context and then from the shared engine's,
        // and compares the addresses. Two separate controllers of the same class would pass the
        // class check but fail this one.
        QObject *onPanel = m_window->getLeftSideWidget()->rootContext()->contextProperty(QLatin1String(entry.name))
                               .value<QObject *>();
        QVERIFY2(onPanel, entry.name);
        QCOMPARE(onPanel->metaObject()->className(), entry.className);
        QCOMPARE(onPanel->parent(), m_window.get());
        QCOMPARE(m_engine->rootContext()->contextProperty(QLatin1String(entry.name)).value<QObject *>(), onPanel);
    }

    // Connections by name found their signals: no warning of a missing one.
    for (const QString &line : m_buildMessages) {
        // Qt reports a failed connection by name as a warning that starts with "QObject::connect"
        // and goes on running, so the log is where it can be seen. A "ReferenceError" is QML
        // reading a name not yet set on its context, which also shows properties set too late.
        QVERIFY2(!line.contains(QLatin1String("QObject::connect")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("ReferenceError")), qPrintable(line));
    }
}

void TestApplicationWindow::calendarRecordsAreLoadedWithTheWindow()
{
    // A records file written by an earlier run.
    {
        // Stands in for the earlier run: a second controller writes the records file and is
        // destroyed at the end of the block. The first of the item's numbers, 7, is the one read
        // back through getEarnings() at the end.
        LeftPanelCalendarController earlier(m_provider.get());
        QDate date(2026, 3, 4);
        QString serialized = CalendarItem(7, 2, 1, 0, 3).serialize();
        earlier.saveCalendarRecords(date, serialized);
        earlier.saveToFile();
    }
    // Removes the records file however the test ends, since a failing check returns early.
    // cleanup() does not remove it, and later tests would start with this record.
    auto guard = qScopeGuard([] { QFile::remove(LeftPanelCalendarController::recordsFilePath()); });
    // init() built its window before the file existed, so a new one is needed to read it. The
    // window has to go first, as buildWindow() replaces the engine and data layer under it.
    m_window.reset();
    buildWindow();
    auto *controller = qobject_cast<LeftPanelCalendarController *>(
        m_window->getLeftSideWidget()->rootContext()->contextProperty(QStringLiteral("calendarController")).value<QObject *>());
    QVERIFY(controller);
    QVERIFY(controller->records().contains(QDate(2026, 3, 4)));
    QCOMPARE(controller->records().value(QDate(2026, 3, 4)).getEarnings().toInt(), 7);
}

void TestApplicationWindow::leftPanelAddMenuAddsTheCalendar()
{
    QQuickItem *root = leftRoot();
    QVERIFY(root);
    QObject *item = root->findChild<QObject *>(QStringLiteral("addCalendarItem"));
    QVERIFY(item);
    QVERIFY(item->property("enabled").toBool());
    // Emits the menu item's signal by name, which runs its handler without opening the menu or
    // clicking.
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    LeftPanelController *panel = m_window->getLeftPanelController();
    // The kind is part of the search, so a list that a user named "Calendar" would not be taken
    // for it. A row that is not found gives -1, hence the check for zero or more.
    const int row = panel->findIndexByTitle(QStringLiteral("Calendar"), LeftPanelWidgetType::CalendarWidget);
    QVERIFY(row >= 0);
    // One calendar only.
    QTRY_VERIFY(!item->property("enabled").toBool());
    // Its section shows the calendar view over the window's objects.
    QVariant section;
    QVERIFY(QMetaObject::invokeMethod(root, "sectionAt", Q_RETURN_ARG(QVariant, section), Q_ARG(QVariant, row)));
    QVERIFY(section.value<QObject *>());
    // The section exists as soon as the row does, but its body and the cells inside may come a
    // little later, so both are awaited. The heading is looked up after a day cell has been found.
    QTRY_VERIFY(section.value<QObject *>()->property("body").value<QObject *>());
    auto *body = qobject_cast<QQuickItem *>(section.value<QObject *>()->property("body").value<QObject *>());
    QVERIFY(body);
    QTRY_COMPARE(ViewTest::findItem(body, QStringLiteral("dayCell")) != nullptr, true);
    auto *heading = ViewTest::findItem(body, QStringLiteral("eventString"));
    QVERIFY(heading);
    QVERIFY(heading->property("text").toString().contains(QLatin1String("Economic Events")));
}

void TestApplicationWindow::framePropertiesAreSetBeforeTheViewsLoad()
{
    QQuickWidget *left = m_window->getLeftSideWidget();
    QVERIFY(left);
    QCOMPARE(left->source(), QUrl(QStringLiteral("Resources/qml/AccordionList.qml")));
    QVERIFY2(left->errors().isEmpty(), qPrintable(left->errors().value(0).toString()));
    // The two views size themselves in opposite ways. Here the QML root follows the view, as the
    // panel fills its side of the window; the profile editor further down uses
    // SizeViewToRootObject, where the view follows its root.
    QCOMPARE(left->resizeMode(), QQuickWidget::SizeRootObjectToView);
    QCOMPARE(left->parentWidget(), child<QWidget>(QStringLiteral("leftSide")));
    QQmlContext *context = left->rootContext();
    // The remaining checks compare addresses: the names the panel's QML uses have to stand for the
    // same objects the window's getters hand out, or the views and the window would work on
    // different data.
    QCOMPARE(context->contextProperty(QStringLiteral("controller")).value<QObject *>(),
             m_window->getLeftPanelController());
    QVERIFY(qobject_cast<QAbstractItemModel *>(context->contextProperty(QStringLiteral("TweetsModel")).value<QObject *>()));
    QVERIFY(context->contextProperty(QStringLiteral("Field")).value<QObject *>());
    QCOMPARE(context->contextProperty(QStringLiteral("watchlistController")).value<QObject *>(),
             static_cast<QObject *>(m_window->getWatchlistController()));
    // The news scans' controller, and the quick-filter bounds it published
    // on the view before the view loaded.
    QVERIFY(m_window->getNewsController());
    QCOMPARE(context->contextProperty(QStringLiteral("newsController")).value<QObject *>(),
             static_cast<QObject *>(m_window->getNewsController()));
    QCOMPARE(m_window->getNewsController()->parent(), m_window.get());
    QCOMPARE(context->contextProperty(QStringLiteral("secondaryFilterData")).value<QObject *>(),
             static_cast<QObject *>(m_window->getNewsController()->getSecondaryFilterData()));
    QVERIFY(m_window->getAlertController());
    QCOMPARE(context->contextProperty(QStringLiteral("alertController")).value<QObject *>(),
             static_cast<QObject *>(m_window->getAlertController()));

    auto *profileView = child<QQuickWidget>(QStringLiteral("profileWidget"));
    QVERIFY(profileView && profileRoot());
    QCOMPARE(profileView->source(), QUrl(QStringLiteral("Resources/qml/EditProfile.qml")));
    QCOMPARE(profileView->resizeMode(), QQuickWidget::SizeViewToRootObject);
    QVERIFY(profileView->testAttribute(Qt::WA_AlwaysStackOnTop));
    QVERIFY(!profileView->isVisible());
    QCOMPARE(profileView->rootContext()->contextProperty(QStringLiteral("profile")).value<QObject *>(),
             static_cast<QObject *>(Profile::instance()));
    // The editor read the profile while it loaded.
    QVariant field;
    // The field was filled while the view loaded, with the "profile" context property already set.
    // Had the property come later, the text would be empty or out of step with the profile.
    QVERIFY(QMetaObject::invokeMethod(profileRoot(), "fieldItem", Q_RETURN_ARG(QVariant, field),
                                      Q_ARG(QVariant, QStringLiteral("firstNameField"))));
    QObject *firstName = field.value<QObject *>();
    QVERIFY(firstName);
    QCOMPARE(firstName->property("text").toString(), Profile::instance()->getFirstName());
}

void TestApplicationWindow::componentsAfterTheSecondStage()
{
    QStringList names;
    for (const auto &file : ApplicationWindow::componentFiles()) {
        names << file.first;
        QQmlComponent *component = m_window->getComponent(file.first);
        QVERIFY2(component, qPrintable(file.first));
        // The engine is the parent of each component, so the components live as long as the engine
        // and may outlast the window. The window keeps no ownership of them.
        QCOMPARE(component->parent(), m_engine.get());
        QCOMPARE(component->engine(), m_engine.get());
        QVERIFY(component->url().toString().endsWith(file.second));
    }
    QCOMPARE(names, (QStringList{"filter_builder", "book_summary", "chat", "live_news", "calendar", "charts",
                                 "time_sale", "filter_result", "mdi_area", "basics", "newsscan", "haltssr"}));
    // A name not in the table gives null instead of a crash, so callers can ask for a view that
    // may not exist.
    QVERIFY(!m_window->getComponent(QStringLiteral("news")));
    QCOMPARE(m_window->getComponent(QStringLiteral("mdi_area"))->url().fileName(), QStringLiteral("MdiArea.qml"));

    // Every component that failed is logged once, walking the names in
    // ascending order; those that loaded are not.
    QStringList logged;
    for (const QString &line : m_buildMessages) {
        if (line.startsWith(QLatin1String("Error loading component ")))
            logged << line;
    }
    QStringList expectedOrder = names;
    // The expected log follows the sorted names, not the order of componentFiles(). For that
    // reason names keeps its own order and is used below to find a component's file again by its
    // position.
    expectedOrder.sort();
    QStringList failedInOrder;
    for (const QString &name : expectedOrder) {
        QQmlComponent *component = m_window->getComponent(name);
        if (component->isError())
            failedInOrder << QStringLiteral("Error loading component ") + component->url().toString();
        // Ties the file system to the result: a view file that is not on disk must leave its
        // component in the error state.
        if (!QFile::exists(ApplicationWindow::componentFiles().at(names.indexOf(name)).second))
            QVERIFY2(component->isError(), qPrintable(name));
    }
    // Every view file now exists and loads.
    QVERIFY2(failedInOrder.isEmpty(), qPrintable(failedInOrder.join(QLatin1Char('\n'))));
    QCOMPARE(logged.size(), failedInOrder.size());
    for (int i = 0; i < logged.size(); ++i)
        QVERIFY2(logged.at(i).startsWith(failedInOrder.at(i)), qPrintable(logged.at(i)));
}

void TestApplicationWindow::firstStartFillsThePanelThenSignals()
{
    m_window.reset();
    // Built by hand instead of through buildWindow(), because the signals have to be connected
    // between the constructor and loadApp(). At that point the panel exists and is empty. The
    // engine from init() is used again.
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    QStringList order;
    LeftPanelController *panel = m_window->getLeftPanelController();
    QVERIFY(panel);
    QCOMPARE(panel->rowCount(), 0);
    // The row count is written down at the moment of the signal, so "loaded 5" means that the rows
    // were in place before listeners were told. The components come after that, and
    // componentCreated last.
    connect(panel, &LeftPanelController::loaded, this, [&] {
        order << QStringLiteral("loaded %1").arg(m_window->getLeftPanelController()->rowCount());
    });
    connect(m_window.get(), &ApplicationWindow::componentCreated, this, [&] {
        order << QStringLiteral("componentCreated");
        // The components are there for whoever builds on this signal.
        QVERIFY(m_window->getComponent(QStringLiteral("haltssr")));
    });
    m_window->loadApp();
    QCOMPARE(order, (QStringList{"loaded 5", "componentCreated"}));
    QStringList rows;
    // Qt::UserRole is 256, so 257 and 258 are the model's first two roles of its own. They give
    // the row's title and the number of its kind: the four top lists have kind 0, the halts row
    // kind 5.
    for (int i = 0; i < panel->rowCount(); ++i)
        rows << panel->index(i).data(257).toString() + QLatin1Char('/') + panel->index(i).data(258).toString();
    QCOMPARE(rows, (QStringList{"Top % Gainers/0", "Top % Losers/0", "New Highs/0", "New Lows/0", "Halts/SSR/5"}));
}

void TestApplicationWindow::leftPanelViewShowsOneSectionPerRow()
{
    QQuickItem *root = leftRoot();
    QVERIFY(root);
    QVariant count;
    // Asks the view, not the model, how many sections it shows. The titles gathered below have to
    // come in the model's order, since sectionAt counts rows.
    QVERIFY(QMetaObject::invokeMethod(root, "sectionCount", Q_RETURN_ARG(QVariant, count)));
    QCOMPARE(count.toInt(), 5);
    QStringList titles;
    for (int i = 0; i < 5; ++i) {
        QVariant section;
        QVERIFY(QMetaObject::invokeMethod(root, "sectionAt", Q_RETURN_ARG(QVariant, section), Q_ARG(QVariant, i)));
        QObject *item = section.value<QObject *>();
        QVERIFY(item);
        titles << item->property("sectionTitle").toString();
    }
    QCOMPARE(titles, (QStringList{"Top % Gainers", "Top % Losers", "New Highs", "New Lows", "Halts/SSR"}));
    const QImage grab = m_window->getLeftSideWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QVERIFY(ViewTest::isNotBlank(grab));
    ViewTest::keepShot(grab, QStringLiteral("AccordionList.png"));

    // A swap in the model moves the sections; removing a row removes one.
    LeftPanelController *panel = m_window->getLeftPanelController();
    // The change is made in the model, behind the view's back. The view has to follow it: the
    // halts section, last a moment ago, is now found at row 0.
    panel->swapRows(0, 4);
    QVariant first;
    QVERIFY(QMetaObject::invokeMethod(root, "sectionAt", Q_RETURN_ARG(QVariant, first), Q_ARG(QVariant, 0)));
    QCOMPARE(first.value<QObject *>()->property("sectionTitle").toString(), QStringLiteral("Halts/SSR"));
    QSignalSpy saved(root, SIGNAL(saveState()));
    // Here the change starts in the view. Closing by title and kind removes the model's row as
    // well and asks once for the panel's state to be saved, which the spy on the root's signal
    // counts.
    QVERIFY(QMetaObject::invokeMethod(root, "closeSection", Q_ARG(QVariant, QStringLiteral("New Highs")),
                                      Q_ARG(QVariant, 0)));
    QCOMPARE(saved.count(), 1);
    QVERIFY(QMetaObject::invokeMethod(root, "sectionCount", Q_RETURN_ARG(QVariant, count)));
    QCOMPARE(count.toInt(), 4);
    QCOMPARE(panel->findIndexByTitle(QStringLiteral("New Highs")), -1);
}

void TestApplicationWindow::leftPanelRowsMarkWatchlistsShown()
{
    WatchlistController *watchlists = m_window->getWatchlistController();
    LeftPanelController *panel = m_window->getLeftPanelController();
    WatchlistsModel *model = watchlists->getModel();
    // Asks the watchlist model for its shown mark. The row test comes first because a title that
    // is not found gives a negative row, and the list then counts as not shown.
    const auto shown = [model](const QString &title) {
        const int row = model->getModelIndexByName(title);
        return row >= 0 && model->getShown(row);
    };
    // The names offered by the add menu. The test checks them next to the model's mark after each
    // step, as the two have to be opposites: a list without a section is offered, one with a
    // section is not.
    const auto hiddenInTheMenu = [this] {
        QVariant names;
        QMetaObject::invokeMethod(leftRoot(), "hiddenWatchlists", Q_RETURN_ARG(QVariant, names));
        return names.toStringList();
    };
    // The default rows show the four top lists.
    for (const char *title : {"Top % Gainers", "Top % Losers", "New Highs", "New Lows"})
        QVERIFY2(shown(QLatin1String(title)), title);

    const QString mine = model->getFreeWatchlistName();
    // A new list comes without a row in the panel, so it starts as hidden and is the sole name in
    // the menu; the four top lists are shown from the first start.
    QVERIFY(watchlists->createNew(mine));
    QVERIFY(!shown(mine));
    QCOMPARE(hiddenInTheMenu(), QStringList{mine});

    // Connection 1: a row of the panel shows the list; another kind with the
    // same title does not.
    panel->addWidget(mine, LeftPanelWidgetType::AlertWidget);
    QVERIFY(!shown(mine));
    panel->addWidget(mine, LeftPanelWidgetType::WatchlistWidget);
    QVERIFY(shown(mine));
    QCOMPARE(hiddenInTheMenu(), QStringList());

    // Connection 2: closing the row hides it again.
    panel->removeWidget(mine, LeftPanelWidgetType::WatchlistWidget);
    QVERIFY(!shown(mine));
    QCOMPARE(hiddenInTheMenu(), QStringList{mine});

    // Connection 3: the add menu's entry asks through the watchlist
    // controller, and the window adds the row.
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "showWatchlist", Q_ARG(QVariant, mine)));
    // The menu's request has gone from the view through the controller to the window, which added
    // the row. The count of sections is compared with the model's rows, so a row without a section
    // or a section without its row would show.
    QVERIFY(panel->widgetExists(mine, LeftPanelWidgetType::WatchlistWidget));
    QVERIFY(shown(mine));
    QVariant count;
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "sectionCount", Q_RETURN_ARG(QVariant, count)));
    QCOMPARE(count.toInt(), panel->rowCount());

    // Removing the list from its own bar takes its row away too.
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "removeWatchlist", Q_ARG(QVariant, mine)));
    // Removal goes further than closing: the list itself is gone from the model, where closing
    // left it in place and offered it again.
    QVERIFY(!model->getModelByName(mine));
    QVERIFY(!panel->widgetExists(mine, LeftPanelWidgetType::WatchlistWidget));
}

// A user list titled like a top list (as a stored file may hold one): the
// add menu offers it, and picking it gives it a section of its own that
// shows that list, not the top list; its bar's remove button takes that
// list and its section away, and deletes the list. The top list's section
// stays, showing the top list.
void TestApplicationWindow::userListTitledLikeATopListHasItsOwnSection()
{
    WatchlistController *watchlists = m_window->getWatchlistController();
    LeftPanelController *panel = m_window->getLeftPanelController();
    QQuickWidget *view = m_window->getLeftSideWidget();
    // The test clicks in the view, and items have dependable positions once the window is exposed,
    // so it waits for that first.
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QString title = QStringLiteral("Top % Gainers");
    QObject *top = watchlists->getModel()->getModelByName(title);
    // The top list is held by address from here on. Its title will shortly stand for two lists,
    // and the predefined mark tells which kind this one is.
    QVERIFY(top && top->property("predefined").toBool());
    // The rows whose sections show the list.
    const auto sectionsOf = [this](QObject *list) { return sectionRowsOf(list); };
    QTRY_COMPARE(sectionsOf(top).size(), 1);
    const int rowsBefore = panel->rowCount();
    const int listsBefore = watchlists->countNotPredefinedWatchlists();

    // A QPointer turns null when its object is destroyed. The last line of the test waits for
    // that, which proves the list was deleted and not merely taken out of the model.
    QPointer<LiveDataModel> mine = watchlists->createNew(title);
    QVERIFY(mine && !mine->predefined());
    QVariant names;
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "hiddenWatchlists", Q_RETURN_ARG(QVariant, names)));
    QCOMPARE(names.toStringList(), QStringList{title});
    // The title belongs to two lists now, and the top list is shown already. The request has to
    // reach the hidden one: a single new row, whose body shows the user's list, while the top list
    // keeps its one section.
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "showWatchlist", Q_ARG(QVariant, title)));
    QCOMPARE(panel->rowCount(), rowsBefore + 1);
    QTRY_COMPARE(sectionsOf(mine.data()).size(), 1);
    QCOMPARE(sectionsOf(top).size(), 1);
    const int row = sectionsOf(mine.data()).first();
    QCOMPARE(section(row)->property("sectionTitle").toString(), title);
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "hiddenWatchlists", Q_RETURN_ARG(QVariant, names)));
    QCOMPARE(names.toStringList(), QStringList());

    // The list's own bar: a remove button, which the top list's lacks.
    auto *body = qobject_cast<QQuickItem *>(sectionBody(row));
    QQuickItem *remove = ViewTest::findItem(body, QStringLiteral("removeButton"));
    QVERIFY(remove && remove->isVisible());
    auto *topBody = qobject_cast<QQuickItem *>(sectionBody(sectionsOf(top).first()));
    QVERIFY(ViewTest::findAnyItem(topBody, QStringLiteral("removeButton")));
    QVERIFY(!ViewTest::findItem(topBody, QStringLiteral("removeButton")));
    // Scrolls the section into view first. A click at the button's position would otherwise miss
    // when the section lies below the visible part of the panel.
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "revealSection", Q_ARG(QVariant, row)));
    QCoreApplication::processEvents();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      remove->mapToScene(QPointF(remove->width() / 2, remove->height() / 2)).toPoint());
    QTRY_COMPARE(panel->rowCount(), rowsBefore);
    QCOMPARE(watchlists->countNotPredefinedWatchlists(), listsBefore);
    // Asking by title gives the top list again, by address. Had the removal gone by title alone it
    // might have taken the wrong one of the two, and this check and the next would find it.
    QCOMPARE(watchlists->getModel()->getModelByName(title), top);
    QCOMPARE(sectionsOf(top).size(), 1);
    QCOMPARE(panel->findIndexByTitle(title), sectionsOf(top).first());
    QTRY_VERIFY(!mine);
}

// Dragging a section's header onto another swaps the two. Each takes
// along what the user made of it, folded or open and the height its body
// was dragged to, and finds it again at the next start; the sections that
// stayed kept theirs.
// A top list's section closed with its ✕ is offered by the add menu (the
// only way back) and picked there it has its section again, showing that
// top list; the user list titled like it is offered apart from it.
void TestApplicationWindow::aClosedTopListComesBackFromTheAddMenu()
{
    WatchlistController *watchlists = m_window->getWatchlistController();
    QQuickWidget *view = m_window->getLeftSideWidget();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QString title = QStringLiteral("Top % Gainers");
    QObject *top = watchlists->getModel()->getModelByName(title);
    QVERIFY(top && top->property("predefined").toBool());
    // Made beforehand, so that two lists share the title when the top list is closed. The user's
    // list has no section at any point of this test.
    QPointer<LiveDataModel> mine = watchlists->createNew(title);
    QVERIFY(mine);
    const auto sectionsOf = [this](QObject *list) { return sectionRowsOf(list); };
    QTRY_COMPARE(sectionsOf(top).size(), 1);

    // Closed with the ✕ of its bar.
    auto *bar = qobject_cast<QQuickItem *>(section(sectionsOf(top).first()));
    QVERIFY(bar);
    QQuickItem *close = ViewTest::findAnyItem(bar, QStringLiteral("sectionCloseButton"));
    QVERIFY(close && close->isVisible());
    // Emits the button's clicked signal directly, so the section need not be scrolled into sight.
    // The top list's section is then awaited until it is gone.
    QVERIFY(QMetaObject::invokeMethod(close, "clicked"));
    QTRY_COMPARE(sectionsOf(top).size(), 0);

    // The add menu offers it, and the user list of its title apart.
    QObject *menu = leftRoot()->findChild<QObject *>(QStringLiteral("addSectionMenu"));
    QVERIFY(menu);
    QVERIFY(QMetaObject::invokeMethod(menu, "open"));
    QTRY_VERIFY(menu->property("opened").toBool());
    QList<QObject *> offered;
    // The menu keeps the hidden lists as objects, not as titles. That is what makes it possible to
    // tell the two entries of one title apart. The top list comes first, and the pick further down
    // depends on that order.
    for (const QVariant &hidden : menu->property("hidden").value<QVariantList>())
        offered << hidden.value<QObject *>();
    QVERIFY2(offered.contains(top), qPrintable(QString::number(offered.size())));
    QVERIFY(offered.contains(mine.data()));
    QVERIFY(offered.indexOf(top) < offered.indexOf(mine.data()));
    // Its entry, the first of the two of that title, as the user picks it.
    QList<QQuickItem *> entries;
    // A std::function, because the lambda calls itself and a plain lambda has no name to call from
    // inside its own body. It walks the item tree and keeps the visible menu items that carry the
    // title.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->inherits("QQuickMenuItem") && child->isVisible() && child->property("text").toString() == title)
                entries << child;
            walk(child);
        }
    };
    walk(view->quickWindow()->contentItem());
    QCOMPARE(entries.size(), 2);
    // The order of child items need not be the order on screen, so the entries are sorted by
    // height in the scene. The upper one is the top list's.
    std::sort(entries.begin(), entries.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    QObject *entry = entries.first();
    QVERIFY(entry);
    QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
    QTRY_COMPARE(sectionsOf(top).size(), 1);
    // The user's list must not have been opened in its place. The title of the new section proves
    // nothing here, as both lists have it, so the sections are found by the list they show.
    QCOMPARE(sectionsOf(mine.data()).size(), 0);
    QCOMPARE(section(sectionsOf(top).first())->property("sectionTitle").toString(), title);
    QVERIFY(!watchlists->hiddenWatchlists().contains(top));
}

void TestApplicationWindow::swappedSectionsKeepTheirOwnFoldAndHeight()
{
    QQuickItem *root = leftRoot();
    QVERIFY(root);
    QQuickWidget *view = m_window->getLeftSideWidget();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // Read from the QML root, so the expected heights follow the view's own values and need no
    // change here when those do.
    const int headerHeight = root->property("headerHeight").toInt();
    const int defaultHeight = root->property("defaultBodyHeight").toInt();
    QCOMPARE(section(3)->property("sectionTitle").toString(), QStringLiteral("New Lows"));
    QCOMPARE(section(4)->property("sectionTitle").toString(), QStringLiteral("Halts/SSR"));
    QVERIFY(QMetaObject::invokeMethod(root, "revealSection", Q_ARG(QVariant, 3)));
    QCoreApplication::processEvents();

    // Fold "New Lows" with a click on its header.
    QQuickItem *lowsHeader = sectionPart(3, QStringLiteral("sectionHeader"));
    QVERIFY(lowsHeader);
    // The click falls 40 pixels in from the header's left edge and 10 down, and the same spot
    // serves for the drag later on. A click folds the section, while a drag moves it.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, lowsHeader->mapToScene(QPointF(40, 10)).toPoint());
    QTRY_VERIFY(section(3)->property("collapsed").toBool());
    QVERIFY(QMetaObject::invokeMethod(root, "revealSection", Q_ARG(QVariant, 4)));
    QCoreApplication::processEvents();

    // Drag the halts list's grip 60 pixels down.
    QQuickItem *grip = sectionPart(4, QStringLiteral("sectionGrip"));
    QVERIFY(grip);
    QCOMPARE(section(4)->property("bodyHeight").toInt(), defaultHeight);
    // The grip's middle in scene coordinates. Those are the view's own coordinates too, since the
    // scene starts at the view's top left corner.
    const QPoint gripAt = grip->mapToScene(QPointF(grip->width() / 2, grip->height() / 2)).toPoint();
    dragInPanel(gripAt, gripAt + QPoint(0, 60));
    QTRY_COMPARE(section(4)->property("bodyHeight").toInt(), defaultHeight + 60);

    // Drag the halts header up onto the folded "New Lows".
    QObject *lows = section(3);
    QObject *halts = section(4);
    // The section objects were noted just before, at rows 3 and 4, to see after the swap whether
    // they moved themselves or merely changed titles. The spy starts here, so the save counted
    // belongs to the drag.
    QSignalSpy saved(root, SIGNAL(saveState()));
    QVERIFY(QMetaObject::invokeMethod(root, "revealSection", Q_ARG(QVariant, 3)));
    QCoreApplication::processEvents();
    QQuickItem *haltsHeader = sectionPart(4, QStringLiteral("sectionHeader"));
    lowsHeader = sectionPart(3, QStringLiteral("sectionHeader"));
    dragInPanel(haltsHeader->mapToScene(QPointF(40, 10)).toPoint(), lowsHeader->mapToScene(QPointF(40, 10)).toPoint());
    LeftPanelController *panel = m_window->getLeftPanelController();
    QTRY_COMPARE(panel->findIndexByTitle(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget), 3);
    QVERIFY(saved.count() >= 1);

    // Checks the whole state after the swap and is used again after the restart. It asks for the
    // sections on each call, because the restart makes new ones. It copes with a new window since
    // it reaches the panel through section(), while the heights it compares with are plain
    // numbers.
    const auto check = [&](const QString &when) {
        QObject *haltsNow = section(3);
        QObject *lowsNow = section(4);
        QVERIFY2(haltsNow && lowsNow, qPrintable(when));
        QCOMPARE(haltsNow->property("sectionTitle").toString(), QStringLiteral("Halts/SSR"));
        QCOMPARE(lowsNow->property("sectionTitle").toString(), QStringLiteral("New Lows"));
        QVERIFY2(!haltsNow->property("collapsed").toBool(), qPrintable(when));
        QCOMPARE(haltsNow->property("bodyHeight").toInt(), defaultHeight + 60);
        QVERIFY2(lowsNow->property("collapsed").toBool(), qPrintable(when));
        // Folded means as high as the header alone; the collapsed flag by itself would not show
        // that the body gave up its room.
        QCOMPARE(qRound(lowsNow->property("height").toDouble()), headerHeight);
        // The halts body loads its view file.
        QTRY_VERIFY(haltsNow->property("body").value<QObject *>());
        QObject *shown = haltsNow->property("body").value<QObject *>()->property("item").value<QObject *>();
        QVERIFY2(shown, qPrintable(when));
        QCOMPARE(shown->objectName(), QStringLiteral("haltSSRWidget"));
        // The sections that stayed are as they were.
        for (int row = 0; row < 3; ++row) {
            QVERIFY2(!section(row)->property("collapsed").toBool(), qPrintable(when));
            QVERIFY(section(row)->property("height").toDouble() > headerHeight);
        }
    };
    check(QStringLiteral("after the swap"));
    // A failed check in the lambda ends just the lambda, so the test has to ask and stop here
    // itself.
    if (QTest::currentTestFailed())
        return;
    // The sections themselves moved, with what they show.
    QCOMPARE(section(3), halts);
    QCOMPARE(section(4), lows);

    // Saved with the state and read back at the next start.
    m_window->saveStateSlot();
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
    // buildWindow() and not rebuild(), which would delete the state file just written. From here
    // on root, view, panel, lows, halts and the header and grip pointers belong to the destroyed
    // window and must not be used.
    buildWindow();
    QCOMPARE(m_window->getLeftPanelController()->findIndexByTitle(QStringLiteral("Halts/SSR"),
                                                                   LeftPanelWidgetType::HaltSSRWidget),
             3);
    check(QStringLiteral("after a restart"));
}

void TestApplicationWindow::panelSectionShowsOneGripThatSizesIt_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("watchlist") << int(LeftPanelWidgetType::WatchlistWidget);
    QTest::newRow("halts") << int(LeftPanelWidgetType::HaltSSRWidget);
    QTest::newRow("news scan") << int(LeftPanelWidgetType::NewsScanWidget);
    QTest::newRow("alert box") << int(LeftPanelWidgetType::AlertWidget);
}

// A section shows one height grip, whoever draws it, and dragging it sizes
// the section and the list in it. A second grip would be one that moves
// nothing.
void TestApplicationWindow::panelSectionShowsOneGripThatSizesIt()
{
    QFETCH(int, kind);
    QQuickItem *root = leftRoot();
    QVERIFY(root);
    QQuickWidget *view = m_window->getLeftSideWidget();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // The first-start panel has watchlists and the halts list but no news scan or alert box, so
    // these two kinds are made before the search for their section.
    if (kind == LeftPanelWidgetType::NewsScanWidget)
        QVERIFY(QMetaObject::invokeMethod(root, "addNewNewsScan"));
    QVariant made;
    if (kind == LeftPanelWidgetType::AlertWidget)
        QVERIFY(QMetaObject::invokeMethod(root, "addNewAlertBox", Q_RETURN_ARG(QVariant, made)));

    int row = -1;
    // Stops at the first section of the kind, or at the null that section() gives past the last
    // row; row is still -1 then, and the next check fails.
    for (int i = 0; row < 0 && section(i); ++i) {
        if (section(i)->property("sectionKind").toInt() == kind)
            row = i;
    }
    QVERIFY(row >= 0);
    auto *shownSection = qobject_cast<QQuickItem *>(section(row));
    QVERIFY(shownSection);
    // The list itself, also where the body loads it through a loader of
    // its own.
    QTRY_VERIFY(sectionBody(row));
    QQuickItem *list = nullptr;
    // The assignment sits inside the condition so that the lookup is repeated on each try. A body
    // that is a loader has the list in its "item" property; where there is none, the body itself
    // is the list.
    QTRY_VERIFY((list = sectionBody(row)->property("item").value<QQuickItem *>()
                            ? sectionBody(row)->property("item").value<QQuickItem *>()
                            : qobject_cast<QQuickItem *>(sectionBody(row))));

    // Every section's foot in sight.
    view->resize(view->width(), 1400);
    QVERIFY(QMetaObject::invokeMethod(root, "revealSection", Q_ARG(QVariant, row)));
    QCoreApplication::processEvents();

    // The view was made 1400 high beforehand, so the section's lower edge and its grip can be
    // reached by the mouse. Exactly one grip is allowed, whether the panel or the list itself
    // draws it.
    const QList<QQuickItem *> grips = ViewTest::heightGrips(shownSection);
    QCOMPARE(grips.size(), 1);
    const double sectionHeight = shownSection->height();
    const double listHeight = list->height();
    QQuickItem *grip = grips.first();
    const QPoint gripAt = grip->mapToScene(QPointF(grip->width() / 2, grip->height() / 2)).toPoint();
    dragInPanel(gripAt, gripAt + QPoint(0, 40));
    // Section and list have to grow by the same 40 pixels. If just the section grew there would be
    // an empty strip, and if just the list did it would be cut off. Heights are rounded, as QML
    // gives them as real numbers.
    QTRY_COMPARE(qRound(shownSection->height()), qRound(sectionHeight) + 40);
    QCOMPARE(qRound(list->height()), qRound(listHeight) + 40);
}

void TestApplicationWindow::leftPanelAddMenuAddsTheSocialFeed()
{
    QQuickItem *root = leftRoot();
    QVERIFY(root);
    QObject *item = root->findChild<QObject *>(QStringLiteral("addSocialFeedItem"));
    QVERIFY(item);
    QVERIFY(item->property("enabled").toBool());
    QSignalSpy saved(root, SIGNAL(saveState()));
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    LeftPanelController *panel = m_window->getLeftPanelController();
    // The five default rows take 0 to 4, so the new section comes at row 5, the panel's end.
    QCOMPARE(panel->findIndexByTitle(QStringLiteral("Social Feed"), LeftPanelWidgetType::SocialFeedWidget), 5);
    QCOMPARE(saved.count(), 1);
    // Its section shows the feed over the window's model; one feed only.
    QVariant section;
    QVERIFY(QMetaObject::invokeMethod(root, "sectionAt", Q_RETURN_ARG(QVariant, section), Q_ARG(QVariant, 5)));
    QVERIFY(section.value<QObject *>());
    QCOMPARE(section.value<QObject *>()->property("sectionTitle").toString(), QStringLiteral("Social Feed"));
    QTRY_VERIFY(section.value<QObject *>()->property("body").value<QObject *>());
    QCOMPARE(section.value<QObject *>()->property("body").value<QObject *>()->objectName(), QStringLiteral("socialFeed"));
    // A second feed cannot be added, so the entry is disabled once the feed is there. The halts
    // entry shows the same rule for a section that has been in the panel from the first start.
    QVERIFY(!item->property("enabled").toBool());
    // The halts list is in the panel already.
    QVERIFY(!root->findChild<QObject *>(QStringLiteral("addHaltsItem"))->property("enabled").toBool());
    // The feed's pictures come through managers that bound every reply.
    auto *panelView = m_window->findChild<QQuickWidget *>(QStringLiteral("leftSideWidget"));
    QVERIFY(panelView);
    // The network manager factory is not a QObject, so qobject_cast does not apply and
    // dynamic_cast is used. The limits checked next are a minute in total and 2 * 1024 * 1024 =
    // 2097152 bytes.
    auto *factory = dynamic_cast<BoundedNetworkAccessFactory *>(panelView->engine()->networkAccessManagerFactory());
    QVERIFY(factory);
    QCOMPARE(factory->bounds().idleMs, BoundedNetworkAccessFactory::IDLE_TIMEOUT_MS);
    QCOMPARE(factory->bounds().totalMs, 60000);
    QCOMPARE(factory->bounds().maxBytes, qint64(2 * 1024 * 1024));
    QVERIFY(qobject_cast<BoundedNetworkAccessManager *>(panelView->engine()->networkAccessManager()));
}

void TestApplicationWindow::leftPanelKeysReachTheWindow()
{
    QSignalSpy keys(m_window.get(), &ApplicationWindow::keyPressed);
    // This one is called with a plain int, unlike the QML functions, because the signal declares
    // an int parameter and the argument type has to match the signature.
    QVERIFY(QMetaObject::invokeMethod(leftRoot(), "keyPressed", Q_ARG(int, Qt::Key_A)));
    QCOMPARE(keys.count(), 1);
    QCOMPARE(keys.first().first().toInt(), int(Qt::Key_A));
}

void TestApplicationWindow::leftPanelMakesRenamesAndDeletesAlertBoxes()
{
    QQuickItem *root = leftRoot();
    QVERIFY(root);
    AlertController *alerts = m_window->getAlertController();
    LeftPanelController *panel = m_window->getLeftPanelController();
    QSignalSpy saved(root, SIGNAL(saveState()));

    // The add menu makes a box and its section, at the panel's end.
    QObject *item = root->findChild<QObject *>(QStringLiteral("newAlertBoxItem"));
    QVERIFY(item);
    QVERIFY(item->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    const QString first = QStringLiteral("Alert Box 1");
    QCOMPARE(alerts->getModelList(), QStringList{first});
    QCOMPARE(panel->findIndexByTitle(first, LeftPanelWidgetType::AlertWidget), 5);
    // The spy counts over the whole test: one save for the first box, one for the second and one
    // for the renaming make the 3 expected further down. A step that saved twice, or not at all,
    // would shift it.
    QCOMPARE(saved.count(), 1);
    QTRY_VERIFY(QFile::exists(AlertController::filePath()));
    QTRY_VERIFY(sectionBody(5));
    QObject *list = sectionBody(5);
    QCOMPARE(list->objectName(), QStringLiteral("alertList"));
    QCOMPARE(list->property("title").toString(), first);
    // The section works on the controller's own box and not on a copy, so alerts added to the box
    // reach the list.
    QCOMPARE(list->property("box").value<QObject *>(), alerts->getModel(first));

    // A second box takes the next free name.
    QVERIFY(QMetaObject::invokeMethod(item, "triggered"));
    QCOMPARE(alerts->getModelList(), (QStringList{first, QStringLiteral("Alert Box 2")}));

    // Renamed from its own menu: the header shows the new title, and no box
    // of the old name comes back.
    QVariant renamed;
    // Renaming has to change box, row and section together. If the row kept the old title, asking
    // the controller for that name could bring a box of the old name back; the list of names two
    // checks below would show three.
    QVERIFY(QMetaObject::invokeMethod(list, "rename", Q_RETURN_ARG(QVariant, renamed),
                                      Q_ARG(QVariant, QStringLiteral("Breakouts"))));
    QVERIFY(renamed.toBool());
    QCOMPARE(section(5)->property("sectionTitle").toString(), QStringLiteral("Breakouts"));
    QCOMPARE(sectionBody(5)->property("title").toString(), QStringLiteral("Breakouts"));
    QCOMPARE(alerts->getModelList(), (QStringList{QStringLiteral("Breakouts"), QStringLiteral("Alert Box 2")}));
    QVERIFY(panel->widgetExists(QStringLiteral("Breakouts"), LeftPanelWidgetType::AlertWidget));
    QCOMPARE(saved.count(), 3);

    // Closed, the box stays and the add menu offers it again.
    QVERIFY(QMetaObject::invokeMethod(root, "closeSection", Q_ARG(QVariant, QStringLiteral("Breakouts")),
                                      Q_ARG(QVariant, 1)));
    // Closing removes the section and leaves the box with its alerts. The box is then the one name
    // offered, since "Alert Box 2" still has its section.
    QVariant hidden;
    QVERIFY(QMetaObject::invokeMethod(root, "hiddenAlertBoxes", Q_RETURN_ARG(QVariant, hidden)));
    QCOMPARE(hidden.toStringList(), QStringList{QStringLiteral("Breakouts")});
    QVERIFY(QMetaObject::invokeMethod(root, "addSection", Q_ARG(QVariant, QStringLiteral("Breakouts")),
                                      Q_ARG(QVariant, 1)));
    QVERIFY(QMetaObject::invokeMethod(root, "hiddenAlertBoxes", Q_RETURN_ARG(QVariant, hidden)));
    QVERIFY(hidden.toStringList().isEmpty());

    // Deleted from its own menu: box and row go, and the panel is saved.
    const int row = panel->findIndexByTitle(QStringLiteral("Breakouts"), LeftPanelWidgetType::AlertWidget);
    // The section was closed and added again, so its row is looked up anew and its new body
    // awaited. The pointer in list belongs to the closed section and is no longer used.
    QTRY_VERIFY(sectionBody(row));
    // The count is taken just before the deletion, as closing and adding again in between may have
    // saved too.
    const int savesBefore = saved.count();
    QVERIFY(QMetaObject::invokeMethod(sectionBody(row), "deleteBox"));
    QCOMPARE(alerts->getModelList(), QStringList{QStringLiteral("Alert Box 2")});
    QVERIFY(!panel->widgetExists(QStringLiteral("Breakouts"), LeftPanelWidgetType::AlertWidget));
    QCOMPARE(saved.count(), savesBefore + 1);
}

void TestApplicationWindow::firingAlertOpensItsBoxInThePanel()
{
    using F = SimpleListingFieldEnum;
    ListingDatastore *store = m_provider->listingDatastore();
    const ListingId listing(4242);
    store->setValues({{F::eSymbol, QStringLiteral("QVAL")}, {F::eLast, 10.0f}}, listing, ListingDatastore::Today);
    AlertController *alerts = m_window->getAlertController();
    // Asking for a box by name gives one although none was made before, and the unchanged row
    // count below shows that this alone adds no section.
    auto *box = qobject_cast<AlertBoxModel *>(alerts->getModel(QStringLiteral("Movers")));
    QVERIFY(box);
    // An alert for a last price above 11. The store holds 10 for the listing, so the condition is
    // not met yet, and the alert fires with the 12 sent later.
    box->addItem(QStringLiteral("Last"), QStringLiteral(">"), QStringLiteral("QVAL"), 11.0f, 0, QString(),
                 QStringLiteral("up"), false, false, false, QDateTime::currentDateTime());
    LeftPanelController *panel = m_window->getLeftPanelController();
    QCOMPARE(panel->rowCount(), 5);
    // The first start's panel opens at its top; a short one shows only the
    // first sections (the lists are empty without a market).
    m_window->getLeftSideWidget()->setFixedHeight(150);
    auto *flick = leftRoot()->findChild<QQuickItem *>(QStringLiteral("panelFlickable"));
    QVERIFY(flick);
    // The panel's own bar takes 28 pixels above the scrolling part, which leaves 150 - 28 = 122
    // for the sections.
    QTRY_COMPARE(flick->height(), 150.0 - 28.0);
    QCOMPARE(flick->property("contentY").toReal(), 0.0);

    // The store's change timer hands the window's alert controller the batch.
    emit store->valuesChanged(listing, {F::eLast}, {QVariant(12.0f)});
    // The signal is emitted by hand, as the data layer runs without its start-up. The row is there
    // straight after the emission, so the whole way from the price to the panel runs directly;
    // just the section's body has to be awaited.
    QCOMPARE(panel->rowCount(), 6);
    QCOMPARE(panel->findIndexByTitle(QStringLiteral("Movers"), LeftPanelWidgetType::AlertWidget), 5);
    QTRY_VERIFY(sectionBody(5));
    // The box comes below the four lists and the halts, out of sight: the
    // panel stays where it was (the bubble tells the user).
    auto *boxSection = qobject_cast<QQuickItem *>(section(5));
    QVERIFY(boxSection);
    QTRY_VERIFY(boxSection->y() > flick->height());
    // There is no event to wait for when nothing should happen. The pause gives a late scroll the
    // time to show before the position is checked.
    QTest::qWait(100);
    QCOMPARE(flick->property("contentY").toReal(), 0.0);
    QObject *list = sectionBody(5);
    QCOMPARE(list->property("title").toString(), QStringLiteral("Movers"));
    QTRY_COMPARE(list->property("rows").toInt(), 1);
    auto *fired = ViewTest::findItem(qobject_cast<QQuickItem *>(list), QStringLiteral("cell_261"));
    QVERIFY(fired);
    QVERIFY(fired->property("text").toString().contains(QStringLiteral("fired")));

    // A second firing leaves the one section.
    QVERIFY(box->checkToReactivate(QDateTime::currentDateTime()));
    emit store->valuesChanged(listing, {F::eLast}, {QVariant(12.5f)});
    QCOMPARE(panel->rowCount(), 6);
}

void TestApplicationWindow::firedBoxInSightLeavesThePanelAtItsTop()
{
    using F = SimpleListingFieldEnum;
    ListingDatastore *store = m_provider->listingDatastore();
    const ListingId listing(4243);
    store->setValues({{F::eSymbol, QStringLiteral("QVAT")}, {F::eLast, 10.0f}}, listing, ListingDatastore::Today);
    AlertController *alerts = m_window->getAlertController();
    auto *box = qobject_cast<AlertBoxModel *>(alerts->getModel(QStringLiteral("Movers")));
    QVERIFY(box);
    box->addItem(QStringLiteral("Last"), QStringLiteral(">"), QStringLiteral("QVAT"), 11.0f, 0, QString(),
                 QStringLiteral("up"), false, false, false, QDateTime::currentDateTime());
    LeftPanelController *panel = m_window->getLeftPanelController();
    QCOMPARE(panel->rowCount(), 5);
    auto *flick = leftRoot()->findChild<QQuickItem *>(QStringLiteral("panelFlickable"));
    QVERIFY(flick);
    // Tall enough for the new box's header, not for all of its body: the
    // first list keeps its title in sight.
    m_window->getLeftSideWidget()->setFixedHeight(int(flick->property("contentHeight").toReal()) + 28 + 40);
    QTRY_COMPARE(flick->property("contentY").toReal(), 0.0);

    emit store->valuesChanged(listing, {F::eLast}, {QVariant(12.0f)});
    QCOMPARE(panel->rowCount(), 6);
    QTRY_VERIFY(sectionBody(5));
    auto *boxSection = qobject_cast<QQuickItem *>(section(5));
    QVERIFY(boxSection);
    // Confirms the set-up: a section of 40 pixels or less would fit entirely, and there would be
    // no reason to scroll in the first place.
    QTRY_VERIFY(boxSection->height() > 40);
    QTest::qWait(100);
    QCOMPARE(flick->property("contentY").toReal(), 0.0);
}

void TestApplicationWindow::editProfileIsCentredAndCloseHidesIt()
{
    // The window's minimum size is lifted first; otherwise the layout could refuse the exact 1200
    // x 800 that the positions below are worked out from.
    m_window->setMinimumSize(0, 0);
    m_window->resize(1200, 800);
    QCOMPARE(m_window->width(), 1200);
    auto *view = child<QQuickWidget>(QStringLiteral("profileWidget"));
    // The room the window gives the editor, as it will give it.
    profileRoot()->setProperty("availableWidth", 1200);
    profileRoot()->setProperty("availableHeight", 800);
    profileRoot()->setWidth(401);
    profileRoot()->setHeight(301);
    // The view follows its root's size.
    QTRY_COMPARE(view->size(), QSize(401, 301));
    m_window->editProfile();
    QVERIFY(view->isVisible());
    QCOMPARE(view->size(), QSize(401, 301));
    // QRect's centre rounds down, so a window of 1200 x 800 has it at (599, 399). Half the
    // editor's size, 401 / 2 = 200 and 301 / 2 = 150, is taken off, which puts the view at (399,
    // 249).
    QCOMPARE(view->pos(), QPoint(599 - 200, 399 - 150));

    // A window smaller than the editor puts it at the top left.
    profileRoot()->setWidth(1500);
    QTRY_COMPARE(view->width(), 1500);
    m_window->editProfile();
    // The centre rule would give 599 - 750 = -151, off the window's left edge, so the position is
    // held at 0.
    QCOMPARE(view->x(), 0);

    // The QML close signal is what the editor sends when the user leaves it. Hiding also moves the
    // view back to the window's corner, and editProfile() works out a new place on the next call.
    QVERIFY(QMetaObject::invokeMethod(profileRoot(), "close"));
    QVERIFY(!view->isVisible());
    QCOMPARE(view->pos(), QPoint(0, 0));
}

void TestApplicationWindow::editProfileFromTheUserMenu()
{
    QAction *edit = menuAction(QStringLiteral("Edit Profile"));
    QVERIFY(edit);
    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("userMenu"));
    // Right after the (disabled) name entry.
    QCOMPARE(menu->actions().indexOf(edit), 1);
    QVERIFY(!menu->actions().first()->isEnabled());
    edit->trigger();
    QVERIFY(child<QQuickWidget>(QStringLiteral("profileWidget"))->isVisible());
}

// At the largest font the editor's form is taller than a small window: the
// editor keeps within the window, also as the window shrinks under it, and
// its lowest button scrolls into sight.
void TestApplicationWindow::editProfileKeepsWithinASmallWindow()
{
    // The font factor is shared by the whole program, so it has to go back to 1 even when a check
    // fails and returns early; the guard runs on either way out.
    auto normalAgain = qScopeGuard([] { StyleManager::setFontFactor(1.0f); });
    StyleManager::setFontFactor(1.3f);
    m_window->setMinimumSize(0, 0);
    m_window->resize(m_window->width(), 460);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->height(), 460);
    auto *view = child<QQuickWidget>(QStringLiteral("profileWidget"));
    QVERIFY(view && profileRoot());
    // Before the window gives it its room, the form is taller than the window.
    QVERIFY(profileRoot()->height() > 460);
    m_window->editProfile();
    QVERIFY(view->isVisible());
    QVERIFY2(m_window->rect().contains(view->geometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(view->x()).arg(view->y()).arg(view->width()).arg(view->height())));
    // The view holds whole pixels and the QML root real numbers, so the root's size is rounded up:
    // a root 300.2 high needs a view of 301.
    QCOMPARE(view->size(), QSize(qCeil(profileRoot()->width()), qCeil(profileRoot()->height())));

    // Shrunk while the editor is open.
    m_window->resize(m_window->width(), 300);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->height(), 300);
    QVERIFY2(m_window->rect().contains(view->geometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(view->x()).arg(view->y()).arg(view->width()).arg(view->height())));
    auto *changePassword = profileRoot()->findChild<QQuickItem *>(QStringLiteral("changePasswordButton"));
    QVERIFY(changePassword);
    m_window->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
    // Focus has to reach the button through three levels: the window has to be active, the view
    // needs the widget focus, and then the QML item takes the active focus. Giving it focus is
    // what scrolls the form.
    changePassword->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(changePassword->hasActiveFocus());
    // The button's rectangle in the coordinates of the editor's root, which starts at the view's
    // corner. Comparing it with the view's size shows whether the button is in sight as a whole.
    const QRectF inView(changePassword->mapToItem(profileRoot(), QPointF(0, 0)),
                        QSizeF(changePassword->width(), changePassword->height()));
    QVERIFY(QRectF(0, 0, view->width(), view->height()).contains(inView));
}

void TestApplicationWindow::settingsHighlightFollowsTheUserMenu()
{
    auto *highlight = child<QWidget>(QStringLiteral("settingsHighlight"));
    auto *icon = child<QLabel>(QStringLiteral("settingsHighlightIcon"));
    QVERIFY(!highlight->isVisible() && !icon->isVisible());
    m_window->menuSettings();
    const int w = m_window->width();
    QVERIFY(highlight->isVisible() && icon->isVisible());
    // Both places are measured from the window's right edge, so they depend on its width: in a
    // window 1043 wide the highlight starts at 995 and the icon at 1010.
    QCOMPARE(highlight->geometry(), QRect(w - 48, 0, 45, 40));
    QCOMPARE(icon->geometry(), QRect(w - 33, 10, 16, 16));
    QCOMPARE(icon->pixmap(Qt::ReturnByValue).size(), QSize(16, 16));
    // The menu is hidden directly, as it is when the user clicks elsewhere, and the highlight has
    // to go with it.
    m_window->findChild<QMenu *>(QStringLiteral("userMenu"))->hide();
    QVERIFY(!highlight->isVisible() && !icon->isVisible());
}

void TestApplicationWindow::gettersHandOutTheWindowsObjects()
{
    // The calls go through the base class, as other parts of the program that know just
    // MainWindowBase would make them. A getter missing its override would give the base's answer
    // here.
    MainWindowBase *base = m_window.get();
    QCOMPARE(base->getEngine(), m_engine.get());
    QVERIFY(base->getChartController());
    QCOMPARE(base->getChartController()->parent(), m_window.get());
    QCOMPARE(base->getLeftPanelController()->parent(), m_window.get());
    QCOMPARE(base->getLeftSideWidget(), child<QQuickWidget>(QStringLiteral("leftSideWidget")));
    QCOMPARE(base->getComponent(QStringLiteral("chat")), m_window->getComponent(QStringLiteral("chat")));
    QVERIFY(base->getWatchlistController());
    QCOMPARE(base->getWatchlistController()->parent(), m_window.get());
    QVERIFY(base->getNewsController());
    QCOMPARE(base->getNewsController()->parent(), m_window.get());
    QVERIFY(base->getAlertController());
    QCOMPARE(base->getAlertController()->parent(), m_window.get());
    QCOMPARE(base->getGridlineOpacity(), 0.0f);
}

void TestApplicationWindow::leftPanelShowsTheHaltsMonitor()
{
    // The monitor's model must read the same datastore as the data layer and be the very object
    // the panel's QML sees as "hsModel".
    HaltSSRModel *model = m_window->haltSSRModel();
    QVERIFY(model);
    QCOMPARE(model->parent(), m_window.get());
    QCOMPARE(model->getDatastore(), m_provider->listingDatastore());
    QQuickWidget *left = m_window->getLeftSideWidget();
    QCOMPARE(left->rootContext()->contextProperty(QStringLiteral("hsModel")).value<QObject *>(), model);

    // The window's format change reaches the monitor's "Time" column.
    QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
    Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
    emit m_window->dayTimeFormatChanged();
    // One layoutChanged for one format change: the rows stay, but views are told to read the texts
    // again. The spy is set up just before, so changes during loading do not count.
    QCOMPARE(layout.count(), 1);
}

// --- The form ------------------------------------------------------------------

void TestApplicationWindow::formNamesClassesAndTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    // Empty: a widget whose text later code replaces.
    QTest::addColumn<QString>("text");

    // The class column holds the exact class and not a base, so a QFrame replaced by a plain
    // QWidget fails. Style sheets and lookups elsewhere go by these object names, so renaming a
    // widget means changing the row as well as its users.
    QTest::newRow("splitter") << "splitter" << "QSplitter" << QString();
    QTest::newRow("left side") << "leftSide" << "QWidget" << QString();
    QTest::newRow("left header") << "leftSideHeader" << "QFrame" << QString();
    QTest::newRow("logo") << "topLeftBarLogo" << "QLabel" << QString();
    QTest::newRow("beta logo") << "TopLeftBarBetaLogo" << "QLabel" << QString();
    QTest::newRow("right side") << "rightSide" << "QWidget" << QString();
    QTest::newRow("tab widget") << "rightSideTabWidget" << "QTabWidget" << QString();
    QTest::newRow("first page") << "tab" << "QWidget" << QString();
    QTest::newRow("search corner") << "leftCornerWidget" << "QWidget" << QString();
    QTest::newRow("symbol search") << "listingSearchWidget" << "ListingSearchWidget" << QString();
    QTest::newRow("search button") << "searchButton" << "QToolButton" << "...";
    QTest::newRow("user corner") << "rightCornerWidget" << "QWidget" << QString();
    QTest::newRow("picture") << "labelProfilePicture" << "QLabel" << QString();
    QTest::newRow("user name") << "labelUsername" << "QLabel" << QString();
    QTest::newRow("settings button") << "buttonSettings" << "QToolButton" << "...";
    QTest::newRow("add-tab button") << "addTabButton" << "QToolButton" << "...";
    QTest::newRow("add-tab page") << "addTab" << "QWidget" << QString();
    QTest::newRow("add-tab label") << "label" << "QLabel" << QString();
    QTest::newRow("footer") << "footer" << "QWidget" << QString();
    QTest::newRow("footer frame") << "footerFrame" << "QFrame" << QString();
    QTest::newRow("connection frame") << "connectedFrame" << "QFrame" << QString();
    QTest::newRow("connection image") << "labelConnectedImage" << "QLabel" << QString();
    QTest::newRow("connection text") << "labelConnectedText" << "QLabel" << QString();
    QTest::newRow("intraday frame") << "intradayFrame" << "QFrame" << QString();
    QTest::newRow("intraday image") << "labelIntradayImage" << "QLabel" << QString();
    QTest::newRow("market closed") << "labelMarketClose" << "QLabel" << "MARKET CLOSED";
    QTest::newRow("intraday text") << "labelIntradayText" << "QLabel" << QString();
    QTest::newRow("intraday date") << "labelIntradayDate" << "QLabel" << QString();
    QTest::newRow("progress frame") << "progressBarFrame" << "QFrame" << QString();
    QTest::newRow("start time") << "startTimeText" << "QLabel" << QString();
    QTest::newRow("footer bar") << "bottomBar" << "QQuickWidget" << QString();
    QTest::newRow("close time") << "closeTimeText" << "QLabel" << QString();
    QTest::newRow("previous-day frame") << "previousDayFrame" << "QFrame" << QString();
    QTest::newRow("previous day") << "checkBoxPreviousDay" << "QCheckBox" << "Previous day";
}

void TestApplicationWindow::formNamesClassesAndTexts()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    // A window is not found among its own children, so the window's own name is answered with
    // m_window directly.
    QWidget *widget = name == QLatin1String("ApplicationWindow") ? m_window.get() : child<QWidget>(name);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // Rows without a text end here, with name and class checked.
    if (text.isEmpty())
        return;
    QCOMPARE(widget->property("text").toString(), text);
}

void TestApplicationWindow::formKeepsItsPagesOutOfTheBar()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Quorvane"));
    auto *tabs = child<QTabWidget>(QStringLiteral("rightSideTabWidget"));
    QVERIFY(tabs);
    // The form's first page is taken out; the add-tab page stays last, with
    // its centred label.
    auto *first = child<QWidget>(QStringLiteral("tab"));
    QVERIFY(first);
    // The page is still found as a child of the window, yet the tab widget no longer has it:
    // taking a page out of the bar does not delete it.
    QCOMPARE(tabs->indexOf(first), -1);
    for (int i = 0; i < tabs->count(); ++i)
        QVERIFY(tabs->tabText(i) != QLatin1String("TEST - 543.34"));
    // The last tab, however many have been opened. The add-tab page has to stay there, as new tabs
    // open in front of it.
    QWidget *addTab = tabs->widget(tabs->count() - 1);
    QCOMPARE(addTab->objectName(), QStringLiteral("addTab"));
    auto *label = addTab->findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->minimumSize(), QSize(436, 132));
    // The corners went to the bar.
    QCOMPARE(tabs->cornerWidget(Qt::TopLeftCorner), child<QWidget>(QStringLiteral("leftCornerWidget")));
    QCOMPARE(tabs->cornerWidget(Qt::TopRightCorner), child<QWidget>(QStringLiteral("rightCornerWidget")));
}

namespace {
// Marks every text of the window's form and records what it was asked for.
class FormTranslator : public QTranslator
{
public:
    // Mutable, because translate() is const in QTranslator and the list grows while it runs.
    mutable QStringList asked;
    // Qt 5 refuses to install a translator that calls itself empty, and a QTranslator without a
    // loaded file does. Without this override the installation would fail.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A null string tells Qt that this translator has no answer, so texts of other classes
        // stay as they were. The form's own context is marked with angle brackets instead.
        if (qstrcmp(context, "ApplicationWindow") != 0)
            return QString();
        asked << QString::fromUtf8(sourceText);
        return QStringLiteral("<") + QString::fromUtf8(sourceText) + QStringLiteral(">");
    }
};
}

void TestApplicationWindow::formTextsGoThroughTheTranslator()
{
    // The form asks for its texts while it is built, so the window from init() is too old for this
    // test. The translator has to be in place before the new one is made.
    m_window.reset();
    FormTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    buildWindow();
    QCoreApplication::removeTranslator(&translator);

    const QStringList texts = {"Quorvane",    "...",          "profilePictureIcon", "Username", "TEST - 543.34",
                               "CONNECTED",   "MARKET CLOSED", "2013/12/17",        "7:00 AM",  "8:00 PM",
                               "Previous day"};
    // Looks at what was asked for, not at what is shown, because several of these texts are
    // replaced while the window starts: the date and the user name, for example.
    for (const QString &text : texts)
        QVERIFY2(translator.asked.contains(text), qPrintable(text));
    // Texts no later code replaces show the translation.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("<Quorvane>"));
    QCOMPARE(child<QCheckBox>(QStringLiteral("checkBoxPreviousDay"))->text(), QStringLiteral("<Previous day>"));
    QCOMPARE(child<QLabel>(QStringLiteral("labelMarketClose"))->text(), QStringLiteral("<MARKET CLOSED>"));
    QCOMPARE(child<QToolButton>(QStringLiteral("addTabButton"))->text(), QStringLiteral("<...>"));
}

// The test class is declared in a source file and not in a header, so the code moc generates for
// its Q_OBJECT has to be included after it, below this line.
QTEST_MAIN(TestApplicationWindow)
#include "tst_applicationwindow.moc"
