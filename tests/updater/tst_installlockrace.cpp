#include <QtTest>

#include <installlock.h>

#include <cstdio>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const char *const childOption = "--take-install-lock";

// How many processes race for the lock in each round, and how many rounds.
constexpr int RACERS = 30;
constexpr int DEFAULT_ROUNDS = 8;
// The gap the preload library puts between the steps of taking the lock,
// and how far apart the racers start after the word to go: close enough that
// several judge the old lock before the first has replaced it, far enough
// apart that some of them come to the file their forerunner has just made.
constexpr int STEP_GAP_MS = 20;
constexpr int START_APART_MS = 5;

// One racer: waits for the word, starts its index's turn later, tries the
// lock once, says how it went and holds what it got until its input ends.
int takeLockAndHold(const QString &bundle, int index)
{
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return 2;
    QThread::msleep(ulong(index * START_APART_MS));
    InstallLock lock(bundle);
    QString error;
    if (lock.tryLock(0, &error))
        std::printf("held %lld\n", QCoreApplication::applicationPid());
    else
        std::printf("refused %s\n", qPrintable(error));
    std::fflush(stdout);
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

void writeOldEmptyLock(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.close();
    const QDateTime old = QDateTime::currentDateTime().addSecs(-60);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    file.close();
}
}

// Many processes at once through InstallLock, on the empty lock a killed
// installer left long ago: every one of them may judge it a leftover, and
// each must take the lock only if the file it removed was that leftover. A
// process that removes the file another has just made in its place (and not
// locked yet) hands the lock to both. The preload library widens the gaps
// between the steps, so the orders that once did so come up every round.
class TestInstallLockRace : public QObject
{
    Q_OBJECT

private slots:
    void oneHolderEveryRound()
    {
        const QString shim = qEnvironmentVariable("QUORVANE_LOCK_RACE_SHIM");
        QVERIFY2(QFileInfo(shim).isFile(), "the preload library that widens the lock's steps is not built");
        bool set = false;
        const int rounds = qEnvironmentVariableIntValue("QUORVANE_LOCK_RACE_ROUNDS", &set);
        QTemporaryDir dir;
        const QString bundle = dir.filePath(QStringLiteral("Quorvane__BETA.app"));
        const QString lockPath = InstallLock::lockFilePath(bundle);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_PRELOAD"), shim);
        environment.insert(QStringLiteral("QUORVANE_LOCK_RACE_MS"), QString::number(STEP_GAP_MS));
        // A sanitizer's runtime wants to come first; here it comes second.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(" verify_asan_link_order=0"));

        for (int round = 0; round < (set && rounds > 0 ? rounds : DEFAULT_ROUNDS); ++round) {
            writeOldEmptyLock(lockPath);
            std::vector<std::unique_ptr<QProcess>> racers;
            for (int index = 0; index < RACERS; ++index) {
                auto racer = std::make_unique<QProcess>();
                racer->setProcessEnvironment(environment);
                racer->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                racer->start(QCoreApplication::applicationFilePath(),
                             {QString::fromLatin1(childOption), bundle, QString::number(index)});
                racers.push_back(std::move(racer));
            }
            for (const auto &racer : racers) {
                QVERIFY(racer->waitForStarted(30000));
                QTRY_VERIFY_WITH_TIMEOUT(racer->canReadLine(), 30000);
                QCOMPARE(racer->readLine(), QByteArray("ready\n"));
            }
            for (const auto &racer : racers)
                racer->write("go\n");
            QStringList holders;
            QStringList refusals;
            for (const auto &racer : racers) {
                QTRY_VERIFY_WITH_TIMEOUT(racer->canReadLine(), 30000);
                const QString answer = QString::fromLocal8Bit(racer->readLine()).trimmed();
                if (answer.startsWith(QLatin1String("held ")))
                    holders.append(answer.mid(5));
                else
                    refusals.append(answer);
            }
            // The lock file names the one holder.
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString named = QString::fromLatin1(file.readLine()).trimmed();
            file.close();
            for (const auto &racer : racers)
                racer->closeWriteChannel();
            for (const auto &racer : racers) {
                QVERIFY(racer->waitForFinished(30000));
                QCOMPARE(racer->exitCode(), 0);
            }
            QVERIFY2(holders.size() == 1, qPrintable(QStringLiteral("round %1: %2 holders (%3)")
                                                         .arg(round)
                                                         .arg(holders.size())
                                                         .arg(holders.join(QLatin1Char(' ')))));
            QCOMPARE(named, holders.first());
            for (const QString &refusal : refusals)
                QCOMPARE(refusal, QStringLiteral("refused another installer holds the lock"));
            QVERIFY(!QFileInfo::exists(lockPath));
        }
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], childOption) == 0)
        return takeLockAndHold(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    QCoreApplication app(argc, argv);
    TestInstallLockRace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_installlockrace.moc"
