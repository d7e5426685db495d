#pragma once

// Internal to the charts library.

#include <QPointF>
#include <QVector>

#include <vector>

// A polyline with more points than pixel columns: its x never decreases and
// many points share each column. Within one column the line only runs up and
// down; its first, lowest, highest and last points (in their order) give the
// same covered pixels as all of them, except for the shading of the line's
// edge pixels, at a fraction of the segments.
namespace DensePolyline {

// Whether points dx pixels apart are dense enough to gain from thinning:
// more than four to a column, as at most four of each column are kept.
// Below that the search costs more than the segments it saves.
inline bool worthThinning(float dx)
{
    return dx > 0 && dx < 0.25f;
}

// Appends to out the points of [points, points + count) that are the first,
// lowest, highest or last of their pixel column, in their order. The x of
// the points must never decrease and every value must be finite.
void thin(const QPointF *points, int count, QVector<QPointF> &out);

// Appends to out the points of [points, points + count) without those that
// lie within tolerance pixels of the straight segment that replaces them.
// A line of a given width moves by at most tolerance along the points left
// out: with a tolerance under a pixel no pixel it covered fully is left
// untouched, only its edge pixels shade differently. Turning points further
// than tolerance from the straight course, the peaks and troughs of the
// line, are always kept.
void straighten(const QPointF *points, int count, qreal tolerance, QVector<QPointF> &out);

// What a thick line through points closer than a pixel apart covers in one
// pixel column, from the segments themselves rather than by stroking each.
struct BandColumn
{
    // Rows (in float pixels) of the column's middle that lie within the
    // line's half width of the line: what the stroke surely covers, at least
    // half of each pixel whose row lies wholly between them.
    qreal coreTop;
    qreal coreBottom;
    // Rows that a stroke of the segments with square caps can touch anywhere
    // in the column; beyond them it leaves every pixel untouched.
    qreal reachTop;
    qreal reachBottom;
};

// The columns from first on that the thick line through [points, points +
// count) reaches, for each the rows above: columns[c - first] for column c.
// The x of the points must never decrease and every value must be finite.
// Returns first.
int band(const QPointF *points, int count, qreal halfWidth, std::vector<BandColumn> &columns);

} // namespace DensePolyline
