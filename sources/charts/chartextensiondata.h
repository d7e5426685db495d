#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <array>

class ChartExtensionData;
class QDomDocument;
class QDomElement;
class QXmlStreamReader;
class XmlTextWriter;

// The name used in signal and slot signatures (connections are made by name).
using ChartExtensionDataPtr = QSharedPointer<ChartExtensionData>;

// The whole persistent state of one drawing: the class of its drawing object,
// the index of its pane and a bag of named properties. The drawing object is
// only a view of it and can be re-created from it at any time (ObjectFactory).
// Shared by pointer between the chart controller (which keeps and stores it),
// the drawing object and the undo commands; every change emits updated(),
// which repaints the chart and queues a save of the charts file. GUI thread
// only.
class ChartExtensionData : public QObject
{
    Q_OBJECT
public:
    // Empty class name, no pane (-1), no properties.
    explicit ChartExtensionData(QObject *parent = nullptr);
    ~ChartExtensionData() override;

    // The meta-object class name of the drawing object; the creating tool sets it.
    QByteArray m_class;

    // Moves on with every change through the members below (also
    // setChartSpaceIndex, which emits nothing) and never repeats within the
    // process: a writer of the charts file reuses the text of a store whose
    // revision (and class) it has seen.
    quint64 revision() const { return m_revision; }

    QByteArray getExtensionClass() const { return m_class; }
    // -1: the drawing belongs to no pane.
    int getChartSpaceIndex() const { return m_spaceIndex; }
    void setChartSpaceIndex(int index);

    // Both emit updated(), also when nothing changed: a drawing being edited
    // repaints at every step.
    void set(const QString &key, const QVariant &value);
    void set(const QHash<QString, QVariant> &values); // one updated() for all
    QVariant get(const QString &key, const QVariant &defaultValue = QVariant()) const;

    // An independent copy; emits nothing.
    ChartExtensionDataPtr clone() const;
    // Takes over the content of other (which stays as it is) and emits
    // updated() once; the undo commands put old and new states back this way,
    // keeping this store's identity. A null other changes nothing.
    void swap(ChartExtensionDataPtr other);
    // An edit's state put back (the undo commands of edits): the same,
    // except for the property `kept`, which stays as this store has it (or
    // absent, when this store has none), and the pane index, which stays as
    // it is: an edit never moves a drawing to another pane, and the number of
    // its indicator's pane may have changed since the state was taken.
    void swapExcept(ChartExtensionDataPtr other, const QString &kept);

    // Writes the store onto an "extension" element the caller has made: the
    // class, the pane index and one "value" child per property. A value with
    // a text form is stored as that text; any other value (an enumeration
    // without a converter, a one-byte number) as one byte in Base64.
    void save(QDomDocument document, QDomElement element) const;

    // The store as plain values, for a file written on another thread. The
    // properties are the snapshot's own: a table shared with the writer's
    // thread would be changed here in place once that thread let go of it,
    // with nothing ordering the change after the thread's reads.
    struct Snapshot {
        QByteArray className;
        int spaceIndex = -1;
        QHash<QString, QVariant> properties;
        quint64 revision = 0;
    };
    Snapshot snapshot() const;
    // What save writes, onto the "extension" element the writer has open;
    // any thread.
    static void write(XmlTextWriter &writer, const Snapshot &store);
    // A new store from an element written by save; never null, emits nothing.
    // A value whose type is unknown or whose text does not convert is kept as
    // the one byte (a signed char) its Base64 text decodes to.
    static ChartExtensionDataPtr load(QDomElement element);
    // The same from a reader standing on the element's start; reads up to and
    // including its end. For whole files, where a document tree costs far more.
    static ChartExtensionDataPtr load(QXmlStreamReader &reader);

signals:
    void updated();

private:
    // The "name", "type" and "value" attributes of one "value" element.
    using StoredValue = std::array<QString, 3>;
    static ChartExtensionDataPtr fromStored(const QString &className, const QString &spaceIndex,
                                            const QVector<StoredValue> &values);

    int m_spaceIndex = -1;
    QHash<QString, QVariant> m_properties;
    quint64 m_revision;
};
