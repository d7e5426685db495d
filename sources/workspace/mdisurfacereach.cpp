/*
 * Turns changes of the surface, the scroller, the bars and the sub-windows into three properties
 * on the area item. Signals of the fixed items are connected once, those of the sub-windows again
 * whenever the surface's children change, and all of them end in one recalculation. That reads
 * each size afresh from the items, so no geometry is stored here and the order of signals does not
 * matter. Area, surface and scroller must not be null; either bar may be.
 */
#include "mdisurfacereach.h"

#include "mdifitting.h"
#include "workspaceconstants.h"

#include <QQuickItem>
#include <QRectF>
#include <QtMath>

namespace {
// Properties are set by name, so a spelling that differs from the one their readers use shows up
// only at run time.
const char *const REACH = "surfaceReach";
const char *const HORIZONTAL_BAR_ON = "horizontalBarOn";
const char *const VERTICAL_BAR_ON = "verticalBarOn";
}

MdiSurfaceReach::MdiSurfaceReach(QQuickItem *area, QQuickItem *surface, QQuickItem *scroller,
                                 QQuickItem *horizontalBar, QQuickItem *verticalBar)
    : QObject(area)
    , m_area(area)
    , m_surface(surface)
    , m_scroller(scroller)
    , m_horizontalBar(horizontalBar)
    , m_verticalBar(verticalBar)
{
    // These live under the area item: all go together.
    connect(surface, &QQuickItem::widthChanged, this, &MdiSurfaceReach::update);
    connect(surface, &QQuickItem::heightChanged, this, &MdiSurfaceReach::update);
    connect(scroller, &QQuickItem::widthChanged, this, &MdiSurfaceReach::update);
    connect(scroller, &QQuickItem::heightChanged, this, &MdiSurfaceReach::update);
    for (QQuickItem *bar : {horizontalBar, verticalBar}) {
        if (bar) {
            connect(bar, &QQuickItem::implicitWidthChanged, this, &MdiSurfaceReach::update);
            connect(bar, &QQuickItem::implicitHeightChanged, this, &MdiSurfaceReach::update);
        }
    }
    connect(surface, &QQuickItem::childrenChanged, this, &MdiSurfaceReach::followWindows);
    followWindows();
}

void MdiSurfaceReach::followWindows()
{
    // Without this, a window that stays on the surface would be connected once more at each change
    // of children, and one moved elsewhere would still trigger updates.
    for (const QMetaObject::Connection &connection : qAsConst(m_windowConnections))
        disconnect(connection);
    m_windowConnections.clear();
    // Sub-windows are made straight on the surface.
    const QList<QQuickItem *> windows = m_surface->childItems();
    for (QQuickItem *window : windows) {
        // The name is watched too because update() counts only children named as a known kind: a
        // window named after it joins the surface starts to count then.
        m_windowConnections << connect(window, &QQuickItem::xChanged, this, &MdiSurfaceReach::update)
                            << connect(window, &QQuickItem::yChanged, this, &MdiSurfaceReach::update)
                            << connect(window, &QQuickItem::widthChanged, this, &MdiSurfaceReach::update)
                            << connect(window, &QQuickItem::heightChanged, this, &MdiSurfaceReach::update)
                            << connect(window, &QQuickItem::visibleChanged, this, &MdiSurfaceReach::update)
                            << connect(window, &QObject::objectNameChanged, this, &MdiSurfaceReach::update);
    }
    update();
}

void MdiSurfaceReach::update()
{
    // Only a shown window needs to be brought into view; a closed chart is
    // only hidden.
    QVector<QRect> shown;
    const QList<QQuickItem *> windows = m_surface->childItems();
    for (QQuickItem *window : windows) {
        if (!window->isVisible() || !WorkspaceConstants::WIDGET_KINDS.contains(window->objectName()))
            continue;
        // Rounds outward so that no edge is cut off: x 10.4 with width 100.2 ends at 110.6 and
        // becomes 10 to 111.
        shown << QRectF(window->x(), window->y(), window->width(), window->height()).toAlignedRect();
    }
    const QSize surface(qCeil(m_surface->width()), qCeil(m_surface->height()));
    // A part of a pixel of view is no room for a window's edge.
    const QSize view(static_cast<int>(m_scroller->width()), static_cast<int>(m_scroller->height()));
    // A bar's thickness does not depend on whether it is on.
    const QSize bars(m_verticalBar ? qCeil(m_verticalBar->implicitWidth()) : 0,
                     m_horizontalBar ? qCeil(m_horizontalBar->implicitHeight()) : 0);
    const MdiFitting::Reach reach = MdiFitting::reach(view, surface, shown, bars);
    const QRectF content(reach.content);
    // Written only when different, so that an update which changes nothing sets nothing off in
    // whatever follows these properties.
    if (m_area->property(REACH).toRectF() != content)
        m_area->setProperty(REACH, content);
    if (m_area->property(HORIZONTAL_BAR_ON).toBool() != reach.horizontalBar)
        m_area->setProperty(HORIZONTAL_BAR_ON, reach.horizontalBar);
    if (m_area->property(VERTICAL_BAR_ON).toBool() != reach.verticalBar)
        m_area->setProperty(VERTICAL_BAR_ON, reach.verticalBar);
}
