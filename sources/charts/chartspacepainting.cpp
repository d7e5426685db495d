// The painting steps of a chart pane: render data, extended-hours shading,
// the value and time axes with their grids, and the last-value cursor.

#include "chartspace_p.h"
#include "gridutils.h"
#include "rasterfill_p.h"
#include "timeline.h"
#include "trimarker.h"

#include <formatnumeric.h>
#include <marketdata.h>
#include <settings.h>
#include <stylemanager.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// The string is the lookup key itself, so with a changed spelling a value stored under this one
// would no longer be found.
const QString kValueSpacingKey = QStringLiteral("defaultYScaleSpaceing");
constexpr float kDefaultValueSpacing = 40;
// More grid lines than this in one pane means a degenerate range: nothing to draw.
constexpr int kMaxValueLines = 2000;

// The order of arguments matters for a v that is not a number: both comparisons are then false and
// the result is lo. Band edges that cannot be computed therefore collapse onto the pane's left
// edge instead of reaching fillRect.
float clampTo(float v, float lo, float hi)
{
    return std::max(lo, std::min(v, hi));
}

// Grid lines and ticks are 1-pixel lines along an axis, drawn without
// smoothing. Filling the pixels such a line covers (both ends included, as the
// painter draws it) gives the same image at a fraction of the cost of a
// stroked line.
void drawHLine(QPainter *painter, int x1, int x2, int y, const QColor &color)
{
    // A QRect built from two corner points includes both of them, and the min and max let callers
    // pass the ends in either order. The left-hand ticks rely on that: x1 = 50 and x2 = 45 fill
    // the six pixels 45 to 50.
    painter->fillRect(QRect(QPoint(std::min(x1, x2), y), QPoint(std::max(x1, x2), y)), color);
}

void drawVLine(QPainter *painter, int x, int y1, int y2, const QColor &color)
{
    painter->fillRect(QRect(QPoint(x, std::min(y1, y2)), QPoint(x, std::max(y1, y2))), color);
}

// An upright 1-pixel line costs the painter a span per row: an opaque one is
// written straight into the image where the painter allows.
void drawVLine(QPainter *painter, const RasterFill &direct, int x, int y1, int y2, const QColor &color)
{
    // Without a writable image, or with a colour that cannot be written directly, the line goes
    // through the painter and looks the same.
    if (!direct.isValid() || !RasterFill::canWrite(color)) {
        drawVLine(painter, x, y1, y2, color);
        return;
    }
    QVector<QRect> rest; // on the edge of a clip on parts of pixels
    direct.fill(QRect(QPoint(x, std::min(y1, y2)), QPoint(x, std::max(y1, y2))), color.rgba(), rest);
    for (const QRect &r : qAsConst(rest))
        painter->fillRect(r, color);
}

QStaticText makeLabel(const QString &text, const QFont &font)
{
    QStaticText label(text);
    // Plain text skips the check for rich-text markup. Preparing with the font here makes size()
    // valid for that font, which the callers read to place the label before it is drawn.
    label.setTextFormat(Qt::PlainText);
    label.prepare(QTransform(), font);
    return label;
}

} // namespace

// Truncates to whole pixels, so 11 pixels at a factor of 1.25 become 13. The base font must be
// sized in pixels: one sized in points reports -1 and ends at the floor of 1, which is there
// because Qt rejects sizes of zero or less.
QFont ChartSpace::Impl::scaledFont(const QFont &base) const
{
    QFont font = base;
    font.setPixelSize(std::max(1, int(float(base.pixelSize()) * StyleManager::getFontFactor())));
    return font;
}

// Has to run before the other steps, with transform already set for this paint, because they take
// the pane rectangle and the grid spacings from data.
void ChartSpace::Impl::prepareRendering(const QRectF &rect, SRenderData &data)
{
    data.rect = rect;
    // The duration that minLabelSpacing pixels cover, rounded up to the table.
    data.majorTimeSpacing = GridUtils::getTimeSpacingMS(
        GridUtils::coveredMs(double(minLabelSpacing), double(transform.invScaleX), double(barInterval)));
    // The least distance in pixels wanted between major value lines, 40 when the settings hold no
    // value.
    const float minPixels =
        Settings::cachedValue(Utilities::getMainSettingsFilePath(), kValueSpacingKey, kDefaultValueSpacing).toFloat();
    float yMin = 0;
    float yMax = 0;
    transform.getModelYBounds(yMin, yMax);
    data.majorValueSpacing = GridUtils::getBestMajorSpacing(yMax - yMin, float(rect.height()), minPixels);
    data.minorValueSpacing = data.majorValueSpacing / 5;
}

// Once past the early returns, the painter is left without pen and brush, so a later step that
// draws text or outlines has to set its own pen.
void ChartSpace::Impl::paintSpecialHours(QPainter *painter, const SRenderData &data, Timeline *timeline)
{
    if (!(flags & ExtendedHours))
        return;
    const float left = float(data.rect.left());
    const float right = float(data.rect.right());
    const float top = float(data.rect.top());
    const float h = float(data.rect.height());
    if (!timeline)
        return;
    painter->setPen(Qt::NoPen);
    // The days begin one before the date at the pane's left edge, because after-hours shading runs
    // past midnight and may still reach into the pane.
    for (const ChartTimeAxis::DayBands &day : ChartTimeAxis::dayBands(*timeline, transform)) {
        const float pre0 = clampTo(day.preMarketStart, left, right);
        const float pre1 = clampTo(day.regularStart, left, right);
        const float after0 = clampTo(day.afterHoursStart, left, right);
        const float after1 = clampTo(day.afterHoursEnd, left, right);
        // Clamping gives a band outside the pane two equal edges, and this test drops it. With
        // left at 100, a band from 40 to 80 becomes 100 to 100 and is skipped, while one from 80
        // to 130 is drawn 30 pixels wide from 100.
        if (pre1 > pre0)
            painter->fillRect(QRectF(pre0, top, pre1 - pre0, h), preMarketBrush);
        if (after1 > after0)
            painter->fillRect(QRectF(after0, top, after1 - after0, h), afterHoursBrush);
    }
    painter->setBrush(Qt::NoBrush);
}

QVector<ChartSpace::Impl::ValueTick> ChartSpace::Impl::majorValueTicks(const SRenderData &data) const
{
    QVector<ValueTick> ticks;
    float yMin = 0;
    float yMax = 0;
    transform.getModelYBounds(yMin, yMax);
    const float step = data.majorValueSpacing;
    // Puts the lines on multiples of step, so they stay on round values while the range scrolls.
    // The remainder has the sign of yMin: with step 10, a yMin of 103 starts at 100 and one of
    // -103 starts at -100.
    const float first = yMin - std::fmod(yMin, step);
    const float lines = (yMax - first) / step;
    // The negated comparisons also reject values that are not numbers, such as the remainder of a
    // zero step. A range of 100 with step 10 makes 10 lines and passes; with step 0.01 it makes
    // 10000 and yields no ticks.
    if (!(step > 0) || !std::isfinite(first) || !(lines < float(kMaxValueLines)))
        return ticks;
    const float bottom = float(data.rect.bottom());
    // Counted, not accumulated: a step far below the values' precision would
    // otherwise never move v.
    for (int k = 0;; ++k) {
        const float v = first + float(k) * step;
        if (!(v < yMax) || k > kMaxValueLines)
            break;
        const float py = v * transform.scaleY + transform.offsetY;
        // The first multiple can lie just under the range, as 100 does for a yMin of 103. It is
        // skipped with continue because the values after it move up into the pane.
        if (py > bottom)
            continue;
        ticks.append({v, py});
    }
    return ticks;
}

// The font is not part of the key. A hit returns the label as measured with the font of its first
// request, so the cache has to be emptied when the font changes.
const QStaticText &ChartSpace::Impl::valueLabel(float value, const QFont &font)
{
    auto it = valueLabelCache.find(value);
    if (it == valueLabelCache.end()) {
        // Larger values get fewer decimals: 1500 gets 2, 250 gets 3 and 42 gets 4. The limits
        // belong to the lower group, so exactly 1000 gets 3, and negative values get 4.
        const int decimals = value > 1000 ? 2 : (value > 100 ? 3 : 4);
        it = valueLabelCache.insert(value, makeLabel(FormatNumeric::movingDecimals(value, 0, decimals, true, true), font));
    }
    return *it;
}

// The label is centred on its line and must lie wholly inside the pane. For a label 14 pixels high
// in a pane from 0 to 200, ticks from 7 to 193 pass; a tick outside that keeps its grid line but
// loses its text.
bool ChartSpace::Impl::valueLabelFits(const ValueTick &tick, const QStaticText &label, const QRectF &rect) const
{
    const float half = float(label.size().height()) / 2;
    return tick.y + half <= float(rect.bottom()) && tick.y - half >= float(rect.top());
}

void ChartSpace::Impl::paintVAxisAndGrid(QPainter *painter, const SRenderData &data)
{
    const QRectF &rect = data.rect;
    const int left = int(rect.left());
    const int right = int(rect.x() + rect.width());
    const float top = float(rect.top());
    const float bottom = float(rect.bottom());
    // This local hides the member of the same name. Minor lines take the major colour with
    // gridlineOpacity as alpha, so an opacity of 0 makes them invisible. The bound keeps the alpha
    // in the range setAlphaF accepts.
    QColor minorGridColor = majorGridColor;
    minorGridColor.setAlphaF(qBound(0.0, double(gridlineOpacity), 1.0));
    const QPen labelPen(labelColor);
    const int majorTick = int(majorTickLength);
    const int minorTick = int(minorTickLength);
    const float labelOffset = majorTickLength + labelGap;

    float yMin = 0;
    float yMax = 0;
    transform.getModelYBounds(yMin, yMax);
    const float step = data.majorValueSpacing;
    const float first = yMin - std::fmod(yMin, step);

    // Minor lines belong to each major step, the one below the pane's bottom included.
    if (verticalGridMode == GridMajorMinor && step > 0 && std::isfinite(first)
        && (yMax - first) / step < float(kMaxValueLines)) {
        for (int k = 0;; ++k) {
            const float v = first + float(k) * step;
            if (!(v < yMax) || k > kMaxValueLines)
                break;
            // Four lines split a major step into five; a fifth would fall on the next major line.
            // From 100 with a major spacing of 10 they lie at 102, 104, 106 and 108.
            for (int m = 1; m <= 4; ++m) {
                const float py = (v + float(m) * data.minorValueSpacing) * transform.scaleY + transform.offsetY;
                if (py < top || py > bottom)
                    continue;
                const int iy = int(py);
                drawHLine(painter, left, left - minorTick, iy, minorTickColor);
                drawHLine(painter, right, right + minorTick, iy, minorTickColor);
                drawHLine(painter, left, right, iy, minorGridColor);
            }
        }
    }

    // Major lines come after the minor ones, so they win where both fall on the same pixel row.
    for (const ValueTick &tick : majorValueTicks(data)) {
        const int iy = int(tick.y);
        drawHLine(painter, left, right, iy, majorGridColor);
        if (flags & LeftValueAxis)
            drawHLine(painter, left, left - majorTick, iy, majorTickColor);
        if (flags & RightValueAxis)
            drawHLine(painter, right, right + majorTick, iy, majorTickColor);

        if (!(flags & (LeftValueAxis | RightValueAxis)))
            continue;
        // Uses the font the painter carries on entry, so the caller must set the axis font before
        // this step.
        const QStaticText &label = valueLabel(tick.value, painter->font());
        if (!valueLabelFits(tick, label, rect))
            continue;
        const QSizeF size = label.size();
        const int labelY = int(tick.y - float(size.height()) / 2);
        painter->setPen(labelPen);
        // Right-aligns the text against the tick. With the pane's left at 60, a label 30 wide and
        // an offset of 5 + 7, it starts at 18 and ends 12 pixels before the pane.
        if (flags & LeftValueAxis)
            painter->drawStaticText(QPoint(int(float(rect.left()) - float(size.width()) - labelOffset), labelY), label);
        if (flags & RightValueAxis)
            painter->drawStaticText(QPoint(int(float(right) + labelOffset), labelY), label);
    }
}

QVector<ChartTimeAxis::Tick> ChartSpace::Impl::timeTicks(const SRenderData &data, Timeline *timeline,
                                                        int &minKind) const
{
    // Set before the early return, so callers can compare against minKind even without a timeline.
    // The returned ticks may still include kinds below minKind; leaving those out is up to the
    // caller.
    minKind = ChartTimeAxis::KindTime;
    if (!timeline)
        return {};
    return ChartTimeAxis::ticks(*timeline, transform, data.majorTimeSpacing, minLabelSpacing, minKind);
}

// The caller owns dayFirst and starts it at -1; the first day label made turns it into 0 or 1 for
// the calls that follow. A cached time returns at once, so a change of font or date format shows
// up only after the cache is emptied.
const QStaticText &ChartSpace::Impl::timeLabel(const ChartTimeAxis::Tick &tick, const QFont &font, int &dayFirst)
{
    auto it = timeLabelCache.find(tick.time);
    if (it != timeLabelCache.end())
        return *it;
    QString format;
    switch (tick.kind) {
    case ChartTimeAxis::KindTime:
        format = QStringLiteral("hh:mm");
        break;
    case ChartTimeAxis::KindDay:
        if (dayFirst < 0) { // read once per paint, only when a label is made
            dayFirst = Settings::cachedValue(Utilities::getMainSettingsFilePath(), DAY_TIME_FORMAT_KEY).toString()
                    == EU_DATE_TIME_FORMAT
                ? 1
                : 0;
        }
        format = dayFirst ? QStringLiteral("dd/MM") : QStringLiteral("MM/dd");
        break;
    case ChartTimeAxis::KindMonth:
        format = QStringLiteral("MMM");
        break;
    default:
        format = QStringLiteral("yyyy");
        break;
    }
    // Formatted in market time, which is also what the day, month and year changes of the ticks
    // are decided in.
    return *timeLabelCache.insert(tick.time, makeLabel(MarketData::marketDateTime(tick.time).toString(format), font));
}

void ChartSpace::Impl::paintHAxisAndGrid(QPainter *painter, const SRenderData &data, Timeline *timeline)
{
    int minKind = ChartTimeAxis::KindTime;
    const QVector<ChartTimeAxis::Tick> ticks = timeTicks(data, timeline, minKind);
    const int top = int(data.rect.top());
    const int bottom = int(data.rect.bottom());
    const QPen labelPen(labelColor);
    const bool axis = flags & TimeAxis;
    int dayFirst = -1;
    const RasterFill direct(painter);
    for (const ChartTimeAxis::Tick &tick : ticks) {
        // Drops line and label together. For ticks of the kinds time, day, day, time, the two
        // neighbouring days raise minKind to day and the two time ticks vanish.
        if (tick.kind < minKind)
            continue;
        const int x = int(tick.x);
        drawVLine(painter, direct, x, top, bottom, majorGridColor);
        if (!axis)
            continue;
        drawVLine(painter, direct, x, bottom, bottom + int(timeTickLength), majorTickColor);
        const QStaticText &label = timeLabel(tick, painter->font(), dayFirst);
        painter->setPen(labelPen);
        // Centres the text under its line: at x = 200, a label 30 wide starts at 185. With the
        // default lengths it sits 16 + 4 pixels below the pane.
        painter->drawStaticText(QPoint(int(tick.x - float(label.size().width()) / 2),
                                       int(float(bottom) + timeTickLength + timeLabelGap)),
                                label);
    }
}

void ChartSpace::Impl::paintYValueCursor(QPainter *painter, const SRenderData &data)
{
    const float py = cursorValue * transform.scaleY + transform.offsetY;
    // Written as a negated range test so that a position that is not a number also draws nothing.
    // It comes before save(), so the early return leaves no unmatched state on the painter.
    if (!(py >= float(data.rect.top()) && py <= float(data.rect.bottom())))
        return;
    painter->save();
    const QFont font = scaledFont(axisFont);
    painter->setFont(font);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QString text = FormatNumeric::movingDecimals(cursorValue, 2, 4, true, false);
    const QFontMetricsF metrics(font);
    const qreal w = metrics.horizontalAdvance(text);
    const qreal h = metrics.height();
    // The label stands outside the pane: for a pane from 0 to 500 and a gap of 4 it starts at 505.
    // A text 40 wide gets a box of 54, with labelGap on both sides.
    const qreal x0 = data.rect.x() + data.rect.width() + 1 + cursorGap;
    const QRectF label(x0, py - h / 2, w + 2 * labelGap, h);

    painter->setPen(Qt::NoPen);
    painter->setBrush(cursorColor);
    painter->drawRoundedRect(label, 3, 3, Qt::AbsoluteSize);
    // Bridges the gap between label and pane. With a text height of 20 its two points are 12
    // pixels apart, at 493 and 505, so it reaches over the pane's right edge.
    paintTriMarker(painter, QPointF(x0 - 0.6 * h, py), QPointF(x0, py), Qt::NoPen, QBrush(cursorColor));
    painter->setPen(QPen(QBrush(QColor(Qt::white)), 1.0));
    painter->drawText(label, Qt::AlignCenter, text);
    painter->restore();
}

// Runs the steps of a paint without a painter: same render data, same ticks, same minKind filter.
// The labels land in the cache that painting reads, hence the scaled axis font.
QVector<ChartSpace::AxisTick> ChartSpace::timeTicksForTest(Timeline *timeline)
{
    SRenderData data;
    d->prepareRendering(boundingRect(), data);
    const QFont font = d->scaledFont(d->axisFont);
    int minKind = ChartTimeAxis::KindTime;
    int dayFirst = -1;
    QVector<AxisTick> result;
    for (const ChartTimeAxis::Tick &tick : d->timeTicks(data, timeline, minKind)) {
        if (tick.kind < minKind)
            continue;
        AxisTick out;
        out.pos = tick.x;
        out.time = tick.time;
        out.kind = tick.kind;
        out.label = d->timeLabel(tick, font, dayFirst).text();
        result.append(out);
    }
    return result;
}

QVector<ChartSpace::AxisTick> ChartSpace::valueTicksForTest()
{
    SRenderData data;
    d->prepareRendering(boundingRect(), data);
    const QFont font = d->scaledFont(d->axisFont);
    QVector<AxisTick> result;
    for (const Impl::ValueTick &tick : d->majorValueTicks(data)) {
        AxisTick out;
        out.pos = tick.y;
        out.value = tick.value;
        const QStaticText &label = d->valueLabel(tick.value, font);
        // A tick without a visible label is still returned, with its label left empty. That
        // happens when neither value axis is on or when the text would stick out of the pane.
        if ((d->flags & (LeftValueAxis | RightValueAxis)) && d->valueLabelFits(tick, label, data.rect))
            out.label = label.text();
        result.append(out);
    }
    return result;
}
