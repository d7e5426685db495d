#include <QtTest>

#include <updatemanifest.h>
#include <updaterepositorybuilder.h>
#include <updatetestsupport.h>
#include <updatexmlhandler.h>

using namespace UpdateTestSupport;

class TestUpdateManifest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    KeyPair m_otherKey;
    const QByteArray m_manifest = "<files version=\"2.1.5589\"><file path=\"/MacOS/Quorvane\" checksum=\"ab\"/></files>";

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo::exists(buildSigningKey()));
        m_otherKey = generateKeyPair(m_dir.path());
    }

    void init() { clearUpdateSettings(); }

    void checksumIsSha256()
    {
        QCOMPARE(UpdateManifest::checksumOf(QByteArray()),
                 QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        QCOMPARE(UpdateManifest::checksumOf("abc"),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void signature()
    {
        const QByteArray signature = UpdateRepositoryBuilder::sign(m_manifest, buildSigningKey());
        QCOMPARE(signature.size(), 64);
        const QString key = UpdateManifest::builtInPublicKey();
        QVERIFY(UpdateManifest::verifySignature(m_manifest, signature, key));

        QByteArray tampered = m_manifest;
        tampered.replace("5589", "5590");
        QVERIFY(!UpdateManifest::verifySignature(tampered, signature, key));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, signature, m_otherKey.publicKey));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, QByteArray(), key));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, QByteArray(64, 'x'), key));
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, signature + "x", key));
        QString error;
        QVERIFY(!UpdateManifest::verifySignature(m_manifest, signature, QStringLiteral("not a key"), &error));
        QVERIFY(error.contains(QStringLiteral("public key")));
    }

    void publicKeyFromSetting()
    {
        QCOMPARE(UpdateManifest::publicKey(), UpdateManifest::builtInPublicKey());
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
        QTest::newRow("dots in name") << "/MacOS/..hidden" << true;
        QTest::newRow("no leading slash") << "MacOS/Quorvane" << false;
        QTest::newRow("parent") << "/../Quorvane" << false;
        QTest::newRow("parent deeper") << "/MacOS/../../x" << false;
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
        QTest::newRow("files and links inside")
            << QByteArray("<file path=\"/a/b\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"/a\"/>")
            << true;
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
        QTest::newRow("link target absolute elsewhere")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"etc\"/>")
            << false;
        QTest::newRow("file below a link")
            << QByteArray("<file path=\"/l/x\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"/a\"/>")
            << false;
        QTest::newRow("link below a link")
            << QByteArray("<file path=\"/a\" checksum=\"1\"/><file path=\"/l\" checksum=\"\" linktarget=\"/a\"/>"
                          "<file path=\"/l/m\" checksum=\"\" linktarget=\"/a\"/>")
            << false;
    }

    void pathRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        const QByteArray xml = "<files version=\"9.0.0\">" + body + "</files>";
        UpdateXMLHandler handler;
        QVERIFY(UpdateManifest::verify(xml, UpdateRepositoryBuilder::sign(xml, buildSigningKey()), &handler)
                == accepted);
    }

    void unparsableSignedManifestRejected()
    {
        const QByteArray xml = "<files version=\"9.0.0\"><file path=\"/a\" checksum=\"1\"/>";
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
        QVERIFY(QFile::link(m_dir.path() + QStringLiteral("/outside"), contents + QStringLiteral("/MacOS/plugins")));
        QVERIFY(UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/real/file")));
        QVERIFY(UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/new/folder/file")));
        // The entry itself may be a link; a folder on the way may not.
        QVERIFY(UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/plugins")));
        QVERIFY(!UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/plugins/evil.so")));
        QVERIFY(!UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/plugins/deeper/evil.so")));
        QVERIFY(!UpdateManifest::staysInsideOnDisk(contents, QStringLiteral("/MacOS/../x")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "tst_updatemanifest.moc"
