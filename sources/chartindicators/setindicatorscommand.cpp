#include "setindicatorscommand.h"

#include "tidatamodel.h"

#include <chartwidget.h>

SetIndicatorsCommand::SetIndicatorsCommand(TIDataModel *model,
                                           const QVector<QSharedPointer<TIDataStorage>> &indicators)
    : m_next(indicators)
{
    ChartWidget *chart = model ? model->getChart() : nullptr;
    if (model)
        m_previous = model->getAllIndicators();
    if (chart) {
        m_controller = chart->getChartController();
        m_symbol = chart->getSymbolName();
    }
}

SetIndicatorsCommand::~SetIndicatorsCommand() = default;

void SetIndicatorsCommand::redo()
{
    if (m_controller)
        m_controller->changeIndicators(m_symbol, m_previous, m_next, m_held);
}

void SetIndicatorsCommand::undo()
{
    if (m_controller)
        m_controller->changeIndicators(m_symbol, m_next, m_previous, m_held);
}
