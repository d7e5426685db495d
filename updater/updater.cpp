#include "updater.h"

#include "bundlebackup.h"
#include "installwriter.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <filedownloader.h>
#include <messagepresenter.h>
#include <updateconstants.h>
#include <updatemanifest.h>
#include <updatexmlhandler.h>

namespace {
// A function, not a static: the constants live in another translation unit.
QString installedManifestEntry()
{
    return QStringLiteral("/MacOS/") + UpdateConstants::UPDATE_FILENAME;
}
}

Updater::Updater(QWidget *parent)
    : QMainWindow(parent)
    , m_stallTimeout(FileDownloader::DEFAULT_STALL_TIMEOUT_MS)
{
    ui.setupUi(this);
    QFont font = ui.label->font();
    font.setPixelSize(15);
    ui.label->setFont(font);
    ui.progressBar->setRange(0, 1);
    ui.progressBar->setValue(0);
}

Updater::~Updater() = default;

void Updater::setExecutableFolder(const QString &folder)
{
    m_executableFolder = folder;
}

QString Updater::executableFolder() const
{
    return m_executableFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_executableFolder;
}

void Updater::setStartDelay(int msecs)
{
    m_startDelay = msecs;
}

void Updater::setDownloadStallTimeout(int msecs)
{
    m_stallTimeout = msecs;
}

bool Updater::isFinished() const
{
    return m_finished;
}

QString Updater::installFolder() const
{
    return QDir::cleanPath(m_contentsPath + QStringLiteral("/../.."));
}

QString Updater::installedBundle() const
{
    return installFolder() + QLatin1Char('/') + UpdateConstants::getBundleName();
}

QString Updater::backupBundle() const
{
    return m_backupFolder + QLatin1Char('/') + UpdateConstants::getBundleName();
}

QString Updater::manifestUrl() const
{
    return UpdateConstants::getBaseURL() + UpdateConstants::FOLDER_URL + QLatin1Char('/')
        + UpdateConstants::UPDATE_FILENAME;
}

void Updater::waitProcessingEvents(int msecs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < msecs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(qBound<qint64>(0, msecs - clock.elapsed(), 20));
    }
}

FileDownloader *Updater::startDownload(const QString &url, const char *slot)
{
    auto *downloader = new FileDownloader(QUrl(url));
    downloader->setStallTimeout(m_stallTimeout);
    connect(downloader, SIGNAL(downloaded(FileDownloader *)), this, slot);
    return downloader;
}

bool Updater::performUpdate()
{
    waitProcessingEvents(m_startDelay);

    const QString handOverPath = executableFolder() + UpdateConstants::UPDATER_INI_FILENAME;
    QFile handOver(handOverPath);
    if (!handOver.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MessagePresenter::information(this, tr("Updater"), QStringLiteral("Cant find INI file:%1").arg(handOverPath),
                                      QMessageBox::Ok);
        return false;
    }
    m_contentsPath = QDir::cleanPath(QTextStream(&handOver).readLine());
    handOver.close();

    m_backupFolder = QDir(executableFolder() + QStringLiteral("/..")).absolutePath() + QStringLiteral("/updtemp");
    m_backupFolder = QDir::cleanPath(m_backupFolder);
    QDir().mkpath(m_backupFolder);

    // Nothing is touched unless the way back is secured first.
    QString error;
    if (m_contentsPath.isEmpty() || !QDir::isAbsolutePath(m_contentsPath)
        || !BundleBackup::create(installedBundle(), backupBundle(), &error)) {
        qCritical().noquote() << "Update stopped: the installed bundle could not be backed up:"
                              << (error.isEmpty() ? QStringLiteral("no Contents path in the hand-over file") : error);
        closeAndStartApp(false);
        return true;
    }
    m_backupMade = true;

    FileDownloader *downloader = startDownload(manifestUrl(), SLOT(updateReceived(FileDownloader *)));
    downloader->makeRequest();
    return true;
}

void Updater::updateReceived(FileDownloader *downloader)
{
    downloader->deleteLater();
    if (m_finished)
        return;
    if (!downloader->isValid()) {
        MessagePresenter::information(this, tr("Updater"), QStringLiteral("Cant download update.xml"),
                                      QMessageBox::Ok);
        closeAndStartApp(true);
        return;
    }
    m_manifestData = downloader->downloadedData();
    FileDownloader *signature = startDownload(manifestUrl() + UpdateManifest::SIGNATURE_SUFFIX,
                                              SLOT(signatureReceived(FileDownloader *)));
    signature->makeRequest();
}

void Updater::signatureReceived(FileDownloader *downloader)
{
    downloader->deleteLater();
    if (m_finished)
        return;
    if (!downloader->isValid()) {
        qCritical() << "Update stopped: the manifest's signature could not be downloaded";
        closeAndStartApp(false);
        return;
    }
    UpdateXMLHandler repository;
    QString error;
    if (!UpdateManifest::verify(m_manifestData, downloader->downloadedData(), &repository, &error)) {
        qCritical().noquote() << "Update stopped: the repository's manifest was rejected:" << error;
        closeAndStartApp(false);
        return;
    }
    m_newFiles = repository.getFilesInfo();
    m_links = repository.getLinks();
    m_executables = repository.getExecutables();

    // A folder on the way that is a link on disk could lead the update out of
    // the bundle; such a manifest changes nothing.
    QStringList paths = m_newFiles.keys() + m_links.keys();
    for (const QString &path : qAsConst(paths)) {
        if (!UpdateManifest::staysInsideOnDisk(m_contentsPath, path)) {
            qCritical().noquote() << "Update stopped: a linked folder lies on the way to" << path;
            closeAndStartApp(false);
            return;
        }
    }

    QFile installedFile(m_contentsPath + installedManifestEntry());
    if (!installedFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MessagePresenter::warning(this, tr("Updater"),
                                  tr("Cannot read file %1:\n%2.").arg(installedFile.fileName(), installedFile.errorString()),
                                  QMessageBox::Ok);
        closeAndStartApp(false);
        return;
    }
    UpdateXMLHandler installed;
    QMap<QString, QString> installedFiles;
    if (installed.parse(&installedFile))
        installedFiles = installed.getFilesInfo();
    installedFile.close();

    if (!repository.isNewerThan(installed)) {
        closeAndStartApp(false);
        return;
    }

    // The files the new release drops go first. A link on disk stays, and so
    // does anything the installed manifest names outside the bundle.
    for (auto it = installedFiles.cbegin(); it != installedFiles.cend(); ++it) {
        if (m_newFiles.contains(it.key()) || !UpdateManifest::staysInsideOnDisk(m_contentsPath, it.key()))
            continue;
        const QString path = m_contentsPath + it.key();
        if (!QFileInfo(path).isSymLink())
            QFile::remove(path);
    }

    QStringList downloads;
    for (auto it = m_newFiles.cbegin(); it != m_newFiles.cend(); ++it) {
        const QString installedChecksum = installedFiles.value(it.key());
        qDebug().noquote() << it.key() << installedChecksum << it.value();
        if (installedChecksum != it.value())
            downloads.append(it.key());
    }

    if (downloads.isEmpty()) {
        // The same files under a newer version: the manifest and the links
        // still belong to the new release, or the update is offered forever.
        QString writeError;
        if (!installManifest(&writeError) || !makeSymLinks()) {
            qCritical().noquote() << "Update failed:" << writeError;
            m_error = true;
            MessagePresenter::warning(this, tr("Updater"),
                                      QStringLiteral("The update could not be written. The previous version has "
                                                     "been restored."),
                                      QMessageBox::Ok);
            closeAndStartApp(true);
            return;
        }
        closeAndStartApp(false);
        return;
    }

    m_total = downloads.size() + 1;
    downloads.append(QLatin1Char('/') + UpdateConstants::UPDATE_FILENAME);
    ui.progressBar->setMaximum(m_total);
    issueDownloads(downloads);
}

void Updater::issueDownloads(const QStringList &entries)
{
    int issued = 0;
    const QString manifestEntry = QLatin1Char('/') + UpdateConstants::UPDATE_FILENAME;
    for (const QString &entry : entries) {
        if (m_error || m_finished)
            return;
        if (issued - m_handled > 5) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            if (m_finished)
                return;
            const int pause = issued - m_handled - 2;
            if (pause > 0)
                QThread::sleep(unsigned(pause));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            if (m_error || m_finished)
                return;
        }
        QString url = UpdateConstants::getBaseURL() + UpdateConstants::FOLDER_URL + entry;
        if (entry != manifestEntry)
            url += QStringLiteral(".z");
        FileDownloader *downloader = startDownload(url, SLOT(fileReceived(FileDownloader *)));
        m_entries.insert(downloader, entry == manifestEntry ? installedManifestEntry() : entry);
        downloader->makeRequest();
        ++issued;
    }
}

void Updater::failFile(FileDownloader *downloader, const QString &message)
{
    m_entries.remove(downloader);
    downloader->deleteLater();
    if (m_error || m_finished)
        return;
    m_error = true;
    MessagePresenter::warning(this, tr("Updater"), message, QMessageBox::Ok);
    closeAndStartApp(true);
}

void Updater::fileReceived(FileDownloader *downloader)
{
    const QString downloadFailed = QStringLiteral(
        "One or more requested files failed to be downloaded. Please, check your internet connection.");
    if (m_finished) {
        m_entries.remove(downloader);
        downloader->deleteLater();
        return;
    }
    if (!downloader->isValid()) {
        failFile(downloader, downloadFailed);
        return;
    }

    const QString entry = m_entries.value(downloader);
    const bool isManifest = entry == installedManifestEntry();
    QByteArray content = downloader->downloadedData();
    if (isManifest) {
        // The manifest installed is the one whose signature was checked.
        if (content != m_manifestData) {
            qCritical() << "The repository's manifest changed during the update";
            failFile(downloader, downloadFailed);
            return;
        }
    } else {
        content = qUncompress(content);
        if (UpdateManifest::checksumOf(content) != m_newFiles.value(entry)) {
            qCritical().noquote() << "Downloaded file does not match its checksum:" << entry;
            failFile(downloader, downloadFailed);
            return;
        }
    }

    const QString target = m_contentsPath + entry;
    QString error;
    if (!InstallWriter::writeFile(target, content, m_executables.contains(entry), &error)) {
        qCritical().noquote() << "Update failed:" << error;
        failFile(downloader, QStringLiteral("One or more files could not be written. The previous version has been "
                                            "restored."));
        return;
    }

    m_entries.remove(downloader);
    downloader->deleteLater();
    const int handled = ++m_handled;
    ui.progressBar->setValue(handled);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (m_finished || handled != m_total || m_error)
        return;
    if (!makeSymLinks()) {
        m_error = true;
        MessagePresenter::warning(this, tr("Updater"),
                                  QStringLiteral("One or more files could not be written. The previous version has "
                                                 "been restored."),
                                  QMessageBox::Ok);
        closeAndStartApp(true);
        return;
    }
    closeAndStartApp(false);
}

bool Updater::installManifest(QString *error)
{
    return InstallWriter::writeFile(m_contentsPath + installedManifestEntry(), m_manifestData, false, error);
}

bool Updater::makeSymLinks()
{
    bool ok = true;
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        QString error;
        if (!InstallWriter::makeLink(m_contentsPath + it.key(), m_contentsPath + it.value(), &error)) {
            qCritical().noquote() << "Update failed:" << error;
            ok = false;
        }
    }
    return ok;
}

bool Updater::copyReplaceDirRecursive(QString from, QString to)
{
    const QDir source(from);
    const QFileInfoList entries = source.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString destination = to + QLatin1Char('/') + entry.fileName();
        const QFileInfo destinationInfo(destination);
        if (destinationInfo.isSymLink())
            continue;
        if (entry.isDir()) {
            if (!QDir().mkpath(destination))
                return false;
            if (!copyReplaceDirRecursive(entry.absoluteFilePath(), destination))
                return false;
            continue;
        }
        if (destinationInfo.exists() && !QFile::remove(destination))
            return false;
        if (!QFile::copy(entry.absoluteFilePath(), destination))
            return false;
    }
    return true;
}

void Updater::closeAndStartApp(bool restore)
{
    if (m_finished)
        return;
    m_finished = true;

    if (restore && m_backupMade) {
        QString error;
        if (!BundleBackup::restore(backupBundle(), installedBundle(), &error))
            qCritical().noquote() << "The installed bundle could not be fully restored:" << error;
    }

    const QString mainProgram = m_contentsPath + QStringLiteral("/MacOS/") + UpdateConstants::MAINAPP_FILENAME;
    const QString temporaryFolder = QDir::cleanPath(QDir(executableFolder() + QStringLiteral("/../../..")).absolutePath());
    if (!QProcess::startDetached(mainProgram, {QStringLiteral("-up"), temporaryFolder}))
        qCritical().noquote() << "Could not start" << mainProgram;

    close();
    emit updateFinished();
}

int runUpdater(Updater &window)
{
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.show();
    if (!window.performUpdate())
        return -1;
    // The procedure can end before the event loop runs (a manifest request
    // that fails at once); quitting a loop that has not started yet would be
    // lost, so the loop is not entered at all.
    if (window.isFinished())
        return 0;
    QObject::connect(&window, &Updater::updateFinished, qApp, [] { QCoreApplication::exit(0); });
    window.activateWindow();
    QApplication::setActiveWindow(window.centralWidget());
    return QApplication::exec();
}
