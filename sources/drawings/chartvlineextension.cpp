/*
 * Keeps both points of a line at one time, so that it stays vertical. Construction and init() go
 * through ChartLineExtension and then drop the owner; a drag reaches updateEndPoints(), which
 * writes the new time to the store.
 */
#include "chartvlineextension.h"

#include "drawinggeometry.h"

#include <QMouseEvent>

ChartVLineExtension::ChartVLineExtension(QObject *parent)
    : ChartLineExtension(parent)
{
}

ChartVLineExtension::ChartVLineExtension(ChartToolManager *manager, ChartSpace *pane, float x)
    : ChartLineExtension(manager, pane, QPointF(x, -200000), QPointF(x, 200000))
{
    m_owner = nullptr;
}

ChartVLineExtension::~ChartVLineExtension() = default;

void ChartVLineExtension::init(ChartToolManager *manager, ChartSpace *pane)
{
    ChartLineExtension::init(manager, pane);
    // Comes after the base init, so that no owner set there remains.
    m_owner = nullptr;
}

void ChartVLineExtension::updateInfo(QMouseEvent *, ChartSpace *)
{
}

void ChartVLineExtension::updateEndPoints(QMouseEvent *event)
{
    if (!m_dataStorage || !event)
        return;
    // Halves round away from zero: a pointer at x 120.5 is mapped as pixel 121.
    const qint64 time = toPoint(QPointF(DrawingGeometry::rounded(event->localPos()))).first;
    const Point s(time, startPoint().second);
    const Point e(time, endPoint().second);
    m_dataStorage->set(QHash<QString, QVariant>{{M_START_POINT, QVariant::fromValue(s)},
                                                {M_END_POINT, QVariant::fromValue(e)}});
}
