#include <QtTest>

#include <augurcontroller.h>
#include <eventsdatabase.h>
#include <eventsitem.h>
#include <eventsmodel.h>
#include <level2dataprovider.h>
#include <level2datastore.h>
#include <leveltwoserver.h>
#include <leveltwowire.h>
#include <newsdatastore.h>
#include <fieldinfo.h>
#include <leveloneserver.h>
#include <listingdatastore.h>
#include <livedataprovider.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <memory>

#include "connectionfixture.h"
#include "logcapture.h"
#include "peerservers.h"
#include "../common/marketclock.h"
#include "../core/serialmessagehandler.h"

using F = SimpleListingFieldEnum;

namespace {

const QString kUser = QStringLiteral("trader@example.com");
// An upper bound in milliseconds. The waits that use it return as soon as their condition holds,
// so raising it slows failing runs and not passing ones.
constexpr int kLong = 30000; // generous: the machine may be busy

using MarketClock::shiftedClock;
using MarketClock::standAt;

// 10:00 on this day is the default clock of the tests: a plain trading day, neither a weekend nor
// in the holiday list.
const QDate kWednesday(2024, 6, 12);
const QDate kSaturday(2024, 6, 15);
const QDate kJuneteenth(2024, 6, 19); // a Wednesday the exchange is closed

using ConnectionFixture::parse;
using ConnectionFixture::Request;

// Builds the proxy's answer, for one date {"holidays":["2024-06-19"]}. An empty list still gives a
// well-formed answer with an empty array, which is a different case from a failed request: the
// provider then has an answer that names no holiday.
QuoteProxyServer::Reply holidaysBody(const QList<QDate> &dates)
{
    QJsonArray array;
    for (const QDate &date : dates)
        array.append(date.toString(QStringLiteral("yyyy-MM-dd")));
    QuoteProxyServer::Reply reply;
    reply.body = QJsonDocument(QJsonObject{{QStringLiteral("holidays"), array}}).toJson(QJsonDocument::Compact);
    return reply;
}

// The first match wins. A missing key gives a null string, which compares unequal to the method
// names the tests look for, so such a request is simply not counted.
QString valueOf(const QuoteProxyServer::QueryItems &items, const QString &key)
{
    for (const auto &item : items) {
        if (item.first == key)
            return item.second;
    }
    return QString();
}

} // namespace

// The servers and the market they serve come from the private base and are shared by the tests;
// the provider and the holiday controls belong to one test. Because the servers' request logs keep
// growing over the run, the tests read them through the marks below and not from the beginning.
class TestMarketDataProvider : public QObject, private PeerServers
{
    Q_OBJECT

    std::unique_ptr<MarketDataProvider> provider;
    int firstLine = 0;
    int firstLevelTwoLine = 0;

    // Holidays answers the test controls: held back until released, failing
    // a number of times first.
    std::atomic<bool> holdHolidays{false};
    std::atomic<int> holidayFailures{0};
    std::atomic<int> holidayCalls{0};
    // Copied when the handler is installed. A change after makeProvider() no longer reaches the
    // answers.
    QList<QDate> holidayDates;

    QStringList levelOneLines() const { return levelOne->requestLines().mid(firstLine); }
    QStringList levelTwoLines() const { return levelTwo->requestLines().mid(firstLevelTwoLine); }

    // How often the Level II server heard this command (for one symbol).
    int levelTwoCount(const QString &command, const QString &symbol = QString(), int from = 0) const
    {
        int count = 0;
        // The offset counts from this test's first line. Callers keep levelTwoLines().size()
        // before they act and pass it here, so requests from before the action, such as the first
        // authentication, stay out of the count.
        for (const QString &line : levelTwoLines().mid(from)) {
            const Request request = parse(line);
            if (request.command == command
                && (symbol.isEmpty() || request.pairs.value(QStringLiteral("symbol")) == symbol))
                ++count;
        }
        return count;
    }

    // The provider counts subscriptions by listing id while the Level II server names its books by
    // symbol; this joins the two.
    QString symbolOf(int listingId) const { return market->listing(market->indexOfId(listingId)).symbol; }

    // Counts from the start of the test, since init() clears the proxy's list of received
    // requests.
    int proxyRequests(const QString &method) const
    {
        int count = 0;
        for (const auto &request : proxy.receivedRequests())
            count += valueOf(request.queryItems, QStringLiteral("method")) == method ? 1 : 0;
        return count;
    }

    void useHolidayHandler()
    {
        // A copy for the lambda to capture, so that the handler's thread does not read a member
        // the test may be changing.
        const QList<QDate> dates = holidayDates;
        proxy.setProxyMethod(QStringLiteral("getHolidays"), [this, dates](const QuoteProxyServer::QueryItems &) {
            // Counted before the hold, so a test can see that the request has arrived while its
            // answer is still out.
            ++holidayCalls;
            QElapsedTimer held;
            held.start();
            // The limit of 60 seconds ends the loop even if a test never releases the hold.
            while (holdHolidays.load() && held.elapsed() < 60000)
                QThread::msleep(5);
            // Each failed answer uses up one failure. With holidayFailures at 2, the first two
            // requests get status 500 and the third gets the dates.
            if (holidayFailures.load() > 0) {
                --holidayFailures;
                QuoteProxyServer::Reply failed;
                failed.status = 500;
                failed.body = "{}";
                return failed;
            }
            return holidaysBody(dates);
        });
    }

    // The handler must be in place before the constructor runs, as the provider asks for the
    // holidays without being told to. Spies attached right after this call still catch the
    // start-up signals, because those depend on answers that arrive once the event loop runs.
    // Settings, clock and server switches have to be set before the call.
    MarketDataProvider *makeProvider()
    {
        useHolidayHandler();
        provider = std::make_unique<MarketDataProvider>(kUser);
        return provider.get();
    }

    // QSignalSpy::wait() waits for a new emission and would time out if the signal had already
    // come, so the recorded ones are looked at first.
    static bool waitForFinished(QSignalSpy &spy)
    {
        return !spy.isEmpty() || spy.wait(kLong);
    }

    // Searches from the end of the market for listings with a count of zero. The skip count goes
    // down just for such listings, as the && stops earlier for the others: with skip 1 the first
    // free listing lowers it to 0 and the second is returned. Gives -1 when there are too few. The
    // answer holds for the moment of the call, so tests that need a stable choice first wait until
    // the five prediction-level listings are subscribed.
    int unsubscribedListing(int skip = 0) const
    {
        for (int i = market->listingCount() - 1; i >= 0; --i) {
            const int id = market->listing(i).id;
            if (provider->subscriptionCount(ListingId(id)) == 0 && skip-- == 0)
                return id;
        }
        return -1;
    }

private slots:
    // If a check in here fails, QtTest runs none of the test functions, so the later tests can
    // take the servers and the configuration for granted.
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        F::fillFields();
        standAt(kWednesday, QTime(10, 0));

        // 40 listings in the market, 5 of them with prediction levels. The record counts and the
        // subscription counts expected in the tests follow from these two numbers.
        QVERIFY(startServers(this, 40, 5));
        QVERIFY(serve());
        // Makes sure that the provider will read the local server's address from the configuration
        // before a test lets it connect.
        QCOMPARE(ServerConfiguration::instance()->getLevel1ServerAddress(),
                 QStringLiteral("127.0.0.1:%1").arg(levelOne->port()));
        // The market stays still: every live frame a test sees is one it sent.
    }

    // Undoes whatever the test before may have left, including one that failed halfway: clock,
    // log, proxy fault, holiday controls and the switches of both servers. The marks are taken
    // here, after cleanup() has seen the old connections go, so that no late request of the
    // previous provider lands behind them.
    void init()
    {
        standAt(kWednesday, QTime(10, 0));
        LogCapture::clear();
        proxy.clearReceivedRequests();
        proxy.setFault(QuoteProxyServer::Fault::None);
        holdHolidays = false;
        holidayFailures = 0;
        holidayCalls = 0;
        holidayDates = SyntheticMarket::holidays(2024);
        levelOne->setRejectAuthentication(false);
        // -1 turns the stall off; a number of records makes the server pause after that many.
        levelOne->setStallAfterInitialRecords(-1);
        firstLine = levelOne->requestLines().size();
        levelTwo->setRejectAuthentication(false);
        firstLevelTwoLine = levelTwo->requestLines().size();
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.remove(QStringLiteral("disableServers"));
        // Both the remembered date and the file must go. Otherwise the provider would take the
        // previous day from disk and ask the server for today alone, and the tests that count 2 *
        // 40 + 1 records would not hold.
        settings.remove(QStringLiteral("previousDayDate"));
        QFile::remove(Utilities::getPrevDayDataFilePath());
    }

    // QtTest also calls this after a failed test, so it cannot rely on the state the test meant to
    // end in.
    void cleanup()
    {
        // Released first, since a test that stopped early may have left the handler in its loop.
        holdHolidays = false;
        provider.reset();
        // The servers are shared, so the next test starts after they have seen the connections
        // close. A connection still open would show up in its connection counts.
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount(), 0, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(levelTwo->connectionCount(), 0, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(augur->connectionCount(), 0, kLong);
    }

    void cleanupTestCase()
    {
        TimeZone::setClock(nullptr);
    }

    // --- Start-up --------------------------------------------------------

    void startUpReachesEveryStore()
    {
        // The two symbols are put into one answer each, so that the store's sets show which answer
        // went where. The first is missing from the 72-hour answer on purpose.
        const QString earningsIn24 = market->listing(1).symbol;
        const QString earningsIn72 = market->listing(2).symbol;
        proxy.setSymbolsWithEarnings(24, {earningsIn24});
        proxy.setSymbolsWithEarnings(72, {earningsIn72});
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy sizes(p, &MarketDataProvider::initialDataSize);
        QVERIFY(waitForFinished(finished));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QVERIFY(p->isStarted());
        QVERIFY(p->allServersAvailable());
        QVERIFY(p->holidayDataAvailable());
        QCOMPARE(sizes.count(), 1);
        // 40 records for the previous day, 40 for today and one marker between the days: 81.
        QCOMPARE(sizes.first().first().toInt(), 2 * market->listingCount() + 1);

        // Both days of every listing, from the initial data.
        ListingDatastore *store = p->listingDatastore();
        for (int i = 0; i < market->listingCount(); ++i) {
            const ListingId id(market->listing(i).id);
            QCOMPARE(store->getValue(id, F::eSymbol, ListingDatastore::Today).toString(), market->listing(i).symbol);
            QCOMPARE(store->getValue(id, F::eSymbol, ListingDatastore::PreviousDay).toString(),
                     market->listing(i).symbol);
        }

        // The Level I server heard the signed-in user and was asked for both days.
        const Request auth = parse(levelOneLines().value(0));
        QCOMPARE(auth.command, QStringLiteral("authenticate"));
        QCOMPARE(auth.pairs.value(QStringLiteral("user")), kUser);
        const Request initial = parse(levelOneLines().value(1));
        QCOMPARE(initial.command, QStringLiteral("initial_data"));
        QCOMPARE(initial.pairs.value(QStringLiteral("previous_day")), QStringLiteral("true"));

        // Holidays once, earnings for both windows into the store.
        QCOMPARE(proxyRequests(QStringLiteral("getHolidays")), 1);
        // One request per window, 24 and 72 hours. They may go out after start-up has finished,
        // hence the wait.
        QTRY_COMPARE_WITH_TIMEOUT(proxyRequests(QStringLiteral("getSymbolsWithEarnings")), 2, kLong);
        // Each window's answer reaches its set; a symbol of the narrower
        // window is in the wider one too.
        QTRY_VERIFY_WITH_TIMEOUT(store->hasEarnings(ListingDatastore::Within72Hours, earningsIn72), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(store->hasEarnings(ListingDatastore::Within24Hours, earningsIn24), kLong);
        // Both answers are in by now, so these two checks need no wait, and the missing entry in
        // the 24-hour set cannot just be an answer that is late.
        QVERIFY(store->hasEarnings(ListingDatastore::Within72Hours, earningsIn24));
        QVERIFY(!store->hasEarnings(ListingDatastore::Within24Hours, earningsIn72));
        QCOMPARE(p->holidays(), holidayDates);

        QVERIFY(p->newsDatastore() != nullptr);
        // The prediction levels start with the start-up and subscribe their listings.
        QTRY_VERIFY_WITH_TIMEOUT(augur->streamingClients() == 1, kLong);
        // Nobody else has subscribed in this test, so the five are exactly the listings of the
        // prediction levels.
        QTRY_COMPARE_WITH_TIMEOUT(p->subscribedListings().size(), 5, kLong);

        // Starting again changes nothing.
        p->start(false, false);
        // A second start that did open a connection or ask again would need a moment to show, so
        // the counts are read after a short wait.
        QTest::qWait(200);
        QCOMPARE(levelOne->connectionCount(), 1);
        QCOMPARE(proxyRequests(QStringLiteral("getHolidays")), 1);
        QCOMPARE(finished.count(), 1);
    }

    void progressAndCompletionWaitForDataAndHolidays()
    {
        // 40 previous-day records, the day marker and 40 of today.
        const int announced = 2 * market->listingCount() + 1;
        // Stops right behind the day marker, so that the progress stands still at a value that can
        // be predicted.
        levelOne->setStallAfterInitialRecords(41);
        holdHolidays = true;
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy progress(p, &MarketDataProvider::initialProgressChanged);

        // 41 of 81 records is 50.6 percent, and the conversion to int cuts it to 50.
        const int expected = int(100.0f * (41.0f / float(announced)));
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().first().toInt() == expected, kLong);
        QVERIFY(finished.isEmpty());
        QVERIFY(!p->allServersAvailable());

        // The Level I data completes, the holidays are still out.
        levelOne->setStallAfterInitialRecords(-1);
        QTRY_VERIFY_WITH_TIMEOUT(p->allServersAvailable(), kLong);
        // Gives a start-up that finishes too early the time to show itself before its absence is
        // checked.
        QTest::qWait(500);
        QVERIFY(finished.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(progress.last().first().toInt(), 100, kLong);

        // Neither news polling nor the prediction levels start before.
        QCOMPARE(proxyRequests(QStringLiteral("getNewsCache")), 0);
        QCOMPARE(augur->connectionCount(), 0);

        holdHolidays = false;
        QVERIFY(waitForFinished(finished));
        QCOMPARE(finished.first().first().toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(proxyRequests(QStringLiteral("getNewsCache")), 1, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(augur->connectionCount(), 1, kLong);

        int previous = 0;
        // Progress may repeat a value but not fall back, and it stays within 100.
        for (const QList<QVariant> &step : qAsConst(progress)) {
            const int value = step.first().toInt();
            QVERIFY2(value >= previous && value <= 100, qPrintable(QString::number(value)));
            previous = value;
        }
        // Reporting ends with the start-up.
        const int reported = progress.count();
        // Three intervals, so that a reporting timer still running would get more than one chance
        // to add a signal.
        QTest::qWait(3 * MarketDataProvider::PROGRESS_INTERVAL_MS);
        QCOMPARE(progress.count(), reported);
        QCOMPARE(finished.count(), 1);
    }

    // With n failures the provider sends n + 1 requests, but at most 3, and has the holidays if n
    // is below 3. In the row with 3 failures a fourth request would succeed, so it shows that the
    // provider really gives up; in the row with 10 it would fail as well.
    void holidaysAreAskedUpToThreeTimes_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("available");
        QTest::newRow("first answer") << 0 << 1 << true;
        QTest::newRow("second answer") << 1 << 2 << true;
        QTest::newRow("third answer") << 2 << 3 << true;
        QTest::newRow("never") << 3 << 3 << false;
        QTest::newRow("never, server keeps failing") << 10 << 3 << false;
    }

    // Missing holidays do not stop the start-up: it reports success in every row, and what differs
    // is whether the exchange holiday is known.
    void holidaysAreAskedUpToThreeTimes()
    {
        QFETCH(int, failures);
        QFETCH(int, requests);
        QFETCH(bool, available);
        holidayFailures = failures;
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(p->holidayDataAvailable(), available);
        // Waits for a request beyond the expected number before counting.
        QTest::qWait(500);
        QCOMPARE(holidayCalls.load(), requests);
        QCOMPARE(p->holidays().isEmpty(), !available);
        // Weekends stay closed without holidays; the holiday itself is only
        // known from an answer.
        QVERIFY(p->isMarketClosed(kSaturday));
        QCOMPARE(p->isMarketClosed(kJuneteenth), available);
        QVERIFY(!p->isMarketClosed(kWednesday));
        // Without an argument the question is about today, which the clock puts on the Wednesday.
        QVERIFY(!p->isMarketClosed());
    }

    // The closed state comes from two sources, the weekday and the holiday answer. The Saturday is
    // closed with and without dates in the answer, while the holiday is an open day if the answer
    // does not name it.
    void marketClosedToday_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("withHolidays");
        QTest::addColumn<bool>("closed");
        QTest::newRow("wednesday") << kWednesday << true << false;
        QTest::newRow("saturday") << kSaturday << true << true;
        QTest::newRow("saturday, no holidays in the answer") << kSaturday << false << true;
        QTest::newRow("holiday") << kJuneteenth << true << true;
        QTest::newRow("holiday unknown to the answer") << kJuneteenth << false << false;
    }

    void marketClosedToday()
    {
        QFETCH(QDate, today);
        QFETCH(bool, withHolidays);
        QFETCH(bool, closed);
        standAt(today, QTime(10, 0));
        // Has to happen before makeProvider(), which copies the list into the handler.
        if (!withHolidays)
            holidayDates.clear();
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QCOMPARE(p->isMarketClosed(), closed);
    }

    // The setting is a list of instance numbers separated by commas. Numbers are reported as
    // skipped in the order they stand, whether or not such an instance exists; empty parts and
    // words are dropped without a report. The provider stays connected unless 0 is among them, as
    // in "2,0".
    void disabledServers_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("instance 0") << QStringLiteral("0") << false << QStringList{QStringLiteral("0")};
        QTest::newRow("another instance") << QStringLiteral("3") << true << QStringList{QStringLiteral("3")};
        QTest::newRow("several") << QStringLiteral("2,0") << false
                                 << QStringList{QStringLiteral("2"), QStringLiteral("0")};
        QTest::newRow("only commas and words") << QStringLiteral(",,x,") << true << QStringList();
        QTest::newRow("empty") << QString() << true << QStringList();
    }

    void disabledServers()
    {
        QFETCH(QString, setting);
        QFETCH(bool, connects);
        QFETCH(QStringList, skipped);
        {
            // The inner scope ends the Settings object before the provider is built and reads the
            // value.
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.setValue(QStringLiteral("disableServers"), setting);
        }
        // With the holidays held back the start-up cannot finish, which leaves time to look at the
        // state of the servers on its own.
        holdHolidays = true;
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy progress(p, &MarketDataProvider::initialProgressChanged);

        QStringList logged;
        // The list of skipped servers is complete right after construction, so it is read from the
        // log without a wait.
        for (const QString &line : LogCapture::texts(QtDebugMsg)) {
            if (line.startsWith(QLatin1String("MarketDataProvider: skipping server ")))
                logged << line.mid(QStringLiteral("MarketDataProvider: skipping server ").size());
        }
        QCOMPARE(logged, skipped);
        QCOMPARE(p->levelOneInstances().isEmpty(), !connects);

        if (connects) {
            QTRY_VERIFY_WITH_TIMEOUT(p->allServersAvailable(), kLong);
            QCOMPARE(levelOne->connectionCount(), 1);
        } else {
            // With no instance to wait for, the servers count as available at once. The start-up
            // still waits for the holidays.
            QVERIFY(p->allServersAvailable());
            QTest::qWait(500);
            QCOMPARE(levelOne->connectionCount(), 0);
        }
        QVERIFY(finished.isEmpty());
        holdHolidays = false;
        QVERIFY(waitForFinished(finished));
        QCOMPARE(finished.first().first().toBool(), true);
        if (!connects)
            QVERIFY(progress.isEmpty());
    }

    // Two runs in one test: the first has to ask the server for the previous day and leaves the
    // file behind, the second must read it from there. init() has removed the file, so the first
    // run cannot find an older one.
    void previousDayComesFromTheFileOnTheNextRun()
    {
        {
            MarketDataProvider *p = makeProvider();
            QSignalSpy finished(p, &MarketDataProvider::startingFinished);
            QVERIFY(waitForFinished(finished));
            QCOMPARE(parse(levelOneLines().value(1)).pairs.value(QStringLiteral("previous_day")),
                     QStringLiteral("true"));
            // Destruction waits for the file to be written.
            provider.reset();
            // The old connection must be gone before the log mark moves, or its last lines could
            // count as requests of the second run.
            QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount(), 0, kLong);
        }
        QVERIFY(QFileInfo(Utilities::getPrevDayDataFilePath()).size() > 0);

        // Moves the mark so that index 1 is again the request for initial data, this time of the
        // second provider.
        firstLine = levelOne->requestLines().size();
        MarketDataProvider *p = makeProvider();
        // Read at construction, before any server answered.
        const ListingId id(market->listing(3).id);
        // Checked before the event loop runs again, so the value can only have come from the file.
        QCOMPARE(p->listingDatastore()->getValue(id, F::eSymbol, ListingDatastore::PreviousDay).toString(),
                 market->listing(3).symbol);
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QCOMPARE(parse(levelOneLines().value(1)).pairs.value(QStringLiteral("previous_day")),
                 QStringLiteral("false"));
    }

    // --- Routing ---------------------------------------------------------

    void routingSwitchesAfterTheInitialData()
    {
        MarketDataProvider *p = makeProvider();
        ListingDatastore *store = p->listingDatastore();
        // Counts the data handed to real-time processing. Records of the initial data must not
        // pass through here.
        QSignalSpy live(store, &ListingDatastore::sendDataToProcessing);
        QSignalSpy received(p, &MarketDataProvider::initialDataReceived);
        // Starts at -1 so that a handler that was never called cannot look like a count of zero.
        int liveAtFinish = -1;
        bool everyListingAtFinish = false;
        // Takes its readings at the moment of the signal, as live data may arrive later. It is
        // connected before the spy below, and Qt calls receivers in the order they were connected,
        // so the readings are there when the spy has its entry.
        connect(p, &MarketDataProvider::startingFinished, this, [&](bool) {
            liveAtFinish = live.count();
            everyListingAtFinish = true;
            for (int i = 0; i < market->listingCount(); ++i) {
                const ListingId id(market->listing(i).id);
                everyListingAtFinish = everyListingAtFinish
                    && store->getValue(id, F::eSymbol, ListingDatastore::Today).toString() == market->listing(i).symbol;
            }
        });
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QCOMPARE(received.count(), 1);
        // Every record of the initial data, the last one included, went the
        // initial way; nothing went live before the switch.
        QCOMPARE(liveAtFinish, 0);
        QVERIFY(everyListingAtFinish);

        // Afterwards the stream goes live, through the real-time processor.
        const int id = market->listing(5).id;
        // The first frame after the switch. It must reach the live path and then today's value in
        // the store.
        sendTrade(id, 1234.5f, 77);
        QTRY_VERIFY_WITH_TIMEOUT(live.count() > 0, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(store->getValue(ListingId(id), F::eLast, ListingDatastore::Today).toFloat(), 1234.5f,
                                  kLong);
    }

    // --- Subscriptions ---------------------------------------------------

    void subscriptionsAreCounted()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        // Until the prediction levels have subscribed, their listings still have a count of zero
        // and unsubscribedListing() could pick one of them.
        QTRY_COMPARE_WITH_TIMEOUT(p->subscribedListings().size(), 5, kLong);
        QSignalSpy trades(p, &MarketDataProvider::tradeOccurred);

        const int watched = unsubscribedListing(0);
        const int fence = unsubscribedListing(1);
        QVERIFY(watched > 0 && fence > 0);
        // The second listing stays subscribed for the whole test. It is what makes a missing trade
        // provable without waiting for a fixed time.
        p->subscribeSymbol(ListingId(fence));

        // Counted by listing, because trades of the fence land in the same spy.
        auto tradesOf = [&trades](int id) {
            int n = 0;
            for (const auto &trade : trades)
                n += trade.first().value<ListingId>().toInt() == id ? 1 : 0;
            return n;
        };
        // Sends a trade of the watched listing and then one of the fence; once
        // the fence's arrives, the watched one has been decided.
        auto probe = [&](float price) {
            // Both trades go over the same connection and are handled in order. When the fence's
            // count has grown, the watched trade was either signalled before it or dropped for
            // good.
            const int before = tradesOf(fence);
            sendTrade(watched, price, 100);
            sendTrade(fence, price, 100);
            return QTest::qWaitFor([&] { return tradesOf(fence) > before; }, kLong);
        };

        // Without a subscription the trade must give no signal, and the listing has no events
        // processor yet.
        QVERIFY(probe(10.0f));
        QCOMPARE(tradesOf(watched), 0);
        EventsDatabase *events = p->eventsDatabase();
        QVERIFY(!events->hasProcessor(ListingId(watched)));
        const QString symbol = symbolOf(watched);

        // Unsubscribing a listing that has no count changes nothing.
        p->subscribeSymbol(ListingId(watched), true);
        // The count stays at 0 and does not go negative; a count of -1 would swallow the next real
        // subscription.
        QCOMPARE(p->subscriptionCount(ListingId(watched)), 0);
        // A null listing counts nothing.
        p->subscribeSymbol(ListingId());
        QCOMPARE(p->subscriptionCount(ListingId()), 0);

        p->subscribeSymbol(ListingId(watched));
        p->subscribeSymbol(ListingId(watched));
        // Two subscriptions from here on, so the first unsubscription further down must change
        // nothing but the count.
        QCOMPARE(p->subscriptionCount(ListingId(watched)), 2);
        QVERIFY(events->hasProcessor(ListingId(watched)));
        QTRY_VERIFY_WITH_TIMEOUT(levelTwo->subscriptions().contains(symbol), kLong);
        QVERIFY(probe(11.0f));
        QCOMPARE(tradesOf(watched), 1);
        // The last entry is the fence's trade, so the watched one stands just before it. The
        // arguments are listing, price, size and time.
        const QList<QVariant> trade = trades.at(trades.count() - 2);
        QCOMPARE(trade.at(1).toFloat(), 11.0f);
        QCOMPARE(trade.at(2).toInt(), 100);

        p->subscribeSymbol(ListingId(watched), true);
        QCOMPARE(p->subscriptionCount(ListingId(watched)), 1);
        QVERIFY(probe(12.0f));
        QCOMPARE(tradesOf(watched), 2);
        QVERIFY(events->hasProcessor(ListingId(watched)));
        // Waits until the book exists. Without this the null check after the last unsubscription
        // would also pass if the book had never arrived.
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Datastore()->getLevel2Map(ListingId(watched)) != nullptr, kLong);

        p->subscribeSymbol(ListingId(watched), true);
        // The count has reached 0: trades stop, and the events processor and the book are dropped.
        QCOMPARE(p->subscriptionCount(ListingId(watched)), 0);
        QVERIFY(!p->subscribedListings().contains(ListingId(watched)));
        QVERIFY(probe(13.0f));
        QCOMPARE(tradesOf(watched), 2);
        QVERIFY(!events->hasProcessor(ListingId(watched)));
        QVERIFY(p->level2Datastore()->getLevel2Map(ListingId(watched)) == nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!levelTwo->subscriptions().contains(symbol), kLong);
        // The Level II server heard of it once each way.
        QCOMPARE(levelTwoCount(QStringLiteral("subscribe"), symbol), 1);
        QCOMPARE(levelTwoCount(QStringLiteral("unsubscribe"), symbol), 1);

        // Subscriptions from the prediction levels count like any other.
        const ListingId augurListing = p->subscribedListings().value(0);
        // Compared with the count before and not with a fixed number, as this listing may hold
        // subscriptions already.
        const int count = p->subscriptionCount(augurListing);
        // The signal is emitted by hand, as the controller would do it. Its flag has the same
        // sense as the second argument of subscribeSymbol(): true takes a subscription back.
        emit p->augurController()->stockSubscribe(augurListing, false);
        QCOMPARE(p->subscriptionCount(augurListing), count + 1);
        emit p->augurController()->stockSubscribe(augurListing, true);
        QCOMPARE(p->subscriptionCount(augurListing), count);
    }

    // --- Level II ---------------------------------------------------------

    void levelTwoQuotesReachTheBookAndTheViews()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QSignalSpy quotes(p, &MarketDataProvider::level2DataArrived);
        QSignalSpy reload(p, &MarketDataProvider::updateLevel2);
        const int id = unsubscribedListing();
        const QString symbol = symbolOf(id);
        p->subscribeSymbol(ListingId(id));
        // The snapshot of the book arrives on subscription.
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Datastore()->getLevel2Map(ListingId(id)) != nullptr, kLong);
        // Nothing reaches the views before they are ready.
        QVERIFY(quotes.isEmpty());

        // Switching on emits updateLevel2 once, so that the views can load the books that came in
        // while the signals were held back. Switching off further down must not add another.
        p->setEmitSignals(true);
        QCOMPARE(reload.count(), 1);
        // Sends a new quote after the switch, since the snapshot from the subscription arrived
        // before it and gave the views no signal.
        QVERIFY(levelTwo->publish(symbol, LevelTwoBooks::Action::RefreshBoth));
        // Books of the prediction levels' listings may arrive too.
        auto quotesOf = [&quotes, id] {
            int n = 0;
            for (const auto &quote : quotes)
                n += quote.first().value<ListingId>() == ListingId(id) ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(quotesOf() > 0, kLong);
        p->setEmitSignals(false);
        QCOMPARE(reload.count(), 1);
    }

    void levelTwoLossIsReplacedWithItsSubscriptions()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QTRY_COMPARE_WITH_TIMEOUT(p->subscribedListings().size(), 5, kLong);
        const int first = unsubscribedListing(0);
        const int second = unsubscribedListing(1);
        p->subscribeSymbol(ListingId(first));
        p->subscribeSymbol(ListingId(second));
        // Counted twice on purpose: after the loss the new connection must ask for this listing
        // once and still keep the count of 2.
        p->subscribeSymbol(ListingId(second));
        QStringList symbols;
        for (const ListingId &listing : p->subscribedListings())
            symbols << symbolOf(listing.toInt());
        // Seven symbols, five of the prediction levels and two from here, sorted to match the
        // order of the server's list.
        symbols.sort();
        QTRY_COMPARE_WITH_TIMEOUT(levelTwo->subscriptions(), symbols, kLong);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Datastore()->getLevel2Map(ListingId(first)) != nullptr, kLong);

        // A QPointer turns null when its object is destroyed, so it shows that the lost provider
        // was deleted and not just put aside.
        QPointer<Level2DataProvider> lost = p->level2Connection();
        // Splits the log: what follows was sent by the replacement.
        const int from = levelTwoLines().size();
        levelTwo->closeConnections(true);
        // The lost connection goes for good, with its threads.
        QTRY_VERIFY_WITH_TIMEOUT(lost.isNull(), kLong);
        // Its books were stale from that moment.
        QVERIFY(p->level2Datastore()->getLevel2Map(ListingId(first)) == nullptr);
        // After the loss there is either a new connection or a pending retry, never both and never
        // neither.
        QCOMPARE(p->level2Connection() == nullptr, p->isLevel2RetryPending());

        QTRY_COMPARE_WITH_TIMEOUT(levelTwo->subscriptions(), symbols, kLong);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Datastore()->getLevel2Map(ListingId(first)) != nullptr, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(levelTwo->connectionCount(), 1, kLong);
        // Every counted listing once on the new connection, however often counted.
        for (const QString &symbol : qAsConst(symbols))
            QCOMPARE(levelTwoCount(QStringLiteral("subscribe"), symbol, from), 1);
        QCOMPARE(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 1);
        QCOMPARE(p->subscriptionCount(ListingId(second)), 2);
        // The session was accepted: the next wait starts over.
        QCOMPARE(p->nextLevel2RetryDelay(), 2 * MarketDataProvider::LEVEL2_FIRST_RETRY_MS);
    }

    // Quotes still on their way after the last unsubscription must not
    // rebuild the book: a later snapshot would merge with market makers that
    // have left.
    void levelTwoQuotesAfterTheLastUnsubscriptionAreDropped()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        const int left = unsubscribedListing(0);
        const int kept = unsubscribedListing(1);
        p->subscribeSymbol(ListingId(left));
        p->subscribeSymbol(ListingId(kept));
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Datastore()->getLevel2Map(ListingId(left)) != nullptr, kLong);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Datastore()->getLevel2Map(ListingId(kept)) != nullptr, kLong);
        p->subscribeSymbol(ListingId(left), true);
        // The book goes at once with the last unsubscription, without waiting for the server.
        QVERIFY(p->level2Datastore()->getLevel2Map(ListingId(left)) == nullptr);

        // A quote of the left listing the server had sent before it heard
        // the unsubscription, then one of the kept listing behind it.
        LevelTwoWire::Frames frames;
        // The order of the two frames matters. The kept listing's quote is the fence: once its
        // maker is in the book, the quote before it has been handled.
        LevelTwoWire::appendOneSide(frames, left, 1, 10.5f, 300, "LATE");
        LevelTwoWire::appendOneSide(frames, kept, 1, 20.5f, 400, "MARK");
        // Sent past the server's own subscription list, which may no longer contain the listing
        // that was left.
        levelTwo->sendToAll(frames.bytes);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Datastore()->getLevel2Map(ListingId(kept))
                                     && p->level2Datastore()->getLevel2Map(ListingId(kept))->contains(QStringLiteral("MARK")),
                                 kLong);
        QVERIFY(p->level2Datastore()->getLevel2Map(ListingId(left)) == nullptr);
    }

    // After a session was accepted the wait starts over: a server that
    // refused for a while, then accepted and then dropped the connection is
    // asked again after the first delay, not the grown one.
    void levelTwoBackOffStartsOverAfterAnAcceptedSession()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        // Short delays keep the test quick: the first wait is 100 ms and each refused attempt
        // doubles the next.
        p->setLevel2RetryDelays(100, 3200);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Connection()
                                     && p->level2Connection()->connectionState() == Level2DataProvider::Streaming,
                                 kLong);
        // Set before the connections close, so that the first replacement already meets the
        // refusal.
        levelTwo->setRejectAuthentication(true);
        levelTwo->closeConnections(true);
        // Refused a few times: the wait grows.
        QTRY_VERIFY_WITH_TIMEOUT(p->nextLevel2RetryDelay() >= 800, kLong);
        levelTwo->setRejectAuthentication(false);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Connection()
                                     && p->level2Connection()->connectionState() == Level2DataProvider::Streaming,
                                 kLong);
        // An accepted session leaves the grown delay as it is. The return to the first delay shows
        // when the next loss comes.
        QVERIFY(p->nextLevel2RetryDelay() >= 800);

        levelTwo->closeConnections(true);
        QTRY_VERIFY_WITH_TIMEOUT(p->isLevel2RetryPending(), kLong);
        // The loss after the accepted session waits 100 ms again, and the delay to follow is 200
        // and not 1600 or more.
        QCOMPARE(p->level2RetryInterval(), 100);
        QCOMPARE(p->nextLevel2RetryDelay(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Connection()
                                     && p->level2Connection()->connectionState() == Level2DataProvider::Streaming,
                                 kLong);
    }

    // A loss report of a connection that has been replaced already (its
    // watchdog may report once more) leaves the new one alone.
    void lateLossOfAReplacedConnectionIsIgnored()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        p->setLevel2RetryDelays(50, 50);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Connection()
                                     && p->level2Connection()->connectionState() == Level2DataProvider::Streaming,
                                 kLong);
        // The generation grows with a new connection, and a loss report carries the generation it
        // belongs to. That is how a late report is told from a current one.
        const quint64 replaced = p->level2Generation();
        levelTwo->closeConnections(true);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Generation() > replaced && p->level2Connection()
                                     && p->level2Connection()->connectionState() == Level2DataProvider::Streaming,
                                 kLong);
        QPointer<Level2DataProvider> current = p->level2Connection();
        const int from = levelTwoLines().size();

        p->reportLevel2Loss(replaced);
        // Six times the retry delay of 50 ms, so a replacement started by mistake would be visible
        // in the checks below.
        QTest::qWait(300);
        QCOMPARE(p->level2Connection(), current.data());
        QVERIFY(!p->isLevel2RetryPending());
        QCOMPARE(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 0);
        QCOMPARE(levelTwo->connectionCount(), 1);

        // The current generation's report is acted on.
        p->reportLevel2Loss(p->level2Generation());
        // The report takes effect within the call: the connection is given up and the retry is
        // already waiting, so nothing has to be waited for.
        QVERIFY(p->level2Connection() == nullptr);
        QVERIFY(p->isLevel2RetryPending());
    }

    // Uses the provider's own delays. Attempts come about 1 s and 3 s after the loss and the next
    // would be due at 7 s; the range of 1 to 3 leaves room for a slow machine.
    void levelTwoReplacementBacksOffAgainstARefusingServer()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Connection()
                                     && p->level2Connection()->connectionState() == Level2DataProvider::Streaming,
                                 kLong);
        levelTwo->setRejectAuthentication(true);
        const int from = levelTwoLines().size();
        levelTwo->closeConnections(true);

        // Waits of 1 s, then 2 s, then 4 s: two attempts in five seconds.
        QTest::qWait(5000);
        const int attempts = levelTwoCount(QStringLiteral("authenticate"), QString(), from);
        QVERIFY2(attempts >= 1 && attempts <= 3, qPrintable(QString::number(attempts)));
        // The second wait of 2 s has begun by now, which puts the next at 4 s or more.
        QVERIFY(p->nextLevel2RetryDelay() >= 4 * MarketDataProvider::LEVEL2_FIRST_RETRY_MS);

        // Once the server takes sessions again, the next attempt gets one.
        levelTwo->setRejectAuthentication(false);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Connection()
                                     && p->level2Connection()->connectionState() == Level2DataProvider::Streaming,
                                 kLong);
        // The listings are asked for again on the new session without a call from outside.
        QTRY_COMPARE_WITH_TIMEOUT(levelTwo->subscriptions().size(), p->subscribedListings().size(), kLong);
    }

    // Three ways to be closed: after the evening session, at the weekend and on an exchange
    // holiday. The holiday row depends on the dates having arrived, which the wait for start-up
    // ensures.
    void levelTwoLossWhileClosedIsNotReplaced_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::newRow("night") << kWednesday << QTime(21, 0);
        QTest::newRow("saturday") << kSaturday << QTime(10, 0);
        QTest::newRow("holiday") << kJuneteenth << QTime(10, 0);
    }

    // While the market is closed a loss just leaves the provider without a Level II connection,
    // with no retry pending. The rest of the provider has to keep working in that state.
    void levelTwoLossWhileClosedIsNotReplaced()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        standAt(date, time);
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QTRY_COMPARE_WITH_TIMEOUT(levelTwo->connectionCount(), 1, kLong);
        const int from = levelTwoLines().size();
        levelTwo->closeConnections(true);
        QTRY_VERIFY_WITH_TIMEOUT(p->level2Connection() == nullptr, kLong);
        QVERIFY(!p->isLevel2RetryPending());
        // Longer than the first retry delay of one second, so an attempt made after all would be
        // in the server's log.
        QTest::qWait(1500);
        QCOMPARE(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 0);

        // Subscriptions still reach the Level I decoders and the events store.
        const int id = unsubscribedListing();
        // There is no Level II connection to pass this on to. The count, the events processor and
        // the trades must work all the same.
        p->subscribeSymbol(ListingId(id));
        QVERIFY(p->eventsDatabase()->hasProcessor(ListingId(id)));
        QSignalSpy trades(p, &MarketDataProvider::tradeOccurred);
        sendTrade(id, 42.5f, 10);
        QTRY_COMPARE_WITH_TIMEOUT(trades.count(), 1, kLong);
        p->subscribeSymbol(ListingId(id), true);
        p->stop();
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount(), 0, kLong);
    }

    void tradesCarryPriceSizeAndTime()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        const int id = unsubscribedListing();
        p->subscribeSymbol(ListingId(id));
        QSignalSpy trades(p, &MarketDataProvider::tradeOccurred);
        sendTrade(id, 55.25f, 300);
        QTRY_COMPARE_WITH_TIMEOUT(trades.count(), 1, kLong);
        const QList<QVariant> trade = trades.first();
        QCOMPARE(trade.at(0).value<ListingId>(), ListingId(id));
        QCOMPARE(trade.at(1).toFloat(), 55.25f);
        QCOMPARE(trade.at(2).toInt(), 300);
        // The expected time comes from the same shifted clock as the trade's, not from the system
        // clock, because the test stands in June 2024. A minute is allowed for the way through the
        // server.
        const qint64 now = TimeZone::currentLocalDateTime().toMSecsSinceEpoch();
        QVERIFY(qAbs(trade.at(3).toLongLong() - now) < 60000);
    }

    // --- Level I loss ----------------------------------------------------

    void levelOneLossBeforeStartUp_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("authentication refused") << 0;
        QTest::newRow("connection dropped during the initial data") << 1;
    }

    // A loss before the end of start-up is reported through startingFinished(false) alone, once;
    // connectionProblem is kept for losses after it.
    void levelOneLossBeforeStartUp()
    {
        QFETCH(int, way);
        if (way == 0)
            levelOne->setRejectAuthentication(true);
        else
            levelOne->setStallAfterInitialRecords(10);
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy problem(p, &MarketDataProvider::connectionProblem);
        // Closing waits for the request, so that the loss falls into the data phase and not into
        // the authentication. Both orders of the two pairs are accepted.
        if (way == 1) {
            QTRY_VERIFY_WITH_TIMEOUT(
                levelOneLines().contains(QStringLiteral("initial_data?previous_day=true&today=true"))
                    || levelOneLines().contains(QStringLiteral("initial_data?today=true&previous_day=true")),
                kLong);
            levelOne->closeConnections(true);
        }
        QVERIFY(waitForFinished(finished));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toBool(), false);
        QTest::qWait(500);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(problem.count(), 0);
        QCOMPARE(LogCapture::texts(QtWarningMsg).count(QStringLiteral("Level I server disconnected.")), 1);
        QVERIFY(!p->isStarted());
    }

    // The reported rows show that the session is wider than regular hours: 07:00 and 19:00 count
    // as open. A loss at 21:00, on a Saturday or on a holiday is held back at first.
    void levelOneLossAfterStartUp_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("reported");
        QTest::newRow("regular hours") << kWednesday << QTime(10, 0) << true;
        QTest::newRow("pre-market") << kWednesday << QTime(7, 0) << true;
        QTest::newRow("after hours") << kWednesday << QTime(19, 0) << true;
        QTest::newRow("night") << kWednesday << QTime(21, 0) << false;
        QTest::newRow("saturday") << kSaturday << QTime(10, 0) << false;
        QTest::newRow("holiday") << kJuneteenth << QTime(10, 0) << false;
    }

    // The loss is logged at once in every row, but the signal waits if the market is closed. Later
    // the clock moves to an open Wednesday, where the held one must come out exactly once.
    void levelOneLossAfterStartUp()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(bool, reported);
        standAt(date, time);
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy problem(p, &MarketDataProvider::connectionProblem);
        QVERIFY(waitForFinished(finished));
        QCOMPARE(finished.first().first().toBool(), true);

        levelOne->closeConnections(true);
        QTRY_COMPARE_WITH_TIMEOUT(LogCapture::texts(QtWarningMsg).count(QStringLiteral("Level I server disconnected.")),
                                  1, kLong);
        QTest::qWait(200);
        QCOMPARE(problem.count(), reported ? 1 : 0);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!p->allServersAvailable() || !reported);

        // Any later loss adds nothing, also after one that came while closed.
        standAt(kWednesday, QTime(10, 0));
        // Calls the slot by name, as a second loss report would. Both objects live in this thread,
        // so it has run when the call returns.
        QVERIFY(QMetaObject::invokeMethod(p, "onLevel1ServerDisconnected"));
        // Still unreported in the closed rows: the second report itself must not trigger the
        // signal, which comes a little later without further help.
        QCOMPARE(problem.count(), reported ? 1 : 0);
        QCOMPARE(LogCapture::texts(QtWarningMsg).count(QStringLiteral("Level I server disconnected.")), 1);
        // The one that came while closed is reported once the market is
        // open: the session would otherwise run on a dead feed.
        QTRY_COMPARE_WITH_TIMEOUT(problem.count(), 1, kLong);
        // Looks for a second signal, which would mean that the held loss was reported twice.
        QTest::qWait(1500);
        QCOMPARE(problem.count(), 1);
    }

    // A Level II or prediction-levels connection lost while the market is
    // closed connects again once it opens, its subscriptions asked again;
    // nothing is reported for them.
    void feedsLostWhileClosedComeBackAtTheOpen()
    {
        // Ten minutes before 04:00, when the early session opens. The market counts as closed, so
        // losses now are not retried.
        standAt(kWednesday, QTime(3, 50));
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy problem(p, &MarketDataProvider::connectionProblem);
        QVERIFY(waitForFinished(finished));
        QTRY_COMPARE_WITH_TIMEOUT(augur->connectionCount(), 1, kLong);
        const int id = unsubscribedListing();
        p->subscribeSymbol(ListingId(id));
        QTRY_VERIFY_WITH_TIMEOUT(levelTwo->subscriptions().contains(symbolOf(id)), kLong);

        const int from = levelTwoLines().size();
        levelTwo->closeConnections(true);
        augur->disconnectClients();
        QTRY_VERIFY_WITH_TIMEOUT(!p->level2Connection(), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(!p->augurController()->currentProvider(), kLong);
        // Stands for both feeds: the provider remembers that something has to be connected again
        // at the open.
        QVERIFY(p->isWaitingForTheOpen());
        QTest::qWait(1500);
        QCOMPARE(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 0);
        QCOMPARE(augur->connectionCount(), 0);

        // Nothing but the clock changes here. The provider has to notice the open on its own and
        // bring both connections back.
        standAt(kWednesday, QTime(4, 0));
        QTRY_COMPARE_WITH_TIMEOUT(levelTwoCount(QStringLiteral("authenticate"), QString(), from), 1, kLong);
        // Counted from the loss, so the one subscription here comes from the new session.
        QTRY_COMPARE_WITH_TIMEOUT(levelTwoCount(QStringLiteral("subscribe"), symbolOf(id), from), 1, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(augur->connectionCount(), 1, kLong);
        QVERIFY(!p->isWaitingForTheOpen());
        QCOMPARE(problem.count(), 0);
        p->subscribeSymbol(ListingId(id), true);
    }

    // Whether the books follow the server: not before the first session has
    // asked for them, not from the moment a loss is known, and again once a
    // new session has asked for them; lost while the market is closed, not
    // until the open brings a session; never after stop().
    void levelTwoLiveFollowsTheSession()
    {
        standAt(kWednesday, QTime(3, 50));
        MarketDataProvider *p = makeProvider();
        QSignalSpy live(p, &MarketDataProvider::level2LiveChanged);
        // Being constructed is not enough, as no session has asked for the books yet.
        QVERIFY(!p->isLevel2Live());
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QTRY_VERIFY_WITH_TIMEOUT(p->isLevel2Live(), kLong);
        // The number of signals is followed through the test: 1 for the first session, 2 for the
        // loss, 3 for the open, 4 for the next loss, 5 for the accepted session and 6 for stop().
        // A signal without a change of state would break the count.
        QCOMPARE(live.count(), 1);
        const int id = unsubscribedListing();
        p->subscribeSymbol(ListingId(id));
        QTRY_VERIFY_WITH_TIMEOUT(levelTwo->subscriptions().contains(symbolOf(id)), kLong);

        // Lost while the market is closed: no new session until it opens.
        const int from = levelTwoLines().size();
        levelTwo->closeConnections(true);
        QTRY_VERIFY_WITH_TIMEOUT(!p->isLevel2Live(), kLong);
        QCOMPARE(live.count(), 2);
        QCOMPARE(live.last().first().toBool(), false);
        QTest::qWait(1500);
        QVERIFY(!p->isLevel2Live());

        // The open: live once the new session has asked for the book again.
        standAt(kWednesday, QTime(4, 0));
        QTRY_VERIFY_WITH_TIMEOUT(p->isLevel2Live(), kLong);
        QCOMPARE(levelTwoCount(QStringLiteral("subscribe"), symbolOf(id), from), 1);
        QCOMPARE(live.count(), 3);

        // A refused session is no session.
        p->setLevel2RetryDelays(50, 100);
        levelTwo->setRejectAuthentication(true);
        const int refusedFrom = levelTwoLines().size();
        levelTwo->closeConnections(false);
        // At least two attempts have been refused, and the count of signals stays at 4: a refused
        // attempt neither turns the state on nor reports it off again.
        QTRY_VERIFY_WITH_TIMEOUT(levelTwoCount(QStringLiteral("authenticate"), QString(), refusedFrom) >= 2, kLong);
        QVERIFY(!p->isLevel2Live());
        QCOMPARE(live.count(), 4);
        levelTwo->setRejectAuthentication(false);
        QTRY_VERIFY_WITH_TIMEOUT(p->isLevel2Live(), kLong);

        p->stop();
        // The state is off when stop() returns, not at some later turn of the event loop.
        QVERIFY(!p->isLevel2Live());
        QCOMPARE(live.count(), 6);
        p->subscribeSymbol(ListingId(id), true);
    }

    // --- Stop ------------------------------------------------------------

    void stopBeforeStartUpCompletes()
    {
        levelOne->setStallAfterInitialRecords(20);
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy problem(p, &MarketDataProvider::connectionProblem);
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount(), 1, kLong);
        QTRY_VERIFY_WITH_TIMEOUT(p->holidayDataAvailable() && holidayCalls.load() == 1, kLong);
        p->stop();
        QVERIFY(p->levelOneConnection(0) == nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount(), 0, kLong);
        // Nothing of the ended connections reaches the user any more.
        levelOne->setStallAfterInitialRecords(-1);
        QTest::qWait(500);
        QVERIFY(finished.isEmpty());
        QVERIFY(problem.isEmpty());
        QCOMPARE(augur->connectionCount(), 0);
        QCOMPARE(proxyRequests(QStringLiteral("getNewsCache")), 0);
        // Stopping twice is allowed and changes nothing.
        p->stop();
        QVERIFY(!p->allServersAvailable());
    }

    void stopOnStartingFinishedStartsNothingMore()
    {
        MarketDataProvider *p = makeProvider();
        // Connected before the spy, so stop() runs while the signal is still being emitted. The
        // provider must look at its state again after the emission, as news polling and the
        // prediction levels would otherwise start on a stopped provider.
        connect(p, &MarketDataProvider::startingFinished, p, &MarketDataProvider::stop);
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QVERIFY(waitForFinished(finished));
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount(), 0, kLong);
        QTest::qWait(500);
        QCOMPARE(proxyRequests(QStringLiteral("getNewsCache")), 0);
        QCOMPARE(augur->connectionCount(), 0);
    }

    void stopAfterStartUpEndsEveryConnection()
    {
        MarketDataProvider *p = makeProvider();
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        QSignalSpy problem(p, &MarketDataProvider::connectionProblem);
        QVERIFY(waitForFinished(finished));
        // Waits until the last feed is up, so that there is a streaming connection for stop() to
        // end.
        QTRY_COMPARE_WITH_TIMEOUT(augur->streamingClients(), 1, kLong);
        p->stop();
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount(), 0, kLong);
        QTRY_COMPARE_WITH_TIMEOUT(augur->connectionCount(), 0, kLong);
        QTest::qWait(300);
        // Connections ended by stop() are no loss: neither the signal nor the warning may appear.
        QVERIFY(problem.isEmpty());
        QVERIFY(LogCapture::texts(QtWarningMsg).count(QStringLiteral("Level I server disconnected.")) == 0);
        p->stop();
    }

    // --- Trading start ---------------------------------------------------

    void msecsUntilTradingStart_data()
    {
        // Expected is the time to 09:30 in New York in milliseconds, or -1 when there is nothing
        // to wait for. The other time zones check that the given moment is converted and its local
        // date not taken for New York's.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("expected");
        const QTimeZone newYork = MarketData::marketTimeZone();
        const QTimeZone auckland("Pacific/Auckland");
        const QTimeZone berlin("Europe/Berlin");
        // Kept as qint64 so that the products match the type of the column; QtTest rejects a value
        // of another type, which is also why -1 is wrapped.
        const qint64 hour = 3600 * 1000;
        QTest::newRow("new york before the opening") << QDateTime(kWednesday, QTime(4, 0), newYork) << 5 * hour + hour / 2;
        QTest::newRow("new york after the opening") << QDateTime(kWednesday, QTime(10, 0), newYork) << qint64(-1);
        // The opening moment itself already counts as passed.
        QTest::newRow("new york at the opening") << QDateTime(kWednesday, QTime(9, 30), newYork) << qint64(-1);
        // Midnight is a case of its own with -1, while one second later the full wait of 9.5 hours
        // less a second, 34199000 ms, is given.
        QTest::newRow("new york at midnight") << QDateTime(kWednesday, QTime(0, 0), newYork) << qint64(-1);
        QTest::newRow("new york just after midnight")
            << QDateTime(kWednesday, QTime(0, 0, 1), newYork) << 9 * hour + hour / 2 - 1000;
        // 04:00 in New York is 20:00 in Auckland; the opening is there at
        // 01:30 on the next day.
        QTest::newRow("auckland, opening on the next local day")
            << QDateTime(kWednesday, QTime(20, 0), auckland) << 5 * hour + hour / 2;
        QTest::newRow("auckland, after the opening")
            << QDateTime(kWednesday.addDays(1), QTime(2, 0), auckland) << qint64(-1);
        // 15:00 in Berlin is 09:00 in New York, half an hour before the opening.
        QTest::newRow("berlin before the opening") << QDateTime(kWednesday, QTime(15, 0), berlin) << hour / 2;
        // 13:29 UTC is 09:29 in New York in summer, which leaves 60000 ms.
        QTest::newRow("utc") << QDateTime(kWednesday, QTime(13, 29), Qt::UTC) << qint64(60 * 1000);
        // The day the clocks go forward: midnight to 09:30 is 8.5 hours.
        QTest::newRow("new york, daylight saving starts")
            << QDateTime(QDate(2024, 3, 10), QTime(0, 30), newYork) << 8 * hour;
    }

    void msecsUntilTradingStart()
    {
        QFETCH(QDateTime, now);
        QFETCH(qint64, expected);
        QCOMPARE(MarketDataProvider::msecsUntilTradingStart(now), expected);
    }

    // -1 means that the timer must not be armed, as the opening of that day has passed.
    void tradingStartTimerFollowsNewYork_data()
    {
        QTest::addColumn<QTime>("newYork");
        QTest::addColumn<int>("seconds");
        QTest::newRow("early morning") << QTime(4, 0) << 5 * 3600 + 1800;
        QTest::newRow("a minute before") << QTime(9, 29) << 60;
        QTest::newRow("regular hours") << QTime(10, 0) << -1;
        QTest::newRow("evening") << QTime(22, 0) << -1;
    }

    void tradingStartTimerFollowsNewYork()
    {
        QFETCH(QTime, newYork);
        QFETCH(int, seconds);
        standAt(kWednesday, newYork);
        // Built without start-up, so no server is involved: the timer depends on the clock at
        // construction alone.
        MarketDataProvider p(MarketDataProvider::WithoutStartUp);
        QCOMPARE(p.isTradingStartTimerArmed(), seconds > 0);
        // The clock keeps running between setting it and reading the interval, so five seconds of
        // difference are accepted.
        if (seconds > 0)
            QVERIFY(qAbs(p.tradingStartTimerInterval() - seconds * 1000) < 5000);
    }

    void tradingStartIsAnnouncedOnTradingDaysOnly_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("announced");
        QTest::newRow("wednesday") << kWednesday << true;
        QTest::newRow("saturday") << kSaturday << false;
        QTest::newRow("holiday") << kJuneteenth << false;
    }

    // The trading day lets the real timer fire. On the closed days the slot is called directly,
    // because the question is whether it holds the announcement back.
    void tradingStartIsAnnouncedOnTradingDaysOnly()
    {
        QFETCH(QDate, date);
        QFETCH(bool, announced);
        if (announced) {
            // Two seconds before the opening: enough for the timer to be armed at construction,
            // and short enough to wait for.
            standAt(date, QTime(9, 29, 58));
            MarketDataProvider *p = makeProvider();
            QSignalSpy started(p, &MarketDataProvider::tradingStarted);
            // The listing store has a signal of its own for the opening, which must follow the
            // provider's once.
            QSignalSpy relayed(p->listingDatastore(), &ListingDatastore::tradingStarted);
            QVERIFY(p->isTradingStartTimerArmed());
            QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, kLong);
            QCOMPARE(relayed.count(), 1);
            QVERIFY(LogCapture::texts(QtWarningMsg).contains(QStringLiteral("Market opened.")));
            return;
        }
        // On a closed day the opening time passes without a new trading day.
        standAt(date, QTime(10, 0));
        MarketDataProvider *p = makeProvider();
        QSignalSpy started(p, &MarketDataProvider::tradingStarted);
        QSignalSpy relayed(p->listingDatastore(), &ListingDatastore::tradingStarted);
        QSignalSpy finished(p, &MarketDataProvider::startingFinished);
        // The holidays must be in before the slot is called, or the holiday row would look like an
        // ordinary Wednesday.
        QVERIFY(waitForFinished(finished));
        QVERIFY(QMetaObject::invokeMethod(p, "onTradingStarted"));
        QCOMPARE(started.count(), 0);
        QCOMPARE(relayed.count(), 0);
    }

    // A trade is judged by the market events against the prediction levels
    // of the trades before it; only then does the levels model move on. In
    // the other order one trade that jumps past a level would be compared
    // with the next level already and give no "Resistance" event.
    void eventsSeeATradeBeforeTheLevelsMove()
    {
        MarketDataProvider p(MarketDataProvider::WithoutStartUp);
        const ListingId listing(4242);
        // The listing stands at 9.95, between the support at 9.8 and the resistance at 10.0, with
        // a further resistance at 10.2.
        p.listingDatastore()->setValues({{F::eSymbol, QStringLiteral("LVLS")}, {F::eLast, 9.95f}}, listing,
                                        ListingDatastore::Today);
        AugurDataModel *levels = p.augurController()->getModel();
        levels->addStock(listing, 0, 0, 0, 0, 9.9, {{10.0, 0}, {10.2, 0}}, {{9.8, 0}});
        QCOMPARE(levels->getResistance(listing), 10.0f);
        // The events model is filled while the listing is subscribed, so this comes before the
        // trades.
        p.eventsDatabase()->subscribeForListing(listing, true);
        const QSharedPointer<EventsModel> events = p.eventsDatabase()->getModelForListing(listing);

        const qint64 time = QDateTime::currentMSecsSinceEpoch();
        // The first trade stays below 10.0 and gives the second a price to cross from.
        QVERIFY(QMetaObject::invokeMethod(&p, "onTradeOccurred", Q_ARG(int, -1), Q_ARG(ListingId, listing),
                                          Q_ARG(float, 9.95f), Q_ARG(int, 100), Q_ARG(qint64, time)));
        // Jumps over 10.0 but not over 10.2. Judged against 10.0 it is a crossing; judged after
        // the levels moved, 10.15 would lie below 10.2 and give no event.
        QVERIFY(QMetaObject::invokeMethod(&p, "onTradeOccurred", Q_ARG(int, -1), Q_ARG(ListingId, listing),
                                          Q_ARG(float, 10.15f), Q_ARG(int, 100), Q_ARG(qint64, time + 1000)));
        // The model has moved on to the next level ...
        QCOMPARE(levels->getResistance(listing), 10.2f);
        // ... after the events saw the crossing of the one before.
        QStringList messages;
        for (const EventsItem &item : events->getData())
            messages << item.getEvent();
        // The event names the price of the trade, 10.15, and not the level. On failure the
        // messages that did arrive are printed.
        QVERIFY2(messages.contains(QStringLiteral("Crossed above Resistance at $10.15")),
                 qPrintable(messages.join(QLatin1Char('|'))));
    }

    // --- Small look-ups --------------------------------------------------

    void fieldType_data()
    {
        // The kinds are compared as plain numbers, so a change to the numbering of the field types
        // shows up here.
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("kind");
        QTest::newRow("symbol") << int(F::eSymbol) << 0;
        QTest::newRow("volume") << int(F::eVolume) << 3;
        QTest::newRow("vwap, not on the wire") << int(F::eVWAP) << 1;
        QTest::newRow("last") << int(F::eLast) << 1;
        QTest::newRow("trades") << int(F::eTrades) << 2;
        QTest::newRow("halted") << int(F::eHalted) << 4;
        QTest::newRow("ssr time") << int(F::eSSRTime) << 3;
    }

    void fieldType()
    {
        QFETCH(int, field);
        QFETCH(int, kind);
        MarketDataProvider p(MarketDataProvider::WithoutStartUp);
        QCOMPARE(p.getFieldType(static_cast<F::Type>(field)), kind);
        // Fixes the size of the translation map; a field added to it or taken out needs this
        // number changed too.
        QCOMPARE(p.getQMFieldTranslationMap()->size(), 103);
    }

    // Without a colon the port is 8080, also for an empty address. A port that is no number gives
    // 0 and not the default. Text after a second colon is ignored, so "host:81:x" still gives 81.
    void splitAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host and port") << QStringLiteral("10.0.0.1:9001") << QStringLiteral("10.0.0.1") << 9001;
        QTest::newRow("host alone") << QStringLiteral("data.example.com") << QStringLiteral("data.example.com") << 8080;
        QTest::newRow("port not a number") << QStringLiteral("host:abc") << QStringLiteral("host") << 0;
        QTest::newRow("second colon") << QStringLiteral("host:81:x") << QStringLiteral("host") << 81;
        QTest::newRow("empty") << QString() << QString() << 8080;
    }

    void splitAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        QString gotHost;
        // A value that no row expects, so a port that was never written cannot pass.
        int gotPort = -1;
        MarketDataProvider::splitAddress(address, &gotHost, &gotPort);
        QCOMPARE(gotHost, host);
        QCOMPARE(gotPort, port);
    }
};

// Supplies main(). The class with Q_OBJECT is defined in this .cpp, so the code moc generates for
// it has to be included after the class.
QTEST_MAIN(TestMarketDataProvider)
#include "tst_marketdataprovider.moc"
