// A tab's element of the application-state document: how it is read (the
// forgiving reader, as a table of stored texts), what the tab writes for
// itself and its sub-windows, how it rebuilds itself, and how the surface
// that holds the sub-windows is fitted to them.
#include <applicationwindow.h>
#include <centralwidget.h>
#include <chartwidget.h>
#include <filtercompiler.h>
#include <filtercondition.h>
#include <filterlist.h>
#include <filterresultwidgetmodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <relatedstocksmodel.h>
#include <secondaryfilterdata.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <tablayout.h>
#include <utilities.h>
#include <workspaceconstants.h>

#include <QDomDocument>
#include <QDomElement>
#include <QApplication>
#include <QDomNamedNodeMap>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/quietpresenter.h"
#include "../common/qmlwarningcheck.h"
#include "centralwidgettestaccess.h"
#include "../mainwindow/windowtestaccess.h"

#include <algorithm>
#include <memory>

namespace {

// Gives the file URL, as text, of a QML file in the folder that QUORVANE_WORKSPACE_FIXTURES names.
// The text form is what the surface's addWidget call is handed. With the variable unset the folder
// part is empty, so the URL points at the root of the file system and the view does not load.
QString fixture(const QString &name)
{
    return QUrl::fromLocalFile(qEnvironmentVariable("QUORVANE_WORKSPACE_FIXTURES") + QLatin1Char('/') + name)
        .toString();
}

// The first element of a document made from `text`.
QDomElement parseElement(const QString &text)
{
    // The document is static so that it outlives the call and stays behind the element handed out.
    // Each call replaces it, so a test finishes with one parsed element before it parses the next,
    // as the tests with two stored texts do.
    static QDomDocument document;
    QString error;
    document = QDomDocument();
    // A text that does not parse is only logged, since this helper returns a value and cannot use
    // QVERIFY. The test then goes on with whatever element came out, and the warning tells a
    // broken fixture from a wrong reader.
    if (!document.setContent(text, &error))
        qWarning() << "fixture does not parse:" << error;
    return document.documentElement();
}

// An element as text that does not depend on the order the serializer
// writes attributes in: the tag, the sorted attributes, then the children.
QString canonical(const QDomElement &element, int depth = 0)
{
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        attributes << attribute.name() + QStringLiteral("=\"") + attribute.value() + QLatin1Char('"');
    }
    // Qt keeps attributes in a hash, so two equal elements can list them in different orders.
    // Sorted, equal sets give equal text.
    attributes.sort();
    QString text = QString(depth * 2, QLatin1Char(' ')) + element.tagName() + QLatin1Char(' ')
                   + attributes.join(QLatin1Char(' ')) + QLatin1Char('\n');
    // Only child elements are followed, in document order, so text and comments between them do
    // not count in a comparison, while the order of sub-windows does. The indent of two spaces for
    // each level keeps a nested element apart from a sibling with the same tag.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        text += canonical(child, depth + 1);
    return text;
}

// Lists the direct children only, in document order. For a saved tab that is the stacking order of
// its sub-windows, the rearmost first.
QStringList childTags(const QDomElement &element)
{
    QStringList tags;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        tags << child.tagName();
    return tags;
}

// A screener filter over every market, sector and stock type of the store.
QString filterXml(ListingDatastore *store, const QString &conditions)
{
    using F = SimpleListingFieldEnum;
    // The condition text alone makes a filter with its conditions; the market, sector and stock
    // sets are then filled by hand, so that only the conditions decide which listings pass.
    FilterList list = getFilterListFromString_v0(conditions);
    list.markets = {F::NYSE, F::NASDAQ, F::AMEX, F::OTCBB, F::PINKSHEETS, F::BATS};
    for (int sector : F::getSectorIDs())
        list.sectors.insert(sector);
    // The sectors the stored listings carry are added to the known ones, so that a listing whose
    // sector is not among getSectorIDs() is not left out. The list is a set, so a sector found on
    // several listings counts once.
    for (const ListingId &id : store->listingIds(ListingDatastore::Today))
        list.sectors.insert(store->getValue(id, F::eSector).toInt());
    // Both ends are included: types 0 to 28, 29 in all.
    for (int type = 0; type <= 28; ++type)
        list.stocks.insert(type);
    return getXMLFromFilterList(list);
}

// Puts kind and geometry on one line, such as "news 1 2 320 300", so that a failed comparison of
// lists shows the window and the number that differ. The other members, such as the chart ids, are
// not part of it.
QString subWindowText(const TabLayout::SubWindow &window)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(window.kind)
        .arg(window.x)
        .arg(window.y)
        .arg(window.width)
        .arg(window.height);
}

// The 25 secondary-filter bounds as attributes, each its own name's value,
// less the names given.
QString boundAttributes(const QStringList &without = {})
{
    // The value of a bound is the length of its name: priceFrom gives 9, adrDays 7, percChgFrom
    // 11. A bound read under a name of another length therefore shows. Each attribute starts with
    // a space, so the text can be put straight behind other attributes or an element's tag.
    QString text;
    for (const QString &name : TabLayout::secondaryFilterAttributes()) {
        if (!without.contains(name))
            text += QStringLiteral(" %1=\"%2\"").arg(name, QString::number(name.size()));
    }
    return text;
}
}

// The reader and the numbers' text forms: plain values, no window.
class TestTabLayout : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the function with the _data ending first and then runs its partner once for
    // each row it added. The pairing is by name alone, so both must be renamed together.
    void readsTheTabAttributes_data();
    void readsTheTabAttributes();
    void readsTheSubWindowsInDocumentOrder_data();
    void readsTheSubWindowsInDocumentOrder();
    void readsTheChartAttributes_data();
    void readsTheChartAttributes();
    void readsTheResultElement_data();
    void readsTheResultElement();
    void geometryIsWrittenShortest_data();
    void geometryIsWrittenShortest();
    void writerAndReaderAgree_data();
    void writerAndReaderAgree();
};

// Tabs of a real window.
class TestTabXml : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs initTestCase() once, and init() and cleanup() around each test function, or
    // around each row where there is a data table. Each row therefore gets a fresh window, and
    // nothing a test opens or moves is seen by the next.
    void initTestCase();
    void init();
    void cleanup();

    // The writer.
    void dockedTabWritesItsAttributes();
    void tabWithoutListingWritesNoSymbol();
    void undockedTabWritesItsWindow();
    void subWindowsAreWrittenBackToFront();
    void chartElement_data();
    void chartElement();
    void builderAndResultElements();
    void noSurfaceWritesAZeroSize();

    // The restore.
    void restoreSizesTheSurfaceOnlyWithBothSides_data();
    void restoreSizesTheSurfaceOnlyWithBothSides();
    void restoreGivesTheRelatedTableItsSettings();
    void restoreUndocksIntoTheStoredWindow_data();
    void restoreUndocksIntoTheStoredWindow();
    void restoreSetsTheStoredSecondaryFilter();
    void restoreReopensEverySubWindow();
    void restoreChecksTheButtonsAfterEveryChild();
    void restoreBoundsStoredPlacesAndSizes();
    void saveRestoreSaveGivesAnEqualDocument();
    void screenerRoundTripKeepsTheStoredResultView();
    void restoredScreenerKeepsItsStacking_data();
    void restoredScreenerKeepsItsStacking();
    void refusedConditionKeepsTheStoredColumnsOnTheModel();

    // Fitting the surface.
    void surfaceFitsTheSubWindows_data();
    void surfaceFitsTheSubWindows();

private:
    void buildWindow();
    CentralWidget *currentTab() const;
    QObject *addView(CentralWidget *tab, const QString &kind, const QString &file, int x = 10, int y = 10,
                     int minWidth = 50, int minHeight = 40);
    // Opens a sub-window through addView() and then gives it an exact geometry, fractions
    // included. Without a file it shows the plain fixture view, so that the kind's real content is
    // not needed. Null if the view did not open.
    QQuickItem *place(CentralWidget *tab, const QString &kind, const QRectF &geometry,
                      const QString &file = QString());
    // The item that holds the sub-windows. It lies inside the MDI area item and has a size of its
    // own, larger or smaller than the area. Null when the tab has no area.
    static QQuickItem *surface(CentralWidget *tab);
    // A tab of the window, outside its tab bar, whose MDI area is exactly
    // `area` in size.
    CentralWidget *tabWithArea(QSize area);
    // A new tab of the market's listing `index` (none for -1) on the
    // window's tab bar, current, built as a restored tab is.
    CentralWidget *listingTab(int index, const QString &title = QStringLiteral("T"),
                              const QString &link = QStringLiteral("unlinked"));
    // Writes the tab into a fresh m_document and returns its element. Saving also fits the surface
    // to its sub-windows, so it can change the tab's surface size and not only read it.
    QDomElement save(CentralWidget *tab);
    // Restores `tab` from a copy of the last saved tab element, so that the
    // saved document stays as it is; false if the copy did not parse.
    bool restoreSaved(CentralWidget *tab);
    // A new tab whose filter builder (at `builder`) has run `xml` as the
    // builder does, so that its result window is open; null if it could not.
    CentralWidget *screenerTab(const QRect &builder, const QString &xml);

    // Made once for all tests and only read by them; buildWindow() stores it anew into each test's
    // provider.
    std::unique_ptr<SyntheticMarket> m_market;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<MarketDataProvider> m_provider;
    // Is given plain pointers to the provider and the engine, so it has to go before them. The
    // order of these members ensures that when the object is destroyed, and cleanup() follows the
    // same order after each test.
    std::unique_ptr<ApplicationWindow> m_window;
    // The result of the latest save(), which restoreSaved() reads. A second save replaces it, so a
    // text to compare with is taken before another tab is saved.
    QDomDocument m_document;
    // FilterCondition is handed its address in initTestCase(), so it has to live as long as any
    // test compiles a filter. As a member it does.
    FilterCompiler m_compiler;
};

void TestTabXml::initTestCase()
{
    QmlWarningCheck::install();
    // Relative paths resolve against this folder from here on, so it is entered before the style
    // is set up. If it cannot be entered, initTestCase() fails and Qt Test runs no test of the
    // class.
    QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
    StyleManager::init();
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    FilterCondition::setCompiler(&m_compiler);
    // Tests pick their listings by index, 3, 4 and 5 among them, so a smaller market must still
    // hold those.
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestTabXml::init()
{
    // Deletes the whole save folder with everything in it. It has to happen before the window is
    // built, so that the new window cannot find state that an earlier test left there.
    QDir(Utilities::getSaveLocation()).removeRecursively();
    buildWindow();
}

// Builds engine, provider and window in the order they depend on each other. The market must be in
// the store before the window exists, so that the window and its tabs find the listings from the
// start.
void TestTabXml::buildWindow()
{
    m_engine = std::make_unique<QQmlEngine>();
    m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
    MarketStore::storeMarket(*m_provider->listingDatastore(), *m_market);
    // As the data layer ends the initial data: the sectors become known.
    m_provider->listingDatastore()->finishProcessingInitialData();
    m_window = std::make_unique<ApplicationWindow>(m_provider.get(), m_engine.get());
    m_window->loadApp();
    // The size is set before the window is shown, so that the first layout already has it. The
    // tabs' areas take their room from it, and listingTab() waits for that layout.
    m_window->resize(1400, 800);
    m_window->show();
    // QVERIFY leaves only this helper when it fails, not the caller, which is why the helper
    // returns nothing and does this check last.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestTabXml::cleanup()
{
    // The window holds plain pointers to the other two, so it is taken down while both still
    // exist.
    m_window.reset();
    m_provider.reset();
    m_engine.reset();
    // The style sheet belongs to the application and not to the window, so without this it would
    // carry over into the next test.
    qApp->setStyleSheet(QString());
}

// The page in front on the tab bar; null if that page is not a CentralWidget. An undocked tab is
// no longer on the bar, so tests fetch the tab before they undock it.
CentralWidget *TestTabXml::currentTab() const
{
    return qobject_cast<CentralWidget *>(ApplicationWindowTestAccess::tabWidget(*m_window)->currentWidget());
}

QObject *TestTabXml::addView(CentralWidget *tab, const QString &kind, const QString &file, int x, int y,
                             int minWidth, int minHeight)
{
    // Calls the QML function addWidget by its name, with the given place and least size. It stays
    // an empty variant if the call fails, and the result is then null, so callers check what they
    // get.
    QVariant frame;
    if (!CentralWidgetTestAccess::mdiAreaItem(*tab))
        return nullptr;
    // A QML function without declared types takes and returns QVariant, and invokeMethod() matches
    // the types exactly. An int or QString passed as it is would not find the function.
    QMetaObject::invokeMethod(CentralWidgetTestAccess::mdiAreaItem(*tab), "addWidget", Q_RETURN_ARG(QVariant, frame),
        Q_ARG(QVariant, kind), Q_ARG(QVariant, file), Q_ARG(QVariant, x), Q_ARG(QVariant, y), Q_ARG(QVariant, minWidth),
        Q_ARG(QVariant, minHeight));
    return frame.value<QObject *>();
}

QQuickItem *TestTabXml::place(CentralWidget *tab, const QString &kind, const QRectF &geometry, const QString &file)
{
    auto *item = qobject_cast<QQuickItem *>(
        addView(tab, kind, file.isEmpty() ? fixture(QStringLiteral("PlainView.qml")) : file));
    if (!item)
        return nullptr;
    // addWidget is only given whole numbers for the place and least sizes, so the geometry asked
    // for is set on the opened item. This is what lets a test place a view at 12.5 or 385.25.
    item->setX(geometry.x());
    item->setY(geometry.y());
    item->setWidth(geometry.width());
    item->setHeight(geometry.height());
    return item;
}

QQuickItem *TestTabXml::surface(CentralWidget *tab)
{
    return CentralWidgetTestAccess::mdiAreaItem(*tab)
        ? CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("mdiArea"))
        : nullptr;
}

CentralWidget *TestTabXml::tabWithArea(QSize area)
{
    // The tab is never put on the tab bar, so the bar's layout cannot change its size. The caller
    // owns it and has to delete it before the window goes.
    auto *tab = new CentralWidget(m_provider.get(), ListingId(), 77, m_window.get(), true, QStringLiteral("T"),
                                  QStringLiteral("unlinked"));
    // The tab gets 50 more across and 600 more down than the area, to leave room for the controls
    // around it. The view's fixed size then decides how large the area is.
    tab->setGeometry(0, 0, area.width() + 50, area.height() + 600);
    tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"))->setFixedSize(area);
    tab->show();
    const auto areaIs = [tab, area] {
        return CentralWidgetTestAccess::mdiAreaItem(*tab)
            && qRound(CentralWidgetTestAccess::mdiAreaItem(*tab)->width()) == area.width()
            && qRound(CentralWidgetTestAccess::mdiAreaItem(*tab)->height()) == area.height();
    };
    // A timeout is only logged here. The caller compares the area's size itself and fails there,
    // before any fitting is tested.
    if (!QTest::qWaitFor(areaIs, 5000))
        qWarning() << "the MDI area did not take its size" << CentralWidgetTestAccess::mdiAreaItem(*tab)->size();
    return tab;
}

bool TestTabXml::restoreSaved(CentralWidget *tab)
{
    // The saved document goes through its text form and is parsed again, as a stored file would
    // be. Escaping is tested with it: a filter condition is XML held inside an attribute, and its
    // angle brackets and quotes must survive the trip.
    QDomDocument copy;
    if (!copy.setContent(m_document.toString()))
        return false;
    // save() always puts the tab element below a root element, so the search starts at the root's
    // children.
    QDomElement stored = copy.documentElement().firstChildElement(QStringLiteral("centralWidget"));
    tab->restoreFromNode(stored);
    return true;
}

CentralWidget *TestTabXml::screenerTab(const QRect &builder, const QString &xml)
{
    CentralWidget *tab = listingTab(-1, QStringLiteral("New Tab"));
    // Set before the filter runs, as the run at the end of this helper fills the model.
    CentralWidgetTestAccess::filterResultModel(*tab)->setIgnoreTimecheck(true);
    // The builder is opened before the run, so that the result window, which the run opens, comes
    // later and lies over it. Tests of the stacking rely on this.
    tab->addFilterBuilder(false, builder.x(), builder.y(), builder.width(), builder.height(), xml);
    // The call goes by name. It returns false only if the tab has no such method to call; a filter
    // that was refused still returns true, so tests look for the result window themselves.
    const bool ran = QMetaObject::invokeMethod(tab, "runFilter", Q_ARG(QString, QStringLiteral("Gappers")),
                                               Q_ARG(QString, xml));
    return ran ? tab : nullptr;
}

CentralWidget *TestTabXml::listingTab(int index, const QString &title, const QString &link)
{
    // A negative index gives the empty ListingId, a tab without a listing, as the screener tests
    // use. Other indexes must lie inside the market.
    const ListingId listing = index < 0 ? ListingId() : ListingId(m_market->listing(index).id);
    // The id is 10 plus the number of tabs on the bar. Since the new tab is then inserted, the
    // next one gets another id: with two tabs there first, 12 and then 13.
    auto *tab = new CentralWidget(m_provider.get(), listing,
        quint64(10 + ApplicationWindowTestAccess::tabWidget(*m_window)->count()), m_window.get(), true, title, link);
    ApplicationWindowTestAccess::tabWidget(*m_window)->insertTab(0, tab, title);
    // Only the page in front is laid out, so the tab has to be current for the wait below to end.
    ApplicationWindowTestAccess::tabWidget(*m_window)->setCurrentWidget(tab);
    // An item that has not been laid out is near 0 wide. A width above 100 shows that the tab has
    // its real size, which later checks against the area depend on. After 5 seconds the test goes
    // on with a warning.
    const auto laidOut = [tab] { return surface(tab) && surface(tab)->width() > 100; };
    if (!QTest::qWaitFor(laidOut, 5000))
        qWarning() << "the tab's area was not laid out";
    return tab;
}

QDomElement TestTabXml::save(CentralWidget *tab)
{
    m_document = QDomDocument();
    // The root stands in for the rest of the state document. Its own name is not read again;
    // restoreSaved() only needs the tab to be a child of the root.
    QDomElement root = m_document.createElement(QStringLiteral("rightPart"));
    m_document.appendChild(root);
    QDomElement element = m_document.createElement(QStringLiteral("centralWidget"));
    root.appendChild(element);
    tab->saveToNode(m_document, element);
    return element;
}

// --- The reader ------------------------------------------------------------------

void TestTabLayout::readsTheTabAttributes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("detached");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("related");

    // A docked tab gets its place from the tab bar, so a stored 5 and 6 are read as 0 and 0, while
    // its size, which is the surface's, is kept.
    QTest::newRow("docked: the position is not read")
        << R"(<centralWidget detached="false" pos_x="5" pos_y="6" width="1250" height="640" relatedModel="a|b*2*1"/>)"
        << false << QPoint(0, 0) << QSize(1250, 640) << "a|b*2*1";
    QTest::newRow("true undocks")
        << R"(<centralWidget detached="true" pos_x="30" pos_y="-4" width="900" height="500"/>)" << true
        << QPoint(30, -4) << QSize(900, 500) << "";
    // Only the exact text "true" undocks. With "TRUE" the tab counts as docked, and so its stored
    // position is dropped as well.
    QTest::newRow("TRUE stays docked") << R"(<centralWidget detached="TRUE" pos_x="30" pos_y="4"/>)" << false
                                       << QPoint(0, 0) << QSize(0, 0) << "";
    QTest::newRow("yes stays docked") << R"(<centralWidget detached="yes"/>)" << false << QPoint(0, 0) << QSize(0, 0)
                                      << "";
    QTest::newRow("undocked without position or size") << R"(<centralWidget detached="true"/>)" << true
                                                       << QPoint(0, 0) << QSize(0, 0) << "";
    QTest::newRow("width without height") << R"(<centralWidget detached="false" width="800"/>)" << false
                                          << QPoint(0, 0) << QSize(800, 0) << "";
    // Each of the four texts holds something other than a plain whole number, and each is read as
    // 0 rather than as its leading digits: "7.9" does not become 7, nor "12.5" 12. Sub-window
    // geometry is read by another rule.
    QTest::newRow("sizes are whole numbers in base 10")
        << R"(<centralWidget detached="true" pos_x="0x10" pos_y="7.9" width="12.5" height="wide"/>)" << true
        << QPoint(0, 0) << QSize(0, 0) << "";
    QTest::newRow("nothing stored") << R"(<centralWidget/>)" << false << QPoint(0, 0) << QSize(0, 0) << "";
}

void TestTabLayout::readsTheTabAttributes()
{
    QFETCH(QString, xml);
    QFETCH(bool, detached);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(QString, related);
    const TabLayout layout = TabLayout::read(parseElement(xml));
    QCOMPARE(layout.detached, detached);
    QCOMPARE(QPoint(layout.posX, layout.posY), position);
    QCOMPARE(QSize(layout.width, layout.height), size);
    QCOMPARE(layout.relatedModel, related);
    // None of the rows has a child element, so a sub-window here would be one the reader made up.
    QVERIFY(layout.subWindows.isEmpty());
}

void TestTabLayout::readsTheSubWindowsInDocumentOrder_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<QStringList>("windows");

    QTest::newRow("document order, not the written order")
        << R"(<news posX="1" posY="2" width="320" height="300"/><chart posX="0" posY="0" width="670" height="400"/>)"
        << QStringList({"news 1 2 320 300", "chart 0 0 670 400"});
    // Unlike the tab's own width and height, these may hold fractions. The cut drops the fraction
    // on either side of zero, so -3.5 gives -3 and not -4, and -0.5 gives 0.
    QTest::newRow("coordinates are cut toward zero")
        << R"(<timesale posX="12.9" posY="-3.5" width="190.99" height="-0.5"/>)"
        << QStringList({"timesale 12 -3 190 0"});
    // Near 600 single-precision numbers lie about 0.00006 apart, so 600.99999 is stored as 601
    // exactly and the cut leaves 601. Read in double precision it would be cut to 600. Signs and
    // exponents are accepted too: "+5" is 5 and "2.5e1" is 25.
    QTest::newRow("read in single precision: 600.99999 is 601")
        << R"(<basics posX="600.99999" posY="1e2" width="+5" height="2.5e1"/>)"
        << QStringList({"basics 601 100 5 25"});
    // A grouped number such as "1,250" is no number for the reader, and "nan" must not reach the
    // conversion to int, which is undefined for it. All of them become 0.
    QTest::newRow("no number is 0") << R"(<augur posX="abc" posY="" width="1,250" height="nan"/>)"
                                    << QStringList({"augur 0 0 0 0"});
    QTest::newRow("missing is 0") << R"(<booksummary/>)" << QStringList({"booksummary 0 0 0 0"});
    // 2147483647 fits an int, but in single precision it is rounded up to 2147483648, one too
    // many, and so it is read as 0 like the plainly larger 1e12. The height of 9 shows that one
    // bad number does not spoil the others.
    QTest::newRow("beyond an int is 0") << R"(<calendar posX="1e12" posY="-3e9" width="2147483647" height="9"/>)"
                                        << QStringList({"calendar 0 0 0 9"});
    // Tags must match in letter case. A skipped child leaves no empty entry behind, so the
    // calendar is the first sub-window in the list.
    QTest::newRow("chat, other letter case and unknown tags are skipped")
        << R"(<chat posX="1" posY="1" width="1" height="1"/><Chart/><NEWS/><foo/><calendar width="700" height="450"/>)"
        << QStringList({"calendar 0 0 700 450"});
    QTest::newRow("comments and text between the children are skipped")
        << R"(<!-- chart --> text <news width="3"/> more <![CDATA[chart]]><?chart x?><filterbuilder/>)"
        << QStringList({"news 0 0 3 0", "filterbuilder 0 0 0 0"});
    // The reader does not merge a kind stored twice; both calendars come out, in their order. What
    // to do with the second is left to the code that opens them.
    QTest::newRow("every kind but chat, twice each kind where stored twice")
        << R"(<calendar/><calendar/><chart/><news/><timesale/><basics/><filterresult/><booksummary/><filterbuilder/><augur/>)"
        << QStringList({"calendar 0 0 0 0", "calendar 0 0 0 0", "chart 0 0 0 0", "news 0 0 0 0", "timesale 0 0 0 0",
                        "basics 0 0 0 0", "filterresult 0 0 0 0", "booksummary 0 0 0 0", "filterbuilder 0 0 0 0",
                        "augur 0 0 0 0"});
    // The unknown group element is skipped whole. The reader looks at the tab's direct children
    // and does not search below them.
    QTest::newRow("grandchildren are not sub-windows") << R"(<group><news/></group>)" << QStringList();
}

void TestTabLayout::readsTheSubWindowsInDocumentOrder()
{
    QFETCH(QString, children);
    QFETCH(QStringList, windows);
    const TabLayout layout =
        TabLayout::read(parseElement(QStringLiteral("<centralWidget>%1</centralWidget>").arg(children)));
    QStringList read;
    for (const TabLayout::SubWindow &window : layout.subWindows)
        read << subWindowText(window);
    QCOMPARE(read, windows);
}

void TestTabLayout::readsTheChartAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("timeFrame");
    QTest::addColumn<int>("extendedHours");
    QTest::newRow("stored") << R"(resolutionId="3" timeFrameId="2" showExtendedHours="1")" << 3 << 2 << 1;
    QTest::newRow("missing") << "" << 0 << 0 << 0;
    // The chart's ids follow the rule of the tab's size, not that of the geometry: "2.5" is 0 and
    // not 2. The switch for extended hours is a number as well, so the text "true" counts as 0.
    QTest::newRow("not whole numbers") << R"(resolutionId="2.5" timeFrameId="x" showExtendedHours="true")" << 0 << 0
                                       << 0;
}

void TestTabLayout::readsTheChartAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(int, resolution);
    QFETCH(int, timeFrame);
    QFETCH(int, extendedHours);
    const TabLayout layout = TabLayout::read(
        parseElement(QStringLiteral("<centralWidget><chart %1/></centralWidget>").arg(attributes)));
    QCOMPARE(layout.subWindows.size(), 1);
    const TabLayout::SubWindow &chart = layout.subWindows.first();
    QCOMPARE(chart.resolutionId, resolution);
    QCOMPARE(chart.timeFrameId, timeFrame);
    QCOMPARE(chart.showExtendedHours, extendedHours);
}

void TestTabLayout::readsTheResultElement_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("hasColumns");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<bool>("hasBounds");
    QTest::addColumn<QStringList>("percentageChange");

    // The three attributes that are only taken together. Each row joins them, or some of them,
    // with the bounds, as the two groups are accepted or dropped apart from each other.
    const QString columns = R"( fields="Symbol|Last" sortingColumn="258" sortingOrder="1")";
    QTest::newRow("all 34") << columns + boundAttributes() << true << "Symbol|Last" << true
                            << QStringList({"11", "9"});
    // With one of the three missing the other two are not used either, so fields is empty although
    // "Symbol" is stored. The bounds are complete and still count.
    QTest::newRow("without sortingOrder: no columns, the bounds still")
        << R"( fields="Symbol" sortingColumn="258")" + boundAttributes() << false << "" << true
        << QStringList({"11", "9"});
    // What counts is that the attribute is there, not that it holds text. An empty fields text is
    // a view with no field shown, which differs from a view that was never stored.
    QTest::newRow("an empty fields text counts")
        << R"( fields="" sortingColumn="258" sortingOrder="0")" << true << "" << false << QStringList();
    // Of the 25 bounds, 23 are required and the two for the percentage change are not. These rows
    // leave out the last and the first of the 23, so a check that misses either end of the list
    // fails.
    QTest::newRow("one of the 23 missing: no bounds")
        << columns + boundAttributes({"adrDays"}) << true << "Symbol|Last" << false << QStringList();
    QTest::newRow("the first of the 23 missing: no bounds")
        << columns + boundAttributes({"priceFrom"}) << true << "Symbol|Last" << false << QStringList();
    QTest::newRow("the 23 without the percentage change: empty texts for it")
        << columns + boundAttributes({"percChgFrom", "percChgTo"}) << true << "Symbol|Last" << true
        << QStringList({"", ""});
}

void TestTabLayout::readsTheResultElement()
{
    QFETCH(QString, attributes);
    QFETCH(bool, hasColumns);
    QFETCH(QString, fields);
    QFETCH(bool, hasBounds);
    QFETCH(QStringList, percentageChange);
    const TabLayout layout = TabLayout::read(parseElement(
        QStringLiteral("<centralWidget><filterresult posX=\"90\" posY=\"10\" width=\"860\" height=\"460\"%1/>"
                       "</centralWidget>")
            .arg(attributes)));
    QCOMPARE(layout.subWindows.size(), 1);
    const TabLayout::SubWindow &result = layout.subWindows.first();
    QCOMPARE(subWindowText(result), QStringLiteral("filterresult 90 10 860 460"));
    // Name and condition are empty when missing.
    QCOMPARE(result.name, QString());
    QCOMPARE(result.condition, QString());
    QCOMPARE(result.hasColumns, hasColumns);
    QCOMPARE(result.fields, fields);
    // Without columns the sorting column is left unchecked, as only a result that has columns
    // gives it a meaning.
    if (hasColumns) {
        QCOMPARE(result.sortingColumn, QStringLiteral("258"));
    }
    QCOMPARE(result.hasBounds, hasBounds);
    if (hasBounds) {
        QCOMPARE(result.bounds.size(), 25);
        // Each bound under its own name: priceFrom first, adrDays 23rd.
        QCOMPARE(result.bounds.at(0), QStringLiteral("9"));
        QCOMPARE(result.bounds.at(22), QStringLiteral("7"));
        // The last two entries, 23 and 24, are percChgFrom and percChgTo. They are there even when
        // not stored, as empty texts, so the list has either 25 entries or none and code may index
        // it without a further check.
        QCOMPARE(result.bounds.mid(23), percentageChange);
    } else {
        QVERIFY(result.bounds.isEmpty());
    }
}

void TestTabLayout::geometryIsWrittenShortest_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 600.0 << "600";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("negative") << -4.0 << "-4";
    QTest::newRow("zero") << 0.0 << "0";
    // The text has at most 16 significant digits. In double precision 0.1 + 0.2 is
    // 0.30000000000000004, which takes 17 digits to show; at 16 it is 0.3. So a place that was
    // computed is stored as the number it was meant to be.
    QTest::newRow("16 digits") << 1.0 / 3.0 << "0.3333333333333333";
    QTest::newRow("sum noise is not written") << 0.1 + 0.2 << "0.3";
    QTest::newRow("no grouping") << 1234567.0 << "1234567";
}

void TestTabLayout::geometryIsWrittenShortest()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(TabLayout::geometryText(value), text);
}

// What the writer puts into a tab element, the reader takes back: a docked
// and an undocked tab, a chart with its ids, a builder's and a result's filter
// with their columns and bounds.
void TestTabLayout::writerAndReaderAgree_data()
{
    QTest::addColumn<bool>("detached");
    QTest::newRow("docked") << false;
    QTest::newRow("undocked") << true;
}

// Builds a tab by hand, writes it with the three writer functions and reads the same tree back. No
// window is involved, so a difference lies in the writer or the reader.
void TestTabLayout::writerAndReaderAgree()
{
    QFETCH(bool, detached);
    TabLayout written;
    written.listingId = 42;
    written.tabTitle = QStringLiteral("Mine");
    written.link = QStringLiteral("green");
    written.symbol = QStringLiteral("ABC");
    written.detached = detached;
    written.posX = 120;
    written.posY = 80;
    written.width = 900;
    written.height = 500;
    written.relatedModel = QStringLiteral("419|420*1*0");

    TabLayout::SubWindow chart;
    chart.kind = QStringLiteral("chart");
    chart.resolutionId = 3;
    chart.timeFrameId = 2;
    chart.showExtendedHours = 1;
    TabLayout::SubWindow builder;
    builder.kind = QStringLiteral("filterbuilder");
    builder.condition = QStringLiteral("<filter/>");
    TabLayout::SubWindow result;
    result.kind = QStringLiteral("filterresult");
    result.name = QStringLiteral("Gappers");
    result.condition = QStringLiteral("<filter a=\"1\"/>");
    result.hasColumns = true;
    result.fields = QStringLiteral("Symbol|Last");
    result.sortingColumn = QStringLiteral("258");
    result.sortingOrder = 1;
    result.hasBounds = true;
    // The bounds are numbered 1 to 25, all different, so that two written under each other's names
    // would show in the comparison of the whole list.
    for (int i = 0; i < TabLayout::secondaryFilterAttributes().size(); ++i)
        result.bounds << QString::number(i + 1);

    QDomDocument document;
    QDomElement tab = document.createElement(QStringLiteral("centralWidget"));
    document.appendChild(tab);
    TabLayout::write(tab, written);
    // The geometry is handed over apart from the window, as it is written with fractions while
    // SubWindow holds whole numbers. The reader's cut shows below: 670.5 comes back as 670, 12.9
    // as 12 and -3.5 as -3.
    const QVector<QPair<TabLayout::SubWindow, QRectF>> windows = {
        {chart, QRectF(0, 0, 670.5, 300)}, {builder, QRectF(12.9, -3.5, 960, 570)}, {result, QRectF(90, 10, 860, 460)}};
    // The writer functions fill an element but do not create it or put it in place. The order in
    // which the caller appends the elements is the order the reader returns.
    for (const auto &window : windows) {
        QDomElement element = document.createElement(window.first.kind);
        tab.appendChild(element);
        TabLayout::writeGeometry(element, window.second);
        TabLayout::writeSpecific(element, window.first);
    }

    const TabLayout read = TabLayout::read(tab);
    QCOMPARE(read.listingId, 42);
    QCOMPARE(read.tabTitle, written.tabTitle);
    QCOMPARE(read.link, written.link);
    QCOMPARE(read.symbol, written.symbol);
    QCOMPARE(read.detached, detached);
    // The window position only belongs to an undocked tab.
    QCOMPARE(read.posX, detached ? 120 : 0);
    QCOMPARE(read.posY, detached ? 80 : 0);
    // The reader would give 0 for a docked tab even if a position were stored, so the written
    // element is checked as well: a docked tab has no such attribute at all.
    QCOMPARE(tab.hasAttribute(QStringLiteral("pos_x")), detached);
    QCOMPARE(read.width, 900);
    QCOMPARE(read.height, 500);
    QCOMPARE(read.relatedModel, written.relatedModel);

    QCOMPARE(read.subWindows.size(), 3);
    const TabLayout::SubWindow &c = read.subWindows.at(0);
    QCOMPARE(c.kind, QStringLiteral("chart"));
    QCOMPARE(c.width, 670);
    QCOMPARE(c.resolutionId, 3);
    QCOMPARE(c.timeFrameId, 2);
    QCOMPARE(c.showExtendedHours, 1);
    const TabLayout::SubWindow &b = read.subWindows.at(1);
    QCOMPARE(b.x, 12);
    QCOMPARE(b.y, -3);
    QCOMPARE(b.condition, builder.condition);
    const TabLayout::SubWindow &r = read.subWindows.at(2);
    QCOMPARE(r.name, result.name);
    QCOMPARE(r.condition, result.condition);
    QVERIFY(r.hasColumns);
    QCOMPARE(r.fields, result.fields);
    QCOMPARE(r.sortingColumn, result.sortingColumn);
    QCOMPARE(r.sortingOrder, 1);
    QVERIFY(r.hasBounds);
    QCOMPARE(r.bounds, result.bounds);
}

// --- The writer ------------------------------------------------------------------

void TestTabXml::dockedTabWritesItsAttributes()
{
    const SyntheticMarket::Listing &listing = m_market->listing(3);
    CentralWidget *tab = listingTab(3, QStringLiteral("My tab"), QStringLiteral("blue"));
    // The surface is wider than the area and nothing is on it: the fit
    // takes it back to the area less its margin before it is written.
    surface(tab)->setWidth(3000);
    // The fit happens inside the save. Nothing else between setting 3000 and the checks below
    // would bring the width back.
    const QDomElement element = save(tab);
    QCOMPARE(element.attribute(QStringLiteral("listingId")), QString::number(listing.id));
    QCOMPARE(element.attribute(QStringLiteral("tabTitle")), QStringLiteral("My tab"));
    QCOMPARE(element.attribute(QStringLiteral("link")), QStringLiteral("blue"));
    QCOMPARE(element.attribute(QStringLiteral("symbol")), listing.symbol);
    QCOMPARE(element.attribute(QStringLiteral("detached")), QStringLiteral("false"));
    // The surface ends 20 short of the area on each side. With no sub-window on it that is its
    // whole size: an area 1200 wide gives 1180.
    const int areaWidth = int(CentralWidgetTestAccess::mdiAreaItem(*tab)->width());
    const int areaHeight = int(CentralWidgetTestAccess::mdiAreaItem(*tab)->height());
    QCOMPARE(element.attribute(QStringLiteral("width")), QString::number(areaWidth - 20));
    QCOMPARE(element.attribute(QStringLiteral("height")), QString::number(areaHeight - 20));
    // The written number is also the surface's real width now, so the save has changed the surface
    // and not merely written a smaller number.
    QCOMPARE(int(surface(tab)->width()), areaWidth - 20);
    QVERIFY(!element.hasAttribute(QStringLiteral("pos_x")));
    QVERIFY(!element.hasAttribute(QStringLiteral("pos_y")));
    QVERIFY(element.hasAttribute(QStringLiteral("relatedModel")));
    QCOMPARE(element.attribute(QStringLiteral("relatedModel")),
             tab->findChild<RelatedStocksModel *>()->serialize());
    // The eight are listingId, tabTitle, link, symbol, detached, width, height and relatedModel.
    // The count makes an attribute that is added to the writer show up here.
    QCOMPARE(element.attributes().count(), 8);
    QVERIFY(element.firstChild().isNull());
}

void TestTabXml::tabWithoutListingWritesNoSymbol()
{
    const QDomElement element = save(currentTab());
    // A tab without a listing has the id -1. Its symbol attribute is still written, with an empty
    // text, so every docked or undocked tab element has the same basic set.
    QCOMPARE(element.attribute(QStringLiteral("listingId")), QStringLiteral("-1"));
    QVERIFY(element.hasAttribute(QStringLiteral("symbol")));
    QCOMPARE(element.attribute(QStringLiteral("symbol")), QString());
    QCOMPARE(element.attribute(QStringLiteral("tabTitle")), QStringLiteral("New Tab"));
    QCOMPARE(element.attribute(QStringLiteral("link")), QStringLiteral("unlinked"));
}

void TestTabXml::undockedTabWritesItsWindow()
{
    m_window->addNewTab();
    CentralWidget *tab = currentTab();
    // Undocking turns the tab into a window of its own, so the place and size set next are those
    // of a top-level window and not decided by the tab bar's layout.
    tab->undock();
    QVERIFY(tab->isWindow());
    tab->move(140, 90);
    tab->resize(1100, 650);
    const QDomElement element = save(tab);
    QCOMPARE(element.attribute(QStringLiteral("detached")), QStringLiteral("true"));
    QCOMPARE(element.attribute(QStringLiteral("pos_x")), QStringLiteral("140"));
    QCOMPARE(element.attribute(QStringLiteral("pos_y")), QStringLiteral("90"));
    // The window's size, not the surface's.
    QCOMPARE(element.attribute(QStringLiteral("width")), QStringLiteral("1100"));
    QCOMPARE(element.attribute(QStringLiteral("height")), QStringLiteral("650"));
}

void TestTabXml::subWindowsAreWrittenBackToFront()
{
    CentralWidget *tab = currentTab();
    // Opened in another order than the kinds' own.
    QVERIFY(place(tab, QStringLiteral("augur"), QRectF(0, 300, 900, 300)));
    // The two that are later put at z 0 are opened with the basics between them, the book summary
    // first. Their order in the saved element can then only come from the order of the surface's
    // children.
    QQuickItem *book = place(tab, QStringLiteral("booksummary"), QRectF(379, 42, 600, 400));
    QVERIFY(book);
    QQuickItem *basics = place(tab, QStringLiteral("basics"), QRectF(504, 0, 190, 245));
    QVERIFY(basics);
    QQuickItem *timeSale = place(tab, QStringLiteral("timesale"), QRectF(385.25, 90, 190, 400));
    QVERIFY(timeSale);
    QVERIFY(place(tab, QStringLiteral("calendar"), QRectF(0, 0, 700, 450)));
    QVERIFY(place(tab, QStringLiteral("news"), QRectF(12.5, 60.75, 320.5, 300)));
    QVERIFY(place(tab, QStringLiteral("chat"), QRectF(463, 22, 670, 400)));
    QVERIFY(place(tab, QStringLiteral("notakind"), QRectF(1, 1, 100, 100)));
    // Pressed, the basics come to the front; the Full View puts its own
    // at a stored z, 0 unless saved otherwise, where the later child is
    // drawn over the earlier one.
    QVERIFY(QMetaObject::invokeMethod(basics, "bringToFront"));
    // Setting z by hand puts both behind all views that kept the z they opened with, although the
    // time and sales view was opened after the basics.
    timeSale->setZ(0);
    book->setZ(0);
    const QDomElement element = save(tab);
    // The order is by z, and by child order where z is equal: the two at 0 first, then the
    // untouched ones as they opened, and the raised basics last. The kind "notakind" is left out.
    // The chat is written, although the reader skips it.
    QCOMPARE(childTags(element), QStringList({"booksummary", "timesale", "augur", "calendar", "news", "chat",
                                              "basics"}));
    const QDomElement news = element.firstChildElement(QStringLiteral("news"));
    QCOMPARE(news.attribute(QStringLiteral("posX")), QStringLiteral("12.5"));
    QCOMPARE(news.attribute(QStringLiteral("posY")), QStringLiteral("60.75"));
    QCOMPARE(news.attribute(QStringLiteral("width")), QStringLiteral("320.5"));
    QCOMPARE(news.attribute(QStringLiteral("height")), QStringLiteral("300"));
    // The kinds without settings of their own carry posX, posY, width and height and nothing else.
    QCOMPARE(news.attributes().count(), 4);
    const QDomElement timesale = element.firstChildElement(QStringLiteral("timesale"));
    QCOMPARE(timesale.attribute(QStringLiteral("posX")), QStringLiteral("385.25"));
    QCOMPARE(element.firstChildElement(QStringLiteral("chat")).attributes().count(), 4);
}

void TestTabXml::chartElement_data()
{
    QTest::addColumn<bool>("realChart");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("attributes");
    // Sorted by name.
    QTest::newRow("shown, with its chart")
        << true << false
        << QStringList({"height", "posX", "posY", "resolutionId", "showExtendedHours", "timeFrameId", "width"});
    QTest::newRow("shown, without a chart object: geometry only")
        << false << false << QStringList({"height", "posX", "posY", "width"});
    // A closed chart is hidden but still exists as an item on the surface, so the writer has to
    // leave it out by its visibility. The empty list stands for no element at all.
    QTest::newRow("closed (hidden): not written") << true << true << QStringList();
}

void TestTabXml::chartElement()
{
    QFETCH(bool, realChart);
    QFETCH(bool, closed);
    QFETCH(QStringList, attributes);
    CentralWidget *tab = listingTab(3);
    // Only the real chart view brings a chart object with ids to write. The plain view opened
    // under the same kind has none, and its element then holds the geometry alone.
    if (realChart)
        tab->addCharts(true, 10, 20, 700, 350, 3, 2, 0);
    else
        QVERIFY(place(tab, QStringLiteral("chart"), QRectF(10, 20, 700, 350)));
    QVERIFY(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("chart")));
    if (closed)
        CentralWidgetTestAccess::widgetData(*tab)->closeWidget(QStringLiteral("chart"));
    // If no chart was written this is a null element. It has no attributes and returns the given
    // default for any name, so the checks below also run for the closed chart.
    const QDomElement element = save(tab).firstChildElement(QStringLiteral("chart"));
    QCOMPARE(element.isNull(), attributes.isEmpty());
    QStringList written;
    for (int i = 0; i < element.attributes().count(); ++i)
        written << element.attributes().item(i).toAttr().name();
    written.sort();
    QCOMPARE(written, attributes);
    // The expected value is also the default, so the check only bites when the attribute exists.
    // That the right attributes exist was compared just before.
    QCOMPARE(element.attribute(QStringLiteral("posX"), QStringLiteral("10")), QStringLiteral("10"));
    if (realChart) {
        QCOMPARE(element.attribute(QStringLiteral("resolutionId"), QStringLiteral("3")), QStringLiteral("3"));
        QCOMPARE(element.attribute(QStringLiteral("timeFrameId"), QStringLiteral("2")), QStringLiteral("2"));
        QCOMPARE(element.attribute(QStringLiteral("showExtendedHours"), QStringLiteral("0")), QStringLiteral("0"));
    }
}

void TestTabXml::builderAndResultElements()
{
    CentralWidget *tab = currentTab();
    FilterResultWidgetModel *results = CentralWidgetTestAccess::filterResultModel(*tab);
    results->setFilterResultName(QStringLiteral("Gappers"));
    // The condition holds angle brackets and quotes, which the document must escape inside an
    // attribute.
    CentralWidgetTestAccess::setScreenerCondition(*tab, QStringLiteral("<filter><c a=\"1\"/></filter>"));
    results->setFieldsToShow(QStringLiteral("Symbol|Last|Volume"));
    results->setSortingColumnKey(QStringLiteral("260"));
    results->setSortingOrder(LiveDataModel::Descending);
    // The tab's secondary filter is the one its QML sees.
    auto *bounds = qobject_cast<SecondaryFilterData *>(CentralWidgetTestAccess::qmlContext(*tab)
                                                           ->contextProperty(QStringLiteral("secondaryFilterData"))
                                                           .value<QObject *>());
    QVERIFY(bounds);
    const QStringList &names = TabLayout::secondaryFilterAttributes();
    // setProperty() returns false for a name that is not a declared property, so this also checks
    // that each stored attribute is named exactly as a property of the filter object. The values
    // are made as above with ".5" added: priceFrom gets "9.5".
    for (const QString &name : names)
        QVERIFY(bounds->setProperty(qPrintable(name), QString::number(name.size()) + QStringLiteral(".5")));
    // A bound the filter object has but the list of stored names lacks. It is set to show further
    // down that it does not get into the element.
    bounds->setFloatFrom(QStringLiteral("1000"));
    QVERIFY(place(tab, QStringLiteral("filterresult"), QRectF(90, 10, 860, 460)));
    QVERIFY(place(tab, QStringLiteral("filterbuilder"), QRectF(341, 61, 740, 600)));

    const QDomElement element = save(tab);
    QCOMPARE(childTags(element), QStringList({"filterresult", "filterbuilder"}));
    const QDomElement result = element.firstChildElement(QStringLiteral("filterresult"));
    // The 34 are four for the geometry, the name and condition, three for the columns and sorting,
    // and the 25 bounds: 4 + 2 + 3 + 25.
    QCOMPARE(result.attributes().count(), 34);
    QCOMPARE(result.attribute(QStringLiteral("name")), QStringLiteral("Gappers"));
    QCOMPARE(result.attribute(QStringLiteral("condition")), QStringLiteral("<filter><c a=\"1\"/></filter>"));
    QCOMPARE(result.attribute(QStringLiteral("fields")), QStringLiteral("Symbol|Last|Volume"));
    QCOMPARE(result.attribute(QStringLiteral("sortingColumn")), QStringLiteral("260"));
    // The order is stored as a number, with 1 for descending and 0 for ascending.
    QCOMPARE(result.attribute(QStringLiteral("sortingOrder")), QStringLiteral("1"));
    for (const QString &name : names)
        QCOMPARE(result.attribute(name), QString::number(name.size()) + QStringLiteral(".5"));
    QVERIFY(!result.hasAttribute(QStringLiteral("floatFrom")));

    const QDomElement builder = element.firstChildElement(QStringLiteral("filterbuilder"));
    // Four for the geometry and the condition.
    QCOMPARE(builder.attributes().count(), 5);
    QVERIFY(builder.hasAttribute(QStringLiteral("condition")));
    QString expected;
    QMetaObject::invokeMethod(CentralWidgetTestAccess::qmlContext(*tab)
                                  ->contextProperty(QStringLiteral("queryConditionModel"))
                                  .value<QObject *>(),
        "getFilterConditionXML", Q_RETURN_ARG(QString, expected));
    // Without this, two empty texts would count as equal and the comparison would prove nothing.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(builder.attribute(QStringLiteral("condition")), expected);

    // No field shown: an empty text, no stray separator.
    results->setFieldsToShow(QString());
    QCOMPARE(save(tab).firstChildElement(QStringLiteral("filterresult")).attribute(QStringLiteral("fields")),
             QString());
}

void TestTabXml::noSurfaceWritesAZeroSize()
{
    // A window that never loaded its components gives its tabs no area.
    ApplicationWindow bare(m_provider.get(), m_engine.get());
    // The tab is declared after the window it is given, so at the end of the test it is destroyed
    // first.
    CentralWidget tab(m_provider.get(), ListingId(), 1, &bare, false, QStringLiteral("New Tab"),
                      QStringLiteral("unlinked"));
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(tab));
    const QDomElement element = save(&tab);
    QCOMPARE(element.attribute(QStringLiteral("detached")), QStringLiteral("false"));
    QCOMPARE(element.attribute(QStringLiteral("width")), QStringLiteral("0"));
    QCOMPARE(element.attribute(QStringLiteral("height")), QStringLiteral("0"));
    QVERIFY(element.firstChild().isNull());
    // Nothing to size, and nothing to fail on.
    tab.setDimensions(800, 600);
    // Both calls have to return quietly when there is no surface. Reaching the end of the test is
    // the check.
    tab.resizeCentralWidget();
}

// --- The restore -----------------------------------------------------------------

void TestTabXml::restoreSizesTheSurfaceOnlyWithBothSides_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSize>("loaded");
    // The stored size is handed to the surface as loadedWidth and loadedHeight, and only if both
    // sides are above 0. Otherwise neither is set, so a width of 800 without a height leaves both
    // at 0.
    QTest::newRow("both") << R"(width="1250" height="640")" << QSize(1250, 640);
    QTest::newRow("no height") << R"(width="800")" << QSize(0, 0);
    QTest::newRow("height 0") << R"(width="800" height="0")" << QSize(0, 0);
    QTest::newRow("negative") << R"(width="-800" height="600")" << QSize(0, 0);
    // A whole-number text is required here, so "800.5" is read as 0 and the pair is dropped,
    // though the height is usable.
    QTest::newRow("not whole numbers") << R"(width="800.5" height="600")" << QSize(0, 0);
}

void TestTabXml::restoreSizesTheSurfaceOnlyWithBothSides()
{
    QFETCH(QString, attributes);
    QFETCH(QSize, loaded);
    CentralWidget *tab = currentTab();
    QDomElement element = parseElement(
        QStringLiteral(R"(<centralWidget detached="false" %1><calendar posX="5" posY="6" width="700" height="450"/>)"
                       "</centralWidget>")
            .arg(attributes));
    tab->restoreFromNode(element);
    QQuickItem *area = surface(tab);
    // The properties are read from the QML item by name. An absent property would give 0 too,
    // which is why the row with both sides matters: it proves that the names are right.
    QCOMPARE(QSize(area->property("loadedWidth").toInt(), area->property("loadedHeight").toInt()), loaded);
    QVERIFY(!tab->tabDetached());
}

void TestTabXml::restoreGivesTheRelatedTableItsSettings()
{
    CentralWidget *tab = currentTab();
    auto *related = tab->findChild<RelatedStocksModel *>();
    QVERIFY(related);
    const QString before = related->serialize();
    // An empty text means that nothing was stored, and the table keeps the settings it has. The
    // comparison is with the state before, not with fixed defaults.
    QDomElement empty = parseElement(QStringLiteral(R"(<centralWidget relatedModel=""/>)"));
    tab->restoreFromNode(empty);
    QCOMPARE(related->serialize(), before);

    // The form is the shown field names joined by "|", then two numbers, each after a "*". The
    // names are taken from the field table so that the text stays valid if a name changes.
    const QString stored = SimpleListingFieldEnum::getFieldName(163) + QLatin1Char('|')
                           + SimpleListingFieldEnum::getFieldName(2) + QStringLiteral("*1*1");
    // If the new settings were the ones already in use, the last comparison would hold without any
    // restore.
    QVERIFY(stored != before);
    QDomElement element = parseElement(QStringLiteral(R"(<centralWidget relatedModel="%1"/>)").arg(stored));
    tab->restoreFromNode(element);
    QCOMPARE(related->serialize(), stored);
}

void TestTabXml::restoreUndocksIntoTheStoredWindow_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QPoint>("position");
    // The window's size; none where the stored one is unusable and the
    // window keeps the size undocking gave it.
    QTest::addColumn<QSize>("size");
    // The surface's stored size; none where it keeps its own.
    QTest::addColumn<QSize>("loaded");
    // A default QSize is not valid, and the test uses that as the mark for "keeps the size from
    // undocking". It works out that size itself, as it is only known once the tab is laid out.
    const QSize undockSize;
    const QSize least = WorkspaceConstants::UNDOCKED_LEAST_SIZE;
    QTest::newRow("stored place and size") << R"(pos_x="140" pos_y="90" width="600" height="450")" << QPoint(140, 90)
                                           << QSize(600, 450) << QSize(600, 450);
    QTest::newRow("no place: the corner") << R"(width="600" height="450")" << QPoint(0, 0) << QSize(600, 450)
                                          << QSize(600, 450);
    // The limit is inclusive: a window of exactly the least size is restored. The two rows that
    // are a pixel short on one side show that each side is checked, and that one short side drops
    // both.
    QTest::newRow("the least size kept")
        << QStringLiteral(R"(pos_x="140" pos_y="90" width="%1" height="%2")").arg(least.width()).arg(least.height())
        << QPoint(140, 90) << least << least;
    // A size no window can be worked in: none stored, nothing, less than
    // nothing, a point, or no number at all.
    QTest::newRow("no size") << R"(pos_x="10" pos_y="20")" << QPoint(10, 20) << undockSize << QSize();
    QTest::newRow("a size of 0") << R"(pos_x="60" pos_y="40" width="0" height="0")" << QPoint(60, 40) << undockSize
                                 << QSize();
    QTest::newRow("a negative size") << R"(pos_x="60" pos_y="40" width="-640" height="-480")" << QPoint(60, 40)
                                     << undockSize << QSize();
    QTest::newRow("a point") << R"(pos_x="60" pos_y="40" width="1" height="1")" << QPoint(60, 40) << undockSize
                             << QSize();
    QTest::newRow("no numbers") << R"(pos_x="60" pos_y="40" width="wide" height="NaN")" << QPoint(60, 40)
                                << undockSize << QSize();
    QTest::newRow("a width without a height") << R"(pos_x="60" pos_y="40" width="800" height="0")" << QPoint(60, 40)
                                              << undockSize << QSize();
    QTest::newRow("a pixel less wide than the least")
        << QStringLiteral(R"(pos_x="60" pos_y="40" width="%1" height="%2")")
               .arg(least.width() - 1)
               .arg(least.height())
        << QPoint(60, 40) << undockSize << QSize();
    QTest::newRow("a pixel less high than the least")
        << QStringLiteral(R"(pos_x="60" pos_y="40" width="%1" height="%2")")
               .arg(least.width())
               .arg(least.height() - 1)
        << QPoint(60, 40) << undockSize << QSize();
    // Stored on a monitor that has been unplugged since, or above or left
    // of every screen: the title bar would be out of sight, and the window
    // stays where undocking puts it instead.
    const QPoint undockPlace = QGuiApplication::primaryScreen()->geometry().topLeft() + QPoint(50, 50);
    // A bad place does not cost the window its size: the two are judged apart. The stored 600 by
    // 450 is kept and only the place is replaced.
    QTest::newRow("place on a screen that is gone") << R"(pos_x="5000" pos_y="3000" width="600" height="450")"
                                                    << undockPlace << QSize(600, 450) << QSize(600, 450);
    QTest::newRow("place left of every screen") << R"(pos_x="-2500" pos_y="90" width="600" height="450")"
                                                << undockPlace << QSize(600, 450) << QSize(600, 450);
    // At -590 a window 600 wide has only 10 px in sight.
    QTest::newRow("only an edge in sight") << R"(pos_x="-590" pos_y="90" width="600" height="450")"
                                           << undockPlace << QSize(600, 450) << QSize(600, 450);
    // Half of this window is in sight, yet its top left corner is not, and that corner is what
    // decides.
    QTest::newRow("a little above and left of the screen")
        << R"(pos_x="-300" pos_y="-10" width="600" height="450")" << undockPlace << QSize(600, 450)
        << QSize(600, 450);
    // No larger than the screens show, whatever the file holds: a window of
    // the largest size the system makes takes seconds to build. The surface
    // is sized as the window is.
    const QSize screens = QGuiApplication::primaryScreen()->availableVirtualGeometry().size();
    // Of a window that fits the screen, only the lowest 100 px or the
    // rightmost 80 px in sight.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Made 100 smaller than the screen on each side, so that the size passes unchanged and the
    // rows below test the place alone.
    const QSize fits = screen.size() - QSize(100, 100);
    // On a screen 800 high the window is 700 high and is stored at 0 - 700 + 100 = -600. Its
    // lowest 100 px are in sight, but the title bar, by which it could be moved, is not.
    QTest::newRow("the title bar above the screen")
        << QStringLiteral(R"(pos_x="%1" pos_y="%2" width="%3" height="%4")")
               .arg(screen.left() + 50)
               .arg(screen.top() - fits.height() + 100)
               .arg(fits.width())
               .arg(fits.height())
        << undockPlace << fits << fits;
    QTest::newRow("80 px in sight on the left")
        << QStringLiteral(R"(pos_x="%1" pos_y="%2" width="%3" height="%4")")
               .arg(screen.left() - fits.width() + 80)
               .arg(screen.top() + 50)
               .arg(fits.width())
               .arg(fits.height())
        << undockPlace << fits << fits;
    QTest::newRow("larger than the screens") << R"(pos_x="20" pos_y="10" width="100000000" height="100000000")"
                                             << QPoint(20, 10) << screens << screens;
    // Each side is limited by itself: a width one pixel too large is cut to the screens' width,
    // and the height of 300 stays as stored.
    QTest::newRow("wider than the screens") << QStringLiteral(R"(pos_x="20" pos_y="10" width="%1" height="300")")
                                                   .arg(screens.width() + 1)
                                            << QPoint(20, 10) << QSize(screens.width(), 300)
                                            << QSize(screens.width(), 300);
    QTest::newRow("larger than the screens, on a screen that is gone")
        << R"(pos_x="5000" pos_y="3000" width="2147483647" height="2147483647")" << undockPlace << screens
        << screens;
}

void TestTabXml::restoreUndocksIntoTheStoredWindow()
{
    QFETCH(QString, attributes);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(QSize, loaded);
    m_window->addNewTab();
    CentralWidget *tab = currentTab();
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(), 3);
    // A QPointer turns null when its widget is deleted, so the test can see later that the tab's
    // button went away with the tab's place on the bar.
    QPointer<QWidget> button = tab->getTabWidget();
    // Undocking keeps the size the tab had on the bar.
    const QSize undockSize = tab->size();
    QDomElement element =
        parseElement(QStringLiteral(R"(<centralWidget detached="true" %1/>)").arg(attributes));
    tab->restoreFromNode(element);
    QVERIFY(tab->tabDetached());
    QVERIFY(tab->isWindow());
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->indexOf(tab), -1);
    QCOMPARE(ApplicationWindowTestAccess::tabWidget(*m_window)->count(), 2);
    // isVisibleTo() asks whether the button would show if the tab were shown, so the answer does
    // not depend on the state of the window around it.
    QVERIFY(!CentralWidgetTestAccess::form(*tab).mainwindowUndock->isVisibleTo(tab));
    QVERIFY(CentralWidgetTestAccess::form(*tab).mainwindowDock->isVisibleTo(tab));
    QCOMPARE(tab->pos(), position);
    const QSize screens = QGuiApplication::primaryScreen()->availableVirtualGeometry().size();
    // Where the row expects no stored size, the size from before undocking is expected, held to
    // the screens in the same way as a stored one.
    QCOMPARE(tab->size(), size.isValid() ? size : undockSize.boundedTo(screens));
    // Whatever the file held, a window to work in with its title bar on a
    // screen.
    const QSize least = WorkspaceConstants::UNDOCKED_LEAST_SIZE;
    QVERIFY(tab->width() >= least.width() && tab->height() >= least.height());
    const QList<QScreen *> all = QGuiApplication::screens();
    // The window's top left corner, frame included, must lie on the usable part of at least one
    // screen. This is checked for every row, besides the exact place.
    QVERIFY(std::any_of(all.begin(), all.end(), [tab](const QScreen *screen) {
        return screen->availableGeometry().contains(tab->frameGeometry().topLeft());
    }));
    QQuickItem *area = surface(tab);
    QCOMPARE(QSize(area->property("loadedWidth").toInt(), area->property("loadedHeight").toInt()),
             loaded.isValid() ? loaded : QSize(0, 0));
    // A widget released with deleteLater() goes only when its deferred delete event is handled.
    // The test does not return to the event loop here, so it has these events delivered itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!button);

    // Written back as shown.
    const QDomElement again = save(tab);
    QCOMPARE(again.attribute(QStringLiteral("detached")), QStringLiteral("true"));
    QCOMPARE(QPoint(again.attribute(QStringLiteral("pos_x")).toInt(), again.attribute(QStringLiteral("pos_y")).toInt()),
             tab->pos());
    QCOMPARE(QSize(again.attribute(QStringLiteral("width")).toInt(), again.attribute(QStringLiteral("height")).toInt()),
             tab->size());
}

void TestTabXml::restoreSetsTheStoredSecondaryFilter()
{
    CentralWidget *tab = currentTab();
    auto *bounds = qobject_cast<SecondaryFilterData *>(CentralWidgetTestAccess::qmlContext(*tab)
                                                           ->contextProperty(QStringLiteral("secondaryFilterData"))
                                                           .value<QObject *>());
    QVERIFY(bounds);
    const QStringList &names = TabLayout::secondaryFilterAttributes();
    // A stored filter that lacks one bound leaves the filter as it is.
    bounds->setPriceFrom(QStringLiteral("7"));
    // Counts the changes from here on, after the test's own 7 was set.
    QSignalSpy priceChanged(bounds, &SecondaryFilterData::priceFromChanged);
    // The element lacks smaDays but holds priceFrom as 9. Were the bounds taken one at a time, the
    // price would change from 7 to 9 and the signal would fire.
    QDomElement partial = parseElement(
        QStringLiteral("<centralWidget><filterresult%1/></centralWidget>").arg(boundAttributes({"smaDays"})));
    tab->restoreFromNode(partial);
    QCOMPARE(priceChanged.count(), 0);
    QCOMPARE(bounds->getPriceFrom(), QStringLiteral("7"));

    // A whole one is taken bound by bound, and the result model filters by
    // it: the price bound keeps out every listing below it.
    QString attributes;
    // All 25 are present with empty texts, which is a whole filter without limits. Only the price
    // is then given a value, so what the filter text holds can be traced to that one bound.
    for (const QString &name : names)
        attributes += QStringLiteral(" %1=\"\"").arg(name);
    attributes.replace(QStringLiteral("priceFrom=\"\""), QStringLiteral("priceFrom=\"1000000\""));
    QDomElement whole =
        parseElement(QStringLiteral("<centralWidget><filterresult%1/></centralWidget>").arg(attributes));
    tab->restoreFromNode(whole);
    QCOMPARE(bounds->getPriceFrom(), QStringLiteral("1000000"));
    // An empty stored bound is taken as empty and does not count as missing.
    QCOMPARE(bounds->getPercChgTo(), QString());
    QVERIFY(bounds->createFilterString().contains(QStringLiteral("1000000")));
    QVERIFY(priceChanged.count() >= 1);
}

void TestTabXml::restoreReopensEverySubWindow()
{
    CentralWidget *tab = listingTab(4);
    // The children are stored in an order of their own and with one fraction, 720.9, which is cut
    // to 720. The chat comes first, so its being skipped must not stop the ones after it.
    QDomElement element = parseElement(QStringLiteral(
        R"(<centralWidget detached="false" width="1250" height="640">)"
        R"(<chat posX="463" posY="22" width="670" height="400"/>)"
        R"(<news posX="720.9" posY="350" width="320" height="300"/>)"
        R"(<chart posX="0" posY="0" width="670" height="350" resolutionId="3" timeFrameId="2" showExtendedHours="0"/>)"
        R"(<calendar posX="5" posY="6" width="700" height="450"/>)"
        R"(<timesale posX="547" posY="350" width="170" height="300"/>)"
        R"(<basics posX="0" posY="350" width="180" height="300"/>)"
        R"(<booksummary posX="184" posY="350" width="360" height="300"/>)"
        R"(<augur posX="0" posY="700" width="1044" height="300"/>)"
        R"(</centralWidget>)"));
    tab->restoreFromNode(element);
    // A view that did not open gives a null rectangle, which differs from each expected one, so
    // the comparison reports it and the test does not crash on a missing item.
    const auto geometry = [tab](const QString &kind) {
        auto *item = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(kind);
        return item ? QRect(int(item->x()), int(item->y()), int(item->width()), int(item->height())) : QRect();
    };
    QCOMPARE(geometry(QStringLiteral("news")), QRect(720, 350, 320, 300));
    QCOMPARE(geometry(QStringLiteral("chart")), QRect(0, 0, 670, 350));
    QCOMPARE(geometry(QStringLiteral("calendar")), QRect(5, 6, 700, 450));
    QCOMPARE(geometry(QStringLiteral("timesale")), QRect(547, 350, 170, 300));
    QCOMPARE(geometry(QStringLiteral("basics")), QRect(0, 350, 180, 300));
    QCOMPARE(geometry(QStringLiteral("booksummary")), QRect(184, 350, 360, 300));
    QCOMPARE(geometry(QStringLiteral("augur")), QRect(0, 700, 1044, 300));
    // A chat element brings no chat back.
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("chat")));
    // The chart takes the stored frame and resolution, not the user's.
    auto *chart = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<ChartWidget *>(QStringLiteral("chartObject"));
    QVERIFY(chart);
    QCOMPARE(chart->getTimeframeID(), 2);
    QCOMPARE(chart->getResolutionID(), 3);
    QVERIFY(!chart->showExtendedHours());
    // Every kind with a button has it checked; the calendar has none.
    const Ui_CentralWidget &form = CentralWidgetTestAccess::form(*tab);
    for (QToolButton *button : {form.chartingButton, form.timeAndSalesButton, form.level2Button, form.basicsButton,
                                form.newsButton, form.augurButton})
        QVERIFY2(button->isChecked(), qPrintable(button->objectName()));
    // Neither a filter builder nor a result was stored, so the scanner's button has to stay as it
    // was.
    QVERIFY(!form.customScannerButton->isChecked());
    // The surface holds every window: the augur reaches 1000 down.
    QVERIFY(surface(tab)->height() >= 1000);
}

// A file may hold any number up to 2^31 (hand-edited, or from a broken
// disk): the views and the surface get places and sizes within bounds.
void TestTabXml::restoreBoundsStoredPlacesAndSizes()
{
    CentralWidget *tab = listingTab(4);
    // 2147483000 is used and not the largest int, because in single precision it becomes
    // 2147483008, which still fits an int. The reader therefore passes it on, and the limiting is
    // what is tested. A value at the very top would be read as 0 before that.
    QDomElement element = parseElement(QStringLiteral(
        R"(<centralWidget detached="false" width="2147483000" height="2147483000">)"
        R"(<news posX="2147483000" posY="-2147483000" width="2147483000" height="2147483000"/>)"
        R"(<basics posX="0" posY="350" width="180" height="300"/>)"
        R"(</centralWidget>)"));
    tab->restoreFromNode(element);
    const QQuickItem *news = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("news"));
    QVERIFY(news);
    // The place is only required to lie within the limit on either side of zero, whereas the width
    // and height must be exactly the limit.
    for (const qreal value : {news->x(), news->y(), news->width(), news->height()})
        QVERIFY2(std::fabs(value) <= TabLayout::MAX_EXTENT, qPrintable(QString::number(value)));
    QCOMPARE(news->width(), qreal(TabLayout::MAX_EXTENT));
    QCOMPARE(news->height(), qreal(TabLayout::MAX_EXTENT));
    for (const char *name : {"loadedWidth", "loadedHeight"})
        QCOMPARE(surface(tab)->property(name).toInt(), TabLayout::MAX_EXTENT);
    // What was within bounds is as it was stored.
    const QQuickItem *basics =
        CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("basics"));
    QVERIFY(basics);
    QCOMPARE(QSizeF(basics->width(), basics->height()), QSizeF(180, 300));
}

void TestTabXml::restoreChecksTheButtonsAfterEveryChild()
{
    CentralWidget *tab = listingTab(4);
    QStringList events;
    const Ui_CentralWidget &form = CentralWidgetTestAccess::form(*tab);
    for (QToolButton *button : {form.chartingButton, form.newsButton, form.timeAndSalesButton}) {
        // Each change of a button is recorded with whether the news and chart views exist at that
        // moment. That gives the order of events, which the final state alone could not show.
        connect(button, &QToolButton::toggled, tab, [tab, button, &events](bool checked) {
            const bool newsOpen
                = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("news"));
            const bool chartOpen
                = CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("chart"));
            events << QStringLiteral("%1 %2 news:%3 chart:%4")
                          .arg(button->objectName())
                          .arg(checked)
                          .arg(newsOpen)
                          .arg(chartOpen);
        });
    }
    QDomElement element = parseElement(QStringLiteral(
        R"(<centralWidget><news posX="0" posY="0" width="320" height="300"/>)"
        R"(<chart posX="330" posY="0" width="670" height="350"/></centralWidget>)"));
    tab->restoreFromNode(element);
    // Both buttons change when both views are already open, so the check comes once, after the
    // last child. Checked after each child, the news button would report "chart:0". The time and
    // sales button is watched as well and never changes.
    QCOMPARE(events, QStringList({"chartingButton 1 news:1 chart:1",
                                  "newsButton 1 news:1 chart:1"}));
    // The news window was opened before the chart: it lies below it.
    QVERIFY(CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("news"))->z()
        < CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("chart"))->z());
}

void TestTabXml::saveRestoreSaveGivesAnEqualDocument()
{
    CentralWidget *first = listingTab(5, QStringLiteral("Round"), QStringLiteral("green"));
    // The views are opened without overlapping rules in mind, only in a known order, which the
    // saved children have to repeat. The last three numbers are the resolution, time frame and
    // extended hours.
    first->addCharts(false, 0, 0, 670, 350, 0, 5, 1);
    first->addLiveNews(false, 720, 350, 320, 300);
    first->addTimeSale(false, 547, 350, 170, 300);
    first->addBookSummary(false, 184, 350, 360, 300);
    first->addBasics(false, 0, 350, 180, 300);
    first->addCalendar(false, 40, 660, 700, 450);
    first->addAugur(false, 760, 700, 1044, 300);
    auto *related = first->findChild<RelatedStocksModel *>();
    related->deserialize(SimpleListingFieldEnum::getFieldName(163) + QLatin1Char('|')
                         + SimpleListingFieldEnum::getFieldName(4) + QStringLiteral("*1*1"));
    // The augur reaches 1804 to the right, the calendar 1110 down. The fit
    // settles in two passes: growing leaves a margin of 20 that the next
    // pass trims.
    const QDomElement grown = save(first);
    QCOMPARE(grown.attribute(QStringLiteral("width")), QStringLiteral("1824"));
    QCOMPARE(grown.attribute(QStringLiteral("height")), QStringLiteral("1130"));
    // After this save the fit has settled, so the restored tab, which starts from 1804 by 1110,
    // has nothing to trim and can give an equal document in one save.
    const QDomElement saved = save(first);
    QCOMPARE(saved.attribute(QStringLiteral("width")), QStringLiteral("1804"));
    QCOMPARE(saved.attribute(QStringLiteral("height")), QStringLiteral("1110"));
    // Kept as text, since saving the second tab replaces the document this element belongs to.
    const QString before = canonical(saved);
    // In the order they opened, each over the ones before.
    QCOMPARE(childTags(saved), QStringList({"chart", "news", "timesale", "booksummary", "basics", "calendar",
                                            "augur"}));
    QCOMPARE(saved.firstChildElement(QStringLiteral("chart")).attributes().count(), 7);

    // Made with the same listing, title and link as the first, so that a difference between the
    // two texts points to what the restore did with the rest.
    CentralWidget *second = listingTab(5, QStringLiteral("Round"), QStringLiteral("green"));
    QVERIFY(restoreSaved(second));
    QCOMPARE(canonical(save(second)), before);
}

void TestTabXml::screenerRoundTripKeepsTheStoredResultView()
{
    using F = SimpleListingFieldEnum;
    const QString xml = filterXml(m_provider->listingDatastore(), QStringLiteral("(Last > 0)"));
    CentralWidget *first = screenerTab(QRect(341, 61, 740, 600), xml);
    QVERIFY(first);
    QVERIFY(CentralWidgetTestAccess::mdiAreaItem(*first)->findChild<QQuickItem *>(QStringLiteral("filterresult")));
    // The user's own view, away from the defaults a new result opens with.
    const QString fields = F::getFieldName(163) + QLatin1Char('|') + F::getFieldName(2) + QLatin1Char('|')
                           + F::getFieldName(4);
    FilterResultWidgetModel *results = CentralWidgetTestAccess::filterResultModel(*first);
    // A guard for the test itself: if the chosen fields were the defaults, a restore that lost the
    // stored ones would go unnoticed.
    QVERIFY(results->getDefaultFields() != fields);
    // The view is changed after the filter has run, as opening the result gives the model its
    // default view.
    results->setFieldsToShow(fields);
    results->setSortingColumnKey(QStringLiteral("260"));
    results->setSortingOrder(LiveDataModel::Descending);
    auto *bounds = qobject_cast<SecondaryFilterData *>(CentralWidgetTestAccess::qmlContext(*first)
                                                           ->contextProperty(QStringLiteral("secondaryFilterData"))
                                                           .value<QObject *>());
    bounds->setPriceFrom(QStringLiteral("2"));
    bounds->setVolumeFrom(QStringLiteral("1000"));
    bounds->setPercChgTo(QStringLiteral("50"));

    // Saved twice for the same reason as in the round trip above: the first save may leave a
    // margin that the second trims.
    save(first);
    const QDomElement saved = save(first);
    // The result opened over the builder.
    QCOMPARE(childTags(saved), QStringList({"filterbuilder", "filterresult"}));
    const QDomElement result = saved.firstChildElement(QStringLiteral("filterresult"));
    QCOMPARE(result.attributes().count(), 34);
    QCOMPARE(result.attribute(QStringLiteral("condition")), xml);
    QCOMPARE(result.attribute(QStringLiteral("fields")), fields);
    const QString builderCondition = saved.firstChildElement(QStringLiteral("filterbuilder"))
                                         .attribute(QStringLiteral("condition"));
    QVERIFY(builderCondition.contains(QStringLiteral("<")));
    const QString before = canonical(saved);

    CentralWidget *second = listingTab(-1, QStringLiteral("New Tab"));
    // Has to come before the restore, because restoring the result runs the stored filter at once.
    CentralWidgetTestAccess::filterResultModel(*second)->setIgnoreTimecheck(true);
    QVERIFY(restoreSaved(second));
    // The restore reopens the builder and runs the filter, which opens the result with the
    // defaults. The equal text shows that the stored view was put in place after that and not
    // overwritten by it.
    QCOMPARE(canonical(save(second)), before);

    // The run opened the result with its name and rows, and the stored view
    // stayed over the user's defaults: on the model and in the table.
    FilterResultWidgetModel *restored = CentralWidgetTestAccess::filterResultModel(*second);
    QCOMPARE(restored->getFilterResultName(), QStringLiteral("Gappers"));
    QVERIFY(restored->rowCount() > 0);
    QCOMPARE(QStringList(restored->getShownFields().toList()), fields.split(QLatin1Char('|')));
    QCOMPARE(restored->sortingColumnKey(), QStringLiteral("260"));
    QCOMPARE(restored->sortingOrder(), LiveDataModel::Descending);
    auto *restoredBounds
        = qobject_cast<SecondaryFilterData *>(CentralWidgetTestAccess::qmlContext(*second)
                                                  ->contextProperty(QStringLiteral("secondaryFilterData"))
                                                  .value<QObject *>());
    QCOMPARE(restoredBounds->getPriceFrom(), QStringLiteral("2"));
    QCOMPARE(restoredBounds->getPercChgTo(), QStringLiteral("50"));
    QQuickItem *table
        = CentralWidgetTestAccess::mdiAreaItem(*second)->findChild<QQuickItem *>(QStringLiteral("resultTable"));
    QVERIFY(table);
    // The table's columns can follow the model with a delay, so the comparison is repeated until
    // it holds or time runs out. The numbers are the field numbers plus 256, the value of
    // Qt::UserRole: 163 gives 419, 2 gives 258 and 4 gives 260. The sorting key uses the same
    // numbers.
    QTRY_COMPARE(table->property("columns").toStringList(),
                 QStringList({QStringLiteral("419"), QStringLiteral("258"), QStringLiteral("260")}));
    QCOMPARE(table->property("sortRole").toString(), QStringLiteral("260"));
    QCOMPARE(table->property("sortOrder").toInt(), int(Qt::DescendingOrder));
    QVERIFY(CentralWidgetTestAccess::form(*second).customScannerButton->isChecked());
}

void TestTabXml::restoredScreenerKeepsItsStacking_data()
{
    QTest::addColumn<bool>("builderRaised");
    QTest::addColumn<QString>("front");
    QTest::newRow("result opened over the builder") << false << QStringLiteral("filterresult");
    QTest::newRow("builder pressed over the result") << true << QStringLiteral("filterbuilder");
}

// Whichever of the builder and the result was in front before the restart
// is in front after it, over the one it hid.
void TestTabXml::restoredScreenerKeepsItsStacking()
{
    QFETCH(bool, builderRaised);
    QFETCH(QString, front);
    // Which of the two the surface draws last.
    const auto inFront = [](CentralWidget *tab) {
        QQuickItem *builder = surface(tab)->findChild<QQuickItem *>(QStringLiteral("filterbuilder"));
        QQuickItem *result = surface(tab)->findChild<QQuickItem *>(QStringLiteral("filterresult"));
        // An empty text matches neither expected name, so a missing window fails the comparison.
        if (!builder || !result)
            return QString();
        const QList<QQuickItem *> children = surface(tab)->childItems();
        // The rule by which Qt Quick paints siblings: the higher z is on top, and with equal z the
        // later child is. Comparing z alone would give no answer for two views at the same z.
        const bool resultOver = result->z() != builder->z()
                                    ? result->z() > builder->z()
                                    : children.indexOf(result) > children.indexOf(builder);
        return resultOver ? result->objectName() : builder->objectName();
    };
    const QString xml = filterXml(m_provider->listingDatastore(), QStringLiteral("(Last > 0)"));
    // Both in the same place: the one behind is hidden whole.
    CentralWidget *first = screenerTab(QRect(20, 20, 700, 500), xml);
    QVERIFY(first);
    QQuickItem *result = surface(first)->findChild<QQuickItem *>(QStringLiteral("filterresult"));
    QVERIFY(result);
    // The result opens at a place of its own, so it is moved onto the builder, which was opened at
    // 20, 20 with 700 by 500. Only the one in front can then be seen.
    result->setPosition(QPointF(20, 20));
    result->setSize(QSizeF(700, 500));
    if (builderRaised)
        QVERIFY(QMetaObject::invokeMethod(surface(first)->findChild<QQuickItem *>(QStringLiteral("filterbuilder")),
                                          "bringToFront"));
    // Checked before the save, so that a failure after the restore is the restore's.
    QCOMPARE(inFront(first), front);
    save(first);

    CentralWidget *second = listingTab(-1, QStringLiteral("New Tab"));
    CentralWidgetTestAccess::filterResultModel(*second)->setIgnoreTimecheck(true);
    QVERIFY(restoreSaved(second));
    QCOMPARE(inFront(second), front);
}

void TestTabXml::refusedConditionKeepsTheStoredColumnsOnTheModel()
{
    using F = SimpleListingFieldEnum;
    CentralWidget *tab = listingTab(-1, QStringLiteral("New Tab"));
    const QString fields = F::getFieldName(163) + QLatin1Char('|') + F::getFieldName(2);
    // The condition is no filter at all, while the columns, sorting and bounds are complete.
    // Running it opens no result window, so the usual way of showing the stored view is not there.
    QDomElement element = parseElement(
        QStringLiteral(R"(<centralWidget><filterresult posX="90" posY="10" width="860" height="460" name="Gone" )"
                       R"(condition="not a filter" fields="%1" sortingColumn="258" sortingOrder="0"%2/>)"
                       R"(</centralWidget>)")
            .arg(fields, boundAttributes()));
    tab->restoreFromNode(element);
    QVERIFY(!CentralWidgetTestAccess::mdiAreaItem(*tab)->findChild<QQuickItem *>(QStringLiteral("filterresult")));
    // The refused text is kept as it was stored. A later save of the tab still has it.
    QCOMPARE(CentralWidgetTestAccess::screenerCondition(*tab), QStringLiteral("not a filter"));
    FilterResultWidgetModel *results = CentralWidgetTestAccess::filterResultModel(*tab);
    // The stored view goes to the model even without a window to show it, so a result opened later
    // in this tab can use it.
    QCOMPARE(QStringList(results->getShownFields().toList()), fields.split(QLatin1Char('|')));
    QCOMPARE(results->sortingColumnKey(), QStringLiteral("258"));
    QCOMPARE(results->sortingOrder(), LiveDataModel::Ascending);
}

// --- Fitting the surface ----------------------------------------------------------

void TestTabXml::surfaceFitsTheSubWindows_data()
{
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("before");
    // Sub-windows: x, y, width, height; a negative width marks the one that
    // is hidden (a closed chart).
    QTest::addColumn<QList<QRect>>("windows");
    QTest::addColumn<QSize>("after");
    QTest::addColumn<QList<QPoint>>("positions");

    // The expected size is the area less 20 on each side, 1200 by 700 giving 1180 by 680. An empty
    // surface is brought to it from below and from above.
    QTest::newRow("no sub-window, a smaller surface") << QSize(1200, 700) << QSize(500, 300) << QList<QRect>()
                                                      << QSize(1180, 680) << QList<QPoint>();
    QTest::newRow("no sub-window, a larger surface") << QSize(1200, 700) << QSize(3000, 2000) << QList<QRect>()
                                                     << QSize(1180, 680) << QList<QPoint>();
    QTest::newRow("fits already") << QSize(1200, 700) << QSize(1180, 680) << QList<QRect>({QRect(100, 50, 600, 400)})
                                  << QSize(1180, 680) << QList<QPoint>({QPoint(100, 50)});
    // The room in front of the windows stays: only the surface is sized,
    // every save fits it again, and a save moves no window.
    QTest::newRow("room in front of the windows stays")
        << QSize(1000, 600) << QSize(1500, 900) << QList<QRect>({QRect(200, 0, 300, 200), QRect(400, 100, 500, 400)})
        << QSize(1500, 580) << QList<QPoint>({QPoint(200, 0), QPoint(400, 100)});
    // The window's right edge is at 0 + 1400 = 1400, past the surface's 980, and the surface grows
    // to 1420, a margin of 20 beyond it. The height has room enough and stays.
    QTest::newRow("grows to a window past the right edge")
        << QSize(1000, 600) << QSize(980, 580) << QList<QRect>({QRect(0, 10, 1400, 300)}) << QSize(1420, 580)
        << QList<QPoint>({QPoint(0, 10)});
    // The right edge is at 1400 as in the row before, but the window starts at 50, and the surface
    // keeps its width.
    QTest::newRow("no growth while there is space at the left")
        << QSize(1000, 600) << QSize(980, 580) << QList<QRect>({QRect(50, 10, 1350, 300)}) << QSize(980, 580)
        << QList<QPoint>({QPoint(50, 10)});
    // The hidden chart, 1400 wide at 0, sets both edges: the surface grows to 1420 although the
    // visible window ends at 500. Were it ignored, reopening the chart would show it cut off.
    QTest::newRow("a closed chart counts")
        << QSize(1000, 600) << QSize(980, 580) << QList<QRect>({QRect(100, 10, 400, 300), QRect(0, 0, -1400, 300)})
        << QSize(1420, 580) << QList<QPoint>({QPoint(100, 10), QPoint(0, 0)});
    // The window has 300 above it and 1200 - 800 = 400 below, and the height stays. In the row on
    // trimming further down it has 300 above and only 200 below, and there the surface is cut to
    // its bottom edge at 1000.
    QTest::newRow("room above the windows stays")
        << QSize(1000, 600) << QSize(980, 1200) << QList<QRect>({QRect(0, 300, 400, 500)}) << QSize(980, 1200)
        << QList<QPoint>({QPoint(0, 300)});
    // Trimmed to the windows' right edge by the save before: the next
    // fitting must not take that edge for "no window" and move them.
    QTest::newRow("a surface that ends at the windows' right edge")
        << QSize(1000, 600) << QSize(1500, 580) << QList<QRect>({QRect(100, 200, 400, 300), QRect(900, 20, 600, 250)})
        << QSize(1500, 580) << QList<QPoint>({QPoint(100, 200), QPoint(900, 20)});
    // A tab not shown since the start has an area without a size: the
    // surface keeps the size it was restored with, and the windows stay.
    QTest::newRow("an area not laid out yet")
        << QSize(0, 0) << QSize(1180, 680) << QList<QRect>({QRect(307, 33, 321, 258)}) << QSize(1180, 680)
        << QList<QPoint>({QPoint(307, 33)});
    // Moving up needs more space above than below: here only the bottom is
    // trimmed.
    QTest::newRow("empty space below is trimmed")
        << QSize(1000, 600) << QSize(980, 1200) << QList<QRect>({QRect(0, 300, 400, 700)}) << QSize(980, 1000)
        << QList<QPoint>({QPoint(0, 300)});
    // The bottom edge is at 900, so the height becomes 920. This is the counterpart of growing to
    // the right: the window starts at 0 from the top, while its distance of 10 from the left does
    // not matter for the height.
    QTest::newRow("grows to a window past the bottom edge")
        << QSize(1000, 600) << QSize(980, 580) << QList<QRect>({QRect(10, 0, 400, 900)}) << QSize(980, 920)
        << QList<QPoint>({QPoint(10, 0)});
}

void TestTabXml::surfaceFitsTheSubWindows()
{
    QFETCH(QSize, area);
    QFETCH(QSize, before);
    QFETCH(QList<QRect>, windows);
    QFETCH(QSize, after);
    QFETCH(QList<QPoint>, positions);
    // The tab is not on the window's tab bar, so the test owns it and deletes it at the end, while
    // the window is still there.
    std::unique_ptr<CentralWidget> tab(tabWithArea(area));
    QCOMPARE(CentralWidgetTestAccess::mdiAreaItem(*tab)->size(), QSizeF(area));
    QQuickItem *area0 = surface(tab.get());
    // The starting size is set before any view is placed, so the fit called below has exactly the
    // state the row describes.
    area0->setWidth(before.width());
    area0->setHeight(before.height());

    // Each visible window gets a kind of its own by its index, so a row can hold up to three
    // before this list has to grow. Hidden ones are always a chart.
    const QStringList kinds = {"news", "timesale", "basics"};
    QList<QQuickItem *> items;
    for (int i = 0; i < windows.size(); ++i) {
        QRect geometry = windows.at(i);
        const bool hidden = geometry.width() < 0;
        if (hidden)
            geometry.setWidth(-geometry.width());
        QQuickItem *item = place(tab.get(), hidden ? QStringLiteral("chart") : kinds.at(i), geometry);
        QVERIFY(item);
        // The view is hidden only after it got its geometry, as a chart that the user closes has
        // already been placed.
        item->setVisible(!hidden);
        items << item;
    }
    tab->resizeCentralWidget();
    QCOMPARE(QSize(int(area0->width()), int(area0->height())), after);
    // Fitting sizes the surface alone, so each window must be found where it was put. The expected
    // places repeat those of the row's windows.
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items.at(i)->position().toPoint(), positions.at(i));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Text is measured at 96 dpi whatever the screen reports, so the sizes of controls, and with
    // them the room left for the surface, do not depend on the machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Each run returns 0 only if nothing failed. Joined by or, the result is nonzero when either
    // class had a failure; it is not a count of failures.
    int status = 0;
    {
        // The block ends the object before the next class starts, and both end before the
        // application does.
        TestTabLayout reader;
        status |= QTest::qExec(&reader, argc, argv);
    }
    {
        TestTabXml tabs;
        status |= QTest::qExec(&tabs, argc, argv);
    }
    return status;
}

#include "tst_tabxml.moc"
