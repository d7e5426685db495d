#pragma once

#include <QByteArray>
#include <QString>

// Writes into the installed bundle so that a reader, or a crash, never sees a
// half-written file: content goes to a temporary file beside the target and
// is renamed into place.
class InstallWriter
{
public:
    InstallWriter() = delete;

    // The new file takes the mode of the file it replaces, which, when
    // executable is set, may also be run by whoever may read it; a file new
    // to the bundle gets the usual mode, plus the executable bits when
    // executable is set. A symbolic link at path is replaced by the file, never written
    // through. Missing folders are created.
    static bool writeFile(const QString &path, const QByteArray &data, bool executable, QString *error = nullptr);

    // The same for content already written to preparedPath (a file of any
    // size, never read into memory), which is moved into place: renamed when
    // it lies on the same file system, else copied beside the target first.
    // preparedPath is gone afterwards unless the install failed.
    static bool installFile(const QString &path, const QString &preparedPath, bool executable,
                            QString *error = nullptr);

    // Makes path a symbolic link to target. An existing link whose text is
    // target stays; anything else at path is replaced.
    static bool makeLink(const QString &path, const QString &target, QString *error = nullptr);

    // The text a symbolic link holds, as written (not resolved); empty when
    // path is not a link.
    static QString linkText(const QString &path);

    // Makes a file's content, or a folder's entries, reach the disk, so that
    // what is recorded afterwards never names something a power loss took
    // back. A link is not followed (false).
    static bool syncToDisk(const QString &path);
};
