#pragma once

#include <chartcontroller.h>
#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>

class ChartWidget;

// Removes one indicator from the chart's symbol, with the drawings on its
// pane; undo appends it again at the end (unless the symbol shows one of its
// kind by then, from the default set) and puts the drawings back on its
// pane. It acts on the symbol the chart showed when the command was made
// (the one whose undo stack holds it), in the chart controller, whichever
// chart (or none) shows the symbol now; the controller is held weakly.
class DeleteIndicatorCommand : public QUndoCommand
{
public:
    DeleteIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator);
    ~DeleteIndicatorCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartController> m_controller;
    QString m_symbol;
    TIDataStoragePtr m_indicator;
    ChartController::HeldDrawings m_held;
};
