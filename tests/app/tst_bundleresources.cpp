// Every run-time file the program or its style sheets name is in the bundle:
// a missing icon or sound fails here instead of going silently blank.
#include <programentry.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

class TestBundleResources : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void namedFilesExist_data();
    void namedFilesExist();
    void styleSheetImagesExist_data();
    void styleSheetImagesExist();
};

void TestBundleResources::initTestCase()
{
    // The program's "Resources/" paths are relative to the bundle's MacOS folder.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
}

void TestBundleResources::namedFilesExist_data()
{
    QTest::addColumn<QString>("path");
    for (const char *path : {"Resources/Icons/qrv.png", "Resources/Icons/cogwheel.png",
                             "Resources/Icons/glyphicons_432_plus.png", "Resources/Icons/ok_icon.png",
                             "Resources/Icons/warning_icon.png", "Resources/Icons/default_user.png",
                             "Resources/qml/SignInWidget.qml", "Resources/qml/LoadingScreen.qml",
                             "Resources/qml/BottomProgressBar.qml", "Resources/sounds/alert.wav",
                             "Resources/styles/light.css", "Resources/styles/dark.css"})
        QTest::newRow(path) << QString::fromLatin1(path);
    for (const char *font : ProgramEntry::FONT_FILES) {
        // The icon font is not ours to ship; the program starts without it.
        if (QLatin1String(font) == QLatin1String("IcoMoon-Ultimate.ttf"))
            continue;
        const QString path = QStringLiteral("Resources/fonts/%1").arg(QLatin1String(font));
        QTest::newRow(qPrintable(path)) << path;
    }
}

void TestBundleResources::namedFilesExist()
{
    QFETCH(QString, path);
    const QFileInfo file(path);
    QVERIFY2(file.isFile(), qPrintable(path));
    QVERIFY2(file.size() > 0, qPrintable(path));
}

void TestBundleResources::styleSheetImagesExist_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("path");
    const QRegularExpression url(QStringLiteral("url\\(\\s*\"?([^\")]+)\"?\\s*\\)"));
    for (const QString &name : QDir(QStringLiteral("Resources/styles")).entryList({QStringLiteral("*.css")})) {
        QFile file(QStringLiteral("Resources/styles/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QSet<QString> seen;
        for (auto it = url.globalMatch(text); it.hasNext();) {
            const QString path = it.next().captured(1).trimmed();
            if (seen.contains(path))
                continue;
            seen.insert(path);
            QTest::addRow("%s %s", qPrintable(name), qPrintable(path)) << name << path;
        }
    }
}

void TestBundleResources::styleSheetImagesExist()
{
    QFETCH(QString, styleSheet);
    QFETCH(QString, path);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(styleSheet + QStringLiteral(" names ") + path));
}

QTEST_MAIN(TestBundleResources)
#include "tst_bundleresources.moc"
