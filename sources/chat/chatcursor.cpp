/*
 * Pushes a hand cursor onto Qt's override stack or pops the top one, so calls must pair up.
 */
#include "chatcursor.h"

#include <QCursor>
#include <QGuiApplication>

void ChatCursor::change(const QString &shape)
{
    if (shape == QLatin1String("PointingHandCursor"))
        QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
    else if (shape == QLatin1String("ArrowCursor"))
        QGuiApplication::restoreOverrideCursor();
}
