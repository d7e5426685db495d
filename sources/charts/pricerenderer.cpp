#include "pricerenderer.h"

#include "barcolors.h"
#include "barrange_p.h"
#include "barstreamsource.h"
#include "transforminfo.h"

#include <QDebug>
#include <QLineF>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr int kCandles = 0;
constexpr int kCloseLine = 1;
constexpr int kOhlcBars = 2;

// A bar with a non-finite value has no pixel to snap to: it is left out.
bool finite(float a, float b, float c, float d)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}
} // namespace

PriceRenderer::PriceRenderer(BarStreamSource *source)
    : chart(source)
{
}

PriceRenderer::~PriceRenderer() = default;

void PriceRenderer::setPaintMethod(int method)
{
    if (method < kCandles || method > kOhlcBars) {
        qWarning().noquote() << QStringLiteral("PriceRenderer: unknown paint method %1 ignored, keeping %2")
                                    .arg(method)
                                    .arg(paintMethod);
        return;
    }
    paintMethod = method;
}

void PriceRenderer::setData(int newOffset, const std::vector<float> &, const std::vector<float> &,
                            const std::vector<float> &, const std::vector<float> &)
{
    offset = newOffset;
}

void PriceRenderer::setFixedCandleWidth(bool fixed)
{
    fixedCandleWidth = fixed;
}

void PriceRenderer::setDrawCandleBorder(bool draw)
{
    drawCandleBorder = draw;
}

void PriceRenderer::setCandleBorderColor(const QColor &color)
{
    candleBorderColor = color;
}

int PriceRenderer::barCount() const
{
    // The chart keeps its streams the same length; reading no further than
    // the shortest keeps a stream that lags behind from being read past its end.
    const size_t size = std::min({chart->closeStream().size(), chart->openStream().size(),
                                  chart->minStream().size(), chart->maxStream().size()});
    return int(std::min<size_t>(size, size_t(std::numeric_limits<int>::max()))) - offset;
}

void PriceRenderer::paint(QPainter *painter, const TransformInfo &transform)
{
    switch (paintMethod) {
    case kCandles:
        paintCandle(painter, transform);
        break;
    case kCloseLine:
        paintLine(painter, transform);
        break;
    case kOhlcBars:
        paintBar(painter, transform);
        break;
    }
}

void PriceRenderer::paintCandle(QPainter *painter, const TransformInfo &transform)
{
    if (!chart || chart->closeStream().empty())
        return;
    float xMin = 0.0f;
    float xMax = 0.0f;
    transform.getModelXBounds(xMin, xMax);
    const BarGeometry::Range bars = BarGeometry::visibleBars(xMin, xMax, barCount());
    if (bars.isEmpty())
        return;

    const QColor wickColor = BarColors::wick();
    // Without a border the outline is invisible: no pen at all saves a stroke per body.
    const QPen bodyPen = drawCandleBorder ? QPen(QBrush(candleBorderColor), 1.0) : QPen(Qt::NoPen);
    // Candles are snapped to whole pixels; smoothing would spread each 1-pixel
    // wick over two columns and route every body through the path filler.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QBrush upBrush(BarColors::up());
    const QBrush downBrush(BarColors::down());
    const float w = BarGeometry::bodyWidth(fixedCandleWidth, candleBodyShare, candleGapShare, transform.scaleX);
    const float half = w * 0.5f;
    const int wi = int(w);

    const std::vector<float> &open = chart->openStream();
    const std::vector<float> &close = chart->closeStream();
    const std::vector<float> &low = chart->minStream();
    const std::vector<float> &high = chart->maxStream();
    for (int i = bars.first; i < bars.end; ++i) {
        const size_t k = size_t(offset + i);
        const float cx = (float(i) + 0.5f) * transform.scaleX + transform.offsetX;
        const float lowY = low[k] * transform.scaleY + transform.offsetY;
        const float highY = high[k] * transform.scaleY + transform.offsetY;
        const float openY = open[k] * transform.scaleY + transform.offsetY;
        const float closeY = close[k] * transform.scaleY + transform.offsetY;
        if (!finite(lowY, highY, openY, closeY))
            continue;

        // The pixels a 1-pixel line from low to high covers, both ends
        // included, filled rather than stroked: the same image, far cheaper.
        const int x = int(cx);
        painter->fillRect(QRect(QPoint(x, std::min(int(lowY), int(highY))), QPoint(x, std::max(int(lowY), int(highY)))),
                          wickColor);

        int h = int(closeY - openY);
        if (std::abs(h) < 2)
            h = 1;
        // The body runs from the open's pixel row h rows on: downwards for a
        // falling bar, upwards (negative h) for a rising one.
        const int top = int(openY);
        const QRect body(int(cx - half), std::min(top, top + h), wi, std::abs(h));
        const QBrush &brush = open[k] > close[k] ? downBrush : upBrush;
        if (drawCandleBorder) {
            painter->setPen(bodyPen);
            painter->setBrush(brush);
            painter->drawRect(body);
        } else {
            // The same pixels as a pen-less rectangle, without a state change per bar.
            painter->fillRect(body, brush);
        }
    }
}

void PriceRenderer::paintLine(QPainter *painter, const TransformInfo &transform)
{
    if (!chart || chart->closeStream().empty())
        return;
    float xMin = 0.0f;
    float xMax = 0.0f;
    transform.getModelXBounds(xMin, xMax);
    const BarGeometry::Range bars = BarGeometry::visibleBars(xMin, xMax, barCount());
    if (bars.first + 1 >= bars.end)
        return;

    painter->setPen(QPen(QBrush(lineColor), 2.0));
    const std::vector<float> &close = chart->closeStream();
    QVector<QLineF> segments;
    segments.reserve(bars.end - bars.first - 1);
    QPointF previous((float(bars.first) + 0.5f) * transform.scaleX + transform.offsetX,
                     close[size_t(offset + bars.first)] * transform.scaleY + transform.offsetY);
    for (int k = bars.first + 1; k < bars.end; ++k) {
        const QPointF point((float(k) + 0.5f) * transform.scaleX + transform.offsetX,
                            close[size_t(offset + k)] * transform.scaleY + transform.offsetY);
        if (std::isfinite(previous.y()) && std::isfinite(point.y()))
            segments.append(QLineF(previous, point));
        previous = point;
    }
    painter->drawLines(segments);
}

void PriceRenderer::paintBar(QPainter *painter, const TransformInfo &transform)
{
    if (!chart || chart->closeStream().empty())
        return;
    float xMin = 0.0f;
    float xMax = 0.0f;
    transform.getModelXBounds(xMin, xMax);
    const BarGeometry::Range bars = BarGeometry::visibleBars(xMin, xMax, barCount());
    const float tick = barTickShare * transform.scaleX;

    const std::vector<float> &open = chart->openStream();
    const std::vector<float> &close = chart->closeStream();
    const std::vector<float> &low = chart->minStream();
    const std::vector<float> &high = chart->maxStream();
    QVector<QLineF> upLines;
    QVector<QLineF> downLines;
    // The first visible bar is left out in this mode.
    for (int i = bars.first + 1; i < bars.end; ++i) {
        const size_t k = size_t(offset + i);
        const float cx = (float(i) + 0.5f) * transform.scaleX + transform.offsetX;
        const float lowY = low[k] * transform.scaleY + transform.offsetY;
        const float highY = high[k] * transform.scaleY + transform.offsetY;
        const float openY = open[k] * transform.scaleY + transform.offsetY;
        const float closeY = close[k] * transform.scaleY + transform.offsetY;
        if (!finite(lowY, highY, openY, closeY))
            continue;
        QVector<QLineF> &lines = open[k] > close[k] ? downLines : upLines;
        lines.append(QLineF(cx - tick, openY, cx, openY));
        lines.append(QLineF(cx, lowY, cx, highY));
        lines.append(QLineF(cx + tick, closeY, cx, closeY));
    }
    painter->setPen(QPen(QBrush(BarColors::down()), 1.0));
    painter->drawLines(downLines);
    painter->setPen(QPen(QBrush(BarColors::up()), 1.0));
    painter->drawLines(upLines);
}

void PriceRenderer::getYBounds(float xMin, float xMax, float &yMin, float &yMax)
{
    yMin = std::numeric_limits<float>::max();
    yMax = -std::numeric_limits<float>::max();
    if (chart) {
        const BarGeometry::Range bars = BarGeometry::visibleBars(xMin, xMax, barCount());
        const std::vector<float> &low = chart->minStream();
        const std::vector<float> &high = chart->maxStream();
        for (int i = bars.first; i < bars.end; ++i) {
            const size_t k = size_t(offset + i);
            // Comparisons with NaN are false: a NaN is passed over.
            if (high[k] > yMax)
                yMax = high[k];
            if (low[k] < yMin)
                yMin = low[k];
        }
    }
    if (yMin > yMax) {
        yMin = 0.0f;
        yMax = 0.0f;
    }
}
