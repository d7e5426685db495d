#include <QtTest>

#include <installrecovery.h>
#include <updaterepositorybuilder.h>
#include <updaterepositoryserver.h>
#include <updatetestsupport.h>

#include <QScopeGuard>

#include <csignal>
#include <memory>

using namespace UpdateTestSupport;

namespace {
// The executable a running process was started from, as the system names
// it: a file replaced since then carries " (deleted)".
QString executableOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

// The one process that runs the file now at `executable`; 0 when there is
// none, -1 when several.
qint64 processRunning(const QString &executable)
{
    qint64 found = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (number && executableOf(pid) == executable)
            found = found == 0 ? pid : -1;
    }
    return found;
}

bool isGone(qint64 pid)
{
    // A process that ended and was not reaped yet has no executable.
    return executableOf(pid).isEmpty();
}
}

// The built Updater and the built program: an install cut short by a kill,
// then the user's next ordinary start of the bundle.
class TestRecoveryRestart : public QObject
{
    Q_OBJECT

private slots:
    void killedInstallThenAnOrdinaryStart_data()
    {
        QTest::addColumn<bool>("emptyLock");
        QTest::newRow("killed install") << false;
        // Then another Updater, killed between making the lock file and
        // writing its holder into it (the test's preload library ends it
        // there): the empty lock stops no one.
        QTest::newRow("killed install, then an empty lock") << true;
    }

    // The kill came after the install had replaced the program itself, so the
    // start runs the new release's executable from a mixed bundle. It puts
    // the bundle back and gives way to a process started from the restored
    // bundle, which runs the restored program and finds the bundle whole.
    void killedInstallThenAnOrdinaryStart()
    {
        QFETCH(bool, emptyLock);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        UpdateFixture fixture;
        fixture.create(QFileInfo(root.path()).canonicalFilePath());
        const QByteArray program = readFile(qEnvironmentVariable("QUORVANE_MACOS_DIR") + QStringLiteral("/Quorvane"));
        QVERIFY(!program.isEmpty());
        // The real program in both releases; the next one differs as every
        // rebuilt executable does.
        const QString executable = fixture.contents + QStringLiteral("/MacOS/Quorvane");
        writeFile(fixture.contents, QStringLiteral("/MacOS/Quorvane"), program, executableMode());
        writeFile(fixture.release, QStringLiteral("/MacOS/Quorvane"), program + "\nrelease 2.1.5589\n",
                  executableMode());
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::writeManifest(fixture.contents, QStringLiteral("2.1.5588"),
                                                        fixture.contents + QStringLiteral("/MacOS/update.xml"), &error),
                 qPrintable(error));
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(fixture.release, fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        QVERIFY(fixture.stageUpdater());
        auto server = std::make_unique<UpdateRepositoryServer>(fixture.repository);
        QVERIFY(server->listen());
        clearUpdateSettings();
        setUpdateUrl(server->updateUrl());
        // One file never comes; the program and the others do.
        server->setFault(QStringLiteral("/MacOS/tools/helper.z"), UpdateRepositoryServer::Fault::Stall);
        const QString bundle = QFileInfo(fixture.contents).absolutePath();
        const auto before = snapshot(fixture.contents);

        QProcess updater;
        fixture.startStagedUpdater(updater, root.path() + QStringLiteral("/messages.txt"));
        QVERIFY(updater.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(executable) != program
                                     && readFile(fixture.contents + QStringLiteral("/MacOS/libcore.so")) == "core 2",
                                 60000);
        updater.kill();
        QVERIFY(updater.waitForFinished(30000));
        if (emptyLock) {
            const QString shim = qEnvironmentVariable("QUORVANE_LOCK_KILL_SHIM");
            QVERIFY2(QFileInfo(shim).isFile(), "the preload library that ends the Updater is not built");
            QProcessEnvironment preload;
            preload.insert(QStringLiteral("LD_PRELOAD"), shim);
            // A sanitizer's runtime wants to come first; here it comes second.
            preload.insert(QStringLiteral("ASAN_OPTIONS"),
                           qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(" verify_asan_link_order=0"));
            QProcess killed;
            fixture.startStagedUpdater(killed, root.path() + QStringLiteral("/messages.txt"), preload);
            QVERIFY(killed.waitForStarted(30000));
            QVERIFY(killed.waitForFinished(60000));
            QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
            QVERIFY(QFileInfo(bundle + QStringLiteral(".update-lock")).isFile());
            QCOMPARE(QFileInfo(bundle + QStringLiteral(".update-lock")).size(), qint64(0));
        }
        // No repository answers the program from now on: it stays at its start.
        server.reset();
        QVERIFY(snapshot(fixture.contents) != before);

        QProcess first;
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(executable, QStringList());
        QVERIFY(first.waitForStarted(30000));
        QVERIFY2(first.waitForFinished(20000), "the program started from the mixed bundle went on running");
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);

        qint64 next = 0;
        QTRY_VERIFY_WITH_TIMEOUT((next = processRunning(executable)) != 0, 20000);
        QVERIFY(next > 0);
        const auto stop = qScopeGuard([next] {
            ::kill(pid_t(next), SIGKILL);
            QDeadlineTimer deadline(10000);
            while (!isGone(next) && !deadline.hasExpired())
                QThread::msleep(20);
        });
        QCOMPARE(executableOf(next), executable);
        QCOMPARE(readFile(QStringLiteral("/proc/%1/exe").arg(next)), program);
        QCOMPARE(snapshot(fixture.contents), before);
        QVERIFY(!QFileInfo::exists(InstallRecovery::workFolder(bundle)));
        QVERIFY(!QFileInfo::exists(bundle + QStringLiteral(".update-lock")));
    }
};

QTEST_GUILESS_MAIN(TestRecoveryRestart)
#include "tst_recoveryrestart.moc"
