/*
 * Sends calendar requests through a real data layer to a local quote proxy and compares the five
 * event counts that come back. Requests travel through one helper, which waits for the signal and
 * for the request's own deletion, while the text form and the reply parser are also exercised
 * directly, without the network. Expected and received counts are both turned into named strings
 * before they are compared. The harness is started once, then reset before and finished after each
 * test function or data row, so a helper call relies on the data layer made by the latest reset.
 */
#include "requestharness.h"

#include <calendaritem.h>
#include <calendarrequest.h>
#include <marketcontent.h>
#include <syntheticmarket.h>

#include "../core/serialmessagehandler.h"


namespace {
using Items = MarketDataRequest::QueryItems;
using Fault = QuoteProxyServer::Fault;

// The parts by name, so a failure says which one differs; an invalid part
// reads "(none)".
QStringList parts(const CalendarItem &item)
{
    // A valid but empty value gives "dividends=", not "dividends=(none)": an empty part stays
    // distinct from an unknown one.
    auto text = [](const QVariant &value) { return value.isValid() ? value.toString() : QStringLiteral("(none)"); };
    return {QStringLiteral("earnings=") + text(item.getEarnings()), QStringLiteral("dividends=") + text(item.getDividends()),
            QStringLiteral("guidance=") + text(item.getGuidance()), QStringLiteral("revisions=") + text(item.getRevisions()),
            QStringLiteral("splits=") + text(item.getSplits())};
}

QStringList parts(const MarketContent::EventCounts &counts)
{
    return parts(CalendarItem(counts.earnings, counts.dividends, counts.guidance, counts.revisions, counts.splits));
}

// Built before main runs, so before the application object exists.
const QStringList unavailable = parts(CalendarItem::unavailable());
}

class TestCalendarRequest : public QObject
{
    Q_OBJECT
private:
    RequestHarness m_harness;

    // The counter tells a missing signal (0) from a repeated one (2); the item alone could not,
    // since it starts out as five zeros.
    struct Result {
        int emitted = 0;
        CalendarItem item;
    };

    // The request is deleted by the data layer, not here. Its signal writes into a local variable
    // by reference, so this must not return while the request lives: a timeout aborts the program
    // instead of handing back a result.
    Result run(QDate date)
    {
        Result result;
        auto *request = new CalendarRequest(date, m_harness.provider.get());
        connect(request, &CalendarRequest::calendarDataReceived, this, [&result](const CalendarItem &item) {
            ++result.emitted;
            result.item = item;
        });
        // Taken before sending, as it turns null when the request is deleted.
        QPointer<CalendarRequest> guard(request);
        request->sendRequest();
        if (!QTest::qWaitFor([&] { return guard.isNull(); }, RequestHarness::longWait))
            qFatal("calendar request was not disposed of");
        // Lets events still pending after the deletion run within this test, before the result is
        // copied out.
        QTest::qWait(20);
        return result;
    }

    // A weekday on which the peer's market has events of every kind.
    QDate busyWeekday() const
    {
        const auto content = m_harness.server.marketContent();
        for (QDate date(2024, 4, 1); date < QDate(2024, 12, 31); date = date.addDays(1)) {
            const MarketContent::EventCounts counts = content->eventCounts(date);
            if (counts.earnings > 0 && counts.dividends > 0 && counts.guidance > 0 && counts.revisions > 0)
                return date;
        }
        // An invalid date means that no day in the range qualified.
        return QDate();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_harness.start());
    }

    // Qt Test calls this before every data row too, so a fault set for one row is cleared before
    // the next.
    void init()
    {
        m_harness.reset();
    }

    // Also runs after a failed check, so a stalled reply is released before the data layer goes
    // away.
    void cleanup()
    {
        m_harness.finish();
    }

    // The text form, as the calendar records file keeps it.
    void textForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("five parts") << "3|1|0|12|2"
                                    << QStringList{"earnings=3", "dividends=1", "guidance=0", "revisions=12", "splits=2"};
        QTest::newRow("an empty part") << "3||0|12|2"
                                       << QStringList{"earnings=3", "dividends=", "guidance=0", "revisions=12", "splits=2"};
        QTest::newRow("three bars") << "3|1|0|12" << unavailable;
        // The trailing bar makes a sixth, empty part. Any number of parts other than five makes
        // the whole item unavailable; no leading parts are kept.
        QTest::newRow("five bars") << "3|1|0|12|2|" << unavailable;
        QTest::newRow("no text") << "" << unavailable;
    }

    void textForm()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const CalendarItem item(text);
        QCOMPARE(parts(item), expected);
        // Counts read back as texts.
        if (expected != unavailable)
            QCOMPARE(item.getEarnings().type(), QVariant::String);
    }

    void defaultItemIsFiveZeros()
    {
        QCOMPARE(CalendarItem().serialize(), QStringLiteral("0|0|0|0|0"));
        QCOMPARE(CalendarItem().getSplits().type(), QVariant::Int);
        const CalendarItem counts(4, 3, 2, 1, 0);
        // Five different numbers, so two swapped parts would show.
        QCOMPARE(CalendarItem(counts.serialize()).serialize(), QStringLiteral("4|3|2|1|0"));

        // Text that does not have five parts leaves an item as it was.
        CalendarItem item(7, 6, 5, 4, 3);
        // Unlike the constructor, which gives an unavailable item for such text, this call keeps
        // the old counts.
        item.deserialize(QStringLiteral("1|2|3"));
        QCOMPARE(item.serialize(), QStringLiteral("7|6|5|4|3"));
    }

    void asksForTheDateOnTheProxyRoute()
    {
        QDate date(2024, 6, 12);
        // Never sent, so it needs no data layer; it only supplies the items to compare with.
        CalendarRequest request(date, nullptr);
        QCOMPARE(request.serviceType(), MarketDataRequest::Proxy);
        QCOMPARE(request.queryParameters(), (Items{{QStringLiteral("action"), QStringLiteral("getEventCount")},
                                                   {QStringLiteral("date"), QStringLiteral("2024-06-12")}}));

        // The counts are ignored here. What matters is that the proxy received exactly one
        // request, since the harness returns an empty list otherwise.
        run(date);
        QCOMPARE(m_harness.receivedItems(), RequestHarness::sentWith(request.queryParameters(), MarketDataRequest::Proxy));
    }

    void countsOfThePeersMarket()
    {
        const QDate date = busyWeekday();
        QVERIFY(date.isValid());
        const Result result = run(date);
        QCOMPARE(result.emitted, 1);
        // Each of the service's five types reaches its own part ("Dividents"
        // is the dividends).
        QCOMPARE(parts(result.item), parts(m_harness.server.marketContent()->eventCounts(date)));
        QVERIFY(result.item.getDividends().toInt() > 0);
        // Counts from a reply are integers, while those read from the text form stay strings.
        QCOMPARE(result.item.getEarnings().type(), QVariant::Int);
    }

    void noEventsOnWeekends()
    {
        // A Saturday. The answer must be five known zeros, not five unknown parts.
        const Result result = run(QDate(2024, 6, 15));
        QCOMPARE(result.emitted, 1);
        QCOMPARE(parts(result.item), parts(CalendarItem()));
    }

    void earningsAsTheMarketSchedulesThem()
    {
        // A proxy that serves a market counts that market's report dates.
        SyntheticMarket market(SyntheticMarket::smallUniverse(400));
        m_harness.server.serveMarket(market);
        QDate date = market.today();
        // Looks up to 120 days ahead for a date with two or more reports, so a count stuck at 0 or
        // 1 cannot pass.
        for (int day = 0; day < 120 && market.listingsWithEarnings(date).size() < 2; ++day)
            date = date.addDays(1);
        QVERIFY(market.listingsWithEarnings(date).size() >= 2);
        const Result result = run(date);
        QCOMPARE(result.item.getEarnings().toInt(), market.listingsWithEarnings(date).size());
        QCOMPARE(result.item.getDividends().toInt(), m_harness.server.marketContent()->eventCounts(date).dividends);
    }

    // A reply that cannot be read is no "zero events": every part is unknown.
    void failedRepliesGiveNoCounts_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("logged");
        QTest::newRow("server error") << Fault::HttpError << "could not be fetched";
        QTest::newRow("stall") << Fault::Stall << "could not be fetched";
        QTest::newRow("connection reset") << Fault::ConnectionReset << "could not be fetched";
        QTest::newRow("not XML") << Fault::NotJson << "the reply has no \"XRF\" element";
        QTest::newRow("wrong shape") << Fault::WrongShape << "the reply has no \"XRF\" element";
        QTest::newRow("truncated") << Fault::Truncated << "the reply cannot be read: not well-formed XML";
    }

    void failedRepliesGiveNoCounts()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, logged);
        // Ends the stalled reply long before the helper's 20-second limit, which would abort the
        // program. Each row gets a new data layer, so the setting does not carry over.
        m_harness.provider->setTransferTimeout(300);
        m_harness.server.setMethodFault(QStringLiteral("getEventCount"), fault, 1);
        const Result result = run(busyWeekday());
        QCOMPARE(result.emitted, 1);
        QCOMPARE(parts(result.item), unavailable);
        QVERIFY2(!RequestHarness::warnings().filter(logged).isEmpty(), qPrintable(RequestHarness::warnings().join('\n')));
    }

    void aCountThatIsNoNumberIsUnknown()
    {
        const QDate date = busyWeekday();
        m_harness.server.setMethodFault(QStringLiteral("getEventCount"), Fault::BadNumber, 1);
        const Result result = run(date);
        // The first type the service lists is the earnings; the others stand.
        QStringList expected = parts(m_harness.server.marketContent()->eventCounts(date));
        // Index 0 is the earnings because parts() lists them first.
        expected[0] = QStringLiteral("earnings=(none)");
        QCOMPARE(parts(result.item), expected);
        QVERIFY(!RequestHarness::warnings().filter(QStringLiteral("the Earnings count is not a number")).isEmpty());
    }

    void readsTheCountsDocument_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("types missing are zero")
            << QByteArray("<response><XRF><A type=\"Splits\" count=\"2\" date=\"2024-06-12\"/></XRF></response>")
            << QStringList{"earnings=0", "dividends=0", "guidance=0", "revisions=0", "splits=2"};
        // The spaces around the 4 also show that a count is trimmed before it is converted.
        QTest::newRow("unknown types are ignored")
            << QByteArray("<response><XRF><A type=\"Webcasts\" count=\"9\"/><A type=\"Guidance\" count=\" 4 \"/>"
                          "</XRF></response>")
            << QStringList{"earnings=0", "dividends=0", "guidance=4", "revisions=0", "splits=0"};
        // Only the second spelling counts: the result is 6, not 5 or 11.
        QTest::newRow("the dividends type as spelled")
            << QByteArray("<response><XRF><A type=\"Dividends\" count=\"5\"/><A type=\"Dividents\" count=\"6\"/>"
                          "</XRF></response>")
            << QStringList{"earnings=0", "dividends=6", "guidance=0", "revisions=0", "splits=0"};
        QTest::newRow("an empty counts element") << QByteArray("<response><XRF/></response>") << parts(CalendarItem());
        // Zeros need the XRF element to be present. Without it, even a readable Splits entry is
        // not used.
        QTest::newRow("no counts element") << QByteArray("<response><A type=\"Splits\" count=\"2\"/></response>")
                                           << unavailable;
        QTest::newRow("no document") << QByteArray() << unavailable;
    }

    void readsTheCountsDocument()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QCOMPARE(parts(CalendarRequest::parse(body)), expected);
    }
};

// Supplies the application object whose event loop the waits depend on.
QTEST_MAIN(TestCalendarRequest)
#include "tst_calendarrequest.moc"
