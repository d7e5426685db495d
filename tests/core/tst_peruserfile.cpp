/*
 * Exercises PerUserFile, PerUserFileWriter, StoredXml and XmlTextWriter against real files in
 * temporary folders, checking results through bytes, permission bits and directory listings as
 * well as return values. The tests follow a stored file's life: a save that replaces it whole or
 * leaves it as it was, a read that reports a status and moves unparsable content to another name,
 * and posted writes finished by a flush or by the writer's end. The program has a second role:
 * started with --save-and-die and a path, it performs one save that is meant to be cut short, and
 * the kill tests start it that way as a child process. Log messages are part of what is checked,
 * so an expected one has to be announced before the call that emits it.
 */
#include <boundedxmlreader.h>
#include <peruserfile.h>
#include <peruserfilewriter.h>
#include <storedxml.h>
#include <xmltextwriter.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <QtTest>

#include "../common/filesizelimit.h"
#include "../common/peruserfiletestaccess.h"

#include <sys/stat.h>

namespace {

// Gives empty bytes for a file that cannot be opened as well as for an empty one. Comparing with
// non-empty bytes therefore also proves that the file exists, while comparing with empty bytes
// would prove nothing.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates whatever was there. The bytes are flushed when the QFile goes out of scope, so the
// file is complete on return. A failing QVERIFY leaves just this helper: the failure is recorded,
// but the calling test runs on.
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps the nine permission bits, so that results compare directly with octal literals such as
// 0600. A failed stat gives -1, which equals no mode. Links are followed, so a link reports the
// mode of its target.
int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Returns bare file names, which callers join to the folder again before opening them. Hidden
// files are not listed, since the filter lacks QDir::Hidden.
QStringList asideFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

} // namespace

// Qt Test runs the private slots in turn, and a slot with a namesake ending in _data once per row
// of that table. There are no fields: every test makes its own QTemporaryDir, which is deleted
// when the test returns, so no test depends on what another left.
class TestPerUserFile : public QObject
{
    Q_OBJECT

private slots:
    // Neither save nor save/nested exists beforehand, so the write has to create both levels. Both
    // modes are checked because a private inner folder under an open outer one would pass a check
    // of the last level alone.
    void writesOwnerOnlyIntoOwnerOnlyFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("save/nested"));
        const QString path = folder + QStringLiteral("/u_watchlists.xml");
        QVERIFY(PerUserFile::write(path, "<a/>"));
        QCOMPARE(contents(path), QByteArray("<a/>"));
        QCOMPARE(mode(path), 0600);
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(mode(dir.filePath(QStringLiteral("save"))), 0700);
    }

    // "Open" here means readable by others: the file starts at 0644, with no handle held on it. A
    // save that copied the old file's mode to the new one would end at 0644 and fail the last
    // check.
    void rewriteKeepsOwnerOnlyModeOfAnOpenFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("state.xml"));
        put(path, "old");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        QVERIFY(PerUserFile::write(path, "new"));
        QCOMPARE(contents(path), QByteArray("new"));
        QCOMPARE(mode(path), 0600);
    }

    void failedWriteKeepsThePreviousFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alerts.xml"));
        put(path, "<alerts>kept</alerts>");
        QString error;
        // Starts as true so that the check below passes only if the write really returned false.
        bool written = true;
        {
            // The limit is confined to this block, so that the checks and the test log are not
            // subject to it. The earlier content is put down before it begins.
            FileSizeLimit limit(16);
            written = PerUserFile::write(path, QByteArray(4096, 'x'), &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QCOMPARE(contents(path), QByteArray("<alerts>kept</alerts>"));
        // No temporary file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("alerts.xml")});
    }

    // A file that does not exist has a status of its own, apart from one that cannot be used, and
    // must not produce a set-aside copy.
    void missingFile()
    {
        QTemporaryDir dir;
        QDomDocument document;
        QCOMPARE(PerUserFile::readXml(dir.filePath(QStringLiteral("none.xml")), &document),
                 PerUserFile::ReadStatus::Missing);
        QVERIFY(asideFiles(dir.path()).isEmpty());
    }

    void wellFormedFileIsRead()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.xml"));
        put(path, "<watchlists><w title=\"A\"/></watchlists>");
        QDomDocument document;
        QCOMPARE(PerUserFile::readXml(path, &document), PerUserFile::ReadStatus::Read);
        QCOMPARE(document.documentElement().tagName(), QStringLiteral("watchlists"));
        // A successful read leaves the file under its own name; setting aside is for content the
        // parser refuses.
        QVERIFY(QFileInfo::exists(path));
    }

    void unparsableFileIsSetAsideNeverOverwritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.xml"));
        put(path, "<watchlists><w title=\"A\">");
        // This is a check as well as a filter: Qt Test fails a test whose announced message does
        // not arrive. The pattern asks for both the reason and the new name in a single warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not well-formed XML.*unreadable-")));
        QDomDocument document;
        QCOMPARE(PerUserFile::readXml(path, &document), PerUserFile::ReadStatus::SetAside);
        // Accepts a null document or one without a root element. Either way the caller gets no
        // half-read tree, although the opening tags before the break are valid by themselves.
        QVERIFY(document.isNull() || document.documentElement().isNull());
        QVERIFY(!QFileInfo::exists(path));
        const QStringList aside = asideFiles(dir.path());
        QCOMPARE(aside.size(), 1);
        QVERIFY(aside.first().startsWith(QStringLiteral("w.xml.unreadable-")));
        QCOMPARE(contents(dir.filePath(aside.first())), QByteArray("<watchlists><w title=\"A\">"));

        // The next save starts a new file; the set-aside one stays.
        QVERIFY(PerUserFile::write(path, "<watchlists/>"));
        QCOMPARE(contents(dir.filePath(aside.first())), QByteArray("<watchlists><w title=\"A\">"));
    }

    // The two calls run back to back, so they normally fall within one second and a name built
    // from the time alone would collide. Should the clock tick between them, the names differ
    // anyway and the test still passes.
    void secondSetAsideInTheSameSecondGetsItsOwnName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.dat"));
        put(path, "one");
        QVERIFY(!PerUserFile::setAside(path, QStringLiteral("bad")).isEmpty());
        put(path, "two");
        QVERIFY(!PerUserFile::setAside(path, QStringLiteral("bad")).isEmpty());
        QCOMPARE(asideFiles(dir.path()).size(), 2);
    }

    // readParsed hands the raw bytes to the callback and takes its return value as the verdict:
    // true gives Read, false gives SetAside, with the text stored through the second argument
    // appearing in the warning. No XML is involved, which is why plain "payload" is accepted first
    // and refused later. The refusal must come last, because it moves the file away.
    void parserDecides()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("0.dat"));
        put(path, "payload");
        QByteArray seen;
        const auto status = PerUserFile::readParsed(path, [&](const QByteArray &bytes, QString *) {
            seen = bytes;
            return true;
        });
        QCOMPARE(status, PerUserFile::ReadStatus::Read);
        QCOMPARE(seen, QByteArray("payload"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("short cookie")));
        QCOMPARE(PerUserFile::readParsed(path, [](const QByteArray &, QString *why) {
                     *why = QStringLiteral("short cookie");
                     return false;
                 }),
                 PerUserFile::ReadStatus::SetAside);
    }

    void legacyAdoptedOnlyWithoutAUserFile_data()
    {
        QTest::addColumn<bool>("userFileExists");
        QTest::newRow("no user file: adopted") << false;
        QTest::newRow("user file: legacy left alone") << true;
    }

    void legacyAdoptedOnlyWithoutAUserFile()
    {
        QFETCH(bool, userFileExists);
        QTemporaryDir dir;
        const QString legacy = dir.filePath(QStringLiteral("_watchlists.xml"));
        const QString user = dir.filePath(QStringLiteral("jane_example_com_watchlists.xml"));
        put(legacy, "legacy");
        if (userFileExists)
            put(user, "mine");

        // Adoption is a move: on success the legacy name is gone and the user's file has its
        // bytes. With "mine" already in place the call returns false and both files stay, so an
        // old shared file cannot overwrite newer data.
        QCOMPARE(PerUserFile::adoptLegacy(legacy, user), !userFileExists);
        QCOMPARE(contents(user), userFileExists ? QByteArray("mine") : QByteArray("legacy"));
        QCOMPARE(QFileInfo::exists(legacy), userFileExists);
        // Checked for the adopted file alone. In the other row the user's file was made by put
        // with the default mode, and adoption has no business changing it.
        if (!userFileExists)
            QCOMPARE(mode(user), 0600);
    }

    // Without a source the call reports false and must not create an empty destination, which a
    // later read would take for a stored file.
    void noLegacyFileNothingHappens()
    {
        QTemporaryDir dir;
        QVERIFY(!PerUserFile::adoptLegacy(dir.filePath(QStringLiteral("_a.xml")), dir.filePath(QStringLiteral("u_a.xml"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("u_a.xml"))));
    }

    // The writer behind the charts file: whatever is posted reaches the disk,
    // in order, the newest bytes last.
    // A file that could not be renamed aside is still under its own name: the
    // caller must not take the path for free.
    void failedSetAsideIsUnreadable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("u_alerts.xml"));
        put(path, "<not well formed");
        QDomDocument document;
        // A marker value: finding it unchanged after the failed read shows that keptAs is written
        // only when the file really has a new name.
        QString keptAs = QStringLiteral("untouched");
        {
            // While this object lives, renaming the file aside fails. The block ends it before the
            // second read, which meets the same file under normal conditions and can set it aside.
            PerUserFileTestAccess noRenames;
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("cannot be set aside")));
            QCOMPARE(PerUserFile::readXml(path, &document, &keptAs), PerUserFile::ReadStatus::Unreadable);
        }
        QCOMPARE(keptAs, QStringLiteral("untouched"));
        QCOMPARE(contents(path), QByteArray("<not well formed"));
        QVERIFY(asideFiles(dir.path()).isEmpty());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was kept as")));
        QCOMPARE(PerUserFile::readXml(path, &document, &keptAs), PerUserFile::ReadStatus::SetAside);
        // keptAs is a path while asideFiles gives names, hence the fileName call. value(0) yields
        // an empty string for an empty list, so a missing file shows up as a failed comparison and
        // not as an out-of-range access.
        QCOMPARE(QFileInfo(keptAs).fileName(), asideFiles(dir.path()).value(0));
        QCOMPARE(contents(keptAs), QByteArray("<not well formed"));
    }

    // What a save of another run left is ours to remove; files that only
    // look alike, the user's own copies among them, are not.
    void leftoverTemporariesAreRemovedAtRead_data()
    {
        // A name is removed when it has a leading dot, this file's full name, then .saving-, a tag
        // and a number, with or without a further six-character ending. The kept rows each miss a
        // part: "not hidden" lacks the dot, and .v_charts.xml or .u_alerts.xml belongs to another
        // file, whose save might still be running.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a save's file") << QStringLiteral(".u_charts.xml.saving-other-4") << true;
        QTest::newRow("its temporary") << QStringLiteral(".u_charts.xml.saving-other-4.aB3xZ9") << true;
        QTest::newRow("the user's backup") << QStringLiteral("u_charts.xml.backup") << false;
        QTest::newRow("the user's quarter") << QStringLiteral("u_charts.xml.2026q4") << false;
        QTest::newRow("six letters or digits") << QStringLiteral("u_charts.xml.aB3xZ9") << false;
        QTest::newRow("set aside") << QStringLiteral("u_charts.xml.unreadable-20260610-110000") << false;
        QTest::newRow("not hidden") << QStringLiteral("u_charts.xml.saving-other-4") << false;
        QTest::newRow("another file's save") << QStringLiteral(".v_charts.xml.saving-other-4") << false;
        QTest::newRow("another kind's save") << QStringLiteral(".u_alerts.xml.saving-other-4") << false;
    }
    void leftoverTemporariesAreRemovedAtRead()
    {
        QFETCH(QString, name);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("u_charts.xml"));
        put(path, "<charts/>");
        put(dir.filePath(name), "half a save");
        if (removed)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("left by a save that did not finish")));
        QByteArray bytes;
        // The read itself does the cleaning, so no separate call is needed, and it still returns
        // the real file's content and not that of the half-written neighbour.
        QCOMPARE(PerUserFile::read(path, &bytes), PerUserFile::ReadStatus::Read);
        QCOMPARE(bytes, QByteArray("<charts/>"));
        QCOMPARE(QFileInfo::exists(dir.filePath(name)), !removed);
    }

    // A save cut short by a kill at its last step, beside the user's own
    // copies of the file: the next start removes what the save left, and
    // nothing of the user's.
    void startRemovesWhatAKilledSaveLeftAndNothingElse()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("u_watchlists.xml"));
        put(path, "<before/>");
        const QStringList copies{QStringLiteral("u_watchlists.xml.backup"), QStringLiteral("u_watchlists.xml.2026q4"),
                                 QStringLiteral("u_watchlists.xml.aB3xZ9")};
        for (const QString &copy : copies)
            put(dir.filePath(copy), "the user's copy");

        QProcess save;
        // Starts this same test program in its second role, handled at the top of main. A separate
        // process is needed because the save has to end without running any destructor or cleanup.
        save.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-and-die"), path});
        QVERIFY(save.waitForFinished(30000));
        // CrashExit means the child was ended by a signal. Had the save run to its end, main would
        // have returned and the status would be NormalExit, so this guards against a test that
        // passes without any kill.
        QCOMPARE(save.exitStatus(), QProcess::CrashExit);
        // QDir::Hidden is required, since the names looked for begin with a dot and would
        // otherwise be left out of the list.
        const QStringList left = QDir(dir.path()).entryList({QStringLiteral(".u_watchlists.xml*")},
                                                            QDir::Files | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        // Together with the next check this fixes the moment of the kill: the new bytes are
        // complete in the temporary file, while the real name still has the old ones.
        QCOMPARE(contents(dir.filePath(left.first())), QByteArray("<after/>"));
        QCOMPARE(contents(path), QByteArray("<before/>"));

        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("left by a save that did not finish")));
        QByteArray bytes;
        QCOMPARE(PerUserFile::read(path, &bytes), PerUserFile::ReadStatus::Read);
        QCOMPARE(bytes, QByteArray("<before/>"));
        QVERIFY(!QFileInfo::exists(dir.filePath(left.first())));
        for (const QString &copy : copies)
            QCOMPARE(contents(dir.filePath(copy)), QByteArray("the user's copy"));
    }

    void killedSavesThroughALinkLeaveNothingBesideItsTarget_data()
    {
        QTest::addColumn<int>("links");
        QTest::newRow("a link") << 1;
        QTest::newRow("a link to a link") << 2;
    }

    // The user keeps the file elsewhere and links it into the save folder.
    // Saves killed at their last step leave their files beside the target;
    // the next start removes them there, and nothing of the user's beside
    // it, nor the link.
    void killedSavesThroughALinkLeaveNothingBesideItsTarget()
    {
        QFETCH(int, links);
        QTemporaryDir save;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("my watchlists.xml"));
        put(target, "<before/>");
        // The last two copies are the hard cases. Both begin like a leftover, but "saving-notes"
        // has no number after its tag and "saving-x-1.txt" ends in something other than the
        // accepted suffix. A cleanup going by the prefix alone would delete them.
        const QStringList copies{QStringLiteral("my watchlists.xml.backup"), QStringLiteral("my watchlists.xml.aB3xZ9"),
                                 QStringLiteral(".my watchlists.xml.saving-notes"),
                                 QStringLiteral(".my watchlists.xml.saving-x-1.txt")};
        for (const QString &copy : copies)
            put(elsewhere.filePath(copy), "the user's copy");
        QString pointsTo = target;
        // Builds the chain from the target backwards. With links at 1 the loop does not run and
        // path points at the target; with links at 2 it runs once, giving path to hop1.xml to the
        // target. The hop lies in the target's folder, so resolving just one step would find the
        // right folder but the wrong file name.
        for (int i = 1; i < links; ++i) {
            const QString hop = elsewhere.filePath(QStringLiteral("hop%1.xml").arg(i));
            QVERIFY(QFile::link(pointsTo, hop));
            pointsTo = hop;
        }
        const QString path = save.filePath(QStringLiteral("u_watchlists.xml"));
        QVERIFY(QFile::link(pointsTo, path));

        const int kills = 3;
        for (int i = 0; i < kills; ++i) {
            QProcess saving;
            saving.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-and-die"), path});
            QVERIFY(saving.waitForFinished(30000));
            QCOMPARE(saving.exitStatus(), QProcess::CrashExit);
        }
        // Lists what killed saves left beside the target. The wildcard also matches the user's two
        // lookalike copies, so these are subtracted; without that the count would be two too high
        // and could not reach zero. It reads the folder afresh on each call, which lets it serve
        // before and after the cleanup.
        const auto leftovers = [&] {
            return QDir(elsewhere.path())
                .entryList({QStringLiteral(".my watchlists.xml.saving-*")}, QDir::Files | QDir::Hidden)
                .toSet()
                .subtract({copies.at(2), copies.at(3)});
        };
        // Three kills must leave three files: a save takes a new temporary name and does not reuse
        // one that an earlier process left.
        QCOMPARE(leftovers().size(), kills);
        QCOMPARE(contents(target), QByteArray("<before/>"));

        // One ignoreMessage call covers one message, so it is repeated for each leftover. This
        // also checks that a single read removes all three.
        for (int i = 0; i < kills; ++i)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("left by a save that did not finish")));
        QByteArray bytes;
        QCOMPARE(PerUserFile::read(path, &bytes), PerUserFile::ReadStatus::Read);
        QCOMPARE(bytes, QByteArray("<before/>"));
        QVERIFY(leftovers().isEmpty());
        for (const QString &copy : copies)
            QCOMPARE(contents(elsewhere.filePath(copy)), QByteArray("the user's copy"));
        // The cleanup follows the link to find the folder but must leave the link itself alone.
        // The same check after the next write catches a save that renames its temporary over the
        // link, which would cut the user's file off from the program.
        QVERIFY(QFileInfo(path).isSymLink());

        // A save through the link still writes the target, and leaves
        // nothing behind.
        QVERIFY(PerUserFile::write(path, "<after/>"));
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(contents(target), QByteArray("<after/>"));
        QVERIFY(leftovers().isEmpty());
    }

    void unwritableTextIsReplaced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        const QChar r(StoredXml::REPLACEMENT);
        // One character beyond the 16-bit range, held in a QString as the surrogate pair D83D
        // DE00. In the row "two highs then a low" the text is D800 D83D DE00: the first unit has
        // no partner and is replaced, while the following two form a valid pair and stay.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("plain") << QStringLiteral("Tech & <co>") << QStringLiteral("Tech & <co>");
        QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b")
                                             << QStringLiteral("a") + r + QStringLiteral("b");
        QTest::newRow("lone low surrogate") << QStringLiteral("a") + QChar(0xDC00) << QStringLiteral("a") + r;
        QTest::newRow("high surrogate last") << QStringLiteral("a") + QChar(0xDBFF) << QStringLiteral("a") + r;
        QTest::newRow("pair kept") << smile + QStringLiteral("x") << smile + QStringLiteral("x");
        QTest::newRow("two highs then a low") << QString(QChar(0xD800)) + smile << QString(r) + smile;
        // The literal is split after \x01 because b is a hex digit and would be read as part of
        // the escape. 0x01 and 0x1f are replaced, while 0x7f is allowed in XML 1.0 and stays.
        QTest::newRow("control characters") << QStringLiteral("a\x01" "b\x1f\x7f") << QStringLiteral("a") + r
                + QStringLiteral("b") + r + QStringLiteral("\x7f");
        QTest::newRow("NUL") << QString(QChar(0)) << QString(r);
        QTest::newRow("tab, line feed, return kept") << QStringLiteral("a\tb\nc\rd") << QStringLiteral("a\tb\nc\rd");
        QTest::newRow("not characters") << QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD)
                                        << QString(r) + r + r;
    }
    void unwritableTextIsReplaced()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(StoredXml::writable(text), written);
        // What it gives the stream writer is written whole and reads back.
        QByteArray bytes;
        QXmlStreamWriter writer(&bytes);
        writer.writeStartElement(QStringLiteral("a"));
        // The attribute is given text already passed through writable, whereas writeTextElement
        // below gets the raw text and has to do the replacing itself. Both must read back as the
        // same string.
        writer.writeAttribute(QStringLiteral("v"), StoredXml::writable(text));
        StoredXml::writeTextElement(writer, QStringLiteral("t"), text);
        writer.writeEndElement();
        QString why;
        QVERIFY(StoredXml::finished(writer, &why));
        QDomDocument document;
        QVERIFY2(BoundedXmlReader::parse(bytes, &document, &why), qPrintable(why));
        QCOMPARE(document.documentElement().attribute(QStringLiteral("v")), written);
        QCOMPARE(document.documentElement().firstChildElement(QStringLiteral("t")).text(), written);
    }

    // The writer of the charts file, which builds its text by hand, replaces
    // the same characters.
    void textWriterReplacesWhatXmlCannotHold()
    {
        QByteArray bytes;
        XmlTextWriter writer(&bytes);
        writer.startElement(QStringLiteral("chart"));
        // Raw text goes in, so the replacing and the escaping of the angle brackets both fall to
        // the writer. The second attribute shows that a bad character does not cut off or damage
        // what is written after it.
        writer.writeAttribute(QStringLiteral("text"), QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b\x01" "<c>"));
        writer.writeAttribute(QStringLiteral("after"), QStringLiteral("kept"));
        writer.endElement();
        QDomDocument document;
        QString why;
        QVERIFY2(BoundedXmlReader::parse(bytes, &document, &why), qPrintable(why));
        const QChar r(StoredXml::REPLACEMENT);
        QCOMPARE(document.documentElement().attribute(QStringLiteral("text")),
                 QStringLiteral("a") + r + QStringLiteral("b") + r + QStringLiteral("<c>"));
        QCOMPARE(document.documentElement().attribute(QStringLiteral("after")), QStringLiteral("kept"));
    }

    // Blank text reads back as written, through the document tree as well.
    void blankTextReadsBackAsWritten()
    {
        // QDomDocument by default drops text nodes made of white space alone, so three spaces
        // would come back as an empty string unless the writing and the reading guard against it.
        QByteArray bytes;
        QXmlStreamWriter writer(&bytes);
        writer.writeStartElement(QStringLiteral("a"));
        StoredXml::writeTextElement(writer, QStringLiteral("blank"), QStringLiteral("   "));
        StoredXml::writeTextElement(writer, QStringLiteral("empty"), QString());
        writer.writeEndElement();
        QDomDocument document;
        QString why;
        QVERIFY(BoundedXmlReader::parse(bytes, &document, &why));
        QCOMPARE(document.documentElement().firstChildElement(QStringLiteral("blank")).text(), QStringLiteral("   "));
        QCOMPARE(document.documentElement().firstChildElement(QStringLiteral("empty")).text(), QString());
        // This is what proves that the empty element was written: the comparison above would also
        // pass for an absent one, as text() of a null element is empty. The element must have
        // separate start and end tags, not the short form.
        QVERIFY(bytes.contains("<empty></empty>"));
    }

    // The first two rows sit on either side of the limit, so a change from "deeper than" to "at
    // least" fails one of them. The large depths are there for code that recurses once per level
    // and could exhaust the stack.
    void deepFilesAreSetAsideNotRead_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("read");
        QTest::newRow("as deep as allowed") << BoundedXmlReader::MAX_DEPTH << true;
        QTest::newRow("one level deeper") << BoundedXmlReader::MAX_DEPTH + 1 << false;
        QTest::newRow("7000 levels") << 7000 << false;
        QTest::newRow("100000 levels") << 100000 << false;
    }
    // A well-formed file nested deeper than any of the program's is set
    // aside as one that does not parse; the read ends normally.
    void deepFilesAreSetAsideNotRead()
    {
        QFETCH(int, depth);
        QFETCH(bool, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("u_watchlists.xml"));
        // Depth 3 gives <a><a><a></a></a></a>: well-formed, so nesting is the sole ground for
        // refusing it.
        const QByteArray bytes = QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
        put(path, bytes);
        QDomDocument document;
        QString keptAs;
        // The message spells out 256 while the rows are built from MAX_DEPTH, so a change of the
        // limit has to be carried into this pattern.
        if (!read)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nest deeper than 256 levels.*kept as")));
        const PerUserFile::ReadStatus status = PerUserFile::readXml(path, &document, &keptAs);
        QCOMPARE(status, read ? PerUserFile::ReadStatus::Read : PerUserFile::ReadStatus::SetAside);
        if (read) {
            QCOMPARE(document.documentElement().tagName(), QStringLiteral("a"));
            return;
        }
        QVERIFY(document.documentElement().isNull());
        QCOMPARE(contents(keptAs), bytes);
        QVERIFY(!QFileInfo::exists(path));
    }

    // The save folder holds the settings and the cookies: an existing one
    // open to others is closed at start, and what is in it stays.
    void existingSaveFolderBecomesOwnerOnly_data()
    {
        QTest::addColumn<int>("before");
        QTest::newRow("0755") << 0755;
        QTest::newRow("0777") << 0777;
        QTest::newRow("0750") << 0750;
        QTest::newRow("0700") << 0700;
    }
    void existingSaveFolderBecomesOwnerOnly()
    {
        QFETCH(int, before);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Quorvane_"));
        QVERIFY(QDir().mkdir(folder));
        put(folder + QStringLiteral("/Quorvane.ini"), "[General]\n");
        // The mode is set with chmod after the folder is made because the process umask masks the
        // mode given to mkdir but not that given to chmod; 0777 could otherwise turn into 0755.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(before)), 0);
        // The notice is expected only when there is something to change. A folder already at 0700
        // is announced as nothing, and waiting for a message there would fail the row.
        if (before != 0700)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("owner alone")));
        QVERIFY(PerUserFile::makePrivateFolder(folder));
        QCOMPARE(mode(folder), 0700);
        QCOMPARE(contents(folder + QStringLiteral("/Quorvane.ini")), QByteArray("[General]\n"));
        // ensurePrivateFolder alone leaves an existing folder as it is.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(before)), 0);
        QVERIFY(PerUserFile::ensurePrivateFolder(folder));
        QCOMPARE(mode(folder), before);
    }

    void writerEndsWithTheNewestBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("charts.xml"));
        // Atomic, so that the counts hold whichever thread runs the callbacks. They are declared
        // before the writer and so outlive it, which matters because the callbacks refer to them.
        QAtomicInt writes = 0;
        QAtomicInt failures = 0;
        PerUserFileWriter writer;
        for (int i = 0; i < 200; ++i)
            writer.post(path, QByteArray::number(i).repeated(1000), [&](bool ok, const QString &) {
                (ok ? writes : failures).fetchAndAddOrdered(1);
            });
        // Waits for the posted work; before it, neither the counters nor the file can be relied
        // on. Posts to one path may replace each other while waiting, so the number of writes can
        // lie anywhere from 1 to 200, but the content has to be that of the last post, i = 199.
        writer.flush();
        QCOMPARE(failures.loadAcquire(), 0);
        QCOMPARE(contents(path), QByteArray("199").repeated(1000));
        QVERIFY(writes.loadAcquire() >= 1);
        QVERIFY(writes.loadAcquire() <= 200);
        QCOMPARE(mode(path), 0600);
    }

    // There is no flush here: leaving the block destroys the writer, and that must finish what is
    // still waiting. The posts are interleaved so that the newer bytes for the first path must win
    // without the second path being lost.
    void writerFinishesEveryPathBeforeItGoes()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("a.xml"));
        const QString second = dir.filePath(QStringLiteral("b.xml"));
        {
            PerUserFileWriter writer;
            writer.post(first, "first");
            writer.post(second, "second");
            writer.post(first, "first again");
        }
        QCOMPARE(contents(first), QByteArray("first again"));
        QCOMPARE(contents(second), QByteArray("second"));
    }

    void writerReportsAFailedWriteAndKeepsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("charts.xml"));
        put(path, "kept");
        bool reported = false;
        QString why;
        {
            // Declared before the writer and therefore destroyed after it, so the limit is in
            // force for the whole of the writer's life. The flush makes sure that the write is
            // tried inside this block.
            FileSizeLimit limit(16);
            PerUserFileWriter writer;
            writer.post(path, QByteArray(4096, 'x'), [&](bool ok, const QString &error) {
                reported = !ok;
                why = error;
            });
            writer.flush();
        }
        QVERIFY(reported);
        QVERIFY(!why.isEmpty());
        QCOMPARE(contents(path), QByteArray("kept"));
    }
    // A build that could not make the text writes nothing: the file stays,
    // and its outcome says why.
    void writerBuildThatFailsKeepsTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alerts.xml"));
        put(path, "kept");
        bool ok = true;
        QString why;
        {
            PerUserFileWriter writer(PerUserFile::FailureLog::ByCaller);
            // A build reports failure by filling in its error argument. It returns non-empty bytes
            // as well, which shows that the error decides and that text cut short in the middle is
            // not saved.
            writer.post(path, PerUserFileWriter::Build([](QString *error) {
                            *error = StoredXml::writerFailedReason();
                            return QByteArray("<alerts><alert title=\"\" =\"\"/>");
                        }),
                        [&](bool done, const QString &error) {
                            ok = done;
                            why = error;
                        });
            writer.flush();
        }
        QVERIFY(!ok);
        QCOMPARE(why, StoredXml::writerFailedReason());
        QCOMPARE(contents(path), QByteArray("kept"));
        // Hidden files are listed too, so a temporary file started for the failed build would be
        // noticed.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("alerts.xml")});
    }

    // Bytes built on the writer's thread: each build runs there, a build
    // overtaken by a newer post before it started never runs, and the file
    // ends with the newest build's bytes.
    void writerBuildsOnItsThreadAndEndsWithTheNewest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("alerts.xml"));
        QAtomicInt builds = 0;
        QAtomicInt onCaller = 0;
        QThread *caller = QThread::currentThread();
        PerUserFileWriter writer;
        for (int i = 0; i < 200; ++i) {
            // i is captured by value because the build runs later, when the loop has moved on; a
            // reference would give the wrong number or outlive the variable. The counters are
            // captured by reference and live until the writer is gone.
            writer.post(path, PerUserFileWriter::Build([&, i](QString *) {
                builds.fetchAndAddOrdered(1);
                if (QThread::currentThread() == caller)
                    onCaller.fetchAndAddOrdered(1);
                return QByteArray::number(i).repeated(1000);
            }));
        }
        writer.flush();
        QCOMPARE(contents(path), QByteArray("199").repeated(1000));
        QCOMPARE(onCaller.loadAcquire(), 0);
        QVERIFY(builds.loadAcquire() >= 1);
        QVERIFY(builds.loadAcquire() <= 200);
        QCOMPARE(mode(path), 0600);
    }
};

// A main of its own takes the place of QTEST_MAIN, since the child role has to be recognised
// before Qt Test reads the arguments and rejects an option it does not know.
int main(int argc, char **argv)
{
    // The process a test ends in the middle of a save.
    if (argc == 3 && qstrcmp(argv[1], "--save-and-die") == 0) {
        // Must come before the write, which it causes to end the process at the point of replacing
        // the file. The return values below are reached only if that did not happen, and the
        // parent then sees a normal exit and fails.
        PerUserFileTestAccess::endProcessAtNextReplace();
        return PerUserFile::write(QString::fromLocal8Bit(argv[2]), "<after/>") ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    TestPerUserFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_peruserfile.moc"
