#pragma once

#include <chartextensiondata.h>
#include <tidatastorage.h>

#include <QString>
#include <QVector>

class ChartController;
class TIDataModel;

// The drawings on the panes of indicators that a user's step takes away.
// The symbol's store names a drawing's pane by its number in the chart's
// pane list, and every chart of the symbol numbers its panes alike, from the
// symbol's indicator list. When an indicator's pane goes, its drawings go
// with it and the drawings of later panes move down with their panes, once,
// in the store; an undo puts them back on the pane the indicator then has.
// Panes that charts only rebuild (opening a chart, following a listing) keep
// their numbers and never come here. GUI thread only.
class IndicatorPaneDrawings
{
public:
    // Before the indicators leave the symbol. Does nothing unless the model's
    // chart shows the symbol: only it knows which panes are theirs.
    void take(ChartController *controller, const QString &symbol, const TIDataModel *model,
              const QVector<TIDataStoragePtr> &leaving);
    // After the indicators came back. A drawing whose indicator has no pane
    // in the model's chart then goes back to the number it had.
    void restore(ChartController *controller, const QString &symbol, const TIDataModel *model);

private:
    struct Taken
    {
        ChartExtensionDataPtr drawing;
        TIDataStoragePtr indicator;
        int pane = -1;
    };
    QVector<Taken> m_taken;
};
