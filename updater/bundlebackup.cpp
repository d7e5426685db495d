/*
 * Copies a bundle with an external program under a time limit, then syncs the copy so that it
 * outlasts a power loss. create() clears the target, gets the limit from the bundle's bytes and
 * entries, lets runCopy() start and watch the program, and passes the result to syncCopy(). A step
 * that fails ends create() with false and a reason in the error string, which may be null. No
 * state is kept between calls.
 */
#include "bundlebackup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <installwriter.h>

#include <algorithm>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// For messages only: the arguments are joined without quotes, while the program itself is started
// from the list, so paths with spaces stay whole there.
QString describe(const QString &program, const QStringList &arguments)
{
    return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
}

// What is left of a copy that was cut short goes, so that nothing takes it
// for a backup.
bool stop(QProcess &copy, const QString &backupBundle)
{
    // The process is ended before the folder is cleared, or it could go on writing into it. The
    // wait is bounded, so a process that will not die holds the caller for 5 s at most.
    copy.kill();
    copy.waitForFinished(5000);
    // Also true when there was nothing to remove.
    return !QFileInfo::exists(backupBundle) || QDir(backupBundle).removeRecursively();
}

bool runCopy(const QString &program, const QStringList &arguments, const QString &backupBundle, qint64 limitMs,
             const std::function<bool()> &stopRequested, QString *error)
{
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(program, arguments);
    if (!copy.waitForStarted(30000)) {
        setError(error, QStringLiteral("%1 failed (not started)").arg(describe(program, arguments)));
        stop(copy, backupBundle);
        return false;
    }
    // Counted from here, so the time the program took to start is not part of the limit.
    const QDeadlineTimer deadline(limitMs);
    // Waits in slices of 100 ms, so that a stop request and the deadline are looked at between
    // them.
    while (copy.state() != QProcess::NotRunning && !copy.waitForFinished(100)) {
        // The wait can also return false because the process has ended meanwhile; its exit status
        // decides then, not the deadline.
        if (copy.state() == QProcess::NotRunning)
            break;
        if (stopRequested && stopRequested()) {
            stop(copy, backupBundle);
            setError(error, QStringLiteral("%1 was stopped").arg(describe(program, arguments)));
            return false;
        }
        if (deadline.hasExpired()) {
            const bool cleared = stop(copy, backupBundle);
            setError(error, QStringLiteral("%1 did not end within %2 s%3")
                                .arg(describe(program, arguments))
                                .arg(limitMs / 1000.0)
                                .arg(cleared ? QString() : QStringLiteral("; its partial copy could not be removed")));
            return false;
        }
    }
    // A crash is tested by itself, as the exit code means something only after a normal exit.
    if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
        setError(error, QStringLiteral("%1 failed (%2)").arg(describe(program, arguments)).arg(copy.exitCode()));
        stop(copy, backupBundle);
        return false;
    }
    return true;
}

// Files first, then folders from the deepest up: a folder's entries are
// durable once what they name is.
bool syncCopy(const QString &backupBundle, const BundleBackup::Options &options, QString *error)
{
    const auto &sync = options.sync;
    // The parent folder is synced too, because it holds the backup's own name.
    QStringList folders{QFileInfo(backupBundle).absolutePath(), backupBundle};
    QDirIterator it(backupBundle, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (options.stopRequested && options.stopRequested()) {
            setError(error, QStringLiteral("the backup was stopped while it was synced"));
            return false;
        }
        const QFileInfo info = it.fileInfo();
        // A link is written with the folder that holds it.
        if (info.isSymLink())
            continue;
        // isDir() follows links, so the link test has to come before it.
        if (info.isDir()) {
            folders.append(path);
        } else if (!sync(path)) {
            setError(error, QStringLiteral("the backup file %1 could not be synced").arg(path));
            return false;
        }
    }
    // Depth is the number of slashes: for a backup /w/b/A.app, its Contents (4) comes before A.app
    // (3), and /w/b (2) is last. This needs backupBundle to be absolute, as the parent's path is.
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    for (const QString &folder : qAsConst(folders)) {
        if (!sync(folder)) {
            setError(error, QStringLiteral("the backup folder %1 could not be synced").arg(folder));
            return false;
        }
    }
    return true;
}
}

qint64 BundleBackup::timeLimit(qint64 bytes, qint64 entries, qint64 floorMs)
{
    // The shift drops a part of a MiB: 10.5 MiB in 200 entries with a floor of 60000 give 60000 +
    // 10 * 250 + 200 * 10 = 64500 ms.
    return floorMs + (bytes >> 20) * TIME_LIMIT_MS_PER_MIB + entries * TIME_LIMIT_MS_PER_ENTRY;
}

qint64 BundleBackup::timeLimitFor(const QString &bundle, qint64 floorMs)
{
    qint64 bytes = 0;
    qint64 entries = 0;
    // Links are copied as links: what they point to is not counted.
    QDirIterator it(bundle, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Folders and links count here as well, though only regular files add bytes.
        ++entries;
        if (info.isFile() && !info.isSymLink())
            bytes += info.size();
    }
    return timeLimit(bytes, entries, floorMs);
}

QString BundleBackup::defaultCopyProgram()
{
    return QStringLiteral("/bin/cp");
}

bool BundleBackup::defaultSync(const QString &path)
{
    return InstallWriter::syncToDisk(path);
}

bool BundleBackup::create(const QString &installedBundle, const QString &backupBundle, QString *error)
{
    return create(installedBundle, backupBundle, error, Options());
}

bool BundleBackup::create(const QString &installedBundle, const QString &backupBundle, QString *error,
                          const Options &options)
{
    if (!QFileInfo(installedBundle).isDir()) {
        setError(error, QStringLiteral("no installed bundle at ") + installedBundle);
        return false;
    }
    // The target must be gone: "cp -R" onto an existing folder puts the copy inside it, as
    // A.app/A.app.
    if (QFileInfo::exists(backupBundle) && !QDir(backupBundle).removeRecursively()) {
        setError(error, QStringLiteral("cannot clear the old backup ") + backupBundle);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(backupBundle).absolutePath())) {
        setError(error, QStringLiteral("cannot create ") + QFileInfo(backupBundle).absolutePath());
        return false;
    }
    const qint64 limit = timeLimitFor(installedBundle, options.timeLimitFloorMs);
    // -p keeps modes and times, so a restore brings back the tree as it was.
    if (!runCopy(options.copyProgram, {QStringLiteral("-pR"), installedBundle, backupBundle}, backupBundle, limit,
                 options.stopRequested, error))
        return false;
    // An exit code of 0 alone does not prove a copy, as options can name another program.
    if (!QFileInfo(backupBundle).isDir()) {
        setError(error, QStringLiteral("the backup was not made at ") + backupBundle);
        return false;
    }
    // syncCopy() leaves the copy in place when it fails, unlike runCopy(), so it is removed here.
    if (!syncCopy(backupBundle, options, error)) {
        QDir(backupBundle).removeRecursively();
        return false;
    }
    return true;
}
