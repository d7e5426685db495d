#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

class QObject;

// Makes drawing objects by class name, so a chart can re-create a drawing
// from its stored form (ChartExtensionData::m_class). The charts library
// knows no drawing class: the drawings library fills the registry through
// registerAllClasses(), which start-up calls once before any chart exists.
// GUI thread only.
class ObjectFactory
{
public:
    ObjectFactory() = delete;

    using Constructor = QObject *(*)(QObject *parent);

    // A new T made with its parent-only constructor.
    template<class T>
    static QObject *ctorTemplate(QObject *parent)
    {
        return new T(parent);
    }

    // Registers T under its meta-object class name (no namespace), replacing
    // an earlier entry of that name.
    template<class T>
    static void registerClass()
    {
        m_ctors.insert(QByteArray(T::staticMetaObject.className()), &ctorTemplate<T>);
    }

    // Registers every drawing class. Defined by the drawings library.
    static void registerAllClasses();

    // A new object of the class registered under className, with parent;
    // nullptr for a name that is not registered (the empty name included).
    static QObject *create(const QByteArray &className, QObject *parent);

    // Test hooks
    static QList<QByteArray> registeredClassNames() { return m_ctors.keys(); }

private:
    static QHash<QByteArray, Constructor> m_ctors;
};
