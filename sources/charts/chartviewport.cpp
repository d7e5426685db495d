#include "chartviewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr float kFloatEpsilon = 1.1920929e-7f;
// A zoom step changes a window by a tenth; at fewer than this many steps of
// float at the window's place that tenth rounds away, and zooming out could
// not widen it again.
constexpr float kNarrowestSteps = 16;

// The narrowest window a zoom in may leave around [a, b] and its centre.
float narrowestWindow(float a, float b, float center)
{
    const float place = std::max({std::fabs(a), std::fabs(b), std::fabs(center)});
    const float step = std::nextafter(place, std::numeric_limits<float>::infinity()) - place;
    return std::max(kNarrowestSteps * step, kFloatEpsilon);
}
} // namespace

const float ChartViewport::kMaxWindow = 1.0e12f;

void ChartViewport::setWindow(float a, float b, float barCount)
{
    const float w = b - a;
    const float lo = -w / 2;
    const float hi = barCount + w / 2;
    if (a < lo) {
        a = lo;
        b = lo + w;
    }
    if (hi < b) {
        xMin = hi - w;
        xMax = hi;
    } else {
        xMin = std::max(a, lo);
        xMax = b;
    }
}

void ChartViewport::resetFor(float n)
{
    if (n <= 0) {
        const float h = std::max(std::min(0.0f, maxBarCount / 2), minBarCount / 2);
        xMin = -h;
        xMax = h;
        return;
    }
    const float w = std::max(minBarCount, std::min(n, maxBarCount));
    xMin = n - w;
    xMax = n;
}

void ChartViewport::initialFor(float barCount)
{
    const float e = std::max(std::min(maxBarCount / 2, barCount), minBarCount / 2);
    xMin = barCount - e;
    xMax = barCount + e;
}

bool ChartViewport::zoom(float a, float b, float center, float factor, bool limited, float shownBars)
{
    const float r = b - a;
    const float width = std::fabs(r);
    if (width == 0 || !std::isfinite(width) || !std::isfinite(center))
        return false;
    float f = factor;
    if (limited) {
        f = std::min(factor, maxBarCount / r);
        f = std::min(f, shownBars / r);
        f = std::max(f, minBarCount / r);
    }
    // Never wider than kMaxWindow, nor around a centre that far off: the
    // window stays finite however often the trader zooms out.
    f = std::min(f, kMaxWindow / width);
    // Never narrower than a zoom out can widen again, at the window's place:
    // every step in can be undone by zooming out. A window already that
    // narrow zooms in no further; one narrower still (set otherwise) widens
    // to it at once.
    const float narrowest = narrowestWindow(a, b, center);
    if (f < 1 && width <= narrowest)
        return false;
    f = std::max(f, narrowest / width);
    const float lo = float((double(a) - center) * f + center);
    const float hi = float((double(b) - center) * f + center);
    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(lo) > kMaxWindow || std::fabs(hi) > kMaxWindow)
        return false;
    xMin = lo;
    xMax = hi;
    return true;
}

float ChartViewport::autoPanShift(float scaleX, float gapPixels, float n) const
{
    const float gap = scaleX > 0 ? std::ceil(gapPixels / scaleX) : 0.0f;
    return gap + (n - xMax);
}
