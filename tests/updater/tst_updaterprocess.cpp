#include <QScopeGuard>
#include <QtTest>

#include <filedownloader.h>
#include <installjournal.h>
#include <installlock.h>
#include <installrecovery.h>
#include <updateconstants.h>
#include <updatemanifest.h>
#include <updaterepositorybuilder.h>
#include <updaterepositoryserver.h>
#include <updatetestsupport.h>

#include "../common/processmemory.h"

#include <QScopeGuard>

#include <csignal>
#include <memory>
#include <vector>

using namespace UpdateTestSupport;

namespace {
qint64 peakResidentKiB(qint64 pid)
{
    return ProcessMemory::peakResidentKiB(pid);
}

// The processes a process has started and not yet reaped.
QList<qint64> childProcesses(qint64 pid)
{
    QList<qint64> children;
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        const QByteArray list = readFile(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        for (const QByteArray &child : list.split(' ')) {
            if (!child.trimmed().isEmpty())
                children << child.trimmed().toLongLong();
        }
    }
    return children;
}

QByteArray processName(qint64 pid)
{
    return readFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed();
}

// Bytes that do not compress, so that the payload is as large as the file.
void writeIncompressible(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QRandomGenerator random(65);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / int(sizeof(quint32)));
        QCOMPARE(file.write(chunk.constData(), qMin<qint64>(chunk.size(), size - written)),
                 qMin<qint64>(chunk.size(), size - written));
    }
}
}

// The built Updater executable, run as the main program runs it: copied into
// a staged bundle with the hand-over file beside it.
class TestUpdaterProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    UpdateFixture m_fixture;
    std::unique_ptr<UpdateRepositoryServer> m_server;

    QString messageFile() const { return m_fixture.root + QStringLiteral("/messages.txt"); }

    QStringList messages() const
    {
        const QString text = QString::fromUtf8(readFile(messageFile()));
        return text.isEmpty() ? QStringList() : text.trimmed().split(QLatin1Char('\n'));
    }

    int runStagedUpdater()
    {
        QProcess updater;
        m_fixture.startStagedUpdater(updater, messageFile());
        if (!updater.waitForStarted(30000))
            return -1000;
        if (!updater.waitForFinished(120000)) {
            updater.kill();
            updater.waitForFinished();
            return -1001;
        }
        return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1002;
    }

    // Runs the staged Updater to its end and returns its peak resident
    // memory in KiB (0 when it did not end), its exit code in exitCode. An
    // Updater built with the address sanitizer holds freed memory back (its
    // quarantine, 256 MiB), and that counts as resident: it runs without it
    // here, so what is measured is what the program keeps.
    qint64 runStagedUpdaterForPeak(int *exitCode)
    {
        const bool hadOptions = qEnvironmentVariableIsSet("ASAN_OPTIONS");
        const QByteArray options = qgetenv("ASAN_OPTIONS");
        qputenv("ASAN_OPTIONS", options + " quarantine_size_mb=0");
        const auto restoreOptions = qScopeGuard([hadOptions, options] {
            if (hadOptions)
                qputenv("ASAN_OPTIONS", options);
            else
                qunsetenv("ASAN_OPTIONS");
        });
        QProcess updater;
        m_fixture.startStagedUpdater(updater, messageFile());
        if (!updater.waitForStarted(30000))
            return 0;
        const qint64 pid = updater.processId();
        qint64 peak = 0;
        QElapsedTimer clock;
        clock.start();
        // The peak only grows, and the run goes on for a while after it.
        while (!updater.waitForFinished(5) && clock.elapsed() < 240000)
            peak = qMax(peak, peakResidentKiB(pid));
        if (updater.state() != QProcess::NotRunning) {
            updater.kill();
            updater.waitForFinished();
            return 0;
        }
        *exitCode = updater.exitCode();
        return peak;
    }

    // The signals that end an Updater from outside: a shutdown, Ctrl+C, a
    // closed session.
    static void terminationSignals()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_fixture.create(m_dir.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction())
                         + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(m_fixture.stageUpdater());
        m_server = std::make_unique<UpdateRepositoryServer>(m_fixture.repository);
        QVERIFY(m_server->listen());
        clearUpdateSettings();
        setUpdateUrl(m_server->updateUrl());
    }

    void cleanup() { m_server.reset(); }

    void installsNewerRelease()
    {
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        QCOMPARE(runStagedUpdater(), 0);
        QCOMPARE(m_fixture.stubRecord(),
                 (QStringList{QStringLiteral("v2"), QStringLiteral("-up"), QDir(m_fixture.tempFolder).absolutePath()}));
        QCOMPARE(m_fixture.installedManifest(), readFile(m_fixture.repository + QStringLiteral("/update.xml")));
        QCOMPARE(readFile(m_fixture.contents + QStringLiteral("/MacOS/libcore.so")), QByteArray("core 2"));
        QVERIFY(!QFileInfo::exists(m_fixture.contents + QStringLiteral("/MacOS/Resources/old.txt")));
        // The journal and the backup lie beside the bundle, where the program
        // removes them at its "-up" start; nothing of them in the staged copy.
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        QVERIFY(QFileInfo(InstallRecovery::backupBundle(bundle) + QStringLiteral("/Contents/MacOS/Quorvane")).isFile());
        InstallJournal journal;
        QVERIFY(journal.load(InstallRecovery::journalPath(bundle)));
        QVERIFY(journal.isInstalled());
        QVERIFY(!QFileInfo::exists(m_fixture.stageMacOS + QStringLiteral("/../updtemp")));
        QVERIFY(!InstallLock::isHeld(bundle));
        // The Updater's own folder, which no one else may write into; the
        // downloads are in place and gone from it.
        QCOMPARE(QFileInfo(InstallRecovery::workFolder(bundle)).permissions() & 0x0777, QFile::Permissions(0x0700));
        QVERIFY(!QFileInfo::exists(InstallRecovery::downloadFolder(bundle)));
    }

    void terminationSignalPutsTheBundleBack_data() { terminationSignals(); }

    // A shutdown (or a closed session, or Ctrl+C) in the middle of the
    // install: the Updater puts back what it wrote, lets go of the lock and
    // ends without starting the program or showing a box.
    void terminationSignalPutsTheBundleBack()
    {
        QFETCH(int, signalNumber);
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        // One file never comes; the others do.
        m_server->setFault(QStringLiteral("/MacOS/tools/helper.z"), UpdateRepositoryServer::Fault::Stall);
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        const auto before = snapshot(m_fixture.contents);

        QProcess updater;
        m_fixture.startStagedUpdater(updater, messageFile());
        QVERIFY(updater.waitForStarted(30000));
        QTRY_VERIFY_WITH_TIMEOUT(readFile(m_fixture.contents + QStringLiteral("/MacOS/libcore.so")) == "core 2"
                                     && m_server->requestedPaths().count(QStringLiteral("/update.xml")) == 2,
                                 60000);
        QTest::qWait(300);
        QVERIFY(snapshot(m_fixture.contents) != before);
        QVERIFY(InstallLock::isHeld(bundle));
        QCOMPARE(::kill(pid_t(updater.processId()), signalNumber), 0);
        QVERIFY(updater.waitForFinished(60000));
        m_server->releaseStalls();

        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.exitCode(), 128 + signalNumber);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(!InstallLock::isHeld(bundle));
        QVERIFY(!QFileInfo::exists(InstallLock::lockFilePath(bundle)));
        QVERIFY(messages().isEmpty());
        QCOMPARE(m_fixture.stubRecord(1500), QStringList());
    }

    void terminationSignalEndsWithItsStatus_data() { terminationSignals(); }

    // What a shell, a service manager or a session sees of an Updater it
    // ended: 128 + the signal, every time, also when the signal comes while
    // the Updater handles events of its own (here: while it lets six stalled
    // downloads catch up before it asks for more). Several Updaters at once,
    // each with a bundle, a repository and a home of its own, each ended at
    // a moment of its own.
    void terminationSignalEndsWithItsStatus()
    {
        QFETCH(int, signalNumber);
        struct Run {
            UpdateFixture fixture;
            std::unique_ptr<UpdateRepositoryServer> server;
            QProcess updater;
            QMap<QString, QString> before;
        };
        const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString settingsFile = UpdateConstants::updateSettingsFilePath().mid(configHome.size());
        std::vector<std::unique_ptr<Run>> runs;
        for (int i = 0; i < 3; ++i) {
            runs.push_back(std::make_unique<Run>());
            Run &run = *runs.back();
            run.fixture.create(m_fixture.root + QStringLiteral("/updater-%1").arg(i));
            QVERIFY(run.fixture.stageUpdater());
            QString error;
            QVERIFY2(UpdateRepositoryBuilder::buildRepository(run.fixture.release, run.fixture.repository,
                                                              QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                     qPrintable(error));
            run.server = std::make_unique<UpdateRepositoryServer>(run.fixture.repository);
            QVERIFY(run.server->listen());
            QDirIterator payloads(run.fixture.repository, {QStringLiteral("*.z")}, QDir::Files,
                                  QDirIterator::Subdirectories);
            while (payloads.hasNext())
                run.server->setFault(payloads.next().mid(run.fixture.repository.size()),
                                     UpdateRepositoryServer::Fault::Stall);
            const QString home = run.fixture.root + QStringLiteral("/home");
            QSettings(home + QStringLiteral("/.config") + settingsFile, QSettings::IniFormat)
                .setValue(QStringLiteral("updateURL"), run.server->updateUrl());
            QProcessEnvironment environment;
            environment.insert(QStringLiteral("HOME"), home);
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
            run.before = snapshot(run.fixture.contents);
            run.fixture.startStagedUpdater(run.updater, run.fixture.root + QStringLiteral("/messages.txt"), environment);
            QVERIFY(run.updater.waitForStarted(30000));
        }
        QRandomGenerator random{quint32(signalNumber)};
        for (const auto &run : runs) {
            QTRY_COMPARE_WITH_TIMEOUT(run->server->requestedPaths().filter(QRegularExpression(QStringLiteral("\\.z$"))).size(),
                                      6, 60000);
            QTest::qWait(int(random.bounded(300)));
            QCOMPARE(::kill(pid_t(run->updater.processId()), signalNumber), 0);
        }
        for (const auto &run : runs) {
            QVERIFY(run->updater.state() == QProcess::NotRunning || run->updater.waitForFinished(30000));
            QCOMPARE(run->updater.exitStatus(), QProcess::NormalExit);
            QCOMPARE(run->updater.exitCode(), 128 + signalNumber);
            QCOMPARE(snapshot(run->fixture.contents), run->before);
            QVERIFY(readFile(run->fixture.root + QStringLiteral("/messages.txt")).isEmpty());
            run->server->releaseStalls();
        }
    }

    // A shutdown while the backup copy hangs (a stuck disk; here the copy is
    // stopped): the copy and the Updater end at once, as the signal asks,
    // with the bundle as it was and nothing of the copy left running.
    void terminationSignalDuringAStoppedBackupCopy()
    {
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        // Large enough for the copy to be caught while it runs.
        writeIncompressible(m_fixture.contents + QStringLiteral("/MacOS/Resources/large.bin"), qint64(64) << 20);
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        const auto before = snapshot(m_fixture.contents);

        QProcess updater;
        m_fixture.startStagedUpdater(updater, messageFile());
        QVERIFY(updater.waitForStarted(30000));
        const qint64 pid = updater.processId();
        qint64 copy = 0;
        QElapsedTimer clock;
        clock.start();
        while (copy == 0 && clock.elapsed() < 30000 && updater.state() == QProcess::Running) {
            for (const qint64 child : childProcesses(pid)) {
                if (processName(child) == "cp" && ::kill(pid_t(child), SIGSTOP) == 0)
                    copy = child;
            }
        }
        QVERIFY2(copy > 0, "the backup copy was not caught while it ran");
        // Whatever happens below, no stopped copy outlives the test.
        const auto reap = qScopeGuard([copy] {
            if (processName(copy) == "cp")
                ::kill(pid_t(copy), SIGKILL);
        });
        QTest::qWait(1000);
        QCOMPARE(updater.state(), QProcess::Running);

        clock.restart();
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        const bool ended = updater.waitForFinished(10000);
        const qint64 took = clock.elapsed();
        QVERIFY(ended);
        QVERIFY2(took < 1000, qPrintable(QStringLiteral("ended %1 ms after the signal").arg(took)));
        QCOMPARE(updater.exitStatus(), QProcess::NormalExit);
        QCOMPARE(updater.exitCode(), 128 + SIGTERM);
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(copy)), "the stopped copy is still there");
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(!QFileInfo::exists(InstallRecovery::backupBundle(bundle)));
        QVERIFY(!InstallLock::isHeld(bundle));
        QVERIFY(m_server->requestedPaths().isEmpty());
        QVERIFY(messages().isEmpty());
        QCOMPARE(m_fixture.stubRecord(500), QStringList());
    }

    void equalReleaseRestartsAtOnce()
    {
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.contents, m_fixture.installedManifest(),
                                                          m_fixture.repository, buildSigningKey(), &error),
                 qPrintable(error));
        const auto before = snapshot(m_fixture.contents);
        QCOMPARE(runStagedUpdater(), 0);
        QCOMPARE(m_fixture.stubRecord(),
                 (QStringList{QStringLiteral("v1"), QStringLiteral("-up"), QDir(m_fixture.tempFolder).absolutePath()}));
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(messages().isEmpty());
    }

    // A release with one 200 MiB file: the Updater's peak resident memory
    // stays below the file's size, whatever the file's size; a download held
    // whole in memory and inflated into a second copy needs twice as much.
    void largeFileInstallsInBoundedMemory()
    {
        const qint64 size = qint64(200) * 1024 * 1024;
        const QString path = QStringLiteral("/MacOS/Resources/large.bin");
        writeIncompressible(m_fixture.release + path, size);
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        QVERIFY(QFileInfo(m_fixture.repository + path + QStringLiteral(".z")).size() > size);

        int exitCode = -1;
        const qint64 peak = runStagedUpdaterForPeak(&exitCode);
        QVERIFY(peak > 0);
        QCOMPARE(exitCode, 0);
        QVERIFY(messages().isEmpty());
        QCOMPARE(QFileInfo(m_fixture.contents + path).size(), size);
        QCOMPARE(UpdateManifest::checksumOf(readFile(m_fixture.contents + path)),
                 UpdateManifest::checksumOf(readFile(m_fixture.release + path)));
        qInfo("Updater peak resident memory installing a %lld MiB file: %lld MiB", size >> 20, peak >> 10);
        QVERIFY(peak > 0);
        QVERIFY2(peak * 1024 < size, qPrintable(QStringLiteral("%1 KiB").arg(peak)));
    }

    // An Updater killed between making its lock file and writing its holder
    // into it (the test's preload library ends it there) leaves an empty lock
    // beside the bundle: the next Updater takes the lock anyway, puts back an
    // install cut short before, and installs.
    void updaterKilledAsItMakesItsLock_data()
    {
        QTest::addColumn<bool>("installCutShortBefore");
        QTest::newRow("bundle as installed") << false;
        QTest::newRow("after an install cut short") << true;
    }

    void updaterKilledAsItMakesItsLock()
    {
        QFETCH(bool, installCutShortBefore);
        const QString shim = qEnvironmentVariable("QUORVANE_LOCK_KILL_SHIM");
        QVERIFY2(QFileInfo(shim).isFile(), "the preload library that ends the Updater is not built");
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        const QString bundle = QFileInfo(m_fixture.contents).absolutePath();
        const QString lockPath = InstallLock::lockFilePath(bundle);
        if (installCutShortBefore) {
            // One file never comes; the others, and the manifest, do.
            m_server->setFault(QStringLiteral("/MacOS/tools/helper.z"), UpdateRepositoryServer::Fault::Stall);
            QProcess updater;
            m_fixture.startStagedUpdater(updater, messageFile());
            QVERIFY(updater.waitForStarted(30000));
            QTRY_VERIFY_WITH_TIMEOUT(readFile(m_fixture.contents + QStringLiteral("/MacOS/libcore.so")) == "core 2"
                                         && m_server->requestedPaths().count(QStringLiteral("/update.xml")) == 2,
                                     60000);
            updater.kill();
            QVERIFY(updater.waitForFinished(30000));
            m_server->releaseStalls();
            m_server->clearFaults();
            QVERIFY(QFileInfo::exists(InstallRecovery::journalPath(bundle)));
        }

        QProcess killed;
        QProcessEnvironment preload;
        preload.insert(QStringLiteral("LD_PRELOAD"), shim);
        // A sanitizer's runtime wants to come first; here it comes second.
        preload.insert(QStringLiteral("ASAN_OPTIONS"),
                       qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(" verify_asan_link_order=0"));
        m_fixture.startStagedUpdater(killed, messageFile(), preload);
        QVERIFY(killed.waitForStarted(30000));
        QVERIFY(killed.waitForFinished(60000));
        QCOMPARE(killed.exitStatus(), QProcess::CrashExit);
        QCOMPARE(QFileInfo(lockPath).size(), qint64(0));
        QVERIFY(QFileInfo(lockPath).isFile());

        QCOMPARE(runStagedUpdater(), 0);
        QCOMPARE(m_fixture.stubRecord(),
                 (QStringList{QStringLiteral("v2"), QStringLiteral("-up"), QDir(m_fixture.tempFolder).absolutePath()}));
        QCOMPARE(m_fixture.installedManifest(), readFile(m_fixture.repository + QStringLiteral("/update.xml")));
        QCOMPARE(readFile(m_fixture.contents + QStringLiteral("/MacOS/libcore.so")), QByteArray("core 2"));
        QVERIFY(messages().isEmpty());
        QVERIFY(!QFileInfo::exists(lockPath));
    }

    // A repository whose manifest never ends (a local peer, as fast as
    // loopback carries it): the Updater refuses it with its memory within a
    // small multiple of the manifest's limit above an ordinary run's, puts
    // the bundle back as it was and starts the program. It once held all
    // that came before the limit was seen, some 300 MiB. Coded with gzip
    // (the peer codes whatever was asked), some 64 KiB on the wire inflate
    // to 64 MiB: Qt once inflated each read of the socket whole before the
    // limit could be seen, and the Updater reached gigabytes.
    void endlessManifestStaysWithinItsLimit_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("plain") << int(UpdateRepositoryServer::Fault::Endless);
        QTest::newRow("gzip-coded") << int(UpdateRepositoryServer::Fault::GzipEndless);
    }

    void endlessManifestStaysWithinItsLimit()
    {
        QFETCH(int, fault);
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        const auto before = snapshot(m_fixture.contents);
        const QStringList refused{QStringLiteral("information|Updater|Cant download update.xml")};
        // The same run to the same end, with a manifest that is not there.
        m_server->setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::NotFound);
        int exitCode = -1;
        const qint64 ordinary = runStagedUpdaterForPeak(&exitCode);
        QVERIFY(ordinary > 0);
        QCOMPARE(exitCode, 0);
        QCOMPARE(messages(), refused);
        QCOMPARE(m_fixture.stubRecord().value(0), QStringLiteral("v1"));
        QVERIFY(QFile::remove(messageFile()));
        QVERIFY(QFile::remove(m_fixture.record));

        m_server->setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault(fault));
        const qint64 endless = runStagedUpdaterForPeak(&exitCode);
        QVERIFY(endless > 0);
        QCOMPARE(exitCode, 0);
        qInfo("Updater peak resident memory: %lld MiB without a manifest, %lld MiB against an endless one",
              ordinary >> 10, endless >> 10);
        if (ProcessMemory::isTheProgramsOwn())
            QVERIFY2(endless - ordinary <= 3 * UpdateManifest::MANIFEST_LIMIT / 1024,
                     qPrintable(QStringLiteral("%1 KiB over").arg(endless - ordinary)));
        QCOMPARE(messages(), refused);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QCOMPARE(m_fixture.stubRecord(),
                 (QStringList{QStringLiteral("v1"), QStringLiteral("-up"), QDir(m_fixture.tempFolder).absolutePath()}));
    }

    // A file of the release that never ends, plain or coded with gzip (a
    // bomb of any size, whatever was asked): the Updater refuses it with its
    // memory within a few of its read buffers above a run in which that
    // file is missing, and puts the bundle back as it was. The coded one
    // once took it past a gigabyte: Qt inflated each read of the socket
    // whole before any limit could be seen.
    void endlessPayloadStaysWithinItsLimit_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("plain") << int(UpdateRepositoryServer::Fault::Endless);
        QTest::newRow("gzip-coded") << int(UpdateRepositoryServer::Fault::GzipEndless);
    }

    void endlessPayloadStaysWithinItsLimit()
    {
        QFETCH(int, fault);
        // Large enough that its limit (its signed size) is no small bound.
        const QString path = QStringLiteral("/MacOS/Resources/large.bin");
        writeIncompressible(m_fixture.release + path, qint64(16) * 1024 * 1024);
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        const auto before = snapshot(m_fixture.contents);
        const QStringList refused{QStringLiteral("warning|Updater|One or more requested files failed to be "
                                                 "downloaded. Please, check your internet connection.")};
        const QString payload = path + QStringLiteral(".z");
        m_server->setFault(payload, UpdateRepositoryServer::Fault::NotFound);
        int exitCode = -1;
        const qint64 ordinary = runStagedUpdaterForPeak(&exitCode);
        QVERIFY(ordinary > 0);
        QCOMPARE(exitCode, 0);
        QCOMPARE(messages(), refused);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(QFile::remove(messageFile()));
        QVERIFY(QFile::remove(m_fixture.record));

        m_server->setFault(payload, UpdateRepositoryServer::Fault(fault));
        const qint64 endless = runStagedUpdaterForPeak(&exitCode);
        QVERIFY(endless > 0);
        QCOMPARE(exitCode, 0);
        qInfo("Updater peak resident memory: %lld MiB without the file, %lld MiB against an endless one",
              ordinary >> 10, endless >> 10);
        if (ProcessMemory::isTheProgramsOwn())
            QVERIFY2(endless - ordinary <= 8 * FileDownloader::STREAM_BUFFER_SIZE / 1024,
                     qPrintable(QStringLiteral("%1 KiB over").arg(endless - ordinary)));
        QCOMPARE(messages(), refused);
        QCOMPARE(snapshot(m_fixture.contents), before);
        QCOMPARE(m_fixture.stubRecord(),
                 (QStringList{QStringLiteral("v1"), QStringLiteral("-up"), QDir(m_fixture.tempFolder).absolutePath()}));
    }

    // The installed bundle exists but cannot be copied whole (a file its
    // owner may not read): nothing is downloaded or touched, the user is
    // told once, and the program is started again as after every update.
    void failedBackupTouchesNothing()
    {
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_fixture.release, m_fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        writeFile(m_fixture.contents, QStringLiteral("/MacOS/Resources/secret"), "unreadable", QFile::Permissions());
        const auto before = snapshot(m_fixture.contents);
        QCOMPARE(runStagedUpdater(), 0);
        QCOMPARE(m_fixture.stubRecord(),
                 (QStringList{QStringLiteral("v1"), QStringLiteral("-up"), QDir(m_fixture.tempFolder).absolutePath()}));
        QCOMPARE(snapshot(m_fixture.contents), before);
        QVERIFY(m_server->requestedPaths().isEmpty());
        QCOMPARE(messages(),
                 QStringList{QStringLiteral("warning|Updater|The update was not installed because the installed "
                                            "application could not be backed up. Quorvane has not been changed.")});
        QFile::setPermissions(m_fixture.contents + QStringLiteral("/MacOS/Resources/secret"), QFile::ReadOwner | QFile::WriteOwner);
    }
};

QTEST_GUILESS_MAIN(TestUpdaterProcess)
#include "tst_updaterprocess.moc"
