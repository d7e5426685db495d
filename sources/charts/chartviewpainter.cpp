/*
 * Draws one paint of the chart from a Scene handed in by the caller: paint() clips to the image
 * and runs paintLayers(), which goes over the panes twice, backgrounds then content, with the
 * watermark in between and the overlays after. The watermark is the costly part, so its fitted
 * fonts and laid-out texts are kept in mutable members between paints and redone when an input
 * they were made from changes. The const paint methods therefore still write to the object.
 */
#include "chartviewpainter.h"

#include "chartspace.h"
#include "timeline.h"
#include "transforminfo.h"

#include <formatnumeric.h>
#include <marketdata.h>
#include <stylemanager.h>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

const QString kFontFamily = QStringLiteral("Helvetica Neue");

QPen thinPen(const QColor &color)
{
    return QPen(QBrush(color), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

// Applied at paint time, so a changed font factor shows at the next paint. The product is cut to
// whole pixels (11 at a factor of 1.25 gives 13) and kept at 1 or more, as setPixelSize() refuses
// zero. The font must have a pixel size: one set in points reports -1 and would end up at 1.
QFont scaled(QFont font)
{
    font.setPixelSize(std::max(1, int(font.pixelSize() * StyleManager::getFontFactor())));
    return font;
}

} // namespace

ChartViewPainter::ChartViewPainter()
    : m_labelFont(kFontFamily)
    , m_companyFont(kFontFamily)
    , m_symbolFont(kFontFamily)
{
    // Sizes before the font factor, set in pixels because scaled() reads the pixel size.
    m_labelFont.setPixelSize(11);
    m_companyFont.setPixelSize(45);
    m_symbolFont.setPixelSize(80);
    // Gives the colours a value before the first paint, even if the owner never calls setTheme().
    setTheme(true);
}

void ChartViewPainter::setTheme(bool light)
{
    m_splitterColor = QColor(light ? "#e6e6e6" : "#535e70");
    m_watermarkColor = QColor(light ? "#e6e6e6" : "#3e4853");
    // An alpha of 40 out of 255 leaves the bars readable through the selection. The other two
    // colours are opaque.
    m_selectionColor = light ? QColor(120, 120, 120, 40) : QColor(255, 255, 255, 40);
}

// Measures the text once at the given size and scales the font by the tighter of the two ratios.
// Text measured at 400 x 60 for a 200 x 90 rectangle gives min(1.5, 0.5, 1) = 0.5, so an 80 pixel
// font becomes 40.
QFont ChartViewPainter::adjustedToFit(QFont font, const QString &text, const QRectF &rect, int flags)
{
    const QRect r(int(std::round(rect.x())), int(std::round(rect.y())), int(std::round(rect.width())),
                  int(std::round(rect.height())));
    const QRect b = QFontMetrics(font).boundingRect(r, flags, text);
    // Empty text has no extent to divide by; the font comes back as it was.
    if (b.height() <= 0 || b.width() <= 0)
        return font;
    const qreal k = std::min({rect.height() / b.height(), rect.width() / b.width(), qreal(1)});
    // pixelSize() is -1 for a font set in points, which has to be scaled through its point size
    // instead.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(k * font.pixelSize())));
    else
        font.setPointSizeF(font.pointSizeF() * k);
    return font;
}

// The base font is compared after scaling, so a new font factor also causes a refit. Symbol and
// company name each need a cache of their own: sharing one would make them replace each other on
// every paint.
QFont ChartViewPainter::fittedFont(FittedFont &cache, const QFont &base, const QString &text, const QRectF &rect)
{
    if (!cache.valid || cache.rect != rect || cache.text != text || cache.base != base) {
        cache.fitted = adjustedToFit(base, text, rect, Qt::TextWordWrap);
        cache.base = base;
        cache.text = text;
        cache.rect = rect;
        cache.valid = true;
    }
    return cache.fitted;
}

// Takes the font and layout direction from the painter, so both must be set before the call; they
// are part of the cache key along with the arguments.
void ChartViewPainter::drawLaidOut(QPainter *painter, LaidOutText &cache, const QRect &rect, int flags,
                                   const QString &text)
{
    const QFont &font = painter->font();
    const Qt::LayoutDirection direction = painter->layoutDirection();
    if (!cache.valid || cache.rect != rect || cache.flags != flags || cache.text != text || cache.font != font
        || cache.direction != direction) {
        // Set even if the text turns out not to be usable, so that the refusal is remembered too
        // and the checks below are not repeated on every paint.
        cache.valid = true;
        cache.direction = direction;
        cache.rect = rect;
        cache.flags = flags;
        cache.text = text;
        cache.font = font;
        // drawText() breaks lines at these itself, and places a line wider
        // than its room its own way: both are left to it.
        const bool breaks = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator;
        });
        const Qt::Alignment horizontal = Qt::Alignment(flags) & Qt::AlignHorizontal_Mask;
        const Qt::Alignment vertical = Qt::Alignment(flags) & Qt::AlignVertical_Mask;
        // Only the flag combinations reproduced below are accepted: centred horizontally, at the
        // top or bottom, with or without word wrap. Any other flag leaves the text to drawText().
        cache.usable = !breaks && !text.isEmpty() && horizontal == Qt::AlignHCenter
                       && (vertical == Qt::AlignTop || vertical == Qt::AlignBottom)
                       && (flags & ~int(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask | Qt::TextWordWrap)) == 0;
        if (cache.usable) {
            QTextOption option(Qt::AlignHCenter);
            // As drawText() lays out: in the painter's direction, not the
            // one the text's first letters suggest.
            option.setTextDirection(direction);
            // ManualWrap breaks only at explicit line breaks, which were ruled out above, so text
            // without the wrap flag stays on one line.
            option.setWrapMode(flags & Qt::TextWordWrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
            cache.layout = QStaticText(text);
            cache.layout.setTextFormat(Qt::PlainText);
            cache.layout.setTextOption(option);
            cache.layout.setTextWidth(rect.width());
            cache.layout.prepare(QTransform(), font);
            const QSizeF size = cache.layout.size();
            // Word wrap cannot split a single long word, so the layout may still come out wider
            // than the room.
            cache.usable = size.width() <= rect.width();
            // Static text is placed by its top left corner, so bottom alignment is worked out
            // here: a 90 pixel high text in a rectangle at y 0, 200 high, starts at 110.
            cache.topLeft = QPointF(rect.x(), vertical == Qt::AlignBottom ? rect.y() + rect.height() - size.height()
                                                                          : qreal(rect.y()));
        }
    }
    // Tested on every call rather than cached, as the painter's transform can change while the key
    // stays the same. Scaling or rotation goes to drawText().
    if (cache.usable && painter->transform().type() <= QTransform::TxTranslate)
        painter->drawStaticText(cache.topLeft, cache.layout);
    else
        painter->drawText(rect, flags, text);
}

void ChartViewPainter::paint(QPainter *painter, const Scene &scene) const
{
    // The raster engine strokes a line that reaches the image's edges on a
    // slow path (a pane's outline cost half a millisecond) unless a clip is
    // set: a clip on the image's own bounds changes no pixel.
    painter->save();
    if (!painter->hasClipping() && painter->device()) {
        const QRectF image(0, 0, painter->device()->width(), painter->device()->height());
        bool invertible = false;
        // setClipRect() takes logical coordinates, so the image's bounds are mapped back through
        // the painter's transform: with a shift of (10, 20) the clip starts at (-10, -20). A
        // transform without an inverse gets no clip.
        const QTransform fromDevice = painter->deviceTransform().inverted(&invertible);
        if (invertible)
            painter->setClipRect(fromDevice.mapRect(image));
    }
    paintLayers(painter, scene);
    // Also undoes the pens and brushes of steps such as paintSeparators() that do not restore the
    // painter themselves.
    painter->restore();
}

void ChartViewPainter::paintLayers(QPainter *painter, const Scene &scene) const
{
    for (ChartSpace *pane : scene.laidOut)
        pane->paint(painter, scene.timeline, ChartSpace::LayerBackground);
    // Below the bars and drawings, above the grid.
    paintWatermark(painter, scene);
    for (ChartSpace *pane : scene.laidOut)
        pane->paint(painter, scene.timeline, ChartSpace::LayerContent);
    // The order matters from here on: the halt tint covers the separators inside the panes, while
    // the crosshair and its labels are drawn over it and keep their colours.
    paintSeparators(painter, scene);
    paintHaltOverlay(painter, scene);
    paintCursor(painter, scene);
    paintSelection(painter, scene);
}

void ChartViewPainter::paintWatermark(QPainter *painter, const Scene &scene) const
{
    painter->save();
    const QRectF &R = scene.panesRect;
    // Only the size of this upper half matters for fitting, so it serves the company name in the
    // lower half as well. The symbol sits at the bottom of its half and the name at the top of the
    // other, so they meet at the middle.
    const QRectF half(R.x(), R.y(), R.width(), R.height() / 2);
    const QFont f1 = fittedFont(m_symbolFit, scaled(m_symbolFont), scene.symbol, half);
    const QFont f2 = fittedFont(m_companyFit, scaled(m_companyFont), scene.companyName, half);
    painter->setPen(QPen(QBrush(m_watermarkColor), 3));
    painter->setFont(f1);
    drawLaidOut(painter, m_symbolText, QRect(int(R.x()), int(R.y()), int(R.width()), int(R.height() / 2)),
                Qt::AlignHCenter | Qt::AlignBottom, scene.symbol);
    painter->setFont(f2);
    drawLaidOut(painter, m_companyText,
                QRect(int(R.x()), int(R.y() + R.height() / 2), int(R.width()), int(R.height() / 2)),
                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, scene.companyName);
    painter->restore();
}

void ChartViewPainter::paintSeparators(QPainter *painter, const Scene &scene) const
{
    painter->setPen(QPen(QBrush(m_splitterColor), 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    // One line under each pane but the last: three panes get two lines, one pane or none gets
    // none.
    for (int i = 0; i + 1 < scene.laidOut.size(); ++i) {
        const ChartSpace *pane = scene.laidOut.at(i);
        const qreal y = pane->y() + pane->height();
        painter->drawLine(QPointF(0, y), QPointF(scene.itemWidth, y));
    }
}

void ChartViewPainter::paintHaltOverlay(QPainter *painter, const Scene &scene) const
{
    if (scene.halted)
        painter->fillRect(scene.panesRect, QColor(255, 0, 0, 40));
}

// The crosshair spans the whole chart area, but its value is read through the transform of the
// pane under the cursor. Without a timeline the lines are still drawn and the labels left out.
void ChartViewPainter::paintCursor(QPainter *painter, const Scene &scene) const
{
    if (!scene.cursorPane)
        return;
    const QPen linePen = thinPen(QColor(QStringLiteral("#c8dbe7")));
    const QPen textPen = thinPen(QColor(QStringLiteral("#2280c0")));
    const QBrush labelBrush(QColor(QStringLiteral("#ffffff")));
    const QFont font = scaled(m_labelFont);
    painter->save();
    painter->setFont(font);

    const qreal x0 = scene.chartArea.x();
    const qreal y0 = scene.chartArea.y();
    const qreal w = scene.chartArea.width();
    const qreal h = scene.chartArea.height();
    const qreal cx = scene.cursor.x();
    const qreal cy = scene.cursor.y();
    const qreal s = m_markerSize;
    // Half the base of an equilateral triangle of height s, from tan 30°: about 2.9 pixels for a
    // height of 5.
    const qreal t30 = 0.57735 * s;

    if (scene.crossLines) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(linePen);
        // A single stroke draws both edge markers and the line between them: round the left
        // triangle, back to its tip, across to the right tip and round that triangle. The tips
        // touch the chart area and the bases lie outside it.
        const QPointF horizontal[8] = {{x0, cy}, {x0 - s, cy + t30}, {x0 - s, cy - t30}, {x0, cy},
                                       {x0 + w, cy}, {x0 + w + s, cy - t30}, {x0 + w + s, cy + t30}, {x0 + w, cy}};
        const QPointF vertical[8] = {{cx, y0}, {cx + t30, y0 - s}, {cx - t30, y0 - s}, {cx, y0},
                                     {cx, y0 + h}, {cx - t30, y0 + h + s}, {cx + t30, y0 + h + s}, {cx, y0 + h}};
        painter->drawPolyline(horizontal, 8);
        painter->drawPolyline(vertical, 8);
    }

    if (scene.labels && scene.timeline) {
        const QFontMetricsF metrics(font);
        const qreal fh = metrics.height();
        const TransformInfo *t = scene.cursorPane->getTransformInfo();
        const float v = t->invOffsetY + t->invScaleY * float(cy);
        QString valueText;
        if (scene.cursorOnVolume) {
            valueText = QString::number(double(v), 'f', 0);
        } else {
            // The bounds are strict: 1000 itself still gets 3 and 100 gets 4, as do negative
            // values.
            const int decimals = v > 1000 ? 2 : (v > 100 ? 3 : 4);
            valueText = FormatNumeric::movingDecimals(v, 2, decimals, true, false);
        }
        const qreal tw = metrics.horizontalAdvance(valueText);
        const qint64 time = scene.timeline->modelToTime(t->invOffsetX + t->invScaleX * float(cx));
        const QString timeText = MarketData::marketDateTime(time).toString(scene.timeFormat);
        const qreal ttw = metrics.horizontalAdvance(timeText);
        // Counted from the chart's edge, so the marker's height comes first: 5 + 3 leaves the
        // labels 8 pixels out, clear of the triangles.
        const qreal gx = s + m_labelGapX;
        const qreal gy = s + m_labelGapY;
        const QRectF left(x0 - tw - gx, cy - fh / 2, tw, fh);
        const QRectF right(x0 + w + gx, cy - fh / 2, tw, fh);
        const QRectF top(cx - ttw / 2, y0 - fh - gy, ttw, fh);
        const QRectF bottom(cx - ttw / 2, y0 + h + gy, ttw, fh);
        painter->setPen(Qt::NoPen);
        painter->setBrush(labelBrush);
        // The boxes are filled before the text and without an outline, which would make them
        // larger than the measured text.
        for (const QRectF &r : {left, right, top, bottom})
            painter->drawRect(r);
        painter->setPen(textPen);
        painter->setBrush(Qt::NoBrush);
        painter->drawText(left, Qt::AlignRight | Qt::AlignVCenter, valueText);
        painter->drawText(right, Qt::AlignLeft | Qt::AlignVCenter, valueText);
        painter->drawText(top, Qt::AlignCenter, timeText);
        painter->drawText(bottom, Qt::AlignCenter, timeText);
    }
    painter->restore();
}

void ChartViewPainter::paintSelection(QPainter *painter, const Scene &scene) const
{
    if (scene.selectionStart.isNull() || scene.selectionEnd.isNull())
        return;
    // A band dragged leftwards is the same band.
    const qreal startX = std::min(scene.selectionStart.x(), scene.selectionEnd.x());
    const qreal endX = std::max(scene.selectionStart.x(), scene.selectionEnd.x());
    // Cut to the chart area and to whole pixels: a drag from 100.7 to 250.2 fills 100 to 250. One
    // that lies outside the area, or within a single pixel such as 10.2 to 10.9, leaves nothing to
    // fill.
    const int x1 = int(std::max(startX, scene.chartArea.left()));
    const int x2 = int(std::min(endX, scene.chartArea.right()));
    if (x2 <= x1)
        return;
    painter->fillRect(QRectF(x1, scene.chartArea.y(), x2 - x1, scene.chartArea.height()), m_selectionColor);
}
