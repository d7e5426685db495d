#pragma once

#include <tidatastorage.h>

#include <QPointer>
#include <QUndoCommand>
#include <QVector>

class TIDataModel;

// Removes every indicator the model showed when the command was made; undo
// appends them again in their old row order. Once the model is gone the
// command does nothing.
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
};
