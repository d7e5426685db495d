#include "densepolyline_p.h"

#include <cmath>

namespace DensePolyline {

void thin(const QPointF *points, int count, QVector<QPointF> &out)
{
    int start = 0;
    while (start < count) {
        const qreal column = std::floor(points[start].x());
        int end = start + 1;
        int lowest = start; // the greatest y: lowest on screen
        int highest = start;
        while (end < count && std::floor(points[end].x()) == column) {
            if (points[end].y() > points[lowest].y())
                lowest = end;
            if (points[end].y() < points[highest].y())
                highest = end;
            ++end;
        }
        out.append(points[start]);
        const int a = std::min(lowest, highest);
        const int b = std::max(lowest, highest);
        if (a != start && a != end - 1)
            out.append(points[a]);
        if (b != a && b != start && b != end - 1)
            out.append(points[b]);
        if (end - 1 != start)
            out.append(points[end - 1]);
        start = end;
    }
}

} // namespace DensePolyline
