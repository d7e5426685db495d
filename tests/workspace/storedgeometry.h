#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QString>

// An undocked tab's place and size as the workspace file stores them, in the
// attributes "pos_x", "pos_y", "width" and "height" of its element: for the
// tests that give a tab what a hand or an older copy may have left there.
namespace StoredGeometry {

// Puts the attributes written in `attributes`, as the file writes them
// (pos_x="60" pos_y="40"), in place of the element's place and size; false
// when they do not parse.
inline bool replace(QDomElement &tab, const QString &attributes)
{
    QDomDocument given;
    if (!given.setContent(QStringLiteral("<g %1/>").arg(attributes)))
        return false;
    for (const char *name : {"pos_x", "pos_y", "width", "height"})
        tab.removeAttribute(QLatin1String(name));
    const QDomNamedNodeMap values = given.documentElement().attributes();
    for (int i = 0; i < values.count(); ++i)
        tab.setAttribute(values.item(i).nodeName(), values.item(i).nodeValue());
    return true;
}

// A window that fits the screen with only its lowest 100 px in sight: its
// title bar is above the screen.
inline QString aboveTheScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize fits = screen.size() - QSize(100, 100);
    return QStringLiteral(R"(pos_x="%1" pos_y="%2" width="%3" height="%4")")
        .arg(screen.left() + 50)
        .arg(screen.top() - fits.height() + 100)
        .arg(fits.width())
        .arg(fits.height());
}

// A window that fits the screen with only its rightmost 80 px in sight.
inline QString leftOfTheScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize fits = screen.size() - QSize(100, 100);
    return QStringLiteral(R"(pos_x="%1" pos_y="%2" width="%3" height="%4")")
        .arg(screen.left() - fits.width() + 80)
        .arg(screen.top() + 50)
        .arg(fits.width())
        .arg(fits.height());
}

} // namespace StoredGeometry
