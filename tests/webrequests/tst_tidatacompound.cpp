/*
 * Drives TIDataCompoundRequest, which fetches price history for a set of listings one after
 * another, and checks what it asks for and what it reports. run() builds the request, collects its
 * dataReceived and finished signals in an Outcome, and returns after the object has deleted
 * itself. The queries go to a proxy server whose handlers play the vendor, so a test can compare
 * the signals with the recorded queries. Before each test init() pins the clock to a Monday after
 * the close, clears the server and makes the fresh dispatcher that run() needs.
 */
#include "historytestsupport.h"

#include <historyfeed.h>
#include <syntheticmarket.h>
#include <tidatacompoundrequest.h>

#include <memory>
#include "../core/serialmessagehandler.h"

using namespace HistoryTest;
using Items = QuoteProxyServer::QueryItems;
using ListingInfo = TIDataCompoundRequest::ListingInfo;

namespace {
const QDate monday(2017, 3, 13);

HistoricalPriceDataResolution minutes(int count)
{
    return HistoricalPriceDataResolution{count, HistoricalPriceDataResolution::Minutes};
}

HistoricalPriceDataResolution days(int count)
{
    return HistoricalPriceDataResolution{count, HistoricalPriceDataResolution::Days};
}

// Noon in New York: in Tokyo already the next day, which must not count.
QDateTime noonOn(const QDate &date)
{
    // The instant is kept and only its zone changes. Noon on 13 March 2017 in New York is 16:00
    // UTC, which a machine in Tokyo shows as 01:00 on the 14th; the request has to go back to New
    // York time to land on the 13th.
    return QDateTime(date, QTime(12, 0), newYork()).toLocalTime();
}
} // namespace

class TestTIDataCompound : public QObject
{
    Q_OBJECT

    QuoteProxyServer m_server;
    std::unique_ptr<Dispatcher> m_dispatcher;

    struct Received
    {
        ListingId listingId;
        HistoricalPriceDataResolution resolution;
        HistoricalPriceData data;
        int skipped = 0;
        long long oldestSkipped = 0;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        int requestsSentSoFar = 0;
    };

    struct Outcome
    {
        QList<Received> received;
        int finished = 0;
        int receivedAfterFinished = 0;
    };

    // No start call is needed: building the request sets it going, and signals connected after
    // construction are still seen, even for an empty set of listings. The request is given a raw
    // pointer to the dispatcher, so it has to be gone before cleanup() destroys that.
    Outcome run(const QHash<ListingId, ListingInfo> &listings, const HistoricalPriceDataResolution &resolution)
    {
        Outcome outcome;
        auto *compound = new TIDataCompoundRequest(listings, resolution, m_dispatcher.get());
        QPointer<QObject> guard(compound);
        connect(compound, &TIDataCompoundRequest::dataReceived, this,
                [this, &outcome](ListingId id, const HistoricalPriceDataResolution &r, HistoricalPriceData data,
                                 int skipped, long long oldest, MarketDataRequest::ErrorCode code) {
                    outcome.receivedAfterFinished += outcome.finished;
                    outcome.received.append({id, r, data, skipped, oldest, code, int(m_dispatcher->sent.size())});
                });
        connect(compound, &TIDataCompoundRequest::finished, this, [&outcome] { ++outcome.finished; });
        // It deletes itself after finished().
        if (!waitUntilGone(guard))
            qFatal("the indicator history request never finished");
        QTest::qWait(10);
        return outcome;
    }

    // The vendor is built from the dispatcher, so a test that changes the holidays calls this
    // again to have both sides agree on the open days.
    void serveScripted() { serveBars(m_server, vendorFor(*m_dispatcher)); }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        QVERIFY(m_server.listen());
        QVERIFY(useProxy(m_server));
    }

    void init()
    {
        // Half an hour after the regular close, so Monday's session is complete: 390 one-minute
        // bars or 78 of five minutes.
        Clock::setNewYork(monday, QTime(16, 30));
        m_server.setFault(QuoteProxyServer::Fault::None);
        m_server.clearReceivedRequests();
        m_dispatcher = std::make_unique<Dispatcher>();
        m_dispatcher->addListing(1, QStringLiteral("ABC"));
        serveScripted();
    }

    void cleanup()
    {
        m_dispatcher.reset();
        // The server outlives each test, while the objects behind its handlers can be locals of
        // one, as in dailyHistoryFromTheSyntheticMarket(), so the handlers are emptied here.
        m_server.setVendorMethod(HistoryFeed::INTERVALS, {});
        m_server.setVendorMethod(HistoryFeed::FULL_HISTORY, {});
    }

    void cleanupTestCase() { Clock::reset(); }

    // The window ends on the reference day, or on the last open day before it, and reaches back
    // over open days. For minute bars the number of days is bars x minutes / 500, rounded down but
    // at least one; for daily bars it is the bar count.
    void requestedDays_data()
    {
        QTest::addColumn<HistoricalPriceDataResolution>("resolution");
        QTest::addColumn<int>("barCount");
        QTest::addColumn<QDate>("reference");
        QTest::addColumn<QList<QDate>>("holidays");
        QTest::addColumn<QString>("mtd");
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        const QList<QDate> none;
        const QString intervals = QStringLiteral("getIntervals.json"), daily = QStringLiteral("getFullHistory.json");

        // 14 x 5 / 500 rounds down to no day: one day.
        QTest::newRow("5 minutes, 14 bars") << minutes(5) << 14 << monday << none << intervals << "5" << monday << monday;
        // 1200 x 1 / 500 = 2.4: two open days.
        QTest::newRow("1 minute, 1200 bars") << minutes(1) << 1200 << monday << none << intervals << "1"
                                             << QDate(2017, 3, 10) << monday;
        // 200 x 15 / 500 = 6.
        QTest::newRow("15 minutes, 200 bars") << minutes(15) << 200 << monday << none << intervals << "15"
                                              << QDate(2017, 3, 6) << monday;
        // 100 x 60 / 500 = 12.
        QTest::newRow("60 minutes, 100 bars") << minutes(60) << 100 << monday << none << intervals << "60"
                                              << QDate(2017, 2, 24) << monday;
        QTest::newRow("an hour goes out as 60 minutes")
            << HistoricalPriceDataResolution{1, HistoricalPriceDataResolution::Hours} << 100 << monday << none << intervals
            << "60" << QDate(2017, 2, 24) << monday;
        // Daily bars: one open day per missing bar, the reference day the first.
        QTest::newRow("days, 20 bars") << days(1) << 20 << monday << none << daily << QString() << QDate(2017, 2, 14)
                                       << monday;
        QTest::newRow("days, 20 bars over a holiday") << days(1) << 20 << monday << QList<QDate>{QDate(2017, 2, 20)}
                                                      << daily << QString() << QDate(2017, 2, 13) << monday;
        QTest::newRow("days, 1 bar") << days(1) << 1 << monday << none << daily << QString() << monday << monday;
        QTest::newRow("a Sunday reference") << minutes(5) << 14 << QDate(2017, 3, 12) << none << intervals << "5"
                                            << QDate(2017, 3, 10) << QDate(2017, 3, 10);
        // 100 x 1 / 500 rounds down to no day, so the one-day minimum applies. The 20th is a
        // closed Monday, and start and end both fall back over the weekend to Friday the 17th.
        QTest::newRow("a holiday reference") << minutes(1) << 100 << QDate(2017, 2, 20)
                                             << QList<QDate>{QDate(2017, 2, 20)} << intervals << "1"
                                             << QDate(2017, 2, 17) << QDate(2017, 2, 17);
    }

    void requestedDays()
    {
        QFETCH(HistoricalPriceDataResolution, resolution);
        QFETCH(int, barCount);
        QFETCH(QDate, reference);
        QFETCH(QList<QDate>, holidays);
        QFETCH(QString, mtd);
        QFETCH(QString, interval);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        m_dispatcher->holidays = holidays;
        serveScripted();

        const Outcome outcome = run({{ListingId(1), ListingInfo{barCount, noonOn(reference)}}}, resolution);
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.received.size(), 1);
        QCOMPARE(outcome.received.first().code, MarketDataRequest::NoError);
        QVERIFY(!outcome.received.first().data.time.isEmpty());

        // Built in the order the items are sent: mtd, symbol, interval, gzip, start, end. Daily
        // requests carry no interval.
        Items expected{{QStringLiteral("mtd"), mtd}, {QStringLiteral("symbol"), QStringLiteral("ABC")}};
        if (!interval.isEmpty())
            expected << qMakePair(QStringLiteral("interval"), interval);
        expected << qMakePair(QStringLiteral("gzip"), QStringLiteral("on"))
                 << qMakePair(QStringLiteral("start"), start.toString(Qt::ISODate))
                 << qMakePair(QStringLiteral("end"), end.toString(Qt::ISODate));
        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), 1);
        QCOMPARE(queries.first(), expected);
    }

    // One request at a time, in the hash's own order, each reported before
    // the next goes out, then finished() once.
    void listingsInOrder()
    {
        const QStringList symbols{QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC"), QStringLiteral("DDD")};
        QHash<ListingId, ListingInfo> listings;
        for (int i = 0; i < symbols.size(); ++i) {
            m_dispatcher->addListing(11 + i, symbols.at(i));
            // Ids start at 11 so that id - 11 gives back the index into symbols. With 50 to 53
            // five-minute bars the day count is at most 53 x 5 / 500, below one, so each listing
            // asks for Monday alone.
            listings.insert(ListingId(11 + i), ListingInfo{50 + i, noonOn(monday)});
        }

        const Outcome outcome = run(listings, minutes(5));
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.receivedAfterFinished, 0);
        QCOMPARE(outcome.received.size(), listings.size());
        // A QHash iterates in an arbitrary order that stays the same while the hash is unchanged,
        // so the expected order is read from the hash and not taken from the insertions.
        const QList<ListingId> order = listings.keys();
        const auto queries = vendorQueries(m_server);
        QCOMPARE(queries.size(), listings.size());
        for (int i = 0; i < order.size(); ++i) {
            const Received &received = outcome.received.at(i);
            QCOMPARE(received.listingId, order.at(i));
            QCOMPARE(received.code, MarketDataRequest::NoError);
            QCOMPARE(received.resolution, minutes(5));
            QCOMPARE(received.skipped, 0);
            QCOMPARE(received.oldestSkipped, -1LL);
            // The first result must arrive with 1 request sent, the second with 2: the next
            // request waits until the current listing has been reported.
            QCOMPARE(received.requestsSentSoFar, i + 1);
            // Monday's 78 five-minute bars, in ascending time.
            QCOMPARE(received.data.time.size(), 78);
            QVERIFY(std::is_sorted(received.data.time.cbegin(), received.data.time.cend()));
            QCOMPARE(itemValue(queries.at(i), QStringLiteral("symbol")), symbols.at(order.at(i).toInt() - 11));
        }
    }

    void aFailedListingDoesNotStopTheRest()
    {
        QHash<ListingId, ListingInfo> listings;
        const QStringList symbols{QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")};
        for (int i = 0; i < symbols.size(); ++i) {
            m_dispatcher->addListing(11 + i, symbols.at(i));
            listings.insert(ListingId(11 + i), ListingInfo{10, noonOn(monday)});
        }
        const QList<ListingId> order = listings.keys();
        // The second listing in hash order fails, so there is one before it and one after it to
        // show that the rest still go through.
        const QString failing = symbols.at(order.at(1).toInt() - 11);
        ScriptedVendor v;
        v.isOpen = [](const QDate &d) { return d.dayOfWeek() <= 5; };
        const QuoteProxyServer::MethodHandler bars = v.intervalsHandler();
        m_server.setVendorMethod(HistoryFeed::INTERVALS, [bars, failing](const Items &items) {
            if (itemValue(items, QStringLiteral("symbol")) == failing)
                return QuoteProxyServer::Reply{503, "text/plain", "busy"};
            return bars(items);
        });

        const Outcome outcome = run(listings, minutes(1));
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.received.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(outcome.received.at(i).listingId, order.at(i));
            QCOMPARE(outcome.received.at(i).skipped, 0);
            QCOMPARE(outcome.received.at(i).oldestSkipped, -1LL);
        }
        QCOMPARE(outcome.received.at(0).code, MarketDataRequest::NoError);
        // A failed listing is still reported, with the error code and no bars, so a receiver gets
        // one result per listing.
        QCOMPARE(outcome.received.at(1).code, MarketDataRequest::ConnectionError);
        QVERIFY(outcome.received.at(1).data.time.isEmpty());
        QCOMPARE(outcome.received.at(2).code, MarketDataRequest::NoError);
        // Ten bars were asked for, but the request works in whole days: the full session of 390
        // minutes is passed on untrimmed.
        QCOMPARE(outcome.received.at(2).data.time.size(), 390);
    }

    void nothingToFetchStillFinishes()
    {
        const Outcome outcome = run({}, minutes(1));
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.received.isEmpty());
        QVERIFY(vendorQueries(m_server).isEmpty());
    }

    // Daily indicator fields get as many days as they need: 20 missing daily
    // bars bring 20 bars, one per open day, from the stand-in vendor.
    void dailyHistoryFromTheSyntheticMarket()
    {
        const SyntheticMarket::Options options = SyntheticMarket::smallUniverse(30);
        // An hour before the regular close, so today's bar is still being built. The feed reads
        // the same clock through the lambda below, which keeps both sides on the same moment.
        Clock::setNewYork(options.today, QTime(15, 0));
        SyntheticMarket market(options);
        HistoryFeed feed(&market, [] { return Clock::instant; });
        feed.serveOn(m_server);
        // Twenty open days can reach into the year before, so both years' holidays are needed for
        // the dispatcher to count open days as the market does.
        for (int year = options.today.year() - 1; year <= options.today.year(); ++year)
            m_dispatcher->holidays += SyntheticMarket::holidays(year);
        int index = -1;
        for (int i = 0; i < market.listingCount() && index < 0; ++i) {
            if (market.listing(i).activity > 0)
                index = i;
        }
        QVERIFY(index >= 0);
        const QString symbol = market.listing(index).symbol;
        m_dispatcher->addListing(2, symbol);

        const Outcome outcome = run({{ListingId(2), ListingInfo{20, Clock::now()}}}, days(1));
        QCOMPARE(outcome.received.size(), 1);
        const HistoricalPriceData &data = outcome.received.first().data;
        QCOMPARE(outcome.received.first().code, MarketDataRequest::NoError);
        QCOMPARE(data.time.size(), 20);

        QDate day = options.today;
        // Walks from the newest bar to the oldest. The step back is skipped at i = 0, so day ends
        // on the date of the first bar and can serve as the start of the range compared below.
        for (int i = 19; i >= 0; --i) {
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(data.time.at(i), newYork()).date(), day);
            if (i > 0)
                day = SyntheticMarket::previousTradingDay(day);
        }
        const QVector<HistoryFeed::Bar> expected = feed.dailyBars(symbol, day, options.today);
        QCOMPARE(expected.size(), 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(data.time.at(i), expected.at(i).time);
            QCOMPARE(data.close.at(i), expected.at(i).close);
        }
        // Today's bar is the live session so far.
        QCOMPARE(data.open.last(), market.quote(index).open);
        QCOMPARE(data.close.last(), market.quote(index).last);
        QCOMPARE(data.high.last(), market.quote(index).high);
        QCOMPARE(data.low.last(), market.quote(index).low);
        // A float holds 24 significant bits, so a volume above 16,777,216 can be rounded:
        // 16,777,217 becomes 16,777,216. The expected value takes the same narrowing so that both
        // sides round alike.
        QCOMPARE(qint64(data.volume.last()), qint64(float(market.quote(index).volume)));
    }
};

QTEST_GUILESS_MAIN(TestTIDataCompound)
#include "tst_tidatacompound.moc"
