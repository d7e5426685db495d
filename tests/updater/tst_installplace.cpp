// The place beside the installed bundle where an install keeps its lock, its
// journal and its backup: only what the user made there, in a place no one
// else can change, is waited for, read, restored from or removed.
#include "../common/foreignowners.h"

#include <QtTest>

#include <bundlebackup.h>
#include <installjournal.h>
#include <installlock.h>
#include <installrecovery.h>
#include <privateplace.h>
#include <updatetestsupport.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace UpdateTestSupport;

Q_DECLARE_METATYPE(InstallRecovery::Outcome)

class TestInstallPlace : public QObject
{
    Q_OBJECT

private slots:
    void lockOfAnotherUserIsNoUpdateOfTheUser_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("heldByAProcess");
        // Left empty by another user's installer, or made empty on purpose,
        // long ago: a lock of the user's own like it would be stale.
        QTest::newRow("an empty file of another user") << "foreign" << false;
        // One that another user's living process holds.
        QTest::newRow("a held lock of another user") << "foreign" << true;
        QTest::newRow("a link in its place") << "link" << false;
        QTest::newRow("a folder in its place") << "folder" << false;
    }

    // Another user's file at the lock's place is no update of the user's:
    // it does not say an update is being installed, it is not taken over
    // or removed, and the place is no safe one to install into.
    void lockOfAnotherUserIsNoUpdateOfTheUser()
    {
        QFETCH(QString, kind);
        QFETCH(bool, heldByAProcess);
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/Quorvane__BETA.app");
        QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
        const QString lockPath = InstallLock::lockFilePath(bundle);
        ForeignOwners foreign;
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(lockPath));
        } else if (kind == QLatin1String("link")) {
            writeFile(dir.path(), QStringLiteral("/elsewhere"), QByteArray());
            QVERIFY(QFile::link(dir.path() + QStringLiteral("/elsewhere"), lockPath));
        } else {
            writeFile(dir.path(), QStringLiteral("/Quorvane__BETA.app.update-lock"), QByteArray());
            foreign.add(lockPath);
        }
        if (kind != QLatin1String("link")) {
            const QByteArray name = QFile::encodeName(lockPath);
            const time_t hourAgo = time_t(QDateTime::currentSecsSinceEpoch() - 3600);
            struct timespec old[2] = {{hourAgo, 0}, {hourAgo, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, name.constData(), old, AT_SYMLINK_NOFOLLOW), 0);
        }
        QProcess holder;
        if (heldByAProcess) {
            holder.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--no-fork"), lockPath,
                                                   QStringLiteral("sh"), QStringLiteral("-c"),
                                                   QStringLiteral("echo held; exec sleep 600")});
            QVERIFY(holder.waitForStarted(30000));
            QVERIFY(holder.waitForReadyRead(30000));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        }
        const auto stopHolder = qScopeGuard([&holder] {
            holder.kill();
            holder.waitForFinished(30000);
        });
        const QFileInfo before(lockPath);

        QVERIFY(!InstallLock::isHeld(bundle));
        InstallLock lock(bundle);
        QString error;
        QVERIFY(!lock.tryLock(0, &error));
        QCOMPARE(lock.failure(), InstallLock::Failure::NotUsersOwn);
        QVERIFY2(error.contains(lockPath), qPrintable(error));
        QVERIFY(!lock.isLocked());
        QString why;
        QVERIFY(!InstallRecovery::isSafePlace(bundle, &why));
        QVERIFY2(why.contains(lockPath), qPrintable(why));
        // Untouched.
        const QFileInfo after(lockPath);
        QVERIFY(after.exists() || after.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.lastModified(), before.lastModified());
        QCOMPARE(after.size(), before.size());
    }

    void recoveryUsesOnlyTheUsersOwn_data()
    {
        QTest::addColumn<QStringList>("changes"); // below the folder that holds the bundle's folder
        QTest::addColumn<InstallRecovery::Outcome>("outcome");
        QTest::addColumn<bool>("safePlace");
        using Outcome = InstallRecovery::Outcome;
        const QString work = QStringLiteral("place/Quorvane__BETA.app.updtemp");
        QTest::newRow("the user's own") << QStringList() << Outcome::Restored << true;
        // As the system's temporary folder: others may add entries beside
        // the bundle, but not rename or remove the user's.
        QTest::newRow("the user's own, in a sticky folder") << QStringList{"place:1777"} << Outcome::Restored << true;
        QTest::newRow("the work folder of another user")
            << QStringList{work + ":foreign"} << Outcome::Foreign << false;
        QTest::newRow("the journal of another user")
            << QStringList{work + "/install.journal:foreign"} << Outcome::Foreign << false;
        QTest::newRow("a backed-up file of another user")
            << QStringList{work + "/Quorvane__BETA.app/Contents/MacOS/data.txt:foreign"} << Outcome::Foreign << false;
        QTest::newRow("a work folder others may write") << QStringList{work + ":0777"} << Outcome::Foreign << false;
        QTest::newRow("a journal others may write, in a folder others may enter")
            << QStringList{work + ":0755", work + "/install.journal:0666"} << Outcome::Foreign << false;
        QTest::newRow("the bundle in a sticky folder of another user")
            << QStringList{"place:1777", "place:foreign"} << Outcome::Foreign << false;
        QTest::newRow("the bundle in a folder others may write")
            << QStringList{"place:0777"} << Outcome::Foreign << false;
        QTest::newRow("the bundle in a folder of another user, further up")
            << QStringList{".:foreign"} << Outcome::Foreign << false;
    }

    // An install of the user's own cut short is put back from its journal
    // and backup; one whose folder, journal or backup another user made or
    // can change, or that lies where others can change it, is left as it is.
    void recoveryUsesOnlyTheUsersOwn()
    {
        QFETCH(QStringList, changes);
        QFETCH(InstallRecovery::Outcome, outcome);
        QFETCH(bool, safePlace);
        QTemporaryDir dir;
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        const QString bundle = root + QStringLiteral("/place/Quorvane__BETA.app");
        const QString contents = bundle + QStringLiteral("/Contents");
        writeFile(contents, QStringLiteral("/MacOS/Quorvane"), "the user's program", executableMode());
        writeFile(contents, QStringLiteral("/MacOS/data.txt"), "data 1");
        QVERIFY(QFile::setPermissions(root + QStringLiteral("/place"), QFile::ReadOwner | QFile::WriteOwner
                                          | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        const auto before = snapshot(contents);
        // What the Updater leaves when it is killed in its install.
        const QString work = InstallRecovery::workFolder(bundle);
        QCOMPARE(::mkdir(QFile::encodeName(work).constData(), 0700), 0);
        QVERIFY(BundleBackup::create(bundle, InstallRecovery::backupBundle(bundle)));
        {
            InstallJournal journal;
            QVERIFY(journal.create(InstallRecovery::journalPath(bundle), contents,
                                   InstallRecovery::backupBundle(bundle) + QStringLiteral("/Contents")));
            QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/data.txt")));
        }
        writeFile(contents, QStringLiteral("/MacOS/data.txt"), "half of the new release");
        const auto leftBehind = snapshot(contents);
        ForeignOwners foreign;
        foreign.apply(root, changes);
        const auto workBefore = snapshot(work);

        QString why;
        QCOMPARE(InstallRecovery::isSafePlace(bundle, &why), safePlace);
        QString error;
        QCOMPARE(InstallRecovery::recover(bundle, &error), outcome);
        if (outcome == InstallRecovery::Outcome::Restored) {
            QCOMPARE(snapshot(contents), before);
            QVERIFY(!QFileInfo::exists(work));
            return;
        }
        QVERIFY2(error.contains(root), qPrintable(error));
        QCOMPARE(snapshot(contents), leftBehind);
        QCOMPARE(snapshot(work), workBefore);
    }
};

QTEST_GUILESS_MAIN(TestInstallPlace)
#include "tst_installplace.moc"
