// The screener in a workspace tab: the saved filters file "filters.xml"
// (current and legacy forms, the name separator, malformed files, saves from
// builders in several tabs), export and import of one filter, the builder sub-window with its title and its
// connections, filter runs over a store (accepted rows, refused filters, the
// result window, colouring, runs asked for while the worker holds the lock,
// a tab closed while its run waits),
// closing the result, and a grab of a screener tab after a run.
#include <applicationwindow.h>
#include <centralwidget.h>
#include <defaultpage.h>
#include <filterbuildermodel.h>
#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <filterresultwidgetmodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <screenerfiltersfile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QDomDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/messagecapture.h"
#include "../common/viewtesttools.h"
#include "../common/quietpresenter.h"
#include "../common/qmlwarningcheck.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

#include <atomic>
#include <memory>
#include <thread>

using F = SimpleListingFieldEnum;

namespace {

// Turns a list into a set, so that comparisons with a filter's markets, sectors and stocks depend
// neither on order nor on duplicates.
QSet<int> setOf(const QList<int> &list)
{
    return QSet<int>(list.cbegin(), list.cend());
}

const QSet<int> kAllMarkets{F::NYSE, F::NASDAQ, F::AMEX, F::OTCBB, F::PINKSHEETS, F::BATS};

// The sector codes the store gave its listings, with the funds' "none".
QSet<int> g_storeSectors;

// A filter with every market, sector and stock type, and these legacy
// conditions.
FilterList everywhere(const QString &conditions)
{
    // The legacy text supplies the conditions, and the three sets are then assigned here. With the
    // sets as wide as they go, the conditions alone are left to decide which listings a run
    // accepts.
    FilterList list = getFilterListFromString_v0(conditions);
    list.markets = kAllMarkets;
    // g_storeSectors is filled by init(), and Qt Test calls a _data() function before init(). A
    // call from a _data() function would therefore see just the sectors left there by earlier
    // tests.
    list.sectors = setOf(F::getSectorIDs()) + g_storeSectors;
    // Codes 0 to 28 inclusive make 29 types, the same number that
    // legacyFiltersGetEveryMarketSectorAndStockType() expects from the model's own list.
    for (int type = 0; type <= 28; ++type)
        list.stocks.insert(type);
    return list;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty. A missing file and an empty one look alike
    // here, so a test that cares about the difference asks QFile::exists() as well.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Replaces the whole file and reports success only if every byte was taken. QFile creates the file
// but not its folder, and init() removes the save folder, so tests that write there call
// Utilities::checkSaveLocation() first.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Asks the QML builder for its saved filters, each as one string of the form "title|xml", in list
// order. A null builder or a failed call gives an empty list, so the caller's size check fails
// instead of the test crashing.
QStringList builderStrings(QObject *builder)
{
    QVariant strings;
    if (!builder || !QMetaObject::invokeMethod(builder, "getFilterStrings", Q_RETURN_ARG(QVariant, strings)))
        return {};
    // A JavaScript array returned by a QML function can arrive as a QJSValue wrapped in the
    // QVariant. It has to be turned into a plain variant first, because toStringList() on the
    // wrapper would not give the entries.
    if (strings.userType() == qMetaTypeId<QJSValue>())
        return strings.value<QJSValue>().toVariant().toStringList();
    return strings.toStringList();
}
} // namespace

// Each test, and each data row, runs between init() and cleanup() with its own window, provider
// and QML engine and an emptied save folder. Only the synthetic market, the compiler and
// g_storeSectors carry over. Most tests drive a tab as the QML does, by invoking its signals and
// slots by name, and then look at the file, the models or the items.
class TestTabScreener : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The filters file.
    void versionOneRoundTripKeepsOneTitle();
    void legacyFiltersGetEveryMarketSectorAndStockType();
    void legacyParametersThatNameNoElementSurviveTwoSaves();
    void versionAttributeChoosesTheForm_data();
    void versionAttributeChoosesTheForm();
    void malformedFileIsSetAside();
    void emptyBuilderWritesTheRootOnly();
    void separatorRules_data();
    void separatorRules();
    void entryThatBreaksOffIsClosedBeforeTheNext();
    void aFilterInsideAFilterGoesWithIt_data();
    void aFilterInsideAFilterGoesWithIt();
    void failedSaveLogsAndKeepsTheFile();
    void savesFromSeveralTabsKeepEachOthersFilters_data();
    void savesFromSeveralTabsKeepEachOthersFilters();

    // Export and import.
    void exportWritesTheBuildersFilterInUtf8();
    void importLoadsTheFilterUpToTheFirstNul();
    void exportImportFolderIsStoredAlsoOnFailure_data();
    void exportImportFolderIsStoredAlsoOnFailure();

    // The builder.
    void builderOpensOnceWithTheSavedFilters();
    void builderTitleShowsWhileOpen_data();
    void builderTitleShowsWhileOpen();
    void closingTabKeepsItsTitle();
    void builderSignalsReachTheModelAndTheTab();
    void customScannerButtonOpensAndCloses();
    void defaultPageBuilderNamesItsOwnTab();

    // Runs.
    void runFillsTheResultWithTheAcceptedListings();
    void refusedFilterEmptiesTheResultAndKeepsTheText();
    void colouringIsOffForTheFirstHalfSecond();
    void reRunOnlyRaisesTheOpenResult();
    void runsAskedForWhileTheLockIsHeldWaitNewestOnly();
    void closingTheTabWhileItsRunWaitsForTheWorker();
    void closingTheResultRemovesTheFilterAtOnceAndClearsLater();

    // The view.
    void screenerTabAfterARunShowsTheAcceptedRows();

private:
    CentralWidget *currentTab() const;
    // Opens the builder sub-window at a fixed place and returns the QML builder object, or null if
    // it did not come up. The condition is the filter XML the builder should start with.
    QObject *openBuilder(CentralWidget *tab, const QString &condition = QString());
    QObject *builderOf(CentralWidget *tab) const;
    FilterBuilderModel *builderModel(CentralWidget *tab) const;
    // The listings a result can show: the result window's default secondary
    // filter keeps the listings of the known sectors only.
    QSet<ListingId> allListings() const;
    // Those of them whose last price is above `price`.
    QSet<ListingId> listingsAbove(float price) const;
    // A price that splits the market's listings roughly in half.
    float middlePrice() const;
    // Gathers the rows as a set, so the order of the rows does not matter. A listing shown twice
    // would not be noticed here, and a test that cares compares rowCount() as well.
    static QSet<ListingId> resultListings(CentralWidget *tab);
    // The default geometry is for tests that do not look at the result window's place; the others
    // pass their own numbers and check them on the item.
    static void run(CentralWidget *tab, const QString &name, const QString &xml, int x = 90, int y = 10,
                    int width = 860, int height = 460);

    // Made once in initTestCase() and copied into a new datastore by each init(), so every test
    // sees the same listings and prices.
    std::unique_ptr<SyntheticMarket> m_market;
    // The window is given plain pointers to the provider and the engine. The members are declared
    // so that destruction, which goes in reverse order, takes the window first, then the provider,
    // then the engine, as cleanup() does by hand.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<ApplicationWindow> m_window;
    // FilterCondition is given this object's address in initTestCase(). It must stay alive for as
    // long as any filter may be compiled, which a member of the test object does.
    FilterCompiler m_compiler;
};

void TestTabScreener::initTestCase()
{
    QmlWarningCheck::install();
    // A failure in initTestCase() makes Qt Test skip all the test functions, so a wrong or unset
    // folder is reported once, here, instead of by each test that depends on the working folder.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    // Set before the first window exists, because the filter runs of all the tests go through this
    // one compiler.
    FilterCondition::setCompiler(&m_compiler);
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestTabScreener::init()
{
    // Removes filters.xml and the default page file that an earlier test may have left. Otherwise
    // a builder would open with filters from another test, or a new tab with a builder nobody
    // asked for.
    QDir(Utilities::getSaveLocation()).removeRecursively();
    m_engine = std::make_unique<QQmlEngine>();
    // The provider is made without its start-up, and the store is filled by hand from m_market in
    // the next step.
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    // As the data layer ends the initial data: the sectors become known.
    m_provider->listingDatastore()->finishProcessingInitialData();
    // Collects the sector codes that really occur in the store, including those missing from
    // getSectorIDs(), so that everywhere() can accept them too. The set is only added to, which
    // does no harm as the market is the same for each test.
    for (const ListingId &id : m_provider->listingDatastore()->listingIds(ListingDatastore::Today))
        g_storeSectors.insert(m_provider->listingDatastore()->getValue(id, F::eSector).toInt());
    // The store is already full and its initial data finished when the window and its first tab
    // are made, so no test has to wait for listings to arrive.
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    m_window->resize(1400, 800);
    m_window->show();
    // Several tests check isVisible() or read sizes and pictures from the window, and these mean
    // something only once it is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The market clock is not the subject here: every listing is from today.
    CentralWidgetTestAccess::filterResultModel(*currentTab())->setIgnoreTimecheck(true);
}

void TestTabScreener::cleanup()
{
    // The window goes first, since its tabs and models still use the provider and the engine that
    // were handed to it as plain pointers.
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
}

// The tab in front on the main window's bar, which after addNewTab() is the new one. The callers
// use the pointer without a check, so a page of another type in front would crash them.
CentralWidget *TestTabScreener::currentTab() const
{
    return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
}

QObject *TestTabScreener::openBuilder(CentralWidget *tab, const QString &condition)
{
    // The slot is called by name, so the argument types must match its signature exactly; on a
    // mismatch Qt prints a warning and calls nothing, and the caller then gets a null builder. Tab
    // and test live in one thread, so the slot has finished when this returns.
    QMetaObject::invokeMethod(tab, "addFilterBuilder", Q_ARG(bool, false), Q_ARG(int, 20), Q_ARG(int, 30),
                              Q_ARG(int, 1000), Q_ARG(int, 600), Q_ARG(QString, condition));
    return builderOf(tab);
}

QObject *TestTabScreener::builderOf(CentralWidget *tab) const
{
    // The search goes in two steps: first the sub-window by its workspace name, then the object
    // "builder" inside it. Null means that no builder is open, which the closing tests rely on.
    QObject *item
        = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(WorkspaceConstants::FILTER_BUILDER_WIDGET);
    return item ? item->findChild<QObject *>(QStringLiteral("builder")) : nullptr;
}

FilterBuilderModel *TestTabScreener::builderModel(CentralWidget *tab) const
{
    // The model is taken from the QML context, so it is the very object the builder's view works
    // on. It is there without an open builder too, which lets tests hand it to
    // ScreenerFiltersFile::load() straight away.
    return qobject_cast<FilterBuilderModel *>(CentralWidgetTestAccess::qmlContext(*tab)
                                                  ->contextProperty(QStringLiteral("queryConditionModel"))
                                                  .value<QObject *>());
}

QSet<ListingId> TestTabScreener::allListings() const
{
    QSet<ListingId> found;
    ListingDatastore *store = m_provider->listingDatastore();
    const QSet<int> sectors = setOf(F::getSectorIDs());
    for (const ListingId &id : store->listingIds(ListingDatastore::Today)) {
        // A listing whose sector is in g_storeSectors but not among getSectorIDs() passes an
        // everywhere() filter and still does not show in the result, so it must not be counted as
        // expected.
        if (sectors.contains(store->getValue(id, F::eSector).toInt()))
            found.insert(id);
    }
    return found;
}

QSet<ListingId> TestTabScreener::listingsAbove(float price) const
{
    QSet<ListingId> found;
    for (const ListingId &id : allListings()) {
        // Strictly above, as the ">" in the filters is. A listing priced exactly at `price`
        // belongs to the "<=" filter, which the tests expect to give allListings() minus this set.
        if (m_provider->listingDatastore()->getValue(id, F::eLast).toFloat() > price)
            found.insert(id);
    }
    return found;
}

// Sorts the last prices and takes the one at index size / 2. With 12 prices that is index 6, so at
// most five lie strictly above it. The store must hold at least one listing, as index 0 of an
// empty list does not exist.
float TestTabScreener::middlePrice() const
{
    QList<float> prices;
    ListingDatastore *store = m_provider->listingDatastore();
    for (const ListingId &id : store->listingIds(ListingDatastore::Today))
        prices << store->getValue(id, F::eLast).toFloat();
    std::sort(prices.begin(), prices.end());
    return prices.at(prices.size() / 2);
}

QSet<ListingId> TestTabScreener::resultListings(CentralWidget *tab)
{
    QSet<ListingId> ids;
    FilterResultWidgetModel *model = CentralWidgetTestAccess::filterResultModel(*tab);
    // Reads the model row by row rather than the view, so the outcome of a run can be checked
    // before any delegate has been created.
    for (int row = 0; row < model->rowCount(); ++row)
        ids.insert(model->getItems(row)->getListingId());
    return ids;
}

void TestTabScreener::run(CentralWidget *tab, const QString &name, const QString &xml, int x, int y, int width,
                          int height)
{
    // Goes through the tab's runFilter slot by name, as a direct call in the same thread. Unless
    // the result's lock is held elsewhere, the rows can be checked as soon as this returns,
    // without turning the event loop.
    QMetaObject::invokeMethod(tab, "runFilter", Q_ARG(QString, name), Q_ARG(QString, xml), Q_ARG(bool, false),
                              Q_ARG(int, x), Q_ARG(int, y), Q_ARG(int, width), Q_ARG(int, height));
}

// --- The filters file ------------------------------------------------------------

void TestTabScreener::versionOneRoundTripKeepsOneTitle()
{
    // Two conditions joined by AND, so the round trip has to keep the operators and the link
    // between conditions as well as the names.
    const FilterList filter = everywhere(QStringLiteral("(Last > 5) AND (Volume >= 100000)"));
    // The XML a builder holds for a filter read from the file still carries
    // the old title on its root.
    QString titled = getXMLFromFilterList(filter);
    // Puts a stale title and an attribute unknown to the filter form on the root. The replacement
    // relies on the writer giving a bare "<filter>"; the check for kind="mine" further down would
    // fail if nothing had been replaced.
    titled.replace(QStringLiteral("<filter>"), QStringLiteral("<filter kind=\"mine\" title=\"Old\">"));
    const QString path = ScreenerFiltersFile::path();
    QVERIFY(ScreenerFiltersFile::save(path, {QStringLiteral("Gappers|") + titled}));

    const QByteArray text = readAll(path);
    // The name before the "|" has to replace the old title, not stand beside it. Two attributes of
    // one name would also make the file ill-formed XML, and the whole file would then be
    // unreadable.
    QCOMPARE(text.count("title="), 1);
    QDomDocument document;
    QVERIFY(document.setContent(text));
    QCOMPARE(document.documentElement().tagName(), QStringLiteral("filters"));
    QCOMPARE(document.documentElement().attribute(QStringLiteral("version")), QStringLiteral("1"));
    // Indented by the writer.
    QVERIFY(text.contains("\n    <filter"));

    // The model is passed along because a legacy filter takes its markets, sectors and stock types
    // from it; this file is in the current form and brings its own.
    const QList<ScreenerFiltersFile::Entry> entries = ScreenerFiltersFile::load(path, *builderModel(currentTab()));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).title, QStringLiteral("Gappers"));
    QDomDocument entry;
    QVERIFY(entry.setContent(entries.at(0).xml));
    QCOMPARE(entry.documentElement().attribute(QStringLiteral("title")), QStringLiteral("Gappers"));
    // Only the title is exchanged by the save. Other attributes on the filter's root come through
    // untouched.
    QCOMPARE(entry.documentElement().attribute(QStringLiteral("kind")), QStringLiteral("mine"));
    QCOMPARE(getFilterListFromXML(entries.at(0).xml), filter);

    // Saved again under another name: still one title, the new one.
    QVERIFY(ScreenerFiltersFile::save(path, {QStringLiteral("Renamed|") + entries.at(0).xml}));
    const QByteArray again = readAll(path);
    // The XML given to this second save carries title="Gappers" from the load, so this repeats the
    // replacement with a title the program wrote itself.
    QCOMPARE(again.count("title="), 1);
    const QList<ScreenerFiltersFile::Entry> renamed = ScreenerFiltersFile::load(path, *builderModel(currentTab()));
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.at(0).title, QStringLiteral("Renamed"));
    QCOMPARE(getFilterListFromXML(renamed.at(0).xml), filter);
}

void TestTabScreener::legacyFiltersGetEveryMarketSectorAndStockType()
{
    const QString path = ScreenerFiltersFile::path();
    Utilities::checkSaveLocation();
    // The root has no version attribute, and each filter is one line of text in its condition
    // attribute. The comparison signs are escaped, as "<" may not stand in an XML attribute.
    QVERIFY(writeAll(path, "<?xml version=\"1.0\"?>\n<filters>\n"
                           "  <filter title=\"Movers\" condition=\"(Last &gt; 1) OR (Volume &gt;= 100000)\"/>\n"
                           "  <filter title=\"Cheap\" condition=\"(Last &lt; 5)\"/>\n"
                           "</filters>\n"));
    FilterBuilderModel *model = builderModel(currentTab());
    const QList<ScreenerFiltersFile::Entry> entries = ScreenerFiltersFile::load(path, *model);
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).title, QStringLiteral("Movers"));
    QCOMPARE(entries.at(1).title, QStringLiteral("Cheap"));
    const FilterList movers = getFilterListFromXML(entries.at(0).xml);
    QCOMPARE(movers.conditions.size(), 2);
    // The link to the following condition is stored on the earlier one. The text joins the two
    // with OR, which is expected as 1.
    QCOMPARE(movers.conditions.at(0).getNextOperation(), 1);
    // The legacy text names no markets, sectors or stock types. Left empty, the sets would not say
    // what the old filter meant, so the load has to fill in all that the model knows.
    QCOMPARE(movers.markets, setOf(model->getAllMarkets()));
    QCOMPARE(movers.sectors, setOf(model->getAllSectors()));
    QCOMPARE(movers.stocks, setOf(model->getAllStockTypes()));
    QCOMPARE(movers.stocks.size(), 29);
    const FilterList cheap = getFilterListFromXML(entries.at(1).xml);
    QCOMPARE(cheap.conditions.size(), 1);
    // Compared with what the parser gives for the same text, so the test does not depend on how a
    // condition name is spelled internally.
    QCOMPARE(cheap.conditions.at(0).getConditionName(), getFilterListFromString_v0(QStringLiteral("(Last < 5)"))
                                                             .conditions.at(0)
                                                             .getConditionName());
    // Reading does not rewrite the file.
    QDomDocument document;
    QVERIFY(document.setContent(readAll(path)));
    // The root still lacks a version, which shows that load() left the old form on disk. The file
    // changes to the new form only when something is saved.
    QVERIFY(!document.documentElement().hasAttribute(QStringLiteral("version")));
}

// Legacy filters whose indicator parameters have keys no element can be
// named by (" period", "20") or a blank value: the builder opens them, the
// user saves another filter twice, and each legacy filter keeps every
// condition and set through both saves, its parameters as written.
void TestTabScreener::legacyParametersThatNameNoElementSurviveTwoSaves()
{
    const QString path = ScreenerFiltersFile::path();
    Utilities::checkSaveLocation();
    const QStringList titles{QStringLiteral("Spaced"), QStringLiteral("Bare"), QStringLiteral("Blank")};
    // One case per filter: a key with a leading space, a bare "20" that is a key without a value,
    // and a value made of three blanks. XML element names can neither contain a space nor begin
    // with a digit, and blank text is easily dropped by an XML reader.
    const QStringList conditions{QStringLiteral("(SMA[Interval=Daily{ period=20}] >= Last) AND (Volume >= 7)"),
                                 QStringLiteral("(Last > EMA[Interval=Daily{20;maTYPE=Ema}]) OR (Last < 5)"),
                                 QStringLiteral("(SMA[Interval=Daily{period=   }] >= Last)(2) AND (Volume >= 7)")};
    QByteArray file = "<?xml version=\"1.0\"?>\n<filters>\n";
    // The conditions contain "<" and ">" and go into an attribute, so they are escaped: ">= Last"
    // is written as "&gt;= Last". Both texts are given to one arg() call, so a "%" number in the
    // first could not be taken for a placeholder.
    for (int i = 0; i < titles.size(); ++i)
        file += QStringLiteral("  <filter title=\"%1\" condition=\"%2\"/>\n")
                    .arg(titles.at(i), conditions.at(i).toHtmlEscaped())
                    .toUtf8();
    file += "</filters>\n";
    QVERIFY(writeAll(path, file));

    CentralWidget *tab = currentTab();
    FilterBuilderModel *model = builderModel(tab);
    QList<FilterList> expected;
    for (const QString &condition : conditions) {
        // The expected filter is built from the same legacy parser plus the model's full sets,
        // which is what load() should produce from the file.
        FilterList list = getFilterListFromString_v0(condition);
        list.markets = setOf(model->getAllMarkets());
        list.sectors = setOf(model->getAllSectors());
        list.stocks = setOf(model->getAllStockTypes());
        expected << list;
    }
    // What the legacy texts hold.
    QCOMPARE(expected.at(0).conditions.at(0).getPropertiesMapStep1().value(QStringLiteral(" period")).toString(),
             QStringLiteral("20"));
    // In the second filter the indicator stands to the right of the operator, and its parameters
    // are looked up in the step 3 map. In the other two it stands on the left, and the step 1 map
    // holds them.
    QVERIFY(expected.at(1).conditions.at(0).getPropertiesMapStep3().contains(QStringLiteral("20")));
    QCOMPARE(expected.at(2).conditions.at(0).getPropertiesMapStep1().value(QStringLiteral("period")).toString(),
             QStringLiteral("   "));

    // Installed before the builder opens, so the check for "breaks off" at the end covers the load
    // and both saves.
    MessageCapture capture;
    QObject *builder = openBuilder(tab);
    // All three legacy filters must reach the builder's list, since a save writes what the list
    // holds and a filter missing here would be lost from the file.
    QCOMPARE(builderStrings(builder).size(), titles.size());
    QObject *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    for (int save = 1; save <= 2; ++save) {
        // The user's filter is (Last > 1) in the first round and (Last > 2) in the second, so each
        // save has something new to write while the legacy filters should stay as they are.
        model->loadConditionsFromXML(getXMLFromFilterList(everywhere(QStringLiteral("(Last > %1)").arg(save))));
        area->findChild<QObject *>(QStringLiteral("filterName"))->setProperty("text", QStringLiteral("Other"));
        QVERIFY(QMetaObject::invokeMethod(area->findChild<QObject *>(QStringLiteral("saveButton")), "clicked"));

        QDomDocument document;
        QVERIFY(document.setContent(readAll(path)));
        QCOMPARE(document.documentElement().attribute(QStringLiteral("version")), QStringLiteral("1"));
        const QList<ScreenerFiltersFile::Entry> saved = ScreenerFiltersFile::load(path, *model);
        // Three legacy filters and "Other" make four entries after either save, because the second
        // save uses the same name and replaces the filter instead of adding another.
        QCOMPARE(saved.size(), titles.size() + 1);
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(saved.at(i).title, titles.at(i));
            const FilterList read = getFilterListFromXML(saved.at(i).xml);
            QCOMPARE(read.conditions.size(), 2);
            QCOMPARE(read.markets, expected.at(i).markets);
            // Compared with the filter parsed from the legacy text, not with the previous load, so
            // a small loss in each save could not go unnoticed. The message shows the XML of the
            // filter that changed.
            QVERIFY2(read == expected.at(i), qPrintable(QStringLiteral("save %1, %2: %3")
                                                            .arg(save)
                                                            .arg(titles.at(i), saved.at(i).xml)));
        }
        QCOMPARE(saved.last().title, QStringLiteral("Other"));
    }
    // "breaks off" is logged when an entry's XML stops before its elements are closed. Its absence
    // means that the odd keys did not lead to XML the writer had to repair.
    QCOMPARE(capture.messages().filter(QStringLiteral("breaks off")), QStringList());
}

void TestTabScreener::versionAttributeChoosesTheForm_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("legacy");
    // A version of 1 or more selects the current form. No version, one that is not a number, and 0
    // all select the legacy form.
    QTest::newRow("1") << QStringLiteral("version=\"1\"") << false;
    QTest::newRow("2 reads as 1") << QStringLiteral("version=\"2\"") << false;
    QTest::newRow("missing") << QString() << true;
    QTest::newRow("not a number") << QStringLiteral("version=\"one\"") << true;
    QTest::newRow("0") << QStringLiteral("version=\"0\"") << true;
}

void TestTabScreener::versionAttributeChoosesTheForm()
{
    QFETCH(QString, version);
    QFETCH(bool, legacy);
    // Each element carries both forms: the version decides which is read.
    const FilterList current = everywhere(QStringLiteral("(Last > 7)"));
    QString element = getXMLFromFilterList(current);
    // The attribute asks for Volume and the child elements for Last, so whichever condition comes
    // back tells which of the two forms was read.
    element.replace(QStringLiteral("<filter>"),
                    QStringLiteral("<filter title=\"A\" condition=\"(Volume &gt;= 5000)\">"));
    const QString text = QStringLiteral("<?xml version=\"1.0\"?><filters %1>%2</filters>").arg(version, element);
    const QString path = ScreenerFiltersFile::path();
    Utilities::checkSaveLocation();
    QVERIFY(writeAll(path, text.toUtf8()));
    const QList<ScreenerFiltersFile::Entry> entries = ScreenerFiltersFile::load(path, *builderModel(currentTab()));
    QCOMPARE(entries.size(), 1);
    const FilterList read = getFilterListFromXML(entries.at(0).xml);
    // One condition in either case: the forms are alternatives and are never merged, which would
    // give two.
    QCOMPARE(read.conditions.size(), 1);
    const QString expected = legacy ? getFilterListFromString_v0(QStringLiteral("(Volume >= 5000)"))
                                          .conditions.at(0)
                                          .getConditionName()
                                    : current.conditions.at(0).getConditionName();
    QCOMPARE(read.conditions.at(0).getConditionName(), expected);
}

void TestTabScreener::malformedFileIsSetAside()
{
    const QString path = ScreenerFiltersFile::path();
    Utilities::checkSaveLocation();
    // The conditions element is closed by the wrong tag and the root is never closed, so no XML
    // parser can accept this text.
    const QByteArray broken = "<filters version=\"1\"><filter title=\"A\"><conditions></filter>";
    QVERIFY(writeAll(path, broken));
    CentralWidget *tab = currentTab();
    MessageCapture capture;
    QObject *builder = openBuilder(tab);
    QVERIFY(builder);
    // A file that cannot be read must not keep the builder from opening; it opens with an empty
    // list.
    QVERIFY(builderStrings(builder).isEmpty());
    // Kept aside, whole, and said once.
    QVERIFY(!QFile::exists(path));
    // The name is matched with a wildcard, as the part after "unreadable-" is chosen when the file
    // is set aside.
    const QStringList aside = QDir(Utilities::getSaveLocation())
                                  .entryList({QStringLiteral("filters.xml.unreadable-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QCOMPARE(readAll(Utilities::getSaveLocation() + QLatin1Char('/') + aside.first()), broken);
    QCOMPARE(capture.messages().filter(QStringLiteral("filters.xml cannot be used")).size(), 1);
    // The next save starts a new file and leaves the old one alone.
    QVERIFY(QMetaObject::invokeMethod(builder, "saveFilters"));
    // The path was shown to be free above, so a file here can only come from this save. Had the
    // broken file stayed in place, the save would have overwritten the user's only copy.
    QVERIFY(QFile::exists(path));
    QCOMPARE(readAll(Utilities::getSaveLocation() + QLatin1Char('/') + aside.first()), broken);
}

void TestTabScreener::emptyBuilderWritesTheRootOnly()
{
    const QString path = ScreenerFiltersFile::path();
    // Gives the builder one filter to delete. The root's missing children at the end then come
    // from the deletion and not from a file that was empty from the start.
    QVERIFY(ScreenerFiltersFile::save(path, {QStringLiteral("Old|<filter/>")}));
    CentralWidget *tab = currentTab();
    QObject *builder = openBuilder(tab);
    QCOMPARE(builderStrings(builder).size(), 1);
    // The user deletes the only filter: the builder saves an empty list.
    auto *list = qobject_cast<QQuickItem *>(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("savedFilters")));
    QVERIFY(list);
    // The delete button works on the row selected in the list, so the selection has to be set
    // before the click.
    list->setProperty("currentIndex", 0);
    QObject *remove = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("deleteButton"));
    QVERIFY(remove);
    // Invoking the signal "clicked" runs the button's handler without mouse events, so the test
    // does not depend on where the button is drawn.
    QVERIFY(QMetaObject::invokeMethod(remove, "clicked"));
    QDomDocument document;
    QVERIFY(document.setContent(readAll(path)));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("filters"));
    QCOMPARE(root.attribute(QStringLiteral("version")), QStringLiteral("1"));
    // Even an empty list is written as a proper document with a version. A file without one would
    // be taken for the legacy form at the next load.
    QVERIFY(root.firstChild().isNull());
}

void TestTabScreener::separatorRules_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("watchlist");
    // The watchlist name is what shows that the XML part came through whole; the title shows where
    // the entry was cut.
    QTest::newRow("plain") << QStringLiteral("Gap|<filter><watchlists><watchlist>Core</watchlist></watchlists></filter>")
                           << QStringLiteral("Gap") << QStringLiteral("Core");
    QTest::newRow("\"|\" inside the XML")
        << QStringLiteral("Gap|<filter><watchlists><watchlist>Tech|Bio</watchlist></watchlists></filter>")
        << QStringLiteral("Gap") << QStringLiteral("Tech|Bio");
    // The cut belongs at the "|" directly before the XML. Here "A|B|<filter>" must give "A|B", so
    // the first "|" would be wrong, while in the row above the last one would be wrong, since it
    // is inside "Tech|Bio".
    QTest::newRow("\"|\" inside an older name")
        << QStringLiteral("A|B|<filter><watchlists><watchlist>Core</watchlist></watchlists></filter>")
        << QStringLiteral("A|B") << QStringLiteral("Core");
    // An empty title in the data marks an entry that is expected to be left out; separatorRules()
    // branches on it.
    QTest::newRow("no XML: left out") << QStringLiteral("just a name") << QString() << QString();
    QTest::newRow("\"|\" but no XML: left out") << QStringLiteral("a|b") << QString() << QString();
}

void TestTabScreener::separatorRules()
{
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QFETCH(QString, watchlist);
    const QString path = ScreenerFiltersFile::path();
    MessageCapture capture;
    // A second, plain entry follows each case, so it also shows whether a strange entry disturbs
    // the one after it.
    QVERIFY(ScreenerFiltersFile::save(path, {entry, QStringLiteral("Next|<filter/>")}));
    const QList<ScreenerFiltersFile::Entry> entries = ScreenerFiltersFile::load(path, *builderModel(currentTab()));
    if (title.isEmpty()) {
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.at(0).title, QStringLiteral("Next"));
        // An entry without XML is dropped with exactly one message, and the save as a whole still
        // succeeds.
        QCOMPARE(capture.messages().filter(QStringLiteral("is not written")).size(), 1);
        return;
    }
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).title, title);
    QCOMPARE(getFilterListFromXML(entries.at(0).xml).watchlists, QSet<QString>{watchlist});
    QCOMPARE(entries.at(1).title, QStringLiteral("Next"));
}

void TestTabScreener::aFilterInsideAFilterGoesWithIt_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("titles");
    // The inner filter sits deep inside a condition of the outer one, wrapped in its own "filters"
    // element. A search for all filter elements would find three; only "Outer" and "Next" are
    // filters of the file.
    QTest::newRow("inside a condition")
        << QByteArray("<filters version=\"1\"><filter title=\"Outer\"><conditions><condition><name>Last</name>"
                      "<filters><filter title=\"Inner\"/></filters></condition></conditions></filter>"
                      "<filter title=\"Next\"/></filters>")
        << QStringList{QStringLiteral("Outer"), QStringLiteral("Next")};
    QTest::newRow("a filter's child")
        << QByteArray("<filters version=\"1\"><filter title=\"Outer\"><filter title=\"Inner\"/></filter></filters>")
        << QStringList{QStringLiteral("Outer")};
    // A filter does not have to be a direct child of the root. What matters is that no filter
    // element encloses it, so "A" inside the group counts, and it comes before "B" as in the
    // document.
    QTest::newRow("deeper in the root, not in a filter")
        << QByteArray("<filters version=\"1\"><group><filter title=\"A\"/></group><filter title=\"B\"/></filters>")
        << QStringList{QStringLiteral("A"), QStringLiteral("B")};
    // A legacy filter's XML comes from its condition alone.
    QTest::newRow("legacy")
        << QByteArray("<filters><filter title=\"Outer\" condition=\"(Last &gt; 1)\">"
                      "<filter title=\"Inner\" condition=\"(Last &lt; 5)\"/></filter></filters>")
        << QStringList{QStringLiteral("Outer"), QStringLiteral("Inner")};
}

void TestTabScreener::aFilterInsideAFilterGoesWithIt()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, titles);
    const QString path = ScreenerFiltersFile::path();
    Utilities::checkSaveLocation();
    QVERIFY(writeAll(path, file));
    FilterBuilderModel *model = builderModel(currentTab());
    const auto titlesOf = [](const QList<ScreenerFiltersFile::Entry> &entries) {
        QStringList read;
        for (const ScreenerFiltersFile::Entry &entry : entries)
            read << entry.title;
        return read;
    };
    // Puts entries back into the "title|xml" form that save() takes, as a builder does with its
    // list.
    const auto stringsOf = [](const QList<ScreenerFiltersFile::Entry> &entries) {
        QStringList strings;
        for (const ScreenerFiltersFile::Entry &entry : entries)
            strings << entry.title + QLatin1Char('|') + entry.xml;
        return strings;
    };
    const QList<ScreenerFiltersFile::Entry> read = ScreenerFiltersFile::load(path, *model);
    QCOMPARE(titlesOf(read), titles);

    // Saves neither add a filter nor change one.
    QVERIFY(ScreenerFiltersFile::save(path, stringsOf(read)));
    // The first save may differ from the original text, as it writes the current version even for
    // a legacy file. Its bytes are therefore the reference for the second save, not the input.
    const QByteArray saved = readAll(path);
    const QList<ScreenerFiltersFile::Entry> again = ScreenerFiltersFile::load(path, *model);
    QCOMPARE(titlesOf(again), titles);
    // The filters are compared in parsed form, so indentation and attribute order play no part.
    for (int i = 0; i < again.size(); ++i)
        QCOMPARE(getFilterListFromXML(again.at(i).xml), getFilterListFromXML(read.at(i).xml));
    QVERIFY(ScreenerFiltersFile::save(path, stringsOf(again)));
    // Saving what was just loaded must give the same bytes. If an inner filter were lifted out on
    // each round, the file would grow with every save.
    QCOMPARE(readAll(path), saved);
}

void TestTabScreener::entryThatBreaksOffIsClosedBeforeTheNext()
{
    const QString path = ScreenerFiltersFile::path();
    MessageCapture capture;
    // The first entry stops with filter, conditions and condition still open. The save is expected
    // to succeed all the same, and the text after it has to stay parseable.
    QVERIFY(ScreenerFiltersFile::save(
        path, {QStringLiteral("Broken|<filter><conditions><condition><name>Last</name>"),
               QStringLiteral("Whole|<filter><watchlists><watchlist>Core</watchlist></watchlists></filter>")}));
    QDomDocument document;
    QVERIFY(document.setContent(readAll(path)));
    // Two siblings: the broken entry did not swallow the next one.
    const QDomNodeList filters = document.documentElement().childNodes();
    // If the open elements were left as they are, "Whole" would become a descendant of "Broken"
    // and the root would have a single child.
    QCOMPARE(filters.size(), 2);
    QCOMPARE(filters.at(0).toElement().attribute(QStringLiteral("title")), QStringLiteral("Broken"));
    // What the entry contained before it broke off is kept; only the missing end tags are
    // supplied.
    QCOMPARE(filters.at(0).toElement().elementsByTagName(QStringLiteral("name")).at(0).toElement().text(),
             QStringLiteral("Last"));
    QCOMPARE(filters.at(1).toElement().attribute(QStringLiteral("title")), QStringLiteral("Whole"));
    // One message for the one broken entry; the complete one must not cause any.
    QCOMPARE(capture.messages().filter(QStringLiteral("breaks off")).size(), 1);
}

void TestTabScreener::failedSaveLogsAndKeepsTheFile()
{
    CentralWidget *tab = currentTab();
    // The builder opens while the path is still free, so that the only failure the test meets is
    // the one of the save.
    QObject *builder = openBuilder(tab);
    QVERIFY(builder);
    // The file's place is taken by a folder with the old file in it.
    const QString path = ScreenerFiltersFile::path();
    // A file cannot be opened for writing where a folder stands. This makes the save fail on any
    // platform and for any user, which changed permissions would not do for an administrator.
    QVERIFY(QDir().mkpath(path));
    QVERIFY(writeAll(path + QStringLiteral("/kept"), "old"));
    QVERIFY(QMetaObject::invokeMethod(builder, "addFilter", Q_ARG(QVariant, QStringLiteral("A")),
                                      Q_ARG(QVariant, QStringLiteral("<filter/>")), Q_ARG(QVariant, false)));
    MessageCapture capture;
    QVERIFY(QMetaObject::invokeMethod(builder, "saveFilters"));
    const QStringList critical = capture.messages(QtCriticalMsg);
    // Exactly one critical message, so a failed save is neither silent nor reported several times
    // over.
    QCOMPARE(critical.size(), 1);
    QVERIFY2(critical.first().startsWith(QStringLiteral("Failed to open filters file for saving: ")),
             qPrintable(critical.first()));
    // Something has to follow the fixed beginning of the line, so that the log gives a reason for
    // the failure.
    QVERIFY(critical.first().size() > QStringLiteral("Failed to open filters file for saving: ").size());
    QCOMPARE(readAll(path + QStringLiteral("/kept")), QByteArray("old"));
}

void TestTabScreener::savesFromSeveralTabsKeepEachOthersFilters_data()
{
    // What the first tab's builder does after the second one saved "FromB",
    // and the saved filters by title afterwards.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("titles");
    // A new filter goes to the end. "FromB" was saved first and "FromA" after it, so the order of
    // titles is also the order of the saves.
    QTest::newRow("saves a new filter") << "save" << QStringList{"Shared", "Old", "FromB", "FromA"};
    // Saving under an existing name replaces the filter in its place, so "Old" stays second.
    QTest::newRow("saves over a filter") << "overwrite" << QStringList{"Shared", "Old", "FromB"};
    QTest::newRow("deletes a filter") << "delete" << QStringList{"Shared", "FromB"};
    // The first builder writes its list without having changed anything. "FromB" must survive,
    // although that builder was opened before the filter existed.
    QTest::newRow("saves unchanged") << "resave" << QStringList{"Shared", "Old", "FromB"};
}

void TestTabScreener::savesFromSeveralTabsKeepEachOthersFilters()
{
    QFETCH(QString, action);
    QFETCH(QStringList, titles);
    const QString path = ScreenerFiltersFile::path();
    const QString shared = getXMLFromFilterList(everywhere(QStringLiteral("(Last > 1)")));
    // Two filters to start from: "Shared", which no row touches, and "Old", which one row
    // overwrites and another deletes.
    QVERIFY(ScreenerFiltersFile::save(path, {QStringLiteral("Shared|") + shared, QStringLiteral("Old|<filter/>")}));

    // Both builders open on the same file.
    CentralWidget *first = currentTab();
    // A second tab held by the test itself and not made with addNewTab(), so currentTab() goes on
    // meaning the first one.
    std::unique_ptr<CentralWidget> second(new CentralWidget(m_provider.get(), ListingId(), 7, m_window.get(), false,
                                                            QStringLiteral("Other"), QStringLiteral("unlinked")));
    QObject *builderA = openBuilder(first);
    QObject *builderB = openBuilder(second.get());
    QVERIFY(builderA);
    QVERIFY(builderB);
    QCOMPARE(builderStrings(builderA).size(), 2);
    QCOMPARE(builderStrings(builderB).size(), 2);

    // The second one saves a filter of its own, as its Save button does.
    QObject *areaB = CentralWidgetTestAccess::mdiAreaItem(*second);
    const QString fromB = getXMLFromFilterList(everywhere(QStringLiteral("(Volume >= 1000)")));
    // The save button takes the model's current conditions and the text of the name field, so both
    // are set before the click.
    builderModel(second.get())->loadConditionsFromXML(fromB);
    areaB->findChild<QObject *>(QStringLiteral("filterName"))->setProperty("text", QStringLiteral("FromB"));
    QVERIFY(QMetaObject::invokeMethod(areaB->findChild<QObject *>(QStringLiteral("saveButton")), "clicked"));

    // The first one's list shows it without being reopened.
    auto titlesOf = [](const QStringList &strings) {
        QStringList names;
        for (const QString &entry : strings)
            names << entry.section(QLatin1Char('|'), 0, 0);
        return names;
    };
    // The first builder was opened before this save and must pick the new filter up by itself. If
    // it kept its old list, its next save would write the file without "FromB".
    QCOMPARE(titlesOf(builderStrings(builderA)), (QStringList{"Shared", "Old", "FromB"}));

    QObject *areaA = CentralWidgetTestAccess::mdiAreaItem(*first);
    const QString fromA = getXMLFromFilterList(everywhere(QStringLiteral("(Last > 7)")));
    if (action == QLatin1String("save") || action == QLatin1String("overwrite")) {
        builderModel(first)->loadConditionsFromXML(fromA);
        areaA->findChild<QObject *>(QStringLiteral("filterName"))
            ->setProperty("text", action == QLatin1String("save") ? QStringLiteral("FromA") : QStringLiteral("Old"));
        QVERIFY(QMetaObject::invokeMethod(areaA->findChild<QObject *>(QStringLiteral("saveButton")), "clicked"));
    } else if (action == QLatin1String("delete")) {
        // The list now reads "Shared", "Old", "FromB", so index 1 is "Old".
        areaA->findChild<QObject *>(QStringLiteral("savedFilters"))->setProperty("currentIndex", 1);
        QVERIFY(QMetaObject::invokeMethod(areaA->findChild<QObject *>(QStringLiteral("deleteButton")), "clicked"));
    } else {
        QVERIFY(QMetaObject::invokeMethod(builderA, "saveFilters"));
    }

    const QList<ScreenerFiltersFile::Entry> saved = ScreenerFiltersFile::load(path, *builderModel(first));
    QStringList savedTitles;
    for (const ScreenerFiltersFile::Entry &entry : saved)
        savedTitles << entry.title;
    // The order is compared too, so a save that moved the other tab's filter would fail here.
    QCOMPARE(savedTitles, titles);
    // Each filter is the one its last saver gave.
    auto filterOf = [&saved](const QString &title) {
        // A title that is not found gives an empty filter. That differs from the filters compared
        // below, so a missing entry fails the comparison.
        for (const ScreenerFiltersFile::Entry &entry : saved) {
            if (entry.title == title)
                return getFilterListFromXML(entry.xml);
        }
        return FilterList();
    };
    // The titles alone would not show a filter written back with outdated contents, so the
    // conditions and sets are compared with what was last saved under each name.
    QCOMPARE(filterOf(QStringLiteral("FromB")), getFilterListFromXML(fromB));
    QCOMPARE(filterOf(QStringLiteral("Shared")), getFilterListFromXML(shared));
    if (action == QLatin1String("overwrite"))
        QCOMPARE(filterOf(QStringLiteral("Old")), getFilterListFromXML(fromA));
    if (action == QLatin1String("save"))
        QCOMPARE(filterOf(QStringLiteral("FromA")), getFilterListFromXML(fromA));
    // Both lists show the file.
    QCOMPARE(titlesOf(builderStrings(builderA)), titles);
    QCOMPARE(titlesOf(builderStrings(builderB)), titles);
}

// --- Export and import ---------------------------------------------------------------

void TestTabScreener::exportWritesTheBuildersFilterInUtf8()
{
    CentralWidget *tab = currentTab();
    QObject *builder = openBuilder(tab);
    FilterList filter = everywhere(QStringLiteral("(Last > 3)"));
    // "ü" and "ö" take two bytes each in UTF-8, and "&" has to be escaped in XML, so the name
    // tests both the encoding and the escaping.
    filter.watchlists = {QStringLiteral("Müller & Söhne")};
    builderModel(tab)->loadConditionsFromXML(getXMLFromFilterList(filter));
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/mine.xml");
    // An older export there is replaced whole.
    QVERIFY(writeAll(file, QByteArray(5000, 'x')));
    QVERIFY(QMetaObject::invokeMethod(builder, "exportFilter", Q_ARG(QUrl, QUrl::fromLocalFile(file))));
    const QByteArray bytes = readAll(file);
    // Compared byte for byte. Anything left over from the 5000 bytes written before, or a
    // different encoding, would show.
    QCOMPARE(bytes, builderModel(tab)->getFilterConditionXML().toUtf8());
    // The bytes C3 BC are "ü" in UTF-8. The second escape ends by itself before the "l", which is
    // not a hexadecimal digit.
    QVERIFY(bytes.contains("M\xc3\xbcller"));
    QCOMPARE(getFilterListFromXML(QString::fromUtf8(bytes)), filter);
    Settings settings(Utilities::getMainSettingsFilePath());
    QCOMPARE(settings.value(QStringLiteral("exportImportPath")).toString(),
             QStringLiteral("file:///") + QFileInfo(file).absolutePath());
}

void TestTabScreener::importLoadsTheFilterUpToTheFirstNul()
{
    CentralWidget *tab = currentTab();
    QObject *builder = openBuilder(tab);
    FilterList filter = everywhere(QStringLiteral("(Last > 3) AND (Volume >= 2000)"));
    filter.watchlists = {QStringLiteral("Straße")};
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/in.xml");
    // The length 9 is given because the data starts with a NUL, where a plain C string would end
    // at once: one NUL and the eight characters of "<garbage". If the import read past the NUL,
    // the text would no longer be valid XML.
    QVERIFY(writeAll(file, getXMLFromFilterList(filter).toUtf8() + QByteArray("\0<garbage", 9)));
    QVERIFY(QMetaObject::invokeMethod(builder, "importFilter", Q_ARG(QUrl, QUrl::fromLocalFile(file))));
    FilterBuilderModel *model = builderModel(tab);
    QCOMPARE(model->rowCount(), 2);
    // The whole filter is compared, so the watchlist with its "ß" has to be decoded as UTF-8.
    QCOMPARE(model->filterList(), filter);
    // The sets the view shows follow the import.
    auto *amex = ViewTest::findItem(
        CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("market_") + QString::number(F::AMEX));
    // The boxes are found by the market's code in their name. The pointer is kept, so the second
    // import is checked on the same item.
    QVERIFY(amex);
    QVERIFY(amex->property("checked").toBool());
    FilterList nasdaqOnly = filter;
    // Only the markets differ from the first import. The box for AMEX must lose its tick, which
    // shows that the view follows the model again and does not just tick what is added.
    nasdaqOnly.markets = {F::NASDAQ};
    QVERIFY(writeAll(file, getXMLFromFilterList(nasdaqOnly).toUtf8()));
    QVERIFY(QMetaObject::invokeMethod(builder, "importFilter", Q_ARG(QUrl, QUrl::fromLocalFile(file))));
    QVERIFY(!amex->property("checked").toBool());
}

void TestTabScreener::exportImportFolderIsStoredAlsoOnFailure_data()
{
    // Each row gives the builder signal to send and the beginning of the log line it should cause.
    // Everything else is the same for both directions.
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("line");
    QTest::newRow("export") << QStringLiteral("exportFilter")
                            << QStringLiteral("Failed to open filter condition file for exporting: ");
    QTest::newRow("import") << QStringLiteral("importFilter")
                            << QStringLiteral("Failed to open filter condition file for importing: ");
}

void TestTabScreener::exportImportFolderIsStoredAlsoOnFailure()
{
    QFETCH(QString, signal);
    QFETCH(QString, line);
    CentralWidget *tab = currentTab();
    QObject *builder = openBuilder(tab);
    builderModel(tab)->loadConditionsFromXML(getXMLFromFilterList(everywhere(QStringLiteral("(Last > 3)"))));
    // Taken before the failing call and compared at the end, so a failed import that cleared the
    // model first would be noticed.
    const QString before = builderModel(tab)->getFilterConditionXML();
    QTemporaryDir folder;
    // The folders above the file do not exist, so it can be opened neither for writing nor for
    // reading, and one path serves both rows.
    const QString missing = folder.path() + QStringLiteral("/no/such/folder/f.xml");
    MessageCapture capture;
    QVERIFY(QMetaObject::invokeMethod(builder, qPrintable(signal), Q_ARG(QUrl, QUrl::fromLocalFile(missing))));
    const QStringList critical = capture.messages(QtCriticalMsg);
    QCOMPARE(critical.size(), 1);
    QVERIFY2(critical.first().startsWith(line), qPrintable(critical.first()));
    QVERIFY(critical.first().size() > line.size());
    Settings settings(Utilities::getMainSettingsFilePath());
    // The chosen folder is stored even though nothing could be opened there and the folder does
    // not exist.
    QCOMPARE(settings.value(QStringLiteral("exportImportPath")).toString(),
             QStringLiteral("file:///") + folder.path() + QStringLiteral("/no/such/folder"));
    // A failed import leaves the builder as it was.
    QCOMPARE(builderModel(tab)->getFilterConditionXML(), before);
}

// --- The builder -----------------------------------------------------------------------

void TestTabScreener::builderOpensOnceWithTheSavedFilters()
{
    const FilterList first = everywhere(QStringLiteral("(Last > 1)"));
    const FilterList second = everywhere(QStringLiteral("(Volume >= 1000)"));
    QVERIFY(ScreenerFiltersFile::save(ScreenerFiltersFile::path(),
                                      {QStringLiteral("One|") + getXMLFromFilterList(first),
                                       QStringLiteral("Two|") + getXMLFromFilterList(second)}));
    CentralWidget *tab = currentTab();
    // The spy is connected before the builder opens, so it counts every announcement the opening
    // causes.
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    const FilterList condition = everywhere(QStringLiteral("(Last > 9) AND (Volume >= 5)"));
    QObject *builder = openBuilder(tab, getXMLFromFilterList(condition));
    QVERIFY(builder);
    // Its own announcement and the geometry store's refresh.
    QCOMPARE(saved.count(), 2);
    auto *item = qobject_cast<QQuickItem *>(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterbuilder")));
    // These are the numbers that openBuilder() passes; they must arrive on the item unchanged.
    QCOMPARE(item->x(), 20.0);
    QCOMPARE(item->y(), 30.0);
    QCOMPARE(item->width(), 1000.0);
    QCOMPARE(item->height(), 600.0);
    const QStringList strings = builderStrings(builder);
    QCOMPARE(strings.size(), 2);
    QVERIFY(strings.at(0).startsWith(QStringLiteral("One|<filter")));
    QVERIFY(strings.at(1).startsWith(QStringLiteral("Two|<filter")));
    // section() from field 1 on returns everything after the first "|", so further separators
    // inside the XML would be kept.
    QCOMPARE(getFilterListFromXML(strings.at(1).section(QLatin1Char('|'), 1)), second);
    // The condition is the builder's current filter.
    QCOMPARE(builderModel(tab)->filterList(), condition);

    // Again, with another file, place and condition: nothing changes.
    QVERIFY(ScreenerFiltersFile::save(ScreenerFiltersFile::path(), {QStringLiteral("Three|<filter/>")}));
    // Differs from the first call in place, size and condition, so any value that was taken over
    // would show in the checks below.
    QMetaObject::invokeMethod(tab, "addFilterBuilder", Q_ARG(bool, false), Q_ARG(int, 200), Q_ARG(int, 200),
                              Q_ARG(int, 700), Q_ARG(int, 500), Q_ARG(QString, QString()));
    QCOMPARE(saved.count(), 2);
    QCOMPARE(builderOf(tab), builder);
    QCOMPARE(item->x(), 20.0);
    QCOMPARE(item->width(), 1000.0);
    // The file now holds one filter while the list still shows two. Opening again does not read
    // the file, and writing through ScreenerFiltersFile directly does not tell the open builder,
    // unlike a save made in another tab's builder.
    QCOMPARE(builderStrings(builder).size(), 2);
    QCOMPARE(builderModel(tab)->filterList(), condition);
    QCOMPARE(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChildren<QObject *>(QStringLiteral("filterbuilder")).size(), 1);
}

void TestTabScreener::builderTitleShowsWhileOpen_data()
{
    QTest::addColumn<bool>("undocked");
    QTest::newRow("docked") << false;
    QTest::newRow("undocked") << true;
}

void TestTabScreener::builderTitleShowsWhileOpen()
{
    QFETCH(bool, undocked);
    CentralWidget *tab = currentTab();
    // A name of its own, so that the title coming back at the end can be told from a default
    // title.
    tab->changeCentralWidgetTitle(QStringLiteral("Mine"));
    if (undocked) {
        tab->undock();
        QVERIFY(tab->tabDetached());
        QVERIFY(!tab->parentWidget());
        // The header cuts its name to the new window's room, which is what
        // the tab had in the main window: give it a known one.
        tab->resize(m_window->size());
        QVERIFY(QTest::qWaitForWindowExposed(tab));
    }
    // Remembered before the builder opens. An undocked tab has its own window title, and the main
    // window's text must stay as it was.
    const QString tabText = m_window->getTabText();
    QVERIFY(openBuilder(tab));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("Screener+"));
    if (undocked) {
        QCOMPARE(tab->windowTitle(), QStringLiteral("Screener+"));
        QCOMPARE(m_window->getTabText(), tabText);
    } else {
        QCOMPARE(m_window->getTabText(), QStringLiteral("Screener+"));
    }

    // Closed from its frame: the builder goes and the title comes back.
    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(WorkspaceConstants::FILTER_BUILDER_WIDGET);
    // The sub-window's item is removed with a deferred delete. processEvents() does not carry
    // those out at this loop level, so they are sent explicitly before the builder is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!builderOf(tab));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("Mine"));
    if (undocked)
        QCOMPARE(tab->windowTitle(), QStringLiteral("Mine"));
    else
        QCOMPARE(m_window->getTabText(), QStringLiteral("Mine"));
    // After undock() the tab has no parent, so the main window will not delete it; a docked tab
    // goes with the window in cleanup().
    if (undocked)
        delete tab;
}

void TestTabScreener::closingTabKeepsItsTitle()
{
    // A tab of the window that the window does not close on its signal.
    std::unique_ptr<CentralWidget> tab(new CentralWidget(m_provider.get(), ListingId(), 7, m_window.get(), false,
                                                         QStringLiteral("Other"), QStringLiteral("unlinked")));
    QVERIFY(openBuilder(tab.get()));
    // Opening the builder may have renamed the window's current tab, so the text is set
    // afterwards. Any later change to it must come from the closing tab.
    m_window->setTabText(QStringLiteral("Neighbour"));
    // The tab is not on the window's bar, so it is only marked as closing and stays alive, and the
    // test can close the builder in exactly that state.
    QMetaObject::invokeMethod(tab.get(), "closeTab");
    QVERIFY(CentralWidgetTestAccess::isClosing(*tab));
    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(WorkspaceConstants::FILTER_BUILDER_WIDGET);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!builderOf(tab.get()));
    // Closing a builder normally brings the old title back. For a tab on its way out this would
    // rename whichever tab is now in front, so neither the window's text nor the tab's own name
    // may change.
    QCOMPARE(m_window->getTabText(), QStringLiteral("Neighbour"));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("Screener+"));

    // A tab deleted with its builder open retitles nothing.
    QVERIFY(openBuilder(currentTab()));
    m_window->setTabText(QStringLiteral("Neighbour"));
    std::unique_ptr<CentralWidget> second(new CentralWidget(m_provider.get(), ListingId(), 8, m_window.get(), false,
                                                            QStringLiteral("Second"), QStringLiteral("unlinked")));
    QVERIFY(openBuilder(second.get()));
    // Set again, because opening the builder in the second tab may have changed it. The deletion
    // in the next step is then the only thing that could.
    m_window->setTabText(QStringLiteral("Neighbour"));
    second.reset();
    QCOMPARE(m_window->getTabText(), QStringLiteral("Neighbour"));
}

void TestTabScreener::builderSignalsReachTheModelAndTheTab()
{
    CentralWidget *tab = currentTab();
    QObject *builder = openBuilder(tab);
    FilterBuilderModel *model = builderModel(tab);
    // Each signal is sent by its QML name and runs its handlers before the call returns, so the
    // model can be checked directly afterwards.
    QVERIFY(QMetaObject::invokeMethod(builder, "addCondition", Q_ARG(QString, QStringLiteral("Last"))));
    QVERIFY(QMetaObject::invokeMethod(builder, "addCondition", Q_ARG(QString, QStringLiteral("Volume"))));
    QCOMPARE(model->rowCount(), 2);
    // This signal carries no row. The property is expected on the condition added last, which is
    // row 1, Volume.
    QVERIFY(QMetaObject::invokeMethod(builder, "addPropertyCondition", Q_ARG(QString, QStringLiteral("period")),
                                      Q_ARG(QString, QStringLiteral("14"))));
    QCOMPARE(model->conditionProperties(1).value(QStringLiteral("period")).toString(), QStringLiteral("14"));
    // For the signals that carry a row it comes first, the new value second: here operator 4 for
    // row 0.
    QVERIFY(QMetaObject::invokeMethod(builder, "changeOperator", Q_ARG(int, 0), Q_ARG(int, 4)));
    QVERIFY(QMetaObject::invokeMethod(builder, "changeValue", Q_ARG(int, 0), Q_ARG(double, 2.5)));
    QVERIFY(QMetaObject::invokeMethod(builder, "changeNextOperation", Q_ARG(int, 0), Q_ARG(int, 1)));
    QVERIFY(QMetaObject::invokeMethod(builder, "changeCompareType", Q_ARG(int, 1), Q_ARG(bool, false)));
    QVERIFY(QMetaObject::invokeMethod(builder, "addComparativeAnalytic", Q_ARG(int, 1),
                                      Q_ARG(QString, QStringLiteral("Last"))));
    QVERIFY(QMetaObject::invokeMethod(builder, "addComparativeAnalyticProperty", Q_ARG(int, 1),
                                      Q_ARG(QString, QStringLiteral("interval")), Q_ARG(QString, QStringLiteral("5m"))));
    // Checked between adding and clearing, as after the clearing an add that never arrived would
    // look the same.
    QCOMPARE(model->comparativeAnalyticProperties(1).size(), 1);
    QVERIFY(QMetaObject::invokeMethod(builder, "clearComparativeAnalyticProperties", Q_ARG(int, 1)));
    QCOMPARE(model->comparativeAnalyticProperties(1).size(), 0);
    QVERIFY(QMetaObject::invokeMethod(builder, "changeAnalyticByValueOf", Q_ARG(int, 1), Q_ARG(double, 3.0)));
    QVERIFY(QMetaObject::invokeMethod(builder, "changeAnalyticMultiplier", Q_ARG(int, 1),
                                      Q_ARG(QString, QStringLiteral("%"))));
    QVERIFY(QMetaObject::invokeMethod(builder, "changeAnalyticMoreLess", Q_ARG(int, 1),
                                      Q_ARG(QString, QStringLiteral("less"))));
    QVERIFY(QMetaObject::invokeMethod(builder, "changeAnalyticGroup", Q_ARG(int, 1), Q_ARG(int, 2)));
    QVERIFY(QMetaObject::invokeMethod(builder, "enableByValueOf", Q_ARG(int, 1), Q_ARG(bool, false)));
    // Read back only after all the changes have been sent, so one signal overwriting the value of
    // another would show as well.
    QCOMPARE(model->conditionOperator(0), 4);
    // 2.5, like the 3.0 below, has an exact float value, so the trip from double to float needs no
    // tolerance.
    QCOMPARE(model->conditionValue(0), 2.5f);
    QCOMPARE(model->conditionNextOperation(0), 1);
    QCOMPARE(model->conditionCompareType(1), 0);
    QCOMPARE(model->conditionComparativeAnalytic(1), QStringLiteral("Last"));
    QCOMPARE(model->byValueOf(1), 3.0f);
    QCOMPARE(model->multiplier(1), QStringLiteral("%"));
    QCOMPARE(model->moreLess(1), QStringLiteral("less"));
    QCOMPARE(model->group(1), 2);
    QVERIFY(!model->byValueOfEnabled(1));
    QVERIFY(QMetaObject::invokeMethod(builder, "removeCondition", Q_ARG(int, 0)));
    QCOMPARE(model->rowCount(), 1);

    // Save, run: the tab's slots.
    QVERIFY(QMetaObject::invokeMethod(builder, "addFilter", Q_ARG(QVariant, QStringLiteral("Mine")),
                                      Q_ARG(QVariant, model->getFilterConditionXML()), Q_ARG(QVariant, false)));
    QVERIFY(QMetaObject::invokeMethod(builder, "saveFilters"));
    const QList<ScreenerFiltersFile::Entry> entries = ScreenerFiltersFile::load(ScreenerFiltersFile::path(), *model);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).title, QStringLiteral("Mine"));
    // The saved XML has a title on its root and is indented by the file writer. Parsing it and
    // writing it again brings it to the model's form, so the two texts can be compared.
    QCOMPARE(getXMLFromFilterList(getFilterListFromXML(entries.at(0).xml)), model->getFilterConditionXML());
    const QString xml = getXMLFromFilterList(everywhere(QStringLiteral("(Last > 1)")));
    QVERIFY(QMetaObject::invokeMethod(builder, "runFilter", Q_ARG(QString, QStringLiteral("From builder")),
                                      Q_ARG(QString, xml)));
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(), QStringLiteral("From builder"));
    // The tab keeps the text of the filter exactly as it was sent, not a rewritten form.
    QCOMPARE(CentralWidgetTestAccess::screenerCondition(*tab), xml);
    QVERIFY(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterresult")));
}

void TestTabScreener::customScannerButtonOpensAndCloses()
{
    CentralWidget *tab = currentTab();
    QToolButton *button = CentralWidgetTestAccess::form(*tab).customScannerButton;
    QVERIFY(button->isVisible());
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    // An open result named "Gappers" gives the hint label something to show; the label and the spy
    // are then reset, so that only the button's effect is measured.
    CentralWidgetTestAccess::filterResultModel(*tab)->setFilterResultName(QStringLiteral("Gappers"));
    QVERIFY(QMetaObject::invokeMethod(tab, "addFilterResult"));
    CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->setText(QString());
    saved.clear();
    button->click();
    QVERIFY(button->isChecked());
    auto *item = qobject_cast<QQuickItem *>(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterbuilder")));
    QVERIFY(item);
    // The button has no geometry to pass on, so these are the tab's own defaults: the left edge
    // and 960 by 570.
    QCOMPARE(item->x(), 0.0);
    QCOMPARE(item->width(), 960.0);
    QCOMPARE(item->height(), 570.0);
    // Opened as from a layout: no announcement of its own, only the
    // geometry store's refresh.
    QCOMPARE(saved.count(), 1);
    // The hint follows on the next turn.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->text(), QString());
    // The hint is updated through the event loop. The two comparisons around this line show that
    // it is still empty straight after the click and filled one turn later.
    QCoreApplication::processEvents();
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->text(), QStringLiteral("Gappers"));

    // A condition is added so that the row count of 0 after closing proves that the model was
    // cleared with the builder.
    builderModel(tab)->addFilterCondition(QStringLiteral("Last"));
    button->click();
    QVERIFY(!button->isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterbuilder")));
    QCOMPARE(builderModel(tab)->rowCount(), 0);
    // With the builder gone the tab has its default title back, as it was never given a name of
    // its own.
    QCOMPARE(m_window->getTabText(), QStringLiteral("New Tab"));
}

// --- Runs --------------------------------------------------------------------------------

void TestTabScreener::runFillsTheResultWithTheAcceptedListings()
{
    CentralWidget *tab = currentTab();
    const float price = middlePrice();
    const QSet<ListingId> expected = listingsAbove(price);
    // The two checks make sure that the price really divides the market. With no listing or every
    // listing above it, a filter that was ignored could still pass.
    QVERIFY(!expected.isEmpty());
    QVERIFY(expected.size() < m_market->listingCount());
    const QString xml = getXMLFromFilterList(everywhere(QStringLiteral("(Last > %1)").arg(price)));
    // Both spies are connected before the run. The run is expected to clear the log once, and at
    // least one change of the saved state must be announced.
    QSignalSpy logCleared(CentralWidgetTestAccess::filterResultModel(*tab), &LiveDataModel::clearLog);
    QSignalSpy saved(tab, &CentralWidget::serializePropertyChanged);
    run(tab, QStringLiteral("Above the middle"), xml, 40, 50, 870, 470);
    QCOMPARE(logCleared.count(), 1);
    QCOMPARE(resultListings(tab), expected);
    // resultListings() is a set and would hide a listing that came in twice; equal counts rule
    // that out.
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->rowCount(), expected.size());
    QCOMPARE(
        CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(), QStringLiteral("Above the middle"));
    QCOMPARE(CentralWidgetTestAccess::screenerCondition(*tab), xml);
    auto *item = qobject_cast<QQuickItem *>(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterresult")));
    QVERIFY(item);
    QCOMPARE(item->x(), 40.0);
    QCOMPARE(item->y(), 50.0);
    QCOMPARE(item->width(), 870.0);
    QCOMPARE(item->height(), 470.0);
    QVERIFY(saved.count() >= 1);
    auto *view = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("liveDataModel"));
    QVERIFY(view);
    QVERIFY(view->property("savingAllowed").toBool());
    auto *resize = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("resizeLine"));
    QVERIFY(resize);
    // The shape is read from the item, which shows that the cursor was set on the resize line
    // without moving a mouse over it.
    QCOMPARE(resize->cursor().shape(), Qt::SizeVerCursor);

    // Another filter replaces the rows.
    const QString cheap = getXMLFromFilterList(everywhere(QStringLiteral("(Last <= %1)").arg(price)));
    run(tab, QStringLiteral("Below"), cheap);
    // A price is either above the limit or not, so the second filter must give exactly the
    // remaining listings. A row left over from the first run would be in the wrong half.
    QSet<ListingId> rest = allListings() - expected;
    QCOMPARE(resultListings(tab), rest);
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(), QStringLiteral("Below"));
}

void TestTabScreener::refusedFilterEmptiesTheResultAndKeepsTheText()
{
    CentralWidget *tab = currentTab();
    const QString good = getXMLFromFilterList(everywhere(QStringLiteral("(Last > 0)")));
    run(tab, QStringLiteral("All"), good);
    QVERIFY(CentralWidgetTestAccess::filterResultModel(*tab)->rowCount() > 0);
    // A guarded pointer that becomes null if the item is deleted. The later check can then tell a
    // window that stayed open from one that was closed and made again.
    QPointer<QObject> item
        = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterresult"));
    QVERIFY(item);
    QSignalSpy logCleared(CentralWidgetTestAccess::filterResultModel(*tab), &LiveDataModel::clearLog);
    QSignalSpy named(
        CentralWidgetTestAccess::filterResultModel(*tab), &FilterResultWidgetModel::filterResultNameChanged);
    // A filter without any condition is refused. The old rows and the log go, since they would not
    // belong to the new text, but the name of the last accepted run stays.
    run(tab, QStringLiteral("Nothing"), QStringLiteral("<filter/>"));
    QCOMPARE(logCleared.count(), 1);
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->rowCount(), 0);
    QCOMPARE(named.count(), 0);
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(), QStringLiteral("All"));
    // The tab remembers the refused text too, so what it saves is what was last asked for and not
    // the last filter that worked.
    QCOMPARE(CentralWidgetTestAccess::screenerCondition(*tab), QStringLiteral("<filter/>"));
    QVERIFY(item);
    QCOMPARE(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChildren<QObject *>(QStringLiteral("filterresult")).size(), 1);

    // On a tab without a result open, a refused filter opens nothing.
    m_window->addNewTab();
    CentralWidget *fresh = currentTab();
    // This text is not XML at all, the other way to be refused. With no result open there is
    // nothing to empty, and no window may appear for it.
    run(fresh, QStringLiteral("Nothing"), QStringLiteral("not xml"));
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*fresh)->findChild<QObject *>(QStringLiteral("filterresult")));
    QCOMPARE(CentralWidgetTestAccess::screenerCondition(*fresh), QStringLiteral("not xml"));
}

void TestTabScreener::colouringIsOffForTheFirstHalfSecond()
{
    CentralWidget *tab = currentTab();
    run(tab, QStringLiteral("All"), getXMLFromFilterList(everywhere(QStringLiteral("(Last > 0)"))));
    QQuickItem *table
        = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("resultTable"));
    QVERIFY(table);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(table->property("coloring").toBool(), false);
    QTest::qWait(300);
    // On a busy machine the wait can take much longer than 300 ms. The colouring is only required
    // to be off while fewer than 480 ms have really passed, which keeps clear of the half second.
    if (clock.elapsed() < 480)
        QCOMPARE(table->property("coloring").toBool(), false);
    QTRY_VERIFY_WITH_TIMEOUT(table->property("coloring").toBool(), 2000);
    QVERIFY(clock.elapsed() >= 500);

    // A tab that goes before its timer fires takes the timer with it.
    m_window->addNewTab();
    CentralWidget *other = currentTab();
    run(other, QStringLiteral("All"), getXMLFromFilterList(everywhere(QStringLiteral("(Last > 0)"))));
    m_window->closeTab(ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(other));
    // Waits past the half second after the tab has been closed, so a timer that outlived it would
    // fire during this wait and touch a deleted tab.
    QTest::qWait(600);
}

void TestTabScreener::reRunOnlyRaisesTheOpenResult()
{
    CentralWidget *tab = currentTab();
    const QString xml = getXMLFromFilterList(everywhere(QStringLiteral("(Last > %1)").arg(middlePrice())));
    run(tab, QStringLiteral("Named"), xml, 30, 40, 800, 420);
    auto *item = qobject_cast<QQuickItem *>(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterresult")));
    QVERIFY(item);
    // Another sub-window on top of it.
    const QString plainView = QUrl::fromLocalFile(qEnvironmentVariable("QUORVANE_WORKSPACE_FIXTURES")
                                                  + QStringLiteral("/PlainView.qml"))
                                  .toString();
    // A QML function takes its arguments as QVariants, hence the wrapping. The sub-window is an
    // ordinary one whose only purpose is to lie on top of the result.
    QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget",
        Q_ARG(QVariant, QStringLiteral("calendar")), Q_ARG(QVariant, plainView), Q_ARG(QVariant, 0), Q_ARG(QVariant, 0),
        Q_ARG(QVariant, 100), Q_ARG(QVariant, 100));
    auto *other = qobject_cast<QQuickItem *>(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("calendar")));
    QVERIFY(other);
    // Without this the check of the order at the end would prove nothing, as the result might have
    // been on top all along.
    QVERIFY(other->z() > item->z());
    const QSet<ListingId> rows = resultListings(tab);
    QSignalSpy logCleared(CentralWidgetTestAccess::filterResultModel(*tab), &LiveDataModel::clearLog);

    // The view's own re-run: the same filter, name and window, raised.
    CentralWidgetTestAccess::filterResultModel(*tab)->reRunFilter();
    QCOMPARE(logCleared.count(), 1);
    QCOMPARE(resultListings(tab), rows);
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->getFilterResultName(), QStringLiteral("Named"));
    QCOMPARE(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChildren<QObject *>(QStringLiteral("filterresult")).size(), 1);
    // The re-run brings no geometry of its own, so the window must keep the place given by the
    // first run and not fall back to defaults.
    QCOMPARE(item->x(), 30.0);
    QCOMPARE(item->width(), 800.0);
    QVERIFY(item->z() > other->z());

    // Trading starts: the same again.
    emit m_provider->listingDatastore()->tradingStarted();
    // The count goes from one to two, so the start of trading caused exactly one more run, and the
    // equal rows below show that it used the same filter.
    QCOMPARE(logCleared.count(), 2);
    QCOMPARE(resultListings(tab), rows);
}

void TestTabScreener::runsAskedForWhileTheLockIsHeldWaitNewestOnly()
{
    CentralWidget *tab = currentTab();
    FilterResultWidgetModel *model = CentralWidgetTestAccess::filterResultModel(*tab);
    const float price = middlePrice();
    // The three filters accept different sets: all listings, those above the price, and the rest.
    // The rows alone therefore tell which of them ran last.
    const QString first = getXMLFromFilterList(everywhere(QStringLiteral("(Last > 0)")));
    const QString second = getXMLFromFilterList(everywhere(QStringLiteral("(Last > %1)").arg(price)));
    const QString third = getXMLFromFilterList(everywhere(QStringLiteral("(Last <= %1)").arg(price)));
    run(tab, QStringLiteral("First"), first);
    const QSet<ListingId> firstRows = resultListings(tab);
    QCOMPARE(firstRows, allListings());

    // Another thread holds the result's lock, as its worker does in a batch.
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    // The lock is taken and given back in the same thread, and `locked` is set only once it is
    // held. The main thread waits for that flag, so the runs below cannot slip in before the lock
    // is taken.
    std::thread holder([&] {
        model->tryLock(-1);
        locked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        model->unlock();
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Notes the tab's condition each time a run clears the log, so the list tells both how many
    // runs took place and with which filter.
    QStringList cleared;
    connect(
        model, &LiveDataModel::clearLog, this, [&] { cleared << CentralWidgetTestAccess::screenerCondition(*tab); });
    // Asked for while the lock is held: each returns at once, the rows stay,
    // and the tab's condition is the newest.
    run(tab, QStringLiteral("Second"), second);
    // The second request replaces the first while both wait. The tab's condition already follows
    // the newest, but the rows, the name and the log stay those of "First".
    run(tab, QStringLiteral("Third"), third);
    QVERIFY(cleared.isEmpty());
    QCOMPARE(resultListings(tab), firstRows);
    QCOMPARE(model->getFilterResultName(), QStringLiteral("First"));
    QCOMPARE(CentralWidgetTestAccess::screenerCondition(*tab), third);
    // Gives a waiting run the chance to try again. As the lock is still held, nothing may happen.
    QCoreApplication::processEvents();
    QVERIFY(cleared.isEmpty());

    // Once it lets go, only the newest runs.
    release = true;
    // The thread uses local variables by reference, so it must have ended before this function
    // returns.
    holder.join();
    // The waiting run needs the event loop, which this macro keeps turning. The list must hold the
    // third filter and nothing else; a run of "Second" would have put its text in front.
    QTRY_COMPARE(cleared, QStringList({third}));
    // The connected function refers to `cleared` and `tab`, which are local, while the test object
    // that is its context lives on. It has to be disconnected before they go.
    disconnect(model, &LiveDataModel::clearLog, this, nullptr);
    QCOMPARE(model->getFilterResultName(), QStringLiteral("Third"));
    QCOMPARE(resultListings(tab), allListings() - listingsAbove(price));
    QCOMPARE(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChildren<QObject *>(QStringLiteral("filterresult")).size(), 1);
}

// The user closes the tab while its run waits for the result's worker: the
// run goes with the tab, and nothing is used after it has gone (the address
// sanitizer run checks that).
void TestTabScreener::closingTheTabWhileItsRunWaitsForTheWorker()
{
    // Guarded pointers, as the test has to notice when the new tab is deleted and to confirm at
    // the end that the first one is still there.
    QPointer<CentralWidget> first = currentTab();
    m_window->addNewTab();
    QPointer<CentralWidget> tab = currentTab();
    QVERIFY(tab && tab != first);
    FilterResultWidgetModel *model = CentralWidgetTestAccess::filterResultModel(*tab);
    // init() switches the time check off only for the window's first tab; this one has its own
    // result model.
    model->setIgnoreTimecheck(true);
    run(tab, QStringLiteral("All"), getXMLFromFilterList(everywhere(QStringLiteral("(Last > 0)"))));
    QVERIFY(model->rowCount() > 0);

    // The worker's next batch stops on a listing this thread is writing,
    // holding the result's lock.
    ListingDatastore *store = m_provider->listingDatastore();
    const ListingId busy = *allListings().cbegin();
    // Holding the record's write lock in this thread stops the worker when it comes to that
    // listing, at a moment when it already holds the result's lock.
    StoreWriteLocker writing(store->todayRecordForReading(busy)->getLock());
    emit LiveDataModel::dataHelper()->refreshValues({{busy, {{F::eVolume, 12345.0f}}}});
    QElapsedTimer waited;
    waited.start();
    // As long as the lock can be had, the worker has not started its batch, so it is given
    // straight back and tried again a little later. The first failure means that the worker now
    // holds it. Ten seconds is the limit.
    while (model->tryLock(0)) {
        model->unlock();
        QVERIFY(waited.elapsed() < 10000);
        QThread::msleep(1);
    }

    // The tab closes while the run waits; the worker finishes its batch.
    QTimer::singleShot(0, m_window.get(), [&] {
        // The record is released before the tab closes, so the worker is no longer stopped by it
        // when its model goes. The lambda uses local variables by reference and has run by the
        // time the tab is gone, which the test waits for.
        writing.unlock();
        m_window->closeTab(ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(tab));
    });
    run(tab, QStringLiteral("Again"), getXMLFromFilterList(everywhere(QStringLiteral("(Last > 1)"))));
    QTRY_VERIFY(!tab);
    // Turns the event loop a little longer, so that anything still queued for the deleted tab or
    // its waiting run would be delivered now.
    QTest::qWait(50);
    QVERIFY(first);
}

void TestTabScreener::closingTheResultRemovesTheFilterAtOnceAndClearsLater()
{
    CentralWidget *tab = currentTab();
    run(tab, QStringLiteral("All"), getXMLFromFilterList(everywhere(QStringLiteral("(Last > 0)"))));
    const int rows = CentralWidgetTestAccess::filterResultModel(*tab)->rowCount();
    QVERIFY(rows > 0);
    QVERIFY(CentralWidgetTestAccess::filterResultModel(*tab)->filterCondition());
    QPointer<QObject> item
        = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("filterresult"));
    CentralWidgetTestAccess::widgetData(*tab)->closeWidget(WorkspaceConstants::FILTER_RESULT_WIDGET);
    // The condition goes within closeWidget() itself, so a store update arriving right after it
    // cannot add rows to a closed result.
    QVERIFY(!CentralWidgetTestAccess::filterResultModel(*tab)->filterCondition());
    // The rows are still there after the call and disappear on the next turn of the event loop,
    // which the two counts around processEvents() show.
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->rowCount(), rows);
    QCoreApplication::processEvents();
    QCOMPARE(CentralWidgetTestAccess::filterResultModel(*tab)->rowCount(), 0);
    // The item is the view's to hide; the row leaves it in place.
    QVERIFY(item);
}

// The builder of a new tab's default page opens while the tab is being made,
// before it is on the bar: the name goes to that tab when it gets there, the
// tab that was current keeps its own.
void TestTabScreener::defaultPageBuilderNamesItsOwnTab()
{
    {
        // The inner block ends the life of the QSettings object, whose destructor writes the file.
        // It has to be on disk before addNewTab() reads the default page.
        QSettings page(Utilities::getSaveLocation() + QLatin1Char('/') + DefaultPage::FILE_NAME, QSettings::IniFormat);
        page.setValue(QStringLiteral("filterbuilder/default"), QStringLiteral("true"));
    }
    QTabWidget *bar = ApplicationWindowTestAccess::tabWidget(*m_window);
    // This tab was made by init() before the default page file existed, so it has no builder and
    // an ordinary title.
    CentralWidget *previous = currentTab();
    const QString previousText = bar->tabText(bar->indexOf(previous));
    const QString previousName = CentralWidgetTestAccess::form(*previous).mainwindowTabName->text();

    m_window->addNewTab();
    CentralWidget *tab = currentTab();
    QVERIFY(tab != previous);
    QVERIFY(builderOf(tab));
    QCOMPARE(bar->tabText(bar->indexOf(tab)), QStringLiteral("Screener+"));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("Screener+"));
    QCOMPARE(bar->tabText(bar->indexOf(previous)), previousText);
    QCOMPARE(CentralWidgetTestAccess::form(*previous).mainwindowTabName->text(), previousName);
    // If the earlier tab had been called "Screener+" itself, the comparisons above could not tell
    // whether the name had gone to the wrong tab.
    QVERIFY(previousText != QLatin1String("Screener+"));
}

// --- The view -----------------------------------------------------------------------------

void TestTabScreener::screenerTabAfterARunShowsTheAcceptedRows()
{
    const float price = middlePrice();
    const FilterList filter = everywhere(QStringLiteral("(Last > %1)").arg(price));
    // Saved before the button is clicked, because the builder reads the file when it opens.
    QVERIFY(ScreenerFiltersFile::save(ScreenerFiltersFile::path(),
                                      {QStringLiteral("Above|") + getXMLFromFilterList(filter)}));
    CentralWidget *tab = currentTab();
    CentralWidgetTestAccess::form(*tab).customScannerButton->click();
    QObject *builder = builderOf(tab);
    QVERIFY(builder);
    // Pick the saved filter and run it, as the user would.
    auto *list = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("savedFilters"));
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), 1);
    // loadFilter takes the XML only, so the title and the separator are cut off. The name field is
    // filled separately in the next step, and the run button uses it as the name of the result.
    QVERIFY(QMetaObject::invokeMethod(builder, "loadFilter", Q_ARG(QVariant, builderStrings(builder).first().section(
                                                                                QLatin1Char('|'), 1))));
    CentralWidgetTestAccess::mdiAreaItem(*tab)
        ->findChild<QObject *>(QStringLiteral("filterName"))
        ->setProperty("text", QStringLiteral("Above"));
    QVERIFY(QMetaObject::invokeMethod(
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QObject *>(QStringLiteral("runButton")), "clicked"));

    QCOMPARE(m_window->getTabText(), QStringLiteral("Screener+"));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowTabName->text(), QStringLiteral("Screener+"));
    auto *results = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("filterresult"));
    QVERIFY(results);
    // The rows on screen are the accepted listings.
    QStringList expected;
    for (const ListingId &id : listingsAbove(price))
        expected << m_provider->listingDatastore()->getValue(id, F::eSymbol).toString();
    std::sort(expected.begin(), expected.end());
    QStringList shown;
    // The delegates may be created over several turns of the event loop, so the function gathers
    // the rows anew at each attempt until they match or five seconds have passed.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            shown.clear();
            // Asks for two rows more than expected. With 5 accepted listings rows 0 to 6 are
            // looked up, and a surplus row would make the lists differ.
            for (int row = 0; row < expected.size() + 2; ++row) {
                if (QQuickItem *rowItem = ViewTest::findItem(results, QStringLiteral("row_%1").arg(row)))
                    shown << rowItem->property("symbol").toString();
            }
            // Both lists are sorted, because the order in which the view shows the rows is not
            // tested here.
            std::sort(shown.begin(), shown.end());
            return shown == expected;
        }(),
        5000);
    auto *count = ViewTest::findItem(results, QStringLiteral("rowCountLabel"));
    QVERIFY(count);
    QCOMPARE(count->property("text").toString(), QStringLiteral("%1 listings").arg(expected.size()));
    QCOMPARE(ViewTest::findItem(results, QStringLiteral("resultName"))->property("text").toString(),
             QStringLiteral("Above"));

    auto *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    QVERIFY(view);
    QCoreApplication::processEvents();
    // The quick view is grabbed on its own and converted to one fixed pixel format, so the blank
    // check does not depend on the format the graphics backend delivers.
    const QImage shot = view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    QVERIFY(ViewTest::isNotBlank(shot));
    ViewTest::keepShot(shot, QStringLiteral("workspace-screener.png"));
    ViewTest::keepShot(m_window->grab().toImage(), QStringLiteral("workspace-screener-window.png"));
}

// Makes a main() with the application object the windows need and runs every private slot. The moc
// output is included below it because the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_MAIN(TestTabScreener)
#include "tst_tabscreener.moc"
