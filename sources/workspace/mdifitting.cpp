#include "mdifitting.h"

#include <QtGlobal>

namespace MdiFitting {

namespace {
// One direction of the fitting: `areaSize` is the MDI area's, `surfaceSize`
// the surface's; `least` and `most` are the windows' nearest and farthest
// edges.
struct Axis
{
    bool set = false;
    int value = 0;

    void assign(int newValue)
    {
        set = true;
        value = newValue;
    }
};

Axis fitAxis(int areaSize, int surfaceSize, int least, int most, bool empty)
{
    Axis axis;
    if (surfaceSize < areaSize)
        axis.assign(areaSize - MARGIN);

    // From here `least` equal to the surface means no empty space in front.
    if (least == 0)
        least = surfaceSize;
    if (most == surfaceSize)
        most = 0;

    // Grow to take in windows that reach past the edge.
    if (most > areaSize && least == surfaceSize)
        axis.assign(most + MARGIN);

    if (empty)
        axis.assign(areaSize - MARGIN);

    // Trim what is left over behind the windows when there is more room in
    // front of them. The room in front stays: taking it out would move every
    // window, and a surface trimmed to the windows' far edge would have the
    // next fitting take that edge for "no window" and move them again.
    if (surfaceSize - most > 0 && surfaceSize > areaSize && least > surfaceSize - most)
        axis.assign(most < areaSize ? areaSize - MARGIN : most);
    return axis;
}
}

Result fit(const QSize &area, const QSize &surface, const QVector<QRect> &windows)
{
    int minX = surface.width();
    int minY = surface.height();
    int maxR = 0;
    int maxB = 0;
    for (const QRect &window : windows) {
        minX = qMin(minX, window.x());
        minY = qMin(minY, window.y());
        maxR = qMax(maxR, window.x() + window.width());
        maxB = qMax(maxB, window.y() + window.height());
    }
    const Axis horizontal = fitAxis(area.width(), surface.width(), minX, maxR, windows.isEmpty());
    const Axis vertical = fitAxis(area.height(), surface.height(), minY, maxB, windows.isEmpty());

    Result result;
    result.widthSet = horizontal.set;
    result.width = horizontal.value;
    result.heightSet = vertical.set;
    result.height = vertical.value;
    return result;
}

Reach reach(const QSize &view, const QSize &surface, const QVector<QRect> &windows, const QSize &bars)
{
    QRect shown;
    for (const QRect &window : windows) {
        if (!window.isEmpty())
            shown = shown.united(window);
    }
    Reach result;
    result.content = QRect(QPoint(0, 0), surface.expandedTo(QSize(0, 0))).united(shown);
    if (result.content.isNull())
        result.content = QRect(0, 0, 0, 0);
    const QRect &content = result.content;
    const bool horizontalNeeded = content.width() > view.width();
    const bool verticalNeeded = content.height() > view.height();
    // How far the windows reach from the content's near edges.
    const int windowsRight = shown.isEmpty() ? 0 : shown.x() + shown.width() - content.x();
    const int windowsBottom = shown.isEmpty() ? 0 : shown.y() + shown.height() - content.y();
    result.horizontalBar = horizontalNeeded || (verticalNeeded && windowsRight + bars.width() > view.width());
    result.verticalBar = verticalNeeded || (horizontalNeeded && windowsBottom + bars.height() > view.height());
    // Each bar lies over the far strip of the other direction: with both in
    // sight the content scrolls on past them. With one alone no window lies
    // under it.
    if (result.horizontalBar && result.verticalBar)
        result.content.adjust(0, 0, bars.width(), bars.height());
    return result;
}

} // namespace MdiFitting
