// The main window as a trader first sees it, over a synthetic market: the
// left panel opens at its top with the first list's title in sight, on a
// first start and after a restart.
#include "workspacewindow.h"

#include <leftpanelcontroller.h>

#include <QQuickWidget>

#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../common/viewtesttools.h"

class TestWindowViews : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void panelOpensAtTheTop_data();
    void panelOpensAtTheTop();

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

QTEST_MAIN(TestWindowViews)
#include "tst_windowviews.moc"
