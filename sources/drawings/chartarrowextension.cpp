/*
 * Paints the line through the inherited paintSegment and adds two head strokes at the end point,
 * worked out in pixels so that the head keeps its size at any zoom.
 */
#include "chartarrowextension.h"

#include <transforminfo.h>

#include <QPainter>

#include <cmath>

ChartArrowExtension::ChartArrowExtension(QObject *parent)
    : ChartLineExtension(parent)
{
}

ChartArrowExtension::ChartArrowExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &start,
                                         const QPointF &end)
    : ChartLineExtension(manager, pane, start, end)
{
}

ChartArrowExtension::~ChartArrowExtension() = default;

void ChartArrowExtension::paint(QPainter *painter, const TransformInfo &info)
{
    // The arrow clips to its own pane, whichever pane paints it.
    paintSegment(painter, m_transformInfo ? m_transformInfo->getBoundingRect() : info.getBoundingRect(), false);
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    const QPointF shaft = e - s;
    const qreal length = std::hypot(shaft.x(), shaft.y());
    // A zero-length arrow gets a null direction instead of a division by zero. For (0,0) to
    // (100,0), the strokes run from (90,5) and (90,-5) to (100,0).
    const QPointF d = length > 0 ? shaft / length : QPointF();
    const QPointF base = e - 10 * d;
    const QPointF side = 5 * QPointF(-d.y(), d.x());
    painter->drawLine(base + side, e);
    painter->drawLine(base - side, e);
}
