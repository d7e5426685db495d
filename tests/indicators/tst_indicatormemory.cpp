// The memory the listing store's indicator bars take, measured at 12,000
// listings: what the bar columns have allocated (their room) and what the
// heap holds in use (glibc's own count), as a column comes and goes.
#include <QtTest>

#include "../common/processmemory.h"
#include "../core/serialmessagehandler.h"
#include "../core/storetesthooks.h"
#include "silentdispatcher.h"

#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <tifieldsubscription.h>
#include <tilistingfields.h>

#include <ta_libc.h>

#include <malloc.h>

#include <memory>
#include <vector>

using F = SimpleListingFieldEnum;
using namespace StoreTestHooks;

namespace {

constexpr int MarketSize = 12000;
constexpr qint64 Minute = 60000;
// 10:01 New York on a trading day.
const qint64 FirstBoundary = QDateTime(QDate(2024, 3, 5), QTime(15, 1), Qt::UTC).toMSecsSinceEpoch();

// The bytes the heap holds in use, as glibc counts them; 0 where the
// program's allocations are not its own to count (under a sanitizer, whose
// allocator keeps its own books).
size_t heapInUse()
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    return 0;
#else
    if (!ProcessMemory::isTheProgramsOwn())
        return 0;
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

struct Market
{
    ListingDatastore store;
    SilentDispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};
    int listings;

    explicit Market(int count) : listings(count)
    {
        store.setIndicatorHook(&fields);
        for (int i = 1; i <= listings; ++i)
            store.setValues({{F::eSymbol, QStringLiteral("S%1").arg(i)}, {F::eLast, 10.0f}}, ListingId(i),
                            ListingDatastore::Today);
        // Fields that arrive later claim the listings here, not later.
        QCoreApplication::processEvents();
    }
    ~Market() { store.setIndicatorHook(nullptr); }

    // The bytes every listing's bar columns of every interval have room
    // for, headers included.
    size_t columnRoom()
    {
        size_t bytes = 0;
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        for (int i = 1; i <= listings; ++i) {
            for (int interval = 0; interval < ListingDatastore::IntervalCount; ++interval) {
                const ListingDatastore::TIPerListingData *bars =
                    StoreAccess::tiPerListingData(store, interval, ListingId(i));
                for (const QVector<float> *column : {&bars->open, &bars->close, &bars->high, &bars->low, &bars->volume})
                    bytes += column->capacity() > 0 ? sizeof(QArrayData) + size_t(column->capacity()) * sizeof(float)
                                                    : 0;
                bytes += bars->time.capacity() > 0 ? sizeof(QArrayData) + size_t(bars->time.capacity()) * sizeof(qint64)
                                                   : 0;
            }
        }
        return bytes;
    }

    // A minute of trading in every listing, then its close.
    void closeMinute(int minute)
    {
        for (int i = 1; i <= listings; ++i) {
            ListingData *record = StoreAccess::todayRecord(store, ListingId(i));
            StoreWriteLocker locker(record->getLock());
            const float price = 10.0f + float((i + minute) % 37) * 0.1f;
            record->setSimpleFieldVariant(F::eLast, Variant(price));
            record->setSimpleFieldVariant(F::eOpen1Min, Variant(price));
            record->setSimpleFieldVariant(F::eHigh1Min, Variant(price + 0.1f));
            record->setSimpleFieldVariant(F::eLow1Min, Variant(price - 0.1f));
            record->setSimpleFieldVariant(F::eVolume1Min, Variant(100));
        }
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        StoreAccess::closeCurrentTICalculationIntervals(store, FirstBoundary + minute * Minute);
    }
};

std::unique_ptr<TIListingField> oneMinute(std::unique_ptr<TIListingField> field)
{
    field->interval = TIListingField::OneMinute;
    return field;
}

std::unique_ptr<TIListingField> sma(int period)
{
    auto field = std::make_unique<SMAListingField>();
    field->period = period;
    return oneMinute(std::move(field));
}

std::unique_ptr<TIListingField> ema(int period)
{
    auto field = std::make_unique<EMAListingField>();
    field->period = period;
    return oneMinute(std::move(field));
}

QString megabytes(size_t bytes)
{
    return QString::number(double(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

} // namespace

class TestIndicatorMemory : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        QCOMPARE(TA_Initialize(), TA_SUCCESS);
    }
    void cleanupTestCase() { TA_Shutdown(); }

    // A column over every listing: its first close sizes every listing's
    // bars for what the field keeps. Removed, its memory goes back to the
    // heap, and a column that keeps fewer bars holds only what it needs.
    void aColumnRemovedGivesItsMemoryBack()
    {
        Market market(MarketSize);
        const size_t roomBefore = market.columnRoom();
        const size_t heapBefore = heapInUse();

        auto wide = sma(500);
        const int held = wide->settledDataPointCount();
        std::unique_ptr<TIFieldSubscription> column(market.store.addTIFieldForAllListings(std::move(wide)));
        QVERIFY(column);
        market.closeMinute(0);
        market.closeMinute(1);
        // Room for the bars kept and the one a close appends, in every listing.
        const size_t barRoom = size_t(held + 1) * (5 * sizeof(float) + sizeof(qint64));
        const size_t roomWith = market.columnRoom();
        QVERIFY2(roomWith >= roomBefore + size_t(MarketSize) * barRoom,
                 qPrintable(megabytes(roomWith - roomBefore)));
        const size_t heapWith = heapInUse();
        qInfo().noquote() << "with the column:" << megabytes(roomWith - roomBefore) << "of bar columns,"
                          << megabytes(heapWith - heapBefore) << "more heap in use";

        // A narrow column beside it, then the wide one goes.
        std::unique_ptr<TIFieldSubscription> narrow(market.store.addTIFieldForAllListings(sma(20)));
        QVERIFY(narrow);
        column.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const size_t narrowRoom = size_t(20 + 1) * (5 * sizeof(float) + sizeof(qint64)) + 6 * sizeof(QArrayData);
        const size_t roomNarrow = market.columnRoom();
        QVERIFY2(roomNarrow <= roomBefore + size_t(MarketSize) * narrowRoom,
                 qPrintable(QStringLiteral("%1 of bar columns kept for a field of 20 bars")
                                .arg(megabytes(roomNarrow - roomBefore))));

        // The last column goes: nothing of the bars is left.
        narrow.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(market.columnRoom(), roomBefore);
        const size_t heapAfter = heapInUse();
        qInfo().noquote() << "after the columns went:" << megabytes(heapAfter > heapBefore ? heapAfter - heapBefore : 0)
                          << "more heap in use than before them";
        if (heapBefore == 0)
            return; // not the program's own heap to count
        QVERIFY(heapWith > heapBefore + size_t(MarketSize) * barRoom);
        // What is left is the store's and the history requests' own
        // bookkeeping (a few MB for 12,000 listings), not the bars.
        QVERIFY2(heapAfter < heapBefore + (heapWith - heapBefore) / 20,
                 qPrintable(QStringLiteral("%1 of the heap kept after the columns went")
                                .arg(megabytes(heapAfter - heapBefore))));
    }

    // The most a field may keep, at the largest periods accepted, over an
    // hour of closes: no listing's columns take more than the bound's bars
    // and the one a close appends. (bench_indicatorfields measures the same
    // at 12,000 listings: 840 MB for an interval.)
    void theBoundHoldsForTheLargestPeriodsAccepted_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("SMA 2500") << 0;
        QTest::newRow("EMA 446") << 1;
    }
    void theBoundHoldsForTheLargestPeriodsAccepted()
    {
        QFETCH(int, kind);
        std::unique_ptr<TIListingField> field = kind == 0 ? sma(TIListingField::MaxHeldDataPoints) : ema(446);
        QVERIFY(field->refusal().isEmpty());
        QCOMPARE(field->settledDataPointCount(), TIListingField::MaxHeldDataPoints);
        // One listing more than either would be refused.
        QVERIFY(!(kind == 0 ? sma(TIListingField::MaxHeldDataPoints + 1) : ema(447))->refusal().isEmpty());

        constexpr int Listings = 1200;
        Market market(Listings);
        const size_t roomBefore = market.columnRoom();
        const size_t heapBefore = heapInUse();
        std::unique_ptr<TIFieldSubscription> column(market.store.addTIFieldForAllListings(std::move(field)));
        QVERIFY(column);
        {
            // Every listing full, as a history reply leaves it.
            StoreMutexLocker locker(StoreAccess::indicatorMutex(market.store));
            for (int i = 1; i <= Listings; ++i) {
                ListingDatastore::TIPerListingData *bars =
                    StoreAccess::tiPerListingData(market.store, TIListingField::OneMinute, ListingId(i));
                QCOMPARE(bars->required, TIListingField::MaxHeldDataPoints);
                for (int k = 0; k < bars->required; ++k) {
                    bars->open << 10.0f;
                    bars->close << 10.0f + float(k % 13) * 0.1f;
                    bars->high << 10.5f;
                    bars->low << 9.5f;
                    bars->volume << 100.0f;
                    bars->time << FirstBoundary - (bars->required - k) * Minute;
                }
                StoreAccess::removeExcessData(*bars);
            }
        }
        for (int minute = 0; minute < 60; ++minute)
            market.closeMinute(minute);

        const size_t perListing = size_t(TIListingField::MaxHeldDataPoints + 1) * (5 * sizeof(float) + sizeof(qint64))
            + 6 * sizeof(QArrayData);
        const size_t room = market.columnRoom() - roomBefore;
        qInfo().noquote() << "at the bound:" << megabytes(room) << "of bar columns for" << Listings << "listings,"
                          << megabytes(room / Listings * MarketSize) << "at" << MarketSize;
        QVERIFY2(room <= size_t(Listings) * perListing, qPrintable(megabytes(room)));
        const size_t heap = heapInUse();
        if (heapBefore == 0)
            return;
        // The heap's own share of each block (its header and rounding) on top.
        QVERIFY2(heap - heapBefore <= size_t(Listings) * (perListing + 6 * 32) + 2 * 1000 * 1000,
                 qPrintable(megabytes(heap - heapBefore)));
    }
};

QTEST_GUILESS_MAIN(TestIndicatorMemory)
#include "tst_indicatormemory.moc"
