#include <QtTest>

#include <updateconstants.h>
#include <updaterepositorybuilder.h>
#include <updaterepositoryserver.h>
#include <updatetestsupport.h>

using namespace UpdateTestSupport;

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

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_fixture.create(m_dir.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction()));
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
        // The backup lies in the staged copy, which the main program deletes.
        QVERIFY(QFileInfo(m_fixture.stageMacOS + QStringLiteral("/../updtemp/") + UpdateConstants::getBundleName())
                    .isDir());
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
