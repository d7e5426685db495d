/*
 * Checks what a backup does to the files in the save folder, and what the reset question shows and
 * returns. The backup tests fill the real folder that Utilities::getSaveLocation names, run the
 * backup, then compare what lies in the new folder with what is left outside it. The reset test
 * replaces the message box by a scripted presenter and reads the outcome from the exit code of a
 * nested event loop. Since init deletes the save folder with all it holds, the program must run
 * where that path is not a user's own data.
 */
#include <QtTest>

#include <messagepresenter.h>
#include <exitcodes.h>
#include <utilities.h>

namespace {
// A failed QVERIFY returns from this helper only: the test is marked as failed, but its next lines
// still run. The folder must exist already, as QFile creates none. The content reaches the disk
// when the file closes at the end of the scope.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Answers each question with a fixed button and logs it. The list belongs to the test and must
// outlive the last call to show().
class ScriptedPresenter : public MessagePresenter
{
public:
    explicit ScriptedPresenter(QMessageBox::StandardButton answer, QStringList *seen)
        : m_answer(answer), m_seen(seen) {}
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override
    {
        *m_seen << title << text;
        // An extra third entry is how wrong buttons reach the test: its check for exactly two
        // entries then fails.
        if (buttons != (QMessageBox::Ok | QMessageBox::Cancel) || defaultButton != QMessageBox::Cancel)
            *m_seen << QStringLiteral("wrong buttons");
        return m_answer;
    }
private:
    QMessageBox::StandardButton m_answer;
    QStringList *m_seen;
};
}

class TestBackupData : public QObject
{
    Q_OBJECT
    QString save() const { return Utilities::getSaveLocation(); }
    // Sorted by name, which for these timestamp names is also the order in time, so the last is
    // the newest. Paths are joined without a slash, so the save location has to end in one.
    QStringList backups() const
    {
        return QDir(save() + QStringLiteral("backup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    // Qt Test runs this before each test and each data row, so no backup from one is counted in
    // the next.
    void init()
    {
        QDir(save()).removeRecursively();
        Utilities::checkSaveLocation();
    }

    void emptySaveFolder()
    {
        QVERIFY(Utilities::backupData());
        QCOMPARE(backups().size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d$)")).match(backups()[0]).hasMatch());
    }

    void copiesThenDeletesFilesKeepsFoldersAndHidden()
    {
        writeFile(save() + QStringLiteral("Quorvane.ini"), "[General]\na=1\n");
        writeFile(save() + QStringLiteral("me_alerts.xml"), "<alerts/>");
        writeFile(save() + QStringLiteral(".hidden"), "secret");
        // An older backup, whose early date sorts it before the one about to be made, so
        // all.last() below is the new folder.
        QVERIFY(QDir().mkpath(save() + QStringLiteral("backup/2001-01-01_00-00-00")));
        writeFile(save() + QStringLiteral("backup/2001-01-01_00-00-00/old.xml"), "old");

        QVERIFY(Utilities::backupData());

        const QStringList all = backups();
        QCOMPARE(all.size(), 2);
        const QDir made(save() + QStringLiteral("backup/") + all.last());
        // Hidden files are listed too, so a copied .hidden would show up as an unexpected third
        // name.
        const QStringList names = made.entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(QSet<QString>(names.begin(), names.end()),
                 (QSet<QString>{QStringLiteral("Quorvane.ini"), QStringLiteral("me_alerts.xml")}));
        QFile copied(made.filePath(QStringLiteral("me_alerts.xml")));
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), QByteArray("<alerts/>"));

        QVERIFY(!QFileInfo::exists(save() + QStringLiteral("Quorvane.ini")));
        QVERIFY(!QFileInfo::exists(save() + QStringLiteral("me_alerts.xml")));
        QVERIFY(QFileInfo::exists(save() + QStringLiteral(".hidden")));
        QVERIFY(QFileInfo::exists(save() + QStringLiteral("backup/2001-01-01_00-00-00/old.xml")));
    }

    void failedCopyDeletesNothing()
    {
        writeFile(save() + QStringLiteral("a.xml"), "a");
        writeFile(save() + QStringLiteral("b.xml"), "b");
        // Prepare every folder name the next few seconds can give, each holding
        // a clash, so the copy fails whenever the backup happens to run.
        const QDateTime now = QDateTime::currentDateTime();
        // Covers the current second and the four after it. The clash works because the copy does
        // not replace a file that is already there.
        for (int s = 0; s < 5; ++s) {
            const QString dir = save() + QStringLiteral("backup/")
                + now.addSecs(s).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
            QVERIFY(QDir().mkpath(dir));
            writeFile(dir + QStringLiteral("/a.xml"), "other");
            writeFile(dir + QStringLiteral("/b.xml"), "other");
        }
        QVERIFY(!Utilities::backupData());
        QVERIFY(QFileInfo::exists(save() + QStringLiteral("a.xml")));
        QVERIFY(QFileInfo::exists(save() + QStringLiteral("b.xml")));
    }

    void resetQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("exitCode");
        // Cancel first: once QCoreApplication::exit has run, no later nested
        // loop in this process runs again.
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << 0;
        QTest::newRow("ok") << int(QMessageBox::Ok) << ExitCode::ClearDataAndReboot;
    }

    void resetQuestion()
    {
        QFETCH(int, answer);
        QFETCH(int, exitCode);
        QStringList seen;
        MessagePresenter::install(std::make_unique<ScriptedPresenter>(QMessageBox::StandardButton(answer), &seen));
        QEventLoop loop;
        // Queued rather than called, so that the reset runs inside loop.exec():
        // QCoreApplication::exit has no effect without a running loop.
        QTimer::singleShot(0, [] { Utilities::resetApplication(); });
        // Ends the loop when the answer is Cancel and nothing else would, which gives that row its
        // code 0.
        QTimer::singleShot(200, &loop, [&loop] { loop.exit(0); });
        // QCoreApplication::exit ends the innermost running loop with the code.
        QCOMPARE(loop.exec(), exitCode);
        // The presenter points at the local list, so it is taken out before the list goes away.
        MessagePresenter::install(nullptr);
        QCOMPARE(seen.value(0), QStringLiteral("Reset"));
        QCOMPARE(seen.value(1), QStringLiteral("This action will reset Quorvane and delete all your existing settings, "
                                               "including watchlists and alerts.\nAre you sure that you want to continue?"));
        QCOMPARE(seen.size(), 2);
    }
};

QTEST_MAIN(TestBackupData)
#include "tst_backupdata.moc"
