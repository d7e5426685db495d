#pragma once

#include <QLockFile>
#include <QString>

// Lets one instance of the workstation run at a time for one user. The lock
// is a lock file in a folder of the user's own (the save folder, owner-only),
// named after the key: no other user can make, hold or remove it, so another
// user's program, or a file another user made, never counts as "another
// copy of mine is running". A lock left by an instance that was killed (also
// one killed before it wrote its holder into the file) is free again.
class RunGuard
{
public:
    // folder: where the lock file lies; the user's save folder by default.
    explicit RunGuard(const QString &key, const QString &folder = defaultFolder());
    ~RunGuard();

    // True when another living process of this user holds the lock.
    bool isAnotherRunning();
    // True when this process may run: it now holds the lock, or no lock of
    // the user's own can be kept (a folder that is not the user's own, or
    // that takes no file), which is logged and stops nobody.
    bool tryToRun();
    void release();

    // Lower-case hex SHA-1 of the key's bytes followed by the salt's bytes.
    static QString generateKeyHash(const QString &key, const QString &salt);
    static QString defaultFolder();
    QString lockFilePath() const { return m_lockPath; }

private:
    Q_DISABLE_COPY(RunGuard)

    const QString m_key;
    const QString m_folder;
    const QString m_lockPath;
    QLockFile m_lock;
};
