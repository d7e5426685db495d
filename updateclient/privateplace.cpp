#include "privateplace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the kernel allows in one path.
constexpr int MAX_LINKS = 40;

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

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The path as it lies on the disk, links not followed; false when it is not
// there.
bool statOf(const QString &path, struct stat *info, QString *why)
{
    if (::lstat(QFile::encodeName(path).constData(), info) != 0) {
        setWhy(why, QStringLiteral("%1 cannot be examined (%2)").arg(path, systemError(errno)));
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

// A folder on the way, a link followed, or the place itself: no one but the
// user and root can change it or what it holds by name.
bool judgeOnTheWay(const QString &path, const struct stat &info, QString *why)
{
    const uint owner = ownerOf(path, info);
    if (owner != PrivatePlace::userId() && owner != 0) {
        setWhy(why, QStringLiteral("%1 belongs to another user").arg(path));
        return false;
    }
    // A link's own mode means nothing; a sticky folder lets others add
    // entries, but not rename or remove the user's.
    if (!S_ISLNK(info.st_mode) && othersMayWrite(info) && !(S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX))) {
        setWhy(why, QStringLiteral("%1 may be changed by other users").arg(path));
        return false;
    }
    return true;
}

// The user's home, without links. Only the user's own session sets the
// environment it is read from.
QString homeFolder()
{
    const QString home = QDir::homePath();
    const QString canonical = QFileInfo(home).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(home) : canonical;
}

// An open entry on the way and its path without links.
struct Level {
    int fd = -1;
    QString path;
    struct stat info {};
};

// The path walked from the root: every entry opened (O_PATH) relative to the
// folder before it, judged as it was opened, links followed by hand. The
// levels hold the chain from the root to the place; the place itself is
// the last, and is left for the caller to judge.
class Walk
{
public:
    enum class Result { Reached, Missing, Refused, Failed };

    Walk() : m_home(homeFolder()) {}
    ~Walk()
    {
        for (const Level &level : m_levels)
            ::close(level.fd);
    }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    // makeMissing: a folder that is not there is made, owner-only.
    Result to(const QString &path, bool makeMissing, QString *why)
    {
        const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
        if (!restart(why))
            return Result::Failed;
        QStringList pending = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        int links = 0;
        while (!pending.isEmpty()) {
            const QString name = pending.takeFirst();
            if (name == QLatin1String("."))
                continue;
            if (name == QLatin1String("..")) {
                // The real parent: the level before this one.
                if (m_levels.size() > 1)
                    pop();
                continue;
            }
            const Level &parent = m_levels.back();
            if (!S_ISDIR(parent.info.st_mode)) {
                setWhy(why, QStringLiteral("%1 is no folder").arg(parent.path));
                return Result::Failed;
            }
            // The place the walk stands in is judged before anything in it
            // is trusted.
            if (!parentJudged(parent, why))
                return Result::Refused;
            const QString childPath = (parent.path == QLatin1String("/") ? QString() : parent.path) + QLatin1Char('/') + name;
            const QByteArray encoded = QFile::encodeName(name);
            int fd = ::openat(parent.fd, encoded.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT && makeMissing) {
                // Nothing is made where the place would not be private.
                if (!m_aboveHomeWhy.isEmpty() && !withinHome(parent.path)) {
                    setWhy(why, m_aboveHomeWhy);
                    return Result::Refused;
                }
                if (::mkdirat(parent.fd, encoded.constData(), 0700) != 0 && errno != EEXIST) {
                    setWhy(why, QStringLiteral("the folder %1 cannot be made (%2)").arg(childPath, systemError(errno)));
                    return Result::Failed;
                }
                fd = ::openat(parent.fd, encoded.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            }
            if (fd < 0) {
                const int code = errno;
                setWhy(why, QStringLiteral("%1 cannot be examined (%2)").arg(childPath, systemError(code)));
                return code == ENOENT ? Result::Missing : Result::Failed;
            }
            Level child;
            child.fd = fd;
            child.path = childPath;
            if (::fstat(fd, &child.info) != 0) {
                setWhy(why, QStringLiteral("%1 cannot be examined (%2)").arg(childPath, systemError(errno)));
                ::close(fd);
                return Result::Failed;
            }
            if (!S_ISLNK(child.info.st_mode)) {
                m_levels.push_back(child);
                continue;
            }
            // A link is followed only when no one else could have made it
            // or can swap it: its folder was judged above.
            const bool trusted = judgeOnTheWay(childPath, child.info, why);
            QString target;
            if (trusted && ++links <= MAX_LINKS)
                target = linkTarget(fd);
            ::close(fd);
            if (!trusted)
                return Result::Refused;
            if (links > MAX_LINKS || target.isEmpty()) {
                setWhy(why, QStringLiteral("%1 leads nowhere").arg(childPath));
                return Result::Failed;
            }
            if (QDir::isAbsolutePath(target)) {
                while (m_levels.size() > 1)
                    pop();
            }
            pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
        }
        // A place outside the home is judged up to the root.
        if (!m_aboveHomeWhy.isEmpty() && !withinHome(m_levels.back().path)) {
            setWhy(why, m_aboveHomeWhy);
            return Result::Refused;
        }
        return Result::Reached;
    }

    const Level &place() const { return m_levels.back(); }
    // The folder the place lies in; the place itself when it is the root.
    const Level &folder() const { return m_levels.size() > 1 ? m_levels[m_levels.size() - 2] : m_levels.back(); }

private:
    bool restart(QString *why)
    {
        for (const Level &level : m_levels)
            ::close(level.fd);
        m_levels.clear();
        m_judged.clear();
        m_aboveHomeWhy.clear();
        Level root;
        root.path = QStringLiteral("/");
        root.fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root.fd < 0 || ::fstat(root.fd, &root.info) != 0) {
            setWhy(why, QStringLiteral("/ cannot be examined (%1)").arg(systemError(errno)));
            if (root.fd >= 0)
                ::close(root.fd);
            return false;
        }
        m_levels.push_back(root);
        return true;
    }

    bool withinHome(const QString &path) const
    {
        return path == m_home || path.startsWith(m_home + QLatin1Char('/'));
    }

    void pop()
    {
        ::close(m_levels.back().fd);
        m_levels.pop_back();
    }

    // Every folder on the way is judged, once. The folders above the home
    // are the system's, as an administrator set them up: what they allow
    // counts only for a place outside the home.
    bool parentJudged(const Level &level, QString *why)
    {
        if (m_judged.contains(level.path))
            return true;
        const bool aboveHome =
            level.path != m_home && (level.path == QLatin1String("/") || m_home.startsWith(level.path + QLatin1Char('/')));
        QString reason;
        if (!judgeOnTheWay(level.path, level.info, &reason)) {
            if (!aboveHome) {
                setWhy(why, reason);
                return false;
            }
            if (m_aboveHomeWhy.isEmpty())
                m_aboveHomeWhy = reason;
        }
        m_judged.append(level.path);
        return true;
    }

    static QString linkTarget(int fd)
    {
        QByteArray buffer(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlinkat(fd, "", buffer.data(), size_t(buffer.size()));
        if (size <= 0 || size >= buffer.size())
            return QString();
        return QFile::decodeName(buffer.left(int(size)));
    }

    const QString m_home;
    std::vector<Level> m_levels;
    QStringList m_judged;
    // Why a folder above the home would not do, for a place outside it.
    QString m_aboveHomeWhy;
};

} // namespace

uint PrivatePlace::userId()
{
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

bool PrivatePlace::isMadeByUser(const QString &path, QString *why)
{
    struct stat info {};
    if (!statOf(path, &info, why))
        return false;
    if (ownerOf(path, info) != userId()) {
        setWhy(why, QStringLiteral("%1 belongs to another user").arg(path));
        return false;
    }
    return true;
}

bool PrivatePlace::isUsersOwnTree(const QString &folder, QString *why)
{
    struct stat top {};
    if (!statOf(folder, &top, why) || !judge(folder, top, false, why))
        return false;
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

bool PrivatePlace::isPrivatePlace(const QString &path, QString *why, QString *resolved)
{
    Walk walk;
    if (walk.to(path, false, why) != Walk::Result::Reached)
        return false;
    const Level &place = walk.place();
    if (!judgeOnTheWay(place.path, place.info, why))
        return false;
    if (resolved)
        *resolved = place.path;
    return true;
}

PrivatePlace::FolderResult PrivatePlace::prepareFolder(const QString &folder, QString *why, QString *resolved)
{
    Walk walk;
    switch (walk.to(folder, true, why)) {
    case Walk::Result::Reached:
        break;
    case Walk::Result::Refused:
        return FolderResult::OthersCanChange;
    case Walk::Result::Missing:
    case Walk::Result::Failed:
        return FolderResult::NotMade;
    }
    const Level &place = walk.place();
    if (!S_ISDIR(place.info.st_mode)) {
        setWhy(why, QStringLiteral("%1 is no folder").arg(place.path));
        return FolderResult::NotMade;
    }
    if (ownerOf(place.path, place.info) != userId()) {
        setWhy(why, QStringLiteral("%1 belongs to another user").arg(place.path));
        return FolderResult::OthersCanChange;
    }
    // Changed through the folder the walk holds, which no one else can
    // change: the entry is the one judged.
    if ((place.info.st_mode & 0077) != 0) {
        const QByteArray name = QFile::encodeName(QFileInfo(place.path).fileName());
        if (::fchmodat(walk.folder().fd, name.constData(), 0700, 0) != 0) {
            setWhy(why, QStringLiteral("%1 cannot be made owner-only (%2)").arg(place.path, systemError(errno)));
            return FolderResult::NotMade;
        }
    }
    if (resolved)
        *resolved = place.path;
    return FolderResult::Private;
}

bool PrivatePlace::makePrivateFolder(const QString &folder, QString *why)
{
    return prepareFolder(folder, why) == FolderResult::Private;
}

bool PrivatePlace::openUsersOwnFile(const QString &path, QFile *file, QString *why)
{
    Walk walk;
    if (walk.to(path, false, why) != Walk::Result::Reached)
        return false;
    const Level &place = walk.place();
    if (!S_ISREG(place.info.st_mode)) {
        setWhy(why, QStringLiteral("%1 is no file").arg(place.path));
        return false;
    }
    if (!judge(place.path, place.info, false, why))
        return false;
    // Opened for reading from the folder the walk holds; the file read must
    // be the file judged.
    const QByteArray name = QFile::encodeName(QFileInfo(place.path).fileName());
    const int fd = ::openat(walk.folder().fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || opened.st_dev != place.info.st_dev
        || opened.st_ino != place.info.st_ino) {
        setWhy(why, fd < 0 ? QStringLiteral("%1 cannot be read (%2)").arg(place.path, systemError(errno))
                           : QStringLiteral("%1 changed while it was examined").arg(place.path));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setWhy(why, QStringLiteral("%1 cannot be read").arg(place.path));
        return false;
    }
    return true;
}
