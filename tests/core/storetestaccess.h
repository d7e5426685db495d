/*
 * Passes calls from tests straight on to a listing store's restricted members and hands back what
 * the store returns. The class has static methods only and holds no state: the store under test is
 * an argument, except in removeExcessData, which works without one. No forward takes a lock or
 * checks its arguments, so whatever a member asks of its caller falls on the test. drainProcessor
 * in StoreTestHooks, for one, gets the real-time processor here and runs its wait on that
 * processor's own thread.
 */
#pragma once

// The listing store's members that only its processors, the indicator
// computation and the tests may use, opened to the tests and benchmarks.
// The store names this class as the friend for its test hooks.

#include <listingdatastore.h>

class ListingDatastoreTestAccess
{
public:
    using Value = ListingIndicatorHook::Value;

    static RealTimeDataProcessor *realTimeDataProcessor(const ListingDatastore &store)
    {
        return store.realTimeDataProcessor();
    }
    static InitialDataProcessor *initialDataProcessor(const ListingDatastore &store)
    {
        return store.initialDataProcessor();
    }
    // The store is const here but the record is not: a test can change it through the returned
    // pointer.
    static ListingData *todayRecord(const ListingDatastore &store, const ListingId &listingId)
    {
        return store.todayRecord(listingId);
    }
    static int emitPendingChanges(ListingDatastore &store) { return store.emitPendingChanges(); }
    static int emitUpdates(ListingDatastore &store, const RealTimeDataProcessor::Updates &updates)
    {
        return store.emitUpdates(updates);
    }

    // Handed on by reference, without a copy, so a test must not keep it past the store's life.
    static const QMap<int, QVector<int>> &fieldDependencies(const ListingDatastore &store)
    {
        return store.fieldDependencies();
    }
    // Only fetches the pointer; a test that needs the mutex held has to lock and unlock it itself.
    static QMutex *indicatorMutex(const ListingDatastore &store) { return store.indicatorMutex(); }
    static ListingIndicatorHook *indicatorHook(const ListingDatastore &store) { return store.indicatorHook(); }
    static ListingDatastore::TIPerListingData *tiPerListingData(const ListingDatastore &store, int intervalIndex,
                                                                const ListingId &listingId)
    {
        return store.tiPerListingData(intervalIndex, listingId);
    }
    static QList<ListingId> tiListingIds(const ListingDatastore &store, int intervalIndex)
    {
        return store.tiListingIds(intervalIndex);
    }
    static void removeExcessData(ListingDatastore::TIPerListingData &data) { ListingDatastore::removeExcessData(data); }
    static QVector<Value> closeCurrentTICalculationIntervals(ListingDatastore &store, qint64 boundary)
    {
        return store.closeCurrentTICalculationIntervals(boundary);
    }
    // Takes the same vector type that closeCurrentTICalculationIntervals returns, so a test can
    // close the intervals, look at the values, and announce them as a separate step.
    static void announceTIValues(ListingDatastore &store, const QVector<Value> &values)
    {
        store.announceTIValues(values);
    }
    static void storeTIValue(ListingDatastore &store, const ListingId &listingId, int fieldId, float value)
    {
        store.storeTIValue(listingId, fieldId, value);
    }
    static void removeTIValue(ListingDatastore &store, const ListingId &listingId, int fieldId)
    {
        store.removeTIValue(listingId, fieldId);
    }
    static void removeTIValueEverywhere(ListingDatastore &store, int fieldId) { store.removeTIValueEverywhere(fieldId); }
    static qint64 intervalEnd(const ListingDatastore &store) { return store.intervalEnd(); }
    static qint64 latestTradeTime(const ListingDatastore &store) { return store.latestTradeTime(); }
    static bool advanceIntervalClockWithinInterval(ListingDatastore &store, qint64 latestTradeTime)
    {
        return store.advanceIntervalClockWithinInterval(latestTradeTime);
    }
};

using StoreAccess = ListingDatastoreTestAccess;
