/*
 * Looks up a constructor by class name and calls it with the parent.
 */
#include "objectfactory.h"

QHash<QByteArray, ObjectFactory::Constructor> ObjectFactory::m_ctors;

QObject *ObjectFactory::create(const QByteArray &className, QObject *parent)
{
    const Constructor ctor = m_ctors.value(className, nullptr);
    return ctor ? ctor(parent) : nullptr;
}
