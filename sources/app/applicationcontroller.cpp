#include "applicationcontroller.h"

#include "programentry.h"

#include <applicationwindow.h>
#include <fileutils.h>
#include <filtercompiler.h>
#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <livedataeditorwidget.h>
#include <logger.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <objectfactory.h>
#include <peruserfile.h>
#include <privateplace.h>
#include <profile.h>
#include <qmllivereloader.h>
#include <rememberedsignin.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <signinwidget.h>
#include <soundmanager.h>
#include <stylemanager.h>
#include <systemutilities.h>
#include <timezone.h>
#include <installjournal.h>
#include <installlock.h>
#include <installrecovery.h>
#include <uiconstants.h>
#include <updateconstants.h>
#include <updatexmlhandler.h>
#include <utilities.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <utility>

namespace {
const QString TERMS_OF_SERVICE_URL = QStringLiteral("https://www.quorvane.com/terms-service-use-agreement/");
const QString RESTART_TEXT = QStringLiteral("In order to apply this change, the application must restart.");
const QString STAGING_FAILED_TEXT =
    QStringLiteral("There is an update for the application but it can't be installed now: a copy of the "
                   "application could not be made in %1. Check that the disk has free space.");
const QString STAGING_NOT_PRIVATE_TEXT =
    QStringLiteral("There is an update for the application but it can't be installed: the folder %1, where it "
                   "would be prepared, is not yours alone (%2). Make sure that only you can change it and the "
                   "folders above it, or set XDG_CACHE_HOME to a folder of your own.");
const QString UNSAFE_PLACE_TEXT =
    QStringLiteral("There is an update for the application but it can't be installed safely where the "
                   "application lies: %1. Move the application into a folder that only you can change, and start "
                   "it from there.");
const QString HAND_OVER_FAILED_TEXT =
    QStringLiteral("There is an update for the application but it can't be installed now: the updater could not "
                   "be started.");
const QString UPDATE_CHECK_FAILED_TEXT =
    QStringLiteral("Quorvane could not check for updates: the update server did not answer, or its answer could "
                   "not be trusted. Please try again later.");
const QString UPDATE_IN_PROGRESS_TEXT =
    QStringLiteral("An update of Quorvane is being installed. Quorvane starts again when it is done.");
const QString PASSWORD_NOT_KEPT_TITLE = QStringLiteral("Remember me");
const QString PASSWORD_NOT_KEPT_TEXT =
    QStringLiteral("The desktop's password store did not keep your password: only your e-mail address is "
                   "remembered, and the next sign-in asks for the password.");
// The release this program last handed over to the Updater for.
const QString UPDATE_HAND_OVER_KEY = QStringLiteral("updateHandOverVersion");

// Real boxes only when the real presenter is in place; a test's presenter
// answers instead and nothing blocks.
bool showsRealBoxes()
{
    return dynamic_cast<WidgetMessagePresenter *>(MessagePresenter::instance()) != nullptr;
}

QUrl resourceUrl(const QString &relativePath)
{
    return QUrl::fromLocalFile(QDir::current().absoluteFilePath(relativePath));
}
}

ApplicationController::ApplicationController(const QStringList &arguments, const QString &installationDirectory)
    : m_arguments(arguments)
    , m_installationDirectory(installationDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                              : installationDirectory)
    , m_isWritable([](const QString &folder) { return QFileInfo(folder).isWritable(); })
{
    TimeZone::init();
    m_startedAfterUpdate = m_arguments.contains(QStringLiteral("-up"));
    removeFinishedUpdateFolder();
    removeStaleStagedFolders();

    m_updateManager.setInstalledManifestPath(m_installationDirectory + QLatin1Char('/') + UpdateConstants::UPDATE_FILENAME);
    connect(&m_updateManager, SIGNAL(updateChecked(bool)), this, SLOT(onUpdateChecked(bool)));
    m_updateManager.checkUpdate();
    connect(&m_updateTimer, SIGNAL(timeout()), &m_updateManager, SLOT(checkUpdate()));
    m_updateTimer.setInterval(UPDATE_CHECK_INTERVAL_MS);
    m_updateTimer.start();

    m_firstAnswerTimer.setSingleShot(true);
    m_firstAnswerTimer.setInterval(FIRST_UPDATE_ANSWER_TIMEOUT_MS);
    connect(&m_firstAnswerTimer, &QTimer::timeout, this, [this] {
        if (m_firstUpdateAnswerPending) {
            qWarning() << "No answer from the update repository; starting without an update";
            onUpdateChecked(false);
        }
    });
    m_firstAnswerTimer.start();

    m_sharedEngine = new QQmlEngine(this);
    StyleManager::init();
    ServerConfiguration::instance()->getServerList();
}

ApplicationController::~ApplicationController()
{
    delete m_appWindow.data();
    delete m_loadingScreen.data();
    destroySignInView();
    delete m_signInContext;
    delete m_signInEngine;
    if (FilterCondition::compiler() == m_filterCompiler.get())
        FilterCondition::setCompiler(nullptr);
    // Last: what the window's parts say as they go (the chat messages the
    // server never confirmed, a save that failed) belongs in the log.
    Logger::stop();
}

void ApplicationController::setInstallationDirectory(const QString &macosDirectory)
{
    m_installationDirectory = macosDirectory;
    m_updateManager.setInstalledManifestPath(macosDirectory + QLatin1Char('/') + UpdateConstants::UPDATE_FILENAME);
}

void ApplicationController::setFirstUpdateAnswerTimeout(int milliseconds)
{
    if (m_firstAnswerTimer.isActive())
        m_firstAnswerTimer.start(milliseconds);
}

QString ApplicationController::stagingFolder()
{
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(cache + QStringLiteral("/Quorvane_") + UpdateConstants::getBranchName()
                           + QStringLiteral("/updates"));
}

bool ApplicationController::isStagedUpdateFolder(const QString &path, QString *why)
{
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir() || folder.isSymLink()) {
        if (why)
            *why = QStringLiteral("no folder");
        return false;
    }
    // Where hand-overs stage their copies; the shared temporary folder, where
    // releases before this one staged them, only for what the user made.
    const QString canonical = folder.canonicalFilePath();
    const QString parent = QFileInfo(canonical).absolutePath();
    bool stagedThere = false;
    for (const QString &root : {stagingFolder(), QDir::tempPath()}) {
        const QString place = QFileInfo(root).canonicalFilePath();
        stagedThere = stagedThere || (!place.isEmpty() && parent == place && canonical != place);
    }
    if (!stagedThere) {
        if (why)
            *why = QStringLiteral("not in a folder where updates are staged");
        return false;
    }
    if (!PrivatePlace::isPrivatePlace(parent, why) || !PrivatePlace::isUsersOwn(canonical, why))
        return false;
    if (!QFileInfo(canonical + QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents/MacOS")
                   + UpdateConstants::UPDATER_INI_FILENAME)
             .isFile()) {
        if (why)
            *why = QStringLiteral("it holds no hand-over file");
        return false;
    }
    // Everything in it (the copy, the hand-over file, a journal and backup an
    // earlier Updater kept there) must be the user's own too: what the
    // program reads from it, restores from it and deletes, the user made.
    return PrivatePlace::isUsersOwnTree(canonical, why);
}

void ApplicationController::removeFinishedUpdateFolder()
{
    const int up = m_arguments.indexOf(QStringLiteral("-up"));
    if (up < 0 || up + 1 >= m_arguments.size())
        return;
    const QString folder = m_arguments.at(up + 1);

    // The updater that started us may still be ending inside that folder.
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, qBound<qint64>(1, deadline.remainingTime(), 100));

    // Dealt with here, whatever comes of it: the sweep of old copies does not
    // look at it again.
    m_finishedUpdateFolder = QFileInfo(folder).canonicalFilePath();
    QString why;
    if (!isStagedUpdateFolder(folder, &why)) {
        qWarning().noquote() << "Refusing to delete" << folder << "after an update: not a staged copy of this "
                                "program of the user's own:" << why;
        return;
    }
    if (!finishInterruptedRestore(folder))
        return;
    QDir(folder).removeRecursively();
}

bool ApplicationController::finishInterruptedRestore(const QString &stagedFolder)
{
    const QString staged = QFileInfo(stagedFolder).canonicalFilePath();
    const QString stagedContents = staged + QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents");
    const QString journalPath = stagedContents + QStringLiteral("/updtemp/") + InstallJournal::FILE_NAME;
    const QFileInfo journalFile(journalPath);
    if (!journalFile.exists() && !journalFile.isSymLink())
        return true;
    // The folder passed isStagedUpdateFolder: the copy, the journal and the
    // backup are the user's own, and no one else can change them now.
    QString error;
    InstallJournal journal;
    if (!journal.load(journalPath, &error)) {
        qCritical().noquote() << "Keeping" << stagedFolder << "after an update:" << error;
        return false;
    }
    if (!journal.needsRestore())
        return true;

    // Only the record of a hand-over of the bundle this program runs from,
    // which this folder holds, with its backup inside this folder, is acted
    // on.
    QFile handOver(stagedContents + QStringLiteral("/MacOS") + UpdateConstants::UPDATER_INI_FILENAME);
    QString handedOver;
    if (handOver.open(QIODevice::ReadOnly | QIODevice::Text))
        handedOver = QDir::cleanPath(QTextStream(&handOver).readLine());
    const QString installedContents = QDir::cleanPath(QDir(m_installationDirectory).absoluteFilePath(QStringLiteral("..")));
    const QString canonicalInstalled = QFileInfo(installedContents).canonicalFilePath();
    const bool ofThisBundle = journal.contentsPath() == installedContents
        || (!canonicalInstalled.isEmpty() && QFileInfo(journal.contentsPath()).canonicalFilePath() == canonicalInstalled);
    const QString backup = QFileInfo(journal.backupContentsPath()).canonicalFilePath();
    if (handedOver.isEmpty() || journal.contentsPath() != handedOver || !ofThisBundle
        || !backup.startsWith(staged + QLatin1Char('/'))) {
        qCritical().noquote() << "Keeping" << stagedFolder << "after an update: its install journal names"
                              << journal.contentsPath() << "and" << journal.backupContentsPath()
                              << "; this program runs from" << installedContents;
        return false;
    }

    qWarning().noquote() << "The last update did not complete; restoring" << journal.contentsPath() << "from"
                         << journal.backupContentsPath();
    if (!journal.restore(&error)) {
        qCritical().noquote() << "The previous version could not be fully restored:" << error;
        ProgramEntry::reportFailedRestore(QFileInfo(backup).absolutePath());
        return false;
    }
    return true;
}

void ApplicationController::removeStaleStagedFolders()
{
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    // Folders of other users that look like staged copies are named once
    // each, up to a few, and counted after.
    constexpr int namedForeign = 5;
    int foreign = 0;
    QStringList roots{stagingFolder()};
    if (QFileInfo(QDir::tempPath()).canonicalFilePath() != QFileInfo(stagingFolder()).canonicalFilePath())
        roots << QDir::tempPath();
    for (const QString &root : qAsConst(roots)) {
        if (!QFileInfo(root).isDir() || !PrivatePlace::isPrivatePlace(root))
            continue;
        const QFileInfoList entries =
            QDir(root).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo &entry : entries) {
            const QString folder = entry.absoluteFilePath();
            if (!m_finishedUpdateFolder.isEmpty() && entry.canonicalFilePath() == m_finishedUpdateFolder)
                continue;
            const QString macos =
                folder + QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents/MacOS");
            const QFileInfo handOver(macos + UpdateConstants::UPDATER_INI_FILENAME);
            QString why;
            if (!isStagedUpdateFolder(folder, &why)) {
                // Looked at from outside only: nothing of it is read.
                if (handOver.exists() && ++foreign <= namedForeign)
                    qWarning().noquote() << "Leaving" << folder << "alone:" << why;
                continue;
            }
            if (entry.lastModified().toUTC() > dayAgo || handOver.lastModified().toUTC() > dayAgo)
                continue;
            // An Updater still at work from it holds the lock of the bundle it names.
            QFile file(handOver.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                const QString contents = QDir::cleanPath(QTextStream(&file).readLine());
                if (!contents.isEmpty() && InstallLock::isHeld(QDir::cleanPath(contents + QStringLiteral("/.."))))
                    continue;
            }
            if (!finishInterruptedRestore(folder))
                continue;
            qWarning().noquote() << "Removing" << folder << "(left behind by an update more than a day ago)";
            QDir(folder).removeRecursively();
        }
    }
    if (foreign > namedForeign)
        qWarning().noquote() << "Left" << foreign - namedForeign << "more folders of other users alone";
}

QString ApplicationController::installedBundlePath() const
{
    return ProgramEntry::bundleOf(m_installationDirectory);
}

bool ApplicationController::updateIsBeingInstalled() const
{
    return InstallLock::isHeld(installedBundlePath());
}

bool ApplicationController::isRefusedUpdate()
{
    // Housekeeping first: a check that read the repository tells whether the
    // release last handed over is still the one on offer.
    const QString offered = m_updateManager.remoteVersion();
    if (offered.isEmpty())
        return false;
    Settings settings(Utilities::getMainSettingsFilePath());
    const QString handedOver = settings.value(UPDATE_HAND_OVER_KEY).toString();
    if (handedOver.isEmpty())
        return false;
    if (!m_lastUpdateAnswer || UpdateXMLHandler::isNewerVersionText(offered, handedOver)) {
        // Installed since, or a newer release replaces the one refused.
        settings.remove(UPDATE_HAND_OVER_KEY);
        return false;
    }
    return true;
}

void ApplicationController::onUpdateChecked(bool update)
{
    m_lastUpdateAnswer = update;
    // Claimed at once: the waits below run nested event loops in which more
    // answers can arrive, and only this one may start the start-up.
    const bool firstAnswer = m_firstUpdateAnswerPending;
    m_firstUpdateAnswerPending = false;
    m_firstAnswerTimer.stop();

    // Another program's hand-over is being installed into this bundle: this
    // program goes, and the Updater starts it again when it is done.
    if (firstAnswer && update && updateIsBeingInstalled()) {
        MessagePresenter::information(nullptr, QStringLiteral("Update"), UPDATE_IN_PROGRESS_TEXT);
        QCoreApplication::quit();
        return;
    }
    // A release handed over before and offered again did not install: the
    // user is asked rather than sent through a failing install at every start.
    const bool refused = isRefusedUpdate();
    if (firstAnswer && !m_startedAfterUpdate && !refused && runUpdate(update))
        return;

    if (m_manualCheckBox) {
        m_manualCheckBox.reset();
        if (update) {
            m_askBeforeInstalling = true;
        } else if (m_updateManager.remoteVersion().isEmpty()) {
            // No answer that could be trusted came back: the installed
            // release may well be behind, so it is not called the latest.
            MessagePresenter::warning(nullptr, QStringLiteral("Update"), UPDATE_CHECK_FAILED_TEXT);
        } else if (showsRealBoxes()) {
            QMessageBox box(QMessageBox::Information, QStringLiteral("Update"),
                            QStringLiteral("You have the latest version of Quorvane"), QMessageBox::Ok);
            QTimer::singleShot(3000, &box, &QMessageBox::accept);
            box.exec();
        } else {
            MessagePresenter::information(nullptr, QStringLiteral("Update"),
                                          QStringLiteral("You have the latest version of Quorvane"));
        }
        m_updateTimer.start(UPDATE_CHECK_INTERVAL_MS);
    }

    if (update && m_askBeforeInstalling) {
        if (askToInstallUpdate()) {
            if (runUpdate(true))
                return;
        } else {
            m_askBeforeInstalling = false;
        }
    }

    if (m_appWindow)
        m_appWindow->setUpdateAvailable(update && !m_askBeforeInstalling);

    if (firstAnswer) {
        ServerConfiguration::instance()->waitForServerList();
        doStartup();
    }
}

bool ApplicationController::askToInstallUpdate()
{
    const QString text = QStringLiteral("An update is available for Quorvane");
    if (!showsRealBoxes())
        return MessagePresenter::question(nullptr, QStringLiteral("Update"), text) == QMessageBox::Yes;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Update"), text);
    QPushButton *install = box.addButton(QStringLiteral("Restart and Update"), QMessageBox::YesRole);
    QPushButton *later = box.addButton(QStringLiteral("Update Later"), QMessageBox::NoRole);
    box.setEscapeButton(later);
    box.exec();
    return box.clickedButton() == install;
}

bool ApplicationController::runUpdate(bool update)
{
    // The Updater writes into the executable's folder, and beside the bundle
    // it keeps its lock, journal and backup: both must take new files.
    const QString bundleFolder = QDir::cleanPath(m_installationDirectory + QStringLiteral("/../../.."));
    const bool writable = m_isWritable(m_installationDirectory) && m_isWritable(bundleFolder);
    if (update && !writable) {
        MessagePresenter::warning(nullptr, QStringLiteral("Quorvane"),
                                  QStringLiteral("There is an update for the application but it can't be installed "
                                                 "because you run the application from read-only location."));
    }
    if (!update || !writable)
        return false;

    // The Updater backs up the bundle by its name and writes below the
    // Contents folder handed over: a bundle under another name would be
    // backed up in the wrong place, or not at all.
    const QString bundleName = UpdateConstants::getBundleName();
    const QString contents = QDir::cleanPath(m_installationDirectory + QStringLiteral("/.."));
    const QString installedBundle = QDir::cleanPath(m_installationDirectory + QStringLiteral("/../../../") + bundleName);
    if (installedBundle + QStringLiteral("/Contents") != contents) {
        qWarning().noquote() << "The update cannot be installed: the program runs from" << contents
                             << "and not from a bundle named" << bundleName;
        return false;
    }
    // The Updater would refuse, and would not start this program again: it
    // is not handed over. Said once; it asks no more, as nothing changes
    // that while the program runs.
    QString why;
    if (!InstallRecovery::isSafePlace(installedBundle, &why)) {
        qCritical().noquote() << "The update cannot be installed:" << why;
        MessagePresenter::warning(nullptr, QStringLiteral("Quorvane"), UNSAFE_PLACE_TEXT.arg(why));
        m_askBeforeInstalling = false;
        return false;
    }
    if (updateIsBeingInstalled()) {
        MessagePresenter::information(nullptr, QStringLiteral("Update"), UPDATE_IN_PROGRESS_TEXT);
        return false;
    }

    // A hand-over that does not happen leaves no copy of the bundle behind,
    // and the user, who may have asked for the update, hears why.
    // The copy the Updater runs from is staged in a folder of the user's own,
    // which no one else can enter, in a place no one else can change:
    // nothing in it can be swapped for another user's files before it runs,
    // or before a later start acts on it.
    QString stagingRoot = stagingFolder();
    const QString noRoom = STAGING_FAILED_TEXT.arg(QDir::toNativeSeparators(stagingRoot));
    switch (PrivatePlace::prepareFolder(stagingFolder(), &why, &stagingRoot)) {
    case PrivatePlace::FolderResult::Private:
        break;
    case PrivatePlace::FolderResult::OthersCanChange:
        qCritical().noquote() << "The update cannot be installed:" << why;
        MessagePresenter::warning(nullptr, QStringLiteral("Quorvane"),
                                  STAGING_NOT_PRIVATE_TEXT.arg(QDir::toNativeSeparators(stagingFolder()), why));
        m_askBeforeInstalling = false;
        return false;
    case PrivatePlace::FolderResult::NotMade:
        qCritical().noquote() << "The update cannot be installed:" << why;
        MessagePresenter::warning(nullptr, QStringLiteral("Quorvane"), noRoom);
        return false;
    }
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Quorvane")
                                                                        : QCoreApplication::applicationName();
    QTemporaryDir stagingDir(stagingRoot + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"));
    if (!stagingDir.isValid()) {
        qCritical().noquote() << "The update cannot be installed: no folder can be made in" << stagingRoot;
        MessagePresenter::warning(nullptr, QStringLiteral("Quorvane"), noRoom);
        return false;
    }
    stagingDir.setAutoRemove(false);
    qDebug() << "Staging the update hand-over in" << stagingDir.path();
    auto discard = [&stagingDir](const QString &why, const QString &text) {
        qCritical().noquote() << "The update cannot be installed:" << why;
        QDir(stagingDir.path()).removeRecursively();
        MessagePresenter::warning(nullptr, QStringLiteral("Quorvane"), text);
        return false;
    };

    const QString stagedBundle = stagingDir.path() + QLatin1Char('/') + bundleName;
    // The Updater runs from this copy: one cut short (a full disk) could lack
    // the Updater's own libraries, and it would fail to start after this
    // program has quit, leaving nothing running.
    if (!FileUtils::copyRecursively(installedBundle, stagedBundle))
        return discard(QStringLiteral("the application could not be copied to ") + stagingDir.path(), noRoom);

    const QString handOverPath = stagedBundle + QStringLiteral("/Contents/MacOS") + UpdateConstants::UPDATER_INI_FILENAME;
    QFile handOver(handOverPath);
    if (!handOver.open(QIODevice::WriteOnly | QIODevice::Text))
        return discard(handOverPath + QStringLiteral(" cannot be written: ") + handOver.errorString(),
                       HAND_OVER_FAILED_TEXT);
    {
        QTextStream stream(&handOver);
        stream << QDir::cleanPath(QDir(m_installationDirectory).absoluteFilePath(QStringLiteral("..")));
        stream.flush();
        if (stream.status() != QTextStream::Ok)
            return discard(handOverPath + QStringLiteral(" cannot be written"), HAND_OVER_FAILED_TEXT);
    }
    handOver.close();
    if (handOver.error() != QFileDevice::NoError)
        return discard(handOverPath + QStringLiteral(" cannot be written: ") + handOver.errorString(),
                       HAND_OVER_FAILED_TEXT);

    const QString updater = stagedBundle + UpdateConstants::UPDATER_FILENAME;
    if (!QProcess::startDetached(updater, QStringList()))
        return discard(updater + QStringLiteral(" cannot be started"), HAND_OVER_FAILED_TEXT);
    // Remembered, so that a start that finds this release still on offer
    // knows the install did not take and asks instead of handing over again.
    if (!m_updateManager.remoteVersion().isEmpty()) {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(UPDATE_HAND_OVER_KEY, m_updateManager.remoteVersion());
        settings.sync();
    }
    QCoreApplication::quit();
    return true;
}

void ApplicationController::onCheckUpdatesTriggered()
{
    m_updateTimer.stop();
    m_updateManager.checkUpdate();
    m_manualCheckBox.reset(new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Update"),
                                           QStringLiteral("Checking for updates..."), QMessageBox::NoButton));
    m_manualCheckBox->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    m_manualCheckBox->setStandardButtons(QMessageBox::NoButton);
    // Application-modal but not a nested loop: the answer that closes it
    // arrives through the ordinary event loop.
    m_manualCheckBox->setWindowModality(Qt::ApplicationModal);
    if (showsRealBoxes())
        m_manualCheckBox->show();
}

void ApplicationController::onUpdateNowTriggered()
{
    runUpdate(m_lastUpdateAnswer);
}

void ApplicationController::doStartup()
{
    ++m_startupCount;
    m_firstUpdateAnswerPending = false;

    // The save folder holds the settings, the cookies and every per-user
    // file: an older copy may have left it open to others.
    Utilities::checkSaveLocation();
    PerUserFile::makePrivateFolder(Utilities::getSaveLocation());

    if (!Logger::start()) {
        MessagePresenter::warning(nullptr, QStringLiteral("Logging problems"),
                                  QStringLiteral("Application cannot access log file. Logging will be disabled for this session."));
    }
    SystemUtilities::preventSleep();
    qWarning().noquote() << QStringLiteral("Main thread is: %1")
                                .arg(QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId())));

    SignInWidget::registerQmlType("SSignInWidget");

    bool skipLogin = false, skipServerConnection = false, liveQmlReload = false, skipHolidayRequest = false;
    commandLineFlags(skipLogin, skipServerConnection, liveQmlReload, m_useDataEditor, skipHolidayRequest);
    if (liveQmlReload)
        new QmlLiveReloader(QStringLiteral("Resources/qml"), this);

    m_settings = new Settings(Utilities::getMainSettingsFilePath(), this);
    // Every Settings object creates the file (owner-only) when it opens it,
    // and the program entry has opened one before we get here; so a first run
    // is told by the defaults never having been written, not by the file.
    const QString firstRunKeys[] = {QStringLiteral("userSettings/platform"), QStringLiteral("userSettings/sound"),
                                    QStringLiteral("userSettings/other"), THEME_KEY,
                                    QStringLiteral("useCustomScanner")};
    bool firstRun = !m_settings->contains(DAY_TIME_FORMAT_KEY);
    for (const QString &key : firstRunKeys)
        firstRun = firstRun && !m_settings->contains(key);
    if (firstRun) {
        m_settings->setValue(QStringLiteral("userSettings/platform"), 1);
        m_settings->setValue(QStringLiteral("userSettings/sound"), 1);
        m_settings->setValue(QStringLiteral("userSettings/other"), 1);
        m_settings->setValue(THEME_KEY, QStringLiteral("light"));
        // Without the constants' three leading blanks: it reads as month first.
        m_settings->setValue(DAY_TIME_FORMAT_KEY, QStringLiteral("MM/dd/yyyy hh:mm:ss AP"));
        m_settings->setValue(QStringLiteral("useCustomScanner"), false);
    }
    if (m_settings->value(QStringLiteral("displayServerChatMessages"), true).toBool())
        m_settings->setValue(QStringLiteral("displayServerChatMessages"), true);
    m_settings->sync();

    SoundManager::instance()->enableSound(m_settings->value(QStringLiteral("userSettings/sound"), true).toBool());
    showLoginWindow();
}

void ApplicationController::commandLineFlags(bool &skipLogin, bool &skipServerConnection, bool &liveQmlReload,
                                             bool &useDataEditor, bool &skipHolidayRequest)
{
    QCommandLineParser parser;
    const QCommandLineOption skipLoginOption(QStringLiteral("skipLogin"), QStringLiteral("Skip login"));
    const QCommandLineOption skipServerOption(QStringLiteral("skipServerConnection"), QStringLiteral("Skip server connection"));
    const QCommandLineOption liveQmlOption(QStringLiteral("liveQmlReload"), QStringLiteral("Reload qml files on edit"));
    const QCommandLineOption dataEditorOption(QStringLiteral("useDataEditor"), QStringLiteral("Show editor for live data"));
    const QCommandLineOption skipHolidayOption(QStringLiteral("skipHolidayRequest"), QStringLiteral("Skip market holidays request"));
    parser.addOptions({skipLoginOption, skipServerOption, liveQmlOption, dataEditorOption, skipHolidayOption});
    parser.parse(m_arguments);
    skipLogin = false;
    skipServerConnection = false;
    liveQmlReload = false;
    skipHolidayRequest = false;
    useDataEditor = parser.isSet(dataEditorOption);
}

void ApplicationController::showLoginWindow()
{
    if (m_signInViewExists)
        return;
    // The previous view's engine and context go before a new pair is made.
    destroySignInView();

    m_signInEngine = new QQmlEngine;
    auto *signIn = new SignInWidget;
    m_signInContext = new QQmlContext(m_signInEngine->rootContext());
    signIn->setParent(m_signInContext);
    m_signInWidget = signIn;
    m_signInContext->setContextProperty(QStringLiteral("signInData"), signIn);
    // What was remembered: the e-mail at once, the password once the store
    // has answered. A sign-in asked for before then waits for the answer.
    if (!m_rememberedSignIn) {
        m_rememberedSignIn = new RememberedSignIn(m_settings, this);
        // The answer to "remember me" comes after the form has gone: the
        // user is told at once, and every later form shows the note.
        connect(m_rememberedSignIn, &RememberedSignIn::passwordNotKept, this, [this] {
            if (m_signInViewExists)
                return;
            if (m_holdPasswordNotice) {
                m_passwordNoticeHeld = true;
                return;
            }
            MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, PASSWORD_NOT_KEPT_TITLE,
                                     PASSWORD_NOT_KEPT_TEXT);
        });
    }
    m_rememberedSignIn->load();
    signIn->setMailStr(m_rememberedSignIn->email());
    // The form shows a stand-in for a remembered password, never the
    // password: what QML holds must not lead back to it.
    const auto showRemembered = [signIn, remembered = m_rememberedSignIn] {
        if (remembered->hasPassword() && !signIn->passwordTyped())
            signIn->setFakePasswordString(SignInWidget::rememberedPasswordPlaceholder());
        signIn->setPasswordStoreAvailable(remembered->isStoreAvailable());
        signIn->setPasswordStoreRefused(remembered->isStoreRefused());
    };
    showRemembered();
    if (!m_rememberedSignIn->isLoaded()) {
        signIn->holdSignIn();
        connect(m_rememberedSignIn, &RememberedSignIn::loaded, signIn, [signIn, showRemembered] {
            showRemembered();
            signIn->releaseSignIn();
        });
    }
    connect(m_rememberedSignIn, &RememberedSignIn::storeAvailabilityChanged, signIn, showRemembered);
    m_signInContext->setContextProperty(QStringLiteral("settings"), m_settings);
    m_attemptPassword.clear();
    m_attemptPasswordSet = false;

    QQmlComponent component(m_signInEngine, resourceUrl(QStringLiteral("Resources/qml/SignInWidget.qml")));
    QObject *root = component.create(m_signInContext);
    if (!root) {
        qWarning() << "The sign-in view could not be loaded:" << component.errorString();
        return;
    }
    m_signInView = root;
    m_signInViewExists = true;

    connect(root, SIGNAL(quit()), root, SLOT(deleteLater()));
    connect(root, SIGNAL(quit()), qApp, SLOT(quit()));
    connect(signIn, &SignInWidget::authStateChanged, this, &ApplicationController::signInRequested);
    connect(signIn, &SignInWidget::graphicsSystemChanged, this, &ApplicationController::graphicsSystemChange);
    connect(signIn, &SignInWidget::autoScaleChanged, this, &ApplicationController::autoScaleChange);
}

void ApplicationController::destroySignInView()
{
    m_signInViewExists = false;
    QObject *root = m_signInView;
    QPointer<QQmlContext> context = m_signInContext;
    QPointer<QQmlEngine> engine = m_signInEngine;
    m_signInView = nullptr;
    m_signInContext = nullptr;
    m_signInEngine = nullptr;
    m_signInWidget = nullptr;
    if (!root) {
        delete context.data();
        delete engine.data();
        return;
    }
    // The root first, then the context it was created in, then the engine:
    // each may still be in use by the one before it until that one is gone.
    connect(root, &QObject::destroyed, [context, engine] {
        if (context)
            context->deleteLater();
        if (engine)
            engine->deleteLater();
    });
    root->deleteLater();
}

void ApplicationController::signInRequested()
{
    auto *signIn = qobject_cast<SignInWidget *>(sender());
    if (!signIn)
        signIn = m_signInWidget;
    if (!signIn)
        return;
    // Held until the password store has answered: the sign-in widget asks
    // again when it is released.
    if (signIn->isSignInHeld())
        return;

    // A password the user typed wins; otherwise the one this attempt already
    // uses, otherwise the remembered one. The form then shows the stand-in;
    // the password stays here.
    const QString placeholder = SignInWidget::rememberedPasswordPlaceholder();
    QString password;
    if (signIn->passwordTyped()) {
        password = signIn->fakePasswordString();
        signIn->setPasswordTyped(false);
    } else if (m_attemptPasswordSet && signIn->fakePasswordString() == placeholder) {
        password = m_attemptPassword;
    } else if (m_rememberedSignIn && m_rememberedSignIn->hasPassword()) {
        password = m_rememberedSignIn->password();
    } else {
        password = signIn->fakePasswordString();
    }
    m_attemptPassword = password;
    m_attemptPasswordSet = true;
    signIn->setFakePasswordString(password.isEmpty() ? QString() : placeholder);
    signIn->setRealPasswordString(password);

    if (signIn->authState() != SignInWidget::SignedIn)
        return;

    // Only a sign-in the server accepted changes what is remembered. The
    // store's answer may come while the terms of service are asked: its box
    // waits for the answer.
    m_holdPasswordNotice = true;
    m_passwordNoticeHeld = false;
    if (m_rememberedSignIn) {
        if (signIn->rememberMe())
            m_rememberedSignIn->remember(signIn->mailStr(), password);
        else
            m_rememberedSignIn->forget();
    }
    m_attemptPassword.clear();
    m_attemptPasswordSet = false;

    connect(Profile::instance(), &Profile::loadFinished, this, &ApplicationController::onProfileLoadFinished,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    Profile::instance()->loadProfile(signIn->mailStr());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    destroySignInView();
}

void ApplicationController::onProfileLoadFinished(bool success)
{
    Q_UNUSED(success)
    disconnect(Profile::instance(), &Profile::loadFinished, this, &ApplicationController::onProfileLoadFinished);
    QGuiApplication::setQuitOnLastWindowClosed(true);
    if (Profile::instance()->areTosAccepted()) {
        releasePasswordNotice();
        preload();
        return;
    }
    if (askToAcceptTerms()) {
        Profile::instance()->acceptTos();
        releasePasswordNotice();
        preload();
    } else {
        m_holdPasswordNotice = false;
        QCoreApplication::quit();
    }
}

void ApplicationController::releasePasswordNotice()
{
    m_holdPasswordNotice = false;
    if (!std::exchange(m_passwordNoticeHeld, false))
        return;
    MessagePresenter::notify(MessagePresenter::Kind::Warning, nullptr, PASSWORD_NOT_KEPT_TITLE, PASSWORD_NOT_KEPT_TEXT);
}

bool ApplicationController::askToAcceptTerms()
{
    const QString text = QStringLiteral("I Understand and Agree to the <a href=\"%1\">Terms of Service</a> established by Quorvane Inc.")
                             .arg(TERMS_OF_SERVICE_URL);
    if (!showsRealBoxes())
        return MessagePresenter::question(nullptr, QStringLiteral("Terms Of Service"), text) == QMessageBox::Yes;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Terms Of Service"), text, QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    return box.exec() == QMessageBox::Yes;
}

void ApplicationController::preload()
{
    m_dataLayer = new MarketDataProvider(Profile::instance()->getEmail(), this);
    // The store computes the indicator fields through this hook. It goes with
    // the data layer and takes itself out of the store before it is destroyed.
    auto *indicatorFields = new ListingIndicatorFields(m_dataLayer->listingDatastore(), m_dataLayer, m_dataLayer);
    m_dataLayer->listingDatastore()->setIndicatorHook(indicatorFields);
    // Screener filters, secondary filters and news scans compile through it.
    if (!m_filterCompiler)
        m_filterCompiler = std::make_unique<FilterCompiler>();
    FilterCondition::setCompiler(m_filterCompiler.get());
    connect(m_dataLayer, &MarketDataProvider::initialProgressChanged, this, &ApplicationController::onInitialProgressChanged);
    connect(m_dataLayer, &MarketDataProvider::startingFinished, this, &ApplicationController::onStartingMarketDataProviderFinished);

    auto *loadingScreen = new QQuickWidget;
    m_loadingScreen = loadingScreen;
    loadingScreen->setWindowFlags(Qt::FramelessWindowHint);
    loadingScreen->setResizeMode(QQuickWidget::SizeRootObjectToView);
    loadingScreen->setSource(resourceUrl(QStringLiteral("Resources/qml/LoadingScreen.qml")));
    if (QQuickItem *root = loadingScreen->rootObject()) {
        connect(root, SIGNAL(quit()), m_dataLayer, SLOT(stop()));
        connect(root, SIGNAL(quit()), qApp, SLOT(quit()));
        connect(root, SIGNAL(minimize()), loadingScreen, SLOT(showMinimized()));
    }
    connect(m_dataLayer, &MarketDataProvider::startingFinished, loadingScreen, &QWidget::close);
    // A failed start-up leaves the screen behind; it goes once closed.
    connect(m_dataLayer, &MarketDataProvider::startingFinished, loadingScreen, &QObject::deleteLater);
    loadingScreen->show();

    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    auto timing = std::make_shared<QMetaObject::Connection>();
    *timing = connect(m_dataLayer, &MarketDataProvider::startingFinished, this, [elapsed, timing] {
        qWarning() << "Market data provider starting took:" << elapsed->elapsed() << "ms";
        QObject::disconnect(*timing);
    });

    m_dataLayer->start(false, false);
}

void ApplicationController::onInitialProgressChanged(int value)
{
    if (!m_loadingScreen || !m_loadingScreen->rootObject())
        return;
    setProgress(m_loadingScreen->rootObject(), value);
}

void ApplicationController::setProgress(QObject *root, const QVariant &value)
{
    QObject *progressBar = root->findChild<QObject *>(QStringLiteral("progressbar"));
    if (!progressBar)
        return;
    progressBar->setProperty("currentValue", value);
    progressBar->setProperty("value", value);
}

void ApplicationController::onStartingMarketDataProviderFinished(bool success)
{
    if (!success) {
        // The failed attempt is over for good: its progress timer would go
        // on reporting into the next attempt's loading screen, and its stores
        // would stay for the whole run. Sign-in makes a new data layer.
        if (MarketDataProvider *failed = m_dataLayer) {
            disconnect(failed, &MarketDataProvider::initialProgressChanged, this,
                       &ApplicationController::onInitialProgressChanged);
            disconnect(failed, &MarketDataProvider::startingFinished, this,
                       &ApplicationController::onStartingMarketDataProviderFinished);
            failed->stop();
            failed->deleteLater();
        }
        MessagePresenter::warning(nullptr, QString(),
                                  QStringLiteral("Server is unavailable or under maintenance. Please try again later."));
        showLoginWindow();
        return;
    }

    if (m_loadingScreen && m_loadingScreen->rootObject()) {
        QObject *root = m_loadingScreen->rootObject();
        if (QObject *progressBar = root->findChild<QObject *>(QStringLiteral("progressbar")))
            setProgress(root, progressBar->property("maximumValue"));
    }
    disconnect(m_dataLayer, &MarketDataProvider::initialProgressChanged, this,
               &ApplicationController::onInitialProgressChanged);
    if (m_loadingScreen)
        m_loadingScreen->hide();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    m_dataLayer->listingDatastore()->finishProcessingInitialData();
    qWarning() << "Processing unprocessed initial data took:" << timer.elapsed() << "ms";

    timer.restart();
    createAppWindow();
    qWarning() << "Application window creation took:" << timer.elapsed() << "ms";

    emit m_appWindow->startConnectionCheckReadyTimer();
    QTimer::singleShot(m_appWindow->getCentragWidgetsCount() * 1000, this, &ApplicationController::startUiUpdates);
}

void ApplicationController::createAppWindow()
{
    if (m_appWindow)
        return;
    // Charts re-create drawings by class name from the charts file, which the
    // main window reads while it is built.
    ObjectFactory::registerAllClasses();
    m_appWindow = new ApplicationWindow(m_dataLayer, m_sharedEngine, nullptr);
    connect(m_appWindow, &ApplicationWindow::logout, this, &ApplicationController::logout);
    connect(m_appWindow, &ApplicationWindow::appClosing, this, &ApplicationController::onAppClose);
    connect(m_appWindow, &ApplicationWindow::checkUpdatesTriggered, this, &ApplicationController::onCheckUpdatesTriggered);
    connect(m_appWindow, &ApplicationWindow::updateNowTriggered, this, &ApplicationController::onUpdateNowTriggered);
    m_appWindow->loadApp();
    m_appWindow->show();
    m_appWindow->setUpdateAvailable(m_lastUpdateAnswer);

    if (m_useDataEditor) {
        auto *editor = new LiveDataEditorWidget(m_dataLayer);
        editor->setParent(m_appWindow, Qt::Window);
        editor->show();
    }
}

void ApplicationController::startUiUpdates()
{
    if (!m_dataLayer)
        return;
    m_dataLayer->setEmitSignals(true);
    m_uiUpdatesStarted = true;
    if (m_appWindow)
        m_appWindow->setFocusOnSearchField();
}

void ApplicationController::logout()
{
    if (m_dataLayer)
        m_dataLayer->stop();
    QCoreApplication::exit(EXIT_CODE_REBOOT);
}

void ApplicationController::graphicsSystemChange()
{
    MessagePresenter::information(nullptr, QStringLiteral("Graphics System"), RESTART_TEXT);
    if (m_dataLayer)
        m_dataLayer->stop();
    QCoreApplication::exit(EXIT_CODE_REBOOT);
}

void ApplicationController::autoScaleChange()
{
    MessagePresenter::information(nullptr, QStringLiteral("Scaling"), RESTART_TEXT);
    if (m_dataLayer)
        m_dataLayer->stop();
    QCoreApplication::exit(EXIT_CODE_REBOOT);
}

void ApplicationController::closeApplication()
{
    if (m_appWindow)
        m_appWindow->close();
    // Nothing more when the window's close handling has done it already.
    if (m_dataLayer)
        m_dataLayer->stop();
    QCoreApplication::exit(0);
}

void ApplicationController::onAppClose()
{
    if (m_dataLayer)
        m_dataLayer->stop();
}
