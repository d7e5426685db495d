/*
 * Checks that HistoryFeed's bars and trades agree with the SyntheticMarket they are drawn from,
 * both by direct calls and through the HTTP answers of a QuoteProxyServer. initTestCase() builds
 * one market, feed and server that most tests share, and picks a busy listing that symbol() names.
 * Tests that depend on the time of day set the clock first and then build a market and feed of
 * their own. get() and getJson() send the queries, and verifyBarsMakeTheDay() holds the rules that
 * tie intraday bars to their daily bar. A further group compares the hand-written JSON numbers and
 * wall-clock texts with what Qt itself writes.
 */
#include <QtTest>

#include "../common/marketclock.h"

#include <historyfeed.h>
#include <jsonnumber.h>
#include <qm.h>
#include <quoteproxyserver.h>
#include <syntheticmarket.h>
#include <technicalconstants.h>
#include <unzipper.h>
#include <walltext.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {
QTimeZone newYork()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}

// Turns New York wall time into epoch milliseconds, with daylight time taken into account: 09:30
// on 12 June 2024 is 13:30 UTC, while 09:30 on a January day is 14:30 UTC.
qint64 nyMs(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, newYork()).toMSecsSinceEpoch();
}

// The New York date of an instant, which can differ from the UTC date: 02:00 UTC on 13 June is
// still 22:00 on 12 June there.
QDate nyDate(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, newYork()).date();
}

using Query = QList<QPair<QString, QString>>;

struct HttpAnswer
{
    // Stays 0 when no HTTP response arrived, for instance after a timeout, so it matches neither
    // of the statuses the tests expect.
    int status = 0;
    QByteArray body;
};
} // namespace

class TestHistoryFeed : public QObject
{
    Q_OBJECT

    std::unique_ptr<SyntheticMarket> m_market;
    // Holds a plain pointer to the market and serves on the server below. Members are destroyed in
    // reverse order, so the server goes first, then the feed, then the market; keep the
    // declarations in this order.
    std::unique_ptr<HistoryFeed> m_feed;
    QuoteProxyServer m_server;
    QNetworkAccessManager m_network;
    // Index of the busy listing. The value -1 means not found yet; it keeps the search loop in
    // initTestCase() going and makes that function fail if no listing qualifies.
    int m_liquid = -1;

    QString symbol() const { return m_market->listing(m_liquid).symbol; }

    // Sends one query and blocks until the answer is complete or 30 seconds have passed. The
    // method and secret items that go with each request are added here, so the tests list just
    // what matters to them.
    HttpAnswer get(const Query &items)
    {
        QUrlQuery query;
        for (const auto &item : items)
            query.addQueryItem(item.first, item.second);
        query.addQueryItem(QStringLiteral("method"), QStringLiteral("proxy"));
        query.addQueryItem(QStringLiteral("secret"), QM::generateSecretToken());
        QUrl url(m_server.servletUrl());
        url.setQuery(query);
        QNetworkReply *reply = m_network.get(QNetworkRequest(url));
        // The spy is connected before the event loop runs again, so the finished signal cannot
        // slip by between sending and waiting.
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(30000);
        HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
        reply->deleteLater();
        return answer;
    }

    // Expects a compressed body, which is why its callers ask for gzip=on. Any status but 200
    // gives an empty object, in which the lookups of the callers find nothing.
    QJsonObject getJson(const Query &items)
    {
        const HttpAnswer answer = get(items);
        if (answer.status != 200)
            return QJsonObject();
        return QJsonDocument::fromJson(Unzipper::gUncompress(answer.body)).object();
    }

    // Checks that the bars of one day add up to its daily bar: first open, last close, highest
    // high, lowest low and the sum of the volumes. A failed check returns from this helper only;
    // the calling test is marked as failed but runs on.
    static void verifyBarsMakeTheDay(const QVector<HistoryFeed::Bar> &bars, const HistoryFeed::Bar &day, int minutes)
    {
        QVERIFY(!bars.isEmpty());
        QCOMPARE(bars.first().open, day.open);
        QCOMPARE(bars.last().close, day.close);
        // Starts from the first bar and not from zero, because a low that began at zero could
        // never rise to the real one.
        float high = bars.first().high, low = bars.first().low;
        qint64 volume = 0;
        for (int i = 0; i < bars.size(); ++i) {
            const HistoryFeed::Bar &bar = bars.at(i);
            high = std::max(high, bar.high);
            low = std::min(low, bar.low);
            volume += bar.volume;
            QVERIFY(bar.low <= std::min(bar.open, bar.close));
            QVERIFY(bar.high >= std::max(bar.open, bar.close));
            // An interval in which nothing traded must have no bar at all; a bar with zero volume
            // is an error.
            QVERIFY(bar.volume > 0);
            // Bars start on whole multiples of their length counted from the day's midnight, which
            // is the daily bar's time. With 15 minutes, 09:45 is minute 585, or 39 times 15.
            QCOMPARE((bar.time - day.time) % (qint64(minutes) * 60000), 0LL);
            // Strictly later, so two bars for the same interval fail as well as bars out of order.
            if (i > 0)
                QVERIFY(bar.time > bars.at(i - 1).time);
        }
        QCOMPARE(high, day.high);
        QCOMPARE(low, day.low);
        QCOMPARE(volume, day.volume);
    }

    // A listing quoted in four places (below a dollar), or the liquid one
    // when the market has none.
    QString fourPlaceSymbol() const
    {
        for (int i = 0; i < m_market->listingCount(); ++i) {
            if (m_market->listing(i).tickSize < 0.01f)
                return m_market->listing(i).symbol;
        }
        // A market without such a listing still gives a usable symbol, so the four-place rows then
        // repeat the liquid one instead of failing.
        return m_market->listing(m_liquid).symbol;
    }

private slots:
    // Runs once, before the data functions as well, so those can already use the market and
    // m_liquid.
    void initTestCase()
    {
        m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(40));
        m_feed = std::make_unique<HistoryFeed>(m_market.get());
        for (int i = 0; i < m_market->listingCount() && m_liquid < 0; ++i) {
            const SyntheticMarket::Listing &l = m_market->listing(i);
            // Later tests count on plenty of trades, such as twenty within one hour and fifty
            // recent ones, and on volume outside the regular hours. A thin listing would fail them
            // without any error in the feed. The first listing that qualifies is taken.
            if (l.activity > 0 && l.averageVolume > 1000000 && l.tickSize >= 0.01f)
                m_liquid = i;
        }
        QVERIFY(m_liquid >= 0);
        QVERIFY(m_server.listen());
        m_feed->serveOn(m_server);
    }

    // Runs before each test function and each data row, so a fault that a failed test left armed
    // does not spoil the next one.
    void init() { m_feed->setFault(HistoryFeed::Fault::None); }

    void dailyBarsAreTheMarkets()
    {
        const QVector<SyntheticMarket::DailyBar> history = m_market->dailyBars(m_liquid, 600);
        const QVector<HistoryFeed::Bar> bars = m_feed->dailyBars(symbol(), history.first().date, m_market->today());
        // The market's list ends before today. The feed returns the same past days and appends the
        // running session as one more bar.
        QCOMPARE(bars.size(), history.size() + 1);
        for (int i = 0; i < history.size(); ++i) {
            // A daily bar is stamped with New York midnight of its day, not with the opening time.
            QCOMPARE(bars.at(i).time, nyMs(history.at(i).date, QTime(0, 0)));
            QCOMPARE(bars.at(i).open, history.at(i).open);
            QCOMPARE(bars.at(i).high, history.at(i).high);
            QCOMPARE(bars.at(i).low, history.at(i).low);
            QCOMPARE(bars.at(i).close, history.at(i).close);
            QCOMPARE(bars.at(i).volume, history.at(i).volume);
        }
        // Today is the session as the market stands.
        const SyntheticMarket::Quote &quote = m_market->quote(m_liquid);
        const HistoryFeed::Bar &today = bars.last();
        QCOMPARE(today.time, nyMs(m_market->today(), QTime(0, 0)));
        QCOMPARE(today.open, quote.open);
        QCOMPARE(today.high, quote.high);
        QCOMPARE(today.low, quote.low);
        QCOMPARE(today.close, quote.last);
        QCOMPARE(today.volume, quote.volume);

        // The range is taken in at both ends, and only open days have bars.
        const QDate from = history.at(10).date.addDays(-1), to = history.at(20).date;
        // Finds the first open day in the range. If entry 10 is a Monday, the range starts on a
        // Sunday and this is entry 10; if it is a Tuesday, Monday's bar, entry 9, may be in as
        // well.
        const auto first = std::find_if(history.cbegin(), history.cend(),
                                        [&from](const SyntheticMarket::DailyBar &bar) { return bar.date >= from; });
        const QVector<HistoryFeed::Bar> some = m_feed->dailyBars(symbol(), from, to);
        QCOMPARE(some.first().time, nyMs(first->date, QTime(0, 0)));
        QCOMPARE(some.last().time, nyMs(to, QTime(0, 0)));
        // Entry 20 is the last one included, so the count is 21 less the index of the first: 11
        // bars when that is entry 10, and 12 when it is entry 9.
        QCOMPARE(some.size(), int(history.cbegin() + 21 - first));
        QVERIFY(m_feed->dailyBars(QStringLiteral("NO-SUCH"), from, to).isEmpty());
    }

    void intradayBarsMakeTheDay_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("today");
        // Five bar lengths, each for a finished day and for the running one, make ten rows.
        for (int minutes : {1, 5, 15, 30, 60}) {
            QTest::addRow("%d minutes, a past day", minutes) << minutes << false;
            QTest::addRow("%d minutes, today", minutes) << minutes << true;
        }
    }

    void intradayBarsMakeTheDay()
    {
        QFETCH(int, minutes);
        QFETCH(bool, today);
        // Going back a full week from a trading day keeps the weekday, so the past day cannot be a
        // weekend. It can still be a holiday, which is the one reason to skip.
        const QDate day = today ? m_market->today() : SyntheticMarket::previousTradingDay(m_market->today()).addDays(-7);
        const QVector<HistoryFeed::Bar> daily = m_feed->dailyBars(symbol(), day, day);
        if (!today && daily.isEmpty())
            QSKIP("a holiday");
        QCOMPARE(daily.size(), 1);
        const QVector<HistoryFeed::Bar> bars = m_feed->intradayBars(symbol(), day, day, minutes);
        verifyBarsMakeTheDay(bars, daily.first(), minutes);
        // A past day from 04:00 to 20:00, thin outside the regular session;
        // today, from 04:00 to half-way through the session for a market that
        // stands on another day than the clock.
        QVERIFY(bars.first().time >= nyMs(day, QTime(4, 0)));
        QVERIFY(bars.first().time < nyMs(day, QTime(9, 30)));
        // The regular session from 09:30 to 16:00 lasts six and a half hours, and half of that
        // ends at 12:45. The limit of 12:46 lets a bar that starts at 12:45 pass and nothing
        // later.
        QVERIFY(bars.last().time < nyMs(day, today ? QTime(12, 46) : QTime(20, 0)));
        qint64 outside = 0;
        qint64 total = 0;
        for (const HistoryFeed::Bar &bar : bars) {
            total += bar.volume;
            // A bar counts as outside only when it lies there completely. The 60-minute bar from
            // 09:00 to 10:00 contains the open, so it counts as regular although its first half
            // hour is not.
            if (bar.time + qint64(minutes) * 60000 <= nyMs(day, QTime(9, 30)) || bar.time >= nyMs(day, QTime(16, 0)))
                outside += bar.volume;
        }
        QVERIFY(outside > 0 && outside < total / 10);
        if (!today)
            QVERIFY(bars.last().time >= nyMs(day, QTime(16, 0)));
    }

    // Rebuilds each one-minute bar from the single trades, so that the two ways of asking the feed
    // for a day cannot drift apart.
    void tradesMakeTheBars()
    {
        const QDate day = SyntheticMarket::previousTradingDay(m_market->today());
        const QVector<HistoryFeed::Trade> trades = m_feed->trades(symbol(), nyMs(day, QTime(0, 0)), nyMs(day, QTime(23, 59, 59)));
        const QVector<HistoryFeed::Bar> bars = m_feed->intradayBars(symbol(), day, day, 1);
        QVERIFY(trades.size() > bars.size());
        // One position runs through the trades across all bars. Each bar uses up the trades of its
        // own minute, and a trade that lies in no bar's minute is caught by the checks in the loop
        // or by the final comparison.
        int t = 0;
        for (const HistoryFeed::Bar &bar : bars) {
            QCOMPARE(trades.at(t).price, bar.open);
            // These start values give way to the first trade's price: the high begins below any
            // real price and the low far above.
            float high = 0, low = 1e30f, close = 0;
            qint64 volume = 0;
            for (; t < trades.size() && trades.at(t).time < bar.time + 60000; ++t) {
                QVERIFY(trades.at(t).time >= bar.time);
                QCOMPARE(trades.at(t).time % 1000, 0LL);
                high = std::max(high, trades.at(t).price);
                low = std::min(low, trades.at(t).price);
                close = trades.at(t).price;
                volume += trades.at(t).size;
            }
            QCOMPARE(high, bar.high);
            QCOMPARE(low, bar.low);
            QCOMPARE(close, bar.close);
            QCOMPARE(volume, bar.volume);
        }
        // Every trade has been used up, so none lies after the last bar.
        QCOMPARE(t, trades.size());
        // Drawn again from the same coordinates: the same trades.
        const QVector<HistoryFeed::Trade> again = m_feed->trades(symbol(), nyMs(day, QTime(0, 0)), nyMs(day, QTime(23, 59, 59)));
        QCOMPARE(again.size(), trades.size());
        QCOMPARE(again.last().price, trades.last().price);
        QCOMPARE(again.last().size, trades.last().size);
    }

    // On the clock's own day the session so far reaches up to now, and every
    // live trade the market announces follows it.
    void liveTradesFollowTheSession()
    {
        // The clock has to be set before the market is built, because the market takes its day
        // from it when the options name none.
        MarketClock::standAt(QDate(2024, 6, 12), QTime(11, 0));
        // A failed check leaves the function early. The guard still removes the set clock then;
        // otherwise the tests that follow would run at this standing time.
        const auto restore = qScopeGuard([] { TimeZone::setClock(nullptr); });
        SyntheticMarket::Options options = SyntheticMarket::smallUniverse(30, 11);
        // An empty date leaves the choice of the day to the clock instead of fixing it in the
        // options.
        options.today = QDate();
        SyntheticMarket market(options);
        HistoryFeed feed(&market);

        QHash<int, QVector<SyntheticMarket::Event>> tradesOf;
        for (const SyntheticMarket::Event &event : market.advance(4000)) {
            if (event.kind == SyntheticMarket::Event::Trade)
                tradesOf[event.index].append(event);
        }
        QVERIFY(!tradesOf.isEmpty());
        // Any listing with the most trades will do. The comparison is strict, so among equals the
        // one met first stays, and the order of a QHash is not fixed.
        int busiest = tradesOf.cbegin().key();
        for (auto it = tradesOf.cbegin(); it != tradesOf.cend(); ++it) {
            if (it.value().size() > tradesOf.value(busiest).size())
                busiest = it.key();
        }
        const QString busySymbol = market.listing(busiest).symbol;
        // Read after advance(), so the quote already contains the live trades and the daily bar
        // has to match it.
        const SyntheticMarket::Quote &quote = market.quote(busiest);

        const QVector<HistoryFeed::Bar> daily = feed.dailyBars(busySymbol, market.today(), market.today());
        QCOMPARE(daily.size(), 1);
        QCOMPARE(daily.first().open, quote.open);
        QCOMPARE(daily.first().high, quote.high);
        QCOMPARE(daily.first().low, quote.low);
        QCOMPARE(daily.first().close, quote.last);
        QCOMPARE(daily.first().volume, quote.volume);

        const QVector<SyntheticMarket::Event> live = tradesOf.value(busiest);
        const QVector<HistoryFeed::Trade> trades
            = feed.trades(busySymbol, nyMs(market.today(), QTime(0, 0)), market.now().toMSecsSinceEpoch() + 1000);
        // The answer covers the session from its start, so the live trades are its end, after
        // those from before advance(). With 500 trades, 12 of them live, mid(488) gives the part
        // to compare.
        QVERIFY(trades.size() >= live.size());
        const QVector<HistoryFeed::Trade> tail = trades.mid(trades.size() - live.size());
        for (int i = 0; i < live.size(); ++i) {
            QCOMPARE(tail.at(i).price, live.at(i).price);
            QCOMPARE(tail.at(i).size, qint64(live.at(i).size));
            // History keeps whole seconds while events carry milliseconds. The integer division
            // cuts them off: 1718204400789 becomes 1718204400000.
            QCOMPARE(tail.at(i).time, live.at(i).epochTime / 1000 * 1000);
        }
        verifyBarsMakeTheDay(feed.intradayBars(busySymbol, market.today(), market.today(), 5), daily.first(), 5);
    }

    // The day so far spreads over the part of it that has passed: nothing
    // at night outside the session's hours, little before the open.
    void todayStopsWhereTheDayStands_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // The session expected for the given clock time, and below it the time up to which that
        // session should be filled. They differ from the clock at night and at weekends: 03:00 on
        // 13 June still belongs to the session of 12 June, complete up to 20:00.
        QTest::addColumn<QDate>("session");
        QTest::addColumn<QTime>("until");
        QTest::newRow("pre-market") << QDate(2024, 6, 12) << QTime(7, 0) << QDate(2024, 6, 12) << QTime(7, 0);
        QTest::newRow("after hours") << QDate(2024, 6, 12) << QTime(17, 30) << QDate(2024, 6, 12) << QTime(17, 30);
        QTest::newRow("21:00") << QDate(2024, 6, 12) << QTime(21, 0) << QDate(2024, 6, 12) << QTime(20, 0);
        QTest::newRow("03:00") << QDate(2024, 6, 13) << QTime(3, 0) << QDate(2024, 6, 12) << QTime(20, 0);
        // 15 June 2024 is a Saturday, so the market stands on Friday the 14th, whose session is
        // complete.
        QTest::newRow("a Saturday") << QDate(2024, 6, 15) << QTime(11, 0) << QDate(2024, 6, 14) << QTime(20, 0);
    }

    void todayStopsWhereTheDayStands()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QDate, session);
        QFETCH(QTime, until);
        MarketClock::standAt(date, time);
        const auto restore = qScopeGuard([] { TimeZone::setClock(nullptr); });
        SyntheticMarket::Options options = SyntheticMarket::smallUniverse(30, 11);
        options.today = QDate();
        SyntheticMarket market(options);
        QCOMPARE(market.today(), session);
        HistoryFeed feed(&market);
        // The feed was made a moment after the clock was set.
        const qint64 end = std::min(market.now().toMSecsSinceEpoch(), nyMs(session, AFTER_HOURS_END_TIME));
        // Ties the computed end to the row's expected time. Building the market and the feed takes
        // a moment, so up to a minute of difference is allowed.
        QVERIFY(end - nyMs(session, until) < 60000);
        int checked = 0;
        for (int i = 0; i < market.listingCount(); ++i) {
            const SyntheticMarket::Quote &quote = market.quote(i);
            // Listings that do not trade, or with under 1000 shares so far, have too few trades
            // for the one-tenth check to mean anything.
            if (market.listing(i).activity <= 0 || quote.volume < 1000)
                continue;
            const QString listing = market.listing(i).symbol;
            // Asks for the whole day and not just up to the end, so a trade placed in the future
            // would show up and fail below.
            const QVector<HistoryFeed::Trade> trades = feed.trades(listing, nyMs(session, QTime(0, 0)),
                                                                   nyMs(session, QTime(23, 59, 59)));
            QVERIFY(!trades.isEmpty());
            qint64 volume = 0, beforeTheOpen = 0;
            for (const HistoryFeed::Trade &trade : trades) {
                QVERIFY(trade.time >= nyMs(session, PRE_MARKET_START_TIME));
                QVERIFY(trade.time < end);
                volume += trade.size;
                beforeTheOpen += trade.time < nyMs(session, TRADING_HOURS_START_TIME) ? trade.size : 0;
            }
            // The shares must match exactly; spreading the volume over a shorter day may neither
            // lose nor add any.
            QCOMPARE(volume, quote.volume);
            // When the day stands before the open, its whole volume is pre-market, so the limit of
            // a tenth cannot apply.
            if (until > TRADING_HOURS_START_TIME)
                QVERIFY2(beforeTheOpen < volume / 10, qPrintable(listing));
            const QVector<HistoryFeed::Bar> daily = feed.dailyBars(listing, session, session);
            QCOMPARE(daily.size(), 1);
            QCOMPARE(daily.first().close, quote.last);
            QCOMPARE(daily.first().high, quote.high);
            QCOMPARE(daily.first().low, quote.low);
            ++checked;
        }
        // Guards against a run in which each listing was skipped and nothing was tested.
        QVERIFY(checked > 0);
    }

    // A market that runs into the next trading day takes its history along.
    void followsTheMarketIntoANewDay()
    {
        MarketClock::standAt(QDate(2024, 6, 12), QTime(21, 0));
        const auto restore = qScopeGuard([] { TimeZone::setClock(nullptr); });
        SyntheticMarket::Options options = SyntheticMarket::smallUniverse(30, 11);
        options.today = QDate();
        SyntheticMarket market(options);
        HistoryFeed feed(&market);
        // Asked once before the change, so the check after it proves that the same feed moved on
        // with its market rather than keeping the day it was built on.
        QCOMPARE(feed.today(), QDate(2024, 6, 12));
        MarketClock::standAt(QDate(2024, 6, 13), QTime(4, 30));
        QVERIFY(!market.advance(10).isEmpty());
        QCOMPARE(feed.today(), QDate(2024, 6, 13));
        // Yesterday is a past day now, whole.
        const QVector<HistoryFeed::Bar> yesterday
            = feed.dailyBars(market.listing(0).symbol, QDate(2024, 6, 12), QDate(2024, 6, 12));
        QCOMPARE(yesterday.size(), 1);
        // With 13 June running, the market holds the session of the 12th as the previous day's
        // quote. The feed has to close that day with the same last price.
        QCOMPARE(yesterday.first().close, market.previousDayQuote(0).last);
    }

    void fullHistoryOverHttp()
    {
        const QDate to = SyntheticMarket::previousTradingDay(m_market->today());
        const QDate from = to.addDays(-30);
        // The symbol is sent in lower case on purpose: the server has to find the listing
        // regardless of case.
        const QJsonObject reply = getJson({{QStringLiteral("mtd"), QStringLiteral("getFullHistory.json")},
                                           {QStringLiteral("symbol"), symbol().toLower()},
                                           {QStringLiteral("gzip"), QStringLiteral("on")},
                                           {QStringLiteral("start"), from.toString(Qt::ISODate)},
                                           {QStringLiteral("end"), to.toString(Qt::ISODate)}});
        // Follows the path results, history, first entry, eoddata. A missing step gives an empty
        // value in Qt, so a wrong shape shows up as a wrong count below and not as a crash.
        const QJsonArray days = reply.value(QStringLiteral("results")).toObject().value(QStringLiteral("history")).toArray()
                                    .at(0).toObject().value(QStringLiteral("eoddata")).toArray();
        const QVector<HistoryFeed::Bar> bars = m_feed->dailyBars(symbol(), from, to);
        QCOMPARE(days.size(), bars.size());
        // Newest first.
        QCOMPARE(days.first().toObject().value(QStringLiteral("date")).toString(), to.toString(Qt::ISODate));
        for (int i = 0; i < days.size(); ++i) {
            const QJsonObject day = days.at(i).toObject();
            // The answer runs from newest to oldest and the feed's bars the other way, so the
            // index is mirrored: with 20 bars, element 0 is compared with bar 19.
            const HistoryFeed::Bar &bar = bars.at(bars.size() - 1 - i);
            // JSON numbers arrive as double, and the bar holds a float. Going back to float
            // removes the digits in which the two types differ.
            QCOMPARE(float(day.value(QStringLiteral("close")).toDouble()), bar.close);
            QCOMPARE(qint64(day.value(QStringLiteral("sharevolume")).toDouble()), bar.volume);
        }
        // The extra block is sent only when the EquityInfo fault asks for it, as faults() shows.
        QVERIFY(!reply.value(QStringLiteral("results")).toObject().contains(QStringLiteral("equityinfo")));
    }

    void intervalsOverHttp()
    {
        const QDate day = SyntheticMarket::previousTradingDay(m_market->today());
        const QJsonObject reply = getJson({{QStringLiteral("mtd"), QStringLiteral("getIntervals.json")},
                                           {QStringLiteral("symbol"), symbol()},
                                           {QStringLiteral("interval"), QStringLiteral("15")},
                                           {QStringLiteral("gzip"), QStringLiteral("on")},
                                           {QStringLiteral("start"), day.toString(Qt::ISODate)},
                                           {QStringLiteral("end"), day.toString(Qt::ISODate)}});
        const QJsonArray bars = reply.value(QStringLiteral("results")).toObject().value(QStringLiteral("intraday")).toArray()
                                    .at(0).toObject().value(QStringLiteral("interval")).toArray();
        QCOMPARE(bars.size(), m_feed->intradayBars(symbol(), day, day, 15).size());
        // Newest first here too, so the last element is the day's first quarter hour and the first
        // element its last, 19:45 to 20:00.
        QCOMPARE(bars.last().toObject().value(QStringLiteral("startdatetime")).toString(),
                 day.toString(Qt::ISODate) + QStringLiteral("T04:00:00"));
        QCOMPARE(bars.first().toObject().value(QStringLiteral("startdatetime")).toString(),
                 day.toString(Qt::ISODate) + QStringLiteral("T19:45:00"));
    }

    // Bar times are New York wall-clock times on either side of a change
    // between standard and daylight time within one answer.
    void intervalsOverHttpAcrossAClockChange_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Last year's changes are both in the past, whatever day the market stands on, so there is
        // history on either side of them.
        const int year = m_market->today().year() - 1;
        // With Sunday as day 7, (7 - dayOfWeek) % 7 is the distance to the first Sunday. In 2023
        // both months began on a Wednesday, day 3, which gives 4: the first Sunday is the 5th of
        // November, and another 7 days lead to the 12th of March. A month that begins on a Sunday
        // gives 0.
        const QDate march(year, 3, 1), november(year, 11, 1);
        // The second Sunday of March and the first of November.
        const QDate springForward = march.addDays((7 - march.dayOfWeek()) % 7 + 7);
        const QDate fallBack = november.addDays((7 - november.dayOfWeek()) % 7);
        // From the Wednesday before the change to the Wednesday after it, so there are weekdays on
        // both sides.
        QTest::newRow("spring forward") << springForward.addDays(-4) << springForward.addDays(3);
        QTest::newRow("fall back") << fallBack.addDays(-4) << fallBack.addDays(3);
    }

    void intervalsOverHttpAcrossAClockChange()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const QJsonObject reply = getJson({{QStringLiteral("mtd"), QStringLiteral("getIntervals.json")},
                                           {QStringLiteral("symbol"), symbol()},
                                           {QStringLiteral("interval"), QStringLiteral("30")},
                                           {QStringLiteral("gzip"), QStringLiteral("on")},
                                           {QStringLiteral("start"), from.toString(Qt::ISODate)},
                                           {QStringLiteral("end"), to.toString(Qt::ISODate)}});
        const QJsonArray elements = reply.value(QStringLiteral("results")).toObject().value(QStringLiteral("intraday"))
                                        .toArray().at(0).toObject().value(QStringLiteral("interval")).toArray();
        const QVector<HistoryFeed::Bar> bars = m_feed->intradayBars(symbol(), from, to, 30);
        QCOMPARE(elements.size(), bars.size());
        // Makes sure that the first and last bars really have different UTC offsets. Without that
        // the comparison below would pass without testing a clock change.
        QVERIFY(newYork().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(bars.first().time, Qt::UTC))
                != newYork().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(bars.last().time, Qt::UTC)));
        const QString format = QStringLiteral("yyyy-MM-ddThh:mm:ss");
        for (int i = 0; i < elements.size(); ++i) {
            const HistoryFeed::Bar &bar = bars.at(bars.size() - 1 - i);
            const QJsonObject element = elements.at(i).toObject();
            QCOMPARE(element.value(QStringLiteral("startdatetime")).toString(),
                     QDateTime::fromMSecsSinceEpoch(bar.time, newYork()).toString(format));
            // The end is the last second of the bar and not the start of the next one: a 30-minute
            // bar from 09:30 ends at 09:59:59.
            QCOMPARE(element.value(QStringLiteral("enddatetime")).toString(),
                     QDateTime::fromMSecsSinceEpoch(bar.time + 30 * 60000 - 1000, newYork()).toString(format));
        }
    }

    void tradesOverHttp()
    {
        const QDate day = SyntheticMarket::previousTradingDay(m_market->today());
        const QString d = day.toString(Qt::ISODate);
        const QJsonObject reply = getJson({{QStringLiteral("mtd"), QStringLiteral("getHistoricTradesBySymbol.json")},
                                           {QStringLiteral("startDateTime"), d + QStringLiteral("T10:00:00")},
                                           {QStringLiteral("endDateTime"), d + QStringLiteral("T11:00:00")},
                                           {QStringLiteral("symbol"), symbol()},
                                           {QStringLiteral("gzip"), QStringLiteral("on")},
                                           {QStringLiteral("limit"), QStringLiteral("20")}});
        const QJsonArray trades = reply.value(QStringLiteral("results")).toObject().value(QStringLiteral("trades")).toObject()
                                      .value(QStringLiteral("trade")).toArray();
        // The newest twenty of the hour, its last second included.
        const QVector<HistoryFeed::Trade> expected
            = m_feed->trades(symbol(), nyMs(day, QTime(10, 0)), nyMs(day, QTime(11, 0, 0, 999)));
        // The hour has more trades than the limit, which has to cut from the old end. The loop
        // therefore compares the elements with the feed's trades counted from the last one
        // backwards.
        QCOMPARE(trades.size(), 20);
        for (int i = 0; i < 20; ++i) {
            const HistoryFeed::Trade &trade = expected.at(expected.size() - 1 - i);
            const QJsonObject element = trades.at(i).toObject();
            // Converts the answer's text back to an instant, so the check covers the zone the text
            // is written in as well as its digits.
            QCOMPARE(QM::dateTimeToMSecFromEpoch(element.value(QStringLiteral("datetime")).toString()), trade.time);
            QCOMPARE(float(element.value(QStringLiteral("price")).toDouble()), trade.price);
            QCOMPARE(qint64(element.value(QStringLiteral("volume")).toDouble()), trade.size);
        }

        // This call names no dates; the server chooses the range, and its newest trade has to
        // belong to today's session.
        const QJsonObject recent = getJson({{QStringLiteral("mtd"), QStringLiteral("getRecentTradesBySymbol.json")},
                                            {QStringLiteral("symbol"), symbol()},
                                            {QStringLiteral("gzip"), QStringLiteral("on")},
                                            {QStringLiteral("limit"), QStringLiteral("50")}});
        const QJsonArray latest = recent.value(QStringLiteral("results")).toObject().value(QStringLiteral("trades")).toObject()
                                      .value(QStringLiteral("trade")).toArray();
        QCOMPARE(latest.size(), 50);
        QCOMPARE(nyDate(QM::dateTimeToMSecFromEpoch(latest.first().toObject().value(QStringLiteral("datetime")).toString())),
                 m_market->today());
    }

    void badQueries_data()
    {
        QTest::addColumn<Query>("items");
        QTest::addColumn<int>("status");
        const auto item = [](const char *k, const char *v) { return qMakePair(QString::fromLatin1(k), QString::fromLatin1(v)); };
        // The dates in this row are valid, so the refusal comes from the missing symbol.
        QTest::newRow("no symbol") << Query{item("mtd", "getFullHistory.json"),
                                                                     item("start", "2024-01-02"), item("end", "2024-01-05")}
                                   << 400;
        QTest::newRow("a date that is not one") << Query{item("mtd", "getFullHistory.json"),
                                                                                  item("symbol", "ABC"), item("start", "01/02/2024"),
                                                                                  item("end", "2024-01-05")}
                                                << 400;
        // The same query would do for daily bars; it is the interval that this method cannot go
        // without.
        QTest::newRow("no interval") << Query{item("mtd", "getIntervals.json"), item("symbol", "ABC"),
                                                                       item("start", "2024-01-02"), item("end", "2024-01-05")}
                                     << 400;
        QTest::newRow("a date-time that is not one")
            << Query{item("mtd", "getHistoricTradesBySymbol.json"), item("symbol", "ABC"),
                                              item("startDateTime", "2024-01-02 10:00")}
            << 400;
    }

    void badQueries()
    {
        QFETCH(Query, items);
        QFETCH(int, status);
        QCOMPARE(get(items).status, status);
    }

    // A bars answer is the very text a JSON document of it writes: read
    // back and written again it does not change by a byte, whatever the
    // prices' places and the volumes' sizes.
    void barsAnswersAreWhatTheDocumentWrites_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("symbol");
        // Zero selects the daily method, for which no interval is sent. The days column says how
        // far before today the range begins.
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("days");
        const QString liquid = m_market->listing(m_liquid).symbol;
        const QString cheap = fourPlaceSymbol();
        // A long range of daily bars, whose prices and volumes cover many lengths of number.
        QTest::newRow("days") << "getFullHistory.json" << liquid << 0 << 400;
        QTest::newRow("minutes up to now") << "getIntervals.json" << liquid << 1 << 4;
        QTest::newRow("quarter hours") << "getIntervals.json" << liquid << 15 << 10;
        QTest::newRow("minutes, four places") << "getIntervals.json" << cheap << 1 << 4;
        QTest::newRow("days, four places") << "getFullHistory.json" << cheap << 0 << 60;
        QTest::newRow("unknown symbol, days") << "getFullHistory.json" << "NO-SUCH" << 0 << 5;
        QTest::newRow("unknown symbol, minutes") << "getIntervals.json" << "NO-SUCH" << 1 << 2;
    }

    void barsAnswersAreWhatTheDocumentWrites()
    {
        QFETCH(QString, method);
        QFETCH(QString, symbol);
        QFETCH(int, minutes);
        QFETCH(int, days);
        const QDate today = m_market->today();
        // The end lies a day after today, so the running session is part of the answer. The
        // position of the items matters, because the end date is replaced by index further down.
        Query query{{QStringLiteral("mtd"), method},
                    {QStringLiteral("symbol"), symbol},
                    {QStringLiteral("start"), today.addDays(-days).toString(Qt::ISODate)},
                    {QStringLiteral("end"), today.addDays(1).toString(Qt::ISODate)}};
        if (minutes > 0)
            query.append({QStringLiteral("interval"), QString::number(minutes)});
        const HttpAnswer answer = get(query);
        QCOMPARE(answer.status, 200);
        // Days that are over answer the same every time: the answer built as
        // a document (the fault that leaves the body plain takes that road)
        // is the same text.
        Query past = query;
        // Index 3 is the end date. An interval is appended after it and does not move it. Ending
        // on the previous trading day leaves out the running session, which could grow between two
        // requests.
        past[3].second = SyntheticMarket::previousTradingDay(today).toString(Qt::ISODate);
        const HttpAnswer fast = get(past);
        // The count of 1 limits the fault to the next answer, so the comparison has one body from
        // either way of building it.
        m_feed->setFault(HistoryFeed::Fault::PlainBody, 1);
        const HttpAnswer built = get(past);
        QCOMPARE(fast.status, 200);
        QCOMPARE(fast.body, built.body);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Compact output has no blanks, and Qt 5 keeps the keys of an object sorted. A
        // hand-written answer therefore has to use the same key order, escapes and number forms to
        // match byte for byte.
        QCOMPARE(document.toJson(QJsonDocument::Compact), answer.body);
        const QJsonArray lists = document.object().value(QStringLiteral("results")).toObject()
                                     .value(minutes > 0 ? QStringLiteral("intraday") : QStringLiteral("history")).toArray();
        // An unknown symbol is no error for the server: the status above is still 200, and the
        // list is empty.
        if (symbol == QLatin1String("NO-SUCH"))
            QVERIFY(lists.isEmpty());
        else
            QVERIFY(!lists.at(0).toObject().value(minutes > 0 ? QStringLiteral("interval") : QStringLiteral("eoddata"))
                         .toArray().isEmpty());
    }

    void tradesAnswersAreWhatTheDocumentWrites_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("limit");
        const QString liquid = m_market->listing(m_liquid).symbol;
        const QString cheap = fourPlaceSymbol();
        // Zero days stands for a query without a range, and an empty limit for one that leaves the
        // limit to the server.
        QTest::newRow("recent") << "getRecentTradesBySymbol.json" << liquid << 0 << "";
        QTest::newRow("recent, many") << "getRecentTradesBySymbol.json" << liquid << 0 << "5000";
        QTest::newRow("a past day") << "getHistoricTradesBySymbol.json" << liquid << 1 << "10000";
        QTest::newRow("past days, four places") << "getHistoricTradesBySymbol.json" << cheap << 3 << "10000";
        QTest::newRow("unknown symbol, recent") << "getRecentTradesBySymbol.json" << "NO-SUCH" << 0 << "";
        QTest::newRow("unknown symbol, past") << "getHistoricTradesBySymbol.json" << "NO-SUCH" << 2 << "";
    }

    void tradesAnswersAreWhatTheDocumentWrites()
    {
        QFETCH(QString, method);
        QFETCH(QString, symbol);
        QFETCH(int, days);
        QFETCH(QString, limit);
        Query query{{QStringLiteral("mtd"), method}, {QStringLiteral("symbol"), symbol}};
        if (!limit.isEmpty())
            query.append({QStringLiteral("limit"), limit});
        // The range counts calendar days back from the previous trading day. One day gives 1 - 1 =
        // 0, just that day; three days start two days before it.
        if (days > 0) {
            const QDate last = SyntheticMarket::previousTradingDay(m_market->today());
            query.append({QStringLiteral("startDateTime"), last.addDays(1 - days).toString(Qt::ISODate) + QStringLiteral("T00:00:00")});
            query.append({QStringLiteral("endDateTime"), last.toString(Qt::ISODate) + QStringLiteral("T23:59:59")});
        }
        const HttpAnswer answer = get(query);
        QCOMPARE(answer.status, 200);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(document.toJson(QJsonDocument::Compact), answer.body);
        const QJsonArray trades =
            document.object().value(QStringLiteral("results")).toObject().value(QStringLiteral("trades")).toObject()
                .value(QStringLiteral("trade")).toArray();
        // Works both ways: the known symbols must have trades, and the unknown one must have none.
        QCOMPARE(trades.isEmpty(), symbol == QLatin1String("NO-SUCH"));
        // A query without a range includes today, where new trades may come in between two
        // requests, so only the past ranges are compared with a second answer.
        if (days > 0) {
            // Past days answer the same every time: the answer built as a
            // document is the same text.
            m_feed->setFault(HistoryFeed::Fault::PlainBody, 1);
            const HttpAnswer built = get(query);
            QCOMPARE(answer.body, built.body);
        }
    }

    // The dates of a query read as Qt's own "yyyy-MM-dd" reads them.
    void queryDatesAreReadAsQtReadsThem_data()
    {
        QTest::addColumn<QString>("text");
        QDate day = SyntheticMarket::previousTradingDay(m_market->today());
        // Each step goes back at least 25 days, so the twelve rows are spread over some nine
        // months or more, with different months and days of the month.
        for (int i = 0; i < 12; ++i, day = SyntheticMarket::previousTradingDay(day.addDays(-25)))
            QTest::newRow(qPrintable(day.toString(Qt::ISODate))) << day.toString(Qt::ISODate);
        const QString past = SyntheticMarket::previousTradingDay(m_market->today()).toString(Qt::ISODate);
        QTest::newRow("today") << m_market->today().toString(Qt::ISODate);
        QTest::newRow("a weekend") << QDate(2024, 6, 8).toString(Qt::ISODate);
        // From here on, most rows are near misses that a simple digit parser could let through.
        // Dates such as 30 February have the right shape and fail only against the calendar.
        QTest::newRow("no such day") << "2024-02-30";
        QTest::newRow("leap day") << "2024-02-29";
        QTest::newRow("not a leap day") << "2023-02-29";
        QTest::newRow("month 13") << "2024-13-01";
        QTest::newRow("month 0") << "2024-00-10";
        QTest::newRow("day 0") << "2024-06-00";
        QTest::newRow("year 0") << "0000-01-01";
        QTest::newRow("year 1") << "0001-01-01";
        QTest::newRow("one-digit month") << "2024-6-11";
        QTest::newRow("one-digit day") << "2024-06-1";
        // Dropping the last digit keeps the text at ten characters, so a check of the length alone
        // would not refuse it.
        QTest::newRow("leading space") << " " + past.left(9);
        QTest::newRow("trailing space") << past + " ";
        QTest::newRow("slashes") << QString(past).replace('-', '/');
        QTest::newRow("two-digit year") << past.mid(2);
        // Ten characters again, with the dashes in place; a number parser that accepts signs would
        // read the year as 24.
        QTest::newRow("sign") << "+024-06-11";
        // These count as digits for QChar::isDigit() but not for a parser of plain ASCII digits.
        QTest::newRow("wide digits") << QString::fromUtf8("\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x94-06-11");
        QTest::newRow("letters") << "2024-0a-11";
    }

    void queryDatesAreReadAsQtReadsThem()
    {
        QFETCH(QString, text);
        // Qt's own reading decides what is expected, so the rows need not say which of them are
        // valid.
        const QDate expected = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        const HttpAnswer answer = get({{QStringLiteral("mtd"), QStringLiteral("getFullHistory.json")},
                                       {QStringLiteral("symbol"), symbol()},
                                       {QStringLiteral("start"), text},
                                       {QStringLiteral("end"), text}});
        QCOMPARE(answer.status, expected.isValid() ? 200 : 400);
        if (!expected.isValid())
            return;
        const QJsonArray bars = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("results")).toObject()
                                    .value(QStringLiteral("history")).toArray().at(0).toObject()
                                    .value(QStringLiteral("eoddata")).toArray();
        const bool traded = expected == m_market->today() || SyntheticMarket::isTradingDay(expected);
        // A valid date can still have no bar. A weekend has none, and neither has a date such as 1
        // January of year 1, which is answered with 200 and an empty list because the history does
        // not reach back that far.
        QCOMPARE(bars.size(), traded && expected.year() > 1990 ? 1 : 0);
        if (!bars.isEmpty())
            QCOMPARE(bars.at(0).toObject().value(QStringLiteral("date")).toString(), expected.toString(Qt::ISODate));
    }

    // The answers' numbers are written by hand; they must be the text the
    // document writes: prices are whole ten-thousandths from a float, sizes
    // whole numbers, and anything else takes the general road.
    void numbersAreWhatTheDocumentWrites_data()
    {
        QTest::addColumn<QVector<double>>("values");
        // This is 2 to the power of 53, up to which a double holds each whole number exactly. The
        // row below tests just under it, at it and beyond it.
        const double maxExact = 9007199254740992.0;
        QTest::newRow("edges") << QVector<double>{0.0001, 0.0009, 0.001, 0.0015, 0.01, 0.1, 0.5, 0.9999, 1.0001, 1.1,
                                                  9.99, 10.0001, 99.99, 999.99, 1000.5, 9999.9999, 10000.0001,
                                                  99999.9999, 123456.789, 9999999.9999, 12345678901.2345,
                                                  99999999999.9999, 100000000000.5, -0.0001, -12.5, -9999.9999};
        QTest::newRow("whole") << QVector<double>{0, 1, 7, 10, 100, 10000, 100000, 999999, 1000000, 123456789,
                                                  2147483648.0, 1e12, 1e15, maxExact - 1, maxExact, maxExact * 2, 1e20,
                                                  -1, -100000};
        // Values that four decimals cannot hold. For instance, 0.1 + 0.2 is 0.30000000000000004 as
        // a double, and cutting it to 0.3 would change the number.
        QTest::newRow("not in ten-thousandths")
            << QVector<double>{0.00001, 0.00005, 0.00012345, 1.0 / 3.0, 0.1 + 0.2, 2.0 / 3.0 * 1000, 1.00001,
                               3.14159265358979, 1e-300, 5e-324, 1e300, std::numeric_limits<double>::max(), 1e11 + 0.25,
                               1e15 + 0.5, -0.00001, -1.0 / 7.0};

        // Seeded draws, the same on every run.
        QRandomGenerator random(20241217);
        // Draws values of n / 10000 with n from the lower bound up to, but not including, the
        // upper one, in steps of the given multiple. With from and multiple both 100, a remainder
        // of 12345 is cut to 12300, n is 12400 and the value 1.24.
        auto tenThousandths = [&random](qint64 from, qint64 to, qint64 multiple, int count) {
            QVector<double> values;
            for (int i = 0; i < count; ++i) {
                const qint64 n = from + qint64(random.generate64() % quint64(to - from)) / multiple * multiple;
                values.append(double(n) / 10000.0);
            }
            return values;
        };
        QTest::newRow("below one") << tenThousandths(1, 10000, 1, 20000);
        QTest::newRow("up to 10000") << tenThousandths(1, 100000000, 1, 100000);
        QTest::newRow("whole cents") << tenThousandths(100, 100000000, 100, 20000);
        QTest::newRow("up to ten million") << tenThousandths(1, 100000000000, 1, 20000);
        QTest::newRow("up to 10^11") << tenThousandths(1, 1000000000000000, 1, 20000);
        // Above the range of the previous row a double no longer separates all ten-thousandths, so
        // many of these values have another shortest text than their four decimals.
        QTest::newRow("beyond 10^11") << tenThousandths(1000000000000000, 1000000000000000000, 1, 20000);

        // Prices as the market quotes them, through the float a bar holds.
        QVector<double> prices;
        for (int i = 0; i < 50000; ++i) {
            // Draws the logarithm evenly and not the price. The range from 0.0001 to 100000 spans
            // nine powers of ten, and each of them gets about a ninth of the draws; an even draw
            // of prices would hardly produce one below a dollar.
            const float price = float(std::exp(random.bounded(std::log(100000.0) - std::log(0.0001)) + std::log(0.0001)));
            const float ticked = float(price >= 1.0f ? std::round(double(price) * 100) / 100 : std::round(double(price) * 10000) / 10000);
            // Goes from float to whole ten-thousandths and back. The float nearest to 12.34 is
            // about 12.34000015; times 10000 and rounded this is 123400, which gives the double
            // 12.34 again.
            for (float p : {price, ticked})
                prices.append(double(std::llround(double(p) * 10000.0)) / 10000.0);
        }
        QTest::newRow("prices from floats") << prices;

        QVector<double> volumes;
        // The upper bound runs through the powers of two from 2 to 2 to the power of 52, so small
        // and very large volumes come equally often and each is exact as a double.
        for (int i = 0; i < 20000; ++i)
            volumes.append(double(random.generate64() % (quint64(1) << (1 + i % 52))));
        QTest::newRow("volumes") << volumes;
    }

    void numbersAreWhatTheDocumentWrites()
    {
        QFETCH(QVector<double>, values);
        for (double value : values) {
            // Both texts are wrapped in an array, because a JSON document in Qt 5 needs an array
            // or object at its top. It also shows that the number is appended to what the buffer
            // already holds.
            QByteArray written("[");
            JsonNumber::append(written, value);
            written += ']';
            const QByteArray document = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
            if (written != document)
                QFAIL(qPrintable(QStringLiteral("%1 written as %2, the document writes %3")
                                     .arg(value, 0, 'g', 17)
                                     .arg(QString::fromLatin1(written), QString::fromLatin1(document))));
            // Numbers with a fraction are the shortest text that reads back.
            if (std::floor(value) != value) {
                // Whole numbers are left out of this check because the general format may write
                // them with an exponent where the document does not.
                const QByteArray shortest = QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
                if (written.mid(1).chopped(1) != shortest)
                    QFAIL(qPrintable(QStringLiteral("%1 written as %2, the shortest form is %3")
                                         .arg(value, 0, 'g', 17)
                                         .arg(QString::fromLatin1(written), QString::fromLatin1(shortest))));
            }
        }
    }

    // Wall times are written by hand from a cached offset and a cached day;
    // they must be what the calendar says, across days, months, years and
    // both clock changes, also when times come out of order.
    void wallTextIsTheCalendars_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QVector<qint64>>("times");
        // Lists the instants from one time to another, both ends included if the step meets them.
        // The steps count real milliseconds and not wall time, so over a clock change the text
        // must jump while the instants go on evenly. Odd steps such as 20 minutes and 7 seconds
        // keep the samples from falling on the same minute and second.
        auto span = [](const QDateTime &from, const QDateTime &to, qint64 stepMs) {
            QVector<qint64> times;
            for (qint64 t = from.toMSecsSinceEpoch(); t <= to.toMSecsSinceEpoch(); t += stepMs)
                times.append(t);
            return times;
        };
        const QByteArray ny("America/New_York");
        const QTimeZone zone(ny);
        QTest::newRow("minutes over the spring change")
            << ny << span(QDateTime(QDate(2024, 3, 9), QTime(0, 0), zone), QDateTime(QDate(2024, 3, 11), QTime(0, 0), zone), 60000);
        QTest::newRow("seconds over the spring change")
            << ny << span(QDateTime(QDate(2024, 3, 10), QTime(1, 0), zone), QDateTime(QDate(2024, 3, 10), QTime(4, 0), zone), 1000);
        // In autumn the hour from 01:00 to 02:00 passes twice, so two instants an hour apart have
        // the same text. Only the changed offset tells them apart.
        QTest::newRow("minutes over the autumn change")
            << ny << span(QDateTime(QDate(2024, 11, 2), QTime(0, 0), zone), QDateTime(QDate(2024, 11, 4), QTime(0, 0), zone), 60000);
        QTest::newRow("seconds over the autumn change")
            << ny << span(QDateTime(QDate(2024, 11, 3), QTime(0, 0), zone), QDateTime(QDate(2024, 11, 3), QTime(3, 0), zone), 1000);
        // A day and a little more at a time, over leap years, 2000 and
        // every month's end.
        QTest::newRow("days over years")
            << ny << span(QDateTime(QDate(1985, 12, 25), QTime(0, 0), zone), QDateTime(QDate(2031, 1, 5), QTime(0, 0), zone),
                          24 * 3600000 + 37 * 60000 + 13000);
        // Qt's own calendar keeps to standard time before 1970: a winter.
        QTest::newRow("hours before 1970")
            << ny << span(QDateTime(QDate(1968, 11, 1), QTime(0, 0), zone), QDateTime(QDate(1969, 3, 1), QTime(0, 0), zone),
                          3600000 + 1000);
        // Daily bars start at midnight and are written by their date.
        QVector<qint64> midnights;
        // Covers each day from 1970 to the end of 2059, including the leap days and the days on
        // which the clocks change.
        for (QDate d(1970, 1, 2); d < QDate(2060, 1, 1); d = d.addDays(1))
            midnights.append(QDateTime(d, QTime(0, 0), zone).toMSecsSinceEpoch());
        QTest::newRow("midnights") << ny << midnights;
        // Its offset is positive and its daylight time spans the turn of the year, so the offset
        // changes in the opposite order to New York's within 2024.
        const QByteArray sydney("Australia/Sydney");
        QTest::newRow("a zone south and east of UTC")
            << sydney << span(QDateTime(QDate(2024, 1, 1), QTime(0, 0), QTimeZone(sydney)),
                              QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone(sydney)), 20 * 60000 + 7000);
        QRandomGenerator random(1217);
        const qint64 from = QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 to = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        QVector<qint64> scattered;
        for (int i = 0; i < 20000; ++i) {
            // Whole seconds, and now and then the same day again.
            const qint64 t = from + qint64(random.generate64() % quint64(to - from)) / 1000 * 1000;
            // The second time follows the first by less than two hours. It mostly falls on the
            // same day, which reuses what is cached, and sometimes on the next; the following pair
            // may then lie years away in either direction.
            scattered << t << t + 1000 * random.bounded(7200);
        }
        QTest::newRow("out of order") << ny << scattered;
    }

    void wallTextIsTheCalendars()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QVector<qint64>, times);
        const QTimeZone timeZone(zone);
        QVERIFY(timeZone.isValid());
        // One object serves the whole row. Its cached offset and day pass from one time to the
        // next, and that is what the test is about; a new object for each time would hide a stale
        // cache.
        WallText wallText(timeZone);
        // The C locale keeps the expected text in plain digits on any machine.
        const QLocale c = QLocale::c();
        for (qint64 ms : times) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, timeZone);
            const QByteArray expected = c.toString(at, QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1();
            // The buffer already holds a character, so a function that replaced the contents
            // instead of appending would give a different text after mid(1).
            QByteArray written("x");
            wallText.append(written, ms);
            QByteArray date;
            wallText.appendDate(date, ms);
            const QString text = wallText(ms);
            if (written.mid(1) != expected || text != QLatin1String(expected)
                || date != c.toString(at.date(), QStringLiteral("yyyy-MM-dd")).toLatin1())
                QFAIL(qPrintable(QStringLiteral("%1 ms written as %2 (date %3), the calendar says %4")
                                     .arg(ms)
                                     .arg(QString::fromLatin1(written.mid(1)), QString::fromLatin1(date),
                                          QString::fromLatin1(expected))));
        }
    }

    // Today's session is kept for the listings asked for last; whatever
    // was asked before, and in whatever order, a listing's bars and trades
    // of today are its own.
    void todayIsTheSameWhateverWasAskedBefore()
    {
        // Both made at one instant: the session so far is the same.
        const QDateTime now = m_market->clock()();
        // Without a stopped clock the two feeds could see the session end at different moments,
        // and their trades would differ for that reason alone.
        const HistoryFeed::Clock stopped = [now] { return now; };
        HistoryFeed asked(m_market.get(), stopped);
        HistoryFeed once(m_market.get(), stopped);
        const QDate today = m_market->today();
        const qint64 from = nyMs(today, QTime(0, 0));
        // The last millisecond of today, taken from the next midnight and not by adding 24 hours,
        // so it also holds on a day with a clock change.
        const qint64 to = nyMs(today.addDays(1), QTime(0, 0)) - 1;
        QStringList symbols;
        for (int i = 0; i < m_market->listingCount() && symbols.size() < 14; ++i) {
            if (m_market->quote(i).volume > 0)
                symbols << m_market->listing(i).symbol;
        }
        // Enough different listings are needed for some to be pushed out of what the feed keeps
        // and then asked for again.
        QVERIFY(symbols.size() >= 10);
        QVector<int> order;
        // Three rounds go forwards, backwards and forwards again. Turning round asks for the same
        // listing twice in a row, while the others return after different gaps. With 14 symbols
        // that is 42 requests, and the 60 seeded draws below bring it to 102.
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < symbols.size(); ++i)
                order << (round == 1 ? symbols.size() - 1 - i : i);
        }
        QRandomGenerator random(42);
        for (int i = 0; i < 60; ++i)
            order << int(random.bounded(symbols.size()));
        QHash<QString, QVector<HistoryFeed::Trade>> expected;
        // The reference feed is asked for the trades of each symbol once and in the opposite
        // order, so its answers do not rest on the sequence under test.
        for (int i = symbols.size() - 1; i >= 0; --i)
            expected.insert(symbols.at(i), once.trades(symbols.at(i), from, to));
        for (int k : order) {
            const QString &symbol = symbols.at(k);
            const QVector<HistoryFeed::Trade> trades = asked.trades(symbol, from, to);
            QVERIFY2(!trades.isEmpty(), qPrintable(symbol));
            QCOMPARE(trades.size(), expected.value(symbol).size());
            for (int j = 0; j < trades.size(); ++j) {
                const HistoryFeed::Trade &a = trades.at(j), &b = expected.value(symbol).at(j);
                // Compares with == and not with QCOMPARE, which allows floats a small difference.
                // The trades have to be identical.
                QVERIFY2(a.time == b.time && a.price == b.price && a.size == b.size, qPrintable(symbol));
            }
            QCOMPARE(asked.intradayBars(symbol, today, today, 1).size(), once.intradayBars(symbol, today, today, 1).size());
        }
    }

    void unknownSymbolHasNoHistory()
    {
        const QJsonObject reply = getJson({{QStringLiteral("mtd"), QStringLiteral("getFullHistory.json")},
                                           {QStringLiteral("symbol"), QStringLiteral("NO-SUCH")},
                                           {QStringLiteral("gzip"), QStringLiteral("on")},
                                           {QStringLiteral("start"), QStringLiteral("2024-01-02")},
                                           {QStringLiteral("end"), QStringLiteral("2024-01-05")}});
        QVERIFY(reply.value(QStringLiteral("results")).toObject().value(QStringLiteral("history")).toArray().isEmpty());
    }

    // Arms the faults one after another, each for a single answer, and checks the damage it does.
    // The order matters: a fault set before the previous one was used up would replace the case
    // under test.
    void faults()
    {
        const QDate to = SyntheticMarket::previousTradingDay(m_market->today());
        // The gzip item stands third on purpose; the last check removes it by its position.
        const Query query{{QStringLiteral("mtd"), QStringLiteral("getFullHistory.json")},
                                                   {QStringLiteral("symbol"), symbol()},
                                                   {QStringLiteral("gzip"), QStringLiteral("on")},
                                                   {QStringLiteral("start"), to.addDays(-20).toString(Qt::ISODate)},
                                                   {QStringLiteral("end"), to.toString(Qt::ISODate)}};
        auto eod = [](const QJsonObject &reply) {
            return reply.value(QStringLiteral("results")).toObject().value(QStringLiteral("history")).toArray().at(0)
                .toObject().value(QStringLiteral("eoddata")).toArray();
        };

        m_feed->setFault(HistoryFeed::Fault::NaPrices, 1);
        QJsonArray days = eod(getJson(query));
        // The list runs from newest to oldest, so the fault sits in the oldest day. Its neighbour,
        // checked next, must still have a number.
        QCOMPARE(days.last().toObject().value(QStringLiteral("open")).toString(), QStringLiteral("n/a"));
        QVERIFY(days.at(days.size() - 2).toObject().value(QStringLiteral("open")).isDouble());
        // Only the one answer.
        QVERIFY(eod(getJson(query)).last().toObject().value(QStringLiteral("open")).isDouble());

        m_feed->setFault(HistoryFeed::Fault::ZeroPrices, 1);
        days = eod(getJson(query));
        QCOMPARE(days.last().toObject().value(QStringLiteral("low")).toDouble(), 0.0);
        m_feed->setFault(HistoryFeed::Fault::TextVolumes, 1);
        days = eod(getJson(query));
        QVERIFY(days.last().toObject().value(QStringLiteral("sharevolume")).isString());
        m_feed->setFault(HistoryFeed::Fault::EquityInfo, 1);
        QVERIFY(getJson(query).value(QStringLiteral("results")).toObject().contains(QStringLiteral("equityinfo")));

        m_feed->setFault(HistoryFeed::Fault::InvalidJson, 1);
        HttpAnswer answer = get(query);
        // The status is still 200, so a client learns of this fault only by parsing the body.
        QCOMPARE(answer.status, 200);
        QJsonParseError error;
        QJsonDocument::fromJson(Unzipper::gUncompress(answer.body), &error);
        QVERIFY(error.error != QJsonParseError::NoError);

        m_feed->setFault(HistoryFeed::Fault::PlainBody, 1);
        // The query still asks for gzip, yet the body parses without being unpacked: the answer
        // ignores what was requested.
        answer = get(query);
        QVERIFY(QJsonDocument::fromJson(answer.body).isObject());
        // Without "gzip=on" the body is plain anyway.
        answer = get(query.mid(0, 2) + query.mid(3));
        QVERIFY(QJsonDocument::fromJson(answer.body).isObject());
    }
};

// Runs with a QCoreApplication, which provides the event loop the network needs, so the test works
// without a display.
QTEST_GUILESS_MAIN(TestHistoryFeed)
#include "tst_historyfeed.moc"
