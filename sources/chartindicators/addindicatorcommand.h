#pragma once

#include <tidatastorage.h>

#include <QPointer>
#include <QUndoCommand>

class ChartWidget;

// Adds one indicator to the chart's symbol; undo removes it again.
// The symbol and the controller are read from the chart at each redo and
// undo; once the chart is gone the command does nothing.
class AddIndicatorCommand : public QUndoCommand
{
public:
    AddIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator);
    ~AddIndicatorCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartWidget> m_chart;
    TIDataStoragePtr m_indicator;
};
