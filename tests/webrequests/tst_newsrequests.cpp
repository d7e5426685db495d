/*
 * Sends a news cache request and a headlines request to the harness's proxy server and checks the
 * query that arrives, the record that is emitted, the error code and the critical messages. The
 * tests come in pairs, where a _data slot fills a table and the slot of the same name runs once
 * for each row. A row usually sets a canned reply or a server fault, sends one request through
 * runCache or runHeadlines, and compares the returned result with the table. All tests share one
 * harness, so init resets it and cleanup clears the canned replies between rows.
 */
#include "requestharness.h"

#include <newscacherequest.h>
#include <newsrequest.h>
#include <qm.h>
#include "../core/serialmessagehandler.h"

namespace {
using Items = MarketDataRequest::QueryItems;
using Fault = QuoteProxyServer::Fault;

// Compared as a whole message. The parse text below is just the start of its message, because the
// parser's own error follows it, so the tests look for it with filter instead of count.
const QString cacheUncompressionFailed = QStringLiteral("Uncompression of news data failed. Trying to parse as plain XML.");
const QString cacheParseFailed = QStringLiteral("Failed to parse news data. Error message: ");

// The offset is given in hours and stored in seconds, so -4 becomes -14400, the daylight time
// offset that fits the June dates used here. QDateTime compares instants, so a parsed value need
// not carry the same time spec to be equal.
QDateTime newYorkTime(int year, int month, int day, int hour, int minute, int second, int offsetHours = -4)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::OffsetFromUTC, offsetHours * 3600);
}

// One cache item as the proxy writes it.
struct CacheItem {
    // The rows fill this struct by position, so the order of the fields is part of every table
    // row. A string left as QString(), an id of 0 and an invalid QDateTime stand for a value that
    // the XML did not give.
    QString source;
    QString headline;
    qint64 newsId = 0;
    QDateTime dateTime;
    qint64 cacheId = 0;
    QStringList symbols;
};

// Builds the parallel lists that a request emits, where index i in each list belongs to item i.
// Every item adds one entry to each list, even when the value is missing, so the lists stay
// equally long.
NewsData2 cacheData(const QList<CacheItem> &items)
{
    NewsData2 data;
    for (const CacheItem &item : items) {
        data.sourceNames.append(item.source);
        data.headlines.append(item.headline);
        data.newsIds.append(item.newsId);
        data.dateTimes.append(item.dateTime);
        data.cacheNewsIds.append(item.cacheId);
        data.symbols.append(item.symbols);
    }
    return data;
}

struct HeadlineItem {
    QString source;
    QString headline;
    QString storyUrl;
    QDateTime dateTime;
    qint64 newsId = 0;
};

// The headlines counterpart of cacheData. Its record has a story URL and no symbols or cache id.
NewsData headlineData(const QList<HeadlineItem> &items)
{
    NewsData data;
    for (const HeadlineItem &item : items) {
        data.sourceNames.append(item.source);
        data.headlines.append(item.headline);
        data.storyUrls.append(item.storyUrl);
        data.dateTimes.append(item.dateTime);
        data.newsIds.append(item.newsId);
    }
    return data;
}

// Compares record field by field, so a failure names the list that differs.
#define COMPARE_CACHE_DATA(actual, expected)                                                                           \
    do {                                                                                                               \
        QCOMPARE((actual).sourceNames, (expected).sourceNames);                                                        \
        QCOMPARE((actual).headlines, (expected).headlines);                                                            \
        QCOMPARE((actual).newsIds, (expected).newsIds);                                                                \
        QCOMPARE((actual).dateTimes, (expected).dateTimes);                                                            \
        QCOMPARE((actual).cacheNewsIds, (expected).cacheNewsIds);                                                      \
        QCOMPARE((actual).symbols, (expected).symbols);                                                                \
    } while (false)

// A macro and not a function, because QCOMPARE returns from the function it stands in. Here that
// is the test itself, so the test stops at the first list that differs, and the failure shows the
// line of the test.
#define COMPARE_HEADLINE_DATA(actual, expected)                                                                        \
    do {                                                                                                               \
        QCOMPARE((actual).sourceNames, (expected).sourceNames);                                                        \
        QCOMPARE((actual).headlines, (expected).headlines);                                                            \
        QCOMPARE((actual).storyUrls, (expected).storyUrls);                                                            \
        QCOMPARE((actual).dateTimes, (expected).dateTimes);                                                            \
        QCOMPARE((actual).newsIds, (expected).newsIds);                                                                \
    } while (false)

// A failed QVERIFY leaves just this function. The test is marked as failed, but the caller goes on
// with its remaining checks.
void cacheRequestEmpty(const NewsData2 &data)
{
    QVERIFY(data.sourceNames.isEmpty() && data.headlines.isEmpty() && data.newsIds.isEmpty()
            && data.dateTimes.isEmpty() && data.cacheNewsIds.isEmpty() && data.symbols.isEmpty());
}
}

class TestNewsRequests : public QObject
{
    Q_OBJECT
private:
    // Holds the server, the provider and the captured critical messages. It is started once in
    // initTestCase and reset before every row.
    RequestHarness m_harness;

    // The code starts as ServerError, which no test here expects, so a request that ends without
    // emitting cannot pass as a success.
    struct CacheResult {
        // Counts the signals, so that both a missing and a repeated emission fail the comparison
        // with 1.
        int emitted = 0;
        NewsData2 data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };
    struct HeadlinesResult {
        int emitted = 0;
        NewsData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Sends one cache request and returns what it emitted once the request object is gone.
    // whileOut, if given, is run with the request while it is out, which is how a test aborts it.
    // The request must not be used after this returns.
    CacheResult runCache(quint64 lastId = 0, const std::function<void(MarketDataRequest *)> &whileOut = {})
    {
        CacheResult result;
        auto *request = new NewsCacheRequest(lastId);
        // Connected before sending, so no emission can be missed. The lambda writes into a local
        // variable by reference, which holds because the function waits for the request to be gone
        // before it returns.
        connect(request, &NewsCacheRequest::newsDataReceived, this,
                [&result](const NewsData2 &data, MarketDataRequest::ErrorCode code) {
                    ++result.emitted;
                    result.data = data;
                    result.code = code;
                });
        // An empty whileOut is passed on as an empty function and not wrapped, since a wrapper
        // would look callable, and calling the empty function inside it would throw
        // std::bad_function_call.
        const bool gone = m_harness.sendAndWaitGone(request, whileOut ? [&] { whileOut(request); } : std::function<void()>());
        // Ends the whole run, because a request still alive could later write into the result that
        // has left the stack. QVERIFY would not compile here, as it returns no value.
        if (!gone)
            qFatal("news cache request was not disposed of");
        return result;
    }

    // Works like runCache for the headlines request. The arguments are fixed, since its callers
    // look at the reply and not at the query; headlinesQuery builds its own requests for that.
    HeadlinesResult runHeadlines(const std::function<void(MarketDataRequest *)> &whileOut = {})
    {
        HeadlinesResult result;
        auto *request = new NewsRequest(QStringLiteral("ABC"), QDate(2024, 6, 1), QDate(), 0, 0);
        connect(request, &NewsRequest::newsDataReceived, this,
                [&result](const NewsData &data, MarketDataRequest::ErrorCode code) {
                    ++result.emitted;
                    result.data = data;
                    result.code = code;
                });
        const bool gone = m_harness.sendAndWaitGone(request, whileOut ? [&] { whileOut(request); } : std::function<void()>());
        if (!gone)
            qFatal("headlines request was not disposed of");
        return result;
    }

    // With gzip false the cache request finds a body it cannot uncompress, logs that, and then
    // tries the bytes as plain XML. Tests that expect a quiet run therefore pass true.
    void answerCache(const QByteArray &body, bool gzip)
    {
        m_harness.server.setProxyMethod(QStringLiteral("getNewsCache"), RequestHarness::answer(body, gzip));
    }

    // Plain by default, the other way round from the cache: the headlines request reads its body
    // as it comes, and a compressed one ends as InvalidData.
    void answerHeadlines(const QByteArray &body, bool gzip = false)
    {
        m_harness.server.setVendorMethod(QStringLiteral("getHeadlines.xml"), RequestHarness::answer(body, gzip));
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Registering the two records lets a queued connection carry them as signal arguments.
        qRegisterMetaType<NewsData2>();
        qRegisterMetaType<NewsData>();
        QVERIFY(m_harness.start());
    }

    void init() { m_harness.reset(); }

    // Qt Test calls this after every data row, also after one that failed, so a canned reply
    // cannot reach the next row.
    void cleanup()
    {
        m_harness.finish();
        m_harness.server.setProxyMethod(QStringLiteral("getNewsCache"), {});
        m_harness.server.setVendorMethod(QStringLiteral("getHeadlines.xml"), {});
    }

    // An id of 0 means that there is no last id, and the parameter is then left out. The other two
    // items are sent in every row.
    void cacheQuery_data()
    {
        QTest::addColumn<quint64>("lastId");
        QTest::addColumn<Items>("items");
        const QPair<QString, QString> method{QStringLiteral("method"), QStringLiteral("getNewsCache")};
        const QPair<QString, QString> gzip{QStringLiteral("gzip"), QStringLiteral("on")};
        QTest::newRow("no last id") << quint64(0) << Items{method, gzip};
        QTest::newRow("last id") << quint64(123) << Items{method, gzip, {QStringLiteral("lastQrvNewsId"), "123"}};
        // This is 2^64 - 1. Formatting it through a signed 64-bit number would send -1 instead.
        QTest::newRow("largest id") << quint64(18446744073709551615ULL)
                                    << Items{method, gzip, {QStringLiteral("lastQrvNewsId"), "18446744073709551615"}};
    }

    // Checks the query twice: first on a request that is never sent, then as the server received
    // it. sentWith turns the request's own items into the list expected on the wire for that
    // service type.
    void cacheQuery()
    {
        QFETCH(quint64, lastId);
        QFETCH(Items, items);
        const NewsCacheRequest request(lastId);
        QCOMPARE(request.serviceType(), MarketDataRequest::Proxy);
        QCOMPARE(request.queryParameters(), items);

        runCache(lastId);
        QCOMPARE(m_harness.receivedItems(), RequestHarness::sentWith(items, MarketDataRequest::Proxy));
    }

    // A parameter is sent when its argument holds something: an invalid date, an id of 0 and a
    // count of 0 or less are left out. The lists are compared in order, so start, end, perTopic,
    // lastId, mtd and topics must keep this sequence.
    void headlinesQuery_data()
    {
        QTest::addColumn<QString>("topics");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<int>("perTopic");
        QTest::addColumn<quint64>("lastId");
        QTest::addColumn<Items>("items");

        const QPair<QString, QString> mtd{QStringLiteral("mtd"), QStringLiteral("getHeadlines.xml")};
        QTest::newRow("end only") << "ABC" << QDate() << QDate(2017, 3, 1) << 0 << quint64(0)
                                  << Items{{"end", "2017-03-01"}, mtd, {"topics", "ABC"}};
        QTest::newRow("everything") << "ABC" << QDate(2017, 2, 1) << QDate(2017, 3, 1) << 25 << quint64(987654321)
                                    << Items{{"start", "2017-02-01"}, {"end", "2017-03-01"}, {"perTopic", "25"},
                                             {"lastId", "987654321"}, mtd, {"topics", "ABC"}};
        QTest::newRow("start only") << "XYZ" << QDate(2024, 6, 3) << QDate() << 0 << quint64(0)
                                    << Items{{"start", "2024-06-03"}, mtd, {"topics", "XYZ"}};
        QTest::newRow("count and id") << "ABC" << QDate() << QDate() << 10 << quint64(5)
                                      << Items{{"perTopic", "10"}, {"lastId", "5"}, mtd, {"topics", "ABC"}};
        // A count of -3 is treated like 0 and does not reach the server as a number.
        QTest::newRow("negative count left out") << "ABC" << QDate() << QDate() << -3 << quint64(0)
                                                 << Items{mtd, {"topics", "ABC"}};
        // The request holds the topic unescaped. If it went out without escaping, the server would
        // see topics=BRK.A and a separate x=1, and the comparison of received items would fail.
        QTest::newRow("topic needing escapes") << "BRK.A&x=1" << QDate() << QDate() << 0 << quint64(0)
                                               << Items{mtd, {"topics", "BRK.A&x=1"}};
    }

    // The query is checked on the same object that is then sent. It is created on the heap because
    // it is disposed of once its work ends, and it must not be touched after sendAndWaitGone.
    void headlinesQuery()
    {
        QFETCH(QString, topics);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(int, perTopic);
        QFETCH(quint64, lastId);
        QFETCH(Items, items);
        answerHeadlines("<results/>");

        auto *request = new NewsRequest(topics, start, end, perTopic, lastId);
        QCOMPARE(request->serviceType(), MarketDataRequest::Pull);
        QCOMPARE(request->queryParameters(), items);
        QVERIFY(m_harness.sendAndWaitGone(request));
        QCOMPARE(m_harness.receivedItems(), RequestHarness::sentWith(items, MarketDataRequest::Pull));
    }

    // The attribute newsid fills newsIds and qrvNewsId fills cacheNewsIds, so the complete item
    // gives 1000012 and 88 in that order. The other rows each take one rule of the reader to its
    // edge.
    void cacheItems_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<NewsData2>("expected");

        QTest::newRow("complete item")
            << QByteArray(R"(<?xml version="1.0"?><newscache><newsitem newsid="1000012" qrvNewsId="88" )"
                          R"(datetime="2024-06-07T09:31:12-04:00" source="Market Newswire">)"
                          R"(<headline><![CDATA[Aster & Co. <Beats> Estimates]]></headline>)"
                          R"(<symbols><symbol><![CDATA[ABC]]></symbol><symbol><![CDATA[XYZ]]></symbol></symbols>)"
                          R"(</newsitem></newscache>)")
            << cacheData({{"Market Newswire", "Aster & Co. <Beats> Estimates", 1000012,
                           newYorkTime(2024, 6, 7, 9, 31, 12), 88, {"ABC", "XYZ"}}});
        // An item without attributes or children still counts and adds an empty value to each
        // list, which keeps the indexes of later items aligned.
        QTest::newRow("bare item") << QByteArray("<n><newsitem/></n>")
                                   << cacheData({{QString(), QString(), 0, QDateTime(), 0, {}}});
        // The word null as an attribute value reads as no value. The date becomes invalid and the
        // ids 0, while the source beside them is kept.
        QTest::newRow("null datetime keeps source")
            << QByteArray(R"(<n><newsitem datetime="null" source="Global Newsdesk" newsid="null" qrvNewsId="null"/></n>)")
            << cacheData({{"Global Newsdesk", QString(), 0, QDateTime(), 0, {}}});
        // The Z suffix makes this 16:05 UTC. A missing source does not stop the date from being
        // read.
        QTest::newRow("absent source, datetime kept")
            << QByteArray(R"(<n><newsitem datetime="2024-06-07T16:05:00Z"/></n>)")
            << cacheData({{QString(), QString(), 0, QDateTime(QDate(2024, 6, 7), QTime(16, 5), Qt::UTC), 0, {}}});
        // Only the lower-case word stands for a missing value, so NULL is kept as the name of a
        // source.
        QTest::newRow("null is case-sensitive")
            << QByteArray(R"(<n><newsitem source="NULL"/><newsitem source="null"/></n>)")
            << cacheData({{"NULL", QString(), 0, QDateTime(), 0, {}}, {QString(), QString(), 0, QDateTime(), 0, {}}});
        // Text counts when it comes as CDATA. The headline therefore stays empty, but the symbol
        // element still adds an entry, so the item has a list with one empty symbol and not an
        // empty list.
        QTest::newRow("plain text reads empty")
            << QByteArray(R"(<n><newsitem><headline>Plain headline</headline><symbol>ABC</symbol></newsitem></n>)")
            << cacheData({{QString(), QString(), 0, QDateTime(), 0, {QString()}}});
        // A number must be valid as a whole: 12a gives 0 and not 12. The item is kept although
        // none of its values could be read.
        QTest::newRow("ids that are not numbers")
            << QByteArray(R"(<n><newsitem newsid="12a" qrvNewsId="" datetime="yesterday"/></n>)")
            << cacheData({{QString(), QString(), 0, QDateTime(), 0, {}}});
        // The first id is the largest qint64, which a 32-bit number or a double could not hold
        // exactly. The second shows that ids are signed.
        QTest::newRow("64-bit ids")
            << QByteArray(R"(<n><newsitem newsid="9223372036854775807" qrvNewsId="-5"/></n>)")
            << cacheData({{QString(), QString(), Q_INT64_C(9223372036854775807), QDateTime(), -5, {}}});
        // B lies two elements deeper than A and C and still takes its place between them.
        QTest::newRow("symbols at any depth, in document order")
            << QByteArray(R"(<n><newsitem><symbol><![CDATA[A]]></symbol><topics><group>)"
                          R"(<symbol><![CDATA[B]]></symbol></group></topics><symbol><![CDATA[C]]></symbol></newsitem></n>)")
            << cacheData({{QString(), QString(), 0, QDateTime(), 0, {"A", "B", "C"}}});
        // Unlike a symbol, a headline is read just when it is a child of the item itself.
        QTest::newRow("only a direct headline counts")
            << QByteArray(R"(<n><newsitem><body><headline><![CDATA[Nested]]></headline></body></newsitem></n>)")
            << cacheData({{QString(), QString(), 0, QDateTime(), 0, {}}});
        // The ids run 3, 2, 1, so sorting by id would show, and so would reading the nested item
        // after the two outer ones.
        QTest::newRow("items at any depth, in document order")
            << QByteArray(R"(<n><newsitem qrvNewsId="3"/><day><newsitem qrvNewsId="2"/></day><newsitem qrvNewsId="1"/></n>)")
            << cacheData({{QString(), QString(), 0, QDateTime(), 3, {}},
                          {QString(), QString(), 0, QDateTime(), 2, {}},
                          {QString(), QString(), 0, QDateTime(), 1, {}}});
        // The element named item adds nothing. In the real item, the unknown attribute and the
        // unknown child are skipped without an error.
        QTest::newRow("other elements ignored")
            << QByteArray(R"(<n><item qrvNewsId="9"/><newsitem qrvNewsId="4" extra="x"><summary/></newsitem></n>)")
            << cacheData({{QString(), QString(), 0, QDateTime(), 4, {}}});
        // Well-formed XML that has no items is a success with empty lists. That includes the next
        // row, where the document is an error message from somewhere else.
        QTest::newRow("no items") << QByteArray(R"(<newscache count="0"/>)") << cacheData({});
        QTest::newRow("wrong document") << QByteArray(R"(<error><message>busy</message></error>)") << cacheData({});
    }

    // All bodies go out compressed and are well-formed, so neither the uncompression message nor
    // the parse message may appear.
    void cacheItems()
    {
        QFETCH(QByteArray, body);
        QFETCH(NewsData2, expected);
        answerCache(body, true);

        const CacheResult result = runCache();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        COMPARE_CACHE_DATA(result.data, expected);
        QVERIFY(!m_harness.critical().contains(cacheUncompressionFailed));
        QVERIFY(m_harness.critical().filter(cacheParseFailed).isEmpty());
    }

    // The fallback for a body that was not compressed: one message is logged and the item is still
    // delivered without an error. Comparing the whole list of messages also rules out a parse
    // failure.
    void cachePlainBodyIsParsedAfterTheMessage()
    {
        answerCache(R"(<n><newsitem qrvNewsId="7" source="Equity Insider"><headline><![CDATA[H]]></headline></newsitem></n>)",
                    false);
        const CacheResult result = runCache();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        COMPARE_CACHE_DATA(result.data, cacheData({{"Equity Insider", "H", 0, QDateTime(), 7, {}}}));
        QCOMPARE(m_harness.critical(), QStringList{cacheUncompressionFailed});
    }

    // The two flags tell which stage complains. The uncompression message depends on whether the
    // body can be inflated, while the parse message is expected in every row.
    void cacheMalformed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gzip");
        QTest::addColumn<bool>("uncompressionLogged");
        QTest::addColumn<bool>("parseLogged");
        QTest::newRow("compressed, not XML") << QByteArray("<n><newsitem qrvNewsId=\"1\">") << true << false << true;
        QTest::newRow("neither compressed nor XML") << QByteArray("Service unavailable") << false << true << true;
        // An empty body cannot be uncompressed, so both stages log. In the next row the body
        // inflates correctly to nothing, and just the parser complains.
        QTest::newRow("empty") << QByteArray() << false << true << true;
        QTest::newRow("compressed nothing") << QByteArray() << true << false << true;
        // Entities that expand a few hundred bytes into gigabytes.
        QByteArray bomb = R"(<?xml version="1.0"?><!DOCTYPE n [<!ENTITY e0 "news">)";
        // Each level refers ten times to the one below. e0 has 4 characters, e1 has 40, and e9
        // would have 4 * 10^9, and the document uses e9 twice. The reader has to refuse it instead
        // of expanding it.
        for (int level = 1; level <= 9; ++level) {
            bomb += "<!ENTITY e" + QByteArray::number(level) + " \"";
            for (int copy = 0; copy < 10; ++copy)
                bomb += "&e" + QByteArray::number(level - 1) + ";";
            bomb += "\">";
        }
        bomb += R"(]><n><newsitem source="&e9;"><headline>&e9;</headline></newsitem></n>)";
        QTest::newRow("entity expansion") << bomb << true << false << true;
        // Refused by the inflater, then not XML either.
        QTest::newRow("compression bomb") << RequestHarness::compressionBomb() << false << true << true;
    }

    // Every row must emit once with InvalidData and empty lists, so a receiver hears about a bad
    // body as well. This covers the first row too, where an item opens before the document breaks
    // off.
    void cacheMalformed()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, gzip);
        QFETCH(bool, uncompressionLogged);
        QFETCH(bool, parseLogged);
        answerCache(body, gzip);

        const CacheResult result = runCache();
        QCOMPARE(result.emitted, 1);
        // A body the reader refuses is an error reply.
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        cacheRequestEmpty(result.data);
        QCOMPARE(m_harness.critical().count(cacheUncompressionFailed), uncompressionLogged ? 1 : 0);
        QCOMPARE(m_harness.critical().filter(cacheParseFailed).size(), parseLogged ? 1 : 0);
        // The row is recognised by its bytes, so compressionBomb() has to return the same body on
        // each call. No other row may be counted as a refusal.
        QCOMPARE(RequestHarness::bombRefusals(), body == RequestHarness::compressionBomb() ? 1 : 0);
    }

    // An uncompressed body still yields both items through the fallback, and a body of the wrong
    // shape is a success without items. The code is kept as an int, a type that a column can hold
    // without registration.
    void cacheFaults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("items");
        QTest::newRow("plain body") << Fault::PlainBody << int(MarketDataRequest::NoError) << 2;
        QTest::newRow("cut short") << Fault::Truncated << int(MarketDataRequest::InvalidData) << 0;
        QTest::newRow("wrong shape") << Fault::WrongShape << int(MarketDataRequest::NoError) << 0;
        QTest::newRow("HTTP 500") << Fault::HttpError << int(MarketDataRequest::ConnectionError) << 0;
        QTest::newRow("connection reset") << Fault::ConnectionReset << int(MarketDataRequest::ConnectionError) << 0;
    }

    void cacheFaults()
    {
        QFETCH(Fault, fault);
        QFETCH(int, code);
        QFETCH(int, items);
        // The canned reply is sound, so a result that differs from two items comes from the fault
        // and not from the body.
        answerCache(R"(<n><newsitem qrvNewsId="2"/><newsitem qrvNewsId="1"/></n>)", true);
        m_harness.server.setMethodFault(QStringLiteral("getNewsCache"), fault, 1);

        const CacheResult result = runCache();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        QCOMPARE(result.data.cacheNewsIds.size(), items);
        // Neither item has a symbol, yet the list of symbol lists must have an entry for each of
        // them.
        QCOMPARE(result.data.symbols.size(), items);
    }

    // Both rows stall the server and differ in who gives up: the caller, which gives Canceled, or
    // the request's time limit, which gives ConnectionError.
    void cacheFailureStillReports_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("code");
        QTest::newRow("aborted") << true << int(MarketDataRequest::Canceled);
        QTest::newRow("timed out") << false << int(MarketDataRequest::ConnectionError);
    }

    void cacheFailureStillReports()
    {
        QFETCH(bool, abort);
        QFETCH(int, code);
        m_harness.server.setFault(Fault::Stall);
        // The limit is shortened just for the row that waits for it, so that an abort cannot be
        // overtaken by a timeout.
        if (!abort)
            m_harness.provider->setRequestTimeout(300);

        const CacheResult result = runCache(0, [&](MarketDataRequest *request) {
            if (!abort)
                return;
            // Waits until the server holds the request, so that abort() meets one that is in
            // flight. If the wait fails, the macro returns from this lambda and not from the test.
            QTRY_COMPARE_WITH_TIMEOUT(m_harness.server.stalledCount(), 1, RequestHarness::longWait);
            request->abort();
        });
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        cacheRequestEmpty(result.data);
        // Nothing arrived, and the parser says so as for any body.
        QCOMPARE(m_harness.critical().count(cacheUncompressionFailed), 1);
        QCOMPARE(m_harness.critical().filter(cacheParseFailed).size(), 1);
    }

    // The reader shares its rules for null, CDATA and missing values with the cache, but fills the
    // shorter record: qrvNewsId="5" in the first row leaves no trace. The CDATA section lets the
    // URL carry its & unescaped.
    void headlineItems_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<NewsData>("expected");

        QTest::newRow("complete item")
            << QByteArray(R"(<results><news topics="ABC"><newsitem newsid="1000012" qrvNewsId="5" )"
                          R"(datetime="2024-06-07T09:31:12-04:00" source="Market Newswire">)"
                          R"(<headline><![CDATA[Aster Raises Outlook]]></headline>)"
                          R"(<storyurl><![CDATA[http://127.0.0.1:1/news/story/1000012.html?a=1&b=2]]></storyurl>)"
                          R"(</newsitem></news></results>)")
            << headlineData({{"Market Newswire", "Aster Raises Outlook",
                              "http://127.0.0.1:1/news/story/1000012.html?a=1&b=2", newYorkTime(2024, 6, 7, 9, 31, 12),
                              1000012}});
        QTest::newRow("bare item") << QByteArray("<r><newsitem/></r>")
                                   << headlineData({{QString(), QString(), QString(), QDateTime(), 0}});
        // The second item has a date and no source, which shows that the source of the first item
        // is not carried over to it.
        QTest::newRow("null attributes")
            << QByteArray(R"(<r><newsitem datetime="null" source="SEC Filings" newsid="null"/>)"
                          R"(<newsitem datetime="2024-06-07T00:00:00-04:00"/></r>)")
            << headlineData({{"SEC Filings", QString(), QString(), QDateTime(), 0},
                             {QString(), QString(), QString(), newYorkTime(2024, 6, 7, 0, 0, 0), 0}});
        QTest::newRow("plain text reads empty")
            << QByteArray(R"(<r><newsitem><headline>Plain</headline><storyurl>http://x</storyurl></newsitem></r>)")
            << headlineData({{QString(), QString(), QString(), QDateTime(), 0}});
        // Both the headline and the story URL must be children of the item itself. Inside another
        // element they are ignored, though the item still counts.
        QTest::newRow("nested children ignored")
            << QByteArray(R"(<r><newsitem><b><headline><![CDATA[H]]></headline><storyurl><![CDATA[u]]></storyurl></b>)"
                          R"(</newsitem></r>)")
            << headlineData({{QString(), QString(), QString(), QDateTime(), 0}});
        QTest::newRow("no items") << QByteArray("<results><news count=\"0\"/></results>") << headlineData({});
    }

    // Sent uncompressed, which for this request is the regular form and no error.
    void headlineItems()
    {
        QFETCH(QByteArray, body);
        QFETCH(NewsData, expected);
        answerHeadlines(body);

        const HeadlinesResult result = runHeadlines();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::NoError);
        COMPARE_HEADLINE_DATA(result.data, expected);
    }

    // The compressed row holds correct XML, yet it fails because this request does not uncompress
    // its body. The cache request would accept the same bytes.
    void headlinesMalformed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("not XML") << QByteArray("<r><newsitem newsid=\"1\">") << false;
        QTest::newRow("compressed") << QByteArray("<r><newsitem newsid=\"1\"/></r>") << true;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void headlinesMalformed()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, gzip);
        answerHeadlines(body, gzip);

        const HeadlinesResult result = runHeadlines();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        // In the row that breaks off, an item with id 1 was already open. Nothing of it may reach
        // the receiver.
        QVERIFY(result.data.newsIds.isEmpty() && result.data.storyUrls.isEmpty() && result.data.headlines.isEmpty());
        // Headlines that do not parse are not worth a log line.
        QVERIFY(m_harness.critical().isEmpty());
    }

    // Only the aborted row stalls the server. The other two fail by themselves, and the callback
    // does nothing in them.
    void headlinesFailures_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("code");
        QTest::newRow("HTTP 500") << Fault::HttpError << false << int(MarketDataRequest::ConnectionError);
        QTest::newRow("connection reset") << Fault::ConnectionReset << false << int(MarketDataRequest::ConnectionError);
        QTest::newRow("aborted") << Fault::Stall << true << int(MarketDataRequest::Canceled);
    }

    void headlinesFailures()
    {
        QFETCH(Fault, fault);
        QFETCH(bool, abort);
        QFETCH(int, code);
        // The reply would contain one item, so the empty list at the end shows that a failed
        // request passes on none of it.
        answerHeadlines(R"(<r><newsitem newsid="1"/></r>)");
        m_harness.server.setMethodFault(QStringLiteral("getHeadlines.xml"), fault, 1);

        const HeadlinesResult result = runHeadlines([&](MarketDataRequest *request) {
            if (!abort)
                return;
            // As in the cache test, abort() has to wait until the request has reached the server.
            QTRY_COMPARE_WITH_TIMEOUT(m_harness.server.stalledCount(), 1, RequestHarness::longWait);
            request->abort();
        });
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        QVERIFY(result.data.newsIds.isEmpty());
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNewsRequests)
#include "tst_newsrequests.moc"
