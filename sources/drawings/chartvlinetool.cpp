/*
 * Gives ChartLineTool the tool type and the drawing class of a vertical line; the mouse handling
 * itself stays in the base class.
 */
#include "chartvlinetool.h"

#include "chartvlineextension.h"
#include "drawingtool_p.h"

ChartVLineTool::ChartVLineTool(ChartToolManager *manager)
    : ChartLineTool(manager)
{
    setType(ChartToolManager::VerticalLineTool);
}

ChartVLineTool::~ChartVLineTool() = default;

const char *ChartVLineTool::drawingClass() const
{
    return ChartVLineExtension::staticMetaObject.className();
}

bool ChartVLineTool::eventFilter(QObject *watched, QEvent *event)
{
    return ChartLineTool::eventFilter(watched, event);
}
