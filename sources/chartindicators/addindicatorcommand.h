#pragma once

#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>

class ChartWidget;

// Adds one indicator to the chart's symbol; undo removes it again.
// It acts on the symbol the chart showed when the command was made (the one
// whose undo stack holds it); the controller is the chart's. Once the chart
// is gone the command does nothing.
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
    QString m_symbol;
};
