#include "nearinglowindicatorevent.h"

NearingLowIndicatorEvent::NearingLowIndicatorEvent(const QString &name, EventType type)
    : IndicatorEvent(name, type)
{
    setRule(Rule::NearingLow);
    m_lastPrice = LowStartPrice;
}

QString NearingLowIndicatorEvent::checkTriggered(const QDateTime &time, float price)
{
    if (m_level < Epsilon)
        return QString();

    const bool inBand = nearsFromAbove(price);

    QString message;
    if (inBand && (!m_lastFired.isValid() || m_lastFired.secsTo(time) >= NearingHoldOffSecs)) {
        message = QStringLiteral("Dropped near %1 at $%2").arg(m_name, priceText(price));
        m_lastFired = time;
        logLevelEvent("Price neared low: ", time, price);
    }
    m_lastPrice = price;
    return message;
}
