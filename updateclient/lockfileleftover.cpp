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
}

qint64 LockFileLeftover::clear(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::lstat(name.constData(), &before) != 0 || !S_ISREG(before.st_mode) || holderReadable(path))
        return 0;
    const qint64 age = ageMs(before);
    if (age <= GRACE_MS)
        return GRACE_MS - age + 1;

    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return 0;
    // A holder still at work keeps the file locked; a dead one no longer
    // does. The file is removed only while it is this same file, still
    // unreadable, and locked here, as QLockFile removes a stale one.
    struct stat opened {};
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0) {
        struct stat now {};
        if (::lstat(name.constData(), &now) == 0 && now.st_ino == opened.st_ino && now.st_dev == opened.st_dev
            && !holderReadable(path))
            removed = ::unlink(name.constData()) == 0;
    }
    ::close(fd);
    if (removed)
        qWarning().noquote() << QStringLiteral("Removed the lock file %1 (%2 bytes): its holder cannot be read and "
                                               "no process holds it")
                                    .arg(path)
                                    .arg(qint64(before.st_size));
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
