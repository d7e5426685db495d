/*
 * Reuses the line tool's mouse handling unchanged and supplies just its own tool type and the
 * class name of the drawing to make.
 */
#include "charthlinetool.h"

#include "charthlineextension.h"
#include "drawingtool_p.h"

ChartHLineTool::ChartHLineTool(ChartToolManager *manager)
    : ChartLineTool(manager)
{
    setType(ChartToolManager::HorizontalLineTool);
}

ChartHLineTool::~ChartHLineTool() = default;

const char *ChartHLineTool::drawingClass() const
{
    return ChartHLineExtension::staticMetaObject.className();
}

bool ChartHLineTool::eventFilter(QObject *watched, QEvent *event)
{
    return ChartLineTool::eventFilter(watched, event);
}
