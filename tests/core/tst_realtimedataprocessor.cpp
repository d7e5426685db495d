/*
 * Feeds live packets to a ListingDatastore and checks what its RealTimeDataProcessor makes of
 * them: derived fields, pending changes, the interval clock and closed bars. The processor works
 * on its own thread, so a test hands packets over with setLiveValues(), calls drain() to wait
 * until they are applied, and then reads the store or takes the changes with takeUpdates(). Larger
 * tests feed one random stream to two stores in different ways and compare them tick by tick. Time
 * comes from a test clock that reads s_now, so a test that depends on the time of day sets it
 * before start().
 */
#include <QtTest>

#include "serialmessagehandler.h"
#include "storetesthooks.h"

#include <formatnumeric.h>
#include <listingdatastore.h>
#include <realtimedataprocessor.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <timezone.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>
#include <memory>

using F = SimpleListingFieldEnum;
using Updates = std::unique_ptr<QHash<ListingId, StockUpdate>>;

using namespace StoreTestHooks;

namespace {

const ListingId Listing(11);

// 10:00:00.000 New York time (EST) on a trading day, in ms since the epoch.
const qint64 TenAm = QDateTime(QDate(2024, 3, 5), QTime(15, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60000;

// A null field reads as 0 here, because toFloat() on an invalid QVariant gives 0. Tests that have
// to tell null from 0 call getValue() and isValid() themselves.
float number(const ListingDatastore &store, int field, const ListingId &listing = Listing)
{
    return store.getValue(listing, field).toFloat();
}

// Records every closed interval and answers with the newest close of each
// updated listing as the value of indicator field 170 + interval.
class RecordingHook : public ListingIndicatorHook
{
public:
    explicit RecordingHook(ListingDatastore *store) : m_store(store) {}

    struct Call
    {
        int interval;
        QVector<ListingId> listings;
    };
    // Written while an interval closes, which happens outside the test's thread; the tests
    // therefore read it after drain() and under the indicator mutex.
    QVector<Call> calls;

    // The field id encodes the interval, so a test can tell which call a stored value came from: a
    // bar that closes at 9.5 gives field 170 the value 9.5 for interval 0 and field 171 for
    // interval 1. close.last() needs at least one bar, so a listing passed here must already have
    // the closed bar appended.
    void computeClosedInterval(int intervalIndex, const QVector<UpdatedBars> &updated,
                               QVector<Value> &values) override
    {
        calls.append(Call{intervalIndex, {}});
        for (const UpdatedBars &listing : updated) {
            calls.last().listings.append(listing.listingId);
            values.append({listing.listingId, 170 + intervalIndex, listing.bars->close.last()});
        }
    }

private:
    ListingDatastore *m_store;
};

// A random live stream over a small market, for comparing two ways of
// applying the same packets.
struct StreamPacket
{
    ListingId listing;
    // 1 marks a trade, 2 a quote and 0 plain field values, as randomStream() fills them and
    // addAsDecoded() tells them apart.
    int type;
    FieldValueMap values;
};

// Today's records with the operands of the derived fields, some left null so
// that every branch of a trade is taken; none is 0, so no quotient is NaN
// and values compare as equal.
void loadMarket(ListingDatastore &store, int listings)
{
    // The values depend on the index alone, so two stores loaded with the same count start from
    // identical records. Listing 4 starts at 14 with a high of 14.28 and a low of 13.72; the
    // stream's trades for it run from 13.00 to 14.99, so they reach beyond both extremes.
    for (int i = 0; i < listings; ++i) {
        const float price = 10.0f + float(i);
        FieldValueMap values{{F::eLast, price},           {F::eHigh, price * 1.02f},
                             {F::eLow, price * 0.98f},    {F::eDayOpen, price * 0.99f},
                             {F::eVolume, qlonglong(1000 + i)}};
        // Listings 0, 3, 6 and so on keep the five fields above and nothing else, so the branches
        // for a missing previous close, 52-week range, average or share count are taken there.
        // Listing 4 gets a 52-week range of 7 to 21.
        if (i % 3 != 0) {
            values.insert(F::ePrevDayClose, price * 0.97f);
            values.insert(F::e52WeekHigh, price * 1.5f);
            values.insert(F::e52WeekLow, price * 0.5f);
            values.insert(F::e5DayHigh, price * 1.03f);
            values.insert(F::e5DayLow, price * 0.97f);
            values.insert(F::e5SMA, price);
            values.insert(F::e5ADV, 5000.0f);
            values.insert(F::e5ADR, 0.5f);
            values.insert(F::eOutstandingShares, qlonglong(1000000 + i));
        }
        store.setValues(values, ListingId(i), ListingDatastore::Today);
    }
}

// `runs`: a packet keeps the listing of the one before with a chance of
// `runs` in 8 (some runs of one listing come up even with none).
std::vector<StreamPacket> randomStream(int listings, int count, quint32 seed, int runs = 2)
{
    QRandomGenerator random(seed);
    std::vector<StreamPacket> stream;
    // Runs of one listing come up, and one listing the store lacks.
    int listing = 0;
    for (int i = 0; i < count; ++i) {
        // bounded(8) gives 0 to 7: with runs at 2 a new listing is drawn in 6 cases of 8, with 7
        // only in one. bounded(listings + 1) includes the index equal to listings, which
        // loadMarket() does not create, so packets for an unknown listing are mixed in.
        if (int(random.bounded(8)) >= runs)
            listing = int(random.bounded(listings + 1));
        const float price = 10.0f + float(listing) + float(random.bounded(200) - 100) * 0.01f;
        // Of ten kinds, 0 to 4 are trades, 5 to 7 quotes and 8 and 9 plain fields, of which 9 also
        // carries a text.
        const int kind = int(random.bounded(10));
        if (kind < 5) {
            // Times go back and forth: some trades move the clock, most do not.
            const qint64 time = TenAm + qint64(random.bounded(2000)) * 10;
            // The times spread over 10:00:00.000 to 10:00:19.990, so no minute boundary is crossed
            // unless a test rewrites them.
            stream.push_back({ListingId(listing), 1, trade(price, 1 + int(random.bounded(500)), time)});
        } else if (kind < 8) {
            stream.push_back({ListingId(listing), 2, {{F::eBid, price - 0.01f}, {F::eAsk, price + 0.01f}}});
        } else {
            FieldValueMap values{{F::eBidSize, int(random.bounded(1000))},
                                 {F::eLastChangeTime, qlonglong(TenAm + i)}};
            // Texts of changing length, written over the one held.
            if (kind == 9)
                values.insert(F::eMarket, QString(int(random.bounded(1, 9)), QChar('A' + int(random.bounded(5)))));
            stream.push_back({ListingId(listing), 0, values});
        }
    }
    return stream;
}

// The store's lane threads living now, by the names they give themselves.
int laneThreadsRunning()
{
    // On Linux /proc/self/task has one directory per thread of this process, and its comm file
    // holds the thread's name. The kernel cuts names to 15 characters, so the match below is on
    // the start alone. Where the directory does not exist the list is empty and the count is 0.
    int running = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Store lane"))
            ++running;
    }
    return running;
}

// A packet into a batch value by value, texts as the decoder gives them:
// Latin-1 bytes.
void addValueByValue(DataPacketBatch &batch, const StreamPacket &packet)
{
    // addPacket() has to come first: the calls below name a field and a value but no listing, so
    // they belong to the packet opened last.
    batch.addPacket(packet.listing, packet.type, ListingDatastore::Today);
    for (auto it = packet.values.cbegin(); it != packet.values.cend(); ++it) {
        if (it.value().userType() == QMetaType::QString) {
            const QByteArray text = it.value().toString().toLatin1();
            batch.addLatin1(it.key(), text.constData(), text.size());
        } else {
            batch.addVariant(it.key(), it.value());
        }
    }
}

// A packet into a batch as the decoder puts it there: trades and quotes
// whole, anything else value by value.
void addAsDecoded(DataPacketBatch &batch, const StreamPacket &packet)
{
    // Trades and quotes carry a fixed set of fields, so the values are pulled out of the map by
    // id; a field the map lacks would arrive as 0, since an invalid QVariant converts to 0. The
    // early returns keep such a packet from being added a second time by addValueByValue().
    if (packet.type == DataPacket::Trade) {
        batch.addTrade(packet.listing, packet.values.value(F::eLast).toFloat(),
                       packet.values.value(F::eTradeSize).toInt(), packet.values.value(F::eTime).toLongLong());
        return;
    }
    if (packet.type == DataPacket::Quote) {
        batch.addQuote(packet.listing, packet.values.value(F::eBid).toFloat(), packet.values.value(F::eAsk).toFloat());
        return;
    }
    addValueByValue(batch, packet);
}

void comparePending(const QHash<ListingId, StockUpdate> &actual, const QHash<ListingId, StockUpdate> &expected)
{
    // Equal sizes together with every expected listing being found rule out extra listings. A
    // failed check here returns from this helper only, so the tests ask QTest::currentTestFailed()
    // before they go on.
    QCOMPARE(actual.size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QVERIFY2(actual.contains(it.key()), qPrintable(QString(it.key())));
        const StockUpdate &update = actual.value(it.key());
        QCOMPARE(update.fieldIds(), it->fieldIds());
        QCOMPARE(update.values(), it->values());
    }
}

// A change tick of two stores fed the same packets: once both have applied
// them, the same pending changes, and some.
void compareTick(ListingDatastore &actual, ListingDatastore &expected)
{
    // Both stores are drained before either is asked, as packets still queued would show up as
    // missing changes. takeUpdates() hands over the map, which the unique_ptr deletes, and leaves
    // the processor with none, so each call compares only what changed since the last one.
    drain(actual);
    drain(expected);
    const Updates fromActual(StoreAccess::realTimeDataProcessor(actual)->takeUpdates());
    const Updates fromExpected(StoreAccess::realTimeDataProcessor(expected)->takeUpdates());
    QVERIFY(!fromExpected->isEmpty());
    comparePending(*fromActual, *fromExpected);
}

} // namespace

class TestRealTimeDataProcessor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        TimeZone::setClock(testClock);
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
    }
    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    void runsOnItsOwnThread()
    {
        ListingDatastore store;
        QThread *processorThread = StoreAccess::realTimeDataProcessor(store)->thread();
        QVERIFY(processorThread != QThread::currentThread());
        QTRY_VERIFY(processorThread->isRunning());
    }

    // The trade of 100 shares at 10.5 beats the high of 10 and the 5-day high of 10.2 but not the
    // 52-week high of 20. From it follow a range of 10.5 - 9 = 1.5, three times the 5-day average
    // of 0.5, a volume of 1000 + 100, a turnover of 9500 + 100 * 10.5 = 10550 and a net change of
    // 10.5 - 9.75 = 0.75.
    void newHighRaisesPeriodHighsAndRange()
    {
        ListingDatastore store;
        store.setValues({{F::eHigh, 10.0f}, {F::eLow, 9.0f}, {F::e5DayHigh, 10.2f}, {F::e52WeekHigh, 20.0f},
                         {F::eVolume, 1000LL}, {F::eTurnover, 9500.0f}, {F::eOutstandingShares, 1000000LL},
                         {F::ePrevDayClose, 9.75f}, {F::e5ADR, 0.5f}},
                        Listing, ListingDatastore::Today);
        const qint64 time = TenAm + 5 * Second;
        store.setLiveValues(trade(10.5f, 100, time), Listing, 1);
        drain(store);

        QCOMPARE(number(store, F::eHigh), 10.5f);
        QCOMPARE(number(store, F::e5DayHigh), 10.5f);
        QCOMPARE(number(store, F::e52WeekHigh), 20.0f);
        QCOMPARE(number(store, F::eLow), 9.0f);
        QCOMPARE(store.getValue(Listing, F::eLastHighTime).toLongLong(), time);
        QCOMPARE(store.getValue(Listing, F::eTime).toLongLong(), time);
        QCOMPARE(store.getValue(Listing, F::eLastTradeTime).toLongLong(), time);
        QCOMPARE(store.getValue(Listing, F::eLastChangeTime).toLongLong(), time);
        QCOMPARE(number(store, F::eDayRange), 1.5f);
        // The divisor is the middle of low and high, (9 + 10.5) / 2 = 9.75. The previous close has
        // the same value in this record, but the volatility does not use it; with another high or
        // low the two would part.
        QCOMPARE(number(store, F::eDailyVolatility), 1.5f / 9.75f);
        QCOMPARE(number(store, F::eX5ADR), 3.0f);
        QCOMPARE(store.getValue(Listing, F::eVolume).toLongLong(), 1100LL);
        QCOMPARE(store.getValue(Listing, F::eTrades).toInt(), 1);
        QCOMPARE(number(store, F::eTurnover), 10550.0f);
        QCOMPARE(number(store, F::eVWAP), 10550.0f / 1100.0f);
        QCOMPARE(store.getValue(Listing, F::eMarketCapitalization).toLongLong(), 10500000LL);
        QCOMPARE(number(store, F::eNetChange), 0.75f);
        QCOMPARE(number(store, F::ePercChange), 0.75f / 9.75f * 100.0f);
        QCOMPARE(number(store, F::ePullback), 0.0f);
        QCOMPARE(number(store, F::eReclimb), 100.0f);

        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        QCOMPARE(updates->size(), 1);
        const StockUpdate &update = updates->value(Listing);
        QCOMPARE(update.value(F::eLast).toFloat(), 10.5f);
        QCOMPARE(update.value(F::eHigh).toFloat(), 10.5f);
        QCOMPARE(update.value(F::eVolume).toLongLong(), 1100LL);
        QCOMPARE(update.value(F::eVolume).userType(), int(QMetaType::LongLong));
        QCOMPARE(update.value(F::eTrades).userType(), int(QMetaType::Int));
        QVERIFY(!update.contains(F::eLow));
        QCOMPARE(update.fieldIds().size(), update.values().size());
    }

    // Near 1e10 a float's step is 1024: summed in single precision, every
    // trade below about $512 would vanish from the turnover and VWAP would
    // drift for the largest stocks.
    void turnoverKeepsEveryTradeOfALargeDay()
    {
        ListingDatastore store;
        store.setValues({{F::eVolume, 100000000LL}, {F::eTurnover, 1.0e10f}, {F::eLast, 100.0f}}, Listing,
                        ListingDatastore::Today);
        // Each trade adds 100, less than half the step of 1024 at 1e10, so a single-precision sum
        // would still read 1e10 after 1000 of them. That misses the expected 10000100000 by
        // 100000, well beyond the 1024 allowed below.
        constexpr int trades = 1000;
        for (int i = 0; i < trades; ++i)
            store.setLiveValues(trade(100.0f, 1, TenAm + i), Listing, 1);
        drain(store);

        const double expected = 1.0e10 + 100.0 * trades;
        // Read as the field's float: within one float step of the sum.
        QVERIFY2(std::fabs(double(number(store, F::eTurnover)) - expected) <= 1024.0,
                 qPrintable(QString::number(double(number(store, F::eTurnover)), 'f', 0)));
        QCOMPARE(store.getValue(Listing, F::eVolume).toLongLong(), 100000000LL + trades);
        // 10000100000 / 100001000 is exactly 100, the price of the trades; with a turnover stuck
        // at 1e10 it would come out near 99.999.
        QCOMPARE(number(store, F::eVWAP), float(expected / double(100000000LL + trades)));
        // The change signal carries the float the field is read as.
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        const QVariant turnover = updates->value(Listing).value(F::eTurnover);
        QCOMPARE(turnover.userType(), int(QMetaType::Float));
        QCOMPARE(turnover.toFloat(), number(store, F::eTurnover));
    }

    // 9.5 lies between the low of 9 and the high of 10, so the extremes, the range and their times
    // are neither rewritten nor announced, while the distances to the price are. Pullback is (10 -
    // 9.5) * 100 / (10 - 9) = 50, and reclimb is the other half.
    void tradeWithinRangeLeavesHighLowAndRange()
    {
        ListingDatastore store;
        store.setValues({{F::eHigh, 10.0f}, {F::eLow, 9.0f}, {F::eDayRange, 1.0f}, {F::e52WeekHigh, 12.0f},
                         {F::e52WeekLow, 8.0f}, {F::eDayOpen, 9.2f}, {F::ePrevDayClose, 9.0f},
                         {F::eClose5DaysAgo, 9.4f}},
                        Listing, ListingDatastore::Today);
        store.setLiveValues(trade(9.5f, 10, TenAm), Listing, 1);
        drain(store);
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        const StockUpdate update = updates->value(Listing);
        for (int field : {F::eHigh, F::eLow, F::eDayRange, F::eDailyVolatility, F::eLastHighTime, F::eLastLowTime})
            QVERIFY2(!update.contains(field), qPrintable(QString::number(field)));
        QCOMPARE(number(store, F::eDayRange), 1.0f);

        QCOMPARE(number(store, F::ePercOffHigh), 5.0f);
        QCOMPARE(number(store, F::ePercOffLow), (9.5f / 9.0f - 1.0f) * 100.0f);
        QCOMPARE(number(store, F::ePercOff52H), (1.0f - 9.5f / 12.0f) * 100.0f);
        QCOMPARE(number(store, F::ePercOff52L), (9.5f / 8.0f - 1.0f) * 100.0f);
        QCOMPARE(number(store, F::ePercOffOpen), (9.5f / 9.2f - 1.0f) * 100.0f);
        QCOMPARE(number(store, F::eOffHigh), 0.5f);
        QCOMPARE(number(store, F::eOffLow), 0.5f);
        QCOMPARE(number(store, F::eOff52H), 2.5f);
        QCOMPARE(number(store, F::eOff52L), 1.5f);
        QCOMPARE(number(store, F::eOffOpen), 9.5f - 9.2f);
        QCOMPARE(number(store, F::eAbsChg), 0.5f);
        QCOMPARE(number(store, F::eNetChange), 0.5f);
        QCOMPARE(number(store, F::eChg5Days), 9.5f - 9.4f);
        // This field is the plain ratio of the price to the old close, about 1.0106, and not a
        // percentage; the fields off the high, the low and the open are scaled to percent.
        QCOMPARE(number(store, F::ePercChg5Days), 9.5f / 9.4f);
        QCOMPARE(number(store, F::ePullback), 50.0f);
        QCOMPARE(number(store, F::eReclimb), 50.0f);
    }

    // A trade beyond the 52-week range makes the new extreme, and what is
    // off it is measured from there: 0, never a negative distance from the
    // extreme it has just replaced.
    void tradeBeyondThe52WeekRangeIsOffTheNewExtreme_data()
    {
        // high52 and low52 are the extremes expected after the trade. The record starts with a
        // 52-week range of 9 to 15, so 8 moves the low, 16 and 1500.25 move the high, and 9 moves
        // neither: a price equal to an extreme is not beyond it.
        QTest::addColumn<float>("price");
        QTest::addColumn<float>("high52");
        QTest::addColumn<float>("low52");
        QTest::newRow("below the low") << 8.0f << 15.0f << 8.0f;
        QTest::newRow("above the high") << 16.0f << 16.0f << 9.0f;
        QTest::newRow("on the low") << 9.0f << 15.0f << 9.0f;
        // Above a thousand the differences come from the decimals.
        QTest::newRow("above a coarse high") << 1500.25f << 1500.25f << 9.0f;
    }
    void tradeBeyondThe52WeekRangeIsOffTheNewExtreme()
    {
        QFETCH(float, price);
        QFETCH(float, high52);
        QFETCH(float, low52);
        ListingDatastore store;
        store.setValues({{F::eHigh, 10.0f}, {F::eLow, 9.5f}, {F::e52WeekHigh, 15.0f}, {F::e52WeekLow, 9.0f},
                         {F::e26WeekLow, 9.2f}},
                        Listing, ListingDatastore::Today);
        store.setLiveValues(trade(price, 10, TenAm), Listing, 1);
        drain(store);
        QCOMPARE(number(store, F::e52WeekHigh), high52);
        QCOMPARE(number(store, F::e52WeekLow), low52);
        QCOMPARE(number(store, F::eOff52H), high52 - price);
        QCOMPARE(number(store, F::ePercOff52H), (1.0f - price / high52) * 100.0f);
        QCOMPARE(number(store, F::eOff52L), price - low52);
        QCOMPARE(number(store, F::ePercOff52L), (price / low52 - 1.0f) * 100.0f);
        const float offNewExtreme = price < 10.0f ? number(store, F::eOff52L) : number(store, F::eOff52H);
        const float percentOffNewExtreme =
            price < 10.0f ? number(store, F::ePercOff52L) : number(store, F::ePercOff52H);
        QCOMPARE(offNewExtreme, 0.0f);
        QCOMPARE(percentOffNewExtreme, 0.0f);
        // The change the tables receive is the value stored.
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        const StockUpdate update = updates->value(Listing);
        for (int field : {F::eOff52H, F::ePercOff52H, F::eOff52L, F::ePercOff52L})
            QCOMPARE(update.value(field).toFloat(), number(store, field));
    }

    // Without a previous close, an open or a 52-week range there is nothing to measure from, and
    // the field has to stay null. If null were read as 0, the net change would come out as 9.5, a
    // plausible but false number.
    void unknownOperandsAreNotReadAsZero()
    {
        ListingDatastore store;
        store.setValues({{F::eHigh, 10.0f}, {F::eLow, 9.0f}}, Listing, ListingDatastore::Today);
        store.setLiveValues(trade(9.5f, 10, TenAm), Listing, 1);
        drain(store);
        for (int field : {F::ePercOff52H, F::ePercOff52L, F::ePercOffOpen, F::eOff52H, F::eOff52L, F::eOffOpen,
                          F::eNetChange, F::ePercChange, F::eAbsChg, F::ePercAbsChg, F::eChg5Days})
            QVERIFY2(!store.getValue(Listing, field).isValid(), qPrintable(QString::number(field)));
    }

    // A day with no Low (or no High) yet takes the trade as it; a range of
    // zero leaves pullback and reclimb alone instead of dividing by it.
    void firstTradeOfTheDay_data()
    {
        // pullbackStored says whether high and low differ after the trade. With a high of 11 and
        // no low, a trade at 10 becomes the low, the range is 1, and pullback is (11 - 10) * 100 /
        // 1 = 100. With neither known, both become 10 and the division is left out.
        QTest::addColumn<QVariant>("high");
        QTest::addColumn<QVariant>("low");
        QTest::addColumn<float>("price");
        QTest::addColumn<float>("expectedHigh");
        QTest::addColumn<float>("expectedLow");
        QTest::addColumn<bool>("pullbackStored");
        QTest::newRow("neither high nor low") << QVariant() << QVariant() << 10.0f << 10.0f << 10.0f << false;
        QTest::newRow("no low, trade below high") << QVariant(11.0f) << QVariant() << 10.0f << 11.0f << 10.0f << true;
        QTest::newRow("no low, new high") << QVariant(9.0f) << QVariant() << 10.0f << 10.0f << 10.0f << false;
        QTest::newRow("no high, trade above low") << QVariant() << QVariant(9.0f) << 10.0f << 10.0f << 9.0f << true;
        QTest::newRow("no high, new low") << QVariant() << QVariant(11.0f) << 10.0f << 10.0f << 10.0f << false;
    }
    void firstTradeOfTheDay()
    {
        QFETCH(QVariant, high);
        QFETCH(QVariant, low);
        QFETCH(float, price);
        QFETCH(float, expectedHigh);
        QFETCH(float, expectedLow);
        QFETCH(bool, pullbackStored);
        ListingDatastore store;
        // The open gives the listing a record in today's table even in the row with neither high
        // nor low; a live packet for a listing without one is dropped.
        FieldValueMap values{{F::eDayOpen, 9.5f}};
        if (high.isValid())
            values.insert(F::eHigh, high);
        if (low.isValid())
            values.insert(F::eLow, low);
        store.setValues(values, Listing, ListingDatastore::Today);
        store.setLiveValues(trade(price, 10, TenAm), Listing, 1);
        drain(store);
        QCOMPARE(number(store, F::eHigh), expectedHigh);
        QCOMPARE(number(store, F::eLow), expectedLow);
        QCOMPARE(store.getValue(Listing, F::ePullback).isValid(), pullbackStored);
        QCOMPARE(store.getValue(Listing, F::eReclimb).isValid(), pullbackStored);
        for (int field : {F::ePullback, F::eReclimb, F::eDailyVolatility, F::ePercOffHigh, F::ePercOffLow}) {
            const QVariant value = store.getValue(Listing, field);
            QVERIFY2(!value.isValid() || std::isfinite(value.toFloat()), qPrintable(QString::number(field)));
        }
    }

    // The changes keep one entry per field with its latest value. The record had no volume or
    // trade count, so they start at 0 and reach 10 + 5 = 15 and 2.
    void twoTradesLeaveTheLatestValue()
    {
        ListingDatastore store;
        store.setValues({{F::eHigh, 20.0f}, {F::eLow, 1.0f}}, Listing, ListingDatastore::Today);
        store.setLiveValues(trade(10.0f, 10, TenAm), Listing, 1);
        store.setLiveValues(trade(11.0f, 5, TenAm + Second), Listing, 1);
        drain(store);
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        const StockUpdate &update = updates->value(Listing);
        QCOMPARE(update.value(F::eLast).toFloat(), 11.0f);
        QCOMPARE(update.value(F::eVolume).toLongLong(), 15LL);
        QCOMPARE(update.value(F::eTrades).toInt(), 2);
        QCOMPARE(update.fieldIds().count(F::eLast), 1);
        // Taken means gone: the next take is empty.
        const Updates again(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        QVERIFY(again->isEmpty());
    }

    // Many listings over several change ticks, each batch made and given
    // back on the processor's thread as the change timer does: a batch holds
    // exactly the listings and fields changed since the one before, with
    // their current values, whether its lists are refilled or made anew.
    void batchesFollowEveryTick()
    {
        ListingDatastore store;
        // More listings than the processor's first index holds.
        constexpr int Listings = 3000;
        for (int i = 0; i < Listings; ++i)
            store.setValues({{F::eLast, 10.0f}}, ListingId(i), ListingDatastore::Today);
        RealTimeDataProcessor *processor = StoreAccess::realTimeDataProcessor(store);

        // Four ticks cover each of the three turns and then the first again. Listing 1 sends a
        // news count at tick 0, nothing at tick 1, a quote at tick 2 and a news count at tick 3;
        // listing 5 quotes every time. A change left over from an earlier tick would appear as an
        // extra listing or field.
        for (int tick = 0; tick < 4; ++tick) {
            QHash<ListingId, QList<int>> expected;
            Updates updates;
            // The blocking connection holds the test until the lambda has ended on the processor's
            // thread, so the lambda may capture locals by reference and updates is filled when the
            // call returns. Made from the processor's own thread, the same call would deadlock.
            QMetaObject::invokeMethod(
                processor,
                [&] {
                    for (int i = 0; i < Listings; ++i) {
                        const ListingId listing(i);
                        // Every fifth listing quotes on every tick (the same
                        // fields again); the others take turns.
                        const int turn = i % 5 == 0 ? 0 : (i + tick) % 3;
                        if (turn == 0) {
                            const float bid = float(i) + float(tick) * 0.25f;
                            processor->processData({{F::eBid, bid}, {F::eAsk, bid + 0.5f}}, listing, 2);
                            expected.insert(listing, {F::eBid, F::eAsk, F::eSpread});
                        } else if (turn == 1) {
                            processor->processData({{F::eNewsCount, i + tick}}, listing, 0);
                            expected.insert(listing, {F::eNewsCount});
                        }
                    }
                    // Not in the store: nothing to take.
                    processor->processData({{F::eBid, 1.0f}}, ListingId(Listings + tick), 2);
                    updates.reset(processor->takeUpdates());
                },
                Qt::BlockingQueuedConnection);

            QCOMPARE(updates->size(), expected.size());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                QVERIFY2(updates->contains(it.key()), qPrintable(QString(it.key())));
                const StockUpdate &update = updates->value(it.key());
                QCOMPARE(update.fieldIds(), it.value());
                for (int i = 0; i < update.size(); ++i) {
                    const int field = update.fieldIds().at(i);
                    QCOMPARE(update.values().at(i), store.getValue(it.key(), field));
                }
            }
            // release() gives up the unique_ptr's ownership to the shared pointer, so the batch
            // has one owner when it goes back. A later tick may refill its lists, so nothing in
            // updates can be used after this.
            processor->disposeOf(QSharedPointer<RealTimeDataProcessor::Updates>(updates.release()));
        }
    }

    // Packets handed over in batches of any size (the decoder's way, texts
    // as Latin-1 bytes) leave the store and the pending changes of every
    // tick as the same packets applied one by one do.
    void batchesApplyAsPacketsOneByOne_data()
    {
        QTest::addColumn<int>("listings");
        QTest::addColumn<quint32>("seed");
        // Packets per hand-over: 1 up to this.
        QTest::addColumn<int>("batchSize");
        // The chance in 8 that a packet is for the listing of the one before.
        QTest::addColumn<int>("runs");
        QTest::newRow("few listings, long runs") << 3 << 1u << 700 << 2;
        QTest::newRow("some listings") << 40 << 2u << 700 << 2;
        QTest::newRow("more listings than the first index holds") << 2500 << 3u << 700 << 2;
        QTest::newRow("runs of one listing") << 40 << 4u << 700 << 7;
        QTest::newRow("hand-overs shorter than the look-ahead") << 40 << 5u << 12 << 2;
        QTest::newRow("one packet per hand-over") << 40 << 6u << 1 << 4;
        QTest::newRow("runs across the index's growth") << 2500 << 7u << 40 << 6;
    }
    void batchesApplyAsPacketsOneByOne()
    {
        QFETCH(int, listings);
        QFETCH(quint32, seed);
        QFETCH(int, batchSize);
        QFETCH(int, runs);
        ListingDatastore batched;
        ListingDatastore single;
        loadMarket(batched, listings);
        loadMarket(single, listings);
        const std::vector<StreamPacket> stream = randomStream(listings, batchSize == 1 ? 6000 : 20000, seed, runs);
        QRandomGenerator random(seed + 100);

        size_t next = 0;
        while (next < stream.size()) {
            // One tick: a few hand-overs, each of random size.
            const size_t tickEnd = qMin(stream.size(), next + 1 + random.bounded(3000));
            while (next < tickEnd) {
                // One packet at least, batchSize at most, and never past the tick. With 700, a
                // draw of 0 gives one packet and 699 gives 700. The guaranteed first packet is
                // what makes the loop end.
                const size_t batchEnd = qMin(tickEnd, next + 1 + random.bounded(batchSize));
                DataPacketBatchPtr batch = DataPacketBatchPtr::create();
                for (; next < batchEnd; ++next) {
                    const StreamPacket &packet = stream[next];
                    addValueByValue(*batch, packet);
                    single.setLiveValues(packet.values, packet.listing, packet.type);
                }
                batched.setLiveValues(batch);
            }
            compareTick(batched, single);
            // The checks in compareTick() end only that function; without this the loop would go
            // on and bury the first difference under later ones.
            if (QTest::currentTestFailed())
                return;
        }

        for (int i = 0; i < listings; ++i) {
            for (int field = 0; field < F::eCount; ++field)
                QCOMPARE(batched.getValue(ListingId(i), field), single.getValue(ListingId(i), field));
        }
        QCOMPARE(StoreAccess::latestTradeTime(batched), StoreAccess::latestTradeTime(single));
        QVERIFY(StoreAccess::latestTradeTime(batched) > TenAm);
    }

    // Hand-overs as the decoder makes them, applied by a store whose lanes
    // share the large ones and by a store with one lane: the same records,
    // the same pending changes at every tick and the same clock. Where the
    // trades cross minute boundaries, the hand-overs that hold such a trade
    // go in order, so each close falls between the same two packets.
    void lanesApplyAsOneLane_data()
    {
        QTest::addColumn<int>("lanes");
        QTest::addColumn<int>("listings");
        QTest::addColumn<quint32>("seed");
        // Packets per hand-over: 1 up to this.
        QTest::addColumn<int>("batchSize");
        // The clock started and the trade times running over minutes.
        QTest::addColumn<bool>("acrossMinutes");
        QTest::newRow("two lanes") << 2 << 300 << 21u << 3000 << false;
        QTest::newRow("three lanes, a whole market") << 3 << 5000 << 22u << 4000 << false;
        QTest::newRow("three lanes across minute boundaries") << 3 << 300 << 23u << 3000 << true;
        // Sizes are drawn from 1 to twice ParallelFrom, so about half of the hand-overs stay under
        // the size from which the lanes share the work. That mixes both ways of applying packets
        // in one run.
        QTest::newRow("four lanes, hand-overs about the shared size") << 4 << 300 << 24u
                                                                    << 2 * RealTimeDataProcessor::ParallelFrom << true;
    }
    void lanesApplyAsOneLane()
    {
        QFETCH(int, lanes);
        QFETCH(int, listings);
        QFETCH(quint32, seed);
        QFETCH(int, batchSize);
        QFETCH(bool, acrossMinutes);
        // Earlier tests may have moved the clock. It stands at 10:00 while the trades run to about
        // 10:05, within the 15 minutes a trade time may lie ahead, so none is refused.
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
        ListingDatastore shared(nullptr, lanes);
        ListingDatastore alone(nullptr, 1);
        QCOMPARE(StoreAccess::realTimeDataProcessor(shared)->laneCount(), lanes);
        loadMarket(shared, listings);
        loadMarket(alone, listings);
        // Only a started store has an interval end to cross. Without start() both stores follow
        // the trade times but close no boundary, which is the plain case of applying records in
        // lanes.
        if (acrossMinutes) {
            shared.start();
            alone.start();
        }
        std::vector<StreamPacket> stream = randomStream(listings, 60000, seed);
        if (acrossMinutes) {
            // Over five minutes, each trade up to two seconds late.
            QRandomGenerator random(seed + 50);
            // Packet 12000 stands at 10:01:00 less up to 1.999 seconds. Trades on either side of a
            // boundary thus arrive mixed, and the last of the 60000 stand near 10:05.
            for (size_t i = 0; i < stream.size(); ++i) {
                if (stream[i].type == DataPacket::Trade)
                    stream[i].values.insert(F::eTime, qlonglong(TenAm + qint64(i) * 5 - random.bounded(2000)));
            }
        }
        QRandomGenerator random(seed + 100);
        int sharedBatches = 0;
        size_t next = 0;
        while (next < stream.size()) {
            const size_t tickEnd = qMin(stream.size(), next + 1 + random.bounded(12000));
            while (next < tickEnd) {
                const size_t batchEnd = qMin(tickEnd, next + 1 + random.bounded(batchSize));
                // Each store gets a batch of its own, filled alike: a batch is handed over by
                // shared pointer and applied on that store's threads, so the two do not work on
                // the same one.
                DataPacketBatchPtr batch = DataPacketBatchPtr::create();
                DataPacketBatchPtr copy = DataPacketBatchPtr::create();
                for (; next < batchEnd; ++next) {
                    addAsDecoded(*batch, stream[next]);
                    addAsDecoded(*copy, stream[next]);
                }
                if (batch->size() >= RealTimeDataProcessor::ParallelFrom)
                    ++sharedBatches;
                shared.setLiveValues(batch);
                alone.setLiveValues(copy);
            }
            compareTick(shared, alone);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(StoreAccess::intervalEnd(shared), StoreAccess::intervalEnd(alone));
        }
        // If too few hand-overs reached ParallelFrom, the test would compare the undivided path
        // with itself. The thread count after it shows that the lanes exist: three lanes mean two
        // named threads, and the store with one lane adds none.
        QVERIFY(sharedBatches > 10);
        // The lanes did run, each on its thread.
        QCOMPARE(laneThreadsRunning(), lanes - 1);

        for (int i = 0; i < listings; ++i) {
            for (int field = 0; field < F::eCount; ++field)
                QCOMPARE(shared.getValue(ListingId(i), field), alone.getValue(ListingId(i), field));
        }
        QCOMPARE(StoreAccess::latestTradeTime(shared), StoreAccess::latestTradeTime(alone));
        if (acrossMinutes)
            QVERIFY(StoreAccess::intervalEnd(shared) >= TenAm + 4 * Minute);
    }

    // The clock's step for a whole hand-over: taken only where none of its
    // trades could close a boundary.
    void handOverMovesTheClockOnlyWithinTheInterval_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<qint64>("latest");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<qint64>("latestAfter");
        // The clock's last trade is at 10:00:30 (and, started, its end 10:01).
        const qint64 before = TenAm + 30 * Second;
        // An older trade is accepted and changes nothing: the latest time stays at 10:00:30.
        QTest::newRow("started, an older trade") << true << TenAm << true << before;
        QTest::newRow("started, later within the minute") << true << TenAm + 50 * Second << true << TenAm + 50 * Second;
        // A trade exactly at the end does not close the interval; one a millisecond later would,
        // and then the step is refused and the clock left as it was.
        QTest::newRow("started, on the boundary") << true << TenAm + Minute << true << TenAm + Minute;
        QTest::newRow("started, past the boundary") << true << TenAm + Minute + 1 << false << before;
        // Before start() there is no boundary to close, so a step of minutes is taken; the limit
        // on times far ahead holds all the same, here with 400 days.
        QTest::newRow("not started, minutes later") << false << TenAm + 5 * Minute << true << TenAm + 5 * Minute;
        QTest::newRow("not started, far ahead") << false << TenAm + 400LL * 24 * 60 * Minute << false << before;
    }
    void handOverMovesTheClockOnlyWithinTheInterval()
    {
        QFETCH(bool, started);
        QFETCH(qint64, latest);
        QFETCH(bool, taken);
        QFETCH(qint64, latestAfter);
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
        ListingDatastore store;
        store.setValues({{F::eLast, 1.0f}}, Listing, ListingDatastore::Today);
        if (started)
            store.start();
        store.setLiveValues(trade(1.0f, 1, TenAm + 30 * Second), Listing, 1);
        drain(store);
        const qint64 endBefore = StoreAccess::intervalEnd(store);
        if (!taken && latest > TenAm + Minute * 60)
            SerialMessageHandler::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Trade time %1 lies").arg(latest)));
        QCOMPARE(StoreAccess::advanceIntervalClockWithinInterval(store, latest), taken);
        QCOMPARE(StoreAccess::latestTradeTime(store), latestAfter);
        QCOMPARE(StoreAccess::intervalEnd(store), endBefore);
    }

    // Every field a trade writes, on records of random values of random
    // kinds (some operands null, some previous closes 0), holds what the
    // trade's arithmetic gives on the values the record held before it,
    // to the bit; every field it does not write keeps its value.
    void randomTradesGiveEveryDerivedValue_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::newRow("1") << 11u;
        QTest::newRow("2") << 12u;
        QTest::newRow("3") << 13u;
    }
    void randomTradesGiveEveryDerivedValue()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        ListingDatastore store;
        // Prices run from 30.00 to 69.99, below the 512 from which price differences are taken
        // from the decimals, so the plain float differences further down are right to the bit.
        const auto randomPrice = [&random] { return 30.0f + float(random.bounded(4000)) * 0.01f; };
        for (int round = 0; round < 300; ++round) {
            const ListingId listing(round);
            // Ints in some price fields and floats in some counts: they are
            // read as the values they convert to.
            FieldValueMap values;
            for (int id = 0; id < F::eTime; ++id) {
                if (id == F::eTurnover || random.bounded(4) == 0)
                    continue;
                const bool count = id == F::eTrades || (id >= F::eVolume1Min && id <= F::eVolume60Min);
                // Count fields get an int four times in five and a float once; for price fields it
                // is the other way round. Comparing the two booleans does both: a count field with
                // a draw other than 0 gives an int, and so does a price field with a draw of 0.
                if (count != (random.bounded(5) == 0))
                    values.insert(F::Type(id), int(random.bounded(30, 70)));
                else
                    values.insert(F::Type(id), randomPrice());
            }
            // A previous close of 0 counts as unknown, and the changes are then measured from the
            // day's open.
            if (random.bounded(4) == 0)
                values.insert(F::ePrevDayClose, 0.0f);
            if (random.bounded(4) != 0)
                values.insert(F::eTurnover, float(random.bounded(1000000)) * 0.5f);
            if (random.bounded(4) != 0)
                values.insert(F::eVolume, qlonglong(random.bounded(100000)));
            if (random.bounded(4) != 0)
                values.insert(F::eOutstandingShares, qlonglong(random.bounded(1, 1 << 30)) * 1000);
            store.setValues(values, listing, ListingDatastore::Today);

            // Taken after setValues() and before the trade: the expected values are computed from
            // these operands, and fields the trade does not write are compared with them.
            QVector<QVariant> before(F::eSymbol);
            for (int id = 0; id < F::eSymbol; ++id)
                before[id] = store.getValue(listing, id);
            const auto isNull = [&before](int id) { return !before[id].isValid(); };
            // A null operand reads as 0, which is right for the running sums (volume, trades,
            // turnover) and must be guarded with isNull() wherever it would be a divisor or an
            // extreme.
            const auto num = [&before](int id) { return before[id].toFloat(); };

            // Now and then exactly at the high or the low.
            float price = randomPrice();
            if (random.bounded(8) == 0 && !isNull(F::eHigh))
                price = num(F::eHigh);
            else if (random.bounded(8) == 0 && !isNull(F::eLow))
                price = num(F::eLow);
            const int size = int(random.bounded(1, 1000));
            const qint64 time = TenAm + round;
            store.setLiveValues(trade(price, size, time), listing, 1);
            drain(store);

            QHash<int, QVariant> written;
            for (int id : {F::eTime, F::eLastTradeTime, F::eLastChangeTime})
                written[id] = qlonglong(time);
            written[F::eLast] = price;
            const qint64 volume = before[F::eVolume].toLongLong() + size;
            written[F::eVolume] = qlonglong(volume);
            written[F::eTrades] = float(int(num(F::eTrades)) + 1);
            float high = num(F::eHigh);
            float low = num(F::eLow);
            const bool newHigh = isNull(F::eHigh) || price > high;
            // A trade that beats a known high is not tested against a known low. The records are
            // random, so the low may lie above the high: with a high of 40, a low of 50 and a
            // price of 45 the high becomes 45 and the low stays 50. With no high known, 45 becomes
            // both.
            const bool newLow = isNull(F::eLow) || ((!newHigh || isNull(F::eHigh)) && price < low);
            if (newHigh) {
                written[F::eHigh] = price;
                written[F::eLastHighTime] = qlonglong(time);
                // The longer periods rise only where they are known; a null period is not filled
                // from one trade. A new high of the day need not be one for them, hence the
                // maximum: a 52-week high of 60 stays at a trade of 45.
                for (int id = F::e5DayHigh; id <= F::e52WeekHigh; ++id) {
                    if (!isNull(id))
                        written[id] = qMax(price, num(id));
                }
                high = price;
            }
            if (newLow) {
                written[F::eLow] = price;
                written[F::eLastLowTime] = qlonglong(time);
                for (int id = F::e5DayLow; id <= F::e52WeekLow; ++id) {
                    if (!isNull(id))
                        written[id] = qMin(price, num(id));
                }
                low = price;
            }
            if (!isNull(F::eOutstandingShares))
                written[F::eMarketCapitalization] =
                    qlonglong(double(before[F::eOutstandingShares].toLongLong()) * double(price));
            // The ids of the six averages and of their quotients run in parallel, so k picks the
            // operand and its result together. The volume used here already has this trade in it.
            for (int k = 0; k < 6; ++k) {
                if (!isNull(F::e5SMA + k))
                    written[F::eX5SMA + k] = price / num(F::e5SMA + k);
                if (!isNull(F::e5ADV + k))
                    written[F::eX5ADV + k] = float(volume) / num(F::e5ADV + k);
            }
            if (!isNull(F::eClose3DaysAgo))
                written[F::ePercChg3Days] = price / num(F::eClose3DaysAgo);
            if (!isNull(F::eClose5DaysAgo)) {
                written[F::ePercChg5Days] = price / num(F::eClose5DaysAgo);
                written[F::eChg5Days] = price - num(F::eClose5DaysAgo);
            }
            written[F::ePercOffHigh] = (1.0f - price / high) * 100.0f;
            written[F::ePercOffLow] = (price / low - 1.0f) * 100.0f;
            written[F::eOffHigh] = high - price;
            written[F::eOffLow] = price - low;
            // Measured from the 52-week extremes as this trade left them.
            if (!isNull(F::e52WeekHigh)) {
                // Takes the extreme as raised by this trade if it was, else the stored one. With a
                // stored 60 and a new day high of 65 it is 65, and the distance is 0.
                const float high52 = written.value(F::e52WeekHigh, before[F::e52WeekHigh]).toFloat();
                written[F::ePercOff52H] = (1.0f - price / high52) * 100.0f;
                written[F::eOff52H] = high52 - price;
            }
            if (!isNull(F::e52WeekLow)) {
                const float low52 = written.value(F::e52WeekLow, before[F::e52WeekLow]).toFloat();
                written[F::ePercOff52L] = (price / low52 - 1.0f) * 100.0f;
                written[F::eOff52L] = price - low52;
            }
            if (!isNull(F::eDayOpen)) {
                written[F::ePercOffOpen] = (price / num(F::eDayOpen) - 1.0f) * 100.0f;
                written[F::eOffOpen] = price - num(F::eDayOpen);
            }
            // qFuzzyCompare() is relative and of no use against 0, so both sides are shifted by 1.
            // A null or zero previous close makes the day's open the base; if that is null too,
            // none of the four changes is written.
            const int baseId = qFuzzyCompare(1.0f, 1.0f + num(F::ePrevDayClose)) ? int(F::eDayOpen)
                                                                                  : int(F::ePrevDayClose);
            if (!isNull(baseId)) {
                const float base = num(baseId);
                written[F::eAbsChg] = price - base;
                // ePercAbsChg and ePercChange are the same quantity worked out in two ways, price
                // / base - 1 here and (price - base) / base below. The results can differ in the
                // last bit, and the comparison is bitwise, so the two forms are not
                // interchangeable.
                written[F::ePercAbsChg] = (price / base - 1.0f) * 100.0f;
                written[F::eNetChange] = price - base;
                written[F::ePercChange] = (price - base) / base * 100.0f;
            }
            if (high != low) {
                const float pullback = (high - price) * 100.0f / (high - low);
                written[F::ePullback] = pullback;
                written[F::eReclimb] = 100.0f - pullback;
            }
            if (newHigh || newLow) {
                const float range = high - low;
                written[F::eDayRange] = range;
                written[F::eDailyVolatility] = range / ((low + high) * 0.5f);
                for (int k = 0; k < 6; ++k) {
                    if (!isNull(F::e5ADR + k))
                        written[F::eX5ADR + k] = range / num(F::e5ADR + k);
                }
            }
            // Summed in double and rounded to float only for the field. VWAP divides the unrounded
            // sum, so using the stored float there could miss the last bit.
            const double turnover = double(size) * double(price) + double(num(F::eTurnover));
            written[F::eTurnover] = float(turnover);
            if (volume != 0)
                written[F::eVWAP] = float(turnover / double(volume));
            // The store is not started, so no interval closes and resets these fields. A null
            // open, high or low takes the price, a known open stays, and a known high or low moves
            // only if the price beats it. Volume is summed as an int and compared as a float.
            for (int k = 0; k < 5; ++k) {
                if (isNull(F::eHigh1Min + k) || price > num(F::eHigh1Min + k))
                    written[F::eHigh1Min + k] = price;
                if (isNull(F::eLow1Min + k) || price < num(F::eLow1Min + k))
                    written[F::eLow1Min + k] = price;
                if (isNull(F::eOpen1Min + k))
                    written[F::eOpen1Min + k] = price;
                written[F::eVolume1Min + k] = float(int(num(F::eVolume1Min + k)) + size);
            }

            for (int id = 0; id < F::eSymbol; ++id) {
                // The default of value() does the second half of the test: a field not in written
                // is compared with its value before the trade, so a stray write is caught.
                const QVariant expected = written.value(id, before[id]);
                const QVariant actual = store.getValue(listing, id);
                const QString where = QStringLiteral("field %1 round %2").arg(id).arg(round);
                QVERIFY2(actual.isValid() == expected.isValid(), qPrintable(where));
                if (!expected.isValid())
                    continue;
                // Ids from eTime on are compared as 64-bit integers, since a time in milliseconds
                // does not fit a float's 24 bits. The ones below are compared by their bytes,
                // where a fuzzy comparison would accept a wrong last bit.
                if (id >= F::eTime) {
                    QVERIFY2(actual.toLongLong() == expected.toLongLong(), qPrintable(where));
                } else {
                    const float a = actual.toFloat();
                    const float e = expected.toFloat();
                    QVERIFY2(std::memcmp(&a, &e, sizeof a) == 0,
                             qPrintable(where + QStringLiteral(": %1, not %2").arg(double(a)).arg(double(e))));
                }
            }
        }
    }

    // Changes dropped before a tick are not taken with the changes after it.
    void clearedChangesAreNotTaken()
    {
        ListingDatastore store;
        const ListingId other(12);
        store.setValues({{F::eLast, 10.0f}}, Listing, ListingDatastore::Today);
        store.setValues({{F::eLast, 20.0f}}, other, ListingDatastore::Today);
        store.setLiveValues({{F::eBid, 9.0f}, {F::eAsk, 9.5f}}, Listing, 2);
        store.setLiveValues({{F::eNewsCount, 3}}, other, 0);
        drain(store);
        // The drain before it matters: packets still queued would be applied after the clear and
        // turn up in the next take.
        StoreAccess::realTimeDataProcessor(store)->clearUpdates();
        // Now in the opposite order.
        store.setLiveValues({{F::eBid, 19.0f}, {F::eAsk, 19.5f}}, other, 2);
        store.setLiveValues({{F::eNewsCount, 4}}, Listing, 0);
        drain(store);

        // The two listings swap roles across the clear, so a leftover would show: the bid, ask and
        // spread in Listing's changes or the news count in other's.
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        QCOMPARE(updates->size(), 2);
        QCOMPARE(updates->value(Listing).fieldIds(), QList<int>{F::eNewsCount});
        QCOMPARE(updates->value(Listing).value(F::eNewsCount).toInt(), 4);
        QCOMPARE(updates->value(other).fieldIds(), (QList<int>{F::eBid, F::eAsk, F::eSpread}));
        QCOMPARE(updates->value(other).value(F::eBid).toFloat(), 19.0f);
    }

    void quotes_data()
    {
        QTest::addColumn<FieldValueMap>("quote");
        QTest::addColumn<float>("bid");
        QTest::addColumn<float>("ask");
        QTest::addColumn<float>("spread");
        QTest::newRow("crossed quote keeps its negative spread")
            << FieldValueMap{{F::eBid, 10.30f}, {F::eAsk, 10.25f}} << 10.30f << 10.25f << 10.25f - 10.30f;
        QTest::newRow("missing ask reads as 0") << FieldValueMap{{F::eBid, 10.0f}} << 10.0f << 0.0f << -10.0f;
        // The bid is raised to 0 before the spread is taken, so the spread is 2 - 0 = 2 and not 3.
        QTest::newRow("negative bid becomes 0")
            << FieldValueMap{{F::eBid, -1.0f}, {F::eAsk, 2.0f}} << 0.0f << 2.0f << 2.0f;
    }
    void quotes()
    {
        QFETCH(FieldValueMap, quote);
        QFETCH(float, bid);
        QFETCH(float, ask);
        QFETCH(float, spread);
        ListingDatastore store;
        store.setValues({{F::eLast, 10.0f}}, Listing, ListingDatastore::Today);
        store.setLiveValues(quote, Listing, 2);
        drain(store);
        QCOMPARE(number(store, F::eBid), bid);
        QCOMPARE(number(store, F::eAsk), ask);
        QCOMPARE(number(store, F::eSpread), spread);
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        QCOMPARE(updates->value(Listing).fieldIds(), (QList<int>{F::eBid, F::eAsk, F::eSpread}));
    }

    // From about $512 up two penny prices are floats whose plain difference
    // is a hundredth off in the fourth decimal (0.0099 for one cent).
    void spreadShowsItsCents_data()
    {
        QTest::addColumn<float>("bid");
        QTest::addColumn<float>("ask");
        QTest::addColumn<QString>("shown");
        // Near 1234 floats lie about 0.000122 apart. These two prices are 81 steps apart, which
        // makes 0.009888, so the cent comes out right only if the spread is taken from the
        // decimals.
        QTest::newRow("one cent over a thousand") << 1234.56f << 1234.57f << "0.01";
        QTest::newRow("four cents over a thousand") << 1234.56f << 1234.60f << "0.04";
        QTest::newRow("one cent at four thousand") << 4567.88f << 4567.89f << "0.01";
        QTest::newRow("one cent at six hundred") << 600.10f << 600.11f << "0.01";
        QTest::newRow("one cent under a hundred") << 99.98f << 99.99f << "0.01";
        QTest::newRow("sub-penny") << 0.1234f << 0.1235f << "0.0001";
        QTest::newRow("zero over a thousand") << 1234.56f << 1234.56f << "0.00";
        QTest::newRow("crossed over a thousand") << 1234.57f << 1234.56f << "-0.01";
        QTest::newRow("bid over 512, ask under") << 512.01f << 511.99f << "-0.02";
    }
    void spreadShowsItsCents()
    {
        QFETCH(float, bid);
        QFETCH(float, ask);
        QFETCH(QString, shown);
        ListingDatastore store;
        store.setValues({{F::eLast, ask}}, Listing, ListingDatastore::Today);
        store.setLiveValues({{F::eBid, bid}, {F::eAsk, ask}}, Listing, 2);
        drain(store);
        QCOMPARE(FormatNumeric::movingDecimals(number(store, F::eSpread), 2, 4, false, false), shown);
    }

    // Every difference of two prices a trade stores, at prices where the
    // floats' own difference misses the cent.
    void tradeDifferencesShowTheirCents_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<FieldValueMap>("stored");
        QTest::addColumn<float>("price");
        QTest::addColumn<QString>("shown");
        // The range is wide enough that a trade between 1000 and 2000 leaves high and low alone,
        // so no new extreme mixes into the difference checked.
        const FieldValueMap range{{F::eHigh, 2000.0f}, {F::eLow, 1000.0f}};
        auto with = [&range](F::Type field, float value) {
            FieldValueMap values = range;
            values.insert(field, value);
            return values;
        };
        QTest::newRow("net change up a cent") << int(F::eNetChange) << with(F::ePrevDayClose, 1234.56f) << 1234.57f
                                              << "0.01";
        QTest::newRow("net change down a cent") << int(F::eNetChange) << with(F::ePrevDayClose, 1234.57f) << 1234.56f
                                                << "-0.01";
        // With no previous close in the record, the net change is measured from the open.
        QTest::newRow("net change from the open") << int(F::eNetChange) << with(F::eDayOpen, 4567.88f) << 4567.89f
                                                  << "0.01";
        QTest::newRow("net change under a hundred") << int(F::eNetChange) << with(F::ePrevDayClose, 99.98f) << 99.99f
                                                    << "0.01";
        QTest::newRow("net change sub-penny") << int(F::eNetChange) << FieldValueMap{{F::ePrevDayClose, 0.1234f}}
                                              << 0.1235f << "0.0001";
        QTest::newRow("absolute change") << int(F::eAbsChg) << with(F::ePrevDayClose, 1234.56f) << 1234.57f << "0.01";
        QTest::newRow("off the open") << int(F::eOffOpen) << with(F::eDayOpen, 1234.56f) << 1234.57f << "0.01";
        QTest::newRow("off the high") << int(F::eOffHigh) << FieldValueMap{{F::eHigh, 1234.60f}, {F::eLow, 1000.0f}}
                                      << 1234.56f << "0.04";
        QTest::newRow("off the low") << int(F::eOffLow) << FieldValueMap{{F::eHigh, 2000.0f}, {F::eLow, 1234.56f}}
                                     << 1234.60f << "0.04";
        QTest::newRow("off the 52-week high") << int(F::eOff52H) << with(F::e52WeekHigh, 4567.89f) << 4567.88f << "0.01";
        // The day's low lies within the 52-week range, which takes it in.
        QTest::newRow("off the 52-week low")
            << int(F::eOff52L) << FieldValueMap{{F::eHigh, 2000.0f}, {F::eLow, 1234.56f}, {F::e52WeekLow, 1234.56f}}
            << 1234.57f << "0.01";
        QTest::newRow("change over five days") << int(F::eChg5Days) << with(F::eClose5DaysAgo, 1234.56f) << 1234.57f
                                               << "0.01";
        // The range is rewritten only with a new extreme, so the price has to beat the high of
        // 1234.58; the range is then 1234.60 - 1234.56 = 0.04.
        QTest::newRow("day range from a new high")
            << int(F::eDayRange) << FieldValueMap{{F::eHigh, 1234.58f}, {F::eLow, 1234.56f}} << 1234.60f << "0.04";
        QTest::newRow("no change") << int(F::eNetChange) << with(F::ePrevDayClose, 1234.56f) << 1234.56f << "0.00";
    }
    void tradeDifferencesShowTheirCents()
    {
        QFETCH(int, field);
        QFETCH(FieldValueMap, stored);
        QFETCH(float, price);
        QFETCH(QString, shown);
        ListingDatastore store;
        store.setValues(stored, Listing, ListingDatastore::Today);
        store.setLiveValues(trade(price, 10, TenAm), Listing, 1);
        drain(store);
        QCOMPARE(FormatNumeric::movingDecimals(number(store, field), 2, 4, false, false), shown);
    }

    void fieldRecordsAreStoredAsTheyArrive()
    {
        ListingDatastore store;
        store.setValues({{F::eLast, 10.0f}}, Listing, ListingDatastore::Today);
        store.setLiveValues({{F::eSector, QStringLiteral("Technology")},
                             {F::eNewsCount, 4},
                             {F::eHaltTime, 1700000000123LL},
                             {F::eEPS, 1.25f},
                             {F::eCompanyName, QStringLiteral("Renamed")},
                             {F::Type(175), 1.0f}},
                            Listing, 0);
        drain(store);
        QCOMPARE(store.getValue(Listing, F::eSector).toInt(), 0);
        QCOMPARE(store.getValue(Listing, F::eNewsCount).toInt(), 4);
        QCOMPARE(store.getValue(Listing, F::eHaltTime).toLongLong(), 1700000000123LL);
        QCOMPARE(number(store, F::eEPS), 1.25f);
        QCOMPARE(store.getValue(Listing, F::eCompanyName).toString(), QStringLiteral("Renamed"));
        // Nothing derived: Last's dependants stay as they were.
        QVERIFY(!store.getValue(Listing, F::eTrades).isValid() || store.getValue(Listing, F::eTrades).toInt() == 0);
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        const StockUpdate &update = updates->value(Listing);
        QCOMPARE(update.size(), 5);
        QCOMPARE(update.value(F::eCompanyName).toString(), QStringLiteral("Renamed"));
        QCOMPARE(update.value(F::eHaltTime).userType(), int(QMetaType::LongLong));
    }

    void unknownListingIsDropped()
    {
        ListingDatastore store;
        store.start();
        store.setValues({{F::eLast, 10.0f}}, Listing, ListingDatastore::Today);
        // Only in the previous day's table: still unknown to live data.
        store.setValues({{F::eLast, 5.0f}}, ListingId(99), ListingDatastore::PreviousDay);
        const qint64 endBefore = StoreAccess::intervalEnd(store);
        // The trade lies a minute past the end, so it closes that boundary and lands exactly on
        // the next, which stays open: the new end equals the trade's own time.
        store.setLiveValues(trade(12.0f, 10, endBefore + Minute), ListingId(99), 1);
        store.setLiveValues({{F::eBid, 1.0f}}, ListingId(98), 2);
        drain(store);
        const Updates updates(StoreAccess::realTimeDataProcessor(store)->takeUpdates());
        QVERIFY(updates->isEmpty());
        QVERIFY(!store.getValue(ListingId(98), F::eBid).isValid());
        QCOMPARE(store.getValue(ListingId(99), F::eLast, ListingDatastore::PreviousDay).toFloat(), 5.0f);
        // The market's clock still follows the trade.
        QCOMPARE(StoreAccess::intervalEnd(store), endBefore + Minute);
        QCOMPARE(StoreAccess::latestTradeTime(store), endBefore + Minute);
    }

    void startSetsTheNextWholeMinute_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("latestTrade");
        QTest::addColumn<qint64>("end");
        // The end lies strictly after the clock, so 10:00:00.000 and 10:00:00.001 both give 10:01.
        // A trade seen before start() counts if it is later than the clock: 10:02:00.005 gives
        // 10:03. A latestTrade of 0 means that none is sent.
        QTest::newRow("on the minute") << TenAm << 0LL << TenAm + Minute;
        QTest::newRow("just after") << TenAm + 1 << 0LL << TenAm + Minute;
        QTest::newRow("later trade") << TenAm << TenAm + 2 * Minute + 5 << TenAm + 3 * Minute;
    }
    void startSetsTheNextWholeMinute()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, latestTrade);
        QFETCH(qint64, end);
        ListingDatastore store;
        s_now = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        if (latestTrade) {
            store.setValues({{F::eLast, 1.0f}}, Listing, ListingDatastore::Today);
            store.setLiveValues(trade(1.0f, 1, latestTrade), Listing, 1);
            drain(store);
            QCOMPARE(StoreAccess::latestTradeTime(store), latestTrade);
        }
        // The trade goes in before start(), while no boundary exists, so it sets the latest trade
        // time that start() counts from and closes nothing.
        store.start();
        QCOMPARE(StoreAccess::intervalEnd(store), end);
    }

    void tradesMoveTheClockPastEveryMissedBoundary()
    {
        ListingDatastore store;
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
        store.setValues({{F::eLast, 1.0f}}, Listing, ListingDatastore::Today);
        store.start();
        // Drains after each trade, so the end returned is the one that trade left behind.
        auto tradeAt = [&](qint64 time) {
            store.setLiveValues(trade(1.0f, 1, time), Listing, 1);
            drain(store);
            return StoreAccess::intervalEnd(store);
        };
        // The first three trades close in on the boundary at 10:01: one millisecond before and
        // exactly on it the end stays, one millisecond after it moves to 10:02. A trade on the
        // boundary belongs to the interval it ends.
        QCOMPARE(tradeAt(TenAm + Minute - 1), TenAm + Minute);
        QCOMPARE(tradeAt(TenAm + Minute), TenAm + Minute);
        QCOMPARE(tradeAt(TenAm + Minute + 1), TenAm + 2 * Minute);
        // A quiet gap: the next trade closes every missed boundary.
        QCOMPARE(tradeAt(TenAm + 5 * Minute + 30 * Second), TenAm + 6 * Minute);
        QCOMPARE(tradeAt(TenAm + 5 * Minute + 31 * Second), TenAm + 6 * Minute);
        QCOMPARE(StoreAccess::latestTradeTime(store), TenAm + 5 * Minute + 31 * Second);
        // An older trade moves neither.
        QCOMPARE(tradeAt(TenAm), TenAm + 6 * Minute);
        QCOMPARE(StoreAccess::latestTradeTime(store), TenAm + 5 * Minute + 31 * Second);
    }

    // One garbage time far ahead must not carry the interval end there: no
    // bar would close until real time caught up.
    void tradeTimesFarAheadOfTheClockAreIgnored()
    {
        ListingDatastore store;
        s_now = QDateTime::fromMSecsSinceEpoch(TenAm, Qt::UTC);
        store.setValues({{F::eLast, 1.0f}}, Listing, ListingDatastore::Today);
        store.start();
        const qint64 garbage = TenAm + 400LL * 24 * 60 * Minute;
        SerialMessageHandler::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Trade time %1 lies more than 15 "
                                                                             "minutes ahead").arg(garbage)));
        store.setLiveValues(trade(1.0f, 1, garbage), Listing, 1);
        store.setLiveValues(trade(1.0f, 1, garbage + Minute), Listing, 1);
        drain(store);
        QCOMPARE(StoreAccess::intervalEnd(store), TenAm + Minute);
        QCOMPARE(StoreAccess::latestTradeTime(store), 0LL);

        // Within the tolerance the clock follows, as for any late-running
        // clock of this machine.
        store.setLiveValues(trade(1.0f, 1, TenAm + Minute + 1), Listing, 1);
        drain(store);
        QCOMPARE(StoreAccess::intervalEnd(store), TenAm + 2 * Minute);
        // Fourteen minutes ahead is within the limit. The time falls on a whole minute, so it
        // becomes the end itself and the boundaries before it are closed.
        store.setLiveValues(trade(1.0f, 1, TenAm + 14 * Minute), Listing, 1);
        drain(store);
        QCOMPARE(StoreAccess::intervalEnd(store), TenAm + 14 * Minute);
        QCOMPARE(StoreAccess::latestTradeTime(store), TenAm + 14 * Minute);
    }

    void closingBoundariesAppendsBars()
    {
        // covered has bars asked for and trades, quiet has bars asked for but no trade, uncovered
        // trades but has no bars asked for; only the first may end up with a bar.
        const ListingId covered(1);
        const ListingId quiet(2);
        const ListingId uncovered(3);
        ListingDatastore store;
        // Declared after the store and so destroyed before it; setIndicatorHook(nullptr) below has
        // to run while the hook still exists.
        RecordingHook hook(&store);
        store.setIndicatorHook(&hook);
        for (const ListingId &listing : {covered, quiet, uncovered})
            store.setValues({{F::eLast, 5.0f}, {F::eHigh, 50.0f}, {F::eLow, 1.0f}}, listing,
                            ListingDatastore::Today);
        {
            // The mutex guards the bar data the processor's thread writes. The block releases it
            // before the live trades are sent, as drain() could otherwise wait for a processor
            // that waits for the mutex.
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            // required is how many closed bars to keep: three of interval 0 and two of interval 1
            // for covered. A listing where it was not set gets no bars.
            StoreAccess::tiPerListingData(store, 0, covered)->required = 3;
            StoreAccess::tiPerListingData(store, 1, covered)->required = 2;
            StoreAccess::tiPerListingData(store, 0, quiet)->required = 3;
        }
        QSignalSpy changed(&store, &ListingDatastore::valuesChanged);

        const qint64 tenOhFour = TenAm + 4 * Minute;
        s_now = QDateTime::fromMSecsSinceEpoch(tenOhFour, Qt::UTC);
        store.start();
        QCOMPARE(StoreAccess::intervalEnd(store), TenAm + 5 * Minute);
        // These three trades make the bar of 10:04: open 10, high 11, low 9.5, close 9.5 and
        // volume 100 + 50 + 10 = 160.
        store.setLiveValues(trade(10.0f, 100, tenOhFour + 10 * Second), covered, 1);
        store.setLiveValues(trade(11.0f, 50, tenOhFour + 20 * Second), covered, 1);
        store.setLiveValues(trade(9.5f, 10, tenOhFour + 30 * Second), covered, 1);
        store.setLiveValues(trade(7.0f, 10, tenOhFour + 40 * Second), uncovered, 1);
        // Crosses 10:05, a boundary of the 1- and the 5-minute interval; the
        // trade itself belongs to the next bar.
        store.setLiveValues(trade(20.0f, 7, TenAm + 5 * Minute + 500), covered, 1);
        drain(store);

        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            // One boundary at 10:05 closes both intervals, the shorter first. The call lists
            // covered alone, since quiet had no trade and uncovered keeps no bars.
            QCOMPARE(hook.calls.size(), 2);
            QCOMPARE(hook.calls.at(0).interval, 0);
            QCOMPARE(hook.calls.at(0).listings, QVector<ListingId>{covered});
            QCOMPARE(hook.calls.at(1).interval, 1);
            const ListingDatastore::TIPerListingData *minute = StoreAccess::tiPerListingData(store, 0, covered);
            QCOMPARE(minute->barCount(), 1);
            QCOMPARE(minute->open.at(0), 10.0f);
            QCOMPARE(minute->high.at(0), 11.0f);
            QCOMPARE(minute->low.at(0), 9.5f);
            QCOMPARE(minute->close.at(0), 9.5f);
            QCOMPARE(minute->volume.at(0), 160.0f);
            // A bar carries the start of its interval, so the same boundary gives 10:04 for the
            // 1-minute bar and 10:00 for the 5-minute bar.
            QCOMPARE(minute->time.at(0), tenOhFour);
            QCOMPARE(StoreAccess::tiPerListingData(store, 1, covered)->time.at(0), TenAm);
            QCOMPARE(StoreAccess::tiPerListingData(store, 0, quiet)->barCount(), 0);
            QCOMPARE(StoreAccess::tiPerListingData(store, 0, uncovered)->barCount(), 0);
        }
        // The hook's values are stored and announced, one field per signal.
        QCOMPARE(store.getValue(covered, 170).toFloat(), 9.5f);
        QCOMPARE(store.getValue(covered, 171).toFloat(), 9.5f);
        QVERIFY(!store.getValue(quiet, 170).isValid());
        // QTRY_COMPARE keeps the event loop running until both signals are in; they may arrive
        // later than the values in the record.
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<ListingId>(), covered);
        QCOMPARE(changed.at(0).at(1).value<QList<int>>(), QList<int>{170});
        QCOMPARE(changed.at(0).at(2).value<QList<QVariant>>().value(0).toFloat(), 9.5f);

        // The closed intervals start afresh with the trade that closed them;
        // the longer ones keep running.
        QCOMPARE(number(store, F::eOpen1Min, covered), 20.0f);
        QCOMPARE(number(store, F::eHigh5Min, covered), 20.0f);
        // The trade of 7 at 10:05:00.500 opens the new 1-minute interval, while the 15-minute one
        // adds it to the 160 already there.
        QCOMPARE(store.getValue(covered, F::eVolume1Min).toInt(), 7);
        QCOMPARE(store.getValue(covered, F::eVolume15Min).toInt(), 167);
        QCOMPARE(number(store, F::eLow15Min, covered), 9.5f);
        // Closing resets the interval fields of a listing without bars too: its trade at 10:04:40
        // came before the boundary, and none has come since.
        QVERIFY(!store.getValue(uncovered, F::eOpen1Min).isValid());

        // Further minutes: bars are trimmed to the required count.
        for (int minute = 6; minute <= 9; ++minute)
            store.setLiveValues(trade(20.0f + minute, 1, TenAm + minute * Minute + 500), covered, 1);
        // The trades at 10:06 to 10:09 each close the minute before, which makes bars of 10:05 to
        // 10:08 beside the one of 10:04. Of these five the last three stay. The trade at 10:09 is
        // still in the open minute, so the last close is 20 + 8 = 28.
        drain(store);
        // Comes after drain(), when the trades sent have closed their intervals and made their
        // calls to the hook.
        store.setIndicatorHook(nullptr);
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        const ListingDatastore::TIPerListingData *minute = StoreAccess::tiPerListingData(store, 0, covered);
        QCOMPARE(minute->barCount(), 3);
        QCOMPARE(minute->time, (QVector<qint64>{TenAm + 6 * Minute, TenAm + 7 * Minute, TenAm + 8 * Minute}));
        QCOMPARE(minute->close.last(), 28.0f);
        QCOMPARE(minute->open.size(), 3);
        QCOMPARE(minute->volume.size(), 3);
    }

    void noBoundaryBeforeStart()
    {
        ListingDatastore store;
        RecordingHook hook(&store);
        store.setIndicatorHook(&hook);
        store.setValues({{F::eLast, 1.0f}}, Listing, ListingDatastore::Today);
        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            // A bar is asked for, so a boundary closed by the ten minutes between the two trades
            // would call the hook.
            StoreAccess::tiPerListingData(store, 0, Listing)->required = 1;
        }
        store.setLiveValues(trade(1.0f, 1, TenAm), Listing, 1);
        store.setLiveValues(trade(1.0f, 1, TenAm + 10 * Minute), Listing, 1);
        drain(store);
        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            QVERIFY(hook.calls.isEmpty());
        }
        QCOMPARE(StoreAccess::latestTradeTime(store), TenAm + 10 * Minute);
        store.setIndicatorHook(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestRealTimeDataProcessor)
#include "tst_realtimedataprocessor.moc"
