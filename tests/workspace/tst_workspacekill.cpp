// A program killed right after a step that changes a tab's sub-windows: a
// sub-window closed, the Full View turned on over open windows or turned
// off. The step runs in a child process that ends the moment the save the
// step makes has put the state file in place (or right after the step, when
// it saves nothing); the next start must show what the trader saw. Also a
// program killed a moment after a listing switch, whose write waits that
// long: the next start shows the new listing.
#include <applicationstatepersistence.h>
#include <applicationwindow.h>
#include <centralwidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTabWidget>
#include <QTextStream>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/peruserfiletestaccess.h"
#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../mainwindow/windowtestaccess.h"
#include "centralwidgettestaccess.h"

#include <csignal>
#include <memory>

namespace {
const QStringList KINDS = {QStringLiteral("chart"),    QStringLiteral("news"),        QStringLiteral("timesale"),
                           QStringLiteral("basics"),   QStringLiteral("booksummary"), QStringLiteral("calendar"),
                           QStringLiteral("augur")};
const QStringList FULL_VIEW_KINDS = {QStringLiteral("chart"), QStringLiteral("timesale"), QStringLiteral("basics"),
                                     QStringLiteral("news"), QStringLiteral("booksummary")};
const QString FULL_VIEW_ON = QStringLiteral("Full View on");
const QString FULL_VIEW_OFF = QStringLiteral("Full View off");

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
        return true;
    }

    // A start on what the save folder holds, its first tab in sight; false
    // when the window did not show.
    bool start()
    {
        engine = std::make_unique<QQmlEngine>();
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        MarketStore::storeMarket(*provider->listingDatastore(), market);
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
    PerUserFileTestAccess::endProcessAfterReplacing(session.statePath());
    CentralWidget *tab = session.tab();
    if (step == FULL_VIEW_ON || step == FULL_VIEW_OFF)
        CentralWidgetTestAccess::form(*tab).fullViewButton->click();
    else
        // The frame's close button.
        CentralWidgetTestAccess::widgetData(*tab)->closeWidget(step);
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
    void startShowsTheListingSwitchedToBeforeTheKill();

private:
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
