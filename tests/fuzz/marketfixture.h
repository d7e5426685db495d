#pragma once

// A small market for the targets that evaluate what they read: a listing
// store holding a synthetic market's listings, both days, as the data
// layer's initial data would.

#include "../common/marketstore.h"

#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>

namespace MarketFixture {

inline const SyntheticMarket &market()
{
    static const SyntheticMarket *instance = [] {
        SyntheticMarket::Options options;
        options.listingCount = 40;
        return new SyntheticMarket(options);
    }();
    return *instance;
}

inline ListingDatastore *store()
{
    static ListingDatastore *instance = [] {
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        auto *made = new ListingDatastore;
        MarketStore::storeMarket(*made, market());
        return made;
    }();
    return instance;
}

// The listing ids the store holds.
inline QList<ListingId> listings()
{
    QList<ListingId> ids;
    for (int i = 0; i < market().listingCount(); ++i)
        ids << ListingId(market().listing(i).id);
    return ids;
}

} // namespace MarketFixture
