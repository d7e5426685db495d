#pragma once

#include "chartcontroller.h"

#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

// Gives a symbol that follows the user's default indicator set the new set,
// as a step on its own undo stack, whether a chart shows the symbol or not;
// undo gives it back the indicators it had. The drawings on the indicators'
// panes go with them (ChartController::changeIndicators). The controller is
// held weakly: once it is gone the command does nothing.
class DefaultIndicatorsCommand : public QUndoCommand
{
public:
    DefaultIndicatorsCommand(ChartController *controller, QString symbol, QVector<TIDataStoragePtr> previous,
                             QVector<TIDataStoragePtr> next);
    ~DefaultIndicatorsCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<ChartController> m_controller;
    QString m_symbol;
    QVector<TIDataStoragePtr> m_previous;
    QVector<TIDataStoragePtr> m_next;
    ChartController::HeldDrawings m_held;
};
