#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>

#include "datapacketbatch.h"
#include "fieldvaluemap.h"
#include "listingdata.h"
#include "listingid.h"
#include "listingindicatorhook.h"
#include "recordarena.h"
#include "realtimedataprocessor.h"
#include "storelockers.h"

class InitialDataProcessor;
class TIFieldSubscription;
class TIListingField;

// The program's in-memory store of listing values: one record per listing for
// today and for the previous trading day, the symbol index, the earnings sets,
// the per-listing bars of the indicator intervals, and the batched change
// signal.
//
// Threads and locks. The GUI thread inserts listings (setValues); the
// real-time processor's thread writes today's records; filter workers read
// through getValue. The structure of the two day tables, the symbol index and
// the earnings sets is guarded by a store-wide read-write lock, each record's
// values by the record's own lock. Records are held by pointer and never
// removed while the store lives, so a record found under the store lock stays
// valid after that lock is released: a single look-up (getValue, the
// processor's) releases the store lock at once; only walks over a whole table
// (interval closes, copies) hold it, taking each record's lock in turn.
// Wherever locks nest, they are taken in this order:
//   indicator mutex, store lock, one record's lock, the processor's mutex
// (innermost: nothing is taken while it is held).
class ListingDatastore : public QObject
{
    Q_OBJECT
public:
    enum Day { Today = 0, PreviousDay = 1 };
    Q_ENUM(Day)
    enum EarningsInterval { Within24Hours = 0, Within72Hours = 1 };
    Q_ENUM(EarningsInterval)

    // Indicator intervals: 1, 5, 15, 30 minutes, 1 hour, 1 day.
    static constexpr int IntervalCount = 6;
    static qint64 intervalLength(int intervalIndex);

    // One listing's bars of one indicator interval (declared with the hook,
    // which reads them).
    using TIPerListingData = ::TIPerListingData;

    using Table = QHash<ListingId, ListingData *>;

    // Walks one day table, yielding each listing and its record. Take the
    // record's read lock while reading it. Only the GUI thread may walk: it is
    // the only thread that inserts, so the table cannot change under it.
    class const_iterator
    {
    public:
        const_iterator() = default;
        ListingId key() const { return m_it.key(); }
        const ListingData &value() const { return *m_it.value(); }
        const ListingData &operator*() const { return *m_it.value(); }
        const ListingData *operator->() const { return m_it.value(); }
        const_iterator &operator++()
        {
            ++m_it;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator previous = *this;
            ++m_it;
            return previous;
        }
        bool operator==(const const_iterator &other) const { return m_it == other.m_it; }
        bool operator!=(const const_iterator &other) const { return m_it != other.m_it; }

    private:
        friend class ListingDatastore;
        explicit const_iterator(Table::const_iterator it) : m_it(it) {}
        Table::const_iterator m_it;
    };

    // `owner` is the data layer that creates the store; it is also the parent.
    // `processingLanes`: how many threads apply a large hand-over of live
    // packets together, each to its own share of the listings; 0 chooses by
    // the machine's cores (RealTimeDataProcessor::defaultLaneCount).
    explicit ListingDatastore(QObject *owner = nullptr, int processingLanes = 0);
    ~ListingDatastore() override;

    // GUI thread. Applies one snapshot packet: day 0 today, 1 the previous
    // day; any other day changes nothing.
    void setValues(const FieldValueMap &values, const ListingId &listingId, int day);
    // GUI thread. The same for a decoded packet (its values, listing and day).
    void setValues(const DataPacket &packet);
    // Any thread. Hands one live packet to the real-time processor's thread.
    void setLiveValues(const FieldValueMap &values, const ListingId &listingId, int packetType);
    // Any thread. Hands live packets to the real-time processor's thread in
    // one queued call; it applies them in their order.
    void setLiveValues(const DataPacketBatchPtr &packets);

    // GUI thread. Starts the indicator interval clock.
    void start();
    // GUI thread.
    void finishProcessingInitialData();
    // GUI thread.
    void setEmitSignals(bool emitSignals);
    bool emitSignals() const { return m_emitSignals; }

    // Any thread. Day 0 today, any other value the previous day.
    QVariant getValue(const ListingId &listingId, int fieldId, int day = Today) const;
    // Any thread. Today's record of a listing for reading, or nullptr. The
    // record stays at its address while the store lives, so a reader that
    // reads many cells of one listing may keep the pointer; read it only
    // under its getLock() for reading.
    const ListingData *todayRecordForReading(const ListingId &listingId) const { return todayRecord(listingId); }
    ListingId getListingId(const QString &symbol, bool unused = false) const;
    QList<ListingId> getListingIds(const QString &symbol) const;
    bool validSymbolName(const QString &symbol) const;
    QList<ListingId> getAllListings() const;
    bool hasEarnings(EarningsInterval interval, const QString &symbol) const;
    // The listings of one day table, from any thread.
    QList<ListingId> listingIds(int day) const;
    // Any thread. Calls read(const ListingData &) with today's record of the
    // listing, under the record's read lock, so that several fields are read
    // as one state of the listing; false (and no call) when the store lacks
    // the listing. `read` must not call into the store.
    template<class Read>
    bool readTodayRecord(const ListingId &listingId, Read &&read) const;

    // Any thread. Moves on whenever a listing may have changed its sector,
    // industry or sub-industry, or a listing came into either day table (a
    // snapshot applied, a record made, a live value of one of those
    // fields); a walk over a day table meets the listings in the same order
    // while it stays. A reader that keeps what it derived from those texts
    // knows from it when to derive them again.
    quint64 classificationRevision() const { return m_classificationRevision.load(std::memory_order_acquire); }

    // GUI thread only; see const_iterator.
    const_iterator begin(int day) const;
    const_iterator end(int day) const;

    // Any thread. A private copy of every previous-day record, each copied
    // under its read lock, for the previous-day file writer.
    QVector<QPair<ListingId, ListingData>> copyPrevDayData() const;

    // The owning data layer.
    QObject *getMarketDataProvider() const { return m_owner; }

    // --- Indicator intervals -------------------------------------------------

    // GUI thread. Installs (or with nullptr removes) the indicator
    // computation. Once it returns, no interval close uses the previous hook
    // any more.
    void setIndicatorHook(ListingIndicatorHook *hook);

    // GUI thread. An indicator field for a set of listings, or for all of
    // them: the returned subscription has no parent and belongs to the
    // caller, who deletes it to unsubscribe. The field's values are read with
    // getValue(listing, subscription->fieldId()). nullptr (and the field
    // discarded) while no indicator computation is installed, and for a
    // field the computation refuses (it would keep too many bars).
    TIFieldSubscription *addTIFieldForListingSet(std::unique_ptr<TIListingField> field, QSet<ListingId> listings);
    TIFieldSubscription *addTIFieldForAllListings(std::unique_ptr<TIListingField> field);

    // The change period at a New York time of day: 300 ms strictly between
    // 09:45 and 15:30, 1000 ms otherwise.
    static int changePeriodAt(const QTime &newYorkTime);

    // A trade time more than this ahead of the market clock is garbage that
    // would stop every interval close until real time caught up: the
    // interval clock ignores it (logged once).
    static constexpr qint64 FutureTradeToleranceMs = 15 * 60 * 1000;

public slots:
    void addToEarnings(ListingDatastore::EarningsInterval interval, const QString &symbol);
    void addToEarnings(ListingDatastore::EarningsInterval interval, const QStringList &symbols);

signals:
    void valuesChanged(ListingId listingId, QList<int> fieldIdList, QList<QVariant> valueList);
    void tradingStarted();
    void symbolsUpdated();
    void sendDataToProcessing(DataPacketBatchPtr packets);
    void checkMissingSymbol(QString symbol);
    void showSearchSymbolMessageBox(QString symbol);

private slots:
    void onEmitSignalsTimer();

private:
    // --- For the store's own processors --------------------------------------
    friend class InitialDataProcessor;
    friend class RealTimeDataProcessor;

    // Source field -> derived fields the initial-data processor recomputes.
    const QMap<int, QVector<int>> &fieldDependencies() const { return m_fieldDependencies; }
    // Any thread. Today's record of a listing, or nullptr; the record stays
    // valid while the store lives. Read it under its lock.
    ListingData *todayRecord(const ListingId &listingId) const;
    // The real-time processor's step for a trade at `tradeTime` (ms since the
    // epoch), before the trade is written: raises the latest trade time and
    // closes every minute boundary the trade lies past, in order; a time too
    // far ahead (FutureTradeToleranceMs) is ignored. Called only from
    // RealTimeDataProcessor::processData, on the thread processing the
    // packets, with no lock held; it takes the indicator mutex itself, only
    // when the trade can change the clock.
    void advanceIntervalClock(qint64 tradeTime);
    // The same step for all the trades of a hand-over at once, given the
    // latest of their times, when none of them can close a boundary: then it
    // raises the latest trade time as the trades one by one would, and gives
    // true. It changes nothing and gives false when one of them could close
    // a boundary or lie too far ahead: those trades must go one by one.
    bool advanceIntervalClockWithinInterval(qint64 latestTradeTime);
    // A batch made by the processor for the change timer (GUI thread):
    // emitted, handed back to be freed, and the next period armed.
    void emitBatch(const QSharedPointer<RealTimeDataProcessor::Updates> &updates);

    // --- For the indicator computation ---------------------------------------
    // The installed hook (ListingIndicatorFields) keeps the bars' required
    // counts and the indicator values through these; nothing else may.
    friend class ListingIndicatorFields;

    // Guards the bars, the interval end, the latest trade time and the hook.
    QMutex *indicatorMutex() const { return &m_indicatorMutex; }
    ListingIndicatorHook *indicatorHook() const;
    // With the indicator mutex held: one listing's bars of one interval, or
    // nullptr when the store does not hold the listing.
    TIPerListingData *tiPerListingData(int intervalIndex, const ListingId &listingId) const;
    // With the indicator mutex held: the listings with bars of that interval
    // (every listing of either day table has bars of every interval).
    QList<ListingId> tiListingIds(int intervalIndex) const;
    // With the indicator mutex held: the start of the oldest bar of the
    // interval that an interval close may still append, the period in
    // progress (or, while the clock lags behind, an earlier one the next
    // trade closes). A bar that starts before it is final; a bar from
    // elsewhere (history) that starts at or after it would be held twice.
    qint64 firstOpenBarStart(int intervalIndex) const;
    // Drops the oldest bars until no more than `required` remain, and gives
    // back the room beyond them and the one bar a close appends.
    static void removeExcessData(TIPerListingData &data);
    // Sizes full columns for the bars kept and one more, before a bar is
    // appended.
    static void reserveForCloses(TIPerListingData &data);
    // Any thread. Emits valuesChanged for each value, one field each, on the
    // store's thread (at once there, queued from any other thread).
    void announceTIValues(QVector<ListingIndicatorHook::Value> values);
    // Any thread. Indicator values in today's records. storeTIValue creates
    // the record when the listing has none, but only on the GUI thread.
    void storeTIValue(const ListingId &listingId, int fieldId, float value);
    void removeTIValue(const ListingId &listingId, int fieldId);
    void removeTIValueEverywhere(int fieldId);

    // --- The store itself ----------------------------------------------------
    // Any thread, after the change.
    void noteClassificationChange() { m_classificationRevision.fetch_add(1, std::memory_order_acq_rel); }
    void setupFieldDependencies();
    void startEventTimer();
    ListingData *recordForSnapshot(int day, const ListingId &listingId);
    void indexSymbol(const ListingId &listingId);
    const Table &table(int day) const { return day == Today ? m_today : m_previousDay; }
    ListingData *findRecord(int day, const ListingId &listingId) const;
    ListingData *insertRecord(int day, const ListingId &listingId);
    void resetIndicatorRecords(const ListingId &listingId);
    // With the indicator mutex held: whether a trade time lies too far ahead
    // for the interval clock.
    bool isTooFarAhead(qint64 tradeTime);
    // With the indicator mutex held: the interval end start() sets now.
    qint64 firstIntervalEnd() const;
    // How an interval close records the interval fields it reset as changed:
    // at once when it runs on the thread processing the packets (inside a
    // trade), else handed to the processor's thread, the only one that may
    // touch the processor's index.
    enum class ResetMarks { OnThisThread, OnProcessorThread };
    QVector<ListingIndicatorHook::Value> closeIntervals(qint64 boundary, const bool (&closing)[IntervalCount],
                                                        ResetMarks resetMarks);
    // With the store lock held: the hook's values for the closed listings
    // gathered so far, written into their records.
    void computeClosedListings(const bool (&closing)[IntervalCount], QVector<ListingIndicatorHook::Value> &values);
    void storeClosedValues(const QVector<ListingIndicatorHook::Value> &values, const int (&valuesBegin)[IntervalCount],
                           const int (&valuesEnd)[IntervalCount]);

    QObject *m_owner;
    // Every record of both days; a record goes only with the store.
    RecordArena m_records;
    Table m_today;
    Table m_previousDay;
    QHash<QString, ListingId> m_symbolIndex;
    QHash<int, QSet<QString>> m_earnings;
    // Guards the structure of the two tables, the symbol index and the
    // earnings sets.
    mutable QReadWriteLock m_storeLock;

    QMap<int, QVector<int>> m_fieldDependencies;
    bool m_emitSignals = false;
    QTimer m_changeTimer;
    std::atomic<quint64> m_classificationRevision{0};

    std::unique_ptr<InitialDataProcessor> m_initialProcessor;
    RealTimeDataProcessor *m_realTimeProcessor = nullptr;

    // Indicator members, all guarded by m_indicatorMutex.
    mutable QMutex m_indicatorMutex;
    // A listing's bars of all six intervals together: an interval close
    // finds them with one look-up, whatever the number of intervals closing.
    struct IntervalBars
    {
        TIPerListingData intervals[IntervalCount];
    };
    QHash<ListingId, IntervalBars *> m_intervalBars;
    // The working lists of an interval close, kept so that a close of the
    // whole market allocates nothing once the first has sized them. The
    // hook computes after every so many listings with a new bar.
    static constexpr int ClosedListingsPerPass = 64;
    struct ClosedListing
    {
        ListingId listingId;
        ListingData *record = nullptr;
    };
    QVector<ClosedListing> m_closedListings;
    QVector<ListingIndicatorHook::UpdatedBars> m_updatedBars[IntervalCount];
    // Values of the last close, by the set of intervals closing (one bit each).
    int m_closeValueCounts[1 << IntervalCount] = {};
    qint64 m_intervalEnd = 0;
    bool m_clockStarted = false;
    qint64 m_latestTradeTime = 0;
    // Written under m_indicatorMutex whenever the three above change, read
    // without it: a trade at or before it changes nothing (the latest trade
    // time and, once started, the interval end are both at or after it).
    // Both only grow, so a stale reading is only too early.
    std::atomic<qint64> m_clockQuietUntil{0};
    void updateClockQuietUntil();
    bool m_futureTradeLogged = false;
    ListingIndicatorHook *m_hook = nullptr;

    // --- Test hooks ----------------------------------------------------------
    // Reached only through ListingDatastoreTestAccess (tests/core/
    // storetestaccess.h), which the tests and benchmarks define.
    friend class ListingDatastoreTestAccess;
    RealTimeDataProcessor *realTimeDataProcessor() const { return m_realTimeProcessor; }
    InitialDataProcessor *initialDataProcessor() const { return m_initialProcessor.get(); }
    // GUI thread. Takes the processor's pending changes here and now and
    // emits valuesChanged once per changed listing; returns how many. (The
    // change timer has the processor make the batch on its own thread.)
    int emitPendingChanges();
    // GUI thread. Emits valuesChanged once per listing of a batch; returns
    // how many.
    int emitUpdates(const RealTimeDataProcessor::Updates &updates);
    // With the indicator mutex held, on any thread: closes boundary
    // `boundary` for every interval whose length divides it and returns the
    // values to announce once the mutex has been released.
    QVector<ListingIndicatorHook::Value> closeCurrentTICalculationIntervals(qint64 boundary);
    qint64 intervalEnd() const;
    qint64 latestTradeTime() const;
};

template<class Read>
bool ListingDatastore::readTodayRecord(const ListingId &listingId, Read &&read) const
{
    const ListingData *record = todayRecord(listingId);
    if (!record)
        return false;
    StoreReadLocker locker(record->getLock());
    read(*record);
    return true;
}
