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

namespace {

// Starts the program with these arguments and reads what it prints until the
// account lines, which come last; each line's first word is its key.
bool startPeers(QProcess &peers, const QTemporaryDir &dir, const QStringList &arguments, QHash<QString, QString> &printed)
{
    // Starts from this process's environment, so the program keeps its search paths and only the
    // zone changes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // 23 h 59 min east of UTC: the local date is never New York's.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("AHEAD-23:59"));
    peers.setProcessEnvironment(environment);
    peers.setProgram(QStringLiteral(QUORVANE_PEERS_EXE));
    // The certificate file goes into the caller's directory, so that directory must outlive the
    // program. The caller's own arguments follow the common ones.
    peers.setArguments(QStringList{QStringLiteral("--listings"), QStringLiteral("200"), QStringLiteral("--account-ca"),
                                   dir.filePath(QStringLiteral("ca.pem"))}
                       + arguments);
    peers.start();
    if (!peers.waitForStarted())
        return false;
    QElapsedTimer waited;
    waited.start();
    // Ends on the last expected key, after 60 s, or when the program is no longer running, so a
    // failed start does not cost the full minute.
    while (!printed.contains(QStringLiteral("account-password")) && waited.elapsed() < 60000
           && peers.state() == QProcess::Running) {
        // Lines already buffered are taken first, since waitForReadyRead() waits for new data. Its
        // timeout is no failure: the loop goes round and tests its conditions again.
        if (!peers.canReadLine() && !peers.waitForReadyRead(1000))
            continue;
        // A line that has only partly arrived stays in the buffer until the rest comes.
        while (peers.canReadLine()) {
            const QString line = QString::fromUtf8(peers.readLine()).trimmed();
            const int space = line.indexOf(QLatin1Char(' '));
            // "session regular 2024-06-12" is stored as "session" with the value "regular
            // 2024-06-12". Lines without a space are dropped, and a repeated key keeps its last
            // value.
            if (space > 0)
                printed.insert(line.left(space), line.mid(space + 1));
        }
    }
    return printed.contains(QStringLiteral("account-password"));
}

} // namespace

// Each test starts a program of its own, so none depends on what another left running.
class TestPeersProgram : public QObject
{
    Q_OBJECT
private slots:
    void dataServersTakeTheNewYorkDayKey();
    void helpComesFirst();
    void announcesWhereTheDayStands_data();
    void announcesWhereTheDayStands();
    void refusesAMarketTimeItCannotRead();
};

void TestPeersProgram::dataServersTakeTheNewYorkDayKey()
{
    // The key sent below is made in this process, whose zone is not the one given to the program.
    TimeZone::init();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess peers;
    QHash<QString, QString> printed;
    QVERIFY2(startPeers(peers, dir, {}, printed), peers.readAllStandardError().constData());
    // A capital letter, then only capitals and dots. A missing line gives an empty value, which
    // fails here.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][A-Z.]*$")).match(printed.value(QStringLiteral("most-active"))).hasMatch());

    for (const QString &server : {QStringLiteral("level1"), QStringLiteral("level2")}) {
        const QString address = printed.value(server);
        // Splits at the last colon, so a host that contains colons itself stays whole.
        const int colon = address.lastIndexOf(QLatin1Char(':'));
        QVERIFY2(colon > 0, qPrintable(server));
        QTcpSocket socket;
        // A port that is not a number becomes 0, and the connection then fails.
        socket.connectToHost(address.left(colon), quint16(address.mid(colon + 1).toUInt()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write(QStringLiteral("authenticate?key=%1\n").arg(QM::generateSecretToken()).toUtf8());
        QVERIFY(socket.waitForReadyRead(10000));
        // The first byte alone tells the outcome: 1 means that the key was accepted.
        const QByteArray answer = socket.read(1);
        QCOMPARE(answer, QByteArray(1, '\x01'));
    }

    // Asks the program to end and waits for it, as the QProcess destructor would kill one that
    // still runs.
    peers.terminate();
    QVERIFY(peers.waitForFinished(20000));
}

// The usage is all that --help prints: the options are read before anything
// else runs, the market clock's start-up line included.
void TestPeersProgram::helpComesFirst()
{
    // Started directly, because startPeers() waits for account lines that do not come with --help.
    // The program has to end by itself.
    QProcess peers;
    peers.setProgram(QStringLiteral(QUORVANE_PEERS_EXE));
    peers.setArguments({QStringLiteral("--help")});
    peers.start();
    QVERIFY(peers.waitForFinished(60000));
    QCOMPARE(peers.exitStatus(), QProcess::NormalExit);
    QCOMPARE(peers.exitCode(), 0);
    const QByteArray out = peers.readAllStandardOutput();
    const QByteArray err = peers.readAllStandardError();
    QVERIFY2(out.startsWith("Usage: "), out.left(200).constData());
    QVERIFY(out.contains("--market-time"));
    // Either stream could carry the start-up line, so both are searched.
    QVERIFY2(!err.contains("Offset from NY timezone") && !out.contains("Offset from NY timezone"), err.constData());
}

// The closed rows fix which session is named: at 03:00 on Thursday it is still Wednesday's, and on
// Saturday it is Friday's.
void TestPeersProgram::announcesWhereTheDayStands_data()
{
    QTest::addColumn<QString>("marketTime");
    QTest::addColumn<QString>("session");
    QTest::newRow("10:00 on a Wednesday") << QStringLiteral("2024-06-12T10:00") << QStringLiteral("regular 2024-06-12");
    QTest::newRow("21:00") << QStringLiteral("2024-06-12T21:00") << QStringLiteral("closed (last session 2024-06-12)");
    QTest::newRow("03:00") << QStringLiteral("2024-06-13T03:00") << QStringLiteral("closed (last session 2024-06-12)");
    QTest::newRow("a Saturday") << QStringLiteral("2024-06-15T10:00") << QStringLiteral("closed (last session 2024-06-14)");
}

void TestPeersProgram::announcesWhereTheDayStands()
{
    QFETCH(QString, marketTime);
    QFETCH(QString, session);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess peers;
    QHash<QString, QString> printed;
    // The time is handed over as an argument of its own after the option, and the expected text is
    // what follows the key "session".
    QVERIFY2(startPeers(peers, dir, {QStringLiteral("--market-time"), marketTime}, printed),
             peers.readAllStandardError().constData());
    QCOMPARE(printed.value(QStringLiteral("session")), session);
    peers.terminate();
    QVERIFY(peers.waitForFinished(20000));
}

void TestPeersProgram::refusesAMarketTimeItCannotRead()
{
    QProcess peers;
    peers.setProgram(QStringLiteral(QUORVANE_PEERS_EXE));
    // One argument, spaces included, since the list is passed without a shell.
    peers.setArguments({QStringLiteral("--market-time"), QStringLiteral("tomorrow at ten")});
    peers.start();
    QVERIFY(peers.waitForFinished(60000));
    // Bad usage has its own exit code. The complaint goes to standard error and leaves standard
    // output empty, so a script reading keys finds none.
    QCOMPARE(peers.exitCode(), 2);
    QVERIFY(peers.readAllStandardError().contains("--market-time"));
    QVERIFY(peers.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(TestPeersProgram)
#include "tst_peersprogram.moc"
