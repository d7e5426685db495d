/*
 * Puts a small fixed market into Stores, sends batches of listing ids, and compares what the
 * filter, the scans and their controller make of them with what the prices, headlines and lists
 * call for. The filter tests watch the accepted and rejected signals of NewsDataFilterModel, whose
 * worker thread judges the batches. The scan tests read rows, stored XML and followed lists from
 * NewsDataModel, and the controller tests build NewsController again on the files it left. Worker
 * decisions arrive through the event loop, so a test must wait before it compares them, whereas
 * direct calls such as addListing() can be checked at once. Stores are made anew for each test and
 * the save folder is removed after it.
 */
#include "newsscanfixture.h"

#include <leftpanelcontroller.h>
#include <mainwindowbase.h>
#include <newscontroller.h>
#include <newsdatafiltermodel.h>
#include <newsdatamodel.h>
#include <newsscanwidget.h>
#include <peruserfile.h>
#include <profile.h>
#include <secondaryfilterdata.h>
#include <settings.h>
#include <timezone.h>
#include <uiconstants.h>
#include <utilities.h>
#include <watchlistcontroller.h>
#include <watchlistsmodel.h>

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QQuickWidget>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

#include <optional>
#include <thread>

#include "../core/serialmessagehandler.h"
#include "../common/localzone.h"
#include "../common/qmlwarningcheck.h"

using namespace NewsScanFixture;

// The news scans: the listing filter and its worker, the scan model, its
// stored form, and the controller with its per-user file.
namespace {

// The window the controllers are given. It hands out whatever watchlist controller the test has
// put into `watchlists` and does not own it, so the pointer must be cleared or replaced before
// that controller goes.
class TestWindow : public MainWindowBase
{
public:
    WatchlistController *watchlists = nullptr;
    bool isPrevDayChecked() const override { return false; }
    WatchlistController *getWatchlistController() const override { return watchlists; }
};

// Stands in for the system browser.
class Browser : public QObject
{
    Q_OBJECT
public:
    // Registers the slot by its name, so `open` must stay a slot that takes one QUrl. Of all
    // schemes just http is caught here; an address of another scheme would not reach `opened`.
    Browser()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    }
    // Gives http addresses back to the platform, so that no later test sends an address to a
    // Browser that is gone.
    ~Browser() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Reads the first argument of each recorded signal, in the order the signals came. Repeats are
// kept, so a listing accepted twice is in the list twice and a test can count on that. The
// arguments travel in a QVariant, which is why initTestCase() registers ListingId.
QList<int> idsOf(const QSignalSpy &spy)
{
    QList<int> ids;
    for (const QList<QVariant> &call : spy)
        ids.append(call.first().value<ListingId>().toInt());
    return ids;
}

// Goes by row from top to bottom, so a comparison with this list checks the order of the rows as
// well as their texts.
QStringList headlines(const NewsDataModel &scan)
{
    QStringList texts;
    for (int row = 0; row < scan.rowCount(); ++row)
        texts.append(scan.data(scan.index(row), NewsDataModel::HeadlineRole).toString());
    return texts;
}

// Waits until the worker has taken and judged the batch: its rows are the
// listings it accepted.
bool waitForRows(NewsDataFilterModel &filter, int rows)
{
    // Polls for up to five seconds and runs the event loop between the polls, so queued signals
    // can be delivered while this waits. It returns false when the time is up, hence callers wrap
    // it in QVERIFY.
    return QTest::qWaitFor(
        [&] {
            // The row list is shared with the worker thread, so its size is read between tryLock()
            // and unlock() and copied out before the comparison.
            filter.tryLock(-1);
            const int n = filter.getItemList()->size();
            filter.unlock();
            return n == rows;
        },
        5000);
}

QString savePath()
{
    return NewsController::filePath();
}

// A scan's "model" element as the scans file holds it.
QByteArray serializedModel(const NewsDataModel &scan)
{
    // serialize() writes attributes and children into an element that is already open, so the
    // "model" element has to be opened before the call and closed after it. The result has a
    // single root element and can be parsed as a document of its own.
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartElement(QStringLiteral("model"));
    scan.serialize(writer);
    writer.writeEndElement();
    return bytes;
}


// The window's watchlists and news scans, saved to their files and made
// again from them as at a restart.
struct Session
{
    // Borrowed from the test's stores, which must outlive the session.
    MarketDataProvider *provider;
    // Declared before the controllers, which keep a pointer to it: members go in reverse order, so
    // the window is still there when they are destroyed.
    TestWindow window;
    std::unique_ptr<WatchlistController> watchlists;
    std::unique_ptr<NewsController> scans;

    explicit Session(MarketDataProvider *dataLayer) : provider(dataLayer) { start(); }
    ~Session() { stop(); }
    void start()
    {
        // The order matters. The news controller is given only the provider and the window, and
        // the scans it reads from the file follow lists by title, so the lists must exist and be
        // reachable through the window before it is built.
        watchlists = std::make_unique<WatchlistController>(provider, &window);
        window.watchlists = watchlists.get();
        scans = std::make_unique<NewsController>(provider, &window);
    }
    void stop()
    {
        // The scans go first because they hold pointers to lists the watchlist controller owns.
        // The last line deletes what was handed to deleteLater(): no event loop may run before the
        // next start(), so those objects would otherwise live on into the next run.
        scans.reset();
        window.watchlists = nullptr;
        watchlists.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void restart()
    {
        // Both files are written explicitly here, so this restart does not show whether changes
        // reach the files by themselves. Pointers to lists or scans taken earlier dangle
        // afterwards and must be looked up again.
        watchlists->saveAll();
        scans->saveAll();
        stop();
        start();
    }
    // Null when there is no scan at that index, since the cast of a null pointer is null too.
    NewsDataModel *scan(int index = 0) const { return qobject_cast<NewsDataModel *>(scans->getModelAt(index)); }
    WatchlistsModel *lists() const { return watchlists->getModel(); }
    // The list of that title after `rank` others of it.
    LiveDataModel *list(const QString &title, int rank = 0) const
    {
        // `rank` counts down only on a title that matches, because && stops at the first false
        // operand. With lists Tech, Bio, Tech and rank 1, the first Tech lowers rank to 0, Bio
        // leaves it alone and the second Tech is returned. Null when there are too few lists of
        // that title.
        for (int row = 0; row < lists()->rowCount(); ++row) {
            LiveDataModel *model = lists()->modelAt(row);
            if (model->title() == title && rank-- == 0)
                return model;
        }
        return nullptr;
    }
    // Removes a user list as its bar's button does, and lets it be deleted.
    void remove(LiveDataModel *list)
    {
        // The list object is deleted by the time this returns, so the caller's pointer must not be
        // used again.
        watchlists->removeModel(list);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The lists a scan follows once the program has read its file again, in a
// reference of lists that each have a `token` and a `title`, in the lists'
// order. The file names the followed lists by title: the n-th mention of a
// title is the n-th list of that title, and a list is followed once.
template<class List>
QVector<int> followedAfterRestart(const QVector<int> &followed, const QVector<List> &lists)
{
    const auto titleOf = [&lists](int token) {
        for (const List &list : lists) {
            if (list.token == token)
                return list.title;
        }
        return QString();
    };
    // How many times each title has been named so far. Titles cannot tell which of two namesakes
    // was meant, so both order and identity can shift: with lists 4 and 7 both titled Tech, a scan
    // that followed 7 alone comes back following 4, and one that followed 7 then 4 comes back as
    // 4, 7.
    QHash<QString, int> mentions;
    QVector<int> read;
    for (int token : followed) {
        const QString title = titleOf(token);
        // Takes the number of earlier mentions as this mention's rank and counts this one. The
        // loop below uses up the copy, not the stored count. A mention with no list left for its
        // rank adds nothing.
        int rank = mentions[title]++;
        for (const List &list : lists) {
            if (list.title == title && rank-- == 0) {
                if (!read.contains(list.token))
                    read.append(list.token);
                break;
            }
        }
    }
    return read;
}

} // namespace

// Qt Test runs the private slots as test cases in the order they are declared, with init() before
// and cleanup() after each. A slot whose name ends in _data supplies the rows for the slot of the
// same name, which is then run once per row.
class TestNewsScans : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<Stores> m_stores;
    // Made before the stores and let go of after them, see init() and cleanup().
    std::unique_ptr<PriceCompiler> m_compiler;

    // Listings 1 to 4 at 5, 15, 25 and 35; 5 (EEE) has no news.
    void standardMarket()
    {
        // Many expected counts below rest on these prices. Under "(Last >= 10)" AAA fails and the
        // other four pass. EEE has the same price as BBB, so the two differ only in that a test
        // can give BBB a headline and leave EEE without one.
        m_stores->addListing(1, QStringLiteral("AAA"), 5);
        m_stores->addListing(2, QStringLiteral("BBB"), 15);
        m_stores->addListing(3, QStringLiteral("CCC"), 25);
        m_stores->addListing(4, QStringLiteral("DDD"), 35);
        m_stores->addListing(5, QStringLiteral("EEE"), 15);
    }

private slots:
    void initTestCase()
    {
        // The two handlers are installed before anything else, so that messages from the remaining
        // set-up already pass through them.
        QmlWarningCheck::install();
        SerialMessageHandler::install();
        // ListingId crosses from the worker thread in queued signals and is kept by QSignalSpy in
        // a QVariant; both need the type known to Qt's meta-type system under the name the signals
        // use.
        qRegisterMetaType<ListingId>("ListingId");
        SimpleListingFieldEnum::fillFields();
        TimeZone::init();
        // The name of the scans file is built from the profile's user name, so the profile is set
        // before any test asks for a path.
        Profile::instance()->setEmail(QStringLiteral("trader@example.com"));
    }

    void init()
    {
        m_compiler = std::make_unique<PriceCompiler>();
        m_stores = std::make_unique<Stores>();
        standardMarket();
    }

    void cleanup()
    {
        // Takes things down in the reverse order of init(). The folder goes last, after the
        // objects still waiting for their deletion, so that the next test finds no saved lists or
        // scans.
        m_stores.reset();
        m_compiler.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(Utilities::getSaveLocation()).removeRecursively();
    }

    // --- The listing filter ----------------------------------------------

    void workerReportsOnlyListingsWithNews()
    {
        // BBB and EEE both stand at 15 and both meet the condition, so the headline is the one
        // thing that separates them.
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        // EEE passes too, but has no news.
        sendBatch({2, 5});
        // One row, not two: EEE is left out of the worker's rows as well as out of the signals.
        QVERIFY(waitForRows(filter, 1));
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(idsOf(accepted), QList<int>{2});
        // A report that must not come cannot be waited for, so the test gives a late one for EEE
        // 100 ms to turn up before it counts again.
        QTest::qWait(100);
        QCOMPARE(accepted.size(), 1);
    }

    void acceptedKeptRejectedAndAcceptedAgain()
    {
        // Follows BBB through its changes: 15 is accepted, 15 again is silent, 8 is rejected and
        // loses its row, 12 is accepted a second time. Signals mark the crossings of the condition
        // and not each judgement.
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        QSignalSpy rejected(&filter, &NewsDataFilterModel::listingRejected);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        sendBatch({2});
        QTRY_COMPARE(accepted.size(), 1);
        // Still passing: no second report.
        sendBatch({2});
        QTest::qWait(200);
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(rejected.size(), 0);
        m_stores->setLast(2, 8);
        sendBatch({2});
        QTRY_COMPARE(rejected.size(), 1);
        QVERIFY(waitForRows(filter, 0));
        m_stores->setLast(2, 12);
        sendBatch({2});
        QTRY_COMPARE(accepted.size(), 2);
        QCOMPARE(idsOf(rejected), QList<int>{2});
    }

    void theSecondaryConditionAppliesToo()
    {
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        m_stores->addNews({QStringLiteral("CCC")}, QStringLiteral("C news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        QSignalSpy rejected(&filter, &NewsDataFilterModel::listingRejected);
        // Both conditions must hold. BBB at 15 lies within 10 to 20; CCC at 25 meets the first
        // condition and fails this one.
        filter.setSecondaryFilterCondition(QStringLiteral("(Last <= 20)"));
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        // CCC passes the condition but not the secondary one.
        sendBatch({2, 3});
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(idsOf(accepted), QList<int>{2});
        // BBB leaves the secondary range.
        m_stores->setLast(2, 22);
        // BBB now stands at 22, which still meets "(Last >= 10)", so the rejection can come from
        // the secondary condition alone.
        sendBatch({2, 3});
        QTRY_COMPARE(rejected.size(), 1);
        QTest::qWait(100);
        QCOMPARE(accepted.size(), 1);
    }

    void addListingJudgesOfferedSymbols()
    {
        // addListing() judges in the calling thread and signals before it returns, so no
        // comparison here has to wait. No headline is added in this test, yet BBB is accepted: the
        // need for news that the worker applies is not applied here.
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        // None of these three is taken in: "-" and "ZZZ" name no listing of the market, and AAA
        // stands at 5, below the bound.
        filter.addListing(QStringLiteral("-"));
        filter.addListing(QStringLiteral("ZZZ"));
        filter.addListing(QStringLiteral("AAA"));
        QCOMPARE(accepted.size(), 0);
        // The symbol is trimmed and its case ignored, so this finds BBB.
        filter.addListing(QStringLiteral(" bbb "));
        QCOMPARE(idsOf(accepted), QList<int>{2});
        // Accepted once until the next reset, even when it would now fail.
        m_stores->setLast(2, 1);
        filter.addListing(QStringLiteral("BBB"));
        QCOMPARE(accepted.size(), 1);
        // A listing that failed is judged again.
        m_stores->setLast(1, 11);
        filter.addListing(QStringLiteral("AAA"));
        QCOMPARE(idsOf(accepted), (QList<int>{2, 1}));
        // addListing adds no row.
        QCOMPARE(filter.getItemList()->size(), 0);
    }

    // A listing taken in when offered is let go as soon as the worker finds
    // it failing, not only after the worker has once seen it pass.
    void aListingTakenInWhenOfferedIsLetGo_data()
    {
        // Both rows lead to the same state, BBB taken in without the worker having judged it, by
        // the two ways a listing can be offered.
        QTest::addColumn<bool>("byReset");
        QTest::newRow("offered by a reset") << true;
        QTest::newRow("offered with a headline") << false;
    }

    void aListingTakenInWhenOfferedIsLetGo()
    {
        QFETCH(bool, byReset);
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        QSignalSpy rejected(&filter, &NewsDataFilterModel::listingRejected);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        if (byReset)
            filter.resetModel();
        else
            filter.addListing(QStringLiteral("BBB"));
        // A reset takes in every passing listing of the market.
        QVERIFY(idsOf(accepted).contains(2));
        // The number depends on the row, four listings after a reset and one after addListing(),
        // so later counts are given relative to it.
        const int taken = accepted.size();
        m_stores->setLast(2, 8);
        sendBatch({2});
        QTRY_COMPARE(idsOf(rejected), QList<int>{2});
        // Once; offered again while failing it stays out, passing it comes in.
        sendBatch({2});
        // BBB stands at 8 here, so neither the batch nor the offer may signal anything: it is out
        // already and still fails.
        filter.addListing(QStringLiteral("BBB"));
        QTest::qWait(200);
        QCOMPARE(rejected.size(), 1);
        QCOMPARE(accepted.size(), taken);
        m_stores->setLast(2, 12);
        filter.addListing(QStringLiteral("BBB"));
        QCOMPARE(accepted.size(), taken + 1);
        QCOMPARE(idsOf(accepted).last(), 2);
    }

    void withoutAConditionOnlyTheSecondaryOneJudges()
    {
        // With no main condition the worker reports nothing for a batch, while addListing() still
        // judges by the secondary condition, or accepts any known listing while there is none.
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        // Empty conditions, markets and listing ids build no condition.
        filter.setFilterCondition(QString(), QString(), QStringLiteral("ALL"), QStringLiteral("ALL"), QString());
        QVERIFY(!filter.hasFilterCondition());
        sendBatch({2});
        QTest::qWait(200);
        QCOMPARE(accepted.size(), 0);
        // AAA at 5 comes in because nothing judges it yet.
        filter.addListing(QStringLiteral("AAA"));
        QCOMPARE(accepted.size(), 1);
        filter.setSecondaryFilterCondition(QStringLiteral("(Last >= 10)"));
        filter.addListing(QStringLiteral("CCC"));
        filter.addListing(QStringLiteral("BBB"));
        // Forgets which listings were accepted. Without this the next offer of AAA would be passed
        // over as already taken in and would prove nothing; now it is judged again, fails at 5 and
        // leaves the list at 1, 3, 2.
        filter.clearLiveDataModel();
        filter.addListing(QStringLiteral("AAA"));
        QCOMPARE(idsOf(accepted), (QList<int>{1, 3, 2}));
    }

    // A batch judged under the old condition arrives after the condition
    // changed: it is not applied.
    void aStaleBatchIsDropped()
    {
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        sendBatch({2});
        // The worker has judged it; its decision waits in the queue.
        QVERIFY(waitForRows(filter, 1));
        filter.clearLiveDataModel();
        // BBB at 15 met the old bound and misses this one, so an acceptance of 2 from here on
        // could only come from the batch judged before the change.
        filter.setFilterCondition(QStringLiteral("(Last >= 30)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        QTest::qWait(200);
        QCOMPARE(accepted.size(), 0);
        // The new condition works.
        sendBatch({2, 4});
        QTest::qWait(200);
        QCOMPARE(accepted.size(), 0);
        m_stores->addNews({QStringLiteral("DDD")}, QStringLiteral("D news"));
        sendBatch({2, 4});
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(idsOf(accepted), QList<int>{4});
    }

    // A condition changed (without a clear) while a batch's decision waits:
    // the listing that batch took in is judged again under the new condition
    // and announced then, not kept silently.
    void aListingTakenInByAStaleBatchIsAnnouncedLater()
    {
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        sendBatch({2});
        QVERIFY(waitForRows(filter, 1));
        // BBB at 15 meets both the old bound and this one. A worker that merely compared the
        // result with its own rows would see BBB there already, find nothing changed and never
        // announce it.
        filter.setFilterCondition(QStringLiteral("(Last >= 5)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        QTest::qWait(200);
        QCOMPARE(accepted.size(), 0);
        sendBatch({2});
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(idsOf(accepted), QList<int>{2});
    }

    // A reset that waits for the worker's lock does not apply a batch that
    // arrives meanwhile: that batch was judged before the reset.
    void aBatchArrivingDuringAResetIsStale()
    {
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        sendBatch({2});
        QVERIFY(waitForRows(filter, 1));
        // The reset offers every listing: BBB, CCC, DDD and EEE pass.
        filter.resetModel();
        QTest::qWait(200);
        // One report for each of the four passing listings. A second report of BBB would be the
        // decision made before the reset.
        QCOMPARE(accepted.size(), 4);
        QCOMPARE(idsOf(accepted).count(2), 1);
    }

    void removeFilterStopsTheWorkerAndANewConditionRestartsIt()
    {
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        QSignalSpy accepted(&filter, &NewsDataFilterModel::listingAccepted);
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        // The worker's start is awaited, whereas its stop is checked directly after
        // removeFilter(): that call returns only once the worker is no longer running.
        QTRY_VERIFY(filter.isWorkerRunning());
        filter.removeFilter();
        QVERIFY(!filter.isWorkerRunning());
        QVERIFY(!filter.hasFilterCondition());
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        QTRY_VERIFY(filter.isWorkerRunning());
        sendBatch({2});
        QTRY_COMPARE(accepted.size(), 1);
    }

    // Destroyed while its worker judges a large batch: the worker finishes,
    // the thread ends and nothing reaches the destroyed filter.
    void aCleanStopWhileTheWorkerIsBusy()
    {
        // The ids begin at 100 to stay clear of listings 1 to 5. All 2000 listings stand at 20 and
        // have news, so a single decision that got through would raise the count at once.
        QList<int> ids;
        for (int id = 100; id < 2100; ++id) {
            m_stores->addListing(id, QStringLiteral("S%1").arg(id), 20);
            m_stores->addNews({QStringLiteral("S%1").arg(id)}, QStringLiteral("news"));
            ids.append(id);
        }
        // On the heap, so that the test can choose the moment it is destroyed.
        auto *filter = new NewsDataFilterModel(m_stores->listings(), m_stores->news());
        int reports = 0;
        connect(filter, &NewsDataFilterModel::listingAccepted, this, [&reports] { ++reports; });
        filter->setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                   QStringLiteral("ALL"), QString());
        QTRY_VERIFY(filter->isWorkerRunning());
        for (int i = 0; i < 5; ++i)
            sendBatch(ids);
        // No event is processed between the batches and this line, so the filter goes while the
        // worker's decisions are still queued or still being made.
        delete filter;
        // Delivers whatever is left in the queue; an event still aimed at the destroyed filter
        // would show here.
        QCoreApplication::processEvents();
        QTest::qWait(100);
        QCOMPARE(reports, 0);
    }

    // Headlines and batches arriving while the worker judges, and the
    // condition changing under it; run under ThreadSanitizer to check the
    // locks. The end state is the one the last condition gives.
    void newsArrivesWhileTheWorkerJudges()
    {
        // 300 listings with prices from 0 to 49, each price occurring six times, so every bound
        // used below divides them.
        QList<int> ids;
        for (int id = 100; id < 400; ++id) {
            m_stores->addListing(id, QStringLiteral("S%1").arg(id), float(id % 50));
            ids.append(id);
        }
        NewsDataFilterModel filter(m_stores->listings(), m_stores->news());
        // Mirrors the filter through its signals. The connections name the test object as their
        // context, so both lambdas run in the test's thread and the set needs no lock.
        QSet<int> passing;
        connect(&filter, &NewsDataFilterModel::listingAccepted, this,
                [&passing](const ListingId &id) { passing.insert(id.toInt()); });
        connect(&filter, &NewsDataFilterModel::listingRejected, this,
                [&passing](const ListingId &id) { passing.remove(id.toInt()); });
        filter.setFilterCondition(QStringLiteral("(Last >= 10)"), QStringLiteral("NASDAQ"), QStringLiteral("ALL"),
                                  QStringLiteral("ALL"), QString());
        // Each round gives ten more listings their headline, 100 to 109 in the first and 390 to
        // 399 in the last, so after 30 rounds all 300 have one.
        for (int round = 0; round < 30; ++round) {
            for (int id = 100 + round * 10; id < 110 + round * 10; ++id)
                m_stores->addNews({QStringLiteral("S%1").arg(id)}, QStringLiteral("news %1").arg(id));
            sendBatch(ids);
            // True in rounds 3, 10, 17 and 24, which set the bounds 13, 20, 27 and 34. The mirror
            // is emptied together with the filter so that it holds just what the newest condition
            // let in.
            if (round % 7 == 3) {
                filter.clearLiveDataModel();
                passing.clear();
                filter.setFilterCondition(QStringLiteral("(Last >= %1)").arg(10 + round), QStringLiteral("NASDAQ"),
                                          QStringLiteral("ALL"), QStringLiteral("ALL"), QString());
            }
            QCoreApplication::processEvents();
        }
        // The last condition is "(Last >= 34)". Every listing has news by
        // now: the next batches the worker judges bring the rest in, however
        // slowly a loaded machine runs it.
        QSet<int> expected;
        // Prices 34 to 49 pass: 16 of every 50 listings, 96 of the 300.
        for (int id : ids) {
            if (id % 50 >= 34)
                expected.insert(id);
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Listings are judged when a batch names them, so each poll sends one; waiting
                // alone would bring nothing more.
                sendBatch(ids);
                QTest::qWait(100);
                return passing == expected;
            },
            20000));
        // And nothing more comes.
        sendBatch(ids);
        QTest::qWait(300);
        QCOMPARE(passing, expected);
    }

    // --- The scan ----------------------------------------------------------

    void aScanWaitsForTheCache()
    {
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("first"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        // Watches the model's signals and structure for as long as it lives and turns a broken
        // rule of the model, such as a row added unannounced, into a failure of the test.
        QAbstractItemModelTester tester(&scan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(scan.rowCount(), 0);
        QVERIFY(scan.checkForMore());
        // Long enough for the scan to have looked for the cache on its own. Without the cache the
        // headline that is already stored must not show.
        QTest::qWait(1200);
        QCOMPARE(scan.rowCount(), 0);
        QVERIFY(scan.checkForMore());
        // Most tests here set this before they build the scan and so have their rows at once. Here
        // the scan exists already and takes the news up by itself, for which the next line allows
        // 2.5 seconds.
        m_stores->news()->setCacheReceived(true);
        QTRY_COMPARE_WITH_TIMEOUT(scan.rowCount(), 1, 2500);
        QVERIFY(!scan.checkForMore());
    }

    void kindsSearchAndRows()
    {
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("Alpha earnings beat"));
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("Form 8-K filed"), true, QStringLiteral("SEC Filings"));
        m_stores->addNews({QStringLiteral("CCC")}, QStringLiteral("Gamma merger talks"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        QAbstractItemModelTester tester(&scan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The latest first.
        QCOMPARE(headlines(scan),
                 (QStringList{"Gamma merger talks", "Form 8-K filed", "Alpha earnings beat"}));
        QCOMPARE(scan.data(scan.index(1), NewsDataModel::TypeRole).toString(), QStringLiteral("SEC"));
        QCOMPARE(scan.data(scan.index(0), NewsDataModel::TypeRole).toString(), QStringLiteral("News"));
        scan.showNewsOnly();
        QCOMPARE(headlines(scan), (QStringList{"Gamma merger talks", "Alpha earnings beat"}));
        scan.showSECFilingsOnly();
        QCOMPARE(headlines(scan), QStringList{"Form 8-K filed"});
        QVERIFY(scan.checkIfRowIsSEC(0));
        scan.showAll();
        QCOMPARE(scan.rowCount(), 3);

        // The search text is split at blanks, however many there are, and a headline that holds
        // any one of the words is listed, whatever the case: "merger" finds one and "alpha" the
        // other.
        scan.setSearchString(QStringLiteral("MERGER  alpha"));
        QCOMPARE(headlines(scan), (QStringList{"Gamma merger talks", "Alpha earnings beat"}));
        // Blanks are a search without words and match nothing, unlike the empty search in the next
        // step, which lists everything.
        scan.setSearchString(QStringLiteral("   "));
        QCOMPARE(scan.rowCount(), 0);
        scan.setSearchString(QString());
        QCOMPARE(scan.rowCount(), 3);

        // A new headline goes to the top.
        QSignalSpy inserted(&scan, &QAbstractItemModel::rowsInserted);
        // The row is there as soon as the headline is stored, so no wait is needed.
        m_stores->addNews({QStringLiteral("DDD")}, QStringLiteral("Delta news"));
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(headlines(scan).first(), QStringLiteral("Delta news"));
    }

    void watchlistsNarrowTheScan()
    {
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("A news"));
        m_stores->addNews({QStringLiteral("BBB"), QStringLiteral("CCC")}, QStringLiteral("B and C news"));
        m_stores->addNews({QStringLiteral("DDD")}, QStringLiteral("D news"));
        TestWindow window;
        WatchlistController watchlists(&m_stores->provider, &window);
        window.watchlists = &watchlists;
        LiveDataModel *list = watchlists.createNew(QStringLiteral("Mine"));
        // The item about BBB and CCC is listed although the list holds CCC alone: one watched
        // symbol is enough.
        list->addListing(QStringLiteral("CCC"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), &watchlists, QStringLiteral("Scan"));
        QAbstractItemModelTester tester(&scan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(scan.rowCount(), 3);
        scan.addModel(QStringLiteral("Mine"));
        QVERIFY(scan.hasModel(QStringLiteral("Mine")));
        QCOMPARE(headlines(scan), QStringList{"B and C news"});
        // A symbol added to the list brings its news in.
        list->addListing(QStringLiteral("AAA"));
        QCOMPARE(headlines(scan), (QStringList{"B and C news", "A news"}));
        // A title that no list has is ignored and does not appear among the titles.
        scan.addModel(QStringLiteral("Nope"));
        QCOMPARE(scan.watchlistTitles(), QStringList{"Mine"});
        // Letting go of the last list ends the narrowing, so all three headlines return.
        scan.removeModel(QStringLiteral("Mine"));
        QCOMPARE(scan.rowCount(), 3);
    }

    void withAConditionRowsComeOnlyWithAcceptedListings()
    {
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("A news"));
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        QAbstractItemModelTester tester(&scan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The condition is set first and reRunFilter() then applies it to the headlines already
        // stored: BBB at 15 stays and AAA at 5 goes.
        scan.setSecondaryFilterCondition(QStringLiteral("(Last >= 10)"));
        scan.reRunFilter();
        QCOMPARE(headlines(scan), QStringList{"B news"});
        // AAA's news arrives while AAA fails: no row of its own.
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("A again"));
        QCOMPARE(headlines(scan), QStringList{"B news"});
        // AAA starts to pass: the worker brings both its headlines.
        m_stores->setLast(1, 12);
        sendBatch({1});
        QTRY_COMPARE(scan.rowCount(), 3);
        // The rows go in by age, not in the order the listings were accepted: "A again" is newer
        // than "B news" and goes above it, "A news" is older and goes below.
        QCOMPARE(headlines(scan), (QStringList{"A again", "B news", "A news"}));
    }

    // A listing the scan took in keeps bringing its new headlines, not only
    // those it had when it was taken in.
    void aNewHeadlineOfAnAcceptedListingIsListed_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<bool>("listed");
        // BBB passes at 15 and AAA fails at 5. The second row puts the passing symbol last, so a
        // check of the first symbol alone would miss it.
        QTest::newRow("its one listing passes") << QStringList{"BBB"} << true;
        QTest::newRow("the second of two passes") << QStringList{"AAA", "BBB"} << true;
        QTest::newRow("its one listing fails") << QStringList{"AAA"} << false;
    }

    void aNewHeadlineOfAnAcceptedListingIsListed()
    {
        QFETCH(QStringList, symbols);
        QFETCH(bool, listed);
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B news"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        QAbstractItemModelTester tester(&scan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        scan.setSecondaryFilterCondition(QStringLiteral("(Last >= 10)"));
        scan.reRunFilter();
        QCOMPARE(headlines(scan), QStringList{"B news"});

        // The worker has not been sent a batch yet, so the new row must come from what the scan
        // itself took in during reRunFilter().
        m_stores->addNews(symbols, QStringLiteral("Fresh"));
        QCOMPARE(headlines(scan), listed ? (QStringList{"Fresh", "B news"}) : QStringList{"B news"});
        // Once, whatever the worker reports next.
        sendBatch({1, 2});
        QTest::qWait(200);
        QCOMPARE(headlines(scan), listed ? (QStringList{"Fresh", "B news"}) : QStringList{"B news"});
    }

    void anItemOfTwoListingsGoesWhenEitherIsRejected()
    {
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("BBB"), QStringLiteral("CCC")}, QStringLiteral("B and C"));
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("B alone"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        QAbstractItemModelTester tester(&scan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        scan.setSecondaryFilterCondition(QStringLiteral("(Last >= 10)"));
        scan.reRunFilter();
        QCOMPARE(headlines(scan), (QStringList{"B alone", "B and C"}));
        // The worker follows both listings; CCC falls out.
        sendBatch({2, 3});
        QTest::qWait(200);
        // BBB still passes, yet the shared item must go. Coming in and going out differ: one
        // accepted listing brings an item in, one rejected listing takes it out.
        m_stores->setLast(3, 2);
        sendBatch({3});
        QTRY_COMPARE(scan.rowCount(), 1);
        QCOMPARE(headlines(scan), QStringList{"B alone"});
    }

    // The cache reaches back over days, and the trader may sit in another
    // zone: each headline shows the New York time of its own instant.
    void headlinesKeepTheirOwnNewYorkTime_data()
    {
        LocalZone::addClockChangeRows();
    }
    void headlinesKeepTheirOwnNewYorkTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, today);
        QFETCH(QDate, earlierDay);
        const LocalZone local(zone, LocalZone::newYork(today, QTime(10, 0)));
        m_stores->news()->setCacheReceived(true);
        // Stamped 23:30 in New York on the earlier day, so the row must read 11:30:00 PM in each
        // zone. If the offset of today were applied to a day on the other side of a clock change,
        // it would read an hour early or late.
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("Late"), false, QStringLiteral("Wire"),
                          LocalZone::newYork(earlierDay, QTime(23, 30)));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        QCOMPARE(scan.rowCount(), 1);
        QCOMPARE(scan.data(scan.index(0), NewsDataModel::TimeRole).toString(), QStringLiteral("11:30:00 PM"));
    }

    void rowValues()
    {
        m_stores->news()->setCacheReceived(true);
        const QDateTime stamped(QDate(2024, 6, 12), QTime(14, 5, 9));
        m_stores->addNews({QStringLiteral("AAA"), QStringLiteral("BBB")}, QStringLiteral("Two"), false,
                          QStringLiteral("Acme News via QuoteMedia"), stamped);
        // A headline without text, shown as "-". It is added last, so it is row 0 and the
        // two-listing item is row 1.
        m_stores->addNews({QStringLiteral("CCC")}, QString(), false, QStringLiteral("Acme VIA QUOTEMEDIA"), stamped);
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        QAbstractItemModelTester tester(&scan, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // "via QuoteMedia" is cut from the source and the blank before it stays. The match is by
        // exact case, so the upper-case spelling of the other item is left whole.
        QCOMPARE(scan.data(scan.index(1), NewsDataModel::SourceRole).toString(), QStringLiteral("Acme News "));
        QCOMPARE(scan.data(scan.index(0), NewsDataModel::SourceRole).toString(), QStringLiteral("Acme VIA QUOTEMEDIA"));
        QCOMPARE(scan.data(scan.index(0), NewsDataModel::HeadlineRole).toString(), QStringLiteral("-"));
        // An item of several listings shows "+" in place of a symbol; the symbols themselves are
        // in the tooltip, each followed by a blank.
        QCOMPARE(scan.data(scan.index(1), NewsDataModel::SymbolRole).toString(), QStringLiteral("+"));
        QCOMPARE(scan.data(scan.index(1), NewsDataModel::TimeRole).toString(), QStringLiteral("02:05:09 PM"));
        QCOMPARE(scan.tooltipForItem(1, QStringLiteral("symbol")), QStringLiteral("AAA BBB "));
        QCOMPARE(scan.tooltipForItem(1, QStringLiteral("headline")), QStringLiteral("Two"));
        QCOMPARE(scan.tooltipForItem(1, QStringLiteral("time")), QString());
        QCOMPARE(scan.getSymbolsForRow(1), (QStringList{"AAA", "BBB"}));
        // Until a custom column is chosen its role gives an invalid value, not an empty text.
        QVERIFY(!scan.data(scan.index(0), NewsDataModel::CustomRole).isValid());
        QSignalSpy customChanged(&scan, &NewsDataModel::customColumnChanged);
        // Another column or time format changes every row's values and
        // moves none: no layout change (a view would take it unannounced).
        QSignalSpy layout(&scan, &QAbstractItemModel::layoutChanged);
        QSignalSpy values(&scan, &QAbstractItemModel::dataChanged);
        // Expects a single dataChanged signal that spans the first to the last row, then clears
        // the spy so that the next call judges the next change alone.
        const auto everyRowOnce = [&] {
            QCOMPARE(layout.size(), 0);
            QCOMPARE(values.size(), 1);
            QCOMPARE(values.first().at(0).toModelIndex(), scan.index(0));
            QCOMPARE(values.first().at(1).toModelIndex(), scan.index(scan.rowCount() - 1));
            values.clear();
        };
        scan.setCustomColumn(1);
        everyRowOnce();
        // Choosing the column that is already set signals again in full, hence two
        // customColumnChanged signals below.
        scan.setCustomColumn(1);
        everyRowOnce();
        QCOMPARE(customChanged.size(), 2);
        // An item of two listings has no single price to show, so its custom column is "-"; the
        // item of CCC shows that listing's 25.
        QCOMPARE(scan.data(scan.index(1), NewsDataModel::CustomRole).toString(), QStringLiteral("-"));
        QCOMPARE(scan.data(scan.index(0), NewsDataModel::CustomRole).toString(), QStringLiteral("b25.00"));

        // The scan does not watch the settings: the format is stored first and
        // dayTimeFormatChanged() then makes the scan take it up.
        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        scan.dayTimeFormatChanged();
        everyRowOnce();
        QCOMPARE(scan.data(scan.index(1), NewsDataModel::TimeRole).toString(), QStringLiteral("14:05:09"));
        // Takes the format out again, so that it does not outlast the test.
        Settings(Utilities::getMainSettingsFilePath()).remove(DAY_TIME_FORMAT_KEY);
    }

    void priceChangesMarkTheirRows()
    {
        // The item of AAA is put between the two of CCC, so that the rows to be marked, 0 and 2,
        // are not neighbours.
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("CCC")}, QStringLiteral("one"));
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("other"));
        m_stores->addNews({QStringLiteral("CCC")}, QStringLiteral("two"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        scan.setCustomColumn(NewsDataModel::LastPriceColumn);
        QSignalSpy changed(&scan, &QAbstractItemModel::dataChanged);
        // Calls the scan's slot directly and leaves the store at 25, so the 26.00 checked below
        // can only come from the values passed here. Fields and values are two lists matched by
        // position.
        scan.datastoreValuesChanged(ListingId(3), {F::eLast}, {26.0f});
        QCOMPARE(changed.size(), 2);
        // Each signal covers a single row. One signal from row 0 to row 2 would mark the AAA row
        // as changed as well.
        for (const auto &call : changed)
            QCOMPARE(call.at(0).toModelIndex(), call.at(1).toModelIndex());
        QCOMPARE(scan.data(scan.index(0), NewsDataModel::CustomRole).toString(), QStringLiteral("g26.00"));
    }

    void openingAStory()
    {
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("news"));
        m_stores->addNews({QStringLiteral("BBB")}, QStringLiteral("filing"), true, QStringLiteral("SEC Filings"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Scan"));
        Browser browser;
        QSignalSpy opened(&scan, &NewsDataModel::openUrl);
        // Row 0 is the filing, added last. It goes to the system browser and emits no openUrl,
        // while the plain headline in row 1 does the opposite.
        scan.openNewsAt(0);
        QCOMPARE(opened.size(), 0);
        QCOMPARE(browser.opened.size(), 1);
        scan.openNewsAt(1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(browser.opened.size(), 1);
        // Only rows 0 and 1 exist, so both calls are out of range, one past the end and one below
        // zero, and must do nothing.
        scan.openNewsAt(2);
        scan.openNewsAt(-1);
        QCOMPARE(opened.size(), 1);
    }

    // --- The stored form ---------------------------------------------------

    void storedFormRoundTrip()
    {
        m_stores->news()->setCacheReceived(true);
        TestWindow window;
        WatchlistController watchlists(&m_stores->provider, &window);
        watchlists.createNew(QStringLiteral("Tech"));
        // A name an older version took; a list can no longer be named so.
        watchlists.createNew(QStringLiteral("Older"))->setTitle(QStringLiteral("Odd;Name"));
        watchlists.createNew(QStringLiteral("Odd"));
        NewsDataModel scan(m_stores->news(), m_stores->listings(), &watchlists, QStringLiteral("NS_My Scan"));
        scan.addModel(QStringLiteral("Tech"));
        scan.addModel(QStringLiteral("Odd;Name"));
        scan.setSearchString(QStringLiteral("merger"));
        scan.setCustomColumn(2);
        scan.saveHeight(180);
        scan.setDetached(true);
        scan.setColumnRoles({QStringLiteral("time"), QStringLiteral("headline")});
        qobject_cast<SecondaryFilterData *>(scan.getSecondaryFilterData())->setPriceFrom(QStringLiteral("10"));
        scan.showNewsOnly();

        QDomDocument document;
        QVERIFY(document.setContent(serializedModel(scan)));
        const QDomElement element = document.documentElement();
        // The titles are joined with ";" as they are, so three names can be read out of two lists.
        QCOMPARE(element.attribute(QStringLiteral("watchlists")), QStringLiteral("Tech;Odd;Name"));
        // A bound added to the stored form, or dropped from it, changes this number.
        QCOMPARE(element.firstChildElement(QStringLiteral("secondaryData")).attributes().size(), 27);

        NewsDataModel read(m_stores->news(), m_stores->listings(), &watchlists, QString());
        read.deserialize(element);
        // The scan was made as "NS_My Scan"; the "NS_" is gone after reading.
        QCOMPARE(read.title(), QStringLiteral("My Scan"));
        QVERIFY(read.detached());
        QCOMPARE(read.getSavedHeight(), 180);
        QCOMPARE(read.customColumn(), 2);
        QCOMPARE(read.searchString(), QStringLiteral("merger"));
        QCOMPARE(read.getColumnRoles(), (QStringList{"time", "headline"}));
        // "Odd;Name" came back as "Odd" and "Name"; "Name" names no list.
        QCOMPARE(read.watchlistTitles(), (QStringList{"Tech", "Odd"}));
        QCOMPARE(qobject_cast<SecondaryFilterData *>(read.getSecondaryFilterData())->getPriceFrom(),
                 QStringLiteral("10"));
        // The condition is rebuilt from the bounds; the kinds are not kept.
        QCOMPARE(read.filterCondition(), QStringLiteral("(Last >= 10)"));
        QCOMPARE(read.shownKinds(), 0);
    }

    // The widths the user gave the columns are kept beside the columns, one
    // per column; a scan whose columns keep their own widths writes none,
    // and a "model" without them (an older file) reads as none.
    void storedColumnWidths_data()
    {
        QTest::addColumn<QStringList>("roles");
        QTest::addColumn<QVariantList>("widths");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QList<int>>("read");
        QTest::newRow("sized") << QStringList{"time", "symbol", "headline"} << QVariantList{90, 0, 0}
                               << "90;0;0" << QList<int>{90, 0, 0};
        QTest::newRow("none sized") << QStringList{"time", "headline"} << QVariantList{0, 0} << QString()
                                    << QList<int>{};
        QTest::newRow("none given") << QStringList{"time"} << QVariantList{} << QString() << QList<int>{};
        // A width that is no number and a negative one become 0, which stands for a column that
        // keeps its own width; 120.4 becomes 120. The 0s are written out because a later column
        // has a width, and the position in the list says which column is meant.
        QTest::newRow("not widths") << QStringList{"time", "symbol", "source"}
                                    << QVariantList{QStringLiteral("wide"), -4, 120.4} << "0;0;120"
                                    << QList<int>{0, 0, 120};
    }

    void storedColumnWidths()
    {
        QFETCH(QStringList, roles);
        QFETCH(QVariantList, widths);
        QFETCH(QString, written);
        QFETCH(QList<int>, read);
        m_stores->news()->setCacheReceived(true);
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("Sized"));
        scan.setColumnRoles(roles);
        scan.setColumnWidths(widths);
        QDomDocument document;
        QVERIFY(document.setContent(serializedModel(scan)));
        const QDomElement element = document.documentElement();
        // A missing attribute also reads as an empty text, so its absence is checked separately
        // from its value.
        QCOMPARE(element.hasAttribute(QStringLiteral("columnWidths")), !written.isEmpty());
        QCOMPARE(element.attribute(QStringLiteral("columnWidths")), written);
        // The attributes every reader knows stay as they were.
        QCOMPARE(element.attribute(QStringLiteral("columnRoles")), roles.join(QLatin1Char(';')));
        // Seven attributes without the widths and eight with them: the widths must add exactly
        // one.
        QCOMPARE(element.attributes().size(), written.isEmpty() ? 7 : 8);

        NewsDataModel again(m_stores->news(), m_stores->listings(), nullptr, QString());
        again.deserialize(element);
        QCOMPARE(again.getColumnRoles(), roles);
        QList<int> back;
        for (const QVariant &width : again.getColumnWidths())
            back << width.toInt();
        QCOMPARE(back, read);
    }

    void storedFormDefaults_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("detached");
        // A missing height reads as -1, the mark for a height never saved.
        QTest::newRow("empty") << "<model/>" << "" << -1 << false;
        // "NS_" is taken out wherever it occurs, not just at the start: "NS_Top NS_ten" becomes
        // "Top ten".
        QTest::newRow("NS_ anywhere") << "<model title=\"NS_Top NS_ten\"/>" << "Top ten" << -1 << false;
        // A height that is there but is no number reads as 0 and not as -1, and a detached value
        // of 2 counts as true just as 1 does.
        QTest::newRow("bad height") << "<model widgetHeight=\"tall\" detached=\"2\"/>" << "" << 0 << true;
        QTest::newRow("no secondaryData")
            << "<model title=\"A\" widgetHeight=\"90\" detached=\"0\"/>" << "A" << 90 << false;
    }

    void storedFormDefaults()
    {
        QFETCH(QString, model);
        QFETCH(QString, title);
        QFETCH(int, height);
        QFETCH(bool, detached);
        m_stores->news()->setCacheReceived(true);
        m_stores->addNews({QStringLiteral("AAA")}, QStringLiteral("A news"));
        QDomDocument document;
        QVERIFY(document.setContent(model));
        // Made with the title "x", so that a title missing from the element has something to
        // replace: it must come out empty.
        NewsDataModel scan(m_stores->news(), m_stores->listings(), nullptr, QStringLiteral("x"));
        scan.deserialize(document.documentElement());
        QCOMPARE(scan.title(), title);
        QCOMPARE(scan.getSavedHeight(), height);
        QCOMPARE(scan.detached(), detached);
        auto *bounds = qobject_cast<SecondaryFilterData *>(scan.getSecondaryFilterData());
        QCOMPARE(bounds->getSmaDays(), QString());
        QCOMPARE(bounds->getPriceFrom(), QString());
        // Without bounds there is no listing filter: every item is listed.
        QCOMPARE(scan.filterCondition(), QString());
        QCOMPARE(scan.rowCount(), 1);
    }


    // --- The lists a scan follows ------------------------------------------

    // A scan follows the top list "Top % Gainers" and two user lists both
    // titled "Tech"; the user also has a list titled "Top % Gainers".
    // Removing a list takes exactly that list out of the scan, whatever
    // shares its title, at once and after each restart; a list deleted
    // leaves nothing of it behind in the scan (the address sanitizer's run
    // reads every step).
    void removingAListDropsExactlyThatOne()
    {
        m_stores->news()->setCacheReceived(true);
        Session session(&m_stores->provider);
        LiveDataModel *techA = session.watchlists->createNew(QStringLiteral("Tech"));
        LiveDataModel *techB = session.watchlists->createNew(QStringLiteral("Tech"));
        LiveDataModel *mine = session.watchlists->createNew(QStringLiteral("Top % Gainers"));
        QVERIFY(techA && techB && mine);
        techA->addListing(QStringLiteral("AAA"));
        techB->addListing(QStringLiteral("BBB"));
        mine->addListing(QStringLiteral("CCC"));
        // The predefined lists come before the user's, so the first list of this title is the top
        // list and the second is the user's own.
        LiveDataModel *top = session.list(QStringLiteral("Top % Gainers"));
        QVERIFY(top && top->predefined());
        auto *scan = qobject_cast<NewsDataModel *>(session.scans->createNew(QStringLiteral("Scan")));
        for (LiveDataModel *list : {top, techA, techB})
            scan->addList(list);
        QCOMPARE(scan->watchlists(), (QList<LiveDataModel *>{top, techA, techB}));
        QVERIFY(!scan->hasList(mine));

        // The same lists after a restart: the first "Top % Gainers" is the
        // top list, the two "Tech" are the two lists in their order.
        const auto followed = [&](const QList<std::pair<QString, int>> &lists) {
            QList<LiveDataModel *> expected;
            for (const auto &entry : lists)
                expected << session.list(entry.first, entry.second);
            return session.scan()->watchlists() == expected && !expected.contains(nullptr);
        };
        session.restart();
        QVERIFY(followed({{"Top % Gainers", 0}, {"Tech", 0}, {"Tech", 1}}));
        QCOMPARE(session.scan()->watchlistTitles(), (QStringList{"Top % Gainers", "Tech", "Tech"}));
        QVERIFY(session.list(QStringLiteral("Tech"), 1)->rowCount() == 1);
        // getSymbolName() puts one character before the symbol, which mid(1) drops.
        QCOMPARE(session.list(QStringLiteral("Tech"), 1)->getSymbolName(0).mid(1), QStringLiteral("BBB"));

        // The user's own "Top % Gainers" goes: the scan keeps all three.
        session.remove(session.list(QStringLiteral("Top % Gainers"), 1));
        QVERIFY(followed({{"Top % Gainers", 0}, {"Tech", 0}, {"Tech", 1}}));
        // The first "Tech" goes: the second stays.
        LiveDataModel *second = session.list(QStringLiteral("Tech"), 1);
        session.remove(session.list(QStringLiteral("Tech"), 0));
        QCOMPARE(session.scan()->watchlists(), (QList<LiveDataModel *>{session.list(QStringLiteral("Top % Gainers")), second}));
        session.restart();
        QVERIFY(followed({{"Top % Gainers", 0}, {"Tech", 0}}));
        // The rank of this list changed from 1 to 0 with the removal, so its symbol is what proves
        // that the second "Tech" was kept.
        QCOMPARE(session.list(QStringLiteral("Tech"))->getSymbolName(0).mid(1), QStringLiteral("BBB"));
        // The last "Tech" goes: only the top list is left, then and after a
        // restart.
        session.remove(session.list(QStringLiteral("Tech")));
        QVERIFY(followed({{"Top % Gainers", 0}}));
        session.restart();
        QVERIFY(followed({{"Top % Gainers", 0}}));
    }

    // Lists "X" and "X;X" from a file of an older version, which took ";"
    // in names; a scan on "X;X" saved and read back follows "X" (its file
    // joins titles with ";"), named twice. Removing "X" leaves the scan
    // following nothing, and nothing of "X" in it.
    void aListNamedTwiceByTheFileIsFollowedOnce()
    {
        m_stores->news()->setCacheReceived(true);
        Session session(&m_stores->provider);
        LiveDataModel *x = session.watchlists->createNew(QStringLiteral("X"));
        LiveDataModel *older = session.watchlists->createNew(QStringLiteral("Older"));
        QVERIFY(x && older);
        // As the older version named it.
        older->setTitle(QStringLiteral("X;X"));
        auto *scan = qobject_cast<NewsDataModel *>(session.scans->createNew(QStringLiteral("Scan")));
        scan->addList(older);
        QCOMPARE(scan->watchlistTitles(), QStringList{"X;X"});
        session.restart();
        // The file names "X" twice. The first mention is list "X"; the second asks for another
        // list of that title, and as the remaining one is titled "X;X" there is none, so "X" is
        // followed a single time.
        QCOMPARE(session.scan()->watchlists(), QList<LiveDataModel *>{session.list(QStringLiteral("X"))});
        session.remove(session.list(QStringLiteral("X")));
        QCOMPARE(session.scan()->watchlists(), QList<LiveDataModel *>());
        QCOMPARE(session.scan()->watchlistTitles(), QStringList());
        // No headline was added in this test, so no row is expected whether the scan is narrowed
        // or not.
        QCOMPARE(session.scan()->rowCount(), 0);
        session.restart();
        QCOMPARE(session.scan()->watchlistTitles(), QStringList());
    }

    // A list cannot be named with ";" (the scans file's separator) or "|"
    // (the watchlists file's): no list is made.
    void aListNamedWithTheFilesSeparatorsIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("semicolon") << QStringLiteral("Tech;Bio");
        QTest::newRow("semicolon alone") << QStringLiteral(";");
        QTest::newRow("bar") << QStringLiteral("Tech|Bio");
    }
    void aListNamedWithTheFilesSeparatorsIsRefused()
    {
        QFETCH(QString, name);
        Session session(&m_stores->provider);
        const int lists = session.watchlists->count();
        // createNew() answers with null and leaves the number of lists as it was.
        QVERIFY(!session.watchlists->createNew(name));
        QCOMPARE(session.watchlists->count(), lists);
        QVERIFY(!session.list(name));
    }

    // Random sequences of what a user does with lists and a scan: lists
    // made (titles that repeat, one like a top list's), renamed and
    // removed, lists followed and let go of by the scan (top lists too),
    // and restarts. After every step the scan follows exactly the lists a
    // plain reference says (the lists in order; a restart reads the n-th
    // mention of a title as the n-th list of it) and lists the headlines of
    // those lists' symbols (all, while they hold none).
    void theScanFollowsItsListsThroughRandomSequences()
    {
        m_stores->news()->setCacheReceived(true);
        const QStringList symbols{"AAA", "BBB", "CCC", "DDD", "EEE"};
        // One headline for each symbol, so the headlines a scan shows tell which symbols it lets
        // through.
        QHash<QString, QString> headlineOf;
        for (const QString &symbol : symbols) {
            headlineOf.insert(symbol, symbol + QStringLiteral(" news"));
            m_stores->addNews({symbol}, symbol + QStringLiteral(" news"));
        }
        // "Tech" stands here twice so that it is drawn more often and namesakes arise.
        const QStringList titles{"Tech", "Tech", "Bio", "Top % Gainers", "New Lows"};
        // The variable shortens the run on slow builds: a factor of 4 gives 30 sequences. Unset it
        // reads as 0, and the max() keeps that from being a divisor.
        const int sequences = 120 / std::max(1, qEnvironmentVariableIntValue("QUORVANE_TIMING_FACTOR"));
        for (int sequence = 0; sequence < sequences; ++sequence) {
            // The seed follows from the number of the sequence and is printed with a failure, so
            // the same steps can be run again.
            const quint32 seed = 4400 + quint32(sequence);
            QRandomGenerator random(seed);
            // All sequences run inside one test, with no cleanup() between them, so the files of
            // the last one must go before the session below reads them.
            QFile::remove(WatchlistController::filePath());
            QFile::remove(savePath());
            Session session(&m_stores->provider);
            session.scans->createNew(QStringLiteral("Scan"));
            // The reference: every list by a token, in the watchlists'
            // order, and the tokens the scan follows in the order chosen.
            struct Ref
            {
                int token;
                QString title;
                bool top;
            };
            QVector<Ref> lists;
            int nextToken = 0;
            // A fresh session without files holds just the predefined lists, hence they are all
            // marked as top.
            for (int row = 0; row < session.lists()->rowCount(); ++row)
                lists.append({nextToken++, session.lists()->modelAt(row)->title(), true});
            QVector<int> followed;
            QStringList steps;
            // Puts the seed and the steps so far before the fault, so that a failure can be
            // followed by hand.
            const auto context = [&](const QString &what) {
                return QStringLiteral("seed %1, after %2: %3").arg(seed).arg(steps.join(QStringLiteral(", ")), what);
            };
            // Lists are reached by their index at each use and not kept as pointers, since a
            // restart replaces the objects.
            const auto object = [&](int index) { return session.lists()->modelAt(index); };
            const auto indexOf = [&](int token) {
                for (int i = 0; i < lists.size(); ++i) {
                    if (lists.at(i).token == token)
                        return i;
                }
                return -1;
            };
            // Compares the program with the reference and returns the first difference as text,
            // empty when there is none. It returns text because the QVERIFY macros cannot be used
            // in a function with a result, and so that the caller can add the steps that led
            // there.
            const auto check = [&]() -> QString {
                if (session.lists()->rowCount() != lists.size())
                    return QStringLiteral("%1 lists, expected %2").arg(session.lists()->rowCount()).arg(lists.size());
                for (int i = 0; i < lists.size(); ++i) {
                    if (object(i)->title() != lists.at(i).title)
                        return QStringLiteral("list %1 is %2, expected %3").arg(i).arg(object(i)->title(), lists.at(i).title);
                }
                QList<LiveDataModel *> expected;
                QSet<QString> watched;
                // A followed token is always found in `lists`: the step that removes a list takes
                // its token out of `followed` too.
                for (int token : qAsConst(followed)) {
                    LiveDataModel *list = object(indexOf(token));
                    expected << list;
                    for (int row = 0; row < list->rowCount(); ++row)
                        watched.insert(list->getSymbolName(row).mid(1));
                }
                NewsDataModel *scan = session.scan();
                if (scan->watchlists() != expected)
                    return QStringLiteral("the scan follows %1, expected %2")
                        .arg(scan->watchlistTitles().join(QLatin1Char(';')))
                        .arg(QStringList([&] {
                                 QStringList names;
                                 for (LiveDataModel *list : expected)
                                     names << list->title();
                                 return names;
                             }())
                                 .join(QLatin1Char(';')));
                // Lists without rows narrow nothing.
                QStringList wanted;
                for (const QString &symbol : symbols) {
                    if (watched.isEmpty() || watched.contains(symbol))
                        wanted << headlineOf.value(symbol);
                }
                QStringList shown = headlines(*scan);
                // `wanted` is built in the order of `symbols`, which is alphabetical, so sorting
                // what is shown makes the two comparable without regard to the order of rows.
                std::sort(shown.begin(), shown.end());
                if (shown != wanted)
                    return QStringLiteral("the scan lists %1, expected %2")
                        .arg(shown.join(QLatin1String(", ")), wanted.join(QLatin1String(", ")));
                return QString();
            };

            // 6 to 17 steps, as the upper bound is not included.
            const int count = random.bounded(6, 18);
            for (int step = 0; step < count; ++step) {
                const int what = random.bounded(100);
                int users = 0;
                for (const Ref &ref : qAsConst(lists))
                    users += ref.top ? 0 : 1;
                // Makes a list in 25 of 100 draws, and in any case while the user has none, so the
                // remove and rename steps always have one to pick.
                if (what < 25 || users == 0) {
                    const QString title = titles.at(random.bounded(titles.size()));
                    LiveDataModel *made = session.watchlists->createNew(title);
                    QVERIFY2(made, qPrintable(context(QStringLiteral("no list made"))));
                    const QString symbol = symbols.at(random.bounded(symbols.size()));
                    made->addListing(symbol);
                    lists.append({nextToken++, title, false});
                    steps << QStringLiteral("new %1 with %2").arg(title, symbol);
                } else if (what < 40) {
                    // Picks the pick-th user list by passing over the top lists, which the user
                    // cannot remove. `pick` is lowered on user lists alone, because && stops at a
                    // top list.
                    int pick = random.bounded(users);
                    int index = 0;
                    for (; index < lists.size(); ++index) {
                        if (!lists.at(index).top && pick-- == 0)
                            break;
                    }
                    steps << QStringLiteral("remove %1 (list %2)").arg(lists.at(index).title).arg(index);
                    // The object is removed while the index still fits both sides; the token is
                    // then read before the entry leaves the reference.
                    session.remove(object(index));
                    followed.removeAll(lists.at(index).token);
                    lists.remove(index);
                } else if (what < 50) {
                    int pick = random.bounded(users);
                    int index = 0;
                    for (; index < lists.size(); ++index) {
                        if (!lists.at(index).top && pick-- == 0)
                            break;
                    }
                    const QString title = titles.at(random.bounded(titles.size()));
                    steps << QStringLiteral("rename list %1 to %2").arg(index).arg(title);
                    // The new title may be one that another list has already, which makes
                    // namesakes out of lists that were apart before.
                    object(index)->setTitle(title);
                    lists[index].title = title;
                } else if (what < 85) {
                    // Any list can be drawn, top lists included. Following appends at the end, so
                    // the reference keeps the order in which the lists were chosen.
                    const int index = random.bounded(lists.size());
                    const int token = lists.at(index).token;
                    NewsDataModel *scan = session.scan();
                    if (followed.contains(token)) {
                        scan->removeList(object(index));
                        followed.removeAll(token);
                        steps << QStringLiteral("let go of list %1").arg(index);
                    } else {
                        scan->addList(object(index));
                        followed.append(token);
                        steps << QStringLiteral("follow list %1").arg(index);
                    }
                } else {
                    session.restart();
                    steps << QStringLiteral("restart");
                    // The reference is read again by title, just as the file is, so from here on
                    // it may name another of two namesakes than the one that was chosen.
                    followed = followedAfterRestart(followed, lists);
                }
                const QString why = check();
                QVERIFY2(why.isEmpty(), qPrintable(context(why)));
            }
        }
    }

    // The user's steps as the views take them (with the saves the views
    // make), and the ends of a run that never close the window: a log-out,
    // the day-change restart (both restart the program without closing its
    // window), a kill. After every step the news-scans file says exactly
    // what a plain reference says: each scan's title, search and the titles
    // of the lists it follows, in order. Random sequences, and the ones
    // found failing kept as fixed rows.
    void scanChangesReachTheFileAsTheyHappen_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<quint32>("seed");
        // The fault found by hand: a deleted list stayed in the file, and a
        // later list of its title was followed in its place.
        QTest::newRow("deleted list, then one of its title")
            << QStringList{"list Tech", "scan", "follow 0 Tech", "delete list Tech", "logout", "list Tech", "logout"}
            << 0u;
        // The stored title must change with the list. If "Tech" stayed in the file, the new list
        // of that name would be followed after the restart in place of the renamed one.
        QTest::newRow("renamed list")
            << QStringList{"list Tech", "scan", "follow 0 Tech", "rename Tech Bio", "kill", "list Tech", "restart"}
            << 0u;
        // The first variable sets the number of random sequences outright and then ignores the
        // timing factor.
        const int sequences = qEnvironmentVariableIsSet("QUORVANE_SCAN_SEQUENCES")
            ? qEnvironmentVariableIntValue("QUORVANE_SCAN_SEQUENCES")
            : 60 / std::max(1, qEnvironmentVariableIntValue("QUORVANE_TIMING_FACTOR"));
        // To run one failing sequence alone, set this variable to the seed it printed and the
        // number of sequences to 1.
        const quint32 first = qEnvironmentVariableIsSet("QUORVANE_SCAN_SEED")
            ? quint32(qEnvironmentVariableIntValue("QUORVANE_SCAN_SEED"))
            : 5100u;
        for (int sequence = 0; sequence < sequences; ++sequence) {
            const quint32 seed = first + quint32(sequence);
            // An empty script tells the test to draw its steps from the seed.
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << QStringList() << seed;
        }
    }
    void scanChangesReachTheFileAsTheyHappen()
    {
        QFETCH(QStringList, script);
        QFETCH(quint32, seed);
        m_stores->news()->setCacheReceived(true);
        QFile::remove(WatchlistController::filePath());
        QFile::remove(savePath());
        // Held by pointer, because the log-out and kill steps replace the whole session in the
        // middle of the test.
        auto session = std::make_unique<Session>(&m_stores->provider);

        // The reference: every list by a token, in the lists' order; every
        // scan with its search and the tokens it follows.
        struct List
        {
            int token;
            QString title;
        };
        struct Scan
        {
            QString title;
            QString search;
            QVector<int> followed;
        };
        QVector<List> lists;
        QVector<Scan> scans;
        int nextToken = 0;
        for (int row = 0; row < session->lists()->rowCount(); ++row)
            lists.append({nextToken++, session->lists()->modelAt(row)->title()});
        // The predefined lists come first and no step here removes or renames them, so every index
        // from this number on is a list of the user.
        const int topLists = lists.size();
        const auto indexOf = [&](int token) {
            for (int i = 0; i < lists.size(); ++i) {
                if (lists.at(i).token == token)
                    return i;
            }
            return -1;
        };
        const auto listObject = [&](int index) { return session->lists()->modelAt(index); };
        // getModelByName() makes a scan when none has the name, so this must be asked only for
        // titles the reference knows; otherwise the count of scans would change.
        const auto scanObject = [&](const QString &title) {
            return qobject_cast<NewsDataModel *>(session->scans->getModelByName(title));
        };

        QStringList steps;
        const auto context = [&](const QString &what) {
            return QStringLiteral("seed %1, after %2: %3").arg(seed).arg(steps.join(QStringLiteral(", ")), what);
        };
        // What the file says, and what the reference says it must.
        const auto fileFault = [&]() -> QString {
            QDomDocument document;
            QStringList read;
            // A missing file counts as a file without scans, which is right as long as the
            // reference has none either.
            if (QFile::exists(savePath())) {
                if (PerUserFile::readXml(savePath(), &document) != PerUserFile::ReadStatus::Read)
                    return QStringLiteral("the file cannot be read");
                const QDomNodeList elements = document.documentElement().elementsByTagName(QStringLiteral("newsscan"));
                for (int i = 0; i < elements.size(); ++i) {
                    const QDomElement model = elements.at(i).firstChildElement(QStringLiteral("model"));
                    // One line for each scan with its title, its lists and its search, such as:
                    // News Scan 1 [Tech;Bio] "Energy". The reference is put into the same form
                    // below, so one comparison covers the content and the order.
                    read << QStringLiteral("%1 [%2] \"%3\"")
                                .arg(model.attribute(QStringLiteral("title")),
                                     model.attribute(QStringLiteral("watchlists")),
                                     model.attribute(QStringLiteral("filterString")));
                }
            }
            QStringList expected;
            for (const Scan &scan : qAsConst(scans)) {
                QStringList titles;
                // The titles are looked up now and not kept from the time the list was followed,
                // so after a rename the file is expected to hold the new one.
                for (int token : scan.followed)
                    titles << lists.at(indexOf(token)).title;
                expected << QStringLiteral("%1 [%2] \"%3\"").arg(scan.title, titles.join(QLatin1Char(';')), scan.search);
            }
            if (read == expected)
                return QString();
            return QStringLiteral("the file says %1, expected %2")
                .arg(read.join(QStringLiteral(" | ")), expected.join(QStringLiteral(" | ")));
        };
        // What the scans follow in memory.
        const auto memoryFault = [&]() -> QString {
            // The file may be right while the objects are not, and the other way round, so the
            // scans in memory are compared too, by the identity of the lists they follow.
            if (session->scans->count() != scans.size())
                return QStringLiteral("%1 scans, expected %2").arg(session->scans->count()).arg(scans.size());
            for (int i = 0; i < scans.size(); ++i) {
                auto *scan = qobject_cast<NewsDataModel *>(session->scans->getModelAt(i));
                QList<LiveDataModel *> expected;
                for (int token : scans.at(i).followed)
                    expected << listObject(indexOf(token));
                if (scan->title() != scans.at(i).title || scan->watchlists() != expected
                    || scan->searchString() != scans.at(i).search)
                    return QStringLiteral("scan %1 is %2 following %3").arg(i).arg(scan->title(),
                                                                                  scan->watchlistTitles().join(QLatin1Char(';')));
            }
            return QString();
        };
        // The program starts again on what the files hold. The file names
        // the followed lists by title: the n-th mention is the n-th list of
        // that title.
        const auto startAgain = [&] {
            // The new session is built before the old one is let go of, so endRun() must have run
            // first: it leaves the old session without controllers, and nothing of it can write
            // over the files the new one has read.
            session = std::make_unique<Session>(&m_stores->provider);
            for (Scan &scan : scans)
                scan.followed = followedAfterRestart(scan.followed, lists);
        };
        // A log-out, the day-change restart or a lost connection: the
        // program ends without closing its window, which lets go of the
        // lists before the scans.
        const auto endRun = [&] {
            // The reverse of the order in Session::stop(): here the scans are still there while
            // their lists go. That must not be taken for the user removing the lists, or the file
            // would lose their titles.
            session->window.watchlists = nullptr;
            session->watchlists.reset();
            session->scans.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Gives no value for a file that cannot be opened, which restore() must tell apart from an
        // empty one: the first is removed, the second written back.
        const auto fileBytes = [](const QString &path) -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        };
        const auto restore = [](const QString &path, const std::optional<QByteArray> &bytes) {
            if (!bytes) {
                QFile::remove(path);
                return;
            }
            QVERIFY(PerUserFile::write(path, *bytes));
        };

        const auto run = [&](const QString &step) {
            // The words are split at single blanks, so the titles of user lists in a script must
            // not contain any.
            const QStringList words = step.split(QLatin1Char(' '));
            const QString what = words.first();
            if (what == QLatin1String("list")) {
                // A list made, and the watchlists file written, as the panel does.
                QVERIFY(session->watchlists->createNew(words.at(1)));
                session->watchlists->saveAll();
                lists.append({nextToken++, words.at(1)});
            } else if (what == QLatin1String("rename")) {
                int index = -1;
                // Takes the first user list of that title; the search starts behind the top lists
                // and stops at the first match.
                for (int i = topLists; i < lists.size() && index < 0; ++i)
                    index = lists.at(i).title == words.at(1) ? i : -1;
                QVERIFY(index >= 0);
                listObject(index)->setTitle(words.at(2));
                // Only the watchlists file is saved here. The check after the step expects the new
                // title in the scans file as well, so the news controller must have written that
                // by itself.
                session->watchlists->saveAll();
                lists[index].title = words.at(2);
            } else if (what == QLatin1String("delete") && words.at(1) == QLatin1String("list")) {
                int index = -1;
                for (int i = topLists; i < lists.size() && index < 0; ++i)
                    index = lists.at(i).title == words.at(2) ? i : -1;
                QVERIFY(index >= 0);
                session->remove(listObject(index));
                // As with a rename, the scans file is not saved here, yet it must no longer name
                // the list when the step is checked.
                session->watchlists->saveAll();
                // The token is taken from the reference before the entry is removed from it in the
                // next statement.
                for (Scan &scan : scans)
                    scan.followed.removeAll(lists.at(index).token);
                lists.remove(index);
            } else if (what == QLatin1String("scan")) {
                // A free name makes the titles of the scans unique, which the steps that find a
                // scan by its title rely on.
                const QString name = session->scans->getFreeScanName();
                QVERIFY(session->scans->createNew(name));
                session->scans->saveAll();
                scans.append({name, QString(), {}});
            } else if (what == QLatin1String("drop")) {
                const int index = words.at(1).toInt();
                session->scans->remove(scans.at(index).title);
                session->scans->saveAll();
                // The removed scan is deleted later, on its own; this does it now, so that nothing
                // of it is left when the step is checked.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                scans.remove(index);
            } else if (what == QLatin1String("follow")) {
                // The scan's menu toggles the list it offers at that row.
                Scan &scan = scans[words.at(1).toInt()];
                int index = -1;
                for (int i = 0; i < lists.size() && index < 0; ++i)
                    index = lists.at(i).title == words.at(2) ? i : -1;
                if (words.size() > 3)
                    index = words.at(3).toInt();
                QVERIFY(index >= 0);
                NewsDataModel *object = scanObject(scan.title);
                const int token = lists.at(index).token;
                // The same step follows a list or lets go of it, depending on what the reference
                // says, so a repeated step undoes the first one.
                if (scan.followed.contains(token)) {
                    object->removeList(listObject(index));
                    scan.followed.removeAll(token);
                } else {
                    object->addList(listObject(index));
                    scan.followed.append(token);
                }
                session->scans->saveAll();
            } else if (what == QLatin1String("search")) {
                Scan &scan = scans[words.at(1).toInt()];
                // All the words after the scan's number are the search text, joined again with
                // single blanks.
                const QString text = words.mid(2).join(QLatin1Char(' '));
                scanObject(scan.title)->setSearchString(text);
                session->scans->saveAll();
                scan.search = text;
            } else if (what == QLatin1String("logout") || what == QLatin1String("restart")) {
                endRun();
                startAgain();
            } else if (what == QLatin1String("kill")) {
                // Nothing written after this moment counts.
                const auto scansFile = fileBytes(savePath());
                const auto listsFile = fileBytes(WatchlistController::filePath());
                endRun();
                restore(savePath(), scansFile);
                restore(WatchlistController::filePath(), listsFile);
                startAgain();
            } else {
                // Leaves only this lambda, as the QVERIFY lines above do; the loop below therefore
                // asks Qt Test whether a step has failed.
                QFAIL(qPrintable(QStringLiteral("no step %1").arg(step)));
            }
        };

        QRandomGenerator random(seed);
        const QStringList titles{"Tech", "Bio", "Tech", "Energy"};
        // A script is run from end to end; a random sequence has 8 to 23 steps.
        const int count = script.isEmpty() ? random.bounded(8, 24) : script.size();
        for (int step = 0; step < count; ++step) {
            QString next;
            if (!script.isEmpty()) {
                next = script.at(step);
            } else {
                const int pick = random.bounded(100);
                const int userLists = lists.size() - topLists;
                // The first 14 draws of 100 make a scan, and up to 30 do while there is none,
                // since most of the steps below need one.
                if (pick < 14 || (scans.isEmpty() && pick < 30)) {
                    next = QStringLiteral("scan");
                } else if (pick < 26 || userLists == 0) {
                    next = QStringLiteral("list ") + titles.at(random.bounded(titles.size()));
                } else if (pick < 34) {
                    next = QStringLiteral("delete list ") + lists.at(topLists + random.bounded(userLists)).title;
                } else if (pick < 40) {
                    // The panel takes only a title no other list has.
                    const QString title = titles.at(random.bounded(titles.size())) + QString::number(step);
                    next = QStringLiteral("rename %1 %2")
                               .arg(lists.at(topLists + random.bounded(userLists)).title, title);
                } else if (pick < 66 && !scans.isEmpty()) {
                    const int list = random.bounded(lists.size());
                    next = QStringLiteral("follow %1 %2 %3")
                               .arg(random.bounded(scans.size()))
                               .arg(lists.at(list).title)
                               .arg(list);
                } else if (pick < 72 && !scans.isEmpty()) {
                    next = QStringLiteral("search %1 %2")
                               .arg(random.bounded(scans.size()))
                               .arg(titles.at(random.bounded(titles.size())));
                } else if (pick < 76 && !scans.isEmpty()) {
                    next = QStringLiteral("drop %1").arg(random.bounded(scans.size()));
                } else if (pick < 84) {
                    next = QStringLiteral("logout");
                } else if (pick < 90) {
                    next = QStringLiteral("restart");
                } else {
                    next = QStringLiteral("kill");
                }
            }
            // Noted before it is run, so that a failing step is itself in the message.
            steps << next;
            run(next);
            // A QVERIFY that fails inside run() just leaves that lambda, so without this check the
            // loop would go on with a reference that no longer fits.
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(context(QStringLiteral("the step failed"))));
            const QString fault = fileFault();
            QVERIFY2(fault.isEmpty(), qPrintable(context(fault)));
            const QString memory = memoryFault();
            QVERIFY2(memory.isEmpty(), qPrintable(context(memory)));
        }
    }

    // The height of a scan's view moves with every step of a drag: it
    // reaches the file a moment after the last step, with the next change
    // of the scans, or when the controller goes at the end of the run.
    void aHeightReachesTheFileAMomentLater()
    {
        m_stores->news()->setCacheReceived(true);
        // The height stored for the first scan in the file, or an empty text when the file cannot
        // be read.
        const auto heightInFile = [] {
            QDomDocument document;
            if (PerUserFile::readXml(savePath(), &document) != PerUserFile::ReadStatus::Read)
                return QString();
            return document.documentElement()
                .firstChildElement(QStringLiteral("newsscan"))
                .firstChildElement(QStringLiteral("model"))
                .attribute(QStringLiteral("widgetHeight"));
        };
        // Declared outside the block, so that the window outlives the controller whose end is
        // tested.
        TestWindow window;
        {
            NewsController controller(&m_stores->provider, &window);
            auto *scan = qobject_cast<NewsDataModel *>(controller.createNew(QStringLiteral("Scan")));
            // A new scan is written at once, with -1 for a height never saved.
            QCOMPARE(heightInFile(), QStringLiteral("-1"));
            for (int height = 200; height <= 300; height += 20)
                scan->saveHeight(height);
            // Six heights were saved and no event has been processed since, so the file must not
            // have been written yet.
            QCOMPARE(heightInFile(), QStringLiteral("-1"));
            QTRY_COMPARE(heightInFile(), QStringLiteral("300"));

            // With the next change of a scan.
            scan->saveHeight(320);
            // The search is written at once, and the write takes the pending 320 along with it.
            scan->setSearchString(QStringLiteral("merger"));
            QCOMPARE(heightInFile(), QStringLiteral("320"));

            // With the controller's end, before the moment has passed.
            scan->saveHeight(340);
        }
        // The search change above wrote 320, so 340 can only have been written when the block
        // ended and the controller was destroyed.
        QCOMPARE(heightInFile(), QStringLiteral("340"));
    }

    // The quick filter's Float bound, applied to a scan as its menu does,
    // is in the scan's condition and stays there after a restart.
    void aScansFloatBoundSurvivesARestart()
    {
        m_stores->news()->setCacheReceived(true);
        Session session(&m_stores->provider);
        auto *scan = qobject_cast<NewsDataModel *>(session.scans->createNew(QStringLiteral("Scan")));
        // These bounds belong to the controller and serve all its scans; the scan gets its
        // condition from them through the text passed below.
        auto *shared = qobject_cast<SecondaryFilterData *>(session.scans->getSecondaryFilterData());
        QVERIFY(shared);
        shared->setPriceFrom(QStringLiteral("10"));
        shared->setFloatFrom(QStringLiteral("50"));
        shared->setFloatTo(QStringLiteral("900"));
        scan->setSecondaryFilterCondition(shared->createFilterString());
        scan->reRunFilter();
        // Built from the bounds 10, 50 and 900 in a fixed order, price before Float and lower
        // before upper. A bound that is not set adds no term.
        const QString condition = QStringLiteral("(Last >= 10) AND (Float >= 50) AND (Float <= 900)");
        QCOMPARE(scan->filterCondition(), condition);
        session.restart();
        QCOMPARE(session.scan()->filterCondition(), condition);
        // The test handed the scan only the text of the condition, yet after the restart the
        // scan's own bounds hold the two Float values.
        auto *own = qobject_cast<SecondaryFilterData *>(session.scan()->getSecondaryFilterData());
        QCOMPARE(own->getFloatFrom(), QStringLiteral("50"));
        QCOMPARE(own->getFloatTo(), QStringLiteral("900"));
    }

    // --- The controller ----------------------------------------------------

    void freeScanNames()
    {
        TestWindow window;
        NewsController controller(&m_stores->provider, &window);
        controller.createNew(QStringLiteral("News Scan 1"));
        controller.createNew(QStringLiteral("News Scan 3"));
        // Names 1 and 3 are taken, so the lowest free number is offered and not the one after the
        // highest.
        QCOMPARE(controller.getFreeScanName(), QStringLiteral("News Scan 2"));
        // The comparison minds the case: "News Scan 1" exists and the lower-case spelling still
        // counts as unique.
        QVERIFY(controller.isUnique(QStringLiteral("news scan 1")));
        // Fills the numbers up to 999. With none left, the name becomes eight characters from A to
        // Z and 0 to 9.
        for (int n = 2; n <= 999; ++n) {
            if (n != 3)
                controller.createNew(QStringLiteral("News Scan %1").arg(n));
        }
        const QString name = controller.getFreeScanName();
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z0-9]{8}$")).match(name).hasMatch(), qPrintable(name));
    }

    void scansByName()
    {
        TestWindow window;
        NewsController controller(&m_stores->provider, &window);
        // Asking for a name no scan has makes the scan, hence the count of one.
        QObject *created = controller.getModelByName(QStringLiteral("Fresh"));
        QCOMPARE(controller.count(), 1);
        QCOMPARE(controller.getModelAt(0), created);
        QVERIFY(!controller.getModelAt(1));
        // createNew() does not refuse a name in use. Lookup, detaching and removal by name then
        // act on the first scan that has it, and the twin is left alone.
        QObject *twin = controller.createNew(QStringLiteral("Fresh"));
        QCOMPARE(controller.getModelByName(QStringLiteral("Fresh")), created);
        controller.setModelDetached(QStringLiteral("Fresh"), true);
        QVERIFY(controller.isModelDetached(QStringLiteral("Fresh")));
        // Turns null when the object is deleted, so the test can tell a scan taken out of the
        // controller from one that is gone.
        QPointer<QObject> first(created);
        controller.remove(QStringLiteral("Fresh"));
        // Deleted once the caller has returned.
        QVERIFY(first);
        QCOMPARE(controller.count(), 1);
        QCOMPARE(controller.getModelAt(0), twin);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
    }

    void theFileRoundTrips()
    {
        m_stores->news()->setCacheReceived(true);
        TestWindow window;
        {
            NewsController controller(&m_stores->provider, &window);
            QCOMPARE(controller.count(), 0);
            // Building a controller with nothing to read must not leave a file behind.
            QVERIFY(!QFile::exists(savePath()));
            qobject_cast<NewsDataModel *>(controller.createNew(QStringLiteral("One")))->setSearchString(QStringLiteral("x"));
            controller.createNew(QStringLiteral("Two"));
            emit window.appClosing();
        }
        QVERIFY(QFile::exists(savePath()));
        // The file belongs to the user alone: neither the group nor others may read it.
        QCOMPARE(int(QFile(savePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)), 0);
        QFile file(savePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // No scan was detached, so no window's place and size are stored.
        QVERIFY(!text.contains("<widget"));
        NewsController again(&m_stores->provider, &window);
        QCOMPARE(again.count(), 2);
        QCOMPARE(qobject_cast<NewsDataModel *>(again.getModelAt(0))->searchString(), QStringLiteral("x"));
        QCOMPARE(qobject_cast<NewsDataModel *>(again.getModelAt(1))->title(), QStringLiteral("Two"));
    }

    void theLegacyFileIsAdoptedOnlyWithoutAUserFile()
    {
        QDir().mkpath(Utilities::getSaveLocation());
        const QByteArray legacy = "<newsscans><newsscan><model title=\"Legacy\"/></newsscan></newsscans>";
        const QByteArray own = "<newsscans><newsscan><model title=\"Mine\"/></newsscan>"
                               "<group><newsscan><model title=\"Deep\"/></newsscan></group></newsscans>";
        TestWindow window;
        {
            QVERIFY(PerUserFile::write(NewsController::legacyFilePath(), legacy));
            NewsController controller(&m_stores->provider, &window);
            QCOMPARE(controller.count(), 1);
            QCOMPARE(qobject_cast<NewsDataModel *>(controller.getModelAt(0))->title(), QStringLiteral("Legacy"));
            // The old file is gone once its scans are adopted, so it cannot be taken up a second
            // time.
            QVERIFY(!QFile::exists(NewsController::legacyFilePath()));
        }
        QVERIFY(PerUserFile::write(NewsController::filePath(), own));
        // Both files exist now. The user's own is read, and the other must stay where it is,
        // unread and not deleted.
        QVERIFY(PerUserFile::write(NewsController::legacyFilePath(), legacy));
        NewsController controller(&m_stores->provider, &window);
        QCOMPARE(controller.count(), 2);
        QCOMPARE(qobject_cast<NewsDataModel *>(controller.getModelAt(0))->title(), QStringLiteral("Mine"));
        // A scan nested deeper is read like the others.
        QCOMPARE(qobject_cast<NewsDataModel *>(controller.getModelAt(1))->title(), QStringLiteral("Deep"));
        QVERIFY(QFile::exists(NewsController::legacyFilePath()));
    }

    void anUnreadableFileIsSetAside()
    {
        QDir().mkpath(Utilities::getSaveLocation());
        TestWindow window;
        NewsController first(&m_stores->provider, &window);
        // Cut off inside an attribute, so it cannot be parsed as XML.
        const QByteArray broken = "<newsscans><newsscan><model title=\"Half";
        QVERIFY(PerUserFile::write(NewsController::filePath(), broken));
        NewsController controller(&m_stores->provider, &window);
        QCOMPARE(controller.count(), 0);
        // The unreadable file is kept beside its old place, under its own name with ".unreadable-"
        // and something more added, and its bytes must be unchanged so that nothing the user had
        // is lost.
        const QStringList aside = QDir(Utilities::getSaveLocation())
                                      .entryList({NewsController::fileName() + QStringLiteral(".unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(QDir(Utilities::getSaveLocation()).filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), broken);
        // The next save writes a fresh file beside it.
        controller.createNew(QStringLiteral("New"));
        controller.saveAll();
        QDomDocument document;
        QCOMPARE(PerUserFile::readXml(NewsController::filePath(), &document), PerUserFile::ReadStatus::Read);
    }

    void aDetachedScanWithAWindowIsPending()
    {
        QDir().mkpath(Utilities::getSaveLocation());
        // "Away" is detached and has a window element; its height is no number and is expected as
        // 0 below. "Home" has a window element too but is not detached, so it must not be pending.
        const QByteArray own = "<newsscans>"
                               "<newsscan><model title=\"Away\" detached=\"1\"/>"
                               "<widget x=\"40\" y=\"50\" width=\"600\" height=\"bad\"/></newsscan>"
                               "<newsscan><model title=\"Home\" detached=\"0\"/>"
                               "<widget x=\"1\" y=\"2\" width=\"3\" height=\"4\"/></newsscan>"
                               "</newsscans>";
        QVERIFY(PerUserFile::write(NewsController::filePath(), own));
        TestWindow window;
        NewsController controller(&m_stores->provider, &window);
        QCOMPARE(controller.pendingWindows().size(), 1);
        const NewsController::DetachedWindow pending = controller.pendingWindows().first();
        QCOMPARE(pending.title, QStringLiteral("Away"));
        QCOMPARE(QRect(pending.x, pending.y, pending.width, pending.height), QRect(40, 50, 600, 0));
        // The first componentCreated() takes the list; there is no second.
        emit window.componentCreated();
        QVERIFY(controller.pendingWindows().isEmpty());
    }

    // A bare window for one scan: titled, at least 400 by 400, its view on
    // the empty root, reporting its close.
    void aScanWindowOfItsOwn()
    {
        TestWindow window;
        NewsController controller(&m_stores->provider, &window);
        // This test runs outside the bundle: the view's file is not there.
        QmlWarningCheck::expect(QStringLiteral("MdiAreaEmpty\\.qml: No such file or directory"));
        NewsScanWidget widget(QStringLiteral("Solo"), &window, &controller);
        QCOMPARE(widget.windowTitle(), QStringLiteral("Solo"));
        QCOMPARE(widget.minimumSize(), QSize(400, 400));
        QCOMPARE(widget.getQuickWidget()->source(), QUrl(QStringLiteral("Resources/qml/MdiAreaEmpty.qml")));
        QCOMPARE(widget.getQuickWidget()->resizeMode(), QQuickWidget::SizeRootObjectToView);
        // Without the window's component the view stays empty.
        QVERIFY(!widget.scanItem());
        QSignalSpy closed(&widget, &NewsScanWidget::closeSignal);
        widget.show();
        // The close is reported once and carries the title, by which the receiver knows whose
        // window it was.
        widget.close();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toString(), QStringLiteral("Solo"));
    }

    void theFileNameFollowsTheUser()
    {
        TestWindow window;
        NewsController controller(&m_stores->provider, &window);
        // Follows from the address set in initTestCase(); another user name gives another file,
        // which keeps the scans of two users apart.
        QCOMPARE(NewsController::fileName(), Profile::instance()->getProfileUsername() + QStringLiteral("_newsscans.xml"));
    }
};

// The include that follows brings in the meta-object code for Browser and TestNewsScans, which moc
// must generate from this source file because both classes are declared in it and not in a header.
QTEST_MAIN(TestNewsScans)
#include "tst_newsscans.moc"
