/*
 * Turns the chart's mouse and wheel events into drawing selection, panning and zooming. For each
 * event eventFilter picks the box zoom or the pan and select handler; an open box keeps the zoom
 * handler until the left button is released. Both handlers anchor their drag in m_lastPoint and
 * let the event go on to the chart. A drawing that becomes selected is installed as a filter of
 * the chart and handed the current event by a direct call. Each such installation is noted first,
 * so that the repeated call for that event is dropped.
 */
#include "chartcursortool.h"

#include "chartextension.h"

#include <chartspace.h>
#include <chartwidget.h>
#include <settings.h>
#include <transforminfo.h>
#include <utilities.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <limits>

const QString chartDefaultTool = QStringLiteral("userSettings/defaultTool");

namespace {

// The smallest positive float, so in effect the origin. Nothing compares against it: m_panPane and
// m_zoomBox tell whether a drag is running.
const QPointF kResetPoint(std::numeric_limits<float>::min(), std::numeric_limits<float>::min());

QPointF roundedPos(const QPointF &p)
{
    return QPointF(std::round(p.x()), std::round(p.y()));
}

// Guards the static casts to QMouseEvent in both handlers: wheel, hover and other events must not
// get past it.
bool isMouseEvent(const QEvent *event)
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

// Keeps the chart's order, which the cyclic step on release relies on, and leaves out extensions
// that are not a ChartExtension. The pointers are borrowed from the chart.
QVector<ChartExtension *> drawingsOf(ChartWidget *chart)
{
    QVector<ChartExtensionInterface *> all;
    chart->getExtensions(all);
    QVector<ChartExtension *> out;
    out.reserve(all.size());
    for (ChartExtensionInterface *item : qAsConst(all)) {
        if (auto *extension = qobject_cast<ChartExtension *>(item))
            out << extension;
    }
    return out;
}

} // namespace

ChartCursorTool::ChartCursorTool(ChartToolManager *manager)
    : ChartTool(manager)
    , m_lastPoint(kResetPoint)
{
    setType(ChartToolManager::CursorTool);
}

ChartCursorTool::~ChartCursorTool() = default;

bool ChartCursorTool::eventFilter(QObject *watched, QEvent *event)
{
    auto *chart = qobject_cast<ChartWidget *>(watched);
    if (!isActivated() || !chart || !event)
        return false;
    // The second call for an event during which a drawing was installed as
    // a filter: handled already (a press would select and then reselect it).
    const bool repeated = event == m_installedDuring && int(event->type()) == m_installedType;
    // Cleared before any return below, so a note holds for one further call only.
    m_installedDuring = nullptr;
    if (repeated)
        return false;
    // Read at every event: the user menu's choice applies at once.
    const int defaultTool =
        Settings(Utilities::getMainSettingsFilePath()).value(chartDefaultTool, 0).toInt();
    // An exact comparison: Control together with Shift does not reverse the tool.
    const bool ctrl = QGuiApplication::keyboardModifiers() == Qt::ControlModifier;
    // Setting and key work as an exclusive or: 0 with Control draws a box, 1 with Control pans. An
    // open box overrides both, so letting go of Control in mid-drag cannot leave it unfinished.
    if (m_zoomBox || ((defaultTool == 1) != ctrl))
        processEventZoomTool(watched, event);
    else
        processEventPanTool(watched, event);

    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint angle = wheel->angleDelta();
        // The axis with the larger turn decides, so a sideways wheel zooms too; a tie goes to the
        // vertical one.
        const int delta = std::abs(angle.y()) >= std::abs(angle.x()) ? angle.y() : angle.x();
        // One step per event, whatever its size.
        if (chart->getChartSpace(roundedPos(wheel->position())))
            chart->zoom(delta < 0);
    }
    return false;
}

void ChartCursorTool::noteInstalled(const QEvent *event)
{
    m_installedDuring = event;
    m_installedType = int(event->type());
}

// Compares in pixels: with a pane 800 wide at x 0, offsetX 0 and scaleX 8, a newest position of 98
// lies at 784, a gap of 16, which counts; 97 gives 24, which does not. A bar beyond the right edge
// gives a negative gap and false. Callers must ask before setBounds, which changes the view being
// measured.
bool ChartCursorTool::newestBarAtRightEdge(ChartWidget *chart, int paneIndex)
{
    ChartSpace *pane = chart->getChartSpace(paneIndex);
    if (!pane)
        return false;
    const TransformInfo *t = pane->getTransformInfo();
    const float newest = float(chart->closeStream().size()) - float(chart->offsetToVisualData());
    const float last = t->offsetX + t->scaleX * newest;
    const float gap = (pane->x() + pane->width()) - last;
    return gap >= 0 && gap <= float(ChartWidget::kCandleGapPx);
}

bool ChartCursorTool::processEventZoomTool(QObject *watched, QEvent *event)
{
    auto *chart = qobject_cast<ChartWidget *>(watched);
    if (!chart || !isMouseEvent(event))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPointF p = roundedPos(mouse->localPos());
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        if (chart->getChartSpaceId(p) < 0)
            return false;
        m_zoomBox = true;
        chart->setSelection(p, p);
        m_lastPoint = p;
        chart->update();
    } else if (event->type() == QEvent::MouseMove && m_zoomBox) {
        // The selection takes its left point first, so the points swap when the pointer is left of
        // the anchor.
        if (m_lastPoint.x() > p.x())
            chart->setSelection(p, m_lastPoint);
        else
            chart->setSelection(m_lastPoint, p);
        chart->update();
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && m_zoomBox) {
        // The rectangle and the flag are cleared before the early returns below, so even a release
        // that zooms nothing ends the box.
        chart->setSelection(QPointF(), QPointF());
        m_zoomBox = false;
        ChartSpace *pane = chart->getChartSpace(0);
        if (!pane)
            return false;
        const TransformInfo *t = pane->getTransformInfo();
        float xMin = 0;
        float xMax = 0;
        t->getModelXBounds(xMin, xMax);
        const float l = float(std::min(m_lastPoint.x(), p.x()));
        const float r = float(std::max(m_lastPoint.x(), p.x()));
        // A click without a sideways drag; positions are whole pixels, so a real box is at least 1
        // wide.
        if (r - l < 1e-6f)
            return false;
        const float leftPx = t->offsetX + t->scaleX * xMin;
        const float rightPx = t->offsetX + t->scaleX * xMax;
        // The box is cut to the pixels of the visible range, so dragging past a side cannot zoom
        // beyond it.
        const float l2 = std::max(l, leftPx);
        const float r2 = std::min(r, rightPx);
        const float span = xMax - xMin;
        const float width = float(t->getBoundingRect().width());
        if (width <= 0)
            return false;
        // Pixels become model units in proportion: with a range of 100 to 200 over 800 pixels from
        // leftPx 0, a box from 200 to 400 gives m = 125 and w = 25. A narrower box than the
        // minimum bar count grows to the right, as m stays.
        const float m = xMin + (l2 - leftPx) * span / width;
        const float w = std::max((r2 - l2) * span / width, chart->getMinBarCount());
        const bool autoPan = newestBarAtRightEdge(chart, 0);
        chart->setBounds(m, m + w, autoPan);
        chart->update();
    }
    return false;
}

bool ChartCursorTool::processEventPanTool(QObject *watched, QEvent *event)
{
    auto *chart = qobject_cast<ChartWidget *>(watched);
    if (!chart || !isMouseEvent(event))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    chart->setSelection(QPointF(), QPointF());
    m_zoomBox = false;
    const QPointF p = roundedPos(mouse->localPos());
    const int x = int(p.x());
    const int y = int(p.y());
    ChartSpace *pane = chart->getChartSpace(p);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        m_moved = false;
        // The selected drawing must be found before the loop below resets every state. Should
        // several be selected, the last one counts.
        const QVector<ChartExtension *> drawings = drawingsOf(chart);
        ChartExtension *selected = nullptr;
        for (ChartExtension *drawing : drawings) {
            if (drawing->selectionState() == ChartExtension::Selected)
                selected = drawing;
        }
        for (ChartExtension *drawing : drawings) {
            drawing->setSelectionState(ChartExtension::NotSelected);
            drawing->updateInfo(mouse, pane);
            chart->removeEventFilter(drawing);
        }
        // Tested before the others, so a selected drawing keeps the press even where another
        // overlaps it. SelectedAgain lets the release tell this press from a first selection.
        if (selected && selected->isUnderCursor(x, y)) {
            selected->setSelectionState(ChartExtension::SelectedAgain);
            chart->installEventFilter(selected);
            noteInstalled(event);
            selected->eventFilter(chart, event);
            return false;
        }
        for (ChartExtension *drawing : drawings) {
            if (drawing->isUnderCursor(x, y)) {
                drawing->setSelectionState(ChartExtension::Selected);
                // Qt puts a new filter at the front of its list, which the running pass is already
                // beyond, so the drawing gets this press by the direct call below.
                chart->installEventFilter(drawing);
                noteInstalled(event);
                drawing->eventFilter(chart, event);
                chart->update();
                return false;
            }
        }
        // Reached only when no drawing took the press. Otherwise m_panPane stays -1, and dragging
        // a drawing does not pan the chart as well.
        if (mouse->button() == Qt::LeftButton) {
            m_lastPoint = p;
            m_panPane = chart->getChartSpaceId(p);
        }
        break;
    }
    case QEvent::MouseMove: {
        m_moved = true;
        ChartSpace *panPane = chart->getChartSpace(m_panPane);
        if (m_panPane == -1 || !panPane)
            break;
        const TransformInfo *t = panPane->getTransformInfo();
        float xMin = 0;
        float xMax = 0;
        t->getModelXBounds(xMin, xMax);
        const float width = float(t->getBoundingRect().width());
        if (width <= 0)
            break;
        // Over a range of 100 to 200 and 800 pixels, a move of 16 pixels to the left gives d = 2
        // and bounds of 102 to 202, so the bars follow the pointer. Each step counts from the
        // previous move, hence the new m_lastPoint below.
        const float d = float(m_lastPoint.x() - p.x()) * (xMax - xMin) / width;
        m_lastPoint = p;
        const bool autoPan = newestBarAtRightEdge(chart, m_panPane);
        chart->setBounds(xMin + d, xMax + d, autoPan);
        break;
    }
    case QEvent::MouseButtonRelease: {
        if (mouse->button() == Qt::LeftButton) {
            m_lastPoint = kResetPoint;
            m_panPane = -1;
        }
        const QVector<ChartExtension *> drawings = drawingsOf(chart);
        const int n = drawings.size();
        for (int i = 0; i < n; ++i) {
            ChartExtension *drawing = drawings.at(i);
            if (drawing->selectionState() != ChartExtension::SelectedAgain)
                continue;
            if (!drawing->isUnderCursor(x, y)) {
                drawing->setSelectionState(ChartExtension::Selected);
            } else if (m_moved) {
                // The press was a drag, so the drawing stays selected and remains a filter.
                drawing->setSelectionState(ChartExtension::Selected);
                drawing->updateInfo(mouse, pane);
            } else {
                // A plain click on the selected drawing: the next one under
                // the pointer, in cyclic order, takes its place.
                drawing->setSelectionState(ChartExtension::NotSelected);
                drawing->updateInfo(mouse, pane);
                chart->removeEventFilter(drawing);
                // With n = 3 and i = 2 this tries 0, then 1. The drawing itself is left out, so a
                // click where nothing else lies under the pointer just deselects it.
                for (int k = 1; k < n; ++k) {
                    ChartExtension *next = drawings.at((i + k) % n);
                    if (!next->isUnderCursor(x, y))
                        continue;
                    next->setSelectionState(ChartExtension::Selected);
                    next->updateInfo(mouse, pane);
                    chart->installEventFilter(next);
                    noteInstalled(event);
                    next->eventFilter(chart, event);
                    break;
                }
            }
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void ChartCursorTool::deselectAll()
{
    ChartWidget *chart = m_manager ? m_manager->getChart() : nullptr;
    if (!chart)
        return;
    const QVector<ChartExtension *> drawings = drawingsOf(chart);
    for (ChartExtension *drawing : drawings) {
        drawing->setSelectionState(ChartExtension::NotSelected);
        chart->removeEventFilter(drawing);
    }
    // One call with neither event nor pane, so overrides of updateInfo must accept null for both.
    if (!drawings.isEmpty())
        drawings.first()->updateInfo(nullptr, nullptr);
}

void ChartCursorTool::deactivate()
{
    // Comes first, so that no drawing goes on filtering the chart's events once the tool is off.
    deselectAll();
    ChartTool::deactivate();
}
