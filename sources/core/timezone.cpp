#include "timezone.h"

#include "marketdata.h"
#include "technicalconstants.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<TimeZone::Clock> s_clock{nullptr};
}

std::atomic<int> TimeZone::offset{0};
std::atomic<qint64> TimeZone::midnightTimestamp{0};
std::atomic<int> TimeZone::dayStart{0};
std::atomic<int> TimeZone::pmStartTime{PRE_MARKET_START_TIME.msecsSinceStartOfDay()};
std::atomic<int> TimeZone::thStartTime{TRADING_HOURS_START_TIME.msecsSinceStartOfDay()};

void TimeZone::init()
{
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
    const QDateTime local = currentLocalDateTime();
    // Wall-clock arithmetic in UTC, so no local daylight-saving rule can move
    // the result by an hour.
    return QDateTime(local.date(), local.time(), Qt::UTC).addSecs(offset.load());
}
