// Two users of one machine, and a folder one of them made for everybody
// (world-writable and sticky, like the system's temporary folder): the
// other user's cache, temporary folder and sometimes the bundle lie in it.
// Nothing that user plants or swaps there is used, and nothing of theirs
// runs; the user's own interrupted install is still put back, and the user
// can always sign in.
//
// Each case runs twice: with a second user id where this test may switch to
// one (root with setpriv), the other user's steps run as that user and the
// program and the Updater meet real files of another owner; and through the
// owner seam of PrivatePlace, where the same files are this user's but seen
// as another's, with the Updater run in this process.
#include "startupfixture.h"

#include "../common/fakepasswordstore.h"
#include "../common/foreignowners.h"
#include "../common/messagecapture.h"
#include "../common/qmlwarningcheck.h"

#include <applicationcontroller.h>
#include <bundlebackup.h>
#include <installjournal.h>
#include <installlock.h>
#include <installrecovery.h>
#include <privateplace.h>
#include <programentry.h>
#include <settings.h>
#include <updater.h>
#include <updaterepositorypeer.h>
#include <utilities.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace UpdateTestSupport;
using namespace StartupFixture;

Q_DECLARE_METATYPE(InstallRecovery::Outcome)

namespace {
// The other user, where this test may switch to one.
constexpr uint OTHER_USER = 65534;

const QString STAGING_REFUSED = QStringLiteral("Quorvane|There is an update for the application but it can't be "
                                               "installed: the folder ");
const QString PLACE_REFUSED = QStringLiteral("Quorvane|There is an update for the application but it can't be "
                                             "installed safely where the application lies: ");

bool canSwitchUsers()
{
    return ::geteuid() == 0 && !QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty();
}
}

class TestOtherUsers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void nothingOfAnotherUsersRuns_data();
    void nothingOfAnotherUsersRuns();

private:
    // A shell script as the other user; what it made (each with all below
    // it) is the other user's through the seam when no second user id is at
    // hand.
    bool asOtherUser(const QString &script, const QStringList &made);
    // Folders the other user made, as the seam shows them (themselves only).
    void markOthers(const QStringList &folders);
    // The Updater run from the staged copy as the program runs it, to its
    // end; `during` runs once it has settled in its folder and before it
    // reads its hand-over. Returns its exit code; its boxes go to `boxes`.
    int runStagedUpdater(const UpdateFixture &fixture, const std::function<void()> &during, QStringList *boxes);
    // The user's next start, as the program's entry makes it: what an
    // install left beside the bundle first, then the controller, which must
    // reach the sign-in view. The boxes it showed go to `boxes`.
    void startAndSignIn(const UpdateFixture &fixture, InstallRecovery::Outcome *recovered, QStringList *boxes);

    bool m_real = false;
    std::unique_ptr<QTemporaryDir> m_container;
    QString m_shared;
    QString m_mine;
    std::unique_ptr<ForeignOwners> m_foreign;
    ScriptedPresenter *m_presenter = nullptr;
};

void TestOtherUsers::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    auto presenter = std::make_unique<ScriptedPresenter>();
    m_presenter = presenter.get();
    m_presenter->answer = QMessageBox::No;
    MessagePresenter::install(std::move(presenter));
    FakePasswordStore::install();
    // No server list answers: a refused connection ends the wait at once,
    // and the built-in servers stay. The sign-in view needs none of them.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    Settings(Utilities::getMainSettingsFilePath())
        .setValue(QStringLiteral("serverListAddress"), QStringLiteral("http://127.0.0.1:%1/servers_2.1.json").arg(port));
}

void TestOtherUsers::cleanup()
{
    m_presenter->boxes.clear();
    m_foreign.reset();
    m_container.reset();
    clearUpdateSettings();
}

void TestOtherUsers::markOthers(const QStringList &folders)
{
    if (!m_real) {
        for (const QString &folder : folders)
            m_foreign->add(folder);
    }
}

bool TestOtherUsers::asOtherUser(const QString &script, const QStringList &made)
{
    if (!m_real) {
        for (const QString &path : made)
            m_foreign->addTree(path);
        return QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), script}) == 0;
    }
    return QProcess::execute(QStringLiteral("setpriv"),
                             {QStringLiteral("--reuid=%1").arg(OTHER_USER), QStringLiteral("--regid=%1").arg(OTHER_USER),
                              QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), script})
        == 0;
}

int TestOtherUsers::runStagedUpdater(const UpdateFixture &fixture, const std::function<void()> &during, QStringList *boxes)
{
    if (!m_real) {
        Updater updater;
        updater.setExecutableFolder(fixture.stageMacOS);
        updater.setStartDelay(0);
        during();
        m_presenter->boxes.clear();
        const int status = ::runUpdater(updater);
        *boxes = m_presenter->boxes;
        m_presenter->boxes.clear();
        return status;
    }
    const QString messages = m_mine + QStringLiteral("/updater-messages.txt");
    QFile::remove(messages);
    QProcess process;
    fixture.startStagedUpdater(process, messages);
    if (!process.waitForStarted(30000))
        return -1000;
    // Its folder is the current one, and its path is taken, once it is set
    // up; it reads the hand-over seconds later.
    QElapsedTimer clock;
    clock.start();
    while (QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(process.processId())) != fixture.stageMacOS
           && process.state() == QProcess::Running && clock.elapsed() < 30000)
        QThread::msleep(5);
    during();
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        return -1001;
    }
    for (const QString &line : QString::fromUtf8(readFile(messages)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        *boxes << line.section(QLatin1Char('|'), 1);
    // As the program returns it: the status's byte, signed.
    return process.exitStatus() == QProcess::NormalExit ? int(qint8(process.exitCode())) : -1002;
}

void TestOtherUsers::startAndSignIn(const UpdateFixture &fixture, InstallRecovery::Outcome *recovered,
                                    QStringList *boxes)
{
    // An update is on offer.
    UpdateRepositoryPeer repository;
    QString error;
    QVERIFY2(repository.start(fixture.contents, buildSigningKey(), QStringLiteral("2.1.5589"), 0, &error),
             qPrintable(error));
    setUpdateUrl(repository.server()->updateUrl());
    // The cache and the temporary folder are in the other user's folder.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QByteArray temp = qgetenv("TMPDIR");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_shared + QStringLiteral("/cache")));
    qputenv("TMPDIR", QFile::encodeName(m_shared + QStringLiteral("/tmp")));
    const auto restore = qScopeGuard([cache, temp] {
        qputenv("XDG_CACHE_HOME", cache);
        qputenv("TMPDIR", temp);
    });
    m_presenter->boxes.clear();
    *recovered = ProgramEntry::recoverInterruptedInstall(QFileInfo(fixture.contents).absolutePath());
    {
        ApplicationController controller({QStringLiteral("Quorvane")}, fixture.contents + QStringLiteral("/MacOS"));
        QTRY_VERIFY_WITH_TIMEOUT(controller.signInView(), 30000);
        QCOMPARE(controller.startupCount(), 1);
        *boxes = m_presenter->boxes;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestOtherUsers::nothingOfAnotherUsersRuns_data()
{
    QTest::addColumn<bool>("real");
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("bundlePlace"); // "private", "shared" (a folder of the other user's), "sticky"
    QTest::addColumn<InstallRecovery::Outcome>("recovered");
    QTest::addColumn<QString>("box");
    using Outcome = InstallRecovery::Outcome;
    for (const bool real : {true, false}) {
        const char *const how = real ? "another user id" : "owner seam";
        QTest::addRow("%s: the cache", how) << real << "nothing" << "private" << Outcome::Nothing << STAGING_REFUSED;
        QTest::addRow("%s: a staged hand-over swapped", how)
            << real << "hand-over" << "private" << Outcome::Nothing << STAGING_REFUSED;
        QTest::addRow("%s: a work folder beside the bundle in the shared folder", how)
            << real << "work folder" << "shared" << Outcome::Foreign << PLACE_REFUSED;
        QTest::addRow("%s: a work folder beside the bundle in a sticky folder", how)
            << real << "work folder" << "sticky" << Outcome::Foreign << PLACE_REFUSED;
        QTest::addRow("%s: a lock beside the bundle in a sticky folder", how)
            << real << "lock" << "sticky" << Outcome::Nothing << PLACE_REFUSED;
        QTest::addRow("%s: the user's own interrupted install in a sticky folder", how)
            << real << "own install" << "sticky" << Outcome::Restored << STAGING_REFUSED;
    }
}

void TestOtherUsers::nothingOfAnotherUsersRuns()
{
    QFETCH(bool, real);
    QFETCH(QString, planted);
    QFETCH(QString, bundlePlace);
    QFETCH(InstallRecovery::Outcome, recovered);
    QFETCH(QString, box);
    if (real && !canSwitchUsers())
        QSKIP("Acting as another user needs root and setpriv; the owner-seam rows run the same cases");
    m_real = real;
    m_foreign = std::make_unique<ForeignOwners>();

    // The container every user may enter; the other user's folder for
    // everybody in it, and the user's own private folder beside it.
    // The container stands for the system's temporary folder: root's, every
    // user may add entries, none may rename or remove another's.
    m_container = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/quorvane-two-users-XXXXXX"));
    QVERIFY(m_container->isValid());
    const QString container = QFileInfo(m_container->path()).canonicalFilePath();
    QCOMPARE(::chmod(QFile::encodeName(container).constData(), 01777), 0);
    m_shared = container + QStringLiteral("/shared");
    QVERIFY(asOtherUser(QStringLiteral("mkdir -m 1777 '%1' && mkdir -m 1777 '%1/cache' '%1/tmp'").arg(m_shared),
                        {}));
    markOthers({m_shared, m_shared + QStringLiteral("/cache"), m_shared + QStringLiteral("/tmp")});
    QCOMPARE(QFileInfo(m_shared).ownerId(), real ? OTHER_USER : PrivatePlace::userId());
    m_mine = container + QStringLiteral("/mine");
    QVERIFY(QDir().mkdir(m_mine));
    QVERIFY(QFile::setPermissions(m_mine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString marker = m_mine + QStringLiteral("/planted-program-ran");
    const QByteArray plantedProgram = "#!/bin/sh\necho \"$0 $*\" >> '" + QFile::encodeName(marker) + "'\n";
    // Files the other user copies into place as theirs.
    const QString source = container + QStringLiteral("/source");

    // The bundle, the staged copy and the releases; the bundle's folder is
    // the user's own, the other user's, or the system's kind: root's, where
    // every user may add entries but none may rename or remove another's.
    const QString bundleName = UpdateConstants::getBundleName();
    QString fixtureRoot = m_mine + QStringLiteral("/fx");
    if (bundlePlace != QLatin1String("private")) {
        fixtureRoot = container + QStringLiteral("/fx");
        const QString folder = fixtureRoot + QStringLiteral("/install");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        if (bundlePlace == QLatin1String("shared")) {
            if (real)
                QCOMPARE(::chown(QFile::encodeName(folder).constData(), OTHER_USER, OTHER_USER), 0);
            markOthers({folder});
        }
    }
    UpdateFixture fixture;
    fixture.create(fixtureRoot);
    QVERIFY(fixture.stageUpdater());
    const QString bundle = QFileInfo(fixture.contents).absolutePath();
    const auto original = snapshot(fixture.contents);

    QStringList updaterBoxes;
    QMap<QString, QString> plantedBefore;
    QString plantedRoot;
    if (planted == QLatin1String("hand-over")) {
        // The user's hand-over, staged in the cache by a release before
        // this one; once its Updater runs, the other user renames the
        // user's folder away and puts one of their own in its place, whose
        // hand-over names their bundle.
        const QString cacheRoot = m_shared + QStringLiteral("/cache/Quorvane_");
        fixture.tempFolder = cacheRoot + QStringLiteral("/updates/Quorvane-AAAAAA");
        fixture.stageMacOS = fixture.tempFolder + QLatin1Char('/') + bundleName + QStringLiteral("/Contents/MacOS");
        QVERIFY(QDir().mkpath(fixture.stageMacOS));
        // Owner-only, as the program makes them.
        for (const QString &level : {cacheRoot, cacheRoot + QStringLiteral("/updates"), fixture.tempFolder})
            QVERIFY(QFile::setPermissions(level, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        fixture.writeHandOver();
        QVERIFY(fixture.stageUpdater());
        const QString theirs = m_shared + QStringLiteral("/evil/") + bundleName + QStringLiteral("/Contents");
        writeFile(source, QStringLiteral("/evil/") + bundleName + QStringLiteral("/Contents/MacOS/Quorvane"),
                  plantedProgram, executableMode());
        writeFile(source, QStringLiteral("/handover/updater.ini"), QFile::encodeName(theirs));
        QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rX"), source}), 0);
        QVERIFY(asOtherUser(QStringLiteral("cp -R '%1/evil' '%2/evil'").arg(source, m_shared),
                            {m_shared + QStringLiteral("/evil")}));
        const QString swap = QStringLiteral("mv '%1' '%1.moved' && mkdir -p '%2' && cp '%3/handover/updater.ini' '%2/'")
                                 .arg(cacheRoot, fixture.stageMacOS, source);
        const int status = runStagedUpdater(
            fixture,
            [&] { QVERIFY(asOtherUser(swap, {cacheRoot})); },
            &updaterBoxes);
        // Refused: nothing to update, nothing to start.
        QCOMPARE(status, -1);
        QCOMPARE(updaterBoxes.size(), 1);
        QVERIFY2(updaterBoxes.first().contains(QStringLiteral("the file that hands it over lies where other users can "
                                                              "change it")),
                 qPrintable(updaterBoxes.first()));
        QVERIFY(!QFileInfo::exists(InstallLock::lockFilePath(QFileInfo(theirs).absolutePath())));
        QCOMPARE(fixture.stubRecord(1000), QStringList());
        plantedRoot = m_shared + QStringLiteral("/evil");
    } else if (planted == QLatin1String("work folder")) {
        // What looks like an install of the user's cut short, whose backup
        // holds the other user's program.
        const QString work = InstallRecovery::workFolder(bundle);
        const QString made = source + QStringLiteral("/work");
        writeFile(made, QLatin1Char('/') + bundleName + QStringLiteral("/Contents/MacOS/Quorvane"), plantedProgram,
                  executableMode());
        {
            InstallJournal journal;
            QVERIFY(journal.create(made + QStringLiteral("/install.journal"), fixture.contents,
                                   InstallRecovery::backupBundle(bundle) + QStringLiteral("/Contents")));
            QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Quorvane")));
        }
        QCOMPARE(QProcess::execute(QStringLiteral("chmod"), {QStringLiteral("-R"), QStringLiteral("a+rX"), source}), 0);
        QVERIFY(asOtherUser(QStringLiteral("cp -R '%1' '%2' && chmod 0666 '%2/install.journal'").arg(made, work),
                            {work}));
        plantedRoot = work;
    } else if (planted == QLatin1String("lock")) {
        // Empty, and long ago: a lock of the user's own like it would be a
        // stale one.
        const QString lock = InstallLock::lockFilePath(bundle);
        QVERIFY(asOtherUser(QStringLiteral("touch -d '1 hour ago' '%1'").arg(lock), {lock}));
        plantedRoot = lock;
        // The Updater the program hands over to: it refuses, and starts the
        // user's own program again.
        const int status = runStagedUpdater(fixture, [] {}, &updaterBoxes);
        QCOMPARE(status, 0);
        QCOMPARE(updaterBoxes.size(), 1);
        QVERIFY2(updaterBoxes.first().contains(QStringLiteral("other users can change the place where Quorvane lies")),
                 qPrintable(updaterBoxes.first()));
        QVERIFY(!updaterBoxes.first().contains(QStringLiteral("being installed")));
        QCOMPARE(fixture.stubRecord(), (QStringList{QStringLiteral("v1"), QStringLiteral("-up"), fixture.tempFolder}));
        QFile::remove(fixture.record);
    } else if (planted == QLatin1String("own install")) {
        // Killed in its install after it changed a file.
        const QString work = InstallRecovery::workFolder(bundle);
        QCOMPARE(::mkdir(QFile::encodeName(work).constData(), 0700), 0);
        QVERIFY(BundleBackup::create(bundle, InstallRecovery::backupBundle(bundle)));
        InstallJournal journal;
        QVERIFY(journal.create(InstallRecovery::journalPath(bundle), fixture.contents,
                               InstallRecovery::backupBundle(bundle) + QStringLiteral("/Contents")));
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/Resources/same.txt")));
        writeFile(fixture.contents, QStringLiteral("/MacOS/Resources/same.txt"), "half of the next release");
    }
    if (!plantedRoot.isEmpty())
        plantedBefore = snapshot(plantedRoot);
    const auto beforeStart = snapshot(fixture.contents);

    MessageCapture log;
    InstallRecovery::Outcome outcome = InstallRecovery::Outcome::Kept;
    QStringList boxes;
    startAndSignIn(fixture, &outcome, &boxes);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcome, recovered);
    QVERIFY2(!boxes.filter(box).isEmpty(), qPrintable(boxes.join(QLatin1Char('\n'))));
    QVERIFY(boxes.filter(QStringLiteral("being installed")).isEmpty());
    if (outcome == InstallRecovery::Outcome::Foreign)
        QCOMPARE(log.messages().filter(QStringLiteral("Leaving ") + InstallRecovery::workFolder(bundle)).size(), 1);
    // The user's bundle is the user's: as it was, or put back.
    QCOMPARE(beforeStart == original, outcome != InstallRecovery::Outcome::Restored);
    QCOMPARE(snapshot(fixture.contents), original);
    // The other user's files are as they were; nothing was staged in their
    // folder for the user.
    if (!plantedRoot.isEmpty()) {
        QCOMPARE(snapshot(plantedRoot), plantedBefore);
        if (planted == QLatin1String("lock"))
            QVERIFY(QFileInfo(plantedRoot).isFile());
    }
    if (planted != QLatin1String("hand-over"))
        QVERIFY(!QFileInfo::exists(m_shared + QStringLiteral("/cache/Quorvane_")));
    QVERIFY(QDir(m_shared + QStringLiteral("/tmp")).isEmpty());

    // What runs when the user starts the bundle is the user's program.
    QCOMPARE(QProcess::execute(fixture.contents + QStringLiteral("/MacOS/Quorvane"), {QStringLiteral("--check")}), 0);
    QCOMPARE(fixture.stubRecord(), (QStringList{QStringLiteral("v1"), QStringLiteral("--check")}));
    QTest::qWait(500);
    QVERIFY2(!QFileInfo::exists(marker), readFile(marker).constData());
}

QTEST_MAIN(TestOtherUsers)
#include "tst_otherusers.moc"
