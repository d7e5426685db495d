#pragma once

#include "indicatorevent.h"

// Fires when a trade lands above the level while the previous trade was below
// it: a new high of some period, or the resistance level crossed.
class HighIndicatorEvent : public IndicatorEvent
{
public:
    HighIndicatorEvent(const QString &name, EventType type);

    QString checkTriggered(const QDateTime &time, float price) override;
};
