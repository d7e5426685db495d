/*
 * Builds a channel as a small state machine: a left press takes step 2 to 0, the release 0 to 1,
 * and the next press 1 to 2. The first press creates the store and pushes the add command. Later
 * events find the extension through that store and change it in place, pushing no further command.
 * The filter always returns false, so the events travel on.
 */
#include "chartchanneltool.h"

#include "addextensioncommand.h"
#include "chartchannelextension.h"
#include "drawingtool_p.h"

#include <chartspace.h>

#include <QHoverEvent>

ChartChannelTool::ChartChannelTool(ChartToolManager *manager)
    : ChartTool(manager)
{
    setType(ChartToolManager::ChannelTool);
}

ChartChannelTool::~ChartChannelTool() = default;

bool ChartChannelTool::eventFilter(QObject *watched, QEvent *event)
{
    ChartWidget *chart = DrawingTool::chartFor(this, watched);
    if (!chart)
        return false;
    const QEvent::Type type = event->type();
    // Looked up at each event instead of kept as a pointer. Each use tests for null, so a drawing
    // that is gone from the chart is skipped.
    auto channel = [&] { return qobject_cast<ChartChannelExtension *>(chart->getExtension(m_drawing)); };

    if (type == QEvent::HoverEnter || type == QEvent::HoverMove || type == QEvent::HoverLeave) {
        // Hover events matter only between the release and the fixing click, when no button is
        // held.
        if (m_step != 1)
            return false;
        if (ChartChannelExtension *drawing = m_drawing ? channel() : nullptr) {
            drawing->updateEndPoints(static_cast<QHoverEvent *>(event));
            chart->update();
        }
        return false;
    }
    if (!DrawingTool::isMouseEvent(event))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF at = DrawingTool::roundedPos(mouse);
    const int paneId = chart->getChartSpaceId(at);
    // Mouse events off the panes change neither the step nor the drawing.
    if (paneId < 0)
        return false;
    ChartSpace *pane = chart->getChartSpace(paneId);
    const bool left = mouse->button() == Qt::LeftButton;

    if (type == QEvent::MouseButtonPress && left && m_step == 2) {
        ChartExtension::Point p1, p2, p3, p4;
        // All four points start at the pressed pixel, so the channel begins with no length or
        // width.
        ChartChannelExtension::mapScreenCoordsToVertices(chart->getTimeline(), pane->getTransformInfo(), at, at, at,
                                                         at, p1, p2, p3, p4);
        m_drawing = DrawingTool::newStore(m_manager, ChartChannelExtension::staticMetaObject.className(), paneId);
        m_drawing->set(ChartChannelExtension::M_START_POINT_1, QVariant::fromValue(p1));
        m_drawing->set(ChartChannelExtension::M_END_POINT_1, QVariant::fromValue(p2));
        m_drawing->set(ChartChannelExtension::M_START_POINT_2, QVariant::fromValue(p3));
        m_drawing->set(ChartChannelExtension::M_END_POINT_2, QVariant::fromValue(p4));
        m_drawing->set(ChartChannelExtension::M_STAGE, QVariant::fromValue(Constructing));
        chart->executeCommand(new AddExtensionCommand(chart, m_drawing));
        m_step = 0;
    } else if (type == QEvent::MouseMove && m_step == 0) {
        if (ChartChannelExtension *drawing = channel()) {
            drawing->updateEndPoints(mouse);
            drawing->updateInfo(mouse, pane);
            chart->update();
        }
    } else if (type == QEvent::MouseButtonRelease && left && m_step == 0) {
        m_step = 1;
        if (ChartChannelExtension *drawing = channel()) {
            drawing->updateInfo(mouse, pane);
            chart->update();
        }
    } else if (type == QEvent::MouseButtonPress && left && m_step == 1) {
        // Set before the lookup, so the tool is ready again even if the drawing is gone.
        m_step = 2;
        if (ChartChannelExtension *drawing = channel()) {
            // Marks the channel as built, which lets its own event filter start to grab it.
            drawing->swapPoints();
            drawing->setSelectionState(ChartExtension::NotSelected);
            drawing->updateInfo(nullptr, nullptr);
            m_drawing.clear();
        }
    }
    return false;
}
