/*
 * Drives a ListingDatastore past interval ends and checks the bars it keeps for its six indicator
 * intervals, one minute to one day. Some tests set the clock, give a listing its first values, ask
 * for bars, start the store, feed it timed trades and drain it before reading anything. The others
 * call the close directly under the indicator mutex. A close turns an interval's running fields
 * into a bar stamped with the interval's start, and resets the intraday fields for the next bar.
 */
#include <QtTest>

#include "serialmessagehandler.h"
#include "storetesthooks.h"

#include <listingdatastore.h>
#include <realtimedataprocessor.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <timezone.h>

#include <ctime>
#include <memory>

using F = SimpleListingFieldEnum;
using Times = QVector<qint64>;

using namespace StoreTestHooks;

namespace {

const ListingId Listing(11);

// 10:00:00.000 New York time (EST) on a trading day, in ms since the epoch.
const qint64 TenAm = QDateTime(QDate(2024, 3, 5), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();
// The daily interval ends at midnight UTC, which is 19:00 in New York on this date, not at New
// York midnight.
const qint64 MidnightUtc = QDateTime(QDate(2024, 3, 6), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60000;
// Indexed by the store's interval number, so the order must stay the same as the store's: 0 is one
// minute, 5 is the whole day.
constexpr qint64 Lengths[] = {Minute, 5 * Minute, 15 * Minute, 30 * Minute, 60 * Minute, 1440 * Minute};

// Sets the required bar count on each interval's record of the listing. The tests call it before
// the first trade or close, and the mutex is held over the whole loop because the records are
// written through pointers into the store.
void keepBars(ListingDatastore &store, const ListingId &listing, int required = 100)
{
    StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
    for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval)
        StoreAccess::tiPerListingData(store, interval, listing)->required = required;
}

ListingDatastore::TIPerListingData barsOf(ListingDatastore &store, int interval,
                                          const ListingId &listing = Listing)
{
    // The record is copied while the lock is still held, so callers can compare the result without
    // holding the mutex.
    StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
    return *StoreAccess::tiPerListingData(store, interval, listing);
}

// Every interval's fields and the day's, as a snapshot sets them.
FieldValueMap everyInterval(float base, int volume)
{
    // With base 10 and volume 4 the day gets Last 10, High 15, Low 5, Open 9 and Volume 40; the
    // daily bar is later checked against these numbers.
    FieldValueMap values{{F::eLast, base}, {F::eHigh, base + 5.0f}, {F::eLow, base - 5.0f},
                         {F::eDayOpen, base - 1.0f}, {F::eVolume, qlonglong(volume * 10)}};
    // Relies on the five intraday fields of each kind being consecutive in the enum. Each k gets
    // its own high, low and volume, so a mix-up between intervals shows: k = 2, the 15 minutes,
    // has high 13, low 7 and volume 12.
    for (int k = 0; k < 5; ++k) {
        values.insert(F::Type(F::eHigh1Min + k), base + 1.0f + k);
        values.insert(F::Type(F::eLow1Min + k), base - 1.0f - k);
        values.insert(F::Type(F::eOpen1Min + k), base + 0.5f);
        values.insert(F::Type(F::eVolume1Min + k), volume * (k + 1));
    }
    return values;
}

} // namespace

class TestIndicatorIntervals : public QObject
{
    Q_OBJECT
private slots:
    // The clock is replaced for the whole run. Tests that start the store set s_now before they
    // create it, so that the first interval end is known.
    void initTestCase()
    {
        SerialMessageHandler::install();
        tzset();
        TimeZone::setClock(testClock);
    }
    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void tradesCloseBoundariesPastTheEnd_data()
    {
        QTest::addColumn<Times>("trades");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<Times>("minuteBars");
        QTest::addColumn<Times>("fiveMinuteBars");
        QTest::addColumn<QVector<float>>("minuteVolumes");

        const qint64 t = TenAm;
        QTest::newRow("before the end") << Times{t + Minute - 1} << t + Minute << Times{} << Times{}
                                        << QVector<float>{};
        // A trade stamped exactly on the end closes nothing; only a later time does. Both trades
        // stay in the running minute, whose volume is then 2.
        QTest::newRow("on the end") << Times{t + Minute - 1, t + Minute} << t + Minute << Times{} << Times{}
                                    << QVector<float>{};
        // The trade that closes the boundary counts in the next bar.
        QTest::newRow("past the end") << Times{t + Minute - 1, t + Minute, t + Minute + 1} << t + 2 * Minute
                                      << Times{t} << Times{} << QVector<float>{2.0f};
        // 10:02 to 10:04 saw no trade: no bar; 10:05 closes both intervals.
        QTest::newRow("missed boundaries") << Times{t + 30 * Second, t + 5 * Minute + 30 * Second}
                                           << t + 6 * Minute << Times{t} << Times{t} << QVector<float>{1.0f};
        // The trade at 10:06:10 closes the minute that began at 10:05 with the two trades in it,
        // while the five-minute interval has still closed only once, at 10:05.
        QTest::newRow("after missed boundaries")
            << Times{t + 30 * Second, t + 5 * Minute + 30 * Second, t + 5 * Minute + 40 * Second,
                     t + 6 * Minute + 10 * Second}
            << t + 7 * Minute << Times{t, t + 5 * Minute} << Times{t} << QVector<float>{1.0f, 2.0f};
    }
    void tradesCloseBoundariesPastTheEnd()
    {
        QFETCH(Times, trades);
        QFETCH(qint64, end);
        QFETCH(Times, minuteBars);
        QFETCH(Times, fiveMinuteBars);
        QFETCH(QVector<float>, minuteVolumes);

        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
        ListingDatastore store;
        // The listing needs a value before its trades arrive: a live trade alone does not create
        // one, as the test with the unknown listing shows.
        store.setValues({{F::eLast, 10.0f}}, Listing, ListingDatastore::Today);
        keepBars(store, Listing);
        store.start();
        // The clock stands exactly on 10:00:00.000, and the first end is the next full minute, not
        // the current instant.
        QCOMPARE(StoreAccess::intervalEnd(store), TenAm + Minute);
        for (qint64 time : qAsConst(trades))
            store.setLiveValues(trade(10.0f, 1, time), Listing, 1);
        // Everything below reads what the trades did, so the store is drained between feeding and
        // checking.
        drain(store);

        QCOMPARE(StoreAccess::intervalEnd(store), end);
        const auto minute = barsOf(store, 0);
        QCOMPARE(minute.time, minuteBars);
        QCOMPARE(minute.volume, minuteVolumes);
        QCOMPARE(barsOf(store, 1).time, fiveMinuteBars);
        // The trades after the last close are in the running interval.
        int sinceLastClose = 0;
        // end - Minute is the last boundary closed. The strict comparison mirrors the store's rule
        // that a trade on the boundary still belongs to the bar before it: in the row "past the
        // end" only the trade at 10:01:00.001 counts.
        for (qint64 time : qAsConst(trades))
            sinceLastClose += time > end - Minute ? 1 : 0;
        QCOMPARE(store.getValue(Listing, F::eVolume1Min).toInt(), sinceLastClose);
    }

    // Time is shared by all listings: a trade one millisecond past 10:01 closes the minute of
    // Listing, which did not trade itself, while the unknown listing gets no value from it.
    void aTradeOfAnUnknownListingMovesTheClock()
    {
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
        ListingDatastore store;
        store.setValues(everyInterval(10.0f, 4), Listing, ListingDatastore::Today);
        keepBars(store, Listing);
        store.start();
        store.setLiveValues(trade(10.0f, 1, TenAm + Minute + 1), ListingId(999), 1);
        drain(store);
        QCOMPARE(StoreAccess::intervalEnd(store), TenAm + 2 * Minute);
        QCOMPARE(barsOf(store, 0).time, Times{TenAm});
        QVERIFY(!store.getValue(ListingId(999), F::eLast).isValid());
    }

    // closing is how many intervals, counted from the shortest, end at the boundary. 10:30 is a
    // multiple of 1, 5, 15 and 30 minutes, hence 4; midnight UTC ends all six.
    void boundariesCloseTheirIntervals_data()
    {
        QTest::addColumn<qint64>("boundary");
        QTest::addColumn<int>("closing");
        QTest::newRow("10:01") << TenAm + Minute << 1;
        QTest::newRow("10:05") << TenAm + 5 * Minute << 2;
        QTest::newRow("10:15") << TenAm + 15 * Minute << 3;
        QTest::newRow("10:30") << TenAm + 30 * Minute << 4;
        QTest::newRow("11:00") << TenAm + 60 * Minute << 5;
        QTest::newRow("00:00 UTC") << MidnightUtc << 6;
    }
    void boundariesCloseTheirIntervals()
    {
        QFETCH(qint64, boundary);
        QFETCH(int, closing);
        ListingDatastore store;
        store.setValues(everyInterval(10.0f, 4), Listing, ListingDatastore::Today);
        keepBars(store, Listing);
        {
            // The close is called with the indicator mutex held. The block ends before the checks
            // because barsOf locks the same mutex.
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            StoreAccess::closeCurrentTICalculationIntervals(store, boundary);
        }
        for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
            const auto bars = barsOf(store, interval);
            // A bar carries the start of its interval: at 10:15 the three closing ones are stamped
            // 10:14, 10:10 and 10:00.
            if (interval < closing)
                QCOMPARE(bars.time, Times{boundary - Lengths[interval]});
            else
                QCOMPARE(bars.barCount(), 0);
        }
        if (closing == 6) {
            const auto day = barsOf(store, 5);
            QCOMPARE(day.high.value(0), 15.0f);
            QCOMPARE(day.low.value(0), 5.0f);
            QCOMPARE(day.open.value(0), 9.0f);
            QCOMPARE(day.close.value(0), 10.0f);
            QCOMPARE(day.volume.value(0), 40.0f);
        }
        // The day's own fields are never reset.
        QCOMPARE(store.getValue(Listing, F::eHigh).toFloat(), 15.0f);
        QCOMPARE(store.getValue(Listing, F::eLow).toFloat(), 5.0f);
        QCOMPARE(store.getValue(Listing, F::eDayOpen).toFloat(), 9.0f);
        QCOMPARE(store.getValue(Listing, F::eVolume).toLongLong(), 40LL);
    }

    void aCloseResetsTheClosedIntervalsFields()
    {
        const ListingId quiet(12);
        ListingDatastore store;
        store.setValues(everyInterval(10.0f, 4), Listing, ListingDatastore::Today);
        // Nothing traded in its interval yet, though it holds a volume of 0.
        store.setValues({{F::eLast, 3.0f}, {F::eVolume1Min, 0}}, quiet, ListingDatastore::Today);
        keepBars(store, Listing);
        keepBars(store, quiet);
        // Flushes what the snapshots left pending, so that the batch counted at the end holds the
        // changes of the close alone.
        StoreAccess::emitPendingChanges(store);
        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            StoreAccess::closeCurrentTICalculationIntervals(store, TenAm + 5 * Minute);
        }
        // Prices become null because the new interval has none yet, but the volume becomes a real
        // 0 that later trades can add to.
        for (int k = 0; k < 2; ++k) {
            QVERIFY(store.getValue(Listing, F::eHigh1Min + k).isNull());
            QVERIFY(store.getValue(Listing, F::eLow1Min + k).isNull());
            QVERIFY(store.getValue(Listing, F::eOpen1Min + k).isNull());
            const QVariant volume = store.getValue(Listing, F::eVolume1Min + k);
            QVERIFY(!volume.isNull());
            QCOMPARE(volume.toInt(), 0);
        }
        // The intervals that did not close keep running.
        QCOMPARE(store.getValue(Listing, F::eHigh15Min).toFloat(), 13.0f);
        QCOMPARE(store.getValue(Listing, F::eVolume15Min).toInt(), 12);
        QCOMPARE(store.getValue(quiet, F::eVolume5Min).toInt(), 0);
        QCOMPARE(barsOf(store, 0, quiet).barCount(), 0);

        // Announced with the next batch, only where a field held a value. A
        // close outside a trade hands its marks to the processor's thread,
        // the only one that touches the processor's index.
        drain(store);
        QSignalSpy changed(&store, &ListingDatastore::valuesChanged);
        // One listing, not two: the quiet one already had volume 0 and no prices, so the close
        // changed nothing in it.
        QCOMPARE(StoreAccess::emitPendingChanges(store), 1);
        QCOMPARE(changed.at(0).at(0).value<ListingId>(), Listing);
        // The order within the signal is not part of the check. After sorting, the expected list
        // has to be in ascending enum order.
        QList<int> fields = changed.at(0).at(1).value<QList<int>>();
        std::sort(fields.begin(), fields.end());
        QCOMPARE(fields, (QList<int>{F::eHigh1Min, F::eHigh5Min, F::eLow1Min, F::eLow5Min, F::eOpen1Min,
                                     F::eOpen5Min, F::eVolume1Min, F::eVolume5Min}));
    }

    // A trade past the end closes the old bar first and then opens the new one, so it sets the new
    // bar's open. The second bar takes 7 at 12 and 3 at 11: open and high 12, low and close 11,
    // volume 10. The trade at 20 belongs to neither bar.
    void theFirstTradeOfAnIntervalIsInItsBar()
    {
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
        ListingDatastore store;
        store.setValues({{F::eLast, 10.0f}}, Listing, ListingDatastore::Today);
        keepBars(store, Listing);
        store.start();
        store.setLiveValues(trade(10.0f, 5, TenAm + 10 * Second), Listing, 1);
        store.setLiveValues(trade(12.0f, 7, TenAm + Minute + 10 * Second), Listing, 1);
        store.setLiveValues(trade(11.0f, 3, TenAm + Minute + 20 * Second), Listing, 1);
        store.setLiveValues(trade(20.0f, 1, TenAm + 2 * Minute + 10 * Second), Listing, 1);
        drain(store);
        const auto minute = barsOf(store, 0);
        QCOMPARE(minute.time, (Times{TenAm, TenAm + Minute}));
        QCOMPARE(minute.open, (QVector<float>{10.0f, 12.0f}));
        QCOMPARE(minute.high, (QVector<float>{10.0f, 12.0f}));
        QCOMPARE(minute.low, (QVector<float>{10.0f, 11.0f}));
        QCOMPARE(minute.close, (QVector<float>{10.0f, 11.0f}));
        QCOMPARE(minute.volume, (QVector<float>{5.0f, 10.0f}));
        QCOMPARE(store.getValue(Listing, F::eOpen1Min).toFloat(), 20.0f);
        QCOMPARE(store.getValue(Listing, F::eVolume1Min).toInt(), 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestIndicatorIntervals)
#include "tst_indicatorintervals.moc"
