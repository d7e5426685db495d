#pragma once

#include <QMenu>
#include <QPointer>

// A sub-menu that opens to the left of its parent menu: its top level with
// its entry and its right edge at the entry's left edge. The user menu sits
// at the window's right edge, where a sub-menu opening to the right would
// leave the screen. Without a parent menu it is a plain QMenu.
class QMenuEx : public QMenu
{
    Q_OBJECT
public:
    // The caller adds the menu to parentMenu as a sub-menu.
    QMenuEx(const QString &title, QMenu *parentMenu, QWidget *parent = nullptr);

    // Where a sub-menu of this width goes for an entry whose top-left lies
    // at entryTopLeft (global coordinates).
    static QPoint placement(const QPoint &entryTopLeft, int menuWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QMenu> m_parentMenu;
};
