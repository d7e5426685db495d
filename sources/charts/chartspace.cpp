/*
 * Holds one pane's geometry, ranges, flags and registered items, and paints from them. Position,
 * size and x range go straight to the transform, and the value range is then fitted from what the
 * renderers report for that x range, so x has to be set before a fit means anything. Changes of
 * flags pass through updateExtensions(), which decides which drawings show. paint() reads this
 * state and the items through their pointers, and none of the setters here asks for a repaint.
 */
#include "chartspace.h"

#include "chartextensioninterface.h"
#include "chartspace_p.h"
#include "linerenderer.h"
#include "rasterfill_p.h"
#include "renderer.h"
#include "timeline.h"

#include <settings.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kLightTheme = QStringLiteral("light");
const QString kPaneFontFamily = QStringLiteral("Helvetica Neue");
constexpr int kPaneFontPixelSize = 11;
constexpr int kNameFontWeight = 5; // on the 0-99 weight scale
const QColor kNameColor(0x80, 0x80, 0x80);

// The pane's 1-pixel outline. Stroked without smoothing, it covers the
// pixels of the four sides of the rectangle from the pixel its top-left
// corner lies in to the one its bottom-right corner lies in, as long as the
// stroke stays clear of the image's edges (where the engine cuts its lines
// first); stroked, each row of an upright side is a span of its own. An
// opaque outline is written as the four sides instead, straight into the
// image: the same pixels, a fraction of the work.
void paintBorder(QPainter *painter, const QRectF &rect, const QColor &color)
{
    const RasterFill direct(painter);
    // At least 2 by 2, so that the right and bottom sides lie two pixels or more from the left and
    // top ones and the uprights below are never empty.
    if (direct.isValid() && RasterFill::canWrite(color) && !painter->testRenderHint(QPainter::Antialiasing)
        && rect.width() >= 2 && rect.height() >= 2) {
        // Floor picks the pixel a corner lies in: x = 10.4 with a width of 100.2 gives left 10 and
        // right 110.
        const int left = int(std::floor(rect.x()));
        const int top = int(std::floor(rect.y()));
        const int right = int(std::floor(rect.x() + rect.width()));
        const int bottom = int(std::floor(rect.y() + rect.height()));
        const QTransform device = painter->deviceTransform(); // moved by whole pixels at most
        const QRect onImage = QRect(QPoint(left, top), QPoint(right, bottom))
                                  .translated(int(device.dx()), int(device.dy()));
        const QSize size(painter->device()->width(), painter->device()->height());
        // One pixel must stay free on each side of the image. In an image 200 pixels wide the left
        // side may lie at 1 or more and the right side at 198 or less.
        if (onImage.left() >= 1 && onImage.top() >= 1 && onImage.right() <= size.width() - 2
            && onImage.bottom() <= size.height() - 2) {
            const QRgb argb = color.rgba();
            QVector<QRect> rest; // on the edge of a clip on parts of pixels
            direct.fill(QRect(QPoint(left, top), QPoint(right, top)), argb, rest);
            direct.fill(QRect(QPoint(left, bottom), QPoint(right, bottom)), argb, rest);
            // The uprights leave out the corner pixels, which the top and bottom sides have
            // already covered.
            direct.fill(QRect(QPoint(left, top + 1), QPoint(left, bottom - 1)), argb, rest);
            direct.fill(QRect(QPoint(right, top + 1), QPoint(right, bottom - 1)), argb, rest);
            // What could not be written directly goes through the painter, which applies the clip
            // itself.
            for (const QRect &r : qAsConst(rest))
                painter->fillRect(r, color);
            return;
        }
    }
    // The general way, for painters or colours the direct one does not take. Pen and brush are
    // changed, hence the save and restore.
    painter->save();
    painter->setPen(QPen(QBrush(color), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}

} // namespace

// Starting values. The pane's constructor calls updateTheme() right after, which replaces the
// major grid and tick colours; the minor grid and label colours given here stay.
ChartSpace::Impl::Impl()
    : nameFont(kPaneFontFamily)
    , axisFont(kPaneFontFamily)
    , majorGridColor(Qt::darkGray)
    , minorGridColor(Qt::lightGray)
    , labelColor(0x80, 0x80, 0x80)
    , majorTickColor(0xb3, 0xb3, 0xb3)
    , minorTickColor(0xb3, 0xb3, 0xb3)
{
    nameFont.setPixelSize(kPaneFontPixelSize);
    nameFont.setWeight(kNameFontWeight);
    axisFont.setPixelSize(kPaneFontPixelSize);
}

// Fits the value range to what the renderers show between the current x bounds, then widens it by
// the margins. With a fixed range it does nothing, so callers need not check the flag.
void ChartSpace::Impl::updateVBounds()
{
    if (flags & FixedValueRange)
        return;
    float xMin = 0;
    float xMax = 0;
    transform.getModelXBounds(xMin, xMax);
    // Starts inverted, so that the first renderer with data sets both ends and low > high
    // afterwards means that none had any.
    float low = std::numeric_limits<float>::max();
    float high = -std::numeric_limits<float>::max();
    for (Renderer *renderer : qAsConst(renderers)) {
        float lo = 0;
        float hi = 0;
        renderer->getYBounds(xMin, xMax, lo, hi);
        if (lo > hi) // nothing to show in this range
            continue;
        low = std::min(low, lo);
        high = std::max(high, hi);
    }
    // A flat range would have no height to scale by: a constant 50 becomes 49 to 51.
    if (low == high) {
        low -= 1;
        high += 1;
    }
    // No renderer had data. Both ends become 0, as the span of the inverted start values would
    // overflow a float.
    if (low > high) {
        low = 0;
        high = 0;
    }
    const float span = high - low;
    // With values from 10 to 20, a low margin of 0.1 and a high one of 0.2, the range becomes 9 to
    // 22.
    transform.setModelYBounds(low - rangeMarginLow * span, high + rangeMarginHigh * span);
}

// Null for a type other than events and news; the callers below then do nothing.
QList<QSharedPointer<ChartIndicator>> *ChartSpace::Impl::markerList(int type)
{
    switch (type) {
    case IndicatorEvents:
        return &eventMarkers;
    case IndicatorNews:
        return &newsMarkers;
    }
    return nullptr;
}

void ChartSpace::Impl::clearLabelCaches()
{
    timeLabelCache.clear();
    valueLabelCache.clear();
}

ChartSpace::ChartSpace(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    updateTheme();
}

// Defaulted here and not in the header, because unique_ptr can only delete Impl where its
// definition is known.
ChartSpace::~ChartSpace() = default;

// The transform keeps its own copy of the rectangle, so it has to be told of each move or size
// change, or contents would be mapped to the old place.
void ChartSpace::setPos(float x, float y)
{
    d->x = x;
    d->y = y;
    d->transform.setBoundingRect(boundingRect());
}

// Unlike a move, a new size also drops the cached axis labels.
void ChartSpace::setSize(float width, float height)
{
    d->width = width;
    d->height = height;
    d->transform.setBoundingRect(boundingRect());
    d->clearLabelCaches();
}

float ChartSpace::x() const
{
    return d->x;
}

float ChartSpace::y() const
{
    return d->y;
}

float ChartSpace::width() const
{
    return d->width;
}

float ChartSpace::height() const
{
    return d->height;
}

QRectF ChartSpace::boundingRect() const
{
    return QRectF(d->x, d->y, d->width, d->height);
}

void ChartSpace::setName(const QString &name)
{
    d->name = name;
}

QString ChartSpace::name() const
{
    return d->name;
}

// Points into the pane and lives as long as it does. Ranges changed through it neither clear the
// label caches nor refit the values.
TransformInfo *ChartSpace::getTransformInfo()
{
    return &d->transform;
}

void ChartSpace::getXBounds(float &min, float &max)
{
    d->transform.getModelXBounds(min, max);
}

// The x range must be in the transform before the refit, since updateVBounds() reads it back from
// there to ask the renderers for their values.
void ChartSpace::setXBounds(QDateTime, qint64 barInterval, float xMin, float xMax)
{
    d->clearLabelCaches();
    d->barInterval = barInterval;
    d->transform.setModelXBounds(xMin, xMax);
    d->updateVBounds();
}

void ChartSpace::setVisible(bool visible)
{
    d->visible = visible;
}

bool ChartSpace::visible() const
{
    return d->visible;
}

float ChartSpace::getMinLabelSpacing() const
{
    return d->minLabelSpacing;
}

void ChartSpace::update()
{
    d->updateVBounds();
}

// The flag keeps later fits from overwriting this range. The margins still apply: 0 to 100 with
// margins of 0.05 gives -5 to 105. Clearing FixedValueRange does not refit by itself; the next
// update() or setXBounds() does.
void ChartSpace::fixYBounds(float min, float max)
{
    d->flags |= FixedValueRange;
    updateExtensions();
    const float span = max - min;
    d->transform.setModelYBounds(min - d->rangeMarginLow * span, max + d->rangeMarginHigh * span);
}

void ChartSpace::setRangeMargins(float low, float high)
{
    d->rangeMarginLow = low;
    d->rangeMarginHigh = high;
}

// Only adds bits: TimeAxis on top of LeftValueAxis gives 0x09. Clearing takes resetFlags(). Either
// way the drawings are judged again, as two of the flags govern their visibility.
void ChartSpace::setFlags(unsigned int bits)
{
    d->flags |= bits;
    updateExtensions();
}

void ChartSpace::resetFlags(unsigned int bits)
{
    d->flags &= ~bits;
    updateExtensions();
}

unsigned int ChartSpace::flags() const
{
    return d->flags;
}

// Null and repeated renderers are ignored; a second entry would be painted twice. The pointer is
// used at every fit and paint, so it must be unregistered before the renderer is deleted.
void ChartSpace::registerRenderer(Renderer *renderer)
{
    if (!renderer || d->renderers.contains(renderer))
        return;
    d->renderers.append(renderer);
    d->updateVBounds();
}

void ChartSpace::unregisterRenderer(Renderer *renderer)
{
    if (!d->renderers.removeOne(renderer))
        return;
    d->updateVBounds();
}

// Expects a non-null drawing that is not registered yet, and one that is unregistered before it is
// deleted. Its visibility is not judged here but at the next updateExtensions().
void ChartSpace::registerExtension(ChartExtensionInterface *extension)
{
    d->extensions.append(extension);
}

void ChartSpace::unregisterExtension(ChartExtensionInterface *extension)
{
    d->extensions.removeOne(extension);
}

void ChartSpace::addIndicator(QSharedPointer<ChartIndicator> indicator)
{
    if (!indicator)
        return;
    if (auto *list = d->markerList(indicator->getType()))
        list->append(indicator);
}

void ChartSpace::removeIndicator(QSharedPointer<ChartIndicator> indicator)
{
    if (!indicator)
        return;
    if (auto *list = d->markerList(indicator->getType()))
        list->removeOne(indicator);
}

// Replaces the markers of this type with a copy of the list; later changes to the caller's list do
// not reach the pane, though the markers themselves are shared.
void ChartSpace::setIndicators(QList<QSharedPointer<ChartIndicator>> &list, IndicatorType type)
{
    if (auto *markers = d->markerList(type))
        *markers = list;
}

// Replaces what out held; for a type without a list, out is left as it was.
void ChartSpace::getIndicators(QVector<QSharedPointer<ChartIndicator>> &out, IndicatorType type)
{
    if (auto *markers = d->markerList(type))
        out = markers->toVector();
}

void ChartSpace::clearIndicators(IndicatorType type)
{
    if (auto *markers = d->markerList(type))
        markers->clear();
}

// The next updateTheme() puts the theme's colour in place of major, while minor stays.
void ChartSpace::setGridColors(const QColor &major, const QColor &minor)
{
    d->majorGridColor = major;
    d->minorGridColor = minor;
}

void ChartSpace::setGridThickness(int major, int minor)
{
    d->majorGridThickness = major;
    d->minorGridThickness = minor;
}

void ChartSpace::setHorizontalGridMode(GridMode mode)
{
    d->horizontalGridMode = mode;
}

void ChartSpace::setVerticalGridMode(GridMode mode)
{
    d->verticalGridMode = mode;
}

ChartSpace::GridMode ChartSpace::horizontalGridMode() const
{
    return d->horizontalGridMode;
}

ChartSpace::GridMode ChartSpace::verticalGridMode() const
{
    return d->verticalGridMode;
}

void ChartSpace::setGridlineOpacity(float opacity)
{
    d->gridlineOpacity = opacity;
}

void ChartSpace::setYValueCursor(QColor color, float value)
{
    d->cursorColor = color;
    d->cursorValue = value;
}

void ChartSpace::paint(QPainter *painter, Timeline *timeline, RenderLayer layer)
{
    if (!d->visible)
        return;
    SRenderData data;
    d->prepareRendering(boundingRect(), data);

    if (layer == LayerBackground) {
        painter->save();
        // Grid and axis coordinates are whole pixels; smoothing would spread
        // every 1-pixel line over two.
        painter->setRenderHint(QPainter::Antialiasing, false);
        // Shading goes first so that the grid lines and labels are drawn over it.
        d->paintSpecialHours(painter, data, timeline);
        painter->setFont(d->scaledFont(d->axisFont));
        d->paintVAxisAndGrid(painter, data);
        d->paintHAxisAndGrid(painter, data, timeline);
        painter->restore();
        return;
    }
    if (layer != LayerContent)
        return;

    const QRectF rect = boundingRect();
    painter->save();
    // Replaces whatever clip the caller had set, until the restore below brings it back.
    painter->setClipRect(rect, Qt::ReplaceClip);
    // Without bars there is no time axis to place contents on, so only the name, border and value
    // cursor are painted.
    if (timeline && !timeline->isEmpty()) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Called once before and once after the renderers, which puts back-layer drawings under
        // the data and front-layer ones over it. Each drawing gets its own save and restore, so
        // its pen or clip does not carry over to the next.
        const auto paintDrawings = [&](ExtensionLayer drawingLayer) {
            for (ChartExtensionInterface *extension : qAsConst(d->extensions)) {
                if (!extension->isVisible() || extension->getLayer() != drawingLayer)
                    continue;
                painter->save();
                extension->paint(painter, d->transform);
                painter->restore();
            }
        };
        const auto paintMarkers = [&](IndicatorLayer markerLayer) {
            // News before events, so where two markers overlap in the same pass the event lies on
            // top.
            for (const auto *markers : {&d->newsMarkers, &d->eventMarkers}) {
                for (const QSharedPointer<ChartIndicator> &marker : *markers) {
                    painter->save();
                    marker->paint(painter, d->transform, markerLayer);
                    painter->restore();
                }
            }
        };

        paintDrawings(BackLayer);
        for (Renderer *renderer : qAsConst(d->renderers)) {
            // Handed over at each paint, so a theme change reaches the lines at the next paint
            // without the renderers being told.
            if (auto *lineRenderer = qobject_cast<LineRenderer *>(renderer))
                lineRenderer->setDefaultColor(d->lineDefaultColor);
            painter->save();
            renderer->paint(painter, d->transform);
            painter->restore();
        }
        paintDrawings(FrontLayer);
        // All badges come before any details, so that no marker's badge covers the details of
        // another.
        paintMarkers(IndicatorBadge);
        paintMarkers(IndicatorDetails);
    }

    if (!d->name.isEmpty()) {
        const QFont font = d->scaledFont(d->nameFont);
        const QFontMetricsF metrics(font);
        painter->setFont(font);
        painter->setPen(kNameColor);
        painter->drawText(QRectF(rect.x() + d->nameOffsetX, rect.y() + d->nameOffsetY,
                                 metrics.horizontalAdvance(d->name), metrics.height()),
                          Qt::AlignRight | Qt::AlignVCenter, d->name);
    }
    // Ends the clip before the border is drawn, because its right and bottom sides lie just
    // outside it: a pane at 0 with a width of 100 clips to pixels 0 to 99, while the right side is
    // at 100. It also takes back the smoothing, which would rule out the direct way in
    // paintBorder().
    painter->restore();

    paintBorder(painter, rect, d->borderColor);

    // Last, so that the cursor lies over the border.
    if (d->flags & ValueCursor)
        d->paintYValueCursor(painter, data);
}

void ChartSpace::updateExtensions()
{
    if (d->flags & (ExtendedHours | KeepDrawingsVisible)) {
        for (ChartExtensionInterface *extension : qAsConst(d->extensions))
            extension->setVisible(true);
        return;
    }
    // Judged by the drawing's own times, never by its pixels: with the
    // extended hours left out of the bars, their bands shrink to nothing at
    // each opening bar, and a drawing over a night or ending on an opening
    // bar would seem to lie in them. Only a drawing made wholly in extended
    // hours has nothing to stand on while they are not shown.
    for (ChartExtensionInterface *extension : qAsConst(d->extensions)) {
        if (!extension->isVisible())
            continue; // only ExtendedHours or KeepDrawingsVisible shows it again
        const QVector<qint64> times = extension->anchorTimes();
        // all_of is true for an empty list, so a drawing without anchor times has to be excepted
        // or it would be hidden. One anchored at 08:00 and 10:00 stays, since its second time is
        // in the regular session.
        if (!times.isEmpty() && std::all_of(times.cbegin(), times.cend(), ChartTimeAxis::isExtendedHoursTime))
            extension->setVisible(false);
    }
}

// Without a stored theme the light colours apply; any stored value other than "light" gives the
// dark ones.
void ChartSpace::updateTheme()
{
    const bool light =
        Settings::cachedValue(Utilities::getMainSettingsFilePath(), THEME_KEY, kLightTheme).toString() == kLightTheme;
    // QColor ignores the alpha byte of a plain RGB number, so these colours are opaque, which the
    // border needs for the direct way in paintBorder().
    d->preMarketBrush = QBrush(QColor(light ? 0xfff9f4 : 0x507380));
    d->afterHoursBrush = QBrush(QColor(light ? 0xeeeeee : 0x3c4456));
    d->majorGridColor = QColor(light ? 0xf7f7f7 : 0x353c49);
    d->borderColor = QColor(light ? 0xd9d9d9 : 0x68758b);
    d->majorTickColor = QColor(light ? 0xb3b3b3 : 0x495363);
    d->minorTickColor = QColor(light ? 0xb3b3b3 : 0x495363);
    d->lineDefaultColor = QColor(light ? 0x0000ff : 0xffffff);
    for (const auto *markers : {&d->newsMarkers, &d->eventMarkers}) {
        for (const QSharedPointer<ChartIndicator> &marker : *markers)
            marker->updateFontSize();
    }
}

QList<Renderer *> ChartSpace::renderersForTest() const
{
    return d->renderers;
}
