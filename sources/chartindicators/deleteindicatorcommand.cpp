/*
 * Mirrors the add command: redo passes the indicator as removed, undo as added, and m_held keeps
 * the drawings from one call to the next.
 */
#include "deleteindicatorcommand.h"

#include <chartwidget.h>

// Built with a null chart, the command has no controller and does nothing.
DeleteIndicatorCommand::DeleteIndicatorCommand(ChartWidget *chart, QSharedPointer<TIDataStorage> indicator)
    : m_controller(chart ? chart->getChartController() : nullptr)
    , m_symbol(chart ? chart->getSymbolName() : QString())
    , m_indicator(std::move(indicator))
{
}

DeleteIndicatorCommand::~DeleteIndicatorCommand() = default;

void DeleteIndicatorCommand::redo()
{
    if (m_controller && m_indicator)
        m_controller->changeIndicators(m_symbol, {m_indicator}, {}, m_held);
}

void DeleteIndicatorCommand::undo()
{
    if (m_controller && m_indicator)
        m_controller->changeIndicators(m_symbol, {}, {m_indicator}, m_held);
}
