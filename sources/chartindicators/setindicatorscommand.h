#pragma once

#include <chartcontroller.h>
#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class TIDataModel;

// Replaces the indicators of the model's chart symbol by a new set; undo puts
// the former set back. The drawings on an indicator's pane stay with it when
// the new set keeps it (the same item, or one of the same kind and
// parameters), on the pane it gets there; those of indicators the new set
// drops go with them and come back with the undo. It acts on the symbol the
// model's chart showed when the command was made (the one whose undo stack
// holds it), in the chart controller, whichever chart (or none) shows the
// symbol now. The controller is held weakly.
class SetIndicatorsCommand : public QUndoCommand
{
public:
    SetIndicatorsCommand(TIDataModel *model, const QVector<QSharedPointer<TIDataStorage>> &indicators);
    ~SetIndicatorsCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartController> m_controller;
    QString m_symbol;
    QVector<TIDataStoragePtr> m_previous;
    QVector<TIDataStoragePtr> m_next;
    ChartController::HeldDrawings m_held;
};
