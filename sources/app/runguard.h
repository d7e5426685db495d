#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Lets one instance of the workstation run at a time. The existence of a
// small shared-memory segment is the lock; a system semaphore serialises the
// attach and create steps of processes that start at the same moment.
class RunGuard
{
public:
    explicit RunGuard(const QString &key);
    ~RunGuard();

    bool isAnotherRunning();
    bool tryToRun();
    void release();

    // Lower-case hex SHA-1 of the key's bytes followed by the salt's bytes.
    static QString generateKeyHash(const QString &key, const QString &salt);

private:
    Q_DISABLE_COPY(RunGuard)

    const QString m_key;
    const QString m_memLockKey;
    const QString m_sharedMemKey;
    QSharedMemory m_sharedMem;
    QSystemSemaphore m_memLock;
};
