#include "deleteindicatorscommand.h"

#include "tidatamodel.h"

#include <chartcontroller.h>
#include <chartwidget.h>

DeleteIndicatorsCommand::DeleteIndicatorsCommand(TIDataModel *model)
    : m_model(model)
{
    if (model) {
        m_indicators = model->getAllIndicators();
        if (ChartWidget *chart = model->getChart())
            m_symbol = chart->getSymbolName();
    }
}

DeleteIndicatorsCommand::~DeleteIndicatorsCommand() = default;

void DeleteIndicatorsCommand::redo()
{
    ChartWidget *chart = m_model ? m_model->getChart() : nullptr;
    ChartController *controller = chart ? chart->getChartController() : nullptr;
    if (!controller)
        return;
    const QString &symbol = m_symbol;
    // Asked while the indicators still number their panes.
    m_drawings.take(controller, symbol, m_indicators);
    for (const TIDataStoragePtr &indicator : qAsConst(m_indicators))
        controller->removeIndicator(symbol, indicator);
}

void DeleteIndicatorsCommand::undo()
{
    ChartWidget *chart = m_model ? m_model->getChart() : nullptr;
    ChartController *controller = chart ? chart->getChartController() : nullptr;
    if (!controller)
        return;
    const QString &symbol = m_symbol;
    m_drawings.prepareUndo(controller, symbol, m_indicators, {});
    for (const TIDataStoragePtr &indicator : qAsConst(m_indicators))
        controller->addIndicator(symbol, indicator);
    m_drawings.restore(controller, symbol);
}
