/*
 * Checks the news store through its public calls, and the two item types on their own. Before each
 * test function or data row a new listing table, dispatcher and store are built in that order, and
 * they are released in reverse afterwards, so no row sees another's items. Most store tests add
 * items through one helper, then read them back by news id, vendor id and listing to compare the
 * separate indexes. The later ones cover the signals, which start only once the cache is marked as
 * received, and lookups from worker threads while items are being added. The last ones fill items
 * directly, without a store, and check the symbols, colour letters and news ids they keep.
 */
#include "newsfixture.h"

#include <formatnumeric.h>
#include <newsdataitem.h>
#include <newsdatalistingitem.h>
#include <newsdatastore.h>
#include <newsupdater.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include "../core/serialmessagehandler.h"

namespace {
// These numbers are repeated as plain ints in the "listing" and "entries" columns of addNews_data,
// so changing one here means changing those rows too.
const ListingId aapl(1);
const ListingId msft(2);
const ListingId ibm(3);
// Registered under GOOGLX in init, so a refusal of that symbol comes from its length and not from
// a failed lookup.
const ListingId sixLetters(4);

// The offset is fixed at four hours behind UTC, so comparisons do not depend on the time zone of
// the machine running the tests.
const QDateTime someTime(QDate(2024, 6, 12), QTime(10, 15), Qt::OffsetFromUTC, -4 * 3600);

// Takes the store's newData announcements by signature, as the news scans do.
class NewsReceiver : public QObject
{
    Q_OBJECT
public:
    QList<NewsDataItemPtr> received;
public slots:
    // A connection by signature matches the text of the parameter type, so this must stay spelled
    // as in the signal and in the meta-type registration.
    void onNewNews(NewsDataItemPtr item) { received.append(item); }
};
}

class TestNewsDatastore : public QObject
{
    Q_OBJECT
private:
    // Declared in the order of construction. Members are destroyed in reverse, so the store would
    // still go before the dispatcher and listings it was built on.
    std::unique_ptr<ListingDatastore> m_listings;
    std::unique_ptr<ForwardingDispatcher> m_dispatcher;
    std::unique_ptr<NewsDatastore> m_store;

    // Returns what the store returns: true only if the item was stored. With no vendor id given,
    // one is derived from the news id, so add(20, ...) uses vendor id 1020. An explicit vendor id
    // must be zero or more, because any negative value is replaced in the same way.
    bool add(long long id, const QStringList &symbols, long long vendorId = -1, bool secFiling = false,
             const QString &headline = QStringLiteral("Headline"))
    {
        return m_store->addNews(someTime, symbols, secFiling ? QStringLiteral("SEC Filings") : QStringLiteral("Wire"),
                                headline, QStringLiteral("link %1").arg(id), id, vendorId < 0 ? id + 1000 : vendorId,
                                secFiling);
    }

    int storedCount() const { return int(std::distance(m_store->cbegin(), m_store->cend())); }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // A queued connection copies its arguments into an event and finds their type by this
        // name, so this has to run before the signal test connects.
        qRegisterMetaType<NewsDataItemPtr>("NewsDataItemPtr");
    }

    // The test framework calls this before every test function and again before every data row, so
    // sorting ids start from 0 each time and ids can be reused between rows.
    void init()
    {
        m_listings = std::make_unique<ListingDatastore>();
        addListing(*m_listings, QStringLiteral("AAPL"), aapl.toInt());
        addListing(*m_listings, QStringLiteral("MSFT"), msft.toInt());
        addListing(*m_listings, QStringLiteral("IBM"), ibm.toInt());
        addListing(*m_listings, QStringLiteral("GOOGLX"), sixLetters.toInt());
        m_dispatcher = std::make_unique<ForwardingDispatcher>(m_listings.get());
        m_store = std::make_unique<NewsDatastore>(m_dispatcher.get(), nullptr);
    }

    void cleanup()
    {
        // The store goes first and the listings last, because each object was given a raw pointer
        // to the one created before it.
        m_store.reset();
        m_dispatcher.reset();
        m_listings.reset();
    }

    void newStoreIsEmptyAndQuiet()
    {
        QCOMPARE(storedCount(), 0);
        QVERIFY(!m_store->isCacheReceived());
        QVERIFY(!m_store->hasNewsForStock(aapl));
        QVERIFY(m_store->getItemsForStock(aapl).isEmpty());
        QVERIFY(m_store->getItemWIthId(0).isNull());
        // An unknown vendor id falls back to news id 0, so this is null only because no item with
        // that id is stored yet. vendorIdIndex shows the other case.
        QVERIFY(m_store->getItemWithQMId(0).isNull());
        QVERIFY(!m_store->containsNews(0));
        QVERIFY(!m_store->updater()->isRequestPending());
    }

    // "kept" is what the item itself holds and "entries" is what the listing index holds; the two
    // differ when a symbol is repeated. "shown" is the short symbol text, which becomes "+" for
    // more than one symbol, while the tooltip puts a blank after each symbol. A listing of -1
    // stands in rows that store nothing and is not compared there.
    void addNews_data()
    {
        QTest::addColumn<QStringList>("symbols");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<int>("listing");
        // One entry per listing index entry, repeats included.
        QTest::addColumn<QList<int>>("entries");

        QTest::newRow("known") << QStringList{"AAPL"} << true << QStringList{"AAPL"} << "AAPL" << "AAPL " << 1
                               << QList<int>{1};
        QTest::newRow("unknown after known") << QStringList{"AAPL", "ZZZZ"} << true << QStringList{"AAPL"} << "AAPL"
                                             << "AAPL " << 1 << QList<int>{1};
        QTest::newRow("unknown before known") << QStringList{"ZZZZ", "MSFT"} << true << QStringList{"MSFT"} << "MSFT"
                                              << "MSFT " << 2 << QList<int>{2};
        QTest::newRow("lower case") << QStringList{"aapl"} << true << QStringList{"AAPL"} << "AAPL" << "AAPL " << 1
                                    << QList<int>{1};
        // The length limit of five applies before blanks are removed. " ibm " is 1 + 3 + 1 = 5
        // characters and is accepted as IBM, while " aapl " in the next row is 1 + 4 + 1 = 6 and
        // is refused although AAPL is known.
        QTest::newRow("blanks within five") << QStringList{" ibm "} << true << QStringList{"IBM"} << "IBM" << "IBM "
                                            << 3 << QList<int>{3};
        QTest::newRow("blanks make it six") << QStringList{" aapl "} << false << QStringList{} << "" << "" << -1
                                            << QList<int>{};
        QTest::newRow("six letters, known") << QStringList{"GOOGLX"} << false << QStringList{} << "" << "" << -1
                                            << QList<int>{};
        QTest::newRow("several") << QStringList{"AAPL", "msft", "IBM"} << true << QStringList{"AAPL", "MSFT", "IBM"}
                                 << "+" << "AAPL MSFT IBM " << 1 << QList<int>{1, 2, 3};
        // The item drops the repeat but the index does not: one kept symbol, two entries under
        // listing 1. getItemsForStock therefore returns the same item twice.
        QTest::newRow("same symbol twice") << QStringList{"AAPL", "aapl"} << true << QStringList{"AAPL"} << "AAPL"
                                           << "AAPL " << 1 << QList<int>{1, 1};
        QTest::newRow("none resolves") << QStringList{"ZZZZ", "QQQ"} << false << QStringList{} << "" << "" << -1
                                       << QList<int>{};
        QTest::newRow("no symbols") << QStringList{} << false << QStringList{} << "" << "" << -1 << QList<int>{};
    }

    void addNews()
    {
        QFETCH(QStringList, symbols);
        QFETCH(bool, stored);
        QFETCH(QStringList, kept);
        QFETCH(QString, shown);
        QFETCH(QString, tooltip);
        QFETCH(int, listing);
        QFETCH(QList<int>, entries);

        // The news id and vendor id differ, so a lookup that used the wrong one would miss.
        QCOMPARE(m_store->addNews(someTime, symbols, QStringLiteral("Business Wire"), QStringLiteral("Headline"),
                                  QStringLiteral("link"), 77, 7700, false),
                 stored);
        const NewsDataItemPtr item = m_store->getItemWIthId(77);
        QCOMPARE(!item.isNull(), stored);
        QCOMPARE(m_store->containsNews(7700), stored);
        QCOMPARE(storedCount(), stored ? 1 : 0);
        // All four listings are checked, not just the expected ones, so an entry under a wrong
        // listing fails as well. For entries {1, 1} the count is 2 for aapl and 0 for the rest.
        for (const ListingId id : {aapl, msft, ibm, sixLetters}) {
            const QList<NewsDataItemPtr> forStock = m_store->getItemsForStock(id);
            QCOMPARE(forStock.size(), int(entries.count(id.toInt())));
            QCOMPARE(m_store->hasNewsForStock(id), entries.contains(id.toInt()));
            for (const NewsDataItemPtr &entry : forStock)
                QCOMPARE(entry, item);
        }
        // Without a stored item the pointer is null, and the checks below dereference it.
        if (!stored)
            return;
        QCOMPARE(item->getSymbols(), kept);
        QCOMPARE(item->symbolsCount(), kept.size());
        QCOMPARE(item->getSymbol(), shown);
        QCOMPARE(item->tooltip(), tooltip);
        // The first symbol that resolves supplies the listing id: ZZZZ followed by MSFT gives 2.
        QCOMPARE(item->getListingId(), ListingId(listing));
        QCOMPARE(item->getDateTime(), someTime);
        QCOMPARE(item->getSource(), QStringLiteral("Business Wire"));
        QCOMPARE(item->getHeadline(), QStringLiteral("Headline"));
        QCOMPARE(item->getNewsSource(), QStringLiteral("link"));
        QCOMPARE(item->getNewsId(), 77ULL);
        QCOMPARE(item->getNewsSortingId(), 0);
        QVERIFY(!item->isSecFiling());
        QCOMPARE(m_store->getItemWithQMId(7700), item);
    }

    void sortingIdsFollowStoredItemsOnly()
    {
        QVERIFY(add(1, {"AAPL"}));
        QVERIFY(!add(2, {"ZZZZ"}));       // never stored: takes no number
        QVERIFY(add(3, {"MSFT"}));
        QVERIFY(!add(3, {"IBM"}, 99, true, QStringLiteral("Other"))); // known id: ignored whatever it says
        QVERIFY(add(4, {"IBM"}));

        // Numbers are given out in order of storing: item 1 gets 0, the refused item 2 gets none,
        // item 3 gets 1, its duplicate gets none, and item 4 gets 2.
        QCOMPARE(m_store->getItemWIthId(1)->getNewsSortingId(), 0);
        QCOMPARE(m_store->getItemWIthId(3)->getNewsSortingId(), 1);
        QCOMPARE(m_store->getItemWIthId(4)->getNewsSortingId(), 2);
        QVERIFY(m_store->getItemWIthId(2).isNull());
        // The ignored duplicate changed nothing.
        QCOMPARE(m_store->getItemWIthId(3)->getSymbols(), QStringList{"MSFT"});
        QCOMPARE(m_store->getItemWIthId(3)->getHeadline(), QStringLiteral("Headline"));
        // The duplicate carried vendor id 99, so finding it here would mean the vendor index was
        // written before the news id was checked.
        QVERIFY(!m_store->containsNews(99));
        // This one entry is item 4. The duplicate of item 3 also named IBM and would have made it
        // two.
        QCOMPARE(m_store->getItemsForStock(ibm).size(), 1);
        QCOMPARE(storedCount(), 3);
    }

    // Two conditions must hold together: the item is flagged as a filing, and the headline
    // contains 10-Q or 10-K in upper case, anywhere in the text.
    void earnings_data()
    {
        QTest::addColumn<bool>("secFiling");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<bool>("earnings");
        QTest::newRow("filing, 10-Q") << true << "Form 10-Q - Quarterly report" << true;
        QTest::newRow("filing, 10-K") << true << "Form 10-K - Annual report" << true;
        QTest::newRow("filing, 10-K inside") << true << "Amended 10-K/A filed" << true;
        QTest::newRow("filing, lower case 10-q") << true << "Form 10-q - Quarterly report" << false;
        QTest::newRow("filing, 8-K") << true << "Form 8-K - Current report" << false;
        QTest::newRow("news, 10-K") << false << "Analysts read the 10-K" << false;
    }

    void earnings()
    {
        QFETCH(bool, secFiling);
        QFETCH(QString, headline);
        QFETCH(bool, earnings);

        // The unknown symbol sits between two known ones, so the marking has to carry on past it,
        // and "msft" has to end up under MSFT.
        QVERIFY(add(5, {"AAPL", "ZZZZ", "msft"}, -1, secFiling, headline));
        const NewsDataItemPtr item = m_store->getItemWIthId(5);
        QCOMPARE(item->isSecFiling(), secFiling);
        QCOMPARE(item->hasEarningsReport(), earnings);
        // One filing marks both intervals. someTime is a fixed date, so this expectation does not
        // depend on the day the test runs.
        for (const auto interval : {ListingDatastore::Within24Hours, ListingDatastore::Within72Hours}) {
            QCOMPARE(m_listings->hasEarnings(interval, QStringLiteral("AAPL")), earnings);
            QCOMPARE(m_listings->hasEarnings(interval, QStringLiteral("MSFT")), earnings);
            QVERIFY(!m_listings->hasEarnings(interval, QStringLiteral("ZZZZ")));
            QVERIFY(!m_listings->hasEarnings(interval, QStringLiteral("IBM")));
        }
    }

    void vendorIdIndex()
    {
        QVERIFY(add(10, {"AAPL"}, 500));
        QCOMPARE(m_store->getItemWithQMId(500)->getNewsId(), 10ULL);
        QVERIFY(m_store->containsNews(500));
        QVERIFY(!m_store->containsNews(10)); // vendor ids, not news ids
        QVERIFY(m_store->getItemWithQMId(501).isNull());

        // A newer item for the same story takes the vendor id over; the older
        // one stays everywhere else.
        QVERIFY(add(11, {"AAPL"}, 500));
        // The vendor index holds one item per vendor id and the last one added wins. Item 10 can
        // then be reached only by news id, by listing or by iterating.
        QCOMPARE(m_store->getItemWithQMId(500)->getNewsId(), 11ULL);
        QCOMPARE(m_store->getItemWIthId(10)->getNewsId(), 10ULL);
        QCOMPARE(m_store->getItemsForStock(aapl).size(), 2);

        // An unknown vendor id is looked up as news id 0.
        QVERIFY(add(0, {"MSFT"}, 600));
        // The same lookup gave null above, while no item 0 existed. Now it returns the MSFT item,
        // so a non-null result does not prove that the vendor id is known.
        QCOMPARE(m_store->getItemWithQMId(501), m_store->getItemWIthId(0));
    }

    // All three items carry the same time, so the date cannot decide the order. Item 21 names AAPL
    // second, which shows that every resolved symbol is indexed and not just the first.
    void itemsForStockNewestFirst()
    {
        QVERIFY(add(20, {"AAPL"}));
        QVERIFY(add(21, {"MSFT", "AAPL"}));
        QVERIFY(add(22, {"AAPL"}));
        QList<unsigned long long> ids;
        for (const NewsDataItemPtr &item : m_store->getItemsForStock(aapl))
            ids.append(item->getNewsId());
        QCOMPARE(ids, (QList<unsigned long long>{22, 21, 20}));
        QCOMPARE(m_store->getItemsForStock(msft).size(), 1);
        QVERIFY(m_store->getItemsForStock(ibm).isEmpty());
        QVERIFY(!m_store->hasNewsForStock(ibm));
    }

    void newDataOnlyAfterTheCacheArrived()
    {
        NewsReceiver receiver;
        // Connected by signature and queued, as across threads: the type name
        // must be known to the meta-type system.
        QVERIFY(connect(m_store.get(), SIGNAL(newData(NewsDataItemPtr)), &receiver, SLOT(onNewNews(NewsDataItemPtr)),
                        Qt::QueuedConnection));
        // The spies record at the moment of emission, so their counts can be checked at once. The
        // queued receiver gets nothing until the event loop runs.
        QSignalSpy newData(m_store.get(), &NewsDatastore::newData);
        QSignalSpy cacheReceived(m_store.get(), &NewsDatastore::cacheReceived);
        QSignalSpy updateEnded(m_store.get(), &NewsDatastore::updateEnded);

        QVERIFY(add(30, {"AAPL"}));
        QVERIFY(add(31, {"MSFT"}));
        // Passing false announces nothing and leaves newData switched off, though items 30 and 31
        // can already be looked up.
        m_store->setCacheReceived(false);
        QCOMPARE(cacheReceived.count(), 0);
        QCOMPARE(newData.count(), 0);
        QVERIFY(m_store->getItemWIthId(30));

        m_store->setCacheReceived(true);
        QCOMPARE(cacheReceived.count(), 1);
        QVERIFY(m_store->isCacheReceived());
        // Items stored before the cache arrived are not announced afterwards; a listener has to
        // read them from the store when cacheReceived comes.
        QCOMPARE(newData.count(), 0);

        QVERIFY(add(32, {"IBM"}));
        QVERIFY(!add(32, {"IBM"}));    // already stored: no signal
        QVERIFY(!add(33, {"ZZZZ"}));   // not stored: no signal
        QVERIFY(add(34, {"AAPL"}));
        QCOMPARE(newData.count(), 2);
        QCOMPARE(newData.at(0).at(0).value<NewsDataItemPtr>(), m_store->getItemWIthId(32));
        QCOMPARE(newData.at(1).at(0).value<NewsDataItemPtr>(), m_store->getItemWIthId(34));
        // Runs the event loop until both queued calls have been delivered; a plain comparison here
        // would see an empty list.
        QTRY_COMPARE(receiver.received.size(), 2);
        QCOMPARE(receiver.received.at(0)->getNewsId(), 32ULL);

        m_store->onUpdateEnded();
        QCOMPARE(updateEnded.count(), 1);
        QCOMPARE(cacheReceived.count(), 1);
    }

    // The news-scan filters ask from their worker threads while the poller
    // adds items on this one.
    void hasNewsForStockFromWorkerThreads()
    {
        constexpr int listingCount = 400;
        constexpr int itemCount = 6000;
        constexpr int firstId = 1000;
        // All listings exist before the workers start. The symbols run from S0 to S399, at most
        // four characters and so within the store's limit, and their ids from 1000 to 1399 stay
        // clear of the fixture's 1 to 4.
        for (int i = 0; i < listingCount; ++i)
            addListing(*m_listings, QStringLiteral("S%1").arg(i), firstId + i);

        std::atomic<bool> stop{false};
        // Workers only count failures here; the comparison is made on the test's own thread after
        // they have ended.
        std::atomic<int> regressions{0};
        std::atomic<long> reads{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            // The worker number is captured by value because the loop variable changes and goes
            // out of scope while the thread runs. The rest is shared by reference and must outlive
            // the join below.
            workers.emplace_back([&, w] {
                // Nothing is ever removed: once a listing has news it keeps it.
                std::vector<bool> seen(listingCount, false);
                while (!stop.load()) {
                    for (int i = 0; i < listingCount; ++i) {
                        // 7 and 400 share no factor, so one pass visits each listing exactly once.
                        // Worker 1 goes 1, 8, 15 and so on, so the workers read different listings
                        // at any given step.
                        const int index = (i * 7 + w) % listingCount;
                        const bool has = m_store->hasNewsForStock(ListingId(firstId + index));
                        if (seen[index] && !has)
                            ++regressions;
                        seen[index] = seen[index] || has;
                        ++reads;
                    }
                }
            });
        }

        QSet<int> withNews;
        for (int n = 0; n < itemCount; ++n) {
            // Spread widely, so the listing index grows and rehashes while
            // the workers read it.
            const int first = int((quint64(n) * 2654435761u) % listingCount);
            // The two never coincide, since that would need 12 * first + 5 to be a multiple of
            // 400, and it is odd. For n = 1, first is 161 and second is (2093 + 5) % 400 = 98. The
            // product for first is taken in 64 bits so that it does not overflow.
            const int second = (first * 13 + 5) % listingCount;
            QVERIFY(add(100000 + n, {QStringLiteral("S%1").arg(first), QStringLiteral("S%1").arg(second)}));
            withNews << first << second;
            if (n % 500 == 0)
                QCoreApplication::processEvents();
        }
        // Waits for more than 1600 lookups in total, so that zero regressions is not just the
        // result of workers that had hardly begun.
        QTRY_VERIFY(reads.load() > 4L * listingCount);
        // Must be set before joining, or the workers would never end. The flag is tested between
        // passes, so each worker first completes its current pass of 400. Joining is required too:
        // destroying a thread that is still joinable terminates the program.
        stop = true;
        for (auto &worker : workers)
            worker.join();

        QCOMPARE(regressions.load(), 0);
        // The first 400 items already reach every listing through their first symbol, so by now
        // news is expected for each one.
        for (int i = 0; i < listingCount; ++i)
            QCOMPARE(m_store->hasNewsForStock(ListingId(firstId + i)), withNews.contains(i));
        QCOMPARE(storedCount(), itemCount);
    }

    void newsDataItem()
    {
        const NewsDataItem empty;
        QVERIFY(empty.getDateTime().isNull());
        QVERIFY(empty.getHeadline().isEmpty() && empty.getSource().isEmpty() && empty.getNewsSource().isEmpty());
        QCOMPARE(empty.getNewsId(), 0ULL);
        QCOMPARE(empty.getNewsSortingId(), 0);
        QVERIFY(empty.getListingId().isNull());
        QCOMPARE(empty.getSymbol(), QStringLiteral("-"));
        QCOMPARE(empty.symbolsCount(), 0);

        // The last three arguments are the news id, the filing flag and the sorting id. The
        // earnings flag comes from the item itself, with no store involved.
        NewsDataItem item(someTime, QStringLiteral("SEC Filings"), QStringLiteral("Form 10-K"), QString(), 9, true, 4);
        QVERIFY(item.hasEarningsReport());
        // The listing id comes with the first call, even for a symbol already
        // there; later calls leave it.
        item.addSymbol(QStringLiteral("AAPL"), ListingId());
        // A null id does not count as set, so the next call can still supply aapl although the
        // symbol is already listed. Once a real id is there, MSFT does not replace it.
        QVERIFY(item.getListingId().isNull());
        item.addSymbol(QStringLiteral("AAPL"), aapl);
        QCOMPARE(item.getListingId(), aapl);
        item.addSymbol(QStringLiteral("MSFT"), msft);
        QCOMPARE(item.getListingId(), aapl);
        QCOMPARE(item.getSymbols(), (QStringList{"AAPL", "MSFT"}));
        QCOMPARE(item.tooltip(), QStringLiteral("AAPL MSFT "));
        QVERIFY(item.hasSymbol(QStringLiteral("MSFT")));
        QVERIFY(!item.hasSymbol(QStringLiteral("msft")));
        QCOMPARE(item.getSymbol(), QStringLiteral("+"));
    }

    // The text starts with a letter for the move since the previous price: g for higher or equal,
    // r for lower, b when there is nothing to compare with. An equal price gives g, not b.
    void listingItemLastPrice()
    {
        NewsDataListingItem item;
        QVERIFY(item.getLastPrice().isEmpty());
        const auto expected = [](const char *letter, float price) {
            return QLatin1String(letter) + FormatNumeric::movingDecimals(price, 2, 4, true, false);
        };
        item.setLastPrice(12.5f); // nothing to compare with yet
        QCOMPARE(item.getLastPrice(), expected("b", 12.5f));
        item.setLastPrice(12.4f);
        QCOMPARE(item.getLastPrice(), expected("r", 12.4f));
        item.setLastPrice(12.4f);
        QCOMPARE(item.getLastPrice(), expected("g", 12.4f));
        item.setLastPrice(13.0f);
        QCOMPARE(item.getLastPrice(), expected("g", 13.0f));
        item.setLastPrice(0.0f);
        QCOMPARE(item.getLastPrice(), expected("r", 0.0f));
        // A previous price of zero counts as no price, so the rise from 0 to 1 gives b where an
        // ordinary rise would give g.
        item.setLastPrice(1.0f); // after a price of zero
        QCOMPARE(item.getLastPrice(), expected("b", 1.0f));
    }

    // Unlike the last price, a change is judged by its own sign, and values close to zero count as
    // unchanged. The rows place the upper tolerance between 0.000001, which gives b, and 0.00002,
    // which gives g.
    void listingItemChanges_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("letter");
        QTest::newRow("up") << 0.5f << "g";
        QTest::newRow("tiny up") << 0.000001f << "b";
        QTest::newRow("zero") << 0.0f << "b";
        QTest::newRow("tiny down") << -0.000001f << "b";
        QTest::newRow("down") << -0.5f << "r";
        QTest::newRow("just above the tolerance") << 0.00002f << "g";
    }

    void listingItemChanges()
    {
        QFETCH(float, value);
        QFETCH(QString, letter);
        NewsDataListingItem item;
        // Both setters get the same value because the percentage and net change share the same
        // letter rule and number format.
        item.setPercChg(value);
        item.setNetChg(value);
        const QString number = FormatNumeric::movingDecimals(value, 2, 2, true, false);
        QCOMPARE(item.getPecrChg(), letter + number);
        QCOMPARE(item.getNetChg(), letter + number);
    }

    // Ids accumulate: adding 7 must not push out 5.
    void listingItemNewsIds()
    {
        NewsDataListingItem item;
        QVERIFY(!item.hasNewsId(5));
        item.addNewsId(5);
        item.addNewsId(7);
        QVERIFY(item.hasNewsId(5) && item.hasNewsId(7));
        QVERIFY(!item.hasNewsId(6));
    }
};

// Creates an application object without a GUI, which the queued delivery and the waiting checks
// need for their event loop. The include after it is required because classes with Q_OBJECT are
// defined in this source file.
QTEST_GUILESS_MAIN(TestNewsDatastore)
#include "tst_newsdatastore.moc"
