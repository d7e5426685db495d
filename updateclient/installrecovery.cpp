#include "installrecovery.h"

#include "installjournal.h"
#include "installlock.h"
#include "privateplace.h"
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

// The work folder and all it holds were made by the user and can be changed
// by no one else; a link or file in its place, by its own owner.
bool isUsersOwnWork(const QString &folder, QString *why)
{
    const QFileInfo info(folder);
    if (!PrivatePlace::isMadeByUser(folder, why))
        return false;
    return info.isSymLink() || !info.isDir() || PrivatePlace::isUsersOwnTree(folder, why);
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

bool InstallRecovery::isSafePlace(const QString &bundlePath, QString *why)
{
    // The bundle and every folder above it: no one else can swap what the
    // update writes into, or what lies beside it.
    if (!PrivatePlace::isPrivatePlace(QDir::cleanPath(bundlePath) + QStringLiteral("/Contents"), why))
        return false;
    if (InstallLock::isForeign(bundlePath, why))
        return false;
    const QString folder = workFolder(bundlePath);
    const QFileInfo work(folder);
    QString reason;
    if ((work.exists() || work.isSymLink()) && !isUsersOwnWork(folder, &reason)) {
        setError(why, QStringLiteral("something the update did not make lies where it keeps its work: %1").arg(reason));
        return false;
    }
    return true;
}

InstallRecovery::Outcome InstallRecovery::recover(const QString &bundlePath, QString *error)
{
    const QString folder = workFolder(bundlePath);
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return Outcome::Nothing;
    // What lies here is read, restored from or removed only when no one else
    // made it or can change it: the folder it lies in is private, and it is
    // the user's own, all of it.
    QString why;
    if (!PrivatePlace::isPrivatePlace(QFileInfo(QDir::cleanPath(bundlePath)).absolutePath(), &why)
        || !isUsersOwnWork(folder, &why)) {
        setError(error, folder + QStringLiteral(" is not the user's own: ") + why);
        return Outcome::Foreign;
    }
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
