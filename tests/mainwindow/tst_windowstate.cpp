// The main window's application-state file (written, set aside, adopted,
// restored), its user, date-format and tab menus, the alerts it presents and
// the boxes it shows on its own account.
#include <alertbubblecontroller.h>
#include <applicationstatefile.h>
#include <applicationwindow.h>
#include <centralwidget.h>
#include <haltssrmodel.h>
#include <listingdatastore.h>
#include <leftpanelcontroller.h>
#include <undockedwidget.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <peruserfilenotices.h>
#include <profile.h>
#include <qmenuex.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <soundmanager.h>
#include <stylemanager.h>
#include <symbolsearchwait.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QAction>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QSound>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QDataStream>
#include <QGuiApplication>
#include <QtTest>

#include "../common/filesizelimit.h"
#include "../common/filewrites.h"
#include "../common/peruserfiletestaccess.h"
#include "../common/qmlwarningcheck.h"
#include "../workspace/centralwidgettestaccess.h"
#include "windowtestaccess.h"

#include <cmath>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {
// Set on the profile in initTestCase before the username is read for m_statePath, so the state
// file, its sibling files and the per-user geometry key looked up here belong to one test user.
const QString EMAIL = QStringLiteral("state.trader@example.com");

// A file that cannot be opened and an empty file both give an empty array. A test that must tell
// them apart checks something else as well, as failedWriteKeepsThePreviousFile does by first
// requiring non-empty bytes.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent folder is made first, which the tests need when they put a file inside a folder
// standing in the state file's place. The file closes on return, so the bytes are on disk before
// the next statement. QVERIFY returns from this helper alone: the failure is recorded but the
// calling test runs on.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The mask drops the file type, so a regular file whose st_mode is 0100600 gives 0600. A failed
// stat gives -1, which no set of permission bits equals, so a missing file cannot pass for one
// with the right mode.
int mode(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// Returns bare names, not paths, and lists plain files. A state "file" that was a folder when it
// was set aside does not show up here, which is why some tests and init() list folders themselves.
QStringList asideFiles()
{
    return QDir(Utilities::getSaveLocation()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
}

// A presenter that answers every box with Ok, and runs a wait box's closing
// with the test's own script instead of an event loop.
class ScriptedPresenter : public MessagePresenter
{
public:
    // Holds "title|text" for the boxes that the caller waits on, in the order they came. The bar
    // lets a test filter by the whole title or compare title and text in one string.
    QStringList boxes;
    // Runs inside showUntil, so the code that asked for the wait box goes on when the script
    // returns. With no script the box counts as closed at once.
    std::function<void(QObject *closer)> waitScript;

    // The box is recorded before onShow runs, and the caller is still waiting for the answer while
    // it runs. A hook therefore sees files and state as they are while the box is on screen. Ok is
    // returned whichever buttons were offered.
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        if (onShow)
            onShow();
        return QMessageBox::Ok;
    }
    // Neither waits nor listens for the closing signal it is given. The script receives the closer
    // object itself and has to drive and observe it.
    void showUntil(Kind, QWidget *, const QString &title, const QString &text, QObject *closer,
                   const char *) override
    {
        boxes << title + QLatin1Char('|') + text;
        if (waitScript)
            waitScript(closer);
    }
    // Hooks here and in waitScript capture a test's locals by reference, so init() drops both
    // before the next test runs.
    std::function<void()> onShow;
    // Boxes that do not wait for the user (a file set aside, a save that
    // failed).
    QStringList opened;
    // Kept in a list apart from the boxes that wait, and returns at once like the real thing
    // should for its caller: no hook runs and no answer is given.
    void open(Kind, QWidget *, const QString &title, const QString &text, Qt::WindowModality,
              Qt::TextFormat) override
    {
        opened << title + QLatin1Char('|') + text;
    }
};

// The boxes about the user's files among those opened (the profile's own
// box comes too, its server being away in the tests).
QStringList fileBoxes(const QStringList &opened)
{
    QStringList found;
    for (const QString &box : opened) {
        // The bar is matched along with the title, so a longer title that merely begins with the
        // same words does not count.
        if (box.startsWith(PerUserFileNotices::setAsideTitle() + QLatin1Char('|'))
            || box.startsWith(PerUserFileNotices::saveFailedTitle() + QLatin1Char('|')))
            found << box;
    }
    return found;
}

// Walks depth first in menu order and returns the first match. The comparison is exact, so leading
// blanks count: " Chart" is found, "Chart" is not. An action that opens a sub-menu is tested by
// its own text before its menu is searched. Returns null when nothing matches, so check the result
// where an entry may be absent.
QAction *findEntry(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
        if (action->menu()) {
            if (QAction *found = findEntry(action->menu(), text))
                return found;
        }
    }
    return nullptr;
}

// The same walk as findEntry, but it compares the title of the sub-menu and returns the menu
// itself. The menu passed in is not compared, only those below it.
QMenu *findSubMenu(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (!action->menu())
            continue;
        if (action->menu()->title() == title)
            return action->menu();
        if (QMenu *found = findSubMenu(action->menu(), title))
            return found;
    }
    return nullptr;
}
}

// Qt Test calls initTestCase() once, then init(), the test and cleanup() for each test and each
// data row. No window is built in init(), so a test can first lay out a state file or settings and
// then call build(). Calling destroy() and build() again within a test stands for quitting and
// restarting the program with the same files.
class TestWindowState : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The state file.
    void firstStartWritesAnOwnerOnlyDocument();
    void malformedFileIsSetAsideThenAFirstTabOpens();
    void legacyFileIsAdoptedOnlyWithoutAUserFile_data();
    void legacyFileIsAdoptedOnlyWithoutAUserFile();
    void failedWriteKeepsThePreviousFile();
    void restoreWritesNothingUntilALaterChange();
    void restoreBuildsOneTabPerElementAndTheSplitter();
    void damagedStateIsSetAsideAndTheDefaultsOpen_data();
    void damagedStateIsSetAsideAndTheDefaultsOpen();
    void stateThatCannotBeSetAsideIsLeftAlone();
    void filesSetAsideAtStartAreToldInOneBox();
    void missingListingKeepsItsSymbol();
    void legacyGeometryKeyMovesToTheUser();
    void geometryComesBackToThePixel_data();
    void geometryComesBackToThePixel();
    void windowOffEveryScreenIsPlacedOnOne_data();
    void windowOffEveryScreenIsPlacedOnOne();
    void storedGeometryLeavesTheCornerOnAScreen_data();
    void storedGeometryLeavesTheCornerOnAScreen();
    void panelRowsComeBackFromTheFile();
    void everyTriggerSaves_data();
    void everyTriggerSaves();
    void layoutDragIsSavedOnceItRests_data();
    void layoutDragIsSavedOnceItRests();
    void layoutDraggedBackWritesNothing();

    // Menus.
    void freshSettingsCheckTheDefaults();
    void storedFontFactorChoosesItsEntry_data();
    void storedFontFactorChoosesItsEntry();
    void eachChoiceStoresOnceAndAnnouncesOnce();
    void frameTakesTheThemeColours_data();
    void frameTakesTheThemeColours();
    void storedDefaultOutsideTheChoicesChecksNone();
    void gridlineSliderStoresAndShowsItsValue();
    void dateFormatMenuStoresAndRelabels_data();
    void dateFormatMenuStoresAndRelabels();
    void closeAllOtherTabsKeepsTheCurrentOne();
    void closeAllLeavesTheAddTabTab();
    void rightClickOnTheTabBar_data();
    void rightClickOnTheTabBar();
    void userMenuOrder();
    void menuStyleSheetsParse();

    // Alerts and boxes.
    void alertShowsBubbleAndPlaysSound_data();
    void alertShowsBubbleAndPlaysSound();
    void hsAlertShowsABubbleWithoutSound();
    void connectionProblemBoxOnceThenSaveThenLogout();
    void symbolSearchWaitBoxCloses_data();
    void symbolSearchWaitBoxCloses();

private:
    void build();
    void destroy();
    // With a window open the path comes from the window, otherwise from the value worked out in
    // initTestCase, so a test can still read the file after destroy().
    QString statePath() const { return m_window ? m_window->stateFilePath() : m_statePath; }
    QDomDocument stateDocument() const;
    // Looked up by object name in the current window. Needs build() first, and a pointer kept from
    // it does not outlive destroy().
    QMenu *userMenu() const { return m_window->findChild<QMenu *>(QStringLiteral("userMenu")); }
    QAction *entry(const QString &text) const { return findEntry(userMenu(), text); }
    void clearUserSettings();

    // Not owned: initTestCase() moves the presenter into MessagePresenter and keeps this pointer
    // to read what was recorded.
    ScriptedPresenter *m_presenter = nullptr;
    // Worked out once in initTestCase(), so it is valid before a window exists and after it is
    // gone.
    QString m_statePath;
    // The window receives raw pointers to the engine and the provider. With the window declared
    // last it is destroyed first, the same order that destroy() uses.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestWindowState::initTestCase()
{
    // Comes before styles and windows, so that warnings given while those are set up already pass
    // through the check.
    QmlWarningCheck::install();
    // Files such as Resources/sounds/alert.wav are named relative to the working folder. If the
    // variable is unset the change of folder fails, and a failure in initTestCase() keeps the
    // tests from running at all.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    // Must come before m_statePath is built below, which reads the username from the profile.
    Profile::instance()->setEmail(EMAIL);
    auto presenter = std::make_unique<ScriptedPresenter>();
    // Taken before the move, after which the unique_ptr is empty.
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));
    m_statePath = Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
        + QStringLiteral(".xml");
}

// Removes the stored menu choices, the date format and the window geometry under both its old
// shared key and the user's key. If one stayed, the next build() would start from an earlier
// test's choices instead of the defaults.
void TestWindowState::clearUserSettings()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.remove(QStringLiteral("userSettings"));
    settings.remove(DAY_TIME_FORMAT_KEY);
    settings.remove(QStringLiteral("geometry"));
    settings.remove(ApplicationStateFile::geometryKey(Profile::instance()->getProfileUsername()));
}

void TestWindowState::init()
{
    // Boxes an earlier test's files asked for open now, not in this test.
    QCoreApplication::processEvents();
    // Cleared after the pending events have run, so a box that those events opened is dropped as
    // well.
    m_presenter->boxes.clear();
    m_presenter->opened.clear();
    PerUserFileNotices::resetForTest();
    m_presenter->waitScript = nullptr;
    m_presenter->onShow = nullptr;
    clearUserSettings();
    QFile::remove(m_statePath);
    // The file with nothing before its extension is the one adopted when the user has none. Left
    // behind, it would turn a later test's first start into an adoption.
    QFile::remove(Utilities::getSaveLocation() + QStringLiteral("/.xml"));
    // Tests count these files and expect exactly one or two, so leftovers would break the counts.
    for (const QString &aside : asideFiles())
        QFile::remove(Utilities::getSaveLocation() + QLatin1Char('/') + aside);
    // A state file that could not be opened is a folder in the tests.
    QDir(m_statePath).removeRecursively();
    // asideFiles() lists plain files, so the folders set aside in the tests need a pass of their
    // own and a recursive removal.
    for (const QString &aside : QDir(Utilities::getSaveLocation())
                                    .entryList({QStringLiteral("*.unreadable-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(Utilities::getSaveLocation() + QLatin1Char('/') + aside).removeRecursively();
}

// Qt Test calls this after a failed test too, so the window goes even when a check returned early.
// The sound output is reset because a test's output functions hold references to its locals.
// Destroying the window writes the state file again, which is why init() and not this method
// clears the files.
void TestWindowState::cleanup()
{
    destroy();
    SoundManager::instance()->setOutput({});
}

// Builds in the order of need: the window takes pointers to the provider and the engine. Call
// destroy() before building a second time, because assigning a new engine deletes the old one
// while the old window still has its pointer. Everything that the start reads, the state file and
// the settings, must be in place before this call.
void TestWindowState::build()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->show();
}

// The reverse of build(): the window goes while the engine and provider it was given still exist.
// Resetting an empty pointer does nothing, so cleanup() may call this after a test already did.
void TestWindowState::destroy()
{
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
}

// Reads the file anew on every call, so a test sees the last save and not an earlier copy. A
// missing file reads as no bytes and leaves no root element; counts of tags then come out as zero
// and the comparison fails instead of crashing.
QDomDocument TestWindowState::stateDocument() const
{
    QDomDocument document;
    document.setContent(contents(statePath()));
    return document;
}

// --- State file ------------------------------------------------------------------

void TestWindowState::firstStartWritesAnOwnerOnlyDocument()
{
    build();
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
    const QByteArray bytes = contents(statePath());
    // Compares raw bytes: the file begins with the root tag itself, with no XML declaration before
    // it and no attributes in it.
    QVERIFY(bytes.startsWith("<application>"));
    // Read and write for the owner, nothing for the group or others. A file that was not written
    // at all gives -1 and fails here too.
    QCOMPARE(mode(statePath()), 0600);
    const QDomElement root = stateDocument().documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("application"));
    QCOMPARE(root.firstChildElement().tagName(), QStringLiteral("leftPart"));
    QCOMPARE(root.firstChildElement().nextSiblingElement().tagName(), QStringLiteral("rightPart"));
    QCOMPARE(root.elementsByTagName(QStringLiteral("centralWidget")).size(), 1);
    // The first start's panel: the four top lists and the halts list.
    QCOMPARE(root.firstChildElement().elementsByTagName(QStringLiteral("leftPanelWidget")).size(),
             ApplicationWindow::defaultPanelRows().size());
}

void TestWindowState::malformedFileIsSetAsideThenAFirstTabOpens()
{
    // Ends in the middle of an attribute value, so no parser can accept it as a complete document.
    const QByteArray broken("<application><rightPart><centralWidget tabTitle=\"Lost");
    put(m_statePath, broken);
    build();
    // The user's bytes are kept beside, never overwritten.
    const QStringList aside = asideFiles();
    QCOMPARE(aside.size(), 1);
    QCOMPARE(contents(Utilities::getSaveLocation() + QLatin1Char('/') + aside.first()), broken);
    // The start went on as a first one, and its save began a new file.
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
    // Two on the bar: the new workspace tab and the add-tab tab. The latter is no CentralWidget,
    // which is why centralWidgets() counts one.
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(), 2);
    QCOMPARE(stateDocument().documentElement().elementsByTagName(QStringLiteral("centralWidget")).size(), 1);
}

void TestWindowState::legacyFileIsAdoptedOnlyWithoutAUserFile_data()
{
    QTest::addColumn<bool>("userFile");
    QTest::newRow("no user file: adopted") << false;
    QTest::newRow("user file: left alone") << true;
}

void TestWindowState::legacyFileIsAdoptedOnlyWithoutAUserFile()
{
    QFETCH(bool, userFile);
    // The save location plus "/.xml", that is, a state file name with an empty username part.
    const QString legacy = Utilities::getSaveLocation() + QStringLiteral("/.xml");
    const QByteArray legacyBytes("<application><leftPart><leftPanelWidget itemTitle=\"Legacy list\" source=\"Watchlist\"/>"
                                 "</leftPart><rightPart/></application>");
    put(legacy, legacyBytes);
    if (userFile) {
        put(m_statePath, "<application><leftPart><leftPanelWidget itemTitle=\"Mine\" source=\"Watchlist\"/>"
                         "</leftPart><rightPart/></application>");
    }
    build();
    LeftPanelController *panel = m_window->getLeftPanelController();
    // With a user file the panel must show "Mine", without one "Legacy list". The other title is
    // checked to be absent, so that merging the two files would fail.
    const QString kept = userFile ? QStringLiteral("Mine") : QStringLiteral("Legacy list");
    const QString other = userFile ? QStringLiteral("Legacy list") : QStringLiteral("Mine");
    QVERIFY(panel->findIndexByTitle(kept) >= 0);
    QVERIFY(panel->findIndexByTitle(other) < 0);
    // Adoption takes the legacy file away, so it must be gone in the first row. In the second it
    // must still exist, and the bytes are compared to show that it was not rewritten.
    QCOMPARE(QFile::exists(legacy), userFile);
    if (userFile)
        QCOMPARE(contents(legacy), legacyBytes);
    QFile::remove(legacy);
}

void TestWindowState::failedWriteKeepsThePreviousFile()
{
    build();
    const QByteArray before = contents(statePath());
    QVERIFY(!before.isEmpty());
    {
        // The limit ends with the braces: the save started by addNewTab() falls under it and the
        // later saveStateSlot() does not. The root element's opening and closing tags take 13 and
        // 14 characters, so no complete state document fits into 16.
        FileSizeLimit limit(16);
        m_window->addNewTab();
    }
    // The failed save does not undo the action: the window has two tabs while the file still
    // describes one. The old content and its permissions must both survive, so the failure may not
    // truncate the file on the way.
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 2);
    QCOMPARE(contents(statePath()), before);
    QCOMPARE(mode(statePath()), 0600);
    // The next save that can write catches up.
    m_window->saveStateSlot();
    QCOMPARE(stateDocument().documentElement().elementsByTagName(QStringLiteral("centralWidget")).size(), 2);
}

void TestWindowState::restoreWritesNothingUntilALaterChange()
{
    // Indented in a way the window never writes: any save shows.
    const QByteArray stored("<application>\n    <leftPart width=\"300\"/>\n    <rightPart width=\"700\">\n"
                            "        <centralWidget tabTitle=\"One\" symbol=\"\" link=\"red\"/>\n"
                            "        <centralWidget tabTitle=\"Two\" symbol=\"\"/>\n    </rightPart>\n</application>\n");
    put(m_statePath, stored);
    build();
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 2);
    // Compared byte for byte. Parsing it would not do, because a rewritten file could hold the
    // same two tabs and differ in its layout alone.
    QCOMPARE(contents(statePath()), stored);
    m_window->addNewTab();
    QVERIFY(contents(statePath()) != stored);
    QCOMPARE(stateDocument().documentElement().elementsByTagName(QStringLiteral("centralWidget")).size(), 3);
}

void TestWindowState::restoreBuildsOneTabPerElementAndTheSplitter()
{
    put(m_statePath, "<application><leftPart width=\"311\"/><rightPart width=\"689\">"
                     "<centralWidget tabTitle=\"First\" symbol=\"\" link=\"red\"/>"
                     "<centralWidget tabTitle=\"Second\" symbol=\"NOSUCHSYMBOL\"/>"
                     "</rightPart></application>");
    build();
    const auto &tabs = ApplicationWindowTestAccess::centralWidgets(*m_window);
    // The keys are given in the order of the elements, starting at 1. The tests below rely on it
    // to pick the first and the second tab.
    QCOMPARE(tabs.keys(), (QList<quint64>{1, 2}));
    QCOMPARE(tabs.value(1)->getTabTitle(), QStringLiteral("First"));
    QCOMPARE(tabs.value(1)->getLinkedColor(), QStringLiteral("red"));
    // No "link": unlinked; a symbol the store does not hold: no listing.
    QCOMPARE(tabs.value(2)->getLinkedColor(), QStringLiteral("unlinked"));
    QVERIFY(tabs.value(2)->getListingId().isNull());
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->currentIndex(), 0);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->tabText(1), QStringLiteral("Second"));
    // The left pane gets back the 311 pixels stored for leftPart.
    QCOMPARE(ApplicationWindowTestAccess::splitter(*m_window)->sizes().value(0), 311);
}

void TestWindowState::damagedStateIsSetAsideAndTheDefaultsOpen_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QByteArray>("bytes");
    // A folder in its place fails open for every user, root included, as a
    // file of mode 000 does for anyone else.
    QTest::newRow("cannot be opened") << true << QByteArray("the user's layout");
    // The length is passed because the data starts with a NUL. A plain C string would end there
    // and make this row the same as the empty one.
    QTest::newRow("no XML") << false << QByteArray("\x00\x17garbage\xff\xfe", 12);
    QTest::newRow("cut short") << false
                               << QByteArray("<application><leftPart width=\"300\"><leftPanelWidget name=\"Top");
    QTest::newRow("empty") << false << QByteArray();
}

// A state file the start cannot use is kept aside whole, the user is told
// at start, and the window opens as on a first start rather than empty.
void TestWindowState::damagedStateIsSetAsideAndTheDefaultsOpen()
{
    QFETCH(bool, folder);
    QFETCH(QByteArray, bytes);
    // In the folder row the bytes go into a file named "kept" inside a folder that bears the state
    // file's name. When that folder is renamed the file moves with it, so the content can be
    // checked under the new name. In the other rows the suffix is empty and the path is the state
    // file's own.
    const QString inside = folder ? QStringLiteral("/kept") : QString();
    if (folder)
        QVERIFY(QDir().mkpath(m_statePath));
    put(m_statePath + inside, bytes);
    build();
    // The notice opens from the event loop and not from within build(), so the events have to run
    // before the list of opened boxes is read.
    QCoreApplication::processEvents();

    // Lists entries of every kind, because in the folder row it is a folder that was set aside and
    // asideFiles() would not see it.
    const QStringList aside = QDir(Utilities::getSaveLocation())
                                  .entryList({QFileInfo(m_statePath).fileName() + QStringLiteral(".unreadable-*")},
                                             QDir::AllEntries);
    QCOMPARE(aside.size(), 1);
    const QString keptAs = Utilities::getSaveLocation() + QLatin1Char('/') + aside.first();
    // For the empty row a missing file would compare equal as well, since contents() returns no
    // bytes for both. The count of one above is what proves that the file was kept.
    QCOMPARE(contents(keptAs + inside), bytes);
    // Told before any change of the user's.
    const QStringList told = fileBoxes(m_presenter->opened);
    // One box, and it names the file under which the bytes were kept, so the user can find them.
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().startsWith(PerUserFileNotices::setAsideTitle()));
    QVERIFY(told.first().contains(aside.first()));
    // The defaults: the first start's lists and one new tab, on file.
    LeftPanelController *panel = m_window->getLeftPanelController();
    QCOMPARE(panel->rowCount(), ApplicationWindow::defaultPanelRows().size());
    for (const auto &row : ApplicationWindow::defaultPanelRows())
        QVERIFY(panel->widgetExists(row.first, row.second));
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
    // In the folder row this path was a folder before the start. A plain file here shows that the
    // folder was moved out of the way and a new state written in its place.
    QVERIFY(QFileInfo(m_statePath).isFile());
    QCOMPARE(stateDocument().documentElement().elementsByTagName(QStringLiteral("centralWidget")).size(), 1);
    if (folder)
        QDir(keptAs).removeRecursively();
}

// When even the rename fails, the file stays exactly as it was for the whole
// run, the window still opens with the defaults, and the user is told at
// start that changes cannot be saved.
// Two files the start cannot read: one box names both, each in the words it
// has on its own, in the order the start read them, rather than two boxes
// opening over each other.
void TestWindowState::filesSetAsideAtStartAreToldInOneBox()
{
    // The username without an extension: the charts and alerts files of a user share this
    // beginning with the state file.
    const QString prefix = Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername();
    const QString charts = prefix + QStringLiteral("_charts.xml");
    const QString alerts = prefix + QStringLiteral("_alerts.xml");
    // init() removes the state file and the files set aside, but not these two, so the test has
    // to. The guard also runs when a check returns early. The window goes first, so that nothing
    // it does while closing comes after the removal. The paths are captured by value.
    auto removeFiles = qScopeGuard([this, charts, alerts] {
        destroy();
        QFile::remove(charts);
        QFile::remove(alerts);
    });
    // Both documents break off inside a tag, so neither can be read.
    put(charts, "<charts><chart symbol=\"SAT\"><extension");
    put(alerts, "<alerts><alert title=\"Mine");
    build();
    QCoreApplication::processEvents();

    const QStringList aside = asideFiles();
    // Two and not three: no state file was put, so its absence counts as a first start and nothing
    // is set aside for it.
    QCOMPARE(aside.size(), 2);
    // value(0) gives an empty string when the filter finds nothing, so a missing file fails the
    // check below instead of reading past the end of the list.
    const QString chartsAside = aside.filter(QStringLiteral("_charts.xml.unreadable-")).value(0);
    const QString alertsAside = aside.filter(QStringLiteral("_alerts.xml.unreadable-")).value(0);
    QVERIFY(!chartsAside.isEmpty() && !alertsAside.isEmpty());
    const QStringList told = fileBoxes(m_presenter->opened);
    QCOMPARE(told.size(), 1);
    // The whole text is compared, which fixes the order, charts before alerts, along with the
    // wording and the names the files were given.
    QCOMPARE(told.first(), PerUserFileNotices::setAsideTitle() + QLatin1Char('|')
                               + PerUserFileNotices::setAsideText({QStringLiteral("Charts and drawings: kept as ") + chartsAside,
                                                                   QStringLiteral("Alerts: kept as ") + alertsAside}));
}

void TestWindowState::stateThatCannotBeSetAsideIsLeftAlone()
{
    // A folder where the state file belongs can be neither read nor written as a file. With
    // renames also failing, the start has no way to free the path.
    QVERIFY(QDir().mkpath(m_statePath));
    put(m_statePath + QStringLiteral("/kept"), "the user's layout");
    {
        // Renames fail while this object lives. The destroy() below has to stay inside the braces:
        // the window saves once more as it goes, and with renames working again that save could
        // move the folder.
        PerUserFileTestAccess noRenames;
        build();
        QCoreApplication::processEvents();
        QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
        QCOMPARE(m_window->getLeftPanelController()->rowCount(), ApplicationWindow::defaultPanelRows().size());
        // Read before addNewTab(), so the box comes from the start itself and not from the first
        // change that could not be saved.
        const QStringList told = fileBoxes(m_presenter->opened);
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().startsWith(PerUserFileNotices::saveFailedTitle()));
        // A change and the closing each try to save. The checks after the braces show that neither
        // touched the folder or its content.
        m_window->addNewTab();
        destroy();
    }
    QVERIFY(QFileInfo(m_statePath).isDir());
    QCOMPARE(contents(m_statePath + QStringLiteral("/kept")), QByteArray("the user's layout"));
    QVERIFY(QDir(Utilities::getSaveLocation())
                .entryList({QFileInfo(m_statePath).fileName() + QStringLiteral(".unreadable-*")}, QDir::AllEntries)
                .isEmpty());
    QDir(m_statePath).removeRecursively();
}

// A start without the day's listings restores a tab without its listing; its
// symbol must survive saves and restarts, and the tab takes the listing once
// the store has it.
void TestWindowState::missingListingKeepsItsSymbol()
{
    put(m_statePath, "<application><leftPart/><rightPart>"
                     "<centralWidget tabTitle=\"ZZQT\" symbol=\"ZZQT\" listingId=\"4711\"/>"
                     "</rightPart></application>");
    // Parses the file again on each call. Without a centralWidget element the lookup gives a null
    // element whose attributes are empty, so the comparisons fail cleanly.
    const auto storedTab = [this] {
        return stateDocument().documentElement().elementsByTagName(QStringLiteral("centralWidget")).at(0).toElement();
    };
    // The second start reads what the first one saved, where the id has already become -1. That
    // the symbol is still there after both shows it does not depend on the stored id.
    for (int start = 0; start < 2; ++start) {
        build();
        QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
        QVERIFY(ApplicationWindowTestAccess::centralWidgets(*m_window).first()->getListingId().isNull());
        m_window->saveStateSlot();
        QCOMPARE(storedTab().attribute(QStringLiteral("symbol")), QStringLiteral("ZZQT"));
        // The tab has no listing, so -1 replaces the stored 4711. The symbol is what carries the
        // tab over to a later start.
        QCOMPARE(storedTab().attribute(QStringLiteral("listingId")), QStringLiteral("-1"));
        destroy();
    }
    build();
    ListingDatastore *store = m_provider->listingDatastore();
    // The store now knows the symbol under id 5, a different id from the 4711 in the first file,
    // so a match can have come from the symbol alone.
    store->setValues({{SimpleListingFieldEnum::eSymbol, QStringLiteral("ZZQT")}}, ListingId(5), ListingDatastore::Today);
    QCOMPARE(store->getListingId(QStringLiteral("ZZQT")), ListingId(5));
    // Sent by the test once the store holds the symbol; the open tab has to look its symbol up
    // again and take the listing without a restart.
    emit store->symbolsUpdated();
    CentralWidget *tab = ApplicationWindowTestAccess::centralWidgets(*m_window).first();
    QCOMPARE(tab->getListingId(), ListingId(5));
    m_window->saveStateSlot();
    QCOMPARE(storedTab().attribute(QStringLiteral("symbol")), QStringLiteral("ZZQT"));
    QCOMPARE(storedTab().attribute(QStringLiteral("listingId")), QStringLiteral("5"));
}

void TestWindowState::legacyGeometryKeyMovesToTheUser()
{
    // A geometry saved by a window at a known place, wider than the footer
    // needs whatever the market's state (its texts differ on a closed day).
    QByteArray geometry;
    {
        // The probe is never shown. It serves to get bytes in the real saveGeometry() format for a
        // known rectangle.
        QWidget probe;
        probe.setGeometry(120, 90, 1200, 760);
        geometry = probe.saveGeometry();
    }
    const QString userKey = ApplicationStateFile::geometryKey(Profile::instance()->getProfileUsername());
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        // Stored under the shared key, before the window exists. init() removed the user's own
        // key, so the start finds the geometry in the old place and nowhere else.
        settings.setValue(QStringLiteral("/geometry"), geometry);
    }
    put(m_statePath, "<application><leftPart/><rightPart/></application>");
    build();
    QCOMPARE(m_window->size(), QSize(1200, 760));
    Settings settings(Utilities::getMainSettingsFilePath());
    QVERIFY(!settings.contains(QStringLiteral("/geometry")));
    // Equal bytes mean that the value was moved as it stood and not saved afresh from the window.
    QCOMPARE(settings.value(userKey).toByteArray(), geometry);
}

void TestWindowState::geometryComesBackToThePixel_data()
{
    QTest::addColumn<QRect>("geometry");
    // A window near the top edge is where the restore used to push it down.
    QTest::newRow("near the top edge") << QRect(3, 5, 1200, 760);
    // Its frame in the screen's corner (the offscreen frame is 2 px wide).
    QTest::newRow("frame in the top-left corner") << QRect(2, 2, 1000, 640);
    QTest::newRow("inside the screen") << QRect(40, 60, 1100, 700);
}

void TestWindowState::geometryComesBackToThePixel()
{
    QFETCH(QRect, geometry);
    build();
    m_window->setGeometry(geometry);
    // Confirms that the window took the rectangle before the restarts. A later difference then
    // comes from saving and restoring and not from this first placement.
    QCOMPARE(m_window->geometry(), geometry);
    // Two restarts, each quitting through the window's close.
    for (int run = 1; run <= 2; ++run) {
        // close() returns true when the window accepts the closing. The geometry saved on this way
        // out is what the next build() restores.
        QVERIFY(m_window->close());
        destroy();
        build();
        // A window can still be moved or resized while it is being shown, so its place is read
        // after it is exposed and the pending events have run.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        // Geometry is the area without the frame. A restore that confused the two would shift the
        // window by the frame at each start, and a second run shows whether such a shift adds up.
        // The message names the run in which it first appeared.
        QVERIFY2(m_window->geometry() == geometry,
                 qPrintable(QStringLiteral("run %1: %2,%3 %4x%5")
                                .arg(run)
                                .arg(m_window->geometry().x())
                                .arg(m_window->geometry().y())
                                .arg(m_window->geometry().width())
                                .arg(m_window->geometry().height())));
    }
}

void TestWindowState::windowOffEveryScreenIsPlacedOnOne_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("placed");
    const QRect wide(0, 0, 1920, 1040);
    // The width of 1100 is kept and the right edge moved to the screen's: 1920 - 1100 = 820. The y
    // of 150 stays, because 150 + 700 = 850 is still above 1040.
    QTest::newRow("right of the screen: at its right edge")
        << QRect(4200, 150, 1100, 700) << wide << QSize(845, 234) << QRect(820, 150, 1100, 700);
    QTest::newRow("left of the screen: at its left edge")
        << QRect(-2600, 100, 1100, 700) << wide << QSize(845, 234) << QRect(0, 100, 1100, 700);
    // The x of 100 fits and stays. The bottom edge moves to the screen's: 1040 - 700 = 340.
    QTest::newRow("below the screen: at its bottom")
        << QRect(100, 3500, 1100, 700) << wide << QSize(845, 234) << QRect(100, 340, 1100, 700);
    // The screen starts at x = 1920, so -500 is raised to 1920 and not to 0. Its height is 1000,
    // so y becomes 1000 - 700 = 300.
    QTest::newRow("the screen left is not at the origin")
        << QRect(-500, 1800, 1000, 700) << QRect(1920, 0, 1280, 1000) << QSize(845, 234)
        << QRect(1920, 300, 1000, 700);
    // Both sides exceed the screen, so 2400 x 1500 is cut to 1366 x 728, which leaves the screen's
    // corner as the one place that fits.
    QTest::newRow("bigger than the screen: fills it")
        << QRect(3000, 200, 2400, 1500) << QRect(0, 0, 1366, 728) << QSize(845, 234) << QRect(0, 0, 1366, 728);
    // The content needs more than the screen has: the title bar's start
    // stays on it, the rest hangs out.
    QTest::newRow("content wider than the screen")
        << QRect(4200, 150, 1100, 700) << QRect(0, 0, 800, 600) << QSize(979, 234) << QRect(0, 0, 979, 600);
}

void TestWindowState::windowOffEveryScreenIsPlacedOnOne()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, available);
    QFETCH(QSize, minimum);
    QFETCH(QRect, placed);
    // In the last row the width of 1100 gives way to the 800 of the screen, but not below the
    // minimum of 979, while the height goes from 700 to 600, well over its minimum of 234. As 979
    // does not fit into 800, the left edge stays at 0 and the window reaches 179 past the right.
    QCOMPARE(ApplicationStatePersistence::placedOnScreen(frame, available, minimum), placed);
}

namespace {
// The bytes QWidget::saveGeometry() writes (its third form): the frame, the
// rectangle a maximized window goes back to, the screen, the two states,
// the screen's width and the window's own rectangle.
QByteArray savedGeometry(const QRect &frame, const QRect &normal, bool maximized, const QRect &geometry)
{
    // With this stream version a QRect takes four 32-bit numbers: left, top, right and bottom. The
    // fields therefore need 4 + 2 + 2 + 16 + 16 + 4 + 1 + 1 + 4 + 16 = 66 bytes. Their order and
    // their types must stay as they are, or QWidget::restoreGeometry() reads the wrong values.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_0);
    stream << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << normal << qint32(0)
           << quint8(maximized) << quint8(0) << qint32(800) << geometry;
    return bytes;
}
}

void TestWindowState::storedGeometryLeavesTheCornerOnAScreen_data()
{
    QTest::addColumn<QByteArray>("saved");
    // Lies wholly to the right of the screen width of 800 that savedGeometry() writes, whichever
    // of the rectangles is used.
    const QRect far(3000, 100, 640, 480);
    QTest::newRow("own rectangle off the screen") << savedGeometry(far, far, false, far);
    // Qt's restore goes by the others and keeps only part of the window
    // on the screen.
    QTest::newRow("own rectangle does not read") << savedGeometry(far, far, false, QRect(800, 3000, -699, 640));
    // The fields before the last rectangle take 4 + 2 + 2 + 16 + 16 + 4 + 1 + 1 + 4 = 50 bytes, so
    // this cuts off exactly the window's own rectangle and leaves the others whole.
    QTest::newRow("own rectangle missing") << savedGeometry(far, far, false, QRect()).left(50);
    // Qt's restore takes a place near the end of an int from the others.
    QTest::newRow("place past any reach") << QByteArray::fromBase64(
        "AdnQywADAAAAAABaAAAARgAAAu3/////AAACQwAAAGQAAABkAAAC4wAAAkMAAAAAAAAAAAMggAAAZAAAAGQAAALjAAACQw==");
    QTest::newRow("cut short, place past any reach")
        << QByteArray::fromBase64("AdnQywADCAAAAA0AAAAAAD8AAAMfAAACAAADIIAAAGE9AABkAAAC4wAA0QJD");
}

void TestWindowState::storedGeometryLeavesTheCornerOnAScreen()
{
    QFETCH(QByteArray, saved);
    QWidget window;
    window.setMinimumSize(200, 150);
    // A known place to compare with, set before the restore, so that a restore which turns the
    // bytes down can be recognised by the window not having moved.
    const QRect before(100, 100, 640, 480);
    window.setGeometry(before);
    ApplicationStatePersistence::restoreWindowGeometry(&window, saved);
    const QRect after = window.geometry();
    // Two outcomes pass: the window stayed where it was, or its top-left corner lies on a screen.
    // screenAt() returns null for a point that no screen contains. The rows feed damaged data, so
    // the exact place is left open.
    QVERIFY2(after == before || QGuiApplication::screenAt(after.topLeft()),
             qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));
}

void TestWindowState::panelRowsComeBackFromTheFile()
{
    build();
    // Added on top of the default rows, so after the restart one row more than the defaults is
    // expected. The row is then looked up by title and type, since the count alone would accept a
    // wrong one.
    m_window->getLeftPanelController()->addWidget(QStringLiteral("My scan"), LeftPanelWidgetType::NewsScanWidget);
    m_window->saveStateSlot();
    destroy();
    build();
    LeftPanelController *panel = m_window->getLeftPanelController();
    QCOMPARE(panel->rowCount(), ApplicationWindow::defaultPanelRows().size() + 1);
    QVERIFY(panel->widgetExists(QStringLiteral("My scan"), LeftPanelWidgetType::NewsScanWidget));
}

void TestWindowState::everyTriggerSaves_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::newRow("new tab") << "addNewTab";
    QTest::newRow("close tab") << "closeTab";
    QTest::newRow("undock") << "tabUndock";
    QTest::newRow("panel request") << "onAddWidgetToLeftPanel";
    QTest::newRow("panel view") << "saveState";
    QTest::newRow("logout") << "applicationLogout";
    QTest::newRow("close event") << "close";
    QTest::newRow("destructor") << "destroy";
}

void TestWindowState::everyTriggerSaves()
{
    QFETCH(QString, trigger);
    build();
    // A second workspace tab, so that closing or undocking one still leaves another on the bar.
    m_window->addNewTab();
    // With the file gone, its existence at the end proves a save by the trigger and not an earlier
    // one. The check on remove() also shows that a file was there to begin with.
    QVERIFY(QFile::remove(statePath()));
    if (trigger == QLatin1String("addNewTab"))
        m_window->addNewTab();
    else if (trigger == QLatin1String("closeTab"))
        m_window->closeTab(0);
    else if (trigger == QLatin1String("tabUndock"))
        m_window->tabUndock();
    else if (trigger == QLatin1String("onAddWidgetToLeftPanel"))
        m_window->onAddWidgetToLeftPanel(QStringLiteral("Watched"), LeftPanelWidgetType::WatchlistWidget);
    else if (trigger == QLatin1String("saveState"))
        QVERIFY(QMetaObject::invokeMethod(m_window->getLeftSideWidget()->rootObject(), "saveState"));
    else if (trigger == QLatin1String("applicationLogout"))
        m_window->applicationLogout();
    else if (trigger == QLatin1String("close"))
        m_window->close();
    else if (trigger == QLatin1String("destroy"))
        destroy();
    // Only the existence is checked here. The path fixed in initTestCase() is used because the
    // last row has destroyed the window.
    QVERIFY(QFile::exists(m_statePath));
}

// A program that is killed after a move, a resize or a splitter drag keeps
// the arrangement: the drag is written once, after it rests, and the file
// holds where it ended.
void TestWindowState::layoutDragIsSavedOnceItRests_data()
{
    QTest::addColumn<QString>("drag");
    QTest::newRow("main window moved") << "move";
    QTest::newRow("main window resized") << "resize";
    QTest::newRow("undocked tab moved and resized") << "undocked";
    QTest::newRow("undocked panel view moved and resized") << "panel";
    QTest::newRow("splitter dragged") << "splitter";
}

void TestWindowState::layoutDragIsSavedOnceItRests()
{
    QFETCH(QString, drag);
    build();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->setGeometry(40, 60, 1100, 700);
    QWidget *undocked = nullptr;
    if (drag == QLatin1String("undocked")) {
        m_window->tabUndock();
        // A docked tab is a child inside the window. Undocking makes it a top-level window, so
        // isWindow() picks out the one that was undocked.
        for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window)) {
            if (tab->isWindow())
                undocked = tab;
        }
    } else if (drag == QLatin1String("panel")) {
        // The panel row is detached by its title and type, and the window it becomes is then
        // fetched with the same pair.
        m_window->getLeftPanelController()->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
        undocked = m_window->getLeftPanelController()->getDetachedWidget(QStringLiteral("Halts/SSR"),
                                                                          LeftPanelWidgetType::HaltSSRWidget);
    }
    // Both undocked cases start from the same known rectangle, so they share the steps below and
    // the sizes expected at the end.
    if (undocked) {
        QVERIFY(undocked->isWindow());
        QVERIFY(QTest::qWaitForWindowExposed(undocked));
        undocked->setGeometry(300, 200, 800, 500);
    }
    // Whatever the set-up moved is on file and rested.
    m_window->saveStateSlot();
    QCoreApplication::processEvents();
    // Created after the set-up has been saved, so that the counts cover the drag and nothing
    // before it. One watches the state file, the other the settings file where the main window's
    // geometry is kept.
    FileWrites stateFile(statePath());
    FileWrites settingsFile(Utilities::getMainSettingsFilePath());
    QVERIFY(stateFile.isValid() && settingsFile.isValid());
    // The window's own count of state saves, taken as a baseline because build() and the set-up
    // have already saved.
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);

    QSplitter *splitter = ApplicationWindowTestAccess::splitter(*m_window);
    // Handle 1 sits between the first and the second pane. Qt keeps handle 0 hidden, as there is
    // no pane before it.
    QSplitterHandle *handle = splitter->handle(1);
    const QPoint grip = handle->rect().center();
    if (drag == QLatin1String("splitter")) {
        // The splitter follows the mouse only between a press on its handle and the release, so
        // the press is sent before the steps and the release after them.
        QMouseEvent press(QEvent::MouseButtonPress, grip, handle->mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
    }
    const int leftBefore = splitter->sizes().value(0);
    // A drag: many small steps, each its own event.
    for (int step = 1; step <= 12; ++step) {
        // After 12 steps the main window stands at 40 + 60 = 100 and 60 + 36 = 96, or measures
        // 1300 - 120 = 1180 by 700 - 60 = 640. The undocked window ends at 800 - 72 = 728 by 500 +
        // 36 = 536. The checks at the end use these numbers, so change both together.
        if (drag == QLatin1String("move"))
            m_window->move(40 + 5 * step, 60 + 3 * step);
        else if (drag == QLatin1String("resize"))
            // Wider than the footer needs at any hour (its session text
            // sets the window's least width).
            m_window->resize(1300 - 10 * step, 700 - 5 * step);
        else if (undocked)
            undocked->setGeometry(300 + 4 * step, 200 + 2 * step, 800 - 6 * step, 500 + 3 * step);
        else {
            // Given in the handle's own coordinates, with the left button held. mapToGlobal() is
            // called anew at each step because the handle moves along with the drag.
            const QPoint to = grip + QPoint(-6 * step, 0);
            QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(handle, &move);
        }
        // Lets the step arrive as its own event. The pause has to stay well below
        // LAYOUT_SAVE_DELAY_MS, otherwise the layout would count as rested between two steps and
        // be saved too early.
        QTest::qWait(20);
    }
    if (drag == QLatin1String("splitter")) {
        const QPoint to = grip + QPoint(-72, 0);
        QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        // Checks the direction only. The handle moves under the mouse positions, which are
        // relative to it, so the left pane does not have to be exactly 72 narrower.
        QVERIFY(splitter->sizes().value(0) < leftBefore);
    }
    // Nothing is written while the drag goes on...
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window), writes);
    // ...and once it has rested, one save.
    QTRY_COMPARE_WITH_TIMEOUT(ApplicationWindowTestAccess::stateWrites(*m_window), writes + 1,
                              ApplicationStatePersistence::LAYOUT_SAVE_DELAY_MS + 4000);
    // Waits through another full delay: a second save that was still pending would come in this
    // time and raise the count to writes + 2.
    QTest::qWait(ApplicationStatePersistence::LAYOUT_SAVE_DELAY_MS + 300);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window), writes + 1);
    // The same result seen from outside the window, by the writes to the file itself.
    QCOMPARE(stateFile.count(), 1);

    // What a killed program leaves on disk is where the drag ended.
    const QString geometryKey = ApplicationStateFile::geometryKey(Profile::instance()->getProfileUsername());
    // The main window's geometry is kept in the settings file under the user's key and not in the
    // state document, so the move and resize cases look here.
    const QByteArray storedGeometry = Settings(Utilities::getMainSettingsFilePath()).value(geometryKey).toByteArray();
    const QDomElement root = stateDocument().documentElement();
    if (drag == QLatin1String("move") || drag == QLatin1String("resize")) {
        QCOMPARE(settingsFile.count(), 1);
        if (drag == QLatin1String("move"))
            QCOMPARE(m_window->pos(), QPoint(100, 96));
        else
            QCOMPARE(m_window->size(), QSize(1180, 640));
        // Compares with what the window would save at this moment, so the stored place has to be
        // the last one and not one passed on the way.
        QCOMPARE(storedGeometry, m_window->saveGeometry());
    } else if (drag == QLatin1String("undocked")) {
        QDomElement tab;
        const QDomNodeList tabs = root.elementsByTagName(QStringLiteral("centralWidget"));
        // Goes by the detached attribute and not by position, since the file holds the docked tab
        // as well. If no tab carries it, the element stays null and the check below fails.
        for (int i = 0; i < tabs.size(); ++i) {
            if (tabs.at(i).toElement().attribute(QStringLiteral("detached")) == QLatin1String("true"))
                tab = tabs.at(i).toElement();
        }
        QVERIFY(!tab.isNull());
        // The position is read from the window, because pos() counts the frame while setGeometry()
        // set the area inside it. The size has no such offset and is compared with the computed
        // 728 x 536.
        QCOMPARE(tab.attribute(QStringLiteral("pos_x")).toInt(), undocked->pos().x());
        QCOMPARE(tab.attribute(QStringLiteral("pos_y")).toInt(), undocked->pos().y());
        QCOMPARE(tab.attribute(QStringLiteral("width")).toInt(), 728);
        QCOMPARE(tab.attribute(QStringLiteral("height")).toInt(), 536);
    } else if (drag == QLatin1String("panel")) {
        const QDomElement window = root.elementsByTagName(QStringLiteral("undockedWidget")).at(0).toElement();
        QCOMPARE(window.attribute(QStringLiteral("itemTitle")), QStringLiteral("Halts/SSR"));
        QCOMPARE(window.attribute(QStringLiteral("x")).toInt(), undocked->x());
        QCOMPARE(window.attribute(QStringLiteral("y")).toInt(), undocked->y());
        QCOMPARE(window.attribute(QStringLiteral("width")).toInt(), 728);
        QCOMPARE(window.attribute(QStringLiteral("height")).toInt(), 536);
    } else {
        // Compared with the splitter's present sizes, since the final width follows from the drag
        // and is not known in advance.
        QCOMPARE(root.firstChildElement(QStringLiteral("leftPart")).attribute(QStringLiteral("width")).toInt(),
                 splitter->sizes().value(0));
    }
}

// A window dragged away and back within one rest is where it is on file:
// nothing is written.
void TestWindowState::layoutDraggedBackWritesNothing()
{
    build();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->saveStateSlot();
    // Showing the window can start a delayed save of its own. Waiting longer than the delay lets
    // it pass before the count is taken, so it is not mistaken for one caused by the drag.
    QTest::qWait(ApplicationStatePersistence::LAYOUT_SAVE_DELAY_MS + 300);
    const int writes = ApplicationWindowTestAccess::stateWrites(*m_window);
    FileWrites stateFile(statePath());
    FileWrites settingsFile(Utilities::getMainSettingsFilePath());
    QVERIFY(stateFile.isValid() && settingsFile.isValid());

    const QPoint at = m_window->pos();
    m_window->move(at + QPoint(100, 100));
    // Long enough for the first move to be handled as an event of its own, and far shorter than
    // the delay, so both moves fall into one rest.
    QTest::qWait(20);
    m_window->move(at);
    // A save that the moves had started would have come by now, so unchanged counts mean that none
    // was made. The settings file is watched too, as the main window's geometry goes there.
    QTest::qWait(ApplicationStatePersistence::LAYOUT_SAVE_DELAY_MS + 500);
    QCOMPARE(ApplicationWindowTestAccess::stateWrites(*m_window), writes);
    QCOMPARE(stateFile.count(), 0);
    QCOMPARE(settingsFile.count(), 0);
}

// --- Menus -----------------------------------------------------------------------

void TestWindowState::freshSettingsCheckTheDefaults()
{
    build();
    for (const char *checked : {"Light Theme", "Normal", "Show empty candles", "Preserve zoom", "Cursor cross lines",
                                "Limit zoom", "Cursor Tool"}) {
        // Checks first that the entry exists, so a renamed entry fails with its text instead of
        // crashing on the null that findEntry() returns.
        QVERIFY2(entry(QLatin1String(checked)), checked);
        QVERIFY2(entry(QLatin1String(checked))->isChecked(), checked);
    }
    for (const char *unchecked : {"Dark Theme", "Fixed candle width", "Draw candle borders",
                                  "Hide Level Book Entry Bar", "Zoom Tool"}) {
        QVERIFY2(entry(QLatin1String(unchecked)), unchecked);
        QVERIFY2(!entry(QLatin1String(unchecked))->isChecked(), unchecked);
    }
    // "Ask" under both default sub-menus.
    for (const char *title : {" Stock Search", " Stock Double Click"}) {
        QMenu *menu = findSubMenu(userMenu(), QLatin1String(title));
        QVERIFY2(menu, title);
        QVERIFY(menu->actions().at(0)->isChecked());
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Ask"));
    }
    QCOMPARE(ApplicationWindowTestAccess::gridlineLabel(*m_window)->text(), QStringLiteral("0%"));
    QCOMPARE(m_window->getGridlineOpacity(), 0.0f);
    Settings settings(Utilities::getMainSettingsFilePath());
    // init() removed the stored choices and a missing value reads as 0, so 1 here shows that the
    // start itself stores the normal factor.
    QCOMPARE(settings.value(QStringLiteral("userSettings/fontFactor")).toFloat(), 1.0f);
}

void TestWindowState::storedFontFactorChoosesItsEntry_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<float>("after");
    // A stored double can miss the offered factor by a rounding error: 1.1500001 still means
    // Large. The 1.2 below lies between 1.15 and 1.3 and is near neither, so it falls back to
    // Normal and 1.0 replaces it. QCOMPARE allows floats a tiny difference too.
    QTest::newRow("1.1500001: Large") << 1.1500001 << "Large" << 1.15f;
    QTest::newRow("1.2: Normal") << 1.2 << "Normal" << 1.0f;
    QTest::newRow("0.7: Extra Small") << 0.7 << "Extra Small" << 0.7f;
}

void TestWindowState::storedFontFactorChoosesItsEntry()
{
    QFETCH(double, stored);
    QFETCH(QString, checked);
    QFETCH(float, after);
    // Written before build(), because the menu picks its entry from the stored factor while it is
    // made.
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("userSettings/fontFactor"), stored);
    build();
    QVERIFY(entry(checked)->isChecked());
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/fontFactor")).toFloat(),
             after);
    QCOMPARE(StyleManager::getFontFactor(), after);
}

void TestWindowState::eachChoiceStoresOnceAndAnnouncesOnce()
{
    build();
    // Created after build(), so that signals sent during the start are not counted. Each trigger
    // below must then raise the count by exactly one.
    QSignalSpy theme(m_window.get(), &ApplicationWindow::themeChanged);
    entry(QStringLiteral("Small"))->trigger();
    QCOMPARE(theme.count(), 1);
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/fontFactor")).toFloat(), 0.85f);
    entry(QStringLiteral("Extra Large"))->trigger();
    QCOMPARE(theme.count(), 2);
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/fontFactor")).toFloat(), 1.3f);
    entry(QStringLiteral("Dark Theme"))->trigger();
    QCOMPARE(theme.count(), 3);
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/theme")).toString(),
             QStringLiteral("dark"));
    entry(QStringLiteral("Draw candle borders"))->trigger();
    QCOMPARE(theme.count(), 4);
    QVERIFY(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/candleBorder")).toBool());
    // The default tool tells nobody.
    entry(QStringLiteral("Zoom Tool"))->trigger();
    QCOMPARE(theme.count(), 4);
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/defaultTool")).toInt(), 1);
    // StyleManager's theme is shared and outlasts this window, so the light theme is put back for
    // the tests that follow.
    entry(QStringLiteral("Light Theme"))->trigger();
}

namespace {
// WCAG relative luminance and contrast ratio: how far apart two colours read.
double luminance(const QColor &color)
{
    // Undoes the gamma curve of one channel, given from 0 to 1. The three weights add up to 1, so
    // white comes out as 1 and black as 0.
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

// The order of the two colours does not matter. Black and white give 1.05 / 0.05 = 21, the highest
// possible, and two equal colours give 1.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}
}

void TestWindowState::frameTakesTheThemeColours_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("theme");
    QTest::newRow("dark") << QStringLiteral("Dark Theme") << int(DarkTheme);
    QTest::newRow("light") << QStringLiteral("Light Theme") << int(LightTheme);
}

// The areas whose form or view paints a colour of its own: the logo strip,
// the left panel's header, the footer with its bar, and the price in the
// tab header, which must stay readable on the header's background.
void TestWindowState::frameTakesTheThemeColours()
{
    QFETCH(QString, choice);
    QFETCH(int, theme);
    // The expected colours come from the theme's own properties, so a change of a colour in the
    // theme does not need a change here.
    const QMap<QString, QString> props =
        StyleManager::getProperties(StyleManager::readTheme(static_cast<AppTheme>(theme)));
    const QColor header(props.value(QStringLiteral("headerBackground")));
    const QColor window(props.value(QStringLiteral("windowBackground")));
    // A property that is missing gives an invalid colour, which would otherwise be compared as if
    // it were black.
    QVERIFY(header.isValid() && window.isValid());

    build();
    // The theme is shared between windows and tests. The guard restores it even when one of the
    // many checks below returns early.
    auto lightAgain = qScopeGuard([] { StyleManager::loadTheme(LightTheme); });
    m_window->resize(1200, 800);
    entry(choice)->trigger();
    QCoreApplication::processEvents();

    auto *logo = m_window->findChild<QWidget *>(QStringLiteral("leftSideHeader"));
    QVERIFY(logo);
    const QImage logoShot = logo->grab().toImage();
    // Taken just inside the bottom right corner, as a sample of the strip's background. rgb()
    // leaves out transparency, so the colours alone are compared.
    QCOMPARE(logoShot.pixelColor(logoShot.width() - 3, logoShot.height() - 3).rgb(), header.rgb());

    auto *side = m_window->findChild<QQuickWidget *>(QStringLiteral("leftSideWidget"));
    QVERIFY(side && side->rootObject());
    auto *toolbar = side->rootObject()->findChild<QQuickItem *>(QStringLiteral("panelToolbar"));
    QVERIFY(toolbar);
    // Takes a point two units below the toolbar's top edge and turns it into scene coordinates,
    // because the toolbar lies somewhere inside the widget's scene. They are then used as pixel
    // coordinates of the grabbed image.
    const QPointF inToolbar = toolbar->mapToScene(QPointF(toolbar->width() / 2, 2));
    QCOMPARE(side->grabFramebuffer().pixelColor(inToolbar.toPoint()).rgb(), header.rgb());

    auto *footer = m_window->findChild<QWidget *>(QStringLiteral("footerFrame"));
    QVERIFY(footer);
    const QImage footerShot = footer->grab().toImage();
    QCOMPARE(footerShot.pixelColor(5, footerShot.height() / 2).rgb(), window.rgb());
    // Grabbed one by one, because a child frame can paint a background of its own over a footer
    // that is right.
    for (const char *name : {"connectedFrame", "intradayFrame", "progressBarFrame", "previousDayFrame"}) {
        auto *frame = footer->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(frame, name);
        QCOMPARE(frame->grab().toImage().pixelColor(1, 1).rgb(), window.rgb());
    }
    auto *bar = footer->findChild<QQuickWidget *>(QStringLiteral("bottomBar"));
    QVERIFY(bar);
    QCOMPARE(bar->grabFramebuffer().pixelColor(1, 1).rgb(), window.rgb());
    auto *date = footer->findChild<QLabel *>(QStringLiteral("labelIntradayDate"));
    QVERIFY(date);
    // 4.5 is the least contrast that WCAG asks for text of normal size at level AA. The text
    // colour is read from the palette under the label's own foreground role.
    QVERIFY2(contrast(date->palette().color(date->foregroundRole()), window) >= 4.5,
             qPrintable(date->palette().color(date->foregroundRole()).name()));

    CentralWidget *tab = ApplicationWindowTestAccess::centralWidgets(*m_window).first();
    auto *price = tab->findChild<QLabel *>(QStringLiteral("lastPrice"));
    auto *strip = tab->findChild<QWidget *>(QStringLiteral("mainwindowtoolbar"));
    QVERIFY(price && strip);
    // Applies the style sheet to the label now, so that the palette read below holds the colour
    // the label really paints with.
    price->ensurePolished();
    const QImage stripShot = strip->grab().toImage();
    // A pixel at the strip's right end, next to its top edge, stands for the background that the
    // price is drawn on.
    const QColor behind = stripShot.pixelColor(stripShot.width() - 2, 1);
    const QColor text = price->palette().color(price->foregroundRole());
    QVERIFY2(contrast(text, behind) >= 4.5, qPrintable(text.name() + QStringLiteral(" on ") + behind.name()));
}

void TestWindowState::storedDefaultOutsideTheChoicesChecksNone()
{
    // Three choices are offered and 5 belongs to none of them. It must neither check an entry nor
    // be replaced by a default.
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("userSettings/stockSearchOpenNewTab"), 5);
    build();
    QMenu *menu = findSubMenu(userMenu(), QStringLiteral(" Stock Search"));
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 3);
    for (QAction *action : menu->actions())
        QVERIFY2(!action->isChecked(), qPrintable(action->text()));
    // Building the menu wrote nothing over the stored value.
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/stockSearchOpenNewTab")).toInt(), 5);
    // The third entry stores 1, so the stored value is not the entry's place in the menu.
    menu->actions().at(2)->trigger();
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/stockSearchOpenNewTab")).toInt(), 1);
}

void TestWindowState::gridlineSliderStoresAndShowsItsValue()
{
    build();
    QSlider *slider = ApplicationWindowTestAccess::gridlineSlider(*m_window);
    QVERIFY(slider);
    slider->setValue(37);
    // The slider counts whole percent, the setting holds a fraction: 37 is stored as 0.37.
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(QStringLiteral("userSettings/gridlineOpacity")).toFloat(), 0.37f);
    QCOMPARE(ApplicationWindowTestAccess::gridlineLabel(*m_window)->text(), QStringLiteral("37%"));
    QCOMPARE(m_window->getGridlineOpacity(), 0.37f);
    slider->setValue(53);
    QCOMPARE(ApplicationWindowTestAccess::gridlineLabel(*m_window)->text(), QStringLiteral("53%"));
    // The stored value comes back at the next start: 0.53 as a float is a
    // hair below it, which must not lose a percent.
    destroy();
    build();
    // Cutting off the decimals of a value just under 53 would give 52 here, so the percent has to
    // be rounded.
    QCOMPARE(ApplicationWindowTestAccess::gridlineSlider(*m_window)->value(), 53);
    QCOMPARE(ApplicationWindowTestAccess::gridlineLabel(*m_window)->text(), QStringLiteral("53%"));
    // Out of range: clamped.
    destroy();
    // Stored while no window is open, so the start is the first to read it and no running window
    // writes over it.
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("userSettings/gridlineOpacity"), 4.5);
    build();
    // Unclamped, 4.5 would mean 450 percent; the slider ends at 100.
    QCOMPARE(ApplicationWindowTestAccess::gridlineSlider(*m_window)->value(), 100);
}

void TestWindowState::dateFormatMenuStoresAndRelabels_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("checkedIndex");
    QTest::addColumn<QString>("start");
    // A null string means that the test stores nothing at all, unlike an empty value under the
    // key.
    QTest::newRow("nothing stored") << QString() << 0 << "7AM";
    QTest::newRow("day first") << EU_DATE_TIME_FORMAT << 1 << "7:00";
    // The format counts as a match only with its surrounding blanks. Trimmed, it equals neither
    // choice and the month-first entry at index 0 is used.
    QTest::newRow("day first without blanks") << EU_DATE_TIME_FORMAT.trimmed() << 0 << "7AM";
}

void TestWindowState::dateFormatMenuStoresAndRelabels()
{
    QFETCH(QString, stored);
    QFETCH(int, checkedIndex);
    QFETCH(QString, start);
    // Tests for null and not for empty, which is what the first row passes to leave the key out.
    if (!stored.isNull())
        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, stored);
    build();
    QMenu *menu = ApplicationWindowTestAccess::dateTimeMenu(*m_window);
    QCOMPARE(menu->actions().size(), 1);
    QMenu *formats = menu->actions().at(0)->menu();
    QVERIFY(formats);
    QCOMPARE(formats->title(), QStringLiteral("Date Time format"));
    QCOMPARE(formats->actions().at(checkedIndex)->isChecked(), true);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("startTimeText"))->text(), start);

    // Choosing the other format stores it and relabels the footer.
    QSignalSpy changed(m_window.get(), &ApplicationWindow::dayTimeFormatChanged);
    // There are two formats, month first at 0 and day first at 1, so this picks the one that is
    // not checked. In all rows the choice must store the whole constant, blanks included.
    const int other = 1 - checkedIndex;
    formats->actions().at(other)->trigger();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(Settings(Utilities::getMainSettingsFilePath()).value(DAY_TIME_FORMAT_KEY).toString(),
             other == 1 ? EU_DATE_TIME_FORMAT : US_DATE_TIME_FORMAT);
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("startTimeText"))->text(),
             other == 1 ? QStringLiteral("7:00") : QStringLiteral("7AM"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("closeTimeText"))->text(),
             other == 1 ? QStringLiteral("20:00") : QStringLiteral("8PM"));
}

void TestWindowState::closeAllOtherTabsKeepsTheCurrentOne()
{
    build();
    for (int i = 0; i < 4; ++i)
        m_window->addNewTab();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
    // The first tab, four new ones and the add-tab tab: 1 + 4 + 1 = 6.
    QCOMPARE(tabs->count(), 6);
    tabs->setCurrentIndex(2);
    // Kept to check which tab survives. The count alone would also accept the wrong one.
    QWidget *third = tabs->widget(2);
    findEntry(ApplicationWindowTestAccess::tabMenu(*m_window), QStringLiteral("Close All Other Tabs"))->trigger();
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->widget(0), third);
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
    QCOMPARE(stateDocument().documentElement().elementsByTagName(QStringLiteral("centralWidget")).size(), 1);
}

void TestWindowState::closeAllLeavesTheAddTabTab()
{
    build();
    m_window->addNewTab();
    m_window->addNewTab();
    // An undocked tab is not on the bar and stays.
    m_window->tabUndock();
    // Three workspace tabs less the undocked one, plus the add-tab tab: 3 - 1 + 1 = 3.
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(), 3);
    findEntry(ApplicationWindowTestAccess::addTabMenu(*m_window), QStringLiteral("Close All"))->trigger();
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(), 1);
    // The one left is the undocked tab: closing goes by what is on the bar, while centralWidgets()
    // also counts tabs in windows of their own.
    QCOMPARE(ApplicationWindowTestAccess::centralWidgets(*m_window).size(), 1);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->widget(0)->objectName(), QStringLiteral("addTab"));
}

void TestWindowState::rightClickOnTheTabBar_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<int>("current");
    // The last column is the tab that is current after the click, with 1 current before it. A
    // click on a workspace tab also switches to that tab, here to 0; the other two rows leave the
    // current tab alone.
    QTest::newRow("workspace tab") << "tab 0" << "tabMenu" << 0;
    QTest::newRow("add-tab tab") << "add tab" << "addTabMenu" << 1;
    QTest::newRow("top edge of a tab") << "top edge" << "" << 1;
}

void TestWindowState::rightClickOnTheTabBar()
{
    QFETCH(QString, where);
    QFETCH(QString, menu);
    QFETCH(int, current);
    build();
    m_window->addNewTab();
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_window);
    // The new tab at index 1 is current, between the first tab at 0 and the add-tab tab at 2. The
    // rows rely on this starting point.
    QCOMPARE(tabs->currentIndex(), 1);
    QTabBar *bar = tabs->tabBar();
    QPoint at;
    if (where == QLatin1String("tab 0"))
        at = bar->tabRect(0).center() + QPoint(0, 6);
    else if (where == QLatin1String("add tab"))
        at = bar->tabRect(bar->count() - 1).center() + QPoint(-4, 6);
    else
        at = bar->tabRect(0).topLeft() + QPoint(bar->tabRect(0).width() / 2, 5);
    // The press alone must open the menu; no release follows. Both menus are then checked, so that
    // the wrong one opening fails as well.
    QTest::mousePress(bar, Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(ApplicationWindowTestAccess::tabMenu(*m_window)->isVisible(), menu == QLatin1String("tabMenu"));
    QCOMPARE(ApplicationWindowTestAccess::addTabMenu(*m_window)->isVisible(), menu == QLatin1String("addTabMenu"));
    QCOMPARE(tabs->currentIndex(), current);
    // An open popup would stay over the window and take the input of what follows. Hiding the menu
    // that was not shown does no harm.
    ApplicationWindowTestAccess::tabMenu(*m_window)->hide();
    ApplicationWindowTestAccess::addTabMenu(*m_window)->hide();
}

void TestWindowState::userMenuOrder()
{
    build();
    QStringList texts;
    for (QAction *action : userMenu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // The first entry shows the user's name, which is not what this test is about, so a fixed text
    // takes its place. The rest is compared exactly, including the leading blanks of the
    // sub-menus.
    texts.first() = QStringLiteral("<name>");
    QCOMPARE(texts, (QStringList{"<name>", "Edit Profile", "-", "Platform", " Themes", " Font Size", " Defaults",
                                 " Chart", " Level 2", "Check for updates", "Update Now", "Logout", "Reset",
                                 "Version: " QUORVANE_VERSION}));
    QVERIFY(!entry(QStringLiteral("Platform"))->isEnabled());
    QCOMPARE(userMenu()->layoutDirection(), Qt::RightToLeft);
    QMenu *chart = findSubMenu(userMenu(), QStringLiteral(" Chart"));
    QStringList chartTexts;
    for (QAction *action : chart->actions())
        chartTexts << action->text();
    QCOMPARE(chartTexts, (QStringList{"Fixed candle width", "Show empty candles", "Preserve zoom", "Draw candle borders",
                                      "Cursor cross lines", "Limit zoom", " Default Tool", " Gridline opacity"}));
    // Sub-menus open to the left of the menu at the window's right edge.
    QVERIFY(qobject_cast<QMenuEx *>(chart));
}

namespace {
// A message handler is a plain function and cannot capture anything, so the list it fills has to
// be reachable without an object.
QStringList &cssWarnings()
{
    static QStringList lines;
    return lines;
}
// The handler captureCss replaced: the QML-warning check, and Qt Test's
// behind it.
QtMessageHandler &handlerBeforeCss()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}
// Picks out Qt's complaints about style sheets it cannot parse. Nothing is swallowed: a message
// that is kept is passed on as well.
void captureCss(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("QCssParser")))
        cssWarnings() << message;
    // Every message goes on: a QML warning while the menus are shown fails
    // the test as anywhere else, and Qt Test still prints and matches them.
    if (QtMessageHandler previous = handlerBeforeCss())
        previous(type, context, message);
}
}

void TestWindowState::menuStyleSheetsParse()
{
    build();
    cssWarnings().clear();
    // Installing returns the handler that was active, and captureCss() needs it to pass messages
    // on. It is put back by the guard below.
    handlerBeforeCss() = qInstallMessageHandler(captureCss);
    // Whatever fails below, the handler before goes back in place.
    const auto restore = qScopeGuard([] { qInstallMessageHandler(handlerBeforeCss()); });
    // A QML message reaches the QML-warning check and Qt Test through the
    // capture: expected by both here, it fails the test if either misses it.
    QmlWarningCheck::expect(QStringLiteral("menu check passes messages on"));
    QTest::ignoreMessage(QtWarningMsg, "menu check passes messages on");
    // The "qml" category makes this look like a message from the QML engine, which is what the
    // check goes by.
    QMessageLogger(nullptr, 0, nullptr, "qml").warning("menu check passes messages on");
    // The window's menus, and a tab's: its presets, its colour links and the
    // Full View's layout menu, which is made when asked for (shown, it is
    // styled at once) and goes once it hides.
    auto *tab = qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
    QVERIFY(tab);
    // Called by name through the meta-object; the result is false if the call could not be made,
    // so a renamed slot fails here.
    QVERIFY(QMetaObject::invokeMethod(tab, "onTotalViewContextMenuRequested", Q_ARG(QPoint, QPoint(1, 1))));
    // The menu is deleted after it hides. A QPointer turns null then, where a plain pointer would
    // be left dangling.
    QPointer<QMenu> layout;
    for (QMenu *menu : tab->findChildren<QMenu *>()) {
        if (menu->title() == QLatin1String("Layout"))
            layout = menu;
    }
    QVERIFY(layout);
    QVERIFY(layout->isVisible());
    // Hidden and let go before the list below is made, which is why this menu is not in that list:
    // it was styled when it was shown above.
    layout->hide();
    QCoreApplication::processEvents();
    QList<QMenu *> menus = {userMenu(),
                            ApplicationWindowTestAccess::tabMenu(*m_window),
                            ApplicationWindowTestAccess::addTabMenu(*m_window),
                            ApplicationWindowTestAccess::dateTimeMenu(*m_window),
                            CentralWidgetTestAccess::form(*tab).scansButton->menu(),
                            CentralWidgetTestAccess::form(*tab).mainwindowLinkButton->menu()};
    for (QMenu *menu : menus)
        QVERIFY(menu);
    // Runs by index and reads the size afresh, because sub-menus are appended to the list while it
    // is walked. They are visited in turn, which brings in deeper levels too; a range-based loop
    // would be broken by the growing list.
    for (int i = 0; i < menus.size(); ++i) {
        for (QAction *action : menus.at(i)->actions()) {
            if (action->menu())
                menus << action->menu();
        }
    }
    // The presets' groups and the sub-menus of the user menu are among them.
    QVERIFY(menus.size() > 20);
    // A menu's style sheet is applied when the menu is shown, so each one is opened once, given
    // its events and hidden before the next.
    for (QMenu *menu : menus) {
        menu->popup(QPoint(10, 10));
        QCoreApplication::processEvents();
        menu->hide();
    }
    // Compared with an empty list instead of checking the size, so that a failure prints the
    // offending message.
    QCOMPARE(cssWarnings(), QStringList());
}

// --- Alerts and boxes ------------------------------------------------------------

void TestWindowState::alertShowsBubbleAndPlaysSound_data()
{
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("sound");
    QTest::newRow("sound without bubble") << false << true;
    QTest::newRow("bubble without sound") << true << false;
    QTest::newRow("both") << true << true;
}

void TestWindowState::alertShowsBubbleAndPlaysSound()
{
    QFETCH(bool, popup);
    QFETCH(bool, sound);
    int played = 0;
    QString playedFile;
    SoundManager::Output output;
    // Says there is a device, so the result does not depend on whether the machine running the
    // tests can play sound.
    output.hasDevice = [] { return true; };
    // Stands in for playing: it counts the call and notes the file. It refers to locals of this
    // test, which is why cleanup() resets the output.
    output.play = [&](QSound &s) {
        ++played;
        playedFile = s.fileName();
    };
    SoundManager::instance()->setOutput(output);
    SoundManager::instance()->enableSound(true);
    build();
    auto *bubbles = m_window->findChild<AlertBubbleController *>();
    QVERIFY(bubbles);
    m_window->alert(QStringLiteral("Last"), QStringLiteral(">"), QStringLiteral("AAPL"), 10.f, 11.f,
                    QStringLiteral("AAPL above 10"), popup, sound);
    QCOMPARE(bubbles->bubbleCount(), popup ? 1 : 0);
    QCOMPARE(played, sound ? 1 : 0);
    // The file name is relative to the folder that initTestCase() made current. It is checked only
    // if a sound was due, as otherwise nothing set it.
    if (sound)
        QCOMPARE(playedFile, QStringLiteral("Resources/sounds/alert.wav"));
}

void TestWindowState::hsAlertShowsABubbleWithoutSound()
{
    int played = 0;
    SoundManager::Output output;
    // With no device a count of zero would prove nothing. Claiming one makes the zero below mean
    // that no sound was asked for.
    output.hasDevice = [] { return true; };
    output.play = [&](QSound &) { ++played; };
    SoundManager::instance()->setOutput(output);
    build();
    auto *bubbles = m_window->findChild<AlertBubbleController *>();
    // The listing id is null on purpose or not known: the bubble must appear from the text alone.
    emit m_window->haltSSRModel()->alert(ListingId(), QStringLiteral("XYZ halted"));
    QCOMPARE(bubbles->bubbleCount(), 1);
    QCOMPARE(played, 0);
}

void TestWindowState::connectionProblemBoxOnceThenSaveThenLogout()
{
    build();
    // Removed so that finding the file later proves a new save.
    QVERIFY(QFile::remove(statePath()));
    // Both flags start at the value that fails, so a hook that is never called cannot let the test
    // pass.
    bool savedBeforeLogout = false;
    bool fileWhileBoxOpen = true;
    m_presenter->onShow = [&] { fileWhileBoxOpen = QFile::exists(m_statePath); };
    connect(m_window.get(), &ApplicationWindow::logout, this, [&] { savedBeforeLogout = QFile::exists(m_statePath); });
    QSignalSpy logout(m_window.get(), &ApplicationWindow::logout);
    // Sent twice: the second must neither open another box nor log out again.
    emit m_provider->connectionProblem();
    emit m_provider->connectionProblem();
    QCOMPARE(m_presenter->boxes.filter(QStringLiteral("Connection problem|")).size(), 1);
    QCOMPARE(logout.count(), 1);
    // Saved after the box closed, before the restart.
    QVERIFY(!fileWhileBoxOpen);
    QVERIFY(savedBeforeLogout);
}

void TestWindowState::symbolSearchWaitBoxCloses_data()
{
    QTest::addColumn<int>("answerAt");
    QTest::addColumn<QString>("answeredSymbol");
    QTest::addColumn<int>("closesAt");
    // Without an answer the box closes after 10 s. An answer for the symbol waited for sets the
    // end to 5 s after it, which may be later (8 + 5 = 13 s) or earlier (2 + 5 = 7 s) than the 10
    // s. An answer for another symbol changes nothing.
    QTest::newRow("no answer: 10 s") << -1 << QString() << 10000;
    QTest::newRow("answer at 8 s: 13 s") << 8000 << "ZZQX" << 13000;
    QTest::newRow("answer for another symbol: 10 s") << 8000 << "OTHER" << 10000;
    QTest::newRow("answer at 2 s: 7 s") << 2000 << "ZZQX" << 7000;
}

void TestWindowState::symbolSearchWaitBoxCloses()
{
    QFETCH(int, answerAt);
    QFETCH(QString, answeredSymbol);
    QFETCH(int, closesAt);
    build();
    qint64 now = 0;
    // The wait reads its time from here, in milliseconds, so up to 20 s pass without any real
    // waiting. It has to be set before the box is asked for.
    ApplicationWindowTestAccess::setWaitClock(*m_window, [&now] { return now; });
    // Stays -1 if the box does not close within the scripted time, which matches no row.
    int closedAt = -1;
    m_presenter->waitScript = [&](QObject *closer) {
        bool closed = false;
        auto *wait = qobject_cast<SymbolSearchWait *>(closer);
        QVERIFY(wait);
        QObject::connect(wait, &SymbolSearchWait::finished, [&closed] { closed = true; });
        // Moves the clock in steps of 500 ms, which hits the times 2000, 7000, 8000, 10000 and
        // 13000 of the rows exactly. The answer is sent before the check of the same step. With
        // answerAt at -1 it is not sent at all.
        for (now = 0; now <= 20000 && !closed; now += 500) {
            if (now == answerAt)
                emit m_provider->missingSymbolReceived(answeredSymbol);
            wait->check();
            // Noted inside the loop, because the clock is moved on by another 500 before the loop
            // condition ends it.
            if (closed)
                closedAt = int(now);
        }
    };
    // The box, and with it the whole script, runs inside this call, so closedAt is final when it
    // returns.
    emit m_provider->listingDatastore()->showSearchSymbolMessageBox(QStringLiteral("ZZQX"));
    QCOMPARE(m_presenter->boxes,
             QStringList{QStringLiteral("Symbol search|Please wait. Symbol search is running on the server.")});
    QCOMPARE(closedAt, closesAt);
}

// Creates the application object that widgets need and runs the test class. As the class with
// Q_OBJECT is defined in this source file, its moc output has to be included below, or its
// meta-object is missing when linking.
QTEST_MAIN(TestWindowState)
#include "tst_windowstate.moc"
