/*
 * Checks the calendar's week strip, its per-day event counts, the saved records and the heading
 * against a market whose contents are known and a clock pinned to one Sunday. The fixture is
 * started once, then gets a fresh data layer and an empty records folder before every test. Models
 * and controllers built on that data layer send count requests over HTTP to a local peer, and the
 * tests compare what is shown with the counts the same market content gives directly. Replies
 * arrive through the event loop, so a test has to wait for a signal or for the requests in flight
 * to reach zero before it reads counts from the peer.
 */
#include "researchfixture.h"

#include <calendaritem.h>
#include <calendarlistmodel.h>
#include <calendarwidget.h>
#include <leftpanelcalendarcontroller.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>

#include "../core/serialmessagehandler.h"

// The calendar: counts of a date from the records file or the quote-proxy
// peer, the week strip and its counts, the heading.
namespace {
using Items = QuoteProxyServer::QueryItems;
using Fault = QuoteProxyServer::Fault;

// Sunday 13 December 2026, 09:00 in New York.
const QDateTime sundayMorning = QDateTime(QDate(2026, 12, 13), QTime(9, 0), MarketContent::newYork()).toUTC();

// day-of-month + selected mark, row by row: "11 14 15 *16 17 18".
QString strip(const CalendarListModel &model)
{
    QStringList days;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        days.append((model.data(index, CalendarListModel::SelectedRole).toBool() ? QStringLiteral("*") : QString())
                    + model.data(index, CalendarListModel::DateRole).toString());
    }
    return days.join(QLatin1Char(' '));
}

// An invalid value becomes "(none)", so a count that is unknown stays distinct from a count of 0.
// The order is earnings, dividends, guidance, revisions, splits, the same as in the overload
// below, as the tests compare the two lists item by item.
QStringList parts(const LeftPanelCalendarController &controller)
{
    auto text = [](const QVariant &value) { return value.isValid() ? value.toString() : QStringLiteral("(none)"); };
    return {text(controller.earnings()), text(controller.dividends()), text(controller.guidance()),
            text(controller.revisions()), text(controller.splits())};
}

// The expected side of the comparison: the market's own numbers as text, in the order the
// controller overload uses.
QStringList parts(const MarketContent::EventCounts &counts)
{
    return {QString::number(counts.earnings), QString::number(counts.dividends), QString::number(counts.guidance),
            QString::number(counts.revisions), QString::number(counts.splits)};
}

// earnings guidance revisions dividends splits webcasts of a row.
QList<int> counts(const CalendarListModel &model, int row)
{
    // Walks the roles by number, so EarningsRole to WebcastsRole must stay consecutive and in this
    // order. A role put between them would lengthen the list and break every comparison with six
    // values.
    QList<int> result;
    for (int role = CalendarListModel::EarningsRole; role <= CalendarListModel::WebcastsRole; ++role)
        result.append(model.data(model.index(row), role).toInt());
    return result;
}

// Dividends come fourth here, not second as in parts(), because this list follows the model's role
// order. The closing 0 stands for webcasts, for which the market's counts supply no number.
QList<int> counts(const MarketContent::EventCounts &counts)
{
    return {counts.earnings, counts.guidance, counts.revisions, counts.dividends, counts.splits, 0};
}

// Creates the folder first, since opening a file for writing does not create its parents. The
// result is true only when every byte was accepted; the QFile then flushes and closes as it goes
// out of scope.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that can't be opened reads as an empty array, just like an empty file, so a test that
// cares about the difference checks QFile::exists as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// Qt Test calls the private slots by name: initTestCase once, init and cleanup around each test
// and each data row, and a slot ending in _data before the test it feeds.
class TestCalendar : public QObject
{
    Q_OBJECT
private:
    // Owns the provider that the tests hand out as a raw pointer. Models and controllers are
    // locals of a test, so they are gone before cleanup() destroys the provider.
    ResearchFixture m_fixture;

    // The count requests the peer has received since the last init(), in order of arrival and with
    // their full query. They are recognised by their "action" item; the fixture's requestsFor()
    // looks at "method" and would not find them.
    QList<Items> countRequests() const
    {
        QList<Items> found;
        for (const auto &request : m_fixture.proxy.server.receivedRequests()) {
            if (request.queryItems.contains({QStringLiteral("action"), QStringLiteral("getEventCount")}))
                found.append(request.queryItems);
        }
        return found;
    }

    // Runs the event loop until the data layer has no request in flight, and gives false after
    // 20000 ms. With nothing in flight it returns true at once, so it belongs after the call that
    // sends the requests.
    bool idle() const
    {
        return QTest::qWaitFor([this] { return m_fixture.provider->requestsInFlight() == 0; }, ProxyFixture::longWait);
    }

    // Asks the controller for the path, so the files written and removed here are the ones it
    // really uses.
    static QString recordsPath() { return LeftPanelCalendarController::recordsFilePath(); }

    // The wildcard also takes the copies set aside as "CalendarRecords.xml.unreadable-...", which
    // one test expects to find exactly one of.
    void removeRecordsFiles()
    {
        QDir folder(QFileInfo(recordsPath()).absolutePath());
        for (const QString &name : folder.entryList({QStringLiteral("CalendarRecords.xml*")}, QDir::Files))
            folder.remove(name);
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // Enough listings that most weekdays have events of several kinds.
        QVERIFY(m_fixture.start(sundayMorning, 600));
    }

    // The reset clears faults and recorded requests, so each test counts its requests from zero.
    // The records file lives on disk and outlasts the data layer; left in place, it would be read
    // by the next test that loads records.
    void init()
    {
        m_fixture.reset();
        removeRecordsFiles();
    }

    // Lets go of stalled replies before the provider is destroyed, also when a test failed before
    // it could release them itself.
    void cleanup()
    {
        m_fixture.finish();
    }

    // --- The week strip ---------------------------------------------------

    void weekStrips_data()
    {
        // "strip" is the text strip() gives, "days" the day names or empty where they are not
        // checked, and "selected" the date expected once a weekend day has been moved to a
        // weekday.
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QDate>("selected");
        // A strip is six weekdays: a Friday, then Monday to Friday of the next week. For Wednesday
        // the 16th that is the 11th followed by the 14th to the 18th.
        QTest::newRow("a Wednesday") << QDate(2026, 12, 16) << "11 14 15 *16 17 18"
                                     << "FRIDAY MONDAY TUESDAY WEDNESDAY THURSDAY FRIDAY" << QDate(2026, 12, 16);
        QTest::newRow("a Monday") << QDate(2026, 12, 14) << "11 *14 15 16 17 18" << "" << QDate(2026, 12, 14);
        QTest::newRow("a Thursday") << QDate(2026, 12, 17) << "11 14 15 16 *17 18" << "" << QDate(2026, 12, 17);
        // Friday the 18th could close the strip that starts on the 11th, but a selected Friday
        // opens its own strip instead.
        QTest::newRow("a Friday comes first") << QDate(2026, 12, 18) << "*18 21 22 23 24 25" << "" << QDate(2026, 12, 18);
        QTest::newRow("a Saturday is the Friday before") << QDate(2026, 12, 19) << "*18 21 22 23 24 25" << ""
                                                         << QDate(2026, 12, 18);
        // Sunday the 20th moves forward to Monday the 21st, the second row, while the Saturday
        // above moves back to the first.
        QTest::newRow("a Sunday is the Monday after") << QDate(2026, 12, 20) << "18 *21 22 23 24 25" << ""
                                                      << QDate(2026, 12, 21);
        // 31 December 2026 is a Thursday, so the strip starts on Friday the 25th and ends on 1
        // January, shown by its day number alone.
        QTest::newRow("across the year") << QDate(2026, 12, 31) << "25 28 29 30 *31 1" << "" << QDate(2026, 12, 31);
    }

    void weekStrips()
    {
        QFETCH(QDate, date);
        QFETCH(QString, strip);
        QFETCH(QString, days);
        QFETCH(QDate, selected);
        // Without a provider the model has nowhere to ask, so this test covers the dates alone and
        // needs no waiting.
        CalendarListModel model(nullptr);
        // The tester listens to the model's signals and turns a breach of the item model rules,
        // such as a row count that disagrees with the announced rows, into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.selectedDate(date);
        // The fetched column "strip" hides the function of that name, hence the global qualifier.
        QCOMPARE(::strip(model), strip);
        QCOMPARE(model.getSelectedDate().toDate(), selected);
        // Judged from the moved date, not the one passed in: Saturday the 19th must count as the
        // first day because it became Friday the 18th.
        QCOMPARE(model.isFirstDateSelected(), selected.dayOfWeek() == Qt::Friday);
        if (!days.isEmpty()) {
            QStringList names;
            for (int row = 0; row < model.rowCount(); ++row)
                names.append(model.data(model.index(row), CalendarListModel::DayRole).toString());
            QCOMPARE(names.join(QLatin1Char(' ')), days);
        }
        // Without a data service every count stays unknown; webcasts are 0.
        QCOMPARE(counts(model, 0), (QList<int>{-1, -1, -1, -1, -1, 0}));
        // The row is the position of the starred entry: in "11 14 15 *16 17 18" the entry "*16" is
        // at index 3. Day numbers do not repeat within six weekdays, so the match is unique.
        const int selectedRow = strip.split(QLatin1Char(' ')).indexOf(QStringLiteral("*") + QString::number(selected.day()));
        QVERIFY(model.isSelected(selectedRow));
        // One past the last row must simply be unselected.
        QVERIFY(!model.isSelected(model.rowCount()));
        QCOMPARE(model.dateOfRow(selectedRow), selected);
    }

    void nextAndPreviousWeeks()
    {
        // Stepping before any date was chosen must leave the strip empty.
        CalendarListModel model(nullptr);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Nothing to move from yet.
        model.nextWeek();
        model.prevWeek();
        QCOMPARE(model.rowCount(), 0);

        model.selectedDate(QDate(2026, 12, 16));
        model.nextWeek();
        // One step forward from the 16th selects Friday the 18th, which was the last day of the
        // old strip and is the first of the new one.
        QCOMPARE(strip(model), QStringLiteral("*18 21 22 23 24 25"));
        QVERIFY(model.isFirstDateSelected());

        // Selects the 16th again, so that the step back starts there and not from the 18th. It
        // lands on Thursday the 10th; Friday the 11th is in both strips, as the last row here.
        model.selectedDate(QDate(2026, 12, 16));
        model.prevWeek();
        QCOMPARE(strip(model), QStringLiteral("4 7 8 9 *10 11"));
        QVERIFY(!model.isFirstDateSelected());
    }

    void clearingAnEmptyStripAnnouncesNothing()
    {
        CalendarListModel model(nullptr);
        // beginRemoveRows() needs a last row no smaller than the first, a range an empty model
        // cannot give, so clearing must skip the announcement when there are no rows.
        QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        model.clearData();
        QCOMPARE(removing.size(), 0);
        model.selectedDate(QDate(2026, 12, 16));
        model.clearData();
        // The six rows go as one range: a single signal, not one for each row.
        QCOMPARE(removing.size(), 1);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), CalendarListModel::DateRole).isValid());
    }

    void stripCountsComeFromThePeer()
    {
        CalendarListModel model(m_fixture.provider.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.selectedDate(QDate(2026, 12, 16));
        QVERIFY(idle());
        // One request per weekday of the strip.
        QStringList asked;
        // The requests may reach the peer in any order, so the dates are sorted before comparing.
        // ISO dates sort as text in date order, and comparing the whole list also catches a date
        // asked twice.
        for (const Items &items : countRequests())
            asked.append(ResearchFixture::itemValue(items, QStringLiteral("date")));
        std::sort(asked.begin(), asked.end());
        QCOMPARE(asked, (QStringList{"2026-12-11", "2026-12-14", "2026-12-15", "2026-12-16", "2026-12-17", "2026-12-18"}));
        // Guards against an empty success: if the market had no events on these days, the
        // comparisons would hold with zeros throughout.
        bool anyEvents = false;
        for (int row = 0; row < model.rowCount(); ++row) {
            const MarketContent::EventCounts expected = m_fixture.content->eventCounts(model.dateOfRow(row));
            QCOMPARE(counts(model, row), counts(expected));
            anyEvents |= expected.earnings + expected.revisions + expected.guidance > 0;
        }
        QVERIFY(anyEvents);
    }

    void aFailedStripDayStaysUnknown()
    {
        // One of the six requests fails, and which one depends on the order of arrival. The loop
        // therefore counts the unknown rows instead of naming one, and still requires exact counts
        // of the others.
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getEventCount"), Fault::HttpError, 1);
        CalendarListModel model(m_fixture.provider.get());
        model.selectedDate(QDate(2026, 12, 16));
        QVERIFY(idle());
        int unknown = 0;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (counts(model, row) == QList<int>{-1, -1, -1, -1, -1, 0})
                ++unknown;
            else
                QCOMPARE(counts(model, row), counts(m_fixture.content->eventCounts(model.dateOfRow(row))));
        }
        QCOMPARE(unknown, 1);
    }

    void countsForAWeekNoLongerShownAreDropped()
    {
        // The first answer for the Friday both strips share comes late, and
        // wrong for the new strip; the later one is right.
        std::atomic<int> fridays{0};
        // The handler gets its own shared pointer to the market, while the counter is taken by
        // reference so that the test body can follow it.
        auto content = m_fixture.content;
        m_fixture.proxy.server.setProxyMethod(QStringLiteral("getEventCount"), [&fridays, content](const Items &items) {
            const QDate date = QDate::fromString(QuoteProxyServer::queryValue(items, QStringLiteral("date")), Qt::ISODate);
            MarketContent::EventCounts counts = content->eventCounts(date);
            // The counter moves only for the 18th, as the date is tested first. The first such
            // request sees 0 and gets the delayed 99s; the second sees 1 and gets the true counts
            // straight away.
            if (date == QDate(2026, 12, 18) && fridays++ == 0) {
                QThread::msleep(800);
                counts = {99, 99, 99, 99, 99};
            }
            QuoteProxyServer::Reply reply;
            reply.contentType = "text/xml";
            // Each arg() fills the lowest marker left, so the calls below must follow the
            // numbering: earnings, revisions, guidance, splits, dividends.
            reply.body = QStringLiteral("<response><XRF><A type=\"Earnings\" count=\"%1\"/><A type=\"Revision\" count=\"%2\"/>"
                                        "<A type=\"Guidance\" count=\"%3\"/><A type=\"Splits\" count=\"%4\"/>"
                                        "<A type=\"Dividents\" count=\"%5\"/></XRF></response>")
                             .arg(counts.earnings)
                             .arg(counts.revisions)
                             .arg(counts.guidance)
                             .arg(counts.splits)
                             .arg(counts.dividends)
                             .toUtf8();
            return reply;
        });
        CalendarListModel model(m_fixture.provider.get());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.selectedDate(QDate(2026, 12, 16));
        // The old strip's request for the 18th must have reached the handler before the week
        // changes; otherwise the new strip's request could be the first and take the wrong answer.
        QTRY_COMPARE(fridays.load(), 1);
        model.nextWeek();
        // Waits for the delayed answer too, so a model that wrongly applied it would already show
        // 99 in its first row.
        QVERIFY(idle());
        // Puts the ordinary answers back while the counter the handler refers to still exists.
        m_fixture.proxy.server.setProxyMethod(QStringLiteral("getEventCount"), {});
        // Two requests show that the new strip asked for the shared Friday again and did not take
        // over the pending one.
        QCOMPARE(fridays.load(), 2);
        QCOMPARE(strip(model), QStringLiteral("*18 21 22 23 24 25"));
        for (int row = 0; row < model.rowCount(); ++row)
            QCOMPARE(counts(model, row), counts(m_fixture.content->eventCounts(model.dateOfRow(row))));
    }

    // --- The selected date's counts ---------------------------------------

    void countsOfADateFromThePeer()
    {
        LeftPanelCalendarController controller(m_fixture.provider.get());
        // Before any request the selected date is the day of the pinned clock.
        QCOMPARE(controller.selectedDate(), QDate(2026, 12, 13));
        // The signal serves as the end of a reply: all five counts are read as soon as it arrives,
        // so the controller must have stored them by then.
        QSignalSpy splits(&controller, &LeftPanelCalendarController::splitsChanged);
        const QDate date(2026, 12, 16);
        controller.sendCalendarRequest(date);
        QVERIFY(splits.wait(ProxyFixture::longWait));
        QCOMPARE(parts(controller), parts(m_fixture.content->eventCounts(date)));
        QCOMPARE(countRequests().size(), 1);
        // Compares the whole query, item order included. The token made here equals the one sent
        // because the clock it depends on is pinned.
        QCOMPARE(countRequests().first(), (Items{{QStringLiteral("action"), QStringLiteral("getEventCount")},
                                                 {QStringLiteral("date"), QStringLiteral("2026-12-16")},
                                                 {QStringLiteral("secret"), QM::generateSecretToken()}}));
        // Counts from the service are not kept: the same date asks again.
        controller.sendCalendarRequest(date);
        QVERIFY(splits.wait(ProxyFixture::longWait));
        QCOMPARE(countRequests().size(), 2);
        QVERIFY(controller.records().isEmpty());
    }

    void aFailedCountIsUnknown()
    {
        // Here a reply does arrive but does not hold counts. The controller must still signal, and
        // show every count as unknown rather than as 0.
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getEventCount"), Fault::WrongShape, 1);
        LeftPanelCalendarController controller(m_fixture.provider.get());
        QSignalSpy splits(&controller, &LeftPanelCalendarController::splitsChanged);
        controller.sendCalendarRequest(QDate(2026, 12, 16));
        QVERIFY(splits.wait(ProxyFixture::longWait));
        QCOMPARE(parts(controller), (QStringList{"(none)", "(none)", "(none)", "(none)", "(none)"}));
    }

    void aReplyForAnEarlierDateIsDropped()
    {
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getEventCount"), Fault::Stall, 1);
        LeftPanelCalendarController controller(m_fixture.provider.get());
        controller.sendCalendarRequest(QDate(2026, 12, 14));
        // Makes sure the stall has caught the request for the 14th; sent too early, the request
        // for the 17th might be the one held back.
        QTRY_COMPARE(m_fixture.proxy.server.stalledCount(), 1);
        // Created after the first request, so that it counts what the second date causes and
        // anything the late reply adds.
        QSignalSpy splits(&controller, &LeftPanelCalendarController::splitsChanged);
        const QDate shown(2026, 12, 17);
        controller.sendCalendarRequest(shown);
        QVERIFY(splits.wait(ProxyFixture::longWait));
        // The old reply now comes last. After idle() the extra 50 ms let any signal still queued
        // be delivered, and the count of 1 shows that the late reply changed nothing.
        m_fixture.proxy.server.releaseStalled();
        QVERIFY(idle());
        QTest::qWait(50);
        QCOMPARE(splits.size(), 1);
        QCOMPARE(parts(controller), parts(m_fixture.content->eventCounts(shown)));
    }

    void recordsComeBeforeRequests()
    {
        QVERIFY(writeFile(recordsPath(), "<?xml version=\"1.0\"?>\n<records>\n"
                                         " <record date=\"2026-12-16\" serializedString=\"1|2|3|4|5\"/>\n"
                                         " <record date=\"2026-12-15\" serializedString=\"9|9|9\"/>\n"
                                         " <record date=\"2026-12-16\" serializedString=\"5|4|3|2|1\"/>\n"
                                         "</records>\n"));
        LeftPanelCalendarController controller(m_fixture.provider.get());
        controller.loadCalendarRecords();
        // Three records but two dates, as records are keyed by date.
        QCOMPARE(controller.records().size(), 2);

        QSignalSpy earnings(&controller, &LeftPanelCalendarController::earningsChanged);
        QSignalSpy splits(&controller, &LeftPanelCalendarController::splitsChanged);
        controller.sendCalendarRequest(QDate(2026, 12, 16));
        // At once, from the records, the later record of a date winning.
        QCOMPARE(earnings.size(), 1);
        // No waiting before these checks: with a record at hand, the signals are sent inside the
        // call itself.
        QCOMPARE(splits.size(), 1);
        QCOMPARE(parts(controller), (QStringList{"5", "4", "3", "2", "1"}));
        // A record without five parts has none.
        controller.sendCalendarRequest(QDate(2026, 12, 15));
        QCOMPARE(parts(controller), (QStringList{"(none)", "(none)", "(none)", "(none)", "(none)"}));
        // Gives a request that should not exist time to reach the peer before its absence is
        // checked.
        QTest::qWait(100);
        QVERIFY(countRequests().isEmpty());
    }

    void recordsAreSavedWhole()
    {
        LeftPanelCalendarController controller(m_fixture.provider.get());
        QDate date(2026, 12, 16);
        QString text = QStringLiteral("1|2|3|4|5");
        controller.saveCalendarRecords(date, text);
        // Added to the document only; the file holds the empty records.
        QVERIFY(QFile::exists(recordsPath()));
        QVERIFY(!readFile(recordsPath()).contains("record date"));
        QVERIFY(controller.records().isEmpty());
        // This is the step that puts the added record on disk; the checks above show that
        // saveCalendarRecords() alone does not.
        controller.saveToFile();
        // The mask leaves just the read bits of group and others, and both must be off.
        QCOMPARE(QFileInfo(recordsPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        // A second controller shares no memory with the first, so what it returns can only have
        // come from the file.
        LeftPanelCalendarController reader(m_fixture.provider.get());
        reader.loadCalendarRecords();
        QCOMPARE(reader.records().value(date).serialize(), text);
    }

    // The records file reads the same under any locale: its dates are
    // written in ASCII digits. The record cases also run under a locale
    // whose own digits differ.
    void recordDatesWrittenInAsciiDigits()
    {
        LeftPanelCalendarController controller(m_fixture.provider.get());
        controller.loadCalendarRecords();
        QDate date(2026, 12, 16);
        QString text = QStringLiteral("1|2|3|4|5");
        controller.saveCalendarRecords(date, text);
        controller.saveToFile();
        // The leading space ties the match to an attribute named exactly "date". On failure the
        // whole file is printed.
        QVERIFY2(readFile(recordsPath()).contains(" date=\"2026-12-16\""), readFile(recordsPath()).constData());
    }

    // A file's records survive saves: the file written reads back to the
    // records read, and a second save writes the same bytes, whatever
    // encoding the file read declared.
    void savedRecordsReadBackTheSame_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("earnings"); // as read; empty: whatever the first read gave

        // The earnings field is given text instead of a number, since a letter outside ASCII shows
        // whether the encoding was handled.
        const QByteArray record = "<records>\n <record date=\"2026-12-16\" serializedString=\"";
        const QByteArray end = "|2|3|4|5\"/>\n</records>\n";
        QTest::newRow("UTF-8") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + record + "caf\xc3\xa9" + end
                               << QStringLiteral("caf\u00e9");
        QTest::newRow("no declaration") << record + "caf\xc3\xa9" + end << QStringLiteral("caf\u00e9");
        // The same letter is the single byte E9 here and the two bytes C3 A9 in UTF-8; both files
        // must read as U+00E9.
        QTest::newRow("ISO-8859-1") << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + record + "caf\xe9" + end
                                    << QStringLiteral("caf\u00e9");
        // The byte FF is outside the seven-bit range of UTF-7, so no particular reading is
        // demanded, just that whatever was read stays stable.
        QTest::newRow("UTF-7 declared") << "<?xml version='1.0' encoding='UTF-7'?>\n" + record + "caf\xff" + end
                                              << QString();
    }

    void savedRecordsReadBackTheSame()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, earnings);
        const QDate date(2026, 12, 16);
        QVERIFY(writeFile(recordsPath(), file));
        LeftPanelCalendarController controller(m_fixture.provider.get());
        controller.loadCalendarRecords();
        QCOMPARE(controller.records().size(), 1);
        // The first reading is the reference for the rest of the test, also where the row gives no
        // expected text.
        const QString read = controller.records().value(date).serialize();
        if (!earnings.isEmpty())
            QCOMPARE(read, earnings + QStringLiteral("|2|3|4|5"));
        controller.saveToFile();
        const QByteArray first = readFile(recordsPath());
        // The bytes written are UTF-8: a declaration, if any, must say so.
        QVERIFY2(!first.startsWith("<?xml") || first.left(first.indexOf('\n')).toUpper().contains("UTF-8"),
                 first.left(60).constData());

        LeftPanelCalendarController reader(m_fixture.provider.get());
        reader.loadCalendarRecords();
        QCOMPARE(reader.records().value(date).serialize(), read);
        // Saving again what was just read must not alter a byte; text encoded twice or spacing
        // that grows with every save would show here.
        reader.saveToFile();
        QCOMPARE(readFile(recordsPath()), first);
    }

    void anUnreadableRecordsFileIsSetAside()
    {
        // The record itself is complete, but its element is never closed and the last tag is cut
        // off, so the document is not well formed and no record is taken from it.
        const QByteArray broken = "<records><record date=\"2026-12-16\" serializedString=\"1|2|3|4|5\"></records";
        QVERIFY(writeFile(recordsPath(), broken));
        LeftPanelCalendarController controller(m_fixture.provider.get());
        controller.loadCalendarRecords();
        QVERIFY(controller.records().isEmpty());
        // The usual name has to be free again, with the old bytes kept unchanged under the new
        // name, so that a later save does not overwrite them.
        QVERIFY(!QFile::exists(recordsPath()));
        const QStringList aside = QDir(QFileInfo(recordsPath()).absolutePath())
                                      .entryList({QStringLiteral("CalendarRecords.xml.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(QFileInfo(recordsPath()).absolutePath() + QLatin1Char('/') + aside.first()), broken);

        // A record added afterwards is kept, in a file of its own.
        QDate date(2026, 12, 17);
        QString text = QStringLiteral("7|0|0|1|0");
        controller.saveCalendarRecords(date, text);
        controller.saveToFile();
        LeftPanelCalendarController reader(m_fixture.provider.get());
        reader.loadCalendarRecords();
        QCOMPARE(reader.records().value(date).serialize(), text);
    }

    // --- The heading ------------------------------------------------------

    void headingOfToday()
    {
        CalendarWidget heading;
        QCOMPARE(heading.eventString(), QStringLiteral("Today's Economic Events"));
        QCOMPARE(heading.eventDate(), QStringLiteral("12/13/2026"));
        QCOMPARE(heading.selectedDate(), QDate(2026, 12, 13));
        QSignalSpy date(&heading, &CalendarWidget::eventDateChanged);
        QSignalSpy selected(&heading, &CalendarWidget::selectedDateChanged);
        heading.setSelectedDate(QDate(2026, 12, 16));
        // Setting the same date again is announced again, hence two signals. The heading's own
        // date follows today, not the selection, so it neither changes nor signals.
        heading.setSelectedDate(QDate(2026, 12, 16));
        QCOMPARE(selected.size(), 2);
        QCOMPARE(date.size(), 0);
        QCOMPARE(heading.eventDate(), QStringLiteral("12/13/2026"));
    }
};

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
