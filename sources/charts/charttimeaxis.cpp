#include "charttimeaxis.h"

#include "timeline.h"
#include "transforminfo.h"

#include <marketdata.h>
#include <technicalconstants.h>

#include <QDate>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qint64 kDayMs = 86400000;
constexpr qint64 kThirtyDaysMs = 2592000000LL;
constexpr qint64 kYearOfMonthsMs = 31104000000LL; // twelve 30-day months
// The shading ends at 03:00 of the next day; not a session boundary.
const QTime kShadingEnd(3, 0);

float bounded(float x)
{
    const float limit = float(ChartTimeAxis::kMaxBar);
    if (x != x)
        return 0;
    return std::max(-limit, std::min(x, limit));
}

qint64 midnight(const QDate &date)
{
    return MarketData::marketTimeToMSecs(date, QTime(0, 0));
}

int weekOffsetOf(int year, int month)
{
    const int weekday = QDate(year, month, 1).dayOfWeek();
    return weekday == 1 ? 6 : weekday - 2;
}

// The candidate bars [first, end) of a pane's time axis. A bar's kind is
// decided against the bar before it; the first candidate has none before it,
// so it can only be a time tick. Every search below steps from one calendar
// boundary to the next and finds the bar that crosses it by bisection: the
// bar times never decrease with the bar index.
class TickWalk
{
public:
    TickWalk(const Timeline &timeline, const TransformInfo &transform, qint64 first, qint64 end, qint64 spacing)
        : m_timeline(timeline)
        , m_transform(transform)
        , m_first(first)
        , m_end(end)
        , m_spacing(spacing)
    {
        m_level = spacing < kDayMs ? 0 : (spacing < kThirtyDaysMs ? 1 : (spacing > kYearOfMonthsMs ? 3 : 2));
        m_daysStep = std::max<qint64>(1, spacing / kDayMs);
        m_monthsStep = std::max<qint64>(1, m_daysStep / 30);
        m_yearsStep = std::max<qint64>(1, m_monthsStep / 12);
    }

    qint64 end() const { return m_end; }
    qint64 timeAt(qint64 i) const { return m_timeline.modelToTime(float(i)); }
    QDate dateAt(qint64 i) const { return MarketData::marketDate(timeAt(i)); }
    float xAt(qint64 i) const { return float(i) * m_transform.scaleX + m_transform.offsetX; }

    // The first bar of [from, end) whose time is at least t; end if none.
    qint64 firstAtOrAfter(qint64 from, qint64 t) const
    {
        qint64 lo = from;
        qint64 hi = m_end;
        while (lo < hi) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (timeAt(mid) >= t)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    // The first bar of [from, end) whose pixel x lies beyond x; end if none.
    qint64 firstBeyond(qint64 from, float x) const
    {
        if (!(m_transform.scaleX > 0))
            return m_end; // x never grows along the bars
        qint64 lo = from;
        qint64 hi = m_end;
        while (lo < hi) {
            const qint64 mid = lo + (hi - lo) / 2;
            if (xAt(mid) > x)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    // The first candidate in [from, until) whose kind is at least minKind.
    bool next(qint64 from, int minKind, qint64 until, ChartTimeAxis::Tick &out) const
    {
        // Each search looks only before the best bar found so far.
        qint64 best = std::min(until, m_end);
        if (minKind <= ChartTimeAxis::KindTime && m_level == 0 && m_spacing > 0)
            best = std::min(best, nextTime(from, best));
        if (minKind <= ChartTimeAxis::KindDay && m_level <= 1)
            best = std::min(best, nextDay(from, best));
        if (minKind <= ChartTimeAxis::KindMonth && m_level != 3)
            best = std::min(best, nextMonth(from, best));
        best = std::min(best, nextYear(from, best));
        if (best >= std::min(until, m_end))
            return false;
        out.bar = best;
        out.x = xAt(best);
        out.time = timeAt(best);
        out.kind = kindAt(best);
        return true;
    }

private:
    // The month whose first day the week offset of a day tick counts from:
    // the month of the run of bars with the same month number that ends at
    // bar j (a run begins where the month number changes, or at the first
    // candidate).
    int weekOffsetAt(qint64 j, const QDate &date) const
    {
        int year = date.year();
        const int month = date.month();
        if (!date.isValid())
            return weekOffsetOf(year, month);
        qint64 k = firstAtOrAfter(m_first, midnight(QDate(year, month, 1)));
        while (k > m_first && k <= j) {
            const QDate before = dateAt(k - 1);
            if (!before.isValid() || before.month() != month)
                break;
            year = before.year();
            k = firstAtOrAfter(m_first, midnight(QDate(year, month, 1)));
        }
        return weekOffsetOf(year, month);
    }

    int kindAt(qint64 j) const
    {
        const qint64 t = timeAt(j);
        const bool timeTick = m_level == 0 && m_spacing > 0 && t % m_spacing == 0;
        if (j == m_first)
            return timeTick ? ChartTimeAxis::KindTime : ChartTimeAxis::NoTick;
        const QDate d = MarketData::marketDate(t);
        const QDate p = dateAt(j - 1);
        if (d.year() != p.year() && d.year() % m_yearsStep == 0)
            return ChartTimeAxis::KindYear;
        if (m_level != 3 && d.month() != p.month() && d.month() % m_monthsStep == 0)
            return ChartTimeAxis::KindMonth;
        if (m_level <= 1 && d.day() != p.day() && (weekOffsetAt(j, d) + d.day()) % m_daysStep == 0)
            return ChartTimeAxis::KindDay;
        return timeTick ? ChartTimeAxis::KindTime : ChartTimeAxis::NoTick;
    }

    // Year, month and day changes: the first bar of a later calendar unit
    // than the bar before the search start, tried in turn until one counts.
    template<class NextBoundary, class Counts>
    qint64 nextChange(qint64 from, qint64 until, NextBoundary nextBoundary, Counts counts) const
    {
        qint64 s = std::max(from, m_first + 1);
        while (s < until) {
            const QDate before = dateAt(s - 1);
            if (!before.isValid())
                return m_end;
            const qint64 j = firstAtOrAfter(s, midnight(nextBoundary(before)));
            if (j >= until)
                return m_end;
            if (counts(dateAt(j), dateAt(j - 1), j))
                return j;
            s = j + 1;
        }
        return m_end;
    }

    qint64 nextYear(qint64 from, qint64 until) const
    {
        return nextChange(
            from, until, [](const QDate &d) { return QDate(d.year(), 1, 1).addYears(1); },
            [this](const QDate &d, const QDate &p, qint64) {
                return d.year() != p.year() && d.year() % m_yearsStep == 0;
            });
    }

    qint64 nextMonth(qint64 from, qint64 until) const
    {
        return nextChange(
            from, until, [](const QDate &d) { return QDate(d.year(), d.month(), 1).addMonths(1); },
            [this](const QDate &d, const QDate &p, qint64) {
                return d.month() != p.month() && d.month() % m_monthsStep == 0;
            });
    }

    qint64 nextDay(qint64 from, qint64 until) const
    {
        return nextChange(
            from, until, [](const QDate &d) { return d.addDays(1); },
            [this](const QDate &d, const QDate &p, qint64 j) {
                return d.day() != p.day() && (weekOffsetAt(j, d) + d.day()) % m_daysStep == 0;
            });
    }

    // Bars whose time is a multiple of the spacing, counted from the epoch.
    qint64 nextTime(qint64 from, qint64 until) const
    {
        qint64 s = std::max(from, m_first);
        while (s < until) {
            const qint64 t = timeAt(s);
            const qint64 r = t % m_spacing;
            if (r == 0)
                return s;
            const qint64 multiple = t - r + (r < 0 ? 0 : m_spacing);
            s = firstAtOrAfter(s + 1, multiple);
        }
        return m_end;
    }

    const Timeline &m_timeline;
    const TransformInfo &m_transform;
    qint64 m_first;
    qint64 m_end;
    qint64 m_spacing;
    int m_level = 0;
    qint64 m_daysStep = 1;
    qint64 m_monthsStep = 1;
    qint64 m_yearsStep = 1;
};

float pixelAt(const Timeline &timeline, const TransformInfo &transform, qint64 t)
{
    return timeline.timeToModel(t) * transform.scaleX + transform.offsetX;
}

float afterHoursEndOf(const Timeline &timeline, const TransformInfo &transform, const QDate &date)
{
    return pixelAt(timeline, transform, MarketData::marketTimeToMSecs(date.addDays(1), kShadingEnd));
}

ChartTimeAxis::DayBands bandsOfDate(const Timeline &timeline, const TransformInfo &transform, const QDate &date)
{
    ChartTimeAxis::DayBands day;
    day.preMarketStart = pixelAt(timeline, transform, MarketData::marketTimeToMSecs(date, PRE_MARKET_START_TIME));
    day.regularStart = pixelAt(timeline, transform, MarketData::marketTimeToMSecs(date, TRADING_HOURS_START_TIME));
    day.afterHoursStart = pixelAt(timeline, transform, MarketData::marketTimeToMSecs(date, AFTER_HOURS_START_TIME));
    day.afterHoursEnd = afterHoursEndOf(timeline, transform, date);
    return day;
}

class DayWalk
{
public:
    // The dates in the range: from the one before the date at its left edge,
    // while a date starts before its right edge.
    DayWalk(const Timeline &timeline, const TransformInfo &transform)
        : m_timeline(timeline)
        , m_transform(transform)
    {
        if (timeline.isEmpty())
            return;
        float xMin = 0;
        float xMax = 0;
        transform.getModelXBounds(xMin, xMax);
        const qint64 tStart = timeline.modelToTime(bounded(xMin));
        m_tEnd = timeline.modelToTime(bounded(xMax));
        m_first = MarketData::marketDate(tStart).addDays(-1);
        m_last = MarketData::marketDate(m_tEnd - 1);
        m_offsetMs = qint64(MarketData::marketOffsetAt(m_tEnd)) * 1000;
        m_any = m_first.isValid() && m_last.isValid() && midnight(m_first) < m_tEnd;
    }

    bool any() const { return m_any; }
    QDate first() const { return m_first; }
    QDate last() const { return m_last; }
    bool inRange(const QDate &date) const { return date.isValid() && midnight(date) < m_tEnd; }

    float pixelX(qint64 t) const { return pixelAt(m_timeline, m_transform, t); }
    float afterHoursEnd(const QDate &date) const { return afterHoursEndOf(m_timeline, m_transform, date); }

    // The same with one offset from UTC for every date, the one at the right
    // edge: an hour off at most, for finding dates where many share a pixel.
    float roughAfterHoursEnd(qint64 julianDay) const
    {
        constexpr qint64 kUnixEpochJulianDay = 2440588;
        const qint64 wall = (julianDay + 1 - kUnixEpochJulianDay) * kDayMs + kShadingEnd.msecsSinceStartOfDay();
        return pixelX(wall - m_offsetMs);
    }

    ChartTimeAxis::DayBands bandsOf(const QDate &date) const { return bandsOfDate(m_timeline, m_transform, date); }

private:
    const Timeline &m_timeline;
    const TransformInfo &m_transform;
    qint64 m_tEnd = 0;
    qint64 m_offsetMs = 0;
    QDate m_first;
    QDate m_last;
    bool m_any = false;
};

} // namespace

QVector<ChartTimeAxis::Tick> ChartTimeAxis::ticks(const Timeline &timeline, const TransformInfo &transform,
                                                  qint64 majorSpacing, float minLabelSpacing, int &minKind)
{
    QVector<Tick> out;
    minKind = KindTime;
    if (timeline.isEmpty())
        return out;
    float xMin = 0;
    float xMax = 0;
    transform.getModelXBounds(xMin, xMax);
    const qint64 first = qint64(std::ceil(bounded(xMin)));
    const qint64 end = qint64(bounded(xMax));
    const TickWalk walk(timeline, transform, first, end, majorSpacing);

    // A tick is appended when it lies more than minLabelSpacing pixels right
    // of the last one; nearer, it takes the last one's place when its kind is
    // greater, and is dropped otherwise. So after the last tick only two
    // candidates matter: the first of a greater kind within the spacing, and
    // the first of any kind beyond it.
    std::vector<Tick> found;
    Tick tick;
    if (!walk.next(first, KindTime, end, tick))
        return out;
    found.push_back(tick);
    for (;;) {
        const Tick last = found.back();
        const qint64 beyond = walk.firstBeyond(last.bar + 1, last.x + minLabelSpacing);
        if (last.kind < KindYear && walk.next(last.bar + 1, last.kind + 1, beyond, tick)) {
            found.back() = tick;
            continue;
        }
        if (!walk.next(beyond, KindTime, end, tick))
            break;
        found.push_back(tick);
    }
    out = QVector<Tick>(found.begin(), found.end());

    // The smallest kind shown: the largest one that two neighbouring ticks share.
    for (int k = KindYear; k > KindTime && out.size() >= 2; --k) {
        bool neighbours = false;
        for (int j = 1; j < out.size() && !neighbours; ++j)
            neighbours = out[j - 1].kind >= k && out[j].kind >= k;
        if (neighbours) {
            minKind = k;
            break;
        }
    }
    return out;
}

QVector<ChartTimeAxis::DayBands> ChartTimeAxis::dayBands(const Timeline &timeline, const TransformInfo &transform)
{
    QVector<DayBands> days;
    const DayWalk walk(timeline, transform);
    if (!walk.any())
        return days;
    // Each market date gets its own offset from UTC, so the bands stay on the
    // session boundaries across a daylight-saving change.
    for (QDate date = walk.first(); walk.inRange(date);) {
        const DayBands day = walk.bandsOf(date);
        days.append(day);
        QDate next = date.addDays(1);
        // Dates denser than the pixels: the next one would end in the column
        // where this one ended. Go on with the first date that reaches into
        // a later column; those in between lie within this one.
        if (transform.scaleX > 0 && std::isfinite(day.afterHoursEnd)) {
            const float column = std::floor(day.afterHoursEnd);
            if (std::floor(walk.afterHoursEnd(next)) <= column) {
                qint64 lo = next.toJulianDay() + 1;
                qint64 hi = walk.last().toJulianDay() + 1;
                while (lo < hi) {
                    const qint64 mid = lo + (hi - lo) / 2;
                    if (walk.roughAfterHoursEnd(mid) >= column + 1)
                        hi = mid;
                    else
                        lo = mid + 1;
                }
                next = QDate::fromJulianDay(std::max(lo - 1, next.toJulianDay() + 1));
            }
        }
        date = next;
    }
    return days;
}

ChartTimeAxis::ExtendedHoursTest::ExtendedHoursTest(const Timeline &timeline, const TransformInfo &transform)
    : m_timeline(timeline)
    , m_transform(transform)
{
    const DayWalk walk(timeline, transform);
    if (!walk.any() || !(transform.scaleX == transform.scaleX))
        return;
    m_firstDay = walk.first().toJulianDay();
    m_lastDay = walk.last().toJulianDay();
    // Up to a few thousand dates, each date's bands once; an inverted range
    // (bands right to left) has few dates and takes them all.
    constexpr qint64 kMaxListed = 4096;
    if (m_lastDay - m_firstDay < kMaxListed || transform.scaleX < 0) {
        m_days.reserve(int(std::min(m_lastDay - m_firstDay + 1, kMaxListed)));
        for (qint64 day = m_firstDay; day <= m_lastDay && m_days.size() < kMaxListed; ++day)
            m_days.append(walk.bandsOf(QDate::fromJulianDay(day)));
        m_lastDay = m_firstDay + m_days.size() - 1;
    }
}

float ChartTimeAxis::ExtendedHoursTest::endAt(qint64 day) const
{
    if (!m_days.isEmpty())
        return m_days.at(int(day - m_firstDay)).afterHoursEnd;
    return afterHoursEndOf(m_timeline, m_transform, QDate::fromJulianDay(day));
}

ChartTimeAxis::DayBands ChartTimeAxis::ExtendedHoursTest::bandsAt(qint64 day) const
{
    if (!m_days.isEmpty())
        return m_days.at(int(day - m_firstDay));
    return bandsOfDate(m_timeline, m_transform, QDate::fromJulianDay(day));
}

bool ChartTimeAxis::ExtendedHoursTest::firstReaching(float v, float &start, float &end) const
{
    qint64 lo = m_firstDay;
    qint64 hi = m_lastDay + 1;
    while (lo < hi) {
        const qint64 mid = lo + (hi - lo) / 2;
        if (endAt(mid) >= v)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (lo > m_lastDay)
        return false;
    const DayBands d = bandsAt(lo);
    const bool preMarket = d.regularStart >= v;
    start = preMarket ? d.preMarketStart : d.afterHoursStart;
    end = preMarket ? d.regularStart : d.afterHoursEnd;
    return true;
}

bool ChartTimeAxis::ExtendedHoursTest::touches(float minX, float maxX) const
{
    if (m_lastDay < m_firstDay)
        return false;
    if (m_transform.scaleX < 0) {
        const auto within = [](float v, float a, float b) { return v >= a && v <= b; };
        for (const DayBands &d : m_days) {
            if (within(minX, d.preMarketStart, d.regularStart) || within(maxX, d.preMarketStart, d.regularStart)
                || within(minX, d.afterHoursStart, d.afterHoursEnd) || within(maxX, d.afterHoursStart, d.afterHoursEnd)
                || (minX < d.preMarketStart && maxX > d.regularStart)
                || (minX < d.afterHoursStart && maxX > d.afterHoursEnd))
                return true;
        }
        return false;
    }
    // The bands in date order, pre-market before after hours, have
    // non-decreasing ends and starts: only the first one that ends at or
    // right of an end can hold it.
    float start = 0;
    float end = 0;
    if (minX <= maxX) {
        // An end inside a band, or a band inside the span: the span meets it.
        return firstReaching(minX, start, end) && start <= maxX;
    }
    // No span to speak of (an end is not a number): only an end inside a band counts.
    const auto within = [&](float v) { return firstReaching(v, start, end) && start <= v; };
    return within(minX) || within(maxX);
}

bool ChartTimeAxis::isExtendedHoursTime(qint64 time)
{
    const QDate date = MarketData::marketDate(time);
    if (!date.isValid())
        return false;
    // Before 03:00 the time still belongs to the night of the date before.
    if (time < MarketData::marketTimeToMSecs(date, kShadingEnd))
        return true;
    if (time < MarketData::marketTimeToMSecs(date, PRE_MARKET_START_TIME))
        return false;
    return time < MarketData::marketTimeToMSecs(date, TRADING_HOURS_START_TIME)
        || time >= MarketData::marketTimeToMSecs(date, AFTER_HOURS_START_TIME);
}
