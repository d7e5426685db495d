/*
 * Checks which update manifests and compressed payloads are accepted, and for what reason others
 * are refused. Most manifest tests build XML as text, sign it through UpdateRepositoryBuilder and
 * hand it to UpdateManifest::verify(), so the signature is valid and the rule under test decides.
 * The payload tests feed altered qCompress() output to UpdatePayload, in memory and from file to
 * file. The key pair and the folder trees share one temporary directory, under separate names,
 * while init() resets the update settings before each run so that a stored public key can't change
 * later verdicts.
 */
#include <QtTest>

#include <updatemanifest.h>
#include <updatepayload.h>
#include <updaterepositorybuilder.h>
#include <updatetestsupport.h>
#include <updatexmlhandler.h>

using namespace UpdateTestSupport;

class TestUpdateManifest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A second, unrelated key pair. Its signatures must fail against the built-in key and pass
    // once its public half is stored in the settings.
    KeyPair m_otherKey;
    // rootElement() leaves the root open, so users of it append entries and the closing tag
    // themselves. The patch number 5589 is relied on below, both for the tampering and for the
    // parsed version.
    const QByteArray m_manifest =
        rootElement("2.1.5589") + "<file path=\"/MacOS/Quorvane\" checksum=\"ab\"/></files>";

    // Signs exactly the bytes it verifies, with the build's key, so a false result comes from the
    // content of the manifest and not from its signature. The optional error receives the reason.
    static bool verifies(const QByteArray &xml, QString *error = nullptr)
    {
        UpdateXMLHandler handler;
        return UpdateManifest::verify(xml, UpdateRepositoryBuilder::sign(xml, buildSigningKey()), &handler, error);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Checked up front because nearly every manifest test signs with this file. QtTest runs no
        // test function when initTestCase() fails.
        QVERIFY(QFileInfo::exists(buildSigningKey()));
        m_otherKey = generateKeyPair(m_dir.path());
    }

    // publicKeyFromSetting() leaves a foreign key in the settings. Without this reset, manifests
    // signed with the build's key would be refused in the tests after it.
    void init() { clearUpdateSettings(); }

    void checksumIsSha256()
    {
        // Empty input has a real digest, not an empty string. The text is lowercase hex, which
        // matters wherever checksums are compared as strings.
        QCOMPARE(UpdateManifest::checksumOf(QByteArray()),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(UpdateManifest::checksumOf("abc"),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void signature()
    {
        const QByteArray signature = UpdateRepositoryBuilder::sign(m_manifest, buildSigningKey());
        // The exact length gives the cases below their meaning: 64 bytes of 'x' has the right
        // length but wrong content, and signature + "x" has the right content but 65 bytes.
        QCOMPARE(signature.size(), 64);
        const QString key = UpdateManifest::builtInPublicKey();
        QVERIFY(UpdateManifest::verifySignature(m_manifest, signature, key));

        QByteArray tampered = m_manifest;
        // The replacement keeps the length, so only the changed digits can make the signature
        // fail.
        tampered.replace("5589", "5590");
        QVERIFY(!UpdateManifest::verifySignature(tampered, signature, key));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, signature, m_otherKey.publicKey));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, QByteArray(), key));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, QByteArray(64, 'x'), key));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, signature + "x", key));
        QString error;
        // An unreadable key is reported through the error text, so it can be told apart from a
        // signature that just doesn't match.
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, signature, QStringLiteral("not a key"), &error));
        QVERIFY(error.contains(QStringLiteral("public key")));
    }

    void publicKeyFromSetting()
    {
        QCOMPARE(UpdateManifest::publicKey(), UpdateManifest::builtInPublicKey());
        // One signature is used for both attempts. It is refused while the built-in key applies
        // and accepted after the setting is stored, so the key has to be looked up at verification
        // time.
        const QByteArray signature = UpdateRepositoryBuilder::sign(m_manifest, m_otherKey.privateKeyPath);
        UpdateXMLHandler handler;
        QVERIFY(!UpdateManifest::verify(m_manifest, signature, &handler));
        setPublicKeySetting(m_otherKey.publicKey);
        QCOMPARE(UpdateManifest::publicKey(), m_otherKey.publicKey);
        UpdateXMLHandler accepted;
        QVERIFY(UpdateManifest::verify(m_manifest, signature, &accepted));
        QCOMPARE(accepted.patchVersion(), 5589);
    }

    void containedPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("contained");
        QTest::newRow("plain") << "/MacOS/Quorvane" << true;
        QTest::newRow("blank and non-ASCII") << "/Resources/Grüne Datei.txt" << true;
        // Only a whole path component of ".." is refused. A name that merely begins with two dots
        // is an ordinary file, so a plain substring search would be too strict.
        QTest::newRow("dots in name") << "/MacOS/..hidden" << true;
        QTest::newRow("no leading slash") << "MacOS/Quorvane" << false;
        QTest::newRow("parent") << "/../Quorvane" << false;
        QTest::newRow("parent deeper") << "/MacOS/../../x" << false;
        // This path leads back to the root itself and not outside it, yet it is refused: the check
        // goes by the components, not by where the path ends up.
        QTest::newRow("parent at end") << "/MacOS/.." << false;
        QTest::newRow("current folder") << "/./x" << false;
        QTest::newRow("root only") << "/" << false;
        QTest::newRow("empty") << "" << false;
    }

    void containedPaths()
    {
        QFETCH(QString, path);
        QTEST(UpdateManifest::isContainedPath(path), "contained");
    }

    void pathRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        // A link entry is one with a linktarget; its checksum is empty. The rows below change one
        // thing at a time from this accepted form.
        QTest::newRow("files and links inside")
            << QByteArray("<file path=\"/a/b\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"/a\"/>")
            << true;
        // The parser alone accepts a manifest without files. verify() is what refuses it, and the
        // next row shows that links don't count as files.
        QTest::newRow("no files") << QByteArray() << false;
        QTest::newRow("only links") << QByteArray("<file path=\"/l\" checksum=\"\" linktarget=\"/a\"/>") << false;
        QTest::newRow("file escapes") << QByteArray("<file path=\"/../x\" checksum=\"1\"/>") << false;
        QTest::newRow("file without slash") << QByteArray("<file path=\"x\" checksum=\"1\"/>") << false;
        QTest::newRow("link escapes")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/><file path=\"/../l\" checksum=\"\" linktarget=\"/a\"/>")
            << false;
        QTest::newRow("link target escapes")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"/../../etc\"/>")
            << false;
        // The target is inside by name but lacks the leading slash. Link targets have to keep the
        // same form as entry paths.
        QTest::newRow("link target absolute elsewhere")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"etc\"/>")
            << false;
        // Writing "/l/x" would follow the link "/l" to another place. The file is listed before
        // the link here, so the check can't depend on the order of the entries.
        QTest::newRow("file below a link")
            << QByteArray("<file path=\"/l/x\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"/a\"/>")
            << false;
        QTest::newRow("link below a link")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"/a\"/>"
                          "<file path=\"/l/m\" checksum=\"\" linktarget=\"/a\"/>")
            << false;
        // The installed manifest is written from the signed bytes, last; an
        // entry of its own would replace it with something else.
        QTest::newRow("lists the installed manifest")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/><file path=\"/MacOS/update.xml\" checksum=\"2\"/>")
            << false;
        QTest::newRow("links the installed manifest")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/>"
                          "<file path=\"/MacOS/update.xml\" checksum=\"\" linktarget=\"/a\"/>")
            << false;
        // Zero is a valid size, for an empty file. An unreadable or negative size refuses the
        // whole manifest, as in the next row, and isn't treated as missing.
        QTest::newRow("sizes given") << QByteArray("<file path=\"/a\" checksum=\"1\" size=\"0\"/>"
                                                   "<file path=\"/b\" checksum=\"1\" size=\"99\"/>")
                                     << true;
        QTest::newRow("size not a number") << QByteArray("<file path=\"/a\" checksum=\"1\" size=\"-1\"/>") << false;
    }

    void pathRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        const QByteArray xml = rootElement("9.0.0") + body + "</files>";
        QString error;
        // The error is shown when the verdict is the wrong one, so an unexpected refusal names the
        // rule that caused it.
        QVERIFY2(verifies(xml, &error) == accepted, qPrintable(error));
    }

    void channel_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("this build's") << rootElement("9.0.0") << true;
        QTest::newRow("another branch") << QByteArray("<files version=\"9.0.0\" branch=\"nightly\" platform=\"mac\">")
                                        << false;
        QTest::newRow("another platform") << QByteArray("<files version=\"9.0.0\" branch=\"\" platform=\"win\">")
                                          << false;
        // A missing channel is a refusal, not a wildcard that fits every build.
        QTest::newRow("no channel") << QByteArray("<files version=\"9.0.0\">") << false;
        // This build's branch is the empty string, and a missing attribute also reads as empty.
        // The row makes sure that presence is tested as well as the value.
        QTest::newRow("no branch") << QByteArray("<files version=\"9.0.0\" platform=\"mac\">") << false;
    }

    void channel()
    {
        QFETCH(QByteArray, root);
        QFETCH(bool, accepted);
        // Validly signed with the right key: only the channel decides.
        const QByteArray xml = root + "<file path=\"/a\" checksum=\"1\"/></files>";
        QString error;
        QCOMPARE(verifies(xml, &error), accepted);
        // The word "branch" is expected for the platform rows too. It shows that the channel check
        // refused the manifest and not some other rule.
        if (!accepted)
            QVERIFY2(error.contains(QStringLiteral("branch")), qPrintable(error));
    }

    void builderWritesChannelAndSizes()
    {
        const QString contents = m_dir.path() + QStringLiteral("/built/Contents");
        writeFile(contents, QStringLiteral("/MacOS/a"), "12345");
        // An empty file must still get a size entry of 0. Leaving it out would mean that the size
        // is unknown.
        writeFile(contents, QStringLiteral("/MacOS/empty"), "");
        const QByteArray xml = UpdateRepositoryBuilder::manifestFor(contents, QStringLiteral("1.2.3"));
        UpdateXMLHandler handler;
        QVERIFY(handler.parse(xml));
        QVERIFY(UpdateManifest::checkChannel(handler));
        const QMap<QString, qint64> sizes{{"/MacOS/a", 5}, {"/MacOS/empty", 0}};
        QCOMPARE(handler.getSizes(), sizes);

        // The same tree is written for another channel. It still parses, because parsing and the
        // channel check are separate steps; a caller that only parses has not checked the channel.
        UpdateXMLHandler other;
        QVERIFY(other.parse(UpdateRepositoryBuilder::manifestFor(contents, QStringLiteral("1.2.3"), nullptr,
                                                                 {QStringLiteral("nightly"), QStringLiteral("mac")})));
        QCOMPARE(other.branch(), QStringLiteral("nightly"));
        QVERIFY(!UpdateManifest::checkChannel(other));
    }

    void payload_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<qint64>("expectedSize");
        QTest::addColumn<bool>("accepted");
        // A payload is qCompress() output: four bytes of big-endian content length, then a zlib
        // stream. The content is 8 * 1000 = 8000 bytes, so the header of good is 00 00 1F 40.
        const QByteArray content = QByteArray("content ").repeated(1000);
        const QByteArray good = qCompress(content);
        QByteArray claimsMore = good;
        // Changing the top byte makes the header claim 0x40001F40, over one billion bytes, far
        // above the limit of 1 << 20 that the tests pass.
        claimsMore[0] = char(0x40);
        QByteArray streamLonger = qCompress(content + "more");
        // The header of good is put on a different stream: it states 8000 bytes, while the streams
        // hold 8004 here and 100 below. The stated length equals the manifest's size in both rows,
        // so only inflating can expose them.
        streamLonger.replace(0, 4, good.left(4));
        QByteArray streamShorter = qCompress(content.left(100));
        streamShorter.replace(0, 4, good.left(4));
        QTest::newRow("good") << good << qint64(content.size()) << true;
        // An expected size of -1 means that the manifest gives none. The header's length is then
        // held against the limit alone.
        QTest::newRow("good, no size in the manifest") << good << qint64(-1) << true;
        // For empty input qCompress() returns just the four zero length bytes with no stream after
        // them, and that has to count as a complete payload.
        QTest::newRow("empty file") << qCompress(QByteArray()) << qint64(0) << true;
        QTest::newRow("stated length differs from the manifest") << good << qint64(content.size() - 1) << false;
        QTest::newRow("claims more than the limit") << claimsMore << qint64(-1) << false;
        QTest::newRow("inflates beyond its stated length") << streamLonger << qint64(content.size()) << false;
        QTest::newRow("inflates short of its stated length") << streamShorter << qint64(content.size()) << false;
        QTest::newRow("truncated stream") << good.left(good.size() / 2) << qint64(content.size()) << false;
        // The content would inflate correctly here. The extra byte is refused because the stream
        // must end where the payload ends.
        QTest::newRow("bytes after the stream") << good + "x" << qint64(content.size()) << false;
        // The header's length of 5 agrees with the expected size, so the refusal has to come from
        // the data behind it.
        QTest::newRow("not a stream") << QByteArray::fromHex("0000000568656c6c6f") << qint64(5) << false;
        QTest::newRow("shorter than the header") << QByteArray(2, '\0') << qint64(-1) << false;
    }

    void payload()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, expectedSize);
        QFETCH(bool, accepted);
        // Starts as the opposite of the expected verdict, so the comparison fails if inflate()
        // leaves it untouched.
        bool ok = !accepted;
        QString error;
        const QByteArray content = UpdatePayload::inflate(payload, expectedSize, 1 << 20, &ok, &error);
        QCOMPARE(ok, accepted);
        if (accepted)
            QCOMPARE(content, qUncompress(payload));
        else
            QVERIFY(!error.isEmpty());
    }

    // The same payloads from a file into a file: the same verdict, the
    // content and its checksum on acceptance, no content file on refusal.
    void payloadFile_data() { payload_data(); }

    void payloadFile()
    {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, expectedSize);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString payloadPath = dir.filePath(QStringLiteral("file.z"));
        const QString contentPath = dir.filePath(QStringLiteral("file"));
        QVERIFY(UpdateRepositoryBuilder::writeFile(payloadPath, payload));
        QString checksum;
        QString error;
        const UpdatePayload::Result result =
            UpdatePayload::inflateFile(payloadPath, contentPath, expectedSize, 1 << 20, &checksum, &error);
        QCOMPARE(result, accepted ? UpdatePayload::Result::Inflated : UpdatePayload::Result::Refused);
        if (accepted) {
            QCOMPARE(readFile(contentPath), qUncompress(payload));
            QCOMPARE(checksum, UpdateManifest::checksumOf(qUncompress(payload)));
        } else {
            QVERIFY(!error.isEmpty());
            QVERIFY(!QFileInfo::exists(contentPath));
        }
    }

    // Larger than one piece of the reader, so the content crosses many.
    void payloadFileOfManyPieces()
    {
        // 3145745 bytes: the odd 17 keeps the content from ending on a round block size. Leaving
        // the buffer uninitialized is fine because the loop below sets each byte.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The fixed seed gives the same content on every run. Sixteen possible byte values keep it
        // compressible without making it a plain repetition, so pieces that were lost or swapped
        // would show in the comparison.
        QRandomGenerator random(7);
        for (char &byte : content)
            byte = char(random.bounded(16));
        QTemporaryDir dir;
        QVERIFY(UpdateRepositoryBuilder::writeFile(dir.filePath(QStringLiteral("big.z")), qCompress(content)));
        QString checksum;
        // The limit is 0 and the payload is still accepted, since the size is given.
        QCOMPARE(UpdatePayload::inflateFile(dir.filePath(QStringLiteral("big.z")), dir.filePath(QStringLiteral("big")),
                                            content.size(), 0, &checksum),
                 UpdatePayload::Result::Inflated);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("big"))), content);
        QCOMPARE(checksum, UpdateManifest::checksumOf(content));
    }

    // The content's place cannot be written: a failure of this side, not a
    // refusal of the payload.
    void payloadFileThatCannotBeWritten()
    {
        QTemporaryDir dir;
        QVERIFY(UpdateRepositoryBuilder::writeFile(dir.filePath(QStringLiteral("file.z")), qCompress("content")));
        QString error;
        // The folder "missing" is never created, so the output file can't be opened. The payload
        // is good and 7 is the true length of "content", which leaves the write as the only
        // possible failure.
        QCOMPARE(UpdatePayload::inflateFile(dir.filePath(QStringLiteral("file.z")),
                                            dir.filePath(QStringLiteral("missing/file")), 7, 0, nullptr, &error),
                 UpdatePayload::Result::WriteFailed);
        QVERIFY(error.contains(QStringLiteral("missing/file")));
    }

    void bombIsStoppedAtItsStatedLength()
    {
        // 64 MiB of zeros stated as 1 KiB: the reader stops after 1 KiB + 1.
        QByteArray bomb = qCompress(QByteArray(64 * 1024 * 1024, '\0'));
        // Rewrites the length header to 00 00 04 00, which is 4 * 256 = 1024. It agrees with the
        // expected size passed below, so no check before inflating can catch the payload.
        bomb[0] = 0;
        bomb[1] = 0;
        bomb[2] = 4;
        bomb[3] = 0;
        bool ok = true;
        QString error;
        QVERIFY(UpdatePayload::inflate(bomb, 1024, UpdateManifest::UNSIZED_FILE_LIMIT, &ok, &error).isEmpty());
        QVERIFY(!ok);
        // The text pins the reason: the stream ran past its stated length. A refusal for the limit
        // or for a damaged stream would not satisfy this.
        QVERIFY2(error.contains(QStringLiteral("more than its stated")), qPrintable(error));
        // From a file: refused, with nothing written beyond one piece.
        QTemporaryDir dir;
        QVERIFY(UpdateRepositoryBuilder::writeFile(dir.filePath(QStringLiteral("bomb.z")), bomb));
        error.clear();
        QCOMPARE(UpdatePayload::inflateFile(dir.filePath(QStringLiteral("bomb.z")), dir.filePath(QStringLiteral("bomb")),
                                            1024, UpdateManifest::UNSIZED_FILE_LIMIT, nullptr, &error),
                 UpdatePayload::Result::Refused);
        QVERIFY2(error.contains(QStringLiteral("more than its stated")), qPrintable(error));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("bomb"))));
        // The cap on the compressed size has to leave room for an honest payload, including its
        // header.
        QVERIFY(UpdatePayload::payloadLimit(1000) > qCompress(QByteArray(1000, 'x')).size());
    }

    void unparsableSignedManifestRejected()
    {
        // The closing tag is left out while the signature is valid for these very bytes. A good
        // signature must not carry a manifest past the parser, and the error has to name reading
        // as the cause.
        const QByteArray xml = rootElement("9.0.0") + "<file path=\"/a\" checksum=\"1\"/>";
        UpdateXMLHandler handler;
        QString error;
        QVERIFY(!UpdateManifest::verify(xml, UpdateRepositoryBuilder::sign(xml, buildSigningKey()), &handler, &error));
        QVERIFY(error.startsWith(QStringLiteral("the manifest cannot be read")));
    }

    void linkedFolderOnDisk()
    {
        const QString contents = m_dir.path() + QStringLiteral("/Contents");
        writeFile(contents, QStringLiteral("/MacOS/real/file"), "x");
        QDir().mkpath(m_dir.path() + QStringLiteral("/outside"));
        // QFile::link() takes the target first and the link's own name second, so "/MacOS/plugins"
        // now leads to a folder beside Contents.
        QVERIFY(QFile::link(m_dir.path() + QStringLiteral("/outside"), contents + QStringLiteral("/MacOS/plugins")));
        QVERIFY(UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/real/file")));
        // Folders that don't exist yet can't lead anywhere else, so a path through them is
        // accepted; new files need this.
        QVERIFY(UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/new/folder/file")));
        // The entry itself may be a link; a folder on the way may not.
        QVERIFY(UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/plugins")));
        QVERIFY(!UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/plugins/evil.so")));
        // The folder "deeper" doesn't exist, but the link above it does. The check has to look at
        // each folder on the way, not just at the direct parent.
        QVERIFY(!UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/plugins/deeper/evil.so")));
        // This would resolve to a place inside Contents. It is refused all the same, as ".."
        // components are not allowed whatever they resolve to.
        QVERIFY(!UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/../x")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "tst_updatemanifest.moc"
