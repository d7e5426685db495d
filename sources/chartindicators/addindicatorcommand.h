#pragma once

#include <chartcontroller.h>
#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>

class ChartWidget;

// Adds one indicator to the chart's symbol; undo removes it again, with the
// drawings made on its pane since, and redo brings both back. It acts on the
// symbol the chart showed when the command was made (the one whose undo
// stack holds it), in the chart controller, whichever chart (or none) shows
// the symbol now; the controller is held weakly.
class AddIndicatorCommand : public QUndoCommand
{
public:
    AddIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator);
    ~AddIndicatorCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartController> m_controller;
    QString m_symbol;
    TIDataStoragePtr m_indicator;
    ChartController::HeldDrawings m_held;
};
