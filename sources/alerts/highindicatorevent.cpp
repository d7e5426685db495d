#include "highindicatorevent.h"

HighIndicatorEvent::HighIndicatorEvent(const QString &name, EventType type)
    : IndicatorEvent(name, type)
{
    setRule(Rule::High);
}

QString HighIndicatorEvent::checkTriggered(const QDateTime &time, float price)
{
    // An unknown level must not disturb the last price: once the level is
    // known again, the crossing is judged from the last trade seen before.
    if (level() < Epsilon)
        return QString();

    QString message;
    if (mayFire<Rule::High>(price)) {
        message = QStringLiteral("Crossed above %1 at $%2").arg(getName(), priceText(price));
        logLevelEvent("Price crossed above high: ", time, price);
    }
    setLastPrice(price);
    return message;
}
