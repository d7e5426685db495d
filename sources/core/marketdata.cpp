#include "marketdata.h"

#include "technicalconstants.h"
#include "timezone.h"

#include <limits>

namespace {

constexpr qint64 kUnixEpochJulianDay = 2440588;
constexpr qint64 kMsPerDay = 86400000;

// One stretch of UTC time with a single New York offset.
struct OffsetSpan
{
    qint64 from = 1;
    qint64 to = 0;
    qint64 offsetMs = 0;

    bool contains(qint64 t) const { return t >= from && t < to; }
};

// The few stretches a thread asked about last. A chart's time axis steps
// between dates on both sides of a daylight-saving switch (a month boundary
// here, the next new year there); with a single stretch each step would
// evict the other and pay for the full time-zone conversion.
template<int N>
class OffsetSpans
{
public:
    const OffsetSpan *find(qint64 t) const
    {
        for (const OffsetSpan &span : spans) {
            if (span.contains(t))
                return &span;
        }
        return nullptr;
    }
    // The wall time's instant from a stretch whose offset maps it inside itself.
    const OffsetSpan *findForWall(qint64 wallMs) const
    {
        for (const OffsetSpan &span : spans) {
            if (span.contains(wallMs - span.offsetMs))
                return &span;
        }
        return nullptr;
    }
    OffsetSpan &replace()
    {
        OffsetSpan &span = spans[next];
        next = (next + 1) % N;
        return span;
    }

private:
    OffsetSpan spans[N];
    int next = 0;
};

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

QTimeZone MarketData::marketTimeZone()
{
    static const QTimeZone zone(QByteArrayLiteral("America/New_York"));
    return zone;
}

int MarketData::marketStatus()
{
    return marketStatusAt(TimeZone::currentLocalDateTime().time().addSecs(TimeZone::getOffset()));
}

int MarketData::marketStatusAt(const QTime &t)
{
    // 20:00:00.000 itself still belongs to after hours.
    if (t < PRE_MARKET_START_TIME || t > AFTER_HOURS_END_TIME)
        return Closed;
    if (t < TRADING_HOURS_START_TIME)
        return PreMarket;
    if (t < AFTER_HOURS_START_TIME)
        return Regular;
    return AfterHours;
}

int MarketData::marketOffsetAt(qint64 t)
{
    thread_local OffsetSpans<4> spans;
    if (const OffsetSpan *known = spans.find(t))
        return int(known->offsetMs / 1000);

    OffsetSpan &span = spans.replace();
    const QTimeZone zone = marketTimeZone();
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC);
    const int offset = zone.offsetFromUtc(instant);
    // The transition at or before the instant opens the stretch; the first one
    // after it closes it.
    const QTimeZone::OffsetData previous = zone.previousTransition(instant.addMSecs(1));
    const QTimeZone::OffsetData next = zone.nextTransition(instant);
    span.offsetMs = qint64(offset) * 1000;
    span.from = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    span.to = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    if (!span.contains(t)) {
        // A zone without transition data: remember this instant only.
        span.from = t;
        span.to = t + 1;
    }
    return offset;
}

QDateTime MarketData::marketDateTime(qint64 t)
{
    return QDateTime::fromMSecsSinceEpoch(t + qint64(marketOffsetAt(t)) * 1000, Qt::UTC);
}

QDate MarketData::marketDate(qint64 t)
{
    const qint64 wall = t + qint64(marketOffsetAt(t)) * 1000;
    return QDate::fromJulianDay(floorDiv(wall, kMsPerDay) + kUnixEpochJulianDay);
}

qint64 MarketData::marketTimeToMSecs(const QDate &date, const QTime &time)
{
    // Replies and charts carry thousands of these; a time-zone lookup for each
    // would dominate them. Each thread remembers a few stretches of UTC time with
    // one New York offset each, kept clear of their transitions by more than
    // any daylight-saving shift, so a wall time that lands inside one maps to
    // exactly one instant. Everything else takes the full conversion.
    thread_local OffsetSpans<4> spans;
    constexpr qint64 margin = 3 * 3600 * 1000;

    const qint64 wallMs = (date.toJulianDay() - kUnixEpochJulianDay) * kMsPerDay + time.msecsSinceStartOfDay();
    if (const OffsetSpan *known = spans.findForWall(wallMs))
        return wallMs - known->offsetMs;

    const QTimeZone zone = marketTimeZone();
    const QDateTime dateTime(date, time, zone);
    const qint64 result = dateTime.toMSecsSinceEpoch();
    // A wall time skipped by the spring-forward switch is not a valid
    // date-time; it still gets the library's answer, but teaches the cache nothing.
    if (!dateTime.isValid())
        return result;

    const QTimeZone::OffsetData previous = zone.previousTransition(dateTime.addMSecs(1));
    const QTimeZone::OffsetData next = zone.nextTransition(dateTime);
    OffsetSpan &span = spans.replace();
    span.offsetMs = qint64(zone.offsetFromUtc(dateTime)) * 1000;
    span.from = previous.atUtc.isValid() ? previous.atUtc.toMSecsSinceEpoch() + margin
                                         : std::numeric_limits<qint64>::min();
    span.to = next.atUtc.isValid() ? next.atUtc.toMSecsSinceEpoch() - margin : std::numeric_limits<qint64>::max();
    return result;
}
