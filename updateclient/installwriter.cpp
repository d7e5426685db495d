/*
 * Puts files and links into a folder tree by preparing each one under a temporary name and
 * renaming it over the target, so a file already there stays whole until its successor is ready.
 * writeFile takes bytes from memory and leaves the swap to QSaveFile, while installFile moves a
 * prepared file and turns to copyBeside when a rename would cross file systems. makeLink does the
 * same for symbolic links and asks linkText whether the right one is already there. These three
 * report failure as false plus a text for the caller, and no state is kept between calls.
 */
#include "installwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Reads errno, so it has to run before any further call that may overwrite it, such as the removal
// of a temporary file.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A file the release marks executable replaces one that was not (a script
// that became a tool): whoever may read it may now run it, and no one else.
QFile::Permissions runnableBy(QFile::Permissions mode)
{
    // Each read bit brings its matching execute bit: 0640 becomes 0750 and 0444 becomes 0555,
    // while a class without read access gains nothing.
    if (mode & QFile::ReadOwner)
        mode |= QFile::ExeOwner;
    if (mode & QFile::ReadUser)
        mode |= QFile::ExeUser;
    if (mode & QFile::ReadGroup)
        mode |= QFile::ExeGroup;
    if (mode & QFile::ReadOther)
        mode |= QFile::ExeOther;
    return mode;
}
}

bool InstallWriter::writeFile(const QString &path, const QByteArray &data, bool executable, QString *error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder ") + folder);
        return false;
    }
    // Taken before a link is removed below: a file that takes a link's place counts as new, and
    // the mode of the link's target plays no part.
    const bool replacesFile = info.exists() && !info.isSymLink();
    // isDir() follows links, so the second test lets a link to a folder through to be replaced
    // like any other link.
    if (info.isDir() && !info.isSymLink()) {
        setError(error, path + QStringLiteral(" is a folder"));
        return false;
    }
    // QSaveFile would resolve a link and write into its target.
    if (info.isSymLink() && !QFile::remove(path)) {
        setError(error, QStringLiteral("cannot remove the link ") + path);
        return false;
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    if (file.write(data) != data.size()) {
        setError(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        // Cancelling discards the temporary file, so whatever file was at path keeps its old
        // content.
        file.cancelWriting();
        return false;
    }
    // An existing file's mode is carried over by QSaveFile itself.
    if (executable) {
        const QFile::Permissions exec = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
        // With executable set, a replaced file of mode 0640 ends as 0750, while a new one created
        // as 0644 gets all execute bits and ends as 0755.
        const QFile::Permissions mode = replacesFile ? runnableBy(file.permissions()) : file.permissions() | exec;
        if (mode != file.permissions() && !file.setPermissions(mode)) {
            setError(error, QStringLiteral("cannot set the mode of ") + path);
            file.cancelWriting();
            return false;
        }
    }
    // Only here does the new content appear under path; until then it lies in QSaveFile's
    // temporary file.
    if (!file.commit()) {
        setError(error, QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString());
        return false;
    }
    return true;
}

namespace {
const QFile::Permissions executableBits = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;

// A copy of source beside target under a name of its own, on target's file
// system, ready to be renamed over it.
QString copyBeside(const QString &source, const QString &target, QString *error)
{
    const QFileInfo info(target);
    // For a target named tool this gives a hidden name such as .tool.install-3fa9c1 in the same
    // folder, which keeps the later rename within one file system.
    const QString temporary = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".install-")
        + QString::number(QRandomGenerator::global()->generate(), 16);
    QFile in(source);
    QFile out(temporary);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read ") + source + QStringLiteral(": ") + in.errorString());
        return QString();
    }
    // NewOnly makes the open fail if the name is already taken. That file is not ours, so this
    // return leaves it alone.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        setError(error, QStringLiteral("cannot write ") + temporary + QStringLiteral(": ") + out.errorString());
        return QString();
    }
    bool ok = true;
    while (ok && !in.atEnd()) {
        // Copies at most 1 MiB at a time, so memory use does not grow with the file. An empty
        // chunk before the end means the read failed and ends the loop as an error.
        const QByteArray chunk = in.read(1 << 20);
        ok = !chunk.isEmpty() && out.write(chunk) == chunk.size();
    }
    // flush hands Qt's own buffer to the system first; fsync alone would miss bytes still held in
    // the process.
    ok = ok && out.flush() && ::fsync(out.handle()) == 0;
    if (!ok)
        setError(error, QStringLiteral("cannot write ") + target + QStringLiteral(": ") + out.errorString());
    out.close();
    if (!ok) {
        QFile::remove(temporary);
        return QString();
    }
    return temporary;
}
}

bool InstallWriter::installFile(const QString &path, const QString &preparedPath, bool executable, QString *error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder ") + folder);
        return false;
    }
    if (info.isDir() && !info.isSymLink()) {
        setError(error, path + QStringLiteral(" is a folder"));
        return false;
    }
    // The mode of the file it replaces; a new file has the usual mode of a
    // file made here, which the prepared file already has.
    QFile::Permissions mode = QFileInfo(preparedPath).permissions();
    if (info.isFile() && !info.isSymLink())
        mode = executable ? runnableBy(info.permissions()) : info.permissions();
    else if (executable)
        mode |= executableBits;
    // Mode and content are settled before the rename, so the file is complete from the moment it
    // appears under path.
    if (!QFile::setPermissions(preparedPath, mode) || !syncToDisk(preparedPath)) {
        setError(error, QStringLiteral("cannot prepare ") + preparedPath);
        return false;
    }
    // A rename replaces a link at path itself, never what it points to.
    if (std::rename(QFile::encodeName(preparedPath).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    // EXDEV means the two paths lie on different file systems, which the copy below can solve. Any
    // other error would stop the copy's rename too or has no remedy here, so it ends the install.
    if (errno != EXDEV) {
        setError(error, QStringLiteral("cannot place ") + path + QStringLiteral(": ") + systemError());
        return false;
    }
    const QString temporary = copyBeside(preparedPath, path, error);
    if (temporary.isEmpty())
        return false;
    // The copy carries over bytes only, so the mode worked out above has to be applied to it as
    // well.
    QFile::setPermissions(temporary, mode);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        setError(error, QStringLiteral("cannot place ") + path + QStringLiteral(": ") + systemError());
        QFile::remove(temporary);
        return false;
    }
    // Removed only once the copy is in place; on the failures above the prepared file remains for
    // the caller.
    QFile::remove(preparedPath);
    return true;
}

bool InstallWriter::makeLink(const QString &path, const QString &target, QString *error)
{
    const QFileInfo info(path);
    // Compares the stored text, not the resolved place: a relative and an absolute link to the
    // same file count as different, and the link is then made anew.
    if (info.isSymLink() && linkText(path) == target)
        return true;
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        setError(error, QStringLiteral("cannot create the folder ") + folder);
        return false;
    }
    const QString temporary = folder + QStringLiteral("/.") + info.fileName() + QStringLiteral(".link-")
        + QString::number(QRandomGenerator::global()->generate(), 16);
    // A link cannot be created over an existing name, hence the temporary one. Making it before
    // anything at path is touched also means that a failure here leaves the old entry as it was.
    if (!QFile::link(target, temporary)) {
        setError(error, QStringLiteral("cannot create a link at ") + temporary);
        return false;
    }
    // A folder in the way cannot be renamed over; it goes first.
    if (info.isDir() && !info.isSymLink() && !QDir(path).removeRecursively()) {
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot remove the folder ") + path);
        return false;
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        // Kept before the removal below, which may change errno.
        const QString reason = systemError();
        QFile::remove(temporary);
        setError(error, QStringLiteral("cannot place the link ") + path + QStringLiteral(": ") + reason);
        return false;
    }
    return true;
}

QString InstallWriter::linkText(const QString &path)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer));
    // readlink cuts off a text that is too long without saying so. A result that fills the whole
    // buffer may be such a cut one, so it is dropped and reported as empty, as is an error.
    if (length <= 0 || size_t(length) >= sizeof(buffer))
        return QString();
    return QFile::decodeName(QByteArray(buffer, int(length)));
}

bool InstallWriter::syncToDisk(const QString &path)
{
    // Opening read-only is enough to sync and works for folders too; O_NOFOLLOW makes the open
    // fail on a link.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
#ifdef F_FULLFSYNC
    // fsync leaves the data in the drive's cache there; this flushes it.
    const bool ok = ::fcntl(fd, F_FULLFSYNC) == 0 || ::fsync(fd) == 0;
#else
    const bool ok = ::fsync(fd) == 0;
#endif
    ::close(fd);
    return ok;
}
