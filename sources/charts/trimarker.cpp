/*
 * Builds a triangle from the vector between two points, so the marker can face any direction.
 */
#include "trimarker.h"

#include <QPainter>
#include <QPainterPath>

void paintTriMarker(QPainter *painter, const QPointF &tip, const QPointF &base, const QPen &pen, const QBrush &brush)
{
    // The base's half-width is tan 30 degrees of the height.
    constexpr qreal tan30 = 0.57735;
    const QPointF v = base - tip;
    // The height turned a quarter: tip (0, 0) and base (0, 10) give d about (-5.77, 0).
    const QPointF d(-tan30 * v.y(), tan30 * v.x());
    QPainterPath path(tip);
    path.lineTo(base + d);
    path.lineTo(base - d);
    path.closeSubpath();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(pen);
    painter->setBrush(brush);
    painter->drawPath(path);
    painter->restore();
}
