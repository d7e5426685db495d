#pragma once

#include <QString>

class QXmlStreamWriter;

// What every stored or exported XML file goes through on its way out: text
// XML cannot hold (a lone UTF-16 surrogate from pasted or broken text, a
// control character) is replaced before it reaches a writer, since Qt's
// stream writer leaves every later name and value empty after one such
// character, and the document tree writes control characters as they stand,
// which no reader takes back. The way in is BoundedXmlReader's.
class StoredXml
{
public:
    StoredXml() = delete;

    // Stands in for each character XML cannot hold.
    static constexpr ushort REPLACEMENT = 0xFFFD;

    // text with every character XML 1.0 cannot hold replaced by
    // REPLACEMENT: lone surrogates, the control characters other than tab,
    // line feed and carriage return, U+FFFE and U+FFFF. Pairs stay whole.
    static QString writable(const QString &text);

    // <name>text</name> with writable(text), so that it reads back as
    // written. A carriage return goes as a character reference: a reader
    // turns one written as it stands into a line feed. Other text of white
    // space alone goes in a CDATA section: the document tree drops blank
    // text when it reads, and it would come back empty.
    static void writeTextElement(QXmlStreamWriter &writer, const QString &name, const QString &text);
    // writable(text) as the content of the open element, written as
    // writeTextElement writes it.
    static void writeCharacters(QXmlStreamWriter &writer, const QString &text);

    // The reason a save fails when its writer reported an error.
    static QString writerFailedReason();
    // After the last element: false, with why set, when the writer reported
    // an error (the text it made is then not a whole file).
    static bool finished(const QXmlStreamWriter &writer, QString *why);

private:
    // Test hooks: writable() goes through here, so a test can hand writers
    // text they cannot write (StoredXmlTestAccess).
    friend class StoredXmlTestAccess;
    static QString (*s_writable)(const QString &text);
    static QString replaceUnwritable(const QString &text);
};
