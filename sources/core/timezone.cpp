#include "timezone.h"

#include "marketdata.h"
#include "technicalconstants.h"

#include <QDebug>

#include <atomic>

namespace {
std::atomic<TimeZone::Clock> s_clock{nullptr};
}

int TimeZone::offset = 0;
qint64 TimeZone::midnightTimestamp = 0;
QTime TimeZone::dayStart(0, 0);
QTime TimeZone::pmStartTime = PRE_MARKET_START_TIME;
QTime TimeZone::thStartTime = TRADING_HOURS_START_TIME;

void TimeZone::init()
{
    const QDateTime local = currentLocalDateTime();
    const QDateTime market = local.toTimeZone(MarketData::marketTimeZone());

    // Both offsets are taken at the same instant, so a daylight-saving switch
    // in only one of the two zones is reflected correctly.
    offset = market.offsetFromUtc() - local.offsetFromUtc();

    QDateTime midnight = market;
    midnight.setTime(QTime(0, 0));
    midnightTimestamp = midnight.toMSecsSinceEpoch();

    qWarning().noquote() << QStringLiteral("Offset from NY timezone: ") + QString::number(offset);

    dayStart = QTime(0, 0).addSecs(-offset);
    pmStartTime = PRE_MARKET_START_TIME.addSecs(-offset);
    thStartTime = TRADING_HOURS_START_TIME.addSecs(-offset);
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
    return dayStart;
}

QTime TimeZone::getPreMarketStartTime()
{
    return pmStartTime;
}

QTime TimeZone::getTradingHoursStartTime()
{
    return thStartTime;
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

QDateTime TimeZone::currentMarketWallTime()
{
    const QDateTime local = currentLocalDateTime();
    // Wall-clock arithmetic in UTC, so no local daylight-saving rule can move
    // the result by an hour.
    return QDateTime(local.date(), local.time(), Qt::UTC).addSecs(offset);
}
