/*
 * Turns the news or events of one bar into a badge and, once selected, a list box, both placed in
 * the pane's pixels. Items enter through the constructor and addEvent into two lists that share
 * the same objects: events decides the badge's text and the numbering, visibleEvents fills the
 * box. Placement is not stored; geometry works it out again from the bar's prices and the pane's
 * mapping for painting and hit tests alike, so the two agree. Text measurements, the outline and
 * the finished badge image are kept between paints and rebuilt when what they depend on differs.
 */
#include "chartindicator.h"

#include "chartspace.h"
#include "chartwidget.h"
#include "timeline.h"
#include "transforminfo.h"

#include <stylemanager.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kEventsColor(132, 199, 255);
const QColor kNewsColor(35, 199, 35);
const QColor kDetailsFill(255, 255, 206, 215);
const QColor kDetailsText(0x00, 0x00, 0x00);

// Lines longer than this are cut, and the box is measured on this many
// characters of each line.
constexpr int kCutFrom = 51;
constexpr int kCutTo = 47;
constexpr int kMeasured = 50;

// A line of 50 characters stays whole; one of 51 keeps its first 47 and gains three dots, so it
// too comes out at 50, the number detailsRect measures.
QString cutLine(const QString &line)
{
    return line.size() >= kCutFrom ? line.left(kCutTo) + QStringLiteral("...") : line;
}

QColor colorOf(IndicatorType type)
{
    switch (type) {
    case IndicatorEvents:
        return kEventsColor;
    case IndicatorNews:
        return kNewsColor;
    }
    return QColor();
}

} // namespace

ChartIndicator::ChartIndicator(IndicatorType indicatorType, QObject *parent)
    : QObject(parent)
    , type(indicatorType)
{
}

// Members are initialised in the order of their declaration, whatever the order written here:
// metrics is declared after font and is built from it, so the two must not change places in the
// class.
ChartIndicator::ChartIndicator(IndicatorType indicatorType, ChartSpace *space, ChartWidget *chart, qint64 barTime,
                               float open, float close, const QString &text, int number, EventType eventType)
    : widget(chart)
    , owner(space)
    , time(barTime)
    , low(std::min(open, close))
    , high(std::max(open, close))
    , type(indicatorType)
    , font(QStringLiteral("Helvetica Neue"))
    , id(number)
    , metrics(font)
{
    auto first = QSharedPointer<ChartIndicatorEvent>::create();
    first->id = number;
    first->text = text;
    first->type = eventType;
    // Goes in before updateVisibleEvents, which measures a badge text that depends on the size of
    // events.
    events.append(first);
    updateVisibleEvents(first, false);

    info = owner ? owner->getTransformInfo() : nullptr;
    font.setWeight(75);
    // Runs after the weight is set, since it measures with the font, and replaces the width
    // updateVisibleEvents took from the unsized font. Called from a constructor, this virtual call
    // stays in this class even for a derived marker.
    updateFontSize();
    color = colorOf(type);
}

ChartIndicator::~ChartIndicator() = default;

void ChartIndicator::addEvent(int number, const QString &text, EventType eventType, bool prepend)
{
    auto item = QSharedPointer<ChartIndicatorEvent>::create();
    item->id = number;
    item->text = text;
    item->type = eventType;
    if (prepend)
        events.prepend(item);
    else
        events.append(item);
    updateVisibleEvents(item, prepend);
    // The front item's number decides the others: prepending 7 to items 6 and 5 gives 7, 6, 5. An
    // appended item gets the next lower number, whatever number was passed in.
    sort();
}

void ChartIndicator::updateVisibleEvents(QSharedPointer<ChartIndicatorEvent> event, bool prepend)
{
    if (!event)
        return;
    if (type == IndicatorEvents) {
        // A market event replaces the listed event of its own kind.
        for (int i = 0; i < visibleEvents.size(); ++i) {
            if (visibleEvents.at(i)->type == event->type) {
                // The replaced item leaves only this list and stays in events. Two events of one
                // kind therefore show "+" on the badge, while getEventCount gives 1 and the box
                // has a single line without a number.
                visibleEvents.removeAt(i);
                break;
            }
        }
    }
    badgeWidth = metrics.horizontalAdvance(badgeText()) + 12;
    if (prepend)
        visibleEvents.prepend(event);
    else
        visibleEvents.append(event);
}

void ChartIndicator::updateFontSize()
{
    // Qt needs a pixel size above zero, hence the lower bound of 1. A factor of 1.5 gives 15
    // pixels.
    font.setPixelSize(std::max(1, int(StyleManager::getFontFactor() * 10)));
    // QFontMetricsF describes the font as it was when the metrics were made, so it is remade after
    // the size changes and before the width and height are taken from it.
    metrics = QFontMetricsF(font);
    // The number is measured even while the badge shows "+".
    badgeWidth = metrics.horizontalAdvance(QString::number(id)) + 12;
    badgeHeight = metrics.height() + 8;
}

void ChartIndicator::setOpenClose(float open, float close)
{
    low = std::min(open, close);
    high = std::max(open, close);
}

void ChartIndicator::setId(int number)
{
    // Shifting keeps the distances between the items: with marker number 5 and items 5, 4, 3,
    // setId(8) gives 8, 7, 6. The box shows the new numbers too, as both lists point to the same
    // items.
    const int shift = number - id;
    id = number;
    for (const QSharedPointer<ChartIndicatorEvent> &item : qAsConst(events))
        item->id += shift;
}

void ChartIndicator::sort()
{
    if (events.isEmpty())
        return;
    const int first = events.first()->id;
    for (int k = 0; k < events.size(); ++k)
        events.at(k)->id = first - k;
}

void ChartIndicator::setIndex(int value)
{
    index = value;
}

int ChartIndicator::getIndex() const
{
    return index;
}

int ChartIndicator::getEventCount() const
{
    return visibleEvents.size();
}

ChartSpace *ChartIndicator::getOwner() const
{
    return owner;
}

qint64 ChartIndicator::getTime() const
{
    return time;
}

IndicatorType ChartIndicator::getType() const
{
    return type;
}

Timeline *ChartIndicator::getTimeline() const
{
    return widget ? widget->getTimeline() : nullptr;
}

ChartIndicator::Geometry ChartIndicator::geometry() const
{
    Geometry g;
    const Timeline *timeline = getTimeline();
    // Without a mapping, a timeline or a pane the result is the default one: an empty badge at the
    // origin.
    if (!info || !timeline || !owner)
        return g;
    // The fraction of the model position is dropped and half a bar added, which centres the marker
    // on its bar: 41.0 and 41.8 both become 41.5 before scaling.
    g.cx = float((std::trunc(timeline->timeToModel(time)) + 0.5) * info->scaleX + info->offsetX);
    const float highY = high * info->scaleY + info->offsetY;
    const float lowY = low * info->scaleY + info->offsetY;
    // Pixel y grows downward, so the room above runs from the pane's top to the body's high and
    // the room below from its low to the pane's bottom. In a pane from 0 to 400 with a body from
    // 100 to 120 there are 100 pixels above and 280 below: the badge goes below, with the
    // pointer's tip at 130 and the badge's top at 135.
    const float above = highY - owner->y();
    const float below = owner->y() + owner->height() - lowY;
    // A tie puts the badge below.
    g.up = above > below;
    const float py = g.up ? highY : lowY;
    g.stemEnd = g.up ? py - kStemLength : py + kStemLength;
    const double top = g.up ? g.stemEnd - kPointerLength - badgeHeight : g.stemEnd + kPointerLength;
    g.badge = QRectF(g.cx - badgeWidth / 2, top, badgeWidth, badgeHeight);
    return g;
}

bool ChartIndicator::isUpOrientation() const
{
    return geometry().up;
}

bool ChartIndicator::containsPoint(const QPointF &point) const
{
    const QRectF badge = geometry().badge;
    // Edges included, which QRectF::contains leaves out on the far sides.
    return point.x() >= badge.left() && point.x() <= badge.right() && point.y() >= badge.top()
        && point.y() <= badge.bottom();
}

void ChartIndicator::mapPointToScreenCoord(QPointF &out, float value) const
{
    const float y = info ? value * info->scaleY + info->offsetY : 0.0f;
    out = QPointF(geometry().cx, y);
}

void ChartIndicator::setSelected(bool value)
{
    // Sets the flag and nothing more; the details box appears or goes with the next paint.
    selected = value;
}

bool ChartIndicator::isSelected() const
{
    return selected;
}

bool ChartIndicator::shown() const
{
    if (!widget)
        return false;
    switch (type) {
    case IndicatorEvents:
        return widget->getShowEvents();
    case IndicatorNews:
        return widget->getShowNews();
    }
    return false;
}

QString ChartIndicator::badgeText() const
{
    return events.size() < 2 ? QString::number(id) : QStringLiteral("+");
}

QStringList ChartIndicator::detailLines(const Geometry &g, const QRectF &pane) const
{
    const int n = visibleEvents.size();
    const double avail = g.up ? g.stemEnd - pane.top() : pane.top() + pane.height() - g.stemEnd;
    const double fontHeight = metrics.height();
    // The room left after the badge and two margins of 10, in whole lines: 200 pixels with a badge
    // 20 high and lines of 12 leave 160, which holds 13 lines.
    const int fitting = fontHeight > 0 ? int((std::trunc(avail) - 10 - badgeHeight - 10) / fontHeight) : 0;
    // One line is listed even where none fits. When there are too many items, those at the end of
    // the list drop out.
    const int count = std::min(n, std::max(1, fitting));
    QStringList lines;
    for (int k = 0; k < count; ++k) {
        const ChartIndicatorEvent &item = *visibleEvents.at(k);
        lines.append(n < 2 ? item.text : QStringLiteral("%1 - %2").arg(item.id).arg(item.text));
    }
    return lines;
}

QRectF ChartIndicator::detailsRect(const Geometry &g, const QStringList &lines) const
{
    // A negative width means nothing has been measured yet. The lines are compared as text, so a
    // new item or a changed number in them measures again.
    if (measuredWidth < 0 || measuredLines != lines || measuredFont != font) {
        double widest = 0;
        for (const QString &line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line.left(kMeasured)));
        measuredLines = lines;
        measuredFont = font;
        measuredWidth = widest;
    }
    const double width = measuredWidth + 10;
    const double lineHeight = metrics.height();
    const int count = lines.size();
    // Both sides leave 5 pixels between box and badge. With the badge's top at 100 and three lines
    // of 12 above it, the box starts at 54, is 41 high and ends at 95.
    const double y = g.up ? g.badge.top() - 10 - lineHeight * count : g.badge.top() + badgeHeight + 10 - 5;
    return QRectF(g.cx - width / 2, y, width, lineHeight * count + 5);
}

void ChartIndicator::paint(QPainter *painter, const TransformInfo &transform, IndicatorLayer layer)
{
    if (!shown() || !owner)
        return;
    if (layer == IndicatorDetails && !selected)
        return;

    painter->setClipRect(transform.getBoundingRect(), Qt::ReplaceClip);
    // The badge's outline and text, drawn into its kept image or straight
    // onto the painter; a badge drawn from its image needs none of this.
    const auto setUpOutline = [this](QPainter *target) {
        target->setFont(font);
        target->setBrush(QBrush(color, Qt::SolidPattern));
        QPen pen(QBrush(color), 0.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        pen.setCosmetic(true);
        target->setPen(pen);
    };

    const Geometry g = geometry();
    if (layer == IndicatorBadge) {
        const QRectF &badge = g.badge;
        // The outline depends only on the badge's size and side: it is built
        // around the pointer's tip once and moved there.
        const QSizeF size(badgeWidth, badgeHeight);
        if (badgeShape.isEmpty() || badgeShapeSize != size || badgeShapeUp != g.up) {
            // One path, filled as a whole: the pointer's base lies on the
            // badge's edge in the same colour, so no union is needed.
            const double top = g.up ? -kPointerLength - badgeHeight : kPointerLength;
            // These offsets repeat those of geometry, taken from the tip, and must change together
            // with them: an upward badge 20 high spans -25 to -5 and its pointer fills -5 to 0.
            const double edge = g.up ? -kPointerLength : kPointerLength;
            badgeShape = QPainterPath();
            badgeShape.setFillRule(Qt::WindingFill);
            badgeShape.addRoundedRect(QRectF(-badgeWidth / 2, top, badgeWidth, badgeHeight), 25, 25,
                                      Qt::RelativeSize);
            badgeShape.moveTo(-kPointerLength, edge);
            badgeShape.lineTo(0, 0);
            badgeShape.lineTo(kPointerLength, edge);
            badgeShape.closeSubpath();
            badgeShapeSize = size;
            badgeShapeUp = g.up;
        }

        // Laid out and measured once per change of text or font: with
        // hundreds of badges, measuring on every paint is most of the cost.
        const QString text = badgeText();
        // Comparing text and font here means addEvent, setId and updateFontSize need not know
        // about this cache.
        if (badgeStaticText.text() != text || badgeTextFont != font) {
            badgeStaticText.setTextFormat(Qt::PlainText);
            badgeStaticText.setText(text);
            badgeTextFont = font;
            badgeTextAdvance = metrics.horizontalAdvance(text);
        }
        // The text's baseline where the badge's middle meets half the font's
        // height; a static text is placed by its top, one ascent above.
        const double baseline = std::trunc(badge.top() + badgeHeight / 2 + metrics.height() / 2);
        const QPointF textTopLeft(std::trunc(g.cx - badgeTextAdvance / 2), baseline - metrics.ascent());
        const QPointF tip(double(g.cx), double(g.stemEnd));

        // Kept as an image only where the device's pixels are the painter's
        // own, moved by whole pixels: elsewhere the image would be resampled.
        const QTransform &m = painter->transform();
        const bool wholePixels = m.type() == QTransform::TxNone
            || (m.type() == QTransform::TxTranslate && m.dx() == std::floor(m.dx()) && m.dy() == std::floor(m.dy()));
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        if (!wholePixels || ratio != 1.0) {
            setUpOutline(painter);
            paintBadgeShape(painter, tip, textTopLeft);
            return;
        }
        // Splits the tip into its pixel and the rest: (103.5, 90) gives cell (103, 90) and phase
        // (0.5, 0). A move by whole pixels that keeps phase and textPlace changes only the cell,
        // so the kept image is reused at another place.
        const QPoint cell(int(std::floor(tip.x())), int(std::floor(tip.y())));
        const QPointF phase = tip - QPointF(cell);
        const QPointF textPlace = textTopLeft - QPointF(cell);
        BadgeImage &cached = badgeImage;
        // Whatever affects the image's pixels has to be compared here and stored below; an input
        // left out would keep an outdated badge on the chart.
        if (cached.image.isNull() || cached.tipPhase != phase || cached.textPlace != textPlace
            || cached.color != color || cached.font != font || cached.text != text || cached.size != size
            || cached.up != g.up || cached.hints != painter->renderHints()) {
            // The outline, its smoothing and the text, with a pixel to spare.
            const QRectF shapeBounds = badgeShape.boundingRect().translated(phase);
            const QRectF textBounds(textPlace, QSizeF(badgeTextAdvance, metrics.height()));
            const QRect area = shapeBounds.united(textBounds).toAlignedRect().adjusted(-2, -2, 2, 2);
            cached.image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised memory, so it is cleared before anything is blended
            // onto it.
            cached.image.fill(Qt::transparent);
            cached.origin = area.topLeft();
            QPainter imagePainter(&cached.image);
            imagePainter.setRenderHints(painter->renderHints());
            // Moves the area's top left, which may be negative, to the image's first pixel; adding
            // origin to the cell in drawImage undoes the shift.
            imagePainter.translate(-QPointF(area.topLeft()));
            setUpOutline(&imagePainter);
            paintBadgeShape(&imagePainter, phase, textPlace);
            imagePainter.end();
            cached.tipPhase = phase;
            cached.textPlace = textPlace;
            cached.color = color;
            cached.font = font;
            cached.text = text;
            cached.size = size;
            cached.up = g.up;
            cached.hints = painter->renderHints();
        }
        painter->drawImage(cell + cached.origin, cached.image);
        return;
    }

    // The box sets its own fill and outline below.
    painter->setFont(font);
    const QStringList lines = detailLines(g, owner->boundingRect());
    const QRectF box = detailsRect(g, lines);
    painter->setBrush(kDetailsFill);
    painter->setPen(QPen(kDetailsFill));
    painter->drawRoundedRect(box, 5, 5, Qt::RelativeSize);
    // Cutting comes after the layout, which measured the first 50 characters of the uncut lines.
    QStringList shownLines;
    for (const QString &line : lines)
        shownLines.append(cutLine(line));
    painter->setPen(QPen(kDetailsText, 1));
    painter->drawText(box, Qt::AlignCenter, shownLines.join(QLatin1Char('\n')));
}

// The badge's outline around its pointer's tip, filled and outlined with the
// painter's brush and pen, and its text in white.
void ChartIndicator::paintBadgeShape(QPainter *painter, const QPointF &tip, const QPointF &textTopLeft)
{
    // Moved back after the path, because textTopLeft is given in the caller's coordinates and not
    // from the tip.
    painter->translate(tip);
    painter->drawPath(badgeShape);
    painter->translate(-tip);
    // Set only after the path, whose outline uses the caller's pen. The white pen stays on the
    // painter, so setUpOutline has to run again before another badge is drawn.
    painter->setPen(QPen(Qt::white, 1));
    painter->drawStaticText(textTopLeft, badgeStaticText);
}

QStringList ChartIndicator::detailLinesForTest() const
{
    if (!owner)
        return {};
    QStringList lines = detailLines(geometry(), owner->boundingRect());
    for (QString &line : lines)
        line = cutLine(line);
    return lines;
}

// Goes through the same layout calls as paint, but asks neither whether the marker is selected nor
// whether its kind is switched on.
QRectF ChartIndicator::detailsRectForTest() const
{
    if (!owner)
        return {};
    const Geometry g = geometry();
    return detailsRect(g, detailLines(g, owner->boundingRect()));
}

// Returns copies of the items, so a later renumbering does not reach a list already taken.
QList<ChartIndicatorEvent> ChartIndicator::eventsForTest() const
{
    QList<ChartIndicatorEvent> out;
    for (const auto &item : events)
        out.append(*item);
    return out;
}

QList<ChartIndicatorEvent> ChartIndicator::visibleEventsForTest() const
{
    QList<ChartIndicatorEvent> out;
    for (const auto &item : visibleEvents)
        out.append(*item);
    return out;
}
