/*
 * Reads values from XML elements so that missing ones need no special handling by callers. The
 * typed attribute readers go through attribute(), which turns an absent attribute into the text
 * "null", so that one isNull() test covers both cases.
 */
#include "replyxml.h"

#include <QDomCDATASection>
#include <QDomElement>

namespace {
const QString nullText = QStringLiteral("null");
}

QString ReplyXml::cdataText(const QDomElement &element)
{
    if (element.isNull())
        return QString();
    // A CDATA section is the vendor's only form of element text: plain
    // character data is a reply we do not understand and reads as empty.
    return element.firstChild().toCDATASection().data();
}

QString ReplyXml::childCdataText(const QDomElement &parent, const QString &name)
{
    return cdataText(parent.firstChildElement(name));
}

QString ReplyXml::attribute(const QDomElement &element, const QString &name)
{
    return element.attribute(name, nullText);
}

bool ReplyXml::isNull(const QString &text)
{
    return text == nullText;
}

qint64 ReplyXml::idAttribute(const QDomElement &element, const QString &name)
{
    const QString text = attribute(element, name);
    if (isNull(text))
        return 0;
    // The flag separates a real number from text that does not parse or overflows 64 bits; both
    // failures read as 0.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

QDateTime ReplyXml::dateTimeAttribute(const QDomElement &element, const QString &name)
{
    const QString text = attribute(element, name);
    if (isNull(text))
        return QDateTime();
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

QString ReplyXml::textAttribute(const QDomElement &element, const QString &name)
{
    const QString text = attribute(element, name);
    return isNull(text) ? QString() : text;
}
