// The peers' program as the scripts start it. Its local zone here is a day
// ahead of New York at every hour, so a data server that took the day key
// from the local date would refuse every sign-in.
#include <qm.h>
#include <timezone.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class TestPeersProgram : public QObject
{
    Q_OBJECT
private slots:
    void dataServersTakeTheNewYorkDayKey();
};

void TestPeersProgram::dataServersTakeTheNewYorkDayKey()
{
    TimeZone::init();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess peers;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // 23 h 59 min east of UTC: the local date is never New York's.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("AHEAD-23:59"));
    peers.setProcessEnvironment(environment);
    peers.setProgram(QStringLiteral(QUORVANE_PEERS_EXE));
    peers.setArguments({QStringLiteral("--listings"), QStringLiteral("200"), QStringLiteral("--account-ca"),
                        dir.filePath(QStringLiteral("ca.pem"))});
    peers.start();
    QVERIFY(peers.waitForStarted());

    // The account lines come last, once every server listens.
    QHash<QString, QString> printed;
    QElapsedTimer waited;
    waited.start();
    while (!printed.contains(QStringLiteral("account-password")) && waited.elapsed() < 60000
           && peers.state() == QProcess::Running) {
        if (!peers.canReadLine() && !peers.waitForReadyRead(1000))
            continue;
        while (peers.canReadLine()) {
            const QString line = QString::fromUtf8(peers.readLine()).trimmed();
            const int space = line.indexOf(QLatin1Char(' '));
            if (space > 0)
                printed.insert(line.left(space), line.mid(space + 1));
        }
    }
    QVERIFY2(printed.contains(QStringLiteral("account-password")), peers.readAllStandardError().constData());
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][A-Z.]*$")).match(printed.value(QStringLiteral("most-active"))).hasMatch());

    for (const QString &server : {QStringLiteral("level1"), QStringLiteral("level2")}) {
        const QString address = printed.value(server);
        const int colon = address.lastIndexOf(QLatin1Char(':'));
        QVERIFY2(colon > 0, qPrintable(server));
        QTcpSocket socket;
        socket.connectToHost(address.left(colon), quint16(address.mid(colon + 1).toUInt()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write(QStringLiteral("authenticate?key=%1\n").arg(QM::generateSecretToken()).toUtf8());
        QVERIFY(socket.waitForReadyRead(10000));
        const QByteArray answer = socket.read(1);
        QCOMPARE(answer, QByteArray(1, '\x01'));
    }

    peers.terminate();
    QVERIFY(peers.waitForFinished(20000));
}

QTEST_GUILESS_MAIN(TestPeersProgram)
#include "tst_peersprogram.moc"
