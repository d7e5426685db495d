#include "addindicatorcommand.h"

#include <chartcontroller.h>
#include <chartwidget.h>

AddIndicatorCommand::AddIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator)
    : m_chart(chart)
    , m_indicator(std::move(indicator))
    , m_symbol(chart ? chart->getSymbolName() : QString())
{
}

AddIndicatorCommand::~AddIndicatorCommand() = default;

void AddIndicatorCommand::redo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController())
        controller->addIndicator(m_symbol, m_indicator);
}

void AddIndicatorCommand::undo()
{
    if (!m_chart || !m_indicator)
        return;
    if (ChartController *controller = m_chart->getChartController())
        controller->removeIndicator(m_symbol, m_indicator);
}
