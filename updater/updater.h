#pragma once

#include "ui_updater.h"

#include <installjournal.h>
#include <messagepresenter.h>

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class FileDownloader;
class InstallLock;
class TerminationSignals;
class QUrl;

// The Updater's window and the update procedure. It runs from a staged copy
// of the bundle while the main program is stopped, installs the repository's
// newer release into the installed bundle named by the hand-over file, and
// starts the main program again.
//
// The install is a transaction. One Updater at a time holds the bundle's
// lock; the whole bundle is backed up, and the backup synced to the disk,
// before the journal is begun and anything is touched; every place is written
// down in the journal before it changes; the new manifest is written only
// after every file and link is in place, so a bundle whose install was cut
// short still reads as the old release and is offered the update again. When
// anything fails, the journal's places are put back from the backup before
// the user is told, and the user hears whether that worked.
// The journal and the backup lie beside the installed bundle, next to its
// lock, where a reboot keeps them: an install that could not put itself back
// (killed, crashed, power lost) is put back by the program's next start.
class Updater : public QMainWindow
{
    Q_OBJECT
public:
    explicit Updater(QWidget *parent = nullptr);
    ~Updater() override;

    bool performUpdate();
    void closeAndStartApp(bool restore);
    bool makeSymLinks();
    bool copyReplaceDirRecursive(QString from, QString to);

    // The folder the hand-over file lies in; the executable's folder unless
    // set otherwise.
    void setExecutableFolder(const QString &folder);
    QString executableFolder() const;
    // How long performUpdate first waits for the main program to quit.
    void setStartDelay(int msecs);
    // How long a download may go without receiving a byte.
    void setDownloadStallTimeout(int msecs);
    // True once the final step has run; nothing of the procedure runs after.
    bool isFinished() const;
    // The process's exit code once finished: 0, or 128 + the number of the
    // first termination signal that reached it.
    int exitCode() const;
    // Handles SIGTERM, SIGINT and SIGHUP from now on (handleTermination).
    void watchTerminationSignals();
    // The backup's place: the backup folder + "/" + the bundle name.
    QString backupBundle() const;

signals:
    // The final step has run: the main program was started and the window closed.
    void updateFinished();

public slots:
    void updateReceived(FileDownloader *downloader);
    void fileReceived(FileDownloader *downloader);
    // A shutdown, a crash of the session or a user ends the Updater: what it
    // changed is put back, the lock let go, and the program is not started;
    // the end of the session was asked for, not a new start.
    void handleTermination(int signalNumber);

private slots:
    void signatureReceived(FileDownloader *downloader);

private:
    QString installFolder() const;
    QString installedBundle() const;
    QString manifestUrl() const;
    QUrl fileUrl(const QString &entry) const;
    void issueDownloads(const QStringList &entries);
    FileDownloader *startDownload(const QUrl &url, const char *slot, qint64 maximumSize, int deadline);
    bool writeEntry(const QString &entry, const QByteArray &content, bool executable, QString *error);
    bool installEntry(const QString &entry, const QString &preparedPath, bool executable, QString *error);
    bool installManifest(QString *error);
    bool finishInstall(QString *error);
    // Nothing was touched: tells the user why and starts the main program.
    void refuse(const QString &reason, const QString &detail);
    // Nothing was touched, because others can change where the bundle lies:
    // tells the user why and what to do.
    void refuseUnsafePlace(const QString &why);
    void failFile(FileDownloader *downloader, const QString &message);
    // The end of every path: puts the journal's places back when restore is
    // set, then tells the user (message, or the failed restore instead), lets
    // go of the lock and, when startMain is set, starts the main program.
    void finish(bool restore, MessagePresenter::Kind kind, const QString &message, bool startMain = true);
    void waitProcessingEvents(int msecs);
    bool terminationPending() const;
    // A termination signal ends the update: what it changed is put back and
    // nothing is started.
    void stopForSignal();
    bool prepareWorkFolder(QString *error);

    Ui_UpdaterClass ui;
    int m_handled = 0;
    int m_total = 0;
    QString m_contentsPath;
    QString m_backupFolder;
    bool m_error = false;
    QMap<QString, QString> m_links;

    QString m_executableFolder;
    int m_startDelay = 3000;
    int m_stallTimeout;
    bool m_finished = false;
    QByteArray m_manifestData;
    QMap<QString, QString> m_newFiles;
    QMap<QString, qint64> m_sizes;
    QSet<QString> m_executables;
    QHash<FileDownloader *, QString> m_entries;
    std::unique_ptr<InstallLock> m_lock;
    InstallJournal m_journal;
    std::unique_ptr<TerminationSignals> m_terminationSignals;
    bool m_terminated = false;
    // While the backup is copied, a termination signal is acted on by the
    // copy's own wait, which stops the copy first.
    bool m_backingUp = false;
    int m_exitCode = 0;

    QString m_backupCopyProgram;
    qint64 m_backupTimeLimitFloor;
    std::function<bool(const QString &)> m_backupSync;

    // Test hooks: the room a restore finds on the disk, to stand in for a full
    // disk (see InstallJournal::setSpaceCheck); the program that makes the
    // backup copy and the floor of the time it may take (BundleBackup), to
    // stand in for a copy that hangs; how each file and folder of the backup
    // is made durable (BundleBackup::Options::sync), to see what a power
    // loss would have left of it.
public:
    void setRestoreSpaceCheck(InstallJournal::SpaceCheck check);
    void setBackupCopyProgram(const QString &program);
    void setBackupTimeLimitFloor(qint64 msecs);
    void setBackupSync(std::function<bool(const QString &path)> sync);
};

// The program after its set-up: shows the window, runs the update and, unless
// it has already ended, the event loop. Returns the exit code.
int runUpdater(Updater &window);
