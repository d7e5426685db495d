#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class FileDownloader;

// Asks the update repository whether a newer release than the installed one
// exists. The repository's manifest counts only when its signature, its parse,
// its channel and its paths pass the same checks the Updater makes; anything
// else is "no update". Every check ends with exactly one updateChecked.
class UpdateManager : public QObject
{
    Q_OBJECT
public:
    explicit UpdateManager(QObject *parent = nullptr);
    ~UpdateManager() override;

    // The installed bundle's manifest; by default "update.xml" beside the
    // executable.
    void setInstalledManifestPath(const QString &path);
    QString installedManifestPath() const;

    // The version text of the repository's release that the last check read
    // and accepted; empty when the last check found no answer it could trust.
    QString remoteVersion() const;

signals:
    void updateChecked(bool update);

public slots:
    void checkUpdate();

private slots:
    void updateReceived(FileDownloader *downloader);
    void signatureReceived(FileDownloader *downloader);

private:
    void finishCheck(bool update, const QString &remoteVersion = QString());

    QPointer<FileDownloader> m_downloader;
    QByteArray m_remoteManifest;
    QString m_installedManifestPath;
    QString m_remoteVersion;
};
