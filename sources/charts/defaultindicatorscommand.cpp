/*
 * Redo and undo make the same changeIndicators call with the two lists swapped; building the
 * command changes nothing until QUndoStack::push runs the first redo.
 */
#include "defaultindicatorscommand.h"

DefaultIndicatorsCommand::DefaultIndicatorsCommand(ChartController *controller, QString symbol,
                                                   QVector<TIDataStoragePtr> previous, QVector<TIDataStoragePtr> next)
    : m_controller(controller)
    , m_symbol(std::move(symbol))
    , m_previous(std::move(previous))
    , m_next(std::move(next))
{
}

DefaultIndicatorsCommand::~DefaultIndicatorsCommand() = default;

void DefaultIndicatorsCommand::redo()
{
    if (m_controller)
        m_controller->changeIndicators(m_symbol, m_previous, m_next, m_held);
}

void DefaultIndicatorsCommand::undo()
{
    // The same m_held that redo passes, so both directions share its state.
    if (m_controller)
        m_controller->changeIndicators(m_symbol, m_next, m_previous, m_held);
}
