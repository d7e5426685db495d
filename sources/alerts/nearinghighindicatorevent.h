#pragma once

#include "indicatorevent.h"

// Fires when a trade rises to within the nearing band below the level while
// the previous trade was further below; at most once per approach, and never
// twice within the hold-off.
class NearingHighIndicatorEvent : public IndicatorEvent
{
public:
    NearingHighIndicatorEvent(const QString &name, EventType type);

    QString checkTriggered(const QDateTime &time, float price) override;

    // Invalid until the detector first fires.
    QDateTime getLastFired() const { return m_lastFired; }

private:
    QDateTime m_lastFired;
};
