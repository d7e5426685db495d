/*
 * Converts one filter condition between its fields and its texts: an XML element in both
 * directions, a bracketed text for display, and the legacy condition text, which is only read.
 * Both readers fill the item in place: what the input does not mention keeps its value, and
 * parameters are added to the maps without clearing them, so they expect a newly made item.
 * Operators are written as symbols and kept as numbers, with one table serving both ways.
 */
#include "filterresultitem.h"

#include <formatnumeric.h>
#include <storedxml.h>
#include <tilistingfield.h>

#include <QCoreApplication>
#include <QRegExp>
#include <QStringList>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// Writer and reader share these names, and they are what stored filters contain. After a rename, a
// filter stored earlier would no longer have that element recognised, and the field would keep its
// default.
const QString kName = QStringLiteral("name");
const QString kCompareType = QStringLiteral("compareType");
const QString kOperator = QStringLiteral("operator");
const QString kValue = QStringLiteral("value");
const QString kComparativeAnalytic = QStringLiteral("comparativeAnalytic");
const QString kByValue = QStringLiteral("byValue");
const QString kMultiplier = QStringLiteral("multiplier");
const QString kMoreLess = QStringLiteral("moreLess");
const QString kNextOperation = QStringLiteral("nextOperation");
const QString kGroup = QStringLiteral("group");
const QString kStep1Map = QStringLiteral("step1map");
const QString kStep3Map = QStringLiteral("step3map");
// A step-map entry whose key cannot name an element: <parameter key="...">.
const QString kParameter = QStringLiteral("parameter");
// Its presence alone tells readMapFromXML() to take the key from the attribute instead of the
// element's name.
const QString kKey = QStringLiteral("key");

// A name every XML reader takes for an element: ASCII letters, digits,
// "_", "-" and ".", not starting with a digit, "-" or ".".
bool isElementName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        // Plain code ranges are used because QChar::isLetter() would also accept letters outside
        // ASCII. A colon is refused too, as an XML reader treats the text before it as a namespace
        // prefix.
        const ushort c = name.at(i).unicode();
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

// Six significant digits at most: 1234567 is written 1.23457e+06.
QString xmlNumber(float value)
{
    return FormatNumeric::storedFloat(value);
}

// For display only. Stored numbers go through xmlNumber(), so a change of look here does not touch
// the filters file.
QString displayNumber(float value)
{
    return FormatNumeric::movingDecimals(value, 0, 6, false, false);
}

// The legacy reader's patterns, compiled once. A QRegExp keeps the captures
// of its last match, so these may be used by one thread only: the GUI thread.
struct LegacyPatterns
{
    // Splits off a trailing group number: "(Last >= 5)(3)" gives "(Last >= 5)" and "3". A piece
    // without the second bracket does not match and is read whole, as group 0.
    QRegExp group{QStringLiteral(R"(^(\([^\)]+\))\((\d+)\)$)")};
    QRegExp earnings{QStringLiteral(R"(^\((has_24h_earnings|has_72h_earnings)\)$)")};
    QRegExp byValue{QStringLiteral(
        R"(^\((.+) (<|<=|=|>=|>) (.+) by ([+-\d\.]+)[ ]?(times|\$|%) and (less|more) *\)$)")};
    QRegExp value{QStringLiteral(R"(^\((.+) (<|<=|=|>=|>) ([+-\d\.]+)\)$)")};
    QRegExp analytic{QStringLiteral(R"(^\((.+) (<|<=|=|>=|>) (.+) *\)$)")};
    // "X[Interval=5{period=20}]" gives "X", "5" and "period=20". The braces may be empty but must
    // be there; without them the whole operand counts as a name.
    QRegExp interval{QStringLiteral(R"(^(.+)\[Interval=(.+)\{(.*)\}\]$)")};
};

LegacyPatterns &legacyPatterns()
{
    // Before the application object exists there is no GUI thread to compare with, so the check
    // then lets the call through.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    static LegacyPatterns patterns;
    return patterns;
}

// An operand of a legacy piece: an indicator written as
// "name[Interval=i{key=value;...}]" gives its name and parameters, any other
// text is the name itself.
void readLegacyOperand(const QString &operand, QString &name, QMap<QString, QVariant> &parameters)
{
    QRegExp &interval = legacyPatterns().interval;
    if (!interval.exactMatch(operand)) {
        name = operand;
        return;
    }
    name = interval.cap(1);
    const QString intervalText = interval.cap(2);
    const QString rest = interval.cap(3);
    // Goes in first; a later part with the same key would replace it, as insert() keeps one value
    // per key.
    parameters.insert(QString::fromLatin1(TIListingField::KEY_INTERVAL), intervalText);
    // Dropping empty parts takes care of the closing ";" in "{key=value;}", which would otherwise
    // add a parameter with an empty key.
    const QStringList parts = rest.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QStringList fields = part.split(QLatin1Char('='));
        // A part without "=" names its key with an empty value.
        parameters.insert(fields.value(0), fields.value(1, QString()));
    }
}

} // namespace

FilterResultItem::FilterResultItem(const QString &name) : m_name(name)
{
}

QString FilterResultItem::operatorSymbol(int op)
{
    // The position in the table is the operator's number, so reordering the entries would change
    // the meaning of every operator an item holds.
    static const QString symbols[] = {QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("="),
                                      QStringLiteral(">="), QStringLiteral(">")};
    if (op < 0 || op > 4)
        return QString();
    return symbols[op];
}

int FilterResultItem::operatorFromSymbol(const QString &symbol)
{
    // Stops before 4 because ">" and unknown text share that answer. An operator outside the
    // table, say 7, is therefore written as an empty text and comes back as 4.
    for (int op = 0; op < 4; ++op) {
        if (symbol == operatorSymbol(op))
            return op;
    }
    return 4;
}

bool FilterResultItem::operator==(const FilterResultItem &other) const
{
    // Numbers are compared exactly, so a stored copy can differ from its original: 1234567 is
    // written as 1.23457e+06 and reads back as 1234570.
    return m_name == other.m_name && m_step1 == other.m_step1 && m_operator == other.m_operator
        && m_compareType == other.m_compareType && m_value == other.m_value
        && m_comparativeAnalytic == other.m_comparativeAnalytic && m_step3 == other.m_step3
        && m_byValueEnabled == other.m_byValueEnabled && m_byValue == other.m_byValue
        && m_multiplier == other.m_multiplier && m_moreLess == other.m_moreLess
        && m_nextOperation == other.m_nextOperation && m_group == other.m_group && m_earnings == other.m_earnings;
}

void FilterResultItem::toXML(QXmlStreamWriter &writer) const
{
    // Texts go through StoredXml: what XML cannot hold is replaced, and
    // blank text stays blank in the filters file.
    writer.writeStartElement(QStringLiteral("condition"));
    StoredXml::writeTextElement(writer, kName, m_name);
    // Any other compare type is written as empty text, which fromXML() reads as Analytic. That
    // fits the branch below, where everything but Value is written with the analytic's elements.
    writer.writeTextElement(kCompareType, m_compareType == Value      ? QStringLiteral("value")
                                              : m_compareType == Analytic ? QStringLiteral("analytic")
                                                                          : QString());
    writer.writeTextElement(kOperator, operatorSymbol(m_operator));
    if (m_compareType == Value) {
        writer.writeTextElement(kValue, xmlNumber(m_value));
    } else {
        // The by-value flag is not stored: the offset is written even when
        // it is off.
        StoredXml::writeTextElement(writer, kComparativeAnalytic, m_comparativeAnalytic);
        writer.writeTextElement(kByValue, xmlNumber(m_byValue));
        StoredXml::writeTextElement(writer, kMultiplier, m_multiplier);
        StoredXml::writeTextElement(writer, kMoreLess, m_moreLess);
    }
    // An empty text, written for any number but 0 and 1, reads back as AND.
    writer.writeTextElement(kNextOperation, m_nextOperation == 0   ? QStringLiteral("AND")
                                                : m_nextOperation == 1 ? QStringLiteral("OR")
                                                                       : QString());
    writer.writeTextElement(kGroup, QString::number(m_group));
    if (!m_step1.isEmpty())
        writeMapToXML(writer, kStep1Map, m_step1);
    if (!m_step3.isEmpty())
        writeMapToXML(writer, kStep3Map, m_step3);
    writer.writeEndElement();
}

void FilterResultItem::writeMapToXML(QXmlStreamWriter &writer, const QString &elementName,
                                     const QMap<QString, QVariant> &map) const
{
    writer.writeStartElement(elementName);
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A key is the element's name where XML allows it as one. Legacy
        // texts give any key (" period" from "{ period=20}", "20" from
        // "{20}"): such a key goes in an attribute of its own element.
        if (isElementName(it.key())) {
            StoredXml::writeTextElement(writer, it.key(), it.value().toString());
            continue;
        }
        writer.writeStartElement(kParameter);
        // The attribute has to come straight after the start tag; once characters are written, the
        // tag is closed.
        writer.writeAttribute(kKey, StoredXml::writable(it.key()));
        StoredXml::writeCharacters(writer, it.value().toString());
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void FilterResultItem::readMapFromXML(QXmlStreamReader &reader, QMap<QString, QVariant> &map)
{
    // Ends on the map's own end tag, which leaves the caller's loop ready for the next element of
    // the condition.
    while (reader.readNextStartElement()) {
        // Elements the writer names by the key carry no attributes.
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString key = attributes.hasAttribute(kKey) ? attributes.value(kKey).toString()
                                                          : reader.name().toString();
        // The key is taken before this call, because readElementText() moves on to the end tag,
        // where the attributes are gone. Values come back as texts whatever type they had when
        // written.
        map.insert(key, QVariant(reader.readElementText()));
    }
}

void FilterResultItem::fromXML(QXmlStreamReader &reader)
{
    while (reader.readNextStartElement()) {
        const QStringRef element = reader.name();
        // The maps hold child elements, so they must be caught before readElementText() below,
        // which raises an error on a child and would end the reading of the whole document.
        if (element == kStep1Map) {
            readMapFromXML(reader, m_step1);
            continue;
        }
        if (element == kStep3Map) {
            readMapFromXML(reader, m_step3);
            continue;
        }
        // Copied because the reader's name is only a reference into its buffer, and reading the
        // text moves the reader on.
        const QString name = element.toString();
        // Read before the name is judged, so an unknown element is consumed as well and the loop
        // goes on behind it.
        const QString text = reader.readElementText();
        if (name == kName)
            m_name = text;
        else if (name == kCompareType)
            m_compareType = text == QLatin1String("value") ? Value : Analytic;
        else if (name == kOperator)
            m_operator = operatorFromSymbol(text);
        else if (name == kValue)
            m_value = text.toFloat();
        else if (name == kComparativeAnalytic)
            m_comparativeAnalytic = text;
        else if (name == kByValue)
            m_byValue = text.toFloat();
        else if (name == kMultiplier)
            m_multiplier = text;
        else if (name == kMoreLess)
            m_moreLess = text;
        else if (name == kNextOperation)
            m_nextOperation = text == QLatin1String("OR") ? 1 : 0;
        else if (name == kGroup)
            m_group = text.toInt(nullptr, 10);
    }
}

void FilterResultItem::fromConditionString_v0(const QString &piece)
{
    LegacyPatterns &patterns = legacyPatterns();

    QString text = piece;
    m_group = 0;
    if (patterns.group.exactMatch(piece)) {
        text = patterns.group.cap(1);
        m_group = patterns.group.cap(2).toInt();
    }

    QString left;
    QString op;
    QString right;
    // The forms are tried from the narrowest to the widest. The analytic pattern comes last
    // because it would also take "(Last >= 5)", with a field named "5", and a by-value piece, with
    // the offset as part of the right operand's name.
    if (patterns.earnings.exactMatch(text)) {
        m_compareType = Analytic;
        // The pattern admits two names only, so a text without "24" is the 72-hour one. Such a
        // condition has no operands, hence the return before they are read.
        m_earnings = text.contains(QLatin1String("24")) ? Earnings24Hours : Earnings72Hours;
        return;
    }
    // "(% Chg > Close 3 Days Ago by 5 % and more)" gives "% Chg", ">", "Close 3 Days Ago", 5, "%"
    // and "more".
    if (patterns.byValue.exactMatch(text)) {
        m_compareType = Analytic;
        left = patterns.byValue.cap(1);
        op = patterns.byValue.cap(2);
        right = patterns.byValue.cap(3);
        m_byValue = patterns.byValue.cap(4).toFloat();
        m_multiplier = patterns.byValue.cap(5);
        m_moreLess = patterns.byValue.cap(6);
    } else if (patterns.value.exactMatch(text)) {
        m_compareType = Value;
        left = patterns.value.cap(1);
        op = patterns.value.cap(2);
        m_value = patterns.value.cap(3).toFloat();
    } else if (patterns.analytic.exactMatch(text)) {
        m_compareType = Analytic;
        left = patterns.analytic.cap(1);
        op = patterns.analytic.cap(2);
        right = patterns.analytic.cap(3);
    } else {
        // The group has been taken by now: "(foo)(3)" leaves here with group 3 and everything else
        // untouched.
        return;
    }

    readLegacyOperand(left, m_name, m_step1);
    // Skipped for a constant, where the right text is empty and would overwrite the name. Both
    // calls use the same interval pattern; the first has copied its captures out before the second
    // matches again.
    if (m_compareType == Analytic)
        readLegacyOperand(right, m_comparativeAnalytic, m_step3);
    m_operator = operatorFromSymbol(op);
}

QString FilterResultItem::toUIString() const
{
    QString text;
    // These fixed texts, once bracketed below, are the ones the legacy reader's earnings pattern
    // accepts.
    if (m_earnings == Earnings24Hours) {
        text = QStringLiteral("has_24h_earnings");
    } else if (m_earnings == Earnings72Hours) {
        text = QStringLiteral("has_72h_earnings");
    } else if (m_earnings == NoEarnings) {
        // An operand with parameters is an indicator and gets its text from TIListingField;
        // without any, the bare name is shown.
        text = m_step1.isEmpty() ? m_name : TIListingField::getStringRepresentation(m_name, m_step1);
        text += QLatin1Char(' ') + operatorSymbol(m_operator) + QLatin1Char(' ');
        if (m_compareType == Value) {
            text += displayNumber(m_value);
        } else {
            text += m_step3.isEmpty() ? m_comparativeAnalytic
                                      : TIListingField::getStringRepresentation(m_comparativeAnalytic, m_step3);
            if (m_byValueEnabled) {
                text += QStringLiteral(" by ") + displayNumber(m_byValue) + QLatin1Char(' ') + m_multiplier
                    + QStringLiteral(" and ") + m_moreLess;
            }
        }
    }
    // The text is put in by a single arg() call, so a "%" in it, as in "% Chg", is not taken for a
    // place marker. An earnings value outside the three known ones gives "()".
    return QStringLiteral("(%1)").arg(text);
}
