/*
 * Converts a FilterList to text and back: the filter XML is written and read, legacy condition
 * text is only read, and display text is only written. Conditions and catalysts write and parse
 * their own elements, while the code here handles the containers around them. Reading is one
 * forward pass over the stream, so each nested loop has to leave the reader on its container's end
 * tag. A field added to the class needs a place in clear, in the comparison and in both XML
 * functions.
 */
#include "filterlist.h"

#include <storedxml.h>

#include <QRegExp>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// QSet iterates in no defined order, which can differ even between equal sets, hence the sort
// before writing.
template<class T>
QList<T> ascending(const QSet<T> &set)
{
    QList<T> members = set.values();
    std::sort(members.begin(), members.end());
    return members;
}

void writeNumbers(QXmlStreamWriter &writer, const QString &container, const QString &element, const QSet<int> &set)
{
    writer.writeStartElement(container);
    for (int member : ascending(set))
        writer.writeTextElement(element, QString::number(member));
    writer.writeEndElement();
}

// Expects the reader on the container's start tag and, in well-formed XML, leaves it on the
// matching end tag. Text that is not a number goes in as 0.
void readNumbers(QXmlStreamReader &reader, QSet<int> &set)
{
    while (reader.readNextStartElement())
        set.insert(reader.readElementText().toInt(nullptr, 10));
}

} // namespace

void FilterList::clear()
{
    conditions.clear();
    news.clear();
    markets.clear();
    sectors.clear();
    stocks.clear();
    watchlists.clear();
}

// The conditions are a list, so the same ones in another order make the filters unequal; order
// plays no part in the sets and the news hash.
bool FilterList::operator==(const FilterList &other) const
{
    return conditions == other.conditions && news == other.news && markets == other.markets
        && sectors == other.sectors && stocks == other.stocks && watchlists == other.watchlists;
}

QString getXMLFromFilterList(const FilterList &list)
{
    QString xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(false);
    writer.writeStartElement(QStringLiteral("filter"));

    writer.writeStartElement(QStringLiteral("conditions"));
    for (const FilterResultItem &item : list.conditions)
        item.toXML(writer);
    writer.writeEndElement();

    writer.writeStartElement(QStringLiteral("news"));
    QStringList names = list.news.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : qAsConst(names))
        list.news.value(name).toXML(writer);
    writer.writeEndElement();

    writeNumbers(writer, QStringLiteral("markets"), QStringLiteral("market"), list.markets);
    writeNumbers(writer, QStringLiteral("sectors"), QStringLiteral("sector"), list.sectors);
    writeNumbers(writer, QStringLiteral("stocks"), QStringLiteral("stock"), list.stocks);

    writer.writeStartElement(QStringLiteral("watchlists"));
    for (const QString &name : ascending(list.watchlists))
        StoredXml::writeTextElement(writer, QStringLiteral("watchlist"), name);
    writer.writeEndElement();

    writer.writeEndElement();
    return xml;
}

FilterList getFilterListFromXML(const QString &xml)
{
    FilterList list;
    QXmlStreamReader reader(xml);
    // Containers are read where they stand; any other element (the root
    // among them) is entered. The loop ends at the first end tag that closes
    // the element it is in, at the end of the text or at a fault.
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.name();
        if (name == QLatin1String("conditions")) {
            while (reader.readNextStartElement()) {
                FilterResultItem item;
                item.fromXML(reader);
                list.conditions.append(item);
            }
        } else if (name == QLatin1String("news")) {
            while (reader.readNextStartElement()) {
                NewsOperatorFilterHelper catalyst;
                catalyst.fromXML(reader);
                // A later catalyst of the same name replaces the earlier one.
                list.news.insert(catalyst.getName(), catalyst);
            }
        } else if (name == QLatin1String("markets")) {
            readNumbers(reader, list.markets);
        } else if (name == QLatin1String("sectors")) {
            readNumbers(reader, list.sectors);
        } else if (name == QLatin1String("stocks")) {
            readNumbers(reader, list.stocks);
        } else if (name == QLatin1String("watchlists")) {
            while (reader.readNextStartElement())
                list.watchlists.insert(reader.readElementText());
        }
    }
    return list;
}

FilterList getFilterListFromString_v0(const QString &text)
{
    static const QRegExp joins(QStringLiteral(" (AND|OR) "));
    FilterList list;
    const QStringList pieces = text.split(joins, Qt::KeepEmptyParts);
    // The split drops the joining words, so this tracks where each piece starts in the full text,
    // where the word can still be read.
    int position = 0;
    for (const QString &piece : pieces) {
        FilterResultItem item;
        item.fromConditionString_v0(piece);
        // In "(Last >= 1) AND (Volume >= 100000)" the first piece is 11 long: the lookup at 12
        // reads "AN", so the link is 0 and the next piece starts at 16. The step is 5 for " AND "
        // and 4 for " OR ". After the last piece the lookup falls past the end and reads nothing,
        // which also gives 0.
        const int length = piece.length();
        // The joining word after a piece sets that piece's link.
        if (text.midRef(position + length + 1, 2) == QLatin1String("OR")) {
            item.setNextOperation(1);
            position += length + 4;
        } else {
            item.setNextOperation(0);
            position += length + 5;
        }
        list.conditions.append(item);
    }
    return list;
}

QString getUIStringFromFilterList(const FilterList &list)
{
    QString text;
    // Holds the link of the last condition shown; a skipped one takes its own link with it. A
    // linked by OR, an unfinished one linked by AND, then B gives "A OR B".
    int previousOperation = 0;
    for (const FilterResultItem &item : list.conditions) {
        if (item.getCompareType() == FilterResultItem::Analytic && item.getComparativeAnalyticName().isEmpty())
            continue;
        if (!text.isEmpty())
            text += previousOperation == 1 ? QStringLiteral(" OR ") : QStringLiteral(" AND ");
        text += item.toUIString();
        previousOperation = item.getNextOperation();
    }
    return text;
}
