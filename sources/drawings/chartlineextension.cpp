/*
 * Keeps a line as two points of time and price in the data storage and converts them to pixels and
 * back through the timeline and the pane's transform. Painting, hit tests and the info panel work
 * out the pixels from the stored points on each call, so no pixel position has to be kept in step.
 * A mouse edit goes from filterMouse to takeHoldAt, which notes the grabbed part and the state
 * before the edit, then to moveLine for the steps and to pushEdit at the release. The rectangle
 * and the oval reuse this path and replace only the painting, the hit test and the panel update.
 */
#include "chartlineextension.h"

#include "chartlineextensioninfo.h"
#include "charttoolmanager.h"
#include "drawinggeometry.h"
#include "editextensioncommand.h"

#include <chartspace.h>
#include <chartwidget.h>
#include <objectfactory.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlContext>

#include <cmath>

using DrawingGeometry::distance2;
using DrawingGeometry::rounded;
using DrawingGeometry::segmentDistance2;

const QString ChartLineExtension::M_START_POINT = QStringLiteral("ChartLineExtension::startPoint");
const QString ChartLineExtension::M_END_POINT = QStringLiteral("ChartLineExtension::endPoint");

namespace {
// Must equal the name that ChartLineExtensionInfo::fromContext looks up, or a panel published by
// updateInfo would not be found again by the next call.
const QString kInfoProperty = QStringLiteral("trendLineInfoModel");
constexpr float kDegreesPerRadian = 57.29746936176985f; // 180 / 3.1415, as the panel has always shown
constexpr float kFloatEpsilon = 1.1920929e-07f;
} // namespace

ChartLineExtension::ChartLineExtension(QObject *parent)
    : ChartExtension(parent)
{
}

ChartLineExtension::ChartLineExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &start,
                                       const QPointF &end)
    : ChartExtension(manager, pane)
{
    // The storage has to exist before the mapping, which returns without storing anything when
    // there is none.
    m_dataStorage = ChartExtensionDataPtr(new ChartExtensionData);
    mapScreenCoordsToVertices(start, end);
}

ChartLineExtension::~ChartLineExtension() = default;

// Takes over the manager, owner, transform, hold and storage. The selection state and m_editStart
// are not touched; takeHoldAt sets both again when the drawing is next grabbed.
void ChartLineExtension::copyFrom(const ChartLineExtension &other)
{
    m_toolManager = other.m_toolManager;
    m_owner = other.m_owner;
    m_transformInfo = other.m_transformInfo;
    m_constructed = other.m_constructed;
    m_grab = other.m_grab;
    m_lastPos = other.m_lastPos;
    setDataStorage(other.m_dataStorage);
}

ChartExtension *ChartLineExtension::clone() const
{
    // A copy of the same class, as the charts file would re-create it.
    auto *copy = qobject_cast<ChartLineExtension *>(ObjectFactory::create(metaObject()->className(), nullptr));
    // A factory result that is not a line drawing casts to null; a plain line then stands in, so
    // the caller still gets an object.
    if (!copy)
        copy = new ChartLineExtension;
    copy->copyFrom(*this);
    return copy;
}

// Works one way: this drawing takes the state of the other, which keeps its own. An object that is
// not a line drawing is ignored.
void ChartLineExtension::swap(ChartExtension *other)
{
    if (auto *line = qobject_cast<ChartLineExtension *>(other))
        copyFrom(*line);
}

// The first member is the time in milliseconds, the second the price. Without a storage the result
// is time 0 at price 0, so callers need no null check.
ChartExtension::Point ChartLineExtension::startPoint() const
{
    return m_dataStorage ? m_dataStorage->get(M_START_POINT).value<Point>() : Point(0, 0.0f);
}

ChartExtension::Point ChartLineExtension::endPoint() const
{
    return m_dataStorage ? m_dataStorage->get(M_END_POINT).value<Point>() : Point(0, 0.0f);
}

// Time goes to a position on the timeline first and is then scaled and shifted. With offsetX 10
// and scaleX 5, a position of 20 lands on pixel 110. Without a timeline or a transform the result
// is (0, 0), which callers can't tell from a real pixel.
QPointF ChartLineExtension::toScreen(const Point &point)
{
    Timeline *timeline = getTimeline();
    if (!timeline || !m_transformInfo)
        return QPointF();
    const TransformInfo &t = *m_transformInfo;
    return QPointF(t.offsetX + t.scaleX * timeline->timeToModel(point.first), t.offsetY + t.scaleY * point.second);
}

// Passes the pixel as both ends, so that single points and whole lines share one conversion.
ChartExtension::Point ChartLineExtension::toPoint(const QPointF &pixel)
{
    Point start;
    Point end;
    mapScreenCoordsToVertices(getTimeline(), m_transformInfo, pixel, pixel, start, end);
    return start;
}

void ChartLineExtension::mapVerticesToScreenCoord(QPointF &start, QPointF &end)
{
    start = toScreen(startPoint());
    end = toScreen(endPoint());
}

void ChartLineExtension::mapScreenCoordsToVertices(const QPointF &start, const QPointF &end)
{
    if (!m_dataStorage)
        return;
    Point a;
    Point b;
    mapScreenCoordsToVertices(getTimeline(), m_transformInfo, start, end, a, b);
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT, QVariant::fromValue(a)},
                                                {M_END_POINT, QVariant::fromValue(b)}});
}

void ChartLineExtension::mapScreenCoordsToVertices(Timeline *timeline, TransformInfo *info, const QPointF &start,
                                                   const QPointF &end, Point &startOut, Point &endOut)
{
    if (!timeline || !info) {
        startOut = endOut = Point(0, 0.0f);
        return;
    }
    // The inverse of toScreen, done in float. With offset 10 and scale 5 there, the inverse offset
    // must be -2 and the inverse scale 0.2: pixel 110 gives -2 + 22 = 20. The inverse fields
    // therefore have to match the forward ones at the time of the call.
    auto convert = [&](const QPointF &p) {
        const float x = info->invOffsetX + info->invScaleX * float(p.x());
        const float y = info->invOffsetY + info->invScaleY * float(p.y());
        return Point(timeline->modelToTime(x), y);
    };
    startOut = convert(start);
    endOut = convert(end);
}

QPen ChartLineExtension::drawingPen() const
{
    const QColor colour = selectionState() == NotSelected
        ? (m_dataStorage ? m_dataStorage->get(M_COLOR).value<QColor>() : QColor())
        : QColor(Qt::red);
    return QPen(QBrush(colour), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

void ChartLineExtension::paintSegment(QPainter *painter, const QRectF &clip, bool roundHandles)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    // Replaces whatever clip the painter had and leaves the new one in place; nothing here
    // restores the old clip.
    painter->setClipRect(clip, Qt::ReplaceClip);
    painter->setPen(drawingPen());
    painter->drawLine(s, e);
    if (selectionState() == NotSelected)
        return;
    // The handles are 4 pixels wide and centred on the ends, hence the shift by 2.
    for (const QPointF &v : {s, e}) {
        const QRectF handle(v - QPointF(2, 2), QSizeF(4, 4));
        if (roundHandles)
            painter->drawEllipse(handle);
        else
            painter->drawRect(handle);
    }
}

void ChartLineExtension::paint(QPainter *painter, const TransformInfo &info)
{
    paintSegment(painter, info.getBoundingRect(), true);
}

bool ChartLineExtension::isUnderCursor(int x, int y)
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    // Both sides are squared, which saves a root: 16 stands for 4 pixels. A pointer 3 pixels
    // straight off the line gives 9 and hits, one 5 pixels off gives 25 and misses.
    return segmentDistance2(QPointF(x, y), s, e) <= 16;
}

// The end may lie left of the start, as when a line is drawn leftwards, so both ends are compared
// here and in getMaxX.
float ChartLineExtension::getMinX()
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    return float(std::min(s.x(), e.x()));
}

float ChartLineExtension::getMaxX()
{
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    return float(std::max(s.x(), e.x()));
}

QVector<qint64> ChartLineExtension::anchorTimes() const
{
    return {startPoint().first, endPoint().first};
}

// Writes the end alone; the start keeps the value stored earlier and does not go through a pixel
// again.
void ChartLineExtension::updateEndPoints(QMouseEvent *event)
{
    if (!m_dataStorage || !event)
        return;
    m_dataStorage->set(M_END_POINT, QVariant::fromValue(toPoint(QPointF(rounded(event->localPos())))));
}

void ChartLineExtension::moveLine(QPoint pos)
{
    // With nothing held only the position is noted, so a later hold does not begin with a jump
    // from an old position.
    if (m_grab == GrabNone) {
        m_lastPos = pos;
        return;
    }
    const QPointF d = QPointF(pos - m_lastPos);
    // Noted before the checks below, so travel that is ignored now is not added to the next move.
    m_lastPos = pos;
    // Without bars (a listing whose history has not come yet) no pixel names
    // a time: the drawing stays where it is stored rather than go to 1970.
    Timeline *timeline = getTimeline();
    if (d.isNull() || !m_dataStorage || !timeline || timeline->isEmpty())
        return;
    // Only a vertex that moves is mapped back from its pixel. A stored point
    // is finer than a pixel and may stand where the chart has no bar (after
    // a close, with extended hours hidden); the screen and back would pull
    // the vertex the user does not hold onto the nearest bar.
    const bool startMoves = m_grab == GrabStart || m_grab == GrabWhole;
    const bool endMoves = m_grab == GrabEnd || m_grab == GrabWhole;
    QPointF s;
    QPointF e;
    mapVerticesToScreenCoord(s, e);
    Point a = startPoint();
    Point b = endPoint();
    Point movedA;
    Point movedB;
    // Both ends are shifted and mapped back, but only the held ones are taken over below. A
    // pointer going from (100, 50) to (104, 47) gives d = (4, -3); with GrabEnd only b receives
    // it.
    mapScreenCoordsToVertices(timeline, m_transformInfo, s + d, e + d, movedA, movedB);
    if (startMoves)
        a = movedA;
    if (endMoves)
        b = movedB;
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT, QVariant::fromValue(a)},
                                                {M_END_POINT, QVariant::fromValue(b)}});
}

// Call it after the last moveLine. The command gets the live storage, a clone of its present state
// and the clone that takeHoldAt made before the first move.
void ChartLineExtension::pushEdit()
{
    ChartWidget *chart = m_toolManager ? m_toolManager->getChart() : nullptr;
    if (!chart || !m_dataStorage)
        return;
    chart->executeCommand(new EditExtensionCommand(m_dataStorage, m_dataStorage->clone(), m_editStart));
}

bool ChartLineExtension::eventFilter(QObject *watched, QEvent *event)
{
    return filterMouse(watched, event, false);
}

void ChartLineExtension::takeHoldAt(const QPoint &pos)
{
    if (isUnderCursor(pos.x(), pos.y())) {
        QPointF s;
        QPointF e;
        mapVerticesToScreenCoord(s, e);
        // The start is tested first, so it wins on a line so short that the pointer is within 4
        // pixels of both ends. Farther along the line the whole drawing is held.
        if (distance2(QPointF(pos), s) <= 16)
            m_grab = GrabStart;
        else if (distance2(QPointF(pos), e) <= 16)
            m_grab = GrabEnd;
        else
            m_grab = GrabWhole;
        m_lastPos = pos;
        // Cloned before any move, because moveLine overwrites the storage and the state to undo to
        // would be lost.
        m_editStart = m_dataStorage ? m_dataStorage->clone() : ChartExtensionDataPtr();
        setSelectionState(Selected);
    } else {
        m_grab = GrabNone;
        setSelectionState(NotSelected);
        updateInfo(nullptr, nullptr);
    }
}

// Returns true only when it opens the menu; otherwise the event goes on to the other filters and
// the chart. Events of other objects, and types other than press, release, move and double click,
// leave the drawing unchanged.
bool ChartLineExtension::filterMouse(QObject *watched, QEvent *event, bool hideInfoBeforeMenu)
{
    ChartWidget *chart = m_toolManager ? m_toolManager->getChart() : nullptr;
    const QEvent::Type type = event ? event->type() : QEvent::None;
    if (!chart || watched != chart
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove
            && type != QEvent::MouseButtonDblClick))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = rounded(mouse->localPos());
    ChartSpace *pane = chart->getChartSpace(QPointF(pos));
    // Comes before the branches, so any mouse event handled here, even a plain move, closes an
    // open menu.
    hideExtensionMenu();

    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::RightButton) {
            if (selectionState() != NotSelected && isUnderCursor(pos.x(), pos.y())) {
                if (hideInfoBeforeMenu)
                    updateInfo(nullptr, nullptr);
                showExtensionMenu(mouse, chart);
                return true;
            }
        } else if (mouse->button() == Qt::LeftButton && selectionState() != NotSelected) {
            if (m_grab != GrabNone) {
                // The button may come up past the last move: land there.
                moveLine(pos);
                // The order is fixed: moveLine needs the hold to know what to move, and pushEdit
                // needs the final points in the storage, so the hold is dropped last.
                pushEdit();
                m_grab = GrabNone;
            }
            updateInfo(mouse, pane);
        }
    } else if (type == QEvent::MouseMove) {
        if (m_grab != GrabNone) {
            if (selectionState() != NotSelected) {
                moveLine(pos);
                updateInfo(mouse, pane);
            }
        } else {
            // With nothing held, a move takes hold by itself if the pointer is on the drawing.
            // That call only records the position; the next move is the first to shift anything.
            takeHoldAt(pos);
        }
    } else if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        takeHoldAt(pos);
    }

    // A move reports no button, so this runs for press, release and double click of the left
    // button. SelectedAgain marks a press on a drawing that was already selected, and the panel is
    // hidden for it.
    if (mouse->button() == Qt::LeftButton) {
        if (selectionState() == SelectedAgain)
            updateInfo(nullptr, nullptr);
        else
            updateInfo(mouse, pane);
    }
    return false;
}

void ChartLineExtension::fillLineInfo(ChartLineExtensionInfo *info, Timeline *timeline, const QPointF &s,
                                      const QPointF &e, const Point &p1, const Point &p2,
                                      const QString &pointsFormat)
{
    const qint64 span = std::llabs(p2.first - p1.first);
    qint64 n = 0;
    QString duration;
    // Only the largest whole unit is shown and the rest is dropped: 90 minutes are 5400000 ms and
    // give "1 hour", 25 hours give "1 day". Less than a minute gives "0 minutes", as zero takes
    // the plural too.
    if (span >= 86400000) {
        n = span / 86400000;
        duration = QStringLiteral("%1 day");
    } else if (span >= 3600000) {
        n = span / 3600000;
        duration = QStringLiteral("%1 hour");
    } else {
        n = span / 60000;
        duration = QStringLiteral("%1 minute");
    }
    duration = duration.arg(n);
    if (n != 1)
        duration += QLatin1Char('s');

    float dx = float(e.x() - s.x());
    float dy = float(e.y() - s.y());
    // Turns the line to run left to right without changing its slope, so the angle stays between
    // -90 and 90 whichever end was drawn first. From (100, 50) to (40, 110) the differences -60
    // and 60 become 60 and -60; atan2 gives -45 degrees, and the sign change below shows 45.00.
    // That sign change is needed because pixel y grows downwards.
    if (dx < 0) {
        dx = -dx;
        dy = -dy;
    }
    // A vertical line, or one of no length, uses -1 in place of dy and so shows 90.00 whether it
    // was drawn up or down.
    const float a = dx < kFloatEpsilon ? std::atan2(-1.0f, dx) : std::atan2(dy, dx);
    const QString angle = QStringLiteral("\u2220 %1").arg(double(-(a * kDegreesPerRadian)), 0, 'f', 2);

    const float m1 = timeline ? timeline->timeToModel(p1.first) : 0.0f;
    const float m2 = timeline ? timeline->timeToModel(p2.first) : 0.0f;
    // Counts both end bars: positions 10.7 and 14.2 are cut to 10 and 14 and give 5. Two points on
    // one bar give 1, as does a missing timeline.
    const qint64 bars = std::llabs(qint64(std::trunc(m2)) - qint64(std::trunc(m1))) + 1;

    info->setX(int(s.x()));
    info->setY(int(s.y()));
    const qreal direction = QLineF(s, e).angle();
    // QLineF measures the angle counter-clockwise from the right, so this is true when the end
    // lies right of the start. Exactly vertical lines, at 90 or 270, give false.
    info->setMoveToLeft(direction < 90 || direction > 270);
    info->setBarsText(QStringLiteral("%1 Bars").arg(bars));
    info->setAngleText(angle);
    info->setDurationText(duration);
    const double change = double(p2.second) - double(p1.second);
    // The change is relative to the first point: from 50 to 55 is 10.00 %. Swapping the ends
    // alters both the sign and the base.
    info->setChangePercentText(QStringLiteral("%1 %").arg(100.0 * change / double(p1.second), 0, 'f', 2));
    info->setChangePointsText(pointsFormat.arg(change, 0, 'f', 2));
    // Set last, so the panel appears with its new texts and position already in place.
    info->setVisible(true);
}

// The event is not used. A null pane hides the panel, which is how callers close it while the
// drawing may still be selected.
void ChartLineExtension::updateInfo(QMouseEvent *, ChartSpace *pane)
{
    QQmlContext *context = m_toolManager ? m_toolManager->getQmlContext() : nullptr;
    if (!context)
        return;
    ChartLineExtensionInfo *info = ChartLineExtensionInfo::fromContext(context);
    if (!pane || selectionState() == NotSelected) {
        info->setVisible(false);
    } else {
        QPointF s;
        QPointF e;
        mapVerticesToScreenCoord(s, e);
        fillLineInfo(info, getTimeline(), s, e, startPoint(), endPoint(), QStringLiteral("%1 pts"));
    }
    // fromContext may have just made this panel without publishing it; setting the property lets
    // QML and the next lookup find it.
    context->setContextProperty(kInfoProperty, info);
}
