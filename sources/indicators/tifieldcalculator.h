#pragma once

#include <listingdatastore.h>

#include "tilistingfield.h"

// The newest value of an indicator field over one listing's bars of the
// field's interval. Pure: safe on any thread while the caller keeps the bars
// from changing (the store's indicator mutex).
class TIFieldCalculator
{
public:
    // False, leaving `value` alone, while fewer than `required` bars are held
    // or TA-Lib rejects the parameters (`required` below 1). Otherwise true
    // with the newest value narrowed to float, or 0 when TA-Lib fails or
    // produces nothing. The value is computed over the newest `settled` bars,
    // or all of them while fewer are held, from the first bar TA-Lib can give
    // a value for on: a smoothed state (an exponential average) begins at the
    // oldest of them and is carried up to the newest, as the chart carries
    // its own over its whole history. `required` and `settled` are the
    // field's requiredDataPointCount() and settledDataPointCount(), asked for
    // once by the caller.
    static bool computeNewest(const TIListingField &field, int required, int settled,
                              const ListingDatastore::TIPerListingData &bars, float &value);
    // The same with the counts asked of the field on each call.
    static bool computeNewest(const TIListingField &field, const ListingDatastore::TIPerListingData &bars,
                              float &value);
};
