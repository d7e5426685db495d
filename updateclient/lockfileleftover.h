#pragma once

#include <QString>

class QLockFile;

// QLockFile calls a lock stale only when it can read its holder (the process
// id) from the file. A process killed, or a disk that filled, between
// creating the file and writing its holder leaves a file that is empty, cut
// short or garbage: no holder can be read from it, and QLockFile would take
// it for a living holder for ever. Such a file is a leftover once no process
// can still be writing it: it is older than a short grace, and no process
// holds it (a QLockFile holds its file with flock from the moment after it
// made it). A lock whose holder can be read is left to QLockFile, which
// frees it only when that holder has gone.
class LockFileLeftover
{
public:
    LockFileLeftover() = delete;

    // Far longer than a living process takes between making its lock file
    // and writing its holder into it.
    static constexpr int GRACE_MS = 2000;

    // Removes path when it is such a leftover. What is judged, locked and
    // removed is one file, the one the path names throughout; a file put in
    // its place meanwhile is judged anew. Returns how many milliseconds are
    // left before an unreadable lock file that is still within its grace may
    // be judged; 0 otherwise (removed, readable, held, or not there).
    static qint64 clear(const QString &path);

    // QLockFile::tryLock(timeoutMs) with the leftover rule: an unreadable
    // lock file is cleared on the way, and one still within its grace is
    // waited for until the grace has passed, however short timeoutMs is, so
    // a lock left empty by a killed process never counts as held.
    static bool tryLock(QLockFile &lock, const QString &path, int timeoutMs);
};
