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
