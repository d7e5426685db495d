// The main window as a trader first sees it, over a synthetic market: the
// left panel opens at its top with the first list's title in sight, on a
// first start and after a restart; the chat button opens the room where it
// hides none of the windows open.
#include "workspacewindow.h"

#include <leftpanelcontroller.h>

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

    void panelOpensAtTheTop_data();
    void panelOpensAtTheTop();
    void chatOpensOverNoneOfTheOpenWindows();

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

void TestWindowViews::chatOpensOverNoneOfTheOpenWindows()
{
    m_w.build(*m_market, QSize(1600, 1000));
    CentralWidget *tab = m_w.currentTab();
    QVERIFY(tab && CentralWidgetTestAccess::mdiAreaItem(*tab));
    // Level II, time and sales and news from their buttons, at their places.
    CentralWidgetTestAccess::form(*tab).level2Button->click();
    CentralWidgetTestAccess::form(*tab).timeAndSalesButton->click();
    CentralWidgetTestAccess::form(*tab).newsButton->click();
    QVector<QRect> open;
    for (const QString &kind : {QStringLiteral("booksummary"), QStringLiteral("timesale"), QStringLiteral("news")}) {
        QQuickItem *item = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (item = ViewTest::findItem(CentralWidgetTestAccess::mdiAreaItem(*tab), kind)) != nullptr; }));
        open << QRect(qRound(item->x()), qRound(item->y()), qRound(item->width()), qRound(item->height()));
    }
    CentralWidgetTestAccess::form(*tab).chatButton->click();
    QQuickItem *chat = nullptr;
    QVERIFY(QTest::qWaitFor([&] {
        return (chat = ViewTest::findItem(CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("chat")))
            != nullptr;
    }));
    const QRect placed(qRound(chat->x()), qRound(chat->y()), qRound(chat->width()), qRound(chat->height()));
    for (const QRect &window : qAsConst(open)) {
        QVERIFY2(!placed.intersects(window),
                 qPrintable(QStringLiteral("chat %1,%2 %3x%4 over %5,%6 %7x%8")
                                .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                                .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
    }
    // No free place at 1600 px fits in sight: it is on the surface, which
    // grows to take it in, so it can be scrolled into view.
    QQuickItem *surface = ViewTest::findItem(CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("mdiArea"));
    QVERIFY(surface);
    QTRY_VERIFY2(QRectF(0, 0, surface->width(), surface->height()).contains(QRectF(placed)),
                 qPrintable(QStringLiteral("chat %1,%2 %3x%4 on a surface of %5x%6")
                                .arg(placed.x()).arg(placed.y()).arg(placed.width()).arg(placed.height())
                                .arg(surface->width()).arg(surface->height())));
    QQuickWidget *view = nullptr;
    for (QQuickWidget *candidate : tab->findChildren<QQuickWidget *>()) {
        if (candidate->quickWindow() == CentralWidgetTestAccess::mdiAreaItem(*tab)->window())
            view = candidate;
    }
    if (view)
        view->grabFramebuffer().save(QStringLiteral("/tmp/i62-chat-placement.png"));
}

QTEST_MAIN(TestWindowViews)
#include "tst_windowviews.moc"
