/*
 * Checks the program's New York clock, the market session derived from it, the conversion of New
 * York wall times to instants and back, and the daily token. Most clock tests set a fixed time
 * through standAtNewYork(), which also runs TimeZone::init(), and then compare answers with fixed
 * values or with a plain QTimeZone conversion. Some then move s_now alone, to tell what follows
 * the clock from what init() settled once. The fixed clock, the captured messages and the TZ
 * variable are shared by the whole process, so tests that replace a clock, handler or zone put it
 * back.
 */
#include <QtTest>

#include "fixedclock.h"

#include <marketdata.h>
#include <qm.h>
#include <timezone.h>

#include <QRegularExpression>

#include <ctime>

using namespace FixedClock;

// Runs once per pinned local zone (see CMakeLists.txt): the market clock has to
// give New York answers whatever the computer's zone is.
namespace {

// The zone comes from the system's time zone data by its IANA name. If it is not known there the
// result is invalid, which initTestCase() checks before anything relies on it.
QTimeZone newYork()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}

// Stands the clock at a New York wall time and starts the program's clock there.
void standAtNewYork(const QDate &date, const QTime &time)
{
    // The clock has to be set before init(), which works out the offset and the day's midnight
    // from it. The value is turned into local time because that is what a computer's clock would
    // show.
    s_now = QDateTime(date, time, newYork()).toLocalTime();
    TimeZone::init();
}

// The market wall time at an instant as the start-up offset gives it: the
// local wall clock there, moved by the offset, with no shortcut.
QDateTime referenceMarketWallTime(qint64 msecs)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    // The result is labelled UTC merely to carry date and time fields, so no daylight-saving rule
    // can shift them while the offset is added. In Berlin with an offset of -21600, 18:00 local
    // becomes 12:00.
    return QDateTime(local.date(), local.time(), Qt::UTC).addSecs(TimeZone::getOffset());
}

// The instants of 2026 at which the local zone's offset from UTC changes.
QVector<qint64> localClockChanges()
{
    // Without a zone argument the instant is read in the local zone, so the result depends on the
    // TZ this run was started with.
    const auto offsetAt = [](qint64 msecs) { return QDateTime::fromMSecsSinceEpoch(msecs).offsetFromUtc(); };
    constexpr qint64 hour = 3600 * 1000;
    QVector<qint64> changes;
    const qint64 end = QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Steps by the hour and looks closer where two neighbours differ. A zone without clock
    // changes, such as Tokyo, gives an empty list.
    for (qint64 t = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch(); t < end; t += hour) {
        if (offsetAt(t) == offsetAt(t + hour))
            continue;
        qint64 low = t; // the old offset
        qint64 high = t + hour; // the new one
        // Bisection that keeps the old offset at low and the new one at high. It ends when they
        // are one second apart, so high is the first whole second on the new offset.
        while (high - low > 1000) {
            // The integer division keeps the middle on a whole second: a span of 3600000 ms gives
            // 1800000, and one of 225000 gives 112000 rather than 112500.
            const qint64 middle = low + (high - low) / 2000 * 1000;
            (offsetAt(middle) == offsetAt(t) ? low : high) = middle;
        }
        changes << high;
    }
    return changes;
}

// qInstallMessageHandler() takes a plain function, which cannot carry state of its own, so the
// texts are gathered in this list. It has no lock and suits messages from one thread; users clear
// it before they capture.
QStringList s_messages;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_messages << message;
}

} // namespace

class TestMarketClock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Makes libc read the pinned TZ before the first conversion.
        tzset();
        // Expected values throughout are built from this zone. When initTestCase() fails, QtTest
        // does not run the tests, so missing zone data shows up as one clear failure.
        QVERIFY(newYork().isValid());
        TimeZone::setClock(testClock);
        qInfo() << "local zone" << qgetenv("TZ");
    }

    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void marketTimeZoneIsNewYork()
    {
        QCOMPARE(MarketData::marketTimeZone().id(), QByteArrayLiteral("America/New_York"));
    }

    // The offset is New York time minus local time in seconds, and the three times are New York's
    // 00:00, 04:00 and 09:30 on the local clock. Berlin in winter is six hours ahead: -21600, with
    // trading from 15:30. In the mismatch weeks it is five hours, so 14:30. Los Angeles is behind,
    // so its offset is positive and the New York day starts at 21:00 the evening before.
    void initComputesOffsetAndLocalSessionTimes_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QTime>("dayStart");
        QTest::addColumn<QTime>("preMarketStart");
        QTest::addColumn<QTime>("tradingStart");

        const QDate winter(2024, 1, 10);
        const QDate summer(2024, 7, 10);
        // New York already on summer time, Europe not yet.
        const QDate mismatch(2024, 3, 20);
        QTest::newRow("new york") << QByteArray("America/New_York") << winter << 0 << QTime(0, 0) << QTime(4, 0) << QTime(9, 30);
        QTest::newRow("new york summer") << QByteArray("America/New_York") << summer << 0 << QTime(0, 0) << QTime(4, 0) << QTime(9, 30);
        QTest::newRow("berlin winter") << QByteArray("Europe/Berlin") << winter << -21600 << QTime(6, 0) << QTime(10, 0) << QTime(15, 30);
        QTest::newRow("berlin summer") << QByteArray("Europe/Berlin") << summer << -21600 << QTime(6, 0) << QTime(10, 0) << QTime(15, 30);
        QTest::newRow("berlin mismatch") << QByteArray("Europe/Berlin") << mismatch << -18000 << QTime(5, 0) << QTime(9, 0) << QTime(14, 30);
        QTest::newRow("tokyo winter") << QByteArray("Asia/Tokyo") << winter << -50400 << QTime(14, 0) << QTime(18, 0) << QTime(23, 30);
        QTest::newRow("tokyo summer") << QByteArray("Asia/Tokyo") << summer << -46800 << QTime(13, 0) << QTime(17, 0) << QTime(22, 30);
        QTest::newRow("los angeles") << QByteArray("America/Los_Angeles") << winter << 10800 << QTime(21, 0) << QTime(1, 0) << QTime(6, 30);
    }

    void initComputesOffsetAndLocalSessionTimes()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        QFETCH(int, offset);
        QFETCH(QTime, dayStart);
        QFETCH(QTime, preMarketStart);
        QFETCH(QTime, tradingStart);
        // A run has one pinned zone, so it checks the rows for that zone and skips the others.
        if (qgetenv("TZ") != zone)
            QSKIP("row for another local zone");

        // Late New York evening: in Asia the local date is already the next day.
        standAtNewYork(date, QTime(21, 15));
        QCOMPARE(TimeZone::getOffset(), offset);
        QCOMPARE(TimeZone::getDayStart(), dayStart);
        QCOMPARE(TimeZone::getPreMarketStartTime(), preMarketStart);
        QCOMPARE(TimeZone::getTradingHoursStartTime(), tradingStart);
        // Midnight belongs to the New York date. In Tokyo the local clock already shows 11:15 or
        // 10:15 of the next day here, so taking the local date would be a day off.
        QCOMPARE(TimeZone::getMidnightTimestamp(), QDateTime(date, QTime(0, 0), newYork()).toMSecsSinceEpoch());
    }

    void initLogsOnlyTheOffset()
    {
        s_messages.clear();
        // The handler is in place just while the clock is set up, and goes back before the checks
        // so that their own output is not captured.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        standAtNewYork(QDate(2024, 1, 10), QTime(12, 0));
        qInstallMessageHandler(previous);
        QCOMPARE(s_messages.size(), 1);
        QVERIFY2(s_messages.first().startsWith(QStringLiteral("Offset from NY timezone: ")), qPrintable(s_messages.first()));
        QVERIFY(s_messages.first().endsWith(QString::number(TimeZone::getOffset())));
    }

    // Status 1 runs from 04:00, 2 from 09:30 and 3 from 16:00, each including its first instant;
    // the rest of the day is 0. The end differs: 20:00:00.000 still counts as 3, and one
    // millisecond later it is 0.
    void marketStatusAtBoundaries_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("newYorkTime");
        QTest::addColumn<int>("status");

        const QList<QPair<const char *, QDate>> dates = {
            {"winter", QDate(2024, 1, 10)}, {"summer", QDate(2024, 7, 10)}, {"mismatch", QDate(2024, 3, 20)}};
        const QList<std::tuple<const char *, QTime, int>> times = {
            {"midnight", QTime(0, 0), 0},
            {"03:59:59.999", QTime(3, 59, 59, 999), 0},
            {"04:00", QTime(4, 0), 1},
            {"09:29", QTime(9, 29), 1},
            {"09:29:59.999", QTime(9, 29, 59, 999), 1},
            {"09:30", QTime(9, 30), 2},
            {"15:59:59", QTime(15, 59, 59), 2},
            {"15:59:59.999", QTime(15, 59, 59, 999), 2},
            {"16:00", QTime(16, 0), 3},
            {"20:00:00.000", QTime(20, 0), 3},
            {"20:00:00.001", QTime(20, 0, 0, 1), 0},
            {"20:00:01", QTime(20, 0, 1), 0},
            {"23:59:59.999", QTime(23, 59, 59, 999), 0},
        };
        // Pairs the three dates with the 13 times, 39 rows in all, so that each boundary is tried
        // under both daylight-saving states and in the weeks when America and Europe disagree.
        for (const auto &date : dates) {
            for (const auto &time : times) {
                QTest::addRow("%s %s", date.first, std::get<0>(time))
                    << date.second << std::get<1>(time) << std::get<2>(time);
            }
        }
        // No weekday or holiday rule: a Saturday morning is a regular session.
        QTest::newRow("saturday 10:00") << QDate(2024, 1, 13) << QTime(10, 0) << 2;
        QTest::newRow("christmas 10:00") << QDate(2023, 12, 25) << QTime(10, 0) << 2;
    }

    void marketStatusAtBoundaries()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, newYorkTime);
        QFETCH(int, status);
        standAtNewYork(date, newYorkTime);
        QCOMPARE(MarketData::marketStatus(), status);
    }

    void marketStatusFollowsTheClockWithoutReinit()
    {
        standAtNewYork(QDate(2024, 1, 10), QTime(3, 0));
        QCOMPARE(MarketData::marketStatus(), 0);
        // Just the clock moves here; init() is not run again. The status has to come from the
        // current time, not from a value kept since start-up.
        s_now = QDateTime(QDate(2024, 1, 10), QTime(9, 45), newYork()).toLocalTime();
        QCOMPARE(MarketData::marketStatus(), 2);
        s_now = QDateTime(QDate(2024, 1, 10), QTime(17, 0), newYork()).toLocalTime();
        QCOMPARE(MarketData::marketStatus(), 3);
    }

    // Asked many times a second, the market's wall time must still agree
    // with the local clock in the seconds around each local clock change,
    // whether the instants come forwards or backwards.
    void marketWallTimeAtAgreesAroundLocalClockChanges()
    {
        // The offset is settled on this January day and stays the same for all the instants below.
        // The reference uses it too, so after a local clock change both answers shift together.
        standAtNewYork(QDate(2026, 1, 12), QTime(12, 0));
        QVector<qint64> instants = localClockChanges();
        const QByteArray zone = qgetenv("TZ");
        if (zone == "America/New_York" || zone == "Europe/Berlin" || zone == "America/Los_Angeles")
            QCOMPARE(instants.size(), 2);
        // A midsummer instant far from any clock change, which also gives zones with an empty list
        // something to check.
        instants << QDateTime(QDate(2026, 6, 15), QTime(13, 30), Qt::UTC).toMSecsSinceEpoch();
        for (const qint64 change : qAsConst(instants)) {
            QVector<qint64> around;
            // Covers 2.5 seconds on either side in quarter-second steps, 21 instants. Several fall
            // into the same second, so an answer reused within a second is tested as well.
            for (qint64 t = change - 2500; t <= change + 2500; t += 250)
                around << t;
            // Appends the same instants in reverse. The start index is taken before the list
            // grows, so the new entries are not walked again.
            for (int i = around.size() - 1; i >= 0; --i)
                around << around.at(i);
            for (const qint64 t : qAsConst(around)) {
                const QDateTime wall = TimeZone::marketWallTimeAt(t);
                QVERIFY2(wall == referenceMarketWallTime(t),
                         qPrintable(QStringLiteral("at %1: %2, expected %3")
                                        .arg(t)
                                        .arg(wall.toString(Qt::ISODateWithMs),
                                             referenceMarketWallTime(t).toString(Qt::ISODateWithMs))));
                // Equal QDateTime values may still differ in kind, because the comparison looks at
                // the instant. The kind is therefore checked separately.
                QCOMPARE(wall.timeSpec(), Qt::UTC);
            }
        }
    }

    // Tests and the trader's system may change the local zone at any moment:
    // the next answer, even within the same second, is in the new zone.
    void marketWallTimeAtFollowsAChangedZoneAtOnce()
    {
        standAtNewYork(QDate(2026, 7, 1), QTime(12, 0));
        // This is 12:00:00.500 in New York. The half second leaves room to ask again 100 ms later
        // within the same second.
        const qint64 instant = QDateTime(QDate(2026, 7, 1), QTime(16, 0, 0, 500), Qt::UTC).toMSecsSinceEpoch();
        const QByteArray pinned = qgetenv("TZ");
        const QDateTime inPinned = TimeZone::marketWallTimeAt(instant);
        QCOMPARE(inPinned, referenceMarketWallTime(instant));
        {
            // Half an hour off every pinned zone.
            qputenv("TZ", "Asia/Kolkata");
            tzset();
            // Puts the pinned zone back at the end of this block, or earlier if a check fails, so
            // the last comparison below runs in the first zone again.
            const auto restore = qScopeGuard([&pinned] {
                qputenv("TZ", pinned);
                tzset();
            });
            QCOMPARE(TimeZone::marketWallTimeAt(instant + 100), referenceMarketWallTime(instant + 100));
            // The offset is still the one from init(), so the answer must move with the local
            // clock. Pinned to Berlin, 18:00 less six hours gives 12:00; in Kolkata the local time
            // is 21:30, which gives 15:30.
            QVERIFY(TimeZone::marketWallTimeAt(instant) != inPinned);
        }
        QCOMPARE(TimeZone::marketWallTimeAt(instant), inPinned);
    }

    // TZ changed by someone who did not tell libc: the next answer, asked
    // before anything else converts a time, is still in the new zone.
    void marketWallTimeAtFollowsAZoneChangedWithoutTzset()
    {
        standAtNewYork(QDate(2026, 7, 1), QTime(12, 0));
        const qint64 instant = QDateTime(QDate(2026, 7, 1), QTime(16, 0, 0, 500), Qt::UTC).toMSecsSinceEpoch();
        const QByteArray pinned = qgetenv("TZ");
        const QDateTime inPinned = TimeZone::marketWallTimeAt(instant);
        // TZ is changed without calling tzset(). The answer below has to be taken before the
        // reference is worked out, because that conversion could itself make libc notice the new
        // zone.
        qputenv("TZ", "Asia/Kolkata");
        const auto restore = qScopeGuard([&pinned] {
            qputenv("TZ", pinned);
            tzset();
        });
        // Another second, so that no answer kept for the last one can serve.
        const QDateTime inKolkata = TimeZone::marketWallTimeAt(instant + 1000);
        QCOMPARE(inKolkata, referenceMarketWallTime(instant + 1000));
        // The pinned zone's answer one second later is what an unnoticed change would have
        // produced.
        QVERIFY(inKolkata != inPinned.addSecs(1));
    }

    void currentMarketWallTimeOnTheSystemClock()
    {
        standAtNewYork(QDate(2026, 1, 12), QTime(12, 0));
        // With no clock set the system time is used, while the offset from the fixed January day
        // stays. The references use that same offset, so the comparison holds on whatever date the
        // test runs.
        TimeZone::setClock(nullptr);
        const auto restore = qScopeGuard([] { TimeZone::setClock(testClock); });
        // The real time cannot be known in advance, so the answer is held between two readings.
        // Equality is allowed at both ends, since all three may fall into one millisecond.
        const QDateTime earliest = referenceMarketWallTime(QDateTime::currentMSecsSinceEpoch());
        const QDateTime now = TimeZone::currentMarketWallTime();
        const QDateTime latest = referenceMarketWallTime(QDateTime::currentMSecsSinceEpoch());
        QVERIFY2(earliest <= now && now <= latest, qPrintable(now.toString(Qt::ISODateWithMs)));
        QCOMPARE(now.timeSpec(), Qt::UTC);
    }

    // A test's clock is read as it stands: its wall clock fields are the
    // local time, whatever kind of date-time it hands out.
    void currentMarketWallTimeOnATestClock()
    {
        standAtNewYork(QDate(2026, 3, 9), QTime(9, 30));
        const QDateTime local = s_now;
        QCOMPARE(TimeZone::currentMarketWallTime(),
                 QDateTime(local.date(), local.time(), Qt::UTC).addSecs(TimeZone::getOffset()));
        // The expected time is spelled out as well, so an error common to the offset and the line
        // above cannot hide. On this date New York is already on summer time and Berlin is not.
        QCOMPARE(TimeZone::currentMarketWallTime(), QDateTime(QDate(2026, 3, 9), QTime(9, 30), Qt::UTC));
    }

    // Texts are read as New York wall time by the position of their digits: separators, fractions
    // and zone suffixes change nothing. 09:30 on 8 March 2017 is 14:30 UTC, hence 1488983400000. A
    // missing or unreadable time counts as midnight, and a text without a date gives 0.
    void dateTimeToMSecFromEpoch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecs");

        QTest::newRow("plain") << "2017-03-08T09:30:00" << Q_INT64_C(1488983400000);
        QTest::newRow("fraction and zone ignored") << "2017-03-08T09:30:00.000-05:00" << Q_INT64_C(1488983400000);
        QTest::newRow("foreign zone suffix ignored") << "2017-03-08T09:30:00+02:00" << Q_INT64_C(1488983400000);
        QTest::newRow("separators not looked at") << "2017/03/08 09-30-00" << Q_INT64_C(1488983400000);
        QTest::newRow("date only") << "2017-03-08" << Q_INT64_C(1488949200000);
        QTest::newRow("summer time") << "2017-07-03T16:00:00" << Q_INT64_C(1499112000000);
        QTest::newRow("after spring forward") << "2017-03-12T03:00:00" << Q_INT64_C(1489302000000);
        QTest::newRow("year end") << "2016-12-31T23:59:59" << Q_INT64_C(1483246799000);
        QTest::newRow("empty") << "" << Q_INT64_C(0);
        QTest::newRow("no date") << "garbage" << Q_INT64_C(0);
        QTest::newRow("unreadable time reads as midnight") << "2017-03-08T25:99:00" << Q_INT64_C(1488949200000);
        // The two characters of the hour are "+9", which reads as the number 9, so the result is
        // the same as for 09:30.
        QTest::newRow("signed piece") << "2017-03-08T+9:30:00" << Q_INT64_C(1488983400000);
    }

    void dateTimeToMSecFromEpoch()
    {
        QFETCH(QString, text);
        QFETCH(qint64, msecs);
        QCOMPARE(QM::dateTimeToMSecFromEpoch(text), msecs);
    }

    void dateTimeToMSecFromEpochAgreesWithFullConversion()
    {
        // Every quarter hour across three years, through each daylight-saving
        // switch (gap and repeated hour included), forwards and then jumping
        // between far-apart dates.
        QVector<QDateTime> wallTimes;
        // The wall times are counted in UTC, which has no clock changes, so the steps stay even
        // and also produce New York times that the spring switch leaves out.
        for (QDateTime wall(QDate(2016, 1, 1), QTime(0, 0), Qt::UTC); wall.date().year() < 2019; wall = wall.addSecs(900))
            wallTimes << wall;
        // Pairs a time from the front with its mirror from the back. The first pair is 1 January
        // 2016 00:00 and 31 December 2018 23:45, so anything remembered for one date is of no use
        // for the next.
        QVector<QDateTime> jumping;
        for (int i = 0; i < wallTimes.size(); i += 97)
            jumping << wallTimes.at(i) << wallTimes.at(wallTimes.size() - 1 - i);
        for (const QVector<QDateTime> *sequence : {&wallTimes, &jumping}) {
            for (const QDateTime &wall : *sequence) {
                const QString text = wall.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
                // For skipped and repeated hours the rule is whatever QDateTime makes of them; the
                // quick conversion has to give the same instant.
                const qint64 expected = QDateTime(wall.date(), wall.time(), newYork()).toMSecsSinceEpoch();
                QCOMPARE(QM::dateTimeToMSecFromEpoch(text), expected);
            }
        }
    }

    // The wall column holds New York's date and time in a UTC date-time. -18000 is standard time
    // and -14400 summer time. At 07:00 UTC on 10 March 2024 the clock goes from 01:59:59 to 03:00,
    // and on 3 November 05:30 and 06:30 UTC both read 01:30.
    void marketDateTimeReadsNewYorkWallClockAtTheInstant_data()
    {
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QDateTime>("wall");
        QTest::addColumn<int>("offset");

        const auto utc = [](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC); };
        QTest::newRow("winter") << utc(2024, 1, 10, 14, 30) << utc(2024, 1, 10, 9, 30) << -18000;
        QTest::newRow("summer") << utc(2024, 7, 10, 13, 30) << utc(2024, 7, 10, 9, 30) << -14400;
        QTest::newRow("last standard second") << utc(2024, 3, 10, 6, 59).addSecs(59) << utc(2024, 3, 10, 1, 59).addSecs(59)
                                              << -18000;
        QTest::newRow("spring forward") << utc(2024, 3, 10, 7, 0) << utc(2024, 3, 10, 3, 0) << -14400;
        QTest::newRow("first of repeated hour") << utc(2024, 11, 3, 5, 30) << utc(2024, 11, 3, 1, 30) << -14400;
        QTest::newRow("second of repeated hour") << utc(2024, 11, 3, 6, 30) << utc(2024, 11, 3, 1, 30) << -18000;
        QTest::newRow("evening is the previous date") << utc(2024, 3, 12, 2, 0) << utc(2024, 3, 11, 22, 0) << -14400;
        // The instant is negative here, which would expose arithmetic that rounds towards zero
        // instead of downwards.
        QTest::newRow("before the epoch") << utc(1969, 12, 31, 12, 0) << utc(1969, 12, 31, 7, 0) << -18000;
    }

    void marketDateTimeReadsNewYorkWallClockAtTheInstant()
    {
        QFETCH(QDateTime, instant);
        QFETCH(QDateTime, wall);
        QFETCH(int, offset);
        const qint64 t = instant.toMSecsSinceEpoch();
        QCOMPARE(MarketData::marketOffsetAt(t), offset);
        QCOMPARE(MarketData::marketDateTime(t), wall);
        QCOMPARE(MarketData::marketDate(t), wall.date());
        // A wall time of the repeated autumn hour names two instants.
        if (!QByteArray(QTest::currentDataTag()).contains("repeated"))
            QCOMPARE(MarketData::marketTimeToMSecs(wall.date(), wall.time()), t);
    }

    void marketDateTimeAgreesWithFullConversion()
    {
        // Every 20 minutes across two years, forwards and then jumping, so that
        // the remembered stretch is both reused and left in both directions.
        QVector<qint64> instants;
        // Two times 365 days from 1 January 2023 take in both switches of each year, 52560
        // instants in all.
        const qint64 from = QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        for (qint64 t = from; t < from + 2 * 365 * 86400000LL; t += 1200000)
            instants << t;
        QVector<qint64> jumping;
        // Takes instants alternately from the two ends, so that neighbours lie far apart except
        // near the middle of the range.
        for (int i = 0; i < instants.size(); i += 89)
            jumping << instants.at(i) << instants.at(instants.size() - 1 - i);
        for (const QVector<qint64> *sequence : {&instants, &jumping}) {
            for (const qint64 t : *sequence) {
                const QDateTime full = QDateTime::fromMSecsSinceEpoch(t, newYork());
                const QDateTime wall = MarketData::marketDateTime(t);
                // Date and time are compared field by field, because the two values may carry
                // different zones and QDateTime's own comparison would look at instants. The
                // message text is built just for a mismatch.
                if (wall.date() != full.date() || wall.time() != full.time())
                    QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3").arg(t).arg(wall.toString(Qt::ISODate), full.toString(Qt::ISODate))));
            }
        }
    }

    void tokenIsLowerCaseHex_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::newRow("winter") << QDate(2024, 1, 10);
        QTest::newRow("summer") << QDate(2024, 7, 10);
        QTest::newRow("leap day") << QDate(2024, 2, 29);
    }

    void tokenIsLowerCaseHex()
    {
        QFETCH(QDate, date);
        standAtNewYork(date, QTime(12, 0));
        static const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
        const QString token = QM::generateSecretToken();
        QVERIFY2(form.match(token).hasMatch(), qPrintable(token));
        // Called without a date, the function has to use the New York date of the clock, so both
        // forms give the same token.
        QCOMPARE(token, QM::generateSecretToken(date));
    }

    // The token must hold for a whole New York day. The pairs reach from its first to its last
    // millisecond and across the moment when the local date changes elsewhere.
    void tokenIsStableWithinNewYorkDay_data()
    {
        QTest::addColumn<QTime>("first");
        QTest::addColumn<QTime>("second");
        QTest::newRow("midnight to last ms") << QTime(0, 0) << QTime(23, 59, 59, 999);
        QTest::newRow("morning to evening") << QTime(4, 0) << QTime(20, 0);
        // 19:00 New York is already the next day in Berlin and Tokyo.
        QTest::newRow("across the local date change") << QTime(9, 0) << QTime(19, 0);
    }

    void tokenIsStableWithinNewYorkDay()
    {
        QFETCH(QTime, first);
        QFETCH(QTime, second);
        const QDate date(2024, 1, 10);
        standAtNewYork(date, first);
        const QString a = QM::generateSecretToken();
        // Moves the clock without another init(), as when the program simply keeps running.
        s_now = QDateTime(date, second, newYork()).toLocalTime();
        QCOMPARE(QM::generateSecretToken(), a);
    }

    void tokenChangesAtNewYorkMidnight()
    {
        const QDate date(2024, 1, 10);
        standAtNewYork(date, QTime(23, 59, 59, 999));
        const QString before = QM::generateSecretToken();
        // The clock runs on past midnight without a new init, as in a long session.
        s_now = QDateTime(date.addDays(1), QTime(0, 0), newYork()).toLocalTime();
        const QString after = QM::generateSecretToken();
        QVERIFY(before != after);
        QCOMPARE(after, QM::generateSecretToken(date.addDays(1)));
        // The stored midnight still belongs to the day of the last init(). The token changed all
        // the same, so it must follow the clock and not this timestamp.
        QCOMPARE(TimeZone::getMidnightTimestamp(), QDateTime(date, QTime(0, 0), newYork()).toMSecsSinceEpoch());
    }

    void tokenDoesNotDependOnTheUserLocale()
    {
        const QDate date(2024, 5, 6);
        const QString token = QM::generateSecretToken(date);
        // A default-constructed QLocale copies the current default, so it has to be taken before
        // the first change.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString german = QM::generateSecretToken(date);
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        const QString japanese = QM::generateSecretToken(date);
        // The old default is restored before the comparisons, because a failed one returns at once
        // and would leave the Japanese locale to later tests.
        QLocale::setDefault(previous);
        QCOMPARE(german, token);
        QCOMPARE(japanese, token);
    }

    void tokenNeverLogged()
    {
        s_messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        // Setting up the clock logs the offset line, so the loop below has at least one message to
        // look through.
        standAtNewYork(QDate(2024, 1, 10), QTime(10, 0));
        const QString token = QM::generateSecretToken();
        // The capture ends before the checks, so output from a failing check does not add to the
        // list being walked.
        qInstallMessageHandler(previous);
        for (const QString &message : qAsConst(s_messages))
            QVERIFY(!message.contains(token));
    }
};

QTEST_GUILESS_MAIN(TestMarketClock)
#include "tst_marketclock.moc"
