/*
 * Drives a NewsDatastore and the NewsUpdater it owns against a local quote-proxy server, with a
 * settable clock shared by the server's content and the expectations. Most tests ask the same
 * MarketContent for the reply the server should give, then compare it with the stored items, the
 * emitted signals and the requests the server recorded. Others replace the answer with hand-made
 * XML or a fault. Polls are triggered by emitting the timer's timeout by hand, so no test waits
 * out the interval. The server and the content are shared by the whole run, while clock, faults,
 * recorded requests and store are set up afresh for each test.
 */
#include "newsfixture.h"

#include <builtinlistingdirectory.h>
#include <contentservice.h>
#include <marketcontent.h>
#include <newsdatastore.h>
#include <newsfeed.h>
#include <newsparser.h>
#include <newsstorylink.h>
#include <newsupdater.h>
#include <qm.h>

#include <QXmlStreamWriter>

#include <memory>
#include "../core/serialmessagehandler.h"

// The poller against the quote-proxy peer: what the news store holds and
// announces as the cache answers poll after poll.
namespace {
using Items = QuoteProxyServer::QueryItems;
using Fault = QuoteProxyServer::Fault;
using NewsItem = MarketContent::NewsItem;

// A Wednesday morning in New York (10:00): the market wire runs.
const QDateTime wednesdayMorning(QDate(2024, 6, 12), QTime(14, 0), Qt::UTC);
// Twenty minutes into a Monday: the cache's newest items are the weekend's.
const QDateTime mondayAfterMidnight(QDate(2024, 6, 10), QTime(4, 20), Qt::UTC);

// The calendar day in New York, not in UTC: 04:20 UTC on 10 June is 00:20 there and still the
// 10th, but 03:59 UTC would be the 9th.
QDate newYorkDate(const QDateTime &dateTime)
{
    return dateTime.toTimeZone(MarketContent::newYork()).date();
}

// One item of a hand-made cache answer.
struct CacheItem
{
    // Sent as qrvNewsId. The updater's lastId() follows this id, and getItemWIthId() looks items
    // up by it.
    qint64 cacheId = 0;
    // Sent as newsid, a separate number from the cache id. It is what a story link carries.
    qint64 newsId = 0;
    QDateTime dateTime;
    QString source;
    QString headline;
    QStringList symbols;
};

// Writes the items in the order given, so callers must list the newest first, as the cache does.
// An empty list gives a well-formed document with no newsitem in it.
QuoteProxyServer::MethodHandler cacheAnswer(const QList<CacheItem> &items)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("newscache"));
    for (const CacheItem &item : items) {
        xml.writeStartElement(QStringLiteral("newsitem"));
        xml.writeAttribute(QStringLiteral("qrvNewsId"), QString::number(item.cacheId));
        xml.writeAttribute(QStringLiteral("newsid"), QString::number(item.newsId));
        // ISODate writes whole seconds, so milliseconds in an item's time would be lost.
        xml.writeAttribute(QStringLiteral("datetime"), item.dateTime.toString(Qt::ISODate));
        xml.writeAttribute(QStringLiteral("source"), item.source);
        xml.writeStartElement(QStringLiteral("headline"));
        xml.writeCDATA(item.headline);
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("symbols"));
        for (const QString &symbol : item.symbols) {
            xml.writeStartElement(QStringLiteral("symbol"));
            xml.writeCDATA(symbol);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return QuoteProxyServer::fixedAnswer(body, true, "text/xml");
}

// Gives a null string when the request has no lastQrvNewsId, as on a first poll, so comparing it
// with a number then fails.
QString lastIdItem(const Items &items)
{
    for (const auto &item : items) {
        if (item.first == QLatin1String("lastQrvNewsId"))
            return item.second;
    }
    return QString();
}
}

class TestNewsUpdater : public QObject
{
    Q_OBJECT
private:
    // Started once in initTestCase and kept for all tests. Whatever a test changes on it has to be
    // undone in init or cleanup.
    ProxyFixture m_proxy;
    // Shared with the server, so an expected reply computed here comes from the same data as the
    // one sent.
    std::shared_ptr<const MarketContent> m_content;
    // The symbols put into the listing store. An item naming none of them is not stored.
    QSet<QString> m_known;
    QString m_knownSymbol;
    // The store holds a pointer to the dispatcher and the dispatcher one to the listings, so they
    // are built in this order and taken down in reverse.
    std::unique_ptr<ListingDatastore> m_listings;
    std::unique_ptr<ForwardingDispatcher> m_dispatcher;
    std::unique_ptr<NewsDatastore> m_store;

    NewsUpdater *updater() const { return m_store->updater(); }
    // Finds the timer as a child object of the updater. findChild returns the first match, so a
    // second QTimer in there could be picked instead.
    QTimer *pollTimer() const { return updater()->findChild<QTimer *>(); }
    int storedCount() const { return int(std::distance(m_store->cbegin(), m_store->cend())); }

    // Predicts whether the store keeps an item: one known symbol is enough, and an item without
    // symbols is not kept.
    bool resolves(const NewsItem &item) const
    {
        for (const QString &symbol : item.symbols) {
            if (m_known.contains(symbol))
                return true;
        }
        return false;
    }

    // The timer's tick, through the timer's own signal.
    void tick() { QMetaObject::invokeMethod(pollTimer(), "timeout", Qt::DirectConnection); }

    // Until the request out has been answered and handled.
    bool waitIdle() { return QTest::qWaitFor([this] { return !updater()->isRequestPending(); }, ProxyFixture::longWait); }

    // Counts from the last clearReceivedRequests(), which init calls, so sizes are per test. A
    // stalled request is already included.
    QList<Items> cacheRequests() const { return m_proxy.requestsFor(QStringLiteral("getNewsCache")); }

    // The spy exists before start() so that the signal can't slip by before anyone listens.
    // Afterwards the store is past its silent first fill, and later items are announced.
    void startAndWaitForTheCache()
    {
        QSignalSpy cacheReceived(m_store.get(), &NewsDatastore::cacheReceived);
        m_store->start();
        QVERIFY(cacheReceived.wait(ProxyFixture::longWait));
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // QSignalSpy records arguments by meta type, so the spies on newData need this one
        // registered.
        qRegisterMetaType<NewsDataItemPtr>("NewsDataItemPtr");
        TestClock::install(wednesdayMorning);
        QVERIFY(m_proxy.start());
        m_content = std::make_shared<MarketContent>(BuiltInListingDirectory(200, 11));
        m_proxy.server.setMarketContent(m_content);
        // Reads the clock when called, so moving TestClock::now forward in a test also moves what
        // the server has to offer.
        m_proxy.server.setContentClock([] { return TestClock::now; });
        // Every seventh listing is missing from the workstation's store, so
        // some items name nothing it knows.
        for (int i = 0; i < m_content->listingCount(); ++i) {
            // Leaves out listings 3, 10, 17 and so on. Listing 0 stays in, which is what makes
            // m_knownSymbol below a known one.
            if (i % 7 != 3)
                m_known.insert(m_content->listing(i).symbol);
        }
        m_knownSymbol = m_content->listing(0).symbol;
    }

    void init()
    {
        TestClock::install(wednesdayMorning);
        m_proxy.server.clearFaults();
        m_proxy.server.clearReceivedRequests();
        // An empty handler puts back the server's own answer, drawn from m_content.
        m_proxy.server.setProxyMethod(QStringLiteral("getNewsCache"), {});
        LogCapture::clear();

        m_listings = std::make_unique<ListingDatastore>();
        int id = 1;
        // The set's order is unspecified, so a symbol's id can differ between runs. The ids just
        // have to be distinct, and no test looks at them.
        for (const QString &symbol : qAsConst(m_known))
            addListing(*m_listings, symbol, id++);
        m_dispatcher = std::make_unique<ForwardingDispatcher>(m_listings.get());
        m_store = std::make_unique<NewsDatastore>(m_dispatcher.get(), nullptr);
    }

    void cleanup()
    {
        // Comes first, so that a test which failed while its request was stalled doesn't leave
        // that request held on the shared server.
        m_proxy.server.releaseStalled();
        m_store.reset();
        m_dispatcher.reset();
        m_listings.reset();
        m_proxy.server.setProxyMethod(QStringLiteral("getNewsCache"), {});
    }

    void nothingIsSentBeforeStart()
    {
        // qWait runs the event loop, so a request sent by the constructor would have time to
        // arrive and be counted.
        QTest::qWait(100);
        QVERIFY(cacheRequests().isEmpty());
        QVERIFY(!pollTimer()->isActive());
    }

    void startPollsAtOnceThenOnEveryTick()
    {
        m_store->start();
        // No event loop has run since start(), so this holds only if start() sends the request
        // itself instead of waiting for a tick.
        QVERIFY(updater()->isRequestPending());
        QCOMPARE(pollTimer()->interval(), NewsUpdater::POLL_INTERVAL_MS);
        // Pins the number as well, so changing the constant alone makes the test fail.
        QCOMPARE(NewsUpdater::POLL_INTERVAL_MS, 30000);
        QVERIFY(pollTimer()->isActive());
        QVERIFY(!pollTimer()->isSingleShot());
        QVERIFY(waitIdle());

        QCOMPARE(cacheRequests().size(), 1);
        // Compared in order and in full: a first poll has exactly these three items and no
        // lastQrvNewsId. The token is generated again here, so it must come out the same as the
        // one sent.
        const Items first{{QStringLiteral("method"), QStringLiteral("getNewsCache")},
                          {QStringLiteral("gzip"), QStringLiteral("on")},
                          {QStringLiteral("secret"), QM::generateSecretToken()}};
        QCOMPARE(cacheRequests().first(), first);

        const unsigned long long lastId = updater()->lastId();
        QVERIFY(lastId > 0);
        TestClock::now = TestClock::now.addSecs(30);
        tick();
        QVERIFY(waitIdle());
        QCOMPARE(cacheRequests().size(), 2);
        QCOMPARE(lastIdItem(cacheRequests().last()), QString::number(lastId));
        // The id goes in at index 2, right after method and gzip, where the first request had its
        // secret.
        QCOMPARE(cacheRequests().last().at(2).first, QStringLiteral("lastQrvNewsId"));
    }

    void firstReplyFillsTheStoreSilently()
    {
        QSignalSpy newData(m_store.get(), &NewsDatastore::newData);
        QSignalSpy updateEnded(m_store.get(), &NewsDatastore::updateEnded);
        // Starts at -1 to tell a signal that never came from one that came with an empty store.
        int storedAtCacheReceived = -1;
        // Takes the count at the moment of the signal, which shows that the whole reply was stored
        // before the cache was announced.
        connect(m_store.get(), &NewsDatastore::cacheReceived, this, [&] { storedAtCacheReceived = storedCount(); });
        startAndWaitForTheCache();

        // Matches the server's reply because the clock stands still between the poll and this
        // call. Id 0 stands for a poll without a last id.
        const QVector<NewsItem> reply = m_content->newsCache(0, TestClock::now, ContentService::FIRST_POLL_ITEMS);
        QCOMPARE(reply.size(), ContentService::FIRST_POLL_ITEMS);
        int stored = 0;
        // The cache lists its newest first; the store receives the oldest first.
        for (int i = reply.size() - 1; i >= 0; --i) {
            const NewsItem &expected = reply.at(i);
            // Makes sure the whole reply is from today, so that the skipping of yesterday's items
            // can't blur the result.
            QCOMPARE(newYorkDate(expected.dateTime), newYorkDate(TestClock::now));
            const NewsDataItemPtr item = m_store->getItemWIthId(expected.cacheId);
            QCOMPARE(!item.isNull(), resolves(expected));
            if (!item)
                continue;
            // Sorting ids count stored items only. If the middle one of three is dropped, the
            // other two get 0 and 1, with no gap.
            QCOMPARE(item->getNewsSortingId(), stored++);
            QCOMPARE(item->getHeadline(), expected.headline);
            QCOMPARE(item->getDateTime(), expected.dateTime);
            QCOMPARE(item->getSource(), expected.source);
            QCOMPARE(item->isSecFiling(), expected.secFiling);
            // Symbols the store doesn't know are dropped from a kept item, and the rest stay in
            // their order.
            QStringList kept;
            for (const QString &symbol : expected.symbols) {
                if (m_known.contains(symbol))
                    kept.append(symbol);
            }
            QCOMPARE(item->getSymbols(), kept);
            // Both ids must lead to the same object, not to two equal copies.
            QCOMPARE(m_store->getItemWithQMId(expected.newsId), item);
        }
        QVERIFY(stored > 0 && stored < reply.size()); // some items named nothing the store knows
        QCOMPARE(storedCount(), stored);
        QCOMPARE(storedAtCacheReceived, stored);
        QCOMPARE(newData.count(), 0);
        QCOMPARE(updateEnded.count(), 0);
        QVERIFY(m_store->isCacheReceived());
        // The poller moves on to the newest id in the reply, whether or not that item was stored.
        // Otherwise it would ask for dropped items again.
        QCOMPARE(updater()->lastId(), static_cast<unsigned long long>(reply.first().cacheId));
    }

    void laterPollsAnnounceEachNewItemThenTheirEnd()
    {
        startAndWaitForTheCache();
        QList<qint64> events; // news ids of newData, -1 for updateEnded
        connect(m_store.get(), &NewsDatastore::newData, this,
                [&](NewsDataItemPtr item) { events.append(qint64(item->getNewsId())); });
        connect(m_store.get(), &NewsDatastore::updateEnded, this, [&] { events.append(-1); });
        // Created after the first fill, so its count must stay 0: later polls don't announce the
        // cache again.
        QSignalSpy cacheReceived(m_store.get(), &NewsDatastore::cacheReceived);

        int announced = 0;
        for (int poll = 0; poll < 4; ++poll) {
            const unsigned long long lastId = updater()->lastId();
            const int storedBefore = storedCount();
            TestClock::now = TestClock::now.addSecs(30);
            // Later polls are bounded by MOST_POLL_ITEMS, not by the first poll's limit. lastId
            // has to be read before the tick, since the poll moves it.
            const QVector<NewsItem> reply = m_content->newsCache(qint64(lastId), TestClock::now,
                                                                 ContentService::MOST_POLL_ITEMS);
            // The wire keeps headlines coming: every poll brings something.
            QVERIFY(!reply.isEmpty());

            events.clear();
            tick();
            QVERIFY(waitIdle());
            QCOMPARE(lastIdItem(cacheRequests().last()), QString::number(lastId));

            QList<qint64> expected;
            for (int i = reply.size() - 1; i >= 0; --i) {
                if (resolves(reply.at(i)))
                    expected.append(reply.at(i).cacheId);
            }
            // The end marker comes after the items, even if none of them resolved. With five items
            // of which four resolve, the list has five entries and the store grows by four, hence
            // the size() - 1 below.
            expected.append(-1);
            QCOMPARE(events, expected);
            QCOMPARE(storedCount(), storedBefore + expected.size() - 1);
            QCOMPARE(updater()->lastId(), static_cast<unsigned long long>(reply.first().cacheId));
            announced += expected.size() - 1;
        }
        // A single poll may bring nothing that resolves, so this is checked over all four.
        QVERIFY(announced > 0);
        QCOMPARE(cacheReceived.count(), 0);

        // Nothing new: the reply is empty and nothing is announced.
        events.clear();
        // The clock has not moved since the last poll, so the server has nothing past lastId. Not
        // even updateEnded may follow.
        tick();
        QVERIFY(waitIdle());
        QVERIFY(events.isEmpty());
    }

    void ticksWhileARequestIsOutAreSkipped()
    {
        m_proxy.server.setMethodFault(QStringLiteral("getNewsCache"), Fault::Stall, 1);
        QSignalSpy cacheReceived(m_store.get(), &NewsDatastore::cacheReceived);
        m_store->start();
        // Waits until the server really holds the request. Before that, the ticks below would not
        // prove anything about a request in progress.
        QTRY_COMPARE_WITH_TIMEOUT(m_proxy.server.stalledCount(), 1, ProxyFixture::longWait);
        for (int i = 0; i < 3; ++i) {
            tick();
            // update() has to respect the pending request just as the timer does, which makes six
            // attempts in all.
            m_store->update();
        }
        // Gives a wrongly sent second request time to reach the server before the count is
        // checked.
        QTest::qWait(200);
        QCOMPARE(cacheRequests().size(), 1);
        QVERIFY(updater()->isRequestPending());

        m_proxy.server.releaseStalled();
        QVERIFY(cacheReceived.wait(ProxyFixture::longWait));
        QVERIFY(!updater()->isRequestPending());
        // Skipped ticks are dropped, not queued: the end of the pending request sets off no
        // further one.
        QCOMPARE(cacheRequests().size(), 1);

        TestClock::now = TestClock::now.addSecs(30);
        tick();
        QVERIFY(waitIdle());
        QCOMPARE(cacheRequests().size(), 2);
    }

    // Each row runs as a test of its own, with init and cleanup around it, so every kind starts
    // from a fresh store and a filled cache.
    void unsuccessfulRepliesChangeNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("server error") << "server error";
        QTest::newRow("connection reset") << "connection reset";
        QTest::newRow("not news") << "not news";
        QTest::newRow("no items") << "no items";
        QTest::newRow("only yesterday's") << "only yesterday's";
    }

    void unsuccessfulRepliesChangeNothing()
    {
        QFETCH(QString, kind);
        startAndWaitForTheCache();
        const unsigned long long lastId = updater()->lastId();
        const int stored = storedCount();
        QSignalSpy newData(m_store.get(), &NewsDatastore::newData);
        QSignalSpy updateEnded(m_store.get(), &NewsDatastore::updateEnded);
        QSignalSpy cacheReceived(m_store.get(), &NewsDatastore::cacheReceived);

        // One day back on New York's clock, here 10:00 on 11 June, since the day that counts is
        // the New York one.
        const QDateTime yesterday = TestClock::now.toTimeZone(MarketContent::newYork()).addDays(-1);
        // The faults are set for one request, so the poll after it gets a normal answer again.
        if (kind == QLatin1String("server error"))
            m_proxy.server.setMethodFault(QStringLiteral("getNewsCache"), Fault::HttpError, 1);
        else if (kind == QLatin1String("connection reset"))
            m_proxy.server.setMethodFault(QStringLiteral("getNewsCache"), Fault::ConnectionReset, 1);
        else if (kind == QLatin1String("not news"))
            m_proxy.server.setMethodFault(QStringLiteral("getNewsCache"), Fault::WrongShape, 1);
        else if (kind == QLatin1String("no items"))
            m_proxy.server.setProxyMethod(QStringLiteral("getNewsCache"), cacheAnswer({}));
        else
            m_proxy.server.setProxyMethod(
                QStringLiteral("getNewsCache"),
                cacheAnswer({{qint64(lastId) + 2, 2, yesterday.addSecs(60), "Wire", "Later", {m_knownSymbol}},
                             {qint64(lastId) + 1, 1, yesterday, "Wire", "Earlier", {m_knownSymbol}}}));

        TestClock::now = TestClock::now.addSecs(30);
        tick();
        QVERIFY(waitIdle());
        // Matters most for yesterday's items: their ids are above lastId, yet a reply that is
        // skipped entirely must not move it.
        QCOMPARE(updater()->lastId(), lastId);
        QCOMPARE(storedCount(), stored);
        QCOMPARE(newData.count(), 0);
        QCOMPARE(updateEnded.count(), 0);
        QCOMPARE(cacheReceived.count(), 0);

        // The next tick asks again from the same place.
        m_proxy.server.setProxyMethod(QStringLiteral("getNewsCache"), {});
        tick();
        QVERIFY(waitIdle());
        QCOMPARE(lastIdItem(cacheRequests().last()), QString::number(lastId));
        // The clock has moved on 30 seconds since the first fill and lastId has not, so this poll
        // still fetches the headlines the failed one missed.
        QCOMPARE(updateEnded.count(), 1);
    }

    // The first reply that hands items to the store ends the cache phase,
    // also when the store keeps none of them: a failed first poll keeps it
    // open, but unresolved names must not leave the news lists waiting for
    // the whole run.
    void cachePhaseEndsWithTheFirstReplyThatHandsOverItems()
    {
        QSignalSpy newData(m_store.get(), &NewsDatastore::newData);
        QSignalSpy updateEnded(m_store.get(), &NewsDatastore::updateEnded);
        QSignalSpy cacheReceived(m_store.get(), &NewsDatastore::cacheReceived);

        // Only the first request fails. The poller must then still be in its cache phase, ready
        // for the next tick.
        m_proxy.server.setMethodFault(QStringLiteral("getNewsCache"), Fault::HttpError, 1);
        m_store->start();
        QVERIFY(waitIdle());
        QCOMPARE(cacheReceived.count(), 0);

        // Items handed over, none stored: their names are unknown.
        const QDateTime today = TestClock::now.addSecs(-600);
        m_proxy.server.setProxyMethod(QStringLiteral("getNewsCache"),
                                      cacheAnswer({{6, 60, today, "Wire", "Unknown B", {"ZZZZ"}},
                                                   {5, 50, today, "Wire", "Unknown A", {"QQQQ", "XXXXXXX"}}}));
        tick();
        QVERIFY(waitIdle());
        // Moves to the newest id although neither item is stored, so the next poll asks for what
        // comes after 6.
        QCOMPARE(updater()->lastId(), 6ULL);
        QCOMPARE(storedCount(), 0);
        QCOMPARE(cacheReceived.count(), 1);
        // The reply that ends the cache phase sends cacheReceived in place of updateEnded.
        QCOMPARE(updateEnded.count(), 0);
        QVERIFY(m_store->isCacheReceived());

        // From now on stored items are news: each is announced, then the
        // update's end.
        m_proxy.server.setProxyMethod(QStringLiteral("getNewsCache"), {});
        tick();
        QVERIFY(waitIdle());
        QVERIFY(storedCount() > 0);
        // The store was empty before this poll, so everything in it now must have been announced
        // once.
        QCOMPARE(newData.count(), storedCount());
        QCOMPARE(cacheReceived.count(), 1);
        QCOMPARE(updateEnded.count(), 1);
    }

    // Just after midnight on Monday the 10th, yesterday is Sunday the 9th. Sunday's items must be
    // left out while Saturday's, which are older, are kept if they resolve.
    void yesterdaysItemsAreSkipped()
    {
        TestClock::install(mondayAfterMidnight);
        const QDate today = newYorkDate(TestClock::now);
        const QDate yesterday = today.addDays(-1);
        m_store->start();
        QVERIFY(waitIdle());

        const QVector<NewsItem> reply = m_content->newsCache(0, TestClock::now, ContentService::FIRST_POLL_ITEMS);
        int skipped = 0;
        int older = 0;
        // Zero means none found yet. The reply runs from newest to oldest, so the first item not
        // from yesterday has the highest id handed over.
        qint64 newestHandedOver = 0;
        for (const NewsItem &expected : reply) {
            const QDate date = newYorkDate(expected.dateTime);
            const NewsDataItemPtr item = m_store->getItemWIthId(expected.cacheId);
            if (date == yesterday) {
                ++skipped;
                QVERIFY(item.isNull());
                continue;
            }
            if (newestHandedOver == 0)
                newestHandedOver = expected.cacheId;
            // Two and more days back count again.
            older += date < yesterday ? 1 : 0;
            QCOMPARE(!item.isNull(), resolves(expected));
        }
        // These two checks prove that the reply held both kinds of item. Without them the loop
        // could pass with nothing to tell apart.
        QVERIFY(skipped > 0);
        QVERIFY(older > 0);
        // Skipped items don't count towards lastId, even when their ids are higher than that of
        // the newest item handed over.
        QCOMPARE(updater()->lastId(), static_cast<unsigned long long>(newestHandedOver));
        QVERIFY(m_store->isCacheReceived());
    }

    // A source counts as a filing if it contains "sec filings" anywhere, in upper or lower case.
    // An empty source does not.
    void storyLinks_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sec");
        QTest::newRow("filings") << "SEC Filings" << "YES";
        QTest::newRow("filings, lower case") << "sec filings" << "YES";
        QTest::newRow("filings inside") << "EDGAR Sec Filings Feed" << "YES";
        QTest::newRow("newswire") << "Business Wire" << "NO";
        QTest::newRow("no source") << "" << "NO";
    }

    void storyLinks()
    {
        QFETCH(QString, source);
        QFETCH(QString, sec);
        const QDateTime now = TestClock::now.addSecs(-60);
        // The news id is above 4294967295, so it would come out wrong if it passed through 32 bits
        // anywhere on the way to the link.
        m_proxy.server.setProxyMethod(QStringLiteral("getNewsCache"),
                                      cacheAnswer({{41, 9876543210LL, now, source, "Headline", {m_knownSymbol}}}));
        startAndWaitForTheCache();

        const NewsDataItemPtr item = m_store->getItemWIthId(41);
        QVERIFY(item);
        const QString token = QM::generateSecretToken();
        // The link is built from the news id, not from cache id 41, and the SEC flag follows from
        // the source name alone.
        QCOMPARE(item->getNewsSource(), m_proxy.server.servletUrl() + QStringLiteral("?method=getStory&id=9876543210&SEC=")
                                            + sec + QStringLiteral("&secret=") + token);
        QCOMPARE(item->isSecFiling(), sec == QLatin1String("YES"));
        QCOMPARE(NewsStoryLink::isSecFilingSource(source), sec == QLatin1String("YES"));

        // The token never reaches a log line.
        QVERIFY(!LogCapture::allTexts().isEmpty());
        for (const QString &line : LogCapture::allTexts())
            QVERIFY2(!line.contains(token), qPrintable(line));
        for (const QString &line : ProxyFixture::chartLogLines())
            QVERIFY2(!line.contains(token), qPrintable(line));
        // The form meant for logs drops the token but keeps the story id, so a log line still
        // tells which story was opened.
        QVERIFY(!NewsStoryLink::loggable(item->getNewsSource()).contains(token));
        QVERIFY(NewsStoryLink::loggable(item->getNewsSource()).contains(QStringLiteral("id=9876543210")));
    }

    // A link from the poller opens its story on the peer, credit removed.
    void storyLinkOpensTheStory()
    {
        startAndWaitForTheCache();
        const QVector<NewsItem> reply = m_content->newsCache(0, TestClock::now, 20);
        NewsDataItemPtr item;
        NewsItem expected;
        // Stops at the newest item that was stored, with expected set to its match. If none was
        // stored, item ends up null and the check after the loop fails.
        for (const NewsItem &candidate : reply) {
            item = m_store->getItemWIthId(candidate.cacheId);
            expected = candidate;
            if (item)
                break;
        }
        QVERIFY(item);
        NewsParser parser(item->getNewsSource());
        QSignalSpy changed(&parser, &NewsParser::HTMLcontentChanged);
        QVERIFY(changed.wait(ProxyFixture::longWait));
        const QString page = parser.getHTMLcontent();
        // Headlines stand in the page as HTML text, so one with an ampersand is found only in its
        // escaped form.
        QVERIFY2(page.contains(expected.headline.toHtmlEscaped()), qPrintable(page));
        QVERIFY(!page.contains(NewsParser::CREDIT_LINE));
        // The credit's own link goes with it (the story keeps links of its own).
        QVERIFY(!page.contains(QStringLiteral("href=\"%1\"").arg(NewsFeed::CREDIT_SITE_ADDRESS)));
    }

    void pollerMakesTheDefaultLocaleEnglishUS()
    {
        // The default locale is process-wide, and the store made in init has already set it. It
        // has to be changed here for the next construction to have something to correct.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        NewsDatastore another(m_dispatcher.get(), nullptr);
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        // Under the German locale this would read "1.234,5", so the check covers the number format
        // and not just the name.
        QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1,234.5"));
    }
};

// Runs on a QCoreApplication: the event loop that timers, network and qWait need is there, but no
// display is required.
QTEST_GUILESS_MAIN(TestNewsUpdater)
#include "tst_newsupdater.moc"
