#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

class QQmlComponent;
class QQmlEngine;

// The window's QML vocabulary: the types and meta-types its views and the
// tabs' sub-windows use, and the named components, made once in the shared
// engine, from which every tab builds its sub-windows and the left panel its
// undocked windows. The engine owns the components; this only looks them
// up. GUI thread only.
class QmlComponentRegistry
{
public:
    explicit QmlComponentRegistry(QQmlEngine *engine)
        : m_engine(engine)
    {
    }

    // The types and meta-types of the window's own views, before any view is
    // loaded; each type in its own module at 1.0. A window built again (a
    // restart in the same process, the tests) finds them registered.
    static void registerWindowTypes();
    // The types of the tabs' sub-windows, before the components load.
    static void registerSubWindowTypes();

    // The named components, name and file, in the order they are loaded.
    static const QVector<QPair<QString, QString>> &componentFiles();

    // Makes every named component; one that fails stays in the map (the tabs
    // that ask for it get an unusable one) and is logged once here.
    void load();
    // The component loaded under `name`, or null when there is none.
    QQmlComponent *component(const QString &name) const { return m_components.value(name, nullptr); }

private:
    QQmlEngine *m_engine;
    QMap<QString, QQmlComponent *> m_components;
};
