#pragma once

#include <chartextensiondata.h>
#include <tidatastorage.h>

#include <QString>
#include <QVector>

class ChartController;

// The drawings on the panes of indicators that a user's step takes away,
// replaces or moves. The symbol's store names a drawing's pane by its number
// in the chart's pane list, and every chart of the symbol numbers its panes
// alike, from the symbol's indicator list. When an indicator's pane goes,
// its drawings go with it; when its pane gets another number (an indicator
// before it left, or the set was replaced by one that keeps it), its
// drawings take that number, once, in the store. An undo puts them back on
// the pane the indicator then has. Panes that charts only rebuild (opening a
// chart, following a listing) keep their numbers and never come here.
// Nothing here needs a chart that shows the symbol: an undo may come from
// any chart of it. GUI thread only.
class IndicatorPaneDrawings
{
public:
    // Before the step takes `leaving` out of the symbol's list and appends
    // `coming`. A leaving indicator lives on in a coming one that is the same
    // item or, failing that, has the same type and parameters.
    void take(ChartController *controller, const QString &symbol, const QVector<TIDataStoragePtr> &leaving,
              const QVector<TIDataStoragePtr> &coming = {});
    // Before the step is undone (`coming` leaves again, `leaving` comes
    // back): the drawings it kept go to the pane their indicator will have,
    // so that charts building those panes find them there.
    void prepareUndo(ChartController *controller, const QString &symbol, const QVector<TIDataStoragePtr> &leaving,
                     const QVector<TIDataStoragePtr> &coming);
    // After the undo: the drawings taken come back, on their indicator's
    // pane, or on the number they had when it has none now.
    void restore(ChartController *controller, const QString &symbol);

private:
    struct Held
    {
        ChartExtensionDataPtr drawing;
        TIDataStoragePtr indicator; // whose pane it was on before the step
        int pane = -1;              // that pane's number
    };
    QVector<Held> m_taken;
    QVector<Held> m_kept;
};
