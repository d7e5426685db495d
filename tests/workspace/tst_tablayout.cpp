// A tab's layouts and presets inside a real main window: the screener
// presets of the "QRV Filter" menu and the filters they carry, the default
// page in "pageDefault.ini", the open sub-windows captured for the Full View
// layout, and the dialog that asks before the view is replaced.
#include <applicationwindow.h>
#include <centralwidget.h>
#include <changetabdialog.h>
#include <defaultpage.h>
#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <filterresultitem.h>
#include <filterresultwidgetmodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <profile.h>
#include <screenerpresets.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <uiconstants.h>
#include <syntheticmarket.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QQuickWidget>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/viewtesttools.h"
#include "../common/quietpresenter.h"
#include "../common/qmlwarningcheck.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

#include <memory>

namespace {

// QML takes its sources as URLs, so the path becomes a file URL in text form. The folder comes
// from the environment; with the variable unset the result is the name under the root, which
// addView would then hand to the sub-window area.
QString fixture(const QString &name)
{
    return QUrl::fromLocalFile(qEnvironmentVariable("QUORVANE_WORKSPACE_FIXTURES") + QLatin1Char('/') + name)
        .toString();
}

// The same path serves the tests that write the page beforehand and those that read what a tab
// left there. It lies in the save folder that init() empties, so a page does not outlive its test.
QString defaultPagePath()
{
    return Utilities::getSaveLocation() + QDir::separator() + DefaultPage::FILE_NAME;
}


// Both ends count: 0 to 28 gives 29 ids. The tests hand values() of this set to
// ScreenerPresets::build, and a QSet promises no order, so the parsed stock types are compared as
// sets and not as lists.
QSet<int> allStockTypes()
{
    QSet<int> types;
    for (int type = 0; type <= 28; ++type)
        types.insert(type);
    return types;
}

// A set, because the order of the ids inside a filter does not matter to these tests.
// exchangePresetsHoldAllMarketsThenOneEach also uses it to show that its six single-market filters
// cover six different ids.
const QSet<int> ALL_MARKETS = {1, 2, 3, 4, 5, 6};

// Builds an expected condition that compares a field with a fixed number. Of the operator codes, 1
// is "at most" and 3 is "at least": presetRunShowsLiveGainers checks the same conditions against
// the store with <= and >=. Fields not set here keep the item's own defaults.
FilterResultItem valueItem(const QString &name, int op, float value)
{
    FilterResultItem item(name);
    item.setCompareType(FilterResultItem::Value);
    item.setOperator(op);
    item.setValue(value);
    return item;
}

// Builds an expected condition that compares a field with another field, shifted by an amount. The
// parts read in order: "Last", 1, "High", 0.1, "%", "less" sets the last price against the high
// less 0.1 %. The unit and the direction are plain text, so a spelling that differs from the
// filter's makes the comparison fail.
FilterResultItem analyticItem(const QString &name, int op, const QString &other, float by, const QString &unit,
                              const QString &moreLess)
{
    FilterResultItem item(name);
    item.setCompareType(FilterResultItem::Analytic);
    item.setOperator(op);
    item.setComparativeAnalyticName(other);
    item.setByValueOf(by);
    item.setMultiplier(unit);
    item.setMoreLess(moreLess);
    return item;
}

// Title and text are both needed, since a text such as "$5 and under" stands in several groups.
// The pointer leads into the caller's list: keep that list in a variable for as long as the entry
// is used, as a temporary would leave it dangling. No match gives null.
const ScreenerPresets::Entry *findEntry(const QList<ScreenerPresets::Group> &groups, const QString &title,
                                        const QString &text)
{
    for (const ScreenerPresets::Group &group : groups) {
        for (const ScreenerPresets::Entry &entry : group.entries) {
            if (entry.title == title && entry.text == text)
                return &entry;
        }
    }
    return nullptr;
}

// In the order of the menu, which presetMenuHoldsTenGroupsOf42EntriesInOrder compares as a list.
// Other tests pick by index: at(2) is "$5 and under" and must go with a cap of 5.0f.
const QStringList CAP_TEXTS = {QStringLiteral("$20 and under"), QStringLiteral("$10 and under"),
                               QStringLiteral("$5 and under"), QStringLiteral("$1 and under")};
// Position 0 is the entry for all markets, and the rest must read exactly as
// SimpleListingFieldEnum::getMarketName() gives them, because the exchange test compares the two
// texts.
const QStringList EXCHANGE_TEXTS = {QStringLiteral("All Exchanges"), QStringLiteral("NYSE"),
                                    QStringLiteral("NASDAQ"),        QStringLiteral("AMEX"),
                                    QStringLiteral("OTC BB"),        QStringLiteral("OTC Markets"),
                                    QStringLiteral("BATS")};

} // namespace

// QtTest runs the private slots in the order of their declaration, with init() and cleanup()
// around every data row as well as every plain test. So each run gets its own engine, provider and
// window, while the compiler and the synthetic market are shared by all of them. A slot ending in
// "_data" feeds the test of the same name.
class TestTabLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Presets.
    void presetMenuHoldsTenGroupsOf42EntriesInOrder();
    void capPresetParsesBackToItsConditionsAndFullSets_data();
    void capPresetParsesBackToItsConditionsAndFullSets();
    void multiDayPairsGiveIdenticalFilters();
    void multiDayPresetConditions();
    void exchangePresetsHoldAllMarketsThenOneEach();
    void earningsPresetsDifferOnlyInTheirWindow();
    void chosenPresetOpensTheResultOrReplacesIt();
    void presetRunShowsLiveGainers();

    // The change-view dialog.
    void changeTabDialogTextsAndButtons();
    void changeTabDialogResults_data();
    void changeTabDialogResults();

    // Default page.
    void firstStartWritesTheFortyValuesAndOpensNothing();
    void emptyFileStaysEmpty();
    void defaultPageIsOwnerOnly_data();
    void defaultPageIsOwnerOnly();
    void defaultPageReading_data();
    void defaultPageReading();
    void saveDefaultPageStoresTheOpenSubWindows();
    void defaultPageOpensItsKinds_data();
    void defaultPageOpensItsKinds();

    // The Full View layout's capture and its menu.
    void collectWidgetsGeomCapturesEveryKind();
    void layoutMenuHoldsOnlyResetWithoutVisibleSubWindow();
    void layoutMenuSavesEveryKind();
    void layoutMenuResetStoresNullAndLaysTheFullViewOut();

private:
    // Also called by the tests that must prepare "pageDefault.ini" first; init() calls it for the
    // others.
    void buildWindow();
    CentralWidget *currentTab() const;
    QObject *addView(CentralWidget *tab, const QString &kind, qreal x, qreal y, qreal width, qreal height);
    static QAction *presetAction(CentralWidget *tab, const QString &title, const QString &text);
    // "kind x y width height" of every sub-window under "mdiArea", in the
    // order they were made.
    static QStringList subWindows(CentralWidget *tab);
    // Asks for the Full View button's context menu and returns it.
    static QMenu *requestLayoutMenu(CentralWidget *tab);
    static void choose(QMenu *menu, const QString &text);
    static QString layoutKey();

    // FilterCondition keeps being used by every test after getting this address once in
    // initTestCase(), so the compiler is a member of the test object and not a local there.
    FilterCompiler m_compiler;
    // Made once and only read afterwards; buildWindow() copies it into the store of each new
    // provider.
    std::unique_ptr<SyntheticMarket> m_market;
    // The window is given bare pointers to the provider and the engine. Members are destroyed in
    // reverse order of declaration, so keeping the window last lets it go first even without
    // cleanup().
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
};

void TestTabLayout::initTestCase()
{
    // Installed ahead of the first engine, so that no QML is loaded before the check is in place.
    QmlWarningCheck::install();
    // Relative paths such as "Resources/Icons/" are looked up from here. A failure in
    // initTestCase() makes QtTest skip the tests, so a missing folder shows up once and not in
    // every test.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    FilterCondition::setCompiler(&m_compiler);
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(40));
}

// Starts each run from an empty save folder. Without that, the page or the layout saved by one
// test would be read by the first tab of the next, and the results would depend on the order of
// the tests.
void TestTabLayout::init()
{
    QDir(Utilities::getSaveLocation()).removeRecursively();
    // Must follow the removal: some tests open a file in this folder for writing straight away,
    // and QFile creates no missing folders.
    Utilities::checkSaveLocation();
    // These write the default page before the first tab reads it.
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    // The names are compared as text, so a renamed test must be renamed here too, and a new one
    // that prepares the page must be added. Otherwise the window is built too early, and its first
    // tab writes the built-in page before the test has written its own.
    if (test != QLatin1String("emptyFileStaysEmpty") && test != QLatin1String("defaultPageOpensItsKinds")
        && test != QLatin1String("defaultPageIsOwnerOnly"))
        buildWindow();
}

// Fills the store first and builds the window on it afterwards, so the tabs find a complete
// market. A failed check in here leaves only this function: a test that called it directly goes
// on, though it is already marked as failed.
void TestTabLayout::buildWindow()
{
    // The old objects are replaced here, which is only right while no window points to them.
    // cleanup() sees to that between runs, so do not call buildWindow() twice in one test without
    // resetting m_window first.
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    // The rows have to be in the store before the initial data is ended, because the sectors are
    // gathered from them. The presets take their sector list from that result.
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    // As the data layer ends the initial data: the sectors become known.
    m_provider->listingDatastore()->finishProcessingInitialData();
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->resize(1400, 800);
    m_window->show();
    // The wait lets the tests click and grab a window that is really on the screen. The time check
    // is then switched off for the tabs that exist at this moment; a tab added later by a test
    // keeps its own setting.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The market clock is not the subject here: every listing is from today.
    for (CentralWidget *tab : ApplicationWindowTestAccess::centralWidgets(*m_window))
        CentralWidgetTestAccess::filterResultModel(*tab)->setIgnoreTimecheck(true);
}

// The window goes first because it still holds the pointers to the provider and the engine. Some
// tests have reset it already to make its settings reach the disk; resetting an empty pointer does
// nothing.
void TestTabLayout::cleanup()
{
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
}

// Null when the tab bar is empty or its current page is of another class.
CentralWidget *TestTabLayout::currentTab() const
{
    return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
}

// Opens a sub-window of the given kind with a plain fixture as its content, so no real view has to
// load. Null means that the tab has no sub-window area or that "addWidget" returned no item, and
// callers check it before they set properties.
QObject *TestTabLayout::addView(CentralWidget *tab, const QString &kind, qreal x, qreal y, qreal width, qreal height)
{
    QVariant frame;
    if (!CentralWidgetTestAccess::mdiAreaItem(*tab))
        return nullptr;
    // A function written in QML takes and returns QVariant, so each argument is wrapped. It is
    // called by name: a changed name or number of arguments shows only at run time, when the frame
    // stays invalid and the cast below gives null.
    QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget", Q_RETURN_ARG(QVariant, frame),
        Q_ARG(QVariant, kind), Q_ARG(QVariant, fixture(QStringLiteral("PlainView.qml"))), Q_ARG(QVariant, x),
        Q_ARG(QVariant, y), Q_ARG(QVariant, 50), Q_ARG(QVariant, 40));
    auto *item = qobject_cast<QQuickItem *>(frame.value<QObject *>());
    // The geometry is set once more on the item itself. Fractions such as 10.5 or 350.25 then
    // arrive as given, and the size is the one asked for and not the 50 by 40 passed above.
    if (item) {
        item->setX(x);
        item->setY(y);
        item->setWidth(width);
        item->setHeight(height);
    }
    return item;
}

// Looks through two levels, group and entry, because the same text occurs in several groups. Both
// are matched by their exact visible text, and null tells the test that the preset is missing.
QAction *TestTabLayout::presetAction(CentralWidget *tab, const QString &title, const QString &text)
{
    QMenu *root = CentralWidgetTestAccess::form(*tab).scansButton->menu();
    if (!root)
        return nullptr;
    for (QAction *groupAction : root->actions()) {
        if (!groupAction->menu() || groupAction->menu()->title() != title)
            continue;
        for (QAction *action : groupAction->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// Gives the open sub-windows in a form that can be compared with one list. Needs a tab that has
// its sub-window area.
QStringList TestTabLayout::subWindows(CentralWidget *tab)
{
    QStringList list;
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiArea"));
    if (!area)
        return list;
    for (const QQuickItem *item : area->childItems()) {
        // The area may have children that are no sub-windows; these are told apart by their object
        // name. A closed sub-window can live on as a hidden item, so it is left out here like one
        // that was never opened.
        if (!WorkspaceConstants::WIDGET_KINDS.contains(item->objectName()) || !item->isVisible())
            continue;
        // Numbers appear in their shortest form, so a width of 860.0 reads "860" and a height of
        // 490.5 reads "490.5". Expected texts must be written the same way.
        list << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(item->objectName())
                    .arg(item->x())
                    .arg(item->y())
                    .arg(item->width())
                    .arg(item->height());
    }
    return list;
}

QMenu *TestTabLayout::requestLayoutMenu(CentralWidget *tab)
{
    // Emits the button's signal instead of sending a mouse event, with a point in the button's own
    // coordinates. The slot must show the menu without waiting for it, or this call would not
    // return until the menu is closed.
    emit CentralWidgetTestAccess::form(*tab).fullViewButton->customContextMenuRequested(QPoint(4, 4));
    // Only direct children of the tab are looked at, which is where the layout menu is parented.
    // The visible one is wanted, since a menu that was closed can remain a child until its
    // deferred deletion has run.
    for (QMenu *menu : tab->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (menu->title() == QLatin1String("Layout") && menu->isVisible())
            return menu;
    }
    return nullptr;
}

void TestTabLayout::choose(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            // A real click and not QAction::trigger(): it also closes the menu, as for a user, and
            // the callers go on to check that the menu deletes itself.
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
            return;
        }
    }
    // Ends only this function. The caller continues, but its test counts as failed.
    QFAIL(qPrintable(QStringLiteral("no entry ") + text));
}

// The profile's name comes first, so each profile has its own stored layout. The text must match
// the key the tab writes, as the tests read and plant values under it.
QString TestTabLayout::layoutKey()
{
    return Profile::instance()->getProfileUsername() + QStringLiteral("/totalViewLayout");
}

// --- Presets -----------------------------------------------------------------

void TestTabLayout::presetMenuHoldsTenGroupsOf42EntriesInOrder()
{
    CentralWidget *tab = currentTab();
    QMenu *root = CentralWidgetTestAccess::form(*tab).scansButton->menu();
    QVERIFY(root);
    QCOMPARE(root->title(), QStringLiteral("QRV Filter"));
    QCOMPARE(root->parent(), tab);
    QVERIFY(root->styleSheet().contains(QStringLiteral("QMenu::item:selected { color: white; background-color: rgb(4,55,73); }")));

    const QList<QPair<QString, QString>> groups = {
        {QStringLiteral("Biggest $ Gainers"), QStringLiteral("basic_dol_gainers.png")},
        {QStringLiteral("Biggest % Gainers"), QStringLiteral("basic_pc_gainers.png")},
        {QStringLiteral("Biggest $ Gainers Over 3 Days"), QStringLiteral("basic_dol_gainers_3d.png")},
        {QStringLiteral("Biggest $ Gainers Over 5 Days"), QStringLiteral("basic_dol_gainers_5d.png")},
        {QStringLiteral("Biggest % Gainers Over 3 Days"), QStringLiteral("basic_pc_gainers_3d.png")},
        {QStringLiteral("Biggest % Gainers Over 5 Days"), QStringLiteral("basic_pc_gainers_5d.png")},
        {QStringLiteral("Biggest % Gainers By Exchange"), QStringLiteral("basic_pc_gainers_exch.png")},
        {QStringLiteral("Biggest $ Gainers By Exchange"), QStringLiteral("basic_dol_gainers_exch.png")},
        {QStringLiteral("Earnings in past 24 hours"), QStringLiteral("basic_earnings_24h.png")},
        {QStringLiteral("Earnings in past 72 hours"), QStringLiteral("basic_earnings_72h.png")},
    };
    const QList<QAction *> rootActions = root->actions();
    // Comes before the loop, which takes rootActions.at(i) for each of the ten expected groups and
    // would run past the end of a shorter menu.
    QCOMPARE(rootActions.size(), groups.size());
    int entries = 0;
    for (int i = 0; i < groups.size(); ++i) {
        QMenu *menu = rootActions.at(i)->menu();
        QVERIFY2(menu, qPrintable(groups.at(i).first));
        QCOMPARE(menu->title(), groups.at(i).first);
        QCOMPARE(menu->parent(), root);
        // The icon is drawn into the bundle at build time.
        QVERIFY(QFile::exists(QStringLiteral("Resources/Icons/") + groups.at(i).second));
        QVERIFY2(!menu->icon().isNull(), qPrintable(groups.at(i).second));
        QStringList texts;
        for (QAction *action : menu->actions()) {
            // The entries belong to the root menu and not to the sub-menu that shows them.
            // QMenu::addAction() with a text would make the sub-menu the parent, so this holds
            // only for actions created on the root and then added.
            QCOMPARE(action->parent(), root);
            texts << action->text();
        }
        // Six groups of 4 caps, two of 7 exchanges and two of 2 earnings entries: 24 + 14 + 4
        // gives the 42 counted at the end. The last two groups have their own texts, set by index
        // below.
        QStringList expected = i < 6 ? CAP_TEXTS : i < 8 ? EXCHANGE_TEXTS : QStringList();
        if (i == 8)
            expected = QStringList{QStringLiteral("up 5% intraday 24h"), QStringLiteral("hitting new daily highs")};
        if (i == 9)
            expected = QStringList{QStringLiteral("up 5% intraday 72h"), QStringLiteral("hitting new daily highs")};
        QCOMPARE(texts, expected);
        entries += texts.size();
    }
    QCOMPARE(entries, 42);
    // The sub-menus take the root's look.
    QVERIFY(rootActions.first()->menu()->styleSheet().isEmpty());
}

// The "cap" values carry an f because QtTest wants the exact type of the column; a plain 5.0 is a
// double and would be refused.
void TestTabLayout::capPresetParsesBackToItsConditionsAndFullSets_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("moveField");
    QTest::addColumn<float>("cap");
    QTest::newRow("$ gainers, cap 5") << "Biggest $ Gainers" << "$5 and under" << "Net Change" << 5.0f;
    QTest::newRow("$ gainers, cap 20") << "Biggest $ Gainers" << "$20 and under" << "Net Change" << 20.0f;
    QTest::newRow("% gainers, cap 1") << "Biggest % Gainers" << "$1 and under" << "% Chg" << 1.0f;
    QTest::newRow("% gainers, cap 10") << "Biggest % Gainers" << "$10 and under" << "% Chg" << 10.0f;
}

void TestTabLayout::capPresetParsesBackToItsConditionsAndFullSets()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, moveField);
    QFETCH(float, cap);
    // The sectors come from the store that init() has filled, so the filter can be compared
    // further down with the sectors its listings really have.
    const auto groups = ScreenerPresets::build(SimpleListingFieldEnum::getSectorIDs(), allStockTypes().values());
    const ScreenerPresets::Entry *entry = findEntry(groups, title, text);
    QVERIFY(entry);
    QCOMPARE(entry->resultName(), title + QLatin1Char(' ') + text);
    const FilterList filter = getFilterListFromXML(entry->xml);
    QCOMPARE(filter.conditions.size(), 3);
    QCOMPARE(filter.conditions.at(0), valueItem(QStringLiteral("Last"), 1, cap));
    // 0.0001 stands for "has gained at all": an unchanged listing has 0 and stays out, while a
    // gain of 0.01 passes.
    QCOMPARE(filter.conditions.at(1), valueItem(moveField, 3, 0.0001f));
    QCOMPARE(filter.conditions.at(2), valueItem(QStringLiteral("Volume"), 3, 50000.0f));
    for (const FilterResultItem &item : filter.conditions) {
        // These are the parts that valueItem() leaves alone, so they are checked by value here.
        QCOMPARE(item.getNextOperation(), 0);
        QCOMPARE(item.getGroup(), 0);
        QVERIFY(item.getPropertiesMapStep1().isEmpty());
    }
    QCOMPARE(filter.markets, ALL_MARKETS);
    // Every sector the store's listings have; funds have none.
    QSet<int> storeSectors;
    ListingDatastore *store = m_provider->listingDatastore();
    for (const ListingId &id : store->listingIds(ListingDatastore::Today))
        storeSectors.insert(store->getValue(id, SimpleListingFieldEnum::eSector).toInt());
    // -1 is what the store gives for a listing without a sector. It must not be expected in the
    // filter.
    storeSectors.remove(-1);
    // Guards the comparison that follows: with hardly any sectors in the market, a filter with a
    // wrong sector list could still match.
    QVERIFY(storeSectors.size() > 3);
    QCOMPARE(filter.sectors, storeSectors);
    QCOMPARE(filter.stocks, allStockTypes());
    QVERIFY(filter.news.isEmpty());
    QVERIFY(filter.watchlists.isEmpty());
}

void TestTabLayout::multiDayPairsGiveIdenticalFilters()
{
    const auto groups = ScreenerPresets::build(SimpleListingFieldEnum::getSectorIDs(), allStockTypes().values());
    // Two spans and four caps make eight pairs. The raw XML is compared, so even the order inside
    // it must agree; both entries come from one build() call and got the same lists.
    for (const QString &days : {QStringLiteral("3"), QStringLiteral("5")}) {
        for (const QString &cap : CAP_TEXTS) {
            const auto *dollar = findEntry(groups, QStringLiteral("Biggest $ Gainers Over %1 Days").arg(days), cap);
            const auto *percent = findEntry(groups, QStringLiteral("Biggest % Gainers Over %1 Days").arg(days), cap);
            QVERIFY(dollar && percent);
            QCOMPARE(dollar->xml, percent->xml);
            // Only the name tells the two apart, and it is what the user sees above the result.
            QVERIFY(dollar->resultName() != percent->resultName());
        }
    }
    // ... and the 3-day filters are not the 5-day ones.
    QVERIFY(findEntry(groups, QStringLiteral("Biggest $ Gainers Over 3 Days"), CAP_TEXTS.first())->xml
            != findEntry(groups, QStringLiteral("Biggest $ Gainers Over 5 Days"), CAP_TEXTS.first())->xml);
}

void TestTabLayout::multiDayPresetConditions()
{
    const auto groups = ScreenerPresets::build(SimpleListingFieldEnum::getSectorIDs(), allStockTypes().values());
    const FilterList filter =
        getFilterListFromXML(findEntry(groups, QStringLiteral("Biggest % Gainers Over 5 Days"), CAP_TEXTS.at(2))->xml);
    // Index 2 of the caps gives the 5.0f. Unlike the one-day presets, these ask for at least one
    // trade in place of a volume of 50000, and measure the move against an older close and not
    // with a change field.
    QCOMPARE(filter.conditions,
             QList<FilterResultItem>({valueItem(QStringLiteral("Last"), 1, 5.0f),
                                      valueItem(QStringLiteral("Trades"), 3, 1.0f),
                                      analyticItem(QStringLiteral("Last"), 3, QStringLiteral("Close 5 Days Ago"), 100.0f,
                                                   QStringLiteral("%"), QStringLiteral("more"))}));
    QCOMPARE(filter.markets, ALL_MARKETS);
}

void TestTabLayout::exchangePresetsHoldAllMarketsThenOneEach()
{
    const auto groups = ScreenerPresets::build(SimpleListingFieldEnum::getSectorIDs(), allStockTypes().values());
    const QList<QPair<QString, QString>> exchangeGroups = {
        {QStringLiteral("Biggest % Gainers By Exchange"), QStringLiteral("% Chg")},
        {QStringLiteral("Biggest $ Gainers By Exchange"), QStringLiteral("Net Change")}};
    for (const auto &group : exchangeGroups) {
        // Collects the markets of the single-exchange entries only. If two entries held the same
        // market, the set would have fewer than six ids and the comparison after the loop would
        // fail.
        QSet<int> seen;
        for (int i = 0; i < EXCHANGE_TEXTS.size(); ++i) {
            const auto *entry = findEntry(groups, group.first, EXCHANGE_TEXTS.at(i));
            QVERIFY2(entry, qPrintable(group.first + " " + EXCHANGE_TEXTS.at(i)));
            const FilterList filter = getFilterListFromXML(entry->xml);
            // The exchange presets have one condition only, with neither a price cap nor a volume.
            QCOMPARE(filter.conditions, QList<FilterResultItem>({valueItem(group.second, 3, 0.0001f)}));
            QCOMPARE(filter.stocks, allStockTypes());
            if (i == 0) {
                QCOMPARE(filter.markets, ALL_MARKETS);
                continue;
            }
            QCOMPARE(filter.markets.size(), 1);
            // Reading the first element is allowed because the size was just found to be 1; on an
            // empty set it would not be.
            const int market = *filter.markets.cbegin();
            QCOMPARE(SimpleListingFieldEnum::getMarketName(SimpleListingFieldEnum::Markets(market)), EXCHANGE_TEXTS.at(i));
            seen.insert(market);
        }
        QCOMPARE(seen, ALL_MARKETS);
    }
}

void TestTabLayout::earningsPresetsDifferOnlyInTheirWindow()
{
    const auto groups = ScreenerPresets::build(SimpleListingFieldEnum::getSectorIDs(), allStockTypes().values());
    const auto *day = findEntry(groups, QStringLiteral("Earnings in past 24 hours"), QStringLiteral("hitting new daily highs"));
    const auto *days = findEntry(groups, QStringLiteral("Earnings in past 72 hours"), QStringLiteral("hitting new daily highs"));
    QVERIFY(day && days);
    QCOMPARE(day->resultName(), QStringLiteral("Earnings in past 24 hours hitting new daily highs"));
    QCOMPARE(days->resultName(), QStringLiteral("Earnings in past 72 hours hitting new daily highs"));
    const FilterList high = getFilterListFromXML(day->xml);
    QCOMPARE(high.conditions,
             QList<FilterResultItem>({analyticItem(QStringLiteral("Last"), 1, QStringLiteral("High"), 0.1f,
                                                   QStringLiteral("%"), QStringLiteral("less")),
                                      valueItem(QStringLiteral("Earnings2Days"), 4, 0.0f)}));
    // The field name is swapped in the 24-hour filter and the whole text compared with the 72-hour
    // one. Any other difference, in conditions, markets, sectors or types, would show.
    QString renamed = day->xml;
    renamed.replace(QStringLiteral("Earnings2Days"), QStringLiteral("Earnings3Days"));
    QCOMPARE(days->xml, renamed);

    // This entry names its span in its own text too, so it cannot be looked up with one text in
    // both groups as the daily-highs entry is.
    const auto *move = findEntry(groups, QStringLiteral("Earnings in past 72 hours"), QStringLiteral("up 5% intraday 72h"));
    QVERIFY(move);
    QCOMPARE(getFilterListFromXML(move->xml).conditions,
             QList<FilterResultItem>({valueItem(QStringLiteral("% Chg"), 3, 5.0f),
                                      valueItem(QStringLiteral("Earnings3Days"), 4, 0.0f)}));
}

void TestTabLayout::chosenPresetOpensTheResultOrReplacesIt()
{
    CentralWidget *tab = currentTab();
    QAction *dollarFive = presetAction(tab, QStringLiteral("Biggest $ Gainers"), QStringLiteral("$5 and under"));
    QVERIFY(dollarFive);
    // trigger() runs the connected slots before it returns, so the window, the model's name and
    // the stored condition can be compared without waiting.
    dollarFive->trigger();
    QCOMPARE(subWindows(tab), QStringList{QStringLiteral("filterresult 90 10 860 460")});
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(),
        QStringLiteral("Biggest $ Gainers $5 and under"));
    const FilterList ran = getFilterListFromXML(CentralWidgetTestAccess::screenerCondition(*tab));
    QCOMPARE(ran.conditions.first(), valueItem(QStringLiteral("Last"), 1, 5.0f));
    QCOMPARE(ran.markets, ALL_MARKETS);
    // The default page and the presets leave the buttons as they were.
    QVERIFY(!CentralWidgetTestAccess::form(*tab).customScannerButton->isChecked());

    // A second preset raises the same window, moved by the user, and
    // replaces its name and rows.
    QPointer<QQuickItem> results
        = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("filterresult"));
    // The guarded pointer turns null if the item is destroyed. If the second preset closed the
    // window and opened another, the comparison with the newly found item would fail.
    QVERIFY(results);
    // Moved away from the opening position 90, 10, so that a preset which puts the window back
    // where it first opens is noticed.
    results->setPosition(QPointF(200, 120));
    QAction *exchanges =
        presetAction(tab, QStringLiteral("Biggest % Gainers By Exchange"), QStringLiteral("NASDAQ"));
    QVERIFY(exchanges);
    exchanges->trigger();
    QCOMPARE(subWindows(tab), QStringList{QStringLiteral("filterresult 200 120 860 460")});
    QCOMPARE(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("filterresult")),
        results.data());
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(),
        QStringLiteral("Biggest % Gainers By Exchange NASDAQ"));
    ListingDatastore *store = m_provider->listingDatastore();
    // Without a row the loop would check nothing and the test would pass on an empty result.
    QVERIFY(CentralWidgetTestAccess::filterResultModel(*tab)->rowCount() > 0);
    for (int row = 0; row < CentralWidgetTestAccess::filterResultModel(*tab)->rowCount(); ++row) {
        const ListingId id = CentralWidgetTestAccess::filterResultModel(*tab)->getItems(row)->getListingId();
        QCOMPARE(store->getValue(id, SimpleListingFieldEnum::eMarketId).toInt(), int(SimpleListingFieldEnum::NASDAQ));
    }
}

void TestTabLayout::presetRunShowsLiveGainers()
{
    using F = SimpleListingFieldEnum;
    CentralWidget *tab = currentTab();
    // The preset has to work in a tab where no listing was chosen.
    QVERIFY(tab->getListingId().isNull());
    ListingDatastore *store = m_provider->listingDatastore();
    const QList<int> sectorIds = F::getSectorIDs();
    const QSet<int> sectors(sectorIds.cbegin(), sectorIds.cend());
    QSet<ListingId> expected;
    for (const ListingId &id : store->listingIds(ListingDatastore::Today)) {
        // The preset's conditions worked out by hand from the store, as a second opinion on the
        // compiled filter. The sector test drops listings with -1, for these are in no sector
        // list. Markets and stock types are not tested, because this preset allows all of them.
        if (store->getValue(id, F::eLast).toFloat() <= 20.0f && store->getValue(id, F::ePercChange).toFloat() >= 0.0001f
            && store->getValue(id, F::eVolume).toDouble() >= 50000.0 && sectors.contains(store->getValue(id, F::eSector).toInt()))
            expected.insert(id);
    }
    // Two empty sets would be equal, so the market must offer at least one match.
    QVERIFY2(!expected.isEmpty(), "the market has no gainer under $20");

    QAction *gainers = presetAction(tab, QStringLiteral("Biggest % Gainers"), QStringLiteral("$20 and under"));
    QVERIFY(gainers);
    gainers->trigger();

    QSet<ListingId> shown;
    FilterResultWidgetModel *model = CentralWidgetTestAccess::filterResultModel(*tab);
    for (int row = 0; row < model->rowCount(); ++row) {
        const ListingId id = model->getItems(row)->getListingId();
        QVERIFY(store->getValue(id, F::eLast).toFloat() <= 20.0f);
        QVERIFY(store->getValue(id, F::ePercChange).toFloat() > 0.0f);
        QVERIFY(store->getValue(id, F::eVolume).toDouble() >= 50000.0);
        shown.insert(id);
    }
    QCOMPARE(shown, expected);
    // The preset's name is the hint line's.
    QTRY_COMPARE(CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->text(),
        QStringLiteral("Biggest % Gainers $20 and under"));

    auto *results = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("filterresult"));
    QVERIFY(results);
    // The model has its rows at once, but the QML view creates its row items later. The wait ends
    // as soon as the first one exists and lasts at most five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ViewTest::findItem(results, QStringLiteral("row_0")) != nullptr, 5000);
    QCOMPARE(ViewTest::findItem(results, QStringLiteral("resultName"))->property("text").toString(),
             QStringLiteral("Biggest % Gainers $20 and under"));
    auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    QVERIFY(view);
    // Lets repaints that are still queued run before the picture is taken.
    QCoreApplication::processEvents();
    const QImage shot = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QVERIFY(ViewTest::isNotBlank(shot));
    ViewTest::keepShot(shot, QStringLiteral("workspace-preset.png"));
    ViewTest::keepShot(m_window->grab().toImage(), QStringLiteral("workspace-preset-window.png"));
}

// --- The change-view dialog ------------------------------------------------------

void TestTabLayout::changeTabDialogTextsAndButtons()
{
    // A local object with the window as its parent: it is destroyed at the end of the test, before
    // cleanup() resets the window, so it is not deleted twice.
    ChangeTabDialog dialog(m_window.get());
    QCOMPARE(dialog.objectName(), QStringLiteral("ChangeTabDialog"));
    QCOMPARE(dialog.windowTitle(), QString());
    QCOMPARE(dialog.form().groupBox_2->title(), QString());
    QCOMPARE(dialog.form().changeTabLabel->text(),
             QStringLiteral("By changing the current view with the default Total view, you will lose all current opened "
                            "widgets and their positions. Are you sure you want to proceed with this change?"));
    QVERIFY(dialog.form().changeTabLabel->wordWrap());
    QCOMPARE(dialog.form().changeTabLabel->font().pixelSize(), 11);
    QCOMPARE(dialog.form().btnOpenNew->text(), QStringLiteral("Open in new tab"));
    QCOMPARE(dialog.form().btnCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(dialog.form().btnOk->text(), QStringLiteral("Ok"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    // Together with the maximum this leaves 2 pixels of play in width, 330 to 332, and 88 in
    // height, 132 to 220. The wrapped text grows downwards.
    QCOMPARE(dialog.minimumSize(), QSize(330, 132));
    QCOMPARE(dialog.maximumSize(), QSize(332, 220));
    QVERIFY(!dialog.isOpenInNewTab());

    // Return on the shown dialog answers Cancel.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Return goes to the default button. With Cancel there, a key pressed without thinking keeps
    // the current view.
    QVERIFY(dialog.form().btnCancel->isDefault());
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isOpenInNewTab());
}

// "Ok" and "Open in new tab" both accept the dialog, so a caller has to ask isOpenInNewTab() as
// well to know which was meant. The first column is the button's object name; empty stands for
// closing the window.
void TestTabLayout::changeTabDialogResults_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("newTab");
    QTest::newRow("Ok") << "btnOk" << int(QDialog::Accepted) << false;
    QTest::newRow("Cancel") << "btnCancel" << int(QDialog::Rejected) << false;
    QTest::newRow("Open in new tab") << "btnOpenNew" << int(QDialog::Accepted) << true;
    QTest::newRow("window closed") << "" << int(QDialog::Rejected) << false;
}

void TestTabLayout::changeTabDialogResults()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    QFETCH(bool, newTab);
    ChangeTabDialog dialog(m_window.get());
    dialog.setResult(-1);
    // open() and not exec(), which would wait for an answer and never reach the click below.
    dialog.open();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // QDialog answers the closing of its window with a rejection, so this row must end like
    // Cancel.
    if (button.isEmpty())
        dialog.close();
    else
        QTest::mouseClick(dialog.findChild<QPushButton *>(button), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
    QCOMPARE(dialog.isOpenInNewTab(), newTab);
}

// --- Default page ------------------------------------------------------------------

void TestTabLayout::firstStartWritesTheFortyValuesAndOpensNothing()
{
    // The window's first tab found no file and wrote the built-in page.
    QVERIFY(QFile::exists(defaultPagePath()));
    QSettings page(defaultPagePath(), QSettings::IniFormat);
    // Eight kinds with five values each, "default", "posX", "posY", "width" and "height", make the
    // 40 keys. These written sizes are not the ones used for missing keys: "filterresult" is
    // written as 860 by 310 here, but read as 860 by 460 when its section has no size, as
    // defaultPageReading shows.
    const QList<std::tuple<QString, int, int>> sizes = {
        {QStringLiteral("chat"), 600, 400},          {QStringLiteral("news"), 800, 300},
        {QStringLiteral("calendar"), 700, 450},      {QStringLiteral("chart"), 1230, 500},
        {QStringLiteral("timesale"), 200, 400},      {QStringLiteral("filterresult"), 860, 310},
        {QStringLiteral("booksummary"), 600, 400},   {QStringLiteral("filterbuilder"), 740, 600}};
    QCOMPARE(page.allKeys().size(), 40);
    for (const auto &kind : sizes) {
        const QString group = std::get<0>(kind);
        // Read as text on purpose, to pin the word that stands in the file and not just a value
        // that counts as off.
        QCOMPARE(page.value(group + "/default").toString(), QStringLiteral("false"));
        QCOMPARE(page.value(group + "/posX").toInt(), 0);
        QCOMPARE(page.value(group + "/posY").toInt(), 0);
        QCOMPARE(page.value(group + "/width").toInt(), std::get<1>(kind));
        QCOMPARE(page.value(group + "/height").toInt(), std::get<2>(kind));
    }
    // This order is also the order in which the kinds are read and opened, whatever the file's own
    // order is.
    QCOMPARE(DefaultPage::kinds(), QList<QString>({"chat", "news", "calendar", "chart", "timesale", "filterresult",
                                                   "booksummary", "filterbuilder"}));
    // ... and the tab opened nothing.
    QQuickItem *area
        = CentralWidgetTestAccess::mdiAreaItem(*currentTab())->findChild<QQuickItem *>(QStringLiteral("mdiArea"));
    QVERIFY(area);
    QVERIFY(area->childItems().isEmpty());
}

// An existing but empty file is not a first start: the tab must neither fill it with the built-in
// page nor open anything.
void TestTabLayout::emptyFileStaysEmpty()
{
    {
        QFile file(defaultPagePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    buildWindow();
    // The second tab reads the page too, so the file is also shown to survive a tab that is added
    // later.
    m_window->addNewTab();
    QCOMPARE(m_window->getCentragWidgetsCount(), 2);
    m_window.reset(); // the tabs' settings objects write what they hold
    QCOMPARE(QFileInfo(defaultPagePath()).size(), qint64(0));
    QSettings page(defaultPagePath(), QSettings::IniFormat);
    QVERIFY(DefaultPage::read(page).isEmpty());
}

void TestTabLayout::defaultPageIsOwnerOnly_data()
{
    QTest::addColumn<bool>("existing");
    QTest::newRow("written at the first start") << false;
    QTest::newRow("an older copy's, open to others") << true;
}

// Like every file of the save folder, the default page is its owner's alone:
// the first start writes it so, and one an older copy left open to others is
// closed, also when saved again.
void TestTabLayout::defaultPageIsOwnerOnly()
{
    QFETCH(bool, existing);
    // On the usual systems QFileInfo reports the rights twice, as owner and as user bits. The last
    // check masks with 0x0777 to drop the owner's and compares the rest with 0x0600, which is
    // 0x0400 for reading plus 0x0200 for writing by the user.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (existing) {
        QFile file(defaultPagePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("[news]\ndefault=false\n") > 0);
        file.close();
        // Amounts to mode 664: read and write for the owner and the group, read for the others.
        // The window must take the last three bits away.
        QVERIFY(file.setPermissions(ownerOnly | QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup));
    }
    buildWindow();
    // Called by name through the meta object, so a renamed slot is found only when the test runs.
    QVERIFY(QMetaObject::invokeMethod(currentTab(), "saveDefaultPage"));
    m_window.reset();
    // An empty file would mean that no page was saved, and its permissions would then say nothing
    // about saving.
    QVERIFY(QFileInfo(defaultPagePath()).size() > 0);
    // The user's bits: read and write for the owner, nothing for anyone else.
    QCOMPARE(QFileInfo(defaultPagePath()).permissions() & 0x0777, QFile::Permissions(0x0600));
}

// The rows fix two separate rules. A missing key takes the default of its kind, while a key that
// is present is converted, whatever it holds.
void TestTabLayout::defaultPageReading_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("expected"); // "kind x y width height"
    QTest::newRow("nothing") << "" << QStringList();
    QTest::newRow("news alone") << "[news]\ndefault=true\n" << QStringList{"news 0 0 800 300"};
    QTest::newRow("book summary without geometry") << "[booksummary]\ndefault=true\n"
                                                   << QStringList{"booksummary 0 0 860 310"};
    // "1", "on", "yes" and "true" switch a kind on; "0", "false" in any case and an empty value
    // leave it off. This is how QVariant turns text into a bool.
    QTest::newRow("results and builder without geometry")
        << "[filterbuilder]\ndefault=1\n[filterresult]\ndefault=on\n"
        << QStringList{"filterresult 0 0 860 460", "filterbuilder 0 0 860 310"};
    QTest::newRow("FALSE is off, yes is on") << "[news]\ndefault=FALSE\n[chart]\ndefault=yes\n"
                                             << QStringList{"chart 0 0 1230 500"};
    QTest::newRow("empty and 0 are off") << "[news]\ndefault=\n[chart]\ndefault=0\n" << QStringList();
    // Cut towards zero and not rounded: 12.5 gives 12, -3.7 gives -3 and not -4, and 199.99 gives
    // 199.
    QTest::newRow("fractions truncate") << "[timesale]\ndefault=true\nposX=12.5\nposY=-3.7\nwidth=199.99\nheight=400\n"
                                        << QStringList{"timesale 12 -3 199 400"};
    // Text that is no number counts as 0 and does not bring the default back, so the width is 0.
    // The height has no key at all and gets the calendar's 450.
    QTest::newRow("text reads 0") << "[calendar]\ndefault=true\nposX=left\nwidth=wide\n"
                                  << QStringList{"calendar 0 0 0 450"};
    QTest::newRow("chat is read, in order")
        << "[booksummary]\ndefault=true\n[chat]\ndefault=true\nposX=5\n"
        << QStringList{"chat 5 0 600 400", "booksummary 0 0 860 310"};
    QTest::newRow("basics and augur are never read") << "[basics]\ndefault=true\n[augur]\ndefault=true\n"
                                                     << QStringList();
}

void TestTabLayout::defaultPageReading()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, expected);
    // A folder of its own, so the page of the window built by init() is neither read nor changed.
    // It is removed with everything in it at the end of the row.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pageDefault.ini"));
    {
        // The inner block closes the file, which writes it out, before QSettings opens the same
        // path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    QSettings page(path, QSettings::IniFormat);
    QStringList read;
    for (const DefaultPage::Entry &entry : DefaultPage::read(page))
        read << QStringLiteral("%1 %2 %3 %4 %5").arg(entry.kind).arg(entry.x).arg(entry.y).arg(entry.width).arg(entry.height);
    QCOMPARE(read, expected);
}

void TestTabLayout::saveDefaultPageStoresTheOpenSubWindows()
{
    CentralWidget *tab = currentTab();
    {
        QSettings page(defaultPagePath(), QSettings::IniFormat);
        // 321 is not the built-in 800, so the check further down can tell a kept width from one
        // that was written anew. The block ends the settings object, and with it the change is
        // stored.
        page.setValue(QStringLiteral("news/width"), 321);
    }
    QVERIFY(addView(tab, QStringLiteral("chart"), 10.5, 20, 700, 350.25));
    QVERIFY(addView(tab, QStringLiteral("timesale"), 547, 354, 170, 295));
    // A closed chart is only hidden, and a hidden sub-window is not part of
    // the page.
    QObject *basics = addView(tab, QStringLiteral("basics"), 0, 354, 180, 295);
    QVERIFY(basics);
    // Hidden in the same way as a closed sub-window. The page has no section for "basics" anyway,
    // which the check for its key confirms.
    basics->setProperty("visible", false);

    QVERIFY(QMetaObject::invokeMethod(tab, "saveDefaultPage"));
    // Ends the tabs' settings objects, so the file holds all they had to write before it is read.
    m_window.reset();

    QSettings page(defaultPagePath(), QSettings::IniFormat);
    QCOMPARE(page.value("chart/default").toString(), QStringLiteral("true"));
    // The file keeps the fractions: 10.5 and 350.25 are stored as they are and cut to 10 and 350
    // only by DefaultPage::read(), as the end of this test shows.
    QCOMPARE(page.value("chart/posX").toDouble(), 10.5);
    QCOMPARE(page.value("chart/posY").toDouble(), 20.0);
    QCOMPARE(page.value("chart/width").toDouble(), 700.0);
    QCOMPARE(page.value("chart/height").toDouble(), 350.25);
    QCOMPARE(page.value("timesale/default").toString(), QStringLiteral("true"));
    QCOMPARE(page.value("timesale/posX").toDouble(), 547.0);
    QCOMPARE(page.value("timesale/height").toDouble(), 295.0);
    for (const char *kind : {"chat", "news", "calendar", "filterresult", "booksummary", "filterbuilder"})
        QCOMPARE(page.value(QLatin1String(kind) + QStringLiteral("/default")).toString(), QStringLiteral("false"));
    // A kind that is off keeps its old geometry.
    QCOMPARE(page.value("news/width").toInt(), 321);
    QVERIFY(!page.contains(QStringLiteral("basics/default")));
    // Read back, the saved page opens chart (truncated) and time and sales.
    QStringList read;
    for (const DefaultPage::Entry &entry : DefaultPage::read(page))
        read << QStringLiteral("%1 %2 %3 %4 %5").arg(entry.kind).arg(entry.x).arg(entry.y).arg(entry.width).arg(entry.height);
    QCOMPARE(read, QStringList({"chart 10 20 700 350", "timesale 547 354 170 295"}));
}

// Takes similar pages to those of defaultPageReading all the way to real frames. What differs is
// added by the tab: chat is read but not opened, and the builder, read as 860 by 310, ends up as
// 960 by 570.
void TestTabLayout::defaultPageOpensItsKinds_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("news alone") << "[news]\ndefault=true\n" << QStringList{"news 0 0 800 300"};
    QTest::newRow("book summary without geometry") << "[booksummary]\ndefault=true\n"
                                                   << QStringList{"booksummary 0 0 860 310"};
    QTest::newRow("FALSE off, yes on, fractions truncated")
        << "[news]\ndefault=FALSE\n[timesale]\ndefault=yes\nposX=12.5\nposY=20\nwidth=250.9\nheight=400\n"
        << QStringList{"timesale 12 20 250 400"};
    // A new tab joins no chat room by itself.
    QTest::newRow("chat") << "[chat]\ndefault=true\n" << QStringList{};
    QTest::newRow("chat beside news") << "[chat]\ndefault=true\n[news]\ndefault=true\n"
                                      << QStringList{"news 0 0 800 300"};
    // In the page's order, whatever the file's; the builder's frame is never
    // smaller than its minimum.
    QTest::newRow("chart, results and builder")
        << "[filterbuilder]\ndefault=true\n[filterresult]\ndefault=true\n[chart]\ndefault=true\nposX=5\nposY=6\n"
           "width=700\nheight=350\n"
        << QStringList{"chart 5 6 700 350", "filterresult 0 0 860 460", "filterbuilder 0 0 960 570"};
}

void TestTabLayout::defaultPageOpensItsKinds()
{
    QFETCH(QString, ini);
    QFETCH(QStringList, expected);
    {
        // Written and closed before buildWindow(), since the first tab reads the page while the
        // window is being built.
        QFile file(defaultPagePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    buildWindow();
    CentralWidget *tab = currentTab();
    // The list keeps the order in which the frames were made, so this also checks that they open
    // in the page's order.
    QCOMPARE(subWindows(tab), expected);
    // The page opens sub-windows without pressing their buttons.
    QVERIFY(!CentralWidgetTestAccess::form(*tab).newsButton->isChecked());
    QVERIFY(!CentralWidgetTestAccess::form(*tab).level2Button->isChecked());
    QVERIFY(!CentralWidgetTestAccess::form(*tab).customScannerButton->isChecked());
    // A restored tab opens no default page.
    std::unique_ptr<CentralWidget> restored(new CentralWidget(m_provider.get(), ListingId(m_market->listing(0).id), 42,
                                                              m_window.get(), true, QStringLiteral("T"),
                                                              QStringLiteral("unlinked")));
    // The file still switches its kinds on, so an empty list means that this tab passed the page
    // by. The tab has the window as its parent but is owned by the pointer, which deletes it first
    // and so takes it off the parent's list.
    QVERIFY(subWindows(restored.get()).isEmpty());
}

// --- The Full View layout's capture --------------------------------------------------

void TestTabLayout::collectWidgetsGeomCapturesEveryKind()
{
    CentralWidget *tab = currentTab();
    QObject *chart = addView(tab, QStringLiteral("chart"), 0, 0, 1270.5, 490);
    QVERIFY(chart);
    // A stacking value that no other line sets, so that the captured one can be traced to this
    // sub-window.
    chart->setProperty("z", 7);
    QObject *news = addView(tab, QStringLiteral("news"), 720, 494, 550, 295);
    QVERIFY(news);
    news->setProperty("visible", false);

    const QJsonObject layout = tab->collectWidgetsGeom();
    QCOMPARE(layout.keys().size(), 10);
    for (const QString &kind : WorkspaceConstants::WIDGET_KINDS) {
        const QJsonObject entry = layout.value(kind).toObject();
        if (kind == QLatin1String("chart")) {
            QCOMPARE(entry.value("visible").toBool(), true);
            QCOMPARE(entry.value("z").toDouble(), 7.0);
            // The fallback is an empty rectangle: an entry without geometry would fail here and
            // not slip through with a likely size.
            QCOMPARE(Utilities::toRectF(entry.value("geom").toObject(), QRectF()), QRectF(0, 0, 1270.5, 490));
        } else {
            // Compared as a whole, so a hidden kind may carry neither "geom" nor "z". The news was
            // made and then hidden, the other kinds were never made, and both must look the same.
            QCOMPARE(entry, QJsonObject({{"visible", false}}));
        }
    }
}

void TestTabLayout::layoutMenuHoldsOnlyResetWithoutVisibleSubWindow()
{
    CentralWidget *tab = currentTab();
    // A closed chart is only hidden: it is not an open sub-window.
    QObject *chart = addView(tab, QStringLiteral("chart"), 0, 0, 600, 300);
    QVERIFY(chart);
    chart->setProperty("visible", false);
    // Guarded, because the menu deletes itself and the test has to see that happen.
    QPointer<QMenu> menu = requestLayoutMenu(tab);
    QVERIFY(menu);
    QCOMPARE(menu->parent(), tab);
    QCOMPARE(menu->styleSheet(), MENU_STYLE_SHEET);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    QCOMPARE(texts, QStringList{QStringLiteral("Reset default")});
    // Shown beside the button, and gone once closed.
    QVERIFY(menu->geometry().contains(
        CentralWidgetTestAccess::form(*tab).fullViewButton->mapToGlobal(QPoint(4, 4)) + QPoint(1, 1)));
    menu->close();
    // Inside a test function no event loop is running that would carry out a deferred deletion, so
    // it is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(menu.isNull());
}

void TestTabLayout::layoutMenuSavesEveryKind()
{
    CentralWidget *tab = currentTab();
    QObject *chart = addView(tab, QStringLiteral("chart"), 0, 0, 1270, 490.5);
    QObject *news = addView(tab, QStringLiteral("news"), 720, 494, 550, 295);
    QObject *basics = addView(tab, QStringLiteral("basics"), 0, 494, 180, 295);
    QVERIFY(chart && news && basics);
    basics->setProperty("visible", false);
    news->setProperty("z", 12);

    QPointer<QMenu> menu = requestLayoutMenu(tab);
    QVERIFY(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    // With a visible sub-window there is something to save, so the save entry appears, and it
    // comes before the reset.
    QCOMPARE(texts, QStringList({QStringLiteral("Save current view as default"), QStringLiteral("Reset default")}));
    choose(menu, QStringLiteral("Save current view as default"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(menu.isNull());

    // A settings object of its own on the main file, so the layout is taken from where the menu
    // entry put it and not from the tab.
    Settings settings(Utilities::getMainSettingsFilePath());
    const QVariant stored = settings.value(layoutKey());
    // The layout is kept as one text and not as a map or a byte array, and a reader has to parse
    // it as JSON.
    QCOMPARE(stored.userType(), int(QMetaType::QString));
    const QString text = stored.toString();
    // Compact: no white space anywhere.
    QVERIFY2(!text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('\n')), qPrintable(text));
    const QJsonObject layout = QJsonDocument::fromJson(text.toUtf8()).object();
    QCOMPARE(layout.keys().size(), 10);
    for (const QString &kind : WorkspaceConstants::WIDGET_KINDS)
        QVERIFY2(layout.contains(kind), qPrintable(kind));
    // Nothing was moved since the click, so a fresh capture must equal what was stored. This also
    // shows that fractions come through the text unchanged.
    QCOMPARE(layout, tab->collectWidgetsGeom());
    const QJsonObject chartEntry = layout.value(QStringLiteral("chart")).toObject();
    QCOMPARE(chartEntry.value("visible").toBool(), true);
    QCOMPARE(Utilities::toRectF(chartEntry.value("geom").toObject(), QRectF()), QRectF(0, 0, 1270, 490.5));
    QCOMPARE(layout.value(QStringLiteral("news")).toObject().value("z").toDouble(), 12.0);
    // Geometry only for visible kinds.
    QCOMPARE(layout.value(QStringLiteral("basics")).toObject(), QJsonObject({{"visible", false}}));
    // This kind was never opened, unlike "basics", which is open but hidden; both are stored
    // alike.
    QCOMPARE(layout.value(QStringLiteral("augur")).toObject(), QJsonObject({{"visible", false}}));
}

void TestTabLayout::layoutMenuResetStoresNullAndLaysTheFullViewOut()
{
    CentralWidget *tab = currentTab();
    // A stored layout that hides the chart and moves the news.
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        // The opposite of what is expected below. If the reset still used this layout, the chart
        // would be missing and the news would start at 5.
        settings.setValue(layoutKey(), QStringLiteral("{\"chart\":{\"visible\":false},\"news\":{\"geom\":{\"x\":5}}}"));
    }
    QVERIFY(!CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
    QPointer<QMenu> menu = requestLayoutMenu(tab);
    QVERIFY(menu);
    choose(menu, QStringLiteral("Reset default"));

    Settings settings(Utilities::getMainSettingsFilePath());
    // The key stays and its value becomes null, which is not the same as removing it. Both halves
    // are checked, as a removed key would give an invalid value too.
    QVERIFY(settings.contains(layoutKey()));
    QVERIFY(!settings.value(layoutKey()).isValid());
    // Laid out at once with the computed layout, whatever the button said.
    QVERIFY(CentralWidgetTestAccess::form(*tab).fullViewButton->isChecked());
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    const int areaWidth = int(area->width());
    const int areaHeight = int(area->height());
    // Repeats the layout's arithmetic for the area's actual size. An area of 1200 by 700 gives a
    // width of 1190, a chart of 390 and a row of 295; the news then starts at 394 and is 1190 -
    // 720 = 470 wide. A small area gets the fixed 1005, 330 and 230 instead.
    const int width = areaWidth >= 1016 ? areaWidth - 10 : 1005;
    const int chartHeight = areaHeight > 560 ? areaHeight - 310 : 330;
    const int rowHeight = areaHeight > 560 ? 295 : 230;
    const QStringList shown = subWindows(tab);
    QVERIFY2(shown.contains(QStringLiteral("chart 0 0 %1 %2").arg(width).arg(chartHeight)), qPrintable(shown.join(", ")));
    QVERIFY2(shown.contains(QStringLiteral("news 720 %1 %2 %3").arg(chartHeight + 4).arg(width - 720).arg(rowHeight)),
             qPrintable(shown.join(", ")));
    // For these three only their existence is checked, not their place.
    for (const QString &kind : {QStringLiteral("basics"), QStringLiteral("booksummary"), QStringLiteral("timesale")})
        QVERIFY2(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(kind), qPrintable(kind));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(menu.isNull());
}

// Creates the QApplication that widgets need and runs the class. The include after it brings in
// the meta-object code, which is necessary because a Q_OBJECT class is defined in a source file
// here.
QTEST_MAIN(TestTabLayout)
#include "tst_tablayout.moc"
