/*
 * Draws and hit-tests the box between the two stored points, while mapping, dragging and undo come
 * from the line base. The base calls isUnderCursor before it takes hold, so a press inside the
 * box, away from the edges, grabs nothing.
 */
#include "chartrectangleextension.h"

#include "drawinggeometry.h"

#include <transforminfo.h>

#include <QPainter>

using DrawingGeometry::segmentDistance2;

ChartRectangleExtension::ChartRectangleExtension(QObject *parent)
    : ChartLineExtension(parent)
{
}

ChartRectangleExtension::ChartRectangleExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &start,
                                                 const QPointF &end)
    : ChartLineExtension(manager, pane, start, end)
{
}

ChartRectangleExtension::~ChartRectangleExtension() = default;

// The drawing's own transform comes first; the one passed to paint serves only while it has none.
QRectF ChartRectangleExtension::ownClip(const TransformInfo &info) const
{
    return m_transformInfo ? m_transformInfo->getBoundingRect() : info.getBoundingRect();
}

void ChartRectangleExtension::paint(QPainter *painter, const TransformInfo &info)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    painter->setClipRect(ownClip(info), Qt::ReplaceClip);
    painter->setPen(drawingPen());
    painter->drawRect(QRectF(s, QSizeF(e.x() - s.x(), e.y() - s.y())));
    if (selectionState() == NotSelected)
        return;
    painter->drawRect(QRectF(s - QPointF(2, 2), QSizeF(4, 4)));
    painter->drawRect(QRectF(e - QPointF(2, 2), QSizeF(4, 4)));
}

bool ChartRectangleExtension::isUnderCursor(int x, int y)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    const QPointF p(x, y);
    const qreal x1 = s.x();
    const qreal y1 = s.y();
    const qreal x2 = e.x();
    const qreal y2 = e.y();
    // Four separate edges, with 4 as the square of 2 pixels. For corners (10, 10) and (50, 40),
    // the point (30, 12) gives 4 on the top edge and hits; (30, 25) is 15 pixels from the nearest
    // edge and misses.
    return segmentDistance2(p, QPointF(x1, y1), QPointF(x2, y1)) <= 4
        || segmentDistance2(p, QPointF(x1, y1), QPointF(x1, y2)) <= 4
        || segmentDistance2(p, QPointF(x2, y1), QPointF(x2, y2)) <= 4
        || segmentDistance2(p, QPointF(x1, y2), QPointF(x2, y2)) <= 4;
}

// Left empty on purpose: the inherited mouse handling calls this on presses, moves and releases,
// and the base version would fill the trend-line panel.
void ChartRectangleExtension::updateInfo(QMouseEvent *, ChartSpace *)
{
}
