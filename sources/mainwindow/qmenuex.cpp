#include "qmenuex.h"

QMenuEx::QMenuEx(const QString &title, QMenu *parentMenu, QWidget *parent)
    : QMenu(title, parent)
    , m_parentMenu(parentMenu)
{
}

QPoint QMenuEx::placement(const QPoint &entryTopLeft, int menuWidth)
{
    return QPoint(entryTopLeft.x() - menuWidth, entryTopLeft.y());
}

// QMenu places a sub-menu itself when it pops up; moving it here, before
// the first paint, puts it on the left before the user sees it.
void QMenuEx::paintEvent(QPaintEvent *event)
{
    if (m_parentMenu) {
        const QRect entry = m_parentMenu->actionGeometry(menuAction());
        const QPoint entryTopLeft = m_parentMenu->mapToGlobal(entry.topLeft());
        const QPoint target = placement(entryTopLeft, sizeHint().width());
        if (pos() != target)
            move(target);
    }
    QMenu::paintEvent(event);
}
