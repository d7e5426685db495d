#pragma once

// What the targets of the per-user files share: placing the input as a
// user's file, and the rule every owner of such a file keeps: a file that is
// no well-formed XML is set aside whole (renamed, its bytes kept), never
// replaced.

#include "fuzzsupport.h"

#include <boundedxmlreader.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace PerUserFiles {

inline QStringList setAsideCopies(const QString &path)
{
    const QFileInfo info(path);
    QStringList copies;
    for (const QString &name : info.dir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files))
        copies << info.dir().filePath(name);
    return copies;
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file and every copy set aside gone.
inline void remove(const QString &path)
{
    QFile::remove(path);
    for (const QString &copy : setAsideCopies(path))
        QFile::remove(copy);
}

// The input as the user's file, alone.
inline void place(const QString &path, const QByteArray &bytes)
{
    remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

// How an owner reads its file: as a document tree, or token by token (the
// charts file, whose items read their own elements). Both go through
// BoundedXmlReader; only the tree bounds the nesting inside the items, and
// what counts is what the owner's own reading makes of the file.
enum class Parser { Document, Stream };

inline bool wellFormed(const QByteArray &bytes, Parser parser = Parser::Document)
{
    if (parser == Parser::Stream) {
        QXmlStreamReader reader(bytes);
        // As the owners read: a prefix names no namespace.
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd())
            reader.readNext();
        return !reader.hasError();
    }
    QDomDocument document;
    return BoundedXmlReader::parse(bytes, &document);
}

// After the owner read the input from path: bytes that its reader does not
// take as XML are kept whole in one copy set aside.
inline void checkSetAside(const QString &path, const QByteArray &input, Parser parser = Parser::Document)
{
    if (wellFormed(input, parser))
        return;
    const QStringList copies = setAsideCopies(path);
    FUZZ_CHECK(copies.size() == 1);
    FUZZ_CHECK(contents(copies.first()) == input);
}

} // namespace PerUserFiles
