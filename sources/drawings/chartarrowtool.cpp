/*
 * Passes each event to the shared two-point routine with the arrow's class name, and returns false
 * so the event still travels on.
 */
#include "chartarrowtool.h"

#include "chartarrowextension.h"
#include "drawingtool_p.h"

ChartArrowTool::ChartArrowTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::ArrowTool);
}

ChartArrowTool::~ChartArrowTool() = default;

bool ChartArrowTool::eventFilter(QObject *watched, QEvent *event)
{
    DrawingTool::twoPointEvent(this, m_manager, m_drawing, ChartArrowExtension::staticMetaObject.className(), watched, event);
    return false;
}
