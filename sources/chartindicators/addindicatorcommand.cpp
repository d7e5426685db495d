/*
 * Passes one indicator to the controller as added on redo and as removed on undo; m_held goes
 * through both calls and carries the pane's drawings between them.
 */
#include "addindicatorcommand.h"

#include <chartwidget.h>

AddIndicatorCommand::AddIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator)
    : m_controller(chart ? chart->getChartController() : nullptr)
    , m_symbol(chart ? chart->getSymbolName() : QString())
    , m_indicator(std::move(indicator))
{
}

AddIndicatorCommand::~AddIndicatorCommand() = default;

void AddIndicatorCommand::redo()
{
    // Does nothing once the controller is destroyed.
    if (m_controller && m_indicator)
        m_controller->changeIndicators(m_symbol, {}, {m_indicator}, m_held);
}

void AddIndicatorCommand::undo()
{
    if (m_controller && m_indicator)
        m_controller->changeIndicators(m_symbol, {m_indicator}, {}, m_held);
}
