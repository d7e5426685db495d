#include "tabmdiarea.h"

#include "mdifitting.h"
#include "mdisurfacereach.h"
#include "subwindowplacement.h"
#include "workspaceconstants.h"

#include <QQuickItem>
#include <QVariant>
#include <QVector>

namespace {
const QString SURFACE = QStringLiteral("mdiArea");
}

void TabMdiArea::setItem(QQuickItem *item)
{
    m_item = item;
    m_surface = nullptr;
    QQuickItem *area = surface();
    QQuickItem *scroller = findItem(QStringLiteral("mdiScroller"));
    if (item && area && scroller && item->metaObject()->indexOfProperty("surfaceReach") >= 0)
        new MdiSurfaceReach(item, area, scroller, findItem(QStringLiteral("mdiHorizontalBar")),
                            findItem(QStringLiteral("mdiVerticalBar")));
}

QObject *TabMdiArea::find(const QString &name) const
{
    if (!m_item || name.isEmpty())
        return nullptr;
    // A sub-window is a child of the surface: looked for there alone, a
    // look-up does not walk every item of every view (a listing switch
    // makes several).
    if (WorkspaceConstants::WIDGET_KINDS.contains(name))
        return subWindow(name);
    return m_item->findChild<QObject *>(name);
}

QQuickItem *TabMdiArea::findItem(const QString &name) const
{
    return qobject_cast<QQuickItem *>(find(name));
}

QQuickItem *TabMdiArea::surface() const
{
    if (!m_item)
        return nullptr;
    if (!m_surface)
        m_surface = m_item->findChild<QQuickItem *>(SURFACE);
    return m_surface;
}

QQuickItem *TabMdiArea::subWindow(const QString &kind) const
{
    QQuickItem *area = surface();
    return area ? area->findChild<QQuickItem *>(kind, Qt::FindDirectChildrenOnly) : nullptr;
}

void TabMdiArea::withdraw(QObject *subWindow)
{
    if (!subWindow)
        return;
    if (auto *item = qobject_cast<QQuickItem *>(subWindow))
        item->setVisible(false);
    subWindow->setObjectName(QString());
}

QQuickItem *TabMdiArea::open(const QString &kind, const QString &file, int posX, int posY, int minWidth,
                             int minHeight, int width, int height) const
{
    if (m_item)
        QMetaObject::invokeMethod(m_item, "addWidget", Qt::DirectConnection, Q_ARG(QVariant, QVariant(kind)),
                                  Q_ARG(QVariant, QVariant(file)), Q_ARG(QVariant, QVariant(posX)),
                                  Q_ARG(QVariant, QVariant(posY)), Q_ARG(QVariant, QVariant(minWidth)),
                                  Q_ARG(QVariant, QVariant(minHeight)));
    QQuickItem *item = findItem(kind);
    if (item && width >= 0 && height >= 0) {
        item->setWidth(width);
        item->setHeight(height);
    }
    return item;
}

QRect TabMdiArea::freePlace(const QSize &size, const QSize &minimum, const QPoint &preferred) const
{
    QQuickItem *area = surface();
    if (!m_item || !area || m_item->width() < 1 || m_item->height() < 1)
        return QRect(preferred, size);
    QVector<QRect> shown;
    const QList<QQuickItem *> items = area->findChildren<QQuickItem *>(QString(), Qt::FindDirectChildrenOnly);
    for (QQuickItem *item : items) {
        if (!WorkspaceConstants::WIDGET_KINDS.contains(item->objectName()) || !item->isVisible())
            continue;
        shown << QRect(qRound(item->x()), qRound(item->y()), qRound(item->width()), qRound(item->height()));
    }
    // The surface scrolls under the view: what is in sight starts at the
    // scroller's offset.
    QPoint offset;
    if (QObject *scroller = find(QStringLiteral("mdiScroller")))
        offset = QPoint(qRound(scroller->property("contentX").toReal()), qRound(scroller->property("contentY").toReal()));
    // Short of the right and bottom edges by the surface's margin: a window
    // there would grow the surface (takeIn), and the scroll bars that come
    // with it would cover the window's own edge.
    const QRect visible(offset, QSize(static_cast<int>(m_item->width()) - MdiFitting::MARGIN,
                                      static_cast<int>(m_item->height()) - MdiFitting::MARGIN));
    return SubWindowPlacement::place(visible, size, minimum, shown, preferred);
}

void TabMdiArea::takeIn(const QString &kind) const
{
    QQuickItem *area = surface();
    QQuickItem *window = subWindow(kind);
    if (!area || !window)
        return;
    const int right = qRound(window->x() + window->width()) + MdiFitting::MARGIN;
    const int bottom = qRound(window->y() + window->height()) + MdiFitting::MARGIN;
    if (right > area->width())
        area->setProperty("width", right);
    if (bottom > area->height())
        area->setProperty("height", bottom);
}

void TabMdiArea::fitSurface() const
{
    QQuickItem *area = surface();
    if (!m_item || !area)
        return;
    // A tab not shown since the start has not been laid out: its area has no
    // size yet, and the surface keeps the size it was given from the stored
    // state. Fitted to nothing it would be cut down to its windows at one
    // save and taken for empty at the next.
    if (m_item->width() < 1 || m_item->height() < 1)
        return;

    // Every sub-window, shown or not: a closed chart is only hidden.
    QVector<QRect> rects;
    const QList<QQuickItem *> items = area->findChildren<QQuickItem *>(QString(), Qt::FindDirectChildrenOnly);
    for (QQuickItem *item : items) {
        if (!WorkspaceConstants::WIDGET_KINDS.contains(item->objectName()))
            continue;
        rects << QRect(qRound(item->x()), qRound(item->y()), qRound(item->width()), qRound(item->height()));
    }
    const QSize areaSize(static_cast<int>(m_item->width()), static_cast<int>(m_item->height()));
    const QSize surfaceSize(static_cast<int>(area->width()), static_cast<int>(area->height()));
    const MdiFitting::Result fitted = MdiFitting::fit(areaSize, surfaceSize, rects);
    if (fitted.widthSet)
        area->setProperty("width", fitted.width);
    if (fitted.heightSet)
        area->setProperty("height", fitted.height);
}
