/*
 * Runs theme files through StyleManager and checks both results: the application's style sheet,
 * with its font sizes scaled, and the Style objects that QML reads. A test that needs a theme
 * first enters a temporary folder through standInProjectResources or standInFixture, then calls
 * loadTheme and setFontFactor, in either order. The working folder, style sheet, application font
 * and font factor belong to the whole process, so cleanup puts them back after each test. The
 * manager's current theme is not put back, so tests load the theme they need.
 */
#include "../common/qmlwarningcheck.h"

#include <QtTest>

#include <style.h>
#include <stylemanager.h>

#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPainter>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

// Theme files are read relative to the working folder, as the program reads
// them beside its executable; each test stands in a folder of its own.
class TestStyleManager : public QObject
{
    Q_OBJECT
private:
    // Taken once in initTestCase, before a test has moved the process, so that cleanup has a
    // folder to return to that outlives the temporary ones.
    QString m_startFolder;
    QFont m_startFont;
    // Owns the folder on disk: giving it a new value deletes the old folder, which lets one test
    // call standInFixture several times in a row.
    std::unique_ptr<QTemporaryDir> m_folder;

    // A working folder whose Resources are the project's own run-time files.
    void standInProjectResources()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        // A link, not a copy, so the tests see the project's files as they are now. Removing the
        // temporary folder takes away the link and leaves its target alone.
        QVERIFY(QFile::link(QStringLiteral(QUORVANE_SOURCE_RESOURCES), m_folder->filePath(QStringLiteral("Resources"))));
        QVERIFY(QDir::setCurrent(m_folder->path()));
    }

    // A working folder with hand-made theme files.
    void standInFixture(const QByteArray &lightTheme, const QByteArray &lightCss, const QByteArray &darkTheme = {})
    {
        m_folder = std::make_unique<QTemporaryDir>();
        // QFile::open creates a file but not its parent folders, so the path has to exist before
        // the first write.
        QDir(m_folder->path()).mkpath(QStringLiteral("Resources/styles"));
        const auto write = [this](const QString &name, const QByteArray &content) {
            QFile file(m_folder->filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        };
        // Null and empty differ here: a null array means the file is not created at all, while an
        // empty one that is not null would give an empty file. The dark theme is null unless a
        // test passes it.
        if (!lightTheme.isNull())
            write(QStringLiteral("Resources/styles/light.theme"), lightTheme);
        if (!lightCss.isNull())
            write(QStringLiteral("Resources/styles/light.css"), lightCss);
        if (!darkTheme.isNull())
            write(QStringLiteral("Resources/styles/dark.theme"), darkTheme);
        QVERIFY(QDir::setCurrent(m_folder->path()));
    }

    // Makes a small QML object in the given engine, bound to that engine's MyStyle. The bindings
    // go through props because color() and fontFactor() are plain calls, which a binding cannot
    // watch; reading the props property gives it a change signal to follow. The caller owns the
    // result, which is null, with the errors printed, when the QML does not compile.
    static QObject *createUser(QQmlEngine &engine)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nimport Style 1.0\n"
                          "QtObject {\n"
                          "  property var style: MyStyle\n"
                          "  property color background: MyStyle.props.color(\"windowBackground\")\n"
                          "  property real factor: MyStyle.props.fontFactor()\n"
                          "}\n",
                          QUrl());
        QObject *object = component.create();
        if (!object)
            qWarning() << component.errors();
        return object;
    }

    static QSet<QString> propertyNames(const QMap<QString, QString> &properties)
    {
        // Held in a named list because begin() and end() must come from the same container; two
        // calls of keys() would return two separate lists.
        const QStringList keys = properties.keys();
        return QSet<QString>(keys.begin(), keys.end());
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        m_startFolder = QDir::currentPath();
        m_startFont = QApplication::font();
        StyleManager::init();
    }

    void cleanup()
    {
        // The process leaves the temporary folder before the next line deletes it. Otherwise it
        // would sit in a folder that no longer exists, and relative paths in the next test would
        // fail.
        QDir::setCurrent(m_startFolder);
        m_folder.reset();
        // This can write the application's style sheet again, as loadThemeSetsScaledStyleSheet
        // shows, so the sheet is emptied after it and not before.
        StyleManager::setFontFactor(1.0f);
        qApp->setStyleSheet(QString());
        QApplication::setFont(m_startFont);
    }

    // Each row gives a style sheet, a factor and the text expected back. A scaled size is cut to a
    // whole number, not rounded: 12 × 1.1 = 13.2 gives 13, and 9 × 0.8 = 7.2 gives 7.
    void applyFontFactor_data()
    {
        QTest::addColumn<QString>("css");
        QTest::addColumn<float>("factor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1.25") << "font-size: 12px;" << 1.25f << "font-size: 15px;";
        QTest::newRow("1.1 truncates") << "font-size: 12px;" << 1.1f << "font-size: 13px;";
        QTest::newRow("0.8 pt") << "font: bold 9pt Arial;" << 0.8f << "font: bold 7pt Arial;";
        QTest::newRow("width untouched") << "width: 12px;" << 2.0f << "width: 12px;";
        QTest::newRow("weight untouched") << "font-weight: bold;" << 2.0f << "font-weight: bold;";
        // The first number after "font:" is 700, which has no px or pt, so the declaration is left
        // alone, including the 12px that follows it.
        QTest::newRow("first number not a size") << "font: 700 12px Arial;" << 2.0f << "font: 700 12px Arial;";
        QTest::newRow("only the first number") << "font: bold 10px/12px Arial;" << 2.0f << "font: bold 20px/12px Arial;";
        // 11 × 1.5 = 16.5 must come out as 16, which tells cutting from rounding. The width and
        // padding between the font sizes must keep their 10px.
        QTest::newRow("several declarations")
            << "QLabel { font-size: 10px; width: 10px; }\nQMenu { font: 11pt; padding: 10px; font-size: 100px; }" << 1.5f
            << "QLabel { font-size: 15px; width: 10px; }\nQMenu { font: 16pt; padding: 10px; font-size: 150px; }";
        // 9 × 1.2 = 10.8 gives 10, one character longer than the 9 it replaces. All later text
        // moves along by one, and the second size must still be found and replaced at its new
        // place.
        QTest::newRow("growing digits") << "a{font-size: 9px;} b{font-size: 9px;}" << 1.2f << "a{font-size: 10px;} b{font-size: 10px;}";
        // The opposite shift: 100 × 0.05 gives 5, so the text becomes two characters shorter
        // before the second match.
        QTest::newRow("shrinking digits") << "a{font-size: 100px;} b{font-size: 100px;}" << 0.05f << "a{font-size: 5px;} b{font-size: 5px;}";
    }

    void applyFontFactor()
    {
        QFETCH(QString, css);
        QFETCH(float, factor);
        QFETCH(QString, expected);
        QCOMPARE(StyleManager::applyFontFactor(css, factor), expected);
    }

    void styleLooksUpProperties()
    {
        Style style;
        // The spy has to exist before loadStyle, since it counts just the signals sent after it
        // was made.
        QSignalSpy changed(&style, &Style::propsChanged);
        style.loadStyle({{QStringLiteral("accent"), QStringLiteral("#043749")},
                         {QStringLiteral("named"), QStringLiteral("red")},
                         {QStringLiteral("fontFamily"), QStringLiteral("Liberation Sans")}});
        // Three properties loaded together send one signal, not one for each property.
        QCOMPARE(changed.count(), 1);
        // The pairs of hex digits in #043749 are 04, 37 and 49, which are 4, 55 and 73.
        QCOMPARE(style.color(QStringLiteral("accent")), QColor(4, 55, 73));
        QCOMPARE(style.color(QStringLiteral("named")), QColor(Qt::red));
        // An unknown name gives an invalid colour rather than black, so a caller can tell that the
        // property is missing.
        QVERIFY(!style.color(QStringLiteral("missing")).isValid());
        QCOMPARE(style.string(QStringLiteral("missing")), QString());
        QCOMPARE(style.string(QStringLiteral("fontFamily")), QStringLiteral("Liberation Sans"));
        QCOMPARE(style.props(), &style);
        style.setFontFactor(1.3f);
        QCOMPARE(style.fontFactor(), 1.3f);
        // One signal from loadStyle and one from setFontFactor: QML hears of a font change through
        // the same signal as a theme change.
        QCOMPARE(changed.count(), 2);
    }

    // Property "a" is 1 at the top level and 3 inside the Group further down, and the later one
    // wins. So properties nested in groups count the same as top-level ones, and their order in
    // the file matters.
    void propertiesInDocumentOrderLaterWins()
    {
        QDomDocument document;
        QVERIFY(document.setContent(QByteArrayLiteral(
            "<Theme><CSSFile path='x.css'/><Property name='a' value='1'/>"
            "<Group><Property name='b' value='2'/><Property name='a' value='3'/></Group>"
            "<Property name='c'/></Theme>")));
        const QMap<QString, QString> properties = StyleManager::getProperties(document);
        QCOMPARE(properties.value(QStringLiteral("a")), QStringLiteral("3"));
        QCOMPARE(properties.value(QStringLiteral("b")), QStringLiteral("2"));
        // Checked apart from the value because value() also returns an empty string for a key that
        // is not there. A Property without a value attribute must still be listed.
        QVERIFY(properties.contains(QStringLiteral("c")));
        QCOMPARE(properties.value(QStringLiteral("c")), QString());
    }

    void projectThemesLoadWithTheSameProperties()
    {
        standInProjectResources();
        const QDomDocument light = StyleManager::readTheme(LightTheme);
        const QDomDocument dark = StyleManager::readTheme(DarkTheme);
        // A theme that could not be read comes back as a null document; stopping here keeps that
        // from showing up as a puzzling difference in properties.
        QVERIFY(!light.isNull());
        QVERIFY(!dark.isNull());
        const QMap<QString, QString> lightProperties = StyleManager::getProperties(light);
        const QMap<QString, QString> darkProperties = StyleManager::getProperties(dark);
        // Guards the comparison after it, since two empty maps would have equal names too.
        QVERIFY(lightProperties.size() > 100);
        // Names are compared without their values. A property defined in one theme alone would
        // read as empty or invalid once the other theme is loaded.
        QCOMPARE(propertyNames(lightProperties), propertyNames(darkProperties));
        QCOMPARE(lightProperties.value(QStringLiteral("themeName")), QStringLiteral("light"));
        QCOMPARE(darkProperties.value(QStringLiteral("themeName")), QStringLiteral("dark"));

        // Every value that looks like a colour is one, in both themes.
        for (const auto *properties : {&lightProperties, &darkProperties}) {
            for (auto it = properties->begin(); it != properties->end(); ++it) {
                if (it.value().startsWith(QLatin1Char('#')))
                    QVERIFY2(QColor(it.value()).isValid(), qPrintable(it.key() + " " + it.value()));
            }
        }

        const QString lightCss = StyleManager::getStylesheet(light);
        const QString darkCss = StyleManager::getStylesheet(dark);
        QVERIFY(lightCss.contains(QStringLiteral("QToolTip")));
        QVERIFY(darkCss.contains(QStringLiteral("QToolTip")));
        QVERIFY(lightCss != darkCss);
        // The narrow tab header swaps these image endings in the style sheet.
        for (const QString &css : {lightCss, darkCss}) {
            QVERIFY(css.contains(QStringLiteral("#chartingButton")));
            QVERIFY(css.contains(QStringLiteral("_active.png")));
            QVERIFY(css.contains(QStringLiteral("_inactive.png")));
        }
    }

    void loadThemeSetsScaledStyleSheet()
    {
        standInProjectResources();
        // Set before the theme is loaded, so loadTheme itself has to apply the factor already in
        // force.
        StyleManager::setFontFactor(2.0f);
        StyleManager::loadTheme(DarkTheme);
        const QString css = qApp->styleSheet();
        QVERIFY(!css.isEmpty());
        const QString expected = StyleManager::applyFontFactor(
            StyleManager::getStylesheet(StyleManager::readTheme(DarkTheme)), 2.0f);
        QCOMPARE(css, expected);
        // The expected text above comes from the same functions as the result, so this line adds a
        // check against a fixed number: 12px × 2 = 24px.
        QVERIFY(css.contains(QStringLiteral("font-size: 24px;")));

        // Going back to 1.0 must give 12px again. That works only if scaling starts from the
        // theme's own text; scaling the sheet in force by 1.0 would leave 24px.
        StyleManager::setFontFactor(1.0f);
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("font-size: 12px;")));
        StyleManager::loadTheme(LightTheme);
    }

    // The columns of `area` in `image` that hold ink: pixels well apart from
    // the colour at the area's top left corner. An empty pair when none do.
    static QPair<int, int> inkColumns(const QImage &image, const QRect &area)
    {
        // The top left pixel stands for the background, so the caller has to pass an area whose
        // corner holds no text.
        const int background = qGray(image.pixel(area.topLeft()));
        // -1 can mean "no ink yet" because pixel columns start at 0. The first inked column is
        // stored once and the last one moves on with each find, so the pair spans the gaps between
        // letters.
        int first = -1;
        int last = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int y = area.top(); y <= area.bottom(); ++y) {
                // A difference of up to 48 grey levels out of 255 is ignored, so that a soft shade
                // in the background or a faint glyph edge does not count as ink.
                if (qAbs(qGray(image.pixel(x, y)) - background) > 48) {
                    if (first < 0)
                        first = x;
                    last = x;
                    // One inked pixel settles the column, so the search moves on to the next one.
                    break;
                }
            }
        }
        return {first, last};
    }

    // The program's font is smaller than the one the themes give the tabs'
    // names; a tab must still hold its whole name in the tab's own font, or
    // the name is cut at both ends. Tabs here are made as the main window's
    // are, with the price and close button beside the name.
    void tabNamesShowWhole_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<float>("factor");
        QTest::newRow("light") << int(LightTheme) << 1.0f;
        QTest::newRow("dark") << int(DarkTheme) << 1.0f;
        QTest::newRow("light, larger fonts") << int(LightTheme) << 1.3f;
        QTest::newRow("dark, smaller fonts") << int(DarkTheme) << 0.85f;
    }

    void tabNamesShowWhole()
    {
        QFETCH(int, theme);
        QFETCH(float, factor);
        standInProjectResources();
        QFont programFont(QStringLiteral("Helvetica Neue"));
        programFont.setPixelSize(11);
        QApplication::setFont(programFont);
        StyleManager::setFontFactor(factor);
        StyleManager::loadTheme(static_cast<AppTheme>(theme));

        // The names' own size, as the style sheet in force gives it.
        const QRegularExpression tabFontSize(QStringLiteral("QTabBar::tab\\s*\\{[^}]*font-size:\\s*(\\d+)px"));
        const QRegularExpressionMatch tabRule = tabFontSize.match(qApp->styleSheet());
        QVERIFY(tabRule.hasMatch());
        QFont nameFont = programFont;
        // The size comes from the sheet in force, so the font factor is already in it. The family
        // stays the program's, and the two drawings compared below differ in nothing else that
        // matters.
        nameFont.setPixelSize(tabRule.captured(1).toInt());

        QTabWidget tabs;
        // With eliding off, Qt does not shorten a name by itself. The dots in "Watchl..." are part
        // of that name.
        tabs.setElideMode(Qt::ElideNone);
        const QStringList names{QStringLiteral("New Tab"), QStringLiteral("Screener+"), QStringLiteral("SAT"),
                                QStringLiteral("Watchl...")};
        for (const QString &name : names) {
            tabs.addTab(new QWidget, name);
            auto *button = new QWidget;
            button->setFixedSize(69, 38);
            // The tab just added is the last one, hence count() - 1. The tab bar becomes the
            // button's parent and the tab widget the page's, so neither is deleted here.
            tabs.tabBar()->setTabButton(tabs.count() - 1, QTabBar::RightSide, button);
        }
        tabs.resize(1200, 300);
        tabs.show();
        // Tabs get their final places and style once the window is shown; an image taken earlier
        // could show another layout.
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        const QImage bar = tabs.tabBar()->grab().toImage();
        for (int i = 0; i < tabs.count(); ++i) {
            // The name alone, black on white, in the tab's font.
            QImage alone(400, 60, QImage::Format_RGB32);
            alone.fill(Qt::white);
            {
                // The inner braces end the painter before the image is read. The text starts at x
                // 20 on baseline 40, which keeps the strokes off the edges and the top left corner
                // white, as inkColumns needs.
                QPainter painter(&alone);
                painter.setFont(nameFont);
                painter.setPen(Qt::black);
                painter.drawText(QPoint(20, 40), tabs.tabText(i));
            }
            const QPair<int, int> whole = inkColumns(alone, alone.rect());
            // The name in its tab, left of the tab's buttons.
            QRect area = tabs.tabBar()->tabRect(i).adjusted(2, 2, 0, -2);
            // QRect's right edge is inclusive, so - 1 ends the area in the column just before the
            // button.
            area.setRight(tabs.tabBar()->tabButton(i, QTabBar::RightSide)->geometry().left() - 1);
            const QPair<int, int> shown = inkColumns(bar, area);
            // Without this check two empty results would pass: both pairs would be -1, -1, and the
            // width test below would compare 0 with -1.
            QVERIFY(shown.first >= 0 && whole.first >= 0);
            // One column of slack allows for different smoothing of the edges. A name inked from
            // column 20 to 70 spans 50, so its tab must show a span of at least 49.
            QVERIFY2(shown.second - shown.first >= whole.second - whole.first - 1,
                     qPrintable(QStringLiteral("%1 shows %2 px of its %3")
                                    .arg(tabs.tabText(i))
                                    .arg(shown.second - shown.first + 1)
                                    .arg(whole.second - whole.first + 1)));
        }
    }

    void eachEngineGetsItsOwnStyle()
    {
        standInProjectResources();
        StyleManager::loadTheme(LightTheme);
        StyleManager::setFontFactor(1.15f);

        // On the heap so that it can be destroyed in the middle of the test while the second
        // engine lives on.
        auto first = std::make_unique<QQmlEngine>();
        QQmlEngine second;
        // The users are declared after both engines, so they are destroyed before them if the test
        // ends early.
        std::unique_ptr<QObject> firstUser(createUser(*first));
        std::unique_ptr<QObject> secondUser(createUser(second));
        std::unique_ptr<QObject> againFirst(createUser(*first));
        QVERIFY(firstUser && secondUser && againFirst);

        auto *firstStyle = qvariant_cast<Style *>(firstUser->property("style"));
        auto *secondStyle = qvariant_cast<Style *>(secondUser->property("style"));
        QVERIFY(firstStyle && secondStyle);
        QVERIFY(firstStyle != secondStyle);
        // A second object in the same engine gets the same Style: there is one for each engine,
        // not one for each import.
        QCOMPARE(qvariant_cast<Style *>(againFirst->property("style")), firstStyle);

        const QColor lightBackground = firstUser->property("background").value<QColor>();
        QVERIFY(lightBackground.isValid());
        QCOMPARE(secondUser->property("background").value<QColor>(), lightBackground);
        // The factor is a float, and 1.15f widened to double is not the double 1.15, so the
        // expected value takes the same path.
        QCOMPARE(firstUser->property("factor").toReal(), qreal(1.15f));
        QCOMPARE(secondStyle->fontFactor(), 1.15f);

        // A theme switch reaches every engine, and bindings through props follow.
        StyleManager::loadTheme(DarkTheme);
        // Read straight after loadTheme with no event loop in between, so the change has to reach
        // the bindings during the call.
        const QColor darkBackground = firstUser->property("background").value<QColor>();
        QVERIFY(darkBackground.isValid());
        QVERIFY(darkBackground != lightBackground);
        QCOMPARE(secondUser->property("background").value<QColor>(), darkBackground);
        StyleManager::setFontFactor(0.85f);
        QCOMPARE(secondUser->property("factor").toReal(), qreal(0.85f));

        // The engine owns its Style: it goes with the engine, and the manager
        // forgets it rather than touching a dead object.
        QPointer<Style> guard(firstStyle);
        firstUser.reset();
        againFirst.reset();
        first.reset();
        QVERIFY(guard.isNull());
        StyleManager::loadTheme(LightTheme);
        StyleManager::setFontFactor(1.0f);
        QCOMPARE(secondUser->property("background").value<QColor>(), lightBackground);
        QCOMPARE(secondUser->property("factor").toReal(), 1.0);
    }

    void unknownThemeChangesNothingButTheCurrentTheme()
    {
        standInProjectResources();
        StyleManager::loadTheme(DarkTheme);
        QQmlEngine engine;
        std::unique_ptr<QObject> user(createUser(engine));
        QVERIFY(user);
        const QString css = qApp->styleSheet();
        const QColor background = user->property("background").value<QColor>();

        // 7 stands for a theme with no files behind it. Neither the sheet nor the properties may
        // change.
        StyleManager::loadTheme(static_cast<AppTheme>(7));
        QCOMPARE(qApp->styleSheet(), css);
        QCOMPARE(user->property("background").value<QColor>(), background);
        StyleManager::setFontFactor(1.3f);
        // The current theme is now the unknown one, so there is no style sheet text to scale and
        // the old sheet stays. The Style objects take the new factor all the same.
        QCOMPARE(qApp->styleSheet(), css);
        QCOMPARE(user->property("factor").toReal(), qreal(1.3f));
        StyleManager::loadTheme(LightTheme);
    }

    void brokenThemeFilesLeaveTheLookAsItWas()
    {
        standInProjectResources();
        StyleManager::loadTheme(LightTheme);
        QQmlEngine engine;
        std::unique_ptr<QObject> user(createUser(engine));
        QVERIFY(user);
        const QString css = qApp->styleSheet();
        const QColor background = user->property("background").value<QColor>();
        QVERIFY(background.isValid());

        // Style sheet missing: properties still load.
        standInFixture("<Theme><CSSFile path='Resources/styles/none.css'/>"
                       "<Property name='windowBackground' value='#123456'/></Theme>",
                       QByteArray());
        // The theme names a style sheet that was never written, since the fixture got a null array
        // for it. The two halves of a theme load independently: the colour changes and the old
        // sheet stays.
        StyleManager::loadTheme(LightTheme);
        QCOMPARE(qApp->styleSheet(), css);
        QCOMPARE(user->property("background").value<QColor>(), QColor(QStringLiteral("#123456")));

        // No properties: the objects keep what they had; the style sheet (read
        // up to a NUL byte) still applies.
        standInFixture("<Theme><CSSFile path='Resources/styles/light.css'/></Theme>",
                       QByteArray("QLabel { font-size: 10px; }\0garbage", 35));
        // The sheet is 27 bytes of rule, one NUL and 7 bytes of garbage, 35 in all. The length is
        // passed explicitly because QByteArray would otherwise stop at the NUL itself, and the
        // file would never contain it.
        StyleManager::loadTheme(LightTheme);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { font-size: 10px; }"));
        QCOMPARE(user->property("background").value<QColor>(), QColor(QStringLiteral("#123456")));

        // Not XML at all, and a missing file: nothing changes.
        standInFixture("this is not a theme", QByteArray("QLabel { color: red; }"));
        // The red rule is on disk as light.css but must not be used: the path to a style sheet
        // comes from the theme, and this theme cannot be parsed.
        StyleManager::loadTheme(LightTheme);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { font-size: 10px; }"));
        // The fixture was given no dark theme, so this is the case of the missing file.
        StyleManager::loadTheme(DarkTheme);
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { font-size: 10px; }"));
        QCOMPARE(user->property("background").value<QColor>(), QColor(QStringLiteral("#123456")));
    }
};

// QTEST_MAIN rather than the guiless form, because style sheets, fonts and widgets need a
// QApplication.
QTEST_MAIN(TestStyleManager)
#include "tst_stylemanager.moc"
