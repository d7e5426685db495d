#include "indicatorpanedrawings.h"

#include "tidatamodel.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QMap>

namespace {

bool showsSymbol(const TIDataModel *model, const QString &symbol)
{
    const ChartWidget *chart = model ? model->getChart() : nullptr;
    return chart && !symbol.isEmpty() && chart->getSymbolName() == symbol;
}

} // namespace

void IndicatorPaneDrawings::take(ChartController *controller, const QString &symbol, const TIDataModel *model,
                                 const QVector<TIDataStoragePtr> &leaving)
{
    m_taken.clear();
    if (!controller || !showsSymbol(model, symbol))
        return;
    QMap<int, TIDataStoragePtr> going; // pane number -> its indicator
    for (const TIDataStoragePtr &indicator : leaving) {
        const int pane = model->paneIndexOf(indicator);
        if (pane >= 2)
            going.insert(pane, indicator);
    }
    if (going.isEmpty())
        return;
    int panes = 2;
    while (model->getChart()->getChartSpace(panes))
        ++panes;
    for (const ChartExtensionDataPtr &drawing : controller->getExtensions(symbol)) {
        const int pane = drawing ? drawing->getChartSpaceIndex() : -1;
        // Drawings of the price and volume panes, of every pane, and those
        // naming a pane the charts do not have are no pane's to move.
        if (pane < 2 || pane >= panes)
            continue;
        const auto own = going.constFind(pane);
        if (own != going.constEnd()) {
            m_taken.append(Taken{drawing, own.value(), pane});
            controller->removeExtension(symbol, drawing);
            continue;
        }
        int below = 0;
        for (auto it = going.constBegin(); it != going.constEnd() && it.key() < pane; ++it)
            ++below;
        if (below > 0)
            drawing->setChartSpaceIndex(pane - below);
    }
}

void IndicatorPaneDrawings::restore(ChartController *controller, const QString &symbol, const TIDataModel *model)
{
    if (!controller)
        return;
    const QVector<Taken> taken = m_taken;
    m_taken.clear();
    const bool known = showsSymbol(model, symbol);
    for (const Taken &t : taken) {
        const int pane = known ? model->paneIndexOf(t.indicator) : -1;
        t.drawing->setChartSpaceIndex(pane >= 2 ? pane : t.pane);
        controller->addExtension(symbol, t.drawing);
    }
}
