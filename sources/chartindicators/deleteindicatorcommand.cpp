#include "deleteindicatorcommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

DeleteIndicatorCommand::DeleteIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator)
    : m_chart(chart)
    , m_indicator(std::move(indicator))
    , m_symbol(chart ? chart->getSymbolName() : QString())
{
}

DeleteIndicatorCommand::~DeleteIndicatorCommand() = default;

void DeleteIndicatorCommand::redo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController())
        controller->removeIndicator(m_symbol, m_indicator);
}

void DeleteIndicatorCommand::undo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController())
        controller->addIndicator(m_symbol, m_indicator);
}
