#pragma once

#include <indicatorlistcommand.h>
#include <tidatastorage.h>

#include <QVector>

class TIDataModel;

// Replaces the indicators of the model's chart symbol by a new set; undo puts
// the former set back, drawings and all (IndicatorListCommand). It acts on
// the symbol the model's chart showed when the command was made (the one
// whose undo stack holds it), in the chart controller, whichever chart (or
// none) shows the symbol now.
class SetIndicatorsCommand : public IndicatorListCommand
{
public:
    SetIndicatorsCommand(TIDataModel *model, const QVector<QSharedPointer<TIDataStorage>> &indicators);
};
