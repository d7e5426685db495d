#pragma once

#include "chartextension.h"
#include "chartlineextension.h"
#include "charttool.h"
#include "charttoolmanager.h"

#include <chartextensiondata.h>
#include <chartwidget.h>
#include <timeline.h>

#include <QMouseEvent>

#include <cmath>

class ChartSpace;

// What the drawing tools share: when a tool takes an event, how a new
// drawing's store starts, and the press-drag-release of the two-point tools.
namespace DrawingTool {

// The chart an active tool draws on: a chart with at least one bar. Null when
// the tool is to let the event pass.
inline ChartWidget *chartFor(const ChartTool *tool, QObject *watched)
{
    if (!tool->isActivated())
        return nullptr;
    auto *chart = qobject_cast<ChartWidget *>(watched);
    if (!chart || !chart->getTimeline() || chart->getTimeline()->isEmpty())
        return nullptr;
    return chart;
}

inline bool isMouseEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return false;
    }
}

inline QPointF roundedPos(const QMouseEvent *event)
{
    return QPointF(std::round(event->localPos().x()), std::round(event->localPos().y()));
}

// A store for a new drawing of the class on the pane: the tool colour, selected, in front.
inline ChartExtensionDataPtr newStore(ChartToolManager *manager, const char *className, int pane)
{
    ChartExtensionDataPtr data(new ChartExtensionData);
    data->m_class = className;
    data->setChartSpaceIndex(pane);
    data->set(ChartExtension::M_COLOR, manager->getToolColor());
    data->set(ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::Selected));
    data->set(ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer));
    return data;
}

// A store for a two-point drawing with both points at the press.
ChartExtensionDataPtr newTwoPointStore(ChartToolManager *manager, ChartWidget *chart, const char *className,
                                       const QPointF &at, int pane);

// The press, drag and release of the two-point tools. With keepSelected the
// drawing stays selected on release and its info is shown for the pane of
// the press (the text label's editor).
void twoPointEvent(ChartTool *tool, ChartToolManager *manager, ChartExtensionDataPtr &drawing,
                   const char *className, QObject *watched, QEvent *event, bool keepSelected = false,
                   int *pressPane = nullptr, const QString &text = QString());

} // namespace DrawingTool
