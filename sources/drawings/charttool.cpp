/*
 * Gives the chart's tools a type, an on/off flag with signals, and an event filter that lets
 * everything pass unless a subclass overrides it.
 */
#include "charttool.h"

ChartTool::ChartTool(ChartToolManager *manager)
    : QObject(manager)
    , m_manager(manager)
{
}

ChartTool::~ChartTool() = default;

ChartToolManager::ChartToolTypes ChartTool::getType() const
{
    return m_type;
}

void ChartTool::setType(ChartToolManager::ChartToolTypes type)
{
    m_type = type;
}

bool ChartTool::isActivated() const
{
    return m_activated;
}

void ChartTool::activate()
{
    // Set before the signal, so slots already see the new state.
    m_activated = true;
    emit activated();
}

void ChartTool::deactivate()
{
    m_activated = false;
    emit deactivated();
}

bool ChartTool::eventFilter(QObject *, QEvent *)
{
    return false;
}
