#include "lowindicatorevent.h"

LowIndicatorEvent::LowIndicatorEvent(const QString &name, EventType type)
    : IndicatorEvent(name, type)
{
    setRule(Rule::Low);
    m_lastPrice = LowStartPrice;
}

QString LowIndicatorEvent::checkTriggered(const QDateTime &time, float price)
{
    if (m_level < Epsilon)
        return QString();

    QString message;
    if (crossesBelow(price)) {
        message = QStringLiteral("Crossed below %1 at $%2").arg(m_name, priceText(price));
        logLevelEvent("Price crossed below low: ", time, price);
    }
    m_lastPrice = price;
    return message;
}
