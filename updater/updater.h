#pragma once

#include "ui_updater.h"

#include <QByteArray>
#include <QHash>
#include <QMainWindow>
#include <QMap>
#include <QSet>
#include <QString>

class FileDownloader;

// The Updater's window and the update procedure. It runs from a staged copy
// of the bundle while the main program is stopped, installs the repository's
// newer release into the installed bundle named by the hand-over file, puts
// the backup back when anything fails, and starts the main program again.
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

signals:
    // The final step has run: the main program was started and the window closed.
    void updateFinished();

public slots:
    void updateReceived(FileDownloader *downloader);
    void fileReceived(FileDownloader *downloader);

private slots:
    void signatureReceived(FileDownloader *downloader);

private:
    QString installFolder() const;
    QString installedBundle() const;
    QString backupBundle() const;
    QString manifestUrl() const;
    void compareAndInstall();
    void issueDownloads(const QStringList &entries);
    FileDownloader *startDownload(const QString &url, const char *slot);
    bool installManifest(QString *error);
    void failFile(FileDownloader *downloader, const QString &message);
    void waitProcessingEvents(int msecs);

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
    bool m_backupMade = false;
    bool m_finished = false;
    QByteArray m_manifestData;
    QMap<QString, QString> m_newFiles;
    QSet<QString> m_executables;
    QHash<FileDownloader *, QString> m_entries;
};

// The program after its set-up: shows the window, runs the update and, unless
// it has already ended, the event loop. Returns the exit code.
int runUpdater(Updater &window);
