#include "installrecovery.h"

#include "installjournal.h"
#include "updateconstants.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

bool samePlace(const QString &a, const QString &b)
{
    if (QDir::cleanPath(a) == QDir::cleanPath(b))
        return true;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}
}

QString InstallRecovery::workFolder(const QString &bundlePath)
{
    return QDir::cleanPath(bundlePath) + QStringLiteral(".updtemp");
}

QString InstallRecovery::journalPath(const QString &bundlePath)
{
    return workFolder(bundlePath) + QLatin1Char('/') + InstallJournal::FILE_NAME;
}

QString InstallRecovery::backupBundle(const QString &bundlePath)
{
    return workFolder(bundlePath) + QLatin1Char('/') + UpdateConstants::getBundleName();
}

QString InstallRecovery::downloadFolder(const QString &bundlePath)
{
    return workFolder(bundlePath) + QStringLiteral("/downloads");
}

bool InstallRecovery::removeWorkFolder(const QString &bundlePath)
{
    const QString folder = workFolder(bundlePath);
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QFile::remove(folder);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return QFile::remove(folder);
    return QDir(folder).removeRecursively();
}

InstallRecovery::Outcome InstallRecovery::recover(const QString &bundlePath, QString *error)
{
    const QString folder = workFolder(bundlePath);
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return Outcome::Nothing;
    // The journal is written before anything is touched: without one, all
    // the folder can hold is a backup or downloads of an install that
    // changed nothing.
    const QString journalFile = journalPath(bundlePath);
    if (info.isSymLink() || !info.isDir() || !QFileInfo::exists(journalFile)) {
        // Nothing to put back: a folder that does not go only takes room.
        if (!removeWorkFolder(bundlePath))
            qWarning().noquote() << "Could not remove" << folder;
        return Outcome::Cleared;
    }

    InstallJournal journal;
    QString reason;
    if (!journal.load(journalFile, &reason)) {
        setError(error, reason);
        return Outcome::Kept;
    }
    // Only a record of an install into this bundle, whose backup lies here,
    // is acted on.
    if (!samePlace(journal.contentsPath(), bundlePath + QStringLiteral("/Contents"))
        || !samePlace(journal.backupContentsPath(), backupBundle(bundlePath) + QStringLiteral("/Contents"))) {
        setError(error, journalFile + QStringLiteral(" records an install into ") + journal.contentsPath()
                     + QStringLiteral(" from ") + journal.backupContentsPath());
        return Outcome::Kept;
    }
    bool restoredNow = false;
    if (journal.needsRestore()) {
        qWarning().noquote() << "An update of" << bundlePath << "did not complete; restoring it from"
                             << journal.backupContentsPath();
        if (!journal.restore(&reason)) {
            setError(error, reason);
            return Outcome::RestoreFailed;
        }
        restoredNow = true;
    }
    // The record goes first: a removal cut short then leaves files that no
    // record asks to put back.
    if (!QFile::remove(journalFile) || !removeWorkFolder(bundlePath)) {
        // The bundle is whole; only the space is not given back yet.
        qWarning().noquote() << "Could not remove" << folder << "after an update";
    }
    return restoredNow ? Outcome::Restored : Outcome::Cleared;
}
