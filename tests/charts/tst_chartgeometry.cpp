/*
 * Checks the arithmetic behind a chart: bar times against x positions, model values against
 * pixels, the choice of grid spacings, and the dates on time-axis ticks. Expected times are
 * written as New York wall-clock times and converted to epoch milliseconds, which keeps them
 * independent of the machine. initTestCase() has to install the frozen clock before it initialises
 * TimeZone, and cleanupTestCase() takes that clock away again. Table-driven tests get their rows
 * from the slot of the same name ending in _data. The last tests join the parts: a bar series
 * fills a Timeline, and a ChartSpace derives its ticks from it.
 */
#include <QtTest>

#include "../core/fixedclock.h"
#include "chartfixtures.h"

#include <chartspace.h>
#include <gridutils.h>
#include <settings.h>
#include <timeline.h>
#include <timezone.h>
#include <transforminfo.h>
#include <uiconstants.h>
#include <utilities.h>

#include <ctime>
#include <limits>

using namespace ChartFixtures;

// Runs once per pinned local zone (see CMakeLists.txt): bar dates and axis
// labels are New York ones whatever the computer's zone is, also across a
// daylight-saving change.
namespace {

constexpr qint64 kMinute = 60000;
// Serves as the interval of daily bars, not as a step between dates: a New York day lasts 23 or 25
// hours when the clocks change.
constexpr qint64 kDay = 86400000;

// Turns a New York wall-clock time into epoch milliseconds with the offset valid on that date.
// ny(2024, 3, 11) - ny(2024, 3, 10) is therefore 23 hours, not 24.
qint64 ny(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return nyTime(QDate(y, m, d), QTime(h, min, s));
}

// Only gives the list its type. It neither sorts nor rounds, so tests can pass times that are off
// the interval, or 0, and see what Timeline makes of them; five-minute and daily bars use it too.
std::vector<qint64> minuteBars(std::initializer_list<qint64> times)
{
    return std::vector<qint64>(times);
}

// Lists Monday to Friday with both ends included; holidays are not left out. 7 to 13 March 2024
// gives five days: 7, 8, 11, 12 and 13. It is empty when from is after to.
QVector<QDate> tradingDays(const QDate &from, const QDate &to)
{
    QVector<QDate> days;
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        if (d.dayOfWeek() <= 5)
            days << d;
    }
    return days;
}

} // namespace

class TestChartGeometry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Makes the C library take up the zone in TZ before anything converts a time.
        tzset();
        QVERIFY(newYork().isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        qInfo() << "local zone" << qgetenv("TZ");
        // The program starts in winter: an offset fixed at start-up would be
        // an hour off for every summer bar below.
        FixedClock::s_now = QDateTime(QDate(2024, 1, 15), QTime(12, 0), newYork()).toLocalTime();
        // The clock goes in before init(), so that the winter date above is what counts as the
        // start of the program.
        TimeZone::setClock(FixedClock::testClock);
        TimeZone::init();
    }

    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    // --- Timeline ---

    void timeToModel_data()
    {
        QTest::addColumn<qint64>("time");
        QTest::addColumn<float>("model");
        // A position is the bar's index plus the elapsed part of its interval: 30 of 60 seconds
        // into bar 0 gives 0.5.
        QTest::newRow("inside first bar") << ny(2024, 3, 5, 9, 30, 30) << 0.5f;
        QTest::newRow("last bar's open") << ny(2024, 3, 5, 9, 32) << 2.0f;
        // The last bar, index 2, opens at 09:32. This time is 90 seconds later, so 1.5 intervals
        // are added and the result is 3.5.
        QTest::newRow("right extrapolation") << ny(2024, 3, 5, 9, 33, 30) << 3.5f;
        // One minute before the first open is one interval to the left of 0, so positions may be
        // negative.
        QTest::newRow("left extrapolation") << ny(2024, 3, 5, 9, 29) << -1.0f;
        QTest::newRow("first bar's open") << ny(2024, 3, 5, 9, 30) << 0.0f;
    }

    void timeToModel()
    {
        QFETCH(qint64, time);
        QFETCH(float, model);
        Timeline timeline;
        timeline.reset(0, kMinute, minuteBars({ny(2024, 3, 5, 9, 30), ny(2024, 3, 5, 9, 31), ny(2024, 3, 5, 9, 32)}));
        QCOMPARE(timeline.timeToModel(time), model);
    }

    void gapsCollapseToTheNextBar_data()
    {
        // The rows run from the end of the 15:59 bar to the next morning's open. No bar covers the
        // time between, so each row maps to the next bar, index 2.
        QTest::addColumn<qint64>("time");
        QTest::newRow("16:00") << ny(2024, 3, 5, 16, 0);
        QTest::newRow("midnight") << ny(2024, 3, 6, 0, 0);
        QTest::newRow("09:29:59") << ny(2024, 3, 6, 9, 29, 59);
        QTest::newRow("next open") << ny(2024, 3, 6, 9, 30);
    }

    void gapsCollapseToTheNextBar()
    {
        QFETCH(qint64, time);
        Timeline timeline;
        timeline.reset(0, kMinute, minuteBars({ny(2024, 3, 5, 15, 58), ny(2024, 3, 5, 15, 59), ny(2024, 3, 6, 9, 30),
                                               ny(2024, 3, 6, 9, 31)}));
        QCOMPARE(timeline.timeToModel(time), 2.0f);
        // The way back gives the open of bar 2, so a time inside a gap does not survive a round
        // trip.
        QCOMPARE(timeline.modelToTime(2.0f), ny(2024, 3, 6, 9, 30));
        // Inside a bar the fraction of the interval is added, whatever gap follows.
        QCOMPARE(timeline.modelToTime(1.5f), ny(2024, 3, 5, 15, 59, 30));
    }

    void modelToTimeExtrapolates()
    {
        Timeline timeline;
        const qint64 five = 5 * kMinute;
        timeline.reset(0, five, minuteBars({ny(2024, 3, 5, 9, 30), ny(2024, 3, 5, 9, 35), ny(2024, 3, 5, 9, 40)}));
        // Outside the bars each whole step is one interval: -2 lies ten minutes before the first
        // open, at 09:20.
        QCOMPARE(timeline.modelToTime(-2.0f), ny(2024, 3, 5, 9, 30) - 2 * five);
        // The last bar has index 2, so 4 lies two intervals after its open, at 09:50.
        QCOMPARE(timeline.modelToTime(4.0f), ny(2024, 3, 5, 9, 40) + 2 * five);
        QCOMPARE(timeline.modelToTime(3.0f), ny(2024, 3, 5, 9, 45));
        // The two mappings are inverse outside the bars.
        for (const float x : {-7.5f, -1.0f, 3.25f, 10.0f})
            QCOMPARE(timeline.timeToModel(timeline.modelToTime(x)), x);
    }

    void emptyTimelineMapsToZero()
    {
        Timeline timeline;
        QCOMPARE(timeline.timeToModel(ny(2024, 3, 5, 10)), 0.0f);
        QCOMPARE(timeline.modelToTime(3.0f), qint64(0));
        // Both start at -1 so that the zeros checked below can only have been written by
        // getBounds().
        qint64 first = -1;
        qint64 last = -1;
        timeline.getBounds(first, last);
        QCOMPARE(first, qint64(0));
        QCOMPARE(last, qint64(0));

        // Bars without an interval map to zero as well.
        timeline.reset(0, 0, minuteBars({ny(2024, 3, 5, 9, 30)}));
        QCOMPARE(timeline.timeToModel(ny(2024, 3, 5, 9, 31)), 0.0f);
        QCOMPARE(timeline.modelToTime(1.0f), qint64(0));
    }

    void resetTakesBarsFromFirstOn()
    {
        Timeline timeline;
        // The first argument is the index of the first bar taken over. With 2, only 09:32 is kept,
        // and it is then both the first and the last bar.
        timeline.reset(2, kMinute, minuteBars({ny(2024, 3, 5, 9, 30), ny(2024, 3, 5, 9, 31), ny(2024, 3, 5, 9, 32)}));
        QCOMPARE(timeline.size(), size_t(1));
        qint64 first = 0;
        qint64 last = 0;
        timeline.getBounds(first, last);
        QCOMPARE(first, ny(2024, 3, 5, 9, 32));
        QCOMPARE(last, ny(2024, 3, 5, 9, 32));
    }

    void intradayBarsAreFlooredToTheInterval()
    {
        Timeline timeline;
        const qint64 five = 5 * kMinute;
        // Floors go down to a multiple of five minutes: 09:31:12 becomes 09:30 and 09:44:59
        // becomes 09:40, while 09:35 is on the grid and stays.
        timeline.reset(0, five, minuteBars({ny(2024, 3, 5, 9, 31, 12), ny(2024, 3, 5, 9, 35), ny(2024, 3, 5, 9, 44, 59)}));
        QCOMPARE(timeline.getTimes(), minuteBars({ny(2024, 3, 5, 9, 30), ny(2024, 3, 5, 9, 35), ny(2024, 3, 5, 9, 40)}));
    }

    void dailyBarsOpenAtNewYorkMidnightOfTheirDate_data()
    {
        QTest::addColumn<qint64>("delivered");
        QTest::addColumn<QDate>("date");
        // Around the spring change (10 March 2024) and the autumn one (3
        // November 2024); Europe changes on other dates, so a fixed offset
        // from a Berlin start-up would be an hour off on some of these.
        QTest::newRow("winter midnight") << ny(2024, 3, 8) << QDate(2024, 3, 8);
        QTest::newRow("winter evening") << ny(2024, 3, 8, 23, 30) << QDate(2024, 3, 8);
        QTest::newRow("summer midnight after change") << ny(2024, 3, 11) << QDate(2024, 3, 11);
        QTest::newRow("summer midday after change") << ny(2024, 3, 12, 12) << QDate(2024, 3, 12);
        QTest::newRow("between the two changes") << ny(2024, 3, 25, 0, 30) << QDate(2024, 3, 25);
        // At noon only 11 hours have passed since midnight, so going back by the clock reading of
        // 12 hours would end on 9 March.
        QTest::newRow("day of the spring change") << ny(2024, 3, 10, 12) << QDate(2024, 3, 10);
        QTest::newRow("summer evening") << ny(2024, 11, 1, 23, 59) << QDate(2024, 11, 1);
        QTest::newRow("winter midnight after change") << ny(2024, 11, 4) << QDate(2024, 11, 4);
        // This day has 25 hours: at 16:00, 17 hours have passed since midnight, and going back 16
        // would stop at 01:00.
        QTest::newRow("day of the autumn change") << ny(2024, 11, 3, 16) << QDate(2024, 11, 3);
        // Midnight UTC on 12 March is 20:00 on 11 March in New York, and the New York date is the
        // one that counts.
        QTest::newRow("delivered as UTC midnight") << QDateTime(QDate(2024, 3, 12), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch()
                                                   << QDate(2024, 3, 11);
    }

    void dailyBarsOpenAtNewYorkMidnightOfTheirDate()
    {
        QFETCH(qint64, delivered);
        QFETCH(QDate, date);
        Timeline timeline;
        timeline.reset(0, kDay, minuteBars({delivered}));
        // The bar's time is compared as a full New York date and time, so a midnight that is an
        // hour off fails as well as a wrong date.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(timeline.getTimes().front(), newYork()),
                 QDateTime(date, QTime(0, 0), newYork()));
    }

    void updateDataAppendsOrOverwritesAndNormalises()
    {
        Timeline timeline;
        timeline.reset(0, kMinute, minuteBars({ny(2024, 3, 5, 9, 30), ny(2024, 3, 5, 9, 31)}));

        // dst at the end appends.
        timeline.updateData(2, 1, 2, minuteBars({0, ny(2024, 3, 5, 9, 32, 40), ny(2024, 3, 5, 9, 33, 5)}));
        // The arguments are the target index, the first source index and the count. The leading 0
        // in the source is skipped and two bars land at 2 and 3, floored from 09:32:40 and
        // 09:33:05.
        QCOMPARE(timeline.getTimes(), minuteBars({ny(2024, 3, 5, 9, 30), ny(2024, 3, 5, 9, 31), ny(2024, 3, 5, 9, 32),
                                                  ny(2024, 3, 5, 9, 33)}));

        // dst inside overwrites and re-normalises to the end.
        timeline.updateData(1, 0, 1, minuteBars({ny(2024, 3, 5, 9, 31, 59)}));
        // The bar at index 1 is replaced by 09:31:59, which floors to 09:31 again. The list looks
        // as before, and the bars behind the overwritten one are kept.
        QCOMPARE(timeline.getTimes(), minuteBars({ny(2024, 3, 5, 9, 30), ny(2024, 3, 5, 9, 31), ny(2024, 3, 5, 9, 32),
                                                  ny(2024, 3, 5, 9, 33)}));

        // Beyond the end grows the list; the gap is zero-filled.
        timeline.updateData(5, 0, 1, minuteBars({ny(2024, 3, 5, 9, 35)}));
        // The list had four bars and the target is index 5, so it grows to six and index 4 is a
        // filler holding 0.
        QCOMPARE(timeline.size(), size_t(6));
        QCOMPARE(timeline.getTimes()[4], qint64(0));
        QCOMPARE(timeline.getTimes()[5], ny(2024, 3, 5, 9, 35));
    }

    void updateDataOfDailyBarsNormalisesTheNewBar()
    {
        Timeline timeline;
        // Both existing bars have the winter offset, while the one added below falls under summer
        // time.
        timeline.reset(0, kDay, minuteBars({ny(2024, 3, 7), ny(2024, 3, 8)}));
        // A live trade after the change opens the next daily bar.
        timeline.updateData(2, 0, 1, minuteBars({ny(2024, 3, 11, 9, 31)}));
        // The trade at 09:31 goes back to midnight of its own date, using that date's offset and
        // not the one of the earlier bars.
        QCOMPARE(timeline.getTimes()[2], ny(2024, 3, 11));
    }

    // --- TransformInfo ---

    void transformMapsBothWays()
    {
        TransformInfo info;
        info.setBoundingRect(QRectF(0, 0, 100, 200));
        info.setModelYBounds(10, 20);
        // Screen y grows downwards, so the scale is negative: 200 pixels over a range of 10 gives
        // -20 with an offset of 400. Model 10 lands at 200, the bottom, and 20 at 0, the top.
        QCOMPARE(10 * info.scaleY + info.offsetY, 200.0f);
        QCOMPARE(20 * info.scaleY + info.offsetY, 0.0f);
        QCOMPARE(info.invOffsetY + info.invScaleY * 200, 10.0f);
        QCOMPARE(info.invOffsetY + info.invScaleY * 0, 20.0f);

        // Replacing the rectangle has to rescale y from the bounds set earlier: 100 pixels over 10
        // gives -10 with an offset of 230, so 10 maps to 130 and 20 to 30.
        info.setBoundingRect(QRectF(60, 30, 400, 100));
        info.setModelXBounds(100, 300);
        // 400 pixels over a model range of 200 gives a scale of 2 and an offset of 60 - 200 =
        // -140.
        QCOMPARE(100 * info.scaleX + info.offsetX, 60.0f);
        QCOMPARE(300 * info.scaleX + info.offsetX, 460.0f);
        QCOMPARE(info.invOffsetX + info.invScaleX * 260, 200.0f);
        QCOMPARE(10 * info.scaleY + info.offsetY, 130.0f);
        QCOMPARE(20 * info.scaleY + info.offsetY, 30.0f);
        float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
        info.getModelBounds(xMin, xMax, yMin, yMax);
        QCOMPARE(QVector<float>({xMin, xMax, yMin, yMax}), QVector<float>({100, 300, 10, 20}));
    }

    void degenerateTransformHasZeroScales()
    {
        TransformInfo fresh;
        QCOMPARE(QVector<float>({fresh.scaleX, fresh.scaleY, fresh.offsetX, fresh.offsetY, fresh.invScaleX,
                                 fresh.invScaleY, fresh.invOffsetX, fresh.invOffsetY}),
                 QVector<float>(8, 0.0f));
        QCOMPARE(fresh.getBoundingRect(), QRectF());

        TransformInfo info;
        info.setBoundingRect(QRectF(10, 20, 0, 0));
        // An empty model range would mean a division by zero; the scale and its inverse become 0
        // instead.
        info.setModelXBounds(5, 5);
        info.setModelYBounds(1, 2);
        QCOMPARE(info.scaleX, 0.0f);
        QCOMPARE(info.invScaleX, 0.0f);
        // Here the model range is fine but the height is 0, so it is the inverse that cannot be
        // divided out.
        QCOMPARE(info.invScaleY, 0.0f);
        // Every point lands on the rectangle's left and bottom edges.
        QCOMPARE(123 * info.scaleX + info.offsetX, 10.0f);
        // The sign is not really tested, since -0.0 and 0.0 compare as equal.
        QCOMPARE(info.scaleY, -0.0f);
        QCOMPARE(7 * info.scaleY + info.offsetY, 20.0f);
    }

    // --- GridUtils ---

    void timeSpacing_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("spacing");
        // Spacings come from a fixed ladder, and a span takes the first step that is not shorter.
        // One minute is the lowest step, so spans of 1 and even -5 ms end there.
        QTest::newRow("1") << qint64(1) << qint64(60000);
        QTest::newRow("one minute") << qint64(60000) << qint64(60000);
        QTest::newRow("just over a minute") << qint64(60001) << qint64(120000);
        QTest::newRow("47 minutes") << qint64(47 * 60000) << qint64(3600000);
        // 25200000 ms is seven hours, the step that holds five; eight hours no longer fit and go
        // up to a full day.
        QTest::newRow("five hours is seven") << qint64(5 * 3600000) << qint64(25200000);
        QTest::newRow("eight hours is a day") << qint64(8 * 3600000) << qint64(86400000);
        QTest::newRow("20 days") << qint64(20) * kDay << qint64(2592000000LL);
        // About 115 days is longer than the 30 days returned, so the result is capped at the top
        // step and can be shorter than the span.
        QTest::newRow("10^10") << qint64(10000000000LL) << qint64(2592000000LL);
        QTest::newRow("negative") << qint64(-5) << qint64(60000);
    }

    void timeSpacing()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, spacing);
        QCOMPARE(GridUtils::getTimeSpacingMS(ms), spacing);
    }

    void bestMajorSpacing_data()
    {
        QTest::addColumn<float>("range");
        QTest::addColumn<float>("pixels");
        QTest::addColumn<float>("minPixels");
        QTest::addColumn<float>("spacing");
        // The value a in the row names is range * minPixels / pixels, here 100 * 40 / 400 = 10:
        // the model distance that covers the minimum number of pixels.
        QTest::newRow("a = 10") << 100.0f << 400.0f << 40.0f << 10.0f;
        QTest::newRow("a = 1") << 1.0f << 1.0f << 1.0f << 1.0f;
        // Results are 1, 2 or 5 times a power of ten, but not simply rounded up: 3.5 gives 2 while
        // 4 gives 5, so a spacing can be smaller than a.
        QTest::newRow("a = 3.5") << 3.5f << 1.0f << 1.0f << 2.0f;
        QTest::newRow("a = 35") << 35.0f << 1.0f << 1.0f << 20.0f;
        QTest::newRow("a = 4") << 4.0f << 1.0f << 1.0f << 5.0f;
        QTest::newRow("a = 1.9") << 1.9f << 1.0f << 1.0f << 1.0f;
        QTest::newRow("a = 0.03") << 0.03f << 1.0f << 1.0f << 0.05f;
        QTest::newRow("a = 0.4") << 2.0f << 200.0f << 40.0f << 0.5f;
        QTest::newRow("a = 4000") << 20000.0f << 200.0f << 40.0f << 5000.0f;
        // NaN yields the usable spacing 1 instead of spreading into the grid.
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 1.0f << 1.0f << 1.0f;
    }

    void bestMajorSpacing()
    {
        QFETCH(float, range);
        QFETCH(float, pixels);
        QFETCH(float, minPixels);
        QFETCH(float, spacing);
        QCOMPARE(GridUtils::getBestMajorSpacing(range, pixels, minPixels), spacing);
    }

    void smallHelpers()
    {
        QCOMPARE(guessDynamicGridSpacing(35.0f), 20.0f);
        QCOMPARE(guessDynamicGridSpacing(450.0f), 500.0f);
        QCOMPARE(daysInCurrentMonth(QDateTime(QDate(2024, 2, 10), QTime(12, 0))), 29);
        QCOMPARE(daysInCurrentYear(QDateTime(QDate(2023, 2, 10), QTime(12, 0))), 365);

        // 1710004000 is 17:06:40 UTC on 9 March 2024. The results are checked as epoch seconds, so
        // they must be the same in each pinned zone.
        const QDateTime dt = QDateTime::fromSecsSinceEpoch(1710000000 + 4000);
        // The remainder is 400 seconds, which takes the time back to 17:00 UTC.
        QCOMPARE(GridUtils::roundStartDate(dt, 3600).toSecsSinceEpoch(), qint64(1710000000 + 4000 - (1710004000 % 3600)));
        // A day's spacing ends one hour before the UTC midnight, at 23:00 on 8 March; the
        // eight-hour one below ends 20 minutes after its multiple, at 16:20.
        QCOMPARE(GridUtils::roundStartDate(dt, 86400).toSecsSinceEpoch(),
                 qint64(1710004000 - 1710004000 % 86400 - 3600));
        QCOMPARE(GridUtils::roundStartDate(dt, 28800).toSecsSinceEpoch(),
                 qint64(1710004000 - 1710004000 % 28800 + 1200));
        // No spacing rounds nothing and divides by nothing.
        QCOMPARE(GridUtils::roundStartDate(dt, 0).toSecsSinceEpoch(), dt.toSecsSinceEpoch());
    }

    // --- Time-axis dates across a daylight-saving change ---

    void dayTicksCarryNewYorkDates()
    {
        // Five-minute regular-hours bars from Thursday 7 to Wednesday 13 March
        // 2024, across the spring change: every new trading day gets a day
        // tick labelled with its New York date.
        const BarSeries bars = walk(tradingDays(QDate(2024, 3, 7), QDate(2024, 3, 13)), 5 * kMinute, QTime(9, 30),
                                    QTime(16, 0));
        Timeline timeline;
        timeline.reset(0, 5 * kMinute, bars.times);
        ChartSpace pane;
        pane.setFlags(ChartSpace::TimeAxis);
        pane.setPos(0, 0);
        pane.setSize(1000, 200);
        // The visible range runs from 0 to the number of bars, so the whole series is on the axis
        // and no day is cut off.
        pane.setXBounds(QDateTime(), 5 * kMinute, 0, float(timeline.size()));

        QStringList dayLabels;
        QVector<QDate> dayDates;
        for (const ChartSpace::AxisTick &tick : pane.timeTicksForTest(&timeline)) {
            // Kind 2 marks a day tick; ticks of other kinds are left out of the comparison.
            if (tick.kind != 2)
                continue;
            dayLabels << tick.label;
            dayDates << QDateTime::fromMSecsSinceEpoch(tick.time, newYork()).date();
            // The tick sits on the day's first bar, 09:30 New York time.
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(tick.time, newYork()).time(), QTime(9, 30));
        }
        // Five days are loaded but four are expected: 7 March opens the series and gets no day
        // tick. The weekend has no bars, so 03/11 directly follows 03/08.
        QCOMPARE(dayLabels, QStringList({"03/08", "03/11", "03/12", "03/13"}));
        // Times are checked apart from the labels, so a correct text on a wrongly placed tick
        // would still fail.
        QCOMPARE(dayDates, QVector<QDate>({QDate(2024, 3, 8), QDate(2024, 3, 11), QDate(2024, 3, 12), QDate(2024, 3, 13)}));
    }

    void dailyTicksAcrossAutumnChange()
    {
        // Daily bars delivered at 16:00 New York time, two months across the
        // autumn change: the month tick of November falls on Friday the 1st,
        // and its label and date are New York ones.
        BarSeries bars = walk(tradingDays(QDate(2024, 10, 1), QDate(2024, 11, 29)), kDay, QTime(16, 0), QTime(16, 1));
        Timeline timeline;
        timeline.reset(0, kDay, bars.times);
        for (const qint64 t : timeline.getTimes())
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(t, newYork()).time(), QTime(0, 0));

        ChartSpace pane;
        pane.setFlags(ChartSpace::TimeAxis);
        pane.setPos(0, 0);
        pane.setSize(600, 200);
        pane.setXBounds(QDateTime(), kDay, 0, float(timeline.size()));
        // Without this flag the test would pass when no November tick is found at all.
        bool sawNovember = false;
        for (const ChartSpace::AxisTick &tick : pane.timeTicksForTest(&timeline)) {
            const QDate date = QDateTime::fromMSecsSinceEpoch(tick.time, newYork()).date();
            // Takes the first day or month tick in November. It must be the month tick, kind 3, on
            // the 1st; a plain day tick coming first fails the check.
            if (date.month() == 11 && tick.kind >= 2) {
                QCOMPARE(date, QDate(2024, 11, 1));
                QCOMPARE(tick.kind, 3);
                // The name expected is that of the system locale, which the default locale set in
                // initTestCase() does not change.
                QCOMPARE(tick.label, QLocale::system().monthName(11, QLocale::ShortFormat));
                sawNovember = true;
                break;
            }
        }
        QVERIFY(sawNovember);
    }

    void dayFirstFormatLabelsDayTicksDayFirst()
    {
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            // The format is stored before the pane is built, and the inner block ends the Settings
            // object first.
            settings.setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        }
        const BarSeries bars = walk(tradingDays(QDate(2024, 3, 7), QDate(2024, 3, 8)), 5 * kMinute, QTime(9, 30),
                                    QTime(16, 0));
        Timeline timeline;
        timeline.reset(0, 5 * kMinute, bars.times);
        ChartSpace pane;
        pane.setFlags(ChartSpace::TimeAxis);
        pane.setSize(1000, 200);
        pane.setXBounds(QDateTime(), 5 * kMinute, 0, float(timeline.size()));
        QStringList dayLabels;
        for (const ChartSpace::AxisTick &tick : pane.timeTicksForTest(&timeline)) {
            if (tick.kind == 2)
                dayLabels << tick.label;
        }
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            // The key is removed before the comparison, because a failing QCOMPARE returns at once
            // and would leave the format behind for other tests.
            settings.remove(DAY_TIME_FORMAT_KEY);
        }
        // Of the two days only the second gets a day tick, and 8 March now reads 08/03 instead of
        // 03/08.
        QCOMPARE(dayLabels, QStringList({"08/03"}));
    }
};

QTEST_MAIN(TestChartGeometry)
#include "tst_chartgeometry.moc"
