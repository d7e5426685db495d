/*
 * Feeds snapshots and later packets to a fresh ListingDatastore through setValues and checks what
 * is stored for the listing. A packet's fields are applied in a fixed order, not the hash's, so
 * that the operands of a derived field are in place before it is computed; a later packet
 * recomputes from the stored operands. Besides the derived prices, ratios and ranges, the tests
 * cover rewritten market codes, numbered sectors, the symbol index and the kind of number each
 * slot holds. Most tests are table-driven, and expected figures are worked out from the inputs by
 * the same formulas.
 */
#include <QtTest>

#include "serialmessagehandler.h"
#include "storetestaccess.h"

#include <formatnumeric.h>
#include <initialdataprocessor.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>

#include <cmath>

using F = SimpleListingFieldEnum;


namespace {

const ListingId Listing(7);

// The raw slot of today's record, to tell floats, ints and 64-bit values apart.
Variant slot(const ListingDatastore &store, const ListingId &listing, int field)
{
    // Reads the record directly because getValue's QVariant is not what the isInt and isLong
    // checks are about. The record's read lock is held while the field is copied out, and a
    // listing without a record for today gives a default Variant.
    const ListingData *record = StoreAccess::todayRecord(store, listing);
    if (!record)
        return Variant();
    StoreReadLocker locker(record->getLock());
    return record->getSimpleFieldVariant(field);
}

// A missing field reads as 0 here, so tests for which absence matters check isValid on getValue as
// well.
float number(const ListingDatastore &store, int field, const ListingId &listing = Listing)
{
    return store.getValue(listing, field).toFloat();
}

// One full snapshot as a Level I server sends it for a listing.
FieldValueMap fullSnapshot()
{
    // The inputs are picked for easy results: Last 11.5 over a previous close of 10 is up 15
    // percent, and a turnover of 11,500,000 over a volume of 1,000,000 gives a VWAP of 11.5.
    FieldValueMap values;
    values.insert(F::eSymbol, QStringLiteral("abcd"));
    values.insert(F::eCompanyName, QStringLiteral("Abcd Holdings"));
    values.insert(F::eMarket, QStringLiteral("NSD"));
    values.insert(F::eSector, QStringLiteral("Technology"));
    values.insert(F::eBid, 11.0f);
    values.insert(F::eAsk, 11.25f);
    values.insert(F::eLast, 11.5f);
    values.insert(F::eTrades, 1234);
    values.insert(F::eDayOpen, 10.5f);
    values.insert(F::ePrevDayClose, 10.0f);
    values.insert(F::eClose3DaysAgo, 9.2f);
    values.insert(F::eClose5DaysAgo, 8.0f);
    values.insert(F::eHigh, 12.0f);
    values.insert(F::eLow, 10.0f);
    values.insert(F::e5DayHigh, 11.0f);   // below Last: raised to it
    values.insert(F::e52WeekHigh, 15.0f); // above Last: stays
    values.insert(F::e5DayLow, 12.5f);    // above Last: lowered to it
    values.insert(F::e52WeekLow, 4.0f);
    values.insert(F::e5SMA, 10.0f);
    values.insert(F::e5ADV, 500000.0f);
    values.insert(F::e5ADR, 0.5f);
    values.insert(F::eTurnover, 11500000.0f);
    values.insert(F::eVolume, 1000000LL);
    values.insert(F::eOutstandingShares, 5000000000LL);
    values.insert(F::eMarketCapitalization, 1LL); // the server's figure is recomputed
    return values;
}

} // namespace

class TestInitialDataProcessor : public QObject
{
    Q_OBJECT
private slots:
    // The market table is filled by a static call, so once before the first test serves all the
    // stores created below.
    void initTestCase()
    {
        SerialMessageHandler::install();
        SimpleListingFieldEnum::fillMarkets();
    }

    void applicationOrderIsFixedAndComplete()
    {
        const auto &order = InitialDataProcessor::applicationOrder();
        // Comparing the number of distinct ids with eCount shows up a field that was added to the
        // enum but not to the order.
        QSet<int> seen;
        for (int id : order)
            seen.insert(id);
        QCOMPARE(seen.size(), F::eCount);
        QCOMPARE(order.front(), int(F::eTime));
        // Last comes late because so many fields are measured from it; their other operands must
        // be stored by then.
        QCOMPARE(order[order.size() - 3], int(F::eLast));
        // After Last, since storing Last raises the trade count: a count sent by the server has to
        // overwrite the raised one.
        QCOMPARE(order[order.size() - 2], int(F::eTrades));
        // At the very end, because the figure sent is replaced by Last times the outstanding
        // shares when both are known.
        QCOMPARE(order.back(), int(F::eMarketCapitalization));
        // Volume is known before any field below it is applied.
        QVERIFY(std::find(order.begin(), order.end(), int(F::eVolume))
                < std::find(order.begin(), order.end(), int(F::eTurnover)));
    }

    // Every derived field of a listing's first snapshot comes out right,
    // whatever order the hash keeps its entries in.
    void firstSnapshotDerivesEveryField()
    {
        ListingDatastore store;
        store.setValues(fullSnapshot(), Listing, ListingDatastore::Today);

        QCOMPARE(number(store, F::eSpread), 0.25f);
        QCOMPARE(number(store, F::eNetChange), 1.5f);
        QCOMPARE(number(store, F::ePercChange), 15.0f);
        QCOMPARE(number(store, F::eAbsChg), 1.5f);
        QCOMPARE(number(store, F::ePercAbsChg), 15.0f);
        // The three-day and five-day fields named as percentages hold plain ratios: 11.5 / 9.2 is
        // 1.25, not 25.
        QCOMPARE(number(store, F::ePercChg3Days), 11.5f / 9.2f);
        QCOMPARE(number(store, F::ePercChg5Days), 11.5f / 8.0f);
        QCOMPARE(number(store, F::eChg5Days), 3.5f);
        QCOMPARE(number(store, F::eX5SMA), 1.15f);
        // Volume over the five-day average volume: 1,000,000 / 500,000.
        QCOMPARE(number(store, F::eX5ADV), 2.0f);
        QCOMPARE(number(store, F::eVWAP), 11.5f);
        QCOMPARE(number(store, F::eTurnover), 11500000.0f);
        // Only Last moves the five-day high here: it becomes 11.5, although the day's High is 12.
        QCOMPARE(number(store, F::e5DayHigh), 11.5f);
        QCOMPARE(number(store, F::e52WeekHigh), 15.0f);
        QCOMPARE(number(store, F::e5DayLow), 11.5f);
        QCOMPARE(number(store, F::e52WeekLow), 4.0f);
        // The percentages off a high are measured down from the high and those off a low up from
        // the low, so both come out positive inside the range.
        QCOMPARE(number(store, F::ePercOffHigh), (1.0f - 11.5f / 12.0f) * 100.0f);
        QCOMPARE(number(store, F::ePercOffLow), 15.0f);
        QCOMPARE(number(store, F::ePercOff52H), (1.0f - 11.5f / 15.0f) * 100.0f);
        QCOMPARE(number(store, F::ePercOff52L), (11.5f / 4.0f - 1.0f) * 100.0f);
        QCOMPARE(number(store, F::ePercOffOpen), (11.5f / 10.5f - 1.0f) * 100.0f);
        QCOMPARE(number(store, F::eOffHigh), 0.5f);
        QCOMPARE(number(store, F::eOffLow), 1.5f);
        QCOMPARE(number(store, F::eOff52H), 3.5f);
        QCOMPARE(number(store, F::eOff52L), 7.5f);
        QCOMPARE(number(store, F::eOffOpen), 1.0f);
        // The share of the day's range given back from the high: (12 - 11.5) / (12 - 10) is 25
        // percent. Reclimb is the rest up to 100.
        QCOMPARE(number(store, F::ePullback), 25.0f);
        QCOMPARE(number(store, F::eReclimb), 75.0f);
        QCOMPARE(number(store, F::eDayRange), 2.0f);
        // The divisor is the middle of the day's range, (12 + 10) / 2 = 11, not Last, which is
        // 11.5.
        QCOMPARE(number(store, F::eDailyVolatility), 2.0f / 11.0f);
        // The day's range over the five-day average range: 2 / 0.5.
        QCOMPARE(number(store, F::eX5ADR), 4.0f);

        // The server's trade count wins over the one Last raised.
        QVERIFY(slot(store, Listing, F::eTrades).isInt());
        QCOMPARE(store.getValue(Listing, F::eTrades).toInt(), 1234);

        // Last times the shares, as an exact 64-bit integer.
        QVERIFY(slot(store, Listing, F::eMarketCapitalization).isLong());
        // 11.5 times 5,000,000,000 shares needs more than 32 bits, so the slot must hold a 64-bit
        // integer, not an int or a float.
        QCOMPARE(store.getValue(Listing, F::eMarketCapitalization).toLongLong(), 57500000000LL);
        QVERIFY(slot(store, Listing, F::eVolume).isLong());

        QCOMPARE(store.getValue(Listing, F::eMarketId).toInt(), int(F::NASDAQ));
        QCOMPARE(store.getValue(Listing, F::eMarket).toString(), QStringLiteral("NASDAQ"));
        // The sector arrives as a name but is stored as a number, 0 for the first name a store
        // sees; the name itself goes to eSectorName.
        QCOMPARE(store.getValue(Listing, F::eSector).toInt(), 0);
        QCOMPARE(store.getValue(Listing, F::eSectorName).toString(), QStringLiteral("Technology"));
        QCOMPARE(store.getValue(Listing, F::eSymbol).toString(), QStringLiteral("abcd"));
        // The symbol field keeps the case it was sent in, while the index is searched by the
        // upper-case form.
        QCOMPARE(store.getListingId(QStringLiteral("ABCD")), Listing);
    }

    // An invalid QVariant in the ask column means that the packet has no ask at all.
    void spread_data()
    {
        QTest::addColumn<QVariant>("bid");
        QTest::addColumn<QVariant>("ask");
        QTest::addColumn<float>("storedBid");
        QTest::addColumn<float>("spread");
        // The bid itself is corrected before the spread is taken, so the result is 10.25 - 0 and
        // not 10.75.
        QTest::newRow("negative bid becomes 0") << QVariant(-0.5f) << QVariant(10.25f) << 0.0f << 10.25f;
        // Here the bid stays as sent and only the spread is clamped: 10.25 - 10.3 would be
        // negative.
        QTest::newRow("crossed quote clamps to 0") << QVariant(10.3f) << QVariant(10.25f) << 10.3f << 0.0f;
        QTest::newRow("ordinary") << QVariant(10.0f) << QVariant(10.25f) << 10.0f << 0.25f;
        QTest::newRow("no ask yet") << QVariant(10.0f) << QVariant() << 10.0f << 0.0f;
    }
    void spread()
    {
        QFETCH(QVariant, bid);
        QFETCH(QVariant, ask);
        QFETCH(float, storedBid);
        QFETCH(float, spread);
        ListingDatastore store;
        FieldValueMap values{{F::eBid, bid}};
        if (ask.isValid())
            values.insert(F::eAsk, ask);
        store.setValues(values, Listing, ListingDatastore::Today);
        QCOMPARE(number(store, F::eBid), storedBid);
        QCOMPARE(number(store, F::eSpread), spread);
    }

    // From about $512 up two penny prices are floats whose plain difference
    // is a hundredth off in the fourth decimal (0.0099 for one cent).
    void differencesShowTheirCents_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<FieldValueMap>("values");
        QTest::addColumn<QString>("shown");
        QTest::newRow("spread of a cent over a thousand")
            << int(F::eSpread) << FieldValueMap{{F::eBid, 1234.56f}, {F::eAsk, 1234.57f}} << "0.01";
        // Floats between 4096 and 8192 are 1/2048 apart, about 0.0005, so each price can be off by
        // half of that and their difference by a whole step. This is the coarsest case in the
        // table.
        QTest::newRow("spread of a cent at four thousand")
            << int(F::eSpread) << FieldValueMap{{F::eBid, 4567.88f}, {F::eAsk, 4567.89f}} << "0.01";
        QTest::newRow("spread of a cent at six hundred")
            << int(F::eSpread) << FieldValueMap{{F::eBid, 600.10f}, {F::eAsk, 600.11f}} << "0.01";
        QTest::newRow("spread under a hundred")
            << int(F::eSpread) << FieldValueMap{{F::eBid, 99.98f}, {F::eAsk, 99.99f}} << "0.01";
        // Guards against simply rounding differences to cents: a real difference of 0.0001 between
        // small prices has to survive.
        QTest::newRow("sub-penny spread")
            << int(F::eSpread) << FieldValueMap{{F::eBid, 0.1234f}, {F::eAsk, 0.1235f}} << "0.0001";
        QTest::newRow("zero spread") << int(F::eSpread) << FieldValueMap{{F::eBid, 1234.56f}, {F::eAsk, 1234.56f}}
                                     << "0.00";
        QTest::newRow("crossed spread clamps to 0")
            << int(F::eSpread) << FieldValueMap{{F::eBid, 1234.57f}, {F::eAsk, 1234.56f}} << "0.00";
        QTest::newRow("net change up a cent")
            << int(F::eNetChange) << FieldValueMap{{F::ePrevDayClose, 1234.56f}, {F::eLast, 1234.57f}} << "0.01";
        // The correction must work for negative differences too and keep their sign.
        QTest::newRow("net change down a cent")
            << int(F::eNetChange) << FieldValueMap{{F::ePrevDayClose, 1234.57f}, {F::eLast, 1234.56f}} << "-0.01";
        QTest::newRow("absolute change")
            << int(F::eAbsChg) << FieldValueMap{{F::ePrevDayClose, 1234.56f}, {F::eLast, 1234.57f}} << "0.01";
        QTest::newRow("off the open")
            << int(F::eOffOpen) << FieldValueMap{{F::eDayOpen, 4567.88f}, {F::eLast, 4567.89f}} << "0.01";
        QTest::newRow("off the high")
            << int(F::eOffHigh) << FieldValueMap{{F::eHigh, 1234.60f}, {F::eLast, 1234.56f}} << "0.04";
        QTest::newRow("off the low")
            << int(F::eOffLow) << FieldValueMap{{F::eLow, 1234.56f}, {F::eLast, 1234.60f}} << "0.04";
        QTest::newRow("off the 52-week high")
            << int(F::eOff52H) << FieldValueMap{{F::eLast, 4567.88f}, {F::e52WeekHigh, 4567.89f}} << "0.01";
        QTest::newRow("off the 52-week low")
            << int(F::eOff52L) << FieldValueMap{{F::eLast, 1234.57f}, {F::e52WeekLow, 1234.56f}} << "0.01";
        QTest::newRow("change over five days")
            << int(F::eChg5Days) << FieldValueMap{{F::eClose5DaysAgo, 1234.56f}, {F::eLast, 1234.57f}} << "0.01";
        QTest::newRow("day range") << int(F::eDayRange) << FieldValueMap{{F::eLow, 1234.56f}, {F::eHigh, 1234.60f}}
                                   << "0.04";
    }
    void differencesShowTheirCents()
    {
        QFETCH(int, field);
        QFETCH(FieldValueMap, values);
        QFETCH(QString, shown);
        ListingDatastore store;
        store.setValues(values, Listing, ListingDatastore::Today);
        // Without this a field that was never stored would read as 0 and pass the rows that expect
        // 0.00.
        QVERIFY(store.getValue(Listing, field).isValid());
        // Compares the displayed text, with two to four decimals, because that is where the error
        // is seen: an uncorrected cent would come out as 0.0099 instead of 0.01.
        QCOMPARE(FormatNumeric::movingDecimals(number(store, field), 2, 4, false, false), shown);
    }

    // A last price beyond the 52-week range, in the snapshot or in a live
    // packet while the initial data loads: the extreme moves to it first and
    // is 0 off, whichever way round the values come.
    void lastBeyondThe52WeekRangeIsOffTheNewExtreme_data()
    {
        // below picks the side on which Last leaves the range; apart sends the range in one packet
        // and Last in the next.
        QTest::addColumn<bool>("below");
        QTest::addColumn<bool>("apart");
        QTest::newRow("below the low, one snapshot") << true << false;
        QTest::newRow("below the low, a later packet") << true << true;
        QTest::newRow("above the high, one snapshot") << false << false;
        QTest::newRow("above the high, a later packet") << false << true;
    }
    void lastBeyondThe52WeekRangeIsOffTheNewExtreme()
    {
        QFETCH(bool, below);
        QFETCH(bool, apart);
        // 8 is under both the 52-week low of 9 and the 26-week low of 9.5, and 16 is over both
        // highs, so one Last has to move the two extremes on its side.
        const float last = below ? 8.0f : 16.0f;
        const FieldValueMap range{{F::e52WeekHigh, 15.0f}, {F::e52WeekLow, 9.0f}, {F::e26WeekHigh, 14.0f},
                                  {F::e26WeekLow, 9.5f}};
        ListingDatastore store;
        if (apart) {
            store.setValues(range, Listing, ListingDatastore::Today);
            store.setValues({{F::eLast, last}}, Listing, ListingDatastore::Today);
        } else {
            FieldValueMap snapshot = range;
            snapshot.insert(F::eLast, last);
            store.setValues(snapshot, Listing, ListingDatastore::Today);
        }
        const float high52 = below ? 15.0f : 16.0f;
        const float low52 = below ? 8.0f : 9.0f;
        QCOMPARE(number(store, F::e52WeekHigh), high52);
        QCOMPARE(number(store, F::e52WeekLow), low52);
        QCOMPARE(number(store, F::e26WeekHigh), below ? 14.0f : 16.0f);
        QCOMPARE(number(store, F::e26WeekLow), below ? 8.0f : 9.5f);
        // QCOMPARE's tolerance for floats is relative, so against 0 only an exact 0 passes. That
        // holds only if the extreme was moved before the distance from it was taken.
        QCOMPARE(number(store, below ? F::eOff52L : F::eOff52H), 0.0f);
        QCOMPARE(number(store, below ? F::ePercOff52L : F::ePercOff52H), 0.0f);
        // The other side is measured as before.
        QCOMPARE(number(store, F::eOff52H), high52 - last);
        // With Last 8 the high stays at 15, giving 7 off and about 46.7 percent; with Last 16 the
        // low stays at 9, giving 7 off and about 77.8 percent.
        QCOMPARE(number(store, F::ePercOff52H), (1.0f - last / high52) * 100.0f);
        QCOMPARE(number(store, F::eOff52L), last - low52);
        QCOMPARE(number(store, F::ePercOff52L), (last / low52 - 1.0f) * 100.0f);
    }

    // derived says whether a change is stored at all; where it is false the two expected numbers
    // are not used.
    void netChangeBase_data()
    {
        QTest::addColumn<QVariant>("prevClose");
        QTest::addColumn<QVariant>("dayOpen");
        QTest::addColumn<bool>("derived");
        QTest::addColumn<float>("netChange");
        QTest::addColumn<float>("percChange");
        // A previous close of 0 cannot be divided by, so the day's open steps in: 21 - 20 = 1,
        // which is 5 percent of 20.
        QTest::newRow("zero close: open is the base") << QVariant(0.0f) << QVariant(20.0f) << true << 1.0f << 5.0f;
        // A usable close wins over the open: 21 - 25 = -4, which is -16 percent of 25.
        QTest::newRow("close is the base") << QVariant(25.0f) << QVariant(20.0f) << true << -4.0f << -16.0f;
        QTest::newRow("null close counts as zero") << QVariant() << QVariant(20.0f) << true << 1.0f << 5.0f;
        // With neither base the fields stay unset rather than 0, which would read as an unchanged
        // price.
        QTest::newRow("no base at all") << QVariant() << QVariant() << false << 0.0f << 0.0f;
    }
    void netChangeBase()
    {
        QFETCH(QVariant, prevClose);
        QFETCH(QVariant, dayOpen);
        QFETCH(bool, derived);
        QFETCH(float, netChange);
        QFETCH(float, percChange);
        ListingDatastore store;
        FieldValueMap values{{F::eLast, 21.0f}};
        if (prevClose.isValid())
            values.insert(F::ePrevDayClose, prevClose);
        if (dayOpen.isValid())
            values.insert(F::eDayOpen, dayOpen);
        store.setValues(values, Listing, ListingDatastore::Today);
        QCOMPARE(store.getValue(Listing, F::eNetChange).isValid(), derived);
        QCOMPARE(store.getValue(Listing, F::ePercChange).isValid(), derived);
        if (derived) {
            QCOMPARE(number(store, F::eNetChange), netChange);
            QCOMPARE(number(store, F::ePercChange), percChange);
        }
    }

    void laterPacketRecomputesFromStoredOperands()
    {
        ListingDatastore store;
        store.setValues(fullSnapshot(), Listing, ListingDatastore::Today);
        // Only the previous close is sent; Last 11.5 comes from the store. 11.5 - 12.5 = -1, which
        // is -8 percent of 12.5.
        store.setValues({{F::ePrevDayClose, 12.5f}}, Listing, ListingDatastore::Today);
        QCOMPARE(number(store, F::eNetChange), -1.0f);
        QCOMPARE(number(store, F::ePercChange), -8.0f);
        // A new low runs through the whole chain: the range becomes 12 - 11 = 1, the middle 11.5,
        // and the range over the average of 0.5 becomes 2.
        store.setValues({{F::eLow, 11.0f}}, Listing, ListingDatastore::Today);
        QCOMPARE(number(store, F::eDayRange), 1.0f);
        QCOMPARE(number(store, F::eDailyVolatility), 1.0f / 11.5f);
        QCOMPARE(number(store, F::eX5ADR), 2.0f);
    }

    // The first Last only starts the count at 0, each further one adds 1, and a count in the same
    // packet replaces the result.
    void tradesCountOnePerLast()
    {
        ListingDatastore store;
        store.setValues({{F::eLast, 10.0f}}, Listing, ListingDatastore::Today);
        QCOMPARE(store.getValue(Listing, F::eTrades).toInt(), 0);
        store.setValues({{F::eLast, 10.1f}}, Listing, ListingDatastore::Today);
        QCOMPARE(store.getValue(Listing, F::eTrades).toInt(), 1);
        store.setValues({{F::eLast, 10.2f}, {F::eTrades, 50}}, Listing, ListingDatastore::Today);
        QCOMPARE(store.getValue(Listing, F::eTrades).toInt(), 50);
    }

    // VWAP is turnover over volume, 5000 / 400 = 12.5, but only when there is a volume. Without
    // one, or with a volume of 0, the VWAP that was sent stands and the turnover is left alone.
    void vwapNeedsAVolume_data()
    {
        QTest::addColumn<FieldValueMap>("values");
        QTest::addColumn<float>("vwap");
        QTest::addColumn<float>("turnover");
        QTest::newRow("no volume")
            << FieldValueMap{{F::eTurnover, 5000.0f}, {F::eVWAP, 10.0f}} << 10.0f << 5000.0f;
        QTest::newRow("zero volume")
            << FieldValueMap{{F::eTurnover, 0.0f}, {F::eVWAP, 10.0f}, {F::eVolume, 0LL}} << 10.0f << 0.0f;
        QTest::newRow("turnover over volume")
            << FieldValueMap{{F::eTurnover, 5000.0f}, {F::eVolume, 400LL}} << 12.5f << 5000.0f;
    }
    void vwapNeedsAVolume()
    {
        QFETCH(FieldValueMap, values);
        QFETCH(float, vwap);
        QFETCH(float, turnover);
        ListingDatastore store;
        store.setValues(values, Listing, ListingDatastore::Today);
        // Catches a division by the zero volume directly: 0 / 0 would store a NaN.
        QVERIFY(std::isfinite(number(store, F::eVWAP)));
        QCOMPARE(number(store, F::eVWAP), vwap);
        QCOMPARE(number(store, F::eTurnover), turnover);
    }

    // The 52-week extremes arrive in a packet of their own, after the day's
    // prices: they take in the day's Last and its High or Low, as a trade
    // does on the live path, so what is off them is never negative.
    void a52WeekExtremeArrivingLaterTakesInTheDay_data()
    {
        // A 0 in high52 or low52 marks the extreme that the row does not send; the test skips it.
        QTest::addColumn<FieldValueMap>("day");
        QTest::addColumn<FieldValueMap>("extremes");
        QTest::addColumn<float>("high52");
        QTest::addColumn<float>("low52");
        QTest::newRow("low above Last") << FieldValueMap{{F::eLast, 8.0f}} << FieldValueMap{{F::e52WeekLow, 9.0f}}
                                        << 0.0f << 8.0f;
        // The day's low reaches further than Last, so the 52-week low goes from 9 to 7 and not
        // just to 8.
        QTest::newRow("low above the day's low")
            << FieldValueMap{{F::eLow, 7.0f}, {F::eHigh, 8.5f}, {F::eLast, 8.0f}}
            << FieldValueMap{{F::e52WeekLow, 9.0f}} << 0.0f << 7.0f;
        QTest::newRow("high below Last") << FieldValueMap{{F::eLast, 12.0f}} << FieldValueMap{{F::e52WeekHigh, 10.0f}}
                                         << 12.0f << 0.0f;
        QTest::newRow("high below the day's high")
            << FieldValueMap{{F::eLow, 11.0f}, {F::eHigh, 13.0f}, {F::eLast, 12.0f}}
            << FieldValueMap{{F::e52WeekHigh, 10.0f}} << 13.0f << 0.0f;
        QTest::newRow("both beyond the day")
            << FieldValueMap{{F::eLow, 9.0f}, {F::eHigh, 11.0f}, {F::eLast, 10.0f}}
            << FieldValueMap{{F::e52WeekHigh, 20.0f}, {F::e52WeekLow, 5.0f}} << 20.0f << 5.0f;
        // Both extremes lie between the day's low and high, so each moves outwards: 10.5 becomes
        // 11 and 9.5 becomes 9, though Last at 10 is inside them.
        QTest::newRow("both inside the day")
            << FieldValueMap{{F::eLow, 9.0f}, {F::eHigh, 11.0f}, {F::eLast, 10.0f}}
            << FieldValueMap{{F::e52WeekHigh, 10.5f}, {F::e52WeekLow, 9.5f}} << 11.0f << 9.0f;
    }
    void a52WeekExtremeArrivingLaterTakesInTheDay()
    {
        QFETCH(FieldValueMap, day);
        QFETCH(FieldValueMap, extremes);
        QFETCH(float, high52);
        QFETCH(float, low52);
        ListingDatastore store;
        store.setValues(day, Listing, ListingDatastore::Today);
        // The second call is the point of the test: the day's prices are already stored, and
        // nothing in this packet repeats them.
        store.setValues(extremes, Listing, ListingDatastore::Today);
        const float last = number(store, F::eLast);
        if (extremes.contains(F::e52WeekHigh)) {
            QCOMPARE(number(store, F::e52WeekHigh), high52);
            QCOMPARE(number(store, F::ePercOff52H), (1.0f - last / high52) * 100.0f);
            QCOMPARE(number(store, F::eOff52H), high52 - last);
            QVERIFY(number(store, F::ePercOff52H) >= 0.0f);
        }
        if (extremes.contains(F::e52WeekLow)) {
            QCOMPARE(number(store, F::e52WeekLow), low52);
            QCOMPARE(number(store, F::ePercOff52L), (last / low52 - 1.0f) * 100.0f);
            QCOMPARE(number(store, F::eOff52L), last - low52);
            QVERIFY(number(store, F::ePercOff52L) >= 0.0f);
        }
    }

    // A packet that carries both Turnover and VWAP keeps Turnover as it
    // arrived: derived again from the VWAP it would come back off by a
    // rounding step. One that carries only the VWAP derives it.
    void turnoverArrivingWithTheVwapIsKept_data()
    {
        // The VWAP is not a column because the test computes it from these two in single
        // precision, which is what creates the rounding step.
        QTest::addColumn<float>("turnover");
        QTest::addColumn<qint64>("volume");
        // Turnover / volume * volume is not turnover again in single
        // precision for these.
        QTest::newRow("a") << 988514.25f << qint64(12750);
        QTest::newRow("b") << 734288.1875f << qint64(83214);
        QTest::newRow("c") << 464226.625f << qint64(1347);
    }
    void turnoverArrivingWithTheVwapIsKept()
    {
        QFETCH(float, turnover);
        QFETCH(qint64, volume);
        const float vwap = turnover / float(volume);
        // Checks the row itself: if multiplying back gave the same turnover, the test could not
        // tell a kept value from a derived one.
        QVERIFY2(vwap * float(volume) != turnover, "a row whose turnover comes back by itself proves nothing");
        // Exactly: a fuzzy comparison would pass the rounding step.
        const auto exactly = [](float read, float expected) {
            // Equal values give an empty string. Otherwise the text shows both with nine
            // significant digits, enough to tell any two floats apart in the failure message.
            return read == expected ? QString()
                                    : QStringLiteral("%1, expected %2").arg(double(read), 0, 'g', 9).arg(double(expected), 0, 'g', 9);
        };
        ListingDatastore store;
        store.setValues({{F::eTurnover, turnover}, {F::eVWAP, vwap}, {F::eVolume, volume}}, Listing,
                        ListingDatastore::Today);
        QCOMPARE(exactly(number(store, F::eTurnover), turnover), QString());
        QCOMPARE(exactly(number(store, F::eVWAP), vwap), QString());
        // Now the VWAP comes alone, so the turnover is derived from it and the stored volume. By
        // the check above this is a different float from the one sent first, which proves that it
        // was recomputed.
        store.setValues({{F::eVWAP, vwap}}, Listing, ListingDatastore::Today);
        QCOMPARE(exactly(number(store, F::eTurnover), vwap * float(volume)), QString());
    }

    void pullbackNeedsAWholeRange_data()
    {
        QTest::addColumn<float>("high");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("last");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<float>("pullback");
        // A range of 10.8 - 10.1 = 0.7 is too small: neither field is stored, just as with no
        // range at all.
        QTest::newRow("range below one") << 10.8f << 10.1f << 10.5f << false << 0.0f;
        QTest::newRow("high equals low") << 10.0f << 10.0f << 10.0f << false << 0.0f;
        QTest::newRow("range of two") << 12.0f << 10.0f << 11.5f << true << 25.0f;
    }
    void pullbackNeedsAWholeRange()
    {
        QFETCH(float, high);
        QFETCH(float, low);
        QFETCH(float, last);
        QFETCH(bool, stored);
        QFETCH(float, pullback);
        ListingDatastore store;
        store.setValues({{F::eHigh, high}, {F::eLow, low}, {F::eLast, last}}, Listing, ListingDatastore::Today);
        // Pullback and Reclimb are stored together or not at all, and absence is checked here
        // because number would read it as 0.
        QCOMPARE(store.getValue(Listing, F::ePullback).isValid(), stored);
        QCOMPARE(store.getValue(Listing, F::eReclimb).isValid(), stored);
        if (stored) {
            QCOMPARE(number(store, F::ePullback), pullback);
            QCOMPARE(number(store, F::eReclimb), 100.0f - pullback);
        }
    }

    // The ratio to a moving average has no guard like the one for VWAP: 10 / 0 in floats is
    // infinity, and that is what gets stored. Code reading the field must expect it.
    void zeroDivisorGivesInfinity()
    {
        ListingDatastore store;
        store.setValues({{F::eLast, 10.0f}, {F::e5SMA, 0.0f}}, Listing, ListingDatastore::Today);
        QVERIFY(std::isinf(number(store, F::eX5SMA)));
    }

    void marketCapitalisationIsExact()
    {
        ListingDatastore store;
        // 10.5 times 5,000,000,000 is exactly 52,500,000,000, and the 7 that was sent must not
        // survive.
        store.setValues({{F::eLast, 10.5f}, {F::eOutstandingShares, 5000000000LL}, {F::eMarketCapitalization, 7LL}},
                        Listing, ListingDatastore::Today);
        QCOMPARE(store.getValue(Listing, F::eMarketCapitalization).toLongLong(), 52500000000LL);
        // Without shares the server's figure stands.
        store.setValues({{F::eMarketCapitalization, 99LL}}, ListingId(8), ListingDatastore::Today);
        QCOMPARE(store.getValue(ListingId(8), F::eMarketCapitalization).toLongLong(), 99LL);
    }

    // Codes are matched whatever their case, and several codes lead to one market. The id and the
    // name are both derived from the code.
    void marketCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("marketId");
        QTest::addColumn<QString>("market");
        QTest::newRow("nsc") << "nsc" << 2 << "NASDAQ";
        QTest::newRow("NSD") << "NSD" << 2 << "NASDAQ";
        QTest::newRow("NGS") << "NGS" << 2 << "NASDAQ";
        QTest::newRow("NYE") << "NYE" << 1 << "NYSE";
        QTest::newRow("arca") << "arca" << 1 << "NYSE";
        QTest::newRow("AMX") << "AMX" << 3 << "AMEX";
        QTest::newRow("OBB") << "OBB" << 4 << "OTC BB";
        QTest::newRow("OTO") << "OTO" << 5 << "OTCPK";
        // A code that is not known keeps its own text in upper case as the market name and gets
        // the id 5, shared with OTCPK.
        QTest::newRow("unknown") << "xyz" << 5 << "XYZ";
        QTest::newRow("empty") << "" << 5 << "OTC Markets";
    }
    void marketCodes()
    {
        QFETCH(QString, code);
        QFETCH(int, marketId);
        QFETCH(QString, market);
        ListingDatastore store;
        // The code's own market id field arrives too; the code decides.
        store.setValues({{F::eMarketId, 6}, {F::eMarket, code}}, Listing, ListingDatastore::Today);
        QCOMPARE(store.getValue(Listing, F::eMarketId).toInt(), marketId);
        // The id must replace the 6 that was sent as an int, not as a float or a string.
        QVERIFY(slot(store, Listing, F::eMarketId).isInt());
        QCOMPARE(store.getValue(Listing, F::eMarket).toString(), market);
    }

    void sectorsAreNumberedInOrderOfArrival()
    {
        ListingDatastore store;
        QSignalSpy updated(&store, &ListingDatastore::symbolsUpdated);
        // A name seen before gets its old number again: Alpha is 0, Beta is 1, and the second
        // Alpha is 0 once more. The last entry gets -1 and adds nothing to the known sectors.
        const QStringList sectors{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Alpha"),
                                  QString(QLatin1String(""))};
        const QList<int> expected{0, 1, 0, -1};
        // Each sector goes to a listing of its own in the same store, because the numbering is
        // shared by all of a store's listings.
        for (int i = 0; i < sectors.size(); ++i)
            store.setValues({{F::eSector, sectors.at(i)}}, ListingId(i), ListingDatastore::Today);
        for (int i = 0; i < sectors.size(); ++i) {
            QCOMPARE(store.getValue(ListingId(i), F::eSector).toInt(), expected.at(i));
            QCOMPARE(store.getValue(ListingId(i), F::eSectorName).toString(), sectors.at(i));
        }
        const QHash<int, QString> known{{0, QStringLiteral("Alpha")}, {1, QStringLiteral("Beta")}};
        QCOMPARE(StoreAccess::initialDataProcessor(store)->getSectors(), known);

        store.finishProcessingInitialData();
        // The single signal comes from finishing the initial data; the four packets before it sent
        // none.
        QCOMPARE(updated.count(), 1);
        // These lookups are static and not tied to the store, so they are checked only after the
        // load is finished. The lookup by name ignores case.
        QCOMPARE(SimpleListingFieldEnum::getSectorName(1), QStringLiteral("Beta"));
        QCOMPARE(SimpleListingFieldEnum::getSectorCode(QStringLiteral("alpha")), 0);
    }

    // Only a sector that comes as text is turned into a number. One that is already a number
    // passes through, here in the previous day's table.
    void floatSectorIsStoredAsIs()
    {
        ListingDatastore store;
        store.setValues({{F::eSector, 3.0f}}, Listing, ListingDatastore::PreviousDay);
        QCOMPARE(store.getValue(Listing, F::eSector, ListingDatastore::PreviousDay).toFloat(), 3.0f);
    }

    void symbolIndex()
    {
        ListingDatastore store;
        store.setValues({{F::eSymbol, QStringLiteral("aapl")}}, ListingId(1), ListingDatastore::Today);
        QCOMPARE(store.getValue(ListingId(1), F::eSymbol).toString(), QStringLiteral("aapl"));
        QCOMPARE(store.getListingId(QStringLiteral("AAPL")), ListingId(1));
        // Index keys are in upper case and the lookup does not convert its argument, so callers
        // must pass the symbol in upper case.
        QVERIFY(store.getListingId(QStringLiteral("aapl")).isNull());
        QVERIFY(store.validSymbolName(QStringLiteral("AAPL")));
        QVERIFY(!store.validSymbolName(QStringLiteral("aapl")));

        // The previous day's table feeds the index as well; the latest wins.
        store.setValues({{F::eSymbol, QStringLiteral("AAPL")}}, ListingId(2), ListingDatastore::PreviousDay);
        // The index holds one listing per symbol: the second packet replaces listing 1 with
        // listing 2, though it went to the other day's table.
        QCOMPARE(store.getListingIds(QStringLiteral("AAPL")), QList<ListingId>{ListingId(2)});
        QVERIFY(store.getListingIds(QStringLiteral("MSFT")).isEmpty());
        // An empty symbol leaves the index alone.
        store.setValues({{F::eSymbol, QString()}}, ListingId(3), ListingDatastore::Today);
        // getAllListings follows the index: listing 1 has dropped out although its record was
        // stored, and listing 3 never got in.
        QCOMPARE(store.getAllListings(), QList<ListingId>{ListingId(2)});
    }

    void aNewHighUpdatesTheRangeBeforeWhatIsMeasuredAgainstIt()
    {
        ListingDatastore store;
        store.setValues({{F::eLow, 10.0f}, {F::eLast, 11.0f}, {F::e5ADR, 0.5f}}, Listing, ListingDatastore::Today);
        // Only the high is sent, and the fields that use the range must see the new one: 12 - 10 =
        // 2, then 2 / 11 and 2 / 0.5 = 4. Taken in the wrong order they would be computed without
        // it.
        store.setValues({{F::eHigh, 12.0f}}, Listing, ListingDatastore::Today);
        QCOMPARE(number(store, F::eDayRange), 2.0f);
        QCOMPARE(number(store, F::eDailyVolatility), 2.0f / 11.0f);
        QCOMPARE(number(store, F::eX5ADR), 4.0f);
        QCOMPARE(number(store, F::ePercOffHigh), (1.0f - 11.0f / 12.0f) * 100.0f);
        // A derived field starts no recomputation of its own: Last's
        // dependants other than the range followers are not touched.
        QVERIFY(!store.getValue(Listing, F::eNetChange).isValid());
    }

    // Values keep the kind they need: a small count stays an int, a time in milliseconds needs 64
    // bits, and a stock type sent as the text 7 reads back as the number 7.
    void valueKinds()
    {
        ListingDatastore store;
        store.setValues({{F::eNewsCount, 3}, {F::eTime, 1700000000123LL}, {F::eCompanyName, QStringLiteral("X")},
                         {F::eStockType, QStringLiteral("7")}},
                        Listing, ListingDatastore::Today);
        QVERIFY(slot(store, Listing, F::eNewsCount).isInt());
        QVERIFY(slot(store, Listing, F::eTime).isLong());
        QCOMPARE(store.getValue(Listing, F::eTime).toLongLong(), 1700000000123LL);
        QCOMPARE(store.getValue(Listing, F::eStockType).toInt(), 7);
        QCOMPARE(store.getValue(Listing, F::eCompanyName).toString(), QStringLiteral("X"));
    }
};

// The test class is declared in a source file, so its moc output has to be included here, after
// the class, for the slots to be found.
QTEST_GUILESS_MAIN(TestInitialDataProcessor)
#include "tst_initialdataprocessor.moc"
