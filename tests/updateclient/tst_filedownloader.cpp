/*
 * Runs downloads against a small TCP server in the same process and checks how each one ends. A
 * case puts raw HTTP bytes into the shared server, attaches a signal spy, starts the request, lets
 * the event loop run and then reads the downloader's state, its data or its output file. The spy
 * has to be attached before the request starts, because some failures are announced inside that
 * very call. Where the timing of the bytes matters, the server stays silent and the case writes to
 * the accepted socket itself.
 */
#include <QtTest>
#include <QTcpServer>
#include <QTcpSocket>

#include <filedownloader.h>
#include <uncompressednetworkaccessmanager.h>

#include <memory>

// Answers every connection with one canned reply (or with silence), so each
// case of the downloader can be set up exactly.
class CannedServer : public QTcpServer
{
public:
    // Sent byte for byte, so it must hold the status line, the headers and the blank line as well
    // as the body.
    QByteArray reply;
    // When set, the request is still recorded but the connection stays open, and the case may
    // write to it through sockets.
    bool silent = false;
    // Sockets in the order they were accepted. Entries stay after a disconnect and from one case
    // to the next, so a case compares the size before and after to see whether a new connection
    // came.
    QList<QTcpSocket *> sockets;
    // What the latest read delivered: each read replaces it, and it is not cleared between cases.
    QByteArray lastRequest;

protected:
    // Takes the descriptor over itself instead of leaving it to the pending queue of QTcpServer.
    // The sockets are children of the server, so they live until it is destroyed.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        sockets.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            lastRequest = socket->readAll();
            if (silent)
                return;
            socket->write(reply);
            socket->flush();
            // Closes after the queued bytes are written. For a reply that announces more than it
            // holds, this close is what tells the client that no more will come.
            socket->disconnectFromHost();
        });
    }
};

// The length is counted from the body, so "missing" is announced as 7. Extra headers must each end
// with their own line break, since the blank line that ends the head follows them directly.
static QByteArray httpReply(const QByteArray &status, const QByteArray &body, const QByteArray &headers = QByteArray())
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

class TestFileDownloader : public QObject
{
    Q_OBJECT

    CannedServer m_server;

    QUrl url(const QString &path = QStringLiteral("/beta//mac/update.xml")) const
    {
        // The port is known after listen() has succeeded. The path is filled in last, so a percent
        // sign in it is not taken for a place marker.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Waits for the end of the request and a little beyond, to catch a second
    // announcement.
    static void waitForEnd(QSignalSpy &spy)
    {
        // A timeout here returns from this helper alone and the calling case runs on, so callers
        // still check the exact count afterwards. Asking for at least one lets a double
        // announcement through to that check.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 30000);
        QTest::qWait(300);
    }

private slots:
    // Port 0 lets the system choose a free one, which url() then reads back.
    void initTestCase() { QVERIFY(m_server.listen(QHostAddress::LocalHost, 0)); }

    // Qt Test calls this before each data row too, so no row inherits the reply or the silence of
    // the one before.
    void init()
    {
        m_server.silent = false;
        m_server.reply.clear();
    }

    // These rows also serve answersToAFile. The data column is compared for valid rows alone; the
    // others carry an empty placeholder.
    void answers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("200") << httpReply("200 OK", "<files version=\"1\"/>") << true
                             << QByteArray("<files version=\"1\"/>");
        QTest::newRow("200 empty") << httpReply("200 OK", QByteArray()) << true << QByteArray();
        // The explicit length of 4 is needed because the first byte is zero and would otherwise
        // end the string at once.
        QTest::newRow("200 binary") << httpReply("200 OK", QByteArray("\x00\x01\xff\x7f", 4)) << true
                                    << QByteArray("\x00\x01\xff\x7f", 4);
        QTest::newRow("404") << httpReply("404 Not Found", "missing") << false << QByteArray();
        QTest::newRow("500") << httpReply("500 Internal Server Error", "oops") << false << QByteArray();
        // A redirect counts as a valid answer whose data is its own body. The target in Location
        // must not be asked for.
        QTest::newRow("redirect not followed")
            << httpReply("302 Found", "moved", "Location: http://127.0.0.1:1/elsewhere\r\n") << true
            << QByteArray("moved");
        // Written by hand because httpReply would announce the true length. Here 100 bytes are
        // promised, 11 are sent and the server hangs up.
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part") << false
                                   << QByteArray();
    }

    void answers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        m_server.reply = reply;
        FileDownloader downloader(url());
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        downloader.makeRequest();
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        // The signal carries the downloader itself, so one receiver can tell several downloads
        // apart.
        QCOMPARE(spy.first().first().value<FileDownloader *>(), &downloader);
        QCOMPARE(downloader.isValid(), valid);
        if (valid)
            QTEST(downloader.downloadedData(), "data");
    }

    // The body is asked for as stored, so that Qt inflates nothing before
    // the size limit sees it; a server that codes its answer all the same
    // is refused by name, in memory and to a file alike. Qt once asked for
    // "gzip, deflate" and handed over the inflated body: a few bytes on the
    // wire could inflate to any size before the limit was looked at.
    void contentCodedAnswersAreRefused_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<bool>("toAFile");
        QTest::addColumn<bool>("valid");
        // Each coding is tried in memory and to a file, which makes ten rows.
        for (const bool toAFile : {false, true}) {
            const char *where = toAFile ? ", to a file" : "";
            QTest::addRow("gzip%s", where) << QByteArray("gzip") << toAFile << false;
            QTest::addRow("deflate%s", where) << QByteArray("deflate") << toAFile << false;
            // The server sends the name in mixed case, while the expected warning has it in lower
            // case, so this row covers both the matching and the logged spelling.
            QTest::addRow("upper case%s", where) << QByteArray("GZip") << toAFile << false;
            QTest::addRow("identity%s", where) << QByteArray("identity") << toAFile << true;
            // An empty coding means that no Content-Encoding header is sent at all.
            QTest::addRow("none%s", where) << QByteArray() << toAFile << true;
        }
    }

    void contentCodedAnswersAreRefused()
    {
        QFETCH(QByteArray, coding);
        QFETCH(bool, toAFile);
        QFETCH(bool, valid);
        const QByteArray body = "<files version=\"1\"/>";
        // A zlib stream, which Qt reads for either coding.
        m_server.reply = coding.isEmpty() || coding == "identity"
            ? httpReply("200 OK", body, coding.isEmpty() ? QByteArray() : "Content-Encoding: identity\r\n")
            : httpReply("200 OK", qCompress(body).mid(4), "Content-Encoding: " + coding + "\r\n");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("update.xml"));
        FileDownloader downloader(url());
        if (toAFile)
            downloader.setOutputFile(path);
        // The expected warning has to be registered before the request. Qt Test also fails the
        // case if the message does not come, so this checks the log as well as quieting it.
        if (!valid)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Download of .* came in the content coding \"%1\", "
                                                                   "which was not asked for; refused$")
                                                        .arg(QString::fromLatin1(coding.toLower()))));
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        downloader.makeRequest();
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        // The line breaks on both sides make the pattern match the whole header, so a list such as
        // "identity, gzip" would not pass.
        QVERIFY(QRegularExpression(QStringLiteral("\r\naccept-encoding: identity\r\n"),
                                   QRegularExpression::CaseInsensitiveOption)
                    .match(QString::fromLatin1(m_server.lastRequest))
                    .hasMatch());
        QCOMPARE(downloader.isValid(), valid);
        if (toAFile) {
            // A refused download must leave no file behind, not even an empty one.
            QCOMPARE(QFileInfo::exists(path), valid);
            if (valid) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), body);
            }
        } else {
            QCOMPARE(downloader.downloadedData(), valid ? body : QByteArray());
        }
    }

    // The manager every reader with a size cap goes through: the body comes
    // as it was sent, never inflated, whatever coding the server chose, and
    // a coded answer is said in the log.
    void managerInflatesNothing()
    {
        // qCompress puts four bytes of length before the zlib stream, and mid(4) drops them. A
        // megabyte of one letter shrinks to a small fraction, so an inflated body could not be
        // mistaken for the coded one.
        const QByteArray coded = qCompress(QByteArray(1 << 20, 'z')).mid(4);
        m_server.reply = httpReply("200 OK", coded, "Content-Encoding: gzip\r\n");
        UncompressedNetworkAccessManager manager;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^The answer from http://127\\.0\\.0\\.1:\\d+/beta//mac/"
                                                               "update\\.xml came in the content coding \"gzip\", "
                                                               "which was not asked for; its bytes are read as they "
                                                               "came, not inflated$")));
        // The caller owns the reply. Declared after the manager, it is destroyed before it.
        const std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url())));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 30000);
        // Unlike the downloader, the manager does not turn a coded answer into an error; it warns
        // and hands the bytes on.
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), coded);
        QVERIFY(QRegularExpression(QStringLiteral("\r\naccept-encoding: identity\r\n"),
                                   QRegularExpression::CaseInsensitiveOption)
                    .match(QString::fromLatin1(m_server.lastRequest))
                    .hasMatch());
    }

    // The same answers with the body streamed to a file: the file holds the
    // body of a valid download, and nothing is left of a failed one.
    void answersToAFile_data() { answers_data(); }

    void answersToAFile()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        m_server.reply = reply;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("body.z"));
        FileDownloader downloader(url());
        downloader.setOutputFile(path);
        QCOMPARE(downloader.outputFile(), path);
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        downloader.makeRequest();
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(downloader.isValid(), valid);
        // This flag is for failures on the local side. A 404 or a cut transfer makes the download
        // invalid but leaves it false.
        QVERIFY(!downloader.isWriteFailure());
        // With an output file set, the body is not kept in memory, even when the download is
        // valid.
        QVERIFY(downloader.downloadedData().isEmpty());
        QCOMPARE(QFileInfo::exists(path), valid);
        if (valid) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QTEST(file.readAll(), "data");
        }
    }

    void sizeLimitToAFile_data() { sizeLimit_data(); }

    void sizeLimitToAFile()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        // Built without httpReply, since the rows need a length that is missing or larger than the
        // body.
        m_server.reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n" + head + "\r\n" + body;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("body.z"));
        FileDownloader downloader(url());
        downloader.setMaximumSize(1000);
        downloader.setOutputFile(path);
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        if (!valid)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("(larger than|more than) ?1000")));
        downloader.makeRequest();
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(downloader.isValid(), valid);
        // QFileInfo gives size 0 for a file that does not exist, so the check of existence below
        // is what tells a removed file from an empty one.
        QCOMPARE(QFileInfo(path).size(), valid ? qint64(1000) : qint64(0));
        QCOMPARE(QFileInfo::exists(path), valid);
    }

    // A file that cannot be written fails the download on this side, at
    // once, without asking the server.
    void unwritableOutputFileFailsAtOnce()
    {
        m_server.reply = httpReply("200 OK", "body");
        QTemporaryDir dir;
        FileDownloader downloader(url());
        // The folder "missing" is not created, so the file cannot be opened.
        downloader.setOutputFile(dir.filePath(QStringLiteral("missing/body.z")));
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        const int connections = m_server.sockets.size();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot be written to")));
        downloader.makeRequest();
        // The event loop has not run since makeRequest(), so the announcement must have come from
        // inside it.
        QCOMPARE(spy.count(), 1);
        QVERIFY(!downloader.isValid());
        QVERIFY(downloader.isWriteFailure());
        // Gives the server, which shares this thread, the chance to accept a connection if one had
        // been made.
        QTest::qWait(300);
        QCOMPARE(m_server.sockets.size(), connections);
        QCOMPARE(spy.count(), 1);
    }

    void refused()
    {
        // Listening briefly and closing again yields a port number on which nothing answers.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        FileDownloader downloader(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        downloader.makeRequest();
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!downloader.isValid());
    }

    void failureAtOnceAnnouncedInsideMakeRequest()
    {
        FileDownloader downloader(QUrl(QStringLiteral("file:///nonexistent-quorvane-repository/update.xml")));
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        downloader.makeRequest();
        // Counted without returning to the event loop; the wait below then shows that no queued
        // second announcement follows.
        QCOMPARE(spy.count(), 1);
        QVERIFY(!downloader.isValid());
        QTest::qWait(300);
        QCOMPARE(spy.count(), 1);
    }

    void stalledTransferFails()
    {
        m_server.silent = true;
        FileDownloader downloader(url());
        QCOMPARE(downloader.stallTimeout(), 60000);
        // Shortens the default of one minute checked above, so the silent server makes the case
        // end quickly.
        downloader.setStallTimeout(400);
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("received nothing for")));
        downloader.makeRequest();
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!downloader.isValid());
    }

    void slowButSteadyTransferSucceeds()
    {
        // Bytes trickle in more slowly than the whole timeout, but never stop
        // for that long.
        m_server.silent = true;
        FileDownloader downloader(url());
        // The three pauses of 1000 ms add up to 3000, more than the 2500 allowed, while each alone
        // is less. The case passes only if arriving bytes restart the timeout.
        downloader.setStallTimeout(2500);
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        const int connections = m_server.sockets.size();
        downloader.makeRequest();
        // Without this wait, last() could return a socket left from an earlier case.
        QTRY_VERIFY_WITH_TIMEOUT(m_server.sockets.size() > connections, 10000);
        QTcpSocket *socket = m_server.sockets.last();
        // The announced 6 bytes are the three parts of two, so the download can end by length
        // although the server does not hang up.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n");
        for (const char *part : {"ab", "cd", "ef"}) {
            QTest::qWait(1000);
            socket->write(part);
            socket->flush();
        }
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        QVERIFY(downloader.isValid());
        QCOMPARE(downloader.downloadedData(), QByteArray("abcdef"));
    }

    void deletedWhileRunning()
    {
        m_server.silent = true;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("body.z"));
        // On the heap, so that it can be deleted in the middle of the transfer.
        auto *downloader = new FileDownloader(url());
        downloader->setOutputFile(path);
        QSignalSpy spy(downloader, &FileDownloader::downloaded);
        const int connections = m_server.sockets.size();
        downloader->makeRequest();
        QTRY_VERIFY_WITH_TIMEOUT(m_server.sockets.size() > connections, 10000);
        QTcpSocket *socket = m_server.sockets.last();
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\npart of it");
        // The 10 bytes are "part of it". Waiting for them proves that the body reaches the file
        // while the transfer still runs, so the deletion has something to remove.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(path).size(), qint64(10), 10000);
        delete downloader;
        // The transfer nobody reads any more is hung up on, and its part goes.
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 10000);
        // Deleting the downloader announces nothing, so receivers are not handed a pointer to an
        // object being destroyed.
        QCOMPARE(spy.count(), 0);
        QVERIFY(!QFileInfo::exists(path));
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        const QByteArray fits(1000, 'a');
        const QByteArray tooLarge(1001, 'a');
        // The limit is inclusive: 1000 bytes pass and 1001 do not.
        QTest::newRow("exactly the limit") << QByteArray("Content-Length: 1000\r\n") << fits << true;
        QTest::newRow("announced larger")
            << QByteArray("Content-Length: 1001\r\n") << tooLarge << false;
        // No body follows, so the refusal has to come from the header alone. The number is also
        // too large for 32 bits.
        QTest::newRow("announced far larger, never sent")
            << QByteArray("Content-Length: 9000000000\r\n") << QByteArray() << false;
        // Without a length the body is counted as it comes.
        QTest::newRow("chunked larger")
            << QByteArray("Transfer-Encoding: chunked\r\n")
            << QByteArray("3e9\r\n") + tooLarge + "\r\n0\r\n\r\n" << false;
        // Chunk sizes are hexadecimal: 3e8 is 1000 and 3e9 in the row above is 1001. The chunk of
        // size 0 ends the body.
        QTest::newRow("chunked within")
            << QByteArray("Transfer-Encoding: chunked\r\n") << QByteArray("3e8\r\n") + fits + "\r\n0\r\n\r\n"
            << true;
    }

    void sizeLimit()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        m_server.reply = "HTTP/1.1 200 OK\r\nConnection: close\r\n" + head + "\r\n" + body;
        FileDownloader downloader(url());
        // Read before the limit is lowered, so that the default is covered too.
        QCOMPARE(downloader.maximumSize(), FileDownloader::DEFAULT_MAXIMUM_SIZE);
        downloader.setMaximumSize(1000);
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        if (!valid)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("(larger than|more than) ?1000")));
        downloader.makeRequest();
        waitForEnd(spy);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(downloader.isValid(), valid);
        if (valid)
            QCOMPARE(downloader.downloadedData().size(), 1000);
    }

    void trickleEndsAtTheDeadline()
    {
        // A byte every 100 ms never stalls, yet never ends either.
        m_server.silent = true;
        FileDownloader downloader(url());
        QCOMPARE(downloader.deadline(), FileDownloader::DEFAULT_DEADLINE_MS);
        // Bytes come every 100 ms, well within this 1000 ms, so the stall timeout stays quiet and
        // the deadline of 1500 ms must end the transfer.
        downloader.setStallTimeout(1000);
        downloader.setDeadline(1500);
        QSignalSpy spy(&downloader, &FileDownloader::downloaded);
        const int connections = m_server.sockets.size();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not end within 1.5 s")));
        QElapsedTimer clock;
        clock.start();
        downloader.makeRequest();
        QTRY_VERIFY_WITH_TIMEOUT(m_server.sockets.size() > connections, 10000);
        // Becomes null if the socket is destroyed, which the timer's function checks before it
        // writes.
        QPointer<QTcpSocket> socket = m_server.sockets.last();
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        QTimer trickle;
        connect(&trickle, &QTimer::timeout, [socket] {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->write("x");
        });
        trickle.start(100);
        // Waits here instead of in waitForEnd, whose extra 300 ms would blur the time measured
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 30000);
        QVERIFY(!downloader.isValid());
        // Leaves 100 ms of slack below the deadline, yet an end by the stall timeout at about 1000
        // ms would still fail.
        QVERIFY(clock.elapsed() >= 1400);
        QTest::qWait(300);
        QCOMPARE(spy.count(), 1);
    }

    void urlText()
    {
        FileDownloader downloader(QUrl(QStringLiteral("http://127.0.0.1:9/beta//mac/Resources/a b.txt.z")));
        // The double slash and the space come back as given, neither collapsed nor
        // percent-encoded.
        QCOMPARE(downloader.getURL(), QStringLiteral("http://127.0.0.1:9/beta//mac/Resources/a b.txt.z"));
        // No request has been made, so true here means that nothing has failed yet, not that data
        // has arrived.
        QVERIFY(downloader.isValid());
        QVERIFY(downloader.downloadedData().isEmpty());
    }
};

// Runs the cases with an event loop but without a GUI. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFileDownloader)
#include "tst_filedownloader.moc"
