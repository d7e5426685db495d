// The left panel's list model: rows found by title and kind together, the
// signals its users rely on (order included), the refresh that makes views
// rebuild every delegate, the undocked windows it keeps, and the panel's
// part of the application-state document. A QAbstractItemModelTester
// watches the model in every test.
#include "../common/qmlwarningcheck.h"

#include <globalevents.h>
#include <leftpanelcontroller.h>
#include <leftpanellists.h>
#include <mainwindowbase.h>
#include <stylemanager.h>
#include <undockedwidget.h>

#include <QAbstractItemModelTester>
#include <QDomDocument>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// A window that builds undocked windows for news scans and the halts list,
// from a small view that shows the window's "title", and whose left-panel
// view records the calls it gets.
class PanelWindow : public MainWindowBase
{
public:
    // Without an engine there is no panel view and no undocked window: createUndockedWidget()
    // returns null for every kind and viewCalls() is always empty. The tests that only need rows
    // run on this one.
    PanelWindow() = default;
    // The engine is borrowed and has to outlive this window, while the component and the panel
    // view are children of it. The component names `title` without declaring it, so the value
    // comes from the context of the undocked window the view is created in, and `shown` follows it
    // when that context property changes.
    PanelWindow(QQmlEngine *engine, const QString &panelFile)
        : m_engine(engine)
    {
        m_component = new QQmlComponent(engine, this);
        m_component->setData("import QtQuick 2.15\nRectangle { objectName: \"listView\"; property string shown: title; color: \"steelblue\" }",
                             QUrl());
        m_leftSide = new QQuickWidget(this);
        m_leftSide->setSource(QUrl::fromLocalFile(panelFile));
    }
    // This body runs before QObject deletes the children, so the component, the panel view and the
    // controller still exist while the undocked windows go. Windows that were closed or deleted
    // earlier have become null QPointers, and deleting null does nothing.
    ~PanelWindow() override
    {
        // The windows are top-level; the engine goes after this window.
        qDeleteAll(m_built);
    }
    bool isPrevDayChecked() const override { return false; }
    QQuickWidget *getLeftSideWidget() const override { return m_leftSide; }
    // Stands in for the factory the controller calls when it detaches a widget or reopens a saved
    // window. Null is a regular answer here, for a window without an engine and for kinds other
    // than news scans and the halts list, and the tests rely on the controller recording nothing
    // in that case.
    UndockedWidget *createUndockedWidget(const QString &title, LeftPanelWidgetType::Type type) override
    {
        if (!m_engine || (type != LeftPanelWidgetType::NewsScanWidget && type != LeftPanelWidgetType::HaltSSRWidget))
            return nullptr;
        auto *window = new UndockedWidget(title, type, m_engine);
        window->setComponent(m_component);
        window->show();
        // Closing a window schedules its deletion instead of only hiding it, so after close() a
        // test can wait for its QPointer to become null.
        window->setAttribute(Qt::WA_DeleteOnClose);
        m_built.append(window);
        return window;
    }
    // What the left-panel view was asked, one "function(args)" each.
    QStringList viewCalls() const
    {
        // With a panel view the root object must have loaded, which useWindowsPanel() checks
        // before any test asks. The list grows over the whole life of the window, so a test
        // compares against everything recorded since useWindowsPanel().
        return m_leftSide ? m_leftSide->rootObject()->property("calls").toStringList() : QStringList();
    }

private:
    QQmlEngine *m_engine = nullptr;
    QQmlComponent *m_component = nullptr;
    QQuickWidget *m_leftSide = nullptr;
    // Guarded pointers, because a window can be deleted by its own close or by the controller long
    // before this list is walked in the destructor.
    QVector<QPointer<UndockedWidget>> m_built;
};

using Rows = QVector<QPair<QString, int>>;

// Watchlists by title, a title shared by several; a list is shown while a
// row of the panel shows it, as the watchlist controller keeps it.
class Lists : public LeftPanelLists
{
public:
    // Makes one plain QObject per title, in the given order, with the title as its object name.
    // Renaming a row in the panel does not touch these names, so a list keeps its title and rank
    // here whatever its row is called.
    explicit Lists(const QStringList &titles)
    {
        for (const QString &title : titles) {
            auto list = std::make_unique<QObject>();
            list->setObjectName(title);
            m_lists.push_back(std::move(list));
        }
    }
    QObject *at(int i) const { return m_lists.at(size_t(i)).get(); }
    // Keeps `shown` in step with the panel. It has to be connected before rows are added:
    // panelList() skips lists already shown, and without these signals two rows of one title would
    // both get the first list.
    void follow(LeftPanelController *panel)
    {
        QObject::connect(panel, &LeftPanelController::listAdded, [this](QObject *list) { shown.insert(list); });
        QObject::connect(panel, &LeftPanelController::listRemoved, [this](QObject *list) { shown.remove(list); });
    }
    // The rank counts only lists of the same title. A rank in range wins even if that list is
    // already shown; otherwise the first list not shown is taken, then the first of the title,
    // then null when no list has it. With the titles Top, Tech, Top, rank 1 of Top is list 2, and
    // rank -1 is also list 2 once list 0 is shown.
    QObject *panelList(const QString &title, int rank) const override
    {
        QList<QObject *> titled;
        for (const auto &list : m_lists) {
            if (list->objectName() == title)
                titled << list.get();
        }
        if (rank >= 0 && rank < titled.size())
            return titled.at(rank);
        for (QObject *list : titled) {
            if (!shown.contains(list))
                return list;
        }
        return titled.value(0);
    }
    // The counterpart of panelList(): counts the lists of the same title that stand before this
    // one. With Top, Tech, Top the ranks are 0, 0 and 1. A list not held here gives -1, and the
    // argument must not be null because its name is read for the comparison.
    int panelListRank(const QObject *list) const override
    {
        int rank = 0;
        for (const auto &candidate : m_lists) {
            if (candidate.get() == list)
                return rank;
            rank += candidate->objectName() == list->objectName() ? 1 : 0;
        }
        return -1;
    }
    QSet<QObject *> shown;

private:
    std::vector<std::unique_ptr<QObject>> m_lists;
};
}

// Qt Test calls init() before and cleanup() after each test function, and again for each data row,
// so every run starts with an empty panel on a new window. A slot ending in _data supplies the
// rows for the test of the same name.
class TestLeftPanelController : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QmlWarningCheck::install(); }
    void init();
    void cleanup();

    void rolesAndRows();
    void addAppendsEqualRowsToo();
    void removeTakesTheFirstRowOfThatTitleAndKind_data();
    void removeTakesTheFirstRowOfThatTitleAndKind();
    void widgetTypeLooksAtWatchlistsOnly();
    void changeTitleIsSilent();
    void widgetExistsComparesTitleAndKind_data();
    void widgetExistsComparesTitleAndKind();
    void exchangeWatchlistsAnnouncesTheNewNameFirst();
    void exchangeWatchlistsIgnoresOtherKinds();
    void swapRows_data();
    void swapRows();
    void sectionStateGoesWithItsRow();
    void sectionStateChangesAreAnnounced_data();
    void sectionStateChangesAreAnnounced();
    void refreshCountsNoRowsBetweenItsAnnouncements();
    void refreshOfAnEmptyPanelAnnouncesNothing();
    void typeByName_data();
    void typeByName();
    void findIndexByTitleDefaultsToWatchlists();
    void loadAllReadsTitlesAndKinds();
    void loadAllOfANullElementStillSignalsLoaded();
    void savedOrderSurvivesAReload();
    void sectionStateSurvivesAReload();
    void sectionStateReadFromTheDocument_data();
    void sectionStateReadFromTheDocument();
    void createFullViewAsksTheWholeProgram();
    void watchlistRowsKeepTheirOwnList();
    void watchlistRowsFindTheirListsAgainAfterAReload();

    void detachBuildsAWindowOnlyForKindsThatHaveOne();
    void dockClosesTheWindowAndAppendsTheRow();
    void dockWithoutAWindowStillAppendsTheRow();
    void closingTheWindowTellsThePanelView();
    void hideAndDeleteTellThePanelView_data();
    void hideAndDeleteTellThePanelView();
    void renamedWindowIsFoundAndSavedUnderItsNewTitle();
    void closingTheAppHidesEveryWindowAndLetsGo();
    void windowsLetGoGoWithTheController();
    void hideAllOfAKindKeepsTheOthers();
    void widgetPositionIsTheWindowsClientArea();
    void screenBottomIsTheLastRowOfTheScreen();
    void windowsRoundTripThroughTheDocument();
    void pendingWindowsExistBeforeTheyOpen();
    void missingOrBadGeometryReadsAsZero();
    void kindsWithoutANameAreSavedWithAnEmptySource();

private:
    // A window whose panel builds undocked windows and records view calls.
    void useWindowsPanel();
    QDomElement saved(QDomDocument &doc) const;

    void fill(const Rows &rows);
    Rows rows() const;

    // One directory for the whole run. useWindowsPanel() writes Panel.qml into it anew each time,
    // and the round-trip test loads the same file a second time for its next window.
    QTemporaryDir m_dir;
    // Declared before the window so that it is destroyed after it: the window's component and
    // views belong to this engine.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<PanelWindow> m_window;
    // Owned by m_window as its QObject child. The pointer is good only as long as that window
    // lives, so whoever replaces the window has to set it again.
    LeftPanelController *m_panel = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

// Replaces the plain window and panel from init() with a pair that can build undocked windows. It
// must be called before the test adds rows, creates spies or keeps pointers, because the earlier
// panel is destroyed here.
void TestLeftPanelController::useWindowsPanel()
{
    // The undocked windows' root view is the bundle's, and uses the theme.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    const QString panelFile = m_dir.filePath(QStringLiteral("Panel.qml"));
    QFile file(panelFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The functions have the names and argument order the controller calls them with. Each call is
    // stored as text, the kind as its number, so hiding the news scan Tech is recorded as
    // "hideWidget(Tech,4)". viewCalls() reads the `calls` property back as a string list.
    file.write("import QtQuick 2.15\n"
               "Item {\n"
               "    property var calls: []\n"
               "    function record(name, args) { var c = calls; c.push(name + \"(\" + args.join(\",\") + \")\"); calls = c }\n"
               "    function hideWidget(title, kind) { record(\"hideWidget\", [title, kind]) }\n"
               "    function deleteWidget(title, kind) { record(\"deleteWidget\", [title, kind]) }\n"
               "    function changeWidgetTitle(o, n, kind) { record(\"changeWidgetTitle\", [o, n, kind]) }\n"
               "}\n");
    file.close();
    // The tester goes before the model it watches, and the window before the engine its views run
    // on. Resetting the window also deletes the panel, so m_panel must not be used until it is
    // assigned again below.
    m_tester.reset();
    m_window.reset();
    m_engine = std::make_unique<QQmlEngine>();
    m_window = std::make_unique<PanelWindow>(m_engine.get(), panelFile);
    QVERIFY(m_window->getLeftSideWidget()->rootObject());
    m_panel = new LeftPanelController(m_window.get());
    // The tester is bound to one model, so the new panel needs a new one; its findings are
    // reported as failures of the running test.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_panel, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// Writes the panel into an element that is the root of doc. The document belongs to the caller,
// which keeps the tree at hand for as long as the test reads the returned element.
QDomElement TestLeftPanelController::saved(QDomDocument &doc) const
{
    QDomElement part = doc.createElement(QStringLiteral("leftPart"));
    doc.appendChild(part);
    m_panel->saveAll(doc, part);
    return part;
}

// Sets up the window without an engine, which is enough for the row, signal and document tests.
// Tests of undocked windows exchange it through useWindowsPanel().
void TestLeftPanelController::init()
{
    m_window = std::make_unique<PanelWindow>();
    m_panel = new LeftPanelController(m_window.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(m_panel, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// The order matters: first the tester, then the window with the panel and its undocked windows,
// and the engine last, since their views use it. The panel is not deleted here, as the window owns
// it; the pointer is only cleared. Resetting what a test has already released is harmless.
void TestLeftPanelController::cleanup()
{
    m_tester.reset();
    m_window.reset();
    m_engine.reset();
    m_panel = nullptr;
}

// Goes through addWidget(), so each row emits its signals. A test that counts additions creates
// its spy before this call, one that wants only later signals after it.
void TestLeftPanelController::fill(const Rows &rows)
{
    for (const auto &row : rows)
        m_panel->addWidget(row.first, row.second);
}

// Reads the rows through index() and data() as a view would, so comparisons cover what the model
// reports and not how it stores it.
Rows TestLeftPanelController::rows() const
{
    Rows result;
    for (int i = 0; i < m_panel->rowCount(); ++i) {
        const QModelIndex index = m_panel->index(i);
        result.append({index.data(LeftPanelController::TitleRole).toString(),
                       index.data(LeftPanelController::TypeRole).toInt()});
    }
    return result;
}

void TestLeftPanelController::rolesAndRows()
{
    QCOMPARE(m_panel->parent(), m_window.get());
    // The numbers are fixed here because other tests read data by the bare number, 257 being
    // Qt::UserRole + 1. The names are what QML delegates bind to, so renaming one breaks the
    // panel's view without a compile error.
    const QHash<int, QByteArray> roles = m_panel->roleNames();
    QCOMPARE(roles.size(), 5);
    QCOMPARE(roles.value(257), QByteArray("title"));
    QCOMPARE(roles.value(258), QByteArray("type"));
    QCOMPARE(roles.value(259), QByteArray("collapsed"));
    QCOMPARE(roles.value(260), QByteArray("sectionHeight"));
    QCOMPARE(roles.value(261), QByteArray("rowList"));
    fill({{"Top % Gainers", 0}, {"Halts/SSR", 5}});
    // Read by name through the meta-object, the way QML reaches the count.
    QCOMPARE(m_panel->property("rowCount").toInt(), 2);
    QCOMPARE(m_panel->data(m_panel->index(1), 258), QVariant(5));
    // Roles outside the model's own, and the invalid index that index(2) gives in a panel of two
    // rows, answer with an empty QVariant instead of a neighbouring row's value.
    QCOMPARE(m_panel->data(m_panel->index(1), Qt::DisplayRole), QVariant());
    QCOMPARE(m_panel->data(m_panel->index(2), 257), QVariant());
}

// Title and kind are not a unique key: adding the same pair twice gives two rows and two signals.
// Code that looks a row up by title and kind therefore gets the first match.
void TestLeftPanelController::addAppendsEqualRowsToo()
{
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    fill({{"Tech", 4}, {"Tech", 4}, {"Tech", 0}});
    QCOMPARE(rows(), (Rows{{"Tech", 4}, {"Tech", 4}, {"Tech", 0}}));
    QCOMPARE(added.count(), 3);
    QCOMPARE(added.at(2), (QVariantList{QStringLiteral("Tech"), 0}));
}

// The start rows hold A three times, once as kind 1 and twice as kind 0. Removing A of kind 0 must
// skip row 0, take row 1 and leave the last row, which tells a match on both fields from a match
// on the title alone.
void TestLeftPanelController::removeTakesTheFirstRowOfThatTitleAndKind_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<Rows>("left");
    QTest::addColumn<int>("expectedSignals");
    const Rows start{{"A", 1}, {"A", 0}, {"B", 0}, {"A", 0}};
    QTest::newRow("first of two equal") << "A" << QVariant(0) << Rows{{"A", 1}, {"B", 0}, {"A", 0}} << 1;
    // QML may hand the kind over as text; "1" is converted to the number 1 and removes row 0.
    QTest::newRow("kind as text") << "A" << QVariant(QStringLiteral("1")) << Rows{{"A", 0}, {"B", 0}, {"A", 0}} << 1;
    QTest::newRow("no such kind") << "B" << QVariant(4) << start << 0;
    QTest::newRow("no such title") << "C" << QVariant(0) << start << 0;
}

void TestLeftPanelController::removeTakesTheFirstRowOfThatTitleAndKind()
{
    QFETCH(QString, title);
    QFETCH(QVariant, type);
    QFETCH(Rows, left);
    QFETCH(int, expectedSignals);
    // These rows must stay equal to `start` in the data function, because the expected results
    // were worked out from them.
    fill({{"A", 1}, {"A", 0}, {"B", 0}, {"A", 0}});
    QSignalSpy removed(m_panel, &LeftPanelController::widgetRemoved);
    m_panel->removeWidget(title, type);
    QCOMPARE(rows(), left);
    QCOMPARE(removed.count(), expectedSignals);
    // The signal carries the kind as an int even if the caller passed it as text, so listeners
    // need not convert it. When nothing matched there is no signal to inspect.
    if (expectedSignals)
        QCOMPARE(removed.first(), (QVariantList{title, type.toInt()}));
}

// A row of another kind with the right title does not count: with only an alert row A the answer
// is InvalidType, and it becomes WatchlistWidget once a watchlist A is added beside it.
void TestLeftPanelController::widgetTypeLooksAtWatchlistsOnly()
{
    fill({{"A", 1}});
    QCOMPARE(m_panel->getWidgetType(QStringLiteral("A")), int(LeftPanelWidgetType::InvalidType));
    fill({{"A", 0}});
    QCOMPARE(m_panel->getWidgetType(QStringLiteral("A")), int(LeftPanelWidgetType::WatchlistWidget));
}

// changeTitle() changes the stored title but emits no dataChanged, so a view is not told to read
// the row again; renameList() and exchangeWatchlists() do announce theirs. The news scan A keeps
// its title because the kind has to match too, and a title that no row has changes nothing.
void TestLeftPanelController::changeTitleIsSilent()
{
    fill({{"A", 4}, {"A", 0}});
    QSignalSpy changed(m_panel, &QAbstractItemModel::dataChanged);
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    m_panel->changeTitle(QStringLiteral("A"), QStringLiteral("B"), 0);
    m_panel->changeTitle(QStringLiteral("X"), QStringLiteral("Y"), 0);
    QCOMPARE(rows(), (Rows{{"A", 4}, {"B", 0}}));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(added.count(), 0);
}

// The kind may come as a number or as text, but the title is compared exactly, upper and lower
// case included.
void TestLeftPanelController::widgetExistsComparesTitleAndKind_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QVariant>("type");
    QTest::addColumn<bool>("exists");
    QTest::newRow("title and kind") << "Halts/SSR" << QVariant(5) << true;
    QTest::newRow("kind as text") << "Halts/SSR" << QVariant(QStringLiteral("5")) << true;
    QTest::newRow("other kind") << "Halts/SSR" << QVariant(0) << false;
    QTest::newRow("title in other case") << "halts/ssr" << QVariant(5) << false;
}

void TestLeftPanelController::widgetExistsComparesTitleAndKind()
{
    QFETCH(QString, title);
    QFETCH(QVariant, type);
    QFETCH(bool, exists);
    fill({{"Top % Gainers", 0}, {"Halts/SSR", 5}});
    QCOMPARE(m_panel->widgetExists(title, type), exists);
}

void TestLeftPanelController::exchangeWatchlistsAnnouncesTheNewNameFirst()
{
    fill({{"A", 1}, {"A", 0}});
    // All three signals write into one list, since separate spies would give counts but not the
    // order between different signals.
    QStringList events;
    connect(m_panel, &LeftPanelController::widgetAdded, this,
            [&](const QString &title, int type) { events << QStringLiteral("added %1 %2").arg(title).arg(type); });
    connect(m_panel, &LeftPanelController::widgetRemoved, this,
            [&](const QString &title, int type) { events << QStringLiteral("removed %1 %2").arg(title).arg(type); });
    connect(m_panel, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to) {
                events << QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row());
            });
    // The row is renamed in place, so views see a change of row 1 and no insertion or removal.
    // Listeners hear that B was added before they hear that A was removed, so at no point are they
    // told of one watchlist fewer than the panel has. The alert row A is left alone.
    m_panel->exchangeWatchlists(QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(events, (QStringList{"added B 0", "removed A 0", "changed 1-1"}));
    QCOMPARE(rows(), (Rows{{"A", 1}, {"B", 0}}));
}

// Only a watchlist can be exchanged. When the old title exists solely as another kind, no row
// changes and none of the signals is sent, not even the one for the new name.
void TestLeftPanelController::exchangeWatchlistsIgnoresOtherKinds()
{
    fill({{"A", 1}});
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    QSignalSpy removed(m_panel, &LeftPanelController::widgetRemoved);
    QSignalSpy changed(m_panel, &QAbstractItemModel::dataChanged);
    m_panel->exchangeWatchlists(QStringLiteral("A"), QStringLiteral("B"));
    QCOMPARE(rows(), (Rows{{"A", 1}}));
    QCOMPARE(added.count() + removed.count() + changed.count(), 0);
}

// A swap is announced as the moves that make it, so that views move each
// row's delegate (and persistent indexes follow their rows); a row swapped
// with itself is announced as changed.
void TestLeftPanelController::swapRows_data()
{
    QTest::addColumn<int>("src");
    QTest::addColumn<int>("dst");
    QTest::addColumn<bool>("notify");
    QTest::addColumn<Rows>("after");
    QTest::addColumn<QStringList>("announced");
    const Rows start{{"a", 0}, {"b", 0}, {"c", 5}, {"d", 3}, {"e", 0}};
    // Destinations are numbered as before the move, as beginMoveRows() expects, so 5 means behind
    // the last of five rows. From a b c d e the first move gives b c d e a; e is then at row 3 and
    // moving it before 0 gives e b c d a.
    QTest::newRow("first and last") << 0 << 4 << true << Rows{{"e", 0}, {"b", 0}, {"c", 5}, {"d", 3}, {"a", 0}}
                                    << QStringList{"move 0 before 5", "move 3 before 0"};
    // The rows are put in ascending order first, so swapping 3 with 1 is announced like 1 with 3.
    // Moving b before 4 gives a c d b e, and moving d from row 2 before 1 gives a d c b e.
    QTest::newRow("backwards") << 3 << 1 << true << Rows{{"a", 0}, {"d", 3}, {"c", 5}, {"b", 0}, {"e", 0}}
                               << QStringList{"move 1 before 4", "move 2 before 1"};
    // For neighbours a single move already completes the swap: c goes before b. A second move
    // would put a row where it already stands, which beginMoveRows() refuses.
    QTest::newRow("neighbours") << 1 << 2 << true << Rows{{"a", 0}, {"c", 5}, {"b", 0}, {"d", 3}, {"e", 0}}
                                << QStringList{"move 2 before 1"};
    QTest::newRow("itself") << 2 << 2 << true << start << QStringList{"changed 2"};
    // Asked not to notify, the model still swaps the rows but announces nothing, so whoever passes
    // false has to bring the views up to date by other means.
    QTest::newRow("without notification") << 0 << 1 << false << Rows{{"b", 0}, {"a", 0}, {"c", 5}, {"d", 3}, {"e", 0}}
                                          << QStringList{};
    // If either position lies outside the panel the call does nothing at all, with no half-done
    // move and no signal.
    QTest::newRow("past the end") << 0 << 5 << true << start << QStringList{};
    QTest::newRow("negative") << -1 << 2 << true << start << QStringList{};
}

void TestLeftPanelController::swapRows()
{
    QFETCH(int, src);
    QFETCH(int, dst);
    QFETCH(bool, notify);
    QFETCH(Rows, after);
    QFETCH(QStringList, announced);
    fill({{"a", 0}, {"b", 0}, {"c", 5}, {"d", 3}, {"e", 0}});
    // Taken before the swap. A persistent index follows its row only if the model announces the
    // move properly, so these show whether the announced moves fit the new order.
    QVector<QPersistentModelIndex> kept;
    for (int row = 0; row < m_panel->rowCount(); ++row)
        kept << QPersistentModelIndex(m_panel->index(row));
    QStringList events;
    connect(m_panel, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &from, const QModelIndex &to) {
        QCOMPARE(from, to);
        events << QStringLiteral("changed %1").arg(from.row());
    });
    // Each announced move covers exactly one row, and the text gives its old position and the
    // destination as the model states them.
    connect(m_panel, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [&](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                QCOMPARE(first, last);
                events << QStringLiteral("move %1 before %2").arg(first).arg(destination);
            });
    m_panel->swapRows(src, dst, notify);
    QCOMPARE(rows(), after);
    QCOMPARE(events, announced);
    // Without notification Qt never learns of the move and cannot update persistent indexes, so
    // they are checked only for announced swaps. For an ignored swap, or a row swapped with
    // itself, they simply have to stay as they were.
    if (notify) {
        // Every index still names the row it named.
        const Rows before{{"a", 0}, {"b", 0}, {"c", 5}, {"d", 3}, {"e", 0}};
        for (int row = 0; row < kept.size(); ++row)
            QCOMPARE(kept.at(row).data(LeftPanelController::TitleRole).toString(), before.at(row).first);
    }
}

// What the user made of a section, folded or open and the height dragged,
// is its row's: a swap takes it along, the other rows keep theirs.
void TestLeftPanelController::sectionStateGoesWithItsRow()
{
    fill({{"a", 0}, {"b", 1}, {"c", 5}, {"d", 3}});
    // Row 0 is folded, row 2 is made 310 high and row 1 140. After swapping 0 and 2 the panel
    // reads c, b, a, d: the 310 has gone to row 0 with c and the fold to row 2 with a. A height of
    // -1 means that none was set.
    m_panel->setCollapsed(0, true);
    m_panel->setSectionHeight(2, 310);
    m_panel->setSectionHeight(1, 140);
    m_panel->swapRows(0, 2);
    const auto state = [this](int row) {
        const QModelIndex index = m_panel->index(row);
        return QStringLiteral("%1 %2 %3")
            .arg(index.data(LeftPanelController::TitleRole).toString())
            .arg(index.data(LeftPanelController::CollapsedRole).toBool() ? QStringLiteral("folded")
                                                                         : QStringLiteral("open"))
            .arg(index.data(LeftPanelController::SectionHeightRole).toInt());
    };
    QCOMPARE(state(0), QStringLiteral("c open 310"));
    QCOMPARE(state(1), QStringLiteral("b open 140"));
    QCOMPARE(state(2), QStringLiteral("a folded -1"));
    QCOMPARE(state(3), QStringLiteral("d open -1"));
}

void TestLeftPanelController::sectionStateChangesAreAnnounced_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("state");
    // Role 0 stands for no announcement at all. In the value column a collapse reads 1 as folded
    // and 0 as open, while a height takes the number as it is.
    QTest::addColumn<int>("changedRole");
    QTest::newRow("fold") << "collapse" << 1 << 1 << "folded -1" << int(LeftPanelController::CollapsedRole);
    // Setting the state a row already has sends no dataChanged, so a view that writes its state
    // back does not set off another round of updates.
    QTest::newRow("open again, as it is") << "collapse" << 1 << 0 << "open -1" << 0;
    QTest::newRow("height") << "height" << 1 << 260 << "open 260" << int(LeftPanelController::SectionHeightRole);
    // A height has to be above zero. 0 and -40 are refused, and the row keeps -1, the mark for no
    // height of its own.
    QTest::newRow("no height") << "height" << 1 << 0 << "open -1" << 0;
    QTest::newRow("negative height") << "height" << 1 << -40 << "open -1" << 0;
    // For the two positions outside the panel the state column describes row 1, the row the test
    // reads in every case, and so shows that the call did not land on a row nearby.
    QTest::newRow("past the end") << "collapse" << 2 << 1 << "open -1" << 0;
    QTest::newRow("before the first") << "height" << -1 << 200 << "open -1" << 0;
}

void TestLeftPanelController::sectionStateChangesAreAnnounced()
{
    QFETCH(QString, change);
    QFETCH(int, row);
    QFETCH(int, value);
    QFETCH(QString, state);
    QFETCH(int, changedRole);
    fill({{"a", 0}, {"b", 4}});
    QList<QPair<int, QVector<int>>> changes;
    connect(m_panel, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &from, const QModelIndex &to, const QVector<int> &roles) {
                QCOMPARE(from, to);
                changes.append({from.row(), roles});
            });
    if (change == QLatin1String("collapse"))
        m_panel->setCollapsed(row, value != 0);
    else
        m_panel->setSectionHeight(row, value);
    const QModelIndex index = m_panel->index(1);
    QCOMPARE(QStringLiteral("%1 %2")
                 .arg(index.data(LeftPanelController::CollapsedRole).toBool() ? QStringLiteral("folded")
                                                                              : QStringLiteral("open"))
                 .arg(index.data(LeftPanelController::SectionHeightRole).toInt()),
             state);
    if (changedRole == 0) {
        QVERIFY(changes.isEmpty());
    } else {
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.first().first, row);
        // Only the role that changed is named, so a view need not read the title or the list again
        // when a section is folded or resized.
        QCOMPARE(changes.first().second, QVector<int>{changedRole});
    }
}

// Each handler asks for rowCount() at the moment of its signal. The panel must count 3 rows when
// removal is announced, 0 from then until the insertion is announced, and 3 again afterwards; a
// count that disagreed with the announced ranges would confuse views and trip the model tester.
// The rows themselves come back in the same order.
void TestLeftPanelController::refreshCountsNoRowsBetweenItsAnnouncements()
{
    fill({{"a", 0}, {"b", 5}, {"c", 3}});
    QStringList events;
    connect(m_panel, &QAbstractItemModel::rowsAboutToBeRemoved, this, [&](const QModelIndex &, int first, int last) {
        events << QStringLiteral("remove %1-%2 of %3").arg(first).arg(last).arg(m_panel->rowCount());
    });
    connect(m_panel, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex &, int, int) { events << QStringLiteral("removed, %1 left").arg(m_panel->rowCount()); });
    connect(m_panel, &QAbstractItemModel::rowsAboutToBeInserted, this, [&](const QModelIndex &, int first, int last) {
        events << QStringLiteral("insert %1-%2 into %3").arg(first).arg(last).arg(m_panel->rowCount());
    });
    connect(m_panel, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex &, int, int) { events << QStringLiteral("inserted, %1 now").arg(m_panel->rowCount()); });
    m_panel->triggerRefresh();
    QCOMPARE(events, (QStringList{"remove 0-2 of 3", "removed, 0 left", "insert 0-2 into 0", "inserted, 3 now"}));
    QCOMPARE(rows(), (Rows{{"a", 0}, {"b", 5}, {"c", 3}}));
}

// With no rows there is no range to announce: the last row would be -1, before the first, which
// beginRemoveRows() does not accept. The refresh therefore has to leave early.
void TestLeftPanelController::refreshOfAnEmptyPanelAnnouncesNothing()
{
    QSignalSpy removing(m_panel, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy inserting(m_panel, &QAbstractItemModel::rowsAboutToBeInserted);
    m_panel->triggerRefresh();
    QCOMPARE(removing.count() + inserting.count(), 0);
}

// These names are what the saved document holds in its source attribute, so changing one makes
// older documents load that row as an unknown kind. They are compared exactly, and anything else,
// the empty name included, gives 6.
void TestLeftPanelController::typeByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("Watchlist") << "Watchlist" << 0;
    QTest::newRow("Alert") << "Alert" << 1;
    QTest::newRow("Calendar") << "Calendar" << 2;
    QTest::newRow("SocialFeed") << "SocialFeed" << 3;
    QTest::newRow("NewsScan") << "NewsScan" << 4;
    QTest::newRow("HaltSSR") << "HaltSSR" << 5;
    QTest::newRow("lower case") << "watchlist" << 6;
    QTest::newRow("unknown") << "Foo" << 6;
    QTest::newRow("empty") << "" << 6;
}

void TestLeftPanelController::typeByName()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(int(LeftPanelController::typeByName(name)), type);
    // The way back from number to name is checked only for the six named kinds, because several
    // unknown names share the 6.
    if (type != 6)
        QCOMPARE(LeftPanelController::nameOfType(type), name);
}

// Row 0 is a news scan X and row 1 a watchlist X. Without a kind the search passes over row 0 and
// returns 1; Y exists only as a halts row and so gives -1.
void TestLeftPanelController::findIndexByTitleDefaultsToWatchlists()
{
    fill({{"X", 4}, {"X", 0}, {"Y", 5}});
    QCOMPARE(m_panel->findIndexByTitle(QStringLiteral("X")), 1);
    QCOMPARE(m_panel->findIndexByTitle(QStringLiteral("X"), LeftPanelWidgetType::NewsScanWidget), 0);
    QCOMPARE(m_panel->findIndexByTitle(QStringLiteral("Y")), -1);
}

void TestLeftPanelController::loadAllReadsTitlesAndKinds()
{
    QDomDocument doc;
    // "NS_" is taken out of a title wherever it stands: "NS_Tech" becomes "Tech" and "MY NS_LIST"
    // becomes "MY LIST". Elements are found at any depth, so the one inside group counts and keeps
    // its place in document order. An unknown source, "watchlist" in lower case among them, still
    // makes a row of kind 6, and a missing title makes a row with an empty one.
    QVERIFY(doc.setContent(QStringLiteral(
        "<state><leftPart>"
        "<leftPanelWidget itemTitle=\"NS_Tech\" source=\"NewsScan\"/>"
        "<group><leftPanelWidget itemTitle=\"MY NS_LIST\" source=\"Watchlist\"/></group>"
        "<leftPanelWidget itemTitle=\"Lower\" source=\"watchlist\"/>"
        "<leftPanelWidget itemTitle=\"Odd\" source=\"Foo\"/>"
        "<leftPanelWidget source=\"HaltSSR\"/>"
        "</leftPart></state>")));
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    QSignalSpy loaded(m_panel, &LeftPanelController::loaded);
    m_panel->loadAll(doc.documentElement().firstChildElement(QStringLiteral("leftPart")));
    QCOMPARE(rows(), (Rows{{"Tech", 4}, {"MY LIST", 0}, {"Lower", 6}, {"Odd", 6}, {"", 5}}));
    QCOMPARE(added.count(), 5);
    QCOMPARE(loaded.count(), 1);
}

// An empty state, as when no panel was ever saved, still ends with the loaded signal, so a
// listener that waits for it is not left waiting.
void TestLeftPanelController::loadAllOfANullElementStillSignalsLoaded()
{
    QSignalSpy loaded(m_panel, &LeftPanelController::loaded);
    m_panel->loadAll(QDomElement());
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(m_panel->rowCount(), 0);
}

void TestLeftPanelController::savedOrderSurvivesAReload()
{
    fill({{"Top % Gainers", 0}, {"Tech", 4}, {"Halts/SSR", 5}, {"Feed", 3}});
    // The swap puts Halts/SSR first. The document has no position attribute, so the order of the
    // elements is the only record of the order of the rows.
    m_panel->swapRows(0, 2);
    QDomDocument doc;
    QDomElement part = doc.createElement(QStringLiteral("leftPart"));
    doc.appendChild(part);
    m_panel->saveAll(doc, part);
    QCOMPARE(part.childNodes().size(), 4);
    QCOMPARE(part.firstChildElement().attribute(QStringLiteral("itemTitle")), QStringLiteral("Halts/SSR"));
    QCOMPARE(part.firstChildElement().attribute(QStringLiteral("source")), QStringLiteral("HaltSSR"));

    PanelWindow otherWindow;
    // Owned by otherWindow through its parent and deleted along with it when the test returns.
    auto *restored = new LeftPanelController(&otherWindow);
    restored->loadAll(part);
    QCOMPARE(restored->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(restored->index(i).data(257), m_panel->index(i).data(257));
        QCOMPARE(restored->index(i).data(258), m_panel->index(i).data(258));
    }
}

// Two watchlists share a title (a user list titled like a top list): each
// row added by that title shows the first of them no row shows yet, and the
// rows are told apart by their lists when they are found, renamed and
// removed. Rows of other kinds keep no list.
void TestLeftPanelController::watchlistRowsKeepTheirOwnList()
{
    // Lists 0 and 2 have the same title, with Tech between them, so position and rank differ: list
    // 2 has rank 1.
    Lists lists({QStringLiteral("Top % Gainers"), QStringLiteral("Tech"), QStringLiteral("Top % Gainers")});
    m_panel->setLists(&lists);
    lists.follow(m_panel);
    QObject *top = lists.at(0);
    QObject *mine = lists.at(2);
    QSignalSpy added(m_panel, &LeftPanelController::listAdded);
    QSignalSpy removed(m_panel, &LeftPanelController::listRemoved);
    QSignalSpy widgetRemoved(m_panel, &LeftPanelController::widgetRemoved);
    // The first row takes list 0, which is marked as shown through listAdded. The news scan keeps
    // no list although its title matches. The third row finds list 0 taken and gets list 2. Hence
    // two listAdded signals for three rows.
    fill({{"Top % Gainers", 0}, {"Top % Gainers", 4}, {"Top % Gainers", 0}});
    const auto listAt = [this](int row) { return m_panel->index(row).data(LeftPanelController::ListRole).value<QObject *>(); };
    QCOMPARE(listAt(0), top);
    QVERIFY(!listAt(1));
    QCOMPARE(listAt(2), mine);
    QCOMPARE(added.count(), 2);
    QCOMPARE(added.at(1).at(0).value<QObject *>(), mine);
    QCOMPARE(m_panel->rowOfList(mine), 2);
    // Row 1 has no list, yet asking for null must not find it; otherwise code holding an empty
    // pointer would act on a row of another kind.
    QCOMPARE(m_panel->rowOfList(nullptr), -1);

    // Renaming one list retitles its row alone, announced.
    QSignalSpy changed(m_panel, &QAbstractItemModel::dataChanged);
    m_panel->renameList(mine, QStringLiteral("Mine"));
    QCOMPARE(rows(), (Rows{{"Top % Gainers", 0}, {"Top % Gainers", 4}, {"Mine", 0}}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);

    // Removed by its list, whatever its title: the top list's row stays.
    m_panel->renameList(mine, QStringLiteral("Top % Gainers"));
    m_panel->removeListRows(mine);
    QCOMPARE(rows(), (Rows{{"Top % Gainers", 0}, {"Top % Gainers", 4}}));
    QCOMPARE(listAt(0), top);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(0).value<QObject *>(), mine);
    // Listeners that know rows by title and kind are told as well, so a removal by list sends both
    // listRemoved and widgetRemoved.
    QCOMPARE(widgetRemoved.last(), (QVariantList{QStringLiteral("Top % Gainers"), 0}));
    QVERIFY(!lists.shown.contains(mine));

    // A list added by itself; a row removed by its place.
    m_panel->addWatchlist(mine, QStringLiteral("Top % Gainers"));
    QCOMPARE(listAt(2), mine);
    m_panel->removeWidgetAt(0);
    QCOMPARE(removed.last().at(0).value<QObject *>(), top);
    QCOMPARE(listAt(1), mine);
    m_panel->removeWidgetAt(5);
    QCOMPARE(m_panel->rowCount(), 2);
}

// Saved and read again, each watchlist row shows the list it showed, also
// when the second list of a title stands above the first; a document
// without the list's rank (an older one) gives each row of a title the next
// list of that title.
void TestLeftPanelController::watchlistRowsFindTheirListsAgainAfterAReload()
{
    const QStringList titles{QStringLiteral("Top % Gainers"), QStringLiteral("Top % Gainers")};
    Lists lists(titles);
    m_panel->setLists(&lists);
    // Added in reverse: row 0 shows the second list of the title and row 1 the first. A reload
    // that went by title alone would exchange the two.
    m_panel->addWatchlist(lists.at(1), titles.at(1));
    m_panel->addWatchlist(lists.at(0), titles.at(0));
    QDomDocument doc;
    const QDomElement part = saved(doc);
    const QDomElement first = part.firstChildElement();
    // Only a rank above 0 is written. Rank 0 is left out, so documents in which no title is shared
    // look as they did before ranks existed.
    QCOMPARE(first.attribute(QStringLiteral("listIndex")), QStringLiteral("1"));
    QVERIFY(!first.nextSiblingElement().hasAttribute(QStringLiteral("listIndex")));

    for (const bool ranked : {true, false}) {
        // A deep copy, so that taking the attribute out in the second pass leaves the saved
        // element as it was.
        QDomElement read = part.cloneNode(true).toElement();
        if (!ranked)
            read.firstChildElement().removeAttribute(QStringLiteral("listIndex"));
        PanelWindow otherWindow;
        Lists again(titles);
        auto *restored = new LeftPanelController(&otherWindow);
        restored->setLists(&again);
        // Connected before loading, because the row without a rank depends on it. With ranks, row
        // 0 asks for rank 1 and gets list 1, and row 1 takes the one left, list 0. Without them
        // row 0 gets list 0 and row 1 list 1.
        again.follow(restored);
        restored->loadAll(read);
        QCOMPARE(restored->rowCount(), 2);
        const auto listAt = [restored](int row) {
            return restored->index(row).data(LeftPanelController::ListRole).value<QObject *>();
        };
        QCOMPARE(listAt(0), again.at(ranked ? 1 : 0));
        QCOMPARE(listAt(1), again.at(ranked ? 0 : 1));
    }
}

// A folded section and a dragged height come back after a swap and a
// restart with their rows; a row left as it opens writes only what the
// document always held.
void TestLeftPanelController::sectionStateSurvivesAReload()
{
    fill({{"Top % Gainers", 0}, {"Tech", 4}, {"Halts/SSR", 5}, {"Feed", 3}});
    m_panel->setCollapsed(0, true);
    m_panel->setSectionHeight(2, 333);
    m_panel->swapRows(0, 2);
    QDomDocument doc;
    const QDomElement part = saved(doc);
    QStringList written;
    for (QDomElement element = part.firstChildElement(); !element.isNull(); element = element.nextSiblingElement()) {
        QStringList attributes;
        const QDomNamedNodeMap map = element.attributes();
        for (int i = 0; i < map.count(); ++i)
            attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
        // QDomNamedNodeMap gives attributes in no particular order, so they are sorted before they
        // are compared as text.
        attributes.sort();
        written << attributes.join(QLatin1Char(' '));
    }
    QCOMPARE(written, (QStringList{"height=333 itemTitle=Halts/SSR source=HaltSSR", "itemTitle=Tech source=NewsScan",
                                   "collapsed=1 itemTitle=Top % Gainers source=Watchlist",
                                   "itemTitle=Feed source=SocialFeed"}));

    PanelWindow otherWindow;
    auto *restored = new LeftPanelController(&otherWindow);
    restored->loadAll(part);
    QCOMPARE(restored->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        // Title, kind, fold and height are compared. The list role is left out, as neither panel
        // has been given any lists.
        for (int role : {257, 258, 259, 260})
            QCOMPARE(restored->index(row).data(role), m_panel->index(row).data(role));
    }
}

// Documents written before the panel kept its sections' state open every
// section at the view's height; values that are not numbers read as none.
void TestLeftPanelController::sectionStateReadFromTheDocument_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<int>("height");
    QTest::newRow("older document") << "" << false << -1;
    QTest::newRow("folded and sized") << "collapsed=\"1\" height=\"280\"" << true << 280;
    QTest::newRow("open") << "collapsed=\"0\"" << false << -1;
    // A fold that does not parse as a number leaves the section open, and a height that does not
    // parse is treated like 0 or a negative one and gives -1.
    QTest::newRow("not numbers") << "collapsed=\"yes\" height=\"tall\"" << false << -1;
    QTest::newRow("no height") << "height=\"0\"" << false << -1;
    QTest::newRow("negative height") << "height=\"-30\"" << false << -1;
}

void TestLeftPanelController::sectionStateReadFromTheDocument()
{
    QFETCH(QString, attributes);
    QFETCH(bool, collapsed);
    QFETCH(int, height);
    QDomDocument doc;
    QVERIFY(doc.setContent(
        QStringLiteral("<leftPart><leftPanelWidget itemTitle=\"Tech\" source=\"NewsScan\" %1/></leftPart>").arg(attributes)));
    m_panel->loadAll(doc.documentElement());
    QCOMPARE(rows(), (Rows{{"Tech", 4}}));
    QCOMPARE(m_panel->index(0).data(LeftPanelController::CollapsedRole).toBool(), collapsed);
    QCOMPARE(m_panel->index(0).data(LeftPanelController::SectionHeightRole).toInt(), height);
}

void TestLeftPanelController::createFullViewAsksTheWholeProgram()
{
    // The request leaves through the GlobalEvents singleton and not through a signal of the panel,
    // so the spy listens there. The symbol is passed on unchanged.
    QSignalSpy fullView(GlobalEvents::instance(), &GlobalEvents::globalEventCreateFullView);
    m_panel->createFullView(QVariant(QStringLiteral("AAPL")));
    QCOMPARE(fullView.count(), 1);
    QCOMPARE(fullView.first().first().toString(), QStringLiteral("AAPL"));
}

void TestLeftPanelController::detachBuildsAWindowOnlyForKindsThatHaveOne()
{
    useWindowsPanel();
    fill({{"Halts/SSR", 5}});
    // The window's factory returns null for a watchlist. The controller must then keep nothing
    // under that title, or later lookups would report a window that does not exist.
    m_panel->detachWidget(QStringLiteral("W"), LeftPanelWidgetType::WatchlistWidget);
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("W"), LeftPanelWidgetType::WatchlistWidget));
    QVERIFY(!m_panel->widgetExists(QStringLiteral("W"), 0));

    m_panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    UndockedWidget *window = m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(window);
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Halts/SSR"));
    // The minimum matters when windows are reopened as well: a saved size below 400 in either
    // direction is raised to it.
    QCOMPARE(window->minimumSize(), QSize(400, 400));
    QCOMPARE(window->getQmlContext()->contextProperty(QStringLiteral("title")).toString(), QStringLiteral("Halts/SSR"));
    // The view fills the plain root view and sees the title.
    QQuickItem *root = window->getQuickWidget()->rootObject();
    QVERIFY(root);
    QCOMPARE(root->objectName(), QStringLiteral("mdiAreaEmpty"));
    QVERIFY(window->getItem());
    // The created view must be a child of the root item, as only then is it drawn inside the
    // undocked window and resized along with it.
    QCOMPARE(window->getItem()->parentItem(), root);
    QCOMPARE(window->getItem()->property("shown").toString(), QStringLiteral("Halts/SSR"));
    window->resize(520, 610);
    // The new size reaches the QML items through events, so the comparison is retried for a while
    // instead of being made once.
    QTRY_COMPARE(window->getItem()->size(), root->size());
    // The rows are not touched.
    QCOMPARE(rows(), (Rows{{"Halts/SSR", 5}}));
    // Another kind with the same title is another window.
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::NewsScanWidget));
}

void TestLeftPanelController::dockClosesTheWindowAndAppendsTheRow()
{
    useWindowsPanel();
    // No row is needed to detach: the window is made from title and kind alone, and docking later
    // creates the row.
    m_panel->detachWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QPointer<UndockedWidget> window = m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QVERIFY(window);
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    m_panel->dockWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QCOMPARE(rows(), (Rows{{"Tech", 4}}));
    QCOMPARE(added.count(), 1);
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget));
    // Closed quietly: the view is not told to hide what was just docked.
    QCOMPARE(m_window->viewCalls(), QStringList());
    // close() only schedules the deletion, because of the delete-on-close attribute, so the
    // pointer becomes null once events have been processed.
    QTRY_VERIFY(!window);
}

// Docking promises a row whether or not a window was open, so a caller need not ask first. This
// window could not build one in any case.
void TestLeftPanelController::dockWithoutAWindowStillAppendsTheRow()
{
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    m_panel->dockWidget(QStringLiteral("X"), LeftPanelWidgetType::NewsScanWidget);
    QCOMPARE(rows(), (Rows{{"X", 4}}));
    QCOMPARE(added.count(), 1);
}

void TestLeftPanelController::closingTheWindowTellsThePanelView()
{
    useWindowsPanel();
    m_panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QPointer<UndockedWidget> window = m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(window);
    QSignalSpy closed(window.data(), &UndockedWidget::closeSignal);
    // Closing is the user's way out of an undocked window. The close signal makes the controller
    // forget the window and call hideWidget() in the panel view with title and kind, all before
    // close() returns; only the deletion waits for the event loop.
    QVERIFY(window->close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(m_window->viewCalls(), QStringList{QStringLiteral("hideWidget(Halts/SSR,5)")});
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget));
    QVERIFY(!m_panel->widgetExists(QStringLiteral("Halts/SSR"), 5));
    QTRY_VERIFY(!window);
}

void TestLeftPanelController::hideAndDeleteTellThePanelView_data()
{
    QTest::addColumn<bool>("deleting");
    QTest::newRow("hide") << false;
    QTest::newRow("delete") << true;
}

void TestLeftPanelController::hideAndDeleteTellThePanelView()
{
    QFETCH(bool, deleting);
    useWindowsPanel();
    m_panel->detachWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QPointer<UndockedWidget> window = m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    const auto act = [&](const QString &title, LeftPanelWidgetType::Type type) {
        if (deleting)
            m_panel->deleteWidget(title, type);
        else
            m_panel->hideWidget(title, type);
    };
    // Nothing of that title and kind: no call.
    act(QStringLiteral("Tech"), LeftPanelWidgetType::HaltSSRWidget);
    act(QStringLiteral("Other"), LeftPanelWidgetType::NewsScanWidget);
    QCOMPARE(m_window->viewCalls(), QStringList());
    QVERIFY(window->isVisible());

    act(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    const QString function = deleting ? QStringLiteral("deleteWidget") : QStringLiteral("hideWidget");
    QCOMPARE(m_window->viewCalls(), QStringList{function + QStringLiteral("(Tech,4)")});
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget));
    // Hidden, not closed: the controller has let go of it, and closing it
    // now tells nobody.
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    window->close();
    QCOMPARE(m_window->viewCalls().size(), 1);
    // Unreachable from now on, it is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
}

void TestLeftPanelController::renamedWindowIsFoundAndSavedUnderItsNewTitle()
{
    useWindowsPanel();
    m_panel->detachWidget(QStringLiteral("A"), LeftPanelWidgetType::NewsScanWidget);
    // The same title on two kinds gives two windows, and lookups tell them apart by the kind.
    m_panel->detachWidget(QStringLiteral("A"), LeftPanelWidgetType::HaltSSRWidget);
    UndockedWidget *scan = m_panel->getDetachedWidget(QStringLiteral("A"), LeftPanelWidgetType::NewsScanWidget);
    UndockedWidget *halts = m_panel->getDetachedWidget(QStringLiteral("A"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(scan && halts);

    // Only the news scan is stored under B from now on. The halts window shows B as its caption
    // but is still found as A, so the caption cannot serve as the key, and saving has to write the
    // stored title.
    m_panel->titleChanged(QStringLiteral("A"), QStringLiteral("B"), LeftPanelWidgetType::NewsScanWidget);
    QCOMPARE(scan->windowTitle(), QStringLiteral("B"));
    QCOMPARE(m_panel->getDetachedWidget(QStringLiteral("B"), LeftPanelWidgetType::NewsScanWidget), scan);
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("A"), LeftPanelWidgetType::NewsScanWidget));
    // The item was not created again: the window's context property changed, and the binding in
    // the view followed.
    QCOMPARE(scan->getItem()->property("shown").toString(), QStringLiteral("B"));
    // A window of another kind only shares the caption.
    QCOMPARE(halts->windowTitle(), QStringLiteral("B"));
    QCOMPARE(m_panel->getDetachedWidget(QStringLiteral("A"), LeftPanelWidgetType::HaltSSRWidget), halts);
    QCOMPARE(m_window->viewCalls(), QStringList{QStringLiteral("changeWidgetTitle(A,B,4)")});

    QDomDocument doc;
    const QDomElement part = saved(doc);
    const QDomNodeList windows = part.elementsByTagName(QStringLiteral("undockedWidget"));
    QCOMPARE(windows.size(), 2);
    // Windows are written in the order they were opened, the news scan first. The second is saved
    // as A, its stored title, although its caption reads B.
    QCOMPARE(windows.at(0).toElement().attribute(QStringLiteral("itemTitle")), QStringLiteral("B"));
    QCOMPARE(windows.at(0).toElement().attribute(QStringLiteral("source")), QStringLiteral("NewsScan"));
    QCOMPARE(windows.at(1).toElement().attribute(QStringLiteral("itemTitle")), QStringLiteral("A"));
}

void TestLeftPanelController::closingTheAppHidesEveryWindowAndLetsGo()
{
    useWindowsPanel();
    m_panel->detachWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    m_panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QPointer<UndockedWidget> scan = m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QPointer<UndockedWidget> halts = m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    // Unlike hideWidget(), this does not call the panel view. Since the windows are let go of
    // here, a document saved afterwards contains none of them, so one that should hold them has to
    // be saved before this signal.
    emit m_window->appClosing();
    QVERIFY(scan && halts);
    QVERIFY(!scan->isVisible() && !halts->isVisible());
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget));
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget));
    QDomDocument doc;
    QCOMPARE(saved(doc).elementsByTagName(QStringLiteral("undockedWidget")).size(), 0);
    // Let go: closing one now tells nobody.
    scan->close();
    QCOMPARE(m_window->viewCalls(), QStringList());
    // Both are deleted on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!scan && !halts);
}

// Windows the panel let go of and that no turn of the event loop deleted
// yet go with the controller, before the window's models.
void TestLeftPanelController::windowsLetGoGoWithTheController()
{
    useWindowsPanel();
    m_panel->detachWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    m_panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QPointer<UndockedWidget> scan = m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QPointer<UndockedWidget> halts = m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    // Leaves one window let go of but not yet deleted and the other still held, so the
    // controller's destructor has to deal with both.
    m_panel->hideWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    QVERIFY(scan && halts);
    // The tester has to go before the model it watches. Deleting the panel also takes it out of
    // its parent window, so cleanup() does not delete it a second time.
    m_tester.reset();
    delete m_panel;
    m_panel = nullptr;
    // No events have been processed since the delete, so the destructor itself must have removed
    // the windows, including the one whose deletion was only queued.
    QVERIFY(!scan);
    QVERIFY(!halts);
}

void TestLeftPanelController::hideAllOfAKindKeepsTheOthers()
{
    useWindowsPanel();
    m_panel->detachWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    m_panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    m_panel->detachWidget(QStringLiteral("Energy"), LeftPanelWidgetType::NewsScanWidget);
    UndockedWidget *halts = m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    UndockedWidget *energy = m_panel->getDetachedWidget(QStringLiteral("Energy"), LeftPanelWidgetType::NewsScanWidget);
    // With a kind given only windows of that kind are hidden, here Tech and Energy; without one,
    // as below, all that are left. The plain pointers can still be read after hiding because the
    // deletion is queued and no events run in between.
    m_panel->hideAll(LeftPanelWidgetType::NewsScanWidget);
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget));
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Energy"), LeftPanelWidgetType::NewsScanWidget));
    QVERIFY(!energy->isVisible());
    QCOMPARE(m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget), halts);
    QVERIFY(halts->isVisible());
    m_panel->hideAll();
    QVERIFY(!m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget));
    QVERIFY(!halts->isVisible());
    // hideAll() stays silent towards the panel view, whereas hideWidget() reports each window it
    // hides.
    QCOMPARE(m_window->viewCalls(), QStringList());
    // Let go, all three go.
    const QPointer<UndockedWidget> left = halts;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!left);
}

void TestLeftPanelController::widgetPositionIsTheWindowsClientArea()
{
    useWindowsPanel();
    // The main window is put somewhere other than the undocked one, or the two answers compared at
    // the end could be equal by chance.
    m_window->move(30, 40);
    m_window->show();
    m_panel->detachWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    UndockedWidget *window = m_panel->getDetachedWidget(QStringLiteral("Tech"), LeftPanelWidgetType::NewsScanWidget);
    window->move(120, 80);
    // The position is that of the client area, without frame or title bar, and it is found by
    // title alone. A title without a window gives the main window's client area instead.
    QCOMPARE(m_panel->getWidgetPosition(QStringLiteral("Tech")), window->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(m_panel->getWidgetPosition(QStringLiteral("Other")), m_window->mapToGlobal(QPoint(0, 0)));
    QVERIFY(m_panel->getWidgetPosition(QStringLiteral("Tech")) != m_panel->getWidgetPosition(QStringLiteral("Other")));
}

void TestLeftPanelController::screenBottomIsTheLastRowOfTheScreen()
{
    // QRect::bottom() is top + height - 1, so 0 + 1080 - 1 = 1079, and for the screen that starts
    // above the origin -200 + 1024 - 1 = 823. The x value is the screen's left edge, not 0.
    QCOMPARE(LeftPanelController::screenBottom(QRect(0, 0, 1920, 1080)), QPoint(0, 1079));
    QCOMPARE(LeftPanelController::screenBottom(QRect(1920, -200, 1280, 1024)), QPoint(1920, 823));
    // The screen of the main window when no window has the title.
    const QRect screen = m_window->screen()->geometry();
    QCOMPARE(m_panel->getScreenBottom(QStringLiteral("Nothing")), QPoint(screen.left(), screen.bottom()));
}

void TestLeftPanelController::windowsRoundTripThroughTheDocument()
{
    useWindowsPanel();
    fill({{"Top % Gainers", 0}, {"Tech", 4}, {"Feed", 3}});
    m_panel->detachWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    UndockedWidget *window = m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    // Larger than the 400 by 400 minimum in both directions, so the size is kept exactly and can
    // be compared after the reload.
    window->resize(500, 600);
    window->move(120, 80);

    QDomDocument doc;
    const QDomElement part = saved(doc);
    // Rows first, in order, then the windows.
    QStringList written;
    for (QDomElement e = part.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        written << e.tagName() + QLatin1Char(':') + e.attribute(QStringLiteral("itemTitle"));
    QCOMPARE(written, (QStringList{"leftPanelWidget:Top % Gainers", "leftPanelWidget:Tech", "leftPanelWidget:Feed",
                                   "undockedWidget:Halts/SSR"}));
    const QDomElement windowElement = part.lastChildElement();
    QCOMPARE(windowElement.attribute(QStringLiteral("source")), QStringLiteral("HaltSSR"));
    QCOMPARE(windowElement.attribute(QStringLiteral("x")), QStringLiteral("120"));
    QCOMPARE(windowElement.attribute(QStringLiteral("y")), QStringLiteral("80"));
    QCOMPARE(windowElement.attribute(QStringLiteral("width")), QStringLiteral("500"));
    QCOMPARE(windowElement.attribute(QStringLiteral("height")), QStringLiteral("600"));

    // The next start: rows at once, the window once the components are in.
    m_panel->hideAll();
    // Shares the engine and the panel file with the first window but has a controller of its own,
    // so whatever it shows can only have come from the document.
    PanelWindow nextWindow(m_engine.get(), m_dir.filePath(QStringLiteral("Panel.qml")));
    auto *restored = new LeftPanelController(&nextWindow);
    restored->loadAll(part);
    QCOMPARE(restored->rowCount(), 3);
    QCOMPARE(restored->index(1).data(257).toString(), QStringLiteral("Tech"));
    // Loading only notes the window. It is opened by componentCreated, since the views it needs
    // may not exist before that.
    QVERIFY(!restored->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget));
    emit nextWindow.componentCreated();
    UndockedWidget *reopened = restored->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(reopened);
    QCOMPARE(reopened->pos(), QPoint(120, 80));
    QCOMPARE(reopened->size(), QSize(500, 600));
    // Opened once: a second signal opens nothing more.
    emit nextWindow.componentCreated();
    QDomDocument again;
    QDomElement part2 = again.createElement(QStringLiteral("leftPart"));
    restored->saveAll(again, part2);
    QCOMPARE(part2.elementsByTagName(QStringLiteral("undockedWidget")).size(), 1);
}

void TestLeftPanelController::pendingWindowsExistBeforeTheyOpen()
{
    QDomDocument doc;
    QVERIFY(doc.setContent(QStringLiteral(
        "<leftPart><undockedWidget itemTitle=\"NS_Tech\" source=\"NewsScan\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/></leftPart>")));
    QSignalSpy added(m_panel, &LeftPanelController::widgetAdded);
    m_panel->loadAll(doc.documentElement());
    // An undockedWidget element makes neither a row nor a widgetAdded signal, but widgetExists()
    // already finds it, with "NS_" removed from its title. Otherwise the same widget could be
    // added a second time before its window has opened.
    QCOMPARE(m_panel->rowCount(), 0);
    QCOMPARE(added.count(), 0);
    QVERIFY(m_panel->widgetExists(QStringLiteral("Tech"), 4));
    // JavaScript numbers can arrive as doubles, so 4.0 has to match kind 4.
    QVERIFY(m_panel->widgetExists(QStringLiteral("Tech"), 4.0));
    QVERIFY(!m_panel->widgetExists(QStringLiteral("Tech"), 5));
    // This window builds no undocked windows: the entry is dropped all the same.
    emit m_window->componentCreated();
    QVERIFY(!m_panel->widgetExists(QStringLiteral("Tech"), 4));
}

void TestLeftPanelController::missingOrBadGeometryReadsAsZero()
{
    useWindowsPanel();
    QDomDocument doc;
    // x has a unit, y is missing and the height is written in hexadecimal: each fails to parse as
    // a decimal number and reads as 0. One bad value does not spoil the others, and the width of
    // 700 is kept.
    QVERIFY(doc.setContent(QStringLiteral(
        "<leftPart><undockedWidget itemTitle=\"Halts/SSR\" source=\"HaltSSR\" x=\"12px\" width=\"700\" height=\"0x20\"/></leftPart>")));
    m_panel->loadAll(doc.documentElement());
    emit m_window->componentCreated();
    UndockedWidget *window = m_panel->getDetachedWidget(QStringLiteral("Halts/SSR"), LeftPanelWidgetType::HaltSSRWidget);
    QVERIFY(window);
    QCOMPARE(window->pos(), QPoint(0, 0));
    // The width was read; the height of 0 gives way to the minimum.
    QCOMPARE(window->size(), QSize(700, 400));
}

void TestLeftPanelController::kindsWithoutANameAreSavedWithAnEmptySource()
{
    // Neither 9 nor 6 has a name, so both are written with an empty source, and the attribute
    // itself must still be there. An empty name reads back as 6, so the 9 does not survive a save
    // and a reload.
    fill({{"Odd", 9}, {"Bad", 6}});
    QDomDocument doc;
    const QDomElement part = saved(doc);
    QCOMPARE(part.firstChildElement().attribute(QStringLiteral("source")), QString());
    QVERIFY(part.firstChildElement().hasAttribute(QStringLiteral("source")));
    PanelWindow otherWindow;
    auto *restored = new LeftPanelController(&otherWindow);
    restored->loadAll(part);
    QCOMPARE(restored->index(0).data(258).toInt(), 6);
    QCOMPARE(restored->index(1).data(258).toInt(), 6);
}

// Provides main() with the application object that widgets need. The test class with Q_OBJECT is
// declared in a source file and not a header, which is why moc's output has to be included right
// after this.
QTEST_MAIN(TestLeftPanelController)
#include "tst_leftpanelcontroller.moc"
