/*
 * Reads XML token by token while counting open elements, and can build a document tree from the
 * tokens. Tokens pass through readNext(), which keeps the depth count; a caller that reads on
 * through the raw stream must report the end tag it consumed, or the count drifts. A nesting fault
 * is raised as an error of the stream itself, so it ends the reading just as malformed text does.
 */
#include "boundedxmlreader.h"

#include <QDomDocument>

BoundedXmlReader::BoundedXmlReader(const QByteArray &bytes) : m_stream(bytes)
{
    // Has to be set before the first token is read. With it off, a prefix that was never declared
    // is no error.
    m_stream.setNamespaceProcessing(false);
}

BoundedXmlReader::BoundedXmlReader(const QString &text) : m_stream(text)
{
    m_stream.setNamespaceProcessing(false);
}

QXmlStreamReader::TokenType BoundedXmlReader::readNext()
{
    const QXmlStreamReader::TokenType token = m_stream.readNext();
    if (token == QXmlStreamReader::StartElement) {
        // The count includes the element just opened: the 256th nested level still passes, the
        // 257th is refused.
        if (++m_depth > MAX_DEPTH) {
            // Remembered so that errorText() can give this reason by itself, not as a fault of
            // well-formedness.
            m_tooDeep = true;
            m_stream.raiseError(tooDeepReason());
            return m_stream.tokenType();
        }
    } else if (token == QXmlStreamReader::EndElement) {
        --m_depth;
    }
    return token;
}

// readNext() counted the start tag but did not see the end tag. Without this step, each element
// read that way would leave the count one too high, and a long row of siblings would end up
// refused as too deep. If the stream stopped elsewhere, say at an error, the count stays.
void BoundedXmlReader::elementReadWhole()
{
    if (m_stream.tokenType() == QXmlStreamReader::EndElement)
        --m_depth;
}

QString BoundedXmlReader::errorText() const
{
    if (!m_stream.hasError())
        return QString();
    if (m_tooDeep)
        return tooDeepReason();
    return QStringLiteral("not well-formed XML (%1 at line %2, column %3)")
        .arg(m_stream.errorString())
        .arg(m_stream.lineNumber())
        .arg(m_stream.columnNumber());
}

QString BoundedXmlReader::tooDeepReason()
{
    return QStringLiteral("its elements nest deeper than %1 levels").arg(MAX_DEPTH);
}

bool BoundedXmlReader::parse(const QByteArray &bytes, QDomDocument *document, QString *why)
{
    BoundedXmlReader reader(bytes);
    return reader.readDocument(document, why);
}

bool BoundedXmlReader::parse(const QString &text, QDomDocument *document, QString *why)
{
    BoundedXmlReader reader(text);
    return reader.readDocument(document, why);
}

// Builds into a local document and hands it over only after the last token, so the caller does not
// get half a tree.
bool BoundedXmlReader::readDocument(QDomDocument *document, QString *why)
{
    QDomDocument built;
    // The element open; null before the first, while the document itself
    // takes what comes (a document has no node of its own until it holds one).
    QDomNode open;
    const auto append = [&built, &open](const QDomNode &node) {
        return open.isNull() ? built.appendChild(node) : open.appendChild(node);
    };
    // atEnd() is also true after an error, so one raised inside the loop ends it.
    while (!atEnd()) {
        switch (readNext()) {
        case QXmlStreamReader::StartElement: {
            QDomElement element = built.createElement(m_stream.qualifiedName().toString());
            const QXmlStreamAttributes attributes = m_stream.attributes();
            for (const QXmlStreamAttribute &attribute : attributes)
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            open = append(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The parent of the outermost element is the document, so a comment after the closing
            // root tag is still added in the right place.
            open = open.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (m_stream.isCDATA())
                append(built.createCDATASection(m_stream.text().toString()));
            else if (!m_stream.isWhitespace())
                append(built.createTextNode(m_stream.text().toString()));
            break;
        case QXmlStreamReader::Comment:
            append(built.createComment(m_stream.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            append(built.createProcessingInstruction(m_stream.processingInstructionTarget().toString(),
                                                     m_stream.processingInstructionData().toString()));
            break;
        case QXmlStreamReader::EntityReference:
            // Text the reader could not resolve: the document would be read
            // only in part.
            m_stream.raiseError(QStringLiteral("Entity '%1' cannot be resolved").arg(m_stream.name().toString()));
            break;
        default: // the declaration, the document type, the end
            break;
        }
    }
    if (hasError()) {
        if (why)
            *why = errorText();
        document->clear();
        return false;
    }
    *document = built;
    return true;
}
