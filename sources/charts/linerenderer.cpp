/*
 * Draws value streams and labelled lines into a pane, and reports the value range they need.
 * getYBounds() and paint() pick a stream's elements by the same rule, elementRange(), so scaling
 * and drawing agree on what is visible. paint() passes the visible slice of each non-empty stream
 * to the free function for its style, then draws the labelled lines on top. The shared offset
 * shifts the streams but not the lines, whose x is already in bar units.
 */
#include "linerenderer.h"

#include "densepolyline_p.h"
#include "hairlineraster_p.h"
#include "transforminfo.h"
#include "trimarker.h"

#include <formatnumeric.h>
#include <stylemanager.h>

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QRectF>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr float kTagFontPixelSize = 11.0f;
constexpr qreal kTagPaneGap = 1 + 4;   // the tag starts 5 pixels right of the pane
constexpr qreal kTagTextMargin = 14;   // 7 pixels each side of the text
constexpr qreal kTagClipWidening = 100; // the tag sits in the value-axis strip
constexpr qreal kTagPointer = 0.6;     // pointer length as a share of the font height

// Indices [first, end) of a stream's elements that the model x range shows,
// one element beyond each edge included.
struct ElementRange
{
    // Not capped at the stream's length: callers do that for end. An end at or below first means
    // nothing is visible.
    int first = 0;
    int end = 0;
};

// Converting a double outside int's range is undefined, so the value is held within 2.0e9 either
// side of zero first, and NaN gives 0.
int truncToInt(double v)
{
    constexpr double limit = 2.0e9;
    if (v != v)
        return 0;
    return int(std::max(-limit, std::min(v, limit)));
}

// With offset 10 and a view from 12.5 to 20.5, a is 2.5 and b is 10.5, giving first 1 and end 12.
// Elements 2 to 10 lie in view; 1 and 11 are the extra neighbours that let a line run on to the
// pane's edge.
ElementRange elementRange(float xMin, float xMax, int offset)
{
    const float a = xMin - float(offset);
    const float b = xMax - float(offset);
    return {std::max(0, truncToInt(a - 1.0f)), truncToInt(b + 2.0f)};
}

// Adds no half bar: stream callers pass bar centres, labelled lines their own x.
QPointF toPixel(const TransformInfo *t, float x, double value)
{
    return QPointF(x * t->scaleX + t->offsetX, float(value) * t->scaleY + t->offsetY);
}

} // namespace

LineRenderer::LineRenderer(QObject *parent)
    : Renderer(parent)
    , font(QStringLiteral("Helvetica Neue"))
{
    font.setPixelSize(11);
}

LineRenderer::~LineRenderer() = default;

void LineRenderer::reset()
{
    lines.clear();
    for (std::vector<double> &stream : streams)
        stream.clear();
}

void LineRenderer::addStream(GraphStyle style, int newOffset, std::vector<double> values)
{
    addStream(style, 0, newOffset, std::move(values));
}

void LineRenderer::addStream(GraphStyle style, unsigned long index, int newOffset, std::vector<double> values)
{
    Q_ASSERT(index < STREAM_COUNT);
    // Where asserts are compiled out, a bad index is dropped here, before the shared offset
    // changes.
    if (index >= STREAM_COUNT)
        return;
    streams[index] = std::move(values);
    styles[index] = style;
    // The last call wins: adding stream 1 with offset 5 also moves a stream 0 that was added with
    // offset 2.
    offset = newOffset;
}

void LineRenderer::addLine(const QString &label, const QColor &lineColor, float x1, float y1, float x2, float y2,
                           Qt::PenStyle style)
{
    lines.append({label, lineColor, double(x1), double(y1), double(x2), double(y2), style});
}

void LineRenderer::setColor(const QColor &newColor)
{
    color = newColor;
}

void LineRenderer::setDefaultColor(const QColor &newColor)
{
    // Looked up when painting, so it also reaches lines added earlier with an invalid colour.
    defaultColor = newColor;
}

void LineRenderer::setLinesColor(const QColor &newColor)
{
    color = newColor;
    for (LabelledLine &line : lines)
        line.color = newColor;
}

void LineRenderer::setDisplayTag(bool display)
{
    displayTag = display;
}

void LineRenderer::getYBounds(float xMin, float xMax, float &yMin, float &yMax)
{
    // The inverted start survives when nothing finite is in range: the caller then gets yMin above
    // yMax, which changes nothing when merged with other bounds by min and max.
    yMin = std::numeric_limits<float>::max();
    yMax = -std::numeric_limits<float>::max();
    const ElementRange range = elementRange(xMin, xMax, offset);
    for (const std::vector<double> &stream : streams) {
        // The size is capped before the cast, so a huge stream cannot turn into a negative int.
        const int end = std::min(range.end, int(std::min<size_t>(stream.size(), size_t(std::numeric_limits<int>::max()))));
        for (int k = range.first; k < end; ++k) {
            const float v = float(stream[size_t(k)]);
            if (!std::isfinite(v))
                continue;
            yMax = std::max(yMax, v);
            yMin = std::min(yMin, v);
        }
    }
    for (const LabelledLine &line : lines) {
        // The overlap test relies on x1 <= x2. A line that overlaps the view counts with both end
        // values, even if one end lies outside it.
        if (line.x1 > double(xMax) || line.x2 < double(xMin))
            continue;
        for (const double y : {line.y1, line.y2}) {
            const float v = float(y);
            if (!std::isfinite(v))
                continue;
            yMax = std::max(yMax, v);
            yMin = std::min(yMin, v);
        }
    }
}

void LineRenderer::paint(QPainter *painter, const TransformInfo &transform)
{
    float xMin = 0.0f;
    float xMax = 0.0f;
    float yMin = 0.0f;
    float yMax = 0.0f;
    transform.getModelBounds(xMin, xMax, yMin, yMax);
    const ElementRange range = elementRange(xMin, xMax, offset);
    // The body takes 4 of 7 parts of a bar: at 14 pixels per bar, bars are 8 pixels wide.
    const float barWidth = candleBodyShare / (candleGapShare + candleBodyShare) * transform.scaleX;

    for (int s = 0; s < STREAM_COUNT; ++s) {
        const std::vector<double> &stream = streams[size_t(s)];
        // Also guards stream.back() below, which needs at least one element.
        if (stream.empty())
            continue;
        const int end = std::min(range.end, int(std::min<size_t>(stream.size(), size_t(std::numeric_limits<int>::max()))));
        // The half puts each value at its bar's centre: offset 10 and first 1 give 11.5.
        const float firstX = float(offset + range.first) + 0.5f;
        // Zero or negative when the stream lies wholly outside the view. No pointer is formed then
        // and the drawing functions return at once, but the tag is still painted.
        const int count = end - range.first;
        const double *values = count > 0 ? stream.data() + range.first : nullptr;
        switch (styles[size_t(s)]) {
        case Line:
            drawLine(painter, color, &transform, firstX, values, count);
            break;
        case Bars:
            // Outlined in the stream colour, whatever an earlier drawing left.
            painter->setPen(QPen(QBrush(color), 1.0));
            drawBars(painter, color, barWidth, &transform, firstX, values, count);
            break;
        case RectDashedLine:
            painter->setPen(QPen(QBrush(color), 1.0));
            drawRectDashedLine(painter, color, 3.0f, 5.0f, &transform, firstX, values, count);
            break;
        }
        // The tag shows the newest value even when it lies outside the view.
        if (displayTag)
            paintYValueCursor(painter, transform, color, float(stream.back()));
    }

    // paintYValueCursor() restores the painter, so this font outlasts the tags drawn inside the
    // loop.
    painter->setFont(font);
    const QFontMetricsF metrics(painter->font());
    for (const LabelledLine &line : qAsConst(lines)) {
        const QColor lineColor = line.color.isValid() ? line.color : defaultColor;
        painter->setPen(QPen(QBrush(lineColor), 1.0, line.penStyle));
        // A line outside the view collapses onto the pane's edge rather than vanishing.
        const auto clampX = [&](double x) { return float(std::max(double(xMin), std::min(x, double(xMax)))); };
        const auto clampY = [&](double y) { return std::max(double(yMin), std::min(y, double(yMax))); };
        // Needed despite the clamping, which would turn a NaN into xMin or yMin and an infinity
        // into an edge. One bad coordinate drops the line with its label and tag.
        if (!std::isfinite(line.x1) || !std::isfinite(line.y1) || !std::isfinite(line.x2) || !std::isfinite(line.y2))
            continue;
        const QPointF p1 = toPixel(&transform, clampX(line.x1), clampY(line.y1));
        const QPointF p2 = toPixel(&transform, clampX(line.x2), clampY(line.y2));
        painter->drawLine(QLineF(p1, p2));

        const qreal tw = metrics.horizontalAdvance(line.label);
        const qreal th = metrics.height();
        // The box has its bottom right corner at p2, so the label ends where the line ends and
        // stands on it.
        painter->drawText(QRectF(p2.x() - tw, p2.y() - th, tw, th), Qt::AlignCenter, line.label);
        // The tag gets the unclamped y2, so unlike the line it does not stick to the pane's edge.
        if (displayTag)
            paintYValueCursor(painter, transform, lineColor, float(line.y2));
    }
}

void LineRenderer::paintYValueCursor(QPainter *painter, const TransformInfo &transform, const QColor &tagColor,
                                     float value)
{
    if (!std::isfinite(value))
        return;
    painter->save();
    const QRectF pane = transform.getBoundingRect();
    // A clip at the pane's edge would hide the tag, so it is replaced by one widened to the right
    // only. Tags above or below the pane are still cut off.
    painter->setClipRect(pane.adjusted(0, 0, kTagClipWidening, 0), Qt::ReplaceClip);
    QFont tagFont = font;
    // Truncated to whole pixels: a factor of 1.5 gives 16, not 16.5.
    tagFont.setPixelSize(int(kTagFontPixelSize * StyleManager::getFontFactor()));
    painter->setFont(tagFont);
    painter->setRenderHint(QPainter::Antialiasing, true);

    const QString text = FormatNumeric::movingDecimals(value, 2, 4, true, false);
    const QFontMetricsF metrics(tagFont);
    const qreal tw = metrics.horizontalAdvance(text);
    const qreal th = metrics.height();
    const qreal y = value * transform.scaleY + transform.offsetY;
    const qreal left = pane.x() + pane.width() + kTagPaneGap;
    // With the pane's right edge at 400, the tag starts at 405, and a text 30 pixels wide gets a
    // box of 44.
    const QRectF tag(left, y - 0.5 * th, tw + kTagTextMargin, th);

    painter->setPen(Qt::NoPen);
    painter->setBrush(tagColor);
    painter->drawRoundedRect(tag, 3, 3, Qt::AbsoluteSize);
    // For a font height of 15 the pointer is 9 pixels long, so from 405 its tip reaches 396, just
    // inside the pane.
    paintTriMarker(painter, QPointF(left - kTagPointer * th, y), QPointF(left, y), Qt::NoPen, QBrush(tagColor));
    painter->setPen(QPen(QBrush(QColor(Qt::white)), 1.0));
    painter->drawText(tag, Qt::AlignCenter, text);
    painter->restore();
}

// The leading :: in the body is essential: without it the name would find this member again and
// recurse without end.
void LineRenderer::paintTriMarker(QPainter *painter, const QPointF &tip, const QPointF &base, const QPen &pen,
                                  const QBrush &brush)
{
    ::paintTriMarker(painter, tip, base, pen, brush);
}

void drawLine(QPainter *painter, QColor color, const TransformInfo *transform, float firstX, const double *values,
              int count)
{
    if (count <= 1 || !values)
        return;
    painter->setPen(QPen(QBrush(color), 1.0));
    // One polyline through the values: the segments between consecutive
    // points, stroked in one pass with no pixel blended twice at a joint. A
    // non-finite value ends the polyline; the next finite one starts another.
    // Values denser than pixels are thinned per pixel column first.
    const bool thin = DensePolyline::worthThinning(transform->scaleX);
    QVector<QPointF> points;
    QVector<QPointF> kept;
    points.reserve(count);
    // Thousands of short segments: written straight into the image where
    // the painter's own smoothed hairlines are known to the bit.
    std::optional<HairlineRaster> direct(std::in_place, painter);
    // Decided once for the whole stream: after the reset every run goes through the painter.
    if (!direct->isValid() || !HairlineRaster::canLay(color))
        direct.reset();
    // Draws the run gathered so far and empties it. For 1, 2, NaN, 3, NaN, 4, 5 it draws two
    // lines; the lone 3 leaves no mark, since a single point has no segment.
    const auto flush = [&] {
        if (thin && points.size() > 2) {
            kept.clear();
            DensePolyline::thin(points.constData(), points.size(), kept);
            // The swap hands the old buffer to kept, which the next run reuses.
            points.swap(kept);
        }
        if (points.size() > 1 && direct)
            direct->drawPolyline(points.constData(), points.size(), color);
        else if (points.size() > 1)
            painter->drawPolyline(points.constData(), points.size());
        points.clear();
    };
    for (int j = 0; j < count; ++j) {
        if (!std::isfinite(values[j])) {
            flush();
            continue;
        }
        points.append(toPixel(transform, firstX + float(j), values[j]));
    }
    // The last run has no gap behind it to end it.
    flush();
}

void drawBars(QPainter *painter, QColor color, float width, const TransformInfo *transform, float firstX,
              const double *values, int count)
{
    if (count <= 0 || !values)
        return;
    QVector<QRectF> rects;
    rects.reserve(count);
    // The pixel height of value 0, which may lie outside the pane.
    const float zeroY = transform->offsetY;
    for (int j = 0; j < count; ++j) {
        if (!std::isfinite(values[j]))
            continue;
        const float x = (float(j) + firstX) * transform->scaleX + transform->offsetX;
        // A negative height (a positive value) extends the bar upwards.
        const float height = (float(values[j]) * transform->scaleY + transform->offsetY) - zeroY;
        // With scaleY -2, offsetY 200 and value 30, height is -60; normalized() turns that into a
        // rectangle from 140 down to 200.
        rects.append(QRectF(x - width / 2, zeroY, width, height).normalized());
    }
    painter->setBrush(color);
    painter->drawRects(rects);
}

void drawRectDashedLine(QPainter *painter, QColor color, float width, float height, const TransformInfo *transform,
                        float firstX, const double *values, int count)
{
    if (count <= 0 || !values)
        return;
    QVector<QRectF> rects;
    rects.reserve(count);
    for (int j = 0; j < count; ++j) {
        if (!std::isfinite(values[j]))
            continue;
        const QPointF p = toPixel(transform, firstX + float(j), values[j]);
        // The size is in pixels, so the marks stay the same at any zoom.
        rects.append(QRectF(p.x() - width / 2, p.y() - height / 2, width, height));
    }
    painter->setBrush(color);
    painter->drawRects(rects);
}

QStringList LineRenderer::lineLabelsForTest() const
{
    QStringList out;
    for (const LabelledLine &line : lines)
        out << line.label;
    return out;
}

// Gives the first end's value, whereas the tag shows y2; the two agree only for a level line.
QList<float> LineRenderer::lineValuesForTest() const
{
    QList<float> out;
    for (const LabelledLine &line : lines)
        out << float(line.y1);
    return out;
}
