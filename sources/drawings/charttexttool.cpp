/*
 * Places a label by passing each event to the shared two-point drawing code, together with the
 * drawing in progress and its pane.
 */
#include "charttexttool.h"

#include "charttextextension.h"
#include "drawingtool_p.h"

ChartTextTool::ChartTextTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::TextTool);
}

ChartTextTool::~ChartTextTool() = default;

bool ChartTextTool::eventFilter(QObject *watched, QEvent *event)
{
    DrawingTool::twoPointEvent(this, m_manager, m_drawing, ChartTextExtension::staticMetaObject.className(), watched,
                               event, true, &m_pane, tr("Type Your Text Here"));
    // Nothing is consumed, so the event goes on.
    return false;
}
