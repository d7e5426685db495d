#include "installlock.h"

#include <QDir>

InstallLock::InstallLock(const QString &bundlePath)
    : m_lock(lockFilePath(bundlePath))
{
    // An install can take longer than any fixed age; only a dead holder
    // makes the lock stale.
    m_lock.setStaleLockTime(0);
}

InstallLock::~InstallLock() = default;

QString InstallLock::lockFilePath(const QString &bundlePath)
{
    return QDir::cleanPath(bundlePath) + QStringLiteral(".update-lock");
}

bool InstallLock::tryLock(int timeoutMs, QString *error)
{
    if (m_lock.tryLock(timeoutMs))
        return true;
    if (error) {
        switch (m_lock.error()) {
        case QLockFile::LockFailedError:
            *error = QStringLiteral("another installer holds the lock");
            break;
        case QLockFile::PermissionError:
            *error = QStringLiteral("the lock file cannot be created beside the bundle");
            break;
        default:
            *error = QStringLiteral("the lock file cannot be used");
            break;
        }
    }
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
    // from a dead one; a stale lock is cleared on the way.
    InstallLock probe(bundlePath);
    if (probe.m_lock.tryLock(0)) {
        probe.m_lock.unlock();
        return false;
    }
    return probe.m_lock.error() == QLockFile::LockFailedError;
}
