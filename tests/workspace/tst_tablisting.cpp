// A tab switching its listing (subscription, events, every per-listing model,
// the announcement) and its live price header (trades, loaded values, the tab
// bar's price).
#include "workspacewindow.h"

#include <basicsmodel.h>
#include <booksummarymodel.h>
#include <charttoolmanager.h>
#include <chartspace.h>
#include <chartwidget.h>
#include <companyprofilemodel.h>
#include <eventsdatabase.h>
#include <eventsmodel.h>
#include <keystatisticsmodel.h>
#include <newsmodel.h>
#include <relatedstocksmodel.h>
#include <secfilingsmodel.h>
#include <historyfeed.h>
#include <quoteproxyserver.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stimesalemodel.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QQmlContext>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>

#include "../common/filingreplies.h"
#include "../common/marketclock.h"
#include "../common/quietpresenter.h"
#include "../common/qmlwarningcheck.h"
#include "../common/viewtesttools.h"
#include "../charts/chartwidgettestaccess.h"
#include "centralwidgettestaccess.h"
#include "historyproxy.h"

namespace {

// The cast gives null when the context holds no property of that name or an object of another
// type. Some properties are swapped for another object on a switch, eventsModel among them, so
// look a model up again after the switch instead of keeping the pointer.
template<class Model>
Model *contextModel(CentralWidget *tab, const char *name)
{
    return qobject_cast<Model *>(
        CentralWidgetTestAccess::qmlContext(*tab)->contextProperty(QLatin1String(name)).value<QObject *>());
}

// Where the filings are while the tab switches its listing.
enum class FilingsHidden { No, BehindHeadlines, InTabBehind };

// The getKeyStatistics requests the proxy took, by the symbol each named.
QStringList keyStatisticsAsked(const QuoteProxyServer &proxy)
{
    // Duplicates stay in the list, in the order of arrival, so comparing it with a one-element
    // list also proves that the symbol was asked for once.
    QStringList symbols;
    for (const QuoteProxyServer::ReceivedRequest &request : proxy.receivedRequests()) {
        if (QuoteProxyServer::queryValue(request.queryItems, QStringLiteral("method")) == QLatin1String("getKeyStatistics"))
            symbols << QuoteProxyServer::queryValue(request.queryItems, QStringLiteral("symbol"));
    }
    return symbols;
}

// The names of a key-statistics column's rows, in order.
QStringList statisticNames(const KeyStatisticsModel *model)
{
    // Section headings are rows too and come out together with the value rows. A section "X left"
    // with one value "X row" gives the two names "X left", "X row".
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->data(model->index(row), KeyStatisticsModel::NameRole).toString();
    return names;
}

// Key statistics that say whose they are: a left section, a right one and
// one without a side (which the right column takes), each named after the
// symbol asked for.
QuoteProxyServer::Reply namedStatistics(const QuoteProxyServer::QueryItems &items)
{
    // The symbol comes from the request itself, so a reply that lands late still carries the name
    // of the listing it was asked for, and a test can tell it from the current one's.
    const QString symbol = QuoteProxyServer::queryValue(items, QStringLiteral("symbol"));
    const QJsonObject row{{QStringLiteral("name"), symbol + QStringLiteral(" row")},
                          {QStringLiteral("value"), QStringLiteral("1")},
                          {QStringLiteral("type"), QStringLiteral("text")}};
    // The left section has a heading and one value; the two others have a heading and no values.
    // That makes the section and value counts differ between the columns: 1 and 1 on the left, 2
    // and 0 on the right.
    const QJsonArray sections{
        QJsonObject{{QStringLiteral("position"), QStringLiteral("left")},
                    {QStringLiteral("sname"), symbol + QStringLiteral(" left")},
                    {QStringLiteral("values"), QJsonArray{row}}},
        QJsonObject{{QStringLiteral("position"), QStringLiteral("right")},
                    {QStringLiteral("sname"), symbol + QStringLiteral(" right")}},
        QJsonObject{{QStringLiteral("sname"), symbol + QStringLiteral(" unplaced")}}};
    QuoteProxyServer::Reply reply;
    reply.body = QJsonDocument(QJsonObject{{QStringLiteral("sections"), sections}}).toJson();
    return reply;
}

QLabel *tabPriceLabel(CentralWidget *tab)
{
    // Null once the tab is undocked, because getTabWidget() then returns null. The tests that use
    // the result without a check keep their tab docked.
    return tab->getTabWidget() ? tab->getTabWidget()->findChild<QLabel *>(QStringLiteral("tabPriceLabel")) : nullptr;
}
}

// QTest::addColumn and QFETCH carry their values in a QVariant, which needs these declarations.
// The macro specialises a Qt template, so it has to stand at global scope, outside the anonymous
// namespaces, and above the first use.
Q_DECLARE_METATYPE(FilingsHidden)
Q_DECLARE_METATYPE(QuoteProxyServer::Fault)

class TestTabListing : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls initTestCase() once, and init() and cleanup() around each test function and
    // each of its data rows. The market and the proxy therefore last the whole run, while the
    // window is built anew for each row.
    void initTestCase();
    void init();
    void cleanup();

    // A slot whose name ends in _data fills the table for the slot without the suffix, which then
    // runs once per row. QtTest pairs them by name, so rename both together.
    void switchReachesTheModels_data();
    void switchReachesTheModels();
    void switchHoldsExactlyOneSubscription();
    void oldEventsStopReachingBasics();
    void nullListingClearsTheModels();
    void switchReachesTheChart();
    void toolColourReachesOnlyTabsWithAChart();
    void hiddenRelatedTableCatchesUpWhenShown_data();
    void hiddenRelatedTableCatchesUpWhenShown();
    void filingsAreAskedForWhenTheirPageShows_data();
    void filingsAreAskedForWhenTheirPageShows();
    void switchAsksForKeyStatisticsOnce();
    void quickSecondSwitchShowsOnlyItsKeyStatistics();
    void failedKeyStatisticsLeaveBothColumnsEmpty_data();
    void failedKeyStatisticsLeaveBothColumnsEmpty();
    void keyStatisticsInSightOnceBasicsComesBack_data();
    void keyStatisticsInSightOnceBasicsComesBack();

    void headerShowsTheLoadedValues();
    void headerOfATabWithoutListing();
    void tradeRules_data();
    void tradeRules();
    void olderTradesChangeNothing();
    void bothReferencesZeroLeavesThePercentageEmpty();
    void undockedTabKeepsItsHeaderLive();
    void lastPriceBatchesColourTheTabPrice();
    void hintLineIsPlainText();
    void switchDrawsNothingOfTheOldListing();
    void repliesThatLandTogetherDrawOnce();

private:
    // The index is a position in the synthetic market and the result is the id the provider and
    // the tabs work with. The tests use positions 1 to 10.
    ListingId listing(int index) const { return ListingId(m_market->listing(index).id); }
    void setToday(ListingId id, SimpleListingFieldEnum::Type field, const QVariant &value);

    // The quote proxy of the market, with its history: one for the whole
    // run, since the program reads its server list once.
    QuoteProxyServer &proxy();
    // The proxy's key statistics named after their symbol, until the guard goes.
    auto namedKeyStatistics();
    // Covers more than the two columns: it also waits for the provider to have no request out, so
    // that a log cleared afterwards does not pick up a straggler of the switch before.
    bool keyStatisticsSettled(CentralWidget *tab) const;
    bool settleOnFirstListing(CentralWidget *tab, KeyStatisticsModel *&left, KeyStatisticsModel *&right);

    // Members are destroyed in reverse order, so the market declared first outlives the window
    // built on it and the proxy that serves it. Keep this order when adding a member that refers
    // to the market.
    std::unique_ptr<SyntheticMarket> m_market;
    WorkspaceWindow m_w;
    HistoryProxy m_proxy;
};

QuoteProxyServer &TestTabListing::proxy()
{
    // Some tests call this for its effect and drop the result. They do so before they set a
    // listing, so that the tab's first requests already have the proxy to go to.
    return m_proxy.serve(*m_market);
}

void TestTabListing::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(WorkspaceWindow::enterBundle());
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    // Created here and not in the constructor, so it comes after the checked enterBundle() call.
    // The size has to stay above 10, the highest position the tests ask listing() for.
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestTabListing::init()
{
    // A failed check in init() makes QtTest skip the test function, which is why the tests use
    // m_w.currentTab() at their start without testing it for null.
    m_w.build(*m_market);
    QVERIFY(m_w.currentTab());
}

void TestTabListing::cleanup()
{
    // Runs after a failed test as well, so tabs, sub-windows and listings left behind by an early
    // return do not reach the next one.
    m_w.reset();
}

void TestTabListing::setToday(ListingId id, SimpleListingFieldEnum::Type field, const QVariant &value)
{
    // Writes a single field into the Today set of the store. The tests call it before the tab is
    // put on the listing, so the values are there when the tab loads its header. Prices are passed
    // as float literals, and the QVariant then holds a float.
    FieldValueMap values;
    values.insert(field, value);
    m_w.store()->setValues(values, id, ListingDatastore::Today);
}

// --- The switch ----------------------------------------------------------------

void TestTabListing::switchReachesTheModels_data()
{
    // The time and sales model and the basics model follow the tab while their sub-window is
    // there, and independently of each other. The four rows are the combinations of the two
    // windows.
    QTest::addColumn<bool>("withTimeSale");
    QTest::addColumn<bool>("withBasics");
    QTest::newRow("no sub-window") << false << false;
    QTest::newRow("time and sales") << true << false;
    QTest::newRow("basics") << false << true;
    QTest::newRow("both") << true << true;
}

void TestTabListing::switchReachesTheModels()
{
    QFETCH(bool, withTimeSale);
    QFETCH(bool, withBasics);
    CentralWidget *tab = m_w.currentTab();
    const ListingId first = listing(1);
    const ListingId second = listing(2);
    tab->setListingId(first);
    // A plain fixture takes the place of the real QML: what matters to the tab here is that a view
    // of that kind exists, not what it draws.
    const QString plain = WorkspaceWindow::fixture(QStringLiteral("PlainView.qml"));
    if (withTimeSale)
        QVERIFY(WorkspaceWindow::addView(tab, QStringLiteral("timesale"), plain));
    if (withBasics)
        QVERIFY(WorkspaceWindow::addView(tab, QStringLiteral("basics"), plain));

    auto *timeSale = contextModel<STimeSaleModel>(tab, "timeSaleModel");
    auto *basics = contextModel<BasicsModel>(tab, "basicsModel");
    // Read before the switch, because without its sub-window a model is expected to keep whatever
    // listing it had, be that the first one or none.
    const ListingId timeSaleBefore = timeSale->listingId();
    const ListingId basicsBefore = basics->listingId();

    // The spies start after the first listing was set, so their counts belong to the one switch
    // that follows.
    QSignalSpy announced(tab, &CentralWidget::symbolChanged);
    QSignalSpy serialized(tab, &CentralWidget::serializePropertyChanged);
    tab->setListingId(second);

    QCOMPARE(tab->getListingId(), second);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.at(0).at(0).toString(), QStringLiteral("unlinked"));
    QCOMPARE(announced.at(0).at(1).value<ListingId>(), second);
    // No exact count here, unlike the announcement: the switch may report a changed layout more
    // than once, and the test asks just that it is reported.
    QVERIFY(serialized.count() >= 1);

    // With the sub-window the model has to be on the second listing; without it, the value read
    // before the switch has to be untouched. A model that moved with no view to show it would fail
    // here.
    QCOMPARE(timeSale->listingId(), withTimeSale ? second : timeSaleBefore);
    QCOMPARE(basics->listingId(), withBasics ? second : basicsBefore);
    QCOMPARE(contextModel<NewsModel>(tab, "newsModel")->listingId(), second);
    QCOMPARE(contextModel<SecFilingsModel>(tab, "secFilingsModel")->listingId(), second);
    QCOMPARE(contextModel<RelatedStocksModel>(tab, "relatedModel")->listing(), second);
    QCOMPARE(contextModel<CompanyProfileModel>(tab, "companyProfile")->listingId(), second);
    QCOMPARE(contextModel<KeyStatisticsModel>(tab, "keyStatisticsLeftModel")->listingId(), second);
    QCOMPARE(contextModel<KeyStatisticsModel>(tab, "keyStatisticsRightModel")->listingId(), second);
    // Compares addresses. The tab does not refill one events model; it puts the object that the
    // events database keeps for the listing into the context.
    QCOMPARE(contextModel<EventsModel>(tab, "eventsModel"),
             m_w.provider->eventsDatabase()->getModelForListing(second).data());

    // The Level II sides take the new listing's updates and drop the old one's.
    auto *bids = contextModel<BookSummaryModel>(tab, "bidSummary");
    // The quote of the listing left goes in first and the new one's second, with different makers
    // and prices, so that the rows can be told apart by name.
    bids->addData(first, QStringLiteral("OLDX"), 10.0f, true, 100);
    bids->addData(second, QStringLiteral("NEWX"), 11.0f, true, 200);
    // The rows need not be there as soon as addData() returns, hence the wait. It ends at the
    // first row of either maker, so the names are checked afterwards: a leaked OLDX row would end
    // the wait but fail the last check.
    QTRY_VERIFY_WITH_TIMEOUT(bids->rowCount() > 0, 3000);
    QStringList makers;
    for (int row = 0; row < bids->rowCount(); ++row)
        makers << bids->data(bids->index(row), BookSummaryModel::MmidRole).toString();
    QVERIFY2(makers.contains(QStringLiteral("NEWX")), qPrintable(makers.join(',')));
    QVERIFY2(!makers.contains(QStringLiteral("OLDX")), qPrintable(makers.join(',')));
}

void TestTabListing::switchHoldsExactlyOneSubscription()
{
    CentralWidget *tab = m_w.currentTab();
    const ListingId first = listing(3);
    const ListingId second = listing(4);
    // Another holder of the first listing: an extra unsubscription would show.
    m_w.provider->subscribeSymbol(first);
    // The counts of the first listing run 1 (the other holder), 2 (the tab joins), 1 (the tab
    // leaves). An unsubscription too many would show as 0, which a test without the other holder
    // could not tell from the right result.
    tab->setListingId(first);
    QCOMPARE(m_w.provider->subscriptionCount(first), 2);
    tab->setListingId(second);
    QCOMPARE(m_w.provider->subscriptionCount(first), 1);
    QCOMPARE(m_w.provider->subscriptionCount(second), 1);
    // Setting the listing the tab already has must neither subscribe a second time nor drop the
    // subscription: the count stays 1.
    tab->setListingId(second);
    QCOMPARE(m_w.provider->subscriptionCount(second), 1);
    // A null listing releases the tab's subscription without taking another, and the other
    // holder's one on the first listing is still there.
    tab->setListingId(ListingId());
    QCOMPARE(m_w.provider->subscriptionCount(second), 0);
    QCOMPARE(m_w.provider->subscriptionCount(first), 1);
}

void TestTabListing::oldEventsStopReachingBasics()
{
    CentralWidget *tab = m_w.currentTab();
    const ListingId first = listing(1);
    const ListingId second = listing(2);
    tab->setListingId(first);
    auto *basics = contextModel<BasicsModel>(tab, "basicsModel");
    // The shared pointers keep both models alive across the switch, so that the old one can still
    // send an event after the tab has let go of it.
    QSharedPointer<EventsModel> oldEvents = m_w.provider->eventsDatabase()->getModelForListing(first);
    QSharedPointer<EventsModel> newEvents = m_w.provider->eventsDatabase()->getModelForListing(second);
    // Emitting the model's signal from outside plays the part of an arriving event. The check
    // after it proves that the connection existed before the switch; without it, the silence
    // checked later would prove nothing.
    emit oldEvents->newEventReceived(QDateTime::currentDateTime(), QStringLiteral("before the switch"));
    QCOMPARE(basics->property("event").toString(), QStringLiteral("before the switch"));

    tab->setListingId(second);
    emit oldEvents->newEventReceived(QDateTime::currentDateTime(), QStringLiteral("old listing"));
    // The text is still the one from before the switch, which shows two things: the old listing's
    // event did not arrive, and the switch itself leaves the last event text standing.
    QCOMPARE(basics->property("event").toString(), QStringLiteral("before the switch"));
    emit newEvents->newEventReceived(QDateTime::currentDateTime(), QStringLiteral("new listing"));
    QCOMPARE(basics->property("event").toString(), QStringLiteral("new listing"));

    // Switching back and forth leaves one connection: one event, one change.
    tab->setListingId(first);
    tab->setListingId(second);
    QSignalSpy changed(basics, SIGNAL(eventChanged()));
    // The property is looked up anew, since it now holds the second listing's model. One event
    // changes the text twice, so a second connection left by the extra switches would give 4
    // signals instead of 2.
    emit contextModel<EventsModel>(tab, "eventsModel")->newEventReceived(QDateTime::currentDateTime(),
                                                                         QStringLiteral("once"));
    QCOMPARE(changed.count(), 2); // cleared, then set
}

void TestTabListing::nullListingClearsTheModels()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(5));
    // The time and sales model follows the tab only with its sub-window open, so without this view
    // the null listing would not have to reach it.
    QVERIFY(WorkspaceWindow::addView(tab, QStringLiteral("timesale"), WorkspaceWindow::fixture("PlainView.qml")));
    tab->setListingId(ListingId());
    QVERIFY(tab->getListingId().isNull());
    QVERIFY(contextModel<STimeSaleModel>(tab, "timeSaleModel")->listingId().isNull());
    QVERIFY(contextModel<NewsModel>(tab, "newsModel")->listingId().isNull());
    // Looks at the provider as a whole, not at one listing: the tab was its one subscriber in this
    // test, so nothing may be left.
    QVERIFY(m_w.provider->subscribedListings().isEmpty());
    // Back to the buttons of a tab without listing.
    QVERIFY(CentralWidgetTestAccess::form(*tab).scansButton->isVisibleTo(tab));
    // isVisibleTo(tab) tells whether the button would show if the tab did, so the answer does not
    // depend on the window being on screen.
    QVERIFY(!CentralWidgetTestAccess::form(*tab).fullViewButton->isVisibleTo(tab));
}

void TestTabListing::switchReachesTheChart()
{
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    tab->addCharts(false, 0, 0, 670, 350, 0, 5, 1);
    // The chart is fetched after addCharts(), which creates it. The same pointer serves for the
    // rest of the test.
    ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
    QVERIFY(chart);
    QCOMPARE(chart->getListingId(), listing(1));
    tab->setListingId(listing(2));
    QCOMPARE(chart->getListingId(), listing(2));
    // A hidden chart still follows the tab.
    QVERIFY(QMetaObject::invokeMethod(tab, "subwindowCloseEvent", Q_ARG(QString, QStringLiteral("chart"))));
    // The pointer from before the close is used again: closing the chart's sub-window has to hide
    // the chart and keep the object, and the tab has to go on handing it listings.
    tab->setListingId(listing(3));
    QCOMPARE(chart->getListingId(), listing(3));
}

void TestTabListing::toolColourReachesOnlyTabsWithAChart()
{
    CentralWidget *charted = m_w.currentTab();
    charted->setListingId(listing(1));
    charted->addCharts(false, 0, 0, 670, 350, 0, 5, 1);
    // A new tab becomes the current one, so currentTab() gives another tab after each addNewTab().
    // The test ends up with three: one with a chart, one without, and a second one with a chart.
    m_w.window->addNewTab();
    CentralWidget *plain = m_w.currentTab();
    // The tool manager comes with the chart. A tab without a chart has none, and the relay of a
    // colour has to cope with that null.
    QVERIFY(!plain->getChartToolManager());
    m_w.window->addNewTab();
    CentralWidget *second = m_w.currentTab();
    second->setListingId(listing(2));
    second->addCharts(false, 0, 0, 670, 350, 0, 5, 1);

    QSignalSpy relayed(second, &CentralWidget::toolColorChanged);
    // Emitted from outside, as if the colour had been picked in this tab. It must reach the second
    // tab's manager across the tab in between that has none, and this tab's own manager too.
    emit charted->toolColorChanged(QColor(Qt::magenta));
    QCOMPARE(second->getChartToolManager()->getToolColor(), QColor(Qt::magenta));
    QCOMPARE(charted->getChartToolManager()->getToolColor(), QColor(Qt::magenta));
    // Taken without a new announcement: the relay does not loop.
    QCOMPARE(relayed.count(), 0);
    // Relaying the colour must not create a manager in the tab that had none.
    QVERIFY(!plain->getChartToolManager());
}

// Related stocks out of sight (the tab not the current one, or the basics
// view scrolled away from them) make no rows when the tab switches its
// listing; back in sight, they show the rows of the new listing.
void TestTabListing::hiddenRelatedTableCatchesUpWhenShown_data()
{
    QTest::addColumn<bool>("byScrolling");
    QTest::newRow("another tab current") << false;
    QTest::newRow("scrolled out of sight") << true;
}

void TestTabListing::hiddenRelatedTableCatchesUpWhenShown()
{
    QFETCH(bool, byScrolling);
    // Listings 1 to 5 share one sector and industry, 6 to 9 another. A listing is not related to
    // itself, so listing 1 has 4 related ones and listing 6 has 3 (7, 8 and 9). The two counts
    // differ on purpose: old rows cannot pass for new ones.
    for (int i = 1; i <= 9; ++i) {
        setToday(listing(i), SimpleListingFieldEnum::eSectorName, QString::fromLatin1(i <= 5 ? "Tech" : "Finance"));
        setToday(listing(i), SimpleListingFieldEnum::eIndustry, QString::fromLatin1(i <= 5 ? "Software" : "Banks"));
    }
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    QObject *frame = WorkspaceWindow::addView(tab, QStringLiteral("basics"), QStringLiteral("Basics.qml"));
    QVERIFY(frame);
    // Short enough to hold the related stocks below its fold.
    frame->setProperty("height", 150);
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    QTRY_VERIFY(area->findChild<QQuickItem *>(QStringLiteral("relatedTable")));
    auto *table = area->findChild<QQuickItem *>(QStringLiteral("relatedTable"));
    auto *rows = table->findChild<QQuickItem *>(QStringLiteral("liveTableRows"));
    auto *scroll = area->findChild<QQuickItem *>(QStringLiteral("basicsScroll"));
    QVERIFY(rows && scroll);
    // The related stocks lie below the fold of the small basics view.
    const auto scrollToRelated = [scroll](bool toThem) {
        // The largest contentY is the content's height less the view's, so 600 of content in a
        // view of 150 scrolls to 450. Zero is the top, where the related stocks are out of sight.
        scroll->setProperty("contentY", toThem ? scroll->property("contentHeight").toReal() - scroll->height() : 0.0);
    };
    // The content has to overhang by more than 100 pixels, otherwise scrolling to the top would
    // leave the related stocks in sight and the hidden case would not be tested.
    QTRY_VERIFY(scroll->property("contentHeight").toReal() > scroll->height() + 100);
    scrollToRelated(true);
    QTRY_COMPARE(rows->property("count").toInt(), 4);

    if (byScrolling) {
        scrollToRelated(false);
    } else {
        m_w.window->addNewTab();
        QVERIFY(m_w.currentTab() != tab);
    }
    // Checks that the table really counts as hidden before the switch, whichever way it was
    // hidden. Otherwise the missing rows below would have another cause.
    QVERIFY(!table->property("shown").toBool());
    tab->setListingId(listing(6));
    // Gives queued updates their turn, so that rows made a moment after the switch are caught as
    // well as those made during it.
    QCoreApplication::processEvents();
    auto *related = contextModel<RelatedStocksModel>(tab, "relatedModel");
    // Scrolled away, even the model's rows wait for sight; in a tab that is
    // not current the model follows and only the view waits.
    const int held = byScrolling ? 0 : 3;
    // Three numbers are told apart here: the model's rows (0 when scrolled away, 3 in a tab
    // behind), the rows the view has made (0 in both cases), and the table's rowCount property,
    // which has to agree with the model.
    QCOMPARE(related->rowCount(), held);
    QCOMPARE(rows->property("count").toInt(), 0);
    QVERIFY(!ViewTest::findItem(rows, QStringLiteral("row_0")));
    QCOMPARE(table->property("rowCount").toInt(), held);

    if (byScrolling)
        scrollToRelated(true);
    else
        ApplicationWindowTestAccess::tabWidget(*m_w.window)->setCurrentWidget(tab);
    QTRY_COMPARE(rows->property("count").toInt(), 3);
    QCOMPARE(table->property("rowCount").toInt(), 3);
    // A set, because the test asks which listings are shown and not in what order.
    QSet<QString> shown;
    for (int row = 0; row < 3; ++row) {
        QQuickItem *rowItem = nullptr;
        // The count can be right before the row's item exists, so each item is waited for before
        // its symbol is read.
        QTRY_VERIFY((rowItem = ViewTest::findItem(rows, QStringLiteral("row_%1").arg(row))));
        shown << rowItem->property("symbol").toString();
    }
    QCOMPARE(shown, (QSet<QString>{m_market->listing(7).symbol, m_market->listing(8).symbol,
                                   m_market->listing(9).symbol}));
}

// --- Key statistics ------------------------------------------------------------

auto TestTabListing::namedKeyStatistics()
{
    // The return type of this function is deduced from its body, so the body has to stay above the
    // tests that call it.
    proxy().setProxyMethod(QStringLiteral("getKeyStatistics"), namedStatistics);
    // The guard also runs when a check returns early from the test. It lifts the faults, lets go
    // of held replies and removes the custom answer, since the proxy is shared by the whole run.
    // Callers must keep it in a named variable: a dropped result would undo everything at once.
    return qScopeGuard([this] {
        proxy().clearFaults();
        proxy().releaseStalled();
        proxy().setProxyMethod(QStringLiteral("getKeyStatistics"), {});
    });
}

// Neither column waits, and no request of any model is out.
bool TestTabListing::keyStatisticsSettled(CentralWidget *tab) const
{
    // Awaiting alone is not enough: other models of the tab send requests on a switch too, and the
    // tests want a quiet proxy before they clear its log or set a fault.
    return !contextModel<KeyStatisticsModel>(tab, "keyStatisticsLeftModel")->awaitingReply()
        && !contextModel<KeyStatisticsModel>(tab, "keyStatisticsRightModel")->awaitingReply()
        && m_w.provider->requestsInFlight() == 0;
}

// Sets the tab on listing 1 and waits until its two columns hold it.
bool TestTabListing::settleOnFirstListing(CentralWidget *tab, KeyStatisticsModel *&left, KeyStatisticsModel *&right)
{
    // The pointers are set before the wait, so the caller has them even when it times out.
    left = contextModel<KeyStatisticsModel>(tab, "keyStatisticsLeftModel");
    right = contextModel<KeyStatisticsModel>(tab, "keyStatisticsRightModel");
    tab->setListingId(listing(1));
    // Returns false after ten seconds instead of checking here, because QVERIFY leaves its
    // function with a plain return, which a function with a result cannot have. The caller wraps
    // the call in QVERIFY.
    return QTest::qWaitFor([this, tab] { return keyStatisticsSettled(tab); }, 10000);
}

// Both columns of a tab read one reply: a switch asks the proxy once, and
// each column shows its own side of the answer.
void TestTabListing::switchAsksForKeyStatisticsOnce()
{
    auto named = namedKeyStatistics();
    CentralWidget *tab = m_w.currentTab();
    auto *left = contextModel<KeyStatisticsModel>(tab, "keyStatisticsLeftModel");
    auto *right = contextModel<KeyStatisticsModel>(tab, "keyStatisticsRightModel");
    // The testers follow the models' signals for the rest of the test and report a broken
    // sequence, such as rows announced but not there, as a test failure. They need to be in place
    // before the first listing fills the columns.
    QAbstractItemModelTester leftTester(left, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester rightTester(right, QAbstractItemModelTester::FailureReportingMode::QtTest);
    tab->setListingId(listing(1));
    QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsSettled(tab), 10000);
    const QString first = m_market->listing(1).symbol;
    QCOMPARE(statisticNames(left), (QStringList{first + " left", first + " row"}));

    // The log still holds the request for the first listing; cleared here, it shows just what the
    // switch asks for.
    proxy().clearReceivedRequests();
    tab->setListingId(listing(2));
    // Both columns have to be waiting as soon as setListingId() returns, including the one that
    // did not send the request itself, since the reply they share is still out.
    QVERIFY(left->awaitingReply());
    QVERIFY(right->awaitingReply());
    QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsSettled(tab), 10000);
    const QString second = m_market->listing(2).symbol;
    QCOMPARE(keyStatisticsAsked(proxy()), QStringList{second});
    QCOMPARE(statisticNames(left), (QStringList{second + " left", second + " row"}));
    QCOMPARE(statisticNames(right), (QStringList{second + " right", second + " unplaced"}));
    // The left column shows 1 heading and 1 value. The right one shows 2 headings and 0 values,
    // its second heading being the section that came without a side.
    QCOMPARE(left->getNumOfSections(), 1);
    QCOMPARE(left->getNumOfRowData(), 1);
    QCOMPARE(right->getNumOfSections(), 2);
    QCOMPARE(right->getNumOfRowData(), 0);

    // A column moved on its own still asks for itself.
    proxy().clearReceivedRequests();
    // Moves one column without the tab. Sharing a reply must not tie the columns together: the
    // left one stays on the second listing while the right one goes to the third.
    right->setListingId(listing(3));
    QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsSettled(tab), 10000);
    const QString third = m_market->listing(3).symbol;
    QCOMPARE(keyStatisticsAsked(proxy()), QStringList{third});
    QCOMPARE(statisticNames(right), (QStringList{third + " right", third + " unplaced"}));
    QCOMPARE(statisticNames(left), (QStringList{second + " left", second + " row"}));
}

// The trader switches again before the first switch's statistics came:
// only the second listing's ever show, in either column.
void TestTabListing::quickSecondSwitchShowsOnlyItsKeyStatistics()
{
    auto named = namedKeyStatistics();
    CentralWidget *tab = m_w.currentTab();
    KeyStatisticsModel *left = nullptr;
    KeyStatisticsModel *right = nullptr;
    QVERIFY(settleOnFirstListing(tab, left, right));

    // A stalled request is received and counted, but its answer is held until releaseStalled().
    // That is how the first switch's answer can be made to come last.
    proxy().setMethodFault(QStringLiteral("getKeyStatistics"), QuoteProxyServer::Fault::Stall);
    tab->setListingId(listing(2));
    // Wait until the proxy really holds the request. If the fault were lifted before the request
    // arrived, it would be answered normally and the replies would come in the usual order.
    QTRY_VERIFY_WITH_TIMEOUT(proxy().stalledCount() >= 1, 10000);
    // Lets later requests through while the one already held stays held, so the third listing is
    // answered first.
    proxy().clearFaults();
    tab->setListingId(listing(3));
    const QString third = m_market->listing(3).symbol;
    const QStringList leftShown{third + " left", third + " row"};
    const QStringList rightShown{third + " right", third + " unplaced"};
    QTRY_COMPARE_WITH_TIMEOUT(statisticNames(left), leftShown, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statisticNames(right), rightShown, 10000);
    // The second listing's request is still out at this point, yet the columns must not wait for
    // it: what counts is the reply of the listing they are on.
    QVERIFY(!left->awaitingReply());
    QVERIFY(!right->awaitingReply());

    // The first switch's answer comes last, and changes nothing.
    QSignalSpy leftInserted(left, &QAbstractItemModel::rowsInserted);
    // Insertions are counted because names alone are not enough: a column emptied and filled again
    // with the same rows would pass the name checks but show up here.
    QSignalSpy rightInserted(right, &QAbstractItemModel::rowsInserted);
    proxy().releaseStalled();
    QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsSettled(tab), 10000);
    // The request is done once the columns have settled; the short wait gives anything queued by
    // the late answer time to do damage before the checks.
    QTest::qWait(50);
    QCOMPARE(statisticNames(left), leftShown);
    QCOMPARE(statisticNames(right), rightShown);
    QCOMPARE(leftInserted.count(), 0);
    QCOMPARE(rightInserted.count(), 0);
}

namespace {
// The rows of key statistics that lie in sight of the basics view's
// scroller, against the tab's models: empty when each shows its name and,
// a value row, its value, painted; else what one shows instead. `seen`
// counts the rows in sight.
QString statisticsInSight(QQuickItem *basics, CentralWidget *tab, int *seen)
{
    QQuickItem *flick = ViewTest::findAnyItem(basics, QStringLiteral("basicsScroll"));
    if (!flick)
        return QStringLiteral("no scroller");
    // The rows and the scroller have different parents, so both rectangles are taken to scene
    // coordinates before they are compared.
    const QRectF sight = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
    const QList<QPair<QString, const char *>> columns{{QStringLiteral("leftStatistics"), "keyStatisticsLeftModel"},
                                                     {QStringLiteral("rightStatistics"), "keyStatisticsRightModel"}};
    for (const auto &column : columns) {
        const KeyStatisticsModel *model = contextModel<KeyStatisticsModel>(tab, column.second);
        QQuickItem *shown = ViewTest::findAnyItem(basics, column.first);
        if (!model || !shown)
            return QStringLiteral("no %1").arg(column.first);
        for (QQuickItem *row : ViewTest::findItems(shown, QStringLiteral("statRow"))) {
            // A row counts as in sight as soon as any part of it overlaps the view; the ones
            // wholly outside are neither counted nor checked.
            if (!row->mapRectToScene(QRectF(0, 0, row->width(), row->height())).intersects(sight))
                continue;
            ++*seen;
            // The row's own index ties the item to the model's row. The order in which findItems()
            // returns the items therefore does not matter.
            const int index = qmlContext(row)->contextProperty(QStringLiteral("index")).toInt();
            const QModelIndex at = model->index(index);
            const QString name = model->data(at, KeyStatisticsModel::NameRole).toString();
            QQuickItem *nameText = ViewTest::findAnyItem(row, QStringLiteral("statName"));
            QQuickItem *valueText = ViewTest::findAnyItem(row, QStringLiteral("statValue"));
            if (!nameText || !valueText)
                return QStringLiteral("row %1 has no texts").arg(index);
            if (!nameText->isVisible() || nameText->property("text").toString() != name)
                return QStringLiteral("%1 row %2 shows %3 for %4")
                    .arg(column.first)
                    .arg(index)
                    .arg(nameText->isVisible() ? nameText->property("text").toString() : QStringLiteral("no name"), name);
            // A section heading has a name and no value, so it is done after the name check.
            if (!model->isRowData(index))
                continue;
            const QString value = model->data(at, KeyStatisticsModel::ValueRole).toString();
            const QString text = valueText->property("text").toString();
            // A text item can hold the right string and still show nothing, when it is hidden or
            // squeezed to no width. Both the item and its laid-out content have to be at least a
            // pixel wide.
            const bool painted = valueText->isVisible() && valueText->width() >= 1
                && valueText->property("contentWidth").toReal() >= 1;
            // Asks that the text contains the value, not that it equals it, as the view may dress
            // the value up. The test for an empty value is needed because any string contains the
            // empty one.
            if (!painted || value.isEmpty() || !text.contains(value))
                return QStringLiteral("%1 row %2 (%3) shows %4 (%5 px wide) for %6")
                    .arg(column.first)
                    .arg(index)
                    .arg(name, valueText->isVisible() ? QLatin1Char('"') + text + QLatin1Char('"') : QStringLiteral("no value"))
                    .arg(valueText->width())
                    .arg(value);
        }
    }
    return QString();
}
}

// A Full View tab: the trader closes the Basics window and brings it back
// (its own button then the Full View's, its own button twice, the Full
// View's twice, or its own button twice with another tab shown between),
// then scrolls the basics window down step by step: every row of key
// statistics in sight shows its name and its value.
void TestTabListing::keyStatisticsInSightOnceBasicsComesBack_data()
{
    // The window is closed by its own button except in the row "full view twice", and brought back
    // by the Full View's button in the two rows whose way starts with "full view". The way "tab"
    // uses its own button both times, with a detour in between.
    QTest::addColumn<QString>("way");
    QTest::newRow("closed, back by the Full View") << QStringLiteral("full view");
    QTest::newRow("closed and back by its own button") << QStringLiteral("button");
    QTest::newRow("closed and back with the Full View") << QStringLiteral("full view twice");
    QTest::newRow("closed, another tab and back, back by its button") << QStringLiteral("tab");
}

void TestTabListing::keyStatisticsInSightOnceBasicsComesBack()
{
    QFETCH(QString, way);
    // Called for its effect: the proxy has to serve before the tab asks for anything. The answers
    // are its regular statistics here, not the named ones, as the test needs columns long enough
    // to scroll.
    proxy();
    CentralWidget *tab = m_w.currentTab();
    Ui_CentralWidget &ui = CentralWidgetTestAccess::form(*tab);
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    tab->setListingId(listing(1));
    ui.fullViewButton->click();
    QTRY_VERIFY(ViewTest::findItem(area, QStringLiteral("basicsScroll")) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsSettled(tab), 10000);
    auto *left = contextModel<KeyStatisticsModel>(tab, "keyStatisticsLeftModel");
    // With too few rows everything would fit on one screen, and scrolling would not bring new rows
    // into sight.
    QVERIFY(left->rowCount() > 8);
    QTest::qWait(100);

    QToolButton *closing = way == QLatin1String("full view twice") ? ui.fullViewButton : ui.basicsButton;
    closing->click();
    // The Basics button's checked state follows the window whichever button was pressed, so it is
    // checked here and again after the window is back.
    QVERIFY(!ui.basicsButton->isChecked());
    QTRY_VERIFY(ViewTest::findItem(area, QStringLiteral("basicsScroll")) == nullptr);
    QTest::qWait(100);
    if (way == QLatin1String("tab")) {
        m_w.window->addNewTab();
        QVERIFY(m_w.currentTab() != tab);
        QTest::qWait(100);
        ApplicationWindowTestAccess::tabWidget(*m_w.window)->setCurrentWidget(tab);
        QTest::qWait(100);
    }
    QToolButton *opening = way.startsWith(QLatin1String("full view")) ? ui.fullViewButton : ui.basicsButton;
    opening->click();
    QVERIFY(ui.basicsButton->isChecked());
    QQuickItem *flick = nullptr;
    // The scroller is looked up again, since nothing may be assumed to survive the close. Its
    // parent is then the root under which statisticsInSight() finds both the scroller and the
    // columns.
    QTRY_VERIFY((flick = ViewTest::findItem(area, QStringLiteral("basicsScroll"))) != nullptr);
    QQuickItem *basics = flick->parentItem();
    QTRY_VERIFY(flick->property("contentHeight").toReal() > flick->height() + 100);
    QTest::qWait(100);

    // Down a third of the view at a time, as a wheel scrolls, each step
    // after the view has drawn the last.
    int seen = 0;
    // The last position that still fills the view. The loop clamps to it, so the end of the
    // content is checked exactly once and the loop stops there.
    const qreal bottom = flick->property("contentHeight").toReal() - flick->height();
    // With a view of 300 and content of 850 the bottom is 550, and the positions run 0, 100, 200,
    // 300, 400, 500, 550. Steps smaller than the view make neighbouring positions overlap, so no
    // row is jumped over.
    for (qreal y = 0;; y = std::min(bottom, y + flick->height() / 3)) {
        flick->setProperty("contentY", y);
        QTest::qWait(20);
        const QString wrong = statisticsInSight(basics, tab, &seen);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("scrolled to %1: %2").arg(y).arg(wrong)));
        if (y >= bottom)
            break;
    }
    // A row is counted again at each position where it is in sight. The check guards against an
    // empty success: a view without rows would have nothing wrong to report at any position.
    QVERIFY2(seen > left->rowCount(), qPrintable(QString::number(seen)));
}

void TestTabListing::failedKeyStatisticsLeaveBothColumnsEmpty_data()
{
    // Two of the faults spoil the exchange itself and two deliver a body that cannot be read as
    // the expected JSON. All four have to end in the same state.
    QTest::addColumn<QuoteProxyServer::Fault>("fault");
    QTest::newRow("server error") << QuoteProxyServer::Fault::HttpError;
    QTest::newRow("connection reset") << QuoteProxyServer::Fault::ConnectionReset;
    QTest::newRow("not JSON") << QuoteProxyServer::Fault::NotJson;
    QTest::newRow("cut in half") << QuoteProxyServer::Fault::Truncated;
}

// A failed request empties both columns of the old listing's statistics,
// and neither waits on after it: the tab's frame is not held for nothing.
void TestTabListing::failedKeyStatisticsLeaveBothColumnsEmpty()
{
    QFETCH(QuoteProxyServer::Fault, fault);
    auto named = namedKeyStatistics();
    CentralWidget *tab = m_w.currentTab();
    KeyStatisticsModel *left = nullptr;
    KeyStatisticsModel *right = nullptr;
    QVERIFY(settleOnFirstListing(tab, left, right));
    // Both columns must hold rows now, or their being empty after the fault would say nothing.
    QVERIFY(left->rowCount() > 0 && right->rowCount() > 0);

    // Every answer of the method fails, however many are asked for.
    proxy().setMethodFault(QStringLiteral("getKeyStatistics"), fault);
    tab->setListingId(listing(2));
    // Settling is half of the test: a column that went on waiting after the failure would run into
    // the timeout here.
    QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsSettled(tab), 10000);
    QCOMPARE(left->rowCount(), 0);
    QCOMPARE(right->rowCount(), 0);
    QCOMPARE(left->getNumOfSections() + right->getNumOfSections(), 0);

    // The next switch that is answered fills both again.
    proxy().clearFaults();
    tab->setListingId(listing(3));
    QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsSettled(tab), 10000);
    // value(0) gives an empty string for an empty list, so a column that was not refilled fails
    // the comparison instead of stopping the program.
    QCOMPARE(statisticNames(left).value(0), m_market->listing(3).symbol + " left");
    QCOMPARE(statisticNames(right).value(0), m_market->listing(3).symbol + " right");
}

namespace {
// The symbols of the filings requests the proxy received.
QStringList filingsAskedFor(const QuoteProxyServer &proxy)
{
    QStringList symbols;
    for (const auto &request : proxy.receivedRequests()) {
        // Matches the method's key and value as a pair, so requests of other kinds, which the tab
        // sends as well, are left out.
        if (request.queryItems.contains({QStringLiteral("mtd"), QStringLiteral("getFilings.xml")}))
            symbols << QuoteProxyServer::queryValue(request.queryItems, QStringLiteral("symbol"));
    }
    return symbols;
}

// The descriptions of the rows a list shows, in their order (the items it
// keeps for reuse are not rows).
QStringList shownDescriptions(QQuickItem *list)
{
    QStringList result;
    for (int row = 0; row < list->property("count").toInt(); ++row) {
        QQuickItem *item = nullptr;
        // Asks the list for the item of each row, since its children also include items kept for
        // reuse. A row without an item gives an empty string and not a gap, so the result has one
        // entry per row and a missing row shows in the comparison.
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
        QQuickItem *description = item ? ViewTest::findItem(item, QStringLiteral("filingDescription")) : nullptr;
        result << (description ? description->property("text").toString() : QString());
    }
    return result;
}
}

void TestTabListing::filingsAreAskedForWhenTheirPageShows_data()
{
    QTest::addColumn<FilingsHidden>("hidden");
    QTest::newRow("filings page shown") << FilingsHidden::No;
    QTest::newRow("headlines page shown") << FilingsHidden::BehindHeadlines;
    QTest::newRow("another tab current") << FilingsHidden::InTabBehind;
}

void TestTabListing::filingsAreAskedForWhenTheirPageShows()
{
    QFETCH(FilingsHidden, hidden);
    QuoteProxyServer &proxy = this->proxy();
    // The reply names the symbol it was asked for, so the text on the page tells whose filings are
    // shown. The guard after it gives the method its regular answer back, also after an early
    // return.
    proxy.setVendorMethod(QStringLiteral("getFilings.xml"), filingNamingItsSymbol);
    auto answerAgain = qScopeGuard([&proxy] { proxy.setVendorMethod(QStringLiteral("getFilings.xml"), {}); });
    const auto filedBy = [this](int index) { return QStringList{QStringLiteral("Filed by ") + m_market->listing(index).symbol}; };

    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    QVERIFY(WorkspaceWindow::addView(tab, QStringLiteral("news"), QStringLiteral("LiveNewsWidget.qml"), 10, 10, 400, 300));
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    QQuickItem *list = nullptr;
    QTRY_VERIFY((list = ViewTest::findAnyItem(area, QStringLiteral("filings"))));
    QQuickItem *news = list->parentItem();
    auto *filings = contextModel<SecFilingsModel>(tab, "secFilingsModel");
    const auto shownFilings = [list] { return shownDescriptions(list); };

    // Page 1 of the news view is the filings, page 0 the headlines. The filings are shown once for
    // listing 1 in each row, so the switches start from a page that has rows to lose.
    news->setProperty("page", 1);
    QTRY_COMPARE_WITH_TIMEOUT(shownFilings(), filedBy(1), 10000);
    // The log is cleared after the loading ends, so a request still belonging to listing 1 cannot
    // be taken for one made by a switch.
    QTRY_VERIFY(!filings->isLoading());
    proxy.clearReceivedRequests();

    switch (hidden) {
    case FilingsHidden::No:
        break;
    case FilingsHidden::BehindHeadlines:
        news->setProperty("page", 0);
        break;
    case FilingsHidden::InTabBehind:
        m_w.window->addNewTab();
        QVERIFY(m_w.currentTab() != tab);
        break;
    }
    // Two switches in a row: a page in sight asks for both listings, a hidden one for neither.
    for (int index : {2, 3}) {
        tab->setListingId(listing(index));
        // Nothing of the listing left, ever.
        QCOMPARE(filings->rowCount(), 0);
        if (hidden == FilingsHidden::No) {
            QVERIFY(filings->isLoading());
            // The number of requests so far is index - 1: 1 after the switch to listing 2, and 2
            // after the switch to listing 3.
            QTRY_COMPARE_WITH_TIMEOUT(filingsAskedFor(proxy).size(), index - 1, 10000);
            QCOMPARE(filingsAskedFor(proxy).last(), m_market->listing(index).symbol);
            QTRY_COMPARE_WITH_TIMEOUT(shownFilings(), filedBy(index), 10000);
        }
    }
    if (hidden != FilingsHidden::No) {
        // That something does not happen can be shown only by giving it time, so a request sent
        // late would still land in the log before it is read.
        QTest::qWait(200);
        QCOMPARE(filingsAskedFor(proxy), QStringList());
        QVERIFY(!filings->isLoading());
        QCOMPARE(filings->rowCount(), 0);
        if (hidden == FilingsHidden::BehindHeadlines)
            news->setProperty("page", 1);
        else
            ApplicationWindowTestAccess::tabWidget(*m_w.window)->setCurrentWidget(tab);
        // Once back in sight, the page asks for listing 3 alone. Listing 2 came and went while the
        // page was hidden and must not be caught up on.
        QTRY_COMPARE_WITH_TIMEOUT(filingsAskedFor(proxy), QStringList{m_market->listing(3).symbol}, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shownFilings(), filedBy(3), 10000);
        QCOMPARE(ViewTest::findItem(list, QStringLiteral("filingsStatus"))->property("text").toString(),
                 QStringLiteral("Older filings ▾"));
    }
    QTest::qWait(100);
    // Shown throughout, the page made 2 requests; hidden, 2 - 1 = 1. The wait before it makes room
    // for a repeated request that would raise the number.
    QCOMPARE(filingsAskedFor(proxy).size(), 2 - int(hidden != FilingsHidden::No));
    QCOMPARE(shownFilings(), filedBy(3));
}

// --- The price header -------------------------------------------------------------

void TestTabListing::headerShowsTheLoadedValues()
{
    CentralWidget *tab = m_w.currentTab();
    const ListingId id = listing(6);
    // The net change is below zero and the percentage above it, which real values would not be. It
    // shows that each label takes its text from its own loaded field and its colour from its own
    // sign.
    setToday(id, SimpleListingFieldEnum::eLast, 1234.5f);
    setToday(id, SimpleListingFieldEnum::eNetChange, -0.4f);
    setToday(id, SimpleListingFieldEnum::ePercChange, 1.25f);
    tab->setListingId(id);
    Ui_CentralWidget &ui = CentralWidgetTestAccess::form(*tab);
    QCOMPARE(ui.lastPrice->text(), QStringLiteral("1,234.50"));
    QCOMPARE(ui.netChange->text(), QStringLiteral("-0.40"));
    QVERIFY(ui.netChange->styleSheet().contains(QLatin1String("color:red")));
    QCOMPARE(ui.percChange->text(), QStringLiteral("(1.25%)"));
    QVERIFY(ui.percChange->styleSheet().contains(QLatin1String("color:green")));
    // The marker belongs to a trade that moved the price. Loaded values alone do not set it.
    QVERIFY(ui.priceDirection->text().isEmpty());
    QCOMPARE(tabPriceLabel(tab)->text(), QStringLiteral("1,234.50"));
    const QString company =
        m_w.store()->getValue(id, SimpleListingFieldEnum::eCompanyName, ListingDatastore::Today).toString();
    const QString market = m_w.store()->getValue(id, SimpleListingFieldEnum::eMarket, ListingDatastore::Today).toString();
    QVERIFY(!company.isEmpty());
    QCOMPARE(ui.mainwindowHintLabel->text(), company + QStringLiteral(" - ") + market);
}

void TestTabListing::headerOfATabWithoutListing()
{
    CentralWidget *tab = m_w.currentTab();
    const QString before = CentralWidgetTestAccess::form(*tab).lastPrice->text();
    // The tab has no listing to match the trade against, so both the header and the tab's price
    // have to stay as they were.
    emit m_w.provider->tradeOccurred(listing(1), 5.0f, 100, 100);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), before);
    QCOMPARE(tabPriceLabel(tab)->text(), QStringLiteral("-"));
}

void TestTabListing::tradeRules_data()
{
    // The change is measured against the previous close, or against the day's open when the close
    // is 0. The marker and the tab's colour go by the loaded last price instead, so the two can
    // disagree within one row.
    QTest::addColumn<float>("prevClose");
    QTest::addColumn<float>("open");
    QTest::addColumn<float>("loadedLast");
    QTest::addColumn<float>("price");
    QTest::addColumn<QString>("lastText");
    QTest::addColumn<QString>("marker"); // "up", "down" or ""
    QTest::addColumn<QString>("netText");
    QTest::addColumn<QString>("netColour");
    QTest::addColumn<QString>("percText");
    QTest::addColumn<QString>("percColour");
    QTest::addColumn<QString>("tabColour"); // "" when the style sheet stays

    // The close is 0, so the open of 10 is the reference: 11 - 10 = 1.00, and 1 / 10 = 10.00%.
    QTest::newRow("close 0, open 10") << 0.0f << 10.0f << 10.0f << 11.0f << "11.00" << "up"
                                      << "1.00" << "green" << "(10.00%)" << "green" << "green";
    // The close wins over the open when it is there: 1234.50 - 1200 = 34.50, and 34.50 / 1200 =
    // 2.875%, shown as 2.88%. Measured against the open of 1190, the change would be 44.50.
    QTest::newRow("1234.5 after 1200") << 1200.0f << 1190.0f << 1200.0f << 1234.5f << "1,234.50" << "up"
                                       << "34.50" << "green" << "(2.88%)" << "green" << "green";
    // Over $512 two penny floats differ by a hundredth less or more than a cent.
    QTest::newRow("a cent over 1234.56") << 1234.56f << 1230.0f << 1234.56f << 1234.57f << "1,234.57" << "up"
                                         << "0.01" << "green" << "(0.00%)" << "green" << "green";
    // 0.04 / 1234.56 is about 0.003%, which shows as 0.00%. It is green all the same, so the
    // colour goes by the value before rounding and not by the text.
    QTest::newRow("four cents over 1234.56") << 1234.56f << 1230.0f << 1234.56f << 1234.60f << "1,234.60" << "up"
                                             << "0.04" << "green" << "(0.00%)" << "green" << "green";
    QTest::newRow("down") << 20.0f << 19.0f << 20.0f << 18.0f << "18.00" << "down"
                          << "-2.00" << "red" << "(-10.00%)" << "red" << "red";
    // The trade equals the loaded last price, so there is no marker and the tab keeps its colour.
    // The change is still worked out against the close: 12.50 - 10 = 2.50, or 25.00%.
    QTest::newRow("equal price") << 10.0f << 9.0f << 12.5f << 12.5f << "12.50" << ""
                                 << "2.50" << "green" << "(25.00%)" << "green" << "";
    // The trade is above the loaded 12.00, so the marker is up and the tab turns green, while the
    // change against the close is exactly 0 and counts as red.
    QTest::newRow("zero change is red") << 12.5f << 9.0f << 12.0f << 12.5f << "12.50" << "up"
                                        << "0.00" << "red" << "(0.00%)" << "red" << "green";
}

void TestTabListing::tradeRules()
{
    QFETCH(float, prevClose);
    QFETCH(float, open);
    QFETCH(float, loadedLast);
    QFETCH(float, price);
    QFETCH(QString, lastText);
    QFETCH(QString, marker);
    QFETCH(QString, netText);
    QFETCH(QString, netColour);
    QFETCH(QString, percText);
    QFETCH(QString, percColour);
    QFETCH(QString, tabColour);

    CentralWidget *tab = m_w.currentTab();
    const ListingId id = listing(7);
    setToday(id, SimpleListingFieldEnum::ePrevDayClose, prevClose);
    setToday(id, SimpleListingFieldEnum::eDayOpen, open);
    setToday(id, SimpleListingFieldEnum::eLast, loadedLast);
    tab->setListingId(id);
    QLabel *tabPrice = tabPriceLabel(tab);
    // A colour the rules do not use. If the style sheet still says blue after the trade, the tab's
    // price was left alone, which is what the row with an equal price expects.
    tabPrice->setStyleSheet(QStringLiteral("QLabel { color:blue; }"));

    emit m_w.provider->tradeOccurred(id, price, 100, 1000);

    Ui_CentralWidget &ui = CentralWidgetTestAccess::form(*tab);
    QCOMPARE(ui.lastPrice->text(), lastText);
    // A label without a marker returns a null pixmap, so one comparison covers both the rows with
    // a marker and the one without.
    QCOMPARE(!ui.priceDirection->pixmap(Qt::ReturnByValue).isNull(), !marker.isEmpty());
    if (marker == QLatin1String("down"))
        QCOMPARE(ui.priceDirection->styleSheet(), QStringLiteral("QLabel {margin-top:5px;}"));
    QCOMPARE(ui.netChange->text(), netText);
    QVERIFY2(ui.netChange->styleSheet().contains(QStringLiteral("color:") + netColour), qPrintable(ui.netChange->styleSheet()));
    QVERIFY(ui.netChange->styleSheet().contains(QLatin1String("border-radius: 6px")));
    QCOMPARE(ui.percChange->text(), percText);
    QVERIFY(ui.percChange->styleSheet().contains(QStringLiteral("color:") + percColour));
    QCOMPARE(tabPrice->text(), lastText);
    // An empty colour in the table means that the whole style sheet must be unchanged, which is
    // stricter than the absence of red and green.
    if (tabColour.isEmpty())
        QCOMPARE(tabPrice->styleSheet(), QStringLiteral("QLabel { color:blue; }"));
    else
        QVERIFY2(tabPrice->styleSheet().contains(QStringLiteral("color:") + tabColour), qPrintable(tabPrice->styleSheet()));
}

void TestTabListing::olderTradesChangeNothing()
{
    CentralWidget *tab = m_w.currentTab();
    const ListingId id = listing(8);
    setToday(id, SimpleListingFieldEnum::ePrevDayClose, 10.0f);
    tab->setListingId(id);
    // The last argument is the trade's time. The times run 100 (taken), 50 (older, dropped), 100
    // (equal, taken): a trade is refused only when it is older than the last one shown, since
    // several can share a time.
    emit m_w.provider->tradeOccurred(id, 11.0f, 100, 100);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("11.00"));
    emit m_w.provider->tradeOccurred(id, 12.0f, 100, 50);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("11.00"));
    emit m_w.provider->tradeOccurred(id, 13.0f, 100, 100);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("13.00"));
    // Another listing's trade never reaches the header.
    emit m_w.provider->tradeOccurred(listing(9), 99.0f, 100, 200);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("13.00"));
    // A switch starts the trade clock again.
    tab->setListingId(listing(9));
    // Time 1 is far older than the 100 of the trades before. It is taken because the tab now has
    // another listing, and the times of two listings are not compared.
    emit m_w.provider->tradeOccurred(listing(9), 42.0f, 100, 1);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("42.00"));
}

void TestTabListing::bothReferencesZeroLeavesThePercentageEmpty()
{
    CentralWidget *tab = m_w.currentTab();
    const ListingId id = listing(10);
    setToday(id, SimpleListingFieldEnum::ePrevDayClose, 0.0f);
    setToday(id, SimpleListingFieldEnum::eDayOpen, 0.0f);
    tab->setListingId(id);
    // Without a close or an open the reference is 0. The net change is then the price itself,
    // 3.00, but a percentage would divide by zero, so its label stays empty.
    emit m_w.provider->tradeOccurred(id, 3.0f, 100, 100);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).netChange->text(), QStringLiteral("3.00"));
    QCOMPARE(CentralWidgetTestAccess::form(*tab).percChange->text(), QString());
}

void TestTabListing::undockedTabKeepsItsHeaderLive()
{
    CentralWidget *tab = m_w.currentTab();
    const ListingId id = listing(2);
    setToday(id, SimpleListingFieldEnum::ePrevDayClose, 10.0f);
    tab->setListingId(id);
    tab->undock();
    QVERIFY(tab->tabDetached());
    // With the tab widget gone there is no price label on a tab bar either. The trade and the
    // switch that follow have to do without it and still update the header.
    QVERIFY(!tab->getTabWidget());
    emit m_w.provider->tradeOccurred(id, 12.0f, 100, 100);
    QCOMPARE(CentralWidgetTestAccess::form(*tab).lastPrice->text(), QStringLiteral("12.00"));
    tab->setListingId(listing(3));
    QCOMPARE(tab->getListingId(), listing(3));
    // The undocked tab is deleted here, while the provider it subscribes to is still alive, and
    // not left to the window's reset in cleanup().
    delete tab;
}

void TestTabListing::lastPriceBatchesColourTheTabPrice()
{
    CentralWidget *tab = m_w.currentTab();
    const ListingId id = listing(4);
    setToday(id, SimpleListingFieldEnum::eLast, 10.0f);
    tab->setListingId(id);
    QLabel *tabPrice = tabPriceLabel(tab);
    // The slot is called by its name, and QVERIFY catches a changed name or signature, for which
    // invokeMethod() returns false. The two lists run in parallel: the value at a position belongs
    // to the field at the same position.
    QVERIFY(QMetaObject::invokeMethod(tab, "changeTabLabel", Q_ARG(ListingId, id),
                                      Q_ARG(QList<int>, QList<int>{SimpleListingFieldEnum::eLast}),
                                      Q_ARG(QList<QVariant>, QList<QVariant>{11.0f})));
    QCOMPARE(tabPrice->text(), QStringLiteral("11.00"));
    QVERIFY(tabPrice->styleSheet().contains(QLatin1String("color:green")));
    // Another listing's batch leaves the label alone.
    QVERIFY(QMetaObject::invokeMethod(tab, "changeTabLabel", Q_ARG(ListingId, listing(5)),
                                      Q_ARG(QList<int>, QList<int>{SimpleListingFieldEnum::eLast}),
                                      Q_ARG(QList<QVariant>, QList<QVariant>{1.0f})));
    QCOMPARE(tabPrice->text(), QStringLiteral("11.00"));
    QVERIFY(QMetaObject::invokeMethod(tab, "changeTabLabel", Q_ARG(ListingId, id),
                                      Q_ARG(QList<int>, QList<int>{SimpleListingFieldEnum::eLast}),
                                      Q_ARG(QList<QVariant>, QList<QVariant>{9.5f})));
    // 9.50 lies below both the loaded 10.00 and the 11.00 of the batch before, so the price turns
    // red. Had the other listing's 1.00 been taken as the last price, 9.50 would count as a rise.
    QCOMPARE(tabPrice->text(), QStringLiteral("9.50"));
    QVERIFY(tabPrice->styleSheet().contains(QLatin1String("color:red")));
}

void TestTabListing::hintLineIsPlainText()
{
    CentralWidget *tab = m_w.currentTab();
    // The line shows the company's name and market from the store. As plain text, a name with
    // angle brackets or an ampersand appears as written instead of being read as markup by QLabel.
    QCOMPARE(CentralWidgetTestAccess::form(*tab).mainwindowHintLabel->textFormat(), Qt::PlainText);
}

// The helpers and the last two tests follow below. That works because main needs just the class
// declaration, and the members defined later are linked in.
QTEST_MAIN(TestTabListing)
namespace {
// The chart as it paints now, into an image of its size.
QImage paintedChart(ChartWidget *chart)
{
    // The image starts out transparent, so a pixel the chart does not paint keeps an alpha below
    // 255, and the comparison with the screen can leave it out.
    QImage image(int(chart->width()), int(chart->height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Calls paint() directly, through the base class where it is public, so the result is the
    // chart's state at this moment and not that of its last drawn frame.
    static_cast<QQuickPaintedItem *>(chart)->paint(&painter);
    return image;
}

// Pixels in the chart's candle colours (its bars, and the last price at its
// price axis) within `area` of the image.
int candlePixels(const QImage &image, const QRect &area)
{
    // The colours are matched exactly, so these two have to stay equal to what the chart paints.
    // Blended pixels at the edge of a bar do not count.
    const QRgb up = QColor(QStringLiteral("#7ac943")).rgb();
    const QRgb down = QColor(QStringLiteral("#ff1d25")).rgb();
    int count = 0;
    // Clipped to the image, as pixel() needs coordinates inside it. An area wholly outside leaves
    // nothing to loop over and gives 0.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // The alpha is forced to opaque, since QColor::rgb() has it opaque too and a grabbed
            // image need not.
            const QRgb pixel = image.pixel(x, y) | 0xff000000;
            count += pixel == up || pixel == down ? 1 : 0;
        }
    }
    return count;
}
}

// The trader types another symbol into the search and presses Return while a
// Full View shows a listing. In every frame on screen in which the header
// names the new symbol, the chart shows nothing of the listing left (no
// bars, no price axes or last price, no watermark, no bid and ask): it is
// the chart as it stands on the new listing, empty until that listing's
// history arrives (held back here).
void TestTabListing::switchDrawsNothingOfTheOldListing()
{
    // The market's afternoon: the session has bars to show.
    MarketClock::standAt(m_market->today(), QTime(15, 0));
    // The clock is shared by the whole program, so the guard puts the real one back even when a
    // check fails half way.
    auto realClock = qScopeGuard([] { TimeZone::setClock(nullptr); });
    QuoteProxyServer &proxy = this->proxy();
    {
        // The trader's standing answer to "Open Stock": replace.
        Settings settings(Utilities::getMainSettingsFilePath());
        // Written inside a scope of its own, so that the settings object is gone, and its value
        // stored, before the search below acts on it.
        settings.setValue(QStringLiteral("userSettings/stockSearchOpenNewTab"), 0);
    }
    CentralWidget *tab = m_w.currentTab();
    QLineEdit *search = m_w.window->findChild<QLineEdit *>(QStringLiteral("listingSearchLineEdit"));
    QVERIFY(search);
    search->setText(m_market->listing(4).symbol);
    QTest::keyClick(search, Qt::Key_Return);
    ChartWidget *chart = nullptr;
    QTRY_VERIFY((chart = CentralWidgetTestAccess::chart(*tab)) != nullptr);
    // The chart needs bars of the old listing before the switch; an empty chart would have nothing
    // to leave behind.
    QTRY_VERIFY_WITH_TIMEOUT(ChartWidgetTestAccess::barCount(*chart) > 0, 20000);
    QQuickItem *frame = ViewTest::findItem(CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("chart"));
    QQuickItem *bidAsk = frame ? ViewTest::findItem(frame, QStringLiteral("bidAsk")) : nullptr;
    QLabel *name = CentralWidgetTestAccess::form(*tab).mainwindowTabName;
    QVERIFY(bidAsk && name);
    QQuickWidget *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    QVERIFY(view);
    // Where the chart and the header's name stand in the window's frames.
    const QRect chartArea(view->mapTo(m_w.window.get(), chart->mapToScene(QPointF(0, 0)).toPoint()),
                          QSize(int(chart->width()), int(chart->height())));
    // Both areas are in the window's coordinates, the same as the grabbed frames, so they can be
    // used to cut from them directly.
    const QRect nameArea(name->mapTo(m_w.window.get(), QPoint(0, 0)), name->size());
    // What is on screen: the window's last flushed frame.
    QScreen *screen = m_w.window->screen();
    const auto onScreen = [&] { return screen->grabWindow(m_w.window->winId()).toImage(); };
    // Proves that the counter sees candles on screen in this setting. The zero expected after the
    // switch rests on it.
    QTRY_VERIFY(candlePixels(onScreen(), chartArea) > 0);
    // The picture of the old name is the yardstick for when a frame shows the new one: the label's
    // text changes at once, but the screen follows later.
    const QImage oldName = onScreen().copy(nameArea);
    const QString oldQuote = bidAsk->property("text").toString();
    QVERIFY(!oldQuote.isEmpty());

    // The new listing's history is held back: whatever candles show are
    // the old listing's.
    proxy.setMethodFault(HistoryFeed::INTERVALS, QuoteProxyServer::Fault::Stall);
    const QString symbol = m_market->listing(5).symbol;
    search->setText(symbol);
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(name->text(), symbol);
    int framesNamed = 0;
    // Looks for up to 40 turns of at least 10 ms and stops after three frames that show the new
    // name. Later frames are looked at too, because old content could come back after a clean
    // first one.
    for (int turn = 0; turn < 40 && framesNamed < 3; ++turn) {
        QTest::qWait(10);
        const QImage shown = onScreen();
        // The old name is still on screen, and with it the old chart may be: such a frame is
        // consistent and is not judged.
        if (shown.copy(nameArea) == oldName)
            continue;
        // The header names the new symbol in this frame.
        ++framesNamed;
        ViewTest::keepShot(shown, QStringLiteral("listing-switch-%1.png").arg(framesNamed));
        QCOMPARE(candlePixels(shown, chartArea), 0);
        const QImage chartNow = shown.copy(chartArea);
        // The chart is painted again from its present state, and the frame on screen has to look
        // the same. Counting candles alone would miss a leftover axis, watermark or other drawing.
        const QImage chartPainted = paintedChart(chart);
        // Wherever the chart paints now, the screen shows what it paints
        // (but where the view's "Loading data" box lies over it).
        int painted = 0;
        int differing = 0;
        for (int y = 0; y < chartNow.height() && y < chartPainted.height(); ++y) {
            for (int x = 0; x < chartNow.width() && x < chartPainted.width(); ++x) {
                const QRgb mine = chartPainted.pixel(x, y);
                // A pixel that is not opaque mixes with what lies under the chart on screen, so
                // its colour cannot be compared.
                if (qAlpha(mine) < 255)
                    continue;
                ++painted;
                differing += (chartNow.pixel(x, y) & 0xffffff) != (mine & 0xffffff) ? 1 : 0;
            }
        }
        QVERIFY(painted > 0);
        // Fewer than a tenth of the compared pixels may differ, which leaves room for the loading
        // box: of 5000 painted pixels up to 499 pass, 500 do not.
        QVERIFY2(differing * 10 < painted,
                 qPrintable(QStringLiteral("%1 of %2 pixels of the chart on screen are not the chart on %3")
                                .arg(differing).arg(painted).arg(symbol)));
    }
    // Without a single frame showing the new name the loop would have checked nothing and still
    // passed.
    QVERIFY(framesNamed > 0);
    QVERIFY(ChartWidgetTestAccess::barCount(*chart) == 0);
    const unsigned axes = ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis | ChartSpace::ValueCursor;
    // A value axis or its cursor left on a pane would still carry the old listing's scale, so
    // while there is no history no pane may have any of the three flags.
    for (ChartSpace *pane : ChartWidgetTestAccess::laidOutSpaces(*chart))
        QVERIFY2(!(pane->flags() & axes), qPrintable(pane->name()));
    // From here on this local hides the member function of the same name, so a listing has to be
    // taken from the market directly.
    const ListingId listing(m_market->listing(5).id);
    const QString company =
        m_w.store()->getValue(listing, SimpleListingFieldEnum::eCompanyName, ListingDatastore::Today).toString();
    QCOMPARE(ChartWidgetTestAccess::watermark(*chart), symbol + QLatin1Char(' ') + company);
    const QString quoteShown = bidAsk->property("text").toString();
    // The quote has already changed although the history is still held back, so it does not wait
    // for the bars.
    QVERIFY2(quoteShown != oldQuote, qPrintable(quoteShown));

    // The history comes: the new listing's bars fill the chart, and its
    // quote was the one shown from the start.
    proxy.clearFaults();
    proxy.releaseStalled();
    QTRY_VERIFY_WITH_TIMEOUT(ChartWidgetTestAccess::barCount(*chart) > 0, 20000);
    QTRY_VERIFY(candlePixels(onScreen(), chartArea) > 0);
    QCOMPARE(bidAsk->property("text").toString(), quoteShown);
}

// A Full View's listing switch: the chart's history, the company profile
// and the key statistics land from the quote proxy one after the other.
// The sub-windows draw no frame until they are all in: every frame after
// the switch shows the new listing whole (never an emptied chart nor the
// old company); the switch and its replies draw together, not once each.
void TestTabListing::repliesThatLandTogetherDrawOnce()
{
    MarketClock::standAt(m_market->today(), QTime(15, 0));
    auto realClock = qScopeGuard([] { TimeZone::setClock(nullptr); });
    proxy();
    CentralWidget *tab = m_w.currentTab();
    tab->setListingId(listing(1));
    tab->addFullMontageView(true);
    QQmlContext *context = CentralWidgetTestAccess::qmlContext(*tab);
    // Looks the chart and the models up again at each call and reads their state as it is then, so
    // it can serve as a wait condition and be asked once per frame. The symbol and listing checks
    // matter most: an old chart with bars would otherwise count as whole.
    const auto whole = [&] {
        const ChartWidget *chart = CentralWidgetTestAccess::chart(*tab);
        const auto *profile = qobject_cast<CompanyProfileModel *>(
            context->contextProperty(QStringLiteral("companyProfile")).value<QObject *>());
        const auto *statistics = qobject_cast<KeyStatisticsModel *>(
            context->contextProperty(QStringLiteral("keyStatisticsLeftModel")).value<QObject *>());
        return chart && chart->getListingId() == tab->getListingId() && !chart->isLoading()
            && ChartWidgetTestAccess::barCount(*chart) > 0 && profile && profile->getSymbol() == tab->getSymbolName()
            && statistics && statistics->rowCount() > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(whole(), 20000);
    QQuickWidget *view = tab->findChild<QQuickWidget *>(QStringLiteral("mdiAreaView"));
    QVERIFY(view);
    // Lets frames still due from opening the Full View go by, so that they are not counted with
    // the first switch.
    QTest::qWait(300);

    // The last step returns to a listing shown before, so coming back is tested as well as moving
    // on.
    for (int next : {2, 3, 2}) {
        int frames = 0;
        int partial = 0;
        // The connection is direct, so whole() is asked at the moment the frame has been rendered.
        // A queued call would run later, when more replies may have landed, and could report a
        // half filled frame as whole.
        const QMetaObject::Connection counting = connect(
            view->quickWindow(), &QQuickWindow::afterRendering, this,
            [&] {
                ++frames;
                partial += whole() ? 0 : 1;
            },
            Qt::DirectConnection);
        tab->setListingId(listing(next));
        QTRY_VERIFY_WITH_TIMEOUT(whole(), 20000);
        // The frame that shows it, and anything that comes after.
        QTest::qWait(200);
        // The lambda refers to the two counters, which last for one turn of the loop, so the
        // connection has to go before the turn ends.
        disconnect(counting);
        QVERIFY2(partial == 0, qPrintable(QStringLiteral("%1 of %2 frames showed the views half filled").arg(partial).arg(frames)));
        // Zero frames would also give zero partial ones, so at least one has to have been drawn
        // for the check before to mean anything.
        QVERIFY(frames >= 1);
    }
}

#include "tst_tablisting.moc"
