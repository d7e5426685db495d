/*
 * Drives four Qt models with a scripted peer in place of the real quote services, and checks both
 * the requests they send and the values they show. One fixture holds the peer, the data provider
 * and the listing store, and is shared by the cases, so a case must leave no canned answer or
 * setting behind. Most cases follow one path: script the peer or fill the store, build the model,
 * let the event loop deliver the answers, then compare rows, properties, signals and recorded
 * queries. Cases about a change of listing hold the first answer at the peer and release it after
 * the second has been shown, so that a late answer would be seen if it got in. The last filings
 * case replaces a fixed script with random steps checked against a small reference state.
 */
#include "researchfixture.h"

#include <basicsmodel.h>
#include <companyprofilemodel.h>
#include <keystatisticsmodel.h>
#include <secfilingsmodel.h>
#include <settings.h>
#include <uiconstants.h>

#include <QAbstractItemModelTester>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>

#include "../common/filingreplies.h"
#include "../core/serialmessagehandler.h"

// Key statistics, company profile, basics and SEC filings of a tab's
// listing, against the quote-proxy peer.
namespace {
using Items = QuoteProxyServer::QueryItems;
using Fault = QuoteProxyServer::Fault;
using F = SimpleListingFieldEnum;

// Wednesday 9 March 2016, 11:00 in New York.
const QDate wednesday(2016, 3, 9);
// New York is still on standard time on this date, five hours behind UTC, so the instant is 16:00
// UTC. The date expectations of the filings cases all count back from this day.
const QDateTime wednesdayMorning = QDateTime(wednesday, QTime(11, 0), MarketContent::newYork()).toUTC();

// Builds one entry of a section's "values" array. The decoration key is written even when the
// caller gives none, and then holds an empty string, which rows() shows as nothing after the last
// bar.
QJsonObject value(const QString &name, const QJsonValue &value, const QString &type, const QString &decoration = {})
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}, {QStringLiteral("type"), type},
            {QStringLiteral("decoration"), decoration}};
}

// Wraps the sections in the reply's outer object and serialises it once, so each request to the
// handler gets the same body whatever symbol it asks for. A case that needs answers by symbol
// installs its own handler.
QuoteProxyServer::MethodHandler statisticsAnswer(const QJsonArray &sections)
{
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("sections"), sections}}).toJson();
    return QuoteProxyServer::fixedAnswer(body);
}

// name | value | decoration of every row, and the kind of each.
QStringList rows(const KeyStatisticsModel &model)
{
    // Flattens the model to one text per row, so a single comparison covers order, kind and all
    // three roles. A section without value or decoration reads "S Valuation||", and a value row "v
    // Revenue|12 K|$".
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        // Section is asked first, then subsection, and a row that is neither counts as a value.
        // The same order is used for viewKind below, so the two can be compared.
        QString kind = model.isSection(row) ? QStringLiteral("S") : model.isSubSection(row) ? QStringLiteral("s") : QStringLiteral("v");
        // The one call the basics view makes for a row's kind says the same.
        const int viewKind = model.isSection(row)  ? KeyStatisticsModel::RowKindSection
            : model.isSubSection(row) ? KeyStatisticsModel::RowKindSubSection
                                      : KeyStatisticsModel::RowKindValue;
        // A disagreement is written into the text instead of being asserted here, since this
        // helper returns a list. The caller's comparison then fails and shows the number rowKind()
        // gave beside the expected letter.
        if (model.rowKind(row) != viewKind)
            kind = QStringLiteral("kind %1 for %2").arg(model.rowKind(row)).arg(kind);
        result.append(kind + QLatin1Char(' ') + model.data(index, KeyStatisticsModel::NameRole).toString()
                      + QLatin1Char('|') + model.data(index, KeyStatisticsModel::ValueRole).toString()
                      + QLatin1Char('|') + model.data(index, KeyStatisticsModel::DecorationRole).toString());
    }
    return result;
}

// Reads the date column alone, as shown to the user, for cases where the order and the text of the
// dates matter.
QStringList dates(const SecFilingsModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row), SecFilingsModel::DateRole).toString());
    return result;
}

// With the handler filingNamingItsSymbol the description reads "Filed by" and the symbol, so this
// list tells whose filings the model is showing.
QStringList descriptions(const SecFilingsModel &model)
{
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result.append(model.data(model.index(row), SecFilingsModel::DescriptionRole).toString());
    return result;
}

}

// The cases share one running peer and one listing store. What a case may rely on at its start is
// set by init(), and a case that replaces a vendor method puts the peer's own answer back itself.
class TestResearchModels : public QObject
{
    Q_OBJECT
private:
    // Started once in initTestCase(), then reset before each case and finished after it. The
    // models are locals of the cases, so they are gone before cleanup() runs.
    ResearchFixture m_fixture;

    // These three read the peer's record anew on each call. After clearReceivedRequests() they
    // therefore hold just the later requests, which several cases use to look at one request by
    // itself.
    QList<Items> statisticsRequests() const { return m_fixture.proxy.requestsFor(QStringLiteral("getKeyStatistics")); }
    QList<Items> filingsRequests() const { return m_fixture.vendorRequests(QStringLiteral("getFilings.xml")); }
    QList<Items> profileRequests() const { return m_fixture.vendorRequests(QStringLiteral("getCompanyBySymbol.json")); }

    // Runs the event loop until the provider has no request out, and gives false if that takes
    // longer than longWait, so callers wrap it in QVERIFY. It returns at once when nothing is out.
    // It speaks for the provider alone: a model's own loading flag, or the dropping of a late
    // answer, is waited for separately.
    bool idle() const
    {
        return QTest::qWaitFor([this] { return m_fixture.provider->requestsInFlight() == 0; }, ProxyFixture::longWait);
    }

    // A company of the market, and one that files nothing in a year.
    QString company(int skip = 0) const
    {
        // Walks the listings in the content's order, so the same number gives the same symbol
        // throughout a run, and different numbers give different listings.
        for (int i = 0; i < m_fixture.content->listingCount(); ++i) {
            const auto &listing = m_fixture.content->listing(i);
            // The kind is tested first, so skip counts down at companies alone. With company(1)
            // the first company sees 1 and is passed over, and the second sees 0 and is returned.
            // With too few companies the result is an empty string.
            if (listing.kind == ListingDirectory::Kind::Company && skip-- == 0)
                return listing.symbol;
        }
        return QString();
    }


private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        // The expected texts use US grouping and decimal signs, as in "1,234.5". Fixing the
        // default locale keeps them from depending on the machine the test runs on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The peer and the provider start at the fixed Wednesday morning, which is what makes
        // dates such as 2016-03-04 in the filings requests predictable.
        QVERIFY(m_fixture.start(wednesdayMorning));
    }

    void init()
    {
        m_fixture.reset();
        // An empty handler removes the canned statistics of an earlier case, so that
        // keyStatisticsOfThePeer gets the peer's own sections whatever ran before it.
        m_fixture.proxy.server.setProxyMethod(QStringLiteral("getKeyStatistics"), {});
        // Settings live in a file and outlast a case. Both keys are removed so that a day-first
        // format or a map address set by one case does not change the texts another one expects.
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.remove(DAY_TIME_FORMAT_KEY);
        settings.remove(CompanyProfileModel::MAP_SEARCH_ADDRESS_KEY);
    }

    void cleanup()
    {
        m_fixture.finish();
        // Qt keeps override cursors on a stack, and restoreOverrideCursor() takes off one. The
        // loop empties it, so a cursor case that fails halfway does not leave a cursor to the
        // cases after it.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // --- Key statistics --------------------------------------------------

    void keyStatisticsSplitIntoTwoColumns()
    {
        // The entries probe how a section finds its column. Two have the exact word "left". The
        // others differ from it in one way each: "right", no position, a capital letter, and an
        // array element that is no object at all.
        m_fixture.proxy.server.setProxyMethod(
            QStringLiteral("getKeyStatistics"),
            statisticsAnswer(QJsonArray{
                QJsonObject{{QStringLiteral("position"), QStringLiteral("left")}, {QStringLiteral("sname"), QStringLiteral("L1")}},
                QJsonObject{{QStringLiteral("position"), QStringLiteral("right")}, {QStringLiteral("sname"), QStringLiteral("R1")}},
                QJsonObject{{QStringLiteral("sname"), QStringLiteral("None")}},
                QJsonObject{{QStringLiteral("position"), QStringLiteral("Left")}, {QStringLiteral("sname"), QStringLiteral("Capital")}},
                QJsonValue(QStringLiteral("not a section")),
                QJsonObject{{QStringLiteral("position"), QStringLiteral("left")}, {QStringLiteral("sname"), QStringLiteral("L2")}}}));
        const ListingId listing = m_fixture.listingOf(company());
        // The last argument picks the column, 0 for left and 1 for right. Both models get the same
        // reply and each keeps its own share of it.
        KeyStatisticsModel left(m_fixture.provider.get(), listing, 0);
        KeyStatisticsModel right(m_fixture.provider.get(), listing, 1);
        // The tester listens to the model's signals and checks the item model contract as rows
        // come and go, so it must be attached before the answer arrives. In this mode a breach is
        // reported as a test failure.
        QAbstractItemModelTester leftTester(&left, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester rightTester(&right, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(idle());
        // Each column asks for its own copy.
        QCOMPARE(statisticsRequests().size(), 2);
        // The whole query is compared, so a changed order of the items fails here just as a
        // changed value does.
        QCOMPARE(statisticsRequests().first(), (Items{{QStringLiteral("method"), QStringLiteral("getKeyStatistics")},
                                                      {QStringLiteral("symbol"), company()},
                                                      {QStringLiteral("secret"), QM::generateSecretToken()}}));
        // Left takes the exact lower-case word and nothing else. All the rest falls to the right
        // column, in the order of the reply, and the element that is no object still gives a
        // section row there, with an empty name.
        QCOMPARE(rows(left), (QStringList{"S L1||", "S L2||"}));
        QCOMPARE(rows(right), (QStringList{"S R1||", "S None||", "S Capital||", "S ||"}));
        // No row there: a plain one, as the view's hidden items take it.
        QCOMPARE(left.rowKind(-1), int(KeyStatisticsModel::RowKindValue));
        QCOMPARE(left.rowKind(left.rowCount()), int(KeyStatisticsModel::RowKindValue));
        // The numbers the basics view compares with.
        QCOMPARE(int(KeyStatisticsModel::RowKindSection), 1);
        QCOMPARE(int(KeyStatisticsModel::RowKindSubSection), 2);
    }

    void keyStatisticsRowsInOrder()
    {
        // One section with two values of its own and one subsection with a third. The insiders
        // figure is sent as text although its type is "double", so the case also covers numbers
        // that arrive as strings.
        m_fixture.proxy.server.setProxyMethod(
            QStringLiteral("getKeyStatistics"),
            statisticsAnswer(QJsonArray{QJsonObject{
                {QStringLiteral("position"), QStringLiteral("left")},
                {QStringLiteral("sname"), QStringLiteral("Valuation")},
                {QStringLiteral("values"),
                 QJsonArray{value(QStringLiteral("Revenue"), 12345, QStringLiteral("long"), QStringLiteral("$")),
                            value(QStringLiteral("Margin"), 3.10, QStringLiteral("double"), QStringLiteral("%"))}},
                {QStringLiteral("subsections"),
                 QJsonArray{QJsonObject{{QStringLiteral("ssname"), QStringLiteral("Owners")},
                                        {QStringLiteral("values"),
                                         QJsonArray{value(QStringLiteral("Insiders"), QStringLiteral("1234.5"),
                                                          QStringLiteral("double"))}}}}}}}));
        const ListingId listing = m_fixture.listingOf(company());
        KeyStatisticsModel left(m_fixture.provider.get(), listing, 0);
        QAbstractItemModelTester tester(&left, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A reply's rows arrive in one insertion, and a switch takes them
        // away in one removal: the view handles each in one pass.
        QSignalSpy inserted(&left, &QAbstractItemModel::rowsInserted);
        // Both spies are in place before the event loop runs, so the first insertion is counted
        // too.
        QSignalSpy removed(&left, &QAbstractItemModel::rowsRemoved);
        QVERIFY(idle());
        // A section's own values come before its subsections, and each subsection's values follow
        // its heading. 12345 of type long is cut to "12 K", 3.10 loses its zero, and the text
        // "1234.5" is grouped like a number.
        QCOMPARE(rows(left), (QStringList{"S Valuation||", "v Revenue|12 K|$", "v Margin|3.1|%", "s Owners||",
                                          "v Insiders|1,234.5|"}));
        // Arguments 1 and 2 of rowsInserted are the first and last new row. Five rows in one step
        // give 0 and 4.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 4);
        QCOMPARE(left.getNumOfSections(), 1);
        QCOMPARE(left.getNumOfSubSections(), 1);
        // Revenue, Margin and Insiders: values inside a subsection count along with those directly
        // under the section.
        QCOMPARE(left.getNumOfRowData(), 3);
        // Row 5 is one past the end and row -1 before the start. The kind queries answer false for
        // both, so callers need no range check of their own.
        QVERIFY(!left.isSection(5));
        QVERIFY(!left.isRowData(-1));
        // 258 is Qt::UserRole + 2. The check pins both the number and the role name, so inserting
        // a role before this one in the enum would fail here.
        QCOMPARE(left.roleNames().value(258), QByteArray("value"));

        // Another listing: the rows and the counts start again.
        left.setListingId(m_fixture.listingOf(company(1)));
        // The rows go during the call itself, before the new answer has come. Other cases rely on
        // this when they wait for the row count after a switch: the old rows cannot satisfy the
        // wait.
        QCOMPARE(left.rowCount(), 0);
        QCOMPARE(left.getNumOfRowData(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(removed.first().at(2).toInt(), 4);
        QVERIFY(idle());
        // The canned answer takes no notice of the symbol, so the second listing gets the same
        // five rows, in a second insertion. Counts that were not reset would now read 2 and 6.
        QCOMPARE(left.rowCount(), 5);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(left.getNumOfSections(), 1);
        QCOMPARE(left.getNumOfRowData(), 3);
    }

    void keyStatisticsFormats_data()
    {
        QTest::addColumn<QJsonValue>("raw");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("dayFirst");
        QTest::addColumn<QString>("shown");
        // A long is shortened without decimals, while 950 is too small to be shortened and stays
        // as it is. The double rows below keep decimals, so 2500000 becomes "2.5 M".
        QTest::newRow("long shortened") << QJsonValue(12345) << "long" << false << "12 K";
        QTest::newRow("long small") << QJsonValue(950) << "long" << false << "950";
        QTest::newRow("double trailing zero") << QJsonValue(3.10) << "double" << false << "3.1";
        QTest::newRow("double grouped") << QJsonValue(1234.5) << "double" << false << "1,234.5";
        QTest::newRow("double millions") << QJsonValue(2500000.0) << "double" << false << "2.5 M";
        // Text under a known number type is read as 0, whereas a type the model does not know
        // gives "N/A". The two must stay apart.
        QTest::newRow("text not a number") << QJsonValue(QStringLiteral("soon")) << "double" << false << "0";
        QTest::newRow("date month first") << QJsonValue(QStringLiteral("2017-03-15")) << "date" << false << "03/15/2017";
        QTest::newRow("date day first") << QJsonValue(QStringLiteral("2017-03-15")) << "date" << true << "15/03/2017";
        QTest::newRow("no date") << QJsonValue(QStringLiteral("N/A")) << "date" << false << "N/A";
        QTest::newRow("unknown type") << QJsonValue(5) << "percent" << false << "N/A";
        // Type names are matched with their case, so "Long" counts as unknown and ends like
        // "percent" above.
        QTest::newRow("type in capitals") << QJsonValue(5) << "Long" << false << "N/A";
    }

    void keyStatisticsFormats()
    {
        QFETCH(QJsonValue, raw);
        QFETCH(QString, type);
        QFETCH(bool, dayFirst);
        QFETCH(QString, shown);
        // init() removed the key, so without this line the month comes first. It is written before
        // the model exists, and the answer's dates are then formatted with it.
        if (dayFirst)
            Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        m_fixture.proxy.server.setProxyMethod(
            QStringLiteral("getKeyStatistics"),
            statisticsAnswer(QJsonArray{QJsonObject{{QStringLiteral("position"), QStringLiteral("right")},
                                                    {QStringLiteral("sname"), QStringLiteral("Figures")},
                                                    {QStringLiteral("values"), QJsonArray{value(QStringLiteral("X"), raw, type)}}}}));
        // The section says "right", so column 1 must be asked for.
        KeyStatisticsModel right(m_fixture.provider.get(), m_fixture.listingOf(company()), 1);
        QVERIFY(idle());
        // Row 0 is the section "Figures" and row 1 its single value. The count is checked first so
        // that index 1 is sure to exist.
        QCOMPARE(right.rowCount(), 2);
        QCOMPARE(right.data(right.index(1), KeyStatisticsModel::ValueRole).toString(), shown);
    }

    void keyStatisticsDatesFollowTheFormatSetting()
    {
        // The section gives no position and so goes to the right column. It holds a date and a
        // plain number, to show that the format setting concerns the first alone.
        m_fixture.proxy.server.setProxyMethod(
            QStringLiteral("getKeyStatistics"),
            statisticsAnswer(QJsonArray{QJsonObject{
                {QStringLiteral("sname"), QStringLiteral("Earnings")},
                {QStringLiteral("values"), QJsonArray{value(QStringLiteral("Next"), QStringLiteral("2017-03-15"), QStringLiteral("date")),
                                                      value(QStringLiteral("EPS"), 2, QStringLiteral("double"))}}}}));
        KeyStatisticsModel right(m_fixture.provider.get(), m_fixture.listingOf(company()), 1);
        QVERIFY(idle());
        // Writing the setting tells the model nothing in this case. The slot is called by hand
        // afterwards, and the spy is created in between so that it records that call's signals and
        // not those of the load.
        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        QSignalSpy changed(&right, &QAbstractItemModel::dataChanged);
        right.onDayTimeFormatChanged();
        // One signal, starting at row 1: the date is announced, and the number in row 2 causes no
        // signal of its own. The new text is there without another request having been answered.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(right.data(right.index(1), KeyStatisticsModel::ValueRole).toString(), QStringLiteral("15/03/2017"));
    }

    // The setting changed in another window, whose signal this tab did not
    // hear: the next listing's statistics still come in the new format.
    void keyStatisticsOfTheNextListingTakeTheNewFormat()
    {
        m_fixture.proxy.server.setProxyMethod(
            QStringLiteral("getKeyStatistics"),
            statisticsAnswer(QJsonArray{QJsonObject{
                {QStringLiteral("sname"), QStringLiteral("Earnings")},
                {QStringLiteral("values"), QJsonArray{value(QStringLiteral("Next"), QStringLiteral("2017-03-15"), QStringLiteral("date"))}}}}));
        KeyStatisticsModel right(m_fixture.provider.get(), m_fixture.listingOf(company()), 1);
        // Waits for the section and its one date. The same wait after the switch below is sound
        // because the switch empties the model first, so two rows then mean the new listing's
        // answer.
        QTRY_COMPARE_WITH_TIMEOUT(right.rowCount(), 2, ProxyFixture::longWait);
        QCOMPARE(right.data(right.index(1), KeyStatisticsModel::ValueRole).toString(), QStringLiteral("03/15/2017"));
        Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        // Nobody calls onDayTimeFormatChanged() here. The new format must be picked up through the
        // switch and the answer that follows.
        right.setListingId(m_fixture.listingOf(company(1)));
        QTRY_COMPARE_WITH_TIMEOUT(right.rowCount(), 2, ProxyFixture::longWait);
        QCOMPARE(right.data(right.index(1), KeyStatisticsModel::ValueRole).toString(), QStringLiteral("15/03/2017"));
    }

    void keyStatisticsBoundRowsFollowTheirField()
    {
        const QString symbol = company();
        const ListingId listing = m_fixture.listingOf(symbol);
        // The store is filled before the model is built, so the bound rows have a value to show
        // when the answer names their fields.
        m_fixture.listings()->setValues({{F::eFloat, qint64(25000000)}, {F::ePERatio, 17.25f}}, listing,
                                        ListingDatastore::Today);
        // A value of the form "FieldID:" and a number binds the row to a live field. The entries
        // cover two good codes, a plain number, and three broken forms: no number, a number that
        // is no known field, and a letter.
        m_fixture.proxy.server.setProxyMethod(
            QStringLiteral("getKeyStatistics"),
            statisticsAnswer(QJsonArray{QJsonObject{
                {QStringLiteral("position"), QStringLiteral("left")},
                {QStringLiteral("sname"), QStringLiteral("Live")},
                {QStringLiteral("values"),
                 QJsonArray{value(QStringLiteral("Float"), QStringLiteral("FieldID:8"), QStringLiteral("long")),
                            value(QStringLiteral("P/E"), QStringLiteral("FieldID:9"), QStringLiteral("double")),
                            value(QStringLiteral("Fixed"), 7, QStringLiteral("double")),
                            value(QStringLiteral("No code"), QStringLiteral("FieldID"), QStringLiteral("double")),
                            value(QStringLiteral("Unknown code"), QStringLiteral("FieldID:91"), QStringLiteral("double")),
                            value(QStringLiteral("Not a code"), QStringLiteral("FieldID:x"), QStringLiteral("double"))}}}}));
        KeyStatisticsModel left(m_fixture.provider.get(), listing, 0);
        QAbstractItemModelTester tester(&left, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(idle());
        // A bound row shows the store's value in the format of the row's own type, so 25000000 as
        // a long reads "25 M" and 17.25 as a double stays. Each broken binding shows "N/A" instead
        // of its raw text.
        QCOMPARE(rows(left), (QStringList{"S Live||", "v Float|25 M|", "v P/E|17.25|", "v Fixed|7|",
                                          "v No code|N/A|", "v Unknown code|N/A|", "v Not a code|N/A|"}));
        QCOMPARE(left.fieldIdAt(1), int(F::eFloat));
        QCOMPARE(left.fieldIdAt(2), int(F::ePERatio));
        // Row 3 holds a plain number and rows 4 to 6 broken bindings. All report -1, so a caller
        // cannot take them for live rows.
        for (int row : {3, 4, 5, 6})
            QCOMPARE(left.fieldIdAt(row), -1);

        // A batch that carries a bound field updates that row alone, with
        // the batch's value (its first position).
        QSignalSpy changed(&left, &QAbstractItemModel::dataChanged);
        // The two lists run in parallel, a field and its value at the same position. P/E stands at
        // positions 1 and 2 with 18.5 and 99, and the last price is bound to no row. The signal is
        // emitted by hand and the store keeps 17.25, so a shown 18.5 must come from the batch.
        emit m_fixture.listings()->valuesChanged(listing, {F::eLast, F::ePERatio, F::ePERatio},
                                                 {QVariant(1.0f), QVariant(18.5f), QVariant(99.0f)});
        QCOMPARE(changed.size(), 1);
        // Row 2 is the P/E row. Together with the single signal this shows that the repeated field
        // did not cause a second update.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(rows(left).at(2), QStringLiteral("v P/E|18.5|"));
        QCOMPARE(rows(left).at(1), QStringLiteral("v Float|25 M|"));
        // Another listing's batch changes nothing.
        emit m_fixture.listings()->valuesChanged(ListingId(listing.toInt() + 1), {F::eFloat}, {QVariant(1)});
        // The batch carried eFloat, which row 1 is bound to, so the listing id is the one thing
        // that can have kept it out.
        QCOMPARE(changed.size(), 1);
    }

    void keyStatisticsOfThePeer()
    {
        const QString symbol = company();
        const ListingId listing = m_fixture.listingOf(symbol);
        KeyStatisticsModel left(m_fixture.provider.get(), listing, 0);
        KeyStatisticsModel right(m_fixture.provider.get(), listing, 1);
        QVERIFY(idle());
        QStringList sections;
        // Left is read to its end before right, so the list shows the split too. With three
        // sections on the left, the first three names are the left column and the last three the
        // right.
        for (const KeyStatisticsModel *model : {&left, &right}) {
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->isSection(row))
                    sections.append(model->data(model->index(row), KeyStatisticsModel::NameRole).toString());
            }
        }
        QCOMPARE(sections, (QStringList{"Valuation", "Share Statistics", "Dividends", "Price History", "Financials",
                                        "Earnings"}));
        QCOMPARE(left.getNumOfSections(), 3);
    }

    void keyStatisticsNeedAListing()
    {
        // A default ListingId stands for no listing. The model must then send nothing, so idle()
        // has nothing to wait for and returns at once.
        KeyStatisticsModel left(m_fixture.provider.get(), ListingId(), 0);
        QVERIFY(idle());
        QVERIFY(statisticsRequests().isEmpty());
        QCOMPARE(left.rowCount(), 0);
    }

    void keyStatisticsAfterAListingSwitchAreDropped()
    {
        // Each symbol's statistics hold one section named after it.
        m_fixture.proxy.server.setProxyMethod(QStringLiteral("getKeyStatistics"), [](const Items &items) {
            const QJsonObject section{{QStringLiteral("position"), QStringLiteral("left")},
                                      {QStringLiteral("sname"), QuoteProxyServer::queryValue(items, QStringLiteral("symbol"))}};
            QuoteProxyServer::Reply reply;
            reply.body = QJsonDocument(QJsonObject{{QStringLiteral("sections"), QJsonArray{section}}}).toJson();
            return reply;
        });
        // The count of 1 holds back the next statistics request alone. The second listing's
        // request passes and is answered first, which turns the order of the answers round.
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getKeyStatistics"), Fault::Stall, 1);
        KeyStatisticsModel left(m_fixture.provider.get(), m_fixture.listingOf(company()), 0);
        QAbstractItemModelTester tester(&left, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The switch must wait until the first request is held at the peer. Otherwise the fault
        // could fall on the second listing's request.
        QTRY_COMPARE(m_fixture.proxy.server.stalledCount(), 1);
        left.setListingId(m_fixture.listingOf(company(1)));
        QTRY_COMPARE_WITH_TIMEOUT(rows(left), QStringList{"S " + company(1) + "||"}, ProxyFixture::longWait);
        m_fixture.proxy.server.releaseStalled();
        QVERIFY(idle());
        // When a late answer is dropped there is nothing to wait for. The short pause gives the
        // event loop time to handle it, so that a wrong row would have appeared before the
        // comparison.
        QTest::qWait(50);
        QCOMPARE(rows(left), QStringList{"S " + company(1) + "||"});
    }

    // --- Company profile --------------------------------------------------

    void profileOfThePeer()
    {
        const QString symbol = company();
        const ListingId listing = m_fixture.listingOf(symbol);
        // The store gets names that are easy to tell from the peer's, so the checks below show
        // which source each property is taken from.
        m_fixture.listings()->setValues({{F::eCompanyName, QStringLiteral("Store Name Inc")},
                                         {F::eMarket, QStringLiteral("NASDAQ")},
                                         {F::eIndustry, QStringLiteral("Store Industry")}},
                                        listing, ListingDatastore::Today);
        CompanyProfileModel profile(m_fixture.provider.get(), listing);
        // The spy is in place before the event loop runs, so the signal that follows the answer is
        // caught.
        QSignalSpy changed(&profile, &CompanyProfileModel::dataChanged);
        QVERIFY(changed.wait(ProxyFixture::longWait));
        const auto expected = m_fixture.content->profile(symbol);
        // The optional is checked before it is read below. A symbol without a profile in the
        // content ends the case here.
        QVERIFY(expected.has_value());
        QCOMPARE(profile.getSymbol(), symbol);
        // Name, market and industry come from the store, with the market in brackets after the
        // name. Description, address, sector and employees come from the peer's answer.
        QCOMPARE(profile.getDisplayName(), QStringLiteral("Store Name Inc [NASDAQ]"));
        QCOMPARE(profile.getIndustry(), QStringLiteral("Store Industry"));
        QCOMPARE(profile.getSubindustry(), QString());
        QCOMPARE(profile.getDescription(), expected->description);
        QCOMPARE(profile.getCity(), expected->city);
        QCOMPARE(profile.getAddress(), expected->street);
        QCOMPARE(profile.getSector(), expected->sector);
        // The number of employees is plain digits without grouping, unlike the figures of the
        // other models.
        QCOMPARE(profile.getEmployees(), QString::number(expected->employees));
        QVERIFY(profile.getProfileAvailable());
        QCOMPARE(profileRequests().size(), 1);
        // The full text must be asked for by this item. Comparing the description alone would not
        // show that the request names it.
        QCOMPARE(ResearchFixture::itemValue(profileRequests().first(), QStringLiteral("fullDescription")),
                 QStringLiteral("true"));

    }

    void aFailedProfileStaysEmpty()
    {
        const ListingId listing = m_fixture.listingOf(company());
        CompanyProfileModel profile(m_fixture.provider.get(), listing);
        QVERIFY(idle());
        // Makes sure that the first listing's profile did arrive. Without this, the empty texts
        // after the switch would prove nothing about the old profile being cleared.
        QVERIFY(!profile.getCompanyName().isEmpty() || !profile.getDescription().isEmpty());
        // Set after the first profile is in, so the one error meets the request that the next line
        // causes.
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getCompanyBySymbol.json"), Fault::HttpError, 1);
        profile.setListingId(m_fixture.listingOf(company(1)));
        QVERIFY(idle());
        QTest::qWait(50);
        QCOMPARE(profile.getDescription(), QString());
        QCOMPARE(profile.getDisplayName(), QString());
        // Here availability goes with having a listing and not with a good answer: it stays true
        // after the error, and is false below for the model built without a listing.
        QVERIFY(profile.getProfileAvailable());
        // Without a listing there is no profile, and nothing is asked.
        m_fixture.proxy.server.clearReceivedRequests();
        CompanyProfileModel none(m_fixture.provider.get(), ListingId());
        QVERIFY(!none.getProfileAvailable());
        QTest::qWait(50);
        // The record was cleared before this model was built, so a single entry would have to be
        // its own.
        QVERIFY(profileRequests().isEmpty());
    }

    void aProfileAfterAListingSwitchIsDropped()
    {
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getCompanyBySymbol.json"), Fault::Stall, 1);
        CompanyProfileModel profile(m_fixture.provider.get(), m_fixture.listingOf(company()));
        // As with the statistics, the first request has to be held before the switch, so that its
        // answer is the late one.
        QTRY_COMPARE(m_fixture.proxy.server.stalledCount(), 1);
        const QString second = company(1);
        profile.setListingId(m_fixture.listingOf(second));
        QTRY_COMPARE_WITH_TIMEOUT(profile.getDescription(), m_fixture.content->profile(second)->description,
                                  ProxyFixture::longWait);
        m_fixture.proxy.server.releaseStalled();
        QVERIFY(idle());
        QTest::qWait(50);
        // Symbol and description are both compared after the release. The late answer belongs to
        // the first listing, and letting in either part of it would mix two companies.
        QCOMPARE(profile.getSymbol(), second);
        QCOMPARE(profile.getDescription(), m_fixture.content->profile(second)->description);
    }

    void mapQuery_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("query");
        // The three parts are joined with a comma and a blank, then runs of blanks become one and
        // the ends are trimmed. Without a country "1 Main St, Boston, " loses its last blank but
        // keeps the comma, and three empty parts leave ", ,".
        QTest::newRow("all three") << "1 Main St" << "Boston" << "United States" << "1 Main St, Boston, United States";
        QTest::newRow("no country") << "1 Main St" << "Boston" << "" << "1 Main St, Boston,";
        // Blanks are tidied after joining and not in each part, so one blank is left before each
        // comma where a part ended in blanks.
        QTest::newRow("runs of blanks") << "  1   Main St " << "Boston  " << " US" << "1 Main St , Boston , US";
        QTest::newRow("nothing") << "" << "" << "" << ", ,";
    }

    void mapQuery()
    {
        QFETCH(QString, address);
        QFETCH(QString, city);
        QFETCH(QString, country);
        QFETCH(QString, query);
        // The parts are put into the JSON text as they are, so a case added above must not contain
        // a double quote or a backslash. Giving all three to one arg() call fills the places in a
        // single pass, so a percent sign in one part is not taken for a place.
        const QByteArray body = QStringLiteral(R"({"results":{"company":[{"profile":{"info":{"address":{"address1":"%1","city":"%2","country":"%3"}}}}]}})")
                                    .arg(address, city, country)
                                    .toUtf8();
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getCompanyBySymbol.json"), QuoteProxyServer::fixedAnswer(body, true));
        CompanyProfileModel profile(m_fixture.provider.get(), m_fixture.listingOf(company()));
        QVERIFY(idle());
        // The peer's own profile is put back ahead of the comparisons, because a failing QCOMPARE
        // leaves the function at once and the canned address would stay for later cases.
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getCompanyBySymbol.json"), {});
        QCOMPARE(profile.mapQuery(), query);
        // The query text still holds its commas when all parts are empty, so the model cannot go
        // by an empty query. It must give no address for the map all the same.
        if (address.isEmpty() && city.isEmpty() && country.isEmpty()) {
            QVERIFY(profile.mapUrl().isEmpty());
            return;
        }
        // No address is set, so the default one is used. The whole query is percent-encoded: "1
        // Main St, Boston," becomes "1%20Main%20St%2C%20Boston%2C".
        QCOMPARE(profile.mapUrl().toString(QUrl::FullyEncoded),
                 CompanyProfileModel::DEFAULT_MAP_SEARCH_ADDRESS + QStringLiteral("?q=")
                     + QString::fromLatin1(QUrl::toPercentEncoding(query)));
    }

    void mapSearchAddress_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("url"); // empty: no map
        // The encoded form of "5 & Co #10, Boston, US". A bare ampersand would end the parameter
        // after the 5, and a bare hash would start the fragment and cut the rest off.
        const QString q = QStringLiteral("q=5%20%26%20Co%20%2310%2C%20Boston%2C%20US");
        QTest::newRow("https") << "https://maps.example.com/search" << "https://maps.example.com/search?" + q;
        // An address with a query of its own keeps it, and the search is added after an ampersand
        // instead of a question mark.
        QTest::newRow("with a query") << "https://maps.example.com/?z=5" << "https://maps.example.com/?z=5&" + q;
        // Plain http is accepted for this machine, by number or by name. The same scheme to a
        // remote host gives no map, and neither does a scheme other than http and https.
        QTest::newRow("loopback http") << "http://127.0.0.1:4000/map" << "http://127.0.0.1:4000/map?" + q;
        QTest::newRow("localhost") << "http://localhost/map" << "http://localhost/map?" + q;
        QTest::newRow("remote http") << "http://maps.example.com/search" << "";
        QTest::newRow("another scheme") << "file:///tmp/map" << "";
        // An empty setting differs from a missing one: missing falls back to the default address,
        // as mapQuery() shows, while empty turns the map off.
        QTest::newRow("empty hides the map") << "" << "";
    }

    void mapSearchAddress()
    {
        QFETCH(QString, setting);
        QFETCH(QString, url);
        // init() removes the key before each row, so the address set here holds for this row
        // alone.
        Settings(Utilities::getMainSettingsFilePath()).setValue(CompanyProfileModel::MAP_SEARCH_ADDRESS_KEY, setting);
        const QByteArray body = R"({"results":{"company":[{"profile":{"info":{"address":{"address1":"5 & Co #10","city":"Boston","country":"US"}}}}]}})";
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getCompanyBySymbol.json"), QuoteProxyServer::fixedAnswer(body, true));
        CompanyProfileModel profile(m_fixture.provider.get(), m_fixture.listingOf(company()));
        QVERIFY(idle());
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getCompanyBySymbol.json"), {});
        // The flag and the address must agree in both directions, so a view that asks the flag is
        // not left with an empty address.
        QCOMPARE(profile.isMapAvailable(), !url.isEmpty());
        QCOMPARE(profile.mapUrl().toString(QUrl::FullyEncoded), url);
    }

    void cursorsStack()
    {
        // Built without a listing, so no profile is requested: the case is about cursors alone.
        CompanyProfileModel profile(m_fixture.provider.get(), ListingId());
        // Cursor names are matched with their case, so the lower-case name must leave the stack
        // untouched.
        profile.setItemCursor(QStringLiteral("pointinghandcursor"));
        QVERIFY(!QGuiApplication::overrideCursor());
        profile.setItemCursor(QStringLiteral("PointingHandCursor"));
        profile.setItemCursor(QStringLiteral("PointingHandCursor"));
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        // The arrow takes off one cursor instead of setting one. After two calls with the hand,
        // the first arrow still leaves an override and the second clears it, so each entering of
        // an item has to be paired with one leaving.
        profile.setItemCursor(QStringLiteral("ArrowCursor"));
        QVERIFY(QGuiApplication::overrideCursor());
        profile.setItemCursor(QStringLiteral("ArrowCursor"));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // --- Basics -----------------------------------------------------------

    void basicsFormats_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<QString>("shown");
        // The limits are exceeded, not reached: 1000 is still written out and 1001 becomes "1.0
        // K". In the same way 1000000000 stays "1000.0 M", and 1.5e9 turns to billions.
        QTest::newRow("volume 1000") << QByteArray("volume") << QVariant(qint64(1000)) << "1,000.00";
        QTest::newRow("volume 1001") << QByteArray("volume") << QVariant(qint64(1001)) << "1.0 K";
        QTest::newRow("volume 2.5e6") << QByteArray("volume") << QVariant(qint64(2500000)) << "2.5 M";
        QTest::newRow("volume 1e9") << QByteArray("volume") << QVariant(qint64(1000000000)) << "1000.0 M";
        QTest::newRow("volume 1.5e9") << QByteArray("volume") << QVariant(qint64(1500000000)) << "1.5 B";
        QTest::newRow("high 12.5") << QByteArray("high") << QVariant(12.5f) << "12.50";
        // Small prices keep the decimals they have, up to the four used here, while 12.5 is filled
        // up to two.
        QTest::newRow("low 0.1234") << QByteArray("low") << QVariant(0.1234f) << "0.1234";
        QTest::newRow("open 1234.5") << QByteArray("open") << QVariant(1234.5f) << "1,234.50";
        QTest::newRow("negative EPS") << QByteArray("eps") << QVariant(-1.5f) << "-1.50";
        // A negative figure is not shortened however large it is, so -2500 is grouped and written
        // in full.
        QTest::newRow("negative P/E") << QByteArray("pe") << QVariant(-2500.0f) << "-2,500.00";
        QTest::newRow("float") << QByteArray("float") << QVariant(qint64(1500)) << "1.5 K";
        // An invalid QVariant, which stands for a missing value, reads as zero with two decimals.
        QTest::newRow("no value") << QByteArray("close") << QVariant() << "0.00";
    }

    void basicsFormats()
    {
        QFETCH(QByteArray, property);
        QFETCH(QVariant, raw);
        QFETCH(QString, shown);
        BasicsModel basics(m_fixture.listings(), m_fixture.listingOf(company()));
        // setProperty() gives false for a name that is not a declared property, so a misspelt row
        // fails here. The raw number goes in and the getter gives text, which is why the two ends
        // have different types.
        QVERIFY(basics.setProperty(property.constData(), raw));
        QCOMPARE(basics.property(property.constData()).toString(), shown);
    }

    void basicsReadTheStoreAndFollowBatches()
    {
        const ListingId listing = m_fixture.listingOf(company());
        // The store is filled before the model is built, and the getters are read straight after
        // construction. No event loop runs between, so the constructor itself must read the store.
        m_fixture.listings()->setValues({{F::eHigh, 12.5f}, {F::eVolume, qint64(2500000)}, {F::ePERatio, 14.0f},
                                         {F::eEPS, 2.25f}, {F::eHalted, 0}, {F::ePrevDayClose, 11.0f}},
                                        listing, ListingDatastore::Today);
        BasicsModel basics(m_fixture.listings(), listing);
        QCOMPARE(basics.getHigh().toString(), QStringLiteral("12.50"));
        QCOMPARE(basics.getVolume().toString(), QStringLiteral("2.5 M"));
        QCOMPARE(basics.getClose().toString(), QStringLiteral("11.00"));
        QVERIFY(!basics.halted());

        QSignalSpy high(&basics, &BasicsModel::highChanged);
        QSignalSpy pe(&basics, &BasicsModel::peChanged);
        QSignalSpy halted(&basics, &BasicsModel::haltedChanged);
        QSignalSpy volume(&basics, &BasicsModel::volumeChanged);
        // The first position of a field counts; P/E, EPS, float and close
        // follow no batch; a halted field is read again from the store.
        m_fixture.listings()->setValues({{F::eHalted, 1}}, listing, ListingDatastore::Today);
        // High appears twice, with 13 before 14, so the shown "13.00" proves that the first one
        // counts. The batch gives halted as 0 while the store now says 1, which tells the two
        // sources apart.
        emit m_fixture.listings()->valuesChanged(
            listing, {F::eHigh, F::ePERatio, F::eHigh, F::eEPS, F::eFloat, F::ePrevDayClose, F::eHalted},
            {QVariant(13.0f), QVariant(99.0f), QVariant(14.0f), QVariant(9.0f), QVariant(9), QVariant(9.0f), QVariant(0)});
        QCOMPARE(high.size(), 1);
        QCOMPARE(basics.getHigh().toString(), QStringLiteral("13.00"));
        QCOMPARE(pe.size(), 0);
        QCOMPARE(basics.getPe().toString(), QStringLiteral("14.00"));
        QCOMPARE(basics.getEps().toString(), QStringLiteral("2.25"));
        // A batch with the flag announces it even when it is unchanged. The count of one therefore
        // also shows that setValues() alone did not reach the model, which is why the batches are
        // emitted by hand.
        QCOMPARE(halted.size(), 1);
        QVERIFY(basics.halted());
        QCOMPARE(volume.size(), 0);
        // The flag is announced even when it stays.
        emit m_fixture.listings()->valuesChanged(listing, {F::eHalted}, {QVariant(5)});
        QCOMPARE(halted.size(), 2);
        // Another listing's batch changes nothing.
        emit m_fixture.listings()->valuesChanged(ListingId(listing.toInt() + 1), {F::eHigh}, {QVariant(1.0f)});
        QCOMPARE(high.size(), 1);

        // A refresh reads every figure again and clears the latest event.
        basics.eventReceived(QDateTime::currentDateTime(), QStringLiteral("New high"));
        QCOMPARE(basics.getLatestEvent(), QStringLiteral("New high"));
        // Changed in the store alone. The model still holds 14.00 until the next line sets the
        // same listing again, which serves as the refresh.
        m_fixture.listings()->setValues({{F::ePERatio, 15.0f}}, listing, ListingDatastore::Today);
        basics.setListingId(listing);
        QCOMPARE(basics.getPe().toString(), QStringLiteral("15.00"));
        QCOMPARE(basics.getLatestEvent(), QString());
        QCOMPARE(basics.getEventTime(), QString());
    }

    // A switch to another listing shows every figure of the new one; the view
    // hears of the figures whose value differs, and of those only.
    void basicsSwitchShowsTheNewListingsFigures_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QVariant>("second");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("notices");
        // The last column is the number of change signals for one switch: 1 when the two listings'
        // values differ and 0 when they are equal. Unlike a batch, a switch is silent about an
        // equal halted flag.
        QTest::newRow("high differs") << int(F::eHigh) << QByteArray("high") << QVariant(10.0f) << QVariant(11.0f)
                                      << "11.00" << 1;
        QTest::newRow("high equal") << int(F::eHigh) << QByteArray("high") << QVariant(10.0f) << QVariant(10.0f)
                                    << "10.00" << 0;
        QTest::newRow("volume differs") << int(F::eVolume) << QByteArray("volume") << QVariant(qint64(1000))
                                        << QVariant(qint64(2500000)) << "2.5 M" << 1;
        QTest::newRow("close equal") << int(F::ePrevDayClose) << QByteArray("close") << QVariant(9.5f)
                                     << QVariant(9.5f) << "9.50" << 0;
        QTest::newRow("halted differs") << int(F::eHalted) << QByteArray("halted") << QVariant(0) << QVariant(1)
                                        << "true" << 1;
        QTest::newRow("halted equal") << int(F::eHalted) << QByteArray("halted") << QVariant(1) << QVariant(1)
                                      << "true" << 0;
    }

    void basicsSwitchShowsTheNewListingsFigures()
    {
        QFETCH(int, field);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, first);
        QFETCH(QVariant, second);
        QFETCH(QString, shown);
        QFETCH(int, notices);
        const ListingId from = m_fixture.listingOf(company());
        const ListingId to = m_fixture.listingOf(company(1));
        // The field travels through the data table as an int and is turned back into the enum
        // here. Both listings are filled before the model exists, so the first switch already
        // finds the second one's value.
        m_fixture.listings()->setValues({{F::Type(field), first}}, from, ListingDatastore::Today);
        m_fixture.listings()->setValues({{F::Type(field), second}}, to, ListingDatastore::Today);
        BasicsModel basics(m_fixture.listings(), from);
        basics.eventReceived(QDateTime::currentDateTime(), QStringLiteral("New high"));
        // Finds the property by name and takes its notify signal from the meta object, so one body
        // serves all the rows without naming a signal for each.
        const QMetaProperty meta = basics.metaObject()->property(basics.metaObject()->indexOfProperty(property));
        QSignalSpy changed(&basics, meta.notifySignal());
        QSignalSpy event(&basics, &BasicsModel::eventChanged);
        basics.setListingId(to);
        QCOMPARE(basics.property(property.constData()).toString(), shown);
        QCOMPARE(changed.size(), notices);
        // The first listing's event is not the second's.
        QCOMPARE(event.size(), 1);
        QCOMPARE(basics.getLatestEvent(), QString());
        // Back again: the first listing's figure, heard of when it differs.
        basics.setListingId(from);
        // Going back changes the value just as going over did, so the count doubles: 2 where the
        // values differ, and still 0 where they are equal.
        QCOMPARE(changed.size(), 2 * notices);
        // A model built afresh for the first listing is the measure, so nothing of the second
        // listing may be left in the one that was switched twice.
        QCOMPARE(basics.property(property.constData()), BasicsModel(m_fixture.listings(), from).property(property.constData()));
        // Later cases read these listings as trading.
        for (const ListingId &listing : {from, to})
            m_fixture.listings()->setValues({{F::eHalted, 0}}, listing, ListingDatastore::Today);
    }

    void basicsEvents_data()
    {
        QTest::addColumn<bool>("dayFirst");
        QTest::addColumn<QString>("time");
        // The date format setting also decides the clock: month first goes with twelve hours and
        // AM or PM, day first with twenty-four hours.
        QTest::newRow("month first") << false << "02:05:09 PM";
        QTest::newRow("day first") << true << "14:05:09";
    }

    void basicsEvents()
    {
        QFETCH(bool, dayFirst);
        QFETCH(QString, time);
        if (dayFirst)
            Settings(Utilities::getMainSettingsFilePath()).setValue(DAY_TIME_FORMAT_KEY, EU_DATE_TIME_FORMAT);
        BasicsModel basics(m_fixture.listings(), m_fixture.listingOf(company()));
        QSignalSpy event(&basics, &BasicsModel::eventChanged);
        // 14:05:09 in New York, as the local clock (New York here) gives it.
        basics.eventReceived(QDateTime(wednesday, QTime(14, 5, 9)), QStringLiteral("AAA is halted"));
        QCOMPARE(basics.getEventTime(), time);
        QCOMPARE(basics.getLatestEvent(), QStringLiteral("AAA is halted"));
        // The same text again still reaches the view.
        basics.eventReceived(QDateTime(wednesday, QTime(14, 6)), QStringLiteral("AAA is halted"));
        // Two calls give four signals, two for each. The second call brings the same text, so the
        // count shows that it is not swallowed as unchanged.
        QCOMPARE(event.size(), 4);
    }

    // --- SEC filings ------------------------------------------------------

    void filingsStartWithTheLastFiveDays()
    {
        const QString symbol = company();
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        QAbstractItemModelTester tester(&filings, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A model without a listing reports that there is more to ask for. Setting the listing
        // sends the first request, and until that is done the answer is no, which keeps a second
        // request from being started.
        QVERIFY(filings.checkForMore());
        filings.setListingId(m_fixture.listingOf(symbol));
        QVERIFY(!filings.checkForMore());
        QVERIFY(filings.isLoading());
        QVERIFY(idle());
        // A model may widen its window after an answer, so its own loading flag is waited for
        // besides the provider's count.
        QTRY_VERIFY(!filings.isLoading());
        // On a Wednesday the first window runs from the Friday before.
        const Items first = filingsRequests().first();
        // The first window is five days long: 9 March less 5 is 4 March. The start item comes
        // before the end item, and that order is part of the check.
        QCOMPARE(first.mid(0, 2), (Items{{QStringLiteral("start"), QStringLiteral("2016-03-04")},
                                         {QStringLiteral("end"), QStringLiteral("2016-03-09")}}));
        QCOMPARE(ResearchFixture::itemValue(first, QStringLiteral("symbol")), symbol);

        // The windows widen until one holds filings; the rows are the peer's.
        const int windows = filingsRequests().size();
        // Each window is three times as long as the one before. The number of requests tells which
        // one was reached: with two requests lengths.at(1) is 15, and the last start must lie 15
        // days back.
        QVector<int> lengths{5, 15, 45, 135, 405};
        const QDate lastStart = QDate::fromString(ResearchFixture::itemValue(filingsRequests().last(), QStringLiteral("start")), Qt::ISODate);
        QCOMPARE(lastStart, wednesday.addDays(-lengths.at(windows - 1)));
        const auto expected = m_fixture.content->filings(symbol, lastStart, wednesday, wednesday);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(filings.rowCount(), expected.size());
        QCOMPARE(filings.data(filings.index(0), SecFilingsModel::TypeRole).toString(), expected.first().type);
        QVERIFY(filings.checkForMore());
        // Once filings are found the length goes back to five days, so the request for older ones
        // starts narrow again.
        QCOMPARE(filings.windowDays(), 5);

        // Older filings end the day before the oldest row.
        const QDate oldest = expected.last().date;
        // Clearing the record makes the next request the first one in it.
        m_fixture.proxy.server.clearReceivedRequests();
        filings.sendRequest();
        QVERIFY(idle());
        // The next window ends the day before the oldest row, so that row is not fetched twice,
        // and starts five days before its end. If the oldest row were of 2 March, it would run
        // from 25 February to 1 March.
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().first(), QStringLiteral("end")),
                 oldest.addDays(-1).toString(Qt::ISODate));
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().first(), QStringLiteral("start")),
                 oldest.addDays(-6).toString(Qt::ISODate));
    }

    void filingsWidenTo405DaysAndStop()
    {
        // Each request gets an empty list, so nothing but the model's own limit can stop the
        // widening.
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"),
                                               QuoteProxyServer::fixedAnswer("<results><filings/></results>", true, "text/xml"));
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        filings.setListingId(m_fixture.listingOf(company()));
        QVERIFY(idle());
        QTRY_VERIFY(!filings.isLoading());
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), {});
        QStringList starts;
        for (const Items &items : filingsRequests()) {
            // The end stays at today through all the windows. An empty window is widened backwards
            // and not moved.
            QCOMPARE(ResearchFixture::itemValue(items, QStringLiteral("end")), QStringLiteral("2016-03-09"));
            starts.append(ResearchFixture::itemValue(items, QStringLiteral("start")));
        }
        QStringList expected;
        for (int days : {5, 15, 45, 135, 405})
            expected.append(wednesday.addDays(-days).toString(Qt::ISODate));
        // The order matters too. The starts are 2016-03-04, 2016-02-23, 2016-01-24, 2015-10-26 and
        // 2015-01-29.
        QCOMPARE(starts, expected);
        // After the widest window came back empty the model reports that there is nothing more, so
        // scrolling would not start the round again.
        QVERIFY(!filings.checkForMore());
        QCOMPARE(filings.rowCount(), 0);
    }

    void emptyThenFilingsWidensOnce()
    {
        const QString symbol = company(2);
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        // The handler below holds a reference to this counter, so the handler has to be taken away
        // again before the case ends.
        std::atomic<int> answered{0};
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), [&answered](const Items &) {
            QuoteProxyServer::Reply reply;
            reply.contentType = "text/xml";
            reply.gzip = true;
            // The first answer is empty, and the later ones hold two filings. The second filing
            // has no date, to test how a missing one is shown.
            reply.body = answered++ == 0 ? QByteArray("<results><filings/></results>")
                                         : QByteArray("<results><filings><filing><datefiled>2016-02-29</datefiled>"
                                                      "<formtype><![CDATA[8-K]]></formtype></filing>"
                                                      "<filing><formtype><![CDATA[4]]></formtype></filing></filings></results>");
            return reply;
        });
        filings.setListingId(m_fixture.listingOf(symbol));
        QVERIFY(idle());
        QTRY_VERIFY(!filings.isLoading());
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), {});
        QCOMPARE(filingsRequests().size(), 2);
        // 9 March less 15 days: one widening after one empty answer, with the same end. The window
        // length then returns to five, as the rows have arrived.
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().at(1), QStringLiteral("start")), QStringLiteral("2016-02-23"));
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().at(1), QStringLiteral("end")), QStringLiteral("2016-03-09"));
        QCOMPARE(filings.windowDays(), 5);
        // A missing date shows as a dash in its own role. In the combined role below it is left
        // out, so the text is the bare form type without a dash or a line break.
        QCOMPARE(dates(filings), (QStringList{"02/29/2016", "-"}));
        QCOMPARE(filings.data(filings.index(0), SecFilingsModel::DateTypeRole).toString(), QStringLiteral("02/29/2016\n8-K"));
        QCOMPARE(filings.data(filings.index(1), SecFilingsModel::DateTypeRole).toString(), QStringLiteral("4"));
    }

    void aFailedFilingsRequestAllowsAnother()
    {
        // The peer never answers a held request, so this short limit is what makes it fail. It is
        // set before the model sends anything.
        m_fixture.provider->setTransferTimeout(300);
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getFilings.xml"), Fault::Stall, 1);
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        QSignalSpy failed(&filings, &SecFilingsModel::requestFailed);
        filings.setListingId(m_fixture.listingOf(company()));
        QVERIFY(!filings.checkForMore());
        QVERIFY(failed.wait(ProxyFixture::longWait));
        // One failure gives one signal. Afterwards the model must be neither loading nor closed to
        // further requests, or the user could not try again.
        QCOMPARE(failed.size(), 1);
        QVERIFY(filings.checkForMore());
        QVERIFY(!filings.isLoading());
        QCOMPARE(filings.rowCount(), 0);
        // The same window is asked again, and this time answered.
        filings.sendRequest();
        QVERIFY(idle());
        // The answer may be empty at first and lead to wider windows, so the rows are waited for
        // instead of being expected after one answer.
        QTRY_VERIFY(filings.rowCount() > 0);
        // Both requests have the same start. A failure does not count as an empty window and must
        // not widen it, or filings could be passed off as searched for.
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().first(), QStringLiteral("start")),
                 ResearchFixture::itemValue(filingsRequests().at(1), QStringLiteral("start")));
    }

    void filingsAfterAListingSwitchAreDropped()
    {
        const QString first = company();
        // The first symbol files; the second has filed nothing for years.
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), [first](const Items &items) {
            QuoteProxyServer::Reply reply;
            reply.contentType = "text/xml";
            reply.gzip = true;
            reply.body = QuoteProxyServer::queryValue(items, QStringLiteral("symbol")) == first
                ? QByteArray("<results><filings><filing><datefiled>2016-03-08</datefiled></filing></filings></results>")
                : QByteArray("<results><filings/></results>");
            return reply;
        });
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getFilings.xml"), Fault::Stall, 1);
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        QAbstractItemModelTester tester(&filings, QAbstractItemModelTester::FailureReportingMode::QtTest);
        filings.setListingId(m_fixture.listingOf(first));
        // Ensures that the one fault has fallen on the first symbol's request. The second
        // listing's five requests then run freely.
        QTRY_COMPARE(m_fixture.proxy.server.stalledCount(), 1);
        filings.setListingId(m_fixture.listingOf(company(1)));
        // The second listing is asked for in all five windows, since each answer for it is empty.
        // The late answer is released after that, when the model believes it has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!filings.isLoading(), ProxyFixture::longWait);
        QVERIFY(!filings.checkForMore());
        m_fixture.proxy.server.releaseStalled();
        QVERIFY(idle());
        QTest::qWait(50);
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), {});
        // The late answer holds one filing. If it were let in there would be a row, and the window
        // would have gone back to five days instead of staying at 405.
        QCOMPARE(filings.rowCount(), 0);
        QVERIFY(!filings.checkForMore());
        QCOMPARE(filings.windowDays(), 405);
    }

    void filingsNeedAListing()
    {
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        // A request without a listing must do nothing, and must not leave the model in its loading
        // state.
        filings.sendRequest();
        // This listing does have an id, so the model cannot go by the id alone when it decides
        // that there is nothing to ask for.
        addListing(*m_fixture.listings(), QStringLiteral("New Tab"), 999);
        filings.setListingId(ListingId(999));
        QTest::qWait(50);
        QVERIFY(filingsRequests().isEmpty());
        QVERIFY(filings.checkForMore());
    }

    // Out of sight the switches ask for nothing and show nothing of the listing
    // left; in sight once more, the last listing alone is asked for, once.
    void filingsWaitUntilInSight()
    {
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), filingNamingItsSymbol);
        // The guard puts the peer's own answer back on any way out, a failed check included. It is
        // declared before the model and so runs after the model is destroyed.
        auto answerAgain = qScopeGuard([this] { m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), {}); });
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        QAbstractItemModelTester tester(&filings, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inSight(&filings, &SecFilingsModel::inSightChanged);
        QVERIFY(filings.isInSight());
        const QString first = company();
        const QString last = company(2);

        filings.setListingId(m_fixture.listingOf(first));
        QVERIFY(idle());
        // The first listing's filings must be shown before the page is hidden, so that the empty
        // rows after the switch mean something.
        QTRY_COMPARE(descriptions(filings), QStringList{QStringLiteral("Filed by ") + first});
        // Held at the peer: its answer comes after the switches below.
        m_fixture.proxy.server.setMethodFault(QStringLiteral("getFilings.xml"), Fault::Stall, 1);
        filings.sendRequest();
        QTRY_COMPARE(m_fixture.proxy.server.stalledCount(), 1);

        filings.setInSight(false);
        QCOMPARE(inSight.size(), 1);
        filings.setListingId(m_fixture.listingOf(company(1)));
        // Rows are cleared during the switch even out of sight, so the page cannot show the old
        // listing for a moment when it comes back.
        QCOMPARE(filings.rowCount(), 0);
        filings.setListingId(m_fixture.listingOf(last));
        QCOMPARE(filings.rowCount(), 0);
        // The request still held belongs to a listing that was left, so it must not keep the model
        // loading. There is more to ask for, because the new listing has not been asked about yet.
        QVERIFY(!filings.isLoading());
        QVERIFY(filings.checkForMore());
        m_fixture.proxy.server.releaseStalled();
        QVERIFY(idle());
        QTest::qWait(50);
        // The first listing's opening request and the held one. The two switches added nothing.
        QCOMPARE(filingsRequests().size(), 2);
        QCOMPARE(filings.rowCount(), 0);

        filings.setInSight(true);
        // Coming into sight sends the waiting request during the call, so the loading flag is
        // already set when it returns.
        QVERIFY(filings.isLoading());
        QVERIFY(idle());
        QTRY_VERIFY(!filings.isLoading());
        QCOMPARE(filingsRequests().size(), 3);
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().last(), QStringLiteral("symbol")), last);
        // The new listing starts with the five-day window from today. The older window reached for
        // the first listing must not carry over.
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().last(), QStringLiteral("start")), QStringLiteral("2016-03-04"));
        QCOMPARE(descriptions(filings), QStringList{QStringLiteral("Filed by ") + last});

        // Asked once: out of sight and back again asks for nothing more.
        filings.setInSight(false);
        filings.setInSight(true);
        QTest::qWait(50);
        QVERIFY(idle());
        QCOMPARE(filingsRequests().size(), 3);
        QCOMPARE(descriptions(filings), QStringList{QStringLiteral("Filed by ") + last});
    }

    // An empty window answered out of sight widens when the filings show.
    void widerWindowWaitsForSight()
    {
        // The first answer is empty and the later ones name their symbol, so the filings can be
        // reached just by widening once.
        std::atomic<int> answered{0};
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), [&answered](const Items &items) {
            return answered++ == 0 ? QuoteProxyServer::fixedAnswer("<results><filings/></results>", true, "text/xml")(items)
                                   : filingNamingItsSymbol(items);
        });
        auto answerAgain = qScopeGuard([this] { m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), {}); });
        const QString symbol = company();
        SecFilingsModel filings(m_fixture.provider.get(), nullptr);
        filings.setListingId(m_fixture.listingOf(symbol));
        QVERIFY(filings.isLoading());
        // The request is already on its way when the page is hidden. Its answer is taken in, but
        // the widening that would follow has to wait.
        filings.setInSight(false);
        QVERIFY(idle());
        QTRY_VERIFY(!filings.isLoading());
        QTest::qWait(50);
        // One request after the pause: the empty answer caused no second one while out of sight.
        QCOMPARE(filingsRequests().size(), 1);
        QCOMPARE(filings.rowCount(), 0);

        filings.setInSight(true);
        QVERIFY(idle());
        QTRY_VERIFY(!filings.isLoading());
        QCOMPARE(filingsRequests().size(), 2);
        // The model goes on with the fifteen-day window instead of asking for the five days again,
        // so it must have kept the empty result while hidden.
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().at(1), QStringLiteral("start")), QStringLiteral("2016-02-23"));
        QCOMPARE(ResearchFixture::itemValue(filingsRequests().at(1), QStringLiteral("end")), QStringLiteral("2016-03-09"));
        QCOMPARE(descriptions(filings), QStringList{QStringLiteral("Filed by ") + symbol});
        QVERIFY(filings.checkForMore());
    }

    // Random runs of switches, the filings page shown and hidden, and
    // pauses that let the answers land, against a plain reference: what is
    // in sight, which listing is current, and whether its filings were asked
    // for. The model never shows another listing's filings, asks for nothing
    // out of sight, and shows the current listing's once it was asked for.
    void filingsFollowSightAndSwitchesAtRandom()
    {
        m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), filingNamingItsSymbol);
        auto answerAgain = qScopeGuard([this] { m_fixture.proxy.server.setVendorMethod(QStringLiteral("getFilings.xml"), {}); });
        // The environment can ask for a longer run. A value that is no number is read as 0, and
        // then no sequence runs at all.
        const int sequences = qEnvironmentVariableIsSet("QUORVANE_FILINGS_SEQUENCES")
            ? qEnvironmentVariableIntValue("QUORVANE_FILINGS_SEQUENCES")
            : 40;
        // A failure names its seed. Setting that seed with a single sequence repeats the same
        // steps, as each sequence takes its seed from this one plus its number.
        const quint32 firstSeed = qEnvironmentVariableIsSet("QUORVANE_FILINGS_SEED")
            ? quint32(qEnvironmentVariableIntValue("QUORVANE_FILINGS_SEED"))
            : 20261217u;
        // Few symbols, so that a random switch often picks the current listing again or returns to
        // one left shortly before.
        const QStringList symbols{company(), company(1), company(2), company(3)};
        const auto filedBy = [](const QString &symbol) { return QStringList{QStringLiteral("Filed by ") + symbol}; };

        for (int sequence = 0; sequence < sequences; ++sequence) {
            const quint32 seed = firstSeed + quint32(sequence);
            QRandomGenerator random(seed);
            SecFilingsModel filings(m_fixture.provider.get(), nullptr);
            // The reference.
            bool inSight = true;
            QString current;
            bool askedForCurrent = false;
            int expectedRequests = 0;
            // Requests of the previous sequence's model must be over before the record is cleared,
            // or they would be counted against this one.
            QVERIFY(idle());
            m_fixture.proxy.server.clearReceivedRequests();
            QStringList steps;
            // Takes its variables by reference, so the message holds the steps up to the moment of
            // the failure.
            const auto failed = [&] { return QStringLiteral("seed %1 after %2").arg(seed).arg(steps.join(QStringLiteral(", "))); };

            for (int step = 0; step < 12; ++step) {
                const int kind = random.bounded(4);
                // Until a first listing is chosen, a draw of 1 switches instead of hiding. Hiding
                // is therefore always done with a listing set.
                if (kind == 0 || (kind == 1 && current.isEmpty())) {
                    current = symbols.at(random.bounded(symbols.size()));
                    steps << QStringLiteral("switch to ") + current;
                    filings.setListingId(m_fixture.listingOf(current));
                    // Assigned and not merged with the old value: a switch starts over, even to
                    // the same symbol. In sight it asks at once, and out of sight the request is
                    // still owed.
                    askedForCurrent = inSight;
                    expectedRequests += inSight ? 1 : 0;
                    QVERIFY2(filings.rowCount() == 0, qPrintable(failed()));
                } else if (kind == 1) {
                    steps << QStringLiteral("hide");
                    filings.setInSight(false);
                    inSight = false;
                } else if (kind == 2) {
                    steps << QStringLiteral("show");
                    filings.setInSight(true);
                    // Showing costs a request just when the page was hidden and the current
                    // listing has not been asked for. Showing it twice, or after a hide without a
                    // switch, costs none. The test reads inSight before it is updated below.
                    if (!inSight && !current.isEmpty() && !askedForCurrent) {
                        askedForCurrent = true;
                        ++expectedRequests;
                    }
                    inSight = true;
                } else {
                    steps << QStringLiteral("pause");
                    QVERIFY2(idle(), qPrintable(failed()));
                    // idle() covers the provider, and these few milliseconds let the model take in
                    // what has landed before it is compared.
                    QTest::qWait(5);
                    // A request of a listing left may be dropped before it
                    // goes out; no request goes out that the reference did not send.
                    const QList<Items> asked = filingsRequests();
                    // An upper bound and not an equality, since a request may be dropped on a
                    // quick switch. The next check makes sure that the current listing's own
                    // request is not the one missing.
                    QVERIFY2(asked.size() <= expectedRequests, qPrintable(failed()));
                    if (askedForCurrent) {
                        // Requests on parallel connections arrive in any order.
                        const bool currentAsked = std::any_of(asked.cbegin(), asked.cend(), [&current](const Items &items) {
                            return ResearchFixture::itemValue(items, QStringLiteral("symbol")) == current;
                        });
                        QVERIFY2(currentAsked, qPrintable(failed()));
                        // After a pause the answer has landed, so the filings must be there. The
                        // check after each step below is weaker and allows an empty list, because
                        // an answer may still be on its way.
                        QVERIFY2(descriptions(filings) == filedBy(current), qPrintable(failed()));
                    } else {
                        QVERIFY2(filings.rowCount() == 0, qPrintable(failed()));
                    }
                }
                // Whatever the moment, no other listing's filings show.
                const QStringList shown = descriptions(filings);
                QVERIFY2(shown.isEmpty() || shown == filedBy(current), qPrintable(failed()));
                QVERIFY2(filings.isInSight() == inSight, qPrintable(failed()));
            }
            // Lets the last requests end while their model is still alive, before the next
            // sequence builds its own.
            QVERIFY(idle());
        }
    }
};

// Supplies main() with an application object, which the override cursors and the event loop need.
// The moc file is included below because the class with Q_OBJECT is declared in this source and
// not in a header.
QTEST_MAIN(TestResearchModels)
#include "tst_researchmodels.moc"
