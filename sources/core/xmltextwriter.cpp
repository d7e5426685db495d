/*
 * Appends markup straight to the caller's buffer, while a stack of open names gives each element
 * its indentation and its end tag. startElement() leaves the start tag unfinished so that
 * attributes can follow. The next child or ready-made text finishes it with ">", whereas
 * endElement() turns a tag still unfinished into "/>". Attributes must therefore come before any
 * child, and each startElement() needs its endElement().
 */
#include "xmltextwriter.h"

#include "storedxml.h"

XmlTextWriter::XmlTextWriter(QByteArray *out, int depth)
    : m_out(out)
    , m_depth(depth)
{
}

void XmlTextWriter::closeStartTag()
{
    if (!m_startTagOpen)
        return;
    m_out->append(">\n");
    m_startTagOpen = false;
}

void XmlTextWriter::startElement(const QString &name)
{
    closeStartTag();
    // Counted before the name is pushed: with a depth of 2 and one element open, the new one gets
    // three spaces. endElement() pops first and so arrives at the same count.
    m_out->append(QByteArray(m_depth + m_open.size(), ' '));
    m_out->append('<');
    m_out->append(name.toUtf8());
    m_open.append(name);
    m_startTagOpen = true;
}

void XmlTextWriter::writeAttribute(const QString &name, const QString &value)
{
    Q_ASSERT(m_startTagOpen);
    m_out->append(' ');
    m_out->append(name.toUtf8());
    m_out->append("=\"");
    appendEscaped(m_out, value);
    m_out->append('"');
}

void XmlTextWriter::writeAttribute(const QString &name, int value)
{
    writeAttribute(name, QString::number(value));
}

void XmlTextWriter::writeAttribute(const QString &name, double value)
{
    // 17 significant digits are enough to read the same double back.
    writeAttribute(name, QString::number(value, 'g', 17));
}

void XmlTextWriter::endElement()
{
    Q_ASSERT(!m_open.isEmpty());
    const QString name = m_open.takeLast();
    if (m_startTagOpen) {
        m_out->append("/>\n");
        m_startTagOpen = false;
        return;
    }
    m_out->append(QByteArray(m_depth + m_open.size(), ' '));
    m_out->append("</");
    m_out->append(name.toUtf8());
    m_out->append(">\n");
}

void XmlTextWriter::writeElementText(const QByteArray &text)
{
    closeStartTag();
    m_out->append(text);
}

void XmlTextWriter::appendEscaped(QByteArray *out, const QString &value)
{
    // As the tree escapes an attribute value: markup characters, and line
    // ends and tabs as references so that reading gives them back rather
    // than spaces. ">" only where it would close "]]". What XML cannot hold
    // is replaced.
    const QChar *chars = value.constData();
    const int size = value.size();
    int clean = 0; // start of the run not yet appended
    auto flush = [&](int end) {
        // The run is wrapped without copying its characters, which is sound because value outlives
        // the call.
        if (end > clean)
            out->append(StoredXml::writable(QString::fromRawData(chars + clean, end - clean)).toUtf8());
    };
    for (int i = 0; i < size; ++i) {
        const char *reference = nullptr;
        switch (chars[i].unicode()) {
        case '<':
            reference = "&lt;";
            break;
        case '"':
            reference = "&quot;";
            break;
        case '&':
            reference = "&amp;";
            break;
        case '>':
            // The ">" in "a]]>b" is escaped, the one in "a>b" stays in its run.
            if (i >= 2 && chars[i - 1] == QLatin1Char(']') && chars[i - 2] == QLatin1Char(']'))
                reference = "&gt;";
            break;
        case 0x9:
            reference = "&#x9;";
            break;
        case 0xa:
            reference = "&#xa;";
            break;
        case 0xd:
            reference = "&#xd;";
            break;
        default:
            break;
        }
        if (!reference)
            continue;
        flush(i);
        out->append(reference);
        clean = i + 1;
    }
    flush(size);
}
