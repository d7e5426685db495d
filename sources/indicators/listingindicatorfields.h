#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <map>
#include <memory>

#include <historicalpricedata.h>
#include <historicalpricedataresolution.h>
#include <listingdatastore.h>
#include <listingindicatorhook.h>
#include <marketdatarequest.h>
#include <tidatacompoundrequest.h>

#include "tilistingfield.h"

class RequestDispatcher;
class TIFieldSubscription;
class TIPerFieldData;

// The listing store's indicator fields: the registry of every distinct
// indicator definition (one field id each, from 170 up), which listings each
// covers, the history that tops a newly covered listing's bars up, and the
// computation of the newest value whenever bars change.
//
// Installed into the store with ListingDatastore::setIndicatorHook by its
// creator. Lives on the GUI thread; only computeClosedInterval runs on the
// real-time processor's thread, inside the store's indicator mutex. The
// registry, its copy of each field's coverage and the per-interval field
// lists are changed only on the GUI thread and only under that mutex, so the
// processor's thread reads them consistently. The mutex is never held across
// a call into TIPerFieldData (whose signals call back here synchronously) nor
// across an emission.
class ListingIndicatorFields : public QObject, public ListingIndicatorHook
{
    Q_OBJECT
public:
    // `dispatcher` sends the history requests (the data layer that owns the
    // store); neither is owned.
    ListingIndicatorFields(ListingDatastore *store, RequestDispatcher *dispatcher, QObject *parent = nullptr);
    // Takes itself out of the store first if it is still installed there.
    ~ListingIndicatorFields() override;

    // A field that asks for more bars than TIListingField::MaxHeldDataPoints
    // is refused (logged with the reason, discarded): nullptr.
    TIFieldSubscription *addTIFieldForListingSet(std::unique_ptr<TIListingField> &field,
                                                 const QSet<ListingId> &listings) override;
    TIFieldSubscription *addTIFieldForAllListings(std::unique_ptr<TIListingField> &field) override;
    // Claims the bars of a listing that arrives after a field came to cover
    // it. The listings that arrive in one pass of the event loop are handled
    // together, one history request per interval.
    void listingInserted(const ListingId &listingId) override;
    void computeClosedInterval(int intervalIndex, const QVector<UpdatedBars> &updated,
                               QVector<Value> &values) override;

    // GUI thread: the ids of the registered fields, ascending.
    QList<int> fieldIds() const;

    static HistoricalPriceDataResolution resolutionOf(int intervalIndex);
    // 1, 5, 15, 30, 60 minutes and 1 day give 0..5; anything else 0.
    static int intervalOf(const HistoricalPriceDataResolution &resolution);

private:
    // One registered field. Everything but `data` is guarded by the store's
    // indicator mutex; `definition` never changes.
    struct Field
    {
        std::shared_ptr<TIPerFieldData> data;
        const TIListingField *definition = nullptr;
        int fieldId = 0;
        // 0..5, or -1 for an interval the store keeps no bars for.
        int interval = -1;
        // The bars for a first value, and the newest bars kept and computed
        // over once held (TIListingField::settledDataPointCount).
        int required = 0;
        int settled = 0;
        bool allListings = false;
        QSet<ListingId> listings;

        bool covers(const ListingId &listingId) const { return allListings || listings.contains(listingId); }
    };

    // Whether the field asks for more bars than a field may have kept;
    // a refused field is logged and discarded.
    static bool refused(std::unique_ptr<TIListingField> &field);
    TIFieldSubscription *subscribe(std::unique_ptr<TIListingField> &field, TIFieldSubscription *subscription);
    Field *findOrCreateTIField(std::unique_ptr<TIListingField> &field);
    Field *fieldOf(const QObject *sender) const;
    // With the indicator mutex held: the bars of `interval` a listing must
    // keep, the most any field of that interval covering it settles over.
    int requiredFor(const ListingId &listingId, int interval) const;

    void onFieldListingSetChanged(bool prevAllListings, const QSet<ListingId> &prevListingIdSet, bool allListings,
                                  const QSet<ListingId> &listingIdSet);
    void onTIPerFieldDataNoSubscriptionsLeft();
    using WeakFields = QVector<std::weak_ptr<TIPerFieldData>>;
    // Asks for the missing bars of these listings; each reply computes
    // whichever of `fields` still exist and cover the listing.
    void requestHistory(int interval, const QHash<ListingId, TIDataCompoundRequest::ListingInfo> &missing,
                        const WeakFields &fields);
    void onTIDataCompoundRequestDataReceived(const WeakFields &fields, const ListingId &listingId,
                                             const HistoricalPriceDataResolution &resolution,
                                             const HistoricalPriceData &data, int dataPointsSkippedCount,
                                             long long oldestSkippedDataPointMSecsSinceEpoch,
                                             MarketDataRequest::ErrorCode errorCode);
    // With the indicator mutex held: the request entry for the bars a
    // listing lacks, older than its oldest bar or, without one, than the
    // interval's period in progress (ListingDatastore::firstOpenBarStart).
    static TIDataCompoundRequest::ListingInfo missingBars(const ListingDatastore::TIPerListingData &bars,
                                                          qint64 openBarStart);
    void claimInsertedListings();
    // Computes the field for these listings, stores and announces the values.
    void updateTIField(int fieldId, const QVector<ListingId> &listings);

    // Guards the GUI thread's calls against a store already gone.
    QPointer<ListingDatastore> m_store;
    RequestDispatcher *m_dispatcher;
    // Ordered by id, so the lowest free id is found in one pass.
    std::map<int, std::unique_ptr<Field>> m_fields;
    // The fields of each interval, in registration order.
    QVector<Field *> m_intervalFields[ListingDatastore::IntervalCount];
    // Listings inserted since the last claim, in arrival order.
    QVector<ListingId> m_insertedListings;
};
