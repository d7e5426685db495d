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
    // has no pixel to snap to and is left out.
    bool place(int i, size_t k, const TransformInfo &transform, BarPixels &bar) const
    {
        bar.cx = (float(i) + 0.5f) * transform.scaleX + transform.offsetX;
        bar.lowY = low[k] * transform.scaleY + transform.offsetY;
        bar.highY = high[k] * transform.scaleY + transform.offsetY;
        bar.openY = open[k] * transform.scaleY + transform.offsetY;
        bar.closeY = close[k] * transform.scaleY + transform.offsetY;
        return std::isfinite(bar.lowY) && std::isfinite(bar.highY) && std::isfinite(bar.openY)
               && std::isfinite(bar.closeY);
    }

    const std::vector<float> &open;
    const std::vector<float> &close;
    const std::vector<float> &low;
    const std::vector<float> &high;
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
    const int wi = int(w);

    const PriceStreams streams(*chart);
    if (!drawCandleBorder && wi == 1 && transform.scaleX < 1.0f
        && paintDenseCandles(painter, transform, bars.first, bars.end, half))
        return;
    for (int i = bars.first; i < bars.end; ++i) {
        const size_t k = size_t(offset + i);
        BarPixels bar;
        if (!streams.place(i, k, transform, bar))
            continue;
        const auto [cx, lowY, highY, openY, closeY] = bar;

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

namespace {
// One pixel column's share of a bar: rows first..last, both included.
struct Span
{
    int first;
    int last;
    quint8 colour; // kWick, kUp or kDown
};
constexpr quint8 kNone = 0;
constexpr quint8 kWick = 1;
constexpr quint8 kUp = 2;
constexpr quint8 kDown = 3;

// The rows of the painter's device that can show anything, in the painter's
// coordinates: what lies outside is clipped away whatever is drawn there.
bool visibleRows(QPainter *painter, int &top, int &bottom)
{
    const QPaintDevice *device = painter->device();
    if (!device || painter->transform().type() > QTransform::TxTranslate)
        return false;
    QRect area = painter->transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    if (painter->hasClipping())
        area = area.intersected(painter->clipBoundingRect().toAlignedRect());
    top = area.top();
    bottom = area.bottom();
    return true;
}
} // namespace

// Bars denser than pixels: several candles share each pixel column. Drawing
// them one by one costs two fills per bar, most of them painting over each
// other. Instead each column's spans are laid one over the other in the
// bar-by-bar order (later bars over earlier, the body over its wick), and
// what shows in the end is drawn as one batch of rectangles per colour: the
// same pixels, a fraction of the fills.
bool PriceRenderer::paintDenseCandles(QPainter *painter, const TransformInfo &transform, int first, int end,
                                      float half)
{
    int top = 0;
    int bottom = -1;
    if (!visibleRows(painter, top, bottom))
        return false; // scaled or turned: painted bar by bar
    if (bottom < top)
        return true;
    const PriceStreams streams(*chart);

    QVector<QRect> rects[4];
    // The columns still open: a bar paints its wick at int(cx) and its body
    // at int(cx - half), and both only grow from bar to bar.
    int column = std::numeric_limits<int>::min();
    std::vector<Span> spans[2]; // column, column + 1
    std::vector<quint8> rows;
    const auto resolve = [&](int x, std::vector<Span> &list) {
        if (list.empty())
            return;
        int lo = std::numeric_limits<int>::max();
        int hi = std::numeric_limits<int>::min();
        for (const Span &span : list) {
            lo = std::min(lo, span.first);
            hi = std::max(hi, span.last);
        }
        rows.assign(size_t(hi - lo + 1), kNone);
        for (const Span &span : list)
            std::fill(rows.begin() + (span.first - lo), rows.begin() + (span.last - lo + 1), span.colour);
        int runStart = 0;
        for (int r = 1; r <= hi - lo + 1; ++r) {
            if (r <= hi - lo && rows[size_t(r)] == rows[size_t(runStart)])
                continue;
            if (rows[size_t(runStart)] != kNone)
                rects[rows[size_t(runStart)]].append(QRect(x, lo + runStart, 1, r - runStart));
            runStart = r;
        }
        list.clear();
    };
    // x is the current column or the one after it.
    const auto add = [&](int x, int from, int to, quint8 colour) {
        from = std::max(from, top);
        to = std::min(to, bottom);
        if (from <= to)
            spans[x - column].push_back(Span{from, to, colour});
    };
    for (int i = first; i < end; ++i) {
        const size_t k = size_t(offset + i);
        BarPixels bar;
        if (!streams.place(i, k, transform, bar))
            continue;
        const auto [cx, lowY, highY, openY, closeY] = bar;
        const int x = int(cx);
        const int bodyX = int(cx - half);
        // A column left of this bar's body is finished: no later bar reaches it.
        if (column == std::numeric_limits<int>::min()) {
            column = bodyX;
        } else if (bodyX == column + 1) {
            resolve(column, spans[0]);
            std::swap(spans[0], spans[1]);
            column = bodyX;
        } else if (bodyX > column) {
            resolve(column, spans[0]);
            resolve(column + 1, spans[1]);
            column = bodyX;
        }
        add(x, std::min(int(lowY), int(highY)), std::max(int(lowY), int(highY)), kWick);
        int h = int(closeY - openY);
        if (std::abs(h) < 2)
            h = 1;
        const int bodyTop = std::min(int(openY), int(openY) + h);
        add(bodyX, bodyTop, bodyTop + std::abs(h) - 1, streams.open[k] > streams.close[k] ? kDown : kUp);
    }
    if (column != std::numeric_limits<int>::min()) {
        resolve(column, spans[0]);
        resolve(column + 1, spans[1]);
    }

    painter->save();
    painter->setPen(Qt::NoPen);
    const QColor colours[4] = {QColor(), BarColors::wick(), BarColors::up(), BarColors::down()};
    for (quint8 c = kWick; c <= kDown; ++c) {
        if (rects[c].isEmpty())
            continue;
        painter->setBrush(colours[c]);
        painter->drawRects(rects[c]);
    }
    painter->restore();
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

    const PriceStreams streams(*chart);
    QVector<QLineF> upLines;
    QVector<QLineF> downLines;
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
