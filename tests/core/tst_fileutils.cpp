/*
 * Copies small trees shaped like an application bundle with FileUtils::copyRecursively and checks
 * both the returned result and what arrived. Each test builds its source in a temporary folder of
 * its own, which is deleted at the end of the scope, so the tests share no files and need no
 * order. Together they fix the rules of the copy: links are replaced by what they point at, links
 * that dangle or lead back up are left out, and a taken target, a missing parent or a lack of room
 * makes it fail.
 */
#include <QtTest>

#include <fileutils.h>
#include <updatetestsupport.h>

#include "../common/filesizelimit.h"

using namespace UpdateTestSupport;

class TestFileUtils : public QObject
{
    Q_OBJECT

private slots:
    void copiesTreeFollowingLinks()
    {
        QTemporaryDir dir;
        const QString source = dir.path() + QStringLiteral("/Quorvane__BETA.app");
        writeFile(source, QStringLiteral("/Contents/MacOS/Quorvane"), "main", executableMode());
        writeFile(source, QStringLiteral("/Contents/MacOS/.hidden"), "hidden");
        writeFile(source, QStringLiteral("/Contents/Frameworks/A/lib"), "lib");
        makeLink(source, QStringLiteral("/Contents/Frameworks/Current"), QStringLiteral("/Contents/Frameworks/A"));
        makeLink(source, QStringLiteral("/Contents/MacOS/lib.so"), QStringLiteral("/Contents/Frameworks/A/lib"));
        // Holds no file, so a copy that only made folders on the way to files would lose it.
        QDir().mkpath(source + QStringLiteral("/Contents/Empty"));

        const QString target = dir.path() + QStringLiteral("/stage/Quorvane__BETA.app");
        // The parent of the target has to exist beforehand; the copy does not create it, as
        // existingTargetFails checks.
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/stage")));
        QVERIFY(FileUtils::copyRecursively(source, target));

        QCOMPARE(readFile(target + QStringLiteral("/Contents/MacOS/Quorvane")), QByteArray("main"));
        QCOMPARE(readFile(target + QStringLiteral("/Contents/MacOS/.hidden")), QByteArray("hidden"));
        QVERIFY(QFileInfo(target + QStringLiteral("/Contents/MacOS/Quorvane")).isExecutable());
        // Links are followed: the copy holds the files and folders themselves.
        const QFileInfo lib(target + QStringLiteral("/Contents/MacOS/lib.so"));
        QVERIFY(!lib.isSymLink());
        QCOMPARE(readFile(lib.filePath()), QByteArray("lib"));
        const QFileInfo current(target + QStringLiteral("/Contents/Frameworks/Current"));
        // isDir() follows links and would be true for a copied link as well, so the link check is
        // what proves that a real folder was made.
        QVERIFY(!current.isSymLink());
        QVERIFY(current.isDir());
        QCOMPARE(readFile(current.filePath() + QStringLiteral("/lib")), QByteArray("lib"));
        QVERIFY(QFileInfo(target + QStringLiteral("/Contents/Empty")).isDir());
    }

    // Two targets that must be refused: a folder that exists already, even an empty one, and a
    // path whose parent folders are absent.
    void existingTargetFails()
    {
        QTemporaryDir dir;
        writeFile(dir.path(), QStringLiteral("/source/a"), "a");
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/target")));
        QVERIFY(!FileUtils::copyRecursively(dir.path() + QStringLiteral("/source"), dir.path() + QStringLiteral("/target")));
        QVERIFY(!FileUtils::copyRecursively(dir.path() + QStringLiteral("/source"),
                                            dir.path() + QStringLiteral("/no/parent/target")));
    }

    // A copy that runs out of room is reported, wherever in the tree the
    // file that does not fit lies.
    void incompleteCopyFails_data()
    {
        QTest::addColumn<QString>("bigFile");
        QTest::addColumn<QString>("linkTo");
        QTest::newRow("top folder") << "/big.bin" << QString();
        QTest::newRow("nested folder") << "/Contents/Frameworks/A/big.bin" << QString();
        // Here the big file lies in /Shared and is also reached through the link Current, so a
        // full copy holds it twice.
        QTest::newRow("through a link") << "/Shared/big.bin" << "/Contents/Frameworks/Current";
    }

    void incompleteCopyFails()
    {
        QFETCH(QString, bigFile);
        QFETCH(QString, linkTo);
        QTemporaryDir dir;
        const QString source = dir.path() + QStringLiteral("/Quorvane__BETA.app");
        writeFile(source, QStringLiteral("/Contents/MacOS/Quorvane"), "main", executableMode());
        // Four times the limit set below, 262144 bytes against 65536, while the small executable
        // fits. It is written before the limit applies.
        writeFile(source, bigFile, QByteArray(256 * 1024, 'x'));
        // The link leads to the folder of the big file: for /Shared/big.bin, path() gives /Shared.
        if (!linkTo.isEmpty())
            makeLink(source, linkTo, QFileInfo(bigFile).path());

        {
            // The limit lasts for this block only; the second copy needs to write the whole 256
            // KiB.
            const FileSizeLimit full(64 * 1024);
            QVERIFY(!FileUtils::copyRecursively(source, dir.path() + QStringLiteral("/full")));
        }
        // With room, the same tree copies.
        QVERIFY(FileUtils::copyRecursively(source, dir.path() + QStringLiteral("/room")));
        // In the link row this looks at /Contents/Frameworks/Current/big.bin, the copy made by way
        // of the link.
        const QString copied = linkTo.isEmpty() ? bigFile : linkTo + QStringLiteral("/big.bin");
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/room") + copied).size(), qint64(256 * 1024));
    }

    // A link to nothing is no error: the copy succeeds and the rest of the tree arrives.
    void danglingLinkIsLeftOut()
    {
        QTemporaryDir dir;
        const QString source = dir.path() + QStringLiteral("/bundle");
        writeFile(source, QStringLiteral("/Contents/a"), "a");
        makeLink(source, QStringLiteral("/Contents/gone"), QStringLiteral("/Contents/nowhere"));
        QVERIFY(FileUtils::copyRecursively(source, dir.path() + QStringLiteral("/copy")));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/copy/Contents/a")), QByteArray("a"));
        // Asks isSymLink() rather than exists(), which is false for a dangling link and so would
        // pass even if the link had been copied.
        QVERIFY(!QFileInfo(dir.path() + QStringLiteral("/copy/Contents/gone")).isSymLink());
    }

    void singleFile()
    {
        QTemporaryDir dir;
        writeFile(dir.path(), QStringLiteral("/a"), "content");
        QVERIFY(FileUtils::copyRecursively(dir.path() + QStringLiteral("/a"), dir.path() + QStringLiteral("/b")));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/b")), QByteArray("content"));
    }

    // The link loop points at the folder that holds it, so following it blindly would go down
    // through loop/loop/loop without end. The copy has to finish, report success and leave the
    // link out.
    void linkCycleDoesNotRunAway()
    {
        QTemporaryDir dir;
        const QString source = dir.path() + QStringLiteral("/bundle");
        writeFile(source, QStringLiteral("/Contents/a"), "a");
        makeLink(source, QStringLiteral("/Contents/loop"), QStringLiteral("/Contents"));
        makeLink(source, QStringLiteral("/Contents/up"), QString());
        QVERIFY(FileUtils::copyRecursively(source, dir.path() + QStringLiteral("/copy")));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/copy/Contents/a")), QByteArray("a"));
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/copy/Contents/loop")));
    }
};

QTEST_GUILESS_MAIN(TestFileUtils)
#include "tst_fileutils.moc"
