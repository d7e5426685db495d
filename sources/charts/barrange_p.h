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

// Body width in pixels: a share of the bar spacing, or 6 pixels when fixed;
// never below 1 (NaN included).
inline float bodyWidth(bool fixed, float bodyShare, float gapShare, float scaleX)
{
    if (fixed)
        return 6.0f;
    const float w = bodyShare / (gapShare + bodyShare) * scaleX;
    return w > 1.0f ? w : 1.0f;
}

} // namespace BarGeometry
