/*
 * Tests AugurController in two ways: some tests call its slots directly and look at the model,
 * others let a local PredictionLevelsServer stream ladders to it and then break the connection.
 * Streamed records pass from an AugurDataProvider and its parser, which work in other threads, to
 * the controller, which finds the listing by symbol in the store, fills the model and emits
 * stockSubscribe. Each test has its own controller and server; the store and the market serve the
 * whole run. cleanup() waits until provider and parser are destroyed, so that nothing of one test
 * runs on into the next.
 */
#include <augurcontroller.h>
#include <augurdataparser.h>
#include <augurdataprovider.h>

#include <listingdatastore.h>
#include <marketdata.h>

#include <predictionlevelsserver.h>
#include <syntheticmarket.h>

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include "../common/messagecapture.h"
#include "../core/serialmessagehandler.h"

using F = SimpleListingFieldEnum;
using Levels = QList<QPair<double, int>>;

namespace {

// The store ends its processor thread only while the GUI thread's event loop
// runs, so one store serves the whole run; it holds the market's listings.
ListingDatastore *store = nullptr;
// Owned by the test object as its QObject child, unlike the store, which has no parent.
SyntheticMarket *market = nullptr;

// Takes the kernel's count for the whole process, so threads started by Qt or a library are
// included. Gives -1 if it cannot be read.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For a line "Threads:", a tab and 7, mid(8) drops the eight characters of the label and
        // trimmed() the tab, which leaves 7.
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The server ends with this function, so the returned port is one where nobody listens any more.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Net live-data subscriptions per listing, as the data layer would count them.
class SubscriptionCounter : public QObject
{
    Q_OBJECT
public:
    // Counts from its construction on, so it has to be made before the action under test. As
    // context object of the connection it also ends the connection when it is destroyed, before
    // the controller is.
    explicit SubscriptionCounter(AugurController *controller)
    {
        connect(controller, &AugurController::stockSubscribe, this, [this](const ListingId &id, bool unsubscribe) {
            counts[id] += unsubscribe ? -1 : 1;
            ++signalCount;
            if (unsubscribe)
                ++releases;
        });
    }
    // Looks at each listing by itself because held() can hide errors: counts of 2 and 0 add up to
    // the same total as 1 and 1. Below 0 means a release without a subscription, above 1 a double
    // subscription.
    bool allAtMostOne() const
    {
        for (int count : counts)
            if (count < 0 || count > 1)
                return false;
        return true;
    }
    int held() const
    {
        int total = 0;
        for (int count : counts)
            total += count;
        return total;
    }
    QHash<ListingId, int> counts;
    // Counts both directions, so a subscription and its release give 2 while held() is back at 0.
    int signalCount = 0;
    int releases = 0;
};

// Keeps an object's thread busy until released, so that object cannot be
// deleted in the meantime.
void blockThreadOf(QObject *object, QSemaphore *entered, QSemaphore *release)
{
    // Queued, so the lambda runs in the thread the object lives in. Through "entered" the caller
    // learns that it is running; from then on that thread handles no events, deferred deletion
    // included, until "release" gets a permit. Both semaphores must outlive the lambda.
    QMetaObject::invokeMethod(
        object,
        [entered, release] {
            entered->release();
            release->acquire();
        },
        Qt::QueuedConnection);
}

} // namespace

class TestAugurController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startAddress_data();
    void startAddress();
    void stopBeforeStartDoesNothing();
    void openingTimeIsTodaysRegularOpen();
    void tapCountingFollowsTheOpeningTime();
    void tradesAndValuesReachTheModel();
    void streamsIntoTheModel();
    void unknownSymbolGivesTheNullListing();
    void unknownSymbolLinesAreBounded();
    void subscriptionsOncePerListing();
    void failureWhileClosedKeepsRows();
    void failureWhileOpenReconnects();
    void quietServerIsReplaced();
    void reconnectionBacksOff();
    void staleDisconnectIsIgnored();
    void staleRecordsAreIgnored();
    void stopEndsTheConnection();

private:
    std::unique_ptr<AugurController> controller;
    std::unique_ptr<PredictionLevelsServer> server;
    // Read by the callback whenever the controller asks, so a test can open or close the market
    // while a connection is up.
    int marketStatus = MarketData::Regular;
};

void TestAugurController::initTestCase()
{
    SerialMessageHandler::install();
    market = new SyntheticMarket(SyntheticMarket::smallUniverse(60), this);
    store = new ListingDatastore;
    // The controller knows stocks by symbol and the model by id. Storing each listing under its
    // market id lets both lead to the same stock.
    for (int i = 0; i < market->listingCount(); ++i) {
        const auto &listing = market->listing(i);
        store->setValues({{F::eSymbol, listing.symbol},
                          {F::eLast, market->quote(i).last},
                          {F::ePrevDayClose, market->previousDayQuote(i).last}},
                         ListingId(listing.id), ListingDatastore::Today);
    }
}

void TestAugurController::init()
{
    marketStatus = MarketData::Regular;
    controller = std::make_unique<AugurController>(store);
    controller->setMarketStatusSource([this] { return marketStatus; });
    // The first pause is 50 ms and the longest 400 ms, short enough for the tests to wait through
    // the whole series.
    controller->setReconnectDelays(50, 400);
    server = std::make_unique<PredictionLevelsServer>(market);
    // The row count that the connection tests wait for.
    server->setListingLimit(20);
    QVERIFY(server->listen());
}

void TestAugurController::cleanup()
{
    // Fetched before the controller goes, since afterwards nothing here leads to the provider or
    // its parser.
    QPointer<AugurDataProvider> provider = controller->currentProvider();
    AugurDataParser *parser = provider ? provider->parser() : nullptr;
    // Without a provider both flags start as true and the wait below ends at once.
    std::atomic_bool providerGone{!provider};
    std::atomic_bool parserGone{!parser};
    if (provider) {
        // A direct connection runs the lambda in whichever thread destroys the object, hence the
        // atomic flags. The lambdas hold references to these locals, which is a further reason to
        // wait before returning.
        connect(provider, &QObject::destroyed, this, [&] { providerGone = true; }, Qt::DirectConnection);
        connect(parser, &QObject::destroyed, this, [&] { parserGone = true; }, Qt::DirectConnection);
    }
    // The controller goes before the server, so that the end of the connection comes from the
    // controller's side and cannot set off a reconnection.
    controller.reset();
    QTRY_VERIFY_WITH_TIMEOUT(providerGone && parserGone, 10000);
    server.reset();
}

void TestAugurController::startAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("empty: the built-in server") << "" << "127.0.0.1" << 8081;
    QTest::newRow("host and port") << "127.0.0.2:9000" << "127.0.0.2" << 9000;
    QTest::newRow("host alone keeps the port") << "127.0.0.3" << "127.0.0.3" << 8081;
    QTest::newRow("colon without digits") << "127.0.0.4:" << "127.0.0.4" << 0;
    QTest::newRow("port that is not a number") << "127.0.0.5:http" << "127.0.0.5" << 0;
    QTest::newRow("three parts keep the port") << "127.0.0.6:1:2" << "127.0.0.6" << 8081;
}

void TestAugurController::startAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QFETCH(int, port);
    marketStatus = MarketData::Closed; // no retries against these addresses
    // Checked before start(), so that a row expecting 8081 really shows a port that was kept.
    QCOMPARE(controller->host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(controller->port(), 8081);
    controller->start(address);
    QCOMPARE(controller->host(), host);
    QCOMPARE(controller->port(), port);
    // Even an address with port 0 gets a provider; it is not turned down beforehand.
    QVERIFY(controller->currentProvider());
}

void TestAugurController::stopBeforeStartDoesNothing()
{
    controller->stop();
    QVERIFY(!controller->currentProvider());
    QCOMPARE(controller->getModel()->rowCount(), 0);
    // The model is a child of the controller and ends with it, so a pointer from getModel() must
    // not be used after the controller is reset.
    QCOMPARE(controller->getModel()->parent(), controller.get());
}

void TestAugurController::openingTimeIsTodaysRegularOpen()
{
    // openingTime() is an instant in milliseconds, so it is compared in the market's time zone:
    // 9:30 in New York is 13:30 UTC in summer and 14:30 UTC in winter.
    const QTimeZone zone = MarketData::marketTimeZone();
    const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(zone);
    const QDateTime opening = QDateTime::fromMSecsSinceEpoch(controller->openingTime(), zone);
    QCOMPARE(opening.time(), QTime(9, 30));
    // Made today (New York date); a run across midnight may see yesterday's.
    QVERIFY(opening.date() == now.date() || opening.date() == now.date().addDays(-1));
}

// Counting follows the time of the latest trade and is no latch: a trade one minute before the
// opening switches it off again. The opening instant itself counts, one millisecond earlier does
// not. No row exists for the listing here, and the trade times take effect all the same.
void TestAugurController::tapCountingFollowsTheOpeningTime()
{
    AugurDataModel *model = controller->getModel();
    const qint64 open = controller->openingTime();
    QVERIFY(!model->startedCounting());
    controller->onTradeOccurred(ListingId(1), 1.0f, 100, open - 1);
    QVERIFY(!model->startedCounting());
    controller->onTradeOccurred(ListingId(1), 1.0f, 100, open);
    QVERIFY(model->startedCounting());
    controller->onTradeOccurred(ListingId(1), 1.0f, 100, open - 60000);
    QVERIFY(!model->startedCounting());
    controller->onTradeOccurred(ListingId(1), 1.0f, 100, open + 1);
    QVERIFY(model->startedCounting());
    // Past New York midnight the opening time still lies on the first day.
    controller->onTradeOccurred(ListingId(1), 1.0f, 100, open + 20 * 3600 * 1000LL);
    // Twenty hours after 9:30 is 5:30 the next morning. The opening time is not moved to the new
    // day, so the trade is still after it.
    QVERIFY(model->startedCounting());
}

void TestAugurController::tradesAndValuesReachTheModel()
{
    const auto &listing = market->listing(0);
    controller->onStockAdded(listing.symbol, 0, 0, 0, 0, 10.0, {{11.0, 0}}, {{9.0, 0}});
    AugurDataModel *model = controller->getModel();
    const auto item = model->findItem(ListingId(listing.id));
    QVERIFY(item);
    const qint64 open = controller->openingTime();
    controller->onTradeOccurred(ListingId(listing.id), 8.5f, 100, open + 1000);
    QCOMPARE(item->lastPrice, 8.5f);
    // The price 8.5 is below the support at 9.0, so the count of that level goes from 0 to 1.
    QCOMPARE(item->levels->supports.at(0).second, 1); // counted: after the opening
    // Fields and values are parallel lists: the first value belongs to the first field.
    controller->onStockValuesUpdated(ListingId(listing.id), {F::eVolume}, {qint64(4242)});
    QCOMPARE(item->volume, 4242.0f);
    // Finds the row by symbol where the calls above used the id; both must reach the same item.
    controller->onStockUpdated(listing.symbol, 12.5, 7.5, 9, 8);
    QCOMPARE(item->buyTrigger, 12.5f);
    QCOMPARE(item->downTicks, 8);
}

void TestAugurController::streamsIntoTheModel()
{
    // Made before start(), so that no subscription is missed.
    SubscriptionCounter subscriptions(controller.get());
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    AugurDataModel *model = controller->getModel();
    // The macro runs the event loop while it waits, and records from the connection's thread are
    // delivered only there.
    QTRY_COMPARE(model->rowCount(), 20);
    QCOMPARE(subscriptions.held(), 20);
    QVERIFY(subscriptions.allAtMostOne());
    for (const auto &prediction : server->predictions()) {
        const ListingId id = store->getListingId(prediction.symbol);
        const auto item = model->findItem(id);
        QVERIFY2(item, qPrintable(prediction.symbol));
        // The server holds the pivot as a double and the item as a float, so it is narrowed first
        // and can then be compared exactly.
        QCOMPARE(item->pivot, float(prediction.pivot));
        QCOMPARE(item->levels->supports.size(), prediction.supports.size());
        QCOMPARE(subscriptions.counts.value(id), 1);
    }
}

void TestAugurController::unknownSymbolGivesTheNullListing()
{
    QSignalSpy subscribe(controller.get(), &AugurController::stockSubscribe);
    MessageCapture log;
    controller->onStockAdded(QStringLiteral("NOSUCHSYM"), 1, 1, 0, 0, 5, {{6.0, 0}}, {{4.0, 0}});
    // The model gets the null listing but makes no row of it, so a second
    // unknown symbol cannot put its triggers over the first one's ladder.
    controller->onStockAdded(QStringLiteral("NOSUCHTWO"), 2, 2, 0, 0, 9, {{10.0, 0}}, {{8.0, 0}});
    // An update and a repeated add for an unknown symbol must not create a row, a further
    // subscription or another log line either.
    controller->onStockUpdated(QStringLiteral("NOSUCHSYM"), 3, 3, 1, 1);
    controller->onStockAdded(QStringLiteral("NOSUCHSYM"), 1, 1, 0, 0, 5, {{6.0, 0}}, {{4.0, 0}});
    QCOMPARE(controller->getModel()->rowCount(), 0);
    QVERIFY(!controller->getModel()->findItem(ListingId()));
    // Three adds of unknown symbols give one subscription: they all map to the null listing, which
    // is subscribed once like any other listing.
    QCOMPARE(subscribe.count(), 1);
    QVERIFY(subscribe.at(0).at(0).value<ListingId>().isNull());
    QCOMPARE(subscribe.at(0).at(1).toBool(), false);

    // Once per symbol.
    const QStringList lines = log.messages(QtWarningMsg);
    QCOMPARE(lines.filter(QStringLiteral("unknown symbol")).size(), 2);
    QCOMPARE(lines.filter(QStringLiteral("NOSUCHSYM")).size(), 1);
    QCOMPARE(lines.filter(QStringLiteral("NOSUCHTWO")).size(), 1);

    // A known symbol still gets its row.
    controller->onStockAdded(market->listing(3).symbol, 1, 1, 0, 0, 5, {}, {});
    QCOMPARE(controller->getModel()->rowCount(), 1);
}

// A thousand different symbols would give a thousand lines if each were reported. The limits are
// wide on purpose: the test asks for some lines, far fewer than the symbols, and a closing notice
// after which nothing more is logged.
void TestAugurController::unknownSymbolLinesAreBounded()
{
    MessageCapture log;
    for (int i = 0; i < 1000; ++i)
        controller->onStockRemoved(QStringLiteral("NOSUCH%1").arg(i));
    const QStringList lines = log.messages(QtWarningMsg);
    QVERIFY(lines.size() > 10);
    QVERIFY(lines.size() < 500);
    QVERIFY(lines.last().contains(QStringLiteral("further unknown symbols")));
}

// A subscription goes with the row: the first add subscribes, a repeated add only updates, and the
// removal releases. Exact signal counts are compared because an extra release and subscription
// would cancel out in held().
void TestAugurController::subscriptionsOncePerListing()
{
    SubscriptionCounter subscriptions(controller.get());
    const QString symbol = market->listing(1).symbol;
    const QString other = market->listing(2).symbol;
    controller->onStockRemoved(other); // never added: nothing to release
    QCOMPARE(subscriptions.signalCount, 0);
    controller->onStockAdded(symbol, 1, 1, 0, 0, 5, {}, {});
    controller->onStockAdded(symbol, 2, 2, 0, 0, 5, {}, {}); // updates the row
    QCOMPARE(subscriptions.signalCount, 1);
    QCOMPARE(controller->getModel()->rowCount(), 1);
    controller->onStockRemoved(symbol);
    QCOMPARE(subscriptions.signalCount, 2);
    QCOMPARE(subscriptions.held(), 0);
    // A second release would take the listing's count to -1.
    controller->onStockRemoved(symbol);
    QCOMPARE(subscriptions.signalCount, 2);
    QCOMPARE(controller->getModel()->rowCount(), 0);
}

void TestAugurController::failureWhileClosedKeepsRows()
{
    SubscriptionCounter subscriptions(controller.get());
    QSignalSpy accepted(server.get(), &PredictionLevelsServer::clientAccepted);
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QTRY_COMPARE(controller->getModel()->rowCount(), 20);

    // Set before the connection breaks, so that the failure finds the market closed.
    marketStatus = MarketData::Closed;
    server->disconnectClients();
    QTRY_VERIFY(!controller->currentProvider());
    // Six times the first pause of 50 ms, long enough for a wrongly planned reconnection to show
    // up as a second accepted client.
    QTest::qWait(300);
    QCOMPARE(controller->getModel()->rowCount(), 20);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(!controller->isReconnectPending());
    // Rows that stay keep their subscriptions, so live prices can still reach them.
    QCOMPARE(subscriptions.held(), 20);
}

void TestAugurController::failureWhileOpenReconnects()
{
    SubscriptionCounter subscriptions(controller.get());
    QSignalSpy accepted(server.get(), &PredictionLevelsServer::clientAccepted);
    QSignalSpy removed(controller->getModel(), &QAbstractItemModel::rowsRemoved);
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QTRY_COMPARE(controller->getModel()->rowCount(), 20);

    // Trading before the regular session counts as open when the controller decides whether to
    // reconnect.
    marketStatus = MarketData::PreMarket;
    server->disconnectClients();
    // One signal for twenty rows: the model is emptied in a single step, not row by row.
    QTRY_COMPARE(removed.count(), 1);
    // Every subscription of the lost connection was released once.
    QCOMPARE(subscriptions.releases, 20);
    QTRY_COMPARE(accepted.count(), 2);
    QTRY_COMPARE(controller->getModel()->rowCount(), 20);
    QCOMPARE(subscriptions.held(), 20);
    QVERIFY(subscriptions.allAtMostOne());
    QCOMPARE(controller->host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(controller->port(), int(server->port()));
    // The new connection has to authenticate again; nothing carries over from the old one.
    QCOMPARE(server->receivedLines().filter(QStringLiteral("authenticate")).size(), 2);
}

// The server keeps the connection but sends nothing, so no disconnection is ever reported. Only
// the controller's own check, every 300 ms here, can notice, and a second accepted client shows
// that it replaced the connection.
void TestAugurController::quietServerIsReplaced()
{
    server->setFaults(PredictionLevelsServer::Silence);
    controller->setConnectionCheckInterval(300);
    QSignalSpy accepted(server.get(), &PredictionLevelsServer::clientAccepted);
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QTRY_VERIFY_WITH_TIMEOUT(accepted.count() >= 2, 10000);
}

void TestAugurController::reconnectionBacksOff()
{
    server->setFaults(PredictionLevelsServer::Refuse);
    QSignalSpy rejected(server.get(), &PredictionLevelsServer::clientRejected);
    // Taken before the first attempt, as the baseline for the comparison further down.
    const int threadsBefore = threadCount();
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QCOMPARE(controller->nextReconnectDelay(), 50);
    QTRY_COMPARE(rejected.count(), 1);
    // Waited for, not compared at once: the server notes the rejection before the controller has
    // heard of the failure and doubled the pause.
    QTRY_COMPARE(controller->nextReconnectDelay(), 100);
    QTRY_COMPARE(rejected.count(), 2);
    QTRY_COMPARE(controller->nextReconnectDelay(), 200);
    // Six attempts have pauses of 50, 100, 200, 400 and 400 ms between them, 1150 ms in all, so
    // the cap is also seen to hold.
    QTRY_COMPARE_WITH_TIMEOUT(rejected.count(), 6, 10000);
    QTRY_COMPARE(controller->nextReconnectDelay(), 400); // the cap

    // Abandoned attempts leave no threads behind.
    QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore + 2, 10000);

    // An accepted connection starts the pauses over.
    server->setFaults(PredictionLevelsServer::NoFault);
    QTRY_VERIFY_WITH_TIMEOUT(controller->getModel()->rowCount() == 20, 10000);
    QCOMPARE(controller->nextReconnectDelay(), 50);

    // Refused connections (nobody listening) back off the same way.
    marketStatus = MarketData::AfterHours;
    // start() is called on a connected controller, without stop() before it, and the new address
    // takes over.
    controller->start(QStringLiteral("127.0.0.1:%1").arg(closedPort()));
    // Starting from 50, three failures lead through 100 and 200 to 400.
    QTRY_VERIFY_WITH_TIMEOUT(controller->nextReconnectDelay() == 400, 10000);
}

void TestAugurController::staleDisconnectIsIgnored()
{
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QTRY_COMPARE(controller->getModel()->rowCount(), 20);
    AugurDataProvider *first = controller->currentProvider();
    QVERIFY(first);

    QSemaphore entered;
    QSemaphore release;
    // The controller drops its provider at the first report, and the provider is deleted in its
    // own thread. Blocking that thread keeps "first" valid for the second report.
    blockThreadOf(first, &entered, &release);
    // Until the lambda is known to run, the thread could still get to the deletion first.
    QVERIFY(entered.tryAcquire(1, 10000));
    // Two reports of the same failure: only the first one counts.
    emit first->disconnected();
    // Checked without waiting: emitted from this thread, the signal has been handled by the time
    // emit returns.
    QVERIFY(!controller->currentProvider());
    QCOMPARE(controller->getModel()->rowCount(), 0);
    QVERIFY(controller->isReconnectPending());
    // Read after the first report has already raised it, so that a second increase would show.
    const int delay = controller->nextReconnectDelay();
    // Puts a row in by hand between the two reports; if the second one were acted on, the model
    // would be emptied again.
    controller->onStockAdded(market->listing(0).symbol, 1, 1, 0, 0, 5, {}, {});
    emit first->disconnected();
    QCOMPARE(controller->getModel()->rowCount(), 1);
    QCOMPARE(controller->nextReconnectDelay(), delay);
    // Lets the blocked thread go on, so that the old provider can be deleted, before the
    // semaphores go out of scope.
    release.release();
    QTRY_VERIFY(controller->currentProvider());
}

void TestAugurController::staleRecordsAreIgnored()
{
    QSignalSpy streaming(server.get(), &PredictionLevelsServer::streamingStarted);
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QVERIFY(streaming.wait(10000));
    // The ladders are on their way; let the connection decode them while this
    // thread does not deliver them yet, then end the connection.
    QThread::msleep(500);
    // Decoded records may already be queued for this thread. They belong to a connection that has
    // now ended and must be dropped on arrival.
    controller->stop();
    // Runs the event loop, so that whatever is still queued is delivered and could make a row.
    QTest::qWait(300);
    QCOMPARE(controller->getModel()->rowCount(), 0);
}

void TestAugurController::stopEndsTheConnection()
{
    controller->start(QStringLiteral("127.0.0.1:%1").arg(server->port()));
    QTRY_COMPARE(controller->getModel()->rowCount(), 20);
    AugurDataProvider *provider = controller->currentProvider();
    std::atomic_bool providerGone{false};
    std::atomic_bool parserGone{false};
    // Fetched while the provider still exists. QPointer turns null when the thread object itself
    // is deleted, so the wait below proves that the threads are gone and not merely idle.
    QPointer<QThread> providerThread = provider->thread();
    QPointer<QThread> parserThread = provider->parser()->thread();
    connect(provider, &QObject::destroyed, this, [&] { providerGone = true; }, Qt::DirectConnection);
    connect(provider->parser(), &QObject::destroyed, this, [&] { parserGone = true; }, Qt::DirectConnection);
    QSignalSpy stopped(server.get(), &PredictionLevelsServer::streamingStopped);

    controller->stop();
    QVERIFY(!controller->currentProvider());
    QTRY_VERIFY(providerGone && parserGone);
    QTRY_VERIFY(providerThread.isNull() && parserThread.isNull());
    QTRY_COMPARE(stopped.count(), 1);
    // Stopping keeps the rows and opens nothing new.
    QCOMPARE(controller->getModel()->rowCount(), 20);
    // Longer than the first pause of 50 ms. The market is open here, so only the call to stop()
    // keeps the controller from reconnecting.
    QTest::qWait(200);
    QVERIFY(!controller->currentProvider());
    QVERIFY(!controller->isReconnectPending());
}

// No display is needed: the main thread's event loop delivers the records and signals to
// controller and model.
QTEST_GUILESS_MAIN(TestAugurController)
#include "tst_augurcontroller.moc"
