// Every run-time file the program or its style sheets name is in the bundle:
// a missing icon or sound fails here instead of going silently blank. The
// fonts are ours to build and load: the icon font holds every glyph the views
// name, and the application font is the one the program asks for.
#include <programentry.h>

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Checks the bundle's resources from inside its MacOS folder, which becomes the current directory
// before the other slots run, so relative paths resolve against it. Qt Test runs the slots in the
// order they are declared, and fonts or aliases one slot adds stay loaded in the process for the
// later ones. The font slots compare what was asked for with what was resolved, or read the font
// and its configuration straight from disk. The file checks come in pairs: a _data slot builds the
// rows and its partner runs once for each row.
class TestBundleResources : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // First: Qt remembers how it resolved a family.
    void applicationFontIsLiberationSans();
    void fontConfigurationAddsItsAliases();
    void bundledAliasNamesLiberationSans();
    void iconFontHoldsEveryNamedGlyph();
    void namedFilesExist_data();
    void namedFilesExist();
    void styleSheetImagesExist_data();
    void styleSheetImagesExist();
};

// A failure here makes Qt Test skip the test slots, so a wrong folder is reported once and not as
// a long list of missing files.
void TestBundleResources::initTestCase()
{
    // The program's "Resources/" paths are relative to the bundle's MacOS folder.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
}

void TestBundleResources::namedFilesExist_data()
{
    QTest::addColumn<QString>("path");
    // This list is kept by hand, so a new path needs its own row to be checked.
    for (const char *path : {"Resources/Icons/qrv.png", "Resources/Icons/cogwheel.png",
                             "Resources/Icons/glyphicons_432_plus.png", "Resources/Icons/ok_icon.png",
                             "Resources/Icons/warning_icon.png", "Resources/Icons/lightning_blue.png",
                             "Resources/Icons/default_user.png",
                             "Resources/Icons/default_user_icon.png", "Resources/fonts/fonts.conf",
                             "Resources/qml/SignInWidget.qml", "Resources/qml/LoadingScreen.qml",
                             "Resources/qml/BottomProgressBar.qml", "Resources/sounds/alert.wav",
                             "Resources/styles/light.css", "Resources/styles/dark.css"})
        QTest::newRow(path) << QString::fromLatin1(path);
    // The font rows come from the program's own table, so they follow it when it changes.
    for (const char *font : ProgramEntry::FONT_FILES) {
        const QString path = QStringLiteral("Resources/fonts/%1").arg(QLatin1String(font));
        QTest::newRow(qPrintable(path)) << path;
    }
}

void TestBundleResources::applicationFontIsLiberationSans()
{
    // Without the bundle's alias fontconfig substitutes its own pick for a
    // family the machine lacks.
    ProgramEntry::setUpFonts();
    const QFont font = QApplication::font();
    // family() returns the name that was requested, while QFontInfo below reports the face that
    // was matched. Only the two together show that the alias did its work.
    QCOMPARE(font.family(), QStringLiteral("Helvetica Neue"));
    QCOMPARE(font.pixelSize(), 11);
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
}

void TestBundleResources::fontConfigurationAddsItsAliases()
{
    // A family no machine has would fall back to the default sans-serif face,
    // never to a monospaced one, unless the configuration's alias is used.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("test.conf"));
    {
        // The inner block closes the file, which flushes the buffered text to disk before the
        // configuration is loaded from it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<?xml version=\"1.0\"?><fontconfig><alias binding=\"same\"><family>Quorvane Test Face</family>"
                  "<prefer><family>Liberation Mono</family></prefer></alias></fontconfig>");
    }
    QVERIFY(!ProgramEntry::loadFontConfiguration(dir.filePath(QStringLiteral("missing.conf"))));
    QVERIFY(ProgramEntry::loadFontConfiguration(file));
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Quorvane Test Face"))).family(), QStringLiteral("Liberation Mono"));
}

void TestBundleResources::bundledAliasNamesLiberationSans()
{
    QFile file(QStringLiteral("Resources/fonts/fonts.conf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    // Only the first alias and its first preferred family are read, so their order in fonts.conf
    // matters. A missing element yields a null one with empty text, and the comparison fails
    // cleanly.
    const QDomElement alias = document.documentElement().firstChildElement(QStringLiteral("alias"));
    QCOMPARE(alias.firstChildElement(QStringLiteral("family")).text(), QStringLiteral("Helvetica Neue"));
    QCOMPARE(alias.firstChildElement(QStringLiteral("prefer")).firstChildElement(QStringLiteral("family")).text(),
             QStringLiteral("Liberation Sans"));
}

void TestBundleResources::iconFontHoldsEveryNamedGlyph()
{
    const QString path = QStringLiteral("Resources/fonts/IcoMoon-Ultimate.ttf");
    const int id = QFontDatabase::addApplicationFont(path);
    // addApplicationFont returns -1 when the font cannot be loaded.
    QVERIFY(id >= 0);
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList{QStringLiteral("IcoMoon-Ultimate")});

    // Every glyph the views name (Resources/qml/Icons.js) is drawn.
    QFile names(QStringLiteral("Resources/qml/Icons.js"));
    QVERIFY(names.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(names.readAll());
    const QRegularExpression escape(QStringLiteral("\\\\u([0-9a-fA-F]{4})"));
    // A raw font reads this one file, so no fallback font can stand in for a glyph it lacks.
    const QRawFont font(path, 64);
    QVERIFY(font.isValid());
    int named = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const uint code = it.next().captured(1).toUInt(nullptr, 16);
        const QString character = QChar(ushort(code));
        QVERIFY2(font.supportsCharacter(QChar(ushort(code))), qPrintable(QString::number(code, 16)));
        const QVector<quint32> glyphs = font.glyphIndexesForString(character);
        QCOMPARE(glyphs.size(), 1);
        // A character can be mapped to a glyph with no outline, which would show as blank, so the
        // path is checked as well.
        QVERIFY2(!font.pathForGlyph(glyphs.first()).isEmpty(), qPrintable(QString::number(code, 16)));
        ++named;
    }
    // Without a lower bound the test would pass with nothing checked if the pattern stopped
    // matching. Repeated names count again.
    QVERIFY(named >= 9);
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
    // Captures up to a double quote or closing bracket, so url("a.png") and url(a.png) both give
    // a.png. Spaces before the bracket of an unquoted path are captured too, hence the trimming
    // below.
    const QRegularExpression url(QStringLiteral("url\\(\\s*\"?([^\")]+)\"?\\s*\\)"));
    for (const QString &name : QDir(QStringLiteral("Resources/styles")).entryList({QStringLiteral("*.css")})) {
        QFile file(QStringLiteral("Resources/styles/") + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Starts empty for each sheet: an image named twice in one sheet gets one row, while one
        // named in two sheets gets a row for each.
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
    // The path is looked up from the current directory, not from the style sheet's own folder.
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(styleSheet + QStringLiteral(" names ") + path));
}

QTEST_MAIN(TestBundleResources)
#include "tst_bundleresources.moc"
