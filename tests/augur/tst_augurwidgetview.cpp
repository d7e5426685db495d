#include <augurcontroller.h>
#include <augurdatamodel.h>
#include <augurpredictionlevelswidget.h>

#include <globalevents.h>
#include <listingdatastore.h>
#include <marketdata.h>
#include <predictionlevelsserver.h>
#include <stylemanager.h>
#include <syntheticmarket.h>

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "../common/qmlwarningcheck.h"
#include "../common/viewtesttools.h"

// The prediction-levels view over a real levels model: what the ladder under
// the table shows while the rows of the selected listing come and go, and
// what the view says while the connection to the levels server is lost.
namespace {

using Levels = QList<QPair<double, int>>;
using F = SimpleListingFieldEnum;

const ListingId kAaa(7101);
const ListingId kBbb(7102);
const ListingId kCcc(7103);

} // namespace

class TestAugurWidgetView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ListingDatastore> m_store;
    std::unique_ptr<AugurDataModel> m_model;
    std::unique_ptr<QQuickView> m_view;

    QQuickItem *root() const { return m_view->rootObject(); }
    QQuickItem *named(const char *name) const { return root()->findChild<QQuickItem *>(QLatin1String(name)); }
    AugurPredictionLevelsWidget *ladder() const
    {
        return root()->findChild<AugurPredictionLevelsWidget *>(QStringLiteral("ladder"));
    }
    int currentRow() const { return named("levelsTable")->property("currentIndex").toInt(); }
    // The row item that shows `symbol`, or null.
    QQuickItem *rowOf(const QString &symbol) const
    {
        for (QQuickItem *row : ViewTest::findItems(root(), QStringLiteral("levelRow"))) {
            if (row->property("rowSymbol").toString() == symbol)
                return row;
        }
        return nullptr;
    }
    // A trader's double click on the row; what the application was asked
    // to open, as (symbol, colour).
    QList<QVariant> doubleClickRow(const QString &symbol)
    {
        QSignalSpy asked(GlobalEvents::instance(), &GlobalEvents::globalEventOpenView);
        QQuickItem *row = rowOf(symbol);
        if (!row)
            return {};
        const QPoint at = row->mapToScene(QPointF(row->width() / 4, row->height() / 2)).toPoint();
        QTest::mouseDClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, at);
        settle();
        return asked.count() == 1 ? asked.at(0) : QList<QVariant>{};
    }

    void addRow(const ListingId &id, double pivot)
    {
        m_model->addStock(id, pivot + 1, pivot - 1, 0, 0, pivot, Levels{{pivot + 0.5, 0}, {pivot + 1.5, 0}},
                          Levels{{pivot - 0.5, 0}, {pivot - 1.5, 0}});
    }
    // The view handles row changes on the next turn of the event loop.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        SimpleListingFieldEnum::fillFields();
        qmlRegisterType<AugurPredictionLevelsWidget>("AugurPredictionLevelsWidget", 1, 0,
                                                     "AugurPredictionLevelsWidget");
    }

    void init()
    {
        m_store = std::make_unique<ListingDatastore>();
        int n = 0;
        for (const ListingId &id : {kAaa, kBbb, kCcc}) {
            m_store->setValues({{F::eSymbol, QStringLiteral("AAA BBB CCC").split(' ').at(n)},
                                {F::eLast, 10.0f * float(n + 1)},
                                {F::ePrevDayClose, 10.0f * float(n + 1)}},
                               id, ListingDatastore::Today);
            ++n;
        }
        m_model = std::make_unique<AugurDataModel>(m_store.get());
        // The rows as a connected server sends them.
        m_model->setLive(true);
        addRow(kAaa, 10);
        addRow(kBbb, 20);
        addRow(kCcc, 30);

        m_view = std::make_unique<QQuickView>();
        m_view->rootContext()->setContextProperty(QStringLiteral("symbolsModel"), m_model.get());
        m_view->setResizeMode(QQuickView::SizeRootObjectToView);
        m_view->resize(1044, 300);
        m_view->setSource(QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("AugurWidget.qml"))));
        QCOMPARE(m_view->status(), QQuickView::Ready);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        QTRY_COMPARE(named("levelsTable")->property("count").toInt(), 3);
    }

    void cleanup()
    {
        m_view.reset();
        m_model.reset();
        m_store.reset();
    }

    // The selected listing's row leaves (a remove record, or every row on a
    // lost connection): its ladder, which no longer follows trades, goes off
    // the screen and no other row is highlighted in its place; when the
    // server sends the listing again, its new ladder shows.
    void ladderFollowsTheSelectedRow_data()
    {
        QTest::addColumn<bool>("allRows");
        QTest::newRow("remove record") << false;
        QTest::newRow("connection lost") << true;
    }
    void ladderFollowsTheSelectedRow()
    {
        QFETCH(bool, allRows);
        QVERIFY(QMetaObject::invokeMethod(root(), "colorLinkedSymbolAdded", Q_ARG(QVariant, QStringLiteral("bbb"))));
        settle();
        QCOMPARE(currentRow(), 1);
        QVERIFY(ladder()->isVisible());
        QCOMPARE(ladder()->getPredictionLevels()->pivot, 20.0f);

        if (allRows)
            m_model->removeAll();
        else
            m_model->removeStock(kBbb);
        QTRY_VERIFY(!ladder()->isVisible());
        // The list view settles its current row once it lays out again.
        QTRY_COMPARE(currentRow(), -1);
        // Trades of the listing no longer reach a ladder on screen.
        m_model->tradeOccurred(kBbb, 25);

        if (allRows)
            addRow(kAaa, 11);
        addRow(kBbb, 21);
        QTRY_VERIFY(ladder()->isVisible());
        QCOMPARE(ladder()->getPredictionLevels()->pivot, 21.0f);
        QCOMPARE(ladder()->getPredictionLevels(), m_model->findItem(kBbb)->levels);
        QTRY_COMPARE(currentRow(), m_model->rowCount() - 1);
    }

    // The strip a trader drags sideways stays where it was dragged while
    // trades and values of any listing change the rows; it slides back only
    // once the mouse has left it.
    void dragOutlivesRowChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("trade of another listing") << 0;
        QTest::newRow("trade of the shown listing") << 1;
        QTest::newRow("listing values") << 2;
        QTest::newRow("server update record") << 3;
    }
    void dragOutlivesRowChanges()
    {
        QFETCH(int, change);
        QVERIFY(QMetaObject::invokeMethod(root(), "colorLinkedSymbolAdded", Q_ARG(QVariant, QStringLiteral("BBB"))));
        settle();
        AugurPredictionLevelsWidget *strip = ladder();
        QVERIFY(strip->isVisible());
        const QPoint start = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2)).toPoint();
        QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(m_view.get(), start + QPoint(40, 0));
        QCOMPARE(strip->dragOffset(), 40);

        switch (change) {
        case 0:
            m_model->tradeOccurred(kAaa, 10.2f);
            break;
        case 1:
            m_model->tradeOccurred(kBbb, 20.2f);
            break;
        case 2:
            m_model->updateStockValues(kCcc, {F::eVolume}, {1000.0f});
            break;
        default:
            m_model->updateStock(kBbb, 21, 19, 1, 1);
            break;
        }
        settle();
        QCOMPARE(strip->dragOffset(), 40);
        QTest::mouseMove(m_view.get(), start + QPoint(50, 0));
        QCOMPARE(strip->dragOffset(), 50);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, start + QPoint(50, 0));
        // The shown listing's trades still reach the strip.
        QCOMPARE(strip->getPredictionLevels(), m_model->findItem(kBbb)->levels);
    }

    // The model is shared by every tab: a double click asks for the row's
    // listing in the tabs of the colour of the tab the view is in, as that
    // tab has it now, and only a view with no tab around it leaves the
    // choice to the main window's current tab.
    void doubleClickOpensInItsOwnTabsColour_data()
    {
        QTest::addColumn<QVariant>("tabColour");
        QTest::addColumn<QString>("asked");
        QTest::newRow("no tab") << QVariant() << "augur";
        QTest::newRow("green tab") << QVariant(QStringLiteral("green")) << "green";
        QTest::newRow("unlinked tab") << QVariant(QStringLiteral("unlinked")) << "unlinked";
    }
    void doubleClickOpensInItsOwnTabsColour()
    {
        QFETCH(QVariant, tabColour);
        QFETCH(QString, asked);
        if (tabColour.isValid())
            m_view->rootContext()->setContextProperty(QStringLiteral("tabLinkColor"), tabColour);
        QCOMPARE(root()->property("linkColor").toString(), asked);
        QCOMPARE(doubleClickRow(QStringLiteral("BBB")), (QList<QVariant>{QStringLiteral("BBB"), asked}));

        // The tab's colour changes: the view follows it.
        m_view->rootContext()->setContextProperty(QStringLiteral("tabLinkColor"), QStringLiteral("purple"));
        QCOMPARE(root()->property("linkColor").toString(), QStringLiteral("purple"));
        QCOMPARE(doubleClickRow(QStringLiteral("CCC")),
                 (QList<QVariant>{QStringLiteral("CCC"), QStringLiteral("purple")}));
    }

    // A row removed above the selection keeps the highlight on the
    // selected listing, which has moved up one row (the selection follows
    // its symbol, not a row number taken before the change).
    void highlightStaysOnItsListing()
    {
        QVERIFY(QMetaObject::invokeMethod(root(), "colorLinkedSymbolAdded", Q_ARG(QVariant, QStringLiteral("CCC"))));
        settle();
        QCOMPARE(currentRow(), 2);
        m_model->removeStock(kAaa);
        QTRY_COMPARE(currentRow(), 1);
        QVERIFY(ladder()->isVisible());
        QCOMPARE(ladder()->getPredictionLevels(), m_model->findItem(kCcc)->levels);
    }

    // A lost levels server must not pass for a server without levels: from
    // the loss until a server accepts a new connection the model is not
    // live, and the view says so over rows that follow nothing (gone while
    // the market is open, kept while it is closed); it clears by itself.
    void offlineWhileTheServerIsLost_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("market open") << int(MarketData::Regular);
        QTest::newRow("market closed") << int(MarketData::Closed);
    }
    void offlineWhileTheServerIsLost()
    {
        QFETCH(int, status);
        const int kRows = 5;
        SyntheticMarket market(SyntheticMarket::smallUniverse(30));
        ListingDatastore store;
        for (int i = 0; i < market.listingCount(); ++i) {
            const auto &listing = market.listing(i);
            store.setValues({{F::eSymbol, listing.symbol},
                             {F::eLast, market.quote(i).last},
                             {F::ePrevDayClose, market.previousDayQuote(i).last}},
                            ListingId(listing.id), ListingDatastore::Today);
        }
        PredictionLevelsServer server(&market);
        server.setListingLimit(kRows);
        QVERIFY(server.listen());
        QSignalSpy rejected(&server, &PredictionLevelsServer::clientRejected);
        int marketStatus = MarketData::Regular;
        auto controller = std::make_unique<AugurController>(&store);
        controller->setMarketStatusSource([&marketStatus] { return marketStatus; });
        controller->setReconnectDelays(50, 200);
        AugurDataModel *levels = controller->getModel();
        m_view->rootContext()->setContextProperty(QStringLiteral("symbolsModel"), levels);
        // The view lets go of the model before the controller goes with it.
        auto viewOwnModel = qScopeGuard(
            [this] { m_view->rootContext()->setContextProperty(QStringLiteral("symbolsModel"), m_model.get()); });
        QQuickItem *offline = named("augurOffline");
        QQuickItem *table = named("levelsTable");
        QVERIFY(offline && table);
        QVERIFY(!levels->isLive());
        QVERIFY(offline->isVisible());

        controller->start(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QTRY_COMPARE_WITH_TIMEOUT(table->property("count").toInt(), kRows, 10000);
        QVERIFY(levels->isLive());
        QTRY_VERIFY(!offline->isVisible());
        QCOMPARE(table->opacity(), 1.0);

        // The server goes, and refuses whoever comes meanwhile.
        QSignalSpy liveChanges(levels, &AugurDataModel::liveChanged);
        marketStatus = status;
        server.setFaults(PredictionLevelsServer::Refuse);
        server.disconnectClients();
        QTRY_VERIFY_WITH_TIMEOUT(!levels->isLive(), 10000);
        QTRY_VERIFY(offline->isVisible());
        QCOMPARE(named("augurOfflineText")->property("text").toString(),
                 QStringLiteral("Prediction levels disconnected: not live until the server is back"));
        QVERIFY(table->opacity() < 1);
        QVERIFY(!named("emptyText")->isVisible());
        if (status == MarketData::Closed) {
            // Kept as they were, and nothing connects until the open.
            QTest::qWait(300);
            QCOMPARE(table->property("count").toInt(), kRows);
            QCOMPARE(rejected.count(), 0);
            marketStatus = MarketData::PreMarket;
            controller->reconnectToServer();
        } else {
            QTRY_COMPARE(table->property("count").toInt(), 0);
        }
        // A refused connection is no connection.
        QTRY_VERIFY_WITH_TIMEOUT(rejected.count() >= 2, 10000);
        QVERIFY(!levels->isLive());
        QVERIFY(offline->isVisible());
        QCOMPARE(liveChanges.count(), 1);

        // Back: live by itself, with the server's rows.
        server.setFaults(PredictionLevelsServer::NoFault);
        QTRY_VERIFY_WITH_TIMEOUT(levels->isLive(), 10000);
        QTRY_VERIFY(!offline->isVisible());
        QCOMPARE(table->opacity(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(table->property("count").toInt(), kRows, 10000);
        QCOMPARE(liveChanges.count(), 2);

        controller->stop();
        QVERIFY(!levels->isLive());
        QTRY_VERIFY(offline->isVisible());
    }
};

QTEST_MAIN(TestAugurWidgetView)
#include "tst_augurwidgetview.moc"
