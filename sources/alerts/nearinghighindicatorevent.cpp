#include "nearinghighindicatorevent.h"

NearingHighIndicatorEvent::NearingHighIndicatorEvent(const QString &name, EventType type)
    : IndicatorEvent(name, type)
{
    setRule(Rule::NearingHigh);
}

QString NearingHighIndicatorEvent::checkTriggered(const QDateTime &time, float price)
{
    if (level() < Epsilon)
        return QString();

    const bool inBand = mayFire<Rule::NearingHigh>(price);

    QString message;
    // "Never fired" is kept apart from any date so that the first approach
    // fires whatever the trade's clock says (a replay, or a clock that runs
    // behind the vendor's).
    if (inBand && (!m_lastFired.isValid() || m_lastFired.secsTo(time) >= NearingHoldOffSecs)) {
        message = QStringLiteral("Raised near %1 at $%2").arg(getName(), priceText(price));
        m_lastFired = time;
        logLevelEvent("Price neared high: ", time, price);
    }
    // Also when held off: the price is then inside the band, so this approach
    // is spent and only a retreat beyond the band re-arms the detector.
    setLastPrice(price);
    return message;
}
