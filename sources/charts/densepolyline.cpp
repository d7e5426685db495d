#include "densepolyline_p.h"

#include <algorithm>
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

namespace {

// The squared distance of p from the segment from a to b.
qreal squaredDistance(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF ab = b - a;
    const QPointF ap = p - a;
    const qreal length = QPointF::dotProduct(ab, ab);
    qreal t = length > 0 ? QPointF::dotProduct(ap, ab) / length : 0;
    t = std::max(qreal(0), std::min(t, qreal(1)));
    const QPointF d = ap - t * ab;
    return QPointF::dotProduct(d, d);
}

} // namespace

void straighten(const QPointF *points, int count, qreal tolerance, QVector<QPointF> &out)
{
    if (count <= 0)
        return;
    // Each straight stretch is tried on at most this many points: the test
    // of a stretch looks at every point it leaves out.
    constexpr int kLongest = 16;
    const qreal limit = tolerance * tolerance;
    int anchor = 0;
    out.append(points[0]);
    while (anchor < count - 1) {
        int reach = anchor + 1;
        for (int end = anchor + 2; end < count && end - anchor <= kLongest; ++end) {
            bool straight = true;
            for (int k = anchor + 1; k < end && straight; ++k)
                straight = squaredDistance(points[k], points[anchor], points[end]) <= limit;
            if (!straight)
                break;
            reach = end;
        }
        out.append(points[reach]);
        anchor = reach;
    }
}

} // namespace DensePolyline
