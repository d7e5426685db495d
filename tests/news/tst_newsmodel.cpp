/*
 * Runs the headline list model against a local quote-proxy server and checks what the model asks
 * for, which rows it shows and what it does with late, repeated or failed replies. One fixture,
 * holding the server, the listings and the news store, serves the whole class, while a new model
 * is made for each test and watched by Qt's model tester. A typical test sets the server's answer,
 * marks the store's cache as received, gives the model a listing and waits until nothing is out
 * any more. The order counts: before the cache is received the model asks nothing, whatever
 * listing it has.
 */
#include "researchfixture.h"

#include <livenewsmodel.h>
#include <newsdatastore.h>
#include <newsmodel.h>
#include <newsstorylink.h>
#include <settings.h>
#include <uiconstants.h>

#include <QAbstractItemModelTester>

#include "../common/localzone.h"
#include "../core/serialmessagehandler.h"
#include "../core/storetestaccess.h"

// A listing's headlines against the quote-proxy peer: periods, older and
// newer headlines, the news store's part, and replies that come too late.
namespace {
using Items = QuoteProxyServer::QueryItems;
using Fault = QuoteProxyServer::Fault;

// Thursday 10 March 2016, 10:00 in New York.
const QDate today(2016, 3, 10);
// New York is five hours behind UTC on this day, so 10:00 there becomes 15:00 UTC. The day lies
// just before the change to summer time, so earlier days of the period share that offset.
const QDateTime thursdayMorning = QDateTime(today, QTime(10, 0), MarketContent::newYork()).toUTC();

// Reads one role from the top row to the bottom as text, so that a single compare checks both the
// values and their order. A value that is not valid turns into an empty string.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0), role).toString());
    return values;
}

// Goes through getData() and not through the roles, so it shows the model's own item order. The
// ids become text so that a test can write the expected rows as a plain string list.
QStringList ids(const NewsModel &model)
{
    QStringList values;
    for (const NewsItem &item : model.getData())
        values.append(QString::number(item.getNewsId()));
    return values;
}
}

// Qt Test calls init() and cleanup() around each data row, not just around each test, so a row
// never sees the model of the row before. A slot ending in "_data" feeds the slot of the same
// name.
class TestNewsModel : public QObject
{
    Q_OBJECT
private:
    // Stands before the model because members are destroyed in reverse order: the model is given
    // plain pointers to the provider and the store in here, so both must outlive it.
    ResearchFixture m_fixture;
    std::unique_ptr<NewsModel> m_model;
    // Checks the model's signals against its rows while a test runs. In the QtTest reporting mode
    // a broken model rule fails the running test.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    NewsDatastore *store() const { return m_fixture.provider->newsDatastore(); }
    // The list covers what the server has received since it was last cleared. Tests therefore
    // clear it just before the step whose requests they count.
    QList<Items> headlineRequests() const { return m_fixture.vendorRequests(QStringLiteral("getHeadlines.xml")); }

    void makeModel()
    {
        // init() calls this for each test, and rows() calls it once more, so that its model is
        // made after the date format setting has been written.
        m_model = std::make_unique<NewsModel>(m_fixture.provider.get(), store(), nullptr);
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Until every load out has been handled.
    bool waitLoaded()
    {
        // Both waits are needed. After a switch of listing or period the model can be done loading
        // while an outdated request is still out, and just the provider's count tells when that
        // reply has been handled too. Each wait has its own time limit, and the second is skipped
        // if the first one fails.
        return QTest::qWaitFor([this] { return !m_model->isLoading(); }, ProxyFixture::longWait)
            && QTest::qWaitFor([this] { return m_fixture.provider->requestsInFlight() == 0; }, ProxyFixture::longWait);
    }

    // A listing with headlines on several earlier days of the period.
    QString symbolWithNews() const
    {
        // The period ends yesterday because today's headlines are shown by another rule: they need
        // a matching entry in the news store. Counting them here could pick a listing whose rows
        // do not appear.
        MarketContent::HeadlineQuery query;
        query.start = today.addDays(-14);
        query.end = today.addDays(-1);
        for (int i = 0; i < m_fixture.content->listingCount(); ++i) {
            query.topics = QStringList{m_fixture.content->listing(i).symbol};
            // A set of New York dates, so several headlines of one day count once. Three headlines
            // on one day give a size of 1, which is not enough.
            QSet<QDate> days;
            for (const auto &item : m_fixture.content->headlines(query, TestClock::now))
                days.insert(item.dateTime.toTimeZone(MarketContent::newYork()).date());
            // The first listing that qualifies is taken, in the content's own order, so the same
            // content and clock lead to the same symbol.
            if (days.size() >= 3)
                return query.topics.first();
        }
        // Empty if no listing has news on three different days.
        return QString();
    }

    // As the vendor answers: with a "lastId", that item and the newer ones.
    void answerHeadlines(const QList<Headline> &items)
    {
        // The list is copied into the handler, so the caller's temporary may go. The handler stays
        // in place until the next call or the next init(), and it looks at no part of the query
        // but "lastId": start, end and topics do not narrow the answer.
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getHeadlines.xml"), [items](const Items &query) {
            // Without a "lastId" the conversion gives 0, so all the items the tests use, with ids
            // from 1 up, are sent.
            const qint64 lastId = QuoteProxyServer::queryValue(query, QStringLiteral("lastId")).toLongLong();
            QList<Headline> answer;
            for (const Headline &item : items) {
                // The item with the asked id is sent again: of 103, 102, 101 and 100, a "lastId"
                // of 100 brings all four. Dropping the one it already lists is the model's task.
                if (item.newsId >= lastId)
                    answer.append(item);
            }
            QuoteProxyServer::Reply reply;
            reply.contentType = "text/xml";
            reply.body = headlinesDocument(answer);
            return reply;
        });
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        QVERIFY(m_fixture.start(thursdayMorning));
    }

    void init()
    {
        // The steps put back what an earlier test may have changed. The empty handler removes the
        // one set by answerHeadlines(), and the date format key goes because it is written to a
        // settings file that outlasts the test. The model comes last, so that it starts from the
        // restored state.
        m_fixture.reset();
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getHeadlines.xml"), {});
        Settings(Utilities::getMainSettingsFilePath()).remove(DAY_TIME_FORMAT_KEY);
        makeModel();
    }

    void cleanup()
    {
        // The tester watches the model, so it goes first. The model goes before the fixture is
        // finished, since it works on the fixture's provider and store.
        m_tester.reset();
        m_model.reset();
        m_fixture.finish();
    }

    void startsEmptyForTheLastTwoWeeks()
    {
        QCOMPARE(m_model->rowCount(), 0);
        QCOMPARE(m_model->day(), QStringLiteral("Last 2 Weeks"));
        // A model with no listing offers to check for more although it holds no rows and is not
        // loading.
        QVERIFY(m_model->checkForMore());
        QVERIFY(!m_model->isLoading());
        const QHash<int, QByteArray> roles = m_model->roleNames();
        // Qt::UserRole is 256, so "date" is the first role after it and "num" the seventh. Views
        // find roles by these names, so a changed name breaks them without a compile error.
        QCOMPARE(roles.value(257), QByteArray("date"));
        QCOMPARE(roles.value(263), QByteArray("num"));
    }

    void aNewTabNeverAsks()
    {
        // The symbol is what marks this listing. The cache is set as received before anything is
        // asked, so that the wait for the cache can't be what keeps the model silent. Setting the
        // listing, asking for older headlines and asking for newer ones must all send nothing.
        addListing(*m_fixture.listings(), QStringLiteral("New Tab"), 999);
        store()->setCacheReceived(true);
        m_model->setListingId(ListingId(999));
        m_model->sendRequest(25);
        m_model->sendNewNewsRequest();
        // That nothing is sent can be shown just by giving a request time to arrive.
        QTest::qWait(100);
        QVERIFY(headlineRequests().isEmpty());
    }

    void nothingIsAskedBeforeTheCache()
    {
        // The listing is set while the cache is still missing, and the model has to remember it:
        // the later load starts from the store's signal alone, with no further call to the model.
        const QString symbol = symbolWithNews();
        m_model->setListingId(m_fixture.listingOf(symbol));
        QTest::qWait(100);
        QVERIFY(headlineRequests().isEmpty());

        // The news store's first reply starts every listing's news.
        QSignalSpy count(m_model.get(), &NewsModel::countChanged);
        store()->setCacheReceived(true);
        // This waits for a load that must already be under way when setCacheReceived() returns.
        // Had it not begun, the wait would end at once and the request count below would be 0.
        QVERIFY(waitLoaded());
        QCOMPARE(headlineRequests().size(), 1);
        QVERIFY(m_model->rowCount() > 0);
        QVERIFY(!count.isEmpty());
    }

    void periodRequests_data()
    {
        // A number of days includes today, so "Last 2 Days" starts one day back and "Last 4 Days"
        // three days back. The weeks are counted in full: "Last Week" starts 7 days back and "Last
        // 2 Weeks" 14.
        QTest::addColumn<QString>("period");
        QTest::addColumn<QDate>("start");
        QTest::newRow("Today") << "Today" << today;
        QTest::newRow("Last 2 Days") << "Last 2 Days" << QDate(2016, 3, 9);
        QTest::newRow("Last 3 Days") << "Last 3 Days" << QDate(2016, 3, 8);
        QTest::newRow("Last 4 Days") << "Last 4 Days" << QDate(2016, 3, 7);
        QTest::newRow("Last Week") << "Last Week" << QDate(2016, 3, 3);
        QTest::newRow("Last 2 Weeks") << "Last 2 Weeks" << QDate(2016, 2, 25);
        // A name that matches none of the periods exactly falls back to today.
        QTest::newRow("letter case matters") << "last week" << today;
    }

    void periodRequests()
    {
        QFETCH(QString, period);
        QFETCH(QDate, start);
        const QString symbol = symbolWithNews();
        store()->setCacheReceived(true);
        m_model->setListingId(m_fixture.listingOf(symbol));
        // Setting the listing already loads the default period. That load is waited for and its
        // request cleared, so that the counts below belong to the chosen period.
        QVERIFY(waitLoaded());
        m_fixture.proxy.server.clearReceivedRequests();

        QSignalSpy dayChanged(m_model.get(), &NewsModel::dayChanged);
        m_model->setDay(period);
        // One signal is expected for the row "Last 2 Weeks" too, which is the period the model
        // starts with: setting the same period again still notifies.
        QCOMPARE(dayChanged.size(), 1);
        // Choosing a period asks nothing by itself.
        QTest::qWait(50);
        QVERIFY(headlineRequests().isEmpty());

        // Without a count the whole period is asked for. The loading flag must be set before the
        // call returns, because waitLoaded() would otherwise pass at once.
        m_model->sendRequest();
        QVERIFY(m_model->isLoading());
        QVERIFY(waitLoaded());
        QCOMPARE(headlineRequests().size(), 1);
        // The items are compared as a list, so their order is part of the check, and an extra
        // "end" or "lastId" would fail it. The token is made again here, so the compare relies on
        // two calls close together giving the same one.
        QCOMPARE(headlineRequests().first(),
                 (Items{{QStringLiteral("start"), start.toString(Qt::ISODate)},
                        {QStringLiteral("mtd"), QStringLiteral("getHeadlines.xml")},
                        {QStringLiteral("topics"), symbol},
                        {QStringLiteral("method"), QStringLiteral("proxy")},
                        {QStringLiteral("secret"), QM::generateSecretToken()}}));
        // Nothing older than the period is shown.
        for (const NewsItem &item : m_model->getData())
            QVERIFY(item.getDateTime().toTimeZone(MarketContent::newYork()).date() >= start);
    }

    void showsThePeersHeadlinesNewestFirst()
    {
        const QString symbol = symbolWithNews();
        // Two of today's items are in the news store; the rest of today's are
        // not yet and stay out.
        MarketContent::HeadlineQuery query;
        query.topics = QStringList{symbol};
        // No end is set, so today's headlines are in the result as well and are sorted out by hand
        // below.
        query.start = today.addDays(-14);
        const auto all = m_fixture.content->headlines(query, TestClock::now);
        QStringList expected;
        for (const auto &item : all) {
            if (item.dateTime.toTimeZone(MarketContent::newYork()).date() < today)
                expected.append(item.headline);
        }
        // symbolWithNews() promises three different days before today, so fewer headlines than
        // three would mean that the expected list was built wrongly.
        QVERIFY(expected.size() >= 3);

        store()->setCacheReceived(true);
        m_model->setListingId(m_fixture.listingOf(symbol));
        QVERIFY(waitLoaded());
        // Compares the texts in order, so a missing, extra or misplaced headline fails here.
        QCOMPARE(column(*m_model, NewsModel::HeadlineRole), expected);
        // A model that has loaded rows for its period no longer offers to check for more, unlike
        // the empty one in startsEmptyForTheLastTwoWeeks().
        QVERIFY(!m_model->checkForMore());
        QCOMPARE(m_model->count(), expected.size());
        // The newest row shows the row count, the oldest 1.
        QCOMPARE(m_model->data(m_model->index(0), NewsModel::NumRole).toInt(), expected.size());
        QCOMPARE(m_model->data(m_model->index(expected.size() - 1), NewsModel::NumRole).toInt(), 1);
        // Each row opens its story through the quote proxy.
        const NewsItem &first = m_model->getData().first();
        // Just the start of the link is compared. What follows "&SEC=" depends on whether the item
        // is a filing.
        QVERIFY(first.getNewsSource().startsWith(m_fixture.proxy.server.servletUrl() + QStringLiteral("?method=getStory&id=")
                                                 + QString::number(first.getNewsId()) + QStringLiteral("&SEC=")));
    }

    void olderHeadlinesEndTheDayBeforeTheOldest()
    {
        // With no rows, everything up to tomorrow.
        answerHeadlines({});
        // The first load brings no rows, so the model has no oldest row to count back from when it
        // is asked for 25 older headlines.
        store()->setCacheReceived(true);
        m_model->setListingId(m_fixture.listingOf(m_fixture.content->listing(0).symbol));
        QVERIFY(waitLoaded());
        m_fixture.proxy.server.clearReceivedRequests();
        m_model->sendRequest(25);
        QVERIFY(waitLoaded());
        QCOMPARE(headlineRequests().size(), 1);
        // Tomorrow is used as the end so that all of today is covered. The first two items are
        // enough here; the rest of the request is checked further down.
        QCOMPARE(headlineRequests().first().mid(0, 2),
                 (Items{{QStringLiteral("end"), QStringLiteral("2016-03-11")}, {QStringLiteral("perTopic"), QStringLiteral("25")}}));

        // The oldest row dated 3 March: older ones end on 2 March.
        answerHeadlines({{90, newYork(QDate(2016, 3, 8), QTime(9, 0)), QStringLiteral("Wire"), QStringLiteral("Later")},
                         {80, newYork(QDate(2016, 3, 3), QTime(23, 30)), QStringLiteral("Wire"), QStringLiteral("Oldest")}});
        // Loads the period again, now with two rows, so that the next request has an oldest row to
        // work from.
        m_model->sendRequest();
        QVERIFY(waitLoaded());
        QCOMPARE(ids(*m_model), (QStringList{"90", "80"}));
        m_fixture.proxy.server.clearReceivedRequests();
        answerHeadlines({{70, newYork(QDate(2016, 3, 1), QTime(12, 0)), QStringLiteral("Wire"), QStringLiteral("Older")}});
        // The oldest row is dated 23:30 in New York, which is 04:30 of the next day in UTC. The
        // end must be one day before the New York date: counting from the UTC date would give the
        // 3rd instead of the 2nd, and ask for the oldest row's own day again.
        m_model->sendRequest(25);
        QVERIFY(waitLoaded());
        const Items sent = headlineRequests().value(0);
        // The first four items show that a request for older headlines carries an end and a count
        // but no start. The method and token after them are left out.
        QCOMPARE(sent.mid(0, 4), (Items{{QStringLiteral("end"), QStringLiteral("2016-03-02")},
                                         {QStringLiteral("perTopic"), QStringLiteral("25")},
                                         {QStringLiteral("mtd"), QStringLiteral("getHeadlines.xml")},
                                         {QStringLiteral("topics"), m_fixture.content->listing(0).symbol}}));
        // Older headlines go to the end.
        QCOMPARE(ids(*m_model), (QStringList{"90", "80", "70"}));
    }

    void newerHeadlinesGoOnTopOnce()
    {
        const ListingId listing = m_fixture.listingOf(m_fixture.content->listing(0).symbol);
        const QDate yesterday = today.addDays(-1);
        answerHeadlines({{100, newYork(yesterday, QTime(9, 0)), QStringLiteral("Wire"), QStringLiteral("Hundred")}});
        store()->setCacheReceived(true);
        // Shortened before the listing is set, so that a hold-off begun by the first load is short
        // as well.
        m_model->setHoldOffInterval(300);
        m_model->setListingId(listing);
        QVERIFY(waitLoaded());
        QCOMPARE(ids(*m_model), QStringList{"100"});

        // The news count changes: newer headlines, from the top row's id on.
        answerHeadlines({{103, newYork(yesterday, QTime(12, 0)), QStringLiteral("Wire"), QStringLiteral("103")},
                         {102, newYork(yesterday, QTime(11, 0)), QStringLiteral("Wire"), QStringLiteral("102")},
                         {101, newYork(yesterday, QTime(10, 0)), QStringLiteral("Wire"), QStringLiteral("101")},
                         {100, newYork(yesterday, QTime(9, 0)), QStringLiteral("Wire"), QStringLiteral("Hundred")}});
        // A change of the news count is passed over during the hold-off, so the test has to let it
        // run out before it sends one.
        QTRY_VERIFY(!m_model->isHoldingOff());
        m_fixture.proxy.server.clearReceivedRequests();
        QSignalSpy checkForMore(m_model.get(), &NewsModel::checkForMoreChanged);
        // The signal is sent by hand and nothing is written to the listings, so the listing, the
        // field and the number of signals are under the test's control.
        emit m_fixture.listings()->valuesChanged(listing, {SimpleListingFieldEnum::eNewsCount}, {QVariant(4)});
        // The server sends 100 again along with the three new ones. The model must put 103, 102
        // and 101 above its row and skip the 100 it has.
        QTRY_COMPARE_WITH_TIMEOUT(ids(*m_model), (QStringList{"103", "102", "101", "100"}), ProxyFixture::longWait);
        QCOMPARE(headlineRequests().size(), 1);
        // The top row's id is the "lastId", and no start is sent: a request for newer headlines is
        // bounded by id, not by period.
        QCOMPARE(ResearchFixture::itemValue(headlineRequests().first(), QStringLiteral("lastId")), QStringLiteral("100"));
        QVERIFY(ResearchFixture::itemValue(headlineRequests().first(), QStringLiteral("start")).isEmpty());
        // An update leaves "check for more" alone.
        QVERIFY(checkForMore.isEmpty());

        // Within the hold-off a change of the news count asks nothing; after
        // it, it does.
        QVERIFY(m_model->isHoldingOff());
        // Neither signal may ask: the first has the right field but falls in the hold-off, the
        // second has another field.
        m_fixture.proxy.server.clearReceivedRequests();
        emit m_fixture.listings()->valuesChanged(listing, {SimpleListingFieldEnum::eNewsCount}, {QVariant(5)});
        emit m_fixture.listings()->valuesChanged(listing, {SimpleListingFieldEnum::eLast}, {QVariant(5.0f)});
        QTest::qWait(100);
        QVERIFY(headlineRequests().isEmpty());
        QTRY_VERIFY(!m_model->isHoldingOff());
        // With the hold-off over, the listing is the one thing wrong with this signal, so it shows
        // that news counts of other listings are passed over.
        emit m_fixture.listings()->valuesChanged(ListingId(listing.toInt() + 1), {SimpleListingFieldEnum::eNewsCount},
                                                 {QVariant(5)});
        QTest::qWait(100);
        QVERIFY(headlineRequests().isEmpty());
        // Now listing, field and time are all right, and one request goes out.
        emit m_fixture.listings()->valuesChanged(listing, {SimpleListingFieldEnum::eNewsCount}, {QVariant(5)});
        QTRY_COMPARE_WITH_TIMEOUT(headlineRequests().size(), 1, ProxyFixture::longWait);
        // The top row is 103 by now, so the server's answer is that one item, which the model
        // already lists.
        QVERIFY(waitLoaded());
        // Nothing is doubled.
        QCOMPARE(ids(*m_model), (QStringList{"103", "102", "101", "100"}));
    }

    // Two asks that cross on the wire bring overlapping replies: the second
    // must neither list a headline again nor put newer ones at the bottom.
    void overlappingRepliesListEachHeadlineOnce_data()
    {
        // True lets two requests for newer headlines overlap, false two for older ones. They add
        // rows at opposite ends of the list.
        QTest::addColumn<bool>("newer");
        QTest::newRow("news count changes twice before a reply") << true;
        QTest::newRow("older headlines asked twice") << false;
    }

    void overlappingRepliesListEachHeadlineOnce()
    {
        QFETCH(bool, newer);
        const ListingId listing = m_fixture.listingOf(m_fixture.content->listing(0).symbol);
        const QDate yesterday = today.addDays(-1);
        // Kept in a variable because the newer case sends it again, as the server includes the
        // "lastId" item itself.
        const Headline hundred{100, newYork(yesterday, QTime(9, 0)), QStringLiteral("Wire"), QStringLiteral("Hundred")};
        answerHeadlines({hundred});
        store()->setCacheReceived(true);
        m_model->setHoldOffInterval(300);
        m_model->setListingId(listing);
        QVERIFY(waitLoaded());
        QCOMPARE(ids(*m_model), QStringList{"100"});
        // Needed for the newer case: during the hold-off neither of the two changes would send a
        // request.
        QTRY_VERIFY(!m_model->isHoldingOff());

        m_fixture.proxy.server.clearReceivedRequests();
        QStringList expected;
        if (newer) {
            answerHeadlines({{102, newYork(yesterday, QTime(11, 0)), QStringLiteral("Wire"), QStringLiteral("102")},
                             {101, newYork(yesterday, QTime(10, 0)), QStringLiteral("Wire"), QStringLiteral("101")},
                             hundred});
            // Both leave before either answer is in.
            emit m_fixture.listings()->valuesChanged(listing, {SimpleListingFieldEnum::eNewsCount}, {QVariant(2)});
            // The second change must send a request too, so the first one can't have begun a
            // hold-off just by asking. Both requests start from row 100, and both replies hold
            // 102, 101 and 100. After the first reply, the second has nothing to add.
            emit m_fixture.listings()->valuesChanged(listing, {SimpleListingFieldEnum::eNewsCount}, {QVariant(3)});
            expected = QStringList{"102", "101", "100"};
        } else {
            answerHeadlines({{90, newYork(QDate(2016, 3, 7), QTime(9, 0)), QStringLiteral("Wire"), QStringLiteral("90")},
                             {80, newYork(QDate(2016, 3, 4), QTime(9, 0)), QStringLiteral("Wire"), QStringLiteral("80")}});
            m_model->sendRequest(25);
            // Both requests count back from row 100, so both replies hold 90 and 80. The second
            // pair must not be added below the first.
            m_model->sendRequest(25);
            expected = QStringList{"100", "90", "80"};
        }
        // Seeing both requests arrive comes first: without it, a model that sent a single request
        // would also end with the expected rows.
        QTRY_COMPARE_WITH_TIMEOUT(headlineRequests().size(), 2, ProxyFixture::longWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.provider->requestsInFlight(), 0, ProxyFixture::longWait);
        QVERIFY(waitLoaded());
        QCOMPARE(ids(*m_model), expected);
    }

    void todaysHeadlinesComeThroughTheNewsStore()
    {
        const QString symbol = m_fixture.content->listing(1).symbol;
        const ListingId listing = m_fixture.listingOf(symbol);
        // The store holds two of today's three, at its own times.
        const QDateTime storedAt = newYork(today, QTime(9, 31));
        // The store's entries have the vendor's ids 201 and 203 but later times, 9:31 and 9:32.
        // There is none for 202.
        store()->addNews(storedAt, {symbol}, QStringLiteral("Wire"), QStringLiteral("201"), QString(), 5201, 201, false);
        store()->addNews(storedAt.addSecs(60), {symbol}, QStringLiteral("Wire"), QStringLiteral("203"), QString(), 5203,
                         203, false);
        // Today's 203 and 201 are matched to the store by id, 202 has no match and stays out, and
        // yesterday's 150 needs none. That leaves three rows of four.
        answerHeadlines({{203, newYork(today, QTime(9, 30)), QStringLiteral("Wire"), QStringLiteral("203")},
                         {202, newYork(today, QTime(9, 20)), QStringLiteral("Wire"), QStringLiteral("202")},
                         {201, newYork(today, QTime(9, 10)), QStringLiteral("Wire"), QStringLiteral("201")},
                         {150, newYork(today.addDays(-1), QTime(15, 0)), QStringLiteral("Wire"), QStringLiteral("150")}});
        store()->setCacheReceived(true);
        m_model->setListingId(listing);
        QVERIFY(waitLoaded());
        QCOMPARE(ids(*m_model), (QStringList{"203", "201", "150"}));
        // The store's time wins over the vendor's: the top row says 9:32, not 9:30, and the next
        // one 9:31, not 9:10.
        QCOMPARE(m_model->getData().at(0).getDateTime(), storedAt.addSecs(60));
        QCOMPARE(m_model->getData().at(1).getDateTime(), storedAt);
        // The two of today become the listing's news count.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.listings()->getValue(listing, SimpleListingFieldEnum::eNewsCount).toInt(), 2,
                                  ProxyFixture::longWait);
    }

    void todaysHeadlinesTheStoreLacksAddNothing()
    {
        // Nothing is put into the store for this listing, so both of today's items lack a match
        // and no row is left.
        const ListingId listing = m_fixture.listingOf(m_fixture.content->listing(2).symbol);
        answerHeadlines({{302, newYork(today, QTime(9, 30)), QStringLiteral("Wire"), QStringLiteral("302")},
                         {301, newYork(today, QTime(9, 20)), QStringLiteral("Wire"), QStringLiteral("301")}});
        store()->setCacheReceived(true);
        m_model->setListingId(listing);
        QVERIFY(waitLoaded());
        QCOMPARE(m_model->rowCount(), 0);
        // No count is written: the store's value stays as it was.
        QTest::qWait(200);
        // Changes still waiting in the listings are sent out first, so that a count written late
        // would be seen. The value must stay invalid: a written 0 would be a valid value and fail
        // the check.
        ListingDatastoreTestAccess::emitPendingChanges(*m_fixture.listings());
        QVERIFY(!m_fixture.listings()->getValue(listing, SimpleListingFieldEnum::eNewsCount).isValid());
    }

    void aReplyAfterAListingSwitchIsDropped()
    {
        const QString first = symbolWithNews();
        QString second;
        // Picks the first symbol other than the one in use. Whether it has news does not matter,
        // since the test compares the rows before and after the late reply.
        for (int i = 0; i < m_fixture.content->listingCount() && second.isEmpty(); ++i) {
            const QString symbol = m_fixture.content->listing(i).symbol;
            if (symbol != first)
                second = symbol;
        }
        store()->setCacheReceived(true);
        // One request is stalled, the first. The second listing's request is answered as usual.
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getHeadlines.xml"), Fault::Stall, 1);
        m_model->setListingId(m_fixture.listingOf(first));
        // The switch has to wait until the server holds the first listing's request. Otherwise the
        // stall could catch the second one.
        QTRY_COMPARE(m_fixture.proxy.server.stalledCount(), 1);
        m_model->setListingId(m_fixture.listingOf(second));
        // waitLoaded() can't be used yet, as the stalled request keeps the provider's count above
        // zero. The model's own flag must clear regardless, because it now follows the second
        // listing.
        QVERIFY(QTest::qWaitFor([this] { return !m_model->isLoading(); }, ProxyFixture::longWait));
        const QStringList shown = column(*m_model, NewsModel::HeadlineRole);

        // The first listing's headlines come last, and are not its to show.
        m_fixture.proxy.server.releaseStalled();
        // Here the provider's count matters: it falls to zero after the late reply has been
        // handled, so the compare below can't run too early.
        QVERIFY(waitLoaded());
        QCOMPARE(column(*m_model, NewsModel::HeadlineRole), shown);
        QCOMPARE(m_model->listingId(), m_fixture.listingOf(second));
    }

    void aReplyForAnEarlierPeriodIsDropped()
    {
        const QString symbol = symbolWithNews();
        store()->setCacheReceived(true);
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getHeadlines.xml"), Fault::Stall, 1);
        m_model->setListingId(m_fixture.listingOf(symbol));
        QTRY_COMPARE(m_fixture.proxy.server.stalledCount(), 1);
        // Choosing the period sends nothing, so the request has to be made separately. It then
        // overtakes the stalled one for two weeks.
        m_model->setDay(QStringLiteral("Today"));
        m_model->sendRequest();
        QVERIFY(QTest::qWaitFor([this] { return !m_model->isLoading(); }, ProxyFixture::longWait));
        const int todays = m_model->rowCount();

        m_fixture.proxy.server.releaseStalled();
        QVERIFY(waitLoaded());
        // Two weeks of headlines would have been more.
        QCOMPARE(m_model->rowCount(), todays);
        // This loop has nothing to check if the list is empty, so the row count above covers that
        // case.
        for (const NewsItem &item : m_model->getData())
            QCOMPARE(item.getDateTime().toTimeZone(MarketContent::newYork()).date(), today);
    }

    void aFailedPeriodIsReported()
    {
        store()->setCacheReceived(true);
        // Just one request fails, so the second load below gets a normal answer without the fault
        // being cleared.
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getHeadlines.xml"), Fault::HttpError, 1);
        QSignalSpy failed(m_model.get(), &NewsModel::requestFailed);
        QSignalSpy loading(m_model.get(), &NewsModel::loadingChanged);
        m_model->setListingId(m_fixture.listingOf(symbolWithNews()));
        QVERIFY(failed.wait(ProxyFixture::longWait));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!m_model->isLoading());
        // Once for the start and once for the end: a failed load must end the loading state just
        // as a finished one does.
        QCOMPARE(loading.size(), 2);
        QCOMPARE(m_model->rowCount(), 0);

        // The next period loads again.
        m_model->sendRequest();
        QVERIFY(waitLoaded());
        QVERIFY(m_model->rowCount() > 0);
        // Still the one failure from before, so the successful load has not reported another.
        QCOMPARE(failed.size(), 1);
    }

    void rows_data()
    {
        // "row" is an index into the six headlines that rows() serves, newest first: row 0 has id
        // 6 and row 5 has id 1.
        QTest::addColumn<bool>("dayFirst");
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("expected"); // date, time, source, datetime, datetimesource, headline
        const QStringList monthFirst{"03/09/2016", "02:05:09 PM", "Wire", "03/09/2016 02:05:09 PM",
                                     "03/09/2016 02:05:09 PM Wire", "Plain"};
        QTest::newRow("month first") << false << 0 << monthFirst;
        QTest::newRow("day first") << true << 0
                                   << QStringList{"09/03/2016", "14:05:09", "Wire", "09/03/2016 14:05:09",
                                                  "09/03/2016 14:05:09 Wire", "Plain"};
        // For a filing, midnight means that no time is known. The time column shows "-", the date
        // with time ends in a blank where the time would be, and the column with the source puts
        // "-" between date and source.
        QTest::newRow("filing at midnight") << false << 1
                                            << QStringList{"03/08/2016", "-", "SEC Filings", "03/08/2016 ",
                                                           "03/08/2016 - SEC Filings", "Form 10-Q"};
        // The credit is cut out of "Wire via QuoteMedia", but the blank before it stays, so the
        // source is "Wire " in both columns that show it. This item's headline is empty and shows
        // as "-".
        QTest::newRow("credit cut") << false << 2
                                    << QStringList{"03/07/2016", "09:00:00 AM", "Wire ", "03/07/2016 09:00:00 AM",
                                                   "03/07/2016 09:00:00 AM Wire ", "-"};
        // The credit is matched with its letter case, so this one stays. The item is not a filing
        // either, so its midnight is shown as a real time.
        QTest::newRow("credit in other case kept") << false << 3
                                                   << QStringList{"03/07/2016", "12:00:00 AM", "Wire VIA QUOTEMEDIA",
                                                                  "03/07/2016 12:00:00 AM",
                                                                  "03/07/2016 12:00:00 AM Wire VIA QUOTEMEDIA", "Caps"};
        // A missing source is "-" in its own column but nothing at all in the combined one, which
        // then ends in a blank.
        QTest::newRow("no source") << false << 4
                                   << QStringList{"03/04/2016", "11:00:00 AM", "-", "03/04/2016 11:00:00 AM",
                                                  "03/04/2016 11:00:00 AM ", "Unsourced"};
        // Without a date the combined column is "-" as well and leaves out the source, although
        // there is one.
        QTest::newRow("no date") << false << 5 << QStringList{"-", "-", "Wire", "-", "-", "Undated"};
    }

    void rows()
    {
        QFETCH(bool, dayFirst);
        QFETCH(int, row);
        QFETCH(QStringList, expected);
        if (dayFirst)
            Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        // Replaces the model from init(), which was made before the setting above was written.
        makeModel();
        answerHeadlines({{6, newYork(QDate(2016, 3, 9), QTime(14, 5, 9)), QStringLiteral("Wire"), QStringLiteral("Plain")},
                         {5, newYork(QDate(2016, 3, 8), QTime(0, 0)), QStringLiteral("SEC Filings"), QStringLiteral("Form 10-Q")},
                         {4, newYork(QDate(2016, 3, 7), QTime(9, 0)), QStringLiteral("Wire via QuoteMedia"), QString()},
                         {3, newYork(QDate(2016, 3, 7), QTime(0, 0)), QStringLiteral("Wire VIA QUOTEMEDIA"), QStringLiteral("Caps")},
                         {2, newYork(QDate(2016, 3, 4), QTime(11, 0)), QString(), QStringLiteral("Unsourced")},
                         {1, QDateTime(), QStringLiteral("Wire"), QStringLiteral("Undated")}});
        store()->setCacheReceived(true);
        m_model->setListingId(m_fixture.listingOf(m_fixture.content->listing(0).symbol));
        QVERIFY(waitLoaded());
        QCOMPARE(m_model->rowCount(), 6);
        const QModelIndex index = m_model->index(row);
        QStringList shown;
        // Walks the role numbers, so the six roles must stay next to each other and in the order
        // of the expected list. A role put between them would shift the columns.
        for (int role = NewsModel::DateRole; role <= NewsModel::HeadlineRole; ++role)
            shown.append(m_model->data(index, role).toString());
        QCOMPARE(shown, expected);
        QCOMPARE(m_model->checkIfRowIsSEC(1), true);
        QCOMPARE(m_model->checkIfRowIsSEC(0), false);
        // There are six rows, so 6 is one past the end. The answer is false, not an access beyond
        // the list.
        QCOMPARE(m_model->checkIfRowIsSEC(6), false);
        QVERIFY(!m_model->data(m_model->index(0), 300).isValid());
    }

    void aFilingOpensInTheBrowser()
    {
        answerHeadlines({{5, newYork(QDate(2016, 3, 8), QTime(0, 0)), QStringLiteral("SEC Filings"), QStringLiteral("Form 8-K")}});
        store()->setCacheReceived(true);
        m_model->setListingId(m_fixture.listingOf(m_fixture.content->listing(0).symbol));
        QVERIFY(waitLoaded());
        // Catches the links the model opens, so the test can look at them. It is made before the
        // first call and lives to the end of the test.
        UrlRecorder browser;
        // The list has one row, so 1 and -1 lie just outside it on either side, and neither may
        // open anything.
        m_model->openNewsAt(1);
        m_model->openNewsAt(-1);
        QVERIFY(browser.opened.isEmpty());
        m_model->openNewsAt(0);
        QCOMPARE(browser.opened.size(), 1);
        QCOMPARE(browser.opened.first().toString(), m_model->getData().first().getNewsSource());
        // The story link of a filing carries YES in its "SEC" item.
        QVERIFY(browser.opened.first().toString().contains(QStringLiteral("&SEC=YES&")));
    }

    // A headline from before a daylight-saving change in either zone keeps
    // the New York date and time it was published at, wherever the trader
    // sits: a late one must not move to the next day.
    void headlinesKeepTheirOwnNewYorkTime_data()
    {
        LocalZone::addClockChangeRows();
    }
    void headlinesKeepTheirOwnNewYorkTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, today);
        QFETCH(QDate, earlierDay);
        // A named object, so that it lives to the end of the test. A temporary would be gone after
        // this line, before the rows are read. The "today" used here is the data row's and hides
        // the constant at the top.
        const LocalZone local(zone, newYork(today, QTime(10, 0)), &TestClock::local);
        // Added straight to the model, so no request or store has a part in it. At 23:30 an offset
        // wrong by one hour forward gives 00:30 of the next day, so the date check catches what a
        // midday time would hide.
        m_model->addNews(NewsItem(newYork(earlierDay, QTime(23, 30)), QStringLiteral("Wire"), QStringLiteral("Late"),
                                  QString(), 7, false));
        const QModelIndex row = m_model->index(0);
        const QString date = earlierDay.toString(QStringLiteral("MM/dd/yyyy"));
        QCOMPARE(m_model->data(row, NewsModel::DateRole).toString(), date);
        QCOMPARE(m_model->data(row, NewsModel::TimeRole).toString(), QStringLiteral("11:30:00 PM"));
        QCOMPARE(m_model->data(row, NewsModel::DateTimeRole).toString(), date + QStringLiteral(" 11:30:00 PM"));
    }

    void dayTimeFormatChangeRedraws()
    {
        answerHeadlines({{6, newYork(QDate(2016, 3, 9), QTime(14, 5, 9)), QStringLiteral("Wire"), QStringLiteral("Plain")}});
        store()->setCacheReceived(true);
        m_model->setListingId(m_fixture.listingOf(m_fixture.content->listing(0).symbol));
        QVERIFY(waitLoaded());
        // Reads the row once in the old format, so the later check shows that the text changed for
        // a row already in use.
        QCOMPARE(m_model->data(m_model->index(0), NewsModel::DateRole).toString(), QStringLiteral("03/09/2016"));
        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        QSignalSpy layout(m_model.get(), &QAbstractItemModel::layoutChanged);
        // One layout change makes the views read their rows again, and the items themselves stay.
        // Nothing has to be fetched a second time for the new format.
        m_model->dayTimeFormatChanged();
        QCOMPARE(layout.size(), 1);
        QCOMPARE(m_model->data(m_model->index(0), NewsModel::DateRole).toString(), QStringLiteral("09/03/2016"));
    }

    void liveNewsStateAnnouncesEveryWrite()
    {
        LiveNewsModel state;
        QVERIFY(!state.url().isValid());
        QCOMPARE(state.scrollHeight(), QVariant(10));
        QCOMPARE(state.scrollY(), QVariant(0));
        QSignalSpy scrolled(&state, &LiveNewsModel::scrollYChanged);
        // The position is already 0, so neither write changes it, and both must still send the
        // signal.
        state.setScrollY(0);
        state.setScrollY(0);
        QCOMPARE(scrolled.size(), 2);
    }
};

// The include below has to stay: the class with Q_OBJECT is defined in this source file, so its
// generated meta-object code must be compiled in here.
QTEST_MAIN(TestNewsModel)
#include "tst_newsmodel.moc"
