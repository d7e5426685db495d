#pragma once

#include "subareapositioninfo.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

// The geometry store of one tab, offered to its QML sub-windows as
// "widgetData": geometry by sub-window name, the shared stacking counter, the
// cursor while an edge is dragged, and the announcements that a sub-window
// was closed or that the layout changed. Nothing here is saved; the tab reads
// the geometry from the QML items when it writes its workspace. GUI thread
// only.
class CentralWidgetData : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int zIndex READ zIndex WRITE setZIndex NOTIFY zIndexChanged)
public:
    using QObject::QObject;

    int zIndex() const { return m_zIndex; }
    // Emits zIndexChanged() every time, also for the current value.
    void setZIndex(int zIndex);

    // Pushes the override cursor for a sub-window edge ("top", "left",
    // "top_left", ...); any other name pushes nothing.
    Q_INVOKABLE void enterResizing(const QVariant &name);
    // Pops one override cursor, whatever enterResizing did.
    Q_INVOKABLE void exitResizing();
    Q_INVOKABLE void refreshState();
    Q_INVOKABLE void closeWidget(const QVariant &name);
    Q_INVOKABLE float getX(const QString &name) const;
    Q_INVOKABLE float getY(const QString &name) const;
    Q_INVOKABLE float getWidth(const QString &name) const;
    Q_INVOKABLE float getHeight(const QString &name) const;
    Q_INVOKABLE void insertWidget(const QString &name, float x, float y, float width, float height);
    Q_INVOKABLE void setPosition(const QString &name, float x, float y, float width, float height);
    Q_INVOKABLE void removeWidget(const QString &name);

signals:
    void zIndexChanged();
    void widgetClosed(QVariant name);
    void propertyChanged();

private:
    int m_zIndex = 0;
    QHash<QString, SubAreaPositionInfo> m_geometry;
};
