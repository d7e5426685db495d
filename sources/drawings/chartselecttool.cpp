/*
 * Selects drawings by click and hooks the chosen one into the chart's events, so that it can
 * handle its own dragging. A press picks a drawing, or marks the selected one SelectedAgain; the
 * release then decides whether that was a drag, which keeps the selection, or a plain click, which
 * passes it to the next drawing under the pointer. m_moved links the two, reset at the press and
 * set by a move.
 */
#include "chartselecttool.h"

#include "chartcursortool.h"
#include "chartextension.h"

#include <chartwidget.h>

#include <QMouseEvent>

#include <cmath>

ChartSelectTool::ChartSelectTool(ChartToolManager *manager)
    : ChartTool(manager)
{
}

ChartSelectTool::~ChartSelectTool() = default;

bool ChartSelectTool::eventFilter(QObject *watched, QEvent *event)
{
    auto *chart = qobject_cast<ChartWidget *>(watched);
    if (!isActivated() || !chart || !event)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        m_moved = true;
        chart->update();
        // Qt runs the filter installed last first, so a drawing hooked in at the press has seen
        // the move before it is stopped here.
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const int x = int(std::round(mouse->localPos().x()));
    const int y = int(std::round(mouse->localPos().y()));
    QVector<ChartExtensionInterface *> all;
    chart->getExtensions(all);
    QVector<ChartExtension *> drawings;
    for (ChartExtensionInterface *item : qAsConst(all)) {
        if (auto *extension = qobject_cast<ChartExtension *>(item))
            drawings << extension;
    }

    if (type == QEvent::MouseButtonPress) {
        m_moved = false;
        // Has to be found before the next loop clears the states. If several are selected, the
        // last in the list counts.
        ChartExtension *selected = nullptr;
        for (ChartExtension *drawing : qAsConst(drawings)) {
            if (drawing->selectionState() == ChartExtension::Selected)
                selected = drawing;
        }
        for (ChartExtension *drawing : qAsConst(drawings)) {
            drawing->setSelectionState(ChartExtension::NotSelected);
            chart->removeEventFilter(drawing);
        }
        if (selected && selected->isUnderCursor(x, y)) {
            selected->setSelectionState(ChartExtension::SelectedAgain);
            chart->installEventFilter(selected);
        } else {
            // The first hit in list order wins; those beneath it are reached by clicking again.
            for (ChartExtension *drawing : qAsConst(drawings)) {
                if (drawing->isUnderCursor(x, y)) {
                    drawing->setSelectionState(ChartExtension::Selected);
                    chart->installEventFilter(drawing);
                    break;
                }
            }
        }
    } else {
        const int n = drawings.size();
        for (int i = 0; i < n; ++i) {
            ChartExtension *drawing = drawings.at(i);
            if (drawing->selectionState() != ChartExtension::SelectedAgain)
                continue;
            // Released off the drawing: it stays selected and nothing else is picked.
            if (!drawing->isUnderCursor(x, y)) {
                drawing->setSelectionState(ChartExtension::Selected);
            } else if (m_moved) {
                drawing->setSelectionState(ChartExtension::Selected);
                drawing->updateInfo(mouse, chart->getChartSpace(QPointF(x, y)));
            } else {
                drawing->setSelectionState(ChartExtension::NotSelected);
                chart->removeEventFilter(drawing);
                // Starts after the current drawing and wraps round without coming back to it: with
                // three drawings and i = 1 it tries 2, then 0. Repeated clicks on one spot thus
                // step through overlapping drawings. If no other is hit, nothing stays selected.
                for (int k = 1; k < n; ++k) {
                    ChartExtension *next = drawings.at((i + k) % n);
                    if (!next->isUnderCursor(x, y))
                        continue;
                    next->setSelectionState(ChartExtension::Selected);
                    next->updateInfo(mouse, chart->getChartSpace(QPointF(x, y)));
                    chart->installEventFilter(next);
                    break;
                }
            }
        }
    }
    chart->update();
    // Ends the event here, so a drawing hooked in by this press does not receive the press itself;
    // a line drawing takes hold at the first move instead.
    return true;
}

void ChartSelectTool::deselectAll()
{
    ChartWidget *chart = m_manager ? m_manager->getChart() : nullptr;
    if (!chart)
        return;
    QVector<ChartExtensionInterface *> all;
    chart->getExtensions(all);
    bool first = true;
    for (ChartExtensionInterface *item : qAsConst(all)) {
        auto *drawing = qobject_cast<ChartExtension *>(item);
        if (!drawing)
            continue;
        drawing->setSelectionState(ChartExtension::NotSelected);
        chart->removeEventFilter(drawing);
        if (first)
            drawing->updateInfo(nullptr, nullptr);
        first = false;
    }
}

// Deselects as well, so no drawing goes on filtering the chart's events on this tool's behalf once
// it is off.
void ChartSelectTool::deactivate()
{
    deselectAll();
    ChartTool::deactivate();
}
