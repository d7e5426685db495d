#include "timezone.h"

#include "marketdata.h"
#include "technicalconstants.h"

#include <QDebug>
#include <QMutex>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
std::atomic<TimeZone::Clock> s_clock{nullptr};

// The local zone's offset from UTC during one second of the system clock, and
// the TZ it was taken under. Zones change their offset only at whole seconds,
// so within that second the offset holds for every instant: asking for the
// market's wall time many times a second converts to local time (and has libc
// look at the zone file) at most once a second. A changed TZ takes a new
// conversion at once.
struct LocalOffset
{
    QMutex mutex;
    bool valid = false;
    qint64 second = 0;
    int offset = 0;
    bool zoneSet = false;
    QByteArray zone;
};

LocalOffset &localOffset()
{
    static LocalOffset cached;
    return cached;
}

qint64 floorSecond(qint64 msecs)
{
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

bool sameZone(const LocalOffset &cached, const char *zone)
{
    if (!zone)
        return !cached.zoneSet;
    return cached.zoneSet && std::strcmp(cached.zone.constData(), zone) == 0;
}

// The local zone's offset at a second of the epoch, as Qt's local time sees it
// (it converts with the same libc call). QDateTime would also look at TZ and
// make a round trip through mktime, several times the cost: the time and
// sales table converts every row it shows.
int localZoneOffset(qint64 second)
{
    const time_t at = time_t(second);
    tm local;
    if (qint64(at) == second && localtime_r(&at, &local))
        return int(local.tm_gmtoff);
    return QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime).offsetFromUtc();
}

void forgetLocalOffset()
{
    LocalOffset &cached = localOffset();
    QMutexLocker locker(&cached.mutex);
    cached.valid = false;
}
} // namespace

std::atomic<int> TimeZone::offset{0};
std::atomic<qint64> TimeZone::midnightTimestamp{0};
std::atomic<int> TimeZone::dayStart{0};
std::atomic<int> TimeZone::pmStartTime{PRE_MARKET_START_TIME.msecsSinceStartOfDay()};
std::atomic<int> TimeZone::thStartTime{TRADING_HOURS_START_TIME.msecsSinceStartOfDay()};

void TimeZone::init()
{
    forgetLocalOffset();
    const QDateTime local = currentLocalDateTime();
    const QDateTime market = local.toTimeZone(MarketData::marketTimeZone());

    // Both offsets are taken at the same instant, so a daylight-saving switch
    // in only one of the two zones is reflected correctly.
    const int newOffset = market.offsetFromUtc() - local.offsetFromUtc();
    offset = newOffset;

    QDateTime midnight = market;
    midnight.setTime(QTime(0, 0));
    midnightTimestamp = midnight.toMSecsSinceEpoch();

    qWarning().noquote() << QStringLiteral("Offset from NY timezone: ") + QString::number(newOffset);

    dayStart = QTime(0, 0).addSecs(-newOffset).msecsSinceStartOfDay();
    pmStartTime = PRE_MARKET_START_TIME.addSecs(-newOffset).msecsSinceStartOfDay();
    thStartTime = TRADING_HOURS_START_TIME.addSecs(-newOffset).msecsSinceStartOfDay();
}

int TimeZone::getOffset()
{
    return offset;
}

qint64 TimeZone::getMidnightTimestamp()
{
    return midnightTimestamp;
}

QTime TimeZone::getDayStart()
{
    return QTime::fromMSecsSinceStartOfDay(dayStart);
}

QTime TimeZone::getPreMarketStartTime()
{
    return QTime::fromMSecsSinceStartOfDay(pmStartTime);
}

QTime TimeZone::getTradingHoursStartTime()
{
    return QTime::fromMSecsSinceStartOfDay(thStartTime);
}

void TimeZone::setClock(Clock clock)
{
    s_clock.store(clock);
}

QDateTime TimeZone::currentLocalDateTime()
{
    const Clock clock = s_clock.load();
    return clock ? clock() : QDateTime::currentDateTime();
}

qint64 TimeZone::currentMSecsSinceEpoch()
{
    const Clock clock = s_clock.load();
    return clock ? clock().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

QDateTime TimeZone::currentMarketWallTime()
{
    const Clock clock = s_clock.load();
    if (clock) {
        // A test's clock may hand out any kind of date-time: its own wall
        // clock fields are the local time.
        const QDateTime local = clock();
        // Wall-clock arithmetic in UTC, so no local daylight-saving rule can
        // move the result by an hour.
        return QDateTime(local.date(), local.time(), Qt::UTC).addSecs(offset.load());
    }
    return marketWallTimeAt(QDateTime::currentMSecsSinceEpoch());
}

QDateTime TimeZone::marketWallTimeAt(qint64 msecsSinceEpoch)
{
    const qint64 localWall = msecsSinceEpoch + qint64(localOffsetAt(msecsSinceEpoch)) * 1000;
    return QDateTime::fromMSecsSinceEpoch(localWall, Qt::UTC).addSecs(offset.load());
}

int TimeZone::localOffsetAt(qint64 msecs)
{
    const qint64 second = floorSecond(msecs);
    LocalOffset &cached = localOffset();
    QMutexLocker locker(&cached.mutex);
    const char *zone = std::getenv("TZ");
    const bool zoneKnown = cached.valid && sameZone(cached, zone);
    if (zoneKnown && cached.second == second)
        return cached.offset;
    if (!zoneKnown) {
        // libc reads TZ again only when asked to.
        tzset();
        cached.zoneSet = zone != nullptr;
        cached.zone = zone ? QByteArray(zone) : QByteArray();
    }
    cached.second = second;
    cached.offset = localZoneOffset(second);
    cached.valid = true;
    return cached.offset;
}
