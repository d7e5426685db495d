#pragma once

#include <QMetaObject>
#include <QObject>
#include <QVector>

class QQuickItem;

// Keeps the MDI area item's "surfaceReach", "horizontalBarOn" and
// "verticalBarOn" (what its scroller has to reach, see MdiFitting::reach) up
// to date while sub-windows come and go, move, resize, show and hide, and
// while the surface or the view changes size. Made by the tab for its MDI
// area item, which owns it. GUI thread only.
class MdiSurfaceReach : public QObject
{
    Q_OBJECT
public:
    // `area` is the MDI area item, `surface` the item "mdiArea" under it and
    // `scroller` the view it scrolls in; `horizontalBar` and `verticalBar`,
    // the scroller's bars, give their thickness (none when null).
    MdiSurfaceReach(QQuickItem *area, QQuickItem *surface, QQuickItem *scroller, QQuickItem *horizontalBar,
                    QQuickItem *verticalBar);

    void update();

private:
    void followWindows();

    QQuickItem *m_area;
    QQuickItem *m_surface;
    QQuickItem *m_scroller;
    QQuickItem *m_horizontalBar;
    QQuickItem *m_verticalBar;
    QVector<QMetaObject::Connection> m_windowConnections;
};
