/*
 * Looks up destroy() on the object's script wrapper and calls it from C++.
 */
#include "qmlobjects.h"

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

void QmlObjects::destroy(QObject *object)
{
    if (!object)
        return;
    if (QJSEngine *engine = qjsEngine(object)) {
        QJSValue wrapper = engine->newQObject(object);
        QJSValue destroyMethod = wrapper.property(QStringLiteral("destroy"));
        // A script exception comes back as an error value, which leads on to deleteLater().
        if (destroyMethod.isCallable() && !destroyMethod.callWithInstance(wrapper).isError())
            return;
    }
    object->deleteLater();
}
