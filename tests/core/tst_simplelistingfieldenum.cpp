/*
 * Checks the lookups between ids and display names for listing fields, markets, stock types and
 * sectors, and how the same ids and lookups appear in QML. The lookups read tables shared by the
 * whole process, so the slot that expects them unfilled is declared ahead of those that fill them,
 * and Qt Test runs slots in declaration order. Tests that need field, market or stock type names
 * call fillAll() themselves, so they can also be run singly. Expected field data sits in one
 * table, kFields, while the tests that use sectors supply their own, because fillAll() leaves
 * sectors alone.
 */
#include "../common/qmlwarningcheck.h"

#include <QtTest>

#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSet>

#include <simplelistingfieldenum.h>

using F = SimpleListingFieldEnum;

namespace {

// One expected catalogue entry. The rows are spelled out rather than derived from the enum, so a
// renumbered or renamed enumerator disagrees with its row instead of changing both sides at once.
// A new field needs a row here as well as a higher eCount, or catalogueIsComplete() fails.
struct FieldRow
{
    // Must equal the enumerator's numeric value. The tests use this number and not the row's
    // position, although the rows do run from 0 to 169 without a gap.
    int id;
    // Key as QMetaEnum spells it, without the enum's scope. It also serves as the tag of the data
    // row, so a failure names the field; the display name could not do that, since many rows have
    // an empty one.
    const char *enumerator;
    // Text expected for day 0. An empty string means the field has no display name, as with
    // eHigh1Min, and is compared like any other result.
    const char *name;
    // Text expected for a day other than 0. It repeats name except in six rows: ids 5, 6, 20, 22,
    // 30 and 160. There is no single prefix to derive it from: High becomes Yesterday High, but
    // Range becomes Prev Range.
    const char *yesterdayName;
};

// The published field catalogue: stored column lists, filters and the wire
// map all depend on these exact numbers and names.
const FieldRow kFields[] = {
    {0, "eBid", "Bid", "Bid"},
    {1, "eAsk", "Ask", "Ask"},
    {2, "eLast", "Last", "Last"},
    {3, "eNetChange", "Net Change", "Net Change"},
    {4, "ePercChange", "% Chg", "% Chg"},
    {5, "eTrades", "Trades", "Yesterday Trades"},
    {6, "eTurnover", "$Volume", "Yesterday $Volume"},
    {7, "eSpread", "Spread", "Spread"},
    {8, "eDayOpen", "Day Open", "Day Open"},
    {9, "ePrevDayOpen", "Prev Day Open", "Prev Day Open"},
    {10, "eOpen2DaysAgo", "Open 2 Days Ago", "Open 2 Days Ago"},
    {11, "eOpen3DaysAgo", "Open 3 Days Ago", "Open 3 Days Ago"},
    {12, "eOpen4DaysAgo", "Open 4 Days Ago", "Open 4 Days Ago"},
    {13, "eOpen5DaysAgo", "Open 5 Days Ago", "Open 5 Days Ago"},
    {14, "ePrevDayClose", "Prev Day Close", "Prev Day Close"},
    {15, "eClose2DaysAgo", "Close 2 Days Ago", "Close 2 Days Ago"},
    {16, "eClose3DaysAgo", "Close 3 Days Ago", "Close 3 Days Ago"},
    {17, "eClose4DaysAgo", "Close 4 Days Ago", "Close 4 Days Ago"},
    {18, "eClose5DaysAgo", "Close 5 Days Ago", "Close 5 Days Ago"},
    {19, "eDailyVolatility", "Daily Volatility", "Daily Volatility"},
    {20, "eDayRange", "Range", "Prev Range"},
    {21, "eRating", "Rating", "Rating"},
    {22, "eHigh", "High", "Yesterday High"},
    {23, "e2DayHigh", "2 Day High", "2 Day High"},
    {24, "e5DayHigh", "5 Day High", "5 Day High"},
    {25, "e10DayHigh", "10 Day High", "10 Day High"},
    {26, "e20DayHigh", "20 Day High", "20 Day High"},
    {27, "e40DayHigh", "40 Day High", "40 Day High"},
    {28, "e26WeekHigh", "26 Week High", "26 Week High"},
    {29, "e52WeekHigh", "52 Week High", "52 Week High"},
    {30, "eLow", "Low", "Yesterday Low"},
    {31, "e2DayLow", "2 Day Low", "2 Day Low"},
    {32, "e5DayLow", "5 Day Low", "5 Day Low"},
    {33, "e10DayLow", "10 Day Low", "10 Day Low"},
    {34, "e20DayLow", "20 Day Low", "20 Day Low"},
    {35, "e40DayLow", "40 Day Low", "40 Day Low"},
    {36, "e26WeekLow", "26 Week Low", "26 Week Low"},
    {37, "e52WeekLow", "52 Week Low", "52 Week Low"},
    {38, "e5SMA", "5 Simple Moving Average", "5 Simple Moving Average"},
    {39, "e10SMA", "10 Simple Moving Average", "10 Simple Moving Average"},
    {40, "e15SMA", "15 Simple Moving Average", "15 Simple Moving Average"},
    {41, "e20SMA", "20 Simple Moving Average", "20 Simple Moving Average"},
    {42, "e30SMA", "30 Simple Moving Average", "30 Simple Moving Average"},
    {43, "e60SMA", "60 Simple Moving Average", "60 Simple Moving Average"},
    {44, "e2ADV", "2 Day AVG Volume", "2 Day AVG Volume"},
    {45, "e5ADV", "5 Day AVG Volume", "5 Day AVG Volume"},
    {46, "e10ADV", "10 Day AVG Volume", "10 Day AVG Volume"},
    {47, "e15ADV", "15 Day AVG Volume", "15 Day AVG Volume"},
    {48, "e20ADV", "20 Day AVG Volume", "20 Day AVG Volume"},
    {49, "e30ADV", "30 Day AVG Volume", "30 Day AVG Volume"},
    {50, "e60ADV", "60 Day AVG Volume", "60 Day AVG Volume"},
    {51, "e2ADR", "2 ADR", "2 ADR"},
    {52, "e5ADR", "5 ADR", "5 ADR"},
    {53, "e10ADR", "10 ADR", "10 ADR"},
    {54, "e15ADR", "15 ADR", "15 ADR"},
    {55, "e20ADR", "20 ADR", "20 ADR"},
    {56, "e30ADR", "30 ADR", "30 ADR"},
    {57, "e60ADR", "60 ADR", "60 ADR"},
    {58, "e2ADT", "2 ADT", "2 ADT"},
    {59, "e5ADT", "5 ADT", "5 ADT"},
    {60, "e10ADT", "10 ADT", "10 ADT"},
    {61, "e15ADT", "15 ADT", "15 ADT"},
    {62, "e20ADT", "20 ADT", "20 ADT"},
    {63, "e30ADT", "30 ADT", "30 ADT"},
    {64, "e60ADT", "60 ADT", "60 ADT"},
    {65, "ePercChg5Mins", "5 min Percent Change", "5 min Percent Change"},
    {66, "ePercChg10Mins", "10 min Percent Change", "10 min Percent Change"},
    {67, "ePercChg20Mins", "20 min Percent Change", "20 min Percent Change"},
    {68, "ePercChg30Mins", "30 min Percent Change", "30 min Percent Change"},
    {69, "ePercChg3Days", "3 day Percent Change", "3 day Percent Change"},
    {70, "ePercChg5Days", "5 day Percent Change", "5 day Percent Change"},
    {71, "eChg5Mins", "5 min Net Change", "5 min Net Change"},
    {72, "eChg10Mins", "10 min Net Change", "10 min Net Change"},
    {73, "eChg20Mins", "20 min Net Change", "20 min Net Change"},
    {74, "eChg30Mins", "30 min Net Change", "30 min Net Change"},
    {75, "eChg5Days", "5 day Net Change", "5 day Net Change"},
    {76, "eX5SMA", "x5 SMA", "x5 SMA"},
    {77, "eX10SMA", "x10 SMA", "x10 SMA"},
    {78, "eX15SMA", "x15 SMA", "x15 SMA"},
    {79, "eX20SMA", "x20 SMA", "x20 SMA"},
    {80, "eX30SMA", "x30 SMA", "x30 SMA"},
    {81, "eX60SMA", "x60 SMA", "x60 SMA"},
    {82, "eX5ADV", "x5 ADV", "x5 ADV"},
    {83, "eX10ADV", "x10 ADV", "x10 ADV"},
    {84, "eX15ADV", "x15 ADV", "x15 ADV"},
    {85, "eX20ADV", "x20 ADV", "x20 ADV"},
    {86, "eX30ADV", "x30 ADV", "x30 ADV"},
    {87, "eX60ADV", "x60 ADV", "x60 ADV"},
    {88, "eX5ADR", "x5 ADR", "x5 ADR"},
    {89, "eX10ADR", "x10 ADR", "x10 ADR"},
    {90, "eX15ADR", "x15 ADR", "x15 ADR"},
    {91, "eX20ADR", "x20 ADR", "x20 ADR"},
    {92, "eX30ADR", "x30 ADR", "x30 ADR"},
    {93, "eX60ADR", "x60 ADR", "x60 ADR"},
    {94, "ePercOffHigh", "% Off High", "% Off High"},
    {95, "ePercOffLow", "% Off Low", "% Off Low"},
    {96, "ePercOff52H", "% Off 52 H", "% Off 52 H"},
    {97, "ePercOff52L", "% Off 52 L", "% Off 52 L"},
    {98, "ePercOffOpen", "% Off Open", "% Off Open"},
    {99, "eOffHigh", "$ Off High", "$ Off High"},
    {100, "eOffLow", "$ Off Low", "$ Off Low"},
    {101, "eOff52H", "$ Off 52 H", "$ Off 52 H"},
    {102, "eOff52L", "$ Off 52 L", "$ Off 52 L"},
    {103, "eOffOpen", "$ Off Open", "$ Off Open"},
    {104, "eAbsChg", "Abs $ Chng", "Abs $ Chng"},
    {105, "ePercAbsChg", "Abs % Chng", "Abs % Chng"},
    {106, "ePullback", "Pullback", "Pullback"},
    {107, "eReclimb", "Reclimb", "Reclimb"},
    {108, "eMoneyFlow", "Money Flow", "Money Flow"},
    {109, "eNewsCount", "News", "News"},
    {110, "eNewsCount2Days", "News2Days", "News2Days"},
    {111, "eNewsCount3Days", "News3Days", "News3Days"},
    {112, "eHigh1Min", "", ""},
    {113, "eHigh5Min", "", ""},
    {114, "eHigh15Min", "", ""},
    {115, "eHigh30Min", "", ""},
    {116, "eHigh60Min", "", ""},
    {117, "eLow1Min", "", ""},
    {118, "eLow5Min", "", ""},
    {119, "eLow15Min", "", ""},
    {120, "eLow30Min", "", ""},
    {121, "eLow60Min", "", ""},
    {122, "eOpen1Min", "", ""},
    {123, "eOpen5Min", "", ""},
    {124, "eOpen15Min", "", ""},
    {125, "eOpen30Min", "", ""},
    {126, "eOpen60Min", "", ""},
    {127, "eVolume1Min", "", ""},
    {128, "eVolume5Min", "", ""},
    {129, "eVolume15Min", "", ""},
    {130, "eVolume30Min", "", ""},
    {131, "eVolume60Min", "", ""},
    {132, "ePERatio", "P/E Ratio", "P/E Ratio"},
    {133, "eEPS", "EPS", "EPS"},
    {134, "eStockType", "Stock Type", "Stock Type"},
    {135, "eMarketId", "Market Id", "Market Id"},
    {136, "eVWAP", "VWAP", "VWAP"},
    {137, "eBidSize", "", ""},
    {138, "eAskSize", "", ""},
    {139, "eBidChange", "", ""},
    {140, "eAskChange", "", ""},
    {141, "eTradeSize", "", ""},
    {142, "eShortInterestRatio", "Short Interest Ratio", "Short Interest Ratio"},
    {143, "eHalted", "", ""},
    {144, "eSSR", "", ""},
    {145, "eEarningsCount", "Earnings", "Earnings"},
    {146, "eEarningsCount2Days", "Earnings2Days", "Earnings2Days"},
    {147, "eEarningsCount3Days", "Earnings3Days", "Earnings3Days"},
    {148, "eFilingsCount", "Filings", "Filings"},
    {149, "eFilingsCount2Days", "Filings2Days", "Filings2Days"},
    {150, "eFilingsCount3Days", "Filings3Days", "Filings3Days"},
    {151, "eSector", "Sector", "Sector"},
    {152, "eTime", "Time", "Time"},
    {153, "eLastTradeTime", "Last Trade Time", "Last Trade Time"},
    {154, "eLastHighTime", "Last High", "Last High"},
    {155, "eLastLowTime", "Last Low", "Last Low"},
    {156, "eLastChangeTime", "", ""},
    {157, "eMarketCapitalization", "Market Capitalization", "Market Capitalization"},
    {158, "eOutstandingShares", "Outstanding Shares", "Outstanding Shares"},
    {159, "eFloat", "Float", "Float"},
    {160, "eVolume", "Volume", "Yesterday Volume"},
    {161, "eHaltTime", "", ""},
    {162, "eSSRTime", "", ""},
    {163, "eSymbol", "Symbol", "Symbol"},
    {164, "eCompanyName", "Company Name", "Company Name"},
    {165, "eMarket", "Market", "Market"},
    {166, "eMMID", "", ""},
    {167, "eSectorName", "Sector Name", "Sector Name"},
    {168, "eIndustry", "Industry", "Industry"},
    {169, "eSubIndustry", "Sub-Industry", "Sub-Industry"},
};

// Sectors are left out because fillSectors() needs names passed in, while these three take no
// arguments. Calling this again leaves the lookups as they were, which refillingChangesNothing()
// checks, so a test can call it without knowing what ran before.
void fillAll()
{
    F::fillFields();
    F::fillMarkets();
    F::fillStockTypes();
}

} // namespace

Q_DECLARE_METATYPE(F::Type)

class TestSimpleListingFieldEnum : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot with this name once, before the first test, so the check is installed
    // by the time the QML test creates its engines.
    void initTestCase() { QmlWarningCheck::install(); }
    // Runs first: the tables are process-wide and start empty.
    void lookupsBeforeFilling()
    {
        // Until the fill, a valid id gives an empty name for either day. Ids from eCount (170) up
        // answer Indicator even now, so that text does not depend on fillFields().
        QCOMPARE(F::getFieldName(F::eBid), QString());
        QCOMPARE(F::getFieldName(F::eHigh, 1), QString());
        QCOMPARE(F::getFieldName(static_cast<F::Type>(170)), QStringLiteral("Indicator"));
        // A field name that is not found comes back as eCount with day 1. Callers have to test the
        // first part of the pair, because day 1 is also what a genuine yesterday name returns.
        QCOMPARE(F::getFieldType(QStringLiteral("Bid")), F::FieldRef(F::eCount, 1));
        // Markets and stock types report a miss as -1 instead. Zero would not do for stock types,
        // where it is the code of Regular securities.
        QCOMPARE(F::getMarketCode(QStringLiteral("NYSE")), -1);
        QCOMPARE(F::getStockTypeCode(QStringLiteral("ETFs")), -1);
        QCOMPARE(F::getStockTypeName(F::ETF), QString());
        // Holds only while no fillSectors() call has run in this process; sectors() and the QML
        // test both make one.
        QVERIFY(F::getSectorIDs().isEmpty());
        // The initial data names markets before anything filled the tables.
        QCOMPARE(F::getMarketName(F::PINKSHEETS), QStringLiteral("OTC Markets"));
        QCOMPARE(F::getMarketCode(QStringLiteral("otc markets")), int(F::PINKSHEETS));
    }

    void catalogue_data()
    {
        // Qt Test runs this before catalogue() and then calls catalogue() once per row, 170 times
        // here. The column names must match the QFETCH names, and values must be streamed in
        // column order.
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("enumerator");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("yesterdayName");
        // The strings are converted explicitly because column types are strict: Qt Test turns a
        // bare const char * into a QString, which would not fit the QByteArray column.
        for (const FieldRow &row : kFields)
            QTest::newRow(row.enumerator) << row.id << QByteArray(row.enumerator)
                                          << QString::fromLatin1(row.name)
                                          << QString::fromLatin1(row.yesterdayName);
    }
    void catalogue()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, enumerator);
        QFETCH(QString, name);
        QFETCH(QString, yesterdayName);
        fillAll();

        const QMetaEnum meta = QMetaEnum::fromType<F::Type>();
        bool ok = false;
        // Checked in both directions. keyToValue() returns -1 for an unknown key, and ok confirms
        // that the key was really found; valueToKey() then shows that the number leads back to the
        // same key.
        QCOMPARE(meta.keyToValue(enumerator.constData(), &ok), id);
        QVERIFY(ok);
        QCOMPARE(QByteArray(meta.valueToKey(id)), enumerator);

        const auto type = static_cast<F::Type>(id);
        // Day defaults to 0. Day 7 must read the same as day 1, so the argument works as today or
        // not today, not as a count of days back.
        QCOMPARE(F::getFieldName(type), name);
        QCOMPARE(F::getFieldName(type, 0), name);
        QCOMPARE(F::getFieldName(type, 1), yesterdayName);
        QCOMPARE(F::getFieldName(type, 7), yesterdayName);

        // Name -> id. Every display name but the empty one is unique.
        if (name.isEmpty()) {
            // Many fields share the empty name, so the reverse lookup can return just one of them.
            // The expected one is eMMID (166), the highest id without a name, which fits later
            // entries replacing earlier ones. Naming eMMID, or leaving a field above it unnamed,
            // can therefore move this answer.
            QCOMPARE(F::getFieldType(name), F::FieldRef(F::eMMID, 0));
        } else {
            // Matching ignores case, so all three spellings must reach the same id. Day 0 is
            // expected even where the yesterday name is identical, as for Bid: today's meaning
            // wins.
            QCOMPARE(F::getFieldType(name), F::FieldRef(type, 0));
            QCOMPARE(F::getFieldType(name.toUpper()), F::FieldRef(type, 0));
            QCOMPARE(F::getFieldType(name.toLower()), F::FieldRef(type, 0));
        }
        // Only names that differ between the days can give day 1. Yesterday Volume yields eVolume
        // with day 1, but looking up the yesterday name of eBid yields day 0, since the text is
        // the same as today's.
        if (yesterdayName != name) {
            QCOMPARE(F::getFieldType(yesterdayName), F::FieldRef(type, 1));
            QCOMPARE(F::getFieldType(yesterdayName.toUpper()), F::FieldRef(type, 1));
        }
    }

    void catalogueIsComplete()
    {
        fillAll();
        const QMetaEnum meta = QMetaEnum::fromType<F::Type>();
        // The 170 fields plus eCount itself make 171 keys. With catalogue() checking each row,
        // these counts show that no enumerator is left without one.
        QCOMPARE(meta.keyCount(), 171);
        QCOMPARE(meta.keyToValue("eCount"), 170);
        QCOMPARE(int(sizeof kFields / sizeof kFields[0]), int(F::eCount));

        int differing = 0;
        // Each comparison adds 0 or 1. The six hits are Trades, $Volume, Range, High, Low and
        // Volume; giving another field its own yesterday name means changing this count as well as
        // kFields.
        for (int id = 0; id < F::eCount; ++id)
            differing += F::getFieldName(F::Type(id)) != F::getFieldName(F::Type(id), 1);
        QCOMPARE(differing, 6);
    }

    void fieldName_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("expected");
        // Literals can go straight into a QString column here, because Qt Test converts const char
        // * to QString itself.
        QTest::newRow("high") << int(F::eHigh) << 0 << "High";
        QTest::newRow("high yesterday") << int(F::eHigh) << 1 << "Yesterday High";
        QTest::newRow("bid yesterday") << int(F::eBid) << 1 << "Bid";
        QTest::newRow("volume yesterday") << int(F::eVolume) << 1 << "Yesterday Volume";
        QTest::newRow("turnover") << int(F::eTurnover) << 0 << "$Volume";
        QTest::newRow("perc change") << int(F::ePercChange) << 0 << "% Chg";
        QTest::newRow("unnamed") << int(F::eHigh1Min) << 0 << "";
        QTest::newRow("mmid") << int(F::eMMID) << 1 << "";
        QTest::newRow("sub-industry") << int(F::eSubIndustry) << 0 << "Sub-Industry";
        // Ids outside the catalogue split two ways: from 170 up the name is Indicator whatever the
        // day, while negative ids give an empty name. 500 and -5 make sure the lookup copes with
        // ids that are not just one step past either end.
        QTest::newRow("first indicator") << 170 << 0 << "Indicator";
        QTest::newRow("indicator yesterday") << 500 << 1 << "Indicator";
        QTest::newRow("negative") << -1 << 0 << "";
        QTest::newRow("negative yesterday") << -5 << 1 << "";
    }
    void fieldName()
    {
        QFETCH(int, id);
        QFETCH(int, day);
        QFETCH(QString, expected);
        fillAll();
        QCOMPARE(F::getFieldName(static_cast<F::Type>(id), day), expected);
    }

    void fieldType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("day");
        QTest::newRow("capitals") << "LAST" << int(F::eLast) << 0;
        QTest::newRow("yesterday volume lower") << "yesterday volume" << int(F::eVolume) << 1;
        QTest::newRow("prev range") << "Prev Range" << int(F::eDayRange) << 1;
        QTest::newRow("range") << "Range" << int(F::eDayRange) << 0;
        QTest::newRow("yesterday $volume") << "Yesterday $Volume" << int(F::eTurnover) << 1;
        QTest::newRow("in both tables means today") << "Bid" << int(F::eBid) << 0;
        QTest::newRow("empty") << "" << int(F::eMMID) << 0;
        QTest::newRow("unknown") << "Bogus Field" << int(F::eCount) << 1;
        QTest::newRow("enumerator is not a name") << "eLast" << int(F::eCount) << 1;
        // Indicator is an answer given for ids from 170 up, not a stored name, so it does not
        // resolve back to an id.
        QTest::newRow("indicator") << "Indicator" << int(F::eCount) << 1;
        // Apart from case, the text must match exactly. A doubled space, a leading space or a
        // missing hyphen each turn a known name into a miss, so callers have to tidy user input
        // before the lookup.
        QTest::newRow("extra space") << "Net  Change" << int(F::eCount) << 1;
        QTest::newRow("leading space") << " Bid" << int(F::eCount) << 1;
        QTest::newRow("punctuation matters") << "Sub Industry" << int(F::eCount) << 1;
    }
    void fieldType()
    {
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(int, day);
        fillAll();
        const F::FieldRef ref = F::getFieldType(name);
        // Compared part by part, so a failure shows whether the id or the day is off.
        QCOMPARE(int(ref.first), id);
        QCOMPARE(ref.second, day);
    }

    void refillingChangesNothing()
    {
        fillAll();
        // Holds both names of each id, 340 strings in a fixed order, so an entry that a repeated
        // fill changed or dropped shows up as a difference.
        QStringList before;
        for (int id = 0; id < F::eCount; ++id)
            before << F::getFieldName(F::Type(id)) << F::getFieldName(F::Type(id), 1);
        fillAll();
        fillAll();
        QStringList after;
        for (int id = 0; id < F::eCount; ++id)
            after << F::getFieldName(F::Type(id)) << F::getFieldName(F::Type(id), 1);
        QCOMPARE(after, before);
        // The lists cover id to name only. These two lines check the opposite direction after the
        // repeated fills, again with lower case input.
        QCOMPARE(F::getFieldType(QStringLiteral("yesterday high")), F::FieldRef(F::eHigh, 1));
        QCOMPARE(F::getMarketCode(QStringLiteral("nasdaq")), int(F::NASDAQ));
    }

    void markets_data()
    {
        QTest::addColumn<int>("market");
        QTest::addColumn<QString>("name");
        QTest::newRow("NYSE") << int(F::NYSE) << "NYSE";
        QTest::newRow("NASDAQ") << int(F::NASDAQ) << "NASDAQ";
        QTest::newRow("AMEX") << int(F::AMEX) << "AMEX";
        // Display names need not follow the enumerators: OTCBB reads OTC BB with a space, and
        // PINKSHEETS reads OTC Markets. Code that has the enumerator's text must not pass it to
        // getMarketCode().
        QTest::newRow("OTCBB") << int(F::OTCBB) << "OTC BB";
        QTest::newRow("PINKSHEETS") << int(F::PINKSHEETS) << "OTC Markets";
        QTest::newRow("BATS") << int(F::BATS) << "BATS";
    }
    void markets()
    {
        QFETCH(int, market);
        QFETCH(QString, name);
        fillAll();
        QCOMPARE(F::getMarketName(static_cast<F::Markets>(market)), name);
        QCOMPARE(F::getMarketCode(name), market);
        QCOMPARE(F::getMarketCode(name.toLower()), market);
        QCOMPARE(F::getMarketCode(name.toUpper()), market);
    }

    void unknownMarkets()
    {
        fillAll();
        // A market without a name gives an empty string; there is no fallback text like the
        // Indicator of the fields.
        QCOMPARE(F::getMarketName(F::INVALID_MARKET), QString());
        QCOMPARE(F::getMarketName(static_cast<F::Markets>(0)), QString());
        QCOMPARE(F::getMarketName(static_cast<F::Markets>(7)), QString());
        QCOMPARE(F::getMarketCode(QStringLiteral("otc bb")), int(F::OTCBB));
        // An enumerator name is not a display name.
        QCOMPARE(F::getMarketCode(QStringLiteral("OTCBB")), -1);
        // The -1 returned for a miss is also the value of INVALID_MARKET, as the QML test shows,
        // so a failed code handed on to getMarketName() ends in an empty name.
        QCOMPARE(F::getMarketCode(QString()), -1);
    }

    void stockTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        // Indexed by enum value, so the order matters: Regular securities is 0, ETFs is 25 and
        // Others is 28. Z and L share the single entry 24, and there is no entry for X. Inserting
        // a line in the middle would shift the expected value of those after it.
        const char *const names[] = {
            "Regular securities", "A - Class A Shares", "B - Class B Shares",
            "C - Issuer Qualification Exception", "D - New Issue",
            "E - Delinquent (in regard to SEC filings)", "F - Foreign Issue",
            "G - First Convertible Bond", "H - Second Convertible Bond", "I - Third Convertible Bond",
            "J - Voting", "K - Non-voting", "M - Fourth Preferred Issue", "N - Third Preferred Issue",
            "O - Second Preferred Issue", "P - First Preferred Issue", "Q - Bankruptcy",
            "R - Rights Issue", "S - Shares of Beneficial Interest",
            "T - Securities with warrants or rights", "U - Units",
            "V - When issued or when distributed", "W - Warrants", "Y - American Depository Receipt",
            "Z or L - Miscellaneous Situation", "ETFs", "ETNs", "Indices", "Others"};
        const QMetaEnum meta = QMetaEnum::fromType<F::StockTypes>();
        // 29 is the length of names, for values 0 to 28. The loop relies on the enum having no gap
        // there, because valueToKey() returns null for a value without an enumerator and a row
        // needs a tag.
        for (int value = 0; value < 29; ++value)
            QTest::newRow(meta.valueToKey(value)) << value << QString::fromLatin1(names[value]);
    }
    void stockTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        fillAll();
        QCOMPARE(F::getStockTypeName(static_cast<F::StockTypes>(type)), name);
        QCOMPARE(F::getStockTypeCode(name), type);
        QCOMPARE(F::getStockTypeCode(name.toUpper()), type);
    }

    void unknownStockTypes()
    {
        fillAll();
        // ETFS finds ETFs because case is ignored. ETF is the enumerator, one letter short of the
        // display name, and misses below.
        QCOMPARE(F::getStockTypeCode(QStringLiteral("ETFS")), int(F::ETF));
        QCOMPARE(F::getStockTypeName(static_cast<F::StockTypes>(29)), QString());
        QCOMPARE(F::getStockTypeName(F::InvalidStockType), QString());
        QCOMPARE(F::getStockTypeCode(QStringLiteral("X")), -1);
        QCOMPARE(F::getStockTypeCode(QStringLiteral("ETF")), -1);
        QCOMPARE(QMetaEnum::fromType<F::StockTypes>().keyToValue("ZorL"), 24);
        // X is neither a display name nor an enumerator, so both routes end in -1, which QMetaEnum
        // also uses for an unknown key.
        QCOMPARE(QMetaEnum::fromType<F::StockTypes>().keyToValue("X"), -1);
    }

    void stockTypeHash()
    {
        // Without a seed, the hash is expected to be the plain enum value. In the set below ETF is
        // given twice and stored once, so three entries leave a size of 2.
        QCOMPARE(qHash(F::ETF), 25u);
        QCOMPARE(qHash(F::RegularSecurities), 0u);
        QSet<F::StockTypes> set{F::ETF, F::ETN, F::ETF};
        QCOMPARE(set.size(), 2);
        QVERIFY(set.contains(F::ETN));
        QVERIFY(!set.contains(F::A));
    }

    void sectors()
    {
        F::fillSectors({{0, QStringLiteral("Technology")}, {1, QStringLiteral("Health Care")}});
        QCOMPARE(F::getSectorCode(QStringLiteral("HEALTH CARE")), 1);
        QCOMPARE(F::getSectorName(1), QStringLiteral("Health Care"));
        QList<int> ids = F::getSectorIDs();
        // Sorted first, so the comparison does not depend on the order in which getSectorIDs()
        // returns the ids.
        std::sort(ids.begin(), ids.end());
        // The extra parentheses keep the comma inside the braces from being taken as another macro
        // argument. The one-element list further down has no comma and needs none.
        QCOMPARE(ids, (QList<int>{0, 1}));

        F::fillSectors({{0, QStringLiteral("Energy")}});
        // Names from the earlier fill still resolve; the id table is replaced.
        QCOMPARE(F::getSectorCode(QStringLiteral("technology")), 0);
        // Both technology and energy now give 0, but 0 reads Energy. Going from name to code and
        // back is therefore not reversible across fills: technology comes back as Energy. Id 1
        // loses its name because the second fill does not include it.
        QCOMPARE(F::getSectorCode(QStringLiteral("energy")), 0);
        QCOMPARE(F::getSectorName(0), QStringLiteral("Energy"));
        QCOMPARE(F::getSectorName(1), QString());
        QCOMPARE(F::getSectorIDs(), QList<int>{0});
        QCOMPARE(F::getSectorCode(QStringLiteral("Utilities")), -1);
        QCOMPARE(F::getSectorName(-1), QString());
    }

    void qmlSeesEnumerationsAndLookups()
    {
        fillAll();
        // Id 3 is not used by sectors(), so the name read from QML further down has to come from
        // this call.
        F::fillSectors({{3, QStringLiteral("Financials")}});
        // Must come before a component that imports SimpleListingFieldEnum 1.0 is created, or the
        // import cannot be resolved. One call serves both engines.
        SimpleListingFieldEnum::registerQmlType();
        // Two engines, as the main window and each tab have their own.
        for (int round = 0; round < 2; ++round) {
            // Locals are destroyed in reverse order: the created object first, then the component
            // and field, and the engine last. Keep the engine at the top, since the object and the
            // component depend on it.
            QQmlEngine engine;
            SimpleListingFieldEnum field;
            engine.rootContext()->setContextProperty(QStringLiteral("Field"), &field);
            QQmlComponent component(&engine);
            // QML reads enumerators through the type name FieldId but calls the lookups on the
            // context property Field, because functions need an object there even though C++ calls
            // them as statics. The id 171 lies past eCount and so takes the Indicator path.
            component.setData(R"(
                import QtQml 2.15
                import SimpleListingFieldEnum 1.0
                QtObject {
                    property int last: FieldId.eLast
                    property int symbolRole: FieldId.eSymbol + 256
                    property int count: FieldId.eCount
                    property int nasdaq: FieldId.NASDAQ
                    property int etf: FieldId.ETF
                    property int invalidMarket: FieldId.INVALID_MARKET
                    property string highYesterday: Field.getFieldName(FieldId.eHigh, 1)
                    property string high: Field.getFieldName(FieldId.eHigh)
                    property string indicator: Field.getFieldName(171)
                    property string market: Field.getMarketName(FieldId.PINKSHEETS)
                    property string stockType: Field.getStockTypeName(FieldId.ETN)
                    property string sector: Field.getSectorName(3)
                    property QtObject made: FieldId {}
                    function tamper() { FieldId.eLast = 99; return FieldId.eLast }
                })", QUrl());
            // create() hands the object to the caller, hence the scoped pointer. It returns null
            // when the text does not compile or an import fails, and errorString() then gives the
            // reason.
            QScopedPointer<QObject> object(component.create());
            QVERIFY2(object, qPrintable(component.errorString()));
            QCOMPARE(object->property("last").toInt(), 2);
            // eSymbol is 163, and 163 + 256 = 419, so an enumerator can be used in QML arithmetic
            // as a plain number.
            QCOMPARE(object->property("symbolRole").toInt(), 419);
            QCOMPARE(object->property("count").toInt(), 170);
            QCOMPARE(object->property("nasdaq").toInt(), 2);
            QCOMPARE(object->property("etf").toInt(), 25);
            QCOMPARE(object->property("invalidMarket").toInt(), -1);
            QCOMPARE(object->property("highYesterday").toString(), QStringLiteral("Yesterday High"));
            QCOMPARE(object->property("high").toString(), QStringLiteral("High"));
            QCOMPARE(object->property("indicator").toString(), QStringLiteral("Indicator"));
            QCOMPARE(object->property("market").toString(), QStringLiteral("OTC Markets"));
            QCOMPARE(object->property("stockType").toString(), QStringLiteral("ETNs"));
            QCOMPARE(object->property("sector").toString(), QStringLiteral("Financials"));
            // FieldId {} must create a real SimpleListingFieldEnum, so the type has to stay
            // creatable and not become a mere holder of enumerators. The cast gives null for an
            // object of another class.
            QVERIFY(qobject_cast<SimpleListingFieldEnum *>(object->property("made").value<QObject *>()));

            // The ids are shared by every view: a script cannot change them.
            QVariant tampered;
            // A function declared in QML without types returns a QVariant, so the return argument
            // must be one too. The assignment inside tamper() must also not abort the function,
            // since the 2 is read after it.
            QVERIFY(QMetaObject::invokeMethod(object.data(), "tamper", Q_RETURN_ARG(QVariant, tampered)));
            QCOMPARE(tampered.toInt(), 2);
        }
    }
};

// Nothing here opens a window, so a QCoreApplication is enough. The moc include that follows is
// needed because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSimpleListingFieldEnum)
#include "tst_simplelistingfieldenum.moc"
