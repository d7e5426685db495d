/*
 * An abstract interface with one builder for each stored form of a condition, XML and legacy text.
 * Each returns a condition that the caller owns, or nullptr when none is built.
 */
#pragma once

#include <QString>

#include <memory>

// Declarations suffice here, since the types appear only in pointers and return types; code that
// destroys a returned condition needs the full FilterCondition.
class FilterCondition;
class ListingDatastore;
class WatchlistController;

// How FilterCondition's factories reach the screener's compiler, which lives
// in a library above the live tables. Start-up installs one with
// FilterCondition::setCompiler.
class FilterConditionCompiler
{
public:
    virtual ~FilterConditionCompiler() = default;

    // FilterCondition's factories call this without a lock, so calls from several threads may
    // overlap.
    virtual std::unique_ptr<FilterCondition> createFilterFromXML(const QString &xml, ListingDatastore *datastore,
                                                                 WatchlistController *watchlistController) = 0;
    virtual std::unique_ptr<FilterCondition> createFilterFromString_v0(const QString &conditions,
                                                                       ListingDatastore *datastore,
                                                                       const QString &markets,
                                                                       const QString &stockTypes,
                                                                       const QString &sectors,
                                                                       const QString &listingIds) = 0;
};
