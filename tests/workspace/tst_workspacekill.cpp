// A program killed right after a step that changes a tab's sub-windows: a
// sub-window closed, the Full View turned on over open windows or turned
// off. The step runs in a child process that ends the moment the save the
// step makes has put the state file in place (or right after the step, when
// it saves nothing); the next start must show what the trader saw. The
// same for a scan result closed, a preset run with or without a result
// open, a tab holding prediction levels renamed, and a save from a start on
// a file whose undocked tab has a place and size no window can have. Also a
// program killed a moment after a listing switch, whose write waits that
// long: the next start shows the new listing.
#include <applicationstatepersistence.h>
#include <applicationwindow.h>
#include <centralwidget.h>
#include <filterbuildermodel.h>
#include <filtercompiler.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <screenerpresets.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QInputDialog>
#include <QMenu>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/peruserfiletestaccess.h"
#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../mainwindow/windowtestaccess.h"
#include "centralwidgettestaccess.h"
#include "storedgeometry.h"

#include <algorithm>
#include <csignal>
#include <memory>

namespace {
const QStringList KINDS = {QStringLiteral("chart"),    QStringLiteral("news"),        QStringLiteral("timesale"),
                           QStringLiteral("basics"),   QStringLiteral("booksummary"), QStringLiteral("calendar"),
                           QStringLiteral("augur"),    QStringLiteral("filterresult")};
const QStringList FULL_VIEW_KINDS = {QStringLiteral("chart"), QStringLiteral("timesale"), QStringLiteral("basics"),
                                     QStringLiteral("news"), QStringLiteral("booksummary")};
const QString FULL_VIEW_ON = QStringLiteral("Full View on");
const QString FULL_VIEW_OFF = QStringLiteral("Full View off");
// The steps of the second table.
const QString RESULT_CLOSED = QStringLiteral("scan result closed");
const QString FIRST_PRESET = QStringLiteral("first preset");
const QString PRESET_OVER_RESULT = QStringLiteral("preset over an open result");
const QString AUGUR_TAB_RENAMED = QStringLiteral("prediction levels tab renamed");
const QString UNDOCKED_SAVED = QStringLiteral("undocked tab saved");
// The two presets, as group and entry, and the name a trader gives a tab.
const QStringList DOLLAR_FIVE = {QStringLiteral("Biggest $ Gainers"), QStringLiteral("$5 and under")};
const QStringList EARNINGS = {QStringLiteral("Earnings in past 24 hours"), QStringLiteral("up 5% intraday 24h")};
const QString TAB_NAME = QStringLiteral("Mine 2");

using Layout = QMap<QString, QRect>;

// The same market and the same trader in the test and in its child.
struct Session
{
    SyntheticMarket market{SyntheticMarket::smallUniverse(20)};
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<MarketDataProvider> provider;
    std::unique_ptr<ApplicationWindow> window;

    static bool prepare()
    {
        if (!QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")))
            return false;
        StyleManager::init();
        Profile::instance()->setEmail(QStringLiteral("kill.trader@example.com"));
        MessagePresenter::install(std::make_unique<QuietPresenter>());
        // Start-up installs the compiler that scan runs need.
        static FilterCompiler compiler;
        FilterCondition::setCompiler(&compiler);
        return true;
    }

    // A start on what the save folder holds, its first tab in sight; false
    // when the window did not show.
    bool start()
    {
        engine = std::make_unique<QQmlEngine>();
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        MarketStore::storeMarket(*provider->listingDatastore(), market);
        // As the data layer ends the initial data: the presets' sectors
        // become known.
        provider->listingDatastore()->finishProcessingInitialData();
        window = std::make_unique<ApplicationWindow>(provider.get(), engine.get());
        window->resize(1400, 800);
        window->loadApp();
        window->show();
        const bool shown = QTest::qWaitForWindowExposed(window.get());
        settle();
        return shown;
    }
    void stop()
    {
        window.reset();
        provider.reset();
        engine.reset();
    }
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    CentralWidget *tab() const
    {
        return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*window)->widget(0));
    }
    QQuickItem *surface() const
    {
        QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab());
        return area ? area->findChild<QQuickItem *>(QStringLiteral("mdiArea")) : nullptr;
    }
    QSize areaSize() const
    {
        const QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab());
        return QSize(int(area->width()), int(area->height()));
    }
    // The shown sub-windows of the first tab.
    Layout layout() const
    {
        Layout shown;
        const QList<QQuickItem *> items = surface()->childItems();
        for (QQuickItem *item : items) {
            if (KINDS.contains(item->objectName()) && item->isVisible())
                shown.insert(item->objectName(),
                             QRect(qRound(item->x()), qRound(item->y()), qRound(item->width()), qRound(item->height())));
        }
        return shown;
    }
    // Where a drag leaves the sub-window when it is let go.
    void place(const QString &kind, const QRect &rect) const
    {
        QQuickItem *item = surface()->findChild<QQuickItem *>(kind);
        QVERIFY2(item, qPrintable(kind));
        item->setX(rect.x());
        item->setY(rect.y());
        item->setWidth(rect.width());
        item->setHeight(rect.height());
        QMetaObject::invokeMethod(item, "commitGeometry");
    }
    QString statePath() const
    {
        return Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
               + QStringLiteral(".xml");
    }
    // The tab that is a window of its own, or null.
    CentralWidget *undockedTab() const
    {
        for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*window)) {
            if (tab->tabDetached())
                return tab;
        }
        return nullptr;
    }
    // Runs a preset from the first tab's scans menu; false without it.
    bool runPreset(const QStringList &preset) const
    {
        for (QAction *group : CentralWidgetTestAccess::form(*tab()).scansButton->menu()->actions()) {
            if (!group->menu() || group->menu()->title() != preset.value(0))
                continue;
            for (QAction *entry : group->menu()->actions()) {
                if (entry->text() == preset.value(1)) {
                    entry->trigger();
                    return true;
                }
            }
        }
        return false;
    }
    // Renames the first tab as a double click on the bar does.
    void rename(const QString &name) const
    {
        QTimer::singleShot(0, window.get(), [this, name] {
            if (auto *dialog = window->findChild<QInputDialog *>()) {
                dialog->setTextValue(name);
                dialog->accept();
            }
        });
        window->tabDoubleClick(ApplicationWindowTestAccess::tabWidget(*window)->indexOf(tab()));
    }
    // The scan the first tab's result window shows: its name and filter.
    QStringList scan() const
    {
        return {CentralWidgetTestAccess::filterResultModel(*tab())->getFilterResultName(),
                CentralWidgetTestAccess::screenerCondition(*tab())};
    }
};

// The Full View's arrangement for an MDI area of that size, with no layout
// of the user's own stored.
Layout fullViewPlaces(const QSize &area)
{
    const int w = area.width() >= 1016 ? area.width() - 10 : 1005;
    const int chartHeight = area.height() > 560 ? area.height() - 310 : 330;
    const int lower = area.height() > 560 ? 295 : 230;
    const int top = chartHeight + 4;
    return {{QStringLiteral("chart"), QRect(0, 0, w, chartHeight)},
            {QStringLiteral("basics"), QRect(0, top, 180, lower)},
            {QStringLiteral("booksummary"), QRect(184, top, 360, lower)},
            {QStringLiteral("timesale"), QRect(547, top, 170, lower)},
            {QStringLiteral("news"), QRect(720, top, w - 720, lower)}};
}

// The filter XML of a preset, as the presets menu runs it.
QString presetXml(const QStringList &preset)
{
    const FilterBuilderModel builder;
    for (const ScreenerPresets::Group &group :
         ScreenerPresets::build(builder.getAllSectors(), builder.getAllStockTypes())) {
        for (const ScreenerPresets::Entry &entry : group.entries) {
            if (entry.title == preset.value(0) && entry.text == preset.value(1))
                return entry.xml;
        }
    }
    return QString();
}

QString text(const QRect &r)
{
    return QStringLiteral("(%1,%2) %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString describe(const Layout &layout)
{
    QStringList parts;
    for (auto it = layout.cbegin(); it != layout.cend(); ++it)
        parts << QStringLiteral("%1 (%2,%3 %4x%5)")
                     .arg(it.key())
                     .arg(it.value().x())
                     .arg(it.value().y())
                     .arg(it.value().width())
                     .arg(it.value().height());
    return parts.join(QStringLiteral(", "));
}

// The child: starts on the saved state, tells the size of its first tab's
// area, and takes the step with the kill armed.
int stepAndDie(const QString &step)
{
    if (!Session::prepare())
        return 2;
    Session session;
    if (!session.start())
        return 4;
    QTextStream(stdout) << "area " << session.areaSize().width() << ' ' << session.areaSize().height() << Qt::endl;
    if (const CentralWidget *undocked = session.undockedTab())
        QTextStream(stdout) << "undocked " << undocked->x() << ' ' << undocked->y() << ' ' << undocked->width()
                            << ' ' << undocked->height() << Qt::endl;
    PerUserFileTestAccess::endProcessAfterReplacing(session.statePath());
    CentralWidget *tab = session.tab();
    if (step == FULL_VIEW_ON || step == FULL_VIEW_OFF) {
        CentralWidgetTestAccess::form(*tab).fullViewButton->click();
    } else if (step == RESULT_CLOSED) {
        CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("filterresult"));
    } else if (step == FIRST_PRESET) {
        if (!session.runPreset(DOLLAR_FIVE))
            return 5;
    } else if (step == PRESET_OVER_RESULT) {
        if (!session.runPreset(EARNINGS))
            return 5;
    } else if (step == AUGUR_TAB_RENAMED) {
        session.rename(TAB_NAME);
    } else if (step == UNDOCKED_SAVED) {
        CentralWidget *undocked = session.undockedTab();
        if (!undocked)
            return 5;
        CentralWidgetTestAccess::form(*undocked).newsButton->click();
    } else {
        // The frame's close button.
        CentralWidgetTestAccess::widgetData(*tab)->closeWidget(step);
    }
    // A step that saved nothing ends here, before the event loop turns again.
    ::raise(SIGKILL);
    return 3;
}

// The child: starts on the saved state, moves its first tab to the listing,
// and is killed once the switch's write is due.
int switchAndDie(int listing)
{
    if (!Session::prepare())
        return 2;
    Session session;
    if (!session.start())
        return 4;
    session.tab()->setListingId(ListingId(session.market.listing(listing).id));
    QTest::qWait(ApplicationStatePersistence::LISTING_SAVE_DELAY_MS + 1000);
    ::raise(SIGKILL);
    return 3;
}
}

class TestWorkspaceKill : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void startShowsWhatTheTraderSaw_data();
    void startShowsWhatTheTraderSaw();
    void startShowsTheScanTitleAndWindowTheTraderSaw_data();
    void startShowsTheScanTitleAndWindowTheTraderSaw();
    void startShowsTheListingSwitchedToBeforeTheKill();

private:
    // Runs the step in a child that dies with its save; its lines of
    // output, or empty when it did not die so.
    QStringList killAfter(const QString &step);

    Session m_session;
};

void TestWorkspaceKill::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(Session::prepare());
}

void TestWorkspaceKill::cleanup()
{
    m_session.stop();
}

void TestWorkspaceKill::startShowsWhatTheTraderSaw_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("news closed") << QStringLiteral("news");
    QTest::newRow("basics closed") << QStringLiteral("basics");
    QTest::newRow("prediction levels closed") << QStringLiteral("augur");
    QTest::newRow("calendar closed") << QStringLiteral("calendar");
    QTest::newRow("chart closed") << QStringLiteral("chart");
    // Four of its five open, and a calendar it closes.
    QTest::newRow("Full View turned on over open windows") << FULL_VIEW_ON;
    QTest::newRow("Full View turned off") << FULL_VIEW_OFF;
}

void TestWorkspaceKill::startShowsWhatTheTraderSaw()
{
    QFETCH(QString, step);
    QDir(Utilities::getSaveLocation()).removeRecursively();

    // The layout the trader left at the last quit.
    QVERIFY(m_session.start());
    CentralWidget *tab = m_session.tab();
    QVERIFY(tab);
    const Ui_CentralWidget &form = CentralWidgetTestAccess::form(*tab);
    form.augurButton->click();
    m_session.place(QStringLiteral("augur"), QRect(100, 700, 900, 300));
    if (step == FULL_VIEW_OFF) {
        form.fullViewButton->click();
    } else {
        for (QToolButton *button : {form.newsButton, form.basicsButton, form.timeAndSalesButton, form.level2Button})
            button->click();
        tab->addCalendar(false, 30, 20, 520, 400);
        // With all five of its windows open the Full View button is on, and
        // a click turns it off: the Full View turned on has one to open.
        if (step != FULL_VIEW_ON) {
            form.chartingButton->click();
            m_session.place(QStringLiteral("chart"), QRect(500, 40, 700, 320));
        }
        m_session.place(QStringLiteral("news"), QRect(30, 420, 300, 250));
        m_session.place(QStringLiteral("basics"), QRect(350, 420, 200, 260));
        m_session.place(QStringLiteral("timesale"), QRect(600, 420, 180, 250));
        m_session.place(QStringLiteral("booksummary"), QRect(800, 420, 380, 250));
    }
    Session::settle();
    const Layout before = m_session.layout();
    QCOMPARE(before.size(), step == FULL_VIEW_OFF || step == FULL_VIEW_ON ? 6 : 7);
    m_session.stop();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--step-and-die"), step});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QStringList told = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    const QStringList area = told.filter(QRegularExpression(QStringLiteral("^area "))).value(0).split(QLatin1Char(' '));
    QCOMPARE(area.size(), 3);
    const QSize areaSize(area.at(1).toInt(), area.at(2).toInt());

    // What the trader saw when the program went.
    Layout saw = before;
    if (step == FULL_VIEW_ON) {
        const Layout places = fullViewPlaces(areaSize);
        for (auto it = places.cbegin(); it != places.cend(); ++it)
            saw.insert(it.key(), it.value());
        saw.remove(QStringLiteral("calendar"));
    } else if (step == FULL_VIEW_OFF) {
        for (const QString &kind : FULL_VIEW_KINDS)
            saw.remove(kind);
    } else {
        saw.remove(step);
    }

    QVERIFY(m_session.start());
    const Layout shown = m_session.layout();
    QVERIFY2(shown == saw, qPrintable(QStringLiteral("the start shows %1\n   where the trader saw %2")
                                          .arg(describe(shown), describe(saw))));
}

QStringList TestWorkspaceKill::killAfter(const QString &step)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--step-and-die"), step});
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::CrashExit)
        return QStringList();
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
}

void TestWorkspaceKill::startShowsTheScanTitleAndWindowTheTraderSaw_data()
{
    QTest::addColumn<QString>("step");
    // Attributes of the undocked tab's element in the file the child starts
    // on: a size no window has, or a place that keeps its title bar off the
    // screen.
    QTest::addColumn<QString>("geometry");
    QTest::newRow("scan result closed") << RESULT_CLOSED << QString();
    QTest::newRow("first preset") << FIRST_PRESET << QString();
    QTest::newRow("preset over an open result") << PRESET_OVER_RESULT << QString();
    QTest::newRow("prediction levels tab renamed") << AUGUR_TAB_RENAMED << QString();
    QTest::newRow("undocked tab stored 0x0") << UNDOCKED_SAVED << R"(pos_x="60" pos_y="40" width="0" height="0")";
    QTest::newRow("undocked tab stored 1x1") << UNDOCKED_SAVED << R"(pos_x="60" pos_y="40" width="1" height="1")";
    QTest::newRow("undocked tab stored above the screen") << UNDOCKED_SAVED << StoredGeometry::aboveTheScreen();
    QTest::newRow("undocked tab stored left of the screen") << UNDOCKED_SAVED << StoredGeometry::leftOfTheScreen();
}

void TestWorkspaceKill::startShowsTheScanTitleAndWindowTheTraderSaw()
{
    QFETCH(QString, step);
    QFETCH(QString, geometry);
    QDir(Utilities::getSaveLocation()).removeRecursively();

    // What the trader left at the last quit.
    QVERIFY(m_session.start());
    CentralWidget *tab = m_session.tab();
    QVERIFY(tab);
    if (step == RESULT_CLOSED || step == PRESET_OVER_RESULT) {
        QVERIFY(m_session.runPreset(DOLLAR_FIVE));
        QTRY_COMPARE(m_session.scan().value(0), DOLLAR_FIVE.join(QLatin1Char(' ')));
        m_session.place(QStringLiteral("filterresult"), QRect(120, 60, 800, 300));
    } else if (step == AUGUR_TAB_RENAMED) {
        CentralWidgetTestAccess::form(*tab).augurButton->click();
        QCOMPARE(tab->getTabTitle(), QStringLiteral("Augur"));
    } else if (step == UNDOCKED_SAVED) {
        m_session.window->addNewTab();
        CentralWidget *second = qobject_cast<CentralWidget *>(
            ApplicationWindowTestAccess::tabWidget(*m_session.window)->currentWidget());
        QVERIFY(second && second != tab);
        CentralWidgetTestAccess::form(*second).mainwindowUndock->click();
        QVERIFY(second->tabDetached());
    }
    Session::settle();
    const Layout before = m_session.layout();
    const QStringList scanBefore = m_session.scan();
    m_session.stop();

    if (!geometry.isEmpty()) {
        // The undocked tab's place and size as a hand or an older copy
        // may have left them.
        QFile file(m_session.statePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDomDocument document;
        QVERIFY(document.setContent(&file));
        file.close();
        const QDomNodeList tabs = document.elementsByTagName(QStringLiteral("centralWidget"));
        QCOMPARE(tabs.size(), 2);
        QDomElement undocked = tabs.at(1).toElement();
        QCOMPARE(undocked.attribute(QStringLiteral("detached")), QStringLiteral("true"));
        QVERIFY(StoredGeometry::replace(undocked, geometry));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(document.toByteArray(1));
        file.close();
    }

    const QStringList told = killAfter(step);
    QVERIFY2(!told.isEmpty(), "the child did not die with its save");

    // What the trader saw when the program went.
    Layout saw = before;
    QStringList scanSaw = scanBefore;
    if (step == RESULT_CLOSED) {
        saw.remove(QStringLiteral("filterresult"));
    } else if (step == FIRST_PRESET) {
        saw.insert(QStringLiteral("filterresult"), QRect(90, 10, 860, 460));
        scanSaw = QStringList{DOLLAR_FIVE.join(QLatin1Char(' ')), presetXml(DOLLAR_FIVE)};
    } else if (step == PRESET_OVER_RESULT) {
        scanSaw = QStringList{EARNINGS.join(QLatin1Char(' ')), presetXml(EARNINGS)};
    }

    QVERIFY(m_session.start());
    const Layout shown = m_session.layout();
    QVERIFY2(shown == saw, qPrintable(QStringLiteral("the start shows %1\n   where the trader saw %2")
                                          .arg(describe(shown), describe(saw))));
    if (saw.contains(QStringLiteral("filterresult")))
        QCOMPARE(m_session.scan(), scanSaw);
    if (step == AUGUR_TAB_RENAMED) {
        QCOMPARE(m_session.tab()->getTabTitle(), TAB_NAME);
        QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_session.window)->tabText(0), QStringLiteral("Mine 2"));
    }
    if (step == UNDOCKED_SAVED) {
        const QStringList line = told.filter(QRegularExpression(QStringLiteral("^undocked "))).value(0).split(
            QLatin1Char(' '));
        QCOMPARE(line.size(), 5);
        const QRect childShowed(line.at(1).toInt(), line.at(2).toInt(), line.at(3).toInt(), line.at(4).toInt());
        const CentralWidget *undocked = m_session.undockedTab();
        QVERIFY(undocked);
        const QRect window(undocked->pos(), undocked->size());
        QCOMPARE(window, childShowed);
        const QSize least = WorkspaceConstants::UNDOCKED_LEAST_SIZE;
        QVERIFY2(window.width() >= least.width() && window.height() >= least.height(),
                 qPrintable(QStringLiteral("the undocked tab is a window of %1").arg(text(window))));
        const QList<QScreen *> screens = QGuiApplication::screens();
        QVERIFY2(std::any_of(screens.begin(), screens.end(),
                             [&window](const QScreen *s) { return s->availableGeometry().contains(window.topLeft()); }),
                 qPrintable(QStringLiteral("the undocked tab at %1 has its title bar off the screens").arg(text(window))));
    }
}

void TestWorkspaceKill::startShowsTheListingSwitchedToBeforeTheKill()
{
    QDir(Utilities::getSaveLocation()).removeRecursively();
    QVERIFY(m_session.start());
    m_session.tab()->setListingId(ListingId(m_session.market.listing(2).id));
    m_session.stop();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--switch-and-die"), QStringLiteral("5")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    QVERIFY(m_session.start());
    QCOMPARE(m_session.tab()->getListingId(), ListingId(m_session.market.listing(5).id));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--step-and-die") == 0)
        return stepAndDie(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--switch-and-die") == 0)
        return switchAndDie(QString::fromLocal8Bit(argv[2]).toInt());
    TestWorkspaceKill test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workspacekill.moc"
