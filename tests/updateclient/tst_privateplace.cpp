// Whether a place is the user's: every folder from it up to the home or the
// root, the links on the way, and the file read from it.
#include "../common/foreignowners.h"

#include <privateplace.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(0);
}
}

class TestPrivatePlace : public QObject
{
    Q_OBJECT

    QByteArray m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    std::unique_ptr<ForeignOwners> m_foreign;

    QString path(const QString &relative) const { return m_root + QLatin1Char('/') + relative; }

    // a/b/c, each folder the user's own and open to read (0755), with "x/c"
    // beside "b" and "target" beside "a" for links to lead to.
    void makeTree()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_foreign = std::make_unique<ForeignOwners>();
        m_root = QFileInfo(m_dir->path()).canonicalFilePath();
        for (const char *folder : {"a/b/c", "a/x/c", "target"})
            QVERIFY(QDir().mkpath(path(QString::fromLatin1(folder))));
        for (const char *folder : {"a", "a/b", "a/b/c", "a/x", "a/x/c", "target"})
            QCOMPARE(::chmod(QFile::encodeName(path(QString::fromLatin1(folder))).constData(), 0755), 0);
    }

private slots:
    void initTestCase() { m_home = qgetenv("HOME"); }
    void cleanup()
    {
        m_foreign.reset();
        qputenv("HOME", m_home);
    }

    void aFolderIsPrivateOnlyWithEveryFolderAbove_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("home"); // below the case's folder; empty: the test's own
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("resolved"); // below the case's folder
        const int made = int(PrivatePlace::FolderResult::Private);
        const int others = int(PrivatePlace::FolderResult::OthersCanChange);
        QTest::newRow("every folder the user's") << QStringList() << QString() << made << "a/b/c";
        QTest::newRow("missing folders are made") << QStringList{"a/b:missing"} << QString() << made << "a/b/c";
        QTest::newRow("a file in the way") << QStringList{"a/b:file"} << QString()
                                           << int(PrivatePlace::FolderResult::NotMade) << "";
        QTest::newRow("the place of another user") << QStringList{"a/b/c:foreign"} << QString() << others << "";
        QTest::newRow("the folder it lies in of another user") << QStringList{"a/b:foreign"} << QString() << others << "";
        QTest::newRow("a folder further up of another user") << QStringList{"a:foreign"} << QString() << others << "";
        QTest::newRow("a folder above others may write") << QStringList{"a:0777"} << QString() << others << "";
        QTest::newRow("a folder above its group may write") << QStringList{"a/b:0775"} << QString() << others << "";
        // As the system's temporary folder: others add entries, but cannot
        // rename or remove the user's.
        QTest::newRow("a sticky folder above of the user's") << QStringList{"a:1777"} << QString() << made << "a/b/c";
        QTest::newRow("a sticky folder above of another user")
            << QStringList{"a:1777", "a:foreign"} << QString() << others << "";
        QTest::newRow("a folder that is not to be made in a place of another user")
            << QStringList{"a/b:missing", "a:foreign"} << QString() << others << "";
        // Above the home, the folders are the system's.
        QTest::newRow("above the home, a folder others may write")
            << QStringList{"a:0777"} << "a/b" << made << "a/b/c";
        QTest::newRow("above the home, a folder of another user")
            << QStringList{"a:foreign"} << "a/b" << made << "a/b/c";
        QTest::newRow("the home of another user") << QStringList{"a/b:foreign"} << "a/b" << others << "";
        QTest::newRow("beside the home, judged to the root") << QStringList{"a:0777"} << "a/x" << others << "";
        QTest::newRow("beside the home, nothing made where it would not be private")
            << QStringList{"a/b:missing", "a:0777"} << "a/x" << others << "";
        // Links on the way, followed when no one else can have made them.
        QTest::newRow("the place a link of the user's own to a private folder")
            << QStringList{"a/b/c=link:/target"} << QString() << made << "target";
        QTest::newRow("a link of the user's own on the way, relative")
            << QStringList{"a/b=link:x"} << QString() << made << "a/x/c";
        QTest::newRow("a link of the user's own on the way, through its parent")
            << QStringList{"a/b=link:../a/x"} << QString() << made << "a/x/c";
        QTest::newRow("a link of another user") << QStringList{"a/b/c=link:/target", "a/b/c:foreign"} << QString()
                                                << others << "";
        QTest::newRow("a link into a folder of another user")
            << QStringList{"a/b/c=link:/target", "target:foreign"} << QString() << others << "";
        QTest::newRow("a link in a folder others may write")
            << QStringList{"a/b/c=link:/target", "a/b:0777"} << QString() << others << "";
        QTest::newRow("a link into a place others may write")
            << QStringList{"a/b=link:/target", "target:0777", "target/c:missing"} << QString() << others << "";
    }

    // The staging folder and the save folder: made, owner-only, only in a
    // place no one else can change.
    void aFolderIsPrivateOnlyWithEveryFolderAbove()
    {
        QFETCH(QStringList, changes);
        QFETCH(QString, home);
        QFETCH(int, result);
        QFETCH(QString, resolved);
        makeTree();
        QVERIFY(QDir().mkpath(path(QStringLiteral("target/c"))));
        m_foreign->apply(m_root, changes);
        if (!home.isEmpty())
            qputenv("HOME", QFile::encodeName(path(home)));

        const QString place = path(QStringLiteral("a/b/c"));
        QString why;
        QString found;
        QCOMPARE(int(PrivatePlace::prepareFolder(place, &why, &found)), result);
        QCOMPARE(PrivatePlace::makePrivateFolder(place), result == int(PrivatePlace::FolderResult::Private));
        if (result != int(PrivatePlace::FolderResult::Private)) {
            QVERIFY(!why.isEmpty());
            QVERIFY2(why.startsWith(m_root), qPrintable(why));
            // Nothing was made there for the user.
            if (changes.contains(QStringLiteral("a/b:missing")))
                QVERIFY(!QFileInfo::exists(path(QStringLiteral("a/b"))));
            return;
        }
        QCOMPARE(found, path(resolved));
        QCOMPARE(int(modeOf(found)), 0700);
        QVERIFY(PrivatePlace::isPrivatePlace(place));
    }

    // A folder made on the way is owner-only from the start; one of the
    // user's own that others may enter is made owner-only; nothing of
    // another user's is changed.
    void foldersMadeAndChanged()
    {
        makeTree();
        const QString deep = path(QStringLiteral("a/new/deeper/place"));
        QVERIFY(PrivatePlace::makePrivateFolder(deep));
        for (const char *level : {"a/new", "a/new/deeper", "a/new/deeper/place"})
            QCOMPARE(int(modeOf(path(QString::fromLatin1(level)))), 0700);
        QCOMPARE(int(modeOf(path(QStringLiteral("a")))), 0755);

        m_foreign->apply(m_root, {QStringLiteral("target:foreign")});
        QCOMPARE(PrivatePlace::prepareFolder(path(QStringLiteral("target"))),
                 PrivatePlace::FolderResult::OthersCanChange);
        QCOMPARE(int(modeOf(path(QStringLiteral("target")))), 0755);
    }

    void aFileIsReadOnlyFromAPrivatePlace_data()
    {
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<bool>("read");
        QTest::newRow("the user's own") << QStringList() << true;
        QTest::newRow("in a sticky folder of the user's") << QStringList{"a:1777"} << true;
        QTest::newRow("a link of the user's own to the user's file")
            << QStringList{"a/b/c/updater.ini=link:/target/updater.ini"} << true;
        QTest::newRow("others may write it") << QStringList{"a/b/c/updater.ini:0666"} << false;
        QTest::newRow("of another user") << QStringList{"a/b/c/updater.ini:foreign"} << false;
        QTest::newRow("in a folder of another user") << QStringList{"a/b/c:foreign"} << false;
        QTest::newRow("in a folder further up of another user") << QStringList{"a:foreign"} << false;
        QTest::newRow("in a sticky folder of another user") << QStringList{"a:1777", "a:foreign"} << false;
        QTest::newRow("in a folder others may write") << QStringList{"a/b:0777"} << false;
        QTest::newRow("a link to a file of another user")
            << QStringList{"a/b/c/updater.ini=link:/target/updater.ini", "target/updater.ini:foreign"} << false;
        QTest::newRow("a folder in its place") << QStringList{"a/b/c/updater.ini=link:/target"} << false;
    }

    // What the Updater reads its hand-over with: the user's program wrote it
    // where no one else can change it, or it is not read at all.
    void aFileIsReadOnlyFromAPrivatePlace()
    {
        QFETCH(QStringList, changes);
        QFETCH(bool, read);
        makeTree();
        for (const char *name : {"a/b/c/updater.ini", "target/updater.ini"}) {
            QFile file(path(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("/the/user's/Contents");
        }
        m_foreign->apply(m_root, changes);
        QFile file;
        QString why;
        QCOMPARE(PrivatePlace::openUsersOwnFile(path(QStringLiteral("a/b/c/updater.ini")), &file, &why), read);
        QCOMPARE(file.isOpen(), read);
        if (read)
            QCOMPARE(file.readAll(), QByteArray("/the/user's/Contents"));
        else
            QVERIFY2(why.startsWith(m_root), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestPrivatePlace)
#include "tst_privateplace.moc"
