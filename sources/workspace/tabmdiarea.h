#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QObject;
class QQuickItem;

// A tab's MDI area item: the QML item made from the "mdi_area" component in
// the tab's own context, which holds the surface "mdiArea" and, below it,
// every sub-window item named by its kind id. Look-ups search the item's
// descendants by object name; a missing item (a component that did not load)
// makes every look-up miss, so each caller skips only its own step. GUI
// thread only.
class TabMdiArea
{
public:
    // Also makes the item follow what its scroller has to reach, when the
    // item offers "surfaceReach".
    void setItem(QQuickItem *item);
    QQuickItem *item() const { return m_item; }

    // The first descendant of that name, or null.
    QObject *find(const QString &name) const;
    QQuickItem *findItem(const QString &name) const;
    // The surface that holds the sub-windows.
    QQuickItem *surface() const;
    // The sub-window of that kind on the surface, or null.
    QQuickItem *subWindow(const QString &kind) const;

    // Takes a sub-window that is going off the surface at once: hidden and
    // without its name, no look-up finds it any more (the save that follows
    // its close among them), while the item itself goes on the event loop's
    // next turn, as QML's destroy() lets it.
    static void withdraw(QObject *subWindow);

    // Asks the area for a new sub-window ("addWidget") and sizes it when
    // `width` and `height` are not negative. Returns the new item, or null
    // when the view was not made.
    QQuickItem *open(const QString &kind, const QString &file, int posX, int posY, int minWidth, int minHeight,
                     int width, int height) const;

    // Fits the surface to the sub-windows on it (see MdiFitting); the
    // sub-windows stay where they are. Nothing while the area has no size
    // (a tab not shown since the start).
    void fitSurface() const;

    // The place and size of a new sub-window among the shown ones, as
    // SubWindowPlacement::place gives them for the part of the surface in
    // sight; `preferred` and `size` when the area has no view yet.
    QRect freePlace(const QSize &size, const QSize &minimum, const QPoint &preferred) const;

    // Grows the surface, when needed, so that the sub-window of that kind
    // lies wholly on it and can be scrolled into view.
    void takeIn(const QString &kind) const;

private:
    QQuickItem *m_item = nullptr;
};
