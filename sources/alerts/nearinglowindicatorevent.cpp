/*
 * Reports a trade that drops into the band above the level from further above, with repeats held
 * back for a while.
 */
#include "nearinglowindicatorevent.h"

NearingLowIndicatorEvent::NearingLowIndicatorEvent(const QString &name, EventType type)
    : IndicatorEvent(name, type)
{
    setRule(Rule::NearingLow);
    setLastPrice(LowStartPrice);
}

QString NearingLowIndicatorEvent::checkTriggered(const QDateTime &time, float price)
{
    if (level() < Epsilon)
        return QString();

    const bool inBand = mayFire<Rule::NearingLow>(price);

    QString message;
    if (inBand && (!m_lastFired.isValid() || m_lastFired.secsTo(time) >= NearingHoldOffSecs)) {
        message = QStringLiteral("Dropped near %1 at $%2").arg(getName(), priceText(price));
        m_lastFired = time;
        logLevelEvent("Price neared low: ", time, price);
    }
    // Stored even when the hold-off swallowed the message, so the price must climb back beyond the
    // band before another can come.
    setLastPrice(price);
    return message;
}
