/*
 * Runs a local HTTP server over a temporary repository and checks what a client receives from it.
 * Most cases write files, start a server or a peer that wraps one, download through it and compare
 * bytes and validity. A raw socket stands in for the downloader where a path must not be rewritten
 * on the way. The cases share one temporary directory, each under its own subdirectory, while the
 * last case reads a bundle whose location comes from an environment variable.
 */
#include <QtTest>
#include <QTcpSocket>

#include <filedownloader.h>
#include <updatemanifest.h>
#include <updaterepositorybuilder.h>
#include <updaterepositorypeer.h>
#include <updaterepositoryserver.h>
#include <updatetestsupport.h>
#include <updatexmlhandler.h>

using namespace UpdateTestSupport;

class TestUpdateRepositoryServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // One raw request, so paths reach the server exactly as written.
    static QByteArray rawGet(quint16 port, const QByteArray &path)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(10000))
            return QByteArray();
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        // The request asks the server to close the connection, so a normal answer ends when the
        // state leaves connected. Ten seconds of silence also end the loop, returning whatever has
        // arrived.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        // Bytes that arrive together with the disconnect are still buffered when the state check
        // ends the loop.
        answer += socket.readAll();
        return answer;
    }

    static QByteArray fetch(const QString &url, bool *valid)
    {
        FileDownloader downloader{QUrl(url)};
        // The spy is connected before the request starts, so the signal cannot be missed. A
        // timeout is not reported here: callers see it through the validity flag and the data.
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        downloader.makeRequest();
        spy.wait(30000);
        *valid = downloader.isValid();
        return downloader.downloadedData();
    }

private slots:
    void servesAtClientPaths()
    {
        const QString repository = m_dir.path() + QStringLiteral("/repository");
        writeFile(repository, QStringLiteral("/update.xml"), "manifest");
        writeFile(repository, QStringLiteral("/MacOS/Quorvane.z"), "payload");
        // This file lies one level above the served root, exactly where a path with one ".." would
        // land.
        writeFile(m_dir.path(), QStringLiteral("/secret"), "secret");
        UpdateRepositoryServer server(repository);
        QVERIFY(server.listen());
        QCOMPARE(server.updateUrl(), QStringLiteral("http://127.0.0.1:%1/beta").arg(server.port()));

        bool valid = false;
        QCOMPARE(fetch(server.updateUrl() + QStringLiteral("//mac/update.xml"), &valid), QByteArray("manifest"));
        QVERIFY(valid);
        QCOMPARE(fetch(server.updateUrl() + QStringLiteral("//mac/MacOS/Quorvane.z"), &valid), QByteArray("payload"));
        QVERIFY(valid);
        // The same path with one slash before "mac" is refused, as is a directory in the next
        // request.
        fetch(server.updateUrl() + QStringLiteral("/mac/update.xml"), &valid);
        QVERIFY(!valid);
        fetch(server.updateUrl() + QStringLiteral("//mac/MacOS"), &valid);
        QVERIFY(!valid);

        QVERIFY(rawGet(server.port(), "/beta//mac/update.xml").startsWith("HTTP/1.1 200"));
        QVERIFY(rawGet(server.port(), "/beta//mac/../secret").startsWith("HTTP/1.1 404"));
        QVERIFY(rawGet(server.port(), "/beta//mac/%2e%2e/secret").startsWith("HTTP/1.1 404"));
        // The body must not leak the file either. An error page that echoed the requested path
        // would fail here too.
        QVERIFY(!rawGet(server.port(), "/beta//mac/../secret").contains("secret"));
        // Recorded paths are relative to the repository, with the "/beta//mac" prefix removed.
        QCOMPARE(server.requestedPaths().first(), QStringLiteral("/update.xml"));
    }

    void faults()
    {
        const QString repository = m_dir.path() + QStringLiteral("/faults");
        writeFile(repository, QStringLiteral("/update.xml"), "0123456789");
        UpdateRepositoryServer server(repository);
        QVERIFY(server.listen());
        const QString url = server.updateUrl() + QStringLiteral("//mac/update.xml");
        bool valid = false;

        server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Truncated);
        // Half of the ten bytes arrive.
        QCOMPARE(fetch(url, &valid), QByteArray("01234"));
        server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Corrupt);
        const QByteArray corrupt = fetch(url, &valid);
        // A corrupt answer keeps its length and counts as a valid download, so only its content
        // can reveal the damage.
        QVERIFY(valid);
        QCOMPARE(corrupt.size(), 10);
        QVERIFY(corrupt != "0123456789");
        // The last argument is the number of requests still answered normally: the first fetch
        // succeeds and the second fails.
        server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::NotFound, 1);
        QCOMPARE(fetch(url, &valid), QByteArray("0123456789"));
        fetch(url, &valid);
        QVERIFY(!valid);

        server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Padded);
        const QByteArray padded = fetch(url, &valid);
        QVERIFY(padded.startsWith("0123456789"));
        QCOMPARE(padded.size(), 10 + 4 * 1024 * 1024);
        server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Bomb);
        const QByteArray bomb = fetch(url, &valid);
        QVERIFY(bomb.startsWith("0123"));
        // qUncompress expects a big-endian size in the first four bytes. The served file keeps its
        // own start there, so it is replaced by 0x04000000, which is 64 MiB.
        QCOMPARE(qUncompress(QByteArray::fromHex("04000000") + bomb.mid(4)).size(), 64 * 1024 * 1024);
        server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::BombClaimingSize);
        // The claimed size is 0x40000000, or 1 GiB.
        QVERIFY(fetch(url, &valid).startsWith(QByteArray::fromHex("40000000")));
        {
            // Bytes keep coming until the client gives up.
            server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Endless);
            FileDownloader endless{QUrl(url)};
            endless.setMaximumSize(1024 * 1024);
            QSignalSpy ended(&endless, &FileDownloader::downloaded);
            // The expected warning has to be registered before the request that causes it; 1048576
            // is the limit of 1024 * 1024 set above.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("larger than 1048576 bytes")));
            endless.makeRequest();
            QVERIFY(ended.wait(30000));
            QVERIFY(!endless.isValid());
        }

        server.setFault(QStringLiteral("/update.xml"), UpdateRepositoryServer::Fault::Stall);
        FileDownloader stalled{QUrl(url)};
        QSignalSpy spy(&stalled, &FileDownloader::downloaded);
        stalled.makeRequest();
        // Half a second without a signal shows the stall. Releasing it must then end the download
        // as invalid.
        QVERIFY(!spy.wait(500));
        server.releaseStalls();
        QVERIFY(spy.wait(30000));
        QVERIFY(!stalled.isValid());
    }

    void peerServesInstalledManifest()
    {
        const QString contents = m_dir.path() + QStringLiteral("/peer/Contents");
        writeFile(contents, QStringLiteral("/MacOS/Quorvane"), "main", executableMode());
        QVERIFY(UpdateRepositoryBuilder::writeManifest(contents, QStringLiteral("2.1.5588"),
                                                       contents + QStringLiteral("/MacOS/update.xml")));
        const QByteArray installed = readFile(contents + QStringLiteral("/MacOS/update.xml"));

        UpdateRepositoryPeer same;
        QVERIFY(same.start(contents, buildSigningKey()));
        bool valid = false;
        const QString base = same.server()->updateUrl() + QStringLiteral("//mac");
        // Without a version argument the peer serves the installed manifest byte for byte, and the
        // signature below is checked against those bytes.
        QCOMPARE(fetch(base + QStringLiteral("/update.xml"), &valid), installed);
        const QByteArray signature = fetch(base + QStringLiteral("/update.xml.sig"), &valid);
        QVERIFY(UpdateManifest::verifySignature(installed, signature, UpdateManifest::builtInPublicKey()));
        QCOMPARE(qUncompress(fetch(base + QStringLiteral("/MacOS/Quorvane.z"), &valid)), QByteArray("main"));

        UpdateRepositoryPeer newer;
        // A version argument makes the peer offer that version in place of the installed 2.1.5588.
        QVERIFY(newer.start(contents, buildSigningKey(), QStringLiteral("2.1.5589")));
        UpdateXMLHandler offered;
        QVERIFY(offered.parse(fetch(newer.server()->updateUrl() + QStringLiteral("//mac/update.xml"), &valid)));
        QCOMPARE(offered.versionText(), QStringLiteral("2.1.5589"));
    }

    void builtBundleCarriesItsManifest()
    {
        const QString macos = QString::fromLocal8Bit(qgetenv("QUORVANE_MACOS_DIR"));
        UpdateXMLHandler manifest;
        QVERIFY(manifest.parse(readFile(macos + QStringLiteral("/update.xml"))));
        QCOMPARE(manifest.versionText(), QStringLiteral("2.1.5588"));
        QVERIFY(UpdateManifest::checkChannel(manifest));
        QVERIFY(UpdateManifest::checkPaths(manifest));
        QVERIFY(manifest.getFilesInfo().contains(QStringLiteral("/MacOS/Updater")));
        QVERIFY(manifest.getExecutables().contains(QStringLiteral("/MacOS/Updater")));
        const QString contents = QDir::cleanPath(macos + QStringLiteral("/.."));
        const QMap<QString, QString> &files = manifest.getFilesInfo();
        // Manifest keys start with a slash and are relative to the parent of the MacOS directory.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QCOMPARE(UpdateManifest::checksumOf(readFile(contents + it.key())), it.value());
            // The default of -1 makes an entry without a size fail, even for an empty file.
            QCOMPARE(manifest.getSizes().value(it.key(), -1), QFileInfo(contents + it.key()).size());
        }
    }
};

QTEST_GUILESS_MAIN(TestUpdateRepositoryServer)
#include "tst_updaterepositoryserver.moc"
