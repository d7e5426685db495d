#include "chartviewport.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kFloatEpsilon = 1.1920929e-7f;
}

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
    if (std::fabs(r) <= kFloatEpsilon)
        return false;
    float f = factor;
    if (limited) {
        f = std::min(factor, maxBarCount / r);
        f = std::min(f, shownBars / r);
        f = std::max(f, minBarCount / r);
    }
    // Never wider than kMaxWindow, nor around a centre that far off: the
    // window stays finite however often the trader zooms out.
    f = std::min(f, kMaxWindow / std::fabs(r));
    const float lo = (a - center) * f + center;
    const float hi = (b - center) * f + center;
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
