/*
 * Checks what the logger and the chart log leave on disk: the form of a line, which levels get
 * through, when an overgrown file is set aside, and whether lines from several threads stay whole.
 * The usual path is to prepare the save folder, start the logger, send messages, stop it and read
 * the file back. Tests share the save folder, the running logger and the process's TZ variable, so
 * init() resets the first two and the zone test puts back the third.
 */
#include <QtTest>

#include <logger.h>
#include <settings.h>
#include <utilities.h>

#include <ctime>
#include <thread>
#include <vector>

namespace {
// Off by default like the indicator values' category: shown at level 0 only.
Q_LOGGING_CATEGORY(lcQuiet, "quorvane.tests.quiet", QtInfoMsg)

QString mainLogPath() { return Utilities::getSaveLocation() + QStringLiteral("QRVLog.log"); }
QString chartLogPath() { return Utilities::getSaveLocation() + QStringLiteral("QRVCharts.log"); }

// A file that cannot be opened reads as no lines, so callers notice it through the line count.
// Empty pieces are skipped, which keeps the newline at the end of the file from counting as one
// more line.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void writeSizedFile(const QString &path, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Growing an empty file gives the exact byte count without writing any content, which matters
    // where one byte decides the outcome.
    QVERIFY(file.resize(size));
}
}

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls this before each test function and again before each data row. The logger is
    // stopped first so that it is not still at work in the folder being deleted.
    void init()
    {
        Logger::stop();
        QDir(Utilities::getSaveLocation()).removeRecursively();
        Utilities::checkSaveLocation();
    }
    void cleanupTestCase() { Logger::stop(); }

    // The written names sit one step below Qt's: qWarning() comes out as INFO and qCritical() as
    // WARNING. With no setting the two debug lines are dropped; level 2 keeps just the qCritical()
    // line, and level 3 drops that too.
    void levelFilter_data()
    {
        QTest::addColumn<QVariant>("logLevel");
        QTest::addColumn<QStringList>("expectedLevels");
        QTest::newRow("absent") << QVariant() << QStringList{"INFO", "WARNING"};
        // The quiet category's debug line comes first.
        QTest::newRow("0") << QVariant(0) << QStringList{"DEBUG", "DEBUG", "INFO", "WARNING"};
        QTest::newRow("2") << QVariant(2) << QStringList{"WARNING"};
        QTest::newRow("3") << QVariant(3) << QStringList{};
    }

    void levelFilter()
    {
        QFETCH(QVariant, logLevel);
        QFETCH(QStringList, expectedLevels);
        // An invalid QVariant stands for a setting that was never written. The inner block ends
        // the Settings object before the logger starts, so the value is stored by the time the
        // level is needed.
        if (logLevel.isValid()) {
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.setValue(QStringLiteral("logLevel"), logLevel);
        }
        QVERIFY(Logger::start());
        qCDebug(lcQuiet, "category line");
        qDebug("debug line");
        qWarning("warning line");
        qCritical("critical line");
        Logger::stop();
        // Stopping takes the level's rules back.
        QVERIFY(!lcQuiet().isDebugEnabled());

        const QStringList lines = readLines(mainLogPath());
        QCOMPARE(lines.size(), expectedLevels.size());
        const QRegularExpression pattern(QStringLiteral(
            R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] \*(DEBUG|INFO|WARNING|ERROR)\* (\w+) line$)"));
        // Lines are compared by position, so this checks the order of the messages as well as
        // their levels.
        for (int i = 0; i < lines.size(); ++i) {
            const auto match = pattern.match(lines[i]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[i]));
            QCOMPARE(match.captured(1), expectedLevels[i]);
        }
    }

    void fatalLevelName()
    {
        QVERIFY(Logger::start());
        // The handler is called directly because qFatal() would end the test process. This is the
        // one message type expected under the name ERROR.
        Logger::loggerMessageHandler(QtFatalMsg, QMessageLogContext(), QStringLiteral("boom"));
        Logger::stop();
        const QStringList lines = readLines(mainLogPath());
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith(QStringLiteral("] *ERROR* boom")), qPrintable(lines[0]));
    }

    void rotationThreshold_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("setAside");
        // 10485760 is 10 * 1024 * 1024. The limit itself is still allowed, and the file moves
        // aside from the next byte on.
        QTest::newRow("exactly 10 MiB stays") << qint64(10485760) << false;
        QTest::newRow("one byte more is set aside") << qint64(10485761) << true;
    }

    void rotationThreshold()
    {
        QFETCH(qint64, size);
        QFETCH(bool, setAside);
        writeSizedFile(mainLogPath(), size);
        QVERIFY(Logger::start());
        qWarning("after start");
        Logger::stop();

        const QStringList asides = QDir(Utilities::getSaveLocation())
                                       .entryList({QStringLiteral("QRVLog_*.log")}, QDir::Files);
        QCOMPARE(asides.size(), setAside ? 1 : 0);
        if (setAside) {
            // The new name carries a date and a time with a space between them. The size check
            // then shows that the old content was moved whole, and the main log holds just the
            // line written after the start.
            QVERIFY2(QRegularExpression(QStringLiteral(R"(^QRVLog_\d\d_\d\d_\d{4} \d\d_\d\d_\d\d\.log$)"))
                         .match(asides[0]).hasMatch(), qPrintable(asides[0]));
            QCOMPARE(QFileInfo(Utilities::getSaveLocation() + asides[0]).size(), size);
            QCOMPARE(readLines(mainLogPath()).size(), 1);
        } else {
            // The old content is filler without line breaks, so growth in size, not a line count,
            // shows that the new line was appended.
            QVERIFY(QFileInfo(mainLogPath()).size() > size);
        }
    }

    void chartLogLines()
    {
        // The chart log needs no Logger::start(): the first call opens it, and Logger::stop() is
        // still what ends it before the file is read.
        Utilities::logChart(QStringLiteral("first"));
        Utilities::logChart(QStringLiteral("second"));
        Logger::stop();
        const QStringList lines = readLines(chartLogPath());
        QCOMPARE(lines.size(), 2);
        const QRegularExpression pattern(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] (\w+)$)"));
        QCOMPARE(pattern.match(lines[0]).captured(1), QStringLiteral("first"));
        QCOMPARE(pattern.match(lines[1]).captured(1), QStringLiteral("second"));
    }

    // Each line carries the local time it was written at, also when lines
    // come many a second and the local zone changes between two of them.
    void stampsFollowTheLocalZoneAtOnce_data()
    {
        QTest::addColumn<bool>("chartLog");
        QTest::newRow("main log") << false;
        QTest::newRow("chart log") << true;
    }

    void stampsFollowTheLocalZoneAtOnce()
    {
        QFETCH(bool, chartLog);
        QVERIFY(Logger::start());
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        const QByteArray previous = qgetenv("TZ");
        // The guard also runs when a failed check returns early, so later tests do not inherit a
        // foreign zone. An unset TZ has to be removed again, since an empty value is not the same
        // as none.
        const auto restore = qScopeGuard([&] {
            if (hadZone)
                qputenv("TZ", previous);
            else
                qunsetenv("TZ");
            tzset();
        });
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        // The stamps a line written between two looks at the clock may have.
        QVector<QStringList> allowed;
        // POSIX zone strings count westwards, so JST-9 is nine hours ahead of UTC: 12:00:00
        // becomes 21:00:00 from one line to the next. Going back to UTC0 checks the change in the
        // other direction.
        for (const char *zone : {"UTC0", "JST-9", "UTC0"}) {
            qputenv("TZ", zone);
            tzset();
            // The clock is read before and after the write. If the second turns over in between,
            // either stamp is accepted; a stamp from the previous zone is hours off and matches
            // neither.
            QStringList stamps{QDateTime::currentDateTime().toString(format)};
            const QString text = QStringLiteral("in zone ") + QLatin1String(zone);
            if (chartLog)
                Utilities::logChart(text);
            else
                qInfo().noquote() << text;
            stamps << QDateTime::currentDateTime().toString(format);
            allowed << stamps;
        }
        Logger::stop();
        // Other messages may share the log. Keeping just this test's lines makes line i belong to
        // the i-th entry of allowed.
        const QStringList lines = readLines(chartLog ? chartLogPath() : mainLogPath()).filter(QStringLiteral("in zone "));
        QCOMPARE(lines.size(), allowed.size());
        const QRegularExpression stamp(QStringLiteral(R"(^\[([^\]]+)\])"));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(allowed[i].contains(stamp.match(lines[i]).captured(1)), qPrintable(lines[i]));
    }

    void chartLogSetAsideWhenOpened()
    {
        writeSizedFile(chartLogPath(), Logger::MAX_LOG_SIZE + 1);
        // The size is checked when this call opens the file, so the oversized log moves away
        // before "fresh" is written.
        Utilities::logChart(QStringLiteral("fresh"));
        Logger::stop();
        QCOMPARE(readLines(chartLogPath()).size(), 1);
        QCOMPARE(QDir(Utilities::getSaveLocation()).entryList({QStringLiteral("QRVCharts_*.log")}).size(), 1);
    }

    void failedStartInstallsNothing()
    {
        // A folder where the log file should be cannot be opened as a file.
        QVERIFY(QDir().mkpath(mainLogPath()));
        // The folder left at the log path is cleared by the next init().
        QVERIFY(!Logger::start());
    }

    void manyThreadsNeverInterleave()
    {
        QVERIFY(Logger::start());
        constexpr int threads = 8;
        constexpr int perThread = 2000;
        // Plain threads, joined: the thread sanitizer sees their start and
        // end (a thread pool's hand-overs happen inside Qt, out of its sight).
        std::vector<std::thread> writers;
        for (int id = 0; id < threads; ++id) {
            writers.emplace_back([id] {
                for (int i = 0; i < perThread; ++i) {
                    qWarning("thread %d line %d %s", id, i, "payload-payload-payload-payload");
                    // Twenty of each thread's 2000 rounds also write a chart line, 160 in total,
                    // so both logs are in use at the same time.
                    if (i % 100 == 0)
                        Utilities::logChart(QStringLiteral("chart %1 %2").arg(id).arg(i));
                }
            });
        }
        for (std::thread &writer : writers)
            writer.join();
        Logger::stop();

        const QStringList lines = readLines(mainLogPath());
        QCOMPARE(lines.size(), threads * perThread);
        const QRegularExpression pattern(QStringLiteral(
            R"(^\[[^\]]+\] \*INFO\* thread (\d) line (\d+) payload-payload-payload-payload$)"));
        // Holds the line number expected next from each thread. Threads may mix freely, but a
        // lost, doubled or reordered line of one thread breaks its own count. The pattern reads
        // one digit for the thread, which limits the test to ten threads.
        QVector<int> next(threads, 0);
        for (const QString &line : lines) {
            const auto match = pattern.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            const int id = match.captured(1).toInt();
            QCOMPARE(match.captured(2).toInt(), next[id]++);
        }
        QCOMPARE(readLines(chartLogPath()).size(), threads * perThread / 100);
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
