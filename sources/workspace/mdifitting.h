#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

// Fits a tab's sub-window surface to the sub-windows on it: at least the MDI
// area less a margin, grown to take in windows that reach past its right or
// bottom edge, and surplus space behind them trimmed. Only the surface is
// sized: the windows stay where the trader put them, as every save fits the
// surface again and a save must not move what the trader did not. A pure
// function of the sizes and rectangles, so that every case can be checked
// without a view.
namespace MdiFitting {

// The margin kept between the area and a surface fitted to it.
constexpr int MARGIN = 20;

struct Result
{
    // The surface's new size; unset when it keeps its own.
    bool widthSet = false;
    int width = 0;
    bool heightSet = false;
    int height = 0;
};

// `area` is the MDI area item's size and `surface` the surface's, both cut to
// whole pixels; `windows` are the sub-windows' rectangles rounded to whole
// pixels, shown or hidden alike (a closed chart is only hidden).
Result fit(const QSize &area, const QSize &surface, const QVector<QRect> &windows);

// What the surface's scroller has to reach so that every sub-window can be
// brought wholly into view. The fitting leaves windows past the surface (it
// grows only an axis with no empty space in front, and the Full View sets the
// surface short of its windows), a stored layout may place one left of or
// above the surface, and the user moves and resizes them freely.
struct Reach
{
    // In the surface's coordinates: the surface at (0, 0), every window, and
    // room for the bars where they lie over windows.
    QRect content;
    bool horizontalBar = false;
    bool verticalBar = false;
};

// `view` is the scroller's size, `surface` the surface's, `windows` the shown
// sub-windows' rectangles (one without an area counts for nothing) and `bars`
// the thickness of the vertical bar (width) and the horizontal one (height).
// A bar shows when the content is longer than the view in its direction, or
// when the other bar would lie over a window.
Reach reach(const QSize &view, const QSize &surface, const QVector<QRect> &windows, const QSize &bars);

} // namespace MdiFitting
