#pragma once

#include "indicatorevent.h"

// Fires when a trade lands below the level while the previous trade was above
// it: a new low of some period, or the support level crossed.
class LowIndicatorEvent : public IndicatorEvent
{
public:
    LowIndicatorEvent(const QString &name, EventType type);

    QString checkTriggered(const QDateTime &time, float price) override;
};
