/*
 * Reports a trade that falls through the level, judged against the trade before it.
 */
#include "lowindicatorevent.h"

LowIndicatorEvent::LowIndicatorEvent(const QString &name, EventType type)
    : IndicatorEvent(name, type)
{
    setRule(Rule::Low);
    setLastPrice(LowStartPrice);
}

QString LowIndicatorEvent::checkTriggered(const QDateTime &time, float price)
{
    if (level() < Epsilon)
        return QString();

    QString message;
    // Level 10: 10.02 then 9.99 fires, but 10.02, 10, 9.99 stays silent, as a touch spends the
    // crossing.
    if (mayFire<Rule::Low>(price)) {
        message = QStringLiteral("Crossed below %1 at $%2").arg(getName(), priceText(price));
        logLevelEvent("Price crossed below low: ", time, price);
    }
    setLastPrice(price);
    return message;
}
