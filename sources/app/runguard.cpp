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
{
    // Where the folder is now; tryToRun places the lock again where the
    // folder is found private.
    const QString canonical = QFileInfo(m_folder).canonicalFilePath();
    placeLock(canonical.isEmpty() ? m_folder : canonical);
}

RunGuard::~RunGuard()
{
    release();
}

void RunGuard::placeLock(const QString &resolvedFolder)
{
    const QString path =
        resolvedFolder + QStringLiteral("/.") + generateKeyHash(m_key, QStringLiteral("_runGuard")) + QStringLiteral(".lock");
    if (m_lock && path == m_lockPath)
        return;
    m_lockPath = path;
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Only a holder that has gone (or that never got written into the file)
    // frees the lock: a run lasts any time.
    m_lock->setStaleLockTime(0);
}

bool RunGuard::isAnotherRunning()
{
    if (m_lock->isLocked())
        return false;
    QString folder;
    if (!PrivatePlace::isPrivatePlace(m_folder, nullptr, &folder) || !PrivatePlace::isUsersOwn(folder))
        return false;
    placeLock(folder);
    if (foreignLockFile(m_lockPath, nullptr))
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
    if (m_lock->isLocked())
        return true;
    QString why;
    QString folder;
    if (PrivatePlace::prepareFolder(m_folder, &why, &folder) != PrivatePlace::FolderResult::Private) {
        qWarning().noquote() << "Starting without the single-instance guard:" << why;
        return true;
    }
    placeLock(folder);
    if (foreignLockFile(m_lockPath, &why)) {
        qWarning().noquote() << "Starting without the single-instance guard:" << why;
        return true;
    }
    if (LockFileLeftover::tryLock(*m_lock, m_lockPath, 0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError)
        return false;
    qWarning().noquote() << "Starting without the single-instance guard: the lock file" << m_lockPath
                         << "cannot be made";
    return true;
}

void RunGuard::release()
{
    if (m_lock->isLocked())
        m_lock->unlock();
}
