#include "updater.h"

#include "bundlebackup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <filedownloader.h>
#include <installlock.h>
#include <installrecovery.h>
#include <installwriter.h>
#include <privateplace.h>
#include <terminationsignals.h>
#include <updateconstants.h>
#include <updatemanifest.h>
#include <updatepayload.h>
#include <updatexmlhandler.h>

#include <limits>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/stat.h>

namespace {
const char *const downloadFailedText =
    "One or more requested files failed to be downloaded. Please, check your internet connection.";
const char *const writeFailedText =
    "One or more files could not be written. The previous version has been restored.";
const char *const restoreFailedText =
    "The update could not be installed, and the previous version could not be fully restored.\n\n"
    "A copy of the previous version is kept in %1. Quorvane will try again to restore it when it starts.";
const char *const refusedText = "The update was not installed because %1. Quorvane has not been changed.";
// What the signed manifest promised and what came did not match: no network
// fault, and no reason to check the connection.
const char *const manifestRefusedReason = "its description did not pass the checks";
const char *const fileRefusedReason = "one of its files did not pass the checks";
const char *const busyText = "Another update of Quorvane is being installed.";
const char *const untrustedHandOverText =
    "The update was not installed because the file that hands it over lies where other users can change it "
    "(%1). Quorvane has not been changed. Start Quorvane again yourself.";
const char *const unsafePlaceText =
    "The update was not installed because other users can change the place where Quorvane lies: %1. Quorvane "
    "has not been changed. To take updates, move Quorvane into a folder that only you can change, and start it "
    "from there.";
const char *const notStartedText =
    "Quorvane was not started again, because other users can change the place where it lies: %1. Move Quorvane "
    "into a folder that only you can change, and start it from there.";

QString refusal(const QString &reason)
{
    return QString::fromLatin1(refusedText).arg(reason);
}

// Long enough for a slow line, bounded for a server that trickles forever:
// a minute plus 16 KiB per second of the file's size.
int deadlineFor(qint64 size)
{
    if (size < 0)
        return FileDownloader::DEFAULT_DEADLINE_MS;
    const qint64 msecs = 60000 + size / 16;
    return int(qBound<qint64>(FileDownloader::DEFAULT_DEADLINE_MS, msecs, std::numeric_limits<int>::max()));
}
}

Updater::Updater(QWidget *parent)
    : QMainWindow(parent)
    , m_stallTimeout(FileDownloader::DEFAULT_STALL_TIMEOUT_MS)
    , m_backupCopyProgram(BundleBackup::defaultCopyProgram())
    , m_backupTimeLimitFloor(BundleBackup::TIME_LIMIT_FLOOR_MS)
    , m_backupSync(&BundleBackup::defaultSync)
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

int Updater::exitCode() const
{
    return m_exitCode;
}

void Updater::watchTerminationSignals()
{
    m_terminationSignals = std::make_unique<TerminationSignals>(QVector<int>{SIGTERM, SIGINT, SIGHUP});
    connect(m_terminationSignals.get(), &TerminationSignals::received, this, &Updater::handleTermination);
}

bool Updater::terminationPending() const
{
    return m_terminationSignals && m_terminationSignals->isPending();
}

void Updater::handleTermination(int signalNumber)
{
    // The process ends as one a signal stopped, whatever step it was in;
    // the first signal names it.
    if (!m_terminated)
        m_exitCode = 128 + signalNumber;
    m_terminated = true;
    if (m_finished) {
        // The end is already under way and starts nothing now; a box it
        // shows must not hold up a shutdown.
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
        return;
    }
    if (m_backingUp)
        return;
    stopForSignal();
}

void Updater::stopForSignal()
{
    qCritical().noquote() << "Update stopped by signal" << m_exitCode - 128 << "; putting back what it changed";
    m_error = true;
    finish(true, MessagePresenter::Kind::Information, QString(), false);
}

void Updater::setRestoreSpaceCheck(InstallJournal::SpaceCheck check)
{
    m_journal.setSpaceCheck(std::move(check));
}

void Updater::setBackupCopyProgram(const QString &program)
{
    m_backupCopyProgram = program;
}

void Updater::setBackupTimeLimitFloor(qint64 msecs)
{
    m_backupTimeLimitFloor = msecs;
}

void Updater::setBackupSync(std::function<bool(const QString &)> sync)
{
    m_backupSync = std::move(sync);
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

QUrl Updater::fileUrl(const QString &entry) const
{
    // The entry goes in decoded, so a name with "#", "?" or "%" is sent
    // encoded and names its own file, not a fragment or a query.
    QUrl url(UpdateConstants::getBaseURL() + UpdateConstants::FOLDER_URL);
    url.setPath(url.path(QUrl::FullyDecoded) + entry + QStringLiteral(".z"), QUrl::DecodedMode);
    return url;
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

FileDownloader *Updater::startDownload(const QUrl &url, const char *slot, qint64 maximumSize, int deadline)
{
    auto *downloader = new FileDownloader(url);
    downloader->setStallTimeout(m_stallTimeout);
    downloader->setMaximumSize(maximumSize);
    downloader->setDeadline(deadline);
    connect(downloader, SIGNAL(downloaded(FileDownloader *)), this, slot);
    return downloader;
}

bool Updater::performUpdate()
{
    waitProcessingEvents(m_startDelay);
    // Stopped by a signal before anything began.
    if (m_finished)
        return true;

    const QString handOverPath = executableFolder() + UpdateConstants::UPDATER_INI_FILENAME;
    // Read only when the user's own program wrote it where no one else can
    // change it: what it names is updated, and started at the end.
    QFile handOver;
    QString firstLine;
    QString why;
    const bool present = QFileInfo::exists(handOverPath) || QFileInfo(handOverPath).isSymLink();
    if (PrivatePlace::openUsersOwnFile(handOverPath, &handOver, &why)) {
        firstLine = QTextStream(&handOver).readLine();
        handOver.close();
    } else if (present) {
        qCritical().noquote() << "Update refused: the hand-over file" << handOverPath << "is not trusted:" << why;
        MessagePresenter::warning(this, tr("Updater"), QString::fromLatin1(untrustedHandOverText).arg(why),
                                  QMessageBox::Ok);
        return false;
    }
    // A hand-over that names no absolute Contents folder names nothing to
    // update and no program to start.
    if (firstLine.isEmpty() || !QDir::isAbsolutePath(firstLine)) {
        if (present)
            qCritical().noquote() << "The hand-over file" << handOverPath << "names no installed bundle";
        MessagePresenter::information(this, tr("Updater"), QStringLiteral("Cant find INI file:%1").arg(handOverPath),
                                      QMessageBox::Ok);
        return false;
    }
    m_contentsPath = QDir::cleanPath(firstLine);
    m_backupFolder = InstallRecovery::workFolder(installedBundle());

    // The backup is taken of the bundle by its name and the files are written
    // below the hand-over's Contents folder: both must be the same bundle.
    if (m_contentsPath != installedBundle() + QStringLiteral("/Contents")) {
        refuse(QStringLiteral("the hand-over names another application folder than ")
                   + UpdateConstants::getBundleName(),
               QStringLiteral("hand-over Contents ") + m_contentsPath + QStringLiteral(" is not the Contents of ")
                   + installedBundle());
        return true;
    }

    // The lock, the journal and the backup lie beside the bundle, and the
    // files go into it: nothing of it may be another user's to change.
    QString error;
    if (!InstallRecovery::isSafePlace(installedBundle(), &error)) {
        refuseUnsafePlace(error);
        return true;
    }
    m_lock = std::make_unique<InstallLock>(installedBundle());
    // A few seconds, for a program that looks at the lock just now.
    if (!m_lock->tryLock(5000, &error)) {
        // Only a living installer makes this one step aside and leave the
        // start of the program to it; a lock that cannot be made at all
        // stops the update for that reason, and the program goes on as it is.
        if (m_lock->failure() != InstallLock::Failure::Held) {
            refuse(error, QStringLiteral("the install lock cannot be taken: ") + error);
            return true;
        }
        qCritical().noquote() << "Update stopped:" << error;
        finish(false, MessagePresenter::Kind::Information, QString::fromLatin1(busyText), false);
        return true;
    }

    // An earlier install cut short and not put back yet comes first: a
    // backup taken now would be of a half-installed bundle.
    const InstallRecovery::Outcome earlier = InstallRecovery::recover(installedBundle(), &error);
    if (earlier == InstallRecovery::Outcome::Foreign) {
        refuseUnsafePlace(error);
        return true;
    }
    if (earlier == InstallRecovery::Outcome::Kept || earlier == InstallRecovery::Outcome::RestoreFailed) {
        refuse(QStringLiteral("an earlier update could not be undone"), error);
        return true;
    }
    if (!prepareWorkFolder(&error)) {
        refuse(error, error);
        return true;
    }
    // Nothing is touched unless the way back is secured first. The window
    // is drawn meanwhile, and a termination signal stops the copy: its
    // handler may run right here, or its byte still wait in the pipe.
    BundleBackup::Options backup;
    backup.copyProgram = m_backupCopyProgram;
    backup.timeLimitFloorMs = m_backupTimeLimitFloor;
    backup.sync = m_backupSync;
    backup.stopRequested = [this] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return m_terminated || terminationPending();
    };
    m_backingUp = true;
    const bool backedUp = BundleBackup::create(installedBundle(), backupBundle(), &error, backup);
    m_backingUp = false;
    if (m_terminated) {
        stopForSignal();
        return true;
    }
    // Its handler runs as soon as the event loop does.
    if (terminationPending())
        return true;
    if (!backedUp) {
        refuse(QStringLiteral("the installed application could not be backed up"), error);
        return true;
    }
    // The record begins only now that the backup is on the disk: a record
    // names a backup that a restore can rely on.
    if (!m_journal.create(InstallRecovery::journalPath(installedBundle()), m_contentsPath,
                          backupBundle() + QStringLiteral("/Contents"), &error)) {
        refuse(QStringLiteral("it could not keep a record of its changes"), error);
        return true;
    }

    FileDownloader *downloader = startDownload(QUrl(manifestUrl()), SLOT(updateReceived(FileDownloader *)),
                                               UpdateManifest::MANIFEST_LIMIT, FileDownloader::DEFAULT_DEADLINE_MS);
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
    FileDownloader *signature =
        startDownload(QUrl(manifestUrl() + UpdateManifest::SIGNATURE_SUFFIX), SLOT(signatureReceived(FileDownloader *)),
                      UpdateManifest::SIGNATURE_LIMIT, FileDownloader::DEFAULT_DEADLINE_MS);
    signature->makeRequest();
}

void Updater::signatureReceived(FileDownloader *downloader)
{
    downloader->deleteLater();
    if (m_finished)
        return;
    if (!downloader->isValid()) {
        refuse(QStringLiteral("its signature could not be downloaded"),
               QStringLiteral("the manifest's signature could not be downloaded"));
        return;
    }
    UpdateXMLHandler repository;
    QString error;
    if (!UpdateManifest::verify(m_manifestData, downloader->downloadedData(), &repository, &error)) {
        refuse(QString::fromLatin1(manifestRefusedReason),
               QStringLiteral("the repository's manifest was rejected: ") + error);
        return;
    }
    m_newFiles = repository.getFilesInfo();
    m_links = repository.getLinks();
    m_executables = repository.getExecutables();
    m_sizes = repository.getSizes();

    // A folder on the way that is a link on disk could lead the update out of
    // the bundle; such a manifest changes nothing.
    const QStringList paths = m_newFiles.keys() + m_links.keys();
    for (const QString &path : paths) {
        if (!UpdateManifest::staysInsideOnDisk(m_contentsPath, path)) {
            refuse(QStringLiteral("a folder of the installed application is a link to another place"),
                   QStringLiteral("a linked folder lies on the way to ") + path);
            return;
        }
    }

    QFile installedFile(m_contentsPath + UpdateManifest::installedManifestEntry());
    if (!installedFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        finish(false, MessagePresenter::Kind::Warning,
               tr("Cannot read file %1:\n%2.").arg(installedFile.fileName(), installedFile.errorString()));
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
        const QFileInfo info(path);
        if (info.isSymLink() || !info.exists())
            continue;
        if (!m_journal.recordTouch(it.key())) {
            qCritical().noquote() << "Update failed: the install journal cannot be written";
            m_error = true;
            finish(true, MessagePresenter::Kind::Warning, QString::fromLatin1(writeFailedText));
            return;
        }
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
        if (!finishInstall(&error)) {
            qCritical().noquote() << "Update failed:" << error;
            m_error = true;
            finish(true, MessagePresenter::Kind::Warning, QString::fromLatin1(writeFailedText));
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

bool Updater::prepareWorkFolder(QString *error)
{
    // Leftovers of an install that changed nothing go; the folder is the
    // Updater's own, which no one else may write into.
    InstallRecovery::removeWorkFolder(installedBundle());
    for (const QString &folder : {m_backupFolder, InstallRecovery::downloadFolder(installedBundle())}) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0) {
            if (error)
                *error = QStringLiteral("the folder %1 could not be made (%2)")
                             .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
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
            // Whole seconds with the window blocked while the transfers go on;
            // a termination signal is not kept waiting for them.
            QDeadlineTimer pause(qint64(issued - m_handled - 2) * 1000);
            while (!pause.hasExpired() && !terminationPending())
                QThread::msleep(qBound<qint64>(1, pause.remainingTime(), 50));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            if (m_error || m_finished)
                return;
        }
        FileDownloader *downloader = nullptr;
        if (entry == manifestEntry) {
            downloader = startDownload(QUrl(manifestUrl()), SLOT(fileReceived(FileDownloader *)),
                                       UpdateManifest::MANIFEST_LIMIT, FileDownloader::DEFAULT_DEADLINE_MS);
            m_entries.insert(downloader, UpdateManifest::installedManifestEntry());
        } else {
            const qint64 size = m_sizes.value(entry, -1);
            const qint64 limit = UpdatePayload::payloadLimit(size < 0 ? UpdateManifest::UNSIZED_FILE_LIMIT : size);
            downloader = startDownload(fileUrl(entry), SLOT(fileReceived(FileDownloader *)), limit, deadlineFor(size));
            downloader->setOutputFile(InstallRecovery::downloadFolder(installedBundle()) + QLatin1Char('/')
                                      + QString::number(issued) + QStringLiteral(".z"));
            m_entries.insert(downloader, entry);
        }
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
    finish(true, MessagePresenter::Kind::Warning, message);
}

void Updater::fileReceived(FileDownloader *downloader)
{
    const QString downloadFailed = QString::fromLatin1(downloadFailedText);
    const QString fileRefused = refusal(QString::fromLatin1(fileRefusedReason));
    if (m_finished) {
        m_entries.remove(downloader);
        downloader->deleteLater();
        return;
    }
    if (!downloader->isValid()) {
        // A file that could not be written here is no network failure.
        failFile(downloader, downloader->isWriteFailure() ? QString::fromLatin1(writeFailedText) : downloadFailed);
        return;
    }

    const QString entry = m_entries.value(downloader);
    if (entry == UpdateManifest::installedManifestEntry()) {
        // Checked now, written last: the manifest installed is the one whose
        // signature was checked, and only once every file is in place.
        if (downloader->downloadedData() != m_manifestData) {
            qCritical() << "The repository's manifest changed during the update";
            failFile(downloader, refusal(QString::fromLatin1(manifestRefusedReason)));
            return;
        }
    } else {
        // From file to file beside the backup, checked on the way, so that
        // no file of any size is ever held in memory.
        const QString payload = downloader->outputFile();
        const QString content = payload.left(payload.size() - 2);
        QString error;
        QString checksum;
        const UpdatePayload::Result inflated = UpdatePayload::inflateFile(
            payload, content, m_sizes.value(entry, -1), UpdateManifest::UNSIZED_FILE_LIMIT, &checksum, &error);
        QFile::remove(payload);
        if (inflated == UpdatePayload::Result::WriteFailed) {
            qCritical().noquote() << "Update failed:" << entry << error;
            failFile(downloader, QString::fromLatin1(writeFailedText));
            return;
        }
        if (inflated != UpdatePayload::Result::Inflated) {
            qCritical().noquote() << "Downloaded file refused:" << entry << error;
            failFile(downloader, fileRefused);
            return;
        }
        if (checksum != m_newFiles.value(entry)) {
            QFile::remove(content);
            qCritical().noquote() << "Downloaded file does not match its checksum:" << entry;
            failFile(downloader, fileRefused);
            return;
        }
        if (!installEntry(entry, content, m_executables.contains(entry), &error)) {
            QFile::remove(content);
            qCritical().noquote() << "Update failed:" << error;
            failFile(downloader, QString::fromLatin1(writeFailedText));
            return;
        }
    }

    m_entries.remove(downloader);
    downloader->deleteLater();
    const int handled = ++m_handled;
    ui.progressBar->setValue(handled);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    if (m_finished || handled != m_total || m_error)
        return;
    QString error;
    if (!finishInstall(&error)) {
        qCritical().noquote() << "Update failed:" << error;
        m_error = true;
        finish(true, MessagePresenter::Kind::Warning, QString::fromLatin1(writeFailedText));
        return;
    }
    closeAndStartApp(false);
}

bool Updater::writeEntry(const QString &entry, const QByteArray &content, bool executable, QString *error)
{
    if (!m_journal.recordTouch(entry)) {
        if (error)
            *error = QStringLiteral("the install journal cannot be written");
        return false;
    }
    return InstallWriter::writeFile(m_contentsPath + entry, content, executable, error);
}

bool Updater::installEntry(const QString &entry, const QString &preparedPath, bool executable, QString *error)
{
    if (!m_journal.recordTouch(entry)) {
        if (error)
            *error = QStringLiteral("the install journal cannot be written");
        return false;
    }
    return InstallWriter::installFile(m_contentsPath + entry, preparedPath, executable, error);
}

bool Updater::installManifest(QString *error)
{
    return writeEntry(UpdateManifest::installedManifestEntry(), m_manifestData, false, error);
}

bool Updater::finishInstall(QString *error)
{
    if (!makeSymLinks()) {
        if (error)
            *error = QStringLiteral("the links could not be made");
        return false;
    }
    // Last: until the manifest is in place, the bundle reads as the old
    // release, and an install cut short is offered again.
    if (!installManifest(error))
        return false;
    if (!m_journal.markInstalled()) {
        if (error)
            *error = QStringLiteral("the install journal cannot be written");
        return false;
    }
    return true;
}

bool Updater::makeSymLinks()
{
    bool ok = true;
    for (auto it = m_links.cbegin(); it != m_links.cend(); ++it) {
        QString error;
        if (!m_journal.recordTouch(it.key())) {
            qCritical().noquote() << "Update failed: the install journal cannot be written";
            return false;
        }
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

void Updater::refuseUnsafePlace(const QString &why)
{
    qCritical().noquote() << "Update refused:" << why;
    finish(false, MessagePresenter::Kind::Warning, QString::fromLatin1(unsafePlaceText).arg(why));
}

void Updater::refuse(const QString &reason, const QString &detail)
{
    qCritical().noquote() << "Update refused:" << detail;
    finish(false, MessagePresenter::Kind::Warning, refusal(reason));
}

void Updater::closeAndStartApp(bool restore)
{
    finish(restore, MessagePresenter::Kind::Information, QString());
}

void Updater::finish(bool restore, MessagePresenter::Kind kind, const QString &message, bool startMain)
{
    if (m_finished)
        return;
    m_finished = true;

    // The user hears what the bundle holds now, so the way back comes first.
    QString text = message;
    if (restore && m_journal.isOpen() && !m_journal.touchedEntries().isEmpty()) {
        QString error;
        if (!m_journal.restore(&error)) {
            qCritical().noquote() << "The installed bundle could not be fully restored:" << error;
            kind = MessagePresenter::Kind::Critical;
            text = QString::fromLatin1(restoreFailedText).arg(QDir::toNativeSeparators(backupBundle()));
        }
    }
    // What was downloaded is either in place or of no use now; the folder
    // is this Updater's only while it holds the lock.
    if (m_lock && m_lock->isLocked())
        QDir(InstallRecovery::downloadFolder(installedBundle())).removeRecursively();

    // Only the program of the bundle this Updater was handed over (by a file
    // it trusted), and only from a place no one else can change: between the
    // check and the start nothing on its path can be swapped by another user.
    QString mainProgram;
    if (startMain && !m_terminated) {
        const QString named = m_contentsPath + QStringLiteral("/MacOS/") + UpdateConstants::MAINAPP_FILENAME;
        QString why;
        if (!PrivatePlace::isPrivatePlace(named, &why, &mainProgram)) {
            qCritical().noquote() << "Not starting" << named << ":" << why;
            mainProgram.clear();
            text = (text.isEmpty() ? QString() : text + QStringLiteral("\n\n"))
                + QString::fromLatin1(notStartedText).arg(why);
            if (kind == MessagePresenter::Kind::Information)
                kind = MessagePresenter::Kind::Warning;
        }
    }
    // No box holds up a shutdown; a restore that failed is logged and tried
    // again by the program's next start.
    if (!text.isEmpty() && !m_terminated)
        MessagePresenter::instance()->show(kind, this, tr("Updater"), text, QMessageBox::Ok, QMessageBox::NoButton);
    if (m_lock)
        m_lock->unlock();

    if (!mainProgram.isEmpty()) {
        const QString temporaryFolder =
            QDir::cleanPath(QDir(executableFolder() + QStringLiteral("/../../..")).absolutePath());
        if (!QProcess::startDetached(mainProgram, {QStringLiteral("-up"), temporaryFolder}))
            qCritical().noquote() << "Could not start" << mainProgram;
    }

    close();
    emit updateFinished();
}

int runUpdater(Updater &window)
{
    // The procedure ends the program with its own status; the window that
    // closes at the finish must not end the event loop with 0 first.
    QApplication::setQuitOnLastWindowClosed(false);
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.show();
    window.watchTerminationSignals();
    if (!window.performUpdate())
        return -1;
    // The procedure can end before the event loop runs (a manifest request
    // that fails at once); quitting a loop that has not started yet would be
    // lost, so the loop is not entered at all.
    if (window.isFinished())
        return window.exitCode();
    QObject::connect(&window, &Updater::updateFinished, qApp,
                     [&window] { QCoreApplication::exit(window.exitCode()); });
    window.activateWindow();
    QApplication::setActiveWindow(window.centralWidget());
    const int status = QApplication::exec();
    return window.isFinished() ? window.exitCode() : status;
}
