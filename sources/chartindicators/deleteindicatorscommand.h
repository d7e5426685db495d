#pragma once

#include "indicatorpanedrawings.h"

#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class TIDataModel;

// Removes every indicator the model showed when the command was made; undo
// appends them again in their old row order. It acts on the symbol the
// model's chart showed when the command was made (the one whose undo stack
// holds it). Once the model is gone the command does nothing. The drawings
// on the indicators' own panes go and come back with them.
class DeleteIndicatorsCommand : public QUndoCommand
{
public:
    explicit DeleteIndicatorsCommand(TIDataModel *model);
    ~DeleteIndicatorsCommand() override;

    void redo() override;
    void undo() override;

private:
    QPointer<TIDataModel> m_model;
    QVector<TIDataStoragePtr> m_indicators;
    QString m_symbol;
    IndicatorPaneDrawings m_drawings;
};
