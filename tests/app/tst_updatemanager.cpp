/*
 * Runs UpdateManager through real HTTP checks against a server on this machine and compares its
 * answers with what each state of the repository or of the installed manifest calls for. One small
 * bundle in a temporary directory plays both parts: its manifest is the installed version, and its
 * files are the source of the releases that publish() builds. The server keeps running while the
 * repository directory behind it is replaced, and check() runs one check and collects its answers.
 * init() puts settings, server faults and the installed manifest back before each test. Expected
 * log messages are announced before the check, since QTest matches them as they are logged.
 */
#include <QtTest>
#include <QTcpServer>

#include <installlock.h>
#include <updatemanager.h>
#include <updaterepositorybuilder.h>
#include <updaterepositoryserver.h>
#include <updatemanifest.h>
#include <updatetestsupport.h>

#include "../common/processmemory.h"

using namespace UpdateTestSupport;

// The server, bundle and second key pair live for the whole run. init() does not rebuild the
// repository directory, so a test that depends on its content has to build it first.
class TestUpdateManager : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_contents;
    QString m_repository;
    // Lies inside m_contents. Its version, 2.1.5588, is what the published versions are measured
    // against.
    QString m_installedManifest;
    // A well-formed key pair other than buildSigningKey(), so a signature made with it is intact
    // but comes from the wrong signer.
    KeyPair m_otherKey;
    std::unique_ptr<UpdateRepositoryServer> m_server;

    // An empty key publishes a manifest without a signature. A failed QVERIFY2 leaves only this
    // helper: the test is marked as failed, but the caller goes on.
    void publish(const QString &version, const QString &key)
    {
        // Starts from nothing, so that no update.xml.sig of an earlier test can stay beside a
        // manifest that is published unsigned.
        QDir(m_repository).removeRecursively();
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_contents, m_repository, version, key, &error),
                 qPrintable(error));
    }

    // Runs one check and returns its answers.
    QList<bool> check(UpdateManager &manager)
    {
        // The spy has to exist before the call, or an answer emitted within checkUpdate() itself
        // would be missed.
        QSignalSpy spy(&manager, &UpdateManager::updateChecked);
        manager.checkUpdate();
        // On failure the QTRY macro leaves its function with a plain return, which does not
        // compile in a function returning a list, so the lambda gives it a void function to leave.
        // After a timeout the list stays empty and the caller's comparison fails.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 30000); }();
        // Waits on after the first answer: a second one would make the list longer than the single
        // entry the callers expect.
        QTest::qWait(200);
        QList<bool> answers;
        for (const QList<QVariant> &arguments : qAsConst(spy))
            answers.append(arguments.first().toBool());
        return answers;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_contents = m_dir.path() + QStringLiteral("/Quorvane__BETA.app/Contents");
        m_repository = m_dir.path() + QStringLiteral("/repository");
        writeFile(m_contents, QStringLiteral("/MacOS/Quorvane"), "main", executableMode());
        writeFile(m_contents, QStringLiteral("/MacOS/Resources/a.txt"), "a");
        m_installedManifest = m_contents + QStringLiteral("/MacOS/update.xml");
        QVERIFY(UpdateRepositoryBuilder::writeManifest(m_contents, QStringLiteral("2.1.5588"), m_installedManifest));
        m_otherKey = generateKeyPair(m_dir.path());
        // The server gets the path before any repository exists there; publish() fills it later
        // without restarting the server.
        m_server = std::make_unique<UpdateRepositoryServer>(m_repository);
        QVERIFY(m_server->listen());
    }

    // QTest calls this before each data row too, not just before each test function.
    void init()
    {
        clearUpdateSettings();
        // Needed each time: the settings were just cleared, and some tests point the address at
        // another server or a closed port.
        setUpdateUrl(m_server->updateUrl());
        m_server->clearFaults();
        // installedManifestProblems() leaves a broken file here, which would turn the answers of
        // later tests to false.
        QVERIFY(UpdateRepositoryBuilder::writeManifest(m_contents, QStringLiteral("2.1.5588"), m_installedManifest));
    }

    // The versions must be compared part by part from the left. 2.0.9999 ends in a larger number
    // than 2.1.5588 but is older, because 0 is less than 1 in the middle; 2.2.0 ends in a smaller
    // one and is newer. The unsigned row repeats the version of the first row, so the missing
    // signature alone makes the difference.
    void answers_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("isSigned");
        QTest::addColumn<bool>("update");
        QTest::newRow("newer patch") << "2.1.5589" << true << true;
        QTest::newRow("newer minor") << "2.2.0" << true << true;
        QTest::newRow("newer major") << "3.0.0" << true << true;
        QTest::newRow("equal") << "2.1.5588" << true << false;
        QTest::newRow("older") << "2.0.9999" << true << false;
        QTest::newRow("newer but unsigned") << "2.1.5589" << false << false;
    }

    void answers()
    {
        QFETCH(QString, version);
        QFETCH(bool, isSigned);
        QFETCH(bool, update);
        publish(version, isSigned ? buildSigningKey() : QString());
        UpdateManager manager;
        manager.setInstalledManifestPath(m_installedManifest);
        // An announced message that never comes fails the test, so this also proves that the
        // missing signature was the reason for the answer.
        if (!isSigned)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("signature could not be downloaded")));
        QCOMPARE(check(manager), QList<bool>{update});
        // The release read is known only when it could be trusted.
        QCOMPARE(manager.remoteVersion(), isSigned ? version : QString());
    }

    // The version is newer and the signature good, which leaves the branch as the only ground for
    // a refusal. The builder is called directly because publish() takes no channel.
    void anotherChannelIsNoUpdate()
    {
        QDir(m_repository).removeRecursively();
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(m_contents, m_repository, QStringLiteral("2.1.5589"),
                                                          buildSigningKey(), &error,
                                                          {QStringLiteral("nightly"), QStringLiteral("mac")}),
                 qPrintable(error));
        UpdateManager manager;
        manager.setInstalledManifestPath(m_installedManifest);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("belongs to branch \"nightly\"")));
        QCOMPARE(check(manager), QList<bool>{false});
        QCOMPARE(manager.remoteVersion(), QString());
    }

    // An Updater killed in the middle of its install (after files were
    // written, before it could finish or restore) leaves the old manifest in
    // place: the next check offers the update again, and its lock is free.
    void killedInstallIsOfferedAgain()
    {
        // The updater really writes into its bundle, so this test has a bundle, repository and
        // server of its own instead of the shared ones.
        QTemporaryDir root;
        UpdateFixture fixture;
        fixture.create(root.path());
        QVERIFY(fixture.stageUpdater());
        QString error;
        QVERIFY2(UpdateRepositoryBuilder::buildRepository(fixture.release, fixture.repository,
                                                          QStringLiteral("2.1.5589"), buildSigningKey(), &error),
                 qPrintable(error));
        UpdateRepositoryServer server(fixture.repository);
        QVERIFY(server.listen());
        setUpdateUrl(server.updateUrl());
        // One file never comes; the others, and the manifest, do.
        server.setFault(QStringLiteral("/MacOS/tools/helper.z"), UpdateRepositoryServer::Fault::Stall);
        // Read before the updater starts, to be compared byte for byte after the kill.
        const QByteArray oldManifest = fixture.installedManifest();

        // Declared after the server and so destroyed before it. If a check below returns early,
        // the QProcess destructor ends the updater while the server still exists.
        QProcess updater;
        fixture.startStagedUpdater(updater, root.path() + QStringLiteral("/messages.txt"));
        QVERIFY(updater.waitForStarted(30000));
        const QString written = fixture.contents + QStringLiteral("/MacOS/libcore.so");
        // Finds the middle of the install: libcore.so already holds the new "core 2" and the
        // manifest has been asked for twice, while the stalled helper.z keeps the install from
        // completing.
        QTRY_VERIFY_WITH_TIMEOUT(readFile(written) == "core 2"
                                     && server.requestedPaths().count(QStringLiteral("/update.xml")) == 2,
                                 60000);
        QTest::qWait(500);
        // On Unix this is SIGKILL, which a process cannot catch, so the updater gets no chance to
        // restore files or give up its lock by itself.
        updater.kill();
        QVERIFY(updater.waitForFinished(30000));
        // Let go only after the process has ended; released earlier, helper.z could still arrive
        // and the install could finish.
        server.releaseStalls();

        // The old manifest makes the next check offer 2.1.5589 again, although libcore.so is
        // already the new one.
        QCOMPARE(fixture.installedManifest(), oldManifest);
        // absolutePath() of the Contents path is the directory above it, and the lock is looked up
        // by that directory.
        QVERIFY(!InstallLock::isHeld(QFileInfo(fixture.contents).absolutePath()));
        QCOMPARE(fixture.stubRecord(500), QStringList());
        UpdateManager manager;
        manager.setInstalledManifestPath(fixture.contents + QStringLiteral("/MacOS/update.xml"));
        QCOMPARE(check(manager), QList<bool>{true});
        // The server of this test ends with the function, so the shared address is put back first.
        setUpdateUrl(m_server->updateUrl());
    }

    // A fault of -1 means that the server behaves well and the wrong key is the problem; its path
    // is then unused. The other rows name the one answer that the server spoils.
    void rejectedManifests_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("path");
        QTest::newRow("signed by another key") << -1 << QString();
        QTest::newRow("truncated manifest") << int(UpdateRepositoryServer::Fault::Truncated)
                                            << QStringLiteral("/update.xml");
        QTest::newRow("corrupt signature") << int(UpdateRepositoryServer::Fault::Corrupt)
                                           << QStringLiteral("/update.xml.sig");
    }

    void rejectedManifests()
    {
        QFETCH(int, fault);
        QFETCH(QString, path);
        // The rows with a fault are signed with the right key, so the damage done by the server is
        // the only thing wrong with them.
        publish(QStringLiteral("2.1.5589"), fault < 0 ? m_otherKey.privateKeyPath : buildSigningKey());
        if (fault >= 0)
            m_server->setFault(path, UpdateRepositoryServer::Fault(fault));
        UpdateManager manager;
        manager.setInstalledManifestPath(m_installedManifest);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Update manifest rejected")));
        QCOMPARE(check(manager), QList<bool>{false});
    }

    // The manifest is written by hand, since buildRepository() works from a real directory tree.
    // Version 9.0.0 and a good signature leave the path as the only ground for refusing it.
    void escapingPathIsNoUpdate()
    {
        QDir(m_repository).removeRecursively();
        // File paths start at Contents, so /../../outside climbs out of the .app directory and
        // names a file beside it.
        const QByteArray xml = rootElement("9.0.0") + "<file path=\"/../../outside\" checksum=\"1\"/></files>";
        QVERIFY(UpdateRepositoryBuilder::writeFile(m_repository + QStringLiteral("/update.xml"), xml));
        // The signature covers exactly the bytes served, otherwise the manifest would be rejected
        // before its paths matter.
        QVERIFY(UpdateRepositoryBuilder::writeFile(m_repository + QStringLiteral("/update.xml.sig"),
                                                   UpdateRepositoryBuilder::sign(xml, buildSigningKey())));
        UpdateManager manager;
        manager.setInstalledManifestPath(m_installedManifest);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("leaves the bundle")));
        QCOMPARE(check(manager), QList<bool>{false});
    }

    void unreachable()
    {
        // Port 0 lets the system choose a free port. Once closed, it is an address where nobody
        // listens, so the connection is refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        setUpdateUrl(QStringLiteral("http://127.0.0.1:%1/beta").arg(port));
        UpdateManager manager;
        manager.setInstalledManifestPath(m_installedManifest);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Connection refused")));
        QCOMPARE(check(manager), QList<bool>{false});
    }

    // A newer, signed release is on offer throughout, so a false answer can come only from the
    // installed side: first a missing manifest, then one that breaks off inside a tag. The same
    // manager is used for both, so the first failure must not block the second check.
    void installedManifestProblems()
    {
        publish(QStringLiteral("2.1.5589"), buildSigningKey());
        UpdateManager manager;
        manager.setInstalledManifestPath(m_dir.path() + QStringLiteral("/missing.xml"));
        QCOMPARE(check(manager), QList<bool>{false});

        QVERIFY(UpdateRepositoryBuilder::writeFile(m_installedManifest, "<files version=\"2.1.5588\"><file"));
        manager.setInstalledManifestPath(m_installedManifest);
        // The pattern asks for text after the colon, so the message has to give a reason.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Error while checking for updates: .+")));
        QCOMPARE(check(manager), QList<bool>{false});
    }

    void oneCheckAtATime()
    {
        publish(QStringLiteral("2.1.5589"), buildSigningKey());
        // The requests of earlier tests are still in the log, and the counts below start from
        // zero.
        m_server->clearRequestLog();
        m_server->setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Stall);
        UpdateManager manager;
        manager.setInstalledManifestPath(m_installedManifest);
        QSignalSpy spy(&manager, &UpdateManager::updateChecked);
        manager.checkUpdate();
        // Once the stalled request has arrived, the first check is surely open when the next two
        // calls are made.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestedPaths().size(), 1, 30000);
        manager.checkUpdate();
        manager.checkUpdate();
        // Time for a wrongly started second check to reach the server and show up in the log.
        QTest::qWait(300);
        QCOMPARE(m_server->requestedPaths().size(), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed")));
        m_server->releaseStalls();
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 30000);
        // Three calls, one answer: calls made during a check are dropped, not queued. It is false
        // despite the newer release, because the stalled download failed.
        QCOMPARE(spy.first().first().toBool(), false);

        // Once answered, the next check goes out again.
        m_server->clearFaults();
        QCOMPARE(check(manager), QList<bool>{true});
    }

    // A manifest that never ends, from a local peer as fast as loopback
    // carries it (and in this process, whose memory is measured: its chunk
    // is the same 64 KiB each time): the check answers
    // "no update" with its memory within a small multiple of the manifest's
    // limit, and gives it back. The reply once held all that came before the
    // limit was seen, hundreds of MiB. Coded with gzip (the peer codes
    // whatever was asked), some 64 KiB on the wire inflate to 64 MiB: Qt once
    // inflated each read of the socket whole before the limit could be seen,
    // and the check took the program to gigabytes.
    void endlessManifestStaysWithinItsLimit_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("plain") << int(UpdateRepositoryServer::Fault::Endless);
        QTest::newRow("gzip-coded") << int(UpdateRepositoryServer::Fault::GzipEndless);
    }

    void endlessManifestStaysWithinItsLimit()
    {
        QFETCH(int, fault);
        publish(QStringLiteral("2.1.5589"), buildSigningKey());
        m_server->setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault(fault));
        // Converted to KiB, the unit of the ProcessMemory figures.
        const qint64 limitKiB = UpdateManifest::MANIFEST_LIMIT / 1024;
        UpdateManager manager;
        manager.setInstalledManifestPath(m_installedManifest);
        // A first check warms up what every check uses (the network, the
        // key), so that what is measured is the manifest's own share.
        m_server->setFault(QStringLiteral("/update.xml.sig"), UpdateRepositoryServer::Fault::NotFound);
        QCOMPARE(check(manager), QList<bool>{false});
        // Objects given to deleteLater() keep their memory until the deferred deletion is handled.
        // Forcing it here keeps leftovers of the first check out of the starting value.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        const qint64 before = ProcessMemory::residentKiB();
        // Without the reset, the peak read below could come from an earlier test instead of this
        // check.
        if (!ProcessMemory::resetOwnPeak())
            QSKIP("The kernel does not let this process reset its peak resident memory (/proc/self/clear_refs)");
        QCOMPARE(check(manager), QList<bool>{false});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 peak = ProcessMemory::peakResidentKiB();
        const qint64 after = ProcessMemory::residentKiB();
        qInfo("Update check against an endless manifest: %lld MiB resident before, peak %lld MiB, %lld MiB after",
              before >> 10, peak >> 10, after >> 10);
        // Where the figures are not the program's own they are logged but not judged.
        if (!ProcessMemory::isTheProgramsOwn())
            return;
        // With a limit of 1024 KiB, for example, the peak may rise by 3072 KiB during the check,
        // and 1024 KiB may remain afterwards.
        QVERIFY2(peak - before <= 3 * limitKiB, qPrintable(QStringLiteral("%1 KiB over").arg(peak - before)));
        QVERIFY2(after - before <= limitKiB, qPrintable(QStringLiteral("%1 KiB kept").arg(after - before)));
    }

    void cleanupTestCase() { m_server.reset(); }
};

// Creates a QCoreApplication, which is enough for network and signals, so the test needs no
// display.
QTEST_GUILESS_MAIN(TestUpdateManager)
#include "tst_updatemanager.moc"
