/*
 * Keeps one drawing's class name, pane number and named values, and converts them to and from XML.
 * Changes take a new revision number, and those that touch the values also emit updated(). Saving
 * goes through a DOM tree or, from a detached snapshot, through a text writer; both use
 * storedText(), so they store the same texts. Both load() forms only collect strings and leave the
 * typing of values to fromStored().
 */
#include "chartextensiondata.h"

#include <xmltextwriter.h>

#include <QDataStream>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QXmlStreamReader>

#include <atomic>

namespace {

// These names are the stored format, shared by both writers and both readers; changing one cuts
// off files already saved. kValueElement and kValue have the same text, but one names the child
// element and the other its attribute.
const QString kClass = QStringLiteral("class");
const QString kSpaceIndex = QStringLiteral("spaceIndex");
const QString kValueElement = QStringLiteral("value");
const QString kName = QStringLiteral("name");
const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

// One counter serves all stores, so two stores, or two states of one store, get different numbers.
// Relaxed order is enough because only uniqueness matters, not the order of other memory accesses.
quint64 nextRevision()
{
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The one-byte form of a value that has no text of its own.
QString oneByteText(const QVariant &value)
{
    // A signed char is taken as it is, an enumeration by its number; a value
    // that does not convert gives 0.
    const qint8 byte = qint8(value.value<signed char>());
    // A byte always becomes two base64 characters and "==": 5 gives "BQ==", 0 gives "AA==".
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << byte;
    return QString::fromLatin1(bytes.toBase64());
}

// The text without the characters an XML document cannot hold (control
// characters other than tab and line ends, unpaired surrogates, U+FFFE and
// U+FFFF). Written as they are they would make the whole charts file
// unreadable, losing every drawing in it; a text drawing can get them from
// the clipboard.
QString xmlSafe(const QString &text)
{
    // Judges a single UTF-16 unit; surrogates pass this test, so both loops check them separately.
    auto allowed = [](ushort c) {
        return c >= 0x20 ? c != 0xfffe && c != 0xffff : c == 0x9 || c == 0xa || c == 0xd;
    };
    const int size = text.size();
    int i = 0;
    // Most texts are clean: no copy for them.
    while (i < size) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
            i += 2;
        else if (!c.isSurrogate() && allowed(c.unicode()))
            ++i;
        else
            break;
    }
    if (i == size)
        return text;
    // The clean start is taken whole and the rest is filtered. For "ab", a 0x01 and "c", i stops
    // at 2, "ab" is kept, 0x01 is dropped and the result is "abc".
    QString safe = text.left(i);
    while (i < size) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            safe.append(c).append(text.at(i + 1));
            i += 2;
            continue;
        }
        if (!c.isSurrogate() && allowed(c.unicode()))
            safe.append(c);
        ++i;
    }
    return safe;
}

// Reverses oneByteText(): "BQ==" gives 5. The result is a signed char, which storedText() sends
// back to the one-byte form at the next save.
QVariant fromOneByteText(const QString &text)
{
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1());
    QDataStream in(bytes);
    qint8 byte = 0;
    in >> byte; // leaves 0 when there is nothing to read
    return QVariant::fromValue<signed char>(static_cast<signed char>(byte));
}

// The text a property is stored as.
QString storedText(const QVariant &value)
{
    // A one-byte number (what the one-byte form reads back as) would
    // convert to a single raw character, which an XML file cannot hold:
    // it keeps the one-byte form.
    if (value.userType() != QMetaType::SChar && value.canConvert<QString>())
        return xmlSafe(value.toString());
    return oneByteText(value);
}

} // namespace

ChartExtensionData::ChartExtensionData(QObject *parent)
    : QObject(parent)
    , m_revision(nextRevision())
{
}

ChartExtensionData::~ChartExtensionData() = default;

// Unlike set(), this emits no updated(), so listeners to that signal do not hear of a new pane
// number.
void ChartExtensionData::setChartSpaceIndex(int index)
{
    m_spaceIndex = index;
    m_revision = nextRevision();
}

// Emits even when the value equals the old one. The revision changes first, so a slot called
// directly by updated() already sees the new one.
void ChartExtensionData::set(const QString &key, const QVariant &value)
{
    m_properties.insert(key, value);
    m_revision = nextRevision();
    emit updated();
}

// Merges into the existing values, leaving other keys alone, with a single updated() for the whole
// batch.
void ChartExtensionData::set(const QHash<QString, QVariant> &values)
{
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        m_properties.insert(it.key(), it.value());
    m_revision = nextRevision();
    emit updated();
}

QVariant ChartExtensionData::get(const QString &key, const QVariant &defaultValue) const
{
    return m_properties.value(key, defaultValue);
}

// The copy has no parent and a revision of its own from the constructor. The values are shared
// until either side changes them.
ChartExtensionDataPtr ChartExtensionData::clone() const
{
    ChartExtensionDataPtr copy(new ChartExtensionData);
    copy->m_class = m_class;
    copy->m_spaceIndex = m_spaceIndex;
    copy->m_properties = m_properties;
    return copy;
}

// Copies one way: `other` keeps its state. The pane number comes along, which swapExcept() leaves
// as it is.
void ChartExtensionData::swap(ChartExtensionDataPtr other)
{
    if (!other)
        return;
    m_class = other->m_class;
    m_spaceIndex = other->m_spaceIndex;
    m_properties = other->m_properties;
    m_revision = nextRevision();
    emit updated();
}

void ChartExtensionData::swapExcept(ChartExtensionDataPtr other, const QString &kept)
{
    if (!other)
        return;
    // The property `kept` stays as it is here, even when that means absent. With {a:1} here, {a:5,
    // b:2} in `other` and "a" kept, the result is {a:1, b:2}; had "a" been missing here, it would
    // be {b:2}. An empty name keeps nothing.
    const bool keep = !kept.isEmpty();
    const bool had = keep && m_properties.contains(kept);
    const QVariant value = had ? m_properties.value(kept) : QVariant();
    m_class = other->m_class;
    m_properties = other->m_properties;
    if (had)
        m_properties.insert(kept, value);
    else if (keep)
        m_properties.remove(kept);
    m_revision = nextRevision();
    emit updated();
}

// QDomDocument and QDomElement are handles to shared nodes, so passing them by value still fills
// the caller's tree.
void ChartExtensionData::save(QDomDocument document, QDomElement element) const
{
    // Up to the first zero byte, as the name was always written.
    element.setAttribute(kClass, QString::fromLatin1(m_class.constData()));
    element.setAttribute(kSpaceIndex, m_spaceIndex);
    for (auto it = m_properties.constBegin(); it != m_properties.constEnd(); ++it) {
        const QVariant &value = it.value();
        QDomElement child = document.createElement(kValueElement);
        child.setAttribute(kName, it.key());
        child.setAttribute(kType, QString::fromLatin1(value.typeName()));
        child.setAttribute(kValue, storedText(value));
        element.appendChild(child);
    }
}

ChartExtensionData::Snapshot ChartExtensionData::snapshot() const
{
    Snapshot taken{m_class, m_spaceIndex, m_properties, m_revision};
    // Gives the snapshot its own hash table, so a later set() on this store need not copy a table
    // the snapshot still holds.
    taken.properties.detach();
    return taken;
}

// The caller has opened the drawing's element and closes it afterwards. Both attributes must come
// before the first child, since the text is written in sequence.
void ChartExtensionData::write(XmlTextWriter &writer, const Snapshot &store)
{
    writer.writeAttribute(kClass, QString::fromLatin1(store.className.constData()));
    writer.writeAttribute(kSpaceIndex, store.spaceIndex);
    for (auto it = store.properties.constBegin(); it != store.properties.constEnd(); ++it) {
        writer.startElement(kValueElement);
        writer.writeAttribute(kName, it.key());
        writer.writeAttribute(kType, QString::fromLatin1(it.value().typeName()));
        writer.writeAttribute(kValue, storedText(it.value()));
        writer.endElement();
    }
}

ChartExtensionDataPtr ChartExtensionData::load(QDomElement element)
{
    QVector<StoredValue> stored;
    const QDomNodeList values = element.elementsByTagName(kValueElement);
    stored.reserve(values.size());
    for (int i = 0; i < values.size(); ++i) {
        const QDomElement child = values.at(i).toElement();
        stored.append({child.attribute(kName), child.attribute(kType), child.attribute(kValue)});
    }
    return fromStored(element.attribute(kClass), element.attribute(kSpaceIndex), stored);
}

// The reader must stand on the drawing's start element. Its attributes are copied first, because
// readNext() moves past them.
ChartExtensionDataPtr ChartExtensionData::load(QXmlStreamReader &reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    QVector<StoredValue> stored;
    // Depth counts open children. One child raises it to 1 and its end brings it back to 0; the
    // next end, met at 0, is the drawing's own and stops the loop. On broken input atEnd() stops
    // it, and what was read so far still makes a store.
    for (int depth = 0; !reader.atEnd();) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (reader.qualifiedName() == kValueElement) {
                const QXmlStreamAttributes child = reader.attributes();
                stored.append({child.value(kName).toString(), child.value(kType).toString(),
                               child.value(kValue).toString()});
            }
        } else if (token == QXmlStreamReader::EndElement && depth-- == 0) {
            break;
        }
    }
    return fromStored(attributes.value(kClass).toString(), attributes.value(kSpaceIndex).toString(), stored);
}

ChartExtensionDataPtr ChartExtensionData::fromStored(const QString &className, const QString &spaceIndex,
                                                     const QVector<StoredValue> &values)
{
    ChartExtensionDataPtr store(new ChartExtensionData);
    store->m_class = className.toLatin1();
    // Text that is not a number also gives 0, the first pane.
    store->m_spaceIndex = spaceIndex.toInt(); // missing: 0
    for (const StoredValue &stored : values) {
        const QString &name = stored[0];
        const int type = QMetaType::type(stored[1].toLatin1());
        const QString &text = stored[2];
        QVariant value(text);
        // A failed convert() does not leave the text in `value`, so the fallback decodes `text`
        // itself.
        if (type == QMetaType::UnknownType || !value.convert(type))
            value = fromOneByteText(text);
        // Inserted directly, so loading emits no updated(); of two values with the same name the
        // later one wins.
        store->m_properties.insert(name, value);
    }
    return store;
}
