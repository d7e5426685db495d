#pragma once

// What the targets of the per-user files share: placing the input as a
// user's file, and the rule every owner of such a file keeps: a file that is
// no well-formed XML is set aside whole (renamed, its bytes kept), never
// replaced.

#include "fuzzsupport.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

inline bool wellFormed(const QByteArray &bytes)
{
    QDomDocument document;
    return document.setContent(bytes);
}

// After the owner read the input from path: bytes that are no XML are kept
// whole in one copy set aside.
inline void checkSetAside(const QString &path, const QByteArray &input)
{
    if (wellFormed(input))
        return;
    const QStringList copies = setAsideCopies(path);
    FUZZ_CHECK(copies.size() == 1);
    FUZZ_CHECK(contents(copies.first()) == input);
}

} // namespace PerUserFiles
