/*
 * Feeds deeply nested, faulty XML to the headlines, news cache, filings and calendar requests and
 * checks how each reports it. The data function crosses each fault prefix with each depth and each
 * request; the test builds one body per row and installs it on the server method that request
 * calls. Three requests go through run() and share the final checks. The calendar request is
 * handled apart, because its signal carries an item and no error code.
 */
#include "requestharness.h"

#include <calendaritem.h>
#include <calendarrequest.h>
#include <newscacherequest.h>
#include <newsrequest.h>
#include <secfilingsrequest.h>

#include "../common/hostilexml.h"

// The replies of the quote proxy that are XML, from a proxy on loopback that
// answers with a fault of the text before elements nested deeper than any
// reply's: each request reports an error reply with nothing read from it,
// and the program goes on.
class TestHostileXmlReplies : public QObject
{
    Q_OBJECT
private:
    RequestHarness m_harness;

    struct Result
    {
        // items starts at -1 so that "no signal" differs from 0, which means a signal with an
        // empty payload.
        int emitted = 0;
        int items = -1;
        MarketDataRequest::ErrorCode code = MarketDataRequest::ServerError;
    };

    // Data is deduced from both the signal and the counting function, so the two must agree on the
    // payload type. count reduces each payload to a number, which lets different requests share
    // one Result.
    template<class Request, class Data>
    Result run(Request *request, void (Request::*signal)(const Data &, MarketDataRequest::ErrorCode),
               int (*count)(const Data &))
    {
        Result result;
        connect(request, signal, this, [&result, count](const Data &data, MarketDataRequest::ErrorCode code) {
            ++result.emitted;
            result.items = count(data);
            result.code = code;
        });
        // The lambda above refers to a local, so a request that outlives the wait stops the
        // program instead of letting run() return.
        if (!m_harness.sendAndWaitGone(request))
            qFatal("a request was not disposed of");
        return result;
    }

private slots:
    void initTestCase()
    {
        // Queued signal delivery needs its argument types registered, and this must happen before
        // a request is sent.
        qRegisterMetaType<NewsData2>();
        qRegisterMetaType<NewsData>();
        QVERIFY(m_harness.start());
    }

    void init() { m_harness.reset(); }

    // A row installs a handler on one of these four methods. Clearing all four, even after a
    // failure, keeps a hostile body from reaching the next row.
    void cleanup()
    {
        m_harness.finish();
        m_harness.server.setProxyMethod(QStringLiteral("getNewsCache"), {});
        m_harness.server.setProxyMethod(QStringLiteral("getEventCount"), {});
        m_harness.server.setVendorMethod(QStringLiteral("getHeadlines.xml"), {});
        m_harness.server.setVendorMethod(QStringLiteral("getFilings.xml"), {});
    }

    void prefixedDeepRepliesAreErrors_data()
    {
        QTest::addColumn<QString>("request");
        // An index into HostileXml::prefixes(), so the test must get the same list in the same
        // order as this function.
        QTest::addColumn<int>("prefix");
        QTest::addColumn<int>("depth");
        const QList<HostileXml::Prefix> prefixes = HostileXml::prefixes();
        for (int prefix = 0; prefix < prefixes.size(); ++prefix) {
            for (int depth : HostileXml::depths()) {
                // The test picks its branch by these texts, and its last branch takes whatever the
                // others do not match. A new name here needs a branch of its own there, or it runs
                // as filings.
                for (const char *request : {"headlines", "news cache", "filings", "calendar"})
                    QTest::addRow("%s, %s, %d levels", request, prefixes.at(prefix).name, depth)
                        << QString::fromLatin1(request) << prefix << depth;
            }
        }
    }

    void prefixedDeepRepliesAreErrors()
    {
        QFETCH(QString, request);
        QFETCH(int, prefix);
        QFETCH(int, depth);
        // Items before the fault, so that a reader going past it would
        // have something to hand over.
        HostileXml::Prefix inReply = HostileXml::prefixes().at(prefix);
        // The replacement ends with the "<r" it replaced, so a head of "<r>" becomes "<results>",
        // the items, then "<r>". The old root is now a child of results, which the tail closes.
        inReply.head.replace("<r", "<results><newsitem newsid=\"1\" qrvNewsId=\"1\"/><filing/>"
                                   "<XRF><A type=\"Splits\" count=\"2\"/></XRF><r");
        inReply.tail.append("</results>");
        const QByteArray body = HostileXml::document(inReply, depth);

        if (request == QLatin1String("calendar")) {
            m_harness.server.setProxyMethod(QStringLiteral("getEventCount"), RequestHarness::answer(body, false));
            QDate date(2024, 6, 12);
            auto *calendar = new CalendarRequest(date, m_harness.provider.get());
            // These locals are captured by reference, so the wait below has to see the request
            // destroyed before they go out of scope.
            int emitted = 0;
            CalendarItem item(1, 1, 1, 1, 1);
            connect(calendar, &CalendarRequest::calendarDataReceived, this, [&](const CalendarItem &received) {
                ++emitted;
                item = received;
            });
            QPointer<CalendarRequest> guard(calendar);
            calendar->sendRequest();
            QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }, RequestHarness::longWait));
            QCOMPARE(emitted, 1);
            // Unknown, not "no events".
            QCOMPARE(item.serialize(), CalendarItem::unavailable().serialize());
            QCOMPARE(RequestHarness::warnings().filter(QStringLiteral("Calendar counts for 2024-06-12")).size(), 1);
            // The checks at the end need a Result, which this branch does not fill.
            return;
        }

        Result result;
        if (request == QLatin1String("headlines")) {
            m_harness.server.setVendorMethod(QStringLiteral("getHeadlines.xml"), RequestHarness::answer(body, false));
            // The unary plus turns the lambda into a plain function pointer. Without it the
            // compiler could not deduce Data from the argument.
            result = run(new NewsRequest(QStringLiteral("ABC"), QDate(2024, 6, 1), QDate(), 0, 0),
                         &NewsRequest::newsDataReceived,
                         +[](const NewsData &data) { return int(data.newsIds.size()); });
        } else if (request == QLatin1String("news cache")) {
            m_harness.server.setProxyMethod(QStringLiteral("getNewsCache"), RequestHarness::answer(body, true));
            result = run(new NewsCacheRequest(0), &NewsCacheRequest::newsDataReceived,
                         +[](const NewsData2 &data) { return int(data.cacheNewsIds.size()); });
            QCOMPARE(RequestHarness::critical().filter(QStringLiteral("Failed to parse news data")).size(), 1);
        } else {
            m_harness.server.setVendorMethod(QStringLiteral("getFilings.xml"), RequestHarness::answer(body, true));
            result = run(new SecFilingsRequest(QStringLiteral("ABC"), QDate(2024, 1, 1), QDate(2024, 6, 1)),
                         &SecFilingsRequest::filingsDataReceived,
                         +[](const SecFilingsData &data) { return int(data.types.size()); });
        }
        QCOMPARE(result.emitted, 1);
        QCOMPARE(result.code, MarketDataRequest::InvalidData);
        // The items placed before the fault must not be handed over, even though they were
        // readable: 1 here would mean a partial result.
        QCOMPARE(result.items, 0);
    }
};

// Unlike QTEST_GUILESS_MAIN, this creates a GUI application object when the Qt Gui or Widgets
// module is linked.
QTEST_MAIN(TestHostileXmlReplies)
#include "tst_hostilexmlreplies.moc"
