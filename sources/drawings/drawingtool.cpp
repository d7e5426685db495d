/*
 * Turns a press, drag and release into one new two-point drawing. The press builds a store and
 * hands it to the chart in an undo command; moves and the release then find the live drawing
 * through that store. The caller's drawing pointer carries the state between events: set from
 * press to release, null otherwise.
 */
#include "drawingtool_p.h"

#include "addextensioncommand.h"

#include <chartspace.h>

namespace DrawingTool {

ChartExtensionDataPtr newTwoPointStore(ChartToolManager *manager, ChartWidget *chart, const char *className,
                                       const QPointF &at, int pane)
{
    ChartExtension::Point start;
    ChartExtension::Point end;
    // The press position goes in twice, so both points start equal; the scale is that of the
    // pressed pane, the one the store names.
    ChartLineExtension::mapScreenCoordsToVertices(chart->getTimeline(), chart->getChartSpace(pane)->getTransformInfo(),
                                                  at, at, start, end);
    ChartExtensionDataPtr data(new ChartExtensionData);
    data->m_class = className;
    data->setChartSpaceIndex(pane);
    data->set(ChartLineExtension::M_START_POINT, QVariant::fromValue(start));
    data->set(ChartLineExtension::M_END_POINT, QVariant::fromValue(end));
    data->set(ChartExtension::M_COLOR, manager->getToolColor());
    data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::Selected));
    data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
    return data;
}

void twoPointEvent(ChartTool *tool, ChartToolManager *manager, ChartExtensionDataPtr &drawing,
                   const char *className, QObject *watched, QEvent *event, bool keepSelected, int *pressPane,
                   const QString &text)
{
    ChartWidget *chart = chartFor(tool, watched);
    if (!chart || !isMouseEvent(event))
        return;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF at = roundedPos(mouse);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // A negative id means the press hit no pane; nothing is drawn then.
        const int pane = chart->getChartSpaceId(at);
        if (pane < 0)
            return;
        drawing = newTwoPointStore(manager, chart, className, at, pane);
        // Kept for the release, when the pointer may be over another pane.
        if (pressPane)
            *pressPane = pane;
        // Set before the command runs, so the drawing has its text from the moment it is added.
        if (keepSelected)
            drawing->set(QStringLiteral("ChartTextExtension::text"), text);
        chart->executeCommand(new AddExtensionCommand(chart, drawing));
        return;
    }
    if (!drawing)
        return;
    if (event->type() == QEvent::MouseMove) {
        // Looked up anew for each event; a store with no line drawing on the chart is skipped.
        // Moves push no command, so a drag adds no undo steps.
        if (auto *line = qobject_cast<ChartLineExtension *>(chart->getExtension(drawing))) {
            line->updateEndPoints(mouse);
            line->updateInfo(mouse, chart->getChartSpace(at));
            chart->update();
        }
        return;
    }
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        auto *line = qobject_cast<ChartLineExtension *>(chart->getExtension(drawing));
        if (!line)
            return;
        if (keepSelected) {
            // Without a pressPane the id passed is -1, no pane.
            line->updateInfo(mouse, chart->getChartSpace(pressPane ? *pressPane : -1));
        } else {
            line->setSelectionState(ChartExtension::NotSelected);
            line->updateInfo(nullptr, nullptr);
        }
        // Ends the drag: later moves are ignored until the next press.
        drawing.clear();
    }
}

} // namespace DrawingTool
