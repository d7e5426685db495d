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

#include <memory>

#include "datapacketbatch.h"
#include "fieldvaluemap.h"
#include "listingdata.h"
#include "listingid.h"
#include "listingindicatorhook.h"
#include "realtimedataprocessor.h"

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
    explicit ListingDatastore(QObject *owner = nullptr);
    ~ListingDatastore() override;

    // Applies one snapshot packet (GUI thread). Day 0 today, 1 the previous
    // day; any other day changes nothing.
    void setValues(const FieldValueMap &values, const ListingId &listingId, int day);
    // The same for a decoded packet (its values, listing and day).
    void setValues(const DataPacket &packet);
    // Hands one live packet to the real-time processor's thread.
    void setLiveValues(const FieldValueMap &values, const ListingId &listingId, int packetType);
    // Hands live packets to the real-time processor's thread in one queued
    // call; it applies them in their order. Any thread.
    void setLiveValues(const DataPacketBatchPtr &packets);

    // Starts the indicator interval clock.
    void start();
    void finishProcessingInitialData();
    void setEmitSignals(bool emitSignals);
    bool emitSignals() const { return m_emitSignals; }
    // Takes the processor's pending changes here and now and emits
    // valuesChanged once per changed listing; returns how many. (The change
    // timer has the processor make the batch on its own thread instead.)
    int emitPendingChanges();
    // Emits valuesChanged once per listing of a batch; returns how many.
    int emitUpdates(const RealTimeDataProcessor::Updates &updates);

    // Any thread. Day 0 today, any other value the previous day.
    QVariant getValue(const ListingId &listingId, int fieldId, int day = Today) const;
    ListingId getListingId(const QString &symbol, bool unused = false) const;
    QList<ListingId> getListingIds(const QString &symbol) const;
    bool validSymbolName(const QString &symbol) const;
    QList<ListingId> getAllListings() const;
    bool hasEarnings(EarningsInterval interval, const QString &symbol) const;
    // The listings of one day table, from any thread.
    QList<ListingId> listingIds(int day) const;

    // GUI thread only; see const_iterator.
    const_iterator begin(int day) const;
    const_iterator end(int day) const;

    // A private copy of every previous-day record, each copied under its
    // read lock, for the previous-day file writer.
    QVector<QPair<ListingId, ListingData>> copyPrevDayData() const;

    // The owning data layer.
    QObject *getMarketDataProvider() const { return m_owner; }

    // Source field -> derived fields the initial-data processor recomputes.
    const QMap<int, QVector<int>> &fieldDependencies() const { return m_fieldDependencies; }

    RealTimeDataProcessor *realTimeDataProcessor() const { return m_realTimeProcessor; }
    InitialDataProcessor *initialDataProcessor() const { return m_initialProcessor.get(); }
    // Today's record of a listing, or nullptr; any thread. The record stays
    // valid while the store lives.
    ListingData *todayRecord(const ListingId &listingId) const;

    // --- Indicator intervals -------------------------------------------------

    // Guards the bars, the interval end, the latest trade time and the hook.
    QMutex *indicatorMutex() const { return &m_indicatorMutex; }
    // Installs (or with nullptr removes) the indicator computation. Once it
    // returns, no interval close uses the previous hook any more.
    void setIndicatorHook(ListingIndicatorHook *hook);
    ListingIndicatorHook *indicatorHook() const;

    // GUI thread. An indicator field for a set of listings, or for all of
    // them: the returned subscription has no parent and belongs to the
    // caller, who deletes it to unsubscribe. The field's values are read with
    // getValue(listing, subscription->fieldId()). nullptr (and the field
    // discarded) while no indicator computation is installed.
    TIFieldSubscription *addTIFieldForListingSet(std::unique_ptr<TIListingField> field, QSet<ListingId> listings);
    TIFieldSubscription *addTIFieldForAllListings(std::unique_ptr<TIListingField> field);
    // With the indicator mutex held: one listing's bars of one interval, or
    // nullptr when the store does not hold the listing.
    TIPerListingData *tiPerListingData(int intervalIndex, const ListingId &listingId) const;
    // With the indicator mutex held: the listings with bars of that interval
    // (every listing of either day table has bars of every interval).
    QList<ListingId> tiListingIds(int intervalIndex) const;
    // Drops the oldest bars until no more than `required` remain.
    static void removeExcessData(TIPerListingData &data);

    // The real-time processor's step for a trade at `tradeTime` (ms since the
    // epoch), before the trade is written: raises the latest trade time and
    // closes every minute boundary the trade lies past, in order. Takes the
    // indicator mutex itself; call it with no lock held.
    void advanceIntervalClock(qint64 tradeTime);
    // With the indicator mutex held: closes boundary `boundary` for every
    // interval whose length divides it: appends the bars, resets the closed
    // intraday intervals' fields, lets the hook compute and stores the
    // values. Returns the values to announce once the mutex has been
    // released (announceTIValues).
    QVector<ListingIndicatorHook::Value> closeCurrentTICalculationIntervals(qint64 boundary);
    // Emits valuesChanged for each value, one field each, on the store's
    // thread (at once there, queued from any other thread).
    void announceTIValues(const QVector<ListingIndicatorHook::Value> &values);

    // Indicator values in today's records. storeTIValue creates the record
    // when the listing has none, but only on the GUI thread.
    void storeTIValue(const ListingId &listingId, int fieldId, float value);
    void removeTIValue(const ListingId &listingId, int fieldId);
    void removeTIValueEverywhere(int fieldId);

    qint64 intervalEnd() const;
    qint64 latestTradeTime() const;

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

public:
    // The change period at a New York time of day: 300 ms strictly between
    // 09:45 and 15:30, 1000 ms otherwise.
    static int changePeriodAt(const QTime &newYorkTime);

private slots:
    void onEmitSignalsTimer();

private:
    friend class RealTimeDataProcessor;
    // A batch made by the processor for the change timer: emitted, handed
    // back to be freed, and the next period armed.
    void emitBatch(const QSharedPointer<RealTimeDataProcessor::Updates> &updates);
    void setupFieldDependencies();
    void startEventTimer();
    ListingData *recordForSnapshot(int day, const ListingId &listingId);
    void indexSymbol(const ListingId &listingId);
    const Table &table(int day) const { return day == Today ? m_today : m_previousDay; }
    ListingData *findRecord(int day, const ListingId &listingId) const;
    ListingData *insertRecord(int day, const ListingId &listingId);
    void resetIndicatorRecords(const ListingId &listingId);
    QVector<ListingIndicatorHook::Value> closeIntervals(qint64 boundary, const bool (&closing)[IntervalCount]);
    // With the store lock held: the hook's values for the closed listings
    // gathered so far, written into their records.
    void computeClosedListings(const bool (&closing)[IntervalCount], QVector<ListingIndicatorHook::Value> &values);
    void storeClosedValues(const QVector<ListingIndicatorHook::Value> &values, const int (&valuesBegin)[IntervalCount],
                           const int (&valuesEnd)[IntervalCount]);

    QObject *m_owner;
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
    ListingIndicatorHook *m_hook = nullptr;
    // Only their addresses are used: they name the hand-overs of indicator
    // values and of change batches to this thread for the thread sanitizer.
    char m_announceChannel = 0;
    char m_batchChannel = 0;
};
