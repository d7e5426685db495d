#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>

// The entry of the main window's user menu with the given text, or null when
// the window, its menu or the entry is missing: tests check for entries that
// a stage may leave out.
inline QAction *userMenuAction(const QObject *window, const QString &text)
{
    auto *menu = window ? window->findChild<QMenu *>(QStringLiteral("userMenu")) : nullptr;
    if (!menu)
        return nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}
