/*
 * Keeps a list of tools and applies switching and filter installation to it in order. A tool is
 * listed at most once, but several may share a type: switching reaches all of them, while getTool
 * returns the first. Removing a tool only takes it off the list; it stays alive and installed as a
 * filter.
 */
#include "charttoolcollection.h"

#include "charttool.h"

#include <chartspace.h>

ChartToolCollection::ChartToolCollection()
    : QObject(nullptr)
{
}

ChartToolCollection::~ChartToolCollection() = default;

bool ChartToolCollection::addTool(ChartTool *tool)
{
    if (m_tools.contains(tool))
        return false;
    m_tools.append(tool);
    return true;
}

bool ChartToolCollection::removeTool(ChartTool *tool)
{
    return m_tools.removeOne(tool);
}

void ChartToolCollection::removeTool(ChartToolManager::ChartToolTypes type)
{
    // Goes backwards because removeAt shifts the later items down; a forward walk would skip the
    // second of two neighbours of the same type.
    for (int i = m_tools.size() - 1; i >= 0; --i) {
        if (m_tools.at(i)->getType() == type)
            m_tools.removeAt(i);
    }
}

ChartTool *ChartToolCollection::getTool(ChartToolManager::ChartToolTypes type) const
{
    for (ChartTool *tool : m_tools) {
        if (tool->getType() == type)
            return tool;
    }
    return nullptr;
}

void ChartToolCollection::activateTool(ChartToolManager::ChartToolTypes type)
{
    for (ChartTool *tool : qAsConst(m_tools)) {
        if (tool->getType() == type)
            tool->activate();
    }
}

void ChartToolCollection::deactivateTool(ChartToolManager::ChartToolTypes type)
{
    for (ChartTool *tool : qAsConst(m_tools)) {
        if (tool->getType() == type)
            tool->deactivate();
    }
}

void ChartToolCollection::setAsEventFilterTo(QObject *target)
{
    if (!target)
        return;
    // Tools added afterwards are not installed until this is called again.
    for (ChartTool *tool : qAsConst(m_tools))
        target->installEventFilter(tool);
}

void ChartToolCollection::removeEventFilterFrom(ChartSpace *target)
{
    if (!target)
        return;
    for (ChartTool *tool : qAsConst(m_tools))
        target->removeEventFilter(tool);
}
