#include "marketdata.h"

#include "technicalconstants.h"
#include "timezone.h"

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
