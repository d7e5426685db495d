/*
 * Checks where the main settings file lives, who may read it, and that a value read back is
 * current however it was changed. Each test starts with the save folder removed, so a file it
 * reads is one it made itself. The central test seeds the file, reads a value twice through the
 * caching reader, applies one row's change and reads again, comparing with a fresh Settings. The
 * last tests follow the stored date format from its text to the date and time patterns, also while
 * a Settings stays open.
 */
#include <QtTest>

#include <datetimeformat.h>
#include <settings.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QSaveFile>

#include <functional>
#include <memory>

namespace {

// Writes the main settings file as another program (or the trader's editor)
// would: QSaveFile replaces it, a plain write rewrites it in place.
void writeFileElsewhere(const QByteArray &content, bool inPlace)
{
    // Asking for this path also creates the save folder, which init() has removed, so both kinds
    // of write below find a directory to write in.
    const QString path = Utilities::getMainSettingsFilePath();
    // Writing in place keeps the same file and changes its content, while QSaveFile fills a
    // temporary file and renames it over the old one. A cache that watches files can notice one
    // and miss the other, so both are offered.
    if (inPlace) {
        QFile file(path);
        // A failed check in this helper returns from the helper alone; the calling test goes on,
        // with the failure recorded.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
        return;
    }
    QSaveFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    // Without commit() the temporary file is dropped when QSaveFile is destroyed, and the old
    // content stays.
    QVERIFY(file.commit());
}

// Changes the main settings file; a Settings left in keep stays open until
// the test has read the value back.
using Change = std::function<void(std::unique_ptr<Settings> &keep)>;

} // namespace

// Lets a Change travel through QVariant, which addColumn and QFETCH need. The macro specialises a
// Qt template, so it has to stand outside the unnamed namespace and before the first use as a
// column type.
Q_DECLARE_METATYPE(Change)

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so rows cannot
    // see each other's settings. A _data function runs ahead of it: a folder created while rows
    // are built is gone again when the row starts.
    void init()
    {
        QDir(Utilities::getSaveLocation()).removeRecursively();
    }

    void saveLocationEndsWithSeparatorAndFolderName()
    {
        const QString path = Utilities::getSaveLocation();
        QVERIFY(path.endsWith(QDir::separator()));
        QCOMPARE(QDir(path).dirName(), QStringLiteral("Quorvane_"));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // The location from QStandardPaths uses forward slashes, so it is converted before the
        // prefix is compared with a path that ends in the native separator.
        QVERIFY2(path.startsWith(QDir::toNativeSeparators(config)), qPrintable(path));
    }

    void mainSettingsPathCreatesFolder()
    {
        // Has to come before the next call: asking for the save location leaves the disk alone,
        // asking for the settings file path creates the folder.
        QVERIFY(!QDir(Utilities::getSaveLocation()).exists());
        const QString path = Utilities::getMainSettingsFilePath();
        // An exact text comparison: the save location already ends with a separator and another
        // slash follows, so a path function that tidied the double separator would fail here.
        QCOMPARE(path, Utilities::getSaveLocation() + QStringLiteral("/Quorvane.ini"));
        QVERIFY(QDir(Utilities::getSaveLocation()).exists());
        QCOMPARE(Utilities::getPrevDayDataFilePath(), Utilities::getSaveLocation() + QStringLiteral("/prevDayData.data"));
    }

    void roundTripAcrossInstances()
    {
        const QString path = Utilities::getMainSettingsFilePath();
        {
            // The inner scope destroys the first Settings before the second is opened, so the
            // values must outlive the object that set them.
            Settings settings(path);
            settings.setValue(QStringLiteral("logLevel"), 3);
            // The slash makes the first part a group and "theme" a key within it, so a grouped
            // value is covered beside the plain ones.
            settings.setValue(QStringLiteral("user_example_com/theme"), QStringLiteral("dark"));
            settings.setValue(QStringLiteral("daytimeFormat"), EU_DATE_TIME_FORMAT);
        }
        Settings again(path);
        QCOMPARE(again.value(QStringLiteral("logLevel")).toInt(), 3);
        QCOMPARE(again.value(QStringLiteral("user_example_com/theme")).toString(), QStringLiteral("dark"));
        QCOMPARE(again.value(QStringLiteral("daytimeFormat")).toString(), EU_DATE_TIME_FORMAT);
        // A default is handed back without being stored: after 7 is returned for the missing key,
        // the same read with no default still gives an invalid QVariant.
        QCOMPARE(again.value(QStringLiteral("missing"), 7).toInt(), 7);
        QVERIFY(!again.value(QStringLiteral("missing")).isValid());
    }

    void fileIsOwnerOnly()
    {
        // The first scope creates the file and the second writes to one that exists, so the
        // permissions must hold after a rewrite as well as after creation.
        const QString path = Utilities::getMainSettingsFilePath();
        { Settings settings(path); settings.setValue(QStringLiteral("password"), QStringLiteral("x")); }
        { Settings settings(path); settings.setValue(QStringLiteral("password"), QStringLiteral("y")); }
        const auto permissions = QFileInfo(path).permissions();
        QVERIFY(permissions & QFile::ReadOwner);
        QVERIFY(permissions & QFile::WriteOwner);
        QVERIFY(!(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
    }

    void qmlCanCallBothValueForms()
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("k"), QStringLiteral("v"));
        QVariant result;
        // Looks the method up by name and argument types in the meta-object, as QML does, and
        // returns false if no invokable form matches. Both the one-argument and the two-argument
        // form must therefore stay invokable.
        QVERIFY(QMetaObject::invokeMethod(&settings, "value", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QString, QStringLiteral("k"))));
        QCOMPARE(result.toString(), QStringLiteral("v"));
        QVERIFY(QMetaObject::invokeMethod(&settings, "value", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QString, QStringLiteral("none")), Q_ARG(QVariant, 5)));
        QCOMPARE(result.toInt(), 5);
    }

    // A reader that keeps values between reads sees every way the value can
    // change at the next read: through any Settings on the file (written out
    // or not yet), in a group, removed, cleared, or the file changed by
    // another program, also to the same size within the same second.
    void cachedValueSeesEveryChangeAtOnce_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QVariant>("expected");
        const QString key = QStringLiteral("userSettings/theme");
        // Fetched while the rows are built and captured by value, since the lambdas run after this
        // function has returned.
        const QString path = Utilities::getMainSettingsFilePath();

        // Handing the Settings to keep stops its destructor from writing the value out before the
        // test reads, so the reader must see a value that is still pending.
        QTest::newRow("set, not yet written") << Change([=](std::unique_ptr<Settings> &keep) {
            keep = std::make_unique<Settings>(path);
            keep->setValue(key, QStringLiteral("dark"));
        }) << QVariant(QStringLiteral("dark"));
        QTest::newRow("set and written") << Change([=](std::unique_ptr<Settings> &) {
            Settings settings(path);
            settings.setValue(key, QStringLiteral("dark"));
        }) << QVariant(QStringLiteral("dark"));
        // The group and the short key join to userSettings/theme, the key being watched, so a
        // notice that carried the short key alone would miss it.
        QTest::newRow("set in a group") << Change([=](std::unique_ptr<Settings> &) {
            Settings settings(path);
            settings.beginGroup(QStringLiteral("userSettings"));
            settings.setValue(QStringLiteral("theme"), QStringLiteral("dark"));
            settings.endGroup();
        }) << QVariant(QStringLiteral("dark"));
        // The expected "absent" is the default the test passes in, so this row fails if the
        // earlier "light" is still served.
        QTest::newRow("removed") << Change([=](std::unique_ptr<Settings> &) {
            Settings settings(path);
            settings.remove(key);
        }) << QVariant(QStringLiteral("absent"));
        QTest::newRow("cleared") << Change([=](std::unique_ptr<Settings> &) {
            Settings settings(path);
            settings.clear();
        }) << QVariant(QStringLiteral("absent"));
        // Same size: QSettings itself then goes by the modification time,
        // which the file system keeps to a few milliseconds.
        QTest::newRow("file replaced, same size") << Change([](std::unique_ptr<Settings> &) {
            // Both "light" and "ligxx" have five letters, so the size gives nothing away; the
            // pause makes sure the modification time moves on.
            QTest::qSleep(30);
            writeFileElsewhere("[userSettings]\ntheme=ligxx\n", false);
        }) << QVariant(QStringLiteral("ligxx"));
        QTest::newRow("file rewritten in place, same size") << Change([](std::unique_ptr<Settings> &) {
            QTest::qSleep(30);
            writeFileElsewhere("[userSettings]\ntheme=ligyy\n", true);
        }) << QVariant(QStringLiteral("ligyy"));
        // No pause is needed: the file grows from 27 to 34 bytes, so the change shows in the size
        // even if the modification time is the same.
        QTest::newRow("file rewritten, longer") << Change([](std::unique_ptr<Settings> &) {
            writeFileElsewhere("[userSettings]\ntheme=dark\nother=1\n", true);
        }) << QVariant(QStringLiteral("dark"));
        QTest::newRow("file deleted") << Change([=](std::unique_ptr<Settings> &) { QVERIFY(QFile::remove(path)); })
                                      << QVariant(QStringLiteral("absent"));
    }

    void cachedValueSeesEveryChangeAtOnce()
    {
        QFETCH(Change, change);
        QFETCH(QVariant, expected);
        const QString key = QStringLiteral("userSettings/theme");
        const QString path = Utilities::getMainSettingsFilePath();
        // Seeds the starting value that every row then changes, and recreates the folder that
        // init() removed.
        writeFileElsewhere("[userSettings]\ntheme=light\n", false);
        const QVariant absent(QStringLiteral("absent"));
        // Twice: the second read is the one served from what was kept.
        QCOMPARE(Settings::cachedValue(path, key, absent), QVariant(QStringLiteral("light")));
        QCOMPARE(Settings::cachedValue(path, key, absent), QVariant(QStringLiteral("light")));

        // Declared here, not inside the change, so a Settings left open lives through both reads
        // below and is destroyed when the test returns.
        std::unique_ptr<Settings> keep;
        change(keep);
        QCOMPARE(Settings::cachedValue(path, key, absent), expected);
        // A fresh Settings must agree with the cached read, so the expectation is checked against
        // the uncached way too.
        QCOMPARE(Settings(path).value(key, absent), expected);
    }

    // What is kept for a missing key must be its absence, not the default: if the 7 of the first
    // call were kept, the second caller would get 7 in place of its own 8.
    void cachedValueMissingKeyGivesEachCallersDefault()
    {
        const QString path = Utilities::getMainSettingsFilePath();
        const QString key = QStringLiteral("missing");
        QCOMPARE(Settings::cachedValue(path, key, 7), QVariant(7));
        QCOMPARE(Settings::cachedValue(path, key, 8), QVariant(8));
        QVERIFY(!Settings::cachedValue(path, key).isValid());
        // A file read through cachedValue is created owner-only, as by a Settings.
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup)));
    }

    void dateTimeFormatChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("day-first") << EU_DATE_TIME_FORMAT << "dd/MM/yyyy" << "hh:mm:ss";
        // Differs from the day-first constant in its blanks alone, yet gives the month-first pair:
        // a near match does not count as day-first. The rows below show that a missing value ends
        // there too.
        QTest::newRow("day-first without blanks") << "dd/MM/yyyy hh:mm:ss" << "MM/dd/yyyy" << "hh:mm:ss AP";
        QTest::newRow("month-first") << US_DATE_TIME_FORMAT << "MM/dd/yyyy" << "hh:mm:ss AP";
        QTest::newRow("first-run default") << "MM/dd/yyyy hh:mm:ss AP" << "MM/dd/yyyy" << "hh:mm:ss AP";
        QTest::newRow("missing") << QString() << "MM/dd/yyyy" << "hh:mm:ss AP";
    }

    void dateTimeFormatChoice()
    {
        QFETCH(QString, stored);
        const DateTimeFormat format = DateTimeFormat::fromSetting(stored);
        QTEST(format.date, "date");
        QTEST(format.time, "time");
    }

    // The trader's choice in the footer's menu is written through a Settings
    // the footer keeps open: the next model that asks sees it.
    void currentDateTimeFormatFollowsTheChoiceAtOnce()
    {
        // Stays open for the whole test, so nothing here depends on its destructor writing the
        // file.
        Settings footer(Utilities::getMainSettingsFilePath());
        footer.setValue(DAY_TIME_FORMAT_KEY, US_DATE_TIME_FORMAT);
        QCOMPARE(DateTimeFormat::current().date, QStringLiteral("MM/dd/yyyy"));
        // The repeated read gives a kept value the chance to be served, so the switch to day-first
        // that follows has something stale to replace.
        QCOMPARE(DateTimeFormat::current().date, QStringLiteral("MM/dd/yyyy"));
        footer.setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        QCOMPARE(DateTimeFormat::current().date, QStringLiteral("dd/MM/yyyy"));
        footer.setValue(DAY_TIME_FORMAT_KEY, US_DATE_TIME_FORMAT);
        QCOMPARE(DateTimeFormat::current().time, QStringLiteral("hh:mm:ss AP"));
    }
};

// Runs the tests under a QCoreApplication, with no display needed. The moc include below must
// stay, as the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
