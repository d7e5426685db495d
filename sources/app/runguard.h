#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Lets one instance of the workstation run at a time for one save folder.
// The lock is a lock file in that folder (the user's own, owner-only, in a
// private place), named after the key: no other user can make, hold or
// remove it, so another user's program, or a file another user made, never
// counts as "another copy of mine is running". Copies that share the save
// folder share the lock, whatever their home folders; a save folder that is
// a link of the user's own to a private folder is followed, so its lock lies
// where its files do. A lock left by an instance that was killed (also one
// killed before it wrote its holder into the file) is free again.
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
    // Where the lock file lies: in the folder, or where the folder's links
    // lead.
    QString lockFilePath() const { return m_lockPath; }

private:
    Q_DISABLE_COPY(RunGuard)

    // The lock in resolvedFolder, unless it lies there already.
    void placeLock(const QString &resolvedFolder);

    const QString m_key;
    const QString m_folder;
    QString m_lockPath;
    std::unique_ptr<QLockFile> m_lock;
};
