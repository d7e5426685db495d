/*
 * Checks that the market wire is dense enough for a client that polls every 30 s, and that story
 * pages carry their credit. The arrival times are first tested as a bare list for one date, then
 * through the news cache, where each poll passes on the newest id it has seen. The wire tests work
 * in New York time, and the dates are fixed, so the results do not depend on the day of the run.
 */
#include <QtTest>

#include <builtinlistingdirectory.h>
#include <marketcontent.h>
#include <newsfeed.h>

// The quote proxy's market wire and story credits, which the workstation's
// news poller and story view depend on.
class TestNewsFeed : public QObject
{
    Q_OBJECT
private slots:
    // The rows cover both UTC offsets of New York and the first weekday after the clocks change,
    // where a fixed offset would shift the whole wire by an hour.
    void wireCoversTheTradingDay_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("summer weekday") << QDate(2024, 6, 12);
        QTest::newRow("winter weekday") << QDate(2024, 1, 17);
        QTest::newRow("day after the spring switch") << QDate(2024, 3, 11);
    }

    // Any two polls 30 s apart inside the trading day see a new headline.
    void wireCoversTheTradingDay()
    {
        QFETCH(QDate, date);
        const QTimeZone zone = MarketContent::newYork();
        const QVector<qint64> arrivals = NewsFeed::wireArrivals(date, zone, 11);
        const qint64 start = QDateTime(date, NewsFeed::WIRE_START, zone).toMSecsSinceEpoch();
        const qint64 end = QDateTime(date, NewsFeed::WIRE_END, zone).toMSecsSinceEpoch();
        // One arrival for each window, with the span in milliseconds: windows of 15 s would give
        // 240 arrivals an hour.
        QCOMPARE(arrivals.size(), int((end - start) / (NewsFeed::WIRE_WINDOW_SECONDS * 1000)));
        QVERIFY(arrivals.first() >= start && arrivals.last() < end);
        // The gaps at both ends count as well, or a poll just after the start or just before the
        // end could come back empty.
        QVERIFY(arrivals.first() - start < 30000 && end - arrivals.last() <= 30000);
        for (int i = 1; i < arrivals.size(); ++i) {
            QVERIFY(arrivals.at(i) > arrivals.at(i - 1));
            // With gaps strictly under 30 s, a poll finds something new even if the last one fell
            // right on an arrival.
            QVERIFY2(arrivals.at(i) - arrivals.at(i - 1) < 30000, qPrintable(QString::number(i)));
            QCOMPARE(arrivals.at(i) % 1000, 0);
        }
        // The same arguments give the same list again; changing only the last one from 11 to 12
        // gives another.
        QCOMPARE(NewsFeed::wireArrivals(date, zone, 11), arrivals);
        QVERIFY(NewsFeed::wireArrivals(date, zone, 12) != arrivals);
    }

    void noWireAtWeekends()
    {
        // 15 and 16 June 2024 are a Saturday and a Sunday.
        QVERIFY(NewsFeed::wireArrivals(QDate(2024, 6, 15), MarketContent::newYork(), 11).isEmpty());
        QVERIFY(NewsFeed::wireArrivals(QDate(2024, 6, 16), MarketContent::newYork(), 11).isEmpty());
    }

    // The cache itself: during the session every 30 s brings items.
    void cacheGrowsEveryThirtySeconds()
    {
        const MarketContent content(BuiltInListingDirectory(40, 7));
        QDateTime now(QDate(2024, 6, 12), QTime(9, 0), MarketContent::newYork());
        // Starts from the newest item at 9:00. first() needs a list that is not empty, so the
        // cache must hold something by then.
        qint64 lastId = content.newsCache(0, now, 1).first().cacheId;
        // Sixty polls of 30 s run from 9:00 to 9:30.
        for (int poll = 0; poll < 60; ++poll) {
            now = now.addSecs(30);
            const auto items = content.newsCache(lastId, now, 1000);
            QVERIFY2(!items.isEmpty(), qPrintable(now.toString(Qt::ISODate)));
            // Items come newest first, so the first id is the mark for the next poll; a later one
            // would bring the same items again.
            lastId = items.first().cacheId;
        }
    }

    void creditsBeforeTheEndOfTheBody()
    {
        const QByteArray page = NewsFeed::withCredits("<html><body><p>Story</p></body></html>");
        QCOMPARE(page, ("<html><body><p>Story</p><p class=\"credit\">News by QuoteMedia<br>\n"
                        "<a href=\"http://www.quotemedia.com\" target=\"_blank\">www.quotemedia.com</a></p>\n"
                        "</body></html>"));
        // Without a closing body tag the credit goes after the text.
        QVERIFY(NewsFeed::withCredits("plain").startsWith("plain<p class=\"credit\">"));
    }
};

QTEST_GUILESS_MAIN(TestNewsFeed)
#include "tst_newsfeed.moc"
