#include "runguard.h"

#include <lockfileleftover.h>
#include <privateplace.h>
#include <utilities.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {
// Whatever lies at the lock's place that the user did not make is none of
// this user's copies, and is not touched.
bool foreignLockFile(const QString &path, QString *why)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return false;
    return !PrivatePlace::isUsersOwn(path, why);
}
}

QString RunGuard::generateKeyHash(const QString &key, const QString &salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QString RunGuard::defaultFolder()
{
    return QDir::cleanPath(Utilities::getSaveLocation());
}

RunGuard::RunGuard(const QString &key, const QString &folder)
    : m_key(key)
    , m_folder(QDir::cleanPath(folder))
    , m_lockPath(m_folder + QStringLiteral("/.") + generateKeyHash(key, QStringLiteral("_runGuard"))
                 + QStringLiteral(".lock"))
    , m_lock(m_lockPath)
{
    // Only a holder that has gone (or that never got written into the file)
    // frees the lock: a run lasts any time.
    m_lock.setStaleLockTime(0);
}

RunGuard::~RunGuard()
{
    release();
}

bool RunGuard::isAnotherRunning()
{
    if (m_lock.isLocked())
        return false;
    if (!PrivatePlace::isUsersOwn(m_folder) || foreignLockFile(m_lockPath, nullptr))
        return false;
    QLockFile probe(m_lockPath);
    probe.setStaleLockTime(0);
    if (LockFileLeftover::tryLock(probe, m_lockPath, 0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

bool RunGuard::tryToRun()
{
    if (m_lock.isLocked())
        return true;
    QString why;
    if (!PrivatePlace::makePrivateFolder(m_folder, &why) || foreignLockFile(m_lockPath, &why)) {
        qWarning().noquote() << "Starting without the single-instance guard:" << why;
        return true;
    }
    if (LockFileLeftover::tryLock(m_lock, m_lockPath, 0))
        return true;
    if (m_lock.error() == QLockFile::LockFailedError)
        return false;
    qWarning().noquote() << "Starting without the single-instance guard: the lock file" << m_lockPath
                         << "cannot be made";
    return true;
}

void RunGuard::release()
{
    if (m_lock.isLocked())
        m_lock.unlock();
}
