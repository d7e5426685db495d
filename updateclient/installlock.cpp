#include "installlock.h"

#include "lockfileleftover.h"
#include "privateplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
// QLockFile does not say why it could not create its file. A file made the
// same way in the same folder fails for the same reason, which the user is
// then told in the system's words.
QString whyNoFileCanBeMade(const QString &lockPath)
{
    const QString folder = QFileInfo(lockPath).absolutePath();
    const QByteArray probe = QFile::encodeName(lockPath + QStringLiteral(".probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        return QStringLiteral("no file can be made in %1 (%2)")
            .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(code)));
    }
    // The folder takes a new file; the lock's content did not fit.
    const ssize_t written = ::write(fd, "quorvane", 8);
    const int code = errno;
    ::close(fd);
    ::unlink(probe.constData());
    if (written != 8)
        return QStringLiteral("no file can be written in %1 (%2)")
            .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(code)));
    return QStringLiteral("the lock file %1 cannot be made").arg(QDir::toNativeSeparators(lockPath));
}
}

InstallLock::InstallLock(const QString &bundlePath)
    : m_lock(lockFilePath(bundlePath))
    , m_path(lockFilePath(bundlePath))
{
    // An install can take longer than any fixed age; only a dead holder, or
    // a file no holder can be read from, makes the lock stale.
    m_lock.setStaleLockTime(0);
}

InstallLock::~InstallLock() = default;

QString InstallLock::lockFilePath(const QString &bundlePath)
{
    return QDir::cleanPath(bundlePath) + QStringLiteral(".update-lock");
}

bool InstallLock::isForeign(const QString &bundlePath, QString *why)
{
    return foreignLockAt(lockFilePath(bundlePath), why);
}

bool InstallLock::foreignLockAt(const QString &path, QString *why)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    QString reason;
    if (PrivatePlace::isMadeByUser(path, &reason)) {
        if (info.isFile() && !info.isSymLink())
            return false;
        reason = QStringLiteral("%1 is no file").arg(path);
    }
    if (why)
        *why = QStringLiteral("something the update did not make lies where it keeps its lock: %1").arg(reason);
    return true;
}

bool InstallLock::tryLock(int timeoutMs, QString *error)
{
    if (foreignLockAt(m_path, error)) {
        m_failure = Failure::NotUsersOwn;
        return false;
    }
    if (LockFileLeftover::tryLock(m_lock, m_path, timeoutMs)) {
        m_failure = Failure::None;
        return true;
    }
    m_failure = m_lock.error() == QLockFile::LockFailedError ? Failure::Held : Failure::Unavailable;
    if (error)
        *error = m_failure == Failure::Held ? QStringLiteral("another installer holds the lock")
                                            : whyNoFileCanBeMade(m_path);
    return false;
}

void InstallLock::unlock()
{
    m_lock.unlock();
}

bool InstallLock::isLocked() const
{
    return m_lock.isLocked();
}

bool InstallLock::isHeld(const QString &bundlePath)
{
    // Taking the lock for a moment is the one way to tell a living holder
    // from a dead one; a stale lock is cleared on the way. A file of another
    // user is no update of this user's, and is not touched.
    if (isForeign(bundlePath))
        return false;
    InstallLock probe(bundlePath);
    if (LockFileLeftover::tryLock(probe.m_lock, probe.m_path, 0)) {
        probe.m_lock.unlock();
        return false;
    }
    return probe.m_lock.error() == QLockFile::LockFailedError;
}
