#pragma once

#include "chartextensiondata.h"

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class ChartController;

// Removes every drawing that a symbol had when the command was made; undo
// appends them again in their old order. Drawings added later are not in the
// snapshot, so a redo after an undo removes exactly the cleared ones. The
// controller is held weakly: once it is gone the command does nothing.
class DeleteExtensionsCommand : public QUndoCommand
{
public:
    DeleteExtensionsCommand(QString symbol, ChartController *controller);
    ~DeleteExtensionsCommand() override;

    void redo() override;
    void undo() override;

private:
    QString m_symbol;
    QPointer<ChartController> m_controller;
    QVector<ChartExtensionDataPtr> m_removed;
};
