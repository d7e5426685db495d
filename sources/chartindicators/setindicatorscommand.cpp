#include "setindicatorscommand.h"

#include "tidatamodel.h"

#include <chartcontroller.h>
#include <chartwidget.h>

SetIndicatorsCommand::SetIndicatorsCommand(TIDataModel *model,
                                           const QVector<QSharedPointer<TIDataStorage>> &indicators)
    : m_model(model)
    , m_next(indicators)
{
    if (model) {
        m_previous = model->getAllIndicators();
        if (ChartWidget *chart = model->getChart())
            m_symbol = chart->getSymbolName();
    }
}

SetIndicatorsCommand::~SetIndicatorsCommand() = default;

ChartController *SetIndicatorsCommand::controller() const
{
    ChartWidget *chart = m_model ? m_model->getChart() : nullptr;
    return chart ? chart->getChartController() : nullptr;
}

void SetIndicatorsCommand::apply(ChartController *controller, const QVector<TIDataStoragePtr> &remove,
                                 const QVector<TIDataStoragePtr> &add)
{
    const QString &symbol = m_symbol;
    for (const TIDataStoragePtr &indicator : remove)
        controller->removeIndicator(symbol, indicator);
    for (const TIDataStoragePtr &indicator : add)
        controller->addIndicator(symbol, indicator);
}

void SetIndicatorsCommand::redo()
{
    ChartController *charts = controller();
    if (!charts)
        return;
    // Renumbered before the charts rebuild their panes, so each finds its
    // drawings under the number it gets.
    m_drawings.take(charts, m_symbol, m_previous, m_next);
    apply(charts, m_previous, m_next);
}

void SetIndicatorsCommand::undo()
{
    ChartController *charts = controller();
    if (!charts)
        return;
    m_drawings.prepareUndo(charts, m_symbol, m_previous, m_next);
    apply(charts, m_next, m_previous);
    m_drawings.restore(charts, m_symbol);
}
