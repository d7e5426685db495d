#pragma once

#include "ti.h"

#include <QColor>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <functional>

class QDomDocument;
class QDomElement;
class QXmlStreamReader;
class TIDataStorage;

// The name used in signal and slot signatures (connections are made by name).
using TIDataStoragePtr = QSharedPointer<TIDataStorage>;

// The settings of one indicator on one chart: its kind, label, visibility,
// line colours, up to three parameters and whether its last value is tagged on
// the value axis. Shared by pointer between the chart controller (which keeps
// and stores it), the chart's indicator model and the undo commands; a copy is
// a new record filled by copyFrom. Every setter emits updated() only for a
// real change, which repaints the chart and queues a save of the charts file.
// GUI thread only.
class TIDataStorage : public QObject
{
    Q_OBJECT
public:
    // Kind 0, inactive, parameters 0, no name, no tag, no colours: every
    // creator sets what it needs.
    explicit TIDataStorage(QObject *parent = nullptr);
    ~TIDataStorage() override;

    TI::Type getType() const { return m_type; }
    void setType(TI::Type type);
    QString getName() const { return m_name; }
    void setName(const QString &name);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool displayTag() const { return m_displayTag; }
    void setDisplayTag(bool display);

    double getParam0() const { return m_param0; }
    double getParam1() const { return m_param1; }
    double getParam2() const { return m_param2; }
    // A NaN always counts as a change.
    void setParam0(double value);
    void setParam1(double value);
    void setParam2(double value);

    // Invalid for an index outside the list.
    QColor getColor(int index) const;
    // Grows the list (with invalid colours) to reach index; a negative index
    // changes nothing.
    void setColor(int index, const QColor &color);
    QVector<QColor> getColors() const { return m_colors; }
    // "#rrggbb" per colour, "#000000" for an invalid one.
    QStringList getColorNames() const;

    // Copies every setting without emitting updated().
    void copyFrom(TIDataStorage *other);

    // Moves on with every change of a setting, including those that emit
    // nothing (copyFrom), and never repeats within the process: a writer of
    // the charts file reuses the text of a record whose revision it has seen.
    quint64 revision() const { return m_revision; }
    // Every setting equal; a NaN parameter is never equal.
    bool isEqualTo(TIDataStorage *other) const;

    // Writes the settings onto an element the caller has made and named; doc
    // only makes the colour children.
    void save(QDomDocument doc, QDomElement element) const;
    // A new record without parent from an element written by save. Missing or
    // malformed values fall back to 0, false, an empty name and one invalid
    // colour; never null and never emits.
    static TIDataStoragePtr load(QDomElement element);
    // The same from a reader standing on the element's start; reads up to and
    // including its end. For whole files, where a document tree costs far more.
    static TIDataStoragePtr load(QXmlStreamReader &reader);

signals:
    void updated();

private:
    // attribute gives an attribute of the element ("" when missing),
    // childColors the "color" attribute of each "color" element below it.
    static TIDataStoragePtr fromStored(const std::function<QString(const QString &)> &attribute,
                                       const QStringList &childColors);
    void setParam(double &param, double value);
    void changed(); // a new revision, then updated()

    TI::Type m_type = TI::MPA;
    QString m_name;
    bool m_active = false;
    bool m_displayTag = false;
    QVector<QColor> m_colors;
    double m_param0 = 0;
    double m_param1 = 0;
    double m_param2 = 0;
    quint64 m_revision;
};
