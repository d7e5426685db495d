/*
 * Checks a generated stock market for repeatable data, a plausible catalogue, consistent history,
 * a correct exchange calendar and live events that fit the hour. Most tests set the test clock to
 * a New York moment, build a market and then drive it, either by calling advance() for a batch of
 * events or by start() with the event loop running. The clock is shared by the whole run, so it
 * must be set before a market is built, and init() puts it back before each test. One large
 * market, built once, serves the tests that only read, while tests that produce events build small
 * ones of their own.
 */
#include <QtTest>

#include "../common/marketclock.h"

#include <leveloneserver.h>
#include <levelonewire.h>
#include <qm.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>
#include <technicalconstants.h>

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

using F = SimpleListingFieldEnum;
using Session = SyntheticMarket::Session;

namespace {

// These dates run through one real fortnight, so weekday, weekend and holiday cases share a
// calendar. kWednesday must stay the day smallUniverse() pins its markets to, because
// aPinnedDayStandsMidSession compares the two.
const QDate kTuesday(2024, 6, 11);
const QDate kWednesday(2024, 6, 12);
const QDate kThursday(2024, 6, 13);
const QDate kFriday(2024, 6, 14);
const QDate kSaturday(2024, 6, 15);
const QDate kMonday(2024, 6, 17);
const QDate kJuneteenth(2024, 6, 19); // a Wednesday the exchange is shut

QTimeZone newYork()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}

// Turns a New York wall time into epoch milliseconds, so comparisons with event times do not
// depend on the time zone of the machine. In June New York is four hours behind UTC, so 04:00
// there becomes 08:00 UTC.
qint64 nyMs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, newYork()).toMSecsSinceEpoch();
}

// A market that follows the clock, quick to build.
SyntheticMarket::Options followingTheClock(int listings = 300)
{
    // The seed is the same on every call, so two markets built from these options hold the same
    // listings in the same order and can be compared index by index.
    SyntheticMarket::Options options = SyntheticMarket::smallUniverse(listings, 21);
    // A null date removes the pinned day, and the market then takes its day from the clock.
    options.today = QDate();
    options.eventsPerSecond = 4000;
    options.tickInterval = 20;
    return options;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot it is named after, which then runs once per row. A helper added under private
// slots would be run as a test too, so helpers belong elsewhere.
class TestSyntheticMarket : public QObject
{
    Q_OBJECT

    SyntheticMarket *full = nullptr;

private slots:
    // Builds the large market once, since the tests that use it only read from it. A test that
    // advanced it would make the later ones depend on run order. The clock is set here as well
    // because init() has not run yet at this point.
    void initTestCase()
    {
        MarketClock::standAt(kWednesday, QTime(11, 0));
        SyntheticMarket::Options options;
        options.today = kWednesday;
        full = new SyntheticMarket(options, this);
    }

    // Runs before each test and each data row. Many of them leave the clock at night or on another
    // day, and this keeps that from reaching the next one.
    void init() { MarketClock::standAt(kWednesday, QTime(11, 0)); }

    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void sameSeedSameMarket()
    {
        // The same instant, too: today's values are the session so far.
        auto options = SyntheticMarket::smallUniverse(200, 99);
        // Both markets get a clock that returns one fixed instant, so time passing between the two
        // constructions cannot make their values differ.
        options.clock = [] { return QDateTime(kWednesday, QTime(11, 0), newYork()); };
        SyntheticMarket a(options), b(options);
        QCOMPARE(a.symbols(), b.symbols());
        // Every 17th listing is a sample: indexes 0 to 187, twelve of the 200. Day 0 is the
        // market's today and day 1 the trading day before it.
        for (int i = 0; i < a.listingCount(); i += 17) {
            for (int day = 0; day < 2; ++day) {
                const QVector<QVariant> va = a.fieldValues(i, day), vb = b.fieldValues(i, day);
                for (const auto &code : LevelOneWire::codes())
                    QCOMPARE(va.at(code.field), vb.at(code.field));
            }
        }
        const auto ea = a.advance(3000, false), eb = b.advance(3000, false);
        // A failed QCOMPARE leaves the test function, so the loop below never indexes past the end
        // of the shorter batch.
        QCOMPARE(ea.size(), eb.size());
        for (int k = 0; k < ea.size(); ++k) {
            QCOMPARE(ea[k].kind, eb[k].kind);
            QCOMPARE(ea[k].listingId, eb[k].listingId);
            QCOMPARE(ea[k].price, eb[k].price);
            QCOMPARE(ea[k].bid, eb[k].bid);
        }
        // Only the seed differs here. Without this check a generator that ignored its seed would
        // pass everything above.
        SyntheticMarket other(SyntheticMarket::smallUniverse(200, 100));
        QVERIFY(other.symbols() != a.symbols());
    }

    void fullUniverseCoversTheCatalogue()
    {
        QCOMPARE(full->listingCount(), 12000);
        QSet<QString> codes, sectors, industries, symbols;
        QSet<int> types, markets;
        QVector<float> prices;
        for (int i = 0; i < full->listingCount(); ++i) {
            const auto &l = full->listing(i);
            // Ids are consecutive from FirstListingId, so an index and an id convert by adding or
            // subtracting that constant. The lookups in the next lines must give the same index
            // back, the one by symbol even for lower case.
            QCOMPARE(l.id, SyntheticMarket::FirstListingId + i);
            QCOMPARE(full->indexOfId(l.id), i);
            QCOMPARE(full->indexOfSymbol(l.symbol.toLower()), i);
            QVERIFY2(!symbols.contains(l.symbol), qPrintable(l.symbol));
            symbols.insert(l.symbol);
            QVERIFY(!l.companyName.isEmpty());
            QCOMPARE(l.companyName.toLatin1().size(), l.companyName.size());
            codes.insert(l.marketCode);
            markets.insert(l.market);
            types.insert(l.stockType);
            // A listing may have no sector. Leaving the empty name out keeps the count of eleven
            // below to real sectors.
            if (!l.sector.isEmpty())
                sectors.insert(l.sector);
            industries.insert(l.industry);
            QVERIFY(l.outstandingShares >= l.floatShares);
            QVERIFY(l.averageVolume > 0);
            // The previous day's last price is finished data, so the price distribution checked
            // below does not shift with the time of day.
            prices << full->previousDayQuote(i).last;
        }
        // "$SYM" in a chat line reads as a placeholder left unfilled.
        QVERIFY(!symbols.contains(QStringLiteral("SYM")));
        // Set equality fails both for a code that is missing and for one that should not be there.
        // There are nine codes but six markets, so codes and markets do not pair off one to one.
        QCOMPARE(codes, (QSet<QString>{"NSD", "NGS", "NSC", "NYE", "ARCA", "AMX", "OBB", "OTO", "BATS"}));
        QCOMPARE(markets.size(), 6);
        QVERIFY2(types.size() >= 25, qPrintable(QString::number(types.size())));
        QCOMPARE(sectors.size(), 11);
        QVERIFY(industries.size() > 50);
        // Sorting lets positions stand for percentiles. With 12000 prices, index 6000 is the
        // median and index 1200 marks the cheapest tenth, which must lie under a dollar.
        std::sort(prices.begin(), prices.end());
        QVERIFY(prices.first() > 0);
        const float median = prices.at(prices.size() / 2);
        QVERIFY2(median > 2 && median < 60, qPrintable(QString::number(median)));
        QVERIFY(prices.at(prices.size() / 10) < 1.0f); // penny stocks
        QVERIFY(prices.last() > 500.0f);
    }

    // Both days carry every field the feed sends, and the days agree with
    // each other and with the history.
    void bothDaysComplete()
    {
        int restricted = 0, halted = 0;
        // Steps by seven to keep the run short while still reaching 1715 listings spread over the
        // whole universe.
        for (int i = 0; i < full->listingCount(); i += 7) {
            const QVector<QVariant> today = full->fieldValues(i, 0);
            const QVector<QVariant> before = full->fieldValues(i, 1);
            for (const auto &code : LevelOneWire::codes()) {
                QVERIFY2(today.at(code.field).isValid(), qPrintable(QString::number(code.code)));
                QVERIFY2(before.at(code.field).isValid(), qPrintable(QString::number(code.code)));
            }
            // The two days must chain: what today calls the previous close and open is what the
            // day before calls its own last and open, and its previous close is today's close of
            // two days ago.
            QCOMPARE(today.at(F::ePrevDayClose).toFloat(), before.at(F::eLast).toFloat());
            QCOMPARE(today.at(F::ePrevDayOpen).toFloat(), before.at(F::eDayOpen).toFloat());
            QCOMPARE(today.at(F::eClose2DaysAgo).toFloat(), before.at(F::ePrevDayClose).toFloat());
            QCOMPARE(today.at(F::eSymbol).toString(), full->listing(i).symbol);
            QCOMPARE(today.at(F::eStockType).toInt(), full->listing(i).stockType);
            for (const QVector<QVariant> &day : {today, before}) {
                QVERIFY(day.at(F::eHigh).toFloat() >= day.at(F::eLow).toFloat());
                // A longer window contains the shorter ones, so its high can only be equal or
                // higher and its low equal or lower. The same reasoning makes the three-day news
                // count at least the one-day count.
                QVERIFY(day.at(F::e52WeekHigh).toFloat() >= day.at(F::e26WeekHigh).toFloat());
                QVERIFY(day.at(F::e26WeekHigh).toFloat() >= day.at(F::e5DayHigh).toFloat());
                QVERIFY(day.at(F::e5DayHigh).toFloat() >= day.at(F::eHigh).toFloat());
                QVERIFY(day.at(F::e52WeekLow).toFloat() <= day.at(F::e5DayLow).toFloat());
                QVERIFY(day.at(F::eNewsCount3Days).toInt() >= day.at(F::eNewsCount).toInt());
                QVERIFY(day.at(F::eSpread).toFloat() >= 0);
            }
            // The bars end with the previous trading day and leave today out, so the last bar must
            // repeat the close and high from the day 1 fields.
            const auto bars = full->dailyBars(i, 61);
            QCOMPARE(bars.last().date, full->previousTradingDay());
            QCOMPARE(bars.last().close, before.at(F::eLast).toFloat());
            QCOMPARE(bars.last().high, before.at(F::eHigh).toFloat());
            double sum = 0;
            for (int k = bars.size() - 5; k < bars.size(); ++k)
                sum += bars[k].close;
            // Today's five-day average is the mean of the last five finished closes, without
            // today's price. The tolerance is a thousandth of the mean plus a small fixed part for
            // very low prices: for a mean of 10 it is 0.0101.
            QVERIFY(qAbs(today.at(F::e5SMA).toFloat() - sum / 5) <= 1e-3 * sum / 5 + 1e-4);
            if (today.at(F::eSSR).toInt()) {
                ++restricted;
                QVERIFY(today.at(F::eSSRTime).toLongLong() > 0);
            }
            halted += today.at(F::eHalted).toInt();
        }
        // Makes sure the sample held at least one restricted listing, as otherwise the check on
        // the restriction time would never have run.
        QVERIFY(restricted > 0);
        Q_UNUSED(halted);
    }

    void historyIsConsistentAcrossLengths()
    {
        const auto shortBars = full->dailyBars(5, 10);
        const auto longBars = full->dailyBars(5, 600);
        QCOMPARE(longBars.size(), 600);
        // The ten short bars must equal the last ten of the 600, which start at index 590. A price
        // history has to look the same however far back the caller asks.
        for (int k = 0; k < 10; ++k) {
            QCOMPARE(shortBars[k].date, longBars[590 + k].date);
            QCOMPARE(shortBars[k].close, longBars[590 + k].close);
        }
        // Starts at 1 because each bar is compared with the one before it. Strictly rising dates
        // mean oldest first with no day repeated.
        for (int k = 1; k < longBars.size(); ++k) {
            QVERIFY(longBars[k - 1].date < longBars[k].date);
            QVERIFY(SyntheticMarket::isTradingDay(longBars[k].date));
            QVERIFY(longBars[k].low <= qMin(longBars[k].open, longBars[k].close));
            QVERIFY(longBars[k].high >= qMax(longBars[k].open, longBars[k].close));
            QVERIFY(longBars[k].low > 0);
        }
    }

    void holidays_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QList<QDate>>("expected");
        // The lists are compared in order, so each must be in date order, with the day a holiday
        // is observed rather than its nominal date.
        QTest::newRow("2024") << 2024
                              << QList<QDate>{{2024, 1, 1}, {2024, 1, 15}, {2024, 2, 19}, {2024, 3, 29}, {2024, 5, 27},
                                              {2024, 6, 19}, {2024, 7, 4}, {2024, 9, 2}, {2024, 11, 28}, {2024, 12, 25}};
        // New Year's Day on a Saturday is not observed; Christmas on a
        // Sunday moves to Monday.
        QTest::newRow("2022") << 2022
                              << QList<QDate>{{2022, 1, 17}, {2022, 2, 21}, {2022, 4, 15}, {2022, 5, 30}, {2022, 6, 20},
                                              {2022, 7, 4}, {2022, 9, 5}, {2022, 11, 24}, {2022, 12, 26}};
        // Independence Day falls on a Sunday and moves to Monday the 5th, while Christmas falls on
        // a Saturday and moves back to Friday the 24th. The list has no June holiday for this
        // year, unlike the later ones.
        QTest::newRow("2021") << 2021
                              << QList<QDate>{{2021, 1, 1}, {2021, 1, 18}, {2021, 2, 15}, {2021, 4, 2}, {2021, 5, 31},
                                              {2021, 7, 5}, {2021, 9, 6}, {2021, 11, 25}, {2021, 12, 24}};
        // Here 19 June is a Saturday and is observed on Friday the 18th.
        QTest::newRow("2027") << 2027
                              << QList<QDate>{{2027, 1, 1}, {2027, 1, 18}, {2027, 2, 15}, {2027, 3, 26}, {2027, 5, 31},
                                              {2027, 6, 18}, {2027, 7, 5}, {2027, 9, 6}, {2027, 11, 25}, {2027, 12, 24}};
    }

    void holidays()
    {
        QFETCH(int, year);
        QFETCH(QList<QDate>, expected);
        QCOMPARE(SyntheticMarket::holidays(year), expected);
    }

    void tradingDays()
    {
        // Each case has to step over more than one kind of closed day. From 5 July it skips the
        // holiday on the 4th, from 2 January it skips New Year's Day and a weekend, and from 28
        // March it skips Good Friday and a weekend to reach Monday 1 April.
        QCOMPARE(SyntheticMarket::previousTradingDay(QDate(2024, 7, 5)), QDate(2024, 7, 3));
        QCOMPARE(SyntheticMarket::previousTradingDay(QDate(2024, 1, 2)), QDate(2023, 12, 29));
        QCOMPARE(SyntheticMarket::nextTradingDay(QDate(2024, 3, 28)), QDate(2024, 4, 1));
        QVERIFY(!SyntheticMarket::isTradingDay(QDate(2024, 6, 15)));
        QCOMPARE(full->previousTradingDay(), QDate(2024, 6, 11));
    }

    void earningsOncePerQuarter()
    {
        int companies = 0;
        for (int i = 0; i < 300; ++i) {
            const auto &l = full->listing(i);
            int reports = 0;
            // Asks about every day of the year, weekends included, so a report placed on a closed
            // day would be counted too.
            for (QDate d(2024, 1, 1); d.year() == 2024; d = d.addDays(1))
                reports += full->hasEarnings(i, d) ? 1 : 0;
            // Listings of these four types must never report. Any other listing may have no
            // reports at all, but if it has one it must have exactly four in the year.
            if (l.stockType == F::ETF || l.stockType == F::ETN || l.stockType == F::W || l.stockType == F::U) {
                QCOMPARE(reports, 0);
            } else if (reports) {
                ++companies;
                QCOMPARE(reports, 4);
            }
        }
        // Guards against a universe in which hardly any listing reports, where the check for four
        // reports would prove little.
        QVERIFY(companies > 100);
        const QStringList reporting = full->symbolsWithEarnings(QDate(2024, 5, 1));
        QVERIFY(!reporting.isEmpty());
        for (const QString &symbol : reporting)
            QVERIFY(full->hasEarnings(full->indexOfSymbol(symbol), QDate(2024, 5, 1)));
    }

    void liveEventsMoveTheQuotes()
    {
        SyntheticMarket market(SyntheticMarket::smallUniverse(50));
        QSignalSpy ticked(&market, &SyntheticMarket::ticked);
        const auto events = market.advance(20000);
        // One call to advance() sends its whole batch in a single signal, however many events it
        // holds.
        QCOMPARE(ticked.count(), 1);
        QHash<int, int> kinds;
        for (const auto &e : events) {
            kinds[e.kind]++;
            QVERIFY(market.indexOfId(e.listingId) == e.index);
            if (e.kind == SyntheticMarket::Event::Quote)
                QVERIFY(e.ask > e.bid && e.bid > 0);
            if (e.kind == SyntheticMarket::Event::Trade)
                QVERIFY(e.price > 0 && e.size > 0);
        }
        // These are floors for a batch of 20000, set to show that each kind of event occurs in
        // quantity without fixing the exact mix.
        QVERIFY(kinds.value(SyntheticMarket::Event::Trade) > 3000);
        QVERIFY(kinds.value(SyntheticMarket::Event::Quote) > 10000);
        QVERIFY(kinds.value(SyntheticMarket::Event::SizeChange) > 300);
        // The last trade of each listing is its last price now.
        QHash<int, float> lastTrade;
        // Events come in the order they happened, so overwriting the entry leaves the last trade
        // of each listing. That price must match the market's quote after the batch.
        for (const auto &e : events) {
            if (e.kind == SyntheticMarket::Event::Trade)
                lastTrade[e.index] = e.price;
        }
        for (auto it = lastTrade.cbegin(); it != lastTrade.cend(); ++it)
            QCOMPARE(market.quote(it.key()).last, it.value());
    }

    void haltsAndResumes()
    {
        auto options = SyntheticMarket::smallUniverse(20);
        // A high chance of halting makes halts near certain within 400 events, and a length of
        // zero seconds makes them due to end at once.
        options.haltChance = 0.05;
        options.haltSeconds = 0;
        SyntheticMarket market(options);
        const auto first = market.advance(400, false);
        int halts = 0;
        for (const auto &e : first) {
            if (e.kind == SyntheticMarket::Event::Halt) {
                ++halts;
            }
        }
        QVERIFY(halts > 0);
        // Lets a little time pass so that the halts have run out before the next call.
        QTest::qWait(5);
        // Resumes must turn up even when only a single event is asked for.
        const auto second = market.advance(1, false);
        int resumes = 0;
        for (const auto &e : second)
            resumes += e.kind == SyntheticMarket::Event::Resume ? 1 : 0;
        QVERIFY(resumes > 0);
    }

    void sessionRunsAtItsRate()
    {
        auto options = SyntheticMarket::smallUniverse(30);
        options.eventsPerSecond = 2000;
        options.tickInterval = 20;
        SyntheticMarket market(options);
        int events = 0;
        connect(&market, &SyntheticMarket::ticked, this, [&events](const QVector<SyntheticMarket::Event> &batch) { events += batch.size(); });
        market.start();
        QVERIFY(market.isRunning());
        // This macro keeps the event loop running, which start() needs to deliver its ticks. At
        // 2000 events a second 200 take about a tenth of a second, and the long limit is there for
        // a loaded machine.
        QTRY_VERIFY_WITH_TIMEOUT(events > 200, 20000);
        market.stop();
        QVERIFY(!market.isRunning());
    }

    // The live session prints from the pre-market to the end of after-hours
    // on days the exchange is open, and not at all otherwise: neither the
    // market nor the Level I server that streams it to a client.
    void printsOnlyWhileTheSessionRuns_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // The session is stored as an int, so the table needs no metatype for the enum.
        QTest::addColumn<int>("session");
        QTest::newRow("10:00 on a Wednesday") << kWednesday << QTime(10, 0) << int(Session::Regular);
        QTest::newRow("pre-market") << kWednesday << QTime(7, 0) << int(Session::PreMarket);
        QTest::newRow("after hours") << kWednesday << QTime(18, 0) << int(Session::AfterHours);
        QTest::newRow("21:00") << kWednesday << QTime(21, 0) << int(Session::Closed);
        QTest::newRow("03:00") << kThursday << QTime(3, 0) << int(Session::Closed);
        QTest::newRow("a Saturday") << kSaturday << QTime(10, 0) << int(Session::Closed);
        QTest::newRow("a holiday") << kJuneteenth << QTime(10, 0) << int(Session::Closed);
    }

    void printsOnlyWhileTheSessionRuns()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(int, session);
        // The clock comes first because the market reads it while it is being built.
        MarketClock::standAt(date, time);
        SyntheticMarket market(followingTheClock());
        QCOMPARE(int(market.session()), session);

        int trades = 0, quotes = 0;
        // The starting values are the opposite extremes, so the first event replaces both. They
        // are compared only after events have been seen.
        qint64 earliest = std::numeric_limits<qint64>::max(), latest = 0;
        connect(&market, &SyntheticMarket::ticked, this, [&](const QVector<SyntheticMarket::Event> &events) {
            for (const SyntheticMarket::Event &e : events) {
                trades += e.kind == SyntheticMarket::Event::Trade ? 1 : 0;
                quotes += e.kind == SyntheticMarket::Event::Quote ? 1 : 0;
                earliest = std::min(earliest, e.epochTime);
                latest = std::max(latest, e.epochTime);
            }
        });
        // A Level I client that has its initial data and asked for the stream.
        LevelOneServer server(&market);
        // Port 0 lets the system pick a free one, so parallel runs do not collide. The client asks
        // the server which port it got.
        QVERIFY(server.listen(0));
        QSignalSpy streamStarted(&server, &LevelOneServer::streamStarted);
        QTcpSocket client;
        // Reads and drops whatever arrives, so the stream does not pile up in the socket's buffer.
        connect(&client, &QTcpSocket::readyRead, &client, [&client] { client.readAll(); });
        client.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(client.waitForConnected(10000));
        // The three commands go out in one write, one per line, and their order matters: the
        // client authenticates, asks for the initial data and then starts the stream.
        client.write(QStringLiteral("authenticate?key=%1\ninitial_data?previous_day=true\nstream?action=start\n")
                         .arg(QM::generateSecretToken())
                         .toUtf8());
        // Waits until the server has started the stream. Starting the market earlier could send
        // events before the client is subscribed, and the count of live frames would mean less.
        QTRY_COMPARE_WITH_TIMEOUT(streamStarted.count(), 1, 20000);

        market.start();
        if (session == int(Session::Closed)) {
            // Gives a started market a second and a half of running event loop in which it must
            // stay silent. The direct call to advance() below then covers the other way events
            // could appear.
            QTest::qWait(1500);
            QCOMPARE(trades, 0);
            QCOMPARE(quotes, 0);
            QCOMPARE(server.liveFramesSent(), 0);
            QVERIFY(market.advance(2000).isEmpty());
            QCOMPARE(trades, 0);
            QCOMPARE(server.liveFramesSent(), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(trades > 0 && quotes > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(server.liveFramesSent() > 0, 20000);
        // Stops the ticks before the recorded times are read.
        market.stop();
        // Stamped with the market's clock, inside the day's session.
        QVERIFY(earliest >= nyMs(date, time) && latest < nyMs(date, time.addSecs(300)));
        for (const SyntheticMarket::Event &e : market.advance(500))
            QVERIFY(e.epochTime >= nyMs(date, PRE_MARKET_START_TIME) && e.epochTime < nyMs(date, AFTER_HOURS_END_TIME));
    }

    // Outside the regular session the market trades thinly: a small share of
    // the events, and of the day's volume.
    void thinOutsideTheRegularSession()
    {
        // Builds a new market at the given time on each call and counts the events of one real
        // second, so the two results differ only by the hour.
        const auto eventsInOneSecond = [this](const QTime &time) {
            MarketClock::standAt(kWednesday, time);
            SyntheticMarket market(followingTheClock());
            int events = 0;
            connect(&market, &SyntheticMarket::ticked, this,
                    [&events](const QVector<SyntheticMarket::Event> &batch) { events += batch.size(); });
            market.start();
            QTest::qWait(1000);
            market.stop();
            return events;
        };
        const int regular = eventsInOneSecond(QTime(10, 0));
        const int preMarket = eventsInOneSecond(QTime(7, 0));
        // The options ask for 4000 events a second. Requiring a quarter of that leaves slack for a
        // slow machine, and the pre-market bound is relative for the same reason: if 4000 came in
        // the regular session, fewer than 500 may come before it.
        QVERIFY2(regular > 1000, qPrintable(QString::number(regular)));
        QVERIFY2(preMarket > 0 && preMarket < regular / 8, qPrintable(QStringLiteral("%1 of %2").arg(preMarket).arg(regular)));

        // The day's volume by the open, by the close and at its end.
        QCOMPARE(SyntheticMarket::volumeShare(QTime(3, 59)), 0.0);
        QVERIFY(SyntheticMarket::volumeShare(TRADING_HOURS_START_TIME) <= 0.05);
        QVERIFY(SyntheticMarket::volumeShare(AFTER_HOURS_START_TIME) >= 0.95);
        QCOMPARE(SyntheticMarket::volumeShare(AFTER_HOURS_END_TIME), 1.0);
        // The clock is moved between the two constructions, giving one universe seen at two
        // moments of the same day. Volumes are those built up by then, so their sums must keep the
        // ratio checked above: under one part in twenty by 09:29.
        MarketClock::standAt(kWednesday, QTime(9, 29));
        const SyntheticMarket beforeTheOpen(followingTheClock());
        MarketClock::standAt(kWednesday, QTime(15, 59));
        const SyntheticMarket beforeTheClose(followingTheClock());
        qint64 early = 0, late = 0;
        for (int i = 0; i < beforeTheOpen.listingCount(); ++i) {
            early += beforeTheOpen.quote(i).volume;
            late += beforeTheClose.quote(i).volume;
        }
        QVERIFY2(early > 0 && early < late / 20, qPrintable(QStringLiteral("%1 of %2").arg(early).arg(late)));
    }

    // At night, at weekends and on holidays the market's today is the last
    // session, whole, with its own times; the day before is the one before.
    void nightShowsTheLastSession_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // Here session is the day the market should call today, and before is the trading day
        // ahead of it. A time before the pre-market still belongs to the last session, so 03:00 on
        // Thursday expects Wednesday.
        QTest::addColumn<QDate>("session");
        QTest::addColumn<QDate>("before");
        QTest::newRow("21:00") << kWednesday << QTime(21, 0) << kWednesday << kTuesday;
        QTest::newRow("03:00") << kThursday << QTime(3, 0) << kWednesday << kTuesday;
        QTest::newRow("a Saturday") << kSaturday << QTime(10, 0) << kFriday << kThursday;
        QTest::newRow("a Monday at 03:00") << kMonday << QTime(3, 0) << kFriday << kThursday;
        QTest::newRow("a holiday") << kJuneteenth << QTime(12, 0) << QDate(2024, 6, 18) << kMonday;
    }

    void nightShowsTheLastSession()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDate, session);
        QFETCH(QDate, before);
        MarketClock::standAt(date, time);
        SyntheticMarket market(followingTheClock());
        QCOMPARE(market.today(), session);
        QCOMPARE(market.previousTradingDay(), before);
        QCOMPARE(market.session(), Session::Closed);
        QCOMPARE(market.sessionLine(), QStringLiteral("session closed (last session %1)").arg(session.toString(Qt::ISODate)));

        // The same day as a market built just after its end holds it.
        MarketClock::standAt(session, QTime(20, 0, 1));
        const SyntheticMarket atTheEnd(followingTheClock());
        int quoted = 0;
        for (int i = 0; i < market.listingCount(); ++i) {
            const QVector<QVariant> today = market.fieldValues(i, 0);
            const QVector<QVariant> previous = market.fieldValues(i, 1);
            QCOMPARE(today, atTheEnd.fieldValues(i, 0));
            QVERIFY(!market.quote(i).halted);
            // A listing without activity need not have traded, so the checks on trade times and
            // volume do not apply to it.
            if (market.listing(i).activity <= 0)
                continue;
            ++quoted;
            for (int back = 0; back < 2; ++back) {
                const QVector<QVariant> &day = back == 0 ? today : previous;
                // This date hides the row's column of the same name. From here it means the day
                // being checked, not the clock's.
                const QDate date = back == 0 ? session : before;
                const qint64 trade = day.at(F::eLastTradeTime).toLongLong();
                // A trade must come before the end of after-hours, while the last change below may
                // fall exactly on it.
                QVERIFY(trade >= nyMs(date, PRE_MARKET_START_TIME) && trade < nyMs(date, AFTER_HOURS_END_TIME));
                QVERIFY(day.at(F::eLastChangeTime).toLongLong() <= nyMs(date, AFTER_HOURS_END_TIME));
                QVERIFY(day.at(F::eVolume).toLongLong() > 0);
            }
        }
        // Fails if every listing was skipped as inactive, since the checks in the loop would then
        // have shown nothing.
        QVERIFY(quoted > 0);
    }

    // Halts come in the regular session only.
    void haltsInTheRegularSessionOnly_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("halts");
        QTest::newRow("regular") << QTime(11, 0) << true;
        QTest::newRow("pre-market") << QTime(8, 0) << false;
        QTest::newRow("after hours") << QTime(17, 0) << false;
    }

    void haltsInTheRegularSessionOnly()
    {
        QFETCH(QTime, time);
        QFETCH(bool, halts);
        MarketClock::standAt(kWednesday, time);
        // Many listings and a high chance make at least one halt near certain in the regular
        // session, so a count of zero in the other rows means something.
        SyntheticMarket::Options options = followingTheClock(2000);
        options.haltChance = 0.05;
        SyntheticMarket market(options);
        int halted = 0;
        // Halts can show up in two places: already in force when the market is built, or as events
        // afterwards. Both go into one count, so a row that expects none rejects either.
        for (int i = 0; i < market.listingCount(); ++i)
            halted += market.quote(i).halted ? 1 : 0;
        for (const SyntheticMarket::Event &e : market.advance(2000))
            halted += e.kind == SyntheticMarket::Event::Halt ? 1 : 0;
        QCOMPARE(halted > 0, halts);
    }

    // A market that follows the clock starts the next trading day when its
    // pre-market begins, and not before.
    void movesOnToTheNextDay()
    {
        MarketClock::standAt(kFriday, QTime(21, 0));
        SyntheticMarket market(followingTheClock());
        QSignalSpy started(&market, &SyntheticMarket::dayStarted);
        QCOMPARE(market.today(), kFriday);
        // From here only the clock moves and the market object stays the same. Calls to advance()
        // over the weekend and up to 03:59 on Monday must neither give events nor change the day.
        MarketClock::standAt(kSaturday, QTime(10, 0));
        QVERIFY(market.advance(100).isEmpty());
        MarketClock::standAt(kMonday, QTime(3, 59));
        QVERIFY(market.advance(100).isEmpty());
        QCOMPARE(started.count(), 0);
        QCOMPARE(market.today(), kFriday);

        MarketClock::standAt(kMonday, QTime(4, 0, 1));
        // The first call after the pre-market begins does both jobs: it moves the market to
        // Monday, announcing that once, and returns Monday's first events.
        QVERIFY(!market.advance(100).isEmpty());
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toDate(), kMonday);
        QCOMPARE(market.today(), kMonday);
        QCOMPARE(market.previousTradingDay(), kFriday);
        QCOMPARE(market.sessionLine(), QStringLiteral("session pre-market 2024-06-17"));
        // As a market built now would be, up to the events just made.
        const SyntheticMarket fresh(followingTheClock());
        // Friday was this market's live day and has become its previous day. It must equal the
        // Friday that a new market generates straight away as its day before.
        for (int i = 0; i < market.listingCount(); ++i)
            QCOMPARE(market.fieldValues(i, 1), fresh.fieldValues(i, 1));
    }

    // A market pinned to a day that is not the clock's stands half-way
    // through that day's session, whatever the hour; on its own day it
    // follows the clock.
    void aPinnedDayStandsMidSession()
    {
        // The clock is on another day than the one the market is pinned to, so the hour of 03:00
        // must have no effect.
        MarketClock::standAt(kSaturday, QTime(3, 0));
        SyntheticMarket market(SyntheticMarket::smallUniverse(30));
        QCOMPARE(market.today(), kWednesday);
        QCOMPARE(market.session(), Session::Regular);
        // The regular session runs from 09:30 to 16:00, six and a half hours, so its middle is
        // 12:45. The hour above that leaves room for the market's time to run on.
        QVERIFY(market.now() >= QDateTime(kWednesday, QTime(12, 45), newYork()));
        QVERIFY(market.now() < QDateTime(kWednesday, QTime(13, 45), newYork()));
        QVERIFY(!market.advance(100).isEmpty());

        // The same market now finds the clock on its own day and must follow it, so at 21:00 it is
        // closed.
        MarketClock::standAt(kWednesday, QTime(21, 0));
        QCOMPARE(market.session(), Session::Closed);
        QVERIFY(market.advance(100).isEmpty());
        QCOMPARE(market.sessionLine(), QStringLiteral("session closed (last session 2024-06-12)"));
        // Before the day's session the line names the session to come, and after it the session
        // that ended. The date is the same in both cases.
        MarketClock::standAt(kWednesday, QTime(2, 0));
        QCOMPARE(market.sessionLine(), QStringLiteral("session closed (next session 2024-06-12)"));
    }

    // The live price wanders around the day's path rather than away from it:
    // even the busiest listing ends its day near where the path does.
    void pricesFollowTheDaysPath()
    {
        MarketClock::standAt(kWednesday, QTime(9, 31));
        SyntheticMarket market(followingTheClock(60));
        // Index 0 is the first candidate, so the search starts at 1. On a tie the lower index
        // stays.
        int busiest = 0;
        for (int i = 1; i < market.listingCount(); ++i) {
            if (market.listing(i).activity > market.listing(busiest).activity)
                busiest = i;
        }
        int quotes = 0;
        // Makes 300000 events while the clock has barely left 09:31, so the path hardly moves and
        // any drift comes from the events alone.
        for (int step = 0; step < 60; ++step) {
            for (const SyntheticMarket::Event &e : market.advance(5000, false))
                quotes += e.index == busiest && e.kind == SyntheticMarket::Event::Quote ? 1 : 0;
        }
        // The listing needs thousands of price moves, or staying close to the path would prove
        // little.
        QVERIFY2(quotes > 5000, qPrintable(QString::number(quotes)));
        const SyntheticMarket::Quote &q = market.quote(busiest);
        const double path = market.path(busiest).priceAt(QTime(9, 31));
        const double sigma = market.listing(busiest).dailyVolatility;
        // Compares the middle of bid and ask with the path as a log ratio, so being too high and
        // too low count alike. With a daily volatility of 0.04 the limit is 0.03: around a path of
        // 50 the middle must stay between about 48.52 and 51.52.
        QVERIFY2(std::abs(std::log((q.bid + q.ask) / 2 / path)) < 0.5 * sigma + 0.01,
                 qPrintable(QStringLiteral("%1 against %2").arg((q.bid + q.ask) / 2).arg(path)));
    }
};

// Runs the tests with a core application, which gives timers and sockets their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestSyntheticMarket)
#include "tst_syntheticmarket.moc"
