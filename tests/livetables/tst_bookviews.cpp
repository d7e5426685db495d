#include <QtTest>

#include <booksummarymodel.h>
#include <formatnumeric.h>
#include <historyfeed.h>
#include <level2datastore.h>
#include <level2displaywidget.h>
#include <leveloneserver.h>
#include <leveltwoserver.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stimesalemodel.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QDir>
#include <QQmlContext>
#include <QtQml>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QScopeGuard>

#include <atomic>
#include <memory>

#include "../common/marketclock.h"
#include "../core/serialmessagehandler.h"
#include "../common/viewtesttools.h"
#include "../feeds/peerservers.h"
#include "../common/qmlwarningcheck.h"
#include "../common/textfit.h"

// The Level II book and time-and-sales views as a tab shows them: the QML
// files with the tab's context properties, over models fed by the data layer
// started against the local peers (Level I, Level II, prediction levels and
// the quote proxy with the market's trades), all on loopback. What the views
// show is compared with what the peers hold.
//
// Set QUORVANE_VIEW_SHOTS to a folder to keep a PNG of each view there.

using namespace ViewTest;

namespace {

const QString kUser = QStringLiteral("trader@example.com");
constexpr int kLong = 30000;
const QDate kMarketDay(2024, 6, 12); // the small market's day
// The light theme's tick colours.
const QColor kUpColour(0x2e, 0x9e, 0x44);
const QColor kDownColour(0xd8, 0x34, 0x3a);
const QColor kNeutral(0x1c, 0x1f, 0x24);

using MarketClock::shiftedClock;
using MarketClock::standAt;

QString textOf(QQuickItem *delegate, const char *name)
{
    auto *item = delegate->findChild<QQuickItem *>(QLatin1String(name));
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

QColor colorOf(QQuickItem *delegate, const char *name)
{
    auto *item = delegate->findChild<QQuickItem *>(QLatin1String(name));
    return item ? item->property("color").value<QColor>() : QColor();
}

// A list view's delegates of a kind, top to bottom.
QList<QQuickItem *> delegatesOf(QQuickItem *list, const QString &name)
{
    QList<QQuickItem *> result;
    auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!content)
        return result;
    for (QQuickItem *child : content->childItems()) {
        if (child->objectName() == name && child->isVisible())
            result.append(child);
    }
    // In model order: the row each delegate stands for.
    auto rowOf = [](QQuickItem *item) { return qmlContext(item)->contextProperty(QStringLiteral("index")).toInt(); };
    std::sort(result.begin(), result.end(), [&rowOf](QQuickItem *a, QQuickItem *b) { return rowOf(a) < rowOf(b); });
    for (int i = 0; i < result.size(); ++i) {
        if (rowOf(result.at(i)) != i)
            return result.mid(0, i);
    }
    return result;
}

int pixelsOf(const QImage &image, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += QColor(image.pixel(x, y)).rgb() == colour.rgb() ? 1 : 0;
    return count;
}

} // namespace

class TestBookViews : public QObject, private PeerServers
{
    Q_OBJECT

    std::unique_ptr<HistoryFeed> history;
    std::unique_ptr<MarketDataProvider> provider;

    ListingId tabListing;
    int marketIndex = -1;
    std::unique_ptr<BookSummaryModel> bidSummary;
    std::unique_ptr<BookSummaryModel> askSummary;
    std::unique_ptr<STimeSaleModel> timeSaleModel;
    QList<QQmlError> warnings;

    std::unique_ptr<QQuickView> makeView(const QString &file, const QSize &size,
                                         const QList<QPair<QString, QObject *>> &properties)
    {
        auto view = std::make_unique<QQuickView>();
        connect(view->engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        for (const auto &property : properties)
            view->rootContext()->setContextProperty(property.first, property.second);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(size);
        view->setSource(QUrl::fromLocalFile(qmlFile(file)));
        if (view->status() != QQuickView::Ready) {
            for (const QQmlError &error : view->errors())
                qWarning().noquote() << error.toString();
            return nullptr;
        }
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    // The book of both sides, as the tab shows it.
    std::unique_ptr<QQuickView> makeBookView()
    {
        return makeView(
            QStringLiteral("BookSummaryWidget.qml"), QSize(600, 400),
            {{QStringLiteral("bidSummary"), bidSummary.get()}, {QStringLiteral("askSummary"), askSummary.get()}});
    }

    // The tab's time and sales, in a window of that size.
    std::unique_ptr<QQuickView> makeTimeSaleView(const QSize &size)
    {
        return makeView(QStringLiteral("TimeSaleWidget.qml"), size,
                        {{QStringLiteral("timeSaleModel"), timeSaleModel.get()}});
    }

    // The side of the peers' book for the tab's listing: market maker ->
    // (price, size), for those that quote it.
    QMap<QString, QPair<float, int>> peerSide(bool bid) const
    {
        QMap<QString, QPair<float, int>> side;
        const LevelTwoBooks::Book book = levelTwo->books().book(marketIndex);
        for (auto it = book.cbegin(); it != book.cend(); ++it) {
            const float price = bid ? it->bidPrice : it->askPrice;
            const int size = bid ? it->bidSize : it->askSize;
            if (price > 0 && size > 0)
                side.insert(it.key().toUpper(), qMakePair(price, size));
        }
        return side;
    }

    // The ladder shows exactly the peers' side: each market maker once, with
    // its price and size, ordered by price, in its model row's colour.
    bool ladderShowsThePeersSide(QQuickItem *root, bool bid, QString *why)
    {
        const QMap<QString, QPair<float, int>> side = peerSide(bid);
        auto *ladder = root->findChild<QQuickItem *>(bid ? QStringLiteral("bidLadder") : QStringLiteral("askLadder"));
        auto *list = ladder ? ladder->findChild<QQuickItem *>(QStringLiteral("rows")) : nullptr;
        const QList<QQuickItem *> rows = delegatesOf(list, QStringLiteral("bookRow"));
        BookSummaryModel *model = bid ? bidSummary.get() : askSummary.get();
        if (rows.size() != side.size() || model->rowCount() != side.size()) {
            *why = QStringLiteral("%1 rows shown, %2 in the model, %3 at the peer")
                       .arg(rows.size())
                       .arg(model->rowCount())
                       .arg(side.size());
            return false;
        }
        float previous = 0;
        for (int row = 0; row < rows.size(); ++row) {
            const QString mmid = textOf(rows.at(row), "mmidText");
            if (!side.contains(mmid)) {
                *why = QStringLiteral("row %1: %2 is not in the peers' book").arg(row).arg(mmid);
                return false;
            }
            const float price = side.value(mmid).first;
            const QString priceText = FormatNumeric::movingDecimals(price, 2, 4, true, false);
            const QString sizeText = QLocale().toString(side.value(mmid).second);
            if (textOf(rows.at(row), "priceText") != priceText || textOf(rows.at(row), "sizeText") != sizeText) {
                *why = QStringLiteral("row %1 (%2): %3 x %4 shown, %5 x %6 at the peer")
                           .arg(row)
                           .arg(mmid, textOf(rows.at(row), "priceText"), textOf(rows.at(row), "sizeText"),
                                priceText, sizeText);
                return false;
            }
            if (row > 0 && (bid ? price > previous : price < previous)) {
                *why = QStringLiteral("row %1 out of price order").arg(row);
                return false;
            }
            if (rows.at(row)->property("color").value<QColor>() != model->getRowColor(row)) {
                *why = QStringLiteral("row %1 not in its price level's colour").arg(row);
                return false;
            }
            previous = price;
        }
        return true;
    }

    // The first rows the list shows are the model's, each in the colour of
    // its tick: up green, down red, unchanged neutral.
    bool printsShowTheModel(QQuickItem *list, int count, QString *why)
    {
        const QList<QQuickItem *> rows = delegatesOf(list, QStringLiteral("printRow"));
        if (rows.size() < count) {
            *why = QStringLiteral("%1 rows shown").arg(rows.size());
            return false;
        }
        for (int row = 0; row < count; ++row) {
            const QModelIndex index = timeSaleModel->index(row);
            const int tick = timeSaleModel->getDirection(row);
            const QStringList shown{textOf(rows.at(row), "timeText"), textOf(rows.at(row), "priceText"),
                                    textOf(rows.at(row), "sizeText"), colorOf(rows.at(row), "priceText").name()};
            const QStringList wanted{timeSaleModel->data(index, STimeSaleModel::TimeRole).toString(),
                                     timeSaleModel->data(index, STimeSaleModel::PriceRole).toString(),
                                     QLocale().toString(timeSaleModel->data(index, STimeSaleModel::SizeRole).toInt()),
                                     (tick > 0 ? kUpColour : tick < 0 ? kDownColour : kNeutral).name()};
            if (shown != wanted) {
                *why = QStringLiteral("row %1 shows %2, the model has %3")
                           .arg(row)
                           .arg(shown.join(QLatin1Char(' ')), wanted.join(QLatin1Char(' ')));
                return false;
            }
            // Every second row on the alternate background, the first plain.
            const bool shaded = rows.at(row)->property("color").value<QColor>().alpha() > 0;
            if (shaded != (row % 2 == 1)) {
                *why = QStringLiteral("row %1 %2 shaded").arg(row).arg(shaded ? "is" : "is not");
                return false;
            }
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The themes are read from "Resources/" below the bundle's MacOS folder.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        qmlRegisterType<Level2DisplayWidget>("Level2DisplayWidget", 1, 0, "Level2Display");
        SimpleListingFieldEnum::fillFields();
        standAt(kMarketDay, QTime(15, 0));

        QVERIFY(startServers(this, 40, 3));
        history = std::make_unique<HistoryFeed>(market, [] { return shiftedClock(); });
        history->serveOn(proxy);
        QVERIFY(serve());

        provider = std::make_unique<MarketDataProvider>(kUser);
        QSignalSpy finished(provider.get(), &MarketDataProvider::startingFinished);
        QVERIFY(!finished.isEmpty() || finished.wait(kLong));
        QCOMPARE(finished.first().first().toBool(), true);

        // An active company's stock at an everyday price.
        for (int index = market->listingCount() - 1; index >= 0 && marketIndex < 0; --index) {
            const SyntheticMarket::Listing &candidate = market->listing(index);
            const float last = market->quote(index).last;
            if (candidate.activity > 0 && !candidate.sector.isEmpty() && last >= 10 && last < 500)
                marketIndex = index;
        }
        QVERIFY(marketIndex >= 0);
        const ListingId listing(market->listing(marketIndex).id);
        provider->subscribeSymbol(listing);
        QTRY_VERIFY_WITH_TIMEOUT(provider->level2Datastore()->getLevel2Map(listing) != nullptr, kLong);
        QTRY_VERIFY_WITH_TIMEOUT(peerSide(true).size() >= 3 && peerSide(false).size() >= 3, kLong);

        // The tab's models, as a tab on this listing holds them.
        tabListing = listing;
        bidSummary = std::make_unique<BookSummaryModel>(provider.get(), tabListing, true);
        askSummary = std::make_unique<BookSummaryModel>(provider.get(), tabListing, false);
        timeSaleModel = std::make_unique<STimeSaleModel>(provider.get());
    }

    void cleanup()
    {
        if (!warnings.isEmpty()) {
            for (const QQmlError &error : qAsConst(warnings))
                qWarning().noquote() << error.toString();
            warnings.clear();
            QFAIL("the view produced QML warnings");
        }
    }

    void cleanupTestCase()
    {
        timeSaleModel.reset();
        askSummary.reset();
        bidSummary.reset();
        provider.reset();
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount() + levelTwo->connectionCount(), 0, kLong);
        history.reset();
        TimeZone::setClock(nullptr);
    }

    void bookSummaryShowsTheMarketMakers()
    {
        std::unique_ptr<QQuickView> view = makeBookView();
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        for (const char *name : {"header", "plot"})
            QVERIFY2(root->findChild<QQuickItem *>(QLatin1String(name)), name);

        // As the tab wires it: each side's arrivals to the display.
        auto *display = root->findChild<Level2DisplayWidget *>(QStringLiteral("level2Display"));
        QVERIFY(display);
        connect(bidSummary.get(), &BookSummaryModel::gotData, display, &Level2DisplayWidget::bidDataArrived);
        connect(askSummary.get(), &BookSummaryModel::gotData, display, &Level2DisplayWidget::askDataArrived);

        // The views are ready: the data layer starts emitting, and the models
        // reload the book they missed.
        provider->setEmitSignals(true);
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, true, &why), qPrintable(why), kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, false, &why), qPrintable(why), kLong);

        // Live changes of the book reach the ladders at the next commit.
        // Over a few seconds, as a book changes during the session.
        const QString symbol = market->listing(marketIndex).symbol;
        const LevelTwoBooks::Action actions[] = {
            LevelTwoBooks::Action::Join,        LevelTwoBooks::Action::RefreshBoth, LevelTwoBooks::Action::RefreshSide,
            LevelTwoBooks::Action::PullSide,    LevelTwoBooks::Action::RefreshSide, LevelTwoBooks::Action::RefreshBoth,
            LevelTwoBooks::Action::PriceZero,   LevelTwoBooks::Action::RefreshSide, LevelTwoBooks::Action::Withdraw,
            LevelTwoBooks::Action::RefreshBoth, LevelTwoBooks::Action::Join,        LevelTwoBooks::Action::RefreshSide,
        };
        for (LevelTwoBooks::Action action : actions) {
            levelTwo->publish(symbol, action);
            QTest::qWait(250);
        }
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, true, &why), qPrintable(why), kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, false, &why), qPrintable(why), kLong);

        // The inside market in the caption.
        auto *insideBid = root->findChild<QQuickItem *>(QStringLiteral("insideBid"));
        QVERIFY(insideBid);
        QTRY_COMPARE(insideBid->property("text").toString(),
                     QStringLiteral("Bid %1 × %2")
                         .arg(bidSummary->data(bidSummary->index(0), BookSummaryModel::BidRole).toString(),
                              QLocale().toString(bidSummary->data(bidSummary->index(0), BookSummaryModel::SizeRole).toInt())));

        // The arrival chart has bars of both sides, and the whole is drawn.
        QTest::qWait(600);
        const QImage image = grab(view.get());
        QVERIFY(isNotBlank(image, QPoint(image.width() - 2, image.height() / 2)));
        const QRect plot(0, 15, image.width(), 26);
        QVERIFY(pixelsOf(image, plot, QColor(255, 0, 0)) > 0);
        QVERIFY(pixelsOf(image, plot, QColor(0, 128, 0)) > 0);
        keepShot(image, QStringLiteral("booksummary.png"));

        // The entry bar hidden, as the tab does it: the plot shrinks to its
        // caption and the ladders take the room.
        auto *plotItem = root->findChild<QQuickItem *>(QStringLiteral("plot"));
        auto *header = root->findChild<QQuickItem *>(QStringLiteral("header"));
        auto *bidLadder = root->findChild<QQuickItem *>(QStringLiteral("bidLadder"));
        QCOMPARE(plotItem->height(), 41.0);
        const qreal ladderTop = bidLadder->mapToScene(QPointF(0, 0)).y();
        plotItem->setHeight(header->height());
        display->setVisible(false);
        QTRY_COMPARE(bidLadder->mapToScene(QPointF(0, 0)).y(), ladderTop - (41.0 - header->height()));
        QString stillShown;
        QVERIFY2(ladderShowsThePeersSide(root, true, &stillShown), qPrintable(stillShown));

        // Maximizing or restoring the window asks the tab to apply the
        // preference again.
        QSignalSpy maximized(root, SIGNAL(level2Maximized()));
        QVERIFY(root->setProperty("maximized", true));
        QCOMPARE(maximized.count(), 1);
    }

    // While the Level II server is gone nothing keeps the book current: the
    // ladders must not go on showing it as if it were live. Once the server is
    // back they show its book as it stands, without market makers that left
    // meanwhile.
    void bookSummaryIsEmptyWhileLevelTwoIsDownAndFreshAfter()
    {
        std::unique_ptr<QQuickView> view = makeBookView();
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        provider->setEmitSignals(true);
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, true, &why), qPrintable(why), kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, false, &why), qPrintable(why), kLong);
        QVERIFY(bidSummary->rowCount() > 0 && askSummary->rowCount() > 0);

        // Long enough to look at the ladders before the next attempt.
        provider->setLevel2RetryDelays(6000, 6000);
        auto restore = qScopeGuard([this] {
            provider->setLevel2RetryDelays(MarketDataProvider::LEVEL2_FIRST_RETRY_MS,
                                           MarketDataProvider::LEVEL2_MAX_RETRY_MS);
        });
        QVERIFY(provider->level2Connection());
        levelTwo->closeConnections(true);
        QTRY_VERIFY_WITH_TIMEOUT(provider->isLevel2RetryPending(), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(bidSummary->rowCount() == 0 && askSummary->rowCount() == 0, 4000);
        QVERIFY(provider->isLevel2RetryPending());

        // A market maker leaves the book while the client is away.
        const QString symbol = market->listing(marketIndex).symbol;
        QVERIFY(levelTwo->publish(symbol, LevelTwoBooks::Action::Withdraw));
        QTRY_VERIFY_WITH_TIMEOUT(provider->level2Connection() && !provider->isLevel2RetryPending(), kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, true, &why), qPrintable(why), kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, false, &why), qPrintable(why), kLong);
    }

    // An empty book and a lost feed must not look alike: from the moment
    // the data layer knows the Level II server is gone until a new session
    // has asked for the book again, the models are not live and the view
    // says so over the ladders; it clears by itself once the server is back.
    void bookSaysItIsNotLiveWhileLevelTwoIsDown_data()
    {
        QTest::addColumn<bool>("abrupt");
        QTest::newRow("connection reset") << true;
        QTest::newRow("connection closed") << false;
    }

    void bookSaysItIsNotLiveWhileLevelTwoIsDown()
    {
        QFETCH(bool, abrupt);
        std::unique_ptr<QQuickView> view = makeBookView();
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        auto *banner = root->findChild<QQuickItem *>(QStringLiteral("level2Offline"));
        auto *title = root->findChild<QQuickItem *>(QStringLiteral("level2OfflineTitle"));
        QVERIFY(banner && title);
        provider->setEmitSignals(true);
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, true, &why), qPrintable(why), kLong);
        QVERIFY(bidSummary->isLive() && askSummary->isLive());
        QVERIFY(!banner->isVisible());

        provider->setLevel2RetryDelays(100, 400);
        auto restore = qScopeGuard([this] {
            levelTwo->setRejectAuthentication(false);
            provider->setLevel2RetryDelays(MarketDataProvider::LEVEL2_FIRST_RETRY_MS,
                                           MarketDataProvider::LEVEL2_MAX_RETRY_MS);
        });
        // The server goes, and refuses the sessions asked for meanwhile.
        QSignalSpy bidLive(bidSummary.get(), &BookSummaryModel::liveChanged);
        const int from = levelTwo->requestLines().size();
        levelTwo->setRejectAuthentication(true);
        levelTwo->closeConnections(abrupt);
        QTRY_VERIFY_WITH_TIMEOUT(!bidSummary->isLive() && !askSummary->isLive(), kLong);
        QTRY_VERIFY(banner->isVisible());
        QCOMPARE(title->property("text").toString(), QStringLiteral("Level II disconnected"));
        QTRY_VERIFY(bidSummary->rowCount() == 0 && askSummary->rowCount() == 0);
        // A connection the server refuses brings no session: still not live.
        const auto refused = [this, from] {
            return levelTwo->requestLines().mid(from).filter(QStringLiteral("authenticate")).size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(refused() >= 2, kLong);
        QVERIFY(!bidSummary->isLive());
        QVERIFY(banner->isVisible());
        QCOMPARE(bidLive.count(), 1);
        keepShot(grab(view.get()), QStringLiteral("booksummary-offline.png"));

        // Back: the next session asks for the book again, and the view is
        // live by itself.
        levelTwo->setRejectAuthentication(false);
        QTRY_VERIFY_WITH_TIMEOUT(bidSummary->isLive() && askSummary->isLive(), kLong);
        QTRY_VERIFY(!banner->isVisible());
        QCOMPARE(bidLive.count(), 2);
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, true, &why), qPrintable(why), kLong);
        QTRY_VERIFY2_WITH_TIMEOUT(ladderShowsThePeersSide(root, false, &why), qPrintable(why), kLong);
    }

    // The box over a book that is not live says when it comes back: lost
    // while the market is open, the data layer asks again by itself soon;
    // lost while it is closed, not before the pre-market opens, however long
    // the server has been back. Then the box goes by itself.
    void bookSaysWhenLevelTwoComesBack_data()
    {
        QTest::addColumn<QTime>("lostAt");
        QTest::addColumn<bool>("closed");
        QTest::newRow("market open") << QTime(15, 0) << false;
        QTest::newRow("market closed") << QTime(21, 0) << true;
    }

    void bookSaysWhenLevelTwoComesBack()
    {
        QFETCH(QTime, lostAt);
        QFETCH(bool, closed);
        std::unique_ptr<QQuickView> view = makeBookView();
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        auto *banner = root->findChild<QQuickItem *>(QStringLiteral("level2Offline"));
        auto *detail = root->findChild<QQuickItem *>(QStringLiteral("level2OfflineDetail"));
        QVERIFY(banner && detail);
        provider->setEmitSignals(true);
        QTRY_VERIFY_WITH_TIMEOUT(bidSummary->isLive() && askSummary->isLive(), kLong);
        QVERIFY(!banner->isVisible());

        // Long enough to read the box before the next attempt.
        provider->setLevel2RetryDelays(4000, 4000);
        auto restore = qScopeGuard([this] {
            standAt(kMarketDay, QTime(15, 0));
            provider->setLevel2RetryDelays(MarketDataProvider::LEVEL2_FIRST_RETRY_MS,
                                           MarketDataProvider::LEVEL2_MAX_RETRY_MS);
        });
        standAt(kMarketDay, lostAt);
        levelTwo->closeConnections(true);
        QTRY_VERIFY_WITH_TIMEOUT(!bidSummary->isLive() && !askSummary->isLive(), kLong);
        QTRY_VERIFY(banner->isVisible());
        QTRY_COMPARE(provider->isLevel2WaitingForTheOpen(), closed);
        QCOMPARE(provider->isLevel2RetryPending(), !closed);
        const QString said = detail->property("text").toString();
        if (closed) {
            QVERIFY2(said.contains(QLatin1String("pre-market")) && said.contains(QLatin1String("04:00 New York")),
                     qPrintable(said));
            QVERIFY2(!said.contains(QLatin1String("by itself once the server is back")), qPrintable(said));
        } else {
            QVERIFY2(said.contains(QLatin1String("by itself once the server is back")), qPrintable(said));
        }
        // The server is back at once; while closed nothing asks for it.
        QTest::qWait(closed ? 1500 : 0);
        QCOMPARE(bidSummary->isLive(), false);
        keepShot(grab(view.get()), QStringLiteral("booksummary-offline-%1.png").arg(closed ? "closed" : "open"));

        // The pre-market opens (or the retry comes): live again, the box gone.
        if (closed)
            standAt(kMarketDay.addDays(1), QTime(4, 0));
        QTRY_VERIFY_WITH_TIMEOUT(bidSummary->isLive() && askSummary->isLive(), kLong);
        QTRY_VERIFY(!banner->isVisible());
        QVERIFY(!provider->isLevel2WaitingForTheOpen());
    }

    void timeSaleShowsTheListingsPrints()
    {
        std::unique_ptr<QQuickView> view = makeTimeSaleView(QSize(220, 400));
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        auto *list = root->findChild<QQuickItem *>(QStringLiteral("prints"));
        QVERIFY(list);

        // As the tab opens its time and sales: the latest trades of the day
        // come from the proxy.
        timeSaleModel->clearData();
        timeSaleModel->setListingId(tabListing);
        QTRY_VERIFY_WITH_TIMEOUT(timeSaleModel->count() > 10 && !timeSaleModel->isHistoryPending(), kLong);
        const int fromHistory = timeSaleModel->count();

        // Two live prints: one up from the last trade, one down from that.
        const float last = QLocale().toFloat(timeSaleModel->data(timeSaleModel->index(0), STimeSaleModel::PriceRole).toString());
        const float up = last + 0.05f;
        const float down = up - 0.10f;
        for (const auto &[price, size] : {std::pair<float, int>{up, 300}, std::pair<float, int>{down, 1200}}) {
            sendTrade(tabListing.toInt(), price, size);
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(timeSaleModel->count(), fromHistory + 2, kLong);

        // Each shown print: time, price and size as the model has them, in
        // the colour of its tick.
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(printsShowTheModel(list, 10, &why), qPrintable(why), kLong);
        const QList<QQuickItem *> rows = delegatesOf(list, QStringLiteral("printRow"));
        QCOMPARE(textOf(rows.at(0), "priceText"), FormatNumeric::movingDecimals(down, 2, 4, true, false));
        QCOMPARE(textOf(rows.at(0), "sizeText"), QStringLiteral("1,200"));
        QCOMPARE(colorOf(rows.at(0), "priceText"), kDownColour);
        QCOMPARE(colorOf(rows.at(1), "priceText"), kUpColour);
        QVERIFY(textOf(rows.at(0), "timeText").startsWith(QStringLiteral("15:")));
        auto *countText = root->findChild<QQuickItem *>(QStringLiteral("countText"));
        QVERIFY(countText);
        QCOMPARE(countText->property("text").toString(), QStringLiteral("%1 prints").arg(timeSaleModel->count()));

        QTest::qWait(100);
        const QImage image = grab(view.get());
        QVERIFY(isNotBlank(image, QPoint(image.width() - 2, image.height() / 2)));
        keepShot(image, QStringLiteral("timesale.png"));

        // Scrolling to the bottom fetches the trades before the oldest row.
        const int before = timeSaleModel->count();
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtEnd"));
        QTRY_VERIFY_WITH_TIMEOUT(timeSaleModel->count() > before && !timeSaleModel->isHistoryPending(), kLong);
    }

    // At the largest text size, in a window as narrow as the Full View opens
    // it: the prints of a dear listing in large lots keep a gap between
    // time, price and size, each text whole or ending in an ellipsis with
    // the whole in its tool tip, and the time whole.
    void timeSaleColumnsStayApartAtTheLargestSize()
    {
        StyleManager::setFontFactor(1.3f);
        // The next view opens on an empty list, as a tab's does.
        const auto normalSize = qScopeGuard([this] {
            StyleManager::setFontFactor(1.0f);
            timeSaleModel->clearData();
        });
        // The Full View's 170 px frame, without its border and title bar.
        std::unique_ptr<QQuickView> view = makeTimeSaleView(QSize(168, 280));
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        auto *list = root->findChild<QQuickItem *>(QStringLiteral("prints"));
        QVERIFY(list);
        timeSaleModel->clearData();
        timeSaleModel->setListingId(tabListing);
        QTRY_VERIFY_WITH_TIMEOUT(timeSaleModel->count() > 0 && !timeSaleModel->isHistoryPending(), kLong);
        const int before = timeSaleModel->count();
        for (const auto &[price, size] : {std::pair<float, int>{70.53f, 26659}, std::pair<float, int>{1234.5625f, 1234567},
                                          std::pair<float, int>{9.5f, 100}}) {
            sendTrade(tabListing.toInt(), price, size);
            QTest::qWait(20);
        }
        QTRY_COMPARE_WITH_TIMEOUT(timeSaleModel->count(), before + 3, kLong);
        QVERIFY(QMetaObject::invokeMethod(list, "positionViewAtBeginning"));
        // The three prints on top, newest first: the items standing at
        // their rows (items of rows taken out wait, unseen, for reuse).
        QList<QQuickItem *> rows;
        const auto sizesOnTop = [&] {
            rows.clear();
            auto *content = list->property("contentItem").value<QQuickItem *>();
            for (int wanted = 0; wanted < 3 && content; ++wanted) {
                for (QQuickItem *child : content->childItems()) {
                    const QQmlContext *context = qmlContext(child);
                    if (child->objectName() == QLatin1String("printRow") && context
                        && context->contextProperty(QStringLiteral("index")).toInt() == wanted
                        && qAbs(child->y() - wanted * child->height()) < 1) {
                        rows << child;
                        break;
                    }
                }
            }
            QStringList sizes;
            for (QQuickItem *row : qAsConst(rows))
                sizes << row->findChild<QQuickItem *>(QStringLiteral("sizeText"))->property("text").toString();
            return sizes;
        };
        QTRY_COMPARE(sizesOnTop(), QStringList({QStringLiteral("100"), QStringLiteral("1,234,567"), QStringLiteral("26,659")}));

        QStringList found;
        for (QQuickItem *row : qAsConst(rows)) {
            QList<QPair<QString, QRectF>> painted;
            for (const char *name : {"timeText", "priceText", "sizeText"}) {
                auto *text = row->findChild<QQuickItem *>(QLatin1String(name));
                QVERIFY2(text, name);
                const QString shown = text->property("text").toString();
                QRectF rect = TextFit::paintedRect(text);
                // A text that elides paints no wider than its box; one that
                // does not runs out of it.
                const bool elides = text->property("elide").toInt() != 0;
                if (elides && rect.width() > text->width())
                    rect.setLeft(rect.right() - text->width());
                painted.append({shown, text->mapRectToItem(row, rect)});
                if (text->property("truncated").toBool() && text->property("toolTipText").toString() != shown)
                    found << QStringLiteral("%1 \"%2\" cut without its whole in a tool tip").arg(QLatin1String(name), shown);
                if (name == QByteArrayLiteral("timeText") && text->property("truncated").toBool())
                    found << QStringLiteral("the time \"%1\" cut").arg(shown);
            }
            for (int i = 0; i + 1 < painted.size(); ++i) {
                const qreal gap = painted.at(i + 1).second.left() - painted.at(i).second.right();
                if (gap < 3)
                    found << QStringLiteral("\"%1\" and \"%2\" %3 px apart")
                                 .arg(painted.at(i).first, painted.at(i + 1).first)
                                 .arg(gap);
            }
            if (painted.last().second.right() > row->width())
                found << QStringLiteral("\"%1\" leaves the row").arg(painted.last().first);
        }
        QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
        keepShot(grab(view.get()), QStringLiteral("timesale-largest.png"));
    }

    // With "showPreviousTrades" off a listing opens with no prints; the link
    // still reaches the day's earlier trades before a live one comes.
    void emptyTimeSaleLoadsEarlierTrades()
    {
        const QString settingsPath = Utilities::getMainSettingsFilePath();
        Settings(settingsPath).setValue(QStringLiteral("showPreviousTrades"), false);
        const auto restore = qScopeGuard([&settingsPath] {
            Settings(settingsPath).remove(QStringLiteral("showPreviousTrades"));
        });
        std::unique_ptr<QQuickView> view = makeTimeSaleView(QSize(220, 400));
        QVERIFY(view);
        QQuickItem *root = view->rootObject();
        timeSaleModel->clearData();
        timeSaleModel->setListingId(tabListing);
        QTest::qWait(200);
        QCOMPARE(timeSaleModel->count(), 0);
        QVERIFY(!timeSaleModel->isHistoryPending());

        QQuickItem *link = findItem(root, QStringLiteral("loadMoreText"));
        QVERIFY2(link, "no link to earlier trades on an empty list");
        QCOMPARE(link->property("text").toString(), QStringLiteral("Earlier ▾"));
        const QPoint point = link->mapToScene(QPointF(link->width() / 2, link->height() / 2)).toPoint();
        // The answer may come within the click's own event processing.
        QSignalSpy pending(timeSaleModel.get(), &STimeSaleModel::historyPendingChanged);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, point);
        QVERIFY(!pending.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(timeSaleModel->count() > 0 && !timeSaleModel->isHistoryPending(), kLong);

        // The prints are the listing's trades from before the click.
        auto *list = root->findChild<QQuickItem *>(QStringLiteral("prints"));
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(printsShowTheModel(list, qMin(5, timeSaleModel->count()), &why), qPrintable(why),
                                  kLong);
        auto *countText = root->findChild<QQuickItem *>(QStringLiteral("countText"));
        QVERIFY(countText);
        QCOMPARE(countText->property("text").toString(),
                 timeSaleModel->count() == 1 ? QStringLiteral("1 print")
                                             : QStringLiteral("%1 prints").arg(timeSaleModel->count()));
    }
};

QTEST_MAIN(TestBookViews)
#include "tst_bookviews.moc"
