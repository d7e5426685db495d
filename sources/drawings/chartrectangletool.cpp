/*
 * Hands mouse events to the shared two-point routine with the rectangle's class name and lets them
 * travel on, while m_drawing keeps the unfinished rectangle from one event to the next.
 */
#include "chartrectangletool.h"

#include "chartrectangleextension.h"
#include "drawingtool_p.h"

ChartRectangleTool::ChartRectangleTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::RectangleTool);
}

ChartRectangleTool::~ChartRectangleTool() = default;

bool ChartRectangleTool::eventFilter(QObject *watched, QEvent *event)
{
    DrawingTool::twoPointEvent(this, m_manager, m_drawing, ChartRectangleExtension::staticMetaObject.className(), watched, event);
    return false;
}
