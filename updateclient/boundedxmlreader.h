#pragma once

#include <QString>
#include <QXmlStreamReader>

class QByteArray;
class QDomDocument;

// How both programs read XML that comes from outside them: the per-user
// files, XML kept in a setting, an imported file, a server's reply, an update
// manifest. One parser, Qt's stream reader, both judges the text and hands
// over what the caller builds from it, so nothing is ever built from text
// the judge refused: any fault of the text ends the reading as an error, and
// so does an element that nests deeper than MAX_DEPTH. The stream reader
// keeps its open elements in a list of its own and reads any depth without
// recursing; a document tree, and code that walks one, recurse once per
// level, and a deeper text would end the program rather than be refused.
//
// Namespace prefixes are part of the names (no namespace processing), as
// the program's files have always been read.
class BoundedXmlReader
{
public:
    // Far above what any of the program's files or replies nests (the
    // screener filters file, the deepest, goes six levels down).
    static constexpr int MAX_DEPTH = 256;

    // Bytes are decoded as their XML declaration says (UTF-8 without one);
    // text is read as it stands (an encoding its declaration names must be
    // one Qt knows, but is not applied).
    explicit BoundedXmlReader(const QByteArray &bytes);
    explicit BoundedXmlReader(const QString &text);
    BoundedXmlReader(const BoundedXmlReader &) = delete;
    BoundedXmlReader &operator=(const BoundedXmlReader &) = delete;

    // The next token, as QXmlStreamReader::readNext(). The start tag of an
    // element nested deeper than MAX_DEPTH is an error: the reading ends
    // there, as at any other fault of the text.
    QXmlStreamReader::TokenType readNext();
    bool atEnd() const { return m_stream.atEnd(); }
    bool hasError() const { return m_stream.hasError(); }

    // The stream being read: the current token's names, attributes and text.
    // A reader of one whole element may read on through it here, up to and
    // including the element's end tag, and then says so with
    // elementReadWhole(); the nesting inside that element is its business.
    QXmlStreamReader &stream() { return m_stream; }
    void elementReadWhole();

    // Why the reading ended at an error, in plain words with the place;
    // empty while there is none.
    QString errorText() const;

    // The whole text as a document tree. Text of white space alone (the
    // indentation between elements) is left out unless it is a CDATA
    // section, as QDomDocument's own reading leaves it out; the XML
    // declaration and the document type are not kept. On an error the
    // document is cleared and why (if given) says what is wrong.
    static bool parse(const QByteArray &bytes, QDomDocument *document, QString *why = nullptr);
    static bool parse(const QString &text, QDomDocument *document, QString *why = nullptr);

    // The reason a text that nests too deep is not read, in plain words.
    static QString tooDeepReason();

private:
    bool readDocument(QDomDocument *document, QString *why);

    QXmlStreamReader m_stream;
    int m_depth = 0;
    bool m_tooDeep = false;
};
