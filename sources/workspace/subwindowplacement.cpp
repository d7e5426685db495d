#include "subwindowplacement.h"

#include <algorithm>

namespace SubWindowPlacement {

namespace {
qint64 area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

qint64 coveredArea(const QRect &candidate, const QVector<QRect> &windows)
{
    qint64 covered = 0;
    for (const QRect &window : windows)
        covered += area(candidate.intersected(window));
    return covered;
}

bool coversAny(const QRect &candidate, const QVector<QRect> &windows)
{
    return std::any_of(windows.cbegin(), windows.cend(),
                       [&candidate](const QRect &window) { return candidate.intersects(window); });
}

bool cornerOnAnother(const QPoint &corner, const QVector<QRect> &windows)
{
    return std::any_of(windows.cbegin(), windows.cend(),
                       [&corner](const QRect &window) { return window.topLeft() == corner; });
}

qint64 distance(const QPoint &corner, const QPoint &preferred)
{
    const qint64 dx = corner.x() - preferred.x();
    const qint64 dy = corner.y() - preferred.y();
    return dx * dx + dy * dy;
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

// Sets `result` to the place in sight nearest `preferred` where a window of
// `size` covers no other; false when there is none.
bool freeInSight(const QRect &visible, const QSize &size, const QVector<QRect> &windows, const QPoint &preferred,
                 QPoint &result)
{
    if (size.width() > visible.width() || size.height() > visible.height())
        return false;
    const QVector<int> xs = positions(visible.left(), visible.width(), size.width(), preferred.x());
    const QVector<int> ys = positions(visible.top(), visible.height(), size.height(), preferred.y());
    bool found = false;
    qint64 best = 0;
    for (int y : ys) {
        for (int x : xs) {
            const QPoint corner(x, y);
            if (coversAny(QRect(corner, size), windows) || cornerOnAnother(corner, windows))
                continue;
            const qint64 d = distance(corner, preferred);
            if (!found || d < best) {
                found = true;
                best = d;
                result = corner;
            }
        }
    }
    return found;
}
}

QPoint leastCovering(const QRect &visible, const QSize &size, const QVector<QRect> &windows,
                     const QPoint &preferred)
{
    const bool fitsInSight = size.width() <= visible.width() && size.height() <= visible.height();
    // A window larger than the view may also go past the right and bottom of
    // what is in sight: the surface grows to take it in, and the user scrolls.
    QRect reach = visible;
    if (!fitsInSight) {
        int right = visible.right();
        int bottom = visible.bottom();
        for (const QRect &window : windows) {
            right = qMax(right, window.right());
            bottom = qMax(bottom, window.bottom());
        }
        reach = QRect(visible.topLeft(), QPoint(qMax(visible.right(), right + size.width()),
                                                qMax(visible.bottom(), bottom + size.height())));
    }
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
            const qint64 hidden = fullArea - area(candidate.intersected(visible));
            const qint64 d = distance(corner, preferred);
            const bool better = !found || covered < bestCovered
                || (covered == bestCovered && (hidden < bestHidden || (hidden == bestHidden && d < bestDistance)));
            if (better) {
                found = true;
                best = corner;
                bestCovered = covered;
                bestHidden = hidden;
                bestDistance = d;
            }
        }
    }
    return best;
}

QRect place(const QRect &visible, const QSize &size, const QSize &minimum, const QVector<QRect> &windows,
            const QPoint &preferred)
{
    QPoint corner;
    if (freeInSight(visible, size, windows, preferred, corner))
        return QRect(corner, size);

    // The sizes between the minimum and the full one, the largest area
    // first: the window loses as little as it can.
    const QSize smallest = minimum.boundedTo(size);
    QVector<QSize> sizes;
    for (int height = size.height(); height >= smallest.height(); height -= STEP) {
        for (int width = size.width(); width >= smallest.width(); width -= STEP) {
            if (width <= visible.width() && height <= visible.height() && QSize(width, height) != size)
                sizes << QSize(width, height);
        }
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    for (const QSize &candidate : qAsConst(sizes)) {
        if (freeInSight(visible, candidate, windows, preferred, corner))
            return QRect(corner, candidate);
    }
    return QRect(leastCovering(visible, size, windows, preferred), size);
}

} // namespace SubWindowPlacement
