#pragma once

#include "indicatorevent.h"

// Fires when a trade falls to within the nearing band above the level while
// the previous trade was further above; at most once per approach, and never
// twice within the hold-off.
class NearingLowIndicatorEvent : public IndicatorEvent
{
public:
    NearingLowIndicatorEvent(const QString &name, EventType type);

    QString checkTriggered(const QDateTime &time, float price) override;

    // Invalid until the detector first fires.
    QDateTime getLastFired() const { return m_lastFired; }

private:
    QDateTime m_lastFired;
};
