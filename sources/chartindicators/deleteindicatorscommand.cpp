/*
 * Captures the controller, the symbol and the current indicator list at construction, so later row
 * changes cannot alter the step. redo() passes that list to changeIndicators() as the leaving set,
 * undo() as the coming one, and both share m_held.
 */
#include "deleteindicatorscommand.h"

#include "tidatamodel.h"

#include <chartwidget.h>

DeleteIndicatorsCommand::DeleteIndicatorsCommand(TIDataModel *model)
{
    ChartWidget *chart = model ? model->getChart() : nullptr;
    if (model)
        m_indicators = model->getAllIndicators();
    if (chart) {
        m_controller = chart->getChartController();
        m_symbol = chart->getSymbolName();
    }
}

DeleteIndicatorsCommand::~DeleteIndicatorsCommand() = default;

void DeleteIndicatorsCommand::redo()
{
    if (m_controller)
        m_controller->changeIndicators(m_symbol, m_indicators, {}, m_held);
}

void DeleteIndicatorsCommand::undo()
{
    if (m_controller)
        m_controller->changeIndicators(m_symbol, {}, m_indicators, m_held);
}
