// The start-up controller against the local peers: update answers, the
// server list, sign-in, terms, the loading screen, the main window, and the
// self-update hand-over.
#include "startupfixture.h"

#include <accountserver.h>
#include <applicationcontroller.h>
#include <applicationwindow.h>
#include <leveloneserver.h>
#include <livedataeditorwidget.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <passwordstore.h>
#include <profile.h>
#include <programentry.h>
#include <quoteproxyserver.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <signinwidget.h>
#include <simplecrypt.h>
#include <soundmanager.h>
#include <syntheticmarket.h>
#include <terminationsignals.h>
#include <updateconstants.h>
#include <updaterepositorybuilder.h>
#include <updaterepositorypeer.h>
#include <updaterepositoryserver.h>
#include <installjournal.h>
#include <installlock.h>
#include <installrecovery.h>
#include <privateplace.h>
#include <updatetestsupport.h>
#include <utilities.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QDir>
#include <QQuickItem>
#include <QQuickWidget>
#include <QDirIterator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <functional>
#include <memory>
#include "../core/serialmessagehandler.h"
#include "../common/fakepasswordstore.h"
#include "../common/filesizelimit.h"
#include "../common/messagecapture.h"
#include "../mainwindow/usermenu.h"
#include "../common/qmlwarningcheck.h"

Q_DECLARE_METATYPE(InstallRecovery::Outcome)

using namespace UpdateTestSupport;
using namespace StartupFixture;

class TestApplicationController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void scriptedStartUpReachesTheMainWindow();
    void failedDataLayerStartReturnsToSignIn();
    void retryAfterALostInitialTransferShowsOnlyItsOwnProgress();
    void firstRunKeysAreWrittenOnce();
    void credentialRules_data();
    void credentialRules();
    void slowSignInSendsTheRememberedPasswordOnce();
    void anOldSettingsPasswordSignsInAndLeavesTheFileEmpty_data();
    void anOldSettingsPasswordSignsInAndLeavesTheFileEmpty();
    void withoutAPasswordStoreOnlyTheEmailIsKept();
    void aSignInWaitsForThePasswordStore();
    void aStoreThatRefusesThePasswordIsToldAtOnceAndAtTheNextStart();
    void atTheFirstSignInTheRefusalIsToldAfterTheTerms();
    void handOverWritesUpdaterIniAndStartsTheStagedUpdater();
    void unsignedNewerManifestLeadsToNoHandOver();
    void manualCheckTellsAFailedCheck_data();
    void manualCheckTellsAFailedCheck();
    void failingUpdateHandsOverExactlyOnce();
    void upDeletesOnlyAStagedCopy();
    void refusedReleaseAsksOnTheNextStart();
    void noHandOverWhileAnUpdateIsBeingInstalled();
    void bundleUnderAnotherNameIsNotHandedOver();
    void failedHandOverLeavesNoStagedCopy_data();
    void failedHandOverLeavesNoStagedCopy();
    void upFinishesAnInterruptedRestore_data();
    void upFinishesAnInterruptedRestore();
    void killedInstallIsPutBackAtTheNextOrdinaryStart();
    void whatAnUpdateLeftBesideTheBundle_data();
    void whatAnUpdateLeftBesideTheBundle();
    void staleStagedFoldersAreRemoved();
    void stagedCopiesOnlyOfTheUsersOwnAreUsed_data();
    void stagedCopiesOnlyOfTheUsersOwnAreUsed();
    void anotherUsersPlantedCopyIsNeverUsed();
    void failingRealUpdaterRestartsAndTheProgramAsks();
    void loggingProblemsBoxWhenTheLogCannotOpen();
    void soundSettingIsReadAtStart_data();
    void soundSettingIsReadAtStart();
    void signInViewChangesRestart_data();
    void signInViewChangesRestart();
    void decliningTheTermsEndsWithoutAConnection();
    void readOnlyInstallationCannotTakeTheUpdate_data();
    void readOnlyInstallationCannotTakeTheUpdate();
    void unwritableBundleFolderIsReportedAndNotHandedOverAgain();
    void mainWindowUserMenuAndDataEditor();

private:
    void pointAtPeers();
    void startRepository(const QString &contents, const QString &offerVersion);
    std::unique_ptr<ApplicationController> startController(const QStringList &arguments = {QStringLiteral("Quorvane")},
                                                           const QString &installationDirectory = QString());
    void signIn(ApplicationController &controller, const QString &password, bool typed = true);
    // Runs the application's event loop until something ends it, and returns
    // its exit code; `timeoutCode` when nothing does within `timeoutMs`.
    static int runUntilExit(const std::function<void()> &trigger, int timeoutMs, int timeoutCode = 4711);
    static QString installedBundleRoot() { return qEnvironmentVariable("QUORVANE_MACOS_DIR") + QStringLiteral("/.."); }
    static QString handedOverVersion()
    {
        return Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("updateHandOverVersion")).toString();
    }
    // The folders this test program staged hand-overs in.
    static QStringList stagedFolders()
    {
        return QDir(ApplicationController::stagingFolder())
            .entryList({QCoreApplication::applicationName() + QStringLiteral("-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    // Hand-overs stage copies in the temporary folder, and the tests count
    // them there: a folder of this run's own, so that other runs of this
    // program at the same time are not counted.
    QTemporaryDir m_privateTemp;
    std::unique_ptr<SyntheticMarket> m_market;
    std::unique_ptr<LevelOneServer> m_levelOne;
    std::unique_ptr<QuoteProxyServer> m_proxy;
    AccountServer m_account;
    std::unique_ptr<UpdateRepositoryPeer> m_repository;
    QString m_caFile;
    ScriptedPresenter *m_presenter = nullptr;
    FakePasswordStore *m_passwords = nullptr;
};

void TestApplicationController::initTestCase()
{
    QmlWarningCheck::install();
    SerialMessageHandler::install();
    QVERIFY(m_dir.isValid());
    QVERIFY(m_privateTemp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_privateTemp.path()));
    // The program's "Resources/" paths are relative to the bundle's MacOS folder.
    QVERIFY(QDir::setCurrent(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR"))));

    SyntheticMarket::Options options;
    options.listingCount = 200;
    options.eventsPerSecond = 200;
    m_market = std::make_unique<SyntheticMarket>(options);
    m_levelOne = std::make_unique<LevelOneServer>(m_market.get());
    QVERIFY(m_levelOne->listen(0));
    m_proxy = std::make_unique<QuoteProxyServer>();
    m_proxy->serveMarket(*m_market);
    QVERIFY(m_proxy->listen(0));
    QVERIFY(m_account.start() > 0);
    m_caFile = m_dir.filePath(QStringLiteral("account-ca.pem"));
    QVERIFY(m_account.writeCaCertificate(m_caFile.toStdString()));

    auto presenter = std::make_unique<ScriptedPresenter>();
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));
    m_passwords = FakePasswordStore::install();
}

void TestApplicationController::cleanup()
{
    m_presenter->boxes.clear();
    m_presenter->answer = QMessageBox::Yes;
    // An update check the test left running is let go, so that the
    // repository does not wait for its connection to time out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_repository.reset();
    Settings(Utilities::getMainSettingsFilePath()).remove(QStringLiteral("updateHandOverVersion"));
    // A refusal a test met is not the next test's store.
    Settings(Utilities::getMainSettingsFilePath()).remove(QStringLiteral("passwordStoreRefused"));
    m_passwords = FakePasswordStore::install();
}

// The program fetches the server list once per run: every test points at
// the same peers.
void TestApplicationController::pointAtPeers()
{
    QMap<QString, QString> servers;
    servers.insert(QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:%1").arg(m_levelOne->port()));
    servers.insert(QStringLiteral("proxyServerAddress"), m_proxy->servletUrl());
    servers.insert(QStringLiteral("subscriptionServer"), QString::fromStdString(m_account.baseAddress()));
    m_proxy->setServerList(servers);
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QStringLiteral("serverListAddress"),
                      QStringLiteral("http://127.0.0.1:%1/servers_2.1.json").arg(m_proxy->port()));
    settings.setValue(QStringLiteral("extraCaFile"), m_caFile);
}

void TestApplicationController::startRepository(const QString &contents, const QString &offerVersion)
{
    m_repository = std::make_unique<UpdateRepositoryPeer>();
    QString error;
    QVERIFY2(m_repository->start(contents, buildSigningKey(), offerVersion, 0, &error), qPrintable(error));
    setUpdateUrl(m_repository->server()->updateUrl());
}

std::unique_ptr<ApplicationController> TestApplicationController::startController(const QStringList &arguments,
                                                                                  const QString &installationDirectory)
{
    return std::make_unique<ApplicationController>(arguments, installationDirectory);
}

void TestApplicationController::signIn(ApplicationController &controller, const QString &password, bool typed)
{
    SignInWidget *form = controller.signInWidget();
    QVERIFY(form);
    form->setMailStr(QString::fromLatin1(AccountServer::demoEmail));
    if (typed) {
        form->setFakePasswordString(password);
        form->setPasswordTyped(true);
    }
    form->requestSignIn();
}

int TestApplicationController::runUntilExit(const std::function<void()> &trigger, int timeoutMs, int timeoutCode)
{
    QTimer::singleShot(0, qApp, trigger);
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [timeoutCode] { QCoreApplication::exit(timeoutCode); });
    guard.start(timeoutMs);
    return QCoreApplication::exec();
}

void TestApplicationController::scriptedStartUpReachesTheMainWindow()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = false;
    m_account.setAccount(account);

    auto controller = startController();
    controller->setInstallationDirectory(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")));
    QVERIFY(!controller->startupStarted());
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QCOMPARE(controller->startupCount(), 1);

    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    // Terms of service asked once, agreed.
    QTRY_VERIFY_WITH_TIMEOUT(m_presenter->has(QStringLiteral("Terms Of Service")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(controller->dataLayer(), 30000);
    QVERIFY(!controller->signInView());

    QPointer<QQuickWidget> loading = controller->loadingScreen();
    QVERIFY(loading);
    QVERIFY(loading->rootObject());
    QPointer<QObject> progress = loading->rootObject()->findChild<QObject *>(QStringLiteral("progressbar"));
    QVERIFY(progress);
    // Read once the controller has handled the end of the start-up; the
    // screen goes away right after.
    double finalValue = -1, maximum = 0;
    connect(controller->dataLayer(), &MarketDataProvider::startingFinished, this, [&] {
        if (progress) {
            finalValue = progress->property("value").toDouble();
            maximum = progress->property("maximumValue").toDouble();
        }
    });

    QTRY_VERIFY_WITH_TIMEOUT(controller->mainWindow(), 90000);
    QCOMPARE(finalValue, maximum);
    QTRY_VERIFY_WITH_TIMEOUT(!loading, 10000);
    QVERIFY(controller->mainWindow()->isVisible());
    // A first start opens one "New Tab".
    QCOMPARE(controller->mainWindow()->getCentragWidgetsCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(controller->uiUpdatesStarted(), 10000);
    QCOMPARE(controller->startupCount(), 1);
    QVERIFY(!m_presenter->has(QStringLiteral("Update")));

    // A terminate signal, wired as the program entry wires it, closes the
    // program as closing the window does: the window goes, the Level I
    // server is told to stop streaming, and the loop ends with exit code 0.
    TerminationSignals terminationSignals;
    QVERIFY(terminationSignals.isInstalled());
    connect(&terminationSignals, &TerminationSignals::received, controller.get(),
            &ApplicationController::closeApplication);
    const int linesBefore = m_levelOne->requestLines().size();
    QCOMPARE(runUntilExit([] { ::raise(SIGTERM); }, 30000), 0);
    QVERIFY(!controller->mainWindow()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_levelOne->requestLines().mid(linesBefore).contains(QStringLiteral("stream?action=stop")),
                             10000);
}

void TestApplicationController::failedDataLayerStartReturnsToSignIn()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);
    // The Level I server turns the data layer away.
    m_levelOne->setRejectAuthentication(true);
    auto restore = qScopeGuard([this] { m_levelOne->setRejectAuthentication(false); });
    auto controller = startController();
    controller->setInstallationDirectory(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")));
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    QTRY_VERIFY_WITH_TIMEOUT(
        m_presenter->boxes.contains(QStringLiteral("|Server is unavailable or under maintenance. Please try again later.")),
        90000);
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 10000);
    QVERIFY(!controller->mainWindow());
}

void TestApplicationController::retryAfterALostInitialTransferShowsOnlyItsOwnProgress()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);
    auto restore = qScopeGuard([this] { m_levelOne->setStallAfterInitialRecords(-1); });
    // The Level I server stops half-way through the initial data and then
    // drops the connection: the loading screen has been showing progress.
    m_levelOne->setStallAfterInitialRecords(100);
    auto controller = startController();
    controller->setInstallationDirectory(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")));
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    QTRY_VERIFY_WITH_TIMEOUT(controller->dataLayer(), 30000);
    QPointer<QQuickWidget> firstScreen = controller->loadingScreen();
    QVERIFY(firstScreen && firstScreen->rootObject());
    QPointer<QObject> firstBar = firstScreen->rootObject()->findChild<QObject *>(QStringLiteral("progressbar"));
    QVERIFY(firstBar);
    QTRY_VERIFY_WITH_TIMEOUT(firstBar && firstBar->property("value").toDouble() > 0, 30000);
    m_levelOne->closeConnections(true);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_presenter->boxes.contains(QStringLiteral("|Server is unavailable or under maintenance. Please try again later.")),
        30000);
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 10000);

    // The second attempt stalls at the same point: its screen must show its
    // own progress and nothing the failed attempt still reports.
    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    QTRY_VERIFY_WITH_TIMEOUT(controller->loadingScreen() && controller->loadingScreen() != firstScreen, 30000);
    QPointer<QQuickWidget> secondScreen = controller->loadingScreen();
    QVERIFY(secondScreen->rootObject());
    QPointer<QObject> bar = secondScreen->rootObject()->findChild<QObject *>(QStringLiteral("progressbar"));
    QVERIFY(bar);
    QTRY_VERIFY_WITH_TIMEOUT(bar && bar->property("value").toDouble() > 0, 30000);
    const double reached = bar->property("value").toDouble();
    QList<double> shown;
    for (int i = 0; i < 30 && bar; ++i) {
        QTest::qWait(50);
        shown.append(bar->property("value").toDouble());
    }
    for (const double value : qAsConst(shown))
        QVERIFY2(value >= reached, qPrintable(QStringLiteral("progress went back from %1 to %2").arg(reached).arg(value)));

    m_levelOne->setStallAfterInitialRecords(-1);
    QTRY_VERIFY_WITH_TIMEOUT(controller->mainWindow(), 90000);
}

void TestApplicationController::firstRunKeysAreWrittenOnce()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    // The server list was fetched by the first test; nothing else is needed.
    // A settings file that exists but never got the defaults is a first run:
    // the program entry creates the file before the controller looks.
    QFile::remove(Utilities::getMainSettingsFilePath());
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("useGraphicsSystem"), 1);
    {
        auto controller = startController();
        QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    }
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        QCOMPARE(settings.value(QStringLiteral("userSettings/theme")).toString(), QStringLiteral("light"));
        QCOMPARE(settings.value(QStringLiteral("daytimeFormat")).toString(), QStringLiteral("MM/dd/yyyy hh:mm:ss AP"));
        QCOMPARE(settings.value(QStringLiteral("useCustomScanner")).toBool(), false);
        QCOMPARE(settings.value(QStringLiteral("displayServerChatMessages")).toBool(), true);
        // The user's later choices survive the next start.
        settings.setValue(QStringLiteral("userSettings/theme"), QStringLiteral("dark"));
        settings.setValue(QStringLiteral("displayServerChatMessages"), false);
    }
    {
        auto controller = startController();
        QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    }
    Settings settings(Utilities::getMainSettingsFilePath());
    QCOMPARE(settings.value(QStringLiteral("userSettings/theme")).toString(), QStringLiteral("dark"));
    QCOMPARE(settings.value(QStringLiteral("displayServerChatMessages")).toBool(), false);
}

void TestApplicationController::credentialRules_data()
{
    QTest::addColumn<bool>("rememberedBefore");
    QTest::addColumn<QString>("typedPassword");
    QTest::addColumn<bool>("rememberMe");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("storedAfter"); // "old", "new" or "" (removed)

    const QString good = QString::fromLatin1(AccountServer::demoPassword);
    QTest::newRow("typed, remembered, accepted") << false << good << true << true << "new";
    QTest::newRow("typed replaces remembered") << true << good << true << true << "new";
    QTest::newRow("remembered used when nothing typed") << true << QString() << true << true << "old";
    QTest::newRow("refused keeps the remembered pair") << true << QStringLiteral("wrong-password") << true << false << "old";
    QTest::newRow("remember-me off removes both after success") << true << good << false << true << "";
}

// The remembered password lives in the password store, one entry for the
// save folder; the settings file keeps the e-mail, never the password.
void TestApplicationController::credentialRules()
{
    QFETCH(bool, rememberedBefore);
    QFETCH(QString, typedPassword);
    QFETCH(bool, rememberMe);
    QFETCH(bool, accepted);
    QFETCH(QString, storedAfter);

    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);

    // Remembered by an earlier start: a password the server takes.
    const QString old = QString::fromLatin1(AccountServer::demoPassword);
    if (rememberedBefore)
        m_passwords->entries.insert(PasswordStore::entryName(), old);
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("username"), rememberedBefore ? QString::fromLatin1(AccountServer::demoEmail) : QString());
        settings.setValue(QStringLiteral("password"), QString());
    }

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    controller->signInWidget()->setRememberMe(rememberMe);
    // What the view can read of a remembered password is a stand-in that
    // says nothing about it, shown once the store has answered.
    const QString placeholder = SignInWidget::rememberedPasswordPlaceholder();
    QTRY_VERIFY(!controller->signInWidget()->isSignInHeld()); // the store has answered
    QCOMPARE(controller->signInWidget()->fakePasswordString(), rememberedBefore ? placeholder : QString());
    QVERIFY(controller->signInWidget()->passwordStoreAvailable());
    const size_t signIns = m_account.requestsTo("POST", "/api/users/sign_in").size();
    signIn(*controller, typedPassword, !typedPassword.isEmpty());
    // Also once the attempt is under way, typed or remembered.
    QCOMPARE(controller->signInWidget()->fakePasswordString(), placeholder);
    if (accepted) {
        QTRY_VERIFY_WITH_TIMEOUT(!controller->signInView(), 30000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(controller->signInWidget()->authState(), SignInWidget::Rejected, 30000);
    }
    // The password posted: the typed one, else the remembered one.
    const auto posted = m_account.requestsTo("POST", "/api/users/sign_in");
    QCOMPARE(posted.size(), signIns + 1);
    QCOMPARE(QString::fromStdString(posted.back().form.at(1).second), typedPassword.isEmpty() ? old : typedPassword);

    QTest::qWait(100); // the store's answers to what was asked of it
    Settings settings(Utilities::getMainSettingsFilePath());
    QCOMPARE(settings.value(QStringLiteral("password")).toString(), QString());
    const QString stored = m_passwords->entries.value(PasswordStore::entryName());
    if (storedAfter == QLatin1String("old")) {
        QCOMPARE(stored, old);
    } else if (storedAfter == QLatin1String("new")) {
        QCOMPARE(stored, typedPassword);
        QCOMPARE(settings.value(QStringLiteral("username")).toString(), QString::fromLatin1(AccountServer::demoEmail));
    } else {
        QVERIFY(!m_passwords->entries.contains(PasswordStore::entryName()));
        QVERIFY(settings.value(QStringLiteral("username")).toString().isEmpty());
    }
}

// The sign-in form repeats its in-progress state after 5 s without an answer;
// the controller runs again then and must keep the password it chose the
// first time, not the stand-in it put into the form.
void TestApplicationController::slowSignInSendsTheRememberedPasswordOnce()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("username"), QString());
        settings.setValue(QStringLiteral("password"), QString());
    }

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    SignInWidget *form = controller->signInWidget();
    form->setRememberMe(true);
    QStringList errors;
    connect(form, &SignInWidget::errorMsgChanged, this, [&errors, form] { errors << form->errorMsg(); });
    m_account.setFault(AccountServer::Fault::DelayedReply); // 6.5 s per reply
    const QString password = QString::fromLatin1(AccountServer::demoPassword);
    signIn(*controller, password);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->signInView(), 40000);
    m_account.setFault(AccountServer::Fault::None);
    QVERIFY2(errors.contains(QStringLiteral("Loading please wait...")), qPrintable(errors.join(QLatin1Char('|'))));
    QTRY_COMPARE(m_passwords->entries.value(PasswordStore::entryName()), password);
}

void TestApplicationController::anOldSettingsPasswordSignsInAndLeavesTheFileEmpty_data()
{
    QTest::addColumn<bool>("storeAvailable");
    QTest::newRow("moved to the store") << true;
    QTest::newRow("no store: this sign-in only") << false;
}

// An earlier version left the password enciphered in the settings file: it
// signs in once more, and the file is empty afterwards.
void TestApplicationController::anOldSettingsPasswordSignsInAndLeavesTheFileEmpty()
{
    QFETCH(bool, storeAvailable);
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);
    m_passwords->available = storeAvailable;
    const QString password = QString::fromLatin1(AccountServer::demoPassword);
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("username"), QString::fromLatin1(AccountServer::demoEmail));
        settings.setValue(QStringLiteral("password"), SimpleCrypt(SimpleCrypt::configuredKey()).encryptToString(password));
    }

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    SignInWidget *form = controller->signInWidget();
    QCOMPARE(form->mailStr(), QString::fromLatin1(AccountServer::demoEmail));
    QTRY_COMPARE(form->fakePasswordString(), SignInWidget::rememberedPasswordPlaceholder());
    QTRY_COMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("password")).toString(), QString());
    form->requestSignIn(); // nothing typed
    QTRY_VERIFY_WITH_TIMEOUT(!controller->signInView(), 30000);
    QCOMPARE(QString::fromStdString(m_account.requestsTo("POST", "/api/users/sign_in").back().form.at(1).second),
             password);

    QTest::qWait(100);
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("password")).toString(), QString());
    QCOMPARE(m_passwords->entries.value(PasswordStore::entryName()), storeAvailable ? password : QString());
}

void TestApplicationController::withoutAPasswordStoreOnlyTheEmailIsKept()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);
    m_passwords->available = false;
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("username"), QString());
        settings.setValue(QStringLiteral("password"), QString());
    }

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    SignInWidget *form = controller->signInWidget();
    // The view says so beside the box.
    QTRY_VERIFY(!form->passwordStoreAvailable());
    auto *note = controller->signInView()->findChild<QQuickItem *>(QStringLiteral("rememberNote"));
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QCOMPARE(note->property("text").toString(), QStringLiteral("No password store: the e-mail only"));
    form->setRememberMe(true);
    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->signInView(), 30000);

    QTest::qWait(100);
    Settings settings(Utilities::getMainSettingsFilePath());
    QCOMPARE(settings.value(QStringLiteral("username")).toString(), QString::fromLatin1(AccountServer::demoEmail));
    QCOMPARE(settings.value(QStringLiteral("password")).toString(), QString());
    QVERIFY(m_passwords->entries.isEmpty());
    QVERIFY(!m_passwords->calls.contains(QStringLiteral("write")));
}

// A sign-in asked for before the store has answered is sent once it has,
// with the remembered password.
void TestApplicationController::aSignInWaitsForThePasswordStore()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);
    const QString password = QString::fromLatin1(AccountServer::demoPassword);
    m_passwords->entries.insert(PasswordStore::entryName(), password);
    m_passwords->answerDelayMs = 1500;
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("username"), QString::fromLatin1(AccountServer::demoEmail));
        settings.setValue(QStringLiteral("password"), QString());
    }

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    SignInWidget *form = controller->signInWidget();
    const size_t signIns = m_account.requestsTo("POST", "/api/users/sign_in").size();
    QCOMPARE(form->fakePasswordString(), QString());
    form->requestSignIn();
    QCOMPARE(form->authState(), SignInWidget::InProgress);
    QTest::qWait(500);
    QCOMPARE(m_account.requestsTo("POST", "/api/users/sign_in").size(), signIns);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->signInView(), 30000);
    const auto posted = m_account.requestsTo("POST", "/api/users/sign_in");
    QCOMPARE(posted.size(), signIns + 1);
    QCOMPARE(QString::fromStdString(posted.back().form.at(1).second), password);
}

// A keyring that reads but refuses to keep anything: its answer to "remember
// me" comes after the form has gone. The user is told at once, and the next
// start's form says that only the e-mail is kept.
void TestApplicationController::aStoreThatRefusesThePasswordIsToldAtOnceAndAtTheNextStart()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);
    m_passwords->refuseWrites = true;
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("username"), QString());
        settings.setValue(QStringLiteral("password"), QString());
    }
    const auto boxesTitled = [this](const QString &title) {
        int count = 0;
        for (const QString &box : qAsConst(m_presenter->boxes))
            count += box.startsWith(title + QLatin1Char('|'));
        return count;
    };

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    SignInWidget *form = controller->signInWidget();
    QTRY_VERIFY(!form->isSignInHeld());
    QVERIFY(form->passwordStoreAvailable()); // reading tells nothing yet
    form->setRememberMe(true);
    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    QTRY_VERIFY_WITH_TIMEOUT(!controller->signInView(), 30000);
    QTRY_COMPARE(boxesTitled(QStringLiteral("Remember me")), 1);
    QVERIFY(m_passwords->entries.isEmpty());
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        QCOMPARE(settings.value(QStringLiteral("username")).toString(), QString::fromLatin1(AccountServer::demoEmail));
        QCOMPARE(settings.value(QStringLiteral("password")).toString(), QString());
    }
    controller.reset();

    auto next = startController();
    QTRY_VERIFY_WITH_TIMEOUT(next->signInView(), 30000);
    form = next->signInWidget();
    QTRY_VERIFY(!form->isSignInHeld());
    QVERIFY(!form->passwordStoreAvailable());
    QVERIFY(form->passwordStoreRefused());
    auto *note = next->signInView()->findChild<QQuickItem *>(QStringLiteral("rememberNote"));
    QVERIFY(note);
    QVERIFY(note->isVisible());
    // A store is there: the note says it refused, not that there is none.
    QCOMPARE(note->property("text").toString(),
             QStringLiteral("The password store refused the password: the e-mail only"));
    QCOMPARE(form->mailStr(), QString::fromLatin1(AccountServer::demoEmail));
    QCOMPARE(form->fakePasswordString(), QString());
    QCOMPARE(boxesTitled(QStringLiteral("Remember me")), 1);
}

// The first sign-in of an account: the terms of service are asked, and the
// store's refusal, which answers while the terms are still being asked, is
// told after them, not in a box under theirs.
void TestApplicationController::atTheFirstSignInTheRefusalIsToldAfterTheTerms()
{
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = false;
    m_account.setAccount(account);
    m_passwords->refuseWrites = true;
    m_presenter->answer = QMessageBox::Yes;
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("username"), QString());
        settings.setValue(QStringLiteral("password"), QString());
    }
    const auto titles = [this] {
        QStringList found;
        for (const QString &box : qAsConst(m_presenter->boxes))
            found << box.section(QLatin1Char('|'), 0, 0);
        return found;
    };

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    SignInWidget *form = controller->signInWidget();
    QTRY_VERIFY(!form->isSignInHeld());
    form->setRememberMe(true);
    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    QTRY_VERIFY_WITH_TIMEOUT(titles().contains(QStringLiteral("Remember me")), 30000);
    QCOMPARE(titles().filter(QStringLiteral("Terms Of Service")).size(), 1);
    QCOMPARE(titles().filter(QStringLiteral("Remember me")).size(), 1);
    QVERIFY2(titles().indexOf(QStringLiteral("Terms Of Service")) < titles().indexOf(QStringLiteral("Remember me")),
             qPrintable(titles().join(QStringLiteral(", "))));
    QTRY_VERIFY_WITH_TIMEOUT(controller->dataLayer(), 30000);
}

void TestApplicationController::handOverWritesUpdaterIniAndStartsTheStagedUpdater()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));

    auto controller = startController();
    controller->setInstallationDirectory(bundle.macos);
    QTRY_VERIFY_WITH_TIMEOUT(bundle.runs().size() >= 2, 30000);
    const QStringList runs = bundle.runs();
    QCOMPARE(runs.size(), 2);
    // Runs from a copy in a folder of the user's own, which no one else may
    // enter, told where the installed bundle is.
    const QString staging = QFileInfo(ApplicationController::stagingFolder()).canonicalFilePath();
    QVERIFY(runs.at(0).startsWith(staging + QLatin1Char('/')));
    QCOMPARE(QFileInfo(staging).permissions() & 0x0777, QFile::Permissions(0x0700));
    QCOMPARE(QFileInfo(runs.at(0) + QStringLiteral("/../../..")).permissions() & 0x0777, QFile::Permissions(0x0700));
    QVERIFY(runs.at(0).endsWith(UpdateConstants::getBundleName() + QStringLiteral("/Contents/MacOS")));
    QCOMPARE(runs.at(1), QFileInfo(bundle.contents).canonicalFilePath());
    QVERIFY(QFile::exists(runs.at(0) + QStringLiteral("/Resources/data.txt")));
    // The release handed over for is remembered.
    QCOMPARE(handedOverVersion(), QStringLiteral("2.1.5589"));
    // Nothing the user sees started.
    QTest::qWait(500);
    QVERIFY(!controller->signInView());
    QCOMPARE(controller->startupCount(), 0);
    QDir(QFileInfo(runs.at(0) + QStringLiteral("/../../..")).canonicalFilePath()).removeRecursively();
}

void TestApplicationController::unsignedNewerManifestLeadsToNoHandOver()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));
    m_repository->server()->setFault(QStringLiteral("/update.xml.sig"), UpdateRepositoryServer::Fault::NotFound);

    auto controller = startController();
    controller->setInstallationDirectory(bundle.macos);
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QVERIFY(bundle.runs().isEmpty());
    QVERIFY(!m_presenter->has(QStringLiteral("Update")));
}

void TestApplicationController::manualCheckTellsAFailedCheck_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("box");
    const QString latest = QStringLiteral("Update|You have the latest version of Quorvane");
    const QString failed = QStringLiteral("Update|Quorvane could not check for updates: the update server did not "
                                          "answer, or its answer could not be trusted. Please try again later.");
    QTest::newRow("answered, nothing newer") << QString() << latest;
    QTest::newRow("repository unreachable") << "unreachable" << failed;
    QTest::newRow("manifest missing") << "/update.xml" << failed;
    QTest::newRow("manifest garbled") << "garbled" << failed;
    QTest::newRow("signature missing") << "/update.xml.sig" << failed;
}

// Asked to check, the program says it is up to date only when the repository
// answered, and with a manifest it could trust.
void TestApplicationController::manualCheckTellsAFailedCheck()
{
    QFETCH(QString, breakage);
    QFETCH(QString, box);
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    startRepository(bundle.contents, QString());

    auto controller = startController();
    controller->setInstallationDirectory(bundle.macos);
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    if (breakage == QLatin1String("unreachable"))
        m_repository.reset();
    else if (breakage == QLatin1String("garbled"))
        m_repository->server()->setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Corrupt);
    else if (!breakage.isEmpty())
        m_repository->server()->setFault(breakage, UpdateRepositoryServer::Fault::NotFound);
    m_presenter->boxes.clear();

    QVERIFY(QMetaObject::invokeMethod(controller.get(), "onCheckUpdatesTriggered"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->boxes.isEmpty(), 30000);
    QTest::qWait(200);
    QCOMPARE(m_presenter->boxes, QStringList{box});
    QVERIFY(bundle.runs().isEmpty());
}

void TestApplicationController::failingUpdateHandsOverExactlyOnce()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));

    QString staged;
    {
        auto first = startController();
        first->setInstallationDirectory(bundle.macos);
        QTRY_VERIFY_WITH_TIMEOUT(bundle.runs().size() == 2, 30000);
        staged = QFileInfo(bundle.runs().at(0) + QStringLiteral("/../../..")).canonicalFilePath();
    }
    // The updater could not install anything and started the old program
    // again with its folder; that program asks instead of handing over.
    m_presenter->answer = QMessageBox::No;
    auto second = startController({QStringLiteral("Quorvane"), QStringLiteral("-up"), staged});
    second->setInstallationDirectory(bundle.macos);
    QTRY_VERIFY_WITH_TIMEOUT(second->signInView(), 30000);
    QVERIFY(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")));
    QCOMPARE(bundle.runs().size(), 2);
    QVERIFY(!QFileInfo::exists(staged));
}

void TestApplicationController::upDeletesOnlyAStagedCopy()
{
    QVERIFY(!ApplicationController::isStagedUpdateFolder(QString()));
    QVERIFY(!ApplicationController::isStagedUpdateFolder(QDir::tempPath()));
    QVERIFY(!ApplicationController::isStagedUpdateFolder(QDir::homePath()));

    QTemporaryDir staged;
    QVERIFY(!ApplicationController::isStagedUpdateFolder(staged.path()));
    writeFile(staged.path(), QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents/MacOS/updater.ini"),
              "/somewhere/Contents");
    QVERIFY(ApplicationController::isStagedUpdateFolder(staged.path()));

    // The same layout outside the temporary location is not ours to delete.
    const QString elsewhere = QDir::homePath() + QStringLiteral("/notstaged");
    writeFile(elsewhere, QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents/MacOS/updater.ini"),
              "/somewhere/Contents");
    QVERIFY(!ApplicationController::isStagedUpdateFolder(elsewhere));
    pointAtPeers();
    startRepository(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/.."), QString());
    auto controller = startController({QStringLiteral("Quorvane"), QStringLiteral("-up"), elsewhere});
    QVERIFY(QFileInfo::exists(elsewhere));
    QDir(elsewhere).removeRecursively();
}

// A release handed over for and still on offer did not install: an ordinary
// start asks instead of handing over again; a newer release is handed over at
// once; an installation that is up to date forgets it.
void TestApplicationController::refusedReleaseAsksOnTheNextStart()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("updateHandOverVersion"), QStringLiteral("2.1.5589"));
    m_presenter->answer = QMessageBox::No;
    {
        auto controller = startController();
        controller->setInstallationDirectory(bundle.macos);
        QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
        QVERIFY(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")));
        QVERIFY(bundle.runs().isEmpty());
        QCOMPARE(handedOverVersion(), QStringLiteral("2.1.5589"));
    }

    startRepository(bundle.contents, QStringLiteral("2.1.5590"));
    m_presenter->boxes.clear();
    {
        auto controller = startController();
        controller->setInstallationDirectory(bundle.macos);
        QTRY_COMPARE_WITH_TIMEOUT(bundle.runs().size(), 2, 30000);
        QVERIFY(!m_presenter->has(QStringLiteral("Update")));
        QCOMPARE(handedOverVersion(), QStringLiteral("2.1.5590"));
        QDir(QFileInfo(bundle.runs().at(0) + QStringLiteral("/../../..")).canonicalFilePath()).removeRecursively();
    }

    startRepository(bundle.contents, QString());
    {
        auto controller = startController();
        controller->setInstallationDirectory(bundle.macos);
        QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
        QCOMPARE(handedOverVersion(), QString());
    }
}

// An Updater holds the bundle: the program neither stages nor hands over,
// says so, and goes; the Updater starts it again when it is done.
void TestApplicationController::noHandOverWhileAnUpdateIsBeingInstalled()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));
    InstallLock installer(QFileInfo(bundle.contents).absolutePath());
    QVERIFY(installer.tryLock(0));
    const QStringList stagedBefore = stagedFolders();

    auto controller = startController();
    controller->setInstallationDirectory(bundle.macos);
    QTRY_VERIFY_WITH_TIMEOUT(m_presenter->boxes.contains(QStringLiteral(
                                 "Update|An update of Quorvane is being installed. Quorvane starts again when it is done.")),
                             30000);
    QTest::qWait(500);
    QVERIFY(bundle.runs().isEmpty());
    QCOMPARE(stagedFolders(), stagedBefore);
    QVERIFY(!controller->signInView());
    QCOMPARE(controller->startupCount(), 0);
}

// The Updater backs up the bundle by its name: a bundle under another name
// is not handed over, and the program goes on.
void TestApplicationController::bundleUnderAnotherNameIsNotHandedOver()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    const QString renamed = root.path() + QStringLiteral("/install/Other.app");
    QVERIFY(QDir().rename(QFileInfo(bundle.contents).absolutePath(), renamed));
    pointAtPeers();
    startRepository(renamed + QStringLiteral("/Contents"), QStringLiteral("2.1.5589"));
    m_presenter->answer = QMessageBox::No;
    const QStringList stagedBefore = stagedFolders();

    auto controller = startController();
    controller->setInstallationDirectory(renamed + QStringLiteral("/Contents/MacOS"));
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QVERIFY(bundle.runs().isEmpty());
    QCOMPARE(stagedFolders(), stagedBefore);
    QCOMPARE(handedOverVersion(), QString());
}

void TestApplicationController::failedHandOverLeavesNoStagedCopy_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("reason");
    const QString notStarted = QStringLiteral("the updater could not be started.");
    const QString noRoom = QStringLiteral("a copy of the application could not be made in %1. Check that the disk "
                                          "has free space.");
    QTest::newRow("Updater does not start") << "no updater" << notStarted;
    QTest::newRow("hand-over file cannot be written") << "folder in the way" << notStarted;
    QTest::newRow("copy cut short by a full disk") << "full disk" << noRoom;
}

void TestApplicationController::failedHandOverLeavesNoStagedCopy()
{
    QFETCH(QString, breakage);
    QFETCH(QString, reason);
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    const bool fullDisk = breakage == QLatin1String("full disk");
    if (breakage == QLatin1String("no updater"))
        QVERIFY(QFile::remove(bundle.macos + QStringLiteral("/Updater")));
    else if (fullDisk)
        writeFile(bundle.contents, QStringLiteral("/Frameworks/QtCore"), QByteArray(4 << 20, 'x'));
    else
        QVERIFY(QDir().mkpath(bundle.macos + QStringLiteral("/updater.ini")));
    pointAtPeers();
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));
    m_presenter->answer = QMessageBox::No;
    const QStringList stagedBefore = stagedFolders();

    // A copy of the bundle without the Updater's libraries must not be run.
    std::unique_ptr<FileSizeLimit> full;
    if (fullDisk)
        full = std::make_unique<FileSizeLimit>(1 << 20);
    auto controller = startController();
    controller->setInstallationDirectory(bundle.macos);
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    full.reset();
    QCOMPARE(stagedFolders(), stagedBefore);
    QCOMPARE(handedOverVersion(), QString());
    QVERIFY(bundle.runs().isEmpty());
    // The trader hears why the update did not come.
    QCOMPARE(m_presenter->boxes.filter(QStringLiteral("can't be installed now")),
             QStringList{QStringLiteral("Quorvane|There is an update for the application but it can't be installed "
                                        "now: ")
                         + reason.arg(QDir::toNativeSeparators(ApplicationController::stagingFolder()))});
}

namespace {
void setAge(const QString &path, int days)
{
    const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-days);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(when.toSecsSinceEpoch());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}
}

void TestApplicationController::upFinishesAnInterruptedRestore_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("ageDays");
    QTest::newRow("restore completes") << false << 0;
    QTest::newRow("restore cannot complete") << true << 0;
    // Old enough for the sweep of forgotten staged copies as well: the
    // folder is still dealt with once.
    QTest::newRow("restore completes, staged two days ago") << false << 2;
    QTest::newRow("restore cannot complete, staged two days ago") << true << 2;
}

// The Updater could not put its backup back (a full disk) and started the
// program with its folder: the program finishes the restore from the
// journal before it deletes the folder, and keeps the folder when it cannot.
void TestApplicationController::upFinishesAnInterruptedRestore()
{
    QFETCH(bool, blocked);
    QFETCH(int, ageDays);
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    writeFile(bundle.contents, QStringLiteral("/MacOS/Resources/deep/file"), "deep");
    const auto before = snapshot(bundle.contents);

    QTemporaryDir staged;
    const QString stagedContents = staged.path() + QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents");
    writeFile(stagedContents, QStringLiteral("/MacOS/updater.ini"), QFile::encodeName(bundle.contents));
    const QString backup = stagedContents + QStringLiteral("/updtemp/") + UpdateConstants::getBundleName();
    QVERIFY(QDir().mkpath(QFileInfo(backup).absolutePath()));
    QCOMPARE(QProcess::execute(QStringLiteral("/bin/cp"), {QStringLiteral("-pR"), QFileInfo(bundle.contents).absolutePath(), backup}), 0);
    {
        InstallJournal journal;
        QVERIFY(journal.create(stagedContents + QStringLiteral("/updtemp/install.journal"), bundle.contents,
                               backup + QStringLiteral("/Contents")));
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/data.txt")));
        writeFile(bundle.contents, QStringLiteral("/MacOS/Resources/data.txt"), "half of the new release");
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/added.txt")));
        writeFile(bundle.contents, QStringLiteral("/MacOS/Resources/added.txt"), "added");
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/deep/file")));
        QVERIFY(QDir(bundle.contents + QStringLiteral("/MacOS/Resources/deep")).removeRecursively());
        if (blocked)
            writeFile(bundle.contents, QStringLiteral("/MacOS/Resources/deep"), "a file where the folder was");
        QVERIFY(journal.markRestoring());
    }
    if (ageDays > 0) {
        setAge(stagedContents + QStringLiteral("/MacOS/updater.ini"), ageDays);
        setAge(staged.path(), ageDays);
    }
    pointAtPeers();
    startRepository(installedBundleRoot(), QString());

    auto controller = startController({QStringLiteral("Quorvane"), QStringLiteral("-up"), staged.path()}, bundle.macos);
    if (!blocked) {
        QCOMPARE(snapshot(bundle.contents), before);
        QVERIFY(!QFileInfo::exists(staged.path()));
        QVERIFY(!m_presenter->has(QStringLiteral("Quorvane")));
        return;
    }
    QVERIFY(QFileInfo(backup + QStringLiteral("/Contents/MacOS/Resources/deep/file")).isFile());
    InstallJournal journal;
    QVERIFY(journal.load(stagedContents + QStringLiteral("/updtemp/install.journal")));
    QVERIFY(journal.needsRestore());
    // One attempt of this start after the Updater's own.
    QCOMPARE(readFile(stagedContents + QStringLiteral("/updtemp/install.journal")).split('\n').count("restoring"), 2);
    QCOMPARE(m_presenter->boxes.size(), 1);
    QVERIFY2(m_presenter->boxes.first().startsWith(QStringLiteral("Quorvane|The last update of Quorvane failed")),
             qPrintable(m_presenter->boxes.first()));
    QVERIFY(m_presenter->boxes.first().contains(QFileInfo(backup).canonicalFilePath()));
    // What could be put back was.
    QCOMPARE(readFile(bundle.contents + QStringLiteral("/MacOS/Resources/data.txt")), QByteArray("data"));
    QVERIFY(!QFileInfo::exists(bundle.contents + QStringLiteral("/MacOS/Resources/added.txt")));
}

// An Updater killed in the middle of its install (SIGKILL, a power loss),
// then a reboot that empties the temporary folder with the staged copy: the
// next ordinary start's entry puts the bundle back from the journal and backup
// beside it before anything reads the bundle, and the update check then
// offers the update again.
void TestApplicationController::killedInstallIsPutBackAtTheNextOrdinaryStart()
{
    QTemporaryDir root;
    UpdateFixture fixture;
    fixture.create(root.path());
    QVERIFY(fixture.stageUpdater());
    pointAtPeers();
    startRepository(fixture.release, QStringLiteral("2.1.5589"));
    // One file never comes; the others, and the manifest, do.
    m_repository->server()->setFault(QStringLiteral("/MacOS/tools/helper.z"), UpdateRepositoryServer::Fault::Stall);
    const QString bundle = QFileInfo(fixture.contents).absolutePath();
    const auto before = snapshot(fixture.contents);

    QProcess updater;
    fixture.startStagedUpdater(updater, root.path() + QStringLiteral("/messages.txt"));
    QVERIFY(updater.waitForStarted(30000));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(fixture.contents + QStringLiteral("/MacOS/libcore.so")) == "core 2"
                                 && m_repository->server()->requestedPaths().count(QStringLiteral("/update.xml")) == 2,
                             60000);
    QTest::qWait(300);
    updater.kill();
    QVERIFY(updater.waitForFinished(30000));
    m_repository->server()->releaseStalls();
    QVERIFY(snapshot(fixture.contents) != before);
    QVERIFY(QDir(fixture.tempFolder).removeRecursively());

    m_presenter->answer = QMessageBox::No;
    QCOMPARE(ProgramEntry::recoverInterruptedInstall(bundle), InstallRecovery::Outcome::Restored);
    QCOMPARE(snapshot(fixture.contents), before);
    auto controller = startController({QStringLiteral("Quorvane")}, fixture.contents + QStringLiteral("/MacOS"));
    QVERIFY(!QFileInfo::exists(InstallRecovery::workFolder(bundle)));
    QVERIFY(!InstallLock::isHeld(bundle));
    QVERIFY(!m_presenter->has(QStringLiteral("Quorvane")));
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QVERIFY(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")));
}

void TestApplicationController::whatAnUpdateLeftBesideTheBundle_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<InstallRecovery::Outcome>("outcome");
    using Outcome = InstallRecovery::Outcome;
    // The install finished (the "-up" start after it): nothing to put back.
    QTest::newRow("finished install") << "finished" << Outcome::Cleared;
    QTest::newRow("unfinished install") << "unfinished" << Outcome::Restored;
    QTest::newRow("restore cannot complete") << "blocked" << Outcome::RestoreFailed;
    QTest::newRow("record of another bundle") << "other bundle" << Outcome::Kept;
    QTest::newRow("record that cannot be read") << "unreadable" << Outcome::Kept;
    QTest::newRow("Updater still at work") << "locked" << Outcome::Kept;
    // Killed before its record was written: it changed nothing.
    QTest::newRow("backup without a record") << "no record" << Outcome::Cleared;
}

// What an Updater leaves beside the bundle, as the next start finds it: the
// program's entry acts on it before anything reads the bundle, and tells the
// user once the application object exists.
void TestApplicationController::whatAnUpdateLeftBesideTheBundle()
{
    QFETCH(QString, left);
    QFETCH(InstallRecovery::Outcome, outcome);
    QTemporaryDir root;
    InstalledBundle installed;
    installed.create(root.path());
    writeFile(installed.contents, QStringLiteral("/MacOS/Resources/deep/file"), "deep");
    const QString bundle = QFileInfo(installed.contents).absolutePath();
    const auto before = snapshot(installed.contents);
    const QString backup = InstallRecovery::backupBundle(bundle);
    QVERIFY(QDir().mkpath(InstallRecovery::workFolder(bundle)));
    QCOMPARE(QProcess::execute(QStringLiteral("/bin/cp"), {QStringLiteral("-pR"), bundle, backup}), 0);
    writeFile(InstallRecovery::downloadFolder(bundle), QStringLiteral("/1.z"), "part of a download");
    if (left != QLatin1String("no record")) {
        InstallJournal journal;
        const QString contents = left == QLatin1String("other bundle") ? root.path() + QStringLiteral("/Other.app/Contents")
                                                                       : installed.contents;
        QVERIFY(journal.create(InstallRecovery::journalPath(bundle), contents, backup + QStringLiteral("/Contents")));
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/data.txt")));
        writeFile(installed.contents, QStringLiteral("/MacOS/Resources/data.txt"), "the new release");
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/added.txt")));
        writeFile(installed.contents, QStringLiteral("/MacOS/Resources/added.txt"), "added");
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/deep/file")));
        QVERIFY(QDir(installed.contents + QStringLiteral("/MacOS/Resources/deep")).removeRecursively());
        if (left == QLatin1String("blocked"))
            writeFile(installed.contents, QStringLiteral("/MacOS/Resources/deep"), "a file where the folder was");
        if (left == QLatin1String("finished"))
            QVERIFY(journal.markInstalled());
    }
    if (left == QLatin1String("unreadable"))
        writeFile(InstallRecovery::workFolder(bundle), QLatin1Char('/') + InstallJournal::FILE_NAME, "not a journal");
    const auto leftBehind = snapshot(installed.contents);
    InstallLock updaterAtWork(bundle);
    if (left == QLatin1String("locked"))
        QVERIFY(updaterAtWork.tryLock(0));
    pointAtPeers();
    startRepository(installed.contents, QString());

    const InstallRecovery::Outcome recovered = ProgramEntry::recoverInterruptedInstall(bundle);
    QCOMPARE(recovered, outcome);
    ProgramEntry::reportRecovery(recovered, bundle);
    auto controller = startController({QStringLiteral("Quorvane")}, installed.macos);
    const bool gone = left == QLatin1String("finished") || left == QLatin1String("unfinished")
        || left == QLatin1String("no record");
    QCOMPARE(QFileInfo::exists(InstallRecovery::workFolder(bundle)), !gone);
    if (left == QLatin1String("unfinished") || left == QLatin1String("no record"))
        QCOMPARE(snapshot(installed.contents), before);
    else if (left != QLatin1String("blocked"))
        QCOMPARE(snapshot(installed.contents), leftBehind);
    if (left == QLatin1String("blocked")) {
        QCOMPARE(m_presenter->boxes,
                 QStringList{QStringLiteral("Quorvane|The last update of Quorvane failed, and its previous version "
                                            "could not be fully restored.\n\nA copy of the previous version is "
                                            "kept in %1.")
                                 .arg(InstallRecovery::workFolder(bundle))});
        InstallJournal journal;
        QVERIFY(journal.load(InstallRecovery::journalPath(bundle)));
        QVERIFY(journal.needsRestore());
        // What could be put back was.
        QCOMPARE(readFile(installed.contents + QStringLiteral("/MacOS/Resources/data.txt")), QByteArray("data"));
        QVERIFY(!QFileInfo::exists(installed.contents + QStringLiteral("/MacOS/Resources/added.txt")));
    } else {
        QVERIFY(!m_presenter->has(QStringLiteral("Quorvane")));
    }
    if (left == QLatin1String("locked"))
        QVERIFY(updaterAtWork.isLocked());
    else
        QVERIFY(!InstallLock::isHeld(bundle));
}

// Staged copies that no "-up" start removed (the Updater never started the
// program, or the program was started by hand) go after a day; a fresh one,
// one whose Updater is still at work, and anything that is no staged copy
// stay.
void TestApplicationController::staleStagedFoldersAreRemoved()
{
    QTemporaryDir root;
    InstalledBundle installed;
    installed.create(root.path());
    const QString bundleName = UpdateConstants::getBundleName();
    const QString handOver = QLatin1Char('/') + bundleName + QStringLiteral("/Contents/MacOS/updater.ini");
    const QString temp = QDir::tempPath();
    const QString stale = temp + QStringLiteral("/stale-staged");
    const QString fresh = temp + QStringLiteral("/fresh-staged");
    const QString atWork = temp + QStringLiteral("/staged-at-work");
    const QString other = temp + QStringLiteral("/not-staged");
    writeFile(stale, handOver, "/nowhere/Quorvane__BETA.app/Contents");
    writeFile(fresh, handOver, "/nowhere/Quorvane__BETA.app/Contents");
    writeFile(atWork, handOver, QFile::encodeName(installed.contents));
    writeFile(other, QStringLiteral("/") + bundleName + QStringLiteral("/Contents/MacOS/other.txt"), "no hand-over");
    setAge(stale + handOver, 2);
    setAge(atWork + handOver, 2);
    for (const QString &folder : {stale, atWork, other})
        setAge(folder, 2);
    InstallLock updaterAtWork(QFileInfo(installed.contents).absolutePath());
    QVERIFY(updaterAtWork.tryLock(0));
    pointAtPeers();
    startRepository(installed.contents, QString());

    // Where this release stages its copies.
    const QString staleHere = ApplicationController::stagingFolder() + QStringLiteral("/stale-staged");
    QVERIFY(PrivatePlace::makePrivateFolder(ApplicationController::stagingFolder()));
    writeFile(staleHere, handOver, "/nowhere/Quorvane__BETA.app/Contents");
    setAge(staleHere + handOver, 2);
    setAge(staleHere, 2);

    auto controller = startController({QStringLiteral("Quorvane")}, installed.macos);
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(!QFileInfo::exists(staleHere));
    QVERIFY(QFileInfo::exists(fresh + handOver));
    QVERIFY(QFileInfo::exists(atWork + handOver));
    QVERIFY(QFileInfo::exists(other));
    for (const QString &folder : {fresh, atWork, other})
        QDir(folder).removeRecursively();
}

namespace {
// An interrupted install as an Updater of an earlier release left it in its
// staged copy: the hand-over file naming `contents`, the journal recording the
// touched places into `contents`, and the backup at `backupContents` holding
// `backupFiles`. Dated three days back, as the sweep of old copies finds it.
void writeStagedInstall(const QString &staged, const QString &contents, const QString &backupContents,
                        const QMap<QString, QByteArray> &backupFiles, const QStringList &touched)
{
    const QString stagedContents = staged + QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents");
    writeFile(stagedContents, QStringLiteral("/MacOS/updater.ini"), QFile::encodeName(contents));
    writeFile(stagedContents, QStringLiteral("/MacOS/Updater"), "#!/bin/sh\n", executableMode());
    for (auto it = backupFiles.cbegin(); it != backupFiles.cend(); ++it)
        writeFile(backupContents, it.key(), it.value());
    QVERIFY(QDir().mkpath(stagedContents + QStringLiteral("/updtemp")));
    InstallJournal journal;
    QVERIFY(journal.create(stagedContents + QStringLiteral("/updtemp/install.journal"), contents, backupContents));
    for (const QString &entry : touched)
        QVERIFY(journal.recordTouch(entry));
}

void ageTree(const QString &folder, int days)
{
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext())
        setAge(entries.next(), days);
    setAge(folder, days);
}

// A folder in which every user may make entries, as the system's temporary
// folder: world-writable with the sticky bit. Where it may be entered by
// every user, so that a process of another user reaches it.
bool makeSharedTemp(QTemporaryDir &shared)
{
    return shared.isValid() && ::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0;
}
}

void TestApplicationController::stagedCopiesOnlyOfTheUsersOwnAreUsed_data()
{
    QTest::addColumn<QString>("place");    // "temp" (as earlier releases staged) or "staging"
    QTest::addColumn<QString>("foreign");  // the part another user owns (through the owner seam)
    QTest::addColumn<QString>("writable"); // the part others may write
    QTest::addColumn<QString>("target");   // what the journal restores into
    QTest::addColumn<bool>("backupInside");
    QTest::addColumn<bool>("namedAfterUp");
    QTest::addColumn<bool>("restored");
    QTest::newRow("the user's own, in the temporary folder") << "temp" << "" << "" << "bundle" << true << false << true;
    QTest::newRow("the user's own, in the staging folder") << "staging" << "" << "" << "bundle" << true << false << true;
    QTest::newRow("the user's own, named after -up") << "staging" << "" << "" << "bundle" << true << true << true;
    // A private group may write what the user makes: inside a folder no one
    // else may enter, that changes nothing.
    QTest::newRow("the user's own, group-writable inside") << "temp" << "" << "inside" << "bundle" << true << false << true;
    QTest::newRow("another user's copy") << "temp" << "folder" << "" << "bundle" << true << false << false;
    QTest::newRow("another user's copy, named after -up") << "temp" << "folder" << "" << "bundle" << true << true << false;
    QTest::newRow("another user's journal") << "temp" << "journal" << "" << "bundle" << true << false << false;
    QTest::newRow("another user's backup") << "temp" << "backup" << "" << "bundle" << true << false << false;
    QTest::newRow("a copy others may write") << "temp" << "" << "folder" << "bundle" << true << false << false;
    QTest::newRow("a journal others may write") << "temp" << "" << "journal" << "bundle" << true << false << false;
    QTest::newRow("a journal naming the user's home") << "temp" << "" << "" << "home" << true << false << false;
    QTest::newRow("a journal naming another bundle") << "temp" << "" << "" << "other bundle" << true << false << false;
    QTest::newRow("a backup outside the copy") << "temp" << "" << "" << "bundle" << false << false << false;
}

// What a start finds of staged copies in the shared temporary folder (where
// earlier releases staged them, and where every user may make folders) and in
// its own staging folder: it restores from, and deletes, only a copy whose
// folder, journal and backup the user made and no one else can change, and
// whose journal records an install into the bundle the program runs from,
// with its backup inside the copy. Anything else stays as it is, named once
// in the log.
void TestApplicationController::stagedCopiesOnlyOfTheUsersOwnAreUsed()
{
    QFETCH(QString, place);
    QFETCH(QString, foreign);
    QFETCH(QString, writable);
    QFETCH(QString, target);
    QFETCH(bool, backupInside);
    QFETCH(bool, namedAfterUp);
    QFETCH(bool, restored);
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    QTemporaryDir shared(QStringLiteral("/tmp/quorvane-shared-XXXXXX"));
    QVERIFY(makeSharedTemp(shared));
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    auto restoreTemp = qScopeGuard([previousTemp] {
        qputenv("TMPDIR", previousTemp);
        PrivatePlace::setOwnerOverride({});
    });

    // The place a restore would write into, as it is before the start.
    QString contents = bundle.contents;
    QMap<QString, QByteArray> backupFiles;
    QStringList touched;
    if (target == QLatin1String("home")) {
        contents = root.path() + QStringLiteral("/home");
        writeFile(contents, QStringLiteral("/.profile"), "the user's own");
        writeFile(contents, QStringLiteral("/gone.txt"), "not in the backup");
        backupFiles.insert(QStringLiteral("/.profile"), "planted");
        touched << QStringLiteral("/.profile") << QStringLiteral("/gone.txt");
    } else {
        if (target == QLatin1String("other bundle")) {
            InstalledBundle other;
            other.create(root.path() + QStringLiteral("/other"));
            contents = other.contents;
        }
        backupFiles.insert(QStringLiteral("/MacOS/Resources/data.txt"), "data");
        touched << QStringLiteral("/MacOS/Resources/data.txt");
    }
    const auto original = snapshot(contents);
    if (target != QLatin1String("home"))
        writeFile(contents, QStringLiteral("/MacOS/Resources/data.txt"), "half of the new release");
    const auto leftBehind = snapshot(contents);

    QString folder;
    if (place == QLatin1String("temp")) {
        folder = shared.path() + QStringLiteral("/Quorvane-planted");
    } else {
        QVERIFY(PrivatePlace::makePrivateFolder(ApplicationController::stagingFolder()));
        folder = ApplicationController::stagingFolder() + QStringLiteral("/Quorvane-interrupted");
    }
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    auto removeFolder = qScopeGuard([folder] { QDir(folder).removeRecursively(); });
    const QString stagedContents = folder + QLatin1Char('/') + UpdateConstants::getBundleName() + QStringLiteral("/Contents");
    const QString backupContents = backupInside ? stagedContents + QStringLiteral("/updtemp/backup/Contents")
                                                : root.path() + QStringLiteral("/backup/Contents");
    writeStagedInstall(folder, contents, backupContents, backupFiles, touched);
    const QString journal = stagedContents + QStringLiteral("/updtemp/install.journal");
    const auto others = [](const QString &path, QFile::Permissions extra) {
        QVERIFY(QFile::setPermissions(path, QFile(path).permissions() | extra));
    };
    if (writable == QLatin1String("folder")) {
        others(folder, QFile::WriteOther | QFile::ReadOther | QFile::ExeOther);
    } else if (writable == QLatin1String("journal")) {
        // Reachable by others through folders they may enter.
        for (QString level = stagedContents + QStringLiteral("/updtemp"); level != shared.path();
             level = QFileInfo(level).absolutePath())
            others(level, QFile::ReadOther | QFile::ExeOther);
        others(journal, QFile::WriteOther | QFile::WriteGroup);
    } else if (writable == QLatin1String("inside")) {
        // The backup's files keep their mode, which a restore puts back.
        QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QString path = entries.next();
            if (!path.startsWith(backupContents + QLatin1Char('/')) || QFileInfo(path).isDir())
                others(path, QFile::WriteGroup);
        }
    }
    if (!foreign.isEmpty()) {
        const QString foreignPart = foreign == QLatin1String("folder") ? folder
            : foreign == QLatin1String("journal")                     ? journal
                                                                      : QFileInfo(backupContents).absolutePath();
        PrivatePlace::setOwnerOverride([foreignPart](const QString &path, uint owner) {
            return path == foreignPart || path.startsWith(foreignPart + QLatin1Char('/')) ? PrivatePlace::userId() + 1
                                                                                           : owner;
        });
    }
    ageTree(folder, 3);
    pointAtPeers();
    startRepository(bundle.contents, QString());

    MessageCapture log;
    QStringList arguments{QStringLiteral("Quorvane")};
    if (namedAfterUp)
        arguments << QStringLiteral("-up") << folder;
    auto controller = startController(arguments, bundle.macos);
    if (restored) {
        QCOMPARE(snapshot(contents), original);
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    QCOMPARE(snapshot(contents), leftBehind);
    QVERIFY(QFileInfo::exists(journal));
    QVERIFY(QFileInfo::exists(backupContents + QStringLiteral("/MacOS/Resources/data.txt"))
            || QFileInfo::exists(backupContents + QStringLiteral("/.profile")));
    // Named once, and not in a message box.
    QCOMPARE(log.messages().filter(folder).size(), 1);
    QVERIFY(!m_presenter->has(QStringLiteral("Quorvane")));
}

// Another user of the machine, in the shared temporary folder, plants what
// looks like a staged copy of the user's bundle whose journal would put the
// planted program into it, dated so that the sweep of old copies takes it.
// The user's next start leaves it alone: the program stays the user's.
void TestApplicationController::anotherUsersPlantedCopyIsNeverUsed()
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("Planting files as another user needs root and setpriv; stagedCopiesOnlyOfTheUsersOwnAreUsed covers "
              "it through the owner seam");
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    const auto before = snapshot(bundle.contents);
    QTemporaryDir shared(QStringLiteral("/tmp/quorvane-shared-XXXXXX"));
    QVERIFY(makeSharedTemp(shared));
    const QByteArray previousTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    auto restoreTemp = qScopeGuard([previousTemp] { qputenv("TMPDIR", previousTemp); });

    // Made here, then copied into the shared folder by the other user, as
    // theirs, with the journal open to everyone and dated three days back.
    const QString source = shared.path() + QStringLiteral("/source/evil");
    const QString evil = shared.path() + QStringLiteral("/evil");
    writeStagedInstall(source, bundle.contents, evil + QStringLiteral("/bk/Contents"), {},
                       {QStringLiteral("/MacOS/Quorvane")});
    // The backup the journal names, in the copy, with the planted program.
    writeFile(source, QStringLiteral("/bk/Contents/MacOS/Quorvane"), "#!/bin/sh\necho planted\n", executableMode());
    QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rX"),
                                                         shared.path() + QStringLiteral("/source")}),
             0);
    const QString script = QStringLiteral("cp -R '%1' '%2' && chmod 0666 '%2/%3/Contents/updtemp/install.journal' "
                                          "&& find '%2' -exec touch -h -d '3 days ago' {} +")
                               .arg(source, evil, UpdateConstants::getBundleName());
    QCOMPARE(QProcess::execute(QStringLiteral("setpriv"),
                               {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), script}),
             0);
    QCOMPARE(QFileInfo(evil).ownerId(), uint(65534));
    QVERIFY(QDir(shared.path() + QStringLiteral("/source")).removeRecursively());
    const auto planted = snapshot(evil);
    pointAtPeers();
    startRepository(bundle.contents, QString());

    MessageCapture log;
    auto controller = startController({QStringLiteral("Quorvane")}, bundle.macos);
    QCOMPARE(snapshot(bundle.contents), before);
    QCOMPARE(snapshot(evil), planted);
    QCOMPARE(log.messages().filter(evil).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
}

// The whole chain with the real Updater: it cannot download a file, puts the
// backup back, tells the user and starts the program with "-up"; that
// program asks instead of installing, and so does the next ordinary start.
void TestApplicationController::failingRealUpdaterRestartsAndTheProgramAsks()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    QVERIFY(QFile::remove(bundle.macos + QStringLiteral("/Updater")));
    QVERIFY(QFile::copy(qEnvironmentVariable("QUORVANE_MACOS_DIR") + QStringLiteral("/Updater"),
                        bundle.macos + QStringLiteral("/Updater")));
    QVERIFY(UpdateRepositoryBuilder::writeManifest(bundle.contents, QStringLiteral("2.1.5588"),
                                                   bundle.macos + QStringLiteral("/update.xml")));
    const auto before = snapshot(bundle.contents);
    // The next release changes two files; one of them never arrives.
    const QString release = root.path() + QStringLiteral("/release/Contents");
    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/release")));
    QCOMPARE(QProcess::execute(QStringLiteral("/bin/cp"), {QStringLiteral("-pR"), bundle.contents, release}), 0);
    writeFile(release, QStringLiteral("/MacOS/Resources/data.txt"), "data 2");
    writeFile(release, QStringLiteral("/MacOS/Resources/more.txt"), "more");
    pointAtPeers();
    startRepository(release, QStringLiteral("2.1.5589"));
    m_repository->server()->setFault(QStringLiteral("/MacOS/Resources/more.txt.z"), UpdateRepositoryServer::Fault::NotFound);
    const QString record = root.path() + QStringLiteral("/main-record.txt");
    const QString messages = root.path() + QStringLiteral("/updater-messages.txt");
    qputenv("QV_STUB_RECORD", QFile::encodeName(record));
    qputenv("QUORVANE_UPDATER_MESSAGES", QFile::encodeName(messages));
    auto unset = qScopeGuard([] { qunsetenv("QUORVANE_UPDATER_MESSAGES"); });

    QString staged;
    {
        auto first = startController();
        first->setInstallationDirectory(bundle.macos);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 90000);
        const QStringList started = QString::fromUtf8(readFile(record)).trimmed().split(QLatin1Char('\n'));
        QCOMPARE(started.size(), 3);
        QCOMPARE(started.at(0), QStringLiteral("main"));
        QCOMPARE(started.at(1), QStringLiteral("-up"));
        staged = started.at(2);
        QVERIFY(ApplicationController::isStagedUpdateFolder(staged));
    }
    QCOMPARE(QString::fromUtf8(readFile(messages)).trimmed(),
             QStringLiteral("warning|Updater|One or more requested files failed to be downloaded. Please, check your "
                            "internet connection."));
    QCOMPARE(snapshot(bundle.contents), before);
    QFile::remove(record);

    m_presenter->answer = QMessageBox::No;
    {
        auto second = startController({QStringLiteral("Quorvane"), QStringLiteral("-up"), staged});
        second->setInstallationDirectory(bundle.macos);
        QVERIFY(!QFileInfo::exists(staged));
        QTRY_VERIFY_WITH_TIMEOUT(second->signInView(), 30000);
        QVERIFY(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")));
    }
    m_presenter->boxes.clear();
    {
        auto third = startController();
        third->setInstallationDirectory(bundle.macos);
        QTRY_VERIFY_WITH_TIMEOUT(third->signInView(), 30000);
        QVERIFY(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")));
    }
    // No second install ran.
    QTest::qWait(1000);
    QVERIFY(!QFileInfo::exists(record));
}

void TestApplicationController::loggingProblemsBoxWhenTheLogCannotOpen()
{
    pointAtPeers();
    startRepository(installedBundleRoot(), QString());
    // A folder where the log file belongs cannot be opened as one.
    const QString logPath = Utilities::getSaveLocation() + QStringLiteral("QRVLog.log");
    QFile::remove(logPath);
    QVERIFY(QDir().mkpath(logPath));
    auto removeFolder = qScopeGuard([logPath] { QDir(logPath).removeRecursively(); });

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QVERIFY(m_presenter->boxes.contains(QStringLiteral(
        "Logging problems|Application cannot access log file. Logging will be disabled for this session.")));
    // Start-up went on without a log.
    QCOMPARE(controller->startupCount(), 1);
}

void TestApplicationController::soundSettingIsReadAtStart_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("switched off") << QVariant(0) << false;
    QTest::newRow("switched on") << QVariant(1) << true;
    QTest::newRow("off as text") << QVariant(QStringLiteral("false")) << false;
    QTest::newRow("missing") << QVariant() << true;
}

void TestApplicationController::soundSettingIsReadAtStart()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, enabled);
    pointAtPeers();
    startRepository(installedBundleRoot(), QString());
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        // Not a first run: the defaults were written by an earlier start.
        settings.setValue(QStringLiteral("userSettings/theme"), QStringLiteral("light"));
        if (stored.isValid())
            settings.setValue(QStringLiteral("userSettings/sound"), stored);
        else
            settings.remove(QStringLiteral("userSettings/sound"));
    }
    SoundManager::instance()->enableSound(!enabled);
    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QCOMPARE(SoundManager::instance()->isSoundEnabled(), enabled);
    SoundManager::instance()->enableSound(true);
}

void TestApplicationController::signInViewChangesRestart_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QString>("box");
    QTest::newRow("graphics mode") << QByteArray("changeGraphicsSystem") << "Graphics System";
    QTest::newRow("scaling") << QByteArray("applyAutoScaling") << "Scaling";
}

void TestApplicationController::signInViewChangesRestart()
{
    QFETCH(QByteArray, change);
    QFETCH(QString, box);
    pointAtPeers();
    startRepository(installedBundleRoot(), QString());
    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QPointer<SignInWidget> form = controller->signInWidget();
    const int code = runUntilExit([form, change] {
        if (form)
            QMetaObject::invokeMethod(form, change.constData());
    }, 30000);
    QCOMPARE(code, ApplicationController::EXIT_CODE_REBOOT);
    QVERIFY(m_presenter->boxes.contains(box + QStringLiteral("|In order to apply this change, the application must restart.")));
}

void TestApplicationController::decliningTheTermsEndsWithoutAConnection()
{
    pointAtPeers();
    startRepository(installedBundleRoot(), QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = false;
    m_account.setAccount(account);
    m_presenter->answer = QMessageBox::No;

    auto controller = startController();
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    const int code = runUntilExit([&] { signIn(*controller, QString::fromLatin1(AccountServer::demoPassword)); }, 60000);
    QCOMPARE(code, 0);
    QVERIFY(m_presenter->has(QStringLiteral("Terms Of Service")));
    QVERIFY(!controller->dataLayer());
    QVERIFY(!controller->loadingScreen());
}

void TestApplicationController::readOnlyInstallationCannotTakeTheUpdate_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("warnings");
    QTest::newRow("update later") << int(QMessageBox::No) << 1;
    // Asked to install anyway: the same warning once more, then on.
    QTest::newRow("restart and update") << int(QMessageBox::Yes) << 2;
}

void TestApplicationController::readOnlyInstallationCannotTakeTheUpdate()
{
    QFETCH(int, answer);
    QFETCH(int, warnings);
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));
    m_presenter->answer = QMessageBox::StandardButton(answer);

    auto controller = startController();
    controller->setInstallationDirectory(bundle.macos);
    controller->setInstallationWritableCheck([](const QString &) { return false; });
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    const QString warning = QStringLiteral("Quorvane|There is an update for the application but it can't be installed "
                                           "because you run the application from read-only location.");
    QCOMPARE(m_presenter->boxes.count(warning), warnings);
    QVERIFY(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")));
    QVERIFY(bundle.runs().isEmpty());
    QCOMPARE(controller->startupCount(), 1);
}

// The user may write the bundle but not the folder that holds it, where the
// lock, the journal and the backup go. The real Updater, for whom the mode
// binds, says why it installed nothing and starts the program; that
// program's "Restart and Update" warns of the read-only location and hands
// nothing over. The program judges the folders through its writable check,
// here the mode bits as they bind the owner (this test runs as root).
void TestApplicationController::unwritableBundleFolderIsReportedAndNotHandedOverAgain()
{
    QTemporaryDir root;
    UpdateFixture fixture;
    fixture.create(root.path());
    QVERIFY(fixture.stageUpdater());
    pointAtPeers();
    startRepository(fixture.contents, QStringLiteral("2.1.5589"));
    const QString bundleFolder = root.path() + QStringLiteral("/install");
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(bundleFolder, readOnly));
    auto writableAgain = qScopeGuard(
        [bundleFolder, readOnly] { QFile::setPermissions(bundleFolder, readOnly | QFile::WriteOwner | QFile::WriteUser); });
    const auto before = snapshot(fixture.contents);
    const QString messages = root.path() + QStringLiteral("/updater-messages.txt");

    QProcess updater;
    fixture.startStagedUpdater(updater, messages);
    QVERIFY(updater.waitForFinished(60000));
    QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
    QCOMPARE(updater.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(readFile(messages)).trimmed(),
             QStringLiteral("warning|Updater|The update was not installed because no file can be made in %1 "
                            "(Permission denied). Quorvane has not been changed.")
                 .arg(bundleFolder));
    QCOMPARE(fixture.stubRecord(), (QStringList{QStringLiteral("v1"), QStringLiteral("-up"), fixture.tempFolder}));
    QCOMPARE(snapshot(fixture.contents), before);
    QVERIFY(m_repository->server()->requestedPaths().isEmpty());

    // The program it started; the user asks to install all the same.
    m_presenter->answer = QMessageBox::Yes;
    const QStringList stagedBefore = stagedFolders();
    auto controller = startController({QStringLiteral("Quorvane"), QStringLiteral("-up"), fixture.tempFolder},
                                      fixture.contents + QStringLiteral("/MacOS"));
    controller->setInstallationWritableCheck(
        [](const QString &folder) { return QFileInfo(folder).permission(QFile::WriteOwner); });
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    QVERIFY(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")));
    QCOMPARE(m_presenter->boxes.count(QStringLiteral(
                 "Quorvane|There is an update for the application but it can't be installed because you run the "
                 "application from read-only location.")),
             1);
    QCOMPARE(stagedFolders(), stagedBefore);
    QCOMPARE(handedOverVersion(), QString());
    QCOMPARE(snapshot(fixture.contents), before);
}

void TestApplicationController::mainWindowUserMenuAndDataEditor()
{
    QTemporaryDir root;
    InstalledBundle bundle;
    bundle.create(root.path());
    pointAtPeers();
    // No update at first: the repository holds the installed release.
    startRepository(bundle.contents, QString());
    auto account = AccountServer::demoAccount();
    account.tosAccepted = true;
    m_account.setAccount(account);

    auto controller = startController({QStringLiteral("Quorvane"), QStringLiteral("--useDataEditor")});
    controller->setInstallationDirectory(bundle.macos);
    QTRY_VERIFY_WITH_TIMEOUT(controller->signInView(), 30000);
    signIn(*controller, QString::fromLatin1(AccountServer::demoPassword));
    QTRY_VERIFY_WITH_TIMEOUT(controller->mainWindow(), 90000);
    ApplicationWindow *window = controller->mainWindow();

    // The live-data editor is a window of its own, owned by the main window.
    auto *editor = window->findChild<LiveDataEditorWidget *>();
    QVERIFY(editor);
    QVERIFY(editor->isWindow());
    QVERIFY(editor->isVisible());

    // A manual check without an update says so and leaves "Check for updates" in place.
    QAction *check = userMenuAction(window, QStringLiteral("Check for updates"));
    QAction *updateNow = userMenuAction(window, QStringLiteral("Update Now"));
    QVERIFY(check && updateNow);
    QVERIFY(check->isVisible());
    QVERIFY(!updateNow->isVisible());
    check->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_presenter->boxes.contains(QStringLiteral("Update|You have the latest version of Quorvane")),
                             30000);
    QVERIFY(check->isVisible());
    QVERIFY(!updateNow->isVisible());

    // The repository gets a newer release; the manual check asks, "Update Later"
    // offers "Update Now" instead, and that hands over.
    startRepository(bundle.contents, QStringLiteral("2.1.5589"));
    m_presenter->answer = QMessageBox::No;
    check->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(m_presenter->boxes.contains(QStringLiteral("Update|An update is available for Quorvane")),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(updateNow->isVisible(), 10000);
    QVERIFY(!check->isVisible());
    QVERIFY(bundle.runs().isEmpty());

    updateNow->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(bundle.runs().size(), 2, 30000);
    QCOMPARE(bundle.runs().at(1), QFileInfo(bundle.contents).canonicalFilePath());
    QCOMPARE(controller->startupCount(), 1);
    QDir(QFileInfo(bundle.runs().at(0) + QStringLiteral("/../../..")).canonicalFilePath()).removeRecursively();
}

QTEST_MAIN(TestApplicationController)
#include "tst_applicationcontroller.moc"
