// A pane's time grid and extended-hours bands: at ordinary ranges the ticks
// are those of the bar-by-bar walk, the shading paints what the day-by-day
// walk paints and drawings are hidden as that walk hides them; at a range
// zoomed out without bound the work stays bounded by the pane's pixels.

#include <charttimeaxis.h>
#include <gridutils.h>
#include <marketdata.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>
#include <vector>

namespace {

// In pixels. A tick is kept when it lies more than this far right of the last one kept, so the
// 680-pixel pane holds about seven at most.
constexpr float kMinLabelSpacing = 100;
// Spans x 60 to 740 and y 30 to 330, inside the 800 by 360 picture that shaded() fills, so the
// margins show paint that strays out of the pane.
const QRectF kPane(60, 30, 680, 300);

// Bar times and band edges both come from this one conversion, so the walks and the test data
// agree on when a market day begins, also around a clock change.
qint64 ny(const QDate &date, const QTime &time)
{
    return MarketData::marketTimeToMSecs(date, time);
}

// Bars every `minutes` minutes of [from, to) on each weekday of [first, last].
std::vector<qint64> sessionBars(const QDate &first, const QDate &last, const QTime &from, const QTime &to,
                                int minutes)
{
    std::vector<qint64> times;
    // Both dates are included, while the time of day stops before `to`: 04:00 to 20:00 at one
    // minute gives 960 bars a day, the last at 19:59.
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        // Qt counts Monday as 1 and Sunday as 7, so this leaves out the weekend. Holidays are not
        // left out.
        if (d.dayOfWeek() > 5)
            continue;
        // Start and end are worked out anew for each date rather than by adding 24 hours, so the
        // sessions before and after a clock change keep the same wall-clock hours.
        for (qint64 t = ny(d, from); t < ny(d, to); t += qint64(minutes) * 60000)
            times.push_back(t);
    }
    return times;
}

// One bar at market midnight of each weekday, both dates included. From 1 June 2015 to 31 May 2017
// that makes 523 bars.
std::vector<qint64> dailyBars(const QDate &first, const QDate &last)
{
    std::vector<qint64> times;
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        if (d.dayOfWeek() <= 5)
            times.push_back(ny(d, QTime(0, 0)));
    }
    return times;
}

// Lays the bars xMin to xMax over kPane. A range of 320 bars gives 680 / 320 = 2.125 pixels a bar,
// or 47 bars in 100 pixels. The y bounds are a filler: the walks below read the x side alone.
TransformInfo paneOver(float xMin, float xMax)
{
    TransformInfo t;
    t.setBoundingRect(kPane);
    t.setModelXBounds(xMin, xMax);
    t.setModelYBounds(0, 1);
    return t;
}

// The spacing is chosen from the time that kMinLabelSpacing pixels cover. The tick comparison
// hands one result to both the walk and ChartTimeAxis::ticks(), so a difference between the two
// lists cannot stem from it.
qint64 majorSpacing(const TransformInfo &t, qint64 interval)
{
    return GridUtils::getTimeSpacingMS(GridUtils::coveredMs(kMinLabelSpacing, t.invScaleX, double(interval)));
}

// The time axis as the pane walks it bar by bar: every bar whose left edge
// lies in the range is a candidate, its kind decided against the bar before.
QVector<ChartTimeAxis::Tick> walkedTicks(const Timeline &timeline, const TransformInfo &t, qint64 spacing,
                                         float minLabelSpacing, int &minKind)
{
    QVector<ChartTimeAxis::Tick> ticks;
    // Stays 1 unless the search at the end finds two neighbouring ticks of a higher kind.
    minKind = 1;
    float xMin = 0;
    float xMax = 0;
    t.getModelXBounds(xMin, xMax);
    // The finest boundary that may give a tick: 0 for spacings under a day, 1 for under 30 days, 2
    // for up to and including 360 days, 3 beyond that, where years alone count. A spacing of 7
    // days is level 1.
    const int level = spacing < 86400000 ? 0 : (spacing < 2592000000LL ? 1 : (spacing > 31104000000LL ? 3 : 2));
    // The steps divide by 30 days a month and 12 months a year and are held at 1 or more, since
    // they serve as divisors of % below. 90 days give steps of 90 days, 3 months and 1 year; 7
    // days give 7, 1 and 1.
    const qint64 daysStep = std::max<qint64>(1, spacing / 86400000);
    const qint64 monthsStep = std::max<qint64>(1, daysStep / 30);
    const qint64 yearsStep = std::max<qint64>(1, monthsStep / 12);
    // Rounds up on the left, so a bar cut by the left edge is no candidate. The right end is
    // truncated and excluded: the range 100.5 to 160.25 walks bars 101 to 159.
    const qint64 first = qint64(std::ceil(xMin));
    const qint64 end = qint64(xMax);
    // Carried from bar to bar: the date of the bar before, and the offset that lines the day count
    // up with the weeks of the month.
    int py = 0, pm = 0, pd = 0, weekOffset = 0;
    for (qint64 i = first; i < end; ++i) {
        const qint64 time = timeline.modelToTime(float(i));
        int y = 0, m = 0, d = 0;
        MarketData::marketDate(time).getDate(&y, &m, &d);
        // The first bar is compared with itself, so it shows no change of year, month or day and
        // can be a tick of kind 1 at most.
        if (i == first) {
            py = y;
            pm = m;
            pd = d;
        }
        // The offset is renewed when the month number changes; the year is not looked at. Bars
        // that jump from one December to the next therefore keep the old offset, which
        // monthRepeatedAYearLaterKeepsItsWeekOffset() pins down.
        if (i == first || m != pm) {
            const int weekday = QDate(y, m, 1).dayOfWeek();
            // Makes (weekOffset + d) a multiple of 7 on Mondays. A month that starts on a Monday
            // gets 6, so day 1 gives 7; one that starts on a Tuesday gets 0, so its first Monday
            // is day 7; one that starts on a Thursday gets 2, and day 5 gives 7.
            weekOffset = weekday == 1 ? 6 : weekday - 2;
        }
        // The coarsest boundary that fits wins, hence the order from year down to time of day. A
        // new year whose number is no multiple of yearsStep falls through and may still count as a
        // month or a day.
        int kind = 0;
        if (y != py && y % yearsStep == 0)
            kind = 4;
        else if (level != 3 && m != pm && m % monthsStep == 0)
            kind = 3;
        else if (level <= 1 && d != pd && (weekOffset + d) % daysStep == 0)
            kind = 2;
        else if (level == 0 && time % spacing == 0)
            kind = 1;
        // Must come before the `continue`: a bar without a tick is still the one the next bar is
        // compared with. Otherwise a date change passed over once would be seen again on later
        // bars.
        py = y;
        pm = m;
        pd = d;
        if (kind == 0)
            continue;
        const float x = float(i) * t.scaleX + t.offsetX;
        // Too close to the last tick, a candidate of a higher kind takes that tick's place and one
        // of the same or a lower kind is dropped. The replacement lies further right, so the gap
        // to the tick before it only grows, and the next candidate is measured from the new place.
        if (ticks.isEmpty() || x > ticks.last().x + minLabelSpacing)
            ticks.append({i, x, time, kind});
        else if (kind > ticks.last().kind)
            ticks.last() = {i, x, time, kind};
    }
    // Looks from years down to days for the highest kind that two adjacent ticks both reach. Kinds
    // 2, 3, 2, 2 give 2, because the single 3 has no neighbour of its rank. With fewer than two
    // ticks minKind stays 1.
    for (int k = 4; k > 1 && ticks.size() >= 2; --k) {
        bool neighbours = false;
        for (int j = 1; j < ticks.size() && !neighbours; ++j)
            neighbours = ticks[j - 1].kind >= k && ticks[j].kind >= k;
        if (neighbours) {
            minKind = k;
            break;
        }
    }
    return ticks;
}

// The bands of every date from the one before the range's left edge.
QVector<ChartTimeAxis::DayBands> walkedBands(const Timeline &timeline, const TransformInfo &t)
{
    QVector<ChartTimeAxis::DayBands> days;
    float xMin = 0;
    float xMax = 0;
    t.getModelXBounds(xMin, xMax);
    const qint64 tEnd = timeline.modelToTime(xMax);
    // The same mapping from bar to pixel as for the ticks, left unclamped, so an edge may lie far
    // outside the pane.
    const auto px = [&](qint64 ms) { return timeline.timeToModel(ms) * t.scaleX + t.offsetX; };
    // Starts a date early because after-hours run on to 03:00 of the next date, so the evening
    // before can still reach into the range. Stops at the first date whose midnight is not before
    // the right edge.
    for (QDate d = MarketData::marketDate(timeline.modelToTime(xMin)).addDays(-1); ny(d, QTime(0, 0)) < tEnd;
         d = d.addDays(1)) {
        // The bands are 04:00 to 09:30 and 16:00 to 03:00. The last edge is taken from the next
        // date's own wall clock, not as 11 hours after 16:00, which would miss by an hour in a
        // night when the clock changes.
        days.append({px(ny(d, QTime(4, 0))), px(ny(d, QTime(9, 30))), px(ny(d, QTime(16, 0))),
                      px(ny(d.addDays(1), QTime(3, 0)))});
    }
    return days;
}

// The shading as the pane paints it.
QImage shaded(const QVector<ChartTimeAxis::DayBands> &days)
{
    // Tests compare these pictures instead of the lists of bands, so dayBands() may list fewer
    // dates than the walk as long as the same pixels come out.
    QImage image(800, 360, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    const float left = float(kPane.left());
    const float right = float(kPane.right());
    // A band wholly outside the pane shrinks to zero width on the pane's edge, and the checks
    // below then skip it.
    const auto clamp = [&](float v) { return std::max(left, std::min(v, right)); };
    for (const ChartTimeAxis::DayBands &day : days) {
        const float p0 = clamp(day.preMarketStart), p1 = clamp(day.regularStart);
        const float a0 = clamp(day.afterHoursStart), a1 = clamp(day.afterHoursEnd);
        if (p1 > p0)
            painter.fillRect(QRectF(p0, kPane.top(), p1 - p0, kPane.height()), QColor("#fff9f4"));
        if (a1 > a0)
            painter.fillRect(QRectF(a0, kPane.top(), a1 - a0, kPane.height()), QColor("#eeeeee"));
    }
    return image;
}

// A span is touched if either end lies in a band, edges included, or if it reaches over a whole
// band. The order of the two ends matters for the second case: a reversed span, or one with a NaN
// end, can be touched through an end inside a band but not by covering one.
bool walkedTouch(const QVector<ChartTimeAxis::DayBands> &days, float minX, float maxX)
{
    const auto within = [](float v, float a, float b) { return v >= a && v <= b; };
    for (const ChartTimeAxis::DayBands &d : days) {
        if (within(minX, d.preMarketStart, d.regularStart) || within(maxX, d.preMarketStart, d.regularStart)
            || within(minX, d.afterHoursStart, d.afterHoursEnd) || within(maxX, d.afterHoursStart, d.afterHoursEnd)
            || (minX < d.preMarketStart && maxX > d.regularStart)
            || (minX < d.afterHoursStart && maxX > d.afterHoursEnd))
            return true;
    }
    return false;
}

QString describe(const QVector<ChartTimeAxis::Tick> &ticks)
{
    QStringList out;
    // arg() writes x with its default of six significant digits, so float noise beyond that does
    // not count as a difference. Times are left out here and are compared separately by the
    // bar-walk test.
    for (const ChartTimeAxis::Tick &t : ticks)
        out << QStringLiteral("%1@%2:%3").arg(t.bar).arg(double(t.x)).arg(t.kind);
    return out.join(QLatin1Char(' '));
}

} // namespace

// The `times` columns carry this type through addColumn() and QFETCH. The macro belongs at global
// scope, outside the namespace above.
Q_DECLARE_METATYPE(std::vector<qint64>)

class TestChartTimeAxis : public QObject
{
    Q_OBJECT

    // Ranges where every bar is a pixel wide or wider, and for the ticks
    // also one where centuries share a pixel.
    static void ranges(bool centuries);

private slots:
    void ticksAreThoseOfTheBarWalk();
    void ticksAreThoseOfTheBarWalk_data() { ranges(true); }
    void shadingPaintsWhatTheDayWalkPaints();
    void shadingPaintsWhatTheDayWalkPaints_data() { ranges(false); }
    void drawingsHideAsTheDayWalkHides();
    void drawingsHideAsTheDayWalkHides_data()
    {
        // ranges() declares the columns, so it has to run before the extra row is added.
        ranges(false);
        // More dates than are listed at once: they are found by bisection.
        const std::vector<qint64> days = dailyBars(QDate(2015, 6, 1), QDate(2017, 5, 31));
        // 523 bars plus 10000 to the left and 10 to the right make 10533 bars on 680 pixels, about
        // 15 to a pixel.
        QTest::newRow("daily, forty years") << days << qint64(86400000) << -10000.0f << float(days.size()) + 10;
    }
    void monthRepeatedAYearLaterKeepsItsWeekOffset();
    void unboundedZoomOutStaysWithinThePixels_data();
    void unboundedZoomOutStaysWithinThePixels();
    void extendedHoursTimesOfTheirOwnDate_data();
    void extendedHoursTimesOfTheirOwnDate();
};

void TestChartTimeAxis::ranges(bool centuries)
{
    QTest::addColumn<std::vector<qint64>>("times");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<float>("xMin");
    QTest::addColumn<float>("xMax");

    // Thursday to Wednesday without the weekend: five days of 960 bars, so n1 is 4800.
    const std::vector<qint64> minutes =
        sessionBars(QDate(2017, 3, 9), QDate(2017, 3, 15), QTime(4, 0), QTime(20, 0), 1); // across 12 March
    const float n1 = float(minutes.size());
    QTest::newRow("1 min, 47 bars per 100 px") << minutes << qint64(60000) << n1 - 320 << n1;
    // Both ends are fractions, so the rounding of the first and last bar shows.
    QTest::newRow("1 min, a few bars") << minutes << qint64(60000) << 100.5f << 160.25f;
    QTest::newRow("1 min, the whole week and beyond") << minutes << qint64(60000) << -2000.0f << n1 + 3000;
    QTest::newRow("1 min, left of the first bar") << minutes << qint64(60000) << -9000.0f << 50.0f;
    QTest::newRow("1 min, right of the last bar") << minutes << qint64(60000) << n1 - 40 << n1 + 20000;

    // 78 bars a day on 30 weekdays, 2340 in all. No bar lies in extended hours, so both kinds of
    // band fall into the gaps between sessions.
    const std::vector<qint64> regular =
        sessionBars(QDate(2017, 2, 20), QDate(2017, 3, 31), QTime(9, 30), QTime(16, 0), 5);
    const float n5 = float(regular.size());
    QTest::newRow("5 min, regular hours, six weeks") << regular << qint64(300000) << 0.0f << n5;
    QTest::newRow("5 min, two days") << regular << qint64(300000) << n5 - 160 << n5 + 4;

    const std::vector<qint64> days = dailyBars(QDate(2015, 6, 1), QDate(2017, 5, 31));
    const float nd = float(days.size());
    QTest::newRow("daily, two years") << days << qint64(86400000) << 0.0f << nd;
    QTest::newRow("daily, three months") << days << qint64(86400000) << nd - 64 << nd + 3;
    // 120523 bars on 680 pixels, about 177 to a pixel. The walk over them is still short enough to
    // compare with.
    if (centuries)
        QTest::newRow("daily, centuries out") << days << qint64(86400000) << -60000.0f << nd + 60000;
}

void TestChartTimeAxis::ticksAreThoseOfTheBarWalk()
{
    QFETCH(std::vector<qint64>, times);
    QFETCH(qint64, interval);
    QFETCH(float, xMin);
    QFETCH(float, xMax);
    Timeline timeline;
    timeline.reset(0, interval, times);
    const TransformInfo t = paneOver(xMin, xMax);
    const qint64 spacing = majorSpacing(t, interval);
    int walkedMin = 0;
    const QVector<ChartTimeAxis::Tick> walked = walkedTicks(timeline, t, spacing, kMinLabelSpacing, walkedMin);
    int minKind = 0;
    const QVector<ChartTimeAxis::Tick> ticks =
        ChartTimeAxis::ticks(timeline, t, spacing, kMinLabelSpacing, minKind);
    // Two empty lists would compare equal and prove nothing.
    QVERIFY(!walked.isEmpty());
    QCOMPARE(describe(ticks), describe(walked));
    // Indexing `walked` is in range here: the comparison above returns from the test unless both
    // lists have the same ticks.
    for (int i = 0; i < ticks.size(); ++i)
        QCOMPARE(ticks[i].time, walked[i].time);
    QCOMPARE(minKind, walkedMin);
}

void TestChartTimeAxis::shadingPaintsWhatTheDayWalkPaints()
{
    QFETCH(std::vector<qint64>, times);
    QFETCH(qint64, interval);
    QFETCH(float, xMin);
    QFETCH(float, xMax);
    Timeline timeline;
    timeline.reset(0, interval, times);
    const TransformInfo t = paneOver(xMin, xMax);
    const QImage walked = shaded(walkedBands(timeline, t));
    const QImage mine = shaded(ChartTimeAxis::dayBands(timeline, t));
    QCOMPARE(mine, walked);
}

void TestChartTimeAxis::drawingsHideAsTheDayWalkHides()
{
    QFETCH(std::vector<qint64>, times);
    QFETCH(qint64, interval);
    QFETCH(float, xMin);
    QFETCH(float, xMax);
    Timeline timeline;
    timeline.reset(0, interval, times);
    const TransformInfo t = paneOver(xMin, xMax);
    const QVector<ChartTimeAxis::DayBands> days = walkedBands(timeline, t);
    // Spans of every length across and beyond the pane, ends at band edges included.
    QVector<float> ends;
    for (float x = -200; x <= 1000; x += 7.5f)
        ends << x;
    // Takes about 50 to 99 dates spread over a long list, or every date of a shorter one. The
    // lower limit of 1 keeps the loop from standing still when there are fewer than 50.
    const int every = std::max(1, days.size() / 50);
    for (int k = 0; k < days.size(); k += every) {
        const ChartTimeAxis::DayBands &d = days.at(k);
        // The exact edges tell a closed comparison from an open one, which the 7.5-pixel raster
        // would hardly hit.
        ends << d.preMarketStart << d.regularStart << d.afterHoursStart << d.afterHoursEnd;
    }
    const float nan = std::nanf("");
    const ChartTimeAxis::ExtendedHoursTest test(timeline, t);
    int hidden = 0;
    // Steps of 3 and 5 thin the pairs to a fifteenth. Neither shares a factor with the four edges
    // added per date, so over enough dates each sort of edge turns up at both ends. The pairs
    // include reversed spans.
    for (int i = 0; i < ends.size(); i += 3) {
        for (int j = 0; j < ends.size(); j += 5) {
            const float a = ends[i];
            const float b = ends[j];
            const bool expected = walkedTouch(days, a, b);
            hidden += expected ? 1 : 0;
            QVERIFY2(test.touches(a, b) == expected,
                     qPrintable(QStringLiteral("%1 .. %2").arg(double(a)).arg(double(b))));
        }
        // With one end NaN, the other end alone decides.
        QCOMPARE(test.touches(ends[i], nan), walkedTouch(days, ends[i], nan));
        QCOMPARE(test.touches(nan, ends[i]), walkedTouch(days, nan, ends[i]));
    }
    // Makes sure that some spans were hidden, so that a test object answering false throughout
    // could not pass.
    QVERIFY(hidden > 0);
}

void TestChartTimeAxis::monthRepeatedAYearLaterKeepsItsWeekOffset()
{
    // Daily bars through December 2015, then none until December 2016: the
    // month number does not change at the jump, so the week offset stays
    // that of December 2015, and day ticks every 7 days fall as the walk has them.
    std::vector<qint64> days = dailyBars(QDate(2015, 11, 2), QDate(2015, 12, 31));
    const std::vector<qint64> later = dailyBars(QDate(2016, 12, 1), QDate(2017, 1, 31));
    days.insert(days.end(), later.begin(), later.end());
    Timeline timeline;
    timeline.reset(0, 86400000, days);
    const TransformInfo t = paneOver(0, float(days.size()));
    // Set by hand instead of through majorSpacing(): 7 days is level 1 with a day step of 7. The
    // 88 bars are about 7.7 pixels wide, so weekly ticks lie some 39 pixels apart and would be
    // thinned out at 100.
    const qint64 spacing = 604800000; // 7 days
    // Thinned at 15 pixels, so that the day ticks stay.
    int walkedMin = 0;
    int minKind = 0;
    const QVector<ChartTimeAxis::Tick> walked = walkedTicks(timeline, t, spacing, 15, walkedMin);
    QCOMPARE(describe(ChartTimeAxis::ticks(timeline, t, spacing, 15, minKind)), describe(walked));
    // December 2016 has day ticks on the 7th, 14th, 21st and 28th, as
    // December 2015 counts its weeks (the 1st of December 2016 is a Thursday).
    QStringList decemberDays;
    // Reads the dates from the walk, already found equal to the real ticks, and holds them against
    // fixed days, so an error shared by both would show as well.
    for (const ChartTimeAxis::Tick &tick : walked) {
        const QDate date = MarketData::marketDate(tick.time);
        if (tick.kind == ChartTimeAxis::KindDay && date.year() == 2016)
            decemberDays << QString::number(date.day());
    }
    QCOMPARE(decemberDays, QStringList({"7", "14", "21", "28"}));
}

void TestChartTimeAxis::unboundedZoomOutStaysWithinThePixels_data()
{
    QTest::addColumn<std::vector<qint64>>("times");
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<float>("width");
    // Half the width is 1.0e10 bars, where neighbouring floats lie 1024 apart. The bounds are
    // therefore rounded, though a pixel here covers some 29 million bars.
    QTest::newRow("1 min") << sessionBars(QDate(2017, 3, 13), QDate(2017, 3, 17), QTime(4, 0), QTime(20, 0), 1)
                           << qint64(60000) << 2.0e10f;
    QTest::newRow("daily") << dailyBars(QDate(2012, 1, 2), QDate(2017, 3, 17)) << qint64(86400000) << 8.0e11f;
}

void TestChartTimeAxis::unboundedZoomOutStaysWithinThePixels()
{
    QFETCH(std::vector<qint64>, times);
    QFETCH(qint64, interval);
    QFETCH(float, width);
    Timeline timeline;
    timeline.reset(0, interval, times);
    // Wheeled out far enough that a walk over every bar or every date of
    // the range would not end in years.
    const TransformInfo t = paneOver(-width / 2, float(times.size()) + width / 2);
    // Started after the timeline is filled, so the time to build the bars does not count.
    QElapsedTimer clock;
    clock.start();
    int minKind = 0;
    const QVector<ChartTimeAxis::Tick> ticks =
        ChartTimeAxis::ticks(timeline, t, majorSpacing(t, interval), kMinLabelSpacing, minKind);
    const QVector<ChartTimeAxis::DayBands> days = ChartTimeAxis::dayBands(timeline, t);
    // Called for its running time; the answer is not checked.
    const bool touches = ChartTimeAxis::touchesExtendedHours(timeline, t, 300, 301);
    // At most one tick per 100 pixels, and one date per pixel column.
    QVERIFY(ticks.size() <= int(kPane.width() / kMinLabelSpacing) + 2);
    // The limit is 2 * 680 + 4 = 1364 dates, whatever the width of the range.
    QVERIFY2(days.size() <= 2 * int(kPane.width()) + 4, qPrintable(QString::number(days.size())));
    for (const ChartTimeAxis::Tick &tick : ticks)
        QVERIFY(tick.x >= float(kPane.left()) - 1 && tick.x <= float(kPane.right()) + 1);
    Q_UNUSED(touches)
    // Pixels, not bars: well within a paint's frame budget.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

void TestChartTimeAxis::extendedHoursTimesOfTheirOwnDate_data()
{
    QTest::addColumn<qint64>("time");
    QTest::addColumn<bool>("extended");
    // Friday 8 March 2024 on standard time, Monday 11 on daylight-saving
    // time; the test runs in Berlin, whose clock changes on other days.
    for (const QDate &date : {QDate(2024, 3, 8), QDate(2024, 3, 11)}) {
        // The weekday in front keeps the row names of the two dates apart.
        const QString day = date.toString(QStringLiteral("ddd "));
        const auto row = [&](const char *name, const QTime &wall, bool extended) {
            QTest::newRow(qPrintable(day + QLatin1String(name))) << ny(date, wall) << extended;
        };
        // Belongs to the after-hours of the date before, which end at 03:00. This holds on the
        // Monday too, although the date before is a Sunday.
        row("02:59, the night before", QTime(2, 59), true);
        // The end is open here: 03:00 sharp is no longer extended, while a drawing that ends
        // exactly on the band's edge still counts as touching it.
        row("03:00", QTime(3, 0), false);
        row("03:59", QTime(3, 59), false);
        row("04:00 pre-market", QTime(4, 0), true);
        // The last millisecond before the opening; the next row is the first one after it.
        row("09:29", QTime(9, 29, 59, 999), true);
        row("09:30 opening bar", QTime(9, 30), false);
        row("15:59", QTime(15, 59, 59, 999), false);
        row("16:00 after hours", QTime(16, 0), true);
        row("23:59", QTime(23, 59), true);
    }
}

void TestChartTimeAxis::extendedHoursTimesOfTheirOwnDate()
{
    QFETCH(qint64, time);
    QFETCH(bool, extended);
    QCOMPARE(ChartTimeAxis::isExtendedHoursTime(time), extended);
}

// The test class is defined in this source file, so the moc output has to be included after it for
// the slots to be found.
QTEST_MAIN(TestChartTimeAxis)
#include "tst_charttimeaxis.moc"
