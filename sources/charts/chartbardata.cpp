#include "chartbardata.h"

#include <marketdata.h>
#include <requestdispatcher.h>
#include <technicalconstants.h>

#include <algorithm>

namespace {

constexpr qint64 kDayMs = 86400000;
// Session bounds as offsets from New York midnight.
const qint64 kPreMarketStartMs = PRE_MARKET_START_TIME.msecsSinceStartOfDay();
const qint64 kRegularStartMs = TRADING_HOURS_START_TIME.msecsSinceStartOfDay();
const qint64 kRegularEndMs = AFTER_HOURS_START_TIME.msecsSinceStartOfDay();
const qint64 kAfterHoursEndMs = AFTER_HOURS_END_TIME.msecsSinceStartOfDay();

// 00:00 New York time of the UTC calendar day that starts at utcDay, with
// that day's own offset (taken at its noon, away from the 02:00 changes).
qint64 marketMidnightOfUtcDay(qint64 utcDay)
{
    return utcDay - qint64(MarketData::marketOffsetAt(utcDay + kDayMs / 2)) * 1000;
}

size_t lowerBound(const std::vector<qint64> &times, qint64 t)
{
    return size_t(std::lower_bound(times.begin(), times.end(), t) - times.begin());
}

} // namespace

ChartBarData::ChartBarData() = default;

ChartBarData::~ChartBarData() = default;

void ChartBarData::setLoaded(const HistoricalPriceData &data, int first)
{
    m_loaded.clear();
    const int n = data.time.size();
    first = std::max(0, std::min(first, n));
    // Columns of a parsed reply all have the bars' count; a short one would be
    // a parser fault, so the shortest column bounds what is taken.
    const int count = std::min({n, data.open.size(), data.close.size(), data.high.size(), data.low.size(),
                                data.volume.size()});
    const size_t take = size_t(std::max(0, count - first));
    const auto copy = [first, take](auto &dst, const auto &src) {
        dst.reserve(take);
        dst.insert(dst.end(), src.constBegin() + first, src.constBegin() + first + int(take));
    };
    copy(m_loaded.open, data.open);
    copy(m_loaded.close, data.close);
    copy(m_loaded.high, data.high);
    copy(m_loaded.low, data.low);
    copy(m_loaded.volume, data.volume);
    copy(m_loaded.times, data.time);
}

const ChartBarSeries &ChartBarData::loaded() const
{
    return m_loaded;
}

void ChartBarData::clear()
{
    m_loaded.clear();
    clearShown();
    m_timeline.reset(0, m_timeline.getInterval(), m_shown.times);
}

void ChartBarData::clearShown()
{
    m_shown.clear();
    m_offset = 0;
}

bool ChartBarData::rebuild(const Shape &shape, qint64 now)
{
    if (m_loaded.isEmpty())
        return false;
    m_shown.clear();
    if (shape.extendedHours || shape.daily)
        m_shown.appendFrom(m_loaded, 0, m_loaded.size());
    else
        keepRegularHours();

    if (!shape.emptyCandles || shape.daily || m_shown.isEmpty() || shape.interval <= 0)
        return false;
    insertEmptyCandles(shape, now);
    return true;
}

void ChartBarData::keepRegularHours()
{
    // Each day with its own offset, so the window does not slip by an hour
    // across a daylight-saving change.
    const std::vector<qint64> &times = m_loaded.times;
    const qint64 last = times.back();
    for (qint64 day = (times.front() / kDayMs) * kDayMs; day < last; day += kDayMs) {
        const qint64 base = marketMidnightOfUtcDay(day);
        const size_t lo = lowerBound(times, base + kRegularStartMs);
        const size_t hi = lowerBound(times, base + kRegularEndMs);
        if (lo < hi)
            m_shown.appendFrom(m_loaded, lo, hi);
    }
}

qint64 ChartBarData::runningBarTime(qint64 now, qint64 interval)
{
    return interval > 0 ? now - now % interval : now;
}

qint64 ChartBarData::msecsToNextBar(const QDateTime &now, qint64 interval)
{
    // Bars open where runningBarTime floors them, on New York's minutes and
    // hours; a local clock half an hour or a quarter off them (India,
    // Adelaide, Nepal) must not set the pace.
    const qint64 ms = now.toMSecsSinceEpoch();
    const qint64 wholeSecond = ms - ms % 1000;
    return interval - wholeSecond % interval;
}

void ChartBarData::insertEmptyCandles(const Shape &shape, qint64 now)
{
    const ChartBarSeries &v = m_shown;
    const qint64 sessionStart = shape.extendedHours ? kPreMarketStartMs : kRegularStartMs;
    const qint64 sessionEnd = shape.extendedHours ? kAfterHoursEndMs : kRegularEndMs;
    const qint64 interval = shape.interval;
    const qint64 lastTime = v.times.back();

    // The gaps are filled into a new series in one pass, so that a long range
    // moves no vector tails.
    ChartBarSeries out;
    out.reserve(v.size() + v.size() / 4);
    const auto appendBar = [&out, &v](size_t i) {
        out.appendBar(v.open[i], v.close[i], v.low[i], v.high[i], v.volume[i], v.times[i]);
    };

    size_t copied = 0; // bars of v already in out
    for (qint64 day = (v.times.front() / kDayMs) * kDayMs; day < lastTime; day += kDayMs) {
        const qint64 base = marketMidnightOfUtcDay(day);
        const qint64 start = base + sessionStart;
        const qint64 end = base + sessionEnd;
        const size_t f = std::max(lowerBound(v.times, start), copied);
        const size_t g = std::max(lowerBound(v.times, end), f);

        // Bars before this day's session (left over from an earlier day's
        // window) are taken as they are.
        while (copied < f)
            appendBar(copied++);

        // The session's bars, with the gaps between neighbours filled.
        for (size_t j = f; j < g; ++j) {
            appendBar(j);
            if (j + 1 < g) {
                qint64 t = v.times[j];
                const qint64 u = v.times[j + 1];
                while (u > t + interval) {
                    t += interval;
                    out.appendEmpty(v.close[j], t);
                }
            }
        }
        copied = g;

        // The closing candle takes the close of the bar before it; with no
        // earlier bar there is nothing to close. A session that is over
        // closes at its end; one still under way closes with the bar that now
        // falls in, unless that bar is there already.
        if (out.isEmpty())
            continue;
        qint64 closingTime = 0;
        if (end <= now)
            closingTime = end;
        else if (now > start && lastTime + interval < now)
            closingTime = runningBarTime(now, interval);
        else
            continue;
        if (closingTime <= out.times.back())
            continue;
        const float close = out.close.back();
        // The gap up to it is filled when the day has bars of its own.
        if (g > f) {
            for (qint64 t = out.times.back(); closingTime > t + interval;) {
                t += interval;
                out.appendEmpty(close, t);
            }
        }
        out.appendEmpty(close, closingTime);
    }
    while (copied < v.size())
        appendBar(copied++);
    m_shown = std::move(out);
}

void ChartBarData::resetTimeline(qint64 interval)
{
    m_timeline.reset(m_offset, interval, m_shown.times);
}

bool ChartBarData::applyTrade(float price, int volume, qint64 ts, qint64 interval)
{
    return addTrade(m_shown, price, volume, ts, interval);
}

void ChartBarData::recordTrade(float price, int volume, qint64 ts, qint64 interval)
{
    if (!m_loaded.isEmpty())
        addTrade(m_loaded, price, volume, ts, interval);
}

bool ChartBarData::addTrade(ChartBarSeries &v, float price, int volume, qint64 ts, qint64 interval)
{
    bool opens = v.isEmpty();
    qint64 barTime = runningBarTime(ts, interval);
    if (interval == kDayMs) {
        // A daily bar opens at New York midnight of the trade's New York date.
        const QDate date = MarketData::marketDate(ts);
        barTime = MarketData::marketTimeToMSecs(date, QTime(0, 0));
        opens = opens || date > MarketData::marketDate(v.times.back());
    } else {
        opens = opens || ts >= v.times.back() + interval;
    }
    if (opens) {
        v.appendBar(price, price, price, price, float(volume), barTime);
        return true;
    }
    v.close.back() = price;
    if (!(v.low.back() < price))
        v.low.back() = price;
    if (!(v.high.back() > price))
        v.high.back() = price;
    v.volume.back() += float(volume);
    return false;
}

void ChartBarData::syncTimelineTail(size_t k)
{
    const size_t bars = shownBars();
    k = std::min(k, bars);
    m_timeline.updateData(bars - k, m_shown.size() - k, k, m_shown.times);
}

const ChartBarSeries &ChartBarData::shown() const
{
    return m_shown;
}

size_t ChartBarData::shownBars() const
{
    return m_shown.size() - std::min(m_shown.size(), size_t(m_offset));
}

int ChartBarData::offset() const
{
    return m_offset;
}

Timeline &ChartBarData::timeline()
{
    return m_timeline;
}

const Timeline &ChartBarData::timeline() const
{
    return m_timeline;
}

bool ChartBarData::modelRange(qint64 t0, qint64 t1, float &m0, float &m1) const
{
    qint64 first = 0;
    qint64 last = 0;
    m_timeline.getBounds(first, last);
    const qint64 c0 = std::max(first, std::min(t0, last));
    const qint64 c1 = std::max(first, std::min(t1, last));
    if (c0 == c1)
        return false;
    m0 = m_timeline.timeToModel(c0);
    m1 = m_timeline.timeToModel(c1);
    return true;
}

bool ChartBarData::barBefore(qint64 time, qint64 &barTime, float &open, float &close) const
{
    const size_t k = lowerBound(m_shown.times, time);
    if (k == 0) {
        barTime = time;
        open = 0;
        close = 0;
        return false;
    }
    barTime = m_shown.times[k - 1];
    open = m_shown.open[k - 1];
    close = m_shown.close[k - 1];
    return true;
}

bool ChartBarData::sessionOpenAt(qint64 ms, bool extendedHours, const RequestDispatcher *calendar)
{
    const QDateTime wall = MarketData::marketDateTime(ms);
    const QDate date = wall.date();
    if (date.dayOfWeek() >= Qt::Saturday)
        return false;
    if (calendar && calendar->isMarketClosed(date))
        return false;
    const qint64 intoDay = qint64(wall.time().msecsSinceStartOfDay());
    const qint64 start = extendedHours ? kPreMarketStartMs : kRegularStartMs;
    const qint64 end = extendedHours ? kAfterHoursEndMs : kRegularEndMs;
    return intoDay >= start && intoDay < end;
}

const std::vector<float> &ChartBarData::openStream() const
{
    return m_shown.open;
}

const std::vector<float> &ChartBarData::closeStream() const
{
    return m_shown.close;
}

const std::vector<float> &ChartBarData::minStream() const
{
    return m_shown.low;
}

const std::vector<float> &ChartBarData::maxStream() const
{
    return m_shown.high;
}

const std::vector<float> &ChartBarData::volumeStream() const
{
    return m_shown.volume;
}
