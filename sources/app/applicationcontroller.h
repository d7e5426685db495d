#pragma once

#include <applicationwindow.h>
#include <exitcodes.h>
#include <marketdataprovider.h>
#include <signinwidget.h>
#include <updatemanager.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QQuickWidget>
#include <QPointer>
#include <QScopedPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QMessageBox;
class QQmlContext;
class QQmlEngine;
class FilterCompiler;
class RememberedSignIn;
class Settings;

// Carries the program from its start to the main window and back out: the
// update check, the server list, sign-in, terms of service, the data layer
// behind the loading screen, the main window, and the restart exit codes.
class ApplicationController : public QObject
{
    Q_OBJECT
public:
    static constexpr int EXIT_CODE_REBOOT = ExitCode::Reboot;
    static constexpr int EXIT_CODE_CLEAR_DATA_AND_REBOOT = ExitCode::ClearDataAndReboot;

    // No first update answer after this long counts as "no update", so the
    // start-up never hangs on a silent update repository.
    static constexpr int FIRST_UPDATE_ANSWER_TIMEOUT_MS = 10000;
    static constexpr int UPDATE_CHECK_INTERVAL_MS = 900000;

    // installationDirectory: the installed bundle's "Contents/MacOS" folder;
    // empty for the executable's folder. What an update left beside the
    // bundle is looked at there before anything reads the bundle.
    explicit ApplicationController(const QStringList &arguments = QCoreApplication::arguments(),
                                   const QString &installationDirectory = QString());
    ~ApplicationController() override;

    // The installed bundle's "Contents/MacOS" folder; the executable's folder
    // unless a test points elsewhere. The update hand-over copies the bundle
    // around it and the update check reads its manifest.
    void setInstallationDirectory(const QString &macosDirectory);
    QString installationDirectory() const { return m_installationDirectory; }

    // How the executable's folder and the folder holding the bundle are
    // judged writable before a hand-over; a test stands in for a read-only
    // installation, which a privileged user never meets on a writable file
    // system.
    using WritableCheck = std::function<bool(const QString &folder)>;
    void setInstallationWritableCheck(WritableCheck check) { m_isWritable = std::move(check); }

    // Shortens the wait for the first update answer while it still runs.
    void setFirstUpdateAnswerTimeout(int milliseconds);

    void doStartup();
    void commandLineFlags(bool &skipLogin, bool &skipServerConnection, bool &liveQmlReload, bool &useDataEditor,
                          bool &skipHolidayRequest);
    void showLoginWindow();
    void signInRequested();
    void preload();
    void onStartingMarketDataProviderFinished(bool success);
    void createAppWindow();
    void logout();
    // Ends the program as closing the main window does (a terminate or
    // interrupt signal asks for this): the window closes, the data layer
    // stops its connections, the event loop ends with exit code 0. In the
    // sign-in view or on the loading screen it ends as closing those does.
    void closeApplication();
    void graphicsSystemChange();
    void autoScaleChange();
    bool runUpdate(bool update);

    // Whether a folder passed after "-up" is a staged copy this program made
    // for a hand-over, and so may be deleted: a folder of the user's own,
    // holding a hand-over file of the user's own, in the staging folder (or,
    // staged by an earlier release, in the temporary folder). why says what
    // it lacks.
    static bool isStagedUpdateFolder(const QString &path, QString *why = nullptr);
    // Where hand-overs stage their copy of the bundle: a folder of the
    // user's own (0700) in the user's cache folder, never a place other users
    // can write.
    static QString stagingFolder();

    // State a test or the run script can look at.
    QObject *signInView() const { return m_signInView; }
    SignInWidget *signInWidget() const { return m_signInWidget; }
    QQuickWidget *loadingScreen() const { return m_loadingScreen; }
    ApplicationWindow *mainWindow() const { return m_appWindow; }
    MarketDataProvider *dataLayer() const { return m_dataLayer; }
    bool startupStarted() const { return !m_firstUpdateAnswerPending; }
    bool uiUpdatesStarted() const { return m_uiUpdatesStarted; }
    int startupCount() const { return m_startupCount; }

private slots:
    void onUpdateChecked(bool update);
    void startUiUpdates();
    void onAppClose();
    void onInitialProgressChanged(int value);
    void onCheckUpdatesTriggered();
    void onUpdateNowTriggered();
    void onProfileLoadFinished(bool success);

private:
    void removeFinishedUpdateFolder();
    // Puts back an install the Updater could not finish or undo, from the
    // journal an Updater of an earlier release kept in the staged folder;
    // false when the folder must be kept. Only a folder, journal and backup
    // of the user's own, recording an install into the bundle this program
    // runs from, with the backup inside the folder, are acted on.
    bool finishInterruptedRestore(const QString &stagedFolder);
    // Staged copies of earlier hand-overs that no start removed, older than
    // a day.
    void removeStaleStagedFolders();
    QString installedBundlePath() const;
    bool updateIsBeingInstalled() const;
    // Whether the release on offer is the one last handed over for, which
    // therefore did not install; forgets that release once it is installed
    // or a newer one is offered.
    bool isRefusedUpdate();
    void destroySignInView();
    bool askToInstallUpdate();
    bool askToAcceptTerms();
    // Shows the "not kept" box held back while the terms were asked.
    void releasePasswordNotice();
    void setProgress(QObject *root, const QVariant &value);

    QStringList m_arguments;
    QString m_installationDirectory;
    WritableCheck m_isWritable;

    // The sign-in view: its root object, and the engine and context that made
    // it, which the controller owns and deletes after the root.
    QPointer<QObject> m_signInView;
    QPointer<SignInWidget> m_signInWidget;
    QQmlEngine *m_signInEngine = nullptr;
    QQmlContext *m_signInContext = nullptr;
    // The password of the sign-in in progress; kept here, never in QML.
    QString m_attemptPassword;
    bool m_attemptPasswordSet = false;
    // What "Remember me" kept: the e-mail, and the password in the desktop's
    // password store.
    RememberedSignIn *m_rememberedSignIn = nullptr;
    // From a successful sign-in until the terms of service are settled, the
    // store's "not kept" answer waits: its box would open under the terms
    // question. Held: it came meanwhile, and shows once the question is
    // answered.
    bool m_holdPasswordNotice = false;
    bool m_passwordNoticeHeld = false;

    Settings *m_settings = nullptr;
    QPointer<ApplicationWindow> m_appWindow;
    QPointer<MarketDataProvider> m_dataLayer;
    QPointer<QQuickWidget> m_loadingScreen;
    QScopedPointer<QMessageBox> m_manualCheckBox;
    bool m_useDataEditor = false;
    bool m_signInViewExists = false;
    bool m_firstUpdateAnswerPending = true;
    bool m_askBeforeInstalling = true;
    bool m_lastUpdateAnswer = false;
    // A program started by the updater asks before installing again, so an
    // update that cannot be installed never loops.
    bool m_startedAfterUpdate = false;
    // The folder named after "-up", as found on disk: this start has dealt
    // with it, whatever its age or owner, and the sweep of old staged copies
    // leaves it alone, so that a restore that failed, or a folder refused, is
    // neither tried nor reported twice.
    QString m_finishedUpdateFolder;
    bool m_uiUpdatesStarted = false;
    int m_startupCount = 0;
    UpdateManager m_updateManager;
    QTimer m_updateTimer;
    QTimer m_firstAnswerTimer;
    QQmlEngine *m_sharedEngine = nullptr;
    // The screener's compiler, reached through FilterCondition's factories.
    std::unique_ptr<FilterCompiler> m_filterCompiler;
};
