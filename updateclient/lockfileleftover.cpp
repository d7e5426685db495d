#include "lockfileleftover.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool holderReadable(const QString &path)
{
    QLockFile probe(path);
    qint64 pid = 0;
    QString host;
    QString application;
    return probe.getLockInfo(&pid, &host, &application);
}

qint64 ageMs(const struct stat &info)
{
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return qAbs(QDateTime::currentMSecsSinceEpoch() - modified);
}

// Whether the path names the very file that is open as info (a file open
// here keeps its inode, so the number cannot have gone to another file).
bool pathNames(const QByteArray &name, const struct stat &info)
{
    struct stat now {};
    return ::lstat(name.constData(), &now) == 0 && now.st_dev == info.st_dev && now.st_ino == info.st_ino;
}

// How a look at the file at the path ended.
enum class Verdict { Removed, Kept, Replaced };

// How often a file replaced while it was judged is judged again.
constexpr int MAX_JUDGEMENTS = 16;

// The file is opened first and everything is judged on the file opened: its
// kind and age from the open file, its content and its removal only while
// the path still names it, and the removal only while it is locked here. A
// file judged by its path and opened after could be one that another
// process has just made in its place and not locked yet (QLockFile makes its
// file, then locks it, then writes its holder): removing that one hands the
// lock to two processes.
Verdict judge(const QString &path, const QByteArray &name, qint64 *graceLeft)
{
    *graceLeft = 0;
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return Verdict::Kept;
    const auto verdict = [&]() {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
            return Verdict::Kept;
        // The holder is read by path: what was read is the file opened only
        // while the path names it before and after.
        const auto readableHere = [&](bool *readable) {
            if (!pathNames(name, opened))
                return false;
            *readable = holderReadable(path);
            return pathNames(name, opened);
        };
        bool readable = false;
        if (!readableHere(&readable))
            return Verdict::Replaced;
        if (readable)
            return Verdict::Kept;
        const qint64 age = ageMs(opened);
        if (age <= LockFileLeftover::GRACE_MS) {
            *graceLeft = LockFileLeftover::GRACE_MS - age + 1;
            return Verdict::Kept;
        }
        // A holder still at work keeps the file locked; a dead one no longer
        // does.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return Verdict::Kept;
        if (!readableHere(&readable))
            return Verdict::Replaced;
        if (readable)
            return Verdict::Kept;
        // Locked here and named by the path: nobody takes a locked file away
        // without locking it first (QLockFile removes a stale one so), so the
        // file removed is this one.
        if (::unlink(name.constData()) != 0)
            return Verdict::Kept;
        qWarning().noquote() << QStringLiteral("Removed the lock file %1 (%2 bytes): its holder cannot be read and "
                                               "no process holds it")
                                    .arg(path)
                                    .arg(qint64(opened.st_size));
        return Verdict::Removed;
    }();
    ::close(fd);
    return verdict;
}
}

qint64 LockFileLeftover::clear(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // A file replaced while it was judged is judged again: the new one may be
    // a leftover too, or another process's fresh lock.
    for (int attempt = 0; attempt < MAX_JUDGEMENTS; ++attempt) {
        qint64 graceLeft = 0;
        if (judge(path, name, &graceLeft) != Verdict::Replaced)
            return graceLeft;
    }
    // Replaced again and again: processes at work on it, which QLockFile
    // tells apart from a leftover by itself.
    return 0;
}

bool LockFileLeftover::tryLock(QLockFile &lock, const QString &path, int timeoutMs)
{
    QDeadlineTimer deadline(qMax(timeoutMs, 0));
    for (;;) {
        const qint64 graceLeft = clear(path);
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const qint64 left = qMax(deadline.remainingTime(), graceLeft);
        if (left <= 0)
            return false;
        QThread::msleep(ulong(qBound<qint64>(1, left, 50)));
    }
}
