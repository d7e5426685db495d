#pragma once

#include <tidatastorage.h>

#include <QPointer>
#include <QUndoCommand>

class ChartWidget;

// Removes one indicator from the chart's symbol; undo appends it again at the end.
// The symbol and the controller are read from the chart at each redo and
// undo; once the chart is gone the command does nothing.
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
};
