// The main window as a trader first sees it, over a synthetic market: never
// on screen before its first frame is painted, on a first start and after a
// restart; the left panel opens at its top with the first list's title in
// sight, on a first start and after a restart; the chat button opens the
// room in sight, where it hides none of the windows open when there is
// room.
#include "workspacewindow.h"

#include <leftpanelcontroller.h>

#include <QDir>
#include <QQuickWidget>
#include <QToolButton>

#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../common/viewtesttools.h"
#include "centralwidgettestaccess.h"

class TestWindowViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void windowSeenOnlyOncePainted_data();
    void windowSeenOnlyOncePainted();

    void panelOpensAtTheTop_data();
    void panelOpensAtTheTop();
    void chatOpensInSight_data();
    void chatOpensInSight();

private:
    QQuickWidget *leftPanel() const;

    std::unique_ptr<SyntheticMarket> m_market;
    WorkspaceWindow m_w;
};

void TestWindowViews::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(WorkspaceWindow::enterBundle());
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestWindowViews::cleanup()
{
    m_w.reset();
}

namespace {
// Notes each time the window is painted, and whether the trader could see
// it (shown and not transparent) before its first paint.
class FirstPaintWatch : public QObject
{
public:
    explicit FirstPaintWatch(QWidget *window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }
    int paints = 0;
    bool seenUnpainted = false;
    // Looks now: whether the window is in sight with nothing painted yet.
    void look()
    {
        if (paints == 0 && m_window->isVisible() && m_window->windowOpacity() > 0)
            seenUnpainted = true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The show event comes before the window is mapped.
        if (watched == m_window && event->type() != QEvent::Show) {
            look();
            if (event->type() == QEvent::Paint)
                ++paints;
        }
        return false;
    }

private:
    QWidget *m_window;
};
}

void TestWindowViews::windowSeenOnlyOncePainted_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("after sign-in") << false;
    QTest::newRow("after a restart") << true;
}

// As the start-up shows the window (built, second stage, shown): it is
// mapped before it can paint, and a window system shows an unpainted window
// black. The trader sees it only with its first frame painted, and then
// fully.
void TestWindowViews::windowSeenOnlyOncePainted()
{
    QFETCH(bool, restart);
    if (restart) {
        // A workspace with a Full View, as the last run left it.
        m_w.build(*m_market);
        m_w.currentTab()->setListingId(ListingId(m_market->listing(0).id));
        m_w.currentTab()->addFullMontageView(true);
        QVERIFY(m_w.window->close());
        m_w.window.reset();
        m_w.provider.reset();
        m_w.engine.reset();
    } else {
        QDir(Utilities::getSaveLocation()).removeRecursively();
    }
    m_w.engine = std::make_unique<QQmlEngine>();
    m_w.provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*m_w.provider->listingDatastore(), *m_market);
    m_w.window = std::make_unique<ApplicationWindow>(m_w.provider.get(), m_w.engine.get());
    m_w.window->loadApp();
    FirstPaintWatch watch(m_w.window.get());
    m_w.window->show();
    watch.look();
    QVERIFY(m_w.window->isVisible());
    QVERIFY(QTest::qWaitFor(
        [&] {
            watch.look();
            return watch.paints > 0 && m_w.window->windowOpacity() == 1.0;
        },
        5000));
    QVERIFY2(!watch.seenUnpainted, "the window was in sight before its first paint");
    QCOMPARE(m_w.window->windowOpacity(), 1.0);
}

QQuickWidget *TestWindowViews::leftPanel() const
{
    const QList<QQuickWidget *> views = m_w.window->findChildren<QQuickWidget *>();
    for (QQuickWidget *view : views) {
        if (view->rootObject() && view->rootObject()->objectName() == QLatin1String("accordionList"))
            return view;
    }
    return nullptr;
}

void TestWindowViews::panelOpensAtTheTop_data()
{
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QSize>("size");
    QTest::newRow("first start, 1600x1000") << false << QSize(1600, 1000);
    QTest::newRow("first start, 1280x800") << false << QSize(1280, 800);
    QTest::newRow("restart, 1280x800") << true << QSize(1280, 800);
}

void TestWindowViews::panelOpensAtTheTop()
{
    QFETCH(bool, restart);
    QFETCH(QSize, size);
    m_w.build(*m_market, size);
    if (restart) {
        // A panel with more lists than fit, then the next run.
        m_w.window->getLeftPanelController()->addWidget(QStringLiteral("Later"), LeftPanelWidgetType::WatchlistWidget);
        QVERIFY(m_w.window->close());
        m_w.window.reset();
        m_w.provider.reset();
        m_w.engine.reset();
        m_w.engine = std::make_unique<QQmlEngine>();
        m_w.provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        MarketStore::storeMarket(*m_w.provider->listingDatastore(), *m_market);
        m_w.window = std::make_unique<ApplicationWindow>(m_w.provider.get(), m_w.engine.get());
        m_w.window->loadApp();
        m_w.window->resize(size);
        m_w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_w.window.get()));
    }
    QQuickWidget *view = leftPanel();
    QVERIFY(view);
    QQuickItem *root = view->rootObject();
    auto *flick = root->findChild<QQuickItem *>(QStringLiteral("panelFlickable"));
    QVERIFY(flick);
    // Whatever settles after the start (bodies loading, rows announced late).
    QTest::qWait(300);
    QVariant first;
    QVERIFY(QMetaObject::invokeMethod(root, "sectionAt", Q_RETURN_ARG(QVariant, first), Q_ARG(QVariant, 0)));
    auto *section = first.value<QQuickItem *>();
    QVERIFY(section);
    QQuickItem *title = ViewTest::findItem(section, QStringLiteral("sectionTitle"));
    QVERIFY(title);
    QCOMPARE(flick->property("contentY").toReal(), 0.0);
    const QRectF shown = title->mapRectToItem(flick, QRectF(0, 0, title->width(), title->height()));
    QVERIFY2(shown.top() >= 0 && shown.bottom() <= flick->height(),
             qPrintable(QStringLiteral("title at %1..%2 of %3").arg(shown.top()).arg(shown.bottom()).arg(flick->height())));
    QVERIFY(!title->property("text").toString().isEmpty());
}

void TestWindowViews::chatOpensInSight_data()
{
    QTest::addColumn<QSize>("size");
    // Neither view has room for the room's full size clear of the three:
    // it is made smaller rather than put over them or out of sight.
    QTest::newRow("1600x1000") << QSize(1600, 1000);
    QTest::newRow("1280x800") << QSize(1280, 800);
}

void TestWindowViews::chatOpensInSight()
{
    QFETCH(QSize, size);
    m_w.build(*m_market, size);
    CentralWidget *tab = m_w.currentTab();
    QVERIFY(tab && CentralWidgetTestAccess::mdiAreaItem(*tab));
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    // Level II, time and sales and news from their buttons, at their places.
    CentralWidgetTestAccess::form(*tab).level2Button->click();
    CentralWidgetTestAccess::form(*tab).timeAndSalesButton->click();
    CentralWidgetTestAccess::form(*tab).newsButton->click();
    QVector<QRect> open;
    for (const QString &kind : {QStringLiteral("booksummary"), QStringLiteral("timesale"), QStringLiteral("news")}) {
        QQuickItem *item = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (item = ViewTest::findItem(area, kind)) != nullptr; }));
        open << QRect(qRound(item->x()), qRound(item->y()), qRound(item->width()), qRound(item->height()));
    }
    CentralWidgetTestAccess::form(*tab).chatButton->click();
    QQuickItem *chat = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (chat = ViewTest::findItem(area, QStringLiteral("chat"))) != nullptr; }));
    const QRect placed(qRound(chat->x()), qRound(chat->y()), qRound(chat->width()), qRound(chat->height()));
    const auto describe = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    // What the view shows of the surface: the area's size at the scroller's
    // offset.
    QQuickItem *scroller = ViewTest::findItem(area, QStringLiteral("mdiScroller"));
    QVERIFY(scroller);
    const QRect visible(QPoint(qRound(scroller->property("contentX").toReal()),
                               qRound(scroller->property("contentY").toReal())),
                        QSize(static_cast<int>(area->width()), static_cast<int>(area->height())));
    QVERIFY2(visible.contains(placed),
             qPrintable(QStringLiteral("chat %1 outside the %2 in sight").arg(describe(placed), describe(visible))));
    QVERIFY2(placed.width() >= 400 && placed.height() >= 300, qPrintable(describe(placed)));
    for (const QRect &window : qAsConst(open)) {
        QVERIFY2(!placed.intersects(window),
                 qPrintable(QStringLiteral("chat %1 over %2").arg(describe(placed), describe(window))));
    }
    QVERIFY(chat->isVisible());
    if (!qEnvironmentVariableIsEmpty("QUORVANE_VIEW_SHOTS"))
        QTest::qWait(500); // the views' first frames
    ViewTest::keepShot(m_w.window->grab().toImage(),
                       QStringLiteral("chat-placed-%1x%2.png").arg(size.width()).arg(size.height()));
}

QTEST_MAIN(TestWindowViews)
#include "tst_windowviews.moc"
