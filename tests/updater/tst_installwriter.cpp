#include <QtTest>

#include <bundlebackup.h>
#include <installwriter.h>
#include <updatetestsupport.h>

using namespace UpdateTestSupport;

class TestInstallWriter : public QObject
{
    Q_OBJECT

private slots:
    void replacedFileKeepsMode()
    {
        QTemporaryDir dir;
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
            | QFile::WriteUser | QFile::ExeUser;
        writeFile(dir.path(), QStringLiteral("/bin/tool"), "old", mode);
        QVERIFY(InstallWriter::writeFile(dir.path() + QStringLiteral("/bin/tool"), "new", false));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/bin/tool")), QByteArray("new"));
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/bin/tool")).permissions(), mode);
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path() + QStringLiteral("/bin")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void newFileModes()
    {
        QTemporaryDir dir;
        QVERIFY(InstallWriter::writeFile(dir.path() + QStringLiteral("/new/deep/tool"), "x", true));
        QVERIFY(InstallWriter::writeFile(dir.path() + QStringLiteral("/new/data"), "y", false));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/new/deep/tool")).permission(QFile::ExeOwner));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/new/deep/tool")).permission(QFile::ExeOther));
        QVERIFY(!QFileInfo(dir.path() + QStringLiteral("/new/data")).permission(QFile::ExeOwner));
    }

    void linkIsReplacedNotWrittenThrough()
    {
        QTemporaryDir dir;
        writeFile(dir.path(), QStringLiteral("/victim"), "victim");
        makeLink(dir.path(), QStringLiteral("/Contents/file"), QStringLiteral("/victim"));
        QVERIFY(InstallWriter::writeFile(dir.path() + QStringLiteral("/Contents/file"), "content", false));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/victim")), QByteArray("victim"));
        QVERIFY(!QFileInfo(dir.path() + QStringLiteral("/Contents/file")).isSymLink());
        QCOMPARE(readFile(dir.path() + QStringLiteral("/Contents/file")), QByteArray("content"));
    }

    void failuresReported()
    {
        QTemporaryDir dir;
        writeFile(dir.path(), QStringLiteral("/blocker"), "a file where a folder should be");
        QString error;
        QVERIFY(!InstallWriter::writeFile(dir.path() + QStringLiteral("/blocker/file"), "x", false, &error));
        QVERIFY(error.contains(QStringLiteral("folder")));
        QDir().mkpath(dir.path() + QStringLiteral("/folder"));
        QVERIFY(!InstallWriter::writeFile(dir.path() + QStringLiteral("/folder"), "x", false, &error));
    }

    void links_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::newRow("nothing") << "none";
        QTest::newRow("file") << "file";
        QTest::newRow("folder") << "folder";
        QTest::newRow("link elsewhere") << "link";
        QTest::newRow("same link") << "same";
    }

    void links()
    {
        QFETCH(QString, existing);
        QTemporaryDir dir;
        const QString root = dir.path();
        writeFile(root, QStringLiteral("/A/lib"), "lib");
        writeFile(root, QStringLiteral("/B/lib"), "other");
        const QString path = root + QStringLiteral("/Current");
        if (existing == QLatin1String("file"))
            writeFile(root, QStringLiteral("/Current"), "file");
        else if (existing == QLatin1String("folder"))
            writeFile(root, QStringLiteral("/Current/inner"), "inner");
        else if (existing == QLatin1String("link"))
            makeLink(root, QStringLiteral("/Current"), QStringLiteral("/B"));
        else if (existing == QLatin1String("same"))
            makeLink(root, QStringLiteral("/Current"), QStringLiteral("/A"));
        QVERIFY(InstallWriter::makeLink(path, root + QStringLiteral("/A")));
        QCOMPARE(QFileInfo(path).symLinkTarget(), root + QStringLiteral("/A"));
        QCOMPARE(readFile(path + QStringLiteral("/lib")), QByteArray("lib"));
        // The old link's target is untouched, and nothing is left behind.
        QCOMPARE(readFile(root + QStringLiteral("/B/lib")), QByteArray("other"));
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    void backupAndRestore()
    {
        QTemporaryDir dir;
        const QString installed = dir.path() + QStringLiteral("/install/Quorvane__BETA.app");
        const QString backup = dir.path() + QStringLiteral("/updtemp/Quorvane__BETA.app");
        writeFile(installed, QStringLiteral("/Contents/MacOS/Quorvane"), "main", executableMode());
        writeFile(installed, QStringLiteral("/Contents/MacOS/data"), "data");
        writeFile(installed, QStringLiteral("/Contents/MacOS/becomes-link"), "file");
        writeFile(installed, QStringLiteral("/Contents/victim"), "victim");
        makeLink(installed, QStringLiteral("/Contents/MacOS/becomes-file"), QStringLiteral("/Contents/MacOS/data"));
        makeLink(installed, QStringLiteral("/Contents/Current"), QStringLiteral("/Contents/MacOS"));
        const auto before = snapshot(installed);
        // A leftover of an earlier run is replaced, not copied into.
        writeFile(backup, QStringLiteral("/stale"), "stale");
        QVERIFY(BundleBackup::create(installed, backup));
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral("/stale")));
        QVERIFY(QFileInfo(backup + QStringLiteral("/Contents/Current")).isSymLink());

        // An interrupted update: changed, added, deleted and kind-changed entries.
        writeFile(installed, QStringLiteral("/Contents/MacOS/data"), "changed");
        writeFile(installed, QStringLiteral("/Contents/MacOS/added/file"), "added");
        QFile::remove(installed + QStringLiteral("/Contents/MacOS/Quorvane"));
        QFile::remove(installed + QStringLiteral("/Contents/MacOS/becomes-link"));
        makeLink(installed, QStringLiteral("/Contents/MacOS/becomes-link"), QStringLiteral("/Contents/victim"));
        QFile::remove(installed + QStringLiteral("/Contents/MacOS/becomes-file"));
        writeFile(installed, QStringLiteral("/Contents/MacOS/becomes-file"), "now a file");
        QFile::remove(installed + QStringLiteral("/Contents/Current"));
        makeLink(installed, QStringLiteral("/Contents/Current"), QStringLiteral("/Contents"));

        QVERIFY(BundleBackup::restore(backup, installed));
        QCOMPARE(snapshot(installed), before);
        QCOMPARE(readFile(installed + QStringLiteral("/Contents/victim")), QByteArray("victim"));
        QVERIFY(!QFileInfo::exists(installed + QStringLiteral("/Contents/updtemp")));
    }

    void backupOfMissingBundleFails()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!BundleBackup::create(dir.path() + QStringLiteral("/none"), dir.path() + QStringLiteral("/b"), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!BundleBackup::restore(dir.path() + QStringLiteral("/none"), dir.path(), &error));
    }
};

QTEST_GUILESS_MAIN(TestInstallWriter)
#include "tst_installwriter.moc"
