/*
 * Keeps a channel as four time-and-price points and a stage in its data store, and converts them
 * to pixels to paint, hit-test or drag. During the build a caller moves the points with the
 * updateEndPoints overloads and ends with swapPoints. From then on eventFilter does the work: a
 * grab picks the part to drag and snapshots the store, moves shift the stored points, and the left
 * release pushes an undo command made from that snapshot.
 */
#include "chartchannelextension.h"

#include "chartlineextension.h"
#include "chartlineextensioninfo.h"
#include "charttoolmanager.h"
#include "drawinggeometry.h"
#include "editextensioncommand.h"

#include <chartwidget.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlContext>

using DrawingGeometry::distance2;
using DrawingGeometry::rounded;
using DrawingGeometry::segmentDistance2;

// These strings are the keys in the data store; renaming one would leave values stored under the
// old key unread.
const QString ChartChannelExtension::M_START_POINT_1 = QStringLiteral("ChartChannelExtension::startPoint1");
const QString ChartChannelExtension::M_END_POINT_1 = QStringLiteral("ChartChannelExtension::endPoint1");
const QString ChartChannelExtension::M_START_POINT_2 = QStringLiteral("ChartChannelExtension::startPoint2");
const QString ChartChannelExtension::M_END_POINT_2 = QStringLiteral("ChartChannelExtension::endPoint2");
const QString ChartChannelExtension::M_STAGE = QStringLiteral("ChartChannelExtension::stage");

ChartChannelExtension::ChartChannelExtension(QObject *parent)
    : ChartExtension(parent)
{
}

ChartChannelExtension::ChartChannelExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &a,
                                             const QPointF &b)
    : ChartExtension(manager, pane)
{
    // The store has to exist before the mapping, which returns at once without one. The second
    // line starts out on top of the first.
    m_dataStorage = ChartExtensionDataPtr(new ChartExtensionData);
    mapScreenCoordsToVertices(a, b, a, b);
}

ChartChannelExtension::~ChartChannelExtension() = default;

void ChartChannelExtension::init(ChartToolManager *manager, ChartSpace *pane)
{
    ChartExtension::init(manager, pane);
    m_constructed = false;
    m_dragPart = 3;
}

// Takes the drag state and the undo snapshot along with the store, so a copy made in mid-drag can
// carry on. The points and the stage need no lines of their own because they live in the store.
void ChartChannelExtension::copyFrom(const ChartChannelExtension &other)
{
    m_toolManager = other.m_toolManager;
    m_owner = other.m_owner;
    m_transformInfo = other.m_transformInfo;
    m_lastX = other.m_lastX;
    m_lastY = other.m_lastY;
    m_dragPart = other.m_dragPart;
    m_beforeCopy = other.m_beforeCopy;
    setDataStorage(other.m_dataStorage);
}

ChartExtension *ChartChannelExtension::clone() const
{
    // Created without a QObject parent, so the caller has to see to its lifetime.
    auto *copy = new ChartChannelExtension;
    copy->copyFrom(*this);
    return copy;
}

// Copies one way: this channel takes the other's state and the other stays as it was. Null or an
// extension of another class is ignored.
void ChartChannelExtension::swap(ChartExtension *other)
{
    if (auto *channel = qobject_cast<ChartChannelExtension *>(other))
        copyFrom(*channel);
}

// Without a store, or with a value that is no Point, the result is time 0 and price 0.
ChartExtension::Point ChartChannelExtension::point(const QString &key) const
{
    return m_dataStorage ? m_dataStorage->get(key).value<Point>() : Point(0, 0.0f);
}

ConstructionStage ChartChannelExtension::stage() const
{
    const QVariant value = m_dataStorage ? m_dataStorage->get(M_STAGE) : QVariant();
    if (value.userType() == qMetaTypeId<ConstructionStage>())
        return value.value<ConstructionStage>();
    // After a load the stage is the one-byte number the charts file keeps.
    bool ok = false;
    const int number = value.toInt(&ok);
    // With nothing stored the conversion fails and the channel counts as unfinished, which keeps
    // eventFilter from grabbing it.
    return ok ? ConstructionStage(number) : Constructing;
}

// Time goes to a model x through the timeline, then scale and offset give the pixel: model x 5
// with scale 2 and offset 10 lands on 20. Without a timeline or transform the result is (0,0),
// which callers can't tell from a real pixel.
QPointF ChartChannelExtension::toScreen(const Point &p)
{
    Timeline *timeline = getTimeline();
    if (!timeline || !m_transformInfo)
        return QPointF();
    const TransformInfo &t = *m_transformInfo;
    return QPointF(t.offsetX + t.scaleX * timeline->timeToModel(p.first), t.offsetY + t.scaleY * p.second);
}

void ChartChannelExtension::mapVerticesToScreenCoord(const Point &a, const Point &b, QPointF &outA, QPointF &outB)
{
    outA = toScreen(a);
    outB = toScreen(b);
}

// Static so that the channel tool can work out the points before an extension exists.
void ChartChannelExtension::mapScreenCoordsToVertices(Timeline *timeline, TransformInfo *info,
                                                      const QPointF &start1, const QPointF &end1,
                                                      const QPointF &start2, const QPointF &end2,
                                                      QPair<long long, float> &p1, QPair<long long, float> &p2,
                                                      QPair<long long, float> &p3, QPair<long long, float> &p4)
{
    ChartLineExtension::mapScreenCoordsToVertices(timeline, info, start1, end1, p1, p2);
    ChartLineExtension::mapScreenCoordsToVertices(timeline, info, start2, end2, p3, p4);
}

void ChartChannelExtension::mapScreenCoordsToVertices(const QPointF &start1, const QPointF &end1,
                                                      const QPointF &start2, const QPointF &end2)
{
    if (!m_dataStorage)
        return;
    Point p1, p2, p3, p4;
    mapScreenCoordsToVertices(getTimeline(), m_transformInfo, start1, end1, start2, end2, p1, p2, p3, p4);
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT_1, QVariant::fromValue(p1)},
                                                {M_END_POINT_1, QVariant::fromValue(p2)},
                                                {M_START_POINT_2, QVariant::fromValue(p3)},
                                                {M_END_POINT_2, QVariant::fromValue(p4)}});
}

void ChartChannelExtension::updateEndPoints(QMouseEvent *event)
{
    if (!m_dataStorage || !event)
        return;
    Point p;
    Point unused;
    const QPointF at(rounded(event->localPos()));
    // The line's mapping converts two pixels at a time, so the same one is passed twice and the
    // second result dropped. The second line stays where the press put it during this step.
    ChartLineExtension::mapScreenCoordsToVertices(getTimeline(), m_transformInfo, at, at, p, unused);
    m_dataStorage->set(M_END_POINT_1, QVariant::fromValue(p));
}

// Only the pointer's height counts; the times come from the first line. The second line is stored
// backwards here: its start point has the first line's end time, and swapPoints later puts that
// right.
void ChartChannelExtension::updateEndPoints(QHoverEvent *event)
{
    if (!m_dataStorage || !event || !m_transformInfo)
        return;
    const float y = float(std::round(event->posF().y()));
    const Point s1 = point(M_START_POINT_1);
    const Point e1 = point(M_END_POINT_1);
    const TransformInfo &t = *m_transformInfo;
    const auto priceAt = [&](float py) { return t.invOffsetY + t.invScaleY * py; };
    const float sy1 = t.offsetY + t.scaleY * s1.second;
    const float ey1 = t.offsetY + t.scaleY * e1.second;
    const Point start2(e1.first, priceAt(y));
    // Adding the first line's rise keeps the lines parallel. If the first line runs from y 100 to
    // y 80 and the pointer is at 200, this end lies at 200 + 100 - 80 = 220, so the second line
    // runs from 220 to 200.
    const Point end2(s1.first, priceAt(y + sy1 - ey1));
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT_2, QVariant::fromValue(start2)},
                                                {M_END_POINT_2, QVariant::fromValue(end2)}});
}

// Call it once, at the end of the build: a second call would turn the second line round again.
// Dragging depends on the order set here, as it moves the two start points together and the two
// end points together.
void ChartChannelExtension::swapPoints()
{
    if (!m_dataStorage)
        return;
    m_dataStorage->set(M_STAGE, QVariant::fromValue(Constructed));
    const QVariant start2 = m_dataStorage->get(M_START_POINT_2);
    const QVariant end2 = m_dataStorage->get(M_END_POINT_2);
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT_2, end2}, {M_END_POINT_2, start2}});
}

bool ChartChannelExtension::isUnderCursor(int x, int y)
{
    const QPointF p(x, y);
    QPointF s1, e1, s2, e2;
    mapVerticesToScreenCoord(point(M_START_POINT_1), point(M_END_POINT_1), s1, e1);
    // Distances are squared, so 16 stands for 4 pixels. A point 3 across and 2 down from the
    // nearest spot gives 13 and hits; 3 and 3 gives 18 and misses.
    if (segmentDistance2(p, s1, e1) <= 16)
        return true;
    mapVerticesToScreenCoord(point(M_START_POINT_2), point(M_END_POINT_2), s2, e2);
    return segmentDistance2(p, s2, e2) <= 16;
}

void ChartChannelExtension::paint(QPainter *painter, const TransformInfo &info)
{
    QPointF s1, e1, s2, e2;
    mapVerticesToScreenCoord(point(M_START_POINT_1), point(M_END_POINT_1), s1, e1);
    mapVerticesToScreenCoord(point(M_START_POINT_2), point(M_END_POINT_2), s2, e2);
    // Replaces whatever clip the painter already has instead of narrowing it.
    painter->setClipRect(info.getBoundingRect(), Qt::ReplaceClip);
    // While selected, red takes the place of the stored colour, which itself is left unchanged.
    const bool selected = selectionState() != NotSelected;
    const QColor colour = selected ? QColor(Qt::red)
                                   : (m_dataStorage ? m_dataStorage->get(M_COLOR).value<QColor>() : QColor());
    painter->setPen(QPen(QBrush(colour), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLine(s1, e1);
    const ConstructionStage current = stage();
    // A loaded number is not range-checked by stage(), so a value other than 0 or 1 draws the
    // first line alone.
    if (current == Constructing || current == Constructed)
        painter->drawLine(s2, e2);
    if (!selected)
        return;
    // Handles are drawn on the first line only, yet eventFilter also accepts a grab at the second
    // line's ends.
    painter->drawEllipse(QRectF(s1 - QPointF(2, 2), QSizeF(4, 4)));
    painter->drawEllipse(QRectF(e1 - QPointF(2, 2), QSizeF(4, 4)));
}

// Shifts the held part by the pointer's step since the last call. From (100,50) to (103,48) the
// step is (3,-2); with part 0 both start points take it and both end points keep their stored
// values.
void ChartChannelExtension::moveLine(QMouseEvent *event)
{
    const QPoint m = rounded(event->localPos());
    const QPointF d(m.x() - m_lastX, m.y() - m_lastY);
    Timeline *timeline = getTimeline();
    // Without bars no pixel names a time: the channel stays as stored.
    if (m_dragPart != 3 && !d.isNull() && m_dataStorage && timeline && !timeline->isEmpty()) {
        // As for a line: the ends that stay keep their stored points, which
        // the screen and back would round onto a pixel or the nearest bar.
        const bool startsMove = m_dragPart == 0 || m_dragPart == 2;
        const bool endsMove = m_dragPart == 1 || m_dragPart == 2;
        Point p1 = point(M_START_POINT_1), p2 = point(M_END_POINT_1);
        Point p3 = point(M_START_POINT_2), p4 = point(M_END_POINT_2);
        QPointF s1, e1, s2, e2;
        mapVerticesToScreenCoord(p1, p2, s1, e1);
        mapVerticesToScreenCoord(p3, p4, s2, e2);
        Point m1, m2, m3, m4;
        mapScreenCoordsToVertices(timeline, m_transformInfo, s1 + d, e1 + d, s2 + d, e2 + d, m1, m2, m3, m4);
        if (startsMove) {
            p1 = m1;
            p3 = m3;
        }
        if (endsMove) {
            p2 = m2;
            p4 = m4;
        }
        m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT_1, QVariant::fromValue(p1)},
                                                    {M_END_POINT_1, QVariant::fromValue(p2)},
                                                    {M_START_POINT_2, QVariant::fromValue(p3)},
                                                    {M_END_POINT_2, QVariant::fromValue(p4)}});
    }
    // Advances even when nothing was stored, so the next call measures only the newest step.
    m_lastX = m.x();
    m_lastY = m.y();
}

void ChartChannelExtension::updateInfo(QMouseEvent *event, ChartSpace *)
{
    QQmlContext *context = m_toolManager ? m_toolManager->getQmlContext() : nullptr;
    if (!context)
        return;
    ChartLineExtensionInfo *info = ChartLineExtensionInfo::fromContext(context);
    // Callers pass a null event to hide the panel.
    if (!event || selectionState() == NotSelected) {
        info->setVisible(false);
    } else {
        const Point p1 = point(M_START_POINT_1);
        const Point p2 = point(M_END_POINT_1);
        QPointF s, e;
        mapVerticesToScreenCoord(p1, p2, s, e);
        ChartLineExtension::fillLineInfo(info, getTimeline(), s, e, p1, p2, QStringLiteral("%1 points"));
    }
    context->setContextProperty(QStringLiteral("trendLineInfoModel"), info);
}

float ChartChannelExtension::getMinX()
{
    const QPointF s1 = toScreen(point(M_START_POINT_1));
    const QPointF s2 = toScreen(point(M_START_POINT_2));
    return float(std::min(s1.x(), s2.x()));
}

float ChartChannelExtension::getMaxX()
{
    const QPointF e1 = toScreen(point(M_END_POINT_1));
    const QPointF e2 = toScreen(point(M_END_POINT_2));
    return float(std::max(e1.x(), e2.x()));
}

QVector<qint64> ChartChannelExtension::anchorTimes() const
{
    return {point(M_START_POINT_1).first, point(M_END_POINT_1).first};
}

bool ChartChannelExtension::eventFilter(QObject *watched, QEvent *event)
{
    ChartWidget *chart = m_toolManager ? m_toolManager->getChart() : nullptr;
    const QEvent::Type type = event ? event->type() : QEvent::None;
    // A null event counts as type None and leaves here, so the cast below only meets mouse events.
    if (!chart || watched != chart
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove
            && type != QEvent::MouseButtonDblClick))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint pos = rounded(mouse->localPos());
    ChartSpace *pane = chart->getChartSpace(QPointF(pos));
    // Any of these mouse events on the chart closes an open menu, before a right release may open
    // it again.
    hideExtensionMenu();
    const ConstructionStage current = stage();
    bool grab = false;

    if (type == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::RightButton && selectionState() != NotSelected) {
            if (isUnderCursor(pos.x(), pos.y())) {
                showExtensionMenu(mouse, chart);
                // The one case that consumes the event, so that nothing further along acts on the
                // same right click.
                return true;
            }
        } else if (mouse->button() == Qt::LeftButton && selectionState() != NotSelected) {
            if (m_dragPart != 3) {
                // The button may come up past the last move: land there.
                moveLine(mouse);
                // The live store already holds the final points; the command also gets a clone of
                // that state and the snapshot from the grab.
                chart->executeCommand(new EditExtensionCommand(m_dataStorage, m_dataStorage->clone(), m_beforeCopy));
                // Reset only after the last moveLine, which moves nothing when the part is 3.
                m_dragPart = 3;
            }
            updateInfo(mouse, pane);
        }
    } else if (type == QEvent::MouseButtonPress) {
        grab = mouse->button() == Qt::LeftButton && current == Constructed;
    } else if (type == QEvent::MouseMove) {
        // With nothing held, a move tries to grab just as a press does, and a miss deselects the
        // channel.
        if (current == Constructed && m_dragPart == 3) {
            grab = true;
        } else if (selectionState() != NotSelected && m_dragPart != 3) {
            moveLine(mouse);
            updateInfo(mouse, pane);
        }
    }

    if (grab) {
        if (!isUnderCursor(pos.x(), pos.y())) {
            m_dragPart = 3;
            setSelectionState(NotSelected);
            updateInfo(nullptr, nullptr);
        } else {
            const QPointF p(pos);
            const float ds1 = distance2(p, toScreen(point(M_START_POINT_1)));
            const float ds2 = distance2(p, toScreen(point(M_START_POINT_2)));
            const float de1 = distance2(p, toScreen(point(M_END_POINT_1)));
            const float de2 = distance2(p, toScreen(point(M_END_POINT_2)));
            // Start handles are tested before end handles, so on a very short channel where both
            // are in reach the start wins. A hit away from the handles takes the whole channel.
            if (ds1 <= 16 || ds2 <= 16)
                m_dragPart = 0;
            else if (de1 <= 16 || de2 <= 16)
                m_dragPart = 1;
            else
                m_dragPart = 2;
            m_lastX = pos.x();
            m_lastY = pos.y();
            // Cloned before any move changes the store, as undo needs the points from before the
            // drag.
            m_beforeCopy = m_dataStorage ? m_dataStorage->clone() : ChartExtensionDataPtr();
        }
    }

    // Qt reports no button for a move event, so this runs for presses, releases and double clicks
    // of the left button.
    if (mouse->button() == Qt::LeftButton) {
        if (selectionState() == SelectedAgain)
            updateInfo(nullptr, nullptr);
        else
            updateInfo(mouse, pane);
    }
    return false;
}
