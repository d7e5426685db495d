/*
 * Keeps sub-window geometry in a hash by name and turns QML's other calls into signals or cursor
 * changes. Geometry writes emit nothing; refreshState announces a layout change separately.
 */
#include "centralwidgetdata.h"

#include <QCursor>
#include <QGuiApplication>

void CentralWidgetData::setZIndex(int zIndex)
{
    m_zIndex = zIndex;
    emit zIndexChanged();
}

void CentralWidgetData::enterResizing(const QVariant &name)
{
    const QString edge = name.toString();
    Qt::CursorShape shape;
    if (edge == QLatin1String("top") || edge == QLatin1String("bottom"))
        shape = Qt::SizeVerCursor;
    else if (edge == QLatin1String("left") || edge == QLatin1String("right"))
        shape = Qt::SizeHorCursor;
    else if (edge == QLatin1String("top_left") || edge == QLatin1String("bottom_right"))
        shape = Qt::SizeFDiagCursor;
    else if (edge == QLatin1String("top_right") || edge == QLatin1String("bottom_left"))
        shape = Qt::SizeBDiagCursor;
    else
        return;
    // Override cursors stack, so each push needs one exitResizing call to bring the previous
    // cursor back.
    QGuiApplication::setOverrideCursor(QCursor(shape));
}

void CentralWidgetData::exitResizing()
{
    QGuiApplication::restoreOverrideCursor();
}

void CentralWidgetData::refreshState()
{
    emit propertyChanged();
}

void CentralWidgetData::closeWidget(const QVariant &name)
{
    emit widgetClosed(name);
}

float CentralWidgetData::getX(const QString &name) const
{
    // An unknown name yields a default-constructed entry and, unlike operator[], adds none to the
    // hash.
    return m_geometry.value(name).x;
}

float CentralWidgetData::getY(const QString &name) const
{
    return m_geometry.value(name).y;
}

float CentralWidgetData::getWidth(const QString &name) const
{
    return m_geometry.value(name).width;
}

float CentralWidgetData::getHeight(const QString &name) const
{
    return m_geometry.value(name).height;
}

void CentralWidgetData::insertWidget(const QString &name, float x, float y, float width, float height)
{
    // Replaces an entry already stored under the name; the braces fill the struct by position, so
    // its field order matters.
    m_geometry.insert(name, SubAreaPositionInfo{x, y, width, height});
}

void CentralWidgetData::setPosition(const QString &name, float x, float y, float width, float height)
{
    // Creates the entry when the name is missing, so a call after removeWidget stores the name
    // again.
    SubAreaPositionInfo &info = m_geometry[name];
    info.x = x;
    info.y = y;
    info.width = width;
    info.height = height;
}

void CentralWidgetData::removeWidget(const QString &name)
{
    m_geometry.remove(name);
}
