#pragma once

#include "augurpredictionlevels.h"

#include <listingid.h>

// One row of the levels model: the server's triggers and ticks for a listing,
// a few listing values, and the listing's ladder with its current levels.
class AugurDataItem
{
public:
    AugurDataItem();

    // Picks the outermost level that has been tapped before, so a row added in
    // mid-session starts where trading already went.
    void setStartSupportLevel();
    void setStartResistanceLevel();
    // Advance the current level once the last price has passed the first
    // intermediate price beyond it; levels never move back towards the pivot.
    void updateSupportLevel();
    void updateResistanceLevel();

    bool hasCurrentSupport() const { return supportLevel >= 0 && supportLevel < levels->supports.size(); }
    bool hasCurrentResistance() const { return resistanceLevel >= 0 && resistanceLevel < levels->resistances.size(); }
    float currentSupportPrice() const { return hasCurrentSupport() ? levels->supports.at(supportLevel).first : 0.0f; }
    float currentResistancePrice() const
    {
        return hasCurrentResistance() ? levels->resistances.at(resistanceLevel).first : 0.0f;
    }

    ListingId listing;
    float buyTrigger = 0;
    float sellTrigger = 0;
    int upTicks = 0;
    int downTicks = 0;
    int supportLevel = 0;
    int resistanceLevel = 0;
    float lastPrice = 0;
    float changePercent = 0;
    float previousClose = 0;
    float volume = 0;
    float marketCap = 0;
    float floatShares = 0;
    float shortRatio = 0;
    float pivot = 0;
    AugurPredictionLevelsPtr levels;
};
