/*
 * Writes one news catalyst to XML and reads it back, with the name as the element's text and the
 * logic operation as a word in an attribute.
 */
#include "newsoperatorfilterhelper.h"

#include <storedxml.h>

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

NewsOperatorFilterHelper::NewsOperatorFilterHelper(QString name, int logicOperation)
    : m_name(std::move(name))
    , m_logicOperation(logicOperation)
{
}

void NewsOperatorFilterHelper::toXML(QXmlStreamWriter &writer) const
{
    writer.writeStartElement(QStringLiteral("condition"));
    writer.writeAttribute(QStringLiteral("logicOperation"), m_logicOperation == 0   ? QStringLiteral("AND")
                                                            : m_logicOperation == 1 ? QStringLiteral("OR")
                                                                                    : QString());
    StoredXml::writeCharacters(writer, m_name);
    writer.writeEndElement();
}

void NewsOperatorFilterHelper::fromXML(QXmlStreamReader &reader)
{
    if (reader.name() != QLatin1String("condition"))
        return;
    // Read before readElementText, which moves the reader on to the end tag. Without the attribute
    // the operation keeps the value it had; a value other than "OR" reads as 0.
    const QXmlStreamAttributes attributes = reader.attributes();
    if (attributes.hasAttribute(QLatin1String("logicOperation")))
        m_logicOperation = attributes.value(QLatin1String("logicOperation")) == QLatin1String("OR") ? 1 : 0;
    m_name = reader.readElementText();
}
