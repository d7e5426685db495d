/*
 * Puts the live news, basics and calendar QML views into real windows over a synthetic market and
 * compares the texts, visibility and row counts of their items with the models behind them.
 * initTestCase stands the clock on the market's day, starts the peers and then the provider, picks
 * a listing with enough news and filings, and builds the models once. The test slots share those
 * models and the fault settings of the proxy, so a listing or period set in one slot is still
 * there for the next, while windows are built anew in each slot. QML warnings gather in one list
 * and fail the slot in cleanup. cleanupTestCase takes the models down before the provider they
 * were built on.
 */
#include <basicsmodel.h>
#include <calendarlistmodel.h>
#include <calendarwidget.h>
#include <companyprofilemodel.h>
#include <keystatisticsmodel.h>
#include <leftpanelcalendarcontroller.h>
#include <leveloneserver.h>
#include <listingdatastore.h>
#include <livedatasortfilterproxymodel.h>
#include <leveltwoserver.h>
#include <mainwindowbase.h>
#include <marketcontent.h>
#include <marketdata.h>
#include <marketdataprovider.h>
#include <newsdatastore.h>
#include <newsmodel.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <relatedstocksmodel.h>
#include <secfilingsmodel.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QtQml>
#include <QtTest>

#include <atomic>
#include <memory>

#include "../common/marketclock.h"
#include "../common/viewtesttools.h"
#include "../core/serialmessagehandler.h"
#include "../feeds/peerservers.h"
#include "../common/qmlwarningcheck.h"

// The listing news, basics and calendar views as a tab shows them: each QML
// file created in a context of its own below the engine's root context, with
// the context properties the tab sets, over models fed by the data layer
// started against the local peers. What the views show is compared with what
// the models and the peers hold.
//
// Set QUORVANE_VIEW_SHOTS to a folder to keep a PNG of each view there.

using namespace ViewTest;

namespace {

const QString kUser = QStringLiteral("trader@example.com");
// Milliseconds, the upper limit for waits that depend on the peers' replies. A wait ends as soon
// as its condition holds, so the size costs time only when something fails. The QTRY macros
// without this limit use Qt's own shorter default and stand where nothing but the view has to
// catch up.
constexpr int kLong = 30000;
const QDate kMarketDay(2024, 6, 12); // the small market's day, a Wednesday

using MarketClock::shiftedClock;
using MarketClock::standAt;

// Items by object name through the visual tree: views and repeaters make
// their delegates children of an item, not of an object.
void collectItems(QQuickItem *parent, const QString &name, QList<QQuickItem *> &found)
{
    // Depth first, with a match appended before its own children are searched, so the list is in
    // tree order and an item nested inside a match is found too.
    for (QQuickItem *child : parent->childItems()) {
        if (child->objectName() == name)
            found.append(child);
        collectItems(child, name, found);
    }
}

// Gives the first match in tree order, or null when the parent is null or nothing bears the name:
// value(0) of an empty list is a null pointer. Names such as "headlineText" repeat in every row,
// so pass the row's delegate as the parent to read that row.
QQuickItem *itemOf(QQuickItem *parent, const QString &name)
{
    QList<QQuickItem *> found;
    if (parent)
        collectItems(parent, name, found);
    return found.value(0);
}

// A missing item gives a marker instead of a null dereference, so the comparison fails with the
// name in its output: a row without its time reads "<no timeText>".
QString textOf(QQuickItem *parent, const char *name)
{
    auto *item = itemOf(parent, QLatin1String(name));
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The visible delegates of a kind below an item, in the order of their rows.
QList<QQuickItem *> delegatesOf(QQuickItem *parent, const QString &name)
{
    // isVisible() is the effective visibility, ancestors included, so the delegates of a page that
    // is hidden as a whole are left out and the result is empty. The same holds for a null parent.
    QList<QQuickItem *> result;
    if (!parent)
        return result;
    QList<QQuickItem *> found;
    collectItems(parent, name, found);
    for (QQuickItem *child : qAsConst(found)) {
        if (child->isVisible())
            result.append(child);
    }
    // Child items come in the order of creation or stacking, which need not be that of the rows
    // once delegates have been rebuilt. The "index" a view puts into the context of each delegate
    // gives the row, so this works for delegates made by a view or repeater and not for plain
    // items.
    auto rowOf = [](QQuickItem *item) { return qmlContext(item)->contextProperty(QStringLiteral("index")).toInt(); };
    std::sort(result.begin(), result.end(), [&rowOf](QQuickItem *a, QQuickItem *b) { return rowOf(a) < rowOf(b); });
    return result;
}

// A concrete window for the news and filings models, which take a main window in their
// constructors. It answers that the previous day is not checked.
class TestMainWindow : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

// A view file created as a tab creates its views: in a context of its own
// below the engine's root context.
struct TabView
{
    // Owns the other two: context and root are QObject children of the window, so the plain
    // pointers are valid as long as the window is. A default TabView, with a null root, is how a
    // failed creation is reported.
    std::unique_ptr<QQuickView> window;
    QQmlContext *context = nullptr;
    QQuickItem *root = nullptr;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase first,
// cleanup after each test slot and cleanupTestCase last. The peers are a private base, so the
// slots reach the market, the proxy and the servers as their own members.
class TestResearchViews : public QObject, private PeerServers
{
    Q_OBJECT

    std::unique_ptr<MarketDataProvider> provider;
    // Filled by the lambdas connected to the engines' warnings signal, both in makeView and in the
    // slot that builds its own window. cleanup reads and empties it, so a warning counts against
    // the slot in which it came.
    QList<QQmlError> warnings;

    // The same listing in two forms: the id for the models, the symbol for lookups in the market
    // and its content. Both are set in initTestCase and stay as they are.
    ListingId tabListing;
    QString tabSymbol;
    // Declared before the models that get its address. Members are destroyed in reverse order, so
    // it outlives them even when cleanupTestCase has not reset them.
    TestMainWindow mainWindow;
    std::unique_ptr<NewsModel> newsModel;
    std::unique_ptr<SecFilingsModel> secFilingsModel;
    std::unique_ptr<BasicsModel> basicsModel;
    std::unique_ptr<CompanyProfileModel> companyProfile;
    // The two columns of one table, built with column 0 and column 1. They share no state here, so
    // a listing switch has to be made on both or the page shows two listings at once.
    std::unique_ptr<KeyStatisticsModel> keyStatisticsLeft;
    std::unique_ptr<KeyStatisticsModel> keyStatisticsRight;
    std::unique_ptr<RelatedStocksModel> relatedModel;
    std::unique_ptr<LeftPanelCalendarController> calendarController;
    std::unique_ptr<CalendarListModel> calendarListModel;
    std::unique_ptr<CalendarWidget> calendarWidget;

    // Returns a window that is shown and exposed, or an empty TabView if the file could not be
    // created or the window did not appear. Callers check root before anything else.
    TabView makeView(const QString &file, const QSize &size, const QList<QPair<QString, QObject *>> &properties)
    {
        TabView tab;
        tab.window = std::make_unique<QQuickView>();
        // Connected before the component is created, so that warnings raised while the file's
        // bindings are first evaluated are caught as well.
        connect(tab.window->engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        tab.window->resize(size);
        // A child of the root context, so the properties set on it are seen by this view's objects
        // without touching the engine's root. The window as parent ends its life with the view.
        tab.context = new QQmlContext(tab.window->engine()->rootContext(), tab.window.get());
        // Set before create(): bindings are evaluated during creation, and a name not yet known
        // then would be a reference error and so a warning.
        for (const auto &property : properties)
            tab.context->setContextProperty(property.first, property.second);
        QQmlComponent component(tab.window->engine(), QUrl::fromLocalFile(qmlFile(file)));
        QObject *object = component.create(tab.context);
        tab.root = qobject_cast<QQuickItem *>(object);
        if (!tab.root) {
            // Creation can fail in two ways. Errors in the file are listed by the component; a
            // root that is an object but not an item lists none, and the delete below is for that
            // case. Deleting a null object does nothing.
            for (const QQmlError &error : component.errors())
                qWarning().noquote() << error.toString();
            delete object;
            return TabView();
        }
        // Two kinds of parent are needed: the QObject parent owns the item, the visual parent puts
        // it into the window's scene. Without the second the item exists but is never drawn and
        // gets no clicks.
        tab.root->setParent(tab.window.get());
        tab.root->setParentItem(tab.window->contentItem());
        // The window did not load the file itself, so it does not resize the root with its own
        // size. Without this the root would keep whatever size the file gives it.
        tab.root->setSize(QSizeF(size));
        tab.window->show();
        // Grabbing an image and sending mouse clicks need a window that is really on screen. On a
        // timeout the local tab is dropped, and its window with it.
        if (!QTest::qWaitForWindowExposed(tab.window.get()))
            return TabView();
        return tab;
    }

    // The listing's basics as the tab shows them, on the test's models.
    TabView makeBasicsView(const QSize &size = QSize(440, 900))
    {
        // The view works on the shared models themselves, so a value a slot sets on a model shows
        // up in the view. The default height gives room for much of the page; the slots about
        // scrolling pass a height of 240 instead.
        return makeView(QStringLiteral("Basics.qml"), size,
                        {{QStringLiteral("basicsModel"), basicsModel.get()},
                         {QStringLiteral("keyStatisticsLeftModel"), keyStatisticsLeft.get()},
                         {QStringLiteral("keyStatisticsRightModel"), keyStatisticsRight.get()},
                         {QStringLiteral("companyProfile"), companyProfile.get()},
                         {QStringLiteral("relatedModel"), relatedModel.get()}});
    }

    // A fund of the market: its key statistics have other rows than a
    // company's.
    ListingId fundListing() const
    {
        // The first fund in the market's order, so the same one for each caller. A market without
        // funds gives a null id, which the callers check.
        for (int index = 0; index < market->listingCount(); ++index) {
            const SyntheticMarket::Listing &candidate = market->listing(index);
            if (candidate.stockType == SimpleListingFieldEnum::ETF)
                return provider->listingDatastore()->getListingId(candidate.symbol);
        }
        return ListingId();
    }

    // Runs the event loop until no request is under way and tells whether that came about in time.
    // It returns at once if nothing has been sent yet, so call it after the action that sends the
    // request. Zero requests does not mean the view has caught up, hence the QTRY checks that
    // follow it.
    bool idle() const
    {
        return QTest::qWaitFor([this] { return provider->requestsInFlight() == 0; }, kLong);
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        // Texts such as "123.50" are compared literally, so the locale is fixed here and not taken
        // from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // From here on relative paths of the whole process resolve against this folder. The
        // variable has to name an existing folder, or the run ends here.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("QUORVANE_MACOS_DIR")));
        StyleManager::init();
        // The related stocks' table, as the main window registers it.
        qmlRegisterType<LiveDataSortFilterProxyModel>("LiveData", 1, 0, "LiveDataSortFilterProxyModel");
        SimpleListingFieldEnum::fillFields();
        // Before the servers and the provider start, so that the times they work out from this
        // clock fall on the market's day from the beginning.
        standAt(kMarketDay, QTime(15, 0));

        QVERIFY(startServers(this, 60, 3));
        // The proxy's content follows the same clock as the test, in UTC. Otherwise the headlines
        // served would belong to another moment than the ones looked up below with shiftedClock().
        // Set before serve(), so that no request is answered by another clock.
        proxy.setContentClock([] { return shiftedClock().toUTC(); });
        QVERIFY(serve());

        provider = std::make_unique<MarketDataProvider>(kUser);
        // A spy records what is emitted after it is made, so this relies on the provider finishing
        // its start from the event loop, after its constructor has returned. The signal's first
        // argument tells whether the start succeeded.
        QSignalSpy finished(provider.get(), &MarketDataProvider::startingFinished);
        QVERIFY(!finished.isEmpty() || finished.wait(kLong));
        QCOMPARE(finished.first().first().toBool(), true);
        // The news store's first poll has been handed over.
        QSignalSpy cache(provider->newsDatastore(), &NewsDatastore::cacheReceived);
        // Both halves are needed: the poll may have come in while the start was awaited, before
        // the spy existed, and then no further signal need come. The state covers that case, the
        // wait covers a poll still on its way.
        QVERIFY(provider->newsDatastore()->isCacheReceived() || cache.wait(kLong));

        // A company with headlines on earlier days and filings in the last
        // five days.
        const auto content = proxy.marketContent();
        MarketContent::HeadlineQuery query;
        // From 29 May to 11 June: the market's day itself is left out, so these headlines are ones
        // that the "Today" period must not show.
        query.start = kMarketDay.addDays(-14);
        query.end = kMarketDay.addDays(-1);
        // Stops at the first listing that fits, as tabSymbol is then no longer empty. The order of
        // the market is fixed for a run, so the choice does not depend on timing.
        for (int index = 0; index < market->listingCount() && tabSymbol.isEmpty(); ++index) {
            const SyntheticMarket::Listing &candidate = market->listing(index);
            // Without a sector there would be no sector peers for the related stocks and no sector
            // line in the profile to compare.
            if (candidate.sector.isEmpty())
                continue;
            query.topics = QStringList{candidate.symbol};
            // Four headlines is the number the news slot waits for. The filings have to fall
            // between 7 and 12 June, so that the filings page has rows. Loosening either condition
            // makes that slot wait in vain.
            if (content->headlines(query, shiftedClock()).size() >= 4
                && !content->filings(candidate.symbol, kMarketDay.addDays(-5), kMarketDay, kMarketDay).isEmpty())
                tabSymbol = candidate.symbol;
        }
        // Fails here, with a plain cause, if no listing of the market fits, and not later in a
        // slot that finds its view empty.
        QVERIFY(!tabSymbol.isEmpty());
        tabListing = provider->listingDatastore()->getListingId(tabSymbol);
        QVERIFY(!tabListing.isNull());

        // The tab's models, as a tab on this listing holds them.
        newsModel = std::make_unique<NewsModel>(provider.get(), provider->newsDatastore(), &mainWindow);
        // The news and filings models get no listing yet, unlike the profile and the statistics
        // below, which take it in their constructors. The news slot sets it once its view exists.
        secFilingsModel = std::make_unique<SecFilingsModel>(provider.get(), &mainWindow);
        companyProfile = std::make_unique<CompanyProfileModel>(provider.get(), tabListing);
        keyStatisticsLeft = std::make_unique<KeyStatisticsModel>(provider.get(), tabListing, 0);
        keyStatisticsRight = std::make_unique<KeyStatisticsModel>(provider.get(), tabListing, 1);
        basicsModel = std::make_unique<BasicsModel>(provider->listingDatastore(), tabListing);
        relatedModel = std::make_unique<RelatedStocksModel>(provider->listingDatastore(), nullptr);
        relatedModel->setLIsting(tabListing);
        // And the window's calendar.
        calendarController = std::make_unique<LeftPanelCalendarController>(provider.get());
        calendarListModel = std::make_unique<CalendarListModel>(provider.get());
        calendarWidget = std::make_unique<CalendarWidget>();
        provider->setEmitSignals(true);
    }

    // Runs after each test slot, also after one that failed.
    void cleanup()
    {
        if (!warnings.isEmpty()) {
            for (const QQmlError &error : qAsConst(warnings))
                qWarning().noquote() << error.toString();
            // Emptied before QFAIL, which returns from the function: left in place, the warnings
            // would fail the next slot too.
            warnings.clear();
            QFAIL("the view produced QML warnings");
        }
        // A fault that the slot armed but did not use up would otherwise hit the first matching
        // request of the next slot.
        proxy.clearFaults();
    }

    // The reverse of the order in which initTestCase built them. The models were given pointers to
    // the provider or its stores, so they go before it.
    void cleanupTestCase()
    {
        calendarWidget.reset();
        calendarListModel.reset();
        calendarController.reset();
        relatedModel.reset();
        basicsModel.reset();
        keyStatisticsRight.reset();
        keyStatisticsLeft.reset();
        companyProfile.reset();
        secFilingsModel.reset();
        newsModel.reset();
        provider.reset();
        // With the provider gone its connections to both level servers have to close. The servers
        // learn of that through the event loop, hence a wait and not a plain comparison.
        QTRY_COMPARE_WITH_TIMEOUT(levelOne->connectionCount() + levelTwo->connectionCount(), 0, kLong);
        TimeZone::setClock(nullptr);
    }

    // One window goes through the first load, the "Today" period, a failed "Last Week" with its
    // retry, and the filings page. The stages build on each other: the retry repeats the period
    // chosen before it, and the filings listing is set at the start.
    void liveNewsShowsTheListingsHeadlines()
    {
        TabView tab = makeView(QStringLiteral("LiveNewsWidget.qml"), QSize(520, 420),
                               {{QStringLiteral("newsModel"), newsModel.get()},
                                {QStringLiteral("secFilingsModel"), secFilingsModel.get()}});
        QVERIFY(tab.root);
        // As the tab does when it adds the view.
        newsModel->setListingId(tabListing);
        secFilingsModel->setListingId(tabListing);
        QVERIFY(idle());
        // No request under way is not enough by itself, as the model still has to take the reply
        // over into rows. Four is the number initTestCase asked of the listing.
        QTRY_VERIFY_WITH_TIMEOUT(!newsModel->isLoading() && newsModel->rowCount() >= 4, kLong);

        // The rows shown are the model's, newest first, each with its time
        // and source, filings marked.
        auto *list = itemOf(tab.root, QStringLiteral("headlines"));
        QVERIFY(list);
        QList<QQuickItem *> rows;
        // A list need not hold a delegate for each model row, so the loop runs over the rows shown
        // and not over rowCount(). Comparing row by row works because the list has not been
        // scrolled: the first delegate stands for model row 0.
        QTRY_VERIFY((rows = delegatesOf(list, QStringLiteral("headlineRow"))).size() >= 3);
        for (int row = 0; row < rows.size(); ++row) {
            const QModelIndex index = newsModel->index(row);
            QCOMPARE(textOf(rows.at(row), "headlineText"), newsModel->data(index, NewsModel::HeadlineRole).toString());
            QCOMPARE(textOf(rows.at(row), "timeText"), newsModel->data(index, NewsModel::DateTimeRole).toString());
            QCOMPARE(textOf(rows.at(row), "sourceText"), newsModel->data(index, NewsModel::SourceRole).toString());
            auto *badge = itemOf(rows.at(row), QStringLiteral("secBadge"));
            QCOMPARE(badge->isVisible(), newsModel->checkIfRowIsSEC(row));
        }
        // The same item carries the failure text further down, so this also shows that the first
        // load ended without one.
        QCOMPARE(textOf(list, "headlinesStatus"), QStringLiteral("Older headlines ▾"));

        // Gives the scene time to draw its latest state before the image is taken.
        QTest::qWait(300);
        const QImage image = grab(tab.window.get());
        QVERIFY(isNotBlank(image));
        keepShot(image, QStringLiteral("livenews.png"));

        // Today only: fewer rows, all of today.
        QVERIFY(QMetaObject::invokeMethod(tab.root, "choosePeriod", Q_ARG(QVariant, QStringLiteral("Today"))));
        // Checked without a wait: the period changes within the call, the headlines follow later.
        QCOMPARE(newsModel->day(), QStringLiteral("Today"));
        QTRY_VERIFY_WITH_TIMEOUT(!newsModel->isLoading(), kLong);
        // The date in market time, as the machine's own date and zone have nothing to do with the
        // clock set for the test. Here it is 06/12/2024.
        const QString today = TimeZone::currentMarketWallTime().date().toString(QStringLiteral("MM/dd/yyyy"));
        // No rows at all would pass as well. The listing was chosen for its headlines of earlier
        // days, so it need not have one today.
        for (int row = 0; row < newsModel->rowCount(); ++row)
            QCOMPARE(newsModel->data(newsModel->index(row), NewsModel::DateRole).toString(), today);

        // A period that fails says so.
        proxy.setMethodFault(QStringLiteral("getHeadlines.xml"), QuoteProxyServer::Fault::HttpError, 1);
        QVERIFY(QMetaObject::invokeMethod(tab.root, "choosePeriod", Q_ARG(QVariant, QStringLiteral("Last Week"))));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(list, "headlinesStatus"), QStringLiteral("The headlines could not be loaded. Retry"),
                                  kLong);
        // The rows of the period before must not stay in place under the failure text.
        QCOMPARE(newsModel->rowCount(), 0);
        // Takes no period: it loads again the one already chosen.
        QVERIFY(QMetaObject::invokeMethod(tab.root, "loadPeriod"));
        QTRY_VERIFY_WITH_TIMEOUT(newsModel->rowCount() > 0, kLong);

        // The filings page: the listing's filings with their links.
        tab.root->setProperty("page", 1);
        auto *filings = itemOf(tab.root, QStringLiteral("filings"));
        QVERIFY(filings);
        QTRY_VERIFY_WITH_TIMEOUT(secFilingsModel->rowCount() > 0 && !secFilingsModel->isLoading(), kLong);
        QList<QQuickItem *> filingRows;
        // delegatesOf leaves out hidden items, so this holds once the page has really been turned
        // and not merely when the model has rows.
        QTRY_VERIFY(!(filingRows = delegatesOf(filings, QStringLiteral("filingRow"))).isEmpty());
        for (int row = 0; row < filingRows.size(); ++row) {
            const QModelIndex index = secFilingsModel->index(row);
            QCOMPARE(textOf(filingRows.at(row), "filingDate"), secFilingsModel->data(index, SecFilingsModel::DateRole).toString());
            QCOMPARE(textOf(filingRows.at(row), "filingType"), secFilingsModel->data(index, SecFilingsModel::TypeRole).toString());
            QCOMPARE(textOf(filingRows.at(row), "filingDescription"),
                     secFilingsModel->data(index, SecFilingsModel::DescriptionRole).toString());
            // The peer's filings exist as HTML only.
            QVERIFY(itemOf(filingRows.at(row), QStringLiteral("htmlLink"))->isVisible());
            QVERIFY(!itemOf(filingRows.at(row), QStringLiteral("pdfLink"))->isVisible());
        }
        QCOMPARE(textOf(filings, "filingsStatus"), QStringLiteral("Older filings ▾"));
        QTest::qWait(300);
        const QImage filingsImage = grab(tab.window.get());
        QVERIFY(isNotBlank(filingsImage));
        keepShot(filingsImage, QStringLiteral("livenews-filings.png"));
    }

    void basicsShowsTheListing()
    {
        TabView tab = makeBasicsView();
        QVERIFY(tab.root);
        // As the tab does when it opens the view.
        basicsModel->setListingId(tabListing);
        QVERIFY(idle());
        // The description and the two columns of statistics come in on their own, so each is
        // awaited. The checks below read them without waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!companyProfile->getDescription().isEmpty(), kLong);
        QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsLeft->rowCount() > 0 && keyStatisticsRight->rowCount() > 0, kLong);

        QCOMPARE(textOf(tab.root, "companyName"), companyProfile->getDisplayName());
        // The display name may carry more than the company's plain name, hence the comparison of
        // its beginning.
        QVERIFY(companyProfile->getDisplayName().startsWith(market->listing(market->indexOfSymbol(tabSymbol)).companyName));
        QCOMPARE(textOf(tab.root, "description"), companyProfile->getDescription());

        // Every figure as the model formats it, following live values.
        for (const char *key : {"open", "high", "low", "volume", "week52H", "avgVolume", "mktCap", "shares", "pe", "eps",
                                "float", "close"}) {
            // The key serves three times: "week52H" names the item figure_week52H, the model's
            // property week52H, and the message if the item is missing.
            auto *figure = itemOf(tab.root, QStringLiteral("figure_") + QLatin1String(key));
            QVERIFY2(figure, key);
            QCOMPARE(textOf(figure, "figureValue"), basicsModel->property(key).toString());
        }
        // The comparisons above would also hold for a model that has never received a value, as
        // both sides would show the same. A volume other than 0.00 shows that live data has
        // arrived.
        QVERIFY(textOf(itemOf(tab.root, QStringLiteral("figure_volume")), "figureValue") != QStringLiteral("0.00"));
        // Set and read with no event loop in between, so the binding has to follow at once and no
        // live value can come in to replace the 123.5.
        basicsModel->setHigh(123.5f);
        QCOMPARE(textOf(itemOf(tab.root, QStringLiteral("figure_high")), "figureValue"), QStringLiteral("123.50"));

        // Both columns of key statistics, row by row.
        for (const auto &column : {qMakePair(QStringLiteral("leftStatistics"), keyStatisticsLeft.get()),
                                   qMakePair(QStringLiteral("rightStatistics"), keyStatisticsRight.get())}) {
            auto *shown = itemOf(tab.root, column.first);
            QVERIFY(shown);
            const QList<QQuickItem *> rows = delegatesOf(shown, QStringLiteral("statRow"));
            // All rows of the model have to be there, unlike in the headline list, where a part is
            // enough. The names are compared here; the values are checked in the slot on listing
            // switches.
            QCOMPARE(rows.size(), column.second->rowCount());
            for (int row = 0; row < rows.size(); ++row)
                QCOMPARE(textOf(rows.at(row), "statName"),
                         column.second->data(column.second->index(row), KeyStatisticsModel::NameRole).toString());
        }
        QCOMPARE(textOf(delegatesOf(itemOf(tab.root, QStringLiteral("leftStatistics")),
                                    QStringLiteral("statRow")).first(), "statName"),
                 QStringLiteral("Valuation"));

        // The halted flag and the latest event.
        auto *halted = itemOf(tab.root, QStringLiteral("haltedBadge"));
        // The model's own state first, whichever it is, then the flag forced on, so the badge is
        // seen to follow a change and not just to match by chance.
        QCOMPARE(halted->isVisible(), basicsModel->halted());
        basicsModel->setHalted(true);
        QVERIFY(halted->isVisible());
        basicsModel->eventReceived(QDateTime::currentDateTime(), tabSymbol + QStringLiteral(" is halted"));
        QCOMPARE(textOf(tab.root, "eventText"), tabSymbol + QStringLiteral(" is halted"));
        QCOMPARE(textOf(tab.root, "eventTime"), basicsModel->getEventTime());

        // The map is offered, and the related stocks are the listing's
        // sector and industry peers.
        QVERIFY(itemOf(tab.root, QStringLiteral("mapButton"))->isVisible());
        // The named item is a loader. The view it has loaded is its "item" property, which is null
        // as long as nothing is loaded.
        auto *related = itemOf(tab.root, QStringLiteral("relatedStocks"))->property("item").value<QQuickItem *>();
        QVERIFY(related);
        QCOMPARE(related->objectName(), QStringLiteral("relatedStocksView"));
        QCOMPARE(textOf(related, "sectorText"), relatedModel->sector());
        // The table gets its rows through a layer of its own between it and the model, so it is
        // given time to catch up.
        QTRY_COMPARE(itemOf(related, QStringLiteral("relatedTable"))->property("rowCount").toInt(),
                     relatedModel->rowCount());

        QTest::qWait(300);
        const QImage image = grab(tab.window.get());
        QVERIFY(isNotBlank(image));
        keepShot(image, QStringLiteral("basics.png"));
        basicsModel->setListingId(tabListing);
    }

    // The key statistics of a company, then of a fund (fewer rows, other
    // sections), then of the company again, as a tab's listing switches: the
    // columns are empty from the switch until the reply, then show exactly
    // the new listing's rows, none of the one before.
    void keyStatisticsFollowEachListingSwitch()
    {
        const ListingId fund = fundListing();
        QVERIFY(!fund.isNull());
        TabView tab = makeBasicsView();
        QVERIFY(tab.root);
        // The columns stay for the life of the view while their rows are rebuilt, so the pairs
        // hold the columns and the rows are looked up on every check. A column that is not found
        // gives no rows, which counts as a disagreement once its model has some.
        const QList<QPair<QQuickItem *, KeyStatisticsModel *>> columns{
            {itemOf(tab.root, QStringLiteral("leftStatistics")), keyStatisticsLeft.get()},
            {itemOf(tab.root, QStringLiteral("rightStatistics")), keyStatisticsRight.get()}};
        // What the columns show against what the models hold, row by row;
        // empty when they agree.
        auto disagreement = [&columns]() -> QString {
            // Returns the first difference as text and not a bool, so that QTRY_COMPARE can ask
            // again until it is empty and print the last difference if it never is.
            for (const auto &column : columns) {
                const KeyStatisticsModel *model = column.second;
                const QList<QQuickItem *> rows = delegatesOf(column.first, QStringLiteral("statRow"));
                // First the number of rows: it catches rows left from the listing before, and it
                // makes the row numbers below valid for view and model alike.
                if (rows.size() != model->rowCount())
                    return QStringLiteral("%1 rows shown, %2 held").arg(rows.size()).arg(model->rowCount());
                for (int row = 0; row < rows.size(); ++row) {
                    const QModelIndex at = model->index(row);
                    const QString name = model->data(at, KeyStatisticsModel::NameRole).toString();
                    if (textOf(rows.at(row), "statName") != name)
                        return QStringLiteral("row %1 shows %2 for %3").arg(row).arg(textOf(rows.at(row), "statName"), name);
                    QQuickItem *value = itemOf(rows.at(row), QStringLiteral("statValue"));
                    // A row for which isRowData is false has a name but must keep its value item
                    // hidden. The item is looked up directly because textOf would give its text
                    // whether it shows or not.
                    if (value->isVisible() != model->isRowData(row))
                        return QStringLiteral("row %1 (%2) shows a value: %3").arg(row).arg(name).arg(value->isVisible());
                    const QString text = model->data(at, KeyStatisticsModel::ValueRole).toString();
                    // A search within the text and not an equality, as the view may put more
                    // around the model's value.
                    if (model->isRowData(row) && !value->property("text").toString().contains(text))
                        return QStringLiteral("row %1 (%2) shows %3 for %4")
                            .arg(row)
                            .arg(name, value->property("text").toString(), text);
                }
            }
            return QString();
        };

        // Rows of both columns together, one entry per round: company, fund, company again.
        QList<int> rowCounts;
        // The first round sets the listing the models already hold, so setting the same listing
        // again has to empty the columns too.
        for (const ListingId &listing : {tabListing, fund, tabListing}) {
            keyStatisticsLeft->setListingId(listing);
            keyStatisticsRight->setListingId(listing);
            // Still within the same turn of the event loop as the switch, so no reply can have
            // come in. Rows seen here would be those of the listing before.
            for (const auto &column : columns)
                QCOMPARE(delegatesOf(column.first, QStringLiteral("statRow")).size(), 0);
            QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsLeft->rowCount() > 0 && keyStatisticsRight->rowCount() > 0, kLong);
            QVERIFY(idle());
            QTRY_COMPARE(disagreement(), QString());
            rowCounts << keyStatisticsLeft->rowCount() + keyStatisticsRight->rowCount();
        }
        // The fund's layout is another than the company's.
        QVERIFY2(rowCounts.at(1) < rowCounts.at(0), qPrintable(QStringLiteral("%1 and %2").arg(rowCounts.at(0)).arg(rowCounts.at(1))));
        // Back on the company the count has to be that of the first round: a row of the fund that
        // stayed behind, or a row that was lost, would change it.
        QCOMPARE(rowCounts.at(2), rowCounts.at(0));
    }

    // A short view, scrolled from top to bottom after each listing switch:
    // whatever row of the key statistics is in sight shows its model's row,
    // and the profile's description once it is in sight, though the texts of
    // rows out of sight wait until they come near it.
    void basicsRowsInSightShowTheirRows()
    {
        const ListingId fund = fundListing();
        QVERIFY(!fund.isNull());
        // Another company: the same rows as the tab's listing, other values.
        ListingId company;
        for (int index = 0; index < market->listingCount() && company.isNull(); ++index) {
            const SyntheticMarket::Listing &candidate = market->listing(index);
            if (candidate.stockType != SimpleListingFieldEnum::ETF && !candidate.sector.isEmpty()
                && candidate.symbol != tabSymbol)
                company = provider->listingDatastore()->getListingId(candidate.symbol);
        }
        QVERIFY(!company.isNull());
        // Far lower than the page, so that most of the rows start out of sight and have to be
        // reached by scrolling.
        TabView tab = makeBasicsView(QSize(440, 240));
        QVERIFY(tab.root);
        auto *flick = itemOf(tab.root, QStringLiteral("basicsScroll"));
        QVERIFY(flick);
        const QList<QPair<QQuickItem *, KeyStatisticsModel *>> columns{
            {itemOf(tab.root, QStringLiteral("leftStatistics")), keyStatisticsLeft.get()},
            {itemOf(tab.root, QStringLiteral("rightStatistics")), keyStatisticsRight.get()}};
        // The rows in sight against their model rows; empty when they agree.
        auto disagreementInSight = [&]() -> QString {
            // Both the visible area and the rows are mapped to the scene, as the rows lie in
            // nested items that move with the scrolled content. Rectangles that touch at an edge,
            // or have no height, do not intersect, so such rows are passed over.
            const QRectF sight = flick->mapRectToScene(QRectF(0, 0, flick->width(), flick->height()));
            int shown = 0;
            for (const auto &column : columns) {
                const KeyStatisticsModel *model = column.second;
                const QList<QQuickItem *> rows = delegatesOf(column.first, QStringLiteral("statRow"));
                for (int row = 0; row < rows.size(); ++row) {
                    if (!rows.at(row)->mapRectToScene(QRectF(0, 0, rows.at(row)->width(), rows.at(row)->height()))
                             .intersects(sight))
                        continue;
                    ++shown;
                    const QModelIndex at = model->index(row);
                    const QString name = model->data(at, KeyStatisticsModel::NameRole).toString();
                    if (textOf(rows.at(row), "statName") != name)
                        return QStringLiteral("row %1 shows %2 for %3").arg(row).arg(textOf(rows.at(row), "statName"), name);
                    const QString value = model->data(at, KeyStatisticsModel::ValueRole).toString();
                    if (model->isRowData(row) && !textOf(rows.at(row), "statValue").contains(value))
                        return QStringLiteral("row %1 (%2) shows %3 for %4")
                            .arg(row)
                            .arg(name, textOf(rows.at(row), "statValue"), value);
                }
            }
            // Agreement is reported with the count, for instance "7 rows in sight", and a
            // difference with one of the texts above. Callers therefore look at the ending, and
            // the scroll loop reads the number back from the first word.
            return QStringLiteral("%1 rows in sight").arg(shown);
        };

        // The order brings out two kinds of leftover. From fund to company the rows themselves
        // change; from company to the tab's listing the names stay and the values differ, so a row
        // with old texts is found by its value.
        for (const ListingId &listing : {tabListing, fund, company, tabListing}) {
            companyProfile->setListingId(listing);
            keyStatisticsLeft->setListingId(listing);
            keyStatisticsRight->setListingId(listing);
            QTRY_VERIFY_WITH_TIMEOUT(keyStatisticsLeft->rowCount() > 0 && keyStatisticsRight->rowCount() > 0, kLong);
            QVERIFY(idle());
            // The profile loads apart from the statistics. Its symbol tells that the model has
            // moved on to this listing, before its description and sector are compared below.
            QTRY_VERIFY_WITH_TIMEOUT(companyProfile->getSymbol() == provider->listingDatastore()->getValue(
                                         listing, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today),
                                     kLong);
            // Looks at the top of the page. "0 rows in sight" passes here as well; rowsSeen below
            // makes sure that rows have come by.
            QTRY_VERIFY2(disagreementInSight().endsWith(QLatin1String("rows in sight")), qPrintable(disagreementInSight()));
            // Live values change rows now and then: a row shows its texts
            // the moment it is scrolled to, not at its next change.
            int rowsSeen = 0;
            // Steps of 90 are smaller than the window's 240, so successive positions overlap and
            // no row is jumped over. The end is worked out anew at each step, as the content may
            // grow when rows receive their texts. With content 700 high and a scroll area of 240
            // the end is 460: the positions are 0, 90 and so on to 450, then 540 is cut to 460 and
            // the loop stops.
            for (qreal y = 0;; y += 90) {
                const qreal bottom = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
                flick->setProperty("contentY", std::min(y, bottom));
                // Read directly after the scroll, with no event loop in between, so a row that
                // fills in its texts some time later fails.
                const QString inSight = disagreementInSight();
                QVERIFY2(inSight.endsWith(QLatin1String("rows in sight")), qPrintable(inSight));
                // Adds up sightings and not different rows: one in sight at three positions counts
                // three times.
                rowsSeen += inSight.section(QLatin1Char(' '), 0, 0).toInt();
                if (y >= bottom)
                    break;
            }
            QVERIFY(rowsSeen > 0);
            // Done with the page still at its end, after all of it has passed through the window,
            // so texts that wait for sight have had their turn. A listing without a profile has
            // nothing to compare.
            if (companyProfile->getProfileAvailable()) {
                QCOMPARE(textOf(tab.root, "description"), companyProfile->getDescription());
                QCOMPARE(textOf(tab.root, "website"), companyProfile->getWebsite());
                QList<QQuickItem *> lines;
                collectItems(tab.root, QStringLiteral("profileLine"), lines);
                QVERIFY(!lines.isEmpty());
                // The first profile line in tree order is the sector.
                QCOMPARE(textOf(lines.first(), "profileValue"), companyProfile->getSector());
            }
            // The next listing starts from the top again, with the lower rows out of sight when
            // the switch comes.
            flick->setProperty("contentY", 0);
        }
    }

    // Scrolled out of sight, the related stocks build no rows on a listing
    // switch; scrolled into sight, they show the new listing's group.
    void relatedStocksWaitForSight()
    {
        ListingId company;
        for (int index = 0; index < market->listingCount() && company.isNull(); ++index) {
            const SyntheticMarket::Listing &candidate = market->listing(index);
            if (!candidate.sector.isEmpty() && candidate.symbol != tabSymbol)
                company = provider->listingDatastore()->getListingId(candidate.symbol);
        }
        QVERIFY(!company.isNull());
        // A second model on the same store, tied to no view. Nothing tells it that it is out of
        // sight, so it builds its rows at once and gives the expected numbers.
        RelatedStocksModel reference(provider->listingDatastore(), nullptr);
        reference.setLIsting(company);
        // With an empty group the comparisons below would hold even if the view's model never
        // built a row.
        QVERIFY(reference.rowCount() > 0);

        TabView tab = makeBasicsView(QSize(440, 240));
        QVERIFY(tab.root);
        auto *flick = itemOf(tab.root, QStringLiteral("basicsScroll"));
        // The view reports this to the model after it has been laid out, hence the wait. Switching
        // the listing earlier would let the model build its rows at once.
        QTRY_VERIFY(!relatedModel->isInSight());
        relatedModel->setLIsting(company);
        QCOMPARE(relatedModel->rowCount(), 0);

        // Scrolls to the very end of the page, where the related stocks come into sight.
        flick->setProperty("contentY",
                           std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height()));
        QTRY_VERIFY(relatedModel->isInSight());
        // No wait: the rows have to be there by the time the model says that it is in sight.
        QCOMPARE(relatedModel->rowCount(), reference.rowCount());
        auto *related = itemOf(tab.root, QStringLiteral("relatedStocks"))->property("item").value<QQuickItem *>();
        QVERIFY(related);
        QCOMPARE(textOf(related, "sectorText"), reference.sector());
        QTRY_COMPARE(itemOf(related, QStringLiteral("relatedTable"))->property("rowCount").toInt(), reference.rowCount());

        // Out of sight again, the next switch drops the rows it no longer
        // shows.
        flick->setProperty("contentY", 0);
        QTRY_VERIFY(!relatedModel->isInSight());
        relatedModel->setLIsting(tabListing);
        QCOMPARE(relatedModel->rowCount(), 0);
        // Set on the model directly, without scrolling. It also leaves the shared model with the
        // rows of the tab's listing for the slots that follow.
        relatedModel->setInSight(true);
        QVERIFY(relatedModel->rowCount() > 0);
    }

    // QML looks up relative file names in the folder of the file that uses them. The copy of
    // Basics.qml therefore finds the small rectangle written next to it under the name of the
    // related stocks' view.
    void relatedStocksShowOnceTheirViewExists()
    {
        // A folder of views where "RelatedStocks.qml" exists.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Basics with the views it is built of.
        for (const QString &file : {QStringLiteral("Basics.qml"), QStringLiteral("ElidedText.qml"),
                                    QStringLiteral("PlainToolTip.qml")})
            QVERIFY(QFile::copy(qmlFile(file), folder.filePath(file)));
        QFile related(folder.filePath(QStringLiteral("RelatedStocks.qml")));
        QVERIFY(related.open(QIODevice::WriteOnly));
        related.write("import QtQuick 2.15\nRectangle { objectName: \"relatedView\"; implicitHeight: 120; color: \"green\" }\n");
        // Closed before the page is loaded, so that the text is on disk when the engine reads it.
        related.close();

        // Declared before the page object, which is thus destroyed first, while its context and
        // engine still exist. The window is never shown, as the checks read properties and need no
        // picture.
        QQuickView window;
        connect(window.engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        auto *context = new QQmlContext(window.engine()->rootContext(), &window);
        context->setContextProperty(QStringLiteral("basicsModel"), basicsModel.get());
        context->setContextProperty(QStringLiteral("keyStatisticsLeftModel"), keyStatisticsLeft.get());
        context->setContextProperty(QStringLiteral("keyStatisticsRightModel"), keyStatisticsRight.get());
        context->setContextProperty(QStringLiteral("companyProfile"), companyProfile.get());
        QQmlComponent component(window.engine(), QUrl::fromLocalFile(folder.filePath(QStringLiteral("Basics.qml"))));
        std::unique_ptr<QObject> basics(component.create(context));
        QVERIFY2(basics, qPrintable(component.errorString()));
        auto *loader = itemOf(qobject_cast<QQuickItem *>(basics.get()), QStringLiteral("relatedStocks"));
        QVERIFY(loader);
        auto *view = loader->property("item").value<QQuickItem *>();
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("relatedView"));
        // The rectangle's implicit height is 120; the loader's height of 160 is what the page
        // gives it.
        QCOMPARE(loader->height(), 160.0);
    }

    // Walks the calendar from Wednesday 12 June to Friday the 14th, on to the 21st, back to the
    // 20th, and ends with a failed request for the 17th. Each step starts from the strip the one
    // before has left.
    void calendarShowsTheWeeksCounts()
    {
        TabView tab = makeView(QStringLiteral("CalendarView.qml"), QSize(520, 400),
                               {{QStringLiteral("calendarController"), calendarController.get()},
                                {QStringLiteral("calendarListModel"), calendarListModel.get()},
                                {QStringLiteral("calendarWidget"), calendarWidget.get()}});
        QVERIFY(tab.root);
        QVERIFY(idle());
        // The heading's day (the program's today), its strip and its counts.
        const QDate start = calendarWidget->selectedDate();
        QCOMPARE(textOf(tab.root, "eventDate"), start.toString(QStringLiteral("MM/dd/yyyy")));
        QCOMPARE(calendarListModel->rowCount(), 6);
        QList<QQuickItem *> cells = delegatesOf(tab.root, QStringLiteral("dayCell"));
        QCOMPARE(cells.size(), 6);
        for (int row = 0; row < cells.size(); ++row) {
            // The cell shows the day of the month alone, for instance "12".
            QCOMPARE(textOf(cells.at(row), "dayDate"), QString::number(calendarListModel->dateOfRow(row).day()));
            QCOMPARE(cells.at(row)->property("isSelected").toBool(), calendarListModel->isSelected(row));
        }

        // Tomorrow and the day after, chosen on the strip.
        const auto content = proxy.marketContent();
        // Earnings come from the market's listings, the other four counts from the content. On a
        // Saturday or Sunday, days 6 and 7, no earnings are expected. The order of the list has to
        // be that of the names in shownCounts.
        auto expected = [&](const QDate &date) {
            const MarketContent::EventCounts counts = content->eventCounts(date);
            const int earnings = date.dayOfWeek() <= 5 ? market->listingsWithEarnings(date).size() : 0;
            return QStringList{QString::number(earnings), QString::number(counts.dividends), QString::number(counts.guidance),
                               QString::number(counts.revisions), QString::number(counts.splits)};
        };
        auto shownCounts = [&tab]() {
            QStringList values;
            for (const char *name : {"count_earnings", "count_dividends", "count_guidance", "count_revisions", "count_splits"})
                values.append(textOf(itemOf(tab.root, QLatin1String(name)), "countValue"));
            return values;
        };
        // The market's Friday, two rows after its Wednesday.
        int friday = -1;
        for (int row = 0; row < calendarListModel->rowCount(); ++row) {
            if (calendarListModel->dateOfRow(row) == QDate(2024, 6, 14))
                friday = row;
        }
        QVERIFY(friday >= 0);
        // Item positions are mapped to the scene, which is what the window takes for a click. The
        // cells were collected before any change of the strip, so row and cell still belong
        // together.
        QTest::mouseClick(tab.window.get(), Qt::LeftButton, Qt::NoModifier,
                          cells.at(friday)->mapToScene(QPointF(cells.at(friday)->width() / 2, 10)).toPoint());
        QTRY_COMPARE_WITH_TIMEOUT(shownCounts(), expected(QDate(2024, 6, 14)), kLong);
        QCOMPARE(textOf(tab.root, "eventDate"), QStringLiteral("06/14/2024"));
        QVERIFY(idle());
        // Choosing a day has moved the strip, which may have replaced the cells, so the old
        // pointers are not used again. The first cell now stands for the 14th.
        cells = delegatesOf(tab.root, QStringLiteral("dayCell"));
        QTRY_COMPARE(textOf(cells.at(0), "dayEarnings"),
                     QStringLiteral("%1 earn.").arg(calendarListModel->data(calendarListModel->index(0), CalendarListModel::EarningsRole).toInt()));
        QVERIFY(calendarListModel->data(calendarListModel->index(0), CalendarListModel::EarningsRole).toInt() >= 0);

        QTest::qWait(300);
        const QImage image = grab(tab.window.get());
        QVERIFY(isNotBlank(image));
        keepShot(image, QStringLiteral("calendar.png"));

        // A Friday starts its strip; the next week starts on the strip's last
        // Friday, selected.
        QCOMPARE(calendarListModel->dateOfRow(0), QDate(2024, 6, 14));
        auto *next = itemOf(tab.root, QStringLiteral("nextWeek"));
        QTest::mouseClick(tab.window.get(), Qt::LeftButton, Qt::NoModifier,
                          next->mapToScene(QPointF(next->width() / 2, next->height() / 2)).toPoint());
        QTRY_COMPARE(calendarListModel->dateOfRow(0), QDate(2024, 6, 21));
        QVERIFY(calendarListModel->isSelected(0));
        QCOMPARE(textOf(tab.root, "eventDate"), QStringLiteral("06/21/2024"));
        QTRY_COMPARE_WITH_TIMEOUT(shownCounts(), expected(QDate(2024, 6, 21)), kLong);
        // And back: the Thursday before.
        auto *previous = itemOf(tab.root, QStringLiteral("prevWeek"));
        QTest::mouseClick(tab.window.get(), Qt::LeftButton, Qt::NoModifier,
                          previous->mapToScene(QPointF(previous->width() / 2, previous->height() / 2)).toPoint());
        QTRY_COMPARE(textOf(tab.root, "eventDate"), QStringLiteral("06/20/2024"));
        // The strip leaves out weekends. Starting on Friday the 14th its six rows are the 14th,
        // 17th, 18th, 19th, 20th and 21st, which puts the Thursday at row 4.
        QVERIFY(calendarListModel->isSelected(4));
        QTRY_COMPARE_WITH_TIMEOUT(shownCounts(), expected(QDate(2024, 6, 20)), kLong);

        // A count that could not be had shows as a dash.
        QVERIFY(idle());
        // Armed after the wait for idle, so that the single fault meets the request made below and
        // not one still under way from the step before.
        proxy.setMethodFault(QStringLiteral("getEventCount"), QuoteProxyServer::Fault::HttpError, 1);
        QVERIFY(QMetaObject::invokeMethod(tab.root, "show", Q_ARG(QVariant, QDateTime(QDate(2024, 6, 17), QTime(12, 0))),
                                          Q_ARG(QVariant, false)));
        // The list stands in parentheses because the preprocessor would take the commas within the
        // braces as separators of the macro's arguments. The one failed request leaves a dash in
        // all five counts.
        QTRY_COMPARE_WITH_TIMEOUT(shownCounts(), (QStringList{"–", "–", "–", "–", "–"}), kLong);
    }
};

// The class with Q_OBJECT is defined in a source file, so the code moc generates for it has to be
// included at its end.
QTEST_MAIN(TestResearchViews)
#include "tst_researchviews.moc"
