#pragma once

// Shared geometry of the bar renderers: which bars a model x range shows and
// how wide a body is. Internal to the charts library.

#include <algorithm>

namespace BarGeometry {

// Bars [first, end) of count are visible in the model x range [xMin, xMax].
struct Range
{
    int first = 0;
    int end = 0;
    bool isEmpty() const { return first >= end; }
};

// trunc toward zero, kept inside int (a NaN reads as 0) so that a wild
// range can never make the conversion undefined.
inline int truncIndex(float v)
{
    constexpr float limit = 2.0e9f;
    if (v != v)
        return 0;
    return int(std::max(-limit, std::min(v, limit)));
}

inline Range visibleBars(float xMin, float xMax, int count)
{
    Range range;
    range.first = std::max(0, truncIndex(xMin));
    range.end = std::min(truncIndex(xMax + 1.0f), count);
    return range;
}

// How far beyond its pane a bar's pixels are kept. A price far outside the
// value range, or a bar at a zoom far beyond the limit, may lie billions of
// pixels away, beyond what an int holds. Held this close, a bar still runs
// off the pane, the part on the pane is the same, and the pixels'
// differences stay exact in single precision.
constexpr float kBeyondPane = 1024;

// Body width in pixels: a share of the bar spacing, or 6 pixels when fixed;
// never below 1 (NaN included). Without the zoom limit it may be billions.
inline float bodyWidth(bool fixed, float bodyShare, float gapShare, float scaleX)
{
    if (fixed)
        return 6.0f;
    const float w = bodyShare / (gapShare + bodyShare) * scaleX;
    return w > 1.0f ? w : 1.0f;
}

// The pixel columns of a body (or a volume bar) w pixels wide around cx:
// from trunc(cx - w/2), trunc(w) wide. One that reaches beyond [lo, hi]
// (its pane and kBeyondPane on either side) is cut there first, so that its
// edges and width convert to int whatever the zoom, and its part on the pane
// stays the same.
struct Span
{
    int left = 0;
    int width = 0;
};

inline Span bodySpan(float cx, float w, float lo, float hi)
{
    const float left = cx - w * 0.5f;
    const float right = left + w;
    if (left >= lo && right <= hi)
        return {int(left), int(w)};
    const float cutLeft = std::max(lo, std::min(left, hi));
    const float cutRight = std::max(lo, std::min(right, hi));
    return {int(cutLeft), int(cutRight) - int(cutLeft)};
}

} // namespace BarGeometry
