/*
 * Checks SecFilingsRequest from the query it sends to the signal it emits, with a scripted proxy
 * server in place of the vendor. A test sets the reply with answer() or a fault, then run() sends
 * a request for ABC, records filingsDataReceived in a Result and returns once the request is gone.
 * The assertions look at the emitted data and code, the query items that reached the server, and
 * the critical messages logged on the way. The harness is shared by the tests, so init() resets it
 * before each one and cleanup() takes back the scripted reply.
 */
#include "requestharness.h"

#include <qm.h>
#include <secfilingsrequest.h>
#include "../core/serialmessagehandler.h"

namespace {
using Items = MarketDataRequest::QueryItems;
using Fault = QuoteProxyServer::Fault;

struct Filing {
    QDate date;
    QString type;
    QString group;
    QString description;
    QString html;
    QString doc;
    QString pdf;
};

// Turns filings written one per row into the seven parallel lists of SecFilingsData, where one
// index means the same filing in each list. A field left as {} still adds an empty entry, so the
// lists keep equal lengths; an empty argument gives seven empty lists.
SecFilingsData filingsData(const QList<Filing> &filings)
{
    SecFilingsData data;
    for (const Filing &filing : filings) {
        data.dates.append(filing.date);
        data.types.append(filing.type);
        data.groups.append(filing.group);
        data.descriptions.append(filing.description);
        data.htmlLinks.append(filing.html);
        data.docLinks.append(filing.doc);
        data.pdfLinks.append(filing.pdf);
    }
    return data;
}

// A macro and not a function because a failing QCOMPARE returns from the function it stands in:
// here that is the test itself, which stops at once. Comparing list by list lets the failure
// message name the list that differs, and do/while makes the whole a single statement.
#define COMPARE_FILINGS(actual, expected)                                                                              \
    do {                                                                                                               \
        QCOMPARE((actual).dates, (expected).dates);                                                                    \
        QCOMPARE((actual).types, (expected).types);                                                                    \
        QCOMPARE((actual).groups, (expected).groups);                                                                  \
        QCOMPARE((actual).descriptions, (expected).descriptions);                                                      \
        QCOMPARE((actual).htmlLinks, (expected).htmlLinks);                                                            \
        QCOMPARE((actual).docLinks, (expected).docLinks);                                                              \
        QCOMPARE((actual).pdfLinks, (expected).pdfLinks);                                                              \
    } while (false)
}

class TestSecFilingsRequest : public QObject
{
    Q_OBJECT
private:
    RequestHarness m_harness;

    struct Result {
        int emitted = 0;
        SecFilingsData data;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Sends one request and returns what it emitted. whileOut, if given, gets the request while it
    // is still out, which is how faults() aborts it. The request must be gone before this returns,
    // since the connected lambda writes to the local result by reference.
    Result run(const std::function<void(MarketDataRequest *)> &whileOut = {})
    {
        Result result;
        auto *request = new SecFilingsRequest(QStringLiteral("ABC"), QDate(2017, 1, 1), QDate(2017, 3, 31));
        connect(request, &SecFilingsRequest::filingsDataReceived, this,
                [&result](const SecFilingsData &data, MarketDataRequest::ErrorCode code) {
                    ++result.emitted;
                    result.data = data;
                    result.code = code;
                });
        // An empty whileOut has to stay empty when passed on: wrapped in the lambda it would be
        // called and throw std::bad_function_call. QVERIFY cannot be used here because it returns
        // without a value, so a request that stays alive ends the process.
        if (!m_harness.sendAndWaitGone(request, whileOut ? [&] { whileOut(request); } : std::function<void()>()))
            qFatal("filings request was not disposed of");
        return result;
    }

    void answer(const QByteArray &body, bool gzip = true)
    {
        m_harness.server.setVendorMethod(QStringLiteral("getFilings.xml"), RequestHarness::answer(body, gzip));
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        qRegisterMetaType<SecFilingsData>();
        QVERIFY(m_harness.start());
    }

    void init() { m_harness.reset(); }

    void cleanup()
    {
        m_harness.finish();
        m_harness.server.setVendorMethod(QStringLiteral("getFilings.xml"), {});
    }

    void query_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<Items>("items");
        // A null QDate leaves its item out, and the dates that are set go ahead of the common
        // items, start before end.
        const Items common{{"mtd", "getFilings.xml"}, {"symbol", "ABC"}, {"gzip", "on"}};
        QTest::newRow("start only") << QDate(2017, 3, 1) << QDate() << Items{{"start", "2017-03-01"}} + common;
        QTest::newRow("end only") << QDate() << QDate(2017, 3, 31) << Items{{"end", "2017-03-31"}} + common;
        QTest::newRow("both") << QDate(2017, 3, 1) << QDate(2017, 3, 31)
                              << Items{{"start", "2017-03-01"}, {"end", "2017-03-31"}} + common;
        QTest::newRow("neither") << QDate() << QDate() << common;
    }

    void query()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(Items, items);
        answer("<results/>");

        auto *request = new SecFilingsRequest(QStringLiteral("ABC"), start, end);
        // These checks come before sending because the request is deleted once it is done, and the
        // pointer must not be used after that.
        QCOMPARE(request->serviceType(), MarketDataRequest::Pull);
        QCOMPARE(request->queryParameters(), items);
        QVERIFY(m_harness.sendAndWaitGone(request));
        QCOMPARE(m_harness.receivedItems(), RequestHarness::sentWith(items, MarketDataRequest::Pull));
    }

    void filings_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<SecFilingsData>("expected");
        QTest::addColumn<int>("code");
        const int ok = MarketDataRequest::NoError;

        // CDATA lets the link carry a bare & that would be malformed in plain XML text. The
        // description ends in a bracket of its own, so it is closed by ]]]>: the first bracket
        // belongs to the value and the other two end the section.
        QTest::newRow("complete filing")
            << QByteArray(R"(<results><filings><filing><datefiled>2017-03-01</datefiled>)"
                          R"(<formtype><![CDATA[10-Q]]></formtype><formgroup><![CDATA[Quarterly Reports]]></formgroup>)"
                          R"(<formdescription><![CDATA[Quarterly report [Sections 13 or 15(d)]]]></formdescription>)"
                          R"(<htmllink><![CDATA[http://h/1.htm?a=1&b=2]]></htmllink><doclink><![CDATA[http://h/1.doc]]></doclink>)"
                          R"(<pdflink><![CDATA[http://h/1.pdf]]></pdflink></filing></filings></results>)")
            << filingsData({{QDate(2017, 3, 1), "10-Q", "Quarterly Reports", "Quarterly report [Sections 13 or 15(d)]",
                             "http://h/1.htm?a=1&b=2", "http://h/1.doc", "http://h/1.pdf"}})
            << ok;
        QTest::newRow("only a form type")
            << QByteArray(R"(<r><filing><formtype><![CDATA[8-K]]></formtype></filing></r>)")
            << filingsData({{QDate(), "8-K", {}, {}, {}, {}, {}}}) << ok;
        QTest::newRow("impossible date, other fields still read")
            << QByteArray(R"(<r><filing><datefiled>2017-02-30</datefiled><formtype><![CDATA[4]]></formtype></filing></r>)")
            << filingsData({{QDate(), "4", {}, {}, {}, {}, {}}}) << ok;
        QTest::newRow("date as CDATA")
            << QByteArray(R"(<r><filing><datefiled><![CDATA[2017-01-05]]></datefiled></filing></r>)")
            << filingsData({{QDate(2017, 1, 5), {}, {}, {}, {}, {}, {}}}) << ok;
        QTest::newRow("date in another form")
            << QByteArray(R"(<r><filing><datefiled>03/01/2017</datefiled></filing></r>)")
            << filingsData({{QDate(), {}, {}, {}, {}, {}, {}}}) << ok;
        // Link text counts only inside CDATA: the bare pdflink is dropped, the htmllink is kept,
        // and the self-closed doclink gives an empty string without upsetting the fields around
        // it.
        QTest::newRow("plain text links read empty")
            << QByteArray(R"(<r><filing><pdflink>http://h/1.pdf</pdflink><htmllink><![CDATA[http://h/1.htm]]></htmllink>)"
                          R"(<doclink/></filing></r>)")
            << filingsData({{QDate(), {}, {}, {}, "http://h/1.htm", {}, {}}}) << ok;
        // Fields must be direct children of filing. Here both sit one level down in meta, so the
        // result is one filing with nothing filled in, not zero filings.
        QTest::newRow("nested children ignored")
            << QByteArray(R"(<r><filing><meta><formtype><![CDATA[10-K]]></formtype><datefiled>2017-01-05</datefiled>)"
                          R"(</meta></filing></r>)")
            << filingsData({{QDate(), {}, {}, {}, {}, {}, {}}}) << ok;
        QTest::newRow("filings at any depth, in document order")
            << QByteArray(R"(<r><filing><formtype><![CDATA[A]]></formtype></filing><y><filing><formtype><![CDATA[B]]>)"
                          R"(</formtype></filing></y><filing><formtype><![CDATA[C]]></formtype></filing></r>)")
            << filingsData({{QDate(), "A", {}, {}, {}, {}, {}}, {QDate(), "B", {}, {}, {}, {}, {}},
                            {QDate(), "C", {}, {}, {}, {}, {}}})
            << ok;
        // Having no filings is a valid answer: empty lists with NoError, which a receiver can tell
        // from the InvalidData rows below.
        QTest::newRow("no filings") << QByteArray(R"(<results><filings count="0"/></results>)") << filingsData({})
                                    << ok;
        // A body the reader refuses is an error reply, without the filings
        // read before the fault.
        const int invalid = MarketDataRequest::InvalidData;
        QTest::newRow("not XML") << QByteArray(R"(<results><filing><datefiled>)") << filingsData({}) << invalid;
        QTest::newRow("wrong document") << QByteArray(R"({"filings":[{"formtype":"10-K"}]})") << filingsData({})
                                        << invalid;
    }

    void filings()
    {
        QFETCH(QByteArray, body);
        QFETCH(SecFilingsData, expected);
        QFETCH(int, code);
        answer(body);

        const Result result = run();
        QCOMPARE(result.emitted, 1);
        QCOMPARE(int(result.code), code);
        COMPARE_FILINGS(result.data, expected);
        // Holds for the InvalidData rows too: a gzipped but unreadable body is reported through
        // the code and logs nothing critical.
        QVERIFY(m_harness.critical().isEmpty());
    }

    void uncompressedBodyIsNotParsed_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("filings") << QByteArray(R"(<r><filing><formtype><![CDATA[10-K]]></formtype></filing></r>)");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("compression bomb") << RequestHarness::compressionBomb();
    }

    void uncompressedBodyIsNotParsed()
    {
        QFETCH(QByteArray, body);
        answer(body, false);

        const Result result = run();
        QCOMPARE(result.emitted, 1);
        // Nothing to read: an error reply.
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        COMPARE_FILINGS(result.data, filingsData({}));
        QCOMPARE(m_harness.critical(), QStringList{QStringLiteral("Uncompression failed.")});
        // The bomb row has no column of its own and is recognised by its body; it must count one
        // refusal and the other rows none.
        QCOMPARE(RequestHarness::bombRefusals(), body == RequestHarness::compressionBomb() ? 1 : 0);
    }

    // An emitted count of 1 means a reply was judged and reported; 0 means the transfer failed,
    // and then the code column is a filler that faults() does not look at. An empty message means
    // that no critical line containing "failed" may appear.
    void faults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("emitted");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("code");
        const int invalid = MarketDataRequest::InvalidData;
        QTest::newRow("plain body") << Fault::PlainBody << 1 << QStringLiteral("Uncompression failed.") << invalid;
        QTest::newRow("cut short") << Fault::Truncated << 1 << QString() << invalid;
        QTest::newRow("wrong shape") << Fault::WrongShape << 1 << QString() << int(MarketDataRequest::NoError);
        QTest::newRow("HTTP 500") << Fault::HttpError << 0 << QStringLiteral("Network error: InternalServerError")
                                  << 0;
        QTest::newRow("connection reset") << Fault::ConnectionReset << 0
                                          << QStringLiteral("Network error: RemoteHostClosedError") << 0;
        QTest::newRow("aborted") << Fault::Stall << 0 << QStringLiteral("Network error: OperationCanceledError") << 0;
    }

    void faults()
    {
        QFETCH(Fault, fault);
        QFETCH(int, emitted);
        QFETCH(QString, message);
        QFETCH(int, code);
        answer(R"(<r><filing><formtype><![CDATA[10-K]]></formtype></filing></r>)");
        m_harness.server.setMethodFault(QStringLiteral("getFilings.xml"), fault, 1);

        // Only the stalled case needs help to end. It waits until the server has the request on
        // hold, so that abort() hits a transfer under way. If that wait times out, the macro
        // returns from this lambda and abort() is not called.
        const Result result = run([&](MarketDataRequest *request) {
            if (fault != Fault::Stall)
                return;
            QTRY_COMPARE_WITH_TIMEOUT(m_harness.server.stalledCount(), 1, RequestHarness::longWait);
            request->abort();
        });
        QCOMPARE(result.emitted, emitted);
        if (emitted) {
            QCOMPARE(int(result.code), code);
            QVERIFY(result.data.types.isEmpty());
        }
        if (message.isEmpty())
            QVERIFY2(m_harness.critical().filter(QStringLiteral("failed")).isEmpty(), qPrintable(m_harness.critical().join('\n')));
        else
            QVERIFY2(m_harness.critical().contains(message), qPrintable(m_harness.critical().join('\n')));
    }

    void timeoutReportsNothing()
    {
        m_harness.server.setMethodFault(QStringLiteral("getFilings.xml"), Fault::Stall, 1);
        // Set before run() sends the request. No callback aborts it this time, so the timeout
        // itself ends the stalled transfer, with the same OperationCanceledError as an explicit
        // abort and without a signal to the receiver.
        m_harness.provider->setRequestTimeout(300);
        const Result result = run();
        QCOMPARE(result.emitted, 0);
        QVERIFY(m_harness.critical().contains(QStringLiteral("Network error: OperationCanceledError")));
    }
};

QTEST_GUILESS_MAIN(TestSecFilingsRequest)
#include "tst_secfilingsrequest.moc"
