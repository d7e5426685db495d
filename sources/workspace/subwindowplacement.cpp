#include "subwindowplacement.h"

namespace SubWindowPlacement {

namespace {
qint64 coveredArea(const QRect &candidate, const QVector<QRect> &windows)
{
    qint64 area = 0;
    for (const QRect &window : windows) {
        const QRect common = candidate.intersected(window);
        if (!common.isEmpty())
            area += qint64(common.width()) * common.height();
    }
    return area;
}

bool cornerOnAnother(const QPoint &corner, const QVector<QRect> &windows)
{
    for (const QRect &window : windows) {
        if (window.topLeft() == corner)
            return true;
    }
    return false;
}

// The positions along one axis: every step from the start, the far end, and
// the preferred one when it is in range. A window longer than the range
// starts at the range's start.
QVector<int> positions(int start, int length, int windowLength, int preferred)
{
    const int last = start + qMax(0, length - windowLength);
    QVector<int> values;
    for (int value = start; value <= last; value += STEP)
        values << value;
    if (values.isEmpty() || values.last() != last)
        values << last;
    if (preferred > start && preferred < last && (preferred - start) % STEP != 0)
        values << preferred;
    return values;
}
}

QPoint leastCovering(const QRect &visible, const QSize &size, const QVector<QRect> &windows,
                     const QPoint &preferred)
{
    // Past the right and bottom of what is in sight there is always a free
    // place: the surface grows to take a window in, and the user scrolls.
    int right = visible.right();
    int bottom = visible.bottom();
    for (const QRect &window : windows) {
        right = qMax(right, window.right());
        bottom = qMax(bottom, window.bottom());
    }
    const QRect reach(visible.topLeft(), QPoint(qMax(visible.right(), right + size.width()),
                                                qMax(visible.bottom(), bottom + size.height())));
    const QVector<int> xs = positions(reach.left(), reach.width(), size.width(), preferred.x());
    const QVector<int> ys = positions(reach.top(), reach.height(), size.height(), preferred.y());
    QPoint best = visible.topLeft();
    // Ranked by the area of open windows covered, then by the area out of
    // sight, then by the distance from the preferred place.
    qint64 bestCovered = 0;
    qint64 bestHidden = 0;
    qint64 bestDistance = 0;
    bool found = false;
    const qint64 fullArea = qint64(size.width()) * size.height();
    for (int y : ys) {
        for (int x : xs) {
            const QPoint corner(x, y);
            if (cornerOnAnother(corner, windows))
                continue;
            const QRect candidate(corner, size);
            const qint64 covered = coveredArea(candidate, windows);
            const QRect inSight = candidate.intersected(visible);
            const qint64 hidden = fullArea - (inSight.isEmpty() ? 0 : qint64(inSight.width()) * inSight.height());
            const qint64 dx = x - preferred.x();
            const qint64 dy = y - preferred.y();
            const qint64 distance = dx * dx + dy * dy;
            const bool better = !found || covered < bestCovered
                || (covered == bestCovered && (hidden < bestHidden || (hidden == bestHidden && distance < bestDistance)));
            if (better) {
                found = true;
                best = corner;
                bestCovered = covered;
                bestHidden = hidden;
                bestDistance = distance;
            }
        }
    }
    return best;
}

} // namespace SubWindowPlacement
