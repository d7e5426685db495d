#pragma once

#include <QLockFile>
#include <QString>

// The lock an Updater holds beside the installed bundle for its whole run,
// so that only one installer writes into a bundle at a time and the program
// does not hand over while one is at work. The lock belongs to a living
// process: one left behind by an installer that was killed counts as free,
// also when it was killed before its holder was written into the file
// (LockFileLeftover). A lock file that the user did not make is no update
// of the user's: it is neither waited for nor taken over nor removed.
class InstallLock
{
public:
    // Why tryLock failed: another living process holds the lock, the lock
    // file cannot be made at all (a folder that may not be written, a full
    // or read-only disk), which no waiting mends, or what lies at the lock's
    // place is not the user's (another user's file, a link).
    enum class Failure { None, Held, Unavailable, NotUsersOwn };

    // bundlePath: the installed bundle's folder (the parent of "Contents").
    explicit InstallLock(const QString &bundlePath);
    ~InstallLock();

    InstallLock(const InstallLock &) = delete;
    InstallLock &operator=(const InstallLock &) = delete;

    // Waits up to timeoutMs for the lock; false when another process holds it
    // or the lock file cannot be made, with the reason in error and the kind
    // in failure().
    bool tryLock(int timeoutMs, QString *error = nullptr);
    void unlock();
    bool isLocked() const;
    Failure failure() const { return m_failure; }

    // Where the lock of that bundle lies: beside it, named after it.
    static QString lockFilePath(const QString &bundlePath);
    // True while a living process of the user holds the bundle's lock.
    static bool isHeld(const QString &bundlePath);
    // Something lies at the lock's place that the user did not make; why
    // says what.
    static bool isForeign(const QString &bundlePath, QString *why = nullptr);

private:
    static bool foreignLockAt(const QString &lockPath, QString *why);

    QLockFile m_lock;
    QString m_path;
    Failure m_failure = Failure::None;
};
