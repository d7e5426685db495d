/*
 * Replaces the characters XML cannot hold, then writes the text in pieces chosen so that a reader
 * gives it back unchanged. Both write methods pass their text through writable() first, which
 * calls the replacement through a function pointer. The caller asks finished() at the end whether
 * the writer reported an error.
 */
#include "storedxml.h"

#include <QXmlStreamWriter>

namespace {

// A character XML 1.0 holds, surrogates aside (they are judged in pairs).
bool isXmlChar(ushort c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    return c != 0xFFFE && c != 0xFFFF;
}

} // namespace

QString (*StoredXml::s_writable)(const QString &) = &StoredXml::replaceUnwritable;

QString StoredXml::writable(const QString &text)
{
    return s_writable(text);
}

QString StoredXml::replaceUnwritable(const QString &text)
{
    const int size = text.size();
    const QChar *chars = text.constData();
    int i = 0;
    // Most texts hold nothing to replace: they are handed back shared.
    for (; i < size; ++i) {
        const ushort c = chars[i].unicode();
        // A high surrogate directly followed by a low one is a valid pair, so both units are
        // skipped. A surrogate that gets past this test is a lone one.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(chars[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || !isXmlChar(c))
            break;
    }
    if (i == size)
        return text;
    // The scan goes on from the first bad character at i. data() detaches the copy, so the
    // caller's text is not changed, and each replacement is one unit for one, so the length and
    // later positions stay the same.
    QString out = text;
    QChar *write = out.data();
    for (; i < size; ++i) {
        const ushort c = write[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(write[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || !isXmlChar(c))
            write[i] = QChar(REPLACEMENT);
    }
    return out;
}

void StoredXml::writeTextElement(QXmlStreamWriter &writer, const QString &name, const QString &text)
{
    writer.writeStartElement(name);
    writeCharacters(writer, text);
    writer.writeEndElement();
}

void StoredXml::writeCharacters(QXmlStreamWriter &writer, const QString &text)
{
    const QString clean = writable(text);
    // Empty text still closes the start tag, as the writer's own does.
    if (clean.isEmpty()) {
        writer.writeCharacters(clean);
        return;
    }
    // Splits the text at carriage returns. "a\r\n" goes out as the characters "a", the reference
    // for the return, then the line feed alone in a CDATA section. After a trailing return the
    // last piece is empty and nothing more is written.
    for (int from = 0;;) {
        const int cr = clean.indexOf(QLatin1Char('\r'), from);
        const QString piece = clean.mid(from, cr < 0 ? -1 : cr - from);
        if (!piece.isEmpty() && piece.trimmed().isEmpty())
            writer.writeCDATA(piece); // blank: no "]]>" in it
        else if (!piece.isEmpty())
            writer.writeCharacters(piece);
        if (cr < 0)
            return;
        writer.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
}

QString StoredXml::writerFailedReason()
{
    return QStringLiteral("some of its text could not be written as XML");
}

bool StoredXml::finished(const QXmlStreamWriter &writer, QString *why)
{
    if (!writer.hasError())
        return true;
    if (why)
        *why = writerFailedReason();
    return false;
}
