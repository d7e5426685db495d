/*
 * Draws a set of line streams and a translucent cloud between two of them. The data arrives
 * through setStreams(), which keeps a copy for the cloud and passes each stream to a child line
 * renderer. paint() then fills the cloud first and lets the children draw over it. The cloud is
 * cut into runs of finite values, and each run into regions that change colour where the two spans
 * cross.
 */
#include "ichimokurenderer.h"

#include "linerenderer.h"
#include "transforminfo.h"

#include <QDebug>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Index into both the streams and the colours, so the two lists must keep the same order.
constexpr int kSpanA = 2;
constexpr int kSpanB = 3;
constexpr int kCloudAlpha = 127;

// Fills one run of elements [begin, end) in which both spans are finite.
void drawCloudRun(QPainter *painter, const TransformInfo &transform, const std::vector<double> &a,
                  const std::vector<double> &b, int begin, int end, const QColor &colorA, const QColor &colorB)
{
    const auto P = [&](int i, double v) { return IchimokuRenderer::toPixel(transform, i, v); };
    // Equal values count as B on top.
    bool above = a[size_t(begin)] > b[size_t(begin)];
    const std::vector<double> *top = above ? &a : &b;
    const std::vector<double> *bottom = above ? &b : &a;
    QColor fill = above ? colorA : colorB;
    int regionFirst = begin;

    // A region's outline starts on the bottom span, follows the top span forward and returns along
    // the bottom span in closeRegion().
    QPainterPath path;
    path.moveTo(P(begin, (*bottom)[size_t(begin)]));
    path.lineTo(P(begin, (*top)[size_t(begin)]));
    // Captures by reference: it reads the bottom, fill and regionFirst of the moment, so it must
    // run before these switch to the next region.
    const auto closeRegion = [&](int last) {
        for (int j = last; j >= regionFirst; --j)
            path.lineTo(P(j, (*bottom)[size_t(j)]));
        painter->fillPath(path, QBrush(fill));
    };

    for (int i = begin + 1; i < end; ++i) {
        // With a = 3, 3, 1 and b = 1, 2, 2 the order flips at i = 2: the first region covers
        // elements 0 and 1 up to the crossing in colorA, the second runs from the crossing to
        // element 2 in colorB.
        const bool now = a[size_t(i)] > b[size_t(i)];
        if (now == above) {
            path.lineTo(P(i, (*top)[size_t(i)]));
            continue;
        }
        // The spans cross between i - 1 and i.
        const QLineF topSegment(P(i - 1, (*top)[size_t(i - 1)]), P(i, (*top)[size_t(i)]));
        const QLineF bottomSegment(P(i - 1, (*bottom)[size_t(i - 1)]), P(i, (*bottom)[size_t(i)]));
        QPointF crossing;
        const bool crosses = topSegment.intersects(bottomSegment, &crossing) == QLineF::BoundedIntersection;
        if (crosses)
            path.lineTo(crossing);
        else
            qWarning() << "IchimokuRenderer: invalid cloud intersection" << i << topSegment << bottomSegment;
        closeRegion(i - 1);

        above = now;
        top = above ? &a : &b;
        bottom = above ? &b : &a;
        fill = above ? colorA : colorB;
        path = QPainterPath();
        // The new region begins at element i, with the crossing as its tip between the two spans;
        // the way back along the bottom therefore stops at i.
        path.moveTo(P(i, (*bottom)[size_t(i)]));
        if (crosses)
            path.lineTo(crossing);
        path.lineTo(P(i, (*top)[size_t(i)]));
        regionFirst = i;
    }
    if (path.elementCount() > 1)
        closeRegion(end - 1);
}

} // namespace

IchimokuRenderer::IchimokuRenderer(QObject *parent)
    : Renderer(parent)
{
    // The other methods index renderers up to LINE_COUNT without a check, so all of them must
    // exist from here on.
    for (int i = 0; i < LINE_COUNT; ++i)
        renderers.append(new LineRenderer(this));
}

IchimokuRenderer::~IchimokuRenderer() = default;

// Lines without a colour turn black, whereas paint() has its own fallbacks for the cloud.
void IchimokuRenderer::setColors(QVector<QColor> newColors)
{
    colors = std::move(newColors);
    for (int i = 0; i < LINE_COUNT; ++i)
        renderers[i]->setColor(i < colors.size() ? colors[i] : QColor(Qt::black));
}

void IchimokuRenderer::setStreams(QVector<std::vector<double>> newStreams)
{
    streams = std::move(newStreams);
    const int given = std::min(int(streams.size()), LINE_COUNT);
    for (int i = 0; i < given; ++i)
        renderers[i]->addStream(Line, 0, streams[i]);
    // Lines that got no stream this time must not keep showing their previous one.
    for (int i = given; i < LINE_COUNT; ++i)
        renderers[i]->reset();
}

// Colours survive a reset; only the data goes.
void IchimokuRenderer::reset()
{
    streams.clear();
    for (LineRenderer *renderer : qAsConst(renderers))
        renderer->reset();
}

void IchimokuRenderer::paint(QPainter *painter, const TransformInfo &transform)
{
    // The cloud needs the complete set of streams; with fewer or more, only the lines are drawn.
    if (streams.size() == LINE_COUNT) {
        const QColor colorA = colors.size() > kSpanA ? colors[kSpanA] : QColor(Qt::green);
        const QColor colorB = colors.size() > kSpanB ? colors[kSpanB] : QColor(Qt::red);
        drawCloud(painter, transform, streams[kSpanA], streams[kSpanB], colorA, colorB);
    }
    // The lines lie over the cloud.
    for (LineRenderer *renderer : qAsConst(renderers))
        renderer->paint(painter, transform);
}

// Joins the ranges of the lines. The cloud adds nothing of its own, as its edges are two of those
// lines.
void IchimokuRenderer::getYBounds(float xMin, float xMax, float &yMin, float &yMax)
{
    yMin = std::numeric_limits<float>::max();
    yMax = -std::numeric_limits<float>::max();
    for (LineRenderer *renderer : qAsConst(renderers)) {
        float lo = 0.0f;
        float hi = 0.0f;
        renderer->getYBounds(xMin, xMax, lo, hi);
        yMin = std::min(yMin, lo);
        yMax = std::max(yMax, hi);
    }
}

// The colours are taken by value because their alpha is overwritten here. Spans of different
// lengths draw nothing.
void IchimokuRenderer::drawCloud(QPainter *painter, const TransformInfo &transform, const std::vector<double> &spanA,
                                 const std::vector<double> &spanB, QColor colorA, QColor colorB)
{
    if (spanA.empty() || spanB.empty() || spanA.size() != spanB.size())
        return;
    colorA.setAlpha(kCloudAlpha);
    colorB.setAlpha(kCloudAlpha);
    // The spans are undefined before their first computed bar; the cloud is
    // drawn over each run in which both are finite.
    const int n = int(std::min<size_t>(spanA.size(), size_t(std::numeric_limits<int>::max())));
    int i = 0;
    while (i < n) {
        while (i < n && !(std::isfinite(spanA[size_t(i)]) && std::isfinite(spanB[size_t(i)])))
            ++i;
        // For finite values at elements 2 and 3 of 5 the run is [2, 4). After trailing gaps begin
        // equals i, and there is nothing to draw.
        const int begin = i;
        while (i < n && std::isfinite(spanA[size_t(i)]) && std::isfinite(spanB[size_t(i)]))
            ++i;
        if (begin < i)
            drawCloudRun(painter, transform, spanA, spanB, begin, i, colorA, colorB);
    }
}

// The half puts a point in the middle of its bar's slot: index 10 at scaleX 8 and offsetX 5 gives
// x = 89.
QPointF IchimokuRenderer::toPixel(const TransformInfo &transform, int index, double value)
{
    return QPointF((float(index) + 0.5f) * transform.scaleX + transform.offsetX,
                   float(value) * transform.scaleY + transform.offsetY);
}
