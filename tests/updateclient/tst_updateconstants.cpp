/*
 * Pins the update constants and the way the base URL is formed from a built-in default or an INI
 * setting. The URL tests write a settings file at the path that the code under test reports, then
 * ask for the URL, so that file on disk is the state they share. init() deletes it ahead of each
 * test function and each data row, so a row that writes nothing gets the default.
 */
#include <QtTest>

#include <updateconstants.h>

class TestUpdateConstants : public QObject
{
    Q_OBJECT

    void writeUpdateUrl(const QVariant &value)
    {
        // The path comes from the code under test, so writer and reader meet at one file.
        // settingsFileLocation() checks the path itself.
        const QString path = UpdateConstants::updateSettingsFilePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The object is local on purpose: its destructor writes the change to disk before this
        // method returns, so the next getBaseURL() can see it.
        QSettings settings(path, QSettings::IniFormat);
        if (value.isValid())
            settings.setValue(QStringLiteral("updateURL"), value);
        else
            settings.remove(QStringLiteral("updateURL"));
    }

private slots:
    void init() { QFile::remove(UpdateConstants::updateSettingsFilePath()); }

    void fixedNames()
    {
        QCOMPARE(UpdateConstants::getBranchName(), QString());
        QCOMPARE(UpdateConstants::getBundleName(), QStringLiteral("Quorvane__BETA.app"));
        QCOMPARE(UpdateConstants::FOLDER_URL, QStringLiteral("/mac"));
        QCOMPARE(UpdateConstants::UPDATE_FILENAME, QStringLiteral("update.xml"));
        QCOMPARE(UpdateConstants::UPDATER_FILENAME, QStringLiteral("/Contents/MacOS/Updater"));
        QCOMPARE(UpdateConstants::UPDATER_INI_FILENAME, QStringLiteral("/updater.ini"));
        QCOMPARE(UpdateConstants::MAINAPP_FILENAME, QStringLiteral("Quorvane"));
        QCOMPARE(UpdateConstants::UPDATER_DEPENDENCIES.size(), 15);
        // Size and last entry are pinned together, so appending, removing or moving the last
        // dependency means changing this test too.
        QCOMPARE(UpdateConstants::UPDATER_DEPENDENCIES.last(), QStringLiteral("/platforms/qwindows.dll"));
        QVERIFY(UpdateConstants::BASE_URL.startsWith(QStringLiteral("http://")));
        QVERIFY(UpdateConstants::BASE_URL.endsWith(QStringLiteral("/beta")));
    }

    void branchNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("branch");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one part") << "release" << "release";
        QTest::newRow("two parts") << "refs/stable" << "stable";
        // The branch is what follows the last slash. Nothing follows it in "refs/stable/", so the
        // result is empty, not "stable".
        QTest::newRow("trailing slash") << "refs/stable/" << "";
    }

    void branchNames()
    {
        QFETCH(QString, text);
        QTEST(UpdateConstants::branchNameOf(text), "branch");
    }

    void baseUrl_data()
    {
        QTest::addColumn<QVariant>("configured");
        QTest::addColumn<QString>("expected");
        // An invalid QVariant marks the row for which baseUrl() writes no setting.
        QTest::newRow("no file") << QVariant() << UpdateConstants::BASE_URL + "/";
        QTest::newRow("configured") << QVariant("http://127.0.0.1:9000/repo") << "http://127.0.0.1:9000/repo/";
        QTest::newRow("trailing slash kept") << QVariant("http://h/repo/") << "http://h/repo//";
    }

    void baseUrl()
    {
        QFETCH(QVariant, configured);
        QFETCH(QString, expected);
        if (configured.isValid())
            writeUpdateUrl(configured);
        QCOMPARE(UpdateConstants::getBaseURL(), expected);
        // The "//mac" form the repository paths are built with.
        QVERIFY((UpdateConstants::getBaseURL() + UpdateConstants::FOLDER_URL).endsWith(QStringLiteral("//mac")));
    }

    void rereadOnEveryCall()
    {
        writeUpdateUrl(QStringLiteral("http://a"));
        QCOMPARE(UpdateConstants::getBaseURL(), QStringLiteral("http://a/"));
        writeUpdateUrl(QStringLiteral("http://b"));
        QCOMPARE(UpdateConstants::getBaseURL(), QStringLiteral("http://b/"));
    }

    void settingsFileLocation()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QCOMPARE(UpdateConstants::updateSettingsFilePath(),
                 QDir::toNativeSeparators(config + QStringLiteral("/Quorvane/Quorvane.ini")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateConstants)
#include "tst_updateconstants.moc"
