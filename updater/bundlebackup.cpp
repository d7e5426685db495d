#include "bundlebackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {
const QString copyProgram = QStringLiteral("/bin/cp");

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

enum class Kind { Missing, Link, Folder, File };

Kind kindOf(const QFileInfo &info)
{
    if (info.isSymLink())
        return Kind::Link;
    if (!info.exists())
        return Kind::Missing;
    return info.isDir() ? Kind::Folder : Kind::File;
}

bool removeEntry(const QFileInfo &info)
{
    if (!info.isSymLink() && info.isDir())
        return QDir(info.absoluteFilePath()).removeRecursively();
    return QFile::remove(info.absoluteFilePath());
}

// Removes from the installed tree whatever the backup does not hold in the
// same kind; folders present in both are walked.
bool pruneAgainst(const QString &installed, const QString &backup, QString *error)
{
    bool ok = true;
    const QFileInfoList entries = QDir(installed).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QFileInfo original(backup + QLatin1Char('/') + entry.fileName());
        const Kind now = kindOf(entry);
        const Kind before = kindOf(original);
        bool remove = now != before;
        if (!remove && now == Kind::Link)
            remove = entry.symLinkTarget() != original.symLinkTarget();
        if (remove) {
            if (!removeEntry(entry)) {
                setError(error, QStringLiteral("cannot remove ") + entry.absoluteFilePath());
                ok = false;
            }
        } else if (now == Kind::Folder) {
            ok = pruneAgainst(entry.absoluteFilePath(), original.absoluteFilePath(), error) && ok;
        }
    }
    return ok;
}

bool runCopy(const QStringList &arguments, QString *error)
{
    QProcess copy;
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(copyProgram, arguments);
    if (!copy.waitForFinished(-1) || copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
        setError(error, QStringLiteral("%1 %2 failed (%3)")
                            .arg(copyProgram, arguments.join(QLatin1Char(' ')),
                                 copy.error() == QProcess::FailedToStart ? QStringLiteral("not started")
                                                                         : QString::number(copy.exitCode())));
        return false;
    }
    return true;
}
}

bool BundleBackup::create(const QString &installedBundle, const QString &backupBundle, QString *error)
{
    if (!QFileInfo(installedBundle).isDir()) {
        setError(error, QStringLiteral("no installed bundle at ") + installedBundle);
        return false;
    }
    if (QFileInfo::exists(backupBundle) && !QDir(backupBundle).removeRecursively()) {
        setError(error, QStringLiteral("cannot clear the old backup ") + backupBundle);
        return false;
    }
    if (!QDir().mkpath(QFileInfo(backupBundle).absolutePath())) {
        setError(error, QStringLiteral("cannot create ") + QFileInfo(backupBundle).absolutePath());
        return false;
    }
    // -p keeps modes and times, so a restore brings back the tree as it was.
    if (!runCopy({QStringLiteral("-pR"), installedBundle, backupBundle}, error))
        return false;
    if (!QFileInfo(backupBundle).isDir()) {
        setError(error, QStringLiteral("the backup was not made at ") + backupBundle);
        return false;
    }
    return true;
}

bool BundleBackup::restore(const QString &backupBundle, const QString &installedBundle, QString *error)
{
    if (!QFileInfo(backupBundle).isDir()) {
        setError(error, QStringLiteral("no backup at ") + backupBundle);
        return false;
    }
    QString pruneError;
    const bool pruned = pruneAgainst(installedBundle, backupBundle, &pruneError);
    // "/." copies the backup's content into the installed bundle rather than
    // placing the backup inside it as a subfolder.
    const bool copied = runCopy({QStringLiteral("-pRf"), backupBundle + QStringLiteral("/."), installedBundle}, error);
    if (!pruned)
        setError(error, pruneError);
    return pruned && copied;
}
