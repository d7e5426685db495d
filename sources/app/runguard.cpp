#include "runguard.h"

#include <QCryptographicHash>

QString RunGuard::generateKeyHash(const QString &key, const QString &salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

RunGuard::RunGuard(const QString &key)
    : m_key(key)
    , m_memLockKey(generateKeyHash(key, QStringLiteral("_memLockKey")))
    , m_sharedMemKey(generateKeyHash(key, QStringLiteral("_sharedmemKey")))
    , m_sharedMem(m_sharedMemKey)
    , m_memLock(m_memLockKey, 1)
{
    // A segment left by an instance that was killed has no attachments left;
    // attaching and dropping it makes the system remove it.
    QSharedMemory fix(m_sharedMemKey);
    fix.attach();
}

RunGuard::~RunGuard()
{
    release();
}

bool RunGuard::isAnotherRunning()
{
    if (m_sharedMem.isAttached())
        return false;

    m_memLock.acquire();
    const bool isRunning = m_sharedMem.attach();
    if (isRunning)
        m_sharedMem.detach();
    m_memLock.release();
    return isRunning;
}

bool RunGuard::tryToRun()
{
    if (isAnotherRunning())
        return false;

    m_memLock.acquire();
    const bool result = m_sharedMem.create(8);
    m_memLock.release();
    if (!result) {
        release();
        return false;
    }
    return true;
}

void RunGuard::release()
{
    m_memLock.acquire();
    if (m_sharedMem.isAttached())
        m_sharedMem.detach();
    m_memLock.release();
}
