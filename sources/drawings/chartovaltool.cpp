/*
 * Hands mouse events to the shared two-point routine with the oval's class name and lets them
 * travel on, while m_drawing keeps the unfinished oval from one event to the next.
 */
#include "chartovaltool.h"

#include "chartovalextension.h"
#include "drawingtool_p.h"

ChartOvalTool::ChartOvalTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::OvalTool);
}

ChartOvalTool::~ChartOvalTool() = default;

bool ChartOvalTool::eventFilter(QObject *watched, QEvent *event)
{
    DrawingTool::twoPointEvent(this, m_manager, m_drawing, ChartOvalExtension::staticMetaObject.className(), watched, event);
    return false;
}
