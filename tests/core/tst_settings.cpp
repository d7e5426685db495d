#include <QtTest>

#include <datetimeformat.h>
#include <settings.h>
#include <uiconstants.h>
#include <utilities.h>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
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
        QVERIFY2(path.startsWith(QDir::toNativeSeparators(config)), qPrintable(path));
    }

    void mainSettingsPathCreatesFolder()
    {
        QVERIFY(!QDir(Utilities::getSaveLocation()).exists());
        const QString path = Utilities::getMainSettingsFilePath();
        QCOMPARE(path, Utilities::getSaveLocation() + QStringLiteral("/Quorvane.ini"));
        QVERIFY(QDir(Utilities::getSaveLocation()).exists());
        QCOMPARE(Utilities::getPrevDayDataFilePath(), Utilities::getSaveLocation() + QStringLiteral("/prevDayData.data"));
    }

    void roundTripAcrossInstances()
    {
        const QString path = Utilities::getMainSettingsFilePath();
        {
            Settings settings(path);
            settings.setValue(QStringLiteral("logLevel"), 3);
            settings.setValue(QStringLiteral("user_example_com/theme"), QStringLiteral("dark"));
            settings.setValue(QStringLiteral("daytimeFormat"), EU_DATE_TIME_FORMAT);
        }
        Settings again(path);
        QCOMPARE(again.value(QStringLiteral("logLevel")).toInt(), 3);
        QCOMPARE(again.value(QStringLiteral("user_example_com/theme")).toString(), QStringLiteral("dark"));
        QCOMPARE(again.value(QStringLiteral("daytimeFormat")).toString(), EU_DATE_TIME_FORMAT);
        QCOMPARE(again.value(QStringLiteral("missing"), 7).toInt(), 7);
        QVERIFY(!again.value(QStringLiteral("missing")).isValid());
    }

    void fileIsOwnerOnly()
    {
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
        QVERIFY(QMetaObject::invokeMethod(&settings, "value", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QString, QStringLiteral("k"))));
        QCOMPARE(result.toString(), QStringLiteral("v"));
        QVERIFY(QMetaObject::invokeMethod(&settings, "value", Q_RETURN_ARG(QVariant, result),
                                          Q_ARG(QString, QStringLiteral("none")), Q_ARG(QVariant, 5)));
        QCOMPARE(result.toInt(), 5);
    }

    void dateTimeFormatChoice_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::newRow("day-first") << EU_DATE_TIME_FORMAT << "dd/MM/yyyy" << "hh:mm:ss";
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
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
