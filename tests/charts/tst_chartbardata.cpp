// A chart's bar data without the view: the loaded bars, the shown bars with
// their regular-hours window and empty candles, the closing candle of a
// session that is still under way, live trades, and the timeline of the
// shown bars.

#include "../common/localzone.h"

#include <chartbardata.h>
#include <marketdata.h>

#include <QtTest>

#include <algorithm>

namespace {

const QDate kMonday(2017, 3, 20);
const QDate kTuesday(2017, 3, 21);

qint64 ny(const QDate &date, const QTime &time)
{
    return MarketData::marketTimeToMSecs(date, time);
}

// One bar per `minutes` from `from` up to `to` (excluded), closes counting up.
HistoricalPriceData bars(const QDate &date, const QTime &from, const QTime &to, int minutes = 1)
{
    HistoricalPriceData data;
    int i = 0;
    for (qint64 t = ny(date, from); t < ny(date, to); t += qint64(minutes) * 60000, ++i) {
        data.time.append(t);
        data.open.append(10);
        data.close.append(10.0f + float(i));
        data.high.append(20);
        data.low.append(5);
        data.volume.append(100);
    }
    return data;
}

ChartBarData::Shape shape(qint64 interval, bool extended, bool empty = true)
{
    ChartBarData::Shape s;
    s.interval = interval;
    s.extendedHours = extended;
    s.emptyCandles = empty;
    return s;
}

QStringList hhmm(const std::vector<qint64> &times)
{
    QStringList out;
    for (qint64 t : times)
        out << MarketData::marketDateTime(t).toString(QStringLiteral("hh:mm"));
    return out;
}

bool strictlyAscending(const std::vector<qint64> &times)
{
    return std::adjacent_find(times.begin(), times.end(), std::greater_equal<qint64>()) == times.end();
}

} // namespace

class TestChartBarData : public QObject
{
    Q_OBJECT

private slots:
    void loadedFromTheFirstIndex();
    void regularHoursWindow();
    void idleListingGetsOneBarPerInterval_data();
    void idleListingGetsOneBarPerInterval();
    void runningSessionWithoutAGap();
    void finishedSessionClosesAtItsEnd();
    void tradesOpenAndUpdateBars();
    void timelineFollowsTheShownBars();
    void clearedBarsThenTradesGiveAValidTimeline();
    void barBefore();
    void nextBarFollowsNewYorksClock_data();
    void nextBarFollowsNewYorksClock();
};

void TestChartBarData::loadedFromTheFirstIndex()
{
    ChartBarData data;
    HistoricalPriceData reply = bars(kMonday, QTime(9, 30), QTime(9, 40));
    data.setLoaded(reply, 3);
    QCOMPARE(data.loaded().size(), size_t(7));
    QCOMPARE(data.loaded().times.front(), ny(kMonday, QTime(9, 33)));
    // A short column bounds what is taken.
    reply.volume.removeLast();
    data.setLoaded(reply, 0);
    QCOMPARE(data.loaded().size(), size_t(9));
    data.setLoaded(reply, 99);
    QVERIFY(data.loaded().isEmpty());
}

void TestChartBarData::regularHoursWindow()
{
    ChartBarData data;
    data.setLoaded(bars(kMonday, QTime(9, 28), QTime(9, 32)), 0);
    QVERIFY(!data.rebuild(shape(60000, false, false), ny(kTuesday, QTime(12, 0))));
    QCOMPARE(hhmm(data.shown().times), QStringList({"09:30", "09:31"}));
    data.rebuild(shape(60000, true, false), ny(kTuesday, QTime(12, 0)));
    QCOMPARE(data.shown().size(), size_t(4));
}

void TestChartBarData::idleListingGetsOneBarPerInterval_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QTime>("now");
    QTest::newRow("regular hours, inside the minute") << false << QTime(10, 8, 30);
    QTest::newRow("extended hours, inside the minute") << true << QTime(10, 8, 30);
    QTest::newRow("on the minute") << false << QTime(10, 8, 0);
}

void TestChartBarData::idleListingGetsOneBarPerInterval()
{
    // Trades up to 10:04, then none for three minutes: the rebuild at 10:08
    // and a bit shows each minute once, the last one being the minute now
    // falls in, and the next minute's trade opens a bar of its own.
    QFETCH(bool, extended);
    QFETCH(QTime, now);
    ChartBarData data;
    data.setLoaded(bars(kMonday, QTime(9, 30), QTime(10, 5)), 0);
    QVERIFY(data.rebuild(shape(60000, extended), ny(kMonday, now)));
    data.resetTimeline(60000);
    const std::vector<qint64> &times = data.shown().times;
    QVERIFY(strictlyAscending(times));
    QCOMPARE(hhmm(times).mid(int(times.size()) - 5), QStringList({"10:04", "10:05", "10:06", "10:07", "10:08"}));
    for (size_t i = times.size() - 4; i < times.size(); ++i) {
        QCOMPARE(data.shown().volume[i], 0.0f);
        QCOMPARE(data.shown().close[i], data.shown().close[times.size() - 5]);
    }
    QCOMPARE(data.timeline().getTimes(), times);

    QVERIFY(data.applyTrade(12.5f, 300, ny(kMonday, QTime(10, 9, 10)), 60000));
    data.syncTimelineTail(2);
    QCOMPARE(hhmm(times).mid(int(times.size()) - 2), QStringList({"10:08", "10:09"}));
    QCOMPARE(data.shown().close.back(), 12.5f);
    QCOMPARE(data.shown().volume.back(), 300.0f);
    QVERIFY(!data.applyTrade(13.0f, 100, ny(kMonday, QTime(10, 9, 50)), 60000));
    QCOMPARE(data.shown().volume.back(), 400.0f);
    QVERIFY(strictlyAscending(times));
    QCOMPARE(data.timeline().getTimes(), times);
}

void TestChartBarData::runningSessionWithoutAGap()
{
    // The last bar is the minute now falls in: nothing to add.
    ChartBarData data;
    data.setLoaded(bars(kMonday, QTime(9, 30), QTime(10, 9)), 0);
    data.rebuild(shape(60000, false), ny(kMonday, QTime(10, 8, 40)));
    QCOMPARE(hhmm(data.shown().times).last(), QStringLiteral("10:08"));
    QCOMPARE(data.shown().size(), size_t(39));
    QCOMPARE(ChartBarData::runningBarTime(ny(kMonday, QTime(10, 8, 40)), 300000), ny(kMonday, QTime(10, 5)));
}

void TestChartBarData::finishedSessionClosesAtItsEnd()
{
    ChartBarData data;
    data.setLoaded(bars(kMonday, QTime(15, 30), QTime(15, 41), 10), 0);
    data.rebuild(shape(60000, false), ny(kTuesday, QTime(12, 0)));
    const QStringList times = hhmm(data.shown().times);
    QCOMPARE(times.first(), QStringLiteral("15:30"));
    QCOMPARE(times.last(), QStringLiteral("16:00"));
    QCOMPARE(times.size(), 31);
    QVERIFY(strictlyAscending(data.shown().times));
}

void TestChartBarData::tradesOpenAndUpdateBars()
{
    ChartBarData data;
    // No bar yet: the first trade opens one at its minute.
    QVERIFY(data.applyTrade(5, 10, ny(kMonday, QTime(10, 0, 30)), 60000));
    QCOMPARE(data.shown().times.back(), ny(kMonday, QTime(10, 0)));
    QVERIFY(!data.applyTrade(4, 10, ny(kMonday, QTime(10, 0, 59)), 60000));
    QVERIFY(!data.applyTrade(7, 10, ny(kMonday, QTime(10, 0, 59)), 60000));
    QCOMPARE(data.shown().low.back(), 4.0f);
    QCOMPARE(data.shown().high.back(), 7.0f);
    QCOMPARE(data.shown().close.back(), 7.0f);
    QCOMPARE(data.shown().volume.back(), 30.0f);
    QVERIFY(data.applyTrade(8, 1, ny(kMonday, QTime(10, 1)), 60000));
    // Daily bars: a later New York date opens a bar at its midnight.
    ChartBarData daily;
    QVERIFY(daily.applyTrade(1, 1, ny(kMonday, QTime(23, 0)), 86400000));
    QCOMPARE(daily.shown().times.back(), ny(kMonday, QTime(0, 0)));
    QVERIFY(!daily.applyTrade(2, 1, ny(kMonday, QTime(23, 59)), 86400000));
    QVERIFY(daily.applyTrade(3, 1, ny(kTuesday, QTime(0, 1)), 86400000));
}

void TestChartBarData::timelineFollowsTheShownBars()
{
    ChartBarData data;
    data.setLoaded(bars(kMonday, QTime(9, 30), QTime(9, 40)), 0);
    data.rebuild(shape(60000, false, false), ny(kTuesday, QTime(12, 0)));
    data.resetTimeline(60000);
    QCOMPARE(data.timeline().getTimes(), data.shown().times);
    QCOMPARE(data.timeline().getInterval(), qint64(60000));
    // Cleared for a new request: the view keeps its time range until the
    // next rebuild, so the timeline waits too.
    data.clearShown();
    QCOMPARE(data.shownBars(), size_t(0));
    QCOMPARE(data.timeline().size(), size_t(10));
    data.resetTimeline(60000);
    QVERIFY(data.timeline().isEmpty());
    // Nothing loaded: a rebuild changes nothing.
    ChartBarData empty;
    QVERIFY(!empty.rebuild(shape(60000, true), ny(kTuesday, QTime(12, 0))));
    QCOMPARE(empty.shownBars(), size_t(0));
}

void TestChartBarData::clearedBarsThenTradesGiveAValidTimeline()
{
    // A load that failed leaves no bars and, once the view says so, an empty
    // timeline; live trades then build both from empty.
    ChartBarData data;
    data.setLoaded(bars(kMonday, QTime(9, 30), QTime(12, 0)), 0);
    data.rebuild(shape(60000, false, false), ny(kTuesday, QTime(12, 0)));
    data.resetTimeline(60000);
    QCOMPARE(data.timeline().size(), size_t(150));
    data.clearShown();
    data.resetTimeline(60000);
    for (int minute = 0; minute < 3; ++minute) {
        const bool opened = data.applyTrade(9, 1, ny(kTuesday, QTime(10, minute, 20)), 60000);
        QVERIFY(opened);
        data.syncTimelineTail(2);
        data.applyTrade(9.5f, 1, ny(kTuesday, QTime(10, minute, 40)), 60000);
        data.syncTimelineTail(1);
    }
    QCOMPARE(data.shownBars(), size_t(3));
    QCOMPARE(data.timeline().getTimes(), data.shown().times);
    QVERIFY(strictlyAscending(data.timeline().getTimes()));
    // The loaded bars stay for the next rebuild.
    QCOMPARE(data.loaded().size(), size_t(150));
}

void TestChartBarData::barBefore()
{
    ChartBarData data;
    data.setLoaded(bars(kMonday, QTime(9, 30), QTime(10, 0)), 0);
    data.rebuild(shape(60000, true, false), ny(kTuesday, QTime(12, 0)));
    qint64 barTime = 0;
    float open = 0;
    float close = 0;
    QVERIFY(data.barBefore(ny(kMonday, QTime(9, 35)), barTime, open, close));
    QCOMPARE(barTime, ny(kMonday, QTime(9, 34)));
    QCOMPARE(close, 14.0f);
    QVERIFY(!data.barBefore(ny(kMonday, QTime(9, 30)), barTime, open, close));
    QCOMPARE(barTime, ny(kMonday, QTime(9, 30)));
    QCOMPARE(open, 0.0f);
    QCOMPARE(close, 0.0f);
    QVERIFY(data.barBefore(ny(kMonday, QTime(12, 0)), barTime, open, close));
    QCOMPARE(barTime, ny(kMonday, QTime(9, 59)));
}

QTEST_MAIN(TestChartBarData)
#include "tst_chartbardata.moc"

void TestChartBarData::nextBarFollowsNewYorksClock_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QTime>("newYork");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<qint64>("wait");
    const QTime at(10, 7, 30);
    QTest::newRow("berlin, hour") << QByteArray("Europe/Berlin") << at << 60 << qint64(52 * 60000 + 30000);
    QTest::newRow("tokyo, 5 min") << QByteArray("Asia/Tokyo") << at << 5 << qint64(150000);
    QTest::newRow("india, hour") << QByteArray("Asia/Kolkata") << at << 60 << qint64(52 * 60000 + 30000);
    QTest::newRow("india, 5 min") << QByteArray("Asia/Kolkata") << at << 5 << qint64(150000);
    QTest::newRow("adelaide, hour") << QByteArray("Australia/Adelaide") << at << 60 << qint64(52 * 60000 + 30000);
    QTest::newRow("nepal, 30 min") << QByteArray("Asia/Kathmandu") << at << 30 << qint64(22 * 60000 + 30000);
    QTest::newRow("newfoundland, hour") << QByteArray("America/St_Johns") << at << 60 << qint64(52 * 60000 + 30000);
    // Whole seconds: the part of a second already gone is not taken off.
    QTest::newRow("within a second") << QByteArray("Asia/Kolkata") << QTime(10, 7, 30, 700) << 1 << qint64(30000);
}

// Empty bars open on New York's minutes and hours, also where the local
// clock stands half an hour or a quarter off them.
void TestChartBarData::nextBarFollowsNewYorksClock()
{
    QFETCH(QByteArray, zone);
    QFETCH(QTime, newYork);
    QFETCH(int, minutes);
    QFETCH(qint64, wait);
    const QDateTime now = LocalZone::newYork(QDate(2017, 3, 21), newYork);
    const LocalZone local(zone, now);
    QCOMPARE(ChartBarData::msecsToNextBar(now.toLocalTime(), qint64(minutes) * 60000), wait);
}
