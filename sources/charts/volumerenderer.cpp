#include "volumerenderer.h"

#include "barcolors.h"
#include "barrange_p.h"
#include "barstreamsource.h"
#include "densecolumns_p.h"
#include "transforminfo.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

VolumeRenderer::VolumeRenderer(BarStreamSource *source)
    : chart(source)
{
}

VolumeRenderer::~VolumeRenderer() = default;

void VolumeRenderer::setData(int newOffset, const std::vector<float> &, const std::vector<float> &,
                             const std::vector<float> &)
{
    offset = newOffset;
}

void VolumeRenderer::setFixedCandleWidth(bool fixed)
{
    fixedCandleWidth = fixed;
}

void VolumeRenderer::setDrawCandleBorder(bool draw)
{
    drawCandleBorder = draw;
}

void VolumeRenderer::setCandleBorderColor(const QColor &color)
{
    candleBorderColor = color;
}

int VolumeRenderer::barCount() const
{
    // Directions come from the open and close streams at the same indices;
    // never read past the shortest of the three.
    const size_t size = std::min({chart->volumeStream().size(), chart->openStream().size(),
                                  chart->closeStream().size()});
    return int(std::min<size_t>(size, size_t(std::numeric_limits<int>::max()))) - offset;
}

void VolumeRenderer::paint(QPainter *painter, const TransformInfo &transform)
{
    if (!chart || chart->volumeStream().empty())
        return;
    float xMin = 0.0f;
    float xMax = 0.0f;
    transform.getModelXBounds(xMin, xMax);
    const BarGeometry::Range bars = BarGeometry::visibleBars(xMin, xMax, barCount());
    if (bars.isEmpty())
        return;

    // Without a border the outline is invisible: no pen at all saves a stroke
    // per bar. Bars are snapped to whole pixels, so smoothing adds nothing.
    painter->setPen(drawCandleBorder ? QPen(QBrush(candleBorderColor), 1.0) : QPen(Qt::NoPen));
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QBrush upBrush(BarColors::up());
    const QBrush downBrush(BarColors::down());
    const float w = BarGeometry::bodyWidth(fixedCandleWidth, candleBodyShare, candleGapShare, transform.scaleX);
    const float half = w * 0.5f;
    const QRectF pane = transform.getBoundingRect();
    const float lo = float(pane.left()) - BarGeometry::kBeyondPane;
    const float hi = float(pane.right()) + BarGeometry::kBeyondPane;
    const float top = float(pane.top()) - BarGeometry::kBeyondPane;
    const float bottom = float(pane.bottom()) + BarGeometry::kBeyondPane;
    const float zeroY = std::clamp(transform.offsetY, top, bottom);

    // One pixel wide (trunc(w) is 1).
    if (!drawCandleBorder && w < 2.0f && transform.scaleX < 1.0f
        && paintDense(painter, transform, bars.first, bars.end, half))
        return;
    const std::vector<float> &open = chart->openStream();
    const std::vector<float> &close = chart->closeStream();
    const std::vector<float> &volume = chart->volumeStream();
    for (int i = bars.first; i < bars.end; ++i) {
        const size_t k = size_t(offset + i);
        const float cx = (float(i) + 0.5f) * transform.scaleX + transform.offsetX;
        const float volY = volume[k] * transform.scaleY + transform.offsetY;
        if (!std::isfinite(volY) || !std::isfinite(cx))
            continue;
        // Pixels far off the pane are held kBeyondPane off it, so that every
        // one converts to an int; the part on the pane is the same.
        const float y = std::clamp(volY, top, bottom);
        const BarGeometry::Span span = BarGeometry::bodySpan(cx, w, lo, hi);
        // Coloured by the bar's own price direction, not by the previous volume.
        const QBrush &brush = open[k] > close[k] ? downBrush : upBrush;
        const QRect bar(span.left, int(y), span.width, int(zeroY - y));
        if (drawCandleBorder) {
            painter->setBrush(brush);
            painter->drawRect(bar);
        } else {
            // The same pixels as a pen-less rectangle, without a state change per bar.
            painter->fillRect(bar, brush);
        }
    }
}

// Bars denser than pixels: each column is resolved as the bar-by-bar painting
// leaves it (later bars over earlier) and filled in one batch per colour.
bool VolumeRenderer::paintDense(QPainter *painter, const TransformInfo &transform, int first, int end, float half)
{
    enum : quint8 { Up = 1, Down };
    DenseColumns columns({QColor(), BarColors::up(), BarColors::down()});
    if (!columns.begin(painter))
        return false; // scaled or turned: painted bar by bar
    if (columns.isEmpty())
        return true;
    const QRectF pane = transform.getBoundingRect();
    const float top = float(pane.top()) - BarGeometry::kBeyondPane;
    const float bottom = float(pane.bottom()) + BarGeometry::kBeyondPane;
    const float zeroY = std::clamp(transform.offsetY, top, bottom);
    const std::vector<float> &open = chart->openStream();
    const std::vector<float> &close = chart->closeStream();
    const std::vector<float> &volume = chart->volumeStream();
    for (int i = first; i < end; ++i) {
        const size_t k = size_t(offset + i);
        const float cx = (float(i) + 0.5f) * transform.scaleX + transform.offsetX;
        const float rawY = volume[k] * transform.scaleY + transform.offsetY;
        if (!std::isfinite(rawY))
            continue;
        const float volY = std::clamp(rawY, top, bottom);
        const int h = int(zeroY - volY);
        // A bar below zero (a negative volume) is left to the bar-by-bar
        // painting; nothing has been drawn yet.
        if (h < 0)
            return false;
        const int x = int(cx - half);
        columns.startBar(x);
        columns.add(x, int(volY), int(volY) + h - 1, open[k] > close[k] ? Down : Up);
    }
    // Every bar stands on the zero line.
    columns.paint(painter, true);
    return true;
}

void VolumeRenderer::getYBounds(float xMin, float xMax, float &yMin, float &yMax)
{
    yMin = 0.0f;
    yMax = 0.0f;
    if (!chart)
        return;
    const BarGeometry::Range bars = BarGeometry::visibleBars(xMin, xMax, barCount());
    const std::vector<float> &volume = chart->volumeStream();
    for (int i = bars.first; i < bars.end; ++i) {
        const float v = volume[size_t(offset + i)];
        if (v > yMax)
            yMax = v;
    }
}
