#pragma once

#include <QPoint>
#include <QPointF>

#include <cmath>

// Pixel geometry shared by the drawings' hit tests and mouse handling.
namespace DrawingGeometry {

// Squared distance from p to the segment s-e; a segment of no length is its start.
inline float segmentDistance2(const QPointF &p, const QPointF &s, const QPointF &e)
{
    const float ex = float(e.x() - s.x());
    const float ey = float(e.y() - s.y());
    const float px = float(p.x() - s.x());
    const float py = float(p.y() - s.y());
    const float l2 = ex * ex + ey * ey;
    float qx = 0;
    float qy = 0;
    if (l2 > 0) {
        const float t = (py * ey + px * ex) / l2;
        if (t > 1) {
            qx = ex;
            qy = ey;
        } else if (t >= 0) {
            qx = t * ex;
            qy = t * ey;
        }
    }
    return (px - qx) * (px - qx) + (py - qy) * (py - qy);
}

inline float distance2(const QPointF &a, const QPointF &b)
{
    const float dx = float(a.x() - b.x());
    const float dy = float(a.y() - b.y());
    return dx * dx + dy * dy;
}

// A mouse position on whole pixels, halves away from zero.
inline QPoint rounded(const QPointF &p)
{
    return QPoint(int(std::round(p.x())), int(std::round(p.y())));
}

} // namespace DrawingGeometry
