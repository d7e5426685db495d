#pragma once

#include "chartcontroller.h"

#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

// A symbol's indicator list becomes another, as one step on the symbol's
// undo stack, whether a chart shows the symbol or not; undo gives it back the
// list it had. The drawings on an indicator's pane stay with it when the new
// list keeps it (the same item, or one of the same kind and parameters), on
// the pane it gets there; those of indicators the new list drops go with them
// and come back with the undo (ChartController::changeIndicators). Used for a
// new default set given to the symbols that follow it, and for a list the
// user sets on a chart. The controller is held weakly: once it is gone the
// command does nothing.
class IndicatorListCommand : public QUndoCommand
{
public:
    IndicatorListCommand(ChartController *controller, QString symbol, QVector<TIDataStoragePtr> previous,
                         QVector<TIDataStoragePtr> next);
    ~IndicatorListCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartController> m_controller;
    QString m_symbol;
    QVector<TIDataStoragePtr> m_previous;
    QVector<TIDataStoragePtr> m_next;
    ChartController::HeldDrawings m_held;
};
