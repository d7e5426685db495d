/*
 * Passes mouse events to the shared two-point routine along with the class name from the virtual
 * drawingClass(), so a derived tool can have another drawing made, while m_drawing carries the
 * current one between events.
 */
#include "chartlinetool.h"

#include "chartlineextension.h"
#include "drawingtool_p.h"

ChartLineTool::ChartLineTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::LineTool);
}

ChartLineTool::~ChartLineTool() = default;

const char *ChartLineTool::drawingClass() const
{
    return ChartLineExtension::staticMetaObject.className();
}

bool ChartLineTool::eventFilter(QObject *watched, QEvent *event)
{
    DrawingTool::twoPointEvent(this, m_manager, m_drawing, drawingClass(), watched, event);
    return false;
}
