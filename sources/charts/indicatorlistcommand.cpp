/*
 * Switches a symbol between two indicator lists through the controller; redo() goes from
 * m_previous to m_next and undo() goes back. Both pass the same m_held, so drawings held by one
 * call are there for the next.
 */
#include "indicatorlistcommand.h"

IndicatorListCommand::IndicatorListCommand(ChartController *controller, QString symbol,
                                           QVector<TIDataStoragePtr> previous, QVector<TIDataStoragePtr> next)
    : m_controller(controller)
    , m_symbol(std::move(symbol))
    , m_previous(std::move(previous))
    , m_next(std::move(next))
{
}

IndicatorListCommand::~IndicatorListCommand() = default;

void IndicatorListCommand::redo()
{
    if (m_controller)
        m_controller->changeIndicators(m_symbol, m_previous, m_next, m_held);
}

void IndicatorListCommand::undo()
{
    if (m_controller)
        m_controller->changeIndicators(m_symbol, m_next, m_previous, m_held);
}
