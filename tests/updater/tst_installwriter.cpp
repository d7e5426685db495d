/*
 * Exercises the steps that put an update into an installed bundle and those that undo it: placing
 * files and links, backing the bundle up, recording touched places in a journal, restoring from
 * both, and holding the install lock. The restore tests build their bundle through one fixture,
 * which takes a snapshot, makes the backup and opens the journal, then records and changes places
 * one by one as a cut-short install would. A restore is judged by comparing snapshots, and by
 * status-change times where an entry must not have been rewritten at all. The lock tests use real
 * files with set ages and outside processes, since the outcome depends on who still holds the
 * file.
 */
#include <QtTest>

#include <bundlebackup.h>
#include <installjournal.h>
#include <installlock.h>
#include <installwriter.h>
#include <updatetestsupport.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace UpdateTestSupport;

namespace {
// The status-change time of a file: it moves whenever the file is written,
// even when the content and the modification time are put back.
qint64 changeTime(const QString &path)
{
    // lstat reads the entry itself, so for a link this is the time of the link and not of what it
    // points to. A path that cannot be read gives -1, which makes an entry that vanished between
    // two calls show up as a difference.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // Seconds are widened to 64 bits before the multiplication and joined with the nanoseconds: 5
    // s and 20 ns give 5000000020. Whole seconds would be too coarse, as a test can rewrite a file
    // within the same second.
    return qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
}

// An installed bundle, its backup, and an install cut short after it touched
// some places: changed, added, deleted and kind-changed entries, a folder
// replaced by a link, a link re-pointed, and new folders.
struct Install {
    // The Contents folder itself, not the bundle around it. Entries are written with a leading
    // slash, as "/MacOS/data", so that they can be appended to this path as they are and passed to
    // the journal unchanged.
    QString contents;
    QString backup;
    QString journalPath;
    // Stays in use from the constructor through the test, so a restore called on it works from
    // what it recorded itself. Tests that want the view of a restarted process load journalPath
    // into a second object instead.
    InstallJournal journal;
    // The state of the bundle before anything was touched. A complete restore must bring a new
    // snapshot back to exactly this value.
    QMap<QString, QString> before;
    // Entries that interrupt() neither records nor changes. Keep the two in step: a place listed
    // here that interrupt() starts to change would be rewritten by the restore, and the comparison
    // of times would fail for that reason alone.
    QStringList untouched{QStringLiteral("/MacOS/Quorvane"), QStringLiteral("/MacOS/Resources/big.bin"),
                          QStringLiteral("/MacOS/Resources/keep.txt"), QStringLiteral("/Relative")};

    // The order matters: the bundle is built in full, then the snapshot is taken, then the backup,
    // and the journal is opened last. An entry added after the snapshot or the backup would be
    // missing from the state that a restore is measured against or copies from.
    explicit Install(const QString &root)
    {
        contents = root + QStringLiteral("/install/Quorvane__BETA.app/Contents");
        backup = root + QStringLiteral("/stage/Quorvane__BETA.app/Contents/updtemp/Quorvane__BETA.app");
        writeFile(contents, QStringLiteral("/MacOS/Quorvane"), "main", executableMode());
        writeFile(contents, QStringLiteral("/MacOS/Resources/big.bin"), QByteArray(300000, 'b'));
        writeFile(contents, QStringLiteral("/MacOS/Resources/keep.txt"), "keep");
        writeFile(contents, QStringLiteral("/MacOS/data"), "data 1");
        writeFile(contents, QStringLiteral("/MacOS/dropped"), "dropped by the release");
        writeFile(contents, QStringLiteral("/MacOS/becomes-link"), "file");
        writeFile(contents, QStringLiteral("/Frameworks/A/lib"), "lib A");
        writeFile(contents, QStringLiteral("/Frameworks/B/lib"), "lib B");
        makeLink(contents, QStringLiteral("/MacOS/becomes-file"), QStringLiteral("/MacOS/data"));
        makeLink(contents, QStringLiteral("/Frameworks/Current"), QStringLiteral("/Frameworks/A"));
        writeFile(contents, QStringLiteral("/Plugins/old/plugin"), "a folder that becomes a link");
        // Made with QFile::link so that the link holds the bare text "MacOS", which is resolved
        // from the folder the link lies in. The restore test reads this text back, so a full path
        // here would defeat that check.
        QVERIFY(QFile::link(QStringLiteral("MacOS"), contents + QStringLiteral("/Relative")));
        before = snapshot(contents);
        // The backup is made of the whole bundle, so the last part of contents is taken off:
        // ".../Quorvane__BETA.app/Contents" gives ".../Quorvane__BETA.app". The journal below is
        // given the two Contents folders instead, which is why "/Contents" is added to the backup
        // path there.
        QVERIFY(BundleBackup::create(QFileInfo(contents).absolutePath(), backup));
        journalPath = QFileInfo(backup).absolutePath() + QStringLiteral("/install.journal");
        QVERIFY(journal.create(journalPath, contents, backup + QStringLiteral("/Contents")));
    }

    // Must come before the change it announces. A change that was made but not recorded would be
    // unknown to the restore and stay in the bundle.
    void touch(const QString &entry) { QVERIFY(journal.recordTouch(entry)); }

    // What an Updater does, each place written down before it changes.
    void interrupt()
    {
        touch(QStringLiteral("/MacOS/dropped"));
        QVERIFY(QFile::remove(contents + QStringLiteral("/MacOS/dropped")));
        touch(QStringLiteral("/MacOS/data"));
        QVERIFY(InstallWriter::writeFile(contents + QStringLiteral("/MacOS/data"), "data 2 is longer", false));
        // Two folders are missing on the way to this file, /MacOS/new and /MacOS/new/deeper.
        // recordTouch() notes such folders by finding them absent, so calling it after writeFile()
        // had made them would leave them out of the record.
        touch(QStringLiteral("/MacOS/new/deeper/added"));
        QVERIFY(InstallWriter::writeFile(contents + QStringLiteral("/MacOS/new/deeper/added"), "added", true));
        touch(QStringLiteral("/MacOS/becomes-link"));
        QVERIFY(InstallWriter::makeLink(contents + QStringLiteral("/MacOS/becomes-link"), contents + QStringLiteral("/MacOS/data")));
        touch(QStringLiteral("/MacOS/becomes-file"));
        QVERIFY(InstallWriter::writeFile(contents + QStringLiteral("/MacOS/becomes-file"), "now a file", false));
        touch(QStringLiteral("/Frameworks/Current"));
        QVERIFY(InstallWriter::makeLink(contents + QStringLiteral("/Frameworks/Current"), contents + QStringLiteral("/Frameworks/B")));
        // Here a folder with a file in it gives way to a link. One record for the folder has to
        // cover what lay below it, as /Plugins/old/plugin is not recorded separately.
        touch(QStringLiteral("/Plugins/old"));
        QVERIFY(InstallWriter::makeLink(contents + QStringLiteral("/Plugins/old"), contents + QStringLiteral("/Frameworks")));
        // Written down, then cut short before the change.
        touch(QStringLiteral("/MacOS/Resources/never-written"));
        // Makes sure the changes really took effect. If the bundle still matched its first
        // snapshot, a restore that did nothing would pass the tests that follow.
        QVERIFY(snapshot(contents) != before);
    }

    // Call this after interrupt() and again after the restore, so that the difference between the
    // two results comes from the restore alone.
    QMap<QString, qint64> untouchedTimes() const
    {
        QMap<QString, qint64> times;
        for (const QString &entry : untouched)
            times.insert(entry, changeTime(contents + entry));
        return times;
    }
};
}

// Qt Test calls the private slots, and runs one that has a partner ending in _data once for each
// row the partner adds. The tests work in temporary folders of their own, so they share no files
// and do not depend on their order.
class TestInstallWriter : public QObject
{
    Q_OBJECT

private slots:
    void replacedFileKeepsMode()
    {
        QTemporaryDir dir;
        // This is mode 0700. The User flags stand for the current user and the Owner flags for the
        // file's owner; Qt reports both for a file one owns, so both must be in the value for the
        // comparison of permissions to hold.
        const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
            | QFile::WriteUser | QFile::ExeUser;
        writeFile(dir.path(), QStringLiteral("/bin/tool"), "old", mode);
        QVERIFY(InstallWriter::writeFile(dir.path() + QStringLiteral("/bin/tool"), "new", false));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/bin/tool")), QByteArray("new"));
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/bin/tool")).permissions(), mode);
        // No temporary file is left beside it.
        QCOMPARE(QDir(dir.path() + QStringLiteral("/bin")).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // The same for content written whole.
    void replacedDataFileBecomesExecutable()
    {
        QTemporaryDir dir;
        // Mode 0604, with a gap at the group on purpose: it shows whether the right to run is
        // given to all classes alike or just to those that may read.
        const QFile::Permissions dataMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadOther;
        writeFile(dir.path(), QStringLiteral("/bin/tool"), "old", dataMode);
        QVERIFY(InstallWriter::writeFile(dir.path() + QStringLiteral("/bin/tool"), "new", true));
        QCOMPARE(readFile(dir.path() + QStringLiteral("/bin/tool")), QByteArray("new"));
        // The right to run follows the right to read. From 0604 the owner and others gain it and
        // the group, which cannot read, does not, so 0705 is expected.
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/bin/tool")).permissions(),
                 dataMode | QFile::ExeOwner | QFile::ExeUser | QFile::ExeOther);
    }

    void newFileModes()
    {
        QTemporaryDir dir;
        // Neither /new nor /new/deep exists yet, so this also checks that writeFile() makes the
        // folders above its target.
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
        // The link stands at the path that is about to be written. Opening that path for writing
        // in the plain way would follow the link and overwrite /victim, which lies outside
        // Contents.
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
        // A plain file stands where the parent folder would have to be, so the folder cannot be
        // made. This path does not hold the word "folder", so the check on the error below finds
        // it in the message and not in a quoted path.
        QVERIFY(!InstallWriter::writeFile(dir.path() + QStringLiteral("/blocker/file"), "x", false, &error));
        QVERIFY(error.contains(QStringLiteral("folder")));
        QDir().mkpath(dir.path() + QStringLiteral("/folder"));
        // The target itself is a folder this time, and a file must not replace it. The text is not
        // checked here, because the path contains "folder" and would match by itself.
        QVERIFY(!InstallWriter::writeFile(dir.path() + QStringLiteral("/folder"), "x", false, &error));
    }

    void installPreparedFile_data()
    {
        // "existing" says what stands at the target beforehand: "file" has mode 0700, "data" has
        // 0640, "link" points to a file outside Contents, and "none" leaves the target and its
        // folders missing.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("replaces a file, keeping its mode") << "file" << false << false;
        QTest::newRow("data file that became a program") << "data" << true << false;
        QTest::newRow("new executable") << "none" << true << false;
        QTest::newRow("new data file") << "none" << false << false;
        QTest::newRow("link in the way") << "link" << false << false;
        // Downloaded to a file system other than the bundle's.
        QTest::newRow("from another file system") << "file" << false << true;
    }

    // Content prepared in a file goes into place whole, in the mode the
    // target had (or the usual one of a new file), replacing a link rather
    // than writing through it, and leaving nothing beside it.
    void installPreparedFile()
    {
        QFETCH(QString, existing);
        QFETCH(bool, executable);
        QFETCH(bool, elsewhere);
        QTemporaryDir dir;
        // Declared outside the branch below because the folder is deleted with this object; it has
        // to last until the prepared file in it has been installed.
        std::unique_ptr<QTemporaryDir> other;
        QString preparedFolder = dir.path() + QStringLiteral("/downloads");
        if (elsewhere) {
            other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quorvane-test-XXXXXX"));
            // A rename cannot cross from one file system to another, so this row needs
            // installFile() to get the content over in another way. Comparing st_dev proves that
            // the two folders really lie apart; where they do not, the row would repeat the first
            // one and is skipped.
            struct stat here {}, there {};
            if (!other->isValid() || ::stat(QFile::encodeName(dir.path()).constData(), &here) != 0
                || ::stat(QFile::encodeName(other->path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
                QSKIP("no second file system at /dev/shm");
            preparedFolder = other->path();
        }
        const QString target = dir.path() + QStringLiteral("/Contents/MacOS/tool");
        const QFile::Permissions privateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
            | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        // Readable by its group, by no one else, and run by no one.
        const QFile::Permissions dataMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ReadGroup;
        if (existing == QLatin1String("file"))
            writeFile(dir.path(), QStringLiteral("/Contents/MacOS/tool"), "old", privateMode);
        if (existing == QLatin1String("data"))
            writeFile(dir.path(), QStringLiteral("/Contents/MacOS/tool"), "old", dataMode);
        if (existing == QLatin1String("link")) {
            writeFile(dir.path(), QStringLiteral("/victim"), "victim");
            makeLink(dir.path(), QStringLiteral("/Contents/MacOS/tool"), QStringLiteral("/victim"));
        }
        // The 300000 bytes are enough to need more than one buffer in a typical copy, so content
        // cut short or joined wrongly would show in the comparison below.
        const QByteArray content(300000, 'n');
        writeFile(preparedFolder, QStringLiteral("/1"), content);
        const QString prepared = preparedFolder + QStringLiteral("/1");
        // Read before the install, because installFile() consumes the prepared file. It stands for
        // the mode a newly made file gets here, and is what a target without a mode of its own is
        // expected to have.
        const QFile::Permissions usual = QFileInfo(prepared).permissions();
        QString error;
        QVERIFY2(InstallWriter::installFile(target, prepared, executable, &error), qPrintable(error));
        QCOMPARE(readFile(target), content);
        QVERIFY(!QFileInfo(target).isSymLink());
        // The prepared file must be gone afterwards, also in the row where it came from another
        // file system and a rename alone could not have moved it.
        QVERIFY(!QFileInfo::exists(prepared));
        // The expected modes by row: "file" keeps 0700, and "data" goes from 0640 to 0750, as
        // others cannot read it and so may not run it. With a usual mode of 0644, a new program
        // gets 0755 and a new data file stays 0644. The "link" row falls to the last branch, so
        // the link's target lends no mode to the new file.
        if (existing == QLatin1String("file"))
            QCOMPARE(QFileInfo(target).permissions(), privateMode);
        else if (existing == QLatin1String("data"))
            QCOMPARE(QFileInfo(target).permissions(), dataMode | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup);
        else if (executable)
            QCOMPARE(QFileInfo(target).permissions(), usual | QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
        else
            QCOMPARE(QFileInfo(target).permissions(), usual);
        if (existing == QLatin1String("link"))
            QCOMPARE(readFile(dir.path() + QStringLiteral("/victim")), QByteArray("victim"));
        // Hidden names are listed too, so a temporary file whose name begins with a dot would be
        // found. Anything but the one installed entry fails the test.
        QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tool")});
    }

    void installPreparedFileOntoAFolderFails()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/Contents/folder")));
        writeFile(dir.path(), QStringLiteral("/1"), "content");
        QString error;
        QVERIFY(!InstallWriter::installFile(dir.path() + QStringLiteral("/Contents/folder"), dir.path() + QStringLiteral("/1"),
                                            false, &error));
        // The path ends in "/folder", so the longer phrase is looked for: it can come from the
        // message but not from the path.
        QVERIFY(error.contains(QStringLiteral("is a folder")));
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/Contents/folder")).isDir());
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
        // Sets up what makeLink() has to replace. For "folder" the file inside goes with it, and
        // "same" checks that a link which is already right counts as success. "none" matches no
        // branch and leaves the place empty.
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
        // The three entries are A, B and Current. A fourth would be a temporary link or the
        // replaced entry kept under another name.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    void backupKeepsLinksAndReplacesLeftovers()
    {
        QTemporaryDir dir;
        const QString installed = dir.path() + QStringLiteral("/install/Quorvane__BETA.app");
        const QString backup = dir.path() + QStringLiteral("/updtemp/Quorvane__BETA.app");
        writeFile(installed, QStringLiteral("/Contents/MacOS/Quorvane"), "main", executableMode());
        makeLink(installed, QStringLiteral("/Contents/Current"), QStringLiteral("/Contents/MacOS"));
        // A leftover of an earlier run is replaced, not copied into.
        writeFile(backup, QStringLiteral("/stale"), "stale");
        QVERIFY(BundleBackup::create(installed, backup));
        QVERIFY(!QFileInfo::exists(backup + QStringLiteral("/stale")));
        // The link must be copied as a link. Had it been followed, the backup would hold a second
        // copy of the MacOS folder, and a restore would put a folder where the link was.
        QVERIFY(QFileInfo(backup + QStringLiteral("/Contents/Current")).isSymLink());
        QCOMPARE(snapshot(backup + QStringLiteral("/Contents/MacOS")), snapshot(installed + QStringLiteral("/Contents/MacOS")));
    }

    // The time a backup copy may take: the floor for any bundle, and more
    // for every MiB and every entry; links count as entries, never by what
    // they point to.
    void backupTimeLimitGrowsWithTheBundle()
    {
        QCOMPARE(BundleBackup::timeLimit(0, 0), BundleBackup::TIME_LIMIT_FLOOR_MS);
        QCOMPARE(BundleBackup::TIME_LIMIT_FLOOR_MS, qint64(60000));
        // 400 MiB in 3000 entries: 60 s + 100 s + 30 s.
        QCOMPARE(BundleBackup::timeLimit(qint64(400) << 20, 3000), qint64(190000));

        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/Quorvane__BETA.app");
        writeFile(bundle, QStringLiteral("/Contents/MacOS/big"), QByteArray(3 << 20, 'x'));
        // Lies outside the bundle and is reached from it just by a link. If the link were
        // followed, its 8 MiB would be added to the 3 MiB of the bundle and the limit would come
        // out higher than expected.
        writeFile(dir.path(), QStringLiteral("/outside/huge"), QByteArray(8 << 20, 'y'));
        makeLink(dir.path(), QStringLiteral("/Quorvane__BETA.app/Contents/huge"), QStringLiteral("/outside/huge"));
        // Contents, MacOS, big and the link.
        QCOMPARE(BundleBackup::timeLimitFor(bundle), BundleBackup::timeLimit(qint64(3) << 20, 4));
        QCOMPARE(BundleBackup::timeLimitFor(bundle, 1000), BundleBackup::timeLimit(qint64(3) << 20, 4, 1000));
    }

    void backupOfMissingBundleFails()
    {
        QTemporaryDir dir;
        QString error;
        QVERIFY(!BundleBackup::create(dir.path() + QStringLiteral("/none"), dir.path() + QStringLiteral("/b"), &error));
        QVERIFY(!error.isEmpty());
    }

    void journalRoundTrip()
    {
        QTemporaryDir dir;
        const QString contents = dir.path() + QStringLiteral("/Contents");
        writeFile(contents, QStringLiteral("/MacOS/a"), "a");
        const QString path = dir.path() + QStringLiteral("/install.journal");
        InstallJournal journal;
        QVERIFY(journal.create(path, contents, dir.path() + QStringLiteral("/backup/Contents")));
        // Odd names survive the record: blanks, line ends, percent signs.
        const QString odd = QStringLiteral("/MacOS/new folder/deeper/a %41\nb");
        // This place is recorded twice, here and after the odd name, and must read back once, at
        // its first position. A repeated touch therefore changes neither the order nor the number
        // of entries.
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/a")));
        // The line end would split the record in two if it were written as it is, and "%41" would
        // come back as "A" if the percent sign were not escaped itself. The two missing folders
        // above the file are recorded with it.
        QVERIFY(journal.recordTouch(odd));
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/a")));
        // The path climbs out of Contents, so it must be refused when it is recorded and not just
        // when a journal is read. The list read back below shows that nothing of it was kept.
        QVERIFY(!journal.recordTouch(QStringLiteral("/MacOS/../../x")));
        QVERIFY(journal.needsRestore());

        InstallJournal read;
        // The first journal object is still alive, so what is read here must have reached the file
        // by the time recordTouch() returned. A killed installer gets no later chance to write it
        // out.
        QVERIFY(read.load(path));
        QCOMPARE(read.contentsPath(), contents);
        QCOMPARE(read.touchedEntries(), (QStringList{QStringLiteral("/MacOS/a"), odd}));
        // /MacOS is not listed because it existed before the touch. The missing folders come
        // outermost first.
        QCOMPARE(read.createdFolders(),
                 (QStringList{QStringLiteral("/MacOS/new folder"), QStringLiteral("/MacOS/new folder/deeper")}));
        QVERIFY(read.needsRestore());
        QVERIFY(read.markInstalled());
        InstallJournal done;
        QVERIFY(done.load(path));
        QVERIFY(done.isInstalled());
        QVERIFY(!done.needsRestore());
    }

    // A kill while a line was written leaves it without its end: its place
    // was never touched, and the marks written after the restart must read
    // back as marks.
    void journalCutInALineDropsIt_data()
    {
        QTest::addColumn<QByteArray>("cut");
        QTest::newRow("a touch") << QByteArray("touch /MacOS/b");
        QTest::newRow("a folder") << QByteArray("folder /MacOS/new");
        QTest::newRow("a mark") << QByteArray("instal");
    }

    void journalCutInALineDropsIt()
    {
        QFETCH(QByteArray, cut);
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/install.journal");
        QStringList folders;
        {
            InstallJournal journal;
            QVERIFY(journal.create(path, dir.path() + QStringLiteral("/Contents"),
                                   dir.path() + QStringLiteral("/backup/Contents")));
            QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/a")));
            // Kept from before the cut, as the row "a folder" would add /MacOS/new to this list if
            // the unfinished line were taken for a whole one.
            folders = journal.createdFolders();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        // Appended without a line end, which is the sole sign that the line was not finished.
        // "touch /MacOS/b" would otherwise read as a complete record.
        QCOMPARE(file.write(cut), qint64(cut.size()));
        file.close();

        InstallJournal journal;
        QVERIFY(journal.load(path));
        QCOMPARE(journal.touchedEntries(), QStringList{QStringLiteral("/MacOS/a")});
        QCOMPARE(journal.createdFolders(), folders);
        QVERIFY(!journal.isInstalled());
        // This mark is written after the cut line. If the remains stayed in front of it, the two
        // would run together into one line and the mark would be lost, which is why the file is
        // loaded once more below.
        QVERIFY(journal.markRestoring());

        InstallJournal again;
        QVERIFY(again.load(path));
        QCOMPARE(again.touchedEntries(), QStringList{QStringLiteral("/MacOS/a")});
        QCOMPARE(again.createdFolders(), folders);
        QVERIFY(again.isRestoring());
    }

    void journalThatLeavesTheBundleIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/install.journal");
        // Written by hand because recordTouch() would refuse such an entry. The journal is well
        // formed up to the last line, so the refusal can be due to that entry only: appended to
        // the Contents path, it would lead a restore out of the bundle.
        writeFile(dir.path(), QStringLiteral("/install.journal"),
                  "quorvane-install-journal 1\ncontents /x/Contents\nbackup /y/Contents\ntouch /../../etc/passwd\n");
        InstallJournal journal;
        QString error;
        QVERIFY(!journal.load(path, &error));
        QVERIFY(error.contains(QStringLiteral("outside")));
        writeFile(dir.path(), QStringLiteral("/install.journal"), "something else\n");
        QVERIFY(!journal.load(path));
    }

    // An interrupted install over a bundle of every kind of entry: the
    // restore brings back exactly the journal's places, from the backup.
    void restorePutsBackTouchedPlacesOnly()
    {
        QTemporaryDir dir;
        Install install(dir.path());
        install.interrupt();
        const auto untouched = install.untouchedTimes();

        QVERIFY(install.journal.restore());
        QCOMPARE(snapshot(install.contents), install.before);
        // Nothing the install left alone was rewritten, and the relative link
        // whose text never changed was not re-created.
        QCOMPARE(install.untouchedTimes(), untouched);
        // linkText() gives the text stored in the link, where symLinkTarget() would give a full
        // path and hide a change from a relative link to an absolute one.
        QCOMPARE(InstallWriter::linkText(install.contents + QStringLiteral("/Relative")), QStringLiteral("MacOS"));
        QVERIFY(install.journal.isRestored());
        QVERIFY(!install.journal.needsRestore());
        // No temporary names are left behind.
        const QStringList leftovers = QDir(install.contents + QStringLiteral("/MacOS"))
                                          .entryList(QStringList{QStringLiteral(".*restore-*")}, QDir::Hidden | QDir::Files | QDir::System);
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
    }

    void fullDiskDuringRestore_data()
    {
        QTest::addColumn<int>("room");
        // With no room, not a byte can be written. With 3 bytes a write could begin but not end:
        // the shortest file to put back, /MacOS/becomes-link, holds the 4 bytes "file".
        QTest::newRow("disk full") << 0;
        QTest::newRow("room for a few bytes") << 3;
    }

    // The disk fills up while the restore writes: the places it could not
    // write stay as they were, never half written, every other file of the
    // bundle is untouched, and a later restore with room finishes the job.
    void fullDiskDuringRestore()
    {
        QFETCH(int, room);
        QTemporaryDir dir;
        Install install(dir.path());
        install.interrupt();
        const auto untouched = install.untouchedTimes();
        const auto interrupted = snapshot(install.contents);

        // Captured by reference, so it must outlive the restore that calls the check. It counts
        // the calls: the first answers -1, for no limit, and later ones answer the room of the
        // row.
        int writes = 0;
        install.journal.setSpaceCheck([&writes, room](const QString &) -> qint64 {
            // The first place fits; from the second on, the disk is full.
            return ++writes == 1 ? -1 : room;
        });
        QString error;
        QVERIFY(!install.journal.restore(&error));
        QVERIFY2(error.contains(QStringLiteral("No space left")), qPrintable(error));
        QCOMPARE(install.untouchedTimes(), untouched);
        const auto after = snapshot(install.contents);
        // An entry that is in neither earlier snapshot is compared with the empty string that
        // value() returns for a missing key, so a half-written temporary file left in the bundle
        // would be caught here as well.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            // Each place holds the install's or the backup's version, whole.
            const bool asInstalled = interrupted.value(it.key()) == it.value();
            const bool asBefore = install.before.value(it.key()) == it.value();
            QVERIFY2(asInstalled || asBefore, qPrintable(it.key() + QStringLiteral(": ") + it.value()));
        }
        QVERIFY(install.journal.needsRestore());

        // The next start reads the same record and finishes the restore.
        InstallJournal again;
        // A new object reads the record from the file and has no space check set, so it stands for
        // the next start with room on the disk. Places the first restore had already put back must
        // not disturb it.
        QVERIFY(again.load(install.journalPath));
        QVERIFY(again.needsRestore());
        QVERIFY(again.restore());
        QCOMPARE(snapshot(install.contents), install.before);
    }

    void restoreWithoutBackupFails()
    {
        QTemporaryDir dir;
        InstallJournal journal;
        // The journal itself is sound, but the backup folder it names was not made. The restore
        // has to notice this and fail, since it has nothing to put back.
        QVERIFY(journal.create(dir.path() + QStringLiteral("/j"), dir.path() + QStringLiteral("/Contents"),
                               dir.path() + QStringLiteral("/missing/Contents")));
        QVERIFY(journal.recordTouch(QStringLiteral("/MacOS/a")));
        QString error;
        QVERIFY(!journal.restore(&error));
        QVERIFY(error.contains(QStringLiteral("no backup")));
    }

    void lockIsHeldByOneLivingProcess()
    {
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/Quorvane__BETA.app");
        QVERIFY(!InstallLock::isHeld(bundle));
        {
            // The block sets how long the lock is held: leaving it destroys the object, which must
            // free the lock and remove its file, as the checks after the block confirm.
            InstallLock lock(bundle);
            QVERIFY(lock.tryLock(0));
            QCOMPARE(QFileInfo(InstallLock::lockFilePath(bundle)).absolutePath(), dir.path());
            QVERIFY(InstallLock::isHeld(bundle));
            InstallLock second(bundle);
            QString error;
            // The second object belongs to the same process, so the lock has to keep objects apart
            // and not just processes. It may wait up to 200 ms, during which nothing frees the
            // lock.
            QVERIFY(!second.tryLock(200, &error));
            QCOMPARE(second.failure(), InstallLock::Failure::Held);
            QCOMPARE(error, QStringLiteral("another installer holds the lock"));
            // Held longer than QLockFile's usual stale age would not matter:
            // only a dead holder frees it.
            QVERIFY(InstallLock::isHeld(bundle));
        }
        QVERIFY(!InstallLock::isHeld(bundle));
        QVERIFY(!QFileInfo::exists(InstallLock::lockFilePath(bundle)));
    }

    // A lock file that cannot be made is no installer at work: the failure
    // says so, with the system's reason, and nobody counts as holding it.
    void lockThatCannotBeMadeIsNotHeld()
    {
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/gone/Quorvane__BETA.app");
        InstallLock lock(bundle);
        QString error;
        QVERIFY(!lock.tryLock(0, &error));
        // Held would tell the caller to wait for another installer, though none exists and waiting
        // would not help. A missing folder has to be told apart from that.
        QCOMPARE(lock.failure(), InstallLock::Failure::Unavailable);
        QCOMPARE(error, QStringLiteral("no file can be made in %1 (No such file or directory)")
                            .arg(dir.path() + QStringLiteral("/gone")));
        QVERIFY(!InstallLock::isHeld(bundle));
    }

    void lockOfADeadInstallerIsFree()
    {
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/Quorvane__BETA.app");
        // A lock file that names a process which has ended.
        QProcess ended;
        ended.start(QStringLiteral("/bin/true"), QStringList());
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        // Waiting also collects the ended child. Until then its process id would still exist in
        // the system, and the lock file would seem to name a living process.
        QVERIFY(ended.waitForFinished());
        QByteArray content;
        {
            QLockFile probe(InstallLock::lockFilePath(bundle));
            QVERIFY(probe.tryLock(0));
            // Read while the probe still holds the lock, because QLockFile removes its file when
            // it unlocks. Using its own output gives a record in the real format without spelling
            // that format out here.
            content = readFile(InstallLock::lockFilePath(bundle));
        }
        // The first line is the process id. Just the part up to the first line end is replaced, so
        // the program and host named after it stay valid and the dead process is the one reason to
        // call the lock stale.
        content.replace(0, content.indexOf('\n'), QByteArray::number(pid));
        writeFile(dir.path(), QStringLiteral("/Quorvane__BETA.app.update-lock"), content);
        // The file above was written under a name spelled out in the test. This confirms that it
        // is the path InstallLock looks at; otherwise the lock would be free simply because no
        // file was found.
        QVERIFY(QFileInfo::exists(InstallLock::lockFilePath(bundle)));
        QVERIFY(!InstallLock::isHeld(bundle));
        InstallLock lock(bundle);
        QVERIFY(lock.tryLock(0));
    }

    // A lock file from which no holder can be read: left by a process killed
    // (or a disk that filled) between making the file and writing its holder.
    // Once no process can still be writing it, it is stale, whatever its
    // age: the next installer or start takes the lock. One that a living
    // process holds is still respected, also when no holder is written yet.
    void unreadableLockIsStaleOnceNoOneWritesIt_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("heldByAProcess");
        QTest::addColumn<bool>("free");
        // The id of this test, which is alive. The rows cut short build on it, so a reader that
        // trusted an incomplete record could find a living process in it and wrongly refuse the
        // lock.
        const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
        QTest::newRow("empty") << QByteArray() << 60 << false << true;
        QTest::newRow("empty, an hour old") << QByteArray() << 3600 << false << true;
        QTest::newRow("empty, just made") << QByteArray() << 0 << false << true;
        QTest::newRow("cut short in the holder's name") << self + "\ntst_inst" << 60 << false << true;
        // One digit of the id is left and no line end: 1234 becomes "1", which on Linux is itself
        // the id of a living process. An id without its line end must therefore not be believed.
        QTest::newRow("cut short in the process id") << self.left(1) << 60 << false << true;
        QTest::newRow("garbage") << QByteArray("\x7f\x01 not a lock\n\xff\n", 17) << 60 << false << true;
        QTest::newRow("empty, its maker still at work") << QByteArray() << 60 << true << false;
        QTest::newRow("garbage, its maker still at work") << QByteArray("not a lock\n") << 60 << true << false;
    }

    void unreadableLockIsStaleOnceNoOneWritesIt()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, ageSeconds);
        QFETCH(bool, heldByAProcess);
        QFETCH(bool, free);
        QTemporaryDir dir;
        const QString bundle = dir.path() + QStringLiteral("/Quorvane__BETA.app");
        const QString lockPath = InstallLock::lockFilePath(bundle);
        writeFile(dir.path(), QStringLiteral("/Quorvane__BETA.app.update-lock"), content);
        const qint64 when = QDateTime::currentSecsSinceEpoch() - ageSeconds;
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(when);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        // Sets the age before any process opens the file, and before the lock is tried. The rows
        // of 0, 60 and 3600 seconds must give the same answer, as age is not what decides.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(lockPath).constData(), times, 0), 0);
        // A process that made the file and holds it, as QLockFile holds its
        // file from the moment after it made it.
        QProcess maker;
        if (heldByAProcess) {
            // With --no-fork and exec, flock, the shell and sleep follow one another in the same
            // process, so killing it ends the holder itself and leaves no child with the lock. The
            // word "held" is printed after the lock was taken, so reading it rules out testing too
            // early.
            maker.start(QStringLiteral("flock"), {QStringLiteral("--nonblock"), QStringLiteral("--no-fork"), lockPath, QStringLiteral("sh"),
                                                  QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 600")});
            QVERIFY(maker.waitForStarted(30000));
            QVERIFY(maker.waitForReadyRead(30000));
            QCOMPARE(maker.readLine().trimmed(), QByteArray("held"));
        }

        QCOMPARE(!InstallLock::isHeld(bundle), free);
        InstallLock lock(bundle);
        QString error;
        QCOMPARE(lock.tryLock(0, &error), free);
        if (free) {
            QVERIFY(lock.isLocked());
            // Taking the lock must also replace the unreadable content with a proper record whose
            // first line is the id of this process, so that others can tell who holds it.
            QVERIFY(readFile(lockPath).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
            return;
        }
        QCOMPARE(lock.failure(), InstallLock::Failure::Held);
        // A refused attempt must leave the file as it was, since the living maker may still be
        // about to write its record there.
        QCOMPARE(readFile(lockPath), content);
        // Once its maker has gone, no one can still be writing it.
        maker.kill();
        // The system frees the file's lock when the process has ended, not when the kill is sent,
        // so the next attempt has to wait for that. It reuses the same object, which shows that an
        // earlier refusal does not spoil it.
        QVERIFY(maker.waitForFinished(30000));
        QVERIFY(lock.tryLock(0, &error));
    }
};

QTEST_GUILESS_MAIN(TestInstallWriter)
#include "tst_installwriter.moc"
