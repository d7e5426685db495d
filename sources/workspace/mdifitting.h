#pragma once

#include <QRect>
#include <QSize>
#include <QVector>

// Fits a tab's sub-window surface to the sub-windows on it: at least the MDI
// area less a margin, grown to take in windows that reach past its right or
// bottom edge, with empty space in front of the windows taken out and surplus
// space behind them trimmed. A pure function of the sizes and rectangles, so
// that every case can be checked without a view.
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
    // How far every sub-window moves left and up.
    int shiftX = 0;
    int shiftY = 0;
};

// `area` is the MDI area item's size and `surface` the surface's, both cut to
// whole pixels; `windows` are the sub-windows' rectangles rounded to whole
// pixels, shown or hidden alike (a closed chart is only hidden).
Result fit(const QSize &area, const QSize &surface, const QVector<QRect> &windows);

} // namespace MdiFitting
