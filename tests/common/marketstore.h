#pragma once

// Puts a synthetic market's listings into a listing store, both days, as
// the data layer's initial data would.

#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>

namespace MarketStore {

// One listing of the market, today's and the previous day's values.
inline void storeListing(ListingDatastore &store, const SyntheticMarket &market, int index)
{
    for (int day : {ListingDatastore::Today, ListingDatastore::PreviousDay}) {
        const QVector<QVariant> values = market.fieldValues(index, day);
        FieldValueMap map;
        for (int field = 0; field < values.size(); ++field) {
            if (values.at(field).isValid())
                map.insert(SimpleListingFieldEnum::Type(field), values.at(field));
        }
        store.setValues(map, ListingId(market.listing(index).id), day);
    }
}

// Every listing of the market.
inline void storeMarket(ListingDatastore &store, const SyntheticMarket &market)
{
    for (int index = 0; index < market.listingCount(); ++index)
        storeListing(store, market, index);
}

} // namespace MarketStore
