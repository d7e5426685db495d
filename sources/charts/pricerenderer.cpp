#include "pricerenderer.h"

#include "barcolors.h"
#include "barrange_p.h"
#include "barstreamsource.h"
#include "densecolumns_p.h"
#include "densepolyline_p.h"
#include "hairlineraster_p.h"
#include "rasterfill_p.h"
#include "transforminfo.h"

#include <QDebug>
#include <QLineF>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {
constexpr int kCandles = 0;
constexpr int kCloseLine = 1;
constexpr int kOhlcBars = 2;

// How far a dense close line may pass from a close it leaves out, in pixels.
constexpr qreal kStraightening = 0.25;

using BarGeometry::kBeyondPane;

// One bar on the device: its centre and its four prices.
struct BarPixels
{
    float cx;
    float lowY;
    float highY;
    float openY;
    float closeY;
};

// The bars' four price streams, placed on the device the same way by every
// paint method (the dense candle path must match the bar-by-bar one).
struct PriceStreams
{
    explicit PriceStreams(const BarStreamSource &source)
        : open(source.openStream()), close(source.closeStream()), low(source.minStream()), high(source.maxStream())
    {
    }

    // Bar i, at stream index k; false when a value is not finite: such a bar
    // has no pixel to snap to and is left out. Pixels far off the pane are
    // held kBeyondPane off it, so that every one converts to an int.
    bool place(int i, size_t k, const TransformInfo &transform, BarPixels &bar) const
    {
        bar.cx = (float(i) + 0.5f) * transform.scaleX + transform.offsetX;
        bar.lowY = low[k] * transform.scaleY + transform.offsetY;
        bar.highY = high[k] * transform.scaleY + transform.offsetY;
        bar.openY = open[k] * transform.scaleY + transform.offsetY;
        bar.closeY = close[k] * transform.scaleY + transform.offsetY;
        if (!std::isfinite(bar.cx) || !std::isfinite(bar.lowY) || !std::isfinite(bar.highY)
            || !std::isfinite(bar.openY) || !std::isfinite(bar.closeY))
            return false;
        const QRectF pane = transform.getBoundingRect();
        bar.cx = std::clamp(bar.cx, float(pane.left()) - kBeyondPane, float(pane.right()) + kBeyondPane);
        for (float *y : {&bar.lowY, &bar.highY, &bar.openY, &bar.closeY})
            *y = std::clamp(*y, float(pane.top()) - kBeyondPane, float(pane.bottom()) + kBeyondPane);
        return true;
    }

    const std::vector<float> &open;
    const std::vector<float> &close;
    const std::vector<float> &low;
    const std::vector<float> &high;
};

// A 2-pixel line denser than pixels, filled per pixel column: rows the line
// surely covers are filled whole, the rows at its edges shaded by how much
// of them it covers, and rows a segment's stroke could only graze get the
// faintest shade. So no pixel a segment-by-segment stroke leaves untouched
// is filled whole, and none it may fill whole (its segments overlapping
// there) is left untouched; only edge shading differs.
class LineBand
{
public:
    LineBand(QPainter *painter, const QTransform &device, const QColor &color, qreal halfWidth)
        : color(color)
        , halfWidth(halfWidth)
    {
        // A close far outside the value range would make a column millions
        // of rows tall: rows beyond what the painter shows are left out.
        QRectF area = device.inverted().mapRect(QRectF(0, 0, painter->device()->width(), painter->device()->height()));
        if (painter->hasClipping())
            area = area.intersected(painter->clipBoundingRect());
        top = std::floor(area.top()) - 1;
        bottom = std::ceil(area.bottom()) + 1;
        left = std::floor(area.left()) - 1;
        right = std::ceil(area.right()) + 1;
    }

    void add(const QPointF *points, int count)
    {
        const int first = DensePolyline::band(points, count, halfWidth, columns);
        for (size_t i = 0; i < columns.size(); ++i) {
            const int x = first + int(i);
            if (x < left || x > right)
                continue;
            const DensePolyline::BandColumn &column = columns[i];
            int shownTop = std::numeric_limits<int>::max();
            int shownBottom = std::numeric_limits<int>::min();
            if (column.coreTop <= column.coreBottom) {
                const qreal y1 = std::clamp(column.coreTop, top, bottom);
                const qreal y2 = std::clamp(column.coreBottom, top, bottom);
                const int full1 = int(std::ceil(y1));
                const int full2 = int(std::floor(y2)); // rows full1 ... full2 - 1 are covered whole
                const int row1 = int(std::floor(y1));
                const int row2 = int(std::floor(y2));
                if (row1 == row2) {
                    shade(x, row1, y2 - y1);
                } else {
                    if (full2 > full1)
                        solid.append(QRect(x, full1, 1, full2 - full1));
                    if (row1 < full1)
                        shade(x, row1, qreal(full1) - y1);
                    if (row2 >= full2 && y2 > qreal(row2))
                        shade(x, row2, y2 - qreal(row2));
                }
                shownTop = row1;
                shownBottom = y2 > qreal(row2) ? row2 : row2 - 1;
            }
            if (column.reachTop <= column.reachBottom) {
                const int reach1 = int(std::floor(std::clamp(column.reachTop, top, bottom)));
                const int reach2 = int(std::ceil(std::clamp(column.reachBottom, top, bottom))) - 1;
                if (shownTop > shownBottom) {
                    faint(x, reach1, reach2);
                } else {
                    faint(x, reach1, shownTop - 1);
                    faint(x, shownBottom + 1, reach2);
                }
            }
        }
    }

    void paint(QPainter *painter)
    {
        const RasterFill direct(painter);
        if (direct.canBlend() && RasterFill::canWrite(color)) {
            // What lies on the edge of a clip on parts of pixels goes through the painter.
            QVector<QRect> rest;
            const QRgb argb = color.rgba();
            for (const QRect &rect : qAsConst(solid))
                direct.fill(rect, argb, rest);
            solid.swap(rest);
            for (int level = 1; level < kLevels; ++level) {
                const QRgb shaded = qPremultiply(shadeOf(color, level).rgba());
                rest.clear();
                for (const QRect &rect : qAsConst(shades[level]))
                    direct.blend(rect, shaded, rest);
                shades[level].swap(rest);
            }
        }
        // Whole pixels, shaded already: smoothing would only send every
        // rectangle through the path filler.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        painter->drawRects(solid);
        for (int level = 1; level < kLevels; ++level) {
            if (shades[level].isEmpty())
                continue;
            painter->setBrush(shadeOf(color, level));
            painter->drawRects(shades[level]);
        }
    }

private:
    // Edge shades: from a sixteenth (touched) to fifteen sixteenths (never whole).
    static constexpr int kLevels = 16;
    // The colour at a level's coverage: one rounding for the pixels written
    // straight and for those painted.
    static QColor shadeOf(const QColor &color, int level)
    {
        QColor shaded = color;
        shaded.setAlphaF(color.alphaF() * level / kLevels);
        return shaded;
    }

    void shade(int x, int row, qreal coverage)
    {
        const int level = std::clamp(int(std::lround(coverage * kLevels)), 1, kLevels - 1);
        shades[level].append(QRect(x, row, 1, 1));
    }
    void faint(int x, int row1, int row2)
    {
        if (row1 <= row2)
            shades[1].append(QRect(x, row1, 1, row2 - row1 + 1));
    }

    QColor color;
    qreal halfWidth;
    qreal top;
    qreal bottom;
    qreal left;
    qreal right;
    std::vector<DensePolyline::BandColumn> columns;
    QVector<QRect> solid;
    QVector<QRect> shades[kLevels];
};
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
    const QRectF pane = transform.getBoundingRect();
    const float lo = float(pane.left()) - kBeyondPane;
    const float hi = float(pane.right()) + kBeyondPane;

    const PriceStreams streams(*chart);
    // One pixel wide (trunc(w) is 1).
    if (!drawCandleBorder && w < 2.0f && transform.scaleX < 1.0f
        && paintDenseCandles(painter, transform, bars.first, bars.end, half))
        return;
    for (int i = bars.first; i < bars.end; ++i) {
        const size_t k = size_t(offset + i);
        BarPixels bar;
        if (!streams.place(i, k, transform, bar))
            continue;
        const auto [cx, lowY, highY, openY, closeY] = bar;
        // The body around the bar's own centre, which place() may have held
        // off the pane: at a zoom far in, a bar centred far off the pane
        // still covers part of it, or none.
        const BarGeometry::Span span =
            BarGeometry::bodySpan((float(i) + 0.5f) * transform.scaleX + transform.offsetX, w, lo, hi);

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
        const QRect body(span.left, std::min(top, top + h), span.width, std::abs(h));
        const QBrush &brush = streams.open[k] > streams.close[k] ? downBrush : upBrush;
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

// Bars denser than pixels: several candles share each pixel column. Each
// column is resolved as the bar-by-bar painting leaves it (later bars over
// earlier, the body over its wick) and filled in one batch per colour.
bool PriceRenderer::paintDenseCandles(QPainter *painter, const TransformInfo &transform, int first, int end,
                                      float half)
{
    enum : quint8 { Wick = 1, Up, Down };
    DenseColumns columns({QColor(), BarColors::wick(), BarColors::up(), BarColors::down()});
    if (!columns.begin(painter))
        return false; // scaled or turned: painted bar by bar
    if (columns.isEmpty())
        return true;
    const PriceStreams streams(*chart);
    for (int i = first; i < end; ++i) {
        const size_t k = size_t(offset + i);
        BarPixels bar;
        if (!streams.place(i, k, transform, bar))
            continue;
        const auto [cx, lowY, highY, openY, closeY] = bar;
        // The body starts at int(cx - half), the wick at int(cx): the same
        // column or the one after it.
        const int bodyX = int(cx - half);
        columns.startBar(bodyX);
        columns.add(int(cx), std::min(int(lowY), int(highY)), std::max(int(lowY), int(highY)), Wick);
        int h = int(closeY - openY);
        if (std::abs(h) < 2)
            h = 1;
        const int bodyTop = std::min(int(openY), int(openY) + h);
        columns.add(bodyX, bodyTop, bodyTop + std::abs(h) - 1, streams.open[k] > streams.close[k] ? Down : Up);
    }
    columns.paint(painter);
    return true;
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

    const QPen pen(QBrush(lineColor), 2.0);
    painter->setPen(pen);
    const std::vector<float> &close = chart->closeStream();
    // Each segment is its own thick stroke with a fixed set-up cost, and
    // where bars are denser than pixels every column is stroked over and
    // over. There the line is filled per pixel column instead; the columns
    // must be the device's, and the line smoothed, as the pane paints it.
    const bool dense = transform.scaleX > 0 && transform.scaleX < 1;
    const QTransform device = painter->combinedTransform();
    const bool columns = dense && painter->testRenderHint(QPainter::Antialiasing)
                         && device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx())
                         && device.dy() == std::floor(device.dy());
    // Otherwise the points that change nothing a column shows are left out
    // first, then those the line passes within a quarter pixel of anyway.
    const bool thin = DensePolyline::worthThinning(transform.scaleX);
    QVector<QPointF> run;
    QVector<QPointF> kept;
    QVector<QPointF> straight;
    QVector<QLineF> segments;
    std::unique_ptr<LineBand> band;
    if (columns)
        band = std::make_unique<LineBand>(painter, device, lineColor, pen.widthF() / 2);
    else
        segments.reserve(bars.end - bars.first - 1);
    const auto flush = [&] {
        const QVector<QPointF> *points = &run;
        if (band) {
            band->add(run.constData(), run.size());
            run.clear();
            return;
        }
        if (dense && run.size() > 2) {
            if (thin) {
                kept.clear();
                DensePolyline::thin(run.constData(), run.size(), kept);
                points = &kept;
            }
            straight.clear();
            DensePolyline::straighten(points->constData(), points->size(), kStraightening, straight);
            points = &straight;
        }
        for (int j = 1; j < points->size(); ++j)
            segments.append(QLineF(points->at(j - 1), points->at(j)));
        run.clear();
    };
    // A close that is not a number breaks the line.
    run.reserve(bars.end - bars.first);
    for (int k = bars.first; k < bars.end; ++k) {
        const QPointF point((float(k) + 0.5f) * transform.scaleX + transform.offsetX,
                            close[size_t(offset + k)] * transform.scaleY + transform.offsetY);
        if (!std::isfinite(point.y())) {
            flush();
            continue;
        }
        run.append(point);
    }
    flush();
    if (band)
        band->paint(painter);
    else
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

    const PriceStreams streams(*chart);
    upLines.clear();
    downLines.clear();
    // The first visible bar is left out in this mode.
    for (int i = bars.first + 1; i < bars.end; ++i) {
        const size_t k = size_t(offset + i);
        BarPixels bar;
        if (!streams.place(i, k, transform, bar))
            continue;
        const auto [cx, lowY, highY, openY, closeY] = bar;
        QVector<QLineF> &lines = streams.open[k] > streams.close[k] ? downLines : upLines;
        lines.append(QLineF(cx - tick, openY, cx, openY));
        lines.append(QLineF(cx, lowY, cx, highY));
        lines.append(QLineF(cx + tick, closeY, cx, closeY));
    }
    // Thousands of short lines: written straight into the image where the
    // painter's own smoothed hairlines are known to the bit.
    const QColor down = BarColors::down();
    const QColor up = BarColors::up();
    const HairlineRaster direct(painter);
    if (direct.isValid() && HairlineRaster::canDraw(downLines, down) && HairlineRaster::canDraw(upLines, up)) {
        direct.draw(downLines, down);
        direct.draw(upLines, up);
        return;
    }
    painter->setPen(QPen(QBrush(down), 1.0));
    painter->drawLines(downLines);
    painter->setPen(QPen(QBrush(up), 1.0));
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
