// Charts.qml offscreen with news and market-event markers, against the local
// peers as a tab uses them: the data layer signed in to the Level I server,
// the listing's headlines from the quote proxy's "getHeadlines.xml", its
// history from the proxy, and market events made by trades the Level I
// server sends. The grab shows green news badges and blue event badges at the
// centres of their bars; "News" in the toolbar hides the news badges; a hover
// over a badge opens its details box.
//
// Set QUORVANE_VIEW_SHOTS to a folder to keep PNGs of the view there.

#include "../common/marketclock.h"
#include "../feeds/peerservers.h"

#include <chartcontroller.h>
#include <chartextensionmenuinfo.h>
#include <chartindicator.h>
#include <chartindicatormanager.h>
#include <chartspace.h>
#include <charttoolmanager.h>
#include <chartwidget.h>
#include <eventsdatabase.h>
#include <eventsmodel.h>
#include <historyfeed.h>
#include <leveloneserver.h>
#include <levelonewire.h>
#include <leveltwoserver.h>
#include <listingdatastore.h>
#include <marketdata.h>
#include <marketcontent.h>
#include <marketdataprovider.h>
#include <newsdatastore.h>
#include <newsmodel.h>
#include <predictionlevelsserver.h>
#include <profile.h>
#include <quotechartcontrol.h>
#include <quoteproxyserver.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <ti.h>
#include <tidatamodel.h>
#include <timeline.h>
#include <timezone.h>
#include <transforminfo.h>

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "../common/viewtesttools.h"
#include "../core/serialmessagehandler.h"
#include "../common/qmlwarningcheck.h"

using F = SimpleListingFieldEnum;
using MarketClock::shiftedClock;
using MarketClock::standAt;
using ViewTest::grab;
using ViewTest::keepShot;

namespace {

// Clock, headline query and time conversions share this date, so a bare time of day anywhere below
// means the same session.
const QDate kMarketDay(2024, 6, 12); // the small market's day
const QString kUser = QStringLiteral("chart.markers.view@example.com");
// Milliseconds, as the upper limit of a wait. The waits return as soon as their condition holds,
// so a passing run does not spend the 30 seconds.
constexpr int kLong = 30000;
const QColor kNewsGreen(35, 199, 35);
const QColor kEventBlue(132, 199, 255);
// The details box's pale yellow at alpha 215 over the white pane.
const QColor kDetailsOnWhite(255, 255, 214);

// Compares channel by channel with the limit included and alpha ignored. With the default of 6,
// the news green (35, 199, 35) accepts red from 29 to 41 and green from 193 to 205.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts matching pixels in an area given in image pixels. Callers pass scene coordinates, so the
// grab has to hold one pixel per scene unit. An area wholly outside the image also yields 0, so a
// zero count proves a badge is gone only where the same area was seen filled before.
int colourCount(const QImage &image, const QRectF &area, const QColor &colour)
{
    int count = 0;
    // Widens a fractional rectangle to whole pixels, then clips it so that pixel() is not asked
    // for a point outside the image.
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            count += near(QColor(image.pixel(x, y)), colour) ? 1 : 0;
    }
    return count;
}

// Builds the instant in the market's zone instead of the machine's, so results do not depend on
// where the test runs. In June New York is four hours behind UTC, so 9:30 becomes 13:30 UTC.
qint64 newYorkMs(const QTime &time)
{
    return QDateTime(kMarketDay, time, MarketData::marketTimeZone()).toMSecsSinceEpoch();
}

} // namespace

// Qt Test calls initTestCase first and cleanupTestCase last, whatever else is declared. The
// servers and the market data come from the PeerServers base and stay up for the whole run.
class TestChartMarkersView : public QObject, private PeerServers
{
    Q_OBJECT

    std::unique_ptr<HistoryFeed> history;

    // A trade frame of one listing at a New York time of the market day.
    void sendTrade(int listingId, float price, const QTime &time)
    {
        QByteArray bytes;
        // The frame carries the time as milliseconds since midnight, without a date: 11:00:30 is
        // sent as 39630000.
        LevelOneWire::appendTrade(bytes, listingId, price, 100, time.msecsSinceStartOfDay());
        levelOne->sendToAll(bytes);
    }

    // The listing with the most headlines in the regular session of the
    // market day up to now, and how many.
    int busiestListing(int &count) const
    {
        // Stays -1 with a count of 0 when no listing qualifies, and the caller has to check that
        // before using it as an index.
        int best = -1;
        count = 0;
        const auto content = proxy.marketContent();
        for (int i = 0; i < market->listingCount(); ++i) {
            MarketContent::HeadlineQuery query;
            query.topics = QStringList{market->listing(i).symbol};
            query.start = kMarketDay;
            query.end = kMarketDay;
            int inSession = 0;
            for (const MarketContent::NewsItem &item : content->headlines(query, shiftedClock())) {
                const qint64 t = item.dateTime.toMSecsSinceEpoch();
                // Both limits are exclusive and leave 15 minutes after the 9:30 open and before
                // the 15:00 the clock is set to, so counted headlines fall well inside the charted
                // session.
                inSession += t > newYorkMs(QTime(9, 45)) && t < newYorkMs(QTime(14, 45)) ? 1 : 0;
            }
            // Strictly greater, so a tie keeps the listing with the lower index and the choice is
            // repeatable.
            if (inSession > count) {
                count = inSession;
                best = i;
            }
        }
        return best;
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        F::fillFields();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        Profile::instance()->setEmail(kUser);
        // Registering these types by name lets queued signal connections copy such arguments
        // between threads.
        qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        // The QML types have to be registered before Charts.qml is loaded, or its SCharts import
        // could not find them.
        qmlRegisterType<ChartWidget>("SCharts", 1, 0, "BaseChart");
        qmlRegisterType<QuoteChartControl>("SCharts", 1, 0, "QuoteChartControl");
        qmlRegisterUncreatableType<TI>("SCharts", 1, 0, "TI", QStringLiteral("TI only carries the kinds"));
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
        // Set before the servers start, because the content and history clocks read
        // shiftedClock(). 15:00 lies after both test trades, at 11:00:30 and 13:00:30.
        standAt(kMarketDay, QTime(15, 0));

        // The market stands still: the only live trades are the test's own.
        QVERIFY(startServers(this, 40));
        proxy.setContentClock([] { return shiftedClock(); });
        // The feed is attached to the proxy before serve() is called, so history requests have
        // their source from the start.
        history = std::make_unique<HistoryFeed>(market, [] { return shiftedClock(); });
        history->serveOn(proxy);
        QVERIFY(serve());
    }

    void cleanupTestCase()
    {
        history.reset();
        // The test's clock is taken out first, so that init() sets the zone data up again without
        // it.
        TimeZone::setClock(nullptr);
        TimeZone::init();
    }

    void markersShowOnTheChart()
    {
        int headlines = 0;
        const int index = busiestListing(headlines);
        // Without a headline in the session, the index is -1 and the badge checks further down
        // would have nothing to look at.
        QVERIFY2(index >= 0 && headlines > 0, "no listing has headlines in the session");
        const SyntheticMarket::Listing &listing = market->listing(index);
        const ListingId id(listing.id);

        MarketDataProvider provider(kUser);
        QSignalSpy finished(&provider, &MarketDataProvider::startingFinished);
        // wait() only notices a new emission, so the spy is first checked for a signal that has
        // already arrived.
        QVERIFY(!finished.isEmpty() || finished.wait(kLong));
        QCOMPARE(finished.first().first().toBool(), true);
        ListingDatastore *store = provider.listingDatastore();

        // Market events: a trade above the day's high, one below its low.
        provider.subscribeSymbol(id);
        const QSharedPointer<EventsModel> events = provider.eventsDatabase()->getModelForListing(id);
        // Both extremes are read before any trade is sent, since the first trade moves the day's
        // high.
        const float high = store->getValue(id, F::eHigh, ListingDatastore::Today).toFloat();
        const float low = store->getValue(id, F::eLow, ListingDatastore::Today).toFloat();
        QVERIFY(high > 0 && low > 0);
        // Two percent beyond the extreme makes a clear new high: with a high of 100 the trade goes
        // out at 102.
        sendTrade(listing.id, high * 1.02f, QTime(11, 0, 30));
        QTRY_VERIFY_WITH_TIMEOUT(events->rowCount() >= 1, kLong);
        // The count is remembered instead of assumed to be 1, so the second wait ends only on a
        // row that the low trade added.
        const int afterHigh = events->rowCount();
        QVERIFY(events->getData().last().getEvent().contains(QStringLiteral("High")));
        sendTrade(listing.id, low * 0.98f, QTime(13, 0, 30));
        QTRY_VERIFY_WITH_TIMEOUT(events->rowCount() > afterHigh, kLong);
        // The low event is expected at the front of the list, ahead of the earlier high event.
        QVERIFY(events->getData().first().getEvent().contains(QStringLiteral("Low")));

        // Headlines through "getHeadlines.xml".
        NewsModel news(&provider, provider.newsDatastore(), nullptr);
        news.setListingId(id);
        // At least as many, not exactly as many: the count left out headlines before 9:45 and
        // after 14:45, which the model may also hold.
        QTRY_VERIFY_WITH_TIMEOUT(news.rowCount() >= headlines, kLong);
        bool askedHeadlines = false;
        for (const auto &request : proxy.receivedRequests()) {
            askedHeadlines = askedHeadlines
                || QuoteProxyServer::queryValue(request.queryItems, QStringLiteral("mtd"))
                    == QLatin1String("getHeadlines.xml");
        }
        QVERIFY(askedHeadlines);

        // The view, as the tab sets it up.
        ChartController controller;
        // These objects and the warnings list are declared before the view, so they are destroyed
        // after it. QML bindings and the warning handler refer to them as long as the engine
        // lives.
        TIDataModel model;
        ChartToolManager tools;
        ChartExtensionMenuInfo menu(0, 0, false, nullptr, nullptr);
        QList<QQmlError> warnings;
        QQuickView view;
        // Connected before setSource(), so warnings raised while the file loads are collected too.
        connect(view.engine(), &QQmlEngine::warnings, this,
                [&warnings](const QList<QQmlError> &list) { warnings += list; });
        // Context properties go in before the source is set, so bindings find them on their first
        // evaluation.
        view.rootContext()->setContextProperty(QStringLiteral("dataModelTI"), &model);
        view.rootContext()->setContextProperty(QStringLiteral("toolsManager"), &tools);
        view.rootContext()->setContextProperty(QStringLiteral("extMenuModel"), &menu);
        tools.setQmlContext(view.rootContext());
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1000, 700);
        view.setSource(QUrl::fromLocalFile(ViewTest::qmlFile(QStringLiteral("Charts.qml"))));
        for (const QQmlError &error : view.errors())
            qWarning().noquote() << error.toString();
        QCOMPARE(view.status(), QQuickView::Ready);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();
        auto *chart = root->findChild<ChartWidget *>(QStringLiteral("chartObject"));
        QVERIFY(chart);
        chart->setMarketDataProvider(&provider);
        chart->setListingId(id, true);
        chart->setTimeframeID(6, true);
        chart->setResolutionID(2, true);
        // The request follows the listing, timeframe and resolution calls, so that all three are
        // settled when history is asked for.
        chart->sendHistoricalRequest(false);
        chart->setShowExtendedHours(false);
        chart->setChartController(&controller);
        chart->setToolManager(&tools);
        tools.setChart(chart);
        model.setChart(chart);
        QVERIFY(QTest::qWaitFor([&] { return !chart->isLoading(); }, kLong));
        QVERIFY(chart->closeStream().size() > 60);

        ChartIndicatorManager manager(store, &news, events.data());
        manager.setChart(chart);
        // Connected after both test trades were sent and processed, so the chart does not receive
        // those two through this signal.
        connect(&provider, &MarketDataProvider::tradeOccurred, chart, &ChartWidget::onTradeOccured);

        // The market day's session in view.
        const std::vector<qint64> &times = chart->timeStream();
        // The binary search needs bar times in ascending order. It finds the first bar at or after
        // the open, and an end iterator means history stopped short of the market day.
        const auto dayStart = std::lower_bound(times.begin(), times.end(), newYorkMs(QTime(9, 30)));
        QVERIFY(dayStart != times.end());
        const float first = float(dayStart - times.begin());
        // Bounds are in bar units. If the day starts at bar 100 of 178, the view runs from 99.5 to
        // 179, leaving a small margin on both sides.
        chart->setBounds(first - 0.5f, float(times.size()) + 1, false);
        QTest::qWait(50);

        // Badge rectangles are in the chart's coordinates while the grab covers the whole window,
        // so each is translated by this origin before pixels are read.
        const QPointF origin = chart->mapToScene(QPointF(0, 0));
        const TransformInfo *t = chart->getChartSpace(0)->getTransformInfo();
        // Bar i spans i to i + 1, hence the added half. For bar 10 with a scale of 8 and an offset
        // of 40, the expected centre is 10.5 * 8 + 40 = 124 pixels.
        const auto centreOf = [&](qint64 barTime) {
            const auto bar = std::lower_bound(times.begin(), times.end(), barTime);
            return float(bar - times.begin()) + 0.5f;
        };
        // Markers of today's session, each at the centre of its bar.
        QList<QSharedPointer<ChartIndicator>> newsToday;
        for (const auto &marker : manager.newsMarkersForTest()) {
            if (marker->getTime() >= *dayStart)
                newsToday << marker;
        }
        const QList<QSharedPointer<ChartIndicator>> eventMarkers = manager.eventMarkersForTest().values();
        QVERIFY(!newsToday.isEmpty());
        // One marker per bar of the two trades.
        QCOMPARE(eventMarkers.size(), 2);
        for (const auto &marker : newsToday + eventMarkers) {
            const float cx = centreOf(marker->getTime()) * t->scaleX + t->offsetX;
            QVERIFY(std::fabs(marker->badgeRectForTest().center().x() - cx) < 0.5);
        }
        // A marker carries the start of its bar, not the trade's own time: 11:00:30 becomes 11:00.
        // The checks by position rely on the markers coming in time order.
        QCOMPARE(eventMarkers.at(0)->getTime(), newYorkMs(QTime(11, 0)));
        QCOMPARE(eventMarkers.at(1)->getTime(), newYorkMs(QTime(13, 0)));

        // News badges overlapped by an event badge are left out of the pixel checks, since the
        // blue may cover their green.
        const auto clearOfEvents = [&](const QSharedPointer<ChartIndicator> &marker) {
            for (const auto &event : eventMarkers) {
                if (event->badgeRectForTest().intersects(marker->badgeRectForTest()))
                    return false;
            }
            return true;
        };
        // A third of the area is enough because other pixels in the rectangle may differ from the
        // fill. A badge of 18 by 12 needs more than 72 matching pixels.
        const auto filled = [](const QImage &image, const QRectF &badge, const QColor &colour) {
            return colourCount(image, badge, colour) > badge.width() * badge.height() / 3;
        };
        QImage image = grab(&view);
        keepShot(image, QStringLiteral("chart-markers.png"));
        QVERIFY(ViewTest::isNotBlank(image));
        QSharedPointer<ChartIndicator> shownNews;
        for (const auto &marker : newsToday) {
            if (!clearOfEvents(marker))
                continue;
            const QRectF badge = marker->badgeRectForTest().translated(origin);
            QVERIFY2(filled(image, badge, kNewsGreen), qPrintable(QStringLiteral("news badge at %1").arg(badge.x())));
            shownNews = marker;
        }
        // Null when every news badge was overlapped; otherwise it holds the last clear one, which
        // the toolbar and hover checks reuse.
        QVERIFY(shownNews);
        for (const auto &marker : eventMarkers)
            QVERIFY(filled(image, marker->badgeRectForTest().translated(origin), kEventBlue));

        // "News" in the toolbar hides the news badges and keeps the events.
        QQuickItem *newsButton = ViewTest::findItem(root, QStringLiteral("showNews"));
        QVERIFY(newsButton);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                          newsButton->mapToScene(QPointF(newsButton->width() / 2, newsButton->height() / 2)).toPoint());
        QTRY_VERIFY(!chart->getShowNews());
        // The property changes before the picture does, so the scene gets a moment to repaint
        // ahead of the grab.
        QTest::qWait(50);
        image = grab(&view);
        QCOMPARE(colourCount(image, shownNews->badgeRectForTest().translated(origin), kNewsGreen), 0);
        for (const auto &marker : eventMarkers)
            QVERIFY(filled(image, marker->badgeRectForTest().translated(origin), kEventBlue));
        // The second click brings the badges back, which the hover check needs.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier,
                          newsButton->mapToScene(QPointF(newsButton->width() / 2, newsButton->height() / 2)).toPoint());
        QTRY_VERIFY(chart->getShowNews());

        // A hover over a badge opens its details box.
        const QRectF box = shownNews->detailsRectForTest().translated(origin);
        QTest::mouseMove(&view, (origin + shownNews->badgeRectForTest().center()).toPoint());
        QTRY_VERIFY(shownNews->isSelected());
        QTest::qWait(50);
        image = grab(&view);
        keepShot(image, QStringLiteral("chart-markers-details.png"));
        const int pale = colourCount(image, box, kDetailsOnWhite);
        QVERIFY2(pale > box.width() * box.height() / 3, qPrintable(QStringLiteral("%1 pale pixels").arg(pale)));
        QVERIFY(!shownNews->detailLinesForTest().isEmpty());

        // Moving away closes it.
        QTest::mouseMove(&view, (origin + QPointF(chart->getChartSpace(0)->x() + 3, chart->getChartSpace(0)->y() + 3)).toPoint());
        // The pointer went to a point 3 pixels inside the pane's top left corner, still over the
        // chart, so the chart can see it leave the badge.
        QTRY_VERIFY(!shownNews->isSelected());
        QTest::qWait(50);
        image = grab(&view);
        // A tenth instead of zero leaves room for other pixels close to the pale yellow, while an
        // open box would exceed a third.
        QVERIFY(colourCount(image, box, kDetailsOnWhite) < box.width() * box.height() / 10);

        for (const QQmlError &warning : qAsConst(warnings))
            qWarning().noquote() << warning.toString();
        // Checked last, so it covers loading, the clicks and the hover alike. The messages are
        // printed first, as a failed check leaves the function.
        QVERIFY(warnings.isEmpty());
        provider.stop();
    }
};

QTEST_MAIN(TestChartMarkersView)
#include "tst_chartmarkersview.moc"
