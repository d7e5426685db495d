#pragma once

#include <QDateTime>
#include <QString>

class QDomElement;

// How the vendor's XML replies are read: element texts come as CDATA
// sections, and an attribute that is absent or reads "null" has no value.
class ReplyXml
{
public:
    ReplyXml() = delete;

    // The CDATA text of the element's first child; plain character data, an
    // empty element or a null element read as the empty text.
    static QString cdataText(const QDomElement &element);
    // The same for the element's direct child of that name.
    static QString childCdataText(const QDomElement &parent, const QString &name);

    // The attribute's text, "null" when it is absent.
    static QString attribute(const QDomElement &element, const QString &name);
    static bool isNull(const QString &text);

    // A decimal 64-bit id; 0 when absent, "null" or not a number.
    static qint64 idAttribute(const QDomElement &element, const QString &name);
    // An ISO 8601 date-time; invalid when absent, "null" or unreadable.
    static QDateTime dateTimeAttribute(const QDomElement &element, const QString &name);
    // The attribute's text; empty when absent or "null".
    static QString textAttribute(const QDomElement &element, const QString &name);
};
