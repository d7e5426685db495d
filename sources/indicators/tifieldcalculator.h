#pragma once

#include <listingdatastore.h>

#include "tilistingfield.h"

// The newest value of an indicator field over one listing's bars of the
// field's interval. Pure: safe on any thread while the caller keeps the bars
// from changing (the store's indicator mutex).
class TIFieldCalculator
{
public:
    // False, leaving `value` alone, while the bars are too few or TA-Lib
    // rejects the parameters. Otherwise true with the newest value narrowed
    // to float, or 0 when TA-Lib fails or produces nothing.
    static bool computeNewest(const TIListingField &field, const ListingDatastore::TIPerListingData &bars,
                              float &value);
};
