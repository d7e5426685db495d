#pragma once

#include "indicatorpanedrawings.h"

#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>

class ChartWidget;

// Removes one indicator from the chart's symbol; undo appends it again at the end.
// It acts on the symbol the chart showed when the command was made (the one
// whose undo stack holds it); the controller is the chart's. Once the chart
// is gone the command does nothing. The drawings on the indicator's own
// pane go and come back with it.
class DeleteIndicatorCommand : public QUndoCommand
{
public:
    DeleteIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator);
    ~DeleteIndicatorCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartWidget> m_chart;
    TIDataStoragePtr m_indicator;
    QString m_symbol;
    IndicatorPaneDrawings m_drawings;
};
