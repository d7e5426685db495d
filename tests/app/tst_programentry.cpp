#include "../common/fakepasswordstore.h"

#include <exitcodes.h>
#include <messagepresenter.h>
#include <passwordstore.h>
#include <privateplace.h>
#include <programentry.h>
#include <runguard.h>
#include <settings.h>
#include <terminationsignals.h>
#include <utilities.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <atomic>
#include <csignal>
#include <memory>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class RecordingPresenter : public MessagePresenter
{
public:
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    }
    QStringList boxes;
};

std::atomic<int> s_previousHandlerCalls{0};
extern "C" void previousHandler(int)
{
    ++s_previousHandlerCalls;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Launch {
    QString program;
    QStringList arguments;
};
}

class TestProgramEntry : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        auto presenter = std::make_unique<RecordingPresenter>();
        m_presenter = presenter.get();
        MessagePresenter::install(std::move(presenter));
    }
    void cleanup() { MessagePresenter::install(nullptr); }

    void keyHashIsSha1OfKeyAndSalt()
    {
        QCOMPARE(RunGuard::generateKeyHash(QStringLiteral("Quorvane_2.1"), QStringLiteral("_sharedmemKey")),
                 QString::fromLatin1(QCryptographicHash::hash("Quorvane_2.1_sharedmemKey", QCryptographicHash::Sha1).toHex()));
    }

    void secondGuardIsRefusedUntilTheFirstReleases()
    {
        const QString key = QStringLiteral("QuorvaneTest_%1").arg(QCoreApplication::applicationPid());
        auto first = std::make_unique<RunGuard>(key);
        QVERIFY(first->tryToRun());
        QVERIFY(!first->isAnotherRunning());

        RunGuard second(key);
        QVERIFY(second.isAnotherRunning());
        QVERIFY(!second.tryToRun());

        first.reset();
        QVERIFY(!second.isAnotherRunning());
        QVERIFY(second.tryToRun());
    }

    void killedInstanceDoesNotBlockTheNext()
    {
        // A process that holds the guard and is killed never releases it: its
        // segment stays behind with nobody attached.
        const QString key = QStringLiteral("QuorvaneKilled_%1").arg(QCoreApplication::applicationPid());
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-guard"), key});
        QVERIFY(holder.waitForStarted(30000));
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        {
            RunGuard probe(key);
            QVERIFY(probe.isAnotherRunning());
        }
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitStatus(), QProcess::CrashExit);

        RunGuard next(key);
        QVERIFY(!next.isAnotherRunning());
        QVERIFY(next.tryToRun());
    }

    // The guard keeps two copies from sharing one save folder, where they
    // would write over each other's files: another user (another home and
    // save folder) starts as if nobody else ran it; a copy with another home
    // but the same save folder is another copy of the same user's.
    void programGuardIsPerSaveFolder_data()
    {
        QTest::addColumn<bool>("otherHome");
        QTest::addColumn<bool>("otherSaveFolder");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same user") << false << false << false;
        QTest::newRow("another user") << true << true << true;
        QTest::newRow("another home, the same save folder") << true << false << false;
    }
    void programGuardIsPerSaveFolder()
    {
        QFETCH(bool, otherHome);
        QFETCH(bool, otherSaveFolder);
        QFETCH(bool, taken);
        QTemporaryDir otherHomeFolder;
        QVERIFY(otherHomeFolder.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (otherHome)
            environment.insert(QStringLiteral("HOME"), otherHomeFolder.path());
        if (otherSaveFolder)
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), otherHomeFolder.path() + QStringLiteral("/.config"));
        QProcess holder;
        holder.setProcessEnvironment(environment);
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-program-guard")});
        QVERIFY(holder.waitForStarted(30000));
        QVERIFY2(holder.waitForReadyRead(30000), "the holder could not take its guard");
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        RunGuard mine(ProgramEntry::runGuardKey());
        const bool mineTaken = mine.tryToRun();
        ::kill(pid_t(holder.processId()), SIGKILL);
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(mineTaken, taken);
    }

    void saveFolderBehindALink_data()
    {
        QTest::addColumn<QString>("owner");  // of the link: "user" or "another user" (the owner seam)
        QTest::addColumn<int>("aboveMode"); // of the folder that holds the folder linked to
        QTest::addColumn<bool>("guarded");
        QTest::newRow("a link of the user's own to a private folder") << "user" << 0755 << true;
        QTest::newRow("a link of another user") << "another user" << 0755 << false;
        QTest::newRow("a link into a folder others may write") << "user" << 0777 << false;
    }

    // A save folder kept elsewhere through a link of the user's own is
    // followed to the folder it leads to when that folder passes the
    // private check: the guard's lock lies there, and a second copy stops.
    // A link another user could have made, or one into a place others may
    // change, is not followed; the copy starts without the guard, and says
    // so.
    void saveFolderBehindALink()
    {
        QFETCH(QString, owner);
        QFETCH(int, aboveMode);
        QFETCH(bool, guarded);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString place = QFileInfo(root.path()).canonicalFilePath();
        const QString elsewhere = place + QStringLiteral("/elsewhere/settings");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(::chmod(QFile::encodeName(place + QStringLiteral("/elsewhere")).constData(), mode_t(aboveMode)), 0);
        const QString saveFolder = place + QStringLiteral("/Quorvane_");
        QVERIFY(QFile::link(elsewhere, saveFolder));
        if (owner != QLatin1String("user")) {
            PrivatePlace::setOwnerOverride([saveFolder](const QString &path, uint systemOwner) {
                return path == saveFolder ? PrivatePlace::userId() + 1 : systemOwner;
            });
        }
        const auto noSeam = qScopeGuard([] { PrivatePlace::setOwnerOverride({}); });
        const QString key = QStringLiteral("QuorvaneLinked_%1").arg(QCoreApplication::applicationPid());

        RunGuard first(key, saveFolder);
        if (!guarded)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Starting without the single-instance guard: ")));
        QVERIFY(first.tryToRun());
        RunGuard second(key, saveFolder);
        if (!guarded)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Starting without the single-instance guard: ")));
        QCOMPARE(second.tryToRun(), !guarded);
        QCOMPARE(second.isAnotherRunning(), guarded);
        if (guarded) {
            QCOMPARE(QFileInfo(first.lockFilePath()).absolutePath(), elsewhere);
            QVERIFY(QFileInfo(first.lockFilePath()).isFile());
        }
        // Nothing is made at the link's place, and the link stays.
        QVERIFY(QFileInfo(saveFolder).isSymLink());
        first.release();
        QVERIFY(!second.isAnotherRunning());
        QVERIFY(second.tryToRun());
    }

    // Another user of the machine started the program with this user's home
    // folder, and it runs: the guard it took (or could not take) is not this
    // user's, and this user's program starts. Run as another user where this
    // test may switch users; the seam below stands in everywhere else.
    void guardOfAnotherUserStopsNoOne()
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("Running a process as another user needs root and setpriv; the owner seam covers the rest");
        QProcess holder;
        holder.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                 QStringLiteral("--clear-groups"),
                                                 QCoreApplication::applicationFilePath(),
                                                 QStringLiteral("--hold-program-guard")});
        QVERIFY(holder.waitForStarted(30000));
        const auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished(30000);
        });
        QVERIFY2(holder.waitForReadyRead(30000), "the other user's program did not start");
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        RunGuard mine(ProgramEntry::runGuardKey());
        QVERIFY(!mine.isAnotherRunning());
        QVERIFY(mine.tryToRun());
        mine.release();

        // The program itself starts and takes its guard.
        QProcess program;
        program.start(qEnvironmentVariable("QUORVANE_MACOS_DIR") + QStringLiteral("/Quorvane"), QStringList());
        QVERIFY(program.waitForStarted(30000));
        const auto stopProgram = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(30000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(readFile(mine.lockFilePath()).startsWith(QByteArray::number(program.processId()) + '\n')
                                     || program.state() == QProcess::NotRunning,
                                 30000);
        QCOMPARE(program.state(), QProcess::Running);
    }

    // The same through the owner seam: a lock at this user's place, held by a
    // living process, that belongs to another user is none of this user's
    // copies; one of this user's own stops the start as ever.
    void lockOfAnotherOwnerIsNotAnotherCopy_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("held by this user") << false;
        QTest::newRow("held by another user") << true;
    }
    void lockOfAnotherOwnerIsNotAnotherCopy()
    {
        QFETCH(bool, foreign);
        const QString key = QStringLiteral("QuorvaneOwner_%1").arg(QCoreApplication::applicationPid());
        QProcess holder;
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-guard"), key});
        QVERIFY(holder.waitForStarted(30000));
        const auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished(30000);
        });
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));

        RunGuard mine(key);
        const QString lockPath = mine.lockFilePath();
        if (foreign) {
            PrivatePlace::setOwnerOverride([lockPath](const QString &path, uint owner) {
                return path == lockPath ? PrivatePlace::userId() + 1 : owner;
            });
        }
        const auto noSeam = qScopeGuard([] { PrivatePlace::setOwnerOverride({}); });
        QCOMPARE(mine.isAnotherRunning(), !foreign);
        QCOMPARE(mine.tryToRun(), foreign);
    }

    // A copy killed between making its lock file and writing itself into it
    // leaves a file no holder can be read from: the next start runs.
    void unreadableLockStopsNoOne_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x01\x02 no holder\n");
    }
    void unreadableLockStopsNoOne()
    {
        QFETCH(QByteArray, content);
        const QString key = QStringLiteral("QuorvaneEmpty_%1").arg(QCoreApplication::applicationPid());
        RunGuard guard(key);
        {
            QVERIFY(PrivatePlace::makePrivateFolder(RunGuard::defaultFolder()));
            QFile file(guard.lockFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(file.write(content), qint64(content.size()));
        }
        QVERIFY(!guard.isAnotherRunning());
        QVERIFY(guard.tryToRun());
        QVERIFY(readFile(guard.lockFilePath()).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
    }

    void graphicsSystem_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: no key
        QTest::addColumn<int>("attribute");
        QTest::addColumn<int>("storedAfter");
        QTest::newRow("absent") << QVariant() << int(Qt::AA_UseOpenGLES) << 1;
        QTest::newRow("0") << QVariant(0) << int(Qt::AA_UseOpenGLES) << 1;
        QTest::newRow("1") << QVariant(1) << int(Qt::AA_UseOpenGLES) << 1;
        QTest::newRow("4") << QVariant(4) << int(Qt::AA_UseOpenGLES) << 1;
        QTest::newRow("-1") << QVariant(-1) << int(Qt::AA_UseOpenGLES) << 1;
        QTest::newRow("2 desktop") << QVariant(2) << int(Qt::AA_UseDesktopOpenGL) << 2;
        QTest::newRow("3 software") << QVariant(3) << int(Qt::AA_UseSoftwareOpenGL) << 3;
    }
    void graphicsSystem()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, attribute);
        QFETCH(int, storedAfter);
        const QString key = QStringLiteral("useGraphicsSystem");
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            if (stored.isValid())
                settings.setValue(key, stored);
            else
                settings.remove(key);
        }
        const Qt::ApplicationAttribute modes[] = {Qt::AA_UseOpenGLES, Qt::AA_UseDesktopOpenGL, Qt::AA_UseSoftwareOpenGL};
        for (Qt::ApplicationAttribute mode : modes)
            QCoreApplication::setAttribute(mode, false);
        // The program sets the attribute before its application object; here
        // one exists, and Qt says so.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("must be set before QCoreApplication")));
        ProgramEntry::applyGraphicsSystem();
        for (Qt::ApplicationAttribute mode : modes)
            QCOMPARE(QCoreApplication::testAttribute(mode), int(mode) == attribute);
        // A value the entry does not know is written back as 1; 2 and 3 stay.
        const Settings settings(Utilities::getMainSettingsFilePath());
        QCOMPARE(settings.value(key).toInt(), storedAfter);
    }

    void secondInstanceExitsAtOnceWithZero()
    {
        // The program run here has the test's own home folder, so the guard
        // is the test's alone, whatever else runs on the machine.
        RunGuard running(ProgramEntry::runGuardKey());
        QVERIFY2(running.tryToRun(), "another Quorvane runs with this home folder");
        QProcess second;
        second.start(QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR")) + QStringLiteral("/Quorvane"), QStringList());
        QVERIFY(second.waitForStarted(30000));
        const bool ended = second.waitForFinished(60000);
        if (!ended)
            second.kill();
        QVERIFY(ended);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAll().isEmpty());
    }

    void restartArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("plain") << QStringList{"Quorvane"} << QStringList{};
        QTest::newRow("options kept") << QStringList{"Quorvane", "--useDataEditor"} << QStringList{"--useDataEditor"};
        QTest::newRow("update folder dropped")
            << QStringList{"Quorvane", "-up", "/tmp/qt-abc"} << QStringList{};
        QTest::newRow("update folder dropped among others")
            << QStringList{"Quorvane", "--useDataEditor", "-up", "/tmp/qt-abc", "--skipLogin"}
            << QStringList{"--useDataEditor", "--skipLogin"};
        QTest::newRow("-up last") << QStringList{"Quorvane", "--useDataEditor", "-up"} << QStringList{"--useDataEditor"};
        QTest::newRow("case matters") << QStringList{"Quorvane", "-UP", "x"} << QStringList{"-UP", "x"};
    }
    void restartArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(ProgramEntry::restartArguments(arguments), expected);
    }

    void autoScaleFactor_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("default") << QVariant(1) << QByteArray("1");
        QTest::newRow("off") << QVariant(0) << QByteArray("0");
        QTest::newRow("text") << QVariant(QStringLiteral("yes")) << QByteArray("0");
    }
    void autoScaleFactor()
    {
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, expected);
        QCOMPARE(ProgramEntry::autoScaleFactorValue(stored), expected);
    }

    void exitCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("restarts");
        QTest::addColumn<bool>("backsUp");
        QTest::newRow("normal quit") << 0 << false << false;
        QTest::newRow("other code") << 3 << false << false;
        QTest::newRow("reboot") << ExitCode::Reboot << true << false;
        QTest::newRow("reset") << ExitCode::ClearDataAndReboot << true << true;
    }
    void exitCodes()
    {
        QFETCH(int, code);
        QFETCH(bool, restarts);
        QFETCH(bool, backsUp);

        const QString saveFolder = Utilities::getSaveLocation();
        QDir(saveFolder).removeRecursively();
        QDir().mkpath(saveFolder);
        const QString settingsFile = saveFolder + QStringLiteral("/userfile.ini");
        {
            QFile file(settingsFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("watchlists");
        }
        FakePasswordStore *passwords = FakePasswordStore::install();
        passwords->entries.insert(PasswordStore::entryName(), QStringLiteral("remembered"));

        QList<Launch> launches;
        const int status = ProgramEntry::actOnExitCode(
            code, QStringLiteral("/bundle/Quorvane"),
            QStringList{"/bundle/Quorvane", "-up", "/tmp/staged", "--useDataEditor"},
            [&launches](const QString &program, const QStringList &arguments) {
                launches.append({program, arguments});
                return true;
            });
        QCOMPARE(status, code);
        QCOMPARE(launches.size(), restarts ? 1 : 0);
        if (restarts) {
            QCOMPARE(launches.first().program, QStringLiteral("/bundle/Quorvane"));
            QCOMPARE(launches.first().arguments, QStringList{"--useDataEditor"});
        }
        QCOMPARE(QFile::exists(settingsFile), !backsUp);
        const QStringList backups = QDir(saveFolder + QStringLiteral("/backup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QCOMPARE(backups.size(), backsUp ? 1 : 0);
        if (backsUp)
            QVERIFY(QFile::exists(saveFolder + QStringLiteral("/backup/") + backups.first() + QStringLiteral("/userfile.ini")));
        QVERIFY(m_presenter->boxes.isEmpty());
        // A reset empties the save folder, and the password remembered for
        // it goes with it.
        QCOMPARE(passwords->entries.contains(PasswordStore::entryName()), !backsUp);
        PasswordStore::install(nullptr);
    }

    void failedBackupIsReportedAndStillRestarts()
    {
        const QString saveFolder = Utilities::getSaveLocation();
        QDir(saveFolder).removeRecursively();
        QDir().mkpath(saveFolder);
        QFile blocker(saveFolder + QStringLiteral("/backup"));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the backup folder must go
        blocker.close();
        QFile kept(saveFolder + QStringLiteral("/kept.ini"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        FakePasswordStore *passwords = FakePasswordStore::install();

        int launches = 0;
        ProgramEntry::actOnExitCode(ExitCode::ClearDataAndReboot, QStringLiteral("/bundle/Quorvane"),
                                    QStringList{"/bundle/Quorvane"}, [&launches](const QString &, const QStringList &) {
                                        ++launches;
                                        return false;
                                    });
        QCOMPARE(launches, 1);
        QCOMPARE(m_presenter->boxes, QStringList{QStringLiteral("Reset|Unable to backup data.")});
        QVERIFY(QFile::exists(saveFolder + QStringLiteral("/kept.ini")));
        // Nothing was emptied: the remembered password stays too.
        QCOMPARE(passwords->calls, QStringList());
        PasswordStore::install(nullptr);
    }

    // SIGTERM and SIGINT arrive as a Qt signal in the event loop instead of
    // ending the process; the handlers that were there before come back
    // when the object goes.
    void terminationSignalsReachTheEventLoop()
    {
        struct sigaction mine {};
        mine.sa_handler = previousHandler;
        sigemptyset(&mine.sa_mask);
        struct sigaction original {};
        QCOMPARE(::sigaction(SIGTERM, &mine, &original), 0);
        QCOMPARE(::sigaction(SIGINT, &mine, nullptr), 0);
        {
            TerminationSignals signals_;
            QVERIFY(signals_.isInstalled());
            QSignalSpy received(&signals_, &TerminationSignals::received);
            QCOMPARE(::raise(SIGTERM), 0);
            QCOMPARE(::raise(SIGINT), 0);
            QTRY_COMPARE(received.count(), 2);
            QCOMPARE(received.at(0).at(0).toInt(), int(SIGTERM));
            QCOMPARE(received.at(1).at(0).toInt(), int(SIGINT));
            QCOMPARE(s_previousHandlerCalls.load(), 0);
            // One at a time: a second one takes nothing over.
            TerminationSignals second;
            QVERIFY(!second.isInstalled());
        }
        QCOMPARE(::raise(SIGTERM), 0);
        QCOMPARE(s_previousHandlerCalls.load(), 1);
        ::sigaction(SIGTERM, &original, nullptr);
        ::sigaction(SIGINT, &original, nullptr);
    }

private:
    RecordingPresenter *m_presenter = nullptr;
};

// "--hold-guard KEY": a process that takes the guard, says so and waits to
// be killed (killedInstanceDoesNotBlockTheNext); "--hold-program-guard" does
// the same with the program's own key and save folder for its environment
// (programGuardIsPerSaveFolder).
int main(int argc, char **argv)
{
    const bool programKey = argc == 2 && qstrcmp(argv[1], "--hold-program-guard") == 0;
    if (programKey || (argc == 3 && qstrcmp(argv[1], "--hold-guard") == 0)) {
        RunGuard guard(programKey ? ProgramEntry::runGuardKey() : QString::fromLocal8Bit(argv[2]));
        if (!guard.tryToRun())
            return 1;
        std::puts("held");
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    QApplication app(argc, argv);
    TestProgramEntry test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_programentry.moc"
