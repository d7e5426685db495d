/*
 * Runs an update check as a chain of two downloads: the remote manifest, then its signature from
 * the same address plus a suffix. Both are verified together, and only then is the installed
 * manifest parsed and the versions compared. checkUpdate starts the chain and each finished
 * download drives the next step. Apart from the handover to the signature download, both slots
 * leave through finishCheck, which resets the state and emits the result.
 */
#include "updatemanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QUrl>

#include <filedownloader.h>
#include <updateconstants.h>
#include <updatemanifest.h>
#include <updatexmlhandler.h>

namespace {
QString remoteManifestUrl()
{
    return UpdateConstants::getBaseURL() + UpdateConstants::FOLDER_URL + QLatin1Char('/')
        + UpdateConstants::UPDATE_FILENAME;
}
}

UpdateManager::UpdateManager(QObject *parent)
    : QObject(parent)
{
}

UpdateManager::~UpdateManager()
{
    if (m_downloader)
        m_downloader->deleteLater();
}

void UpdateManager::setInstalledManifestPath(const QString &path)
{
    m_installedManifestPath = path;
}

QString UpdateManager::installedManifestPath() const
{
    if (!m_installedManifestPath.isEmpty())
        return m_installedManifestPath;
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + UpdateConstants::UPDATE_FILENAME;
}

QString UpdateManager::remoteVersion() const
{
    return m_remoteVersion;
}

void UpdateManager::checkUpdate()
{
    // A set pointer means a check is in progress, so a second call starts nothing and its caller
    // is answered by the running check's updateChecked.
    if (m_downloader)
        return;
    m_remoteManifest.clear();
    auto *downloader = new FileDownloader(QUrl(remoteManifestUrl()));
    downloader->setMaximumSize(UpdateManifest::MANIFEST_LIMIT);
    m_downloader = downloader;
    connect(downloader, SIGNAL(downloaded(FileDownloader *)), this, SLOT(updateReceived(FileDownloader *)));
    downloader->makeRequest();
}

void UpdateManager::updateReceived(FileDownloader *downloader)
{
    // Deletion waits for the event loop, so the downloaded data can still be read further down in
    // this slot.
    downloader->deleteLater();
    if (!downloader->isValid()) {
        finishCheck(false);
        return;
    }
    m_remoteManifest = downloader->downloadedData();
    // The check stays in progress until the signature has arrived too.
    auto *signature = new FileDownloader(QUrl(remoteManifestUrl() + UpdateManifest::SIGNATURE_SUFFIX));
    signature->setMaximumSize(UpdateManifest::SIGNATURE_LIMIT);
    m_downloader = signature;
    connect(signature, SIGNAL(downloaded(FileDownloader *)), this, SLOT(signatureReceived(FileDownloader *)));
    signature->makeRequest();
}

void UpdateManager::signatureReceived(FileDownloader *downloader)
{
    downloader->deleteLater();
    if (!downloader->isValid()) {
        qWarning() << "Update manifest signature could not be downloaded; no update offered";
        finishCheck(false);
        return;
    }

    UpdateXMLHandler remote;
    QString error;
    if (!UpdateManifest::verify(m_remoteManifest, downloader->downloadedData(), &remote, &error)) {
        qWarning().noquote() << "Update manifest rejected:" << error;
        finishCheck(false);
        return;
    }

    QFile file(installedManifestPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        finishCheck(false);
        return;
    }
    UpdateXMLHandler installed;
    if (!installed.parse(&file)) {
        qCritical().noquote() << "Error while checking for updates: " + installed.errorString();
        finishCheck(false);
        return;
    }
    // The version text is kept even when the release is not newer; the failure exits leave it
    // empty.
    finishCheck(remote.isNewerThan(installed), remote.versionText());
}

void UpdateManager::finishCheck(bool update, const QString &remoteVersion)
{
    // The state is reset before the signal, so a directly connected slot reads the new
    // remoteVersion and may start another check at once; with the pointer still set, checkUpdate
    // would return without doing anything.
    m_downloader.clear();
    m_remoteManifest.clear();
    m_remoteVersion = remoteVersion;
    emit updateChecked(update);
}
