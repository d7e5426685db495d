#pragma once

#include <chartcontroller.h>
#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class TIDataModel;

// Removes every indicator the model showed when the command was made, with
// the drawings on their panes; undo appends them again in their old row
// order (but none of a kind the symbol shows by then) and puts the drawings
// back. It acts on the symbol the model's chart showed when the command was
// made (the one whose undo stack holds it), in the chart controller,
// whichever chart (or none) shows the symbol now: a reopened chart's new
// model or a closed tab changes nothing for it. The controller is held
// weakly.
class DeleteIndicatorsCommand : public QUndoCommand
{
public:
    explicit DeleteIndicatorsCommand(TIDataModel *model);
    ~DeleteIndicatorsCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartController> m_controller;
    QString m_symbol;
    QVector<TIDataStoragePtr> m_indicators;
    ChartController::HeldDrawings m_held;
};
