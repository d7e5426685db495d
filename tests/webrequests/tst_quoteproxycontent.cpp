/*
 * Runs the workstation's own request classes against a local quote proxy server and checks the
 * research content that comes back: news, headlines, stories, filings, profiles and key
 * statistics. One harness with its server serves the whole run. Helpers send a request, wait until
 * it has been disposed of and hand back what its signal carried, and the tests compare that with
 * the server's content object or with another request's answer. Time is a member variable that the
 * server reads through a callback, so a test moves the clock by assigning to it. The last test
 * switches on one faulty reply at a time and checks how each request reports it.
 */
#include "requestharness.h"

#include <builtinlistingdirectory.h>
#include <companyprofilerequest.h>
#include <contentservice.h>
#include <gzip.h>
#include <keystatisticsrequest.h>
#include <marketcontent.h>
#include <newscacherequest.h>
#include <newsrequest.h>
#include <secfilingsrequest.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>
#include <unzipper.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include "../core/serialmessagehandler.h"

// The quote proxy's made-up research content, read through the real requests:
// what the workstation sees when it runs against the local peers.
namespace {
using Fault = QuoteProxyServer::Fault;

// A Friday afternoon in New York.
const QDateTime fixedNow(QDate(2024, 6, 7), QTime(18, 30), Qt::UTC);
// Must stay the New York date of fixedNow: 18:30 UTC is 14:30 there in June, so both fall on 7
// June. Change the two together.
const QDate today(2024, 6, 7);

// Days are counted in New York, not UTC. An item stamped 02:00 UTC on 8 June is 22:00 on 7 June
// there, so it belongs to the 7th.
QDate newYorkDate(const QDateTime &dateTime)
{
    return dateTime.toTimeZone(MarketContent::newYork()).date();
}

// Equal neighbours fail, so this also proves that a list of ids has no duplicates. Empty and
// one-element lists pass, which is why callers check the size separately.
template <typename T>
bool strictlyDescending(const QList<T> &values)
{
    for (int i = 1; i < values.size(); ++i) {
        if (!(values.at(i - 1) > values.at(i)))
            return false;
    }
    return true;
}
}

// Qt Test runs the private slots in the order they are declared, apart from the reserved names
// initTestCase, init and cleanup. The server and its content outlive a single test, so a test that
// replaces them has to put them back.
class TestQuoteProxyContent : public QObject
{
    Q_OBJECT
private:
    RequestHarness m_harness;
    // The server's content clock reads this on each call, so assigning to it moves the server's
    // time at once.
    QDateTime m_now = fixedNow;

    // Sends the request and returns how often the signal was emitted. The signal's arguments are
    // copied into results; with several emissions the last one wins, and with none the results
    // keep the values the caller gave them. Callers therefore start the error code at ServerError,
    // so that silence can't pass for success.
    template <typename Request, typename Signal, typename... Results>
    int send(Request *request, Signal signal, Results &...results)
    {
        int emitted = 0;
        // The lambda holds references to this call's locals and to the caller's results. Waiting
        // below until the request is gone keeps it from being called after they have left scope.
        connect(request, signal, this, [&](const Results &...values) {
            ++emitted;
            std::tie(results...) = std::tie(values...);
        });
        if (!m_harness.sendAndWaitGone(request))
            qFatal("request was not disposed of");
        return emitted;
    }

    // Asks the news cache for items after lastId; 0 stands for a first poll. Anything but exactly
    // one report ends the run, while the error code is only handed back through the optional
    // pointer for the caller to judge.
    NewsData2 poll(quint64 lastId, MarketDataRequest::ErrorCode *code = nullptr)
    {
        NewsData2 data;
        MarketDataRequest::ErrorCode result = MarketDataRequest::ServerError;
        const int emitted = send(new NewsCacheRequest(lastId), &NewsCacheRequest::newsDataReceived, data, result);
        if (emitted != 1)
            qFatal("news cache reported %d times", emitted);
        if (code)
            *code = result;
        return data;
    }

    // Any code but NoError ends the run, and because the code starts as ServerError a request that
    // never reports does so too. Callers pass an invalid QDate for an end they leave open, and 0
    // for perTopic or lastId when they set none.
    NewsData headlines(const QString &topic, QDate start, QDate end, int perTopic, quint64 lastId)
    {
        NewsData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        send(new NewsRequest(topic, start, end, perTopic, lastId), &NewsRequest::newsDataReceived, data, code);
        if (code != MarketDataRequest::NoError)
            qFatal("headlines failed");
        return data;
    }

    // Ends the run on an error or on silence, as headlines() does. An empty list returned from
    // here thus means that the proxy answered and had no filings.
    SecFilingsData filings(const QString &symbol, QDate start, QDate end)
    {
        SecFilingsData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        send(new SecFilingsRequest(symbol, start, end), &SecFilingsRequest::filingsDataReceived, data, code);
        if (code != MarketDataRequest::NoError)
            qFatal("filings failed");
        return data;
    }

    // Fetches a page directly, without the request classes. Only a timeout ends the run: an HTTP
    // error such as 404 still finishes, and its status goes to the caller.
    static QByteArray get(const QString &url, int *status = nullptr)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        // The spy is attached before the event loop gets a chance to run, so the finished signal
        // can't slip by before the wait.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(RequestHarness::longWait))
            qFatal("no answer from %s", qPrintable(url));
        if (status)
            *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // The manager owns the reply as well, but it is still alive here, so deleting the reply
        // first is sound and leaves nothing for the manager to free.
        delete reply;
        return body;
    }

    // Asked of the server afresh on each call, because describesTheSyntheticMarket swaps the
    // content during the run. The shared pointer keeps the object alive while the caller uses it.
    std::shared_ptr<const MarketContent> content() const { return m_harness.server.marketContent(); }

    // A symbol with news today, taken from the cache.
    QString symbolWithNewsToday()
    {
        // This sends a real poll, so it adds a request to those the server has received. The cache
        // is newest first, so the match found is the most recent item of today that names a single
        // symbol and is not a filing.
        const NewsData2 cache = poll(0);
        for (int i = 0; i < cache.symbols.size(); ++i) {
            if (newYorkDate(cache.dateTimes.at(i)) == today && cache.symbols.at(i).size() == 1
                && cache.sourceNames.at(i) != MarketContent::SEC_SOURCE)
                return cache.symbols.at(i).first();
        }
        // Empty when no item fits; headlinesOfATopicMatchTheCache checks for that before it uses
        // the symbol.
        return QString();
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Registered at run time so that Qt can carry these types through queued signals.
        qRegisterMetaType<NewsData2>();
        qRegisterMetaType<NewsData>();
        qRegisterMetaType<CompanyProfileData>();
        qRegisterMetaType<SecFilingsData>();
        QVERIFY(m_harness.start());
        // Enough listings for news that names several of them.
        m_harness.server.setMarketContent(std::make_shared<MarketContent>(BuiltInListingDirectory(200, 11)));
        // Captures this rather than a time, so the clock follows later changes of m_now without
        // being set again.
        m_harness.server.setContentClock([this] { return m_now; });
    }

    // Qt Test calls this before each test and also before each data row, so a clock moved by one
    // test is back at fixedNow for the next.
    void init()
    {
        m_now = fixedNow;
        m_harness.reset();
    }

    void cleanup() { m_harness.finish(); }

    void newsCacheIsRecentNewsNewestFirst()
    {
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        const NewsData2 cache = poll(0, &code);
        QCOMPARE(code, MarketDataRequest::NoError);
        QVERIFY(m_harness.critical().isEmpty()); // compressed as asked, and well-formed
        // A poll from id 0 doesn't return the whole history but exactly this many of the newest
        // items.
        QCOMPARE(cache.cacheNewsIds.size(), ContentService::FIRST_POLL_ITEMS);
        QVERIFY(strictlyDescending(cache.cacheNewsIds));
        QVERIFY(strictlyDescending(cache.newsIds));

        QSet<QString> sources;
        int severalSymbols = 0;
        int filingsSeen = 0;
        // The lists of a reply run in parallel: the same index in each of them describes the same
        // item.
        for (int i = 0; i < cache.cacheNewsIds.size(); ++i) {
            QVERIFY(cache.dateTimes.at(i).isValid());
            QVERIFY(cache.dateTimes.at(i) <= fixedNow);
            QVERIFY(!cache.headlines.at(i).isEmpty());
            QVERIFY(!cache.symbols.at(i).isEmpty());
            for (const QString &symbol : cache.symbols.at(i))
                QVERIFY2(content()->indexOfSymbol(symbol) >= 0, qPrintable(symbol));
            sources.insert(cache.sourceNames.at(i));
            // Counts items that name more than one symbol. The check after the loop needs at least
            // one, which is why the listing directory is made with 200 listings.
            severalSymbols += cache.symbols.at(i).size() > 1 ? 1 : 0;
            if (cache.sourceNames.at(i) == MarketContent::SEC_SOURCE) {
                ++filingsSeen;
                QVERIFY(cache.headlines.at(i).startsWith(QStringLiteral("Form ")));
                // Filings carry a day but no time of day, shown as midnight in New York. In June
                // that is 04:00 UTC.
                QCOMPARE(cache.dateTimes.at(i).toTimeZone(MarketContent::newYork()).time(), QTime(0, 0));
            }
        }
        QVERIFY(sources.size() >= 4);
        QVERIFY(severalSymbols > 0);
        QVERIFY(filingsSeen > 0);
    }

    void newsCacheAnswersOnlyNewerItems()
    {
        const NewsData2 first = poll(0);
        QVERIFY(first.cacheNewsIds.size() > 10);
        // The id asked from is itself left out. Index 9 is the tenth newest item, so the answer is
        // the nine before it, indexes 0 to 8.
        const NewsData2 newer = poll(quint64(first.cacheNewsIds.at(9)));
        QCOMPARE(newer.cacheNewsIds, first.cacheNewsIds.mid(0, 9));
        QCOMPARE(newer.headlines, first.headlines.mid(0, 9));
        // Pins both the name and the place of the parameter, third in the query. It looks at the
        // last request received, so it has to stay ahead of the next poll.
        QCOMPARE(m_harness.server.receivedRequests().last().queryItems.at(2).first, QStringLiteral("lastQrvNewsId"));

        // Nothing new until time moves on; then the stream goes on.
        QVERIFY(poll(quint64(first.cacheNewsIds.first())).cacheNewsIds.isEmpty());
        // Two hours on is 20:30 UTC, or 16:30 in New York, still the same day.
        m_now = fixedNow.addSecs(2 * 3600);
        const NewsData2 later = poll(quint64(first.cacheNewsIds.first()));
        QVERIFY(!later.cacheNewsIds.isEmpty());
        for (int i = 0; i < later.cacheNewsIds.size(); ++i) {
            // New items must have higher ids than those already seen. A client polls from the
            // highest id it knows and would otherwise miss them.
            QVERIFY(later.cacheNewsIds.at(i) > first.cacheNewsIds.first());
            QVERIFY(later.dateTimes.at(i) <= m_now);
        }
    }

    void contentIsTheSameForTheSameSeed()
    {
        const MarketContent a(BuiltInListingDirectory(200, 11));
        const MarketContent b(BuiltInListingDirectory(200, 11));
        // Differs from the other two in the seed alone, 12 instead of 11, so a difference in the
        // text comes from the seed.
        const MarketContent other(BuiltInListingDirectory(200, 12));
        // Reduces each item to its headline and symbols, such as "headline|A,B", and asks the
        // content objects directly at a fixed time, so neither server nor clock plays a part.
        const auto headlinesOf = [](const MarketContent &content) {
            QStringList texts;
            for (const auto &item : content.newsCache(0, fixedNow, 50))
                texts.append(item.headline + QLatin1Char('|') + item.symbols.join(QLatin1Char(',')));
            return texts;
        };
        QCOMPARE(headlinesOf(a), headlinesOf(b));
        QVERIFY(headlinesOf(a) != headlinesOf(other));
    }

    void headlinesOfATopicMatchTheCache()
    {
        const QString symbol = symbolWithNewsToday();
        QVERIFY(!symbol.isEmpty());
        // From 24 May with an open end. The loop below looks each id up in the content and
        // compares what travelled over the wire with what was generated.
        const NewsData news = headlines(symbol, today.addDays(-14), QDate(), 0, 0);
        QVERIFY(!news.newsIds.isEmpty());
        QVERIFY(strictlyDescending(news.newsIds));
        for (int i = 0; i < news.newsIds.size(); ++i) {
            const auto item = content()->newsItem(news.newsIds.at(i), fixedNow);
            QVERIFY(item.has_value());
            QVERIFY2(item->symbols.contains(symbol), qPrintable(item->headline));
            QCOMPARE(news.headlines.at(i), item->headline);
            QCOMPARE(news.dateTimes.at(i), item->dateTime);
            QVERIFY(newYorkDate(news.dateTimes.at(i)) >= today.addDays(-14));
        }

        // Today's headlines are the cache's items for the symbol, same ids.
        const NewsData2 cache = poll(0);
        // Both lists are gathered newest first, so they can be compared in order and not just as
        // sets.
        QList<qint64> fromCache;
        for (int i = 0; i < cache.newsIds.size(); ++i) {
            if (cache.symbols.at(i).contains(symbol) && newYorkDate(cache.dateTimes.at(i)) == today)
                fromCache.append(cache.newsIds.at(i));
        }
        QList<qint64> fromHeadlines;
        for (int i = 0; i < news.newsIds.size(); ++i) {
            if (newYorkDate(news.dateTimes.at(i)) == today)
                fromHeadlines.append(news.newsIds.at(i));
        }
        QVERIFY(!fromCache.isEmpty());
        // The cache holds a limited number of items and may lack the older ones of today. If it
        // has three for the symbol and the headlines have five, only the first three are compared.
        QCOMPARE(fromHeadlines.mid(0, fromCache.size()), fromCache);
    }

    void headlinesPagesAndNewerItems()
    {
        const QString symbol = symbolWithNewsToday();
        // A limit of 5 with the end set to yesterday: the newest items of today must not use up
        // any of the five places.
        const NewsData older = headlines(symbol, QDate(), today.addDays(-1), 5, 0);
        QCOMPARE(older.newsIds.size(), 5);
        for (const QDateTime &dateTime : older.dateTimes)
            QVERIFY(newYorkDate(dateTime) <= today.addDays(-1));

        const NewsData all = headlines(symbol, today.addDays(-30), QDate(), 0, 0);
        QVERIFY(all.newsIds.size() >= 3);
        // Here the id asked from is part of the answer, unlike in the news cache. Asking from
        // index 2 returns indexes 0, 1 and 2.
        const NewsData newer = headlines(symbol, QDate(), QDate(), 0, quint64(all.newsIds.at(2)));
        QCOMPARE(newer.newsIds, all.newsIds.mid(0, 3));
    }

    void storiesBehindTheLinks()
    {
        const QString symbol = symbolWithNewsToday();
        const NewsData news = headlines(symbol, today, QDate(), 0, 0);
        QVERIFY(!news.storyUrls.isEmpty());
        int status = 0;
        const QString page = QString::fromUtf8(get(news.storyUrls.first(), &status));
        QCOMPARE(status, 200);
        // The page is HTML, so a headline with an ampersand or angle bracket appears there in its
        // escaped form and has to be escaped before the search.
        QVERIFY2(page.contains(news.headlines.first().toHtmlEscaped()), qPrintable(page));

        // The proxy's own story method names the same story.
        const QString viaMethod = QString::fromUtf8(
            get(m_harness.server.servletUrl() + QStringLiteral("?method=getStory&id=%1&SEC=NO&secret=%2")
                                                    .arg(news.newsIds.first())
                                                    .arg(QM::generateSecretToken()),
                &status));
        QCOMPARE(status, 200);
        QCOMPARE(viaMethod, page);

        get(m_harness.server.baseUrl() + ContentService::STORY_PATH + QStringLiteral("1.html"), &status);
        // A story path with an id that the content doesn't know is answered with 404, not with an
        // empty page.
        QCOMPARE(status, 404);
    }

    void filingsRunAsHeadlines()
    {
        // A filing of today in the cache is in the filer's filings list.
        const NewsData2 cache = poll(0);
        // Finds the first filing of today in the cache; the loop stops as soon as the index is
        // set, and -1 means there was none.
        int at = -1;
        for (int i = 0; i < cache.sourceNames.size() && at < 0; ++i) {
            if (cache.sourceNames.at(i) == MarketContent::SEC_SOURCE && newYorkDate(cache.dateTimes.at(i)) == today)
                at = i;
        }
        QVERIFY(at >= 0);
        // Both ends of the range are inclusive, so today to today asks for a single day.
        const SecFilingsData list = filings(cache.symbols.at(at).first(), today, today);
        QStringList headlinesOfList;
        for (int i = 0; i < list.types.size(); ++i) {
            QCOMPARE(list.dates.at(i), today);
            // Rebuilds the cache's headline from the two columns of the list. The two-argument
            // arg() fills both places in one pass, so a percent sign in the type isn't taken for a
            // place marker.
            headlinesOfList.append(QStringLiteral("Form %1 - %2").arg(list.types.at(i), list.descriptions.at(i)));
        }
        QVERIFY2(headlinesOfList.contains(cache.headlines.at(at)), qPrintable(cache.headlines.at(at)));
    }

    void filingsOfAYear()
    {
        const QString symbol = content()->listing(0).symbol; // a company
        const SecFilingsData list = filings(symbol, today.addYears(-1), today);
        QVERIFY(list.dates.size() > 10);
        QVERIFY(list.types.contains(QStringLiteral("10-Q")));
        QVERIFY(list.types.contains(QStringLiteral("10-K")));
        for (int i = 0; i < list.dates.size(); ++i) {
            QVERIFY(list.dates.at(i) >= today.addYears(-1) && list.dates.at(i) <= today);
            // Qt counts Monday as 1 and Sunday as 7, so this allows filings on weekdays only.
            QVERIFY(list.dates.at(i).dayOfWeek() <= 5);
            // Newest first, but two filings may share a day, so equal dates are allowed here and
            // strictlyDescending would be too strict.
            if (i > 0)
                QVERIFY(list.dates.at(i - 1) >= list.dates.at(i));
            QVERIFY(!list.groups.at(i).isEmpty() && !list.descriptions.at(i).isEmpty());
        }
        int status = 0;
        const QString page = QString::fromUtf8(get(list.htmlLinks.first(), &status));
        QCOMPARE(status, 200);
        QVERIFY(page.contains(list.types.first()));

        // An unknown symbol is no error: filings() would have ended the run on one, so this is a
        // good reply with nothing in it.
        QVERIFY(filings(QStringLiteral("NOSUCH"), today.addYears(-1), today).dates.isEmpty());
    }

    void companyProfiles()
    {
        const MarketContent::Listing company = content()->listing(0);
        CompanyProfileData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        send(new CompanyProfileRequest(company.symbol), &CompanyProfileRequest::companyProfileData, data, code);
        QCOMPARE(code, MarketDataRequest::NoError);
        QVERIFY(m_harness.critical().isEmpty());
        QCOMPARE(data.sector, company.sector);
        QVERIFY(data.description.contains(company.companyName));
        QVERIFY(data.employees.toLongLong() > 0);
        QVERIFY(!data.address.isEmpty() && !data.city.isEmpty() && !data.country.isEmpty());
        QVERIFY(!data.postalCode.isEmpty() && !data.telephone.isEmpty());
        QVERIFY(data.website.startsWith(QStringLiteral("https://")) && data.email.contains(QLatin1Char('@')));
        // These three fields stay empty even for a company with a full profile, so users of the
        // data can't take the name or symbol from it.
        QVERIFY(data.companyName.isEmpty() && data.symbol.isEmpty() && data.industry.isEmpty());

        // Looks for the first listing without a sector, which is how a fund is told from a company
        // here.
        int fund = -1;
        for (int i = 0; i < content()->listingCount() && fund < 0; ++i) {
            if (content()->listing(i).sector.isEmpty())
                fund = i;
        }
        QVERIFY(fund >= 0);
        send(new CompanyProfileRequest(content()->listing(fund).symbol), &CompanyProfileRequest::companyProfileData,
             data, code);
        QCOMPARE(code, MarketDataRequest::NoError);
        // The code still holds NoError from the company's reply and data still held its profile,
        // so the empty sector and employees show that the second reply arrived and replaced them.
        QVERIFY(data.sector.isEmpty() && data.employees.isEmpty());
        QVERIFY(!data.description.isEmpty());

        send(new CompanyProfileRequest(QStringLiteral("NOSUCH")), &CompanyProfileRequest::companyProfileData, data, code);
        QCOMPARE(code, MarketDataRequest::NoError);
        // Again the fund's description was in data before, so an empty one proves that the unknown
        // symbol was answered with an empty profile.
        QVERIFY(data.description.isEmpty() && data.sector.isEmpty() && data.city.isEmpty());
    }

    void keyStatistics()
    {
        QJsonArray sections;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        QCOMPARE(send(new KeyStatisticsRequest(content()->listing(0).symbol), &KeyStatisticsRequest::keyStatisticsData,
                      sections, code),
                 1);
        QCOMPARE(code, MarketDataRequest::NoError);
        // Gathers the distinct positions. Comparing the whole set afterwards demands that both
        // sides occur and that no section uses a third value.
        QSet<QString> positions;
        int liveFields = 0;
        int subsections = 0;
        for (const QJsonValue &sectionValue : qAsConst(sections)) {
            const QJsonObject section = sectionValue.toObject();
            positions.insert(section.value(QStringLiteral("position")).toString());
            QVERIFY(!section.value(QStringLiteral("sname")).toString().isEmpty());
            subsections += section.value(QStringLiteral("subsections")).toArray().size();
            for (const QJsonValue &value : section.value(QStringLiteral("values")).toArray()) {
                const QJsonObject row = value.toObject();
                QVERIFY(!row.value(QStringLiteral("name")).toString().isEmpty());
                QVERIFY(QStringList({"date", "double", "long"}).contains(row.value(QStringLiteral("type")).toString()));
                // A row's value may be a reference that begins with FieldID: instead of a finished
                // figure. At least one such row must occur.
                liveFields += row.value(QStringLiteral("value")).toString().startsWith(QStringLiteral("FieldID:")) ? 1 : 0;
            }
        }
        QCOMPARE(positions, QSet<QString>({QStringLiteral("left"), QStringLiteral("right")}));
        QVERIFY(liveFields > 0);
        QVERIFY(subsections > 0);

        QCOMPARE(send(new KeyStatisticsRequest(QStringLiteral("NOSUCH")), &KeyStatisticsRequest::keyStatisticsData,
                      sections, code),
                 1);
        // The array still held the first symbol's sections, so finding it empty shows that the
        // single report for the unknown symbol overwrote it.
        QVERIFY(sections.isEmpty());
    }

    void queriesTheProxyCannotAnswer()
    {
        // No topic, no symbol: the proxy turns the query down.
        NewsData news;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        send(new NewsRequest(QString(), QDate(), QDate(), 0, 0), &NewsRequest::newsDataReceived, news, code);
        QCOMPARE(code, MarketDataRequest::ConnectionError);

        CompanyProfileData profile;
        // An empty symbol is expected to fail, whereas an unknown one such as NOSUCH in
        // companyProfiles yields NoError and empty fields.
        send(new CompanyProfileRequest(QString()), &CompanyProfileRequest::companyProfileData, profile, code);
        QCOMPARE(code, MarketDataRequest::ConnectionError);
    }

    void gzipHasThePlainHeader()
    {
        const QByteArray text = QByteArray("<newscache count=\"0\"/>").repeated(50);
        const QByteArray packed = Gzip::compress(text);
        // A gzip member has a header of 10 bytes and a trailer of 8, so anything above 18 leaves
        // room for the compressed data itself.
        QVERIFY(packed.size() > 18);
        QCOMPARE(quint8(packed.at(0)), quint8(0x1f));
        // The cast matters because char may be signed: 0x8b would then read as -117 and never
        // equal 139.
        QCOMPARE(quint8(packed.at(1)), quint8(0x8b));
        QCOMPARE(quint8(packed.at(2)), quint8(8)); // deflate
        QCOMPARE(quint8(packed.at(3)), quint8(0)); // no name, comment, extra field or header CRC
        QCOMPARE(Unzipper::gUncompress(packed), text);
        QCOMPARE(Unzipper::gUncompress(Gzip::compress(QByteArray())), QByteArray());
    }

    void describesTheSyntheticMarket()
    {
        const SyntheticMarket market(SyntheticMarket::smallUniverse(600, 5));
        m_harness.server.serveMarket(market);
        // A failed QVERIFY returns from the function at once, so the restoring is left to a scope
        // guard that runs on that path too. Content and clock are otherwise set only in
        // initTestCase, and the tests that follow rely on them. The same 200 listings and seed 11
        // give the same content again.
        const auto restore = qScopeGuard([this] {
            m_harness.server.setMarketContent(std::make_shared<MarketContent>(BuiltInListingDirectory(200, 11)));
            m_harness.server.setContentClock([this] { return m_now; });
        });
        QCOMPARE(content()->listingCount(), market.listingCount());

        // The market stands on a fixed day: its news runs up to that day.
        const NewsData2 cache = poll(0);
        QVERIFY(!cache.cacheNewsIds.isEmpty());
        // The clock now follows the market and not m_now, so the newest item is compared with the
        // market's own day.
        QCOMPARE(newYorkDate(cache.dateTimes.first()), market.today());
        for (const QStringList &symbols : cache.symbols) {
            for (const QString &symbol : symbols) {
                const int index = market.indexOfSymbol(symbol);
                QVERIFY2(index >= 0, qPrintable(symbol));
                // News may name any kind of listing but an index.
                QVERIFY2(market.listing(index).stockType != SimpleListingFieldEnum::Indices, qPrintable(symbol));
            }
        }

        // Picks the first regular security and the first index, since the checks below expect
        // different answers for the two.
        int company = -1;
        int index = -1;
        for (int i = 0; i < market.listingCount(); ++i) {
            const int type = market.listing(i).stockType;
            if (company < 0 && type == SimpleListingFieldEnum::RegularSecurities)
                company = i;
            if (index < 0 && type == SimpleListingFieldEnum::Indices)
                index = i;
        }
        QVERIFY(company >= 0 && index >= 0);

        CompanyProfileData profile;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
        send(new CompanyProfileRequest(market.listing(company).symbol), &CompanyProfileRequest::companyProfileData,
             profile, code);
        QCOMPARE(code, MarketDataRequest::NoError);
        QCOMPARE(profile.sector, market.listing(company).sector);
        QVERIFY(profile.description.contains(market.listing(company).companyName));

        // An index files nothing and has no shares to describe.
        QVERIFY(filings(market.listing(index).symbol, market.today().addYears(-1), market.today()).dates.isEmpty());
        QJsonArray sections;
        send(new KeyStatisticsRequest(market.listing(index).symbol), &KeyStatisticsRequest::keyStatisticsData,
             sections, code);
        QCOMPARE(sections.size(), 1);
        QCOMPARE(sections.first().toObject().value(QStringLiteral("sname")).toString(), QStringLiteral("Price History"));
    }

    // Each method's fault switch, through the request that reads it.
    void faultSwitches_data()
    {
        // The method column names the proxy method that gets the fault. When emitted is 0 the code
        // and hasData columns are not compared, so their values in such rows are mere fillers.
        QTest::addColumn<QString>("method");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("hasData");

        // The codes are turned into int because the column is declared as int.
        const int ok = MarketDataRequest::NoError;
        const int invalid = MarketDataRequest::InvalidData;
        const int failed = MarketDataRequest::ConnectionError;
        QTest::newRow("cache, plain body") << "getNewsCache" << Fault::PlainBody << 1 << ok << true;
        QTest::newRow("cache, cut short") << "getNewsCache" << Fault::Truncated << 1 << invalid << false;
        QTest::newRow("cache, wrong shape") << "getNewsCache" << Fault::WrongShape << 1 << ok << false;
        QTest::newRow("cache, network") << "getNewsCache" << Fault::HttpError << 1 << failed << false;
        QTest::newRow("headlines, cut short") << "getHeadlines.xml" << Fault::Truncated << 1 << invalid << false;
        QTest::newRow("headlines, wrong shape") << "getHeadlines.xml" << Fault::WrongShape << 1 << ok << false;
        QTest::newRow("headlines, network") << "getHeadlines.xml" << Fault::ConnectionReset << 1 << failed << false;
        QTest::newRow("profile, plain body") << "getCompanyBySymbol.json" << Fault::PlainBody << 1 << ok << true;
        QTest::newRow("profile, not JSON") << "getCompanyBySymbol.json" << Fault::NotJson << 1 << invalid << false;
        QTest::newRow("profile, cut short") << "getCompanyBySymbol.json" << Fault::Truncated << 1 << invalid << false;
        // The same fault shows differently per request: a well-formed reply of the wrong shape is
        // InvalidData for a profile, but NoError without data for the cache, headlines, statistics
        // and filings.
        QTest::newRow("profile, wrong shape") << "getCompanyBySymbol.json" << Fault::WrongShape << 1 << invalid << false;
        QTest::newRow("profile, network") << "getCompanyBySymbol.json" << Fault::HttpError << 1 << failed << false;
        // Key statistics give no signal at all when the reply can't be read or the network fails;
        // only a wrong shape still brings a report.
        QTest::newRow("statistics, not JSON") << "getKeyStatistics" << Fault::NotJson << 0 << ok << false;
        QTest::newRow("statistics, cut short") << "getKeyStatistics" << Fault::Truncated << 0 << ok << false;
        QTest::newRow("statistics, wrong shape") << "getKeyStatistics" << Fault::WrongShape << 1 << ok << false;
        QTest::newRow("statistics, network") << "getKeyStatistics" << Fault::HttpError << 0 << ok << false;
        // Filings refuse an uncompressed body, while the cache and the profile accept one.
        QTest::newRow("filings, plain body") << "getFilings.xml" << Fault::PlainBody << 1 << invalid << false;
        QTest::newRow("filings, cut short") << "getFilings.xml" << Fault::Truncated << 1 << invalid << false;
        QTest::newRow("filings, wrong shape") << "getFilings.xml" << Fault::WrongShape << 1 << ok << false;
        // A lost connection leaves the filings request silent, whereas the headlines request
        // reports ConnectionError for it.
        QTest::newRow("filings, network") << "getFilings.xml" << Fault::ConnectionReset << 0 << ok << false;
    }

    void faultSwitches()
    {
        QFETCH(QString, method);
        QFETCH(Fault, fault);
        QFETCH(int, emitted);
        QFETCH(int, code);
        QFETCH(bool, hasData);
        const QString symbol = content()->listing(0).symbol;
        // The count of 1 limits the fault to the next reply of this method, so exactly one request
        // of that kind should be sent before the results are checked.
        m_harness.server.setMethodFault(method, fault, 1);

        int reported = 0;
        MarketDataRequest::ErrorCode result = MarketDataRequest::ServerError;
        bool data = false;
        // Each branch sends the request that reads the named method and notes whether anything
        // usable came of it. The final else takes every other name as filings, so a row for a new
        // method needs its own branch.
        if (method == QLatin1String("getNewsCache")) {
            NewsData2 news;
            reported = send(new NewsCacheRequest(0), &NewsCacheRequest::newsDataReceived, news, result);
            data = !news.cacheNewsIds.isEmpty();
        } else if (method == QLatin1String("getHeadlines.xml")) {
            NewsData news;
            reported = send(new NewsRequest(symbol, today.addDays(-14), QDate(), 0, 0), &NewsRequest::newsDataReceived,
                            news, result);
            data = !news.newsIds.isEmpty();
        } else if (method == QLatin1String("getCompanyBySymbol.json")) {
            CompanyProfileData profile;
            reported = send(new CompanyProfileRequest(symbol), &CompanyProfileRequest::companyProfileData, profile, result);
            data = !profile.description.isEmpty();
        } else if (method == QLatin1String("getKeyStatistics")) {
            QJsonArray sections;
            reported = send(new KeyStatisticsRequest(symbol), &KeyStatisticsRequest::keyStatisticsData, sections, result);
            data = !sections.isEmpty();
        } else {
            SecFilingsData list;
            reported = send(new SecFilingsRequest(symbol, today.addYears(-1), today),
                            &SecFilingsRequest::filingsDataReceived, list, result);
            data = !list.dates.isEmpty();
        }
        QCOMPARE(reported, emitted);
        // Without a report the result and the data still have their starting values and say
        // nothing about the request.
        if (emitted) {
            QCOMPARE(int(result), code);
            QCOMPARE(data, hasData);
        }

        // The switch was for one reply: the next one is sound.
        m_harness.reset();
        if (method == QLatin1String("getNewsCache"))
            QVERIFY(!poll(0).cacheNewsIds.isEmpty());
        // Checked after the reset, so that it concerns the time since then and not the faulty
        // reply. For methods other than the cache no further request is sent here.
        QVERIFY(m_harness.critical().isEmpty());
    }
};

// The tests need an event loop for the network but no windows, so a core application is enough.
// The class is declared in a source file, which is why its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestQuoteProxyContent)
#include "tst_quoteproxycontent.moc"
