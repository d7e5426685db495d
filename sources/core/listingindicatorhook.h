#pragma once

#include <QSet>
#include <QVector>

#include <memory>

#include "listingid.h"

class TIFieldSubscription;
class TIListingField;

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

    virtual ~ListingIndicatorHook() = default;

    // GUI thread, with no store lock held. Registers the field (or shares an
    // equal registered one, discarding `field`) and returns a new subscription
    // without a parent, which the caller owns from then on. The change of
    // coverage it causes is handled before the call returns. A hook that only
    // computes (as in the store's own tests) registers nothing: nullptr.
    virtual TIFieldSubscription *addTIFieldForListingSet(std::unique_ptr<TIListingField> &,
                                                         const QSet<ListingId> &)
    {
        return nullptr;
    }
    virtual TIFieldSubscription *addTIFieldForAllListings(std::unique_ptr<TIListingField> &) { return nullptr; }

    // A boundary of interval `intervalIndex` (0 one minute ... 5 one day) has
    // closed and a bar was appended for each listing in `listings`. Append
    // the value of every field of that interval for those listings to
    // `values`; the store writes them into today's records and announces them
    // through valuesChanged once it has released its indicator mutex.
    //
    // Runs on the real-time processor's thread with the indicator mutex held:
    // read the bars through ListingDatastore::tiPerListingData, but do not
    // take the indicator mutex, emit signals or call anything that does.
    virtual void computeClosedInterval(int intervalIndex, const QVector<ListingId> &listings,
                                       QVector<Value> &values) = 0;
};
