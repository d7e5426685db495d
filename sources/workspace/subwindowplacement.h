#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// Where a new sub-window goes when nothing fixes its place: where it covers
// the least of the sub-windows already open, never with its corner exactly
// on another's, and inside the visible area when a place there covers no
// more than one out of sight would (past the windows' right and bottom, where
// the surface grows to take it in). A pure function, so that every case can
// be checked without a view.
namespace SubWindowPlacement {

// The step of the positions tried, in pixels.
constexpr int STEP = 10;

// `visible` is the part of the surface in sight, `size` the new window's
// size and `windows` the shown sub-windows' rectangles; among places that
// cover equally little and show as much, the one nearest `preferred` wins.
QPoint leastCovering(const QRect &visible, const QSize &size, const QVector<QRect> &windows,
                     const QPoint &preferred);

} // namespace SubWindowPlacement
