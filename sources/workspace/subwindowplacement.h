#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// Where a new sub-window goes when nothing fixes its place. A window the
// user cannot see seems not to have opened, so one that fits the part of
// the surface in sight opens wholly there; within that, over none of the
// open windows when there is room (smaller, down to its minimum size, if
// only that fits), else where it covers the least of them, and never with
// its corner exactly on another's. Pure functions, so that every case can
// be checked without a view.
namespace SubWindowPlacement {

// The step of the positions and sizes tried, in pixels.
constexpr int STEP = 10;

// `visible` is the part of the surface in sight, `size` the new window's
// size and `windows` the shown sub-windows' rectangles. A window that fits
// in sight is placed wholly there, where it covers the least; a larger one
// where it covers the least and shows the most, past the windows' right and
// bottom if need be (the surface grows to take it in). Among places that
// rank alike, the one nearest `preferred` wins.
QPoint leastCovering(const QRect &visible, const QSize &size, const QVector<QRect> &windows,
                     const QPoint &preferred);

// The place and size of a new window of `size` that may shrink to
// `minimum`: at its full size in sight over no window if there is such a
// place; else the largest size down to `minimum` that has one; else at its
// full size as `leastCovering` places it.
QRect place(const QRect &visible, const QSize &size, const QSize &minimum, const QVector<QRect> &windows,
            const QPoint &preferred);

} // namespace SubWindowPlacement
