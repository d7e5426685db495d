/*
 * Keeps a line level and as wide as its pane. Each paint first moves the end times to the pane's
 * current edges and then lets the base class draw. A mouse edit takes the other overload of
 * updateEndPoints, which changes the price alone.
 */
#include "charthlineextension.h"

#include "drawinggeometry.h"

#include <timeline.h>
#include <transforminfo.h>

#include <QMouseEvent>

ChartHLineExtension::ChartHLineExtension(QObject *parent)
    : ChartLineExtension(parent)
{
}

ChartHLineExtension::ChartHLineExtension(ChartToolManager *manager, ChartSpace *pane, float y)
    : ChartLineExtension(manager, pane, QPointF(-200000, y), QPointF(200000, y))
{
}

ChartHLineExtension::~ChartHLineExtension() = default;

void ChartHLineExtension::updateInfo(QMouseEvent *, ChartSpace *)
{
}

QVector<qint64> ChartHLineExtension::anchorTimes() const
{
    return {};
}

void ChartHLineExtension::updateEndPoints(QMouseEvent *event)
{
    if (!m_dataStorage || !event)
        return;
    const float price = toPoint(QPointF(DrawingGeometry::rounded(event->localPos()))).second;
    const Point s(startPoint().first, price);
    const Point e(endPoint().first, price);
    // Both ends go into one call, so the store is not left with a tilted line in between.
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT, QVariant::fromValue(s)},
                                                {M_END_POINT, QVariant::fromValue(e)}});
}

void ChartHLineExtension::updateEndPoints(const TransformInfo &info)
{
    Timeline *timeline = getTimeline();
    if (!m_dataStorage || !timeline)
        return;
    const QRectF r = info.getBoundingRect();
    // Pixel to model to time: with invOffsetX 0, invScaleX 0.125 and a rectangle from 0 to 800,
    // the ends at -1 and 801 become -0.125 and 100.125.
    const auto timeAt = [&](qreal x) { return timeline->modelToTime(info.invOffsetX + info.invScaleX * float(x)); };
    const Point oldStart = startPoint();
    const Point oldEnd = endPoint();
    const Point s(timeAt(r.x() - 1), oldStart.second);
    const Point e(timeAt(r.x() + r.width() + 1), oldEnd.second);
    // An unchanged store would repaint and save for ever.
    if (s == oldStart && e == oldEnd)
        return;
    // Has to be open before the store is written, or this paint would request the next one.
    PaintStoreScope duringPaint;
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT, QVariant::fromValue(s)},
                                                {M_END_POINT, QVariant::fromValue(e)}});
}

void ChartHLineExtension::takeHoldAt(const QPoint &pos)
{
    ChartLineExtension::takeHoldAt(pos);
    // Its ends stand just beyond the pane's edges, where a press near an
    // edge would take one of them and tilt the level: it always moves whole.
    if (m_grab == GrabStart || m_grab == GrabEnd)
        m_grab = GrabWhole;
}

void ChartHLineExtension::paint(QPainter *painter, const TransformInfo &info)
{
    // Comes before drawing, or a scrolled chart would show the line with its previous ends.
    updateEndPoints(info);
    ChartLineExtension::paint(painter, info);
}
