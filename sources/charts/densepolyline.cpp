#include "densepolyline_p.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

int band(const QPointF *points, int count, qreal halfWidth, std::vector<BandColumn> &columns)
{
    columns.clear();
    if (count < 2)
        return 0;
    constexpr qreal kNone = std::numeric_limits<qreal>::infinity();
    // A square cap's corner lies halfWidth times the square root of two
    // from the segment's end.
    const qreal corner = halfWidth * std::sqrt(qreal(2));
    const int first = int(std::floor(points[0].x() - corner)) - 1;
    const int last = int(std::floor(points[count - 1].x() + corner)) + 1;
    columns.assign(size_t(last - first + 1), BandColumn{kNone, -kNone, kNone, -kNone});
    const qreal r2 = halfWidth * halfWidth;
    const auto core = [&](int c, qreal y1, qreal y2) {
        BandColumn &column = columns[size_t(c - first)];
        column.coreTop = std::min(column.coreTop, y1);
        column.coreBottom = std::max(column.coreBottom, y2);
    };
    // The points within halfWidth of the middle of each column, x = c +
    // 0.5: the discs around the points (the segments' rounded ends) ...
    for (int j = 0; j < count; ++j) {
        const QPointF &p = points[j];
        for (int c = int(std::ceil(p.x() - halfWidth - 0.5)); c + 0.5 <= p.x() + halfWidth; ++c) {
            const qreal dx = c + 0.5 - p.x();
            const qreal h = std::sqrt(std::max(qreal(0), r2 - dx * dx));
            core(c, p.y() - h, p.y() + h);
        }
    }
    for (int j = 0; j + 1 < count; ++j) {
        const QPointF a = points[j];
        const QPointF b = points[j + 1];
        const QPointF d = b - a;
        const qreal length = std::sqrt(QPointF::dotProduct(d, d));
        // The capped stroke's corners and their bounding box.
        const QPointF u = length > 0 ? d / length * halfWidth : QPointF(halfWidth, 0);
        const QPointF n(-u.y(), u.x());
        const qreal left = std::min(a.x(), b.x()) - std::abs(u.x()) - std::abs(n.x());
        const qreal right = std::max(a.x(), b.x()) + std::abs(u.x()) + std::abs(n.x());
        const qreal top = std::min(a.y(), b.y()) - std::abs(u.y()) - std::abs(n.y());
        const qreal bottom = std::max(a.y(), b.y()) + std::abs(u.y()) + std::abs(n.y());
        for (int c = int(std::floor(left)); c < right; ++c) {
            BandColumn &column = columns[size_t(c - first)];
            column.reachTop = std::min(column.reachTop, top);
            column.reachBottom = std::max(column.reachBottom, bottom);
        }
        // ... and the segment's two sides, halfWidth to either side of it.
        if (d.x() <= 0)
            continue;
        const qreal slope = d.y() / d.x();
        for (const qreal s : {qreal(1), qreal(-1)}) {
            const qreal x0 = a.x() + s * n.x();
            const qreal y0 = a.y() + s * n.y();
            for (int c = int(std::ceil(x0 - 0.5)); c + 0.5 <= x0 + d.x(); ++c) {
                const qreal y = y0 + (c + 0.5 - x0) * slope;
                core(c, y, y);
            }
        }
    }
    return first;
}

} // namespace DensePolyline
