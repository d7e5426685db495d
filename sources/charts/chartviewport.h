#pragma once

// The visible bar range of a chart view in model x (bar indices): its pan
// limits, the zoom step, the default window after a rebuild and the gap kept
// right of the newest bar. Plain arithmetic on the range; the chart view
// passes the result on to its panes and announces autoPan changes. GUI
// thread only.
class ChartViewport
{
public:
    float xMin = 0;
    float xMax = 0;
    // Fewest and most bars the range may hold, from the layout's width.
    float minBarCount = 0;
    float maxBarCount = 0;
    // The view follows the newest bar.
    bool autoPan = true;
    // The view was just reset: zooming out is refused while the zoom is limited.
    bool zoomReset = true;

    // The window [a, b] keeps its width and reaches at most half of it
    // beyond bar 0 on the left and beyond the last of barCount bars on the
    // right; when both limits bind, the right one wins.
    void setWindow(float a, float b, float barCount);

    // The default window for n shown bars: the last bars up to the width
    // limits, or a window around 0 when there are none.
    void resetFor(float n);
    // The first window a laid-out chart shows, around its newest bar.
    void initialFor(float barCount);

    // The widest window, in bars, also without the zoom limit: far more than
    // any history holds, and far from where float arithmetic on the window
    // would overflow and leave it NaN.
    static const float kMaxWindow;

    // Scales the window [a, b] by factor about center. With the limit the new
    // width stays within [minBarCount, min(maxBarCount, shownBars)], the lower
    // bound winning; without it, within kMaxWindow. In both it is never
    // narrower than sixteen steps of float at the window's place (and never
    // below 2^-23 bars), so that a zoom out can always widen it again. False,
    // with nothing changed, for a degenerate window, a zoom in of a window
    // at that bound, or one whose edges would lie more than kMaxWindow from
    // bar 0.
    bool zoom(float a, float b, float center, float factor, bool limited, float shownBars);

    // The shift that puts the newest of n bars gapPixels pixels left of the
    // right edge, at scaleX pixels per bar.
    float autoPanShift(float scaleX, float gapPixels, float n) const;
};
