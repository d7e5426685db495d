#pragma once

#include <QSet>
#include <QVector>

#include <memory>

#include "listingid.h"

class TIFieldSubscription;
class TIListingField;

// One listing's bars of one indicator interval, oldest first; the six
// columns always have the same length. The store owns them
// (ListingDatastore::TIPerListingData); the hook reads them.
struct TIPerListingData
{
    // Bars to keep: the most any covering indicator field of the interval
    // computes over (its first value needs fewer); 0 when no field covers
    // the listing.
    int required = 0;
    QVector<float> open;
    QVector<float> close;
    QVector<float> high;
    QVector<float> low;
    QVector<float> volume;
    QVector<qint64> time;

    int barCount() const { return close.size(); }
};

// How the listing store reaches the indicator computation.
//
// The store keeps the per-listing bars of the six indicator intervals and
// drives the interval clock from the trades; what an indicator field is, which
// listings it covers and how its value follows from the bars belong to a
// library above the store, which installs one hook with
// ListingDatastore::setIndicatorHook.
class ListingIndicatorHook
{
public:
    struct Value
    {
        ListingId listingId;
        int fieldId = 0;
        float value = 0.0f;
    };

    // A listing that an interval close has just appended a bar to, with the
    // bars it belongs to, so that the hook need not look them up again.
    struct UpdatedBars
    {
        ListingId listingId;
        const TIPerListingData *bars = nullptr;
    };

    virtual ~ListingIndicatorHook() = default;

    // GUI thread, with no store lock held. Registers the field (or shares an
    // equal registered one, discarding `field`) and returns a new subscription
    // without a parent, which the caller owns from then on. The change of
    // coverage it causes is handled before the call returns. A hook that only
    // computes (as in the store's own tests) registers nothing: nullptr. So
    // does one that refuses the field (it would keep too many bars).
    virtual TIFieldSubscription *addTIFieldForListingSet(std::unique_ptr<TIListingField> &,
                                                         const QSet<ListingId> &)
    {
        return nullptr;
    }
    virtual TIFieldSubscription *addTIFieldForAllListings(std::unique_ptr<TIListingField> &) { return nullptr; }

    // GUI thread, with no store lock held: the store has just added the
    // listing to a day table and given it fresh, empty bars in every interval
    // (required count 0). A field that already covers it has to claim them.
    virtual void listingInserted(const ListingId &) {}

    // A boundary of interval `intervalIndex` (0 one minute ... 5 one day) has
    // closed and a bar was appended for each listing in `updated`. Append
    // the value of every field of that interval for those listings to
    // `values`, a listing's values together and the listings in the order
    // given (the store writes each record under one lock by walking both in
    // step); the store writes them into today's records and announces them
    // through valuesChanged once it has released its indicator mutex. One
    // close calls this several times per interval, each time for the next
    // few listings, while their bars are still in the processor's caches.
    //
    // Runs on the real-time processor's thread with the indicator mutex and
    // the store lock held: read only the bars handed over; do not read the
    // store (getValue, readTodayRecord), take the indicator mutex, emit signals
    // or call anything that does.
    virtual void computeClosedInterval(int intervalIndex, const QVector<UpdatedBars> &updated,
                                       QVector<Value> &values) = 0;
};
