#pragma once

#include "indicatorpanedrawings.h"

#include <tidatastorage.h>

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QVector>

class ChartController;
class TIDataModel;

// Replaces the indicators of the model's chart symbol by a new set; undo puts
// the former set back. It acts on the symbol the model's chart showed when
// the command was made (the one whose undo stack holds it). Once the model
// is gone the command does nothing. The drawings on an indicator's own pane
// stay with it when the new set keeps it (the same item, or one of the same
// type and parameters), on the pane it gets there; those of indicators the
// new set drops go with them and come back with the undo.
class SetIndicatorsCommand : public QUndoCommand
{
public:
    SetIndicatorsCommand(TIDataModel *model, const QVector<QSharedPointer<TIDataStorage>> &indicators);
    ~SetIndicatorsCommand() override;

    void redo() override;
    void undo() override;

private:
    ChartController *controller() const;
    void apply(ChartController *controller, const QVector<TIDataStoragePtr> &remove,
               const QVector<TIDataStoragePtr> &add);

    QPointer<TIDataModel> m_model;
    QVector<TIDataStoragePtr> m_previous;
    QVector<TIDataStoragePtr> m_next;
    QString m_symbol;
    IndicatorPaneDrawings m_drawings;
};
