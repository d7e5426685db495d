// What the trader sees while a Full View tab switches its listing: the
// header (name, tab bar) and the sub-windows name one listing in every frame
// on screen, and the sub-windows are never kept without a frame for longer
// than the hold's bound, however the switches come: one after the other,
// a quick second switch, runs of switches at arrow-key pace, the tab undocked,
// docked, closed or put behind another while its frames are held, with the
// chart's history and the basics' replies held back, slow, and let go at
// random moments.
//
// Every frame on screen is watched: what the header's name and the tab bar
// painted, and which listing the sub-windows showed when the surface last
// rendered, checked after every pass of the window's backing store; and the
// surface's own render ticks against the frames it drew. The hold's clock is
// the test's: it runs with the wall clock only while the sequence lets time
// pass, so a loaded machine stretches nothing the checks count. After every
// step a grab of the window shows the name the watch says is painted.
//
// QUORVANE_SWITCH_SEQUENCES sets how many random sequences run (a few by
// default) and QUORVANE_SWITCH_SEED the first seed; a failure names its seed
// and step. The sequences of the faults found are kept as fixed rows.
#include "workspacewindow.h"

#include <chartwidget.h>
#include <companyprofilemodel.h>
#include <framehold.h>
#include <globalevents.h>
#include <historyfeed.h>
#include <quoteproxyserver.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stimesalemodel.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QQmlContext>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QScreen>
#include <QTabBar>
#include <QThread>
#include <QToolButton>

#include <optional>

#include "../common/marketclock.h"
#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "centralwidgettestaccess.h"
#include "historyproxy.h"

namespace {

const QString LINK = QStringLiteral("red");
const QString COMPANY_PROFILE = QStringLiteral("getCompanyBySymbol.json");
const QString KEY_STATISTICS = QStringLiteral("getKeyStatistics");

// One step of a trader's sequence.
struct Step
{
    enum Kind {
        // Types the listing's symbol into the search and presses Return
        // (the tab in the window), or opens it for the tab's link colour as
        // a watchlist row does (docked or undocked).
        Search,
        Link,
        // Time passes: the wall clock and the hold's clock together.
        Pass,
        // The chart's history, the company profile or the key statistics
        // are held back until let go, or come slowly, from now on.
        HoldBack,
        Slow,
        // What is held back comes now; later requests still wait.
        LetGo,
        // Every reply comes as it is asked for again, and the held ones now.
        AnswerAll,
        Undock,
        Dock,
        // Another tab of the window is made current, and this one again.
        Away,
        Back,
        // The tab is closed; a new Full View tab takes its place.
        Close,
        // Replies come and the views fill with the listing.
        Settle,
    };
    Kind kind;
    // The listing's index (Search, Link), the milliseconds (Pass), the
    // method (HoldBack, Slow).
    int value = 0;
    QString method = {};
};

QString describe(const Step &step)
{
    switch (step.kind) {
    case Step::Search: return QStringLiteral("search %1").arg(step.value);
    case Step::Link: return QStringLiteral("link %1").arg(step.value);
    case Step::Pass: return QStringLiteral("pass %1 ms").arg(step.value);
    case Step::HoldBack: return QStringLiteral("hold back %1").arg(step.method);
    case Step::Slow: return QStringLiteral("slow %1").arg(step.method);
    case Step::LetGo: return QStringLiteral("let go");
    case Step::AnswerAll: return QStringLiteral("answer all");
    case Step::Undock: return QStringLiteral("undock");
    case Step::Dock: return QStringLiteral("dock");
    case Step::Away: return QStringLiteral("away");
    case Step::Back: return QStringLiteral("back");
    case Step::Close: return QStringLiteral("close");
    case Step::Settle: return QStringLiteral("settle");
    }
    return QString();
}

// Watches every frame of one tab on screen. Installed on the application, it
// sees the surface's render ticks before any hold does, the paints of the
// header's name, the tab bar and the surface, and each pass of a window's
// backing store, after which it compares what is painted.
class FrameWatch : public QObject
{
public:
    FrameWatch(const ListingDatastore *store, const qint64 *now)
        : m_store(store)
        , m_now(now)
    {
        qApp->installEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeEventFilter(this); }

    void watch(CentralWidget *tab, QTabBar *bar)
    {
        m_tab = tab;
        m_bar = bar;
        m_label = CentralWidgetTestAccess::form(*tab).mainwindowTabName;
        m_surface = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
        QVERIFY(m_label && m_surface);
        disconnect(m_rendered);
        m_rendered = connect(m_surface->quickWindow(), &QQuickWindow::afterRendering, this,
                             [this] { frameRendered(); }, Qt::DirectConnection);
        m_headerShown.clear();
        m_tabShown.clear();
        m_viewsRendered.clear();
        m_viewsShown.clear();
        m_ticksSinceFrame = 0;
        m_wantedSince.reset();
        m_lateTicks = 0;
    }

    void setStep(const QString &step) { m_step = step; }
    QStringList faults() const { return m_faults; }
    int frames() const { return m_frames; }
    int ticks() const { return m_ticks; }
    QString headerShown() const { return m_headerShown; }
    QString viewsShown() const { return m_viewsShown; }

    // What is painted now: the header and the tab bar name the listing
    // whose views the surface shows.
    void check()
    {
        // Only frames in which the tab is in sight show its views.
        if (m_viewsShown.isEmpty() || m_headerShown.isEmpty() || !m_surface || !m_surface->isVisible())
            return;
        if (m_headerShown != m_viewsShown)
            fault(QStringLiteral("the header names %1 over the views of %2").arg(m_headerShown, m_viewsShown));
        if (!m_tabShown.isEmpty() && tab() && tab()->getTabWidget() && m_tabShown != m_viewsShown)
            fault(QStringLiteral("the tab bar names %1 over the views of %2").arg(m_tabShown, m_viewsShown));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!tab() || !m_label)
            return false;
        switch (event->type()) {
        case QEvent::Timer:
            if (watched == m_surface)
                tick();
            break;
        case QEvent::Hide:
            // Out of sight the surface wants no frame.
            if (watched == m_surface) {
                m_ticksSinceFrame = 0;
                m_wantedSince.reset();
                m_lateTicks = 0;
            }
            break;
        case QEvent::Paint:
            if (watched == m_label)
                m_headerShown = m_label->text();
            else if (watched == m_surface)
                m_viewsShown = m_viewsRendered;
            else if (watched == m_bar && tab())
                m_tabShown = tab()->getTabWidget() ? tabText() : QString();
            break;
        case QEvent::UpdateRequest:
            // A pass of a window's backing store: compared once it is over.
            if (!m_inPass && watched->isWidgetType()
                && (watched == m_label->window() || (m_bar && watched == m_bar->window()))) {
                m_inPass = true;
                QCoreApplication::sendEvent(watched, event);
                m_inPass = false;
                check();
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    CentralWidget *tab() const { return qobject_cast<CentralWidget *>(m_tab.data()); }

    QString tabText() const
    {
        const int index = m_bar->tabAt(tab()->getTabWidget()->mapTo(m_bar, QPoint(0, 0)));
        return index >= 0 ? m_bar->tabText(index) : QString();
    }

    QString symbolOf(const ListingId &listing) const
    {
        return m_store->getValue(listing, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today).toString();
    }

    void frameRendered()
    {
        ++m_frames;
        m_ticksSinceFrame = 0;
        m_wantedSince.reset();
        m_lateTicks = 0;
        // The views as this frame shows them: the chart, the basics'
        // company and the prints, each by the listing it stands on.
        QStringList symbols;
        if (const ChartWidget *chart = CentralWidgetTestAccess::chart(*tab()))
            symbols << symbolOf(chart->getListingId());
        QQmlContext *context = CentralWidgetTestAccess::qmlContext(*tab());
        if (auto *profile = qobject_cast<CompanyProfileModel *>(
                context->contextProperty(QStringLiteral("companyProfile")).value<QObject *>()))
            symbols << symbolOf(profile->listingId());
        if (auto *prints = qobject_cast<STimeSaleModel *>(
                context->contextProperty(QStringLiteral("timeSaleModel")).value<QObject *>()))
            symbols << symbolOf(prints->listingId());
        symbols.removeDuplicates();
        if (symbols.size() > 1)
            fault(QStringLiteral("one frame shows the views on %1").arg(symbols.join(QStringLiteral(", "))));
        m_viewsRendered = symbols.value(0);
    }

    // A render tick of the surface: it wants a frame. A tick that drew
    // nothing is followed by the next a few milliseconds later; ticks that
    // draw nothing once the surface has wanted a frame for the hold's bound
    // keep it frozen.
    void tick()
    {
        ++m_ticks;
        const qint64 now = *m_now;
        if (m_ticksSinceFrame > 0) {
            if (!m_wantedSince)
                m_wantedSince = m_lastTick;
            // One tick may be another of the surface's timers.
            if (m_lastTick - *m_wantedSince >= FrameHold::HOLD_MS && ++m_lateTicks == 2)
                fault(QStringLiteral("no frame for %1 ms of wanting one").arg(m_lastTick - *m_wantedSince));
        }
        ++m_ticksSinceFrame;
        m_lastTick = now;
    }

    void fault(const QString &what)
    {
        // Once per kind and step is enough to read.
        const QString line = m_step + QStringLiteral(": ") + what;
        if (!m_faults.contains(line) && m_faults.size() < 20)
            m_faults << line;
    }

    const ListingDatastore *m_store;
    const qint64 *m_now;
    // Watched through a plain QObject: the filter sees events of the tab's
    // children while the tab itself is being taken apart, when it is no
    // longer a CentralWidget.
    QPointer<QObject> m_tab;
    QPointer<QTabBar> m_bar;
    QPointer<QLabel> m_label;
    QPointer<QQuickWidget> m_surface;
    QMetaObject::Connection m_rendered;
    bool m_inPass = false;
    QString m_step;
    QStringList m_faults;

    QString m_headerShown;
    QString m_tabShown;
    QString m_viewsRendered;
    QString m_viewsShown;

    int m_frames = 0;
    int m_ticks = 0;
    int m_ticksSinceFrame = 0;
    qint64 m_lastTick = 0;
    std::optional<qint64> m_wantedSince;
    int m_lateTicks = 0;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestSwitchFrames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headerAndViewsShowOneListing_data();
    void headerAndViewsShowOneListing();

private:
    ListingId listing(int index) const { return ListingId(m_market->listing(index).id); }
    QString symbol(int index) const { return m_market->listing(index).symbol; }
    QuoteProxyServer &proxy();

    // A Full View tab on the listing, linked, watched and on the test's clock.
    void openFullView(int index);
    bool viewsHoldTheListing() const;
    // Time passes until the views hold the listing; false when they never do.
    bool settle();
    void run(const Step &step);
    // Time passes on both clocks, up to `ms`.
    void pass(int ms);
    // Lets the surface take the step: a frame drawn, a few ticks, or a
    // moment of nothing; then every pass of the backing store done.
    void letTheSurfaceAnswer();
    // The checks after a step: the watch's, the reference's, the grab's.
    void checkStep(const QString &where);
    QList<Step> randomSequence(quint32 seed) const;

    std::unique_ptr<SyntheticMarket> m_market;
    WorkspaceWindow m_w;
    HistoryProxy m_proxy;

    qint64 m_now = 1000;
    std::unique_ptr<FrameWatch> m_watch;
    QPointer<CentralWidget> m_tab;
    // The reference: the listing the tab was last switched to.
    int m_expected = 0;
    bool m_undocked = false;
    // The name as the screen showed it at a quiet moment, by symbol and by
    // where it stood.
    QHash<QString, QImage> m_names;
};

QuoteProxyServer &TestSwitchFrames::proxy()
{
    return m_proxy.serve(*m_market);
}

void TestSwitchFrames::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(WorkspaceWindow::enterBundle());
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestSwitchFrames::init()
{
    // The market's afternoon: the session has bars to show.
    MarketClock::standAt(m_market->today(), QTime(15, 0));
    m_w.build(*m_market);
    proxy();
    {
        // The trader's standing answer to "Open Stock": replace.
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("userSettings/stockSearchOpenNewTab"), 0);
    }
    m_watch = std::make_unique<FrameWatch>(m_w.store(), &m_now);
    m_names.clear();
    m_undocked = false;
}

void TestSwitchFrames::cleanup()
{
    proxy().clearFaults();
    proxy().releaseStalled();
    m_watch.reset();
    if (m_tab && m_undocked)
        delete m_tab;
    m_w.reset();
    TimeZone::setClock(nullptr);
}

void TestSwitchFrames::openFullView(int index)
{
    m_w.window->addNewTab();
    CentralWidget *tab = m_w.currentTab();
    QVERIFY(tab);
    m_tab = tab;
    m_undocked = false;
    // Linked: a watchlist row of its colour switches it, docked or not.
    QMenu *links = CentralWidgetTestAccess::form(*tab).mainwindowLinkButton->menu();
    QVERIFY(links);
    QAction *red = links->findChild<QAction *>(LINK);
    QVERIFY(red);
    red->trigger();
    QCOMPARE(tab->getLinkedColor(), LINK);
    CentralWidgetTestAccess::frameHold(*tab)->setClock([this] { return m_now; });

    tab->setListingId(listing(index));
    tab->changeWindowName(symbol(index), true);
    tab->addFullMontageView(true);
    m_expected = index;
    QVERIFY(settle());
    m_watch->watch(tab, ApplicationWindowTestAccess::tabWidget(*m_w.window)->tabBar());
    // A frame of the views as they stand, painted with the header's name.
    const int frames = m_watch->frames();
    auto *surface = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    surface->quickWindow()->update();
    QTRY_VERIFY(m_watch->frames() > frames);
    surface->update();
    CentralWidgetTestAccess::form(*tab).mainwindowTabName->update();
    QTRY_VERIFY(!m_watch->headerShown().isEmpty() && !m_watch->viewsShown().isEmpty());
}

bool TestSwitchFrames::viewsHoldTheListing() const
{
    const ChartWidget *chart = m_tab ? CentralWidgetTestAccess::chart(*m_tab) : nullptr;
    if (!chart || chart->getListingId() != listing(m_expected) || chart->isLoading())
        return false;
    const auto *profile = qobject_cast<CompanyProfileModel *>(CentralWidgetTestAccess::qmlContext(*m_tab)
                                                                  ->contextProperty(QStringLiteral("companyProfile"))
                                                                  .value<QObject *>());
    return profile && profile->listingId() == listing(m_expected) && !profile->awaitingReply()
        && !CentralWidgetTestAccess::frameHold(*m_tab)->isHolding();
}

bool TestSwitchFrames::settle()
{
    QElapsedTimer wall;
    wall.start();
    while (!viewsHoldTheListing()) {
        if (wall.elapsed() > 20000)
            return false;
        pass(20);
    }
    return true;
}

void TestSwitchFrames::pass(int ms)
{
    QElapsedTimer wall;
    wall.start();
    const qint64 start = m_now;
    while (wall.elapsed() < ms) {
        m_now = start + std::min<qint64>(wall.elapsed(), ms);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    m_now = start + ms;
}

void TestSwitchFrames::letTheSurfaceAnswer()
{
    const int frames = m_watch->frames();
    const int ticks = m_watch->ticks();
    QElapsedTimer wall;
    wall.start();
    while (m_watch->frames() == frames && m_watch->ticks() < ticks + 3 && wall.elapsed() < 40) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(1);
    }
    // The passes of the backing store that the frame asked for.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void TestSwitchFrames::run(const Step &step)
{
    QuoteProxyServer &proxy = this->proxy();
    switch (step.kind) {
    case Step::Search: {
        // The search switches the tab in the window's sight.
        if (m_undocked || m_w.currentTab() != m_tab)
            return run({Step::Link, step.value});
        auto *search = m_w.window->findChild<QLineEdit *>(QStringLiteral("listingSearchLineEdit"));
        QVERIFY(search);
        search->setText(symbol(step.value));
        QTest::keyClick(search, Qt::Key_Return);
        m_expected = step.value;
        break;
    }
    case Step::Link:
        emit GlobalEvents::instance()->globalEventOpenView(symbol(step.value), LINK);
        m_expected = step.value;
        break;
    case Step::Pass:
        pass(step.value);
        break;
    case Step::HoldBack:
        proxy.setMethodFault(step.method, QuoteProxyServer::Fault::Stall);
        break;
    case Step::Slow:
        proxy.setMethodFault(step.method, QuoteProxyServer::Fault::Trickle);
        break;
    case Step::LetGo:
        proxy.releaseStalled();
        break;
    case Step::AnswerAll:
        proxy.clearFaults();
        proxy.releaseStalled();
        break;
    case Step::Undock:
        if (m_undocked)
            return;
        // The header's own buttons.
        CentralWidgetTestAccess::form(*m_tab).mainwindowUndock->click();
        m_undocked = true;
        QVERIFY(QTest::qWaitForWindowExposed(m_tab));
        break;
    case Step::Dock:
        if (!m_undocked)
            return;
        CentralWidgetTestAccess::form(*m_tab).mainwindowDock->click();
        m_undocked = false;
        ApplicationWindowTestAccess::tabWidget(*m_w.window)->setCurrentWidget(m_tab);
        break;
    case Step::Away:
        if (!m_undocked)
            ApplicationWindowTestAccess::tabWidget(*m_w.window)->setCurrentIndex(0);
        break;
    case Step::Back:
        if (!m_undocked)
            ApplicationWindowTestAccess::tabWidget(*m_w.window)->setCurrentWidget(m_tab);
        break;
    case Step::Close: {
        QTabBar *bar = ApplicationWindowTestAccess::tabWidget(*m_w.window)->tabBar();
        if (m_undocked) {
            // The window's own close: it goes with the tab.
            m_tab->close();
        } else {
            QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_w.window);
            m_w.window->closeTab(tabs->indexOf(m_tab));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_tab);
        // Nothing of the tab keeps the bar from painting.
        QVERIFY(bar->updatesEnabled());
        proxy.clearFaults();
        proxy.releaseStalled();
        openFullView((m_expected + 1) % 8);
        break;
    }
    case Step::Settle:
        proxy.clearFaults();
        proxy.releaseStalled();
        QVERIFY(settle());
        // The screen came to show the listing, its name and its views.
        QTRY_COMPARE(m_watch->headerShown(), symbol(m_expected));
        QTRY_COMPARE(m_watch->viewsShown(), symbol(m_expected));
        break;
    }
}

void TestSwitchFrames::checkStep(const QString &where)
{
    letTheSurfaceAnswer();
    m_watch->check();
    QVERIFY2(m_watch->faults().isEmpty(), qPrintable(m_watch->faults().join(QLatin1Char('\n'))));

    // The reference: the tab stands on the listing it was last sent to and
    // its header names it.
    QLabel *name = CentralWidgetTestAccess::form(*m_tab).mainwindowTabName;
    QVERIFY2(m_tab->getListingId() == listing(m_expected), qPrintable(where));
    QCOMPARE(name->text(), symbol(m_expected));
    FrameHold *hold = CentralWidgetTestAccess::frameHold(*m_tab);
    const bool held = hold->isHolding() || hold->holdsCompanions();
    // Once the surface draws, nothing of the header waits any more; a tab
    // out of sight holds nothing.
    if (!held || !m_tab->isVisible()) {
        QVERIFY2(CentralWidgetTestAccess::form(*m_tab).mainwindowtoolbar->updatesEnabled(), qPrintable(where));
        QVERIFY2(ApplicationWindowTestAccess::tabWidget(*m_w.window)->tabBar()->updatesEnabled(), qPrintable(where));
    }

    // The grab: the screen shows the name the watch saw painted.
    QWidget *window = name->window();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    const QRect area(name->mapTo(window, QPoint(0, 0)), name->size());
    const QString key = QStringLiteral("%1 %2,%3 %4x%5 %6")
                            .arg(m_watch->headerShown())
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())
                            .arg(m_undocked);
    const QImage nameShown = shown.copy(area);
    const auto known = m_names.constFind(key);
    if (!m_tab->isVisible()) {
        // Another tab's header stands there.
    } else if (known != m_names.cend()) {
        QVERIFY2(known.value() == nameShown,
                 qPrintable(where + QStringLiteral(": the screen's name is not %1").arg(m_watch->headerShown())));
    } else if (!held && m_watch->headerShown() == name->text()) {
        m_names.insert(key, nameShown);
    }
}

QList<Step> TestSwitchFrames::randomSequence(quint32 seed) const
{
    QRandomGenerator random(seed);
    const QString methods[] = {HistoryFeed::INTERVALS, COMPANY_PROFILE, KEY_STATISTICS};
    QList<Step> steps;
    int at = 0;
    const auto another = [&] {
        at = (at + 1 + int(random.bounded(6))) % 8;
        return at;
    };
    const int count = 10 + int(random.bounded(8));
    for (int i = 0; i < count; ++i) {
        switch (random.bounded(12)) {
        case 0:
            steps << Step{Step::HoldBack, 0, methods[random.bounded(3)]};
            break;
        case 1:
            steps << Step{Step::Slow, 0, methods[random.bounded(3)]};
            break;
        case 2:
            steps << Step{Step::LetGo};
            break;
        case 3:
            steps << Step{Step::AnswerAll};
            break;
        case 4:
            // A switch, and the time to look at it.
            steps << Step{random.bounded(2) ? Step::Search : Step::Link, another()}
                  << Step{Step::Pass, 50 + int(random.bounded(300))};
            break;
        case 5:
            // A quick second switch.
            steps << Step{Step::Search, another()} << Step{Step::Pass, 20 + int(random.bounded(180))}
                  << Step{Step::Search, another()} << Step{Step::Pass, int(random.bounded(300))};
            break;
        case 6: {
            // A run of switches at arrow-key pace through a list.
            const int run = 3 + int(random.bounded(6));
            const int pace = 60 + int(random.bounded(140));
            for (int k = 0; k < run; ++k) {
                at = (at + 1) % 8;
                steps << Step{Step::Link, at} << Step{Step::Pass, pace};
            }
            break;
        }
        case 7:
            steps << Step{Step::Pass, 10 + int(random.bounded(400))};
            break;
        case 8:
            // Undocked or docked again, or another tab looked at, during a
            // hold as it comes.
            switch (random.bounded(3)) {
            case 0: steps << Step{Step::Undock}; break;
            case 1: steps << Step{Step::Dock}; break;
            default: steps << Step{Step::Away} << Step{Step::Pass, int(random.bounded(300))} << Step{Step::Back}; break;
            }
            break;
        case 9:
            if (random.bounded(4) == 0)
                steps << Step{Step::Close};
            break;
        case 10:
            steps << Step{Step::Settle};
            break;
        default:
            steps << Step{Step::Link, another()} << Step{Step::Pass, int(random.bounded(120))};
            break;
        }
    }
    steps << Step{Step::AnswerAll} << Step{Step::Settle};
    return steps;
}

void TestSwitchFrames::headerAndViewsShowOneListing_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<quint32>("seed");
    const QString history = HistoryFeed::INTERVALS;

    // A second switch while the first's history is held back: the header
    // named the second listing over the first listing's views.
    QTest::newRow("second switch 150 ms after the first")
        << QList<Step>{{Step::HoldBack, 0, history}, {Step::Search, 1}, {Step::Pass, 150}, {Step::Search, 2},
                       {Step::Pass, 100}, {Step::Pass, 100}, {Step::Pass, 100}, {Step::AnswerAll}, {Step::Settle}}
        << 0u;
    // Histories of about 320 ms, a step every 150 ms: the surface drew
    // nothing until the run ended.
    QList<Step> arrows{{Step::HoldBack, 0, history}};
    for (int k = 1; k <= 8; ++k) {
        arrows << Step{Step::Link, k % 8} << Step{Step::Pass, 150};
        if (k % 2 == 0)
            arrows << Step{Step::LetGo};
    }
    arrows << Step{Step::AnswerAll} << Step{Step::Settle};
    QTest::newRow("arrow run, a step every 150 ms") << arrows << 0u;
    QTest::newRow("undocked while held")
        << QList<Step>{{Step::HoldBack, 0, history}, {Step::Link, 3}, {Step::Pass, 60}, {Step::Undock},
                       {Step::Link, 4}, {Step::Pass, 150}, {Step::Link, 5}, {Step::Pass, 150}, {Step::Dock},
                       {Step::Pass, 300}, {Step::AnswerAll}, {Step::Settle}}
        << 0u;
    QTest::newRow("another tab looked at while held")
        << QList<Step>{{Step::HoldBack, 0, history}, {Step::Search, 3}, {Step::Pass, 60}, {Step::Away},
                       {Step::Pass, 300}, {Step::Back}, {Step::Search, 4}, {Step::Pass, 100}, {Step::Away},
                       {Step::Back}, {Step::Pass, 300}, {Step::AnswerAll}, {Step::Settle}}
        << 0u;
    QTest::newRow("closed while held")
        << QList<Step>{{Step::HoldBack, 0, history}, {Step::Search, 6}, {Step::Pass, 80}, {Step::Close},
                       {Step::HoldBack, 0, COMPANY_PROFILE}, {Step::Search, 2}, {Step::Pass, 250},
                       {Step::AnswerAll}, {Step::Settle}}
        << 0u;

    bool ok = false;
    int sequences = qEnvironmentVariableIntValue("QUORVANE_SWITCH_SEQUENCES", &ok);
    if (!ok)
        sequences = 4;
    const quint32 first = qEnvironmentVariableIsSet("QUORVANE_SWITCH_SEED")
        ? quint32(qEnvironmentVariableIntValue("QUORVANE_SWITCH_SEED"))
        : QRandomGenerator::global()->generate() % 100000;
    for (int i = 0; i < sequences; ++i) {
        const quint32 seed = first + quint32(i);
        QTest::newRow(qPrintable(QStringLiteral("random, seed %1").arg(seed))) << randomSequence(seed) << seed;
    }
}

void TestSwitchFrames::headerAndViewsShowOneListing()
{
    QFETCH(QList<Step>, steps);
    QFETCH(quint32, seed);
    openFullView(0);
    if (QTest::currentTestFailed())
        return;
    checkStep(QStringLiteral("start"));
    for (int i = 0; i < steps.size(); ++i) {
        const QString where = QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(i).arg(describe(steps.at(i)));
        m_watch->setStep(where);
        run(steps.at(i));
        if (QTest::currentTestFailed())
            return;
        checkStep(where);
        if (QTest::currentTestFailed())
            return;
    }
}

QTEST_MAIN(TestSwitchFrames)
#include "tst_switchframes.moc"
