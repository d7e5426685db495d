/*
 * Holds one indicator's settings, tracks their changes and converts them to and from XML. The
 * setters compare first and pass real changes to changed(), which takes a new revision and then
 * emits; copyFrom and loading write the members directly and so stay silent. Both load overloads,
 * one for a document tree and one for a stream, only gather attributes and child colours and leave
 * their meaning to fromStored, so a record reads the same either way.
 */
#include "tidatastorage.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QXmlStreamReader>

#include "tidatastoragenames.h"

#include <atomic>

namespace {

// One counter serves all records, so two records never show the same revision, even with equal
// settings. Relaxed order is enough: only the uniqueness of the number matters, and no other data
// is published through it.
quint64 nextRevision()
{
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

QColor colorFromName(const QString &name)
{
    QColor color;
    color.setNamedColor(name); // anything it rejects leaves the colour invalid
    return color;
}

} // namespace

TIDataStorage::TIDataStorage(QObject *parent)
    : QObject(parent)
    , m_revision(nextRevision())
{
}

TIDataStorage::~TIDataStorage() = default;

void TIDataStorage::changed()
{
    // Renewed before the signal, so that a directly connected slot already reads the new revision.
    m_revision = nextRevision();
    emit updated();
}

void TIDataStorage::setType(TI::Type type)
{
    // Returning here keeps the revision, so text already written for this record can still be
    // reused.
    if (m_type == type)
        return;
    m_type = type;
    changed();
}

void TIDataStorage::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    changed();
}

void TIDataStorage::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    changed();
}

void TIDataStorage::setDisplayTag(bool display)
{
    if (m_displayTag == display)
        return;
    m_displayTag = display;
    changed();
}

void TIDataStorage::setParam(double &param, double value)
{
    // Written as a plain comparison on purpose: a NaN on either side is a change.
    if (!(param != value))
        return;
    param = value;
    changed();
}

void TIDataStorage::setParam0(double value)
{
    setParam(m_param0, value);
}

void TIDataStorage::setParam1(double value)
{
    setParam(m_param1, value);
}

void TIDataStorage::setParam2(double value)
{
    setParam(m_param2, value);
}

QColor TIDataStorage::getColor(int index) const
{
    return index >= 0 && index < m_colors.size() ? m_colors.at(index) : QColor();
}

void TIDataStorage::setColor(int index, const QColor &color)
{
    if (index < 0)
        return;
    bool different = false;
    // Setting index 3 on a list of one colour makes four entries, with 1 and 2 invalid. Growing
    // counts as a change by itself, even when the colour given is invalid and equals the new
    // entry.
    if (index >= m_colors.size()) {
        m_colors.resize(index + 1);
        different = true;
    }
    if (m_colors.at(index) != color) {
        m_colors[index] = color;
        different = true;
    }
    if (different)
        changed();
}

QStringList TIDataStorage::getColorNames() const
{
    QStringList names;
    names.reserve(m_colors.size());
    for (const QColor &color : m_colors)
        names.append(color.name());
    return names;
}

void TIDataStorage::copyFrom(TIDataStorage *other)
{
    if (!other || other == this)
        return;
    m_type = other->m_type;
    m_name = other->m_name;
    m_active = other->m_active;
    m_displayTag = other->m_displayTag;
    m_colors = other->m_colors;
    m_param0 = other->m_param0;
    m_param1 = other->m_param1;
    m_param2 = other->m_param2;
    // A number of its own rather than the other record's: the revision identifies this record's
    // state. Nothing is emitted, so a caller that needs a repaint must see to it.
    m_revision = nextRevision();
}

bool TIDataStorage::isEqualTo(TIDataStorage *other) const
{
    if (!other)
        return false;
    // The revision is left out, so a fresh copy can equal its source although their revisions
    // differ.
    return m_type == other->m_type && m_name == other->m_name && m_active == other->m_active
        && m_displayTag == other->m_displayTag && m_colors == other->m_colors && m_param0 == other->m_param0
        && m_param1 == other->m_param1 && m_param2 == other->m_param2;
}

// Both arguments are handles to shared nodes, so writing through these copies reaches the caller's
// document.
void TIDataStorage::save(QDomDocument doc, QDomElement element) const
{
    element.setAttribute(TIDataStorageNames::type, int(m_type));
    element.setAttribute(TIDataStorageNames::name, m_name);
    element.setAttribute(TIDataStorageNames::active, m_active ? 1 : 0);
    element.setAttribute(TIDataStorageNames::param0, m_param0);
    element.setAttribute(TIDataStorageNames::param1, m_param1);
    element.setAttribute(TIDataStorageNames::param2, m_param2);
    element.setAttribute(TIDataStorageNames::displayTag, m_displayTag ? 1 : 0);
    // A single colour goes into an attribute, two or more into child elements in list order. An
    // empty list writes neither, and loads back as one invalid colour.
    if (m_colors.size() == 1) {
        element.setAttribute(TIDataStorageNames::color, m_colors.constFirst().name());
        return;
    }
    for (const QColor &color : m_colors) {
        QDomElement child = doc.createElement(TIDataStorageNames::color);
        child.setAttribute(TIDataStorageNames::color, color.name());
        element.appendChild(child);
    }
}

TIDataStoragePtr TIDataStorage::load(QDomElement element)
{
    QStringList childColors;
    // Finds matching elements at any depth below this one, as the stream overload does.
    const QDomNodeList children = element.elementsByTagName(TIDataStorageNames::color);
    for (int i = 0; i < children.size(); ++i)
        childColors.append(children.at(i).toElement().attribute(TIDataStorageNames::color));
    return fromStored([&element](const QString &name) { return element.attribute(name); }, childColors);
}

TIDataStoragePtr TIDataStorage::load(QXmlStreamReader &reader)
{
    // Copied before the loop, since readNext replaces the reader's current attributes.
    const QXmlStreamAttributes attributes = reader.attributes();
    QStringList childColors;
    // depth counts the elements open below the starting one. A child's end finds 1 or more and
    // lowers it; the record's own end finds 0 and stops the loop, leaving the reader on that end
    // for the caller. A parse error also ends the loop through atEnd, and the record is built from
    // what was read so far.
    for (int depth = 0; !reader.atEnd();) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (reader.qualifiedName() == TIDataStorageNames::color)
                childColors.append(reader.attributes().value(TIDataStorageNames::color).toString());
        } else if (token == QXmlStreamReader::EndElement && depth-- == 0) {
            break;
        }
    }
    return fromStored([&attributes](const QString &name) { return attributes.value(name).toString(); },
                      childColors);
}

TIDataStoragePtr TIDataStorage::fromStored(const std::function<QString(const QString &)> &attribute,
                                           const QStringList &childColors)
{
    // The constructor has already given the record a new revision, so filling the members directly
    // needs no further one.
    TIDataStoragePtr record(new TIDataStorage);
    // Read as integers: "true" is not a number and reads as false.
    record->m_type = TI::Type(attribute(TIDataStorageNames::type).toInt());
    record->m_name = attribute(TIDataStorageNames::name);
    record->m_active = attribute(TIDataStorageNames::active).toInt() != 0;
    record->m_displayTag = attribute(TIDataStorageNames::displayTag).toInt() != 0;
    record->m_param0 = attribute(TIDataStorageNames::param0).toDouble();
    record->m_param1 = attribute(TIDataStorageNames::param1).toDouble();
    record->m_param2 = attribute(TIDataStorageNames::param2).toDouble();
    // The children when there are any, else the attribute: a record read
    // back always has a colour, invalid when none was stored.
    if (childColors.isEmpty()) {
        record->m_colors.append(colorFromName(attribute(TIDataStorageNames::color)));
    } else {
        record->m_colors.reserve(childColors.size());
        for (const QString &name : childColors)
            record->m_colors.append(colorFromName(name));
    }
    return record;
}
