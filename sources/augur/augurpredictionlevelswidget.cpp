/*
 * Paints a price ladder in square cells, each as wide as the widest price plus padding, and slides
 * it back after a drag. The size methods count cells, calcLastPriceRect() places the last price on
 * the unshifted ladder, and paint() shifts everything so that this place lands at the item's
 * centre plus m_dragOffset. Ladder updates and offset changes only schedule a repaint, which reads
 * the ladder afresh. Mouse events change the offset and steer two timers: one waits, the other
 * brings the offset back to zero.
 */
#include "augurpredictionlevelswidget.h"

#include <stylemanager.h>

#include <QFontMetrics>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kStartAnimationDelayMs = 500;
constexpr int kAnimationTickMs = 40;
// Seven partial steps and a closing tick that sets zero make the slide last about 8 * 40 = 320 ms.
constexpr int kAnimationSteps = 7;
constexpr int kMarkerWidth = 20;

const QColor kSupportArea(251, 37, 43);
const QColor kResistanceArea(0, 178, 25);
const QColor kPivotColumn(254, 254, 0);
const QColor kDarkRed(193, 30, 34);
const QColor kLightRed(249, 87, 92);
const QColor kDarkGreen(0, 132, 11);
const QColor kLightGreen(0, 235, 10);

QString priceText(float value)
{
    return QString::number(double(value), 'f', 2);
}

int intermediateCount(const QVector<AugurPredictionLevels::Step> &steps)
{
    int count = 0;
    for (const auto &step : steps)
        count += step.second.size();
    return count;
}

// Cells a level takes on screen: its circle and the intermediate prices before it.
int cellsOf(const QVector<AugurPredictionLevels::Step> &steps, int index)
{
    // A level without a step entry still takes the one cell of its circle.
    return 1 + (index < steps.size() ? steps.at(index).second.size() : 0);
}

} // namespace

AugurPredictionLevelsWidget::AugurPredictionLevelsWidget(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_levels(new AugurPredictionLevels)
    , m_font(QStringLiteral("Helvetica Neue"))
{
    // The property's type is known to the meta-object system by this name.
    qRegisterMetaType<AugurPredictionLevelsPtr>("AugurPredictionLevelsPtr");
    // The cast cuts to whole pixels: a factor of 1.5 gives 16.5 and so a 16-pixel font.
    m_font.setPixelSize(int(StyleManager::getFontFactor() * 11));
    // A QQuickItem gets neither mouse presses nor hover events until it asks for them; dragging
    // and the slide back need both.
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptHoverEvents(true);

    m_startTimer.setInterval(kStartAnimationDelayMs);
    m_animationTimer.setInterval(kAnimationTickMs);
    connect(&m_startTimer, &QTimer::timeout, this, &AugurPredictionLevelsWidget::onStartAnimation);
    connect(&m_animationTimer, &QTimer::timeout, this, &AugurPredictionLevelsWidget::onAnimationTimer);
    connect(m_levels.data(), &AugurPredictionLevels::updated, this, &AugurPredictionLevelsWidget::onUpdate);
}

AugurPredictionLevelsPtr AugurPredictionLevelsWidget::getPredictionLevels() const
{
    return m_levels;
}

void AugurPredictionLevelsWidget::setPredictionLevels(const AugurPredictionLevelsPtr &levels)
{
    // Other holders may keep the old ladder alive; without the disconnect its updates would go on
    // repainting this item.
    if (m_levels)
        disconnect(m_levels.data(), &AugurPredictionLevels::updated, this, &AugurPredictionLevelsWidget::onUpdate);
    // A null pointer becomes an empty ladder, which paints nothing, so m_levels is never null and
    // the other methods dereference it unchecked.
    m_levels = levels ? levels : AugurPredictionLevelsPtr(new AugurPredictionLevels);
    connect(m_levels.data(), &AugurPredictionLevels::updated, this, &AugurPredictionLevelsWidget::onUpdate);
    m_dragOffset = 0;
    emit predictionLevelsChanged();
    update();
}

int AugurPredictionLevelsWidget::calcMaxNumberWidth(const QFontMetrics &metrics) const
{
    // One width serves all cells, so the pivot, the levels and the intermediate prices are all
    // measured, in the two-decimal form in which they are drawn.
    int widest = metrics.horizontalAdvance(priceText(m_levels->pivot));
    auto measureLevels = [&](const QVector<AugurPredictionLevels::Level> &levels) {
        for (const auto &level : levels)
            widest = std::max(widest, metrics.horizontalAdvance(priceText(level.first)));
    };
    auto measureSteps = [&](const QVector<AugurPredictionLevels::Step> &steps) {
        for (const auto &step : steps)
            for (float price : step.second)
                widest = std::max(widest, metrics.horizontalAdvance(priceText(price)));
    };
    measureLevels(m_levels->resistances);
    measureLevels(m_levels->supports);
    measureSteps(m_levels->resistanceSteps);
    measureSteps(m_levels->supportSteps);
    return widest + 10;
}

int AugurPredictionLevelsWidget::cellWidth() const
{
    // Must use the same font as paint(), or the marker's position would not match the cells drawn
    // there. Each call measures the whole ladder again.
    return calcMaxNumberWidth(QFontMetrics(m_font));
}

float AugurPredictionLevelsWidget::supportSize() const
{
    return float(cellWidth() * (m_levels->supports.size() + intermediateCount(m_levels->supportSteps)));
}

float AugurPredictionLevelsWidget::resistanceSize() const
{
    return float(cellWidth() * (m_levels->resistances.size() + intermediateCount(m_levels->resistanceSteps)));
}

QSizeF AugurPredictionLevelsWidget::levelsSize() const
{
    const int c = cellWidth();
    // The longer side counts twice, which keeps the pivot at W / 2. With c = 50, 7 support cells
    // (350) and 2 resistance cells (100), the width is 100 + 700 = 800. The 2 * c covers the pivot
    // column and half a cell of margin at either end.
    return QSizeF(2.0 * c + 2.0 * double(std::max(supportSize(), resistanceSize())), 3.0 * c);
}

QRectF AugurPredictionLevelsWidget::calcLastPriceRect() const
{
    const AugurPredictionLevels &l = *m_levels;
    // A negative price means none is known yet; the zero-sized marker then draws no triangles.
    if (l.lastPrice < 0)
        return QRectF(0, 0, 0, 0);

    const qreal W = levelsSize().width();
    const int c = cellWidth();
    qreal x = (W - kMarkerWidth) / 2;

    if (l.lastPrice > l.pivot) {
        // acc counts the cells between the pivot and the segment being looked at.
        int acc = 0;
        for (int i = 0; i < l.resistances.size(); ++i) {
            const float price = l.resistances.at(i).first;
            const int cells = cellsOf(l.resistanceSteps, i);
            // The first level at or above the last price closes the segment, so prev < lastPrice
            // <= price and the division below cannot be by zero.
            if (price >= l.lastPrice) {
                const float prev = i == 0 ? l.pivot : l.resistances.at(i - 1).first;
                const qreal f = (l.lastPrice - prev) / (price - prev);
                // Pivot 10.00, first level 10.10 with three prices between and last price 10.05: f
                // = 0.5 of 4 cells puts the marker's centre 2 cells right of W / 2, on the
                // intermediate price 10.05. The 10 is half of kMarkerWidth.
                x = W / 2 + qreal(c) * acc + f * c * cells - 10;
                break;
            }
            acc += cells;
        }
    } else if (l.lastPrice < l.pivot) {
        int acc = 0;
        for (int i = 0; i < l.supports.size(); ++i) {
            const float price = l.supports.at(i).first;
            const int cells = cellsOf(l.supportSteps, i);
            if (price <= l.lastPrice) {
                const float prev = i == 0 ? l.pivot : l.supports.at(i - 1).first;
                // Support prices fall away from the pivot, so g grows from 0 at the previous level
                // to 1 at this one, and the offset is subtracted to go left.
                const qreal g = 1 - (l.lastPrice - price) / (prev - price);
                x = W / 2 - (qreal(c) * acc + g * c * cells) - 10;
                break;
            }
            acc += cells;
        }
    }
    return QRectF(x, 0, kMarkerWidth, height());
}

void AugurPredictionLevelsWidget::paint(QPainter *painter)
{
    const AugurPredictionLevels &l = *m_levels;
    if (l.supports.isEmpty() && l.resistances.isEmpty())
        return;

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setFont(m_font);
    const QFontMetrics metrics(m_font);

    QRectF marker = calcLastPriceRect();
    const qreal W = levelsSize().width();
    const int c = calcMaxNumberWidth(metrics);
    const qreal H = height();
    const qreal left = (W - c) / 2;
    QRectF pivotColumn(left, 0, c, H);
    QRectF supportArea(0, 0, left, H);
    QRectF resistanceArea(left + c, 0, W - left - c, H);
    const int zeroWidth = metrics.horizontalAdvance(QStringLiteral("0"));

    // Keeps the last-price marker at the item's centre, wherever it lies on the ladder.
    const float shift = float(width() / 2 - (marker.x() + marker.width() / 2)) + float(m_dragOffset);
    // The marker takes the same shift as the ladder, drag included. In an item 400 wide, a marker
    // centre at 500 and a drag of 30 give a shift of -70, so it is drawn around 430.
    marker.translate(shift, 0);
    pivotColumn.translate(shift, 0);
    supportArea.translate(shift, 0);
    resistanceArea.translate(shift, 0);
    // After the shift the outer edges are pinned to the item's own, so the background has no gap
    // however far the ladder has moved.
    supportArea.setLeft(0);
    resistanceArea.setRight(width());

    const QPen darkRed(kDarkRed, 2);
    const QPen lightRed(kLightRed, 2);
    const QPen darkGreen(kDarkGreen, 2);
    const QPen lightGreen(kLightGreen, 2);
    const QPen white(QColor(255, 255, 255), 1);
    const QPen black(QColor(0, 0, 0), 1);
    const qreal top = (H - c) / 2;

    // Draws one side; direction -1 walks left from the pivot column (supports),
    // +1 walks right (resistances).
    auto drawSide = [&](const QVector<AugurPredictionLevels::Level> &levels,
                        const QVector<AugurPredictionLevels::Step> &steps, int current, int direction,
                        const QPen &linePen, const QPen &currentPen) {
        // x is the left edge of the current cell; starting at the pivot column's edge, one step in
        // either direction reaches the neighbouring cell.
        qreal x = pivotColumn.left();
        for (int i = 0; i < levels.size(); ++i) {
            const qreal segmentStart = x;
            const AugurPredictionLevels::Step step =
                i < steps.size() ? steps.at(i) : AugurPredictionLevels::Step(-1, {});
            for (float price : step.second) {
                x += direction * c;
                const int centre = int(x + c / 2.0);
                painter->setPen(linePen);
                painter->drawLine(centre, 0, centre, int(top));
                painter->setPen(black);
                painter->drawText(QRectF(x, top, c, c), Qt::AlignCenter, priceText(price));
            }
            x += direction * c;
            const QRectF circle(x, top, c, c);
            const QPen &circlePen = i == current ? currentPen : linePen;
            painter->setPen(circlePen);
            // Drawn before the circle, which then covers the middle of the line.
            painter->drawLine(QLineF(circle.center().x(), 0, circle.center().x(), H));
            painter->setBrush(circlePen.color());
            painter->drawEllipse(circle);
            painter->setBrush(Qt::NoBrush);
            painter->setPen(white);
            painter->drawText(circle, Qt::AlignCenter, priceText(levels.at(i).first));
            painter->setPen(black);
            painter->drawText(QPointF(circle.right() - zeroWidth, top), QString::number(levels.at(i).second));

            // The distance to the previous level, centred between the two circles.
            const qreal lo = std::min(x, segmentStart);
            const qreal span = std::abs(segmentStart - x);
            // Halfway between the two cells' left edges lies the left edge of a cell centred
            // between them. With c = 50 and edges at 200 and 400, the label spans 300 to 350 and
            // the lines run from 225 to 300 and from 350 to 425, circle centre to circle centre.
            const QRectF label(lo + span / 2, top + c, c, H - top - c);
            const int y = int(top + c + (H - top - c) / 2);
            const qreal centreHere = x + c / 2;
            const qreal centrePrev = centreHere + (segmentStart - x);
            const qreal nearEnd = std::min(centreHere, centrePrev);
            const qreal farEnd = std::max(centreHere, centrePrev);
            painter->setPen(linePen);
            painter->drawLine(int(nearEnd), y, int(label.left()), y);
            painter->drawLine(int(label.right()), y, int(farEnd), y);
            if (step.first > 0) {
                painter->setPen(black);
                painter->drawText(label, Qt::AlignCenter, priceText(step.first));
            }
        }
    };

    painter->fillRect(supportArea, kSupportArea);
    drawSide(l.supports, l.supportSteps, l.supportIndex, -1, darkRed, lightRed);
    painter->fillRect(resistanceArea, kResistanceArea);
    drawSide(l.resistances, l.resistanceSteps, l.resistanceIndex, +1, darkGreen, lightGreen);

    // Filled after both sides because the first distance line of each starts at the pivot's
    // centre; the fill hides the part inside the column.
    painter->fillRect(pivotColumn, kPivotColumn);
    if (l.pivot > 0) {
        painter->setPen(black);
        painter->drawText(pivotColumn, Qt::AlignCenter, priceText(l.pivot));
    }

    // Painted last to stay on top: one triangle points down from the upper edge, the other up from
    // the lower, each half the marker's width deep.
    QPainterPath triangles;
    triangles.moveTo(marker.x(), marker.y());
    triangles.lineTo(marker.x() + marker.width(), marker.y());
    triangles.lineTo(marker.x() + marker.width() / 2, marker.y() + marker.width() / 2);
    triangles.closeSubpath();
    triangles.moveTo(marker.x(), marker.y() + marker.height());
    triangles.lineTo(marker.x() + marker.width(), marker.y() + marker.height());
    triangles.lineTo(marker.x() + marker.width() / 2, marker.y() + marker.height() - marker.width() / 2);
    triangles.closeSubpath();
    painter->fillPath(triangles, QColor(0, 0, 0));
}

void AugurPredictionLevelsWidget::onUpdate()
{
    // update() only schedules a paint, so a burst of ladder updates can end in a single repaint.
    update();
}

void AugurPredictionLevelsWidget::stopTimers()
{
    // The offset stays where the slide had brought it, and a new drag goes on from there.
    m_startTimer.stop();
    m_animationTimer.stop();
}

void AugurPredictionLevelsWidget::onStartAnimation()
{
    // The timer repeats by default; left running, it would restart the slide every 500 ms.
    m_startTimer.stop();
    m_stepsLeft = kAnimationSteps;
    m_animationStep = float(m_dragOffset) / -float(kAnimationSteps);
    m_animationTimer.start();
}

void AugurPredictionLevelsWidget::onAnimationTimer()
{
    if (m_stepsLeft > 0) {
        // The cast drops the fraction: an offset of 100 gives -14.28, so seven ticks move it by
        // -14 each and leave 2.
        m_dragOffset += int(m_animationStep);
        --m_stepsLeft;
    } else {
        // The closing tick clears that remainder. Offsets below 7 pixels move only here, since
        // their step is cut to 0.
        m_dragOffset = 0;
        m_animationTimer.stop();
    }
    update();
}

void AugurPredictionLevelsWidget::mousePressEvent(QMouseEvent *event)
{
    // A non-null point marks a drag in progress. The event is not handed to the base class, which
    // would ignore it and so lose the moves and the release.
    m_lastMousePos = event->localPos().toPoint();
    stopTimers();
}

void AugurPredictionLevelsWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_lastMousePos.isNull())
        return;
    const QPoint pos = event->localPos().toPoint();
    if (pos.x() != m_lastMousePos.x()) {
        m_dragOffset += pos.x() - m_lastMousePos.x();
        m_lastMousePos = pos;
        update();
    }
    stopTimers();
}

void AugurPredictionLevelsWidget::mouseReleaseEvent(QMouseEvent *event)
{
    m_lastMousePos = QPoint();
    // A release inside starts nothing, as the mouse is still over the strip; hoverLeaveEvent()
    // starts the wait later.
    if (!QRect(0, 0, int(width()), int(height())).contains(event->localPos().toPoint()))
        m_startTimer.start();
}

void AugurPredictionLevelsWidget::hoverLeaveEvent(QHoverEvent *)
{
    // Leaving in mid-drag must not start the slide; the release outside does that.
    if (m_lastMousePos.isNull())
        m_startTimer.start();
}
