/*
 * Draws and hit-tests an ellipse whose box is spanned by the two stored points. The inherited
 * mouse handling asks isUnderCursor before it looks at the ends, so counting the handles as hits
 * is what lets a corner off the outline be grabbed.
 */
#include "chartovalextension.h"

#include "drawinggeometry.h"

#include <QPainter>

#include <cmath>

ChartOvalExtension::ChartOvalExtension(QObject *parent)
    : ChartRectangleExtension(parent)
{
}

ChartOvalExtension::~ChartOvalExtension() = default;

void ChartOvalExtension::paint(QPainter *painter, const TransformInfo &info)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    painter->setClipRect(ownClip(info), Qt::ReplaceClip);
    painter->setPen(drawingPen());
    painter->drawEllipse(QRectF(s, QSizeF(e.x() - s.x(), e.y() - s.y())));
    if (selectionState() == NotSelected)
        return;
    painter->drawRect(QRectF(s - QPointF(2, 2), QSizeF(4, 4)));
    painter->drawRect(QRectF(e - QPointF(2, 2), QSizeF(4, 4)));
}

bool ChartOvalExtension::isUnderCursor(int x, int y)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    const QPointF p(x, y);
    // The handles lie outside the ellipse, on the corners.
    if (selectionState() != NotSelected || m_grab != GrabNone) {
        // The distances are squared, so 3 means about 1.7 pixels around the corner.
        if (DrawingGeometry::distance2(p, s) <= 3 || DrawingGeometry::distance2(p, e) <= 3)
            return true;
    }
    const float mx = float(s.x() + e.x()) / 2;
    const float my = float(s.y() + e.y()) / 2;
    const float rx = std::fabs(float(e.x() - s.x())) / 2;
    const float ry = std::fabs(float(e.y() - s.y())) / 2;
    const float dx = float(x) - mx;
    const float dy = float(y) - my;
    // The ellipse equation with both radii changed by grow: 1 on that outline, more outside it.
    // With radii 50 and 30, a point 52 right of the centre gives 0.96 for +3 and 1.22 for -3, so
    // it lies in the band; at 40 the inner value is 0.72 and it misses.
    const auto outside = [&](float grow) {
        const float u = dx / (rx + grow);
        const float v = dy / (ry + grow);
        return u * u + v * v;
    };
    if (outside(3) > 1)
        return false;
    // Also keeps the inner radii from reaching zero or below, where the division would fail or
    // mislead.
    if (rx - 3 < 1 || ry - 3 < 1)
        return true; // too thin for an inner edge
    return outside(-3) >= 1;
}
