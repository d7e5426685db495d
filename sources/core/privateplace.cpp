/*
 * Decides from ownership, mode bits and links whether a path is under the current user's sole
 * control, and makes owner-only folders. The checks take their data from lstat, so a link is
 * judged as itself and not by its target. They share one set of rules for owner, links and write
 * bits, which folder checks relax for sticky folders or for entries below a closed top folder. A
 * refusal comes back as false, with a reason in plain words if the caller passed a string for it.
 */
#include "privateplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Holds the one process-wide hook; while it is empty, the owner read from the disk counts.
PrivatePlace::OwnerOverride &ownerOverride()
{
    static PrivatePlace::OwnerOverride hook;
    return hook;
}

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

// The path as it lies on the disk, links not followed; false when it is not
// there.
bool statOf(const QString &path, struct stat *info, QString *why)
{
    if (::lstat(QFile::encodeName(path).constData(), info) != 0) {
        setWhy(why, QStringLiteral("%1 cannot be examined (%2)").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

uint ownerOf(const QString &path, const struct stat &info)
{
    const uint owner = uint(info.st_uid);
    const PrivatePlace::OwnerOverride &hook = ownerOverride();
    return hook ? hook(path, owner) : owner;
}

bool othersMayWrite(const struct stat &info)
{
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// With insideClosedFolder set, only the owner is still checked: links and group-writable entries
// pass, another user's entry does not.
bool judge(const QString &path, const struct stat &info, bool insideClosedFolder, QString *why)
{
    if (S_ISLNK(info.st_mode) && !insideClosedFolder) {
        setWhy(why, QStringLiteral("%1 is a link").arg(path));
        return false;
    }
    if (ownerOf(path, info) != PrivatePlace::userId()) {
        setWhy(why, QStringLiteral("%1 belongs to another user").arg(path));
        return false;
    }
    // Inside a folder no one else may enter, what the mode lets others do
    // cannot be done (a user's private group often may write what the user
    // makes); a link's own mode means nothing.
    if (!insideClosedFolder && othersMayWrite(info)) {
        setWhy(why, QStringLiteral("%1 may be written by other users").arg(path));
        return false;
    }
    return true;
}

} // namespace

uint PrivatePlace::userId()
{
    // The effective id, because that is the one the system gives to files this process creates.
    return uint(::geteuid());
}

void PrivatePlace::setOwnerOverride(OwnerOverride owner)
{
    ownerOverride() = std::move(owner);
}

bool PrivatePlace::isUsersOwn(const QString &path, QString *why)
{
    struct stat info {};
    return statOf(path, &info, why) && judge(path, info, false, why);
}

bool PrivatePlace::keepsEntriesSafe(const QString &folder, QString *why)
{
    struct stat info {};
    if (!statOf(folder, &info, why))
        return false;
    if (!S_ISDIR(info.st_mode)) {
        setWhy(why, QStringLiteral("%1 is no folder").arg(folder));
        return false;
    }
    // No reason is passed on, since a failure here is not final: the sticky bit may still let the
    // folder through.
    if (judge(folder, info, false, nullptr))
        return true;
    const uint owner = ownerOf(folder, info);
    // In a sticky folder only an entry's owner, the folder's owner or root may rename or remove
    // it. A root-owned folder of mode 1777 fails the check above but passes here.
    if ((info.st_mode & S_ISVTX) && (owner == 0 || owner == userId()))
        return true;
    setWhy(why, QStringLiteral("other users may replace what %1 holds").arg(folder));
    return false;
}

bool PrivatePlace::isUsersOwnTree(const QString &folder, QString *why)
{
    struct stat top {};
    if (!statOf(folder, &top, why) || !judge(folder, top, false, why))
        return false;
    // Closed means that neither group nor others have the search bit: 0700 is closed, 0750 is not.
    // The top folder's bits alone decide this for the whole tree.
    const bool closed = (top.st_mode & (S_IXGRP | S_IXOTH)) == 0;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info {};
        if (!statOf(path, &info, why))
            return false;
        // Links are part of a bundle; outside a closed folder one could be
        // swapped, and is refused.
        if (!judge(path, info, closed, why))
            return false;
    }
    return true;
}

bool PrivatePlace::makePrivateFolder(const QString &folder, QString *why)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    // exists() follows links and is false for a dangling one, so isSymLink() ends the climb there.
    // For /a/b/c with only /a present, the list becomes /a/b, /a/b/c, parents first.
    for (QString level = clean; !QFileInfo::exists(level) && !QFileInfo(level).isSymLink();
         level = QFileInfo(level).absolutePath()) {
        missing.prepend(level);
        // The root is its own parent; without this stop the loop could run forever.
        if (level == QFileInfo(level).absolutePath())
            break;
    }
    for (const QString &level : qAsConst(missing)) {
        // EEXIST is accepted because another process may make the level in between; the checks
        // below judge what stands at the final path.
        if (::mkdir(QFile::encodeName(level).constData(), 0700) != 0 && errno != EEXIST) {
            setWhy(why, QStringLiteral("the folder %1 cannot be made (%2)")
                            .arg(level, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
    }
    struct stat info {};
    if (!statOf(clean, &info, why))
        return false;
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        setWhy(why, QStringLiteral("%1 is no folder of its own").arg(clean));
        return false;
    }
    if (ownerOf(clean, info) != userId()) {
        setWhy(why, QStringLiteral("%1 belongs to another user").arg(clean));
        return false;
    }
    // Only a folder with group or other bits is changed: 0755 leaves 0055 and becomes 0700.
    // Parents that already existed keep their modes.
    if ((info.st_mode & 0077) != 0 && ::chmod(QFile::encodeName(clean).constData(), 0700) != 0) {
        setWhy(why, QStringLiteral("%1 cannot be made owner-only (%2)")
                        .arg(clean, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}
