#pragma once

#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <memory>

#include <listingdatastore.h>

class FilterConditionCompiler;
class LiveDataItem;
class WatchlistController;

// A compiled screener condition: tells whether a listing passes. Live tables
// and their proxies hold one as their secondary filter; the screener's own
// classes implement it, and the screener's compiler builds them from the
// stored forms. The two factories below forward to that compiler, which
// start-up installs, so that tables can build conditions without depending
// on the screener.
//
// filter and getUsedFields are const and keep no state: several threads may
// evaluate one condition at the same time.
class FilterCondition
{
public:
    // How a condition compares its left operand with its right one. The
    // stored forms write each as its symbol: "<", "<=", "=", ">=", ">".
    enum Operator : int { Less = 0, LessOrEqual = 1, Equal = 2, GreaterOrEqual = 3, Greater = 4 };
    // The unit of the offset of a shifted comparison: an amount ("$"), a
    // percentage ("%") or a multiple ("times").
    enum Multiplier : int { Amount = 0, Percent = 1, Times = 2 };

    virtual ~FilterCondition();

    // Whether the row's listing passes on that day; reads the listing's
    // fields from the store.
    virtual bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                        ListingDatastore::Day day) const = 0;
    // Adds the field ids the condition reads.
    virtual void getUsedFields(QSet<int> &fields) const = 0;

    // The condition of a filter XML, or nullptr when none can be built or no
    // compiler is installed.
    static std::unique_ptr<FilterCondition> createFilterFromXML(const QString &xml, ListingDatastore *datastore,
                                                                WatchlistController *watchlistController);
    // The condition of the legacy condition text with "|"-separated market,
    // stock-type, sector and listing-id lists ("ALL" for every known id), or
    // nullptr when the conditions, markets and listing ids are all empty or
    // no compiler is installed.
    static std::unique_ptr<FilterCondition> createFilterFromString_v0(const QString &conditions,
                                                                      ListingDatastore *datastore,
                                                                      const QString &markets,
                                                                      const QString &stockTypes,
                                                                      const QString &sectors,
                                                                      const QString &listingIds);

    // Start-up installs the screener's compiler (tests their own); nullptr
    // removes it. Not owned.
    static void setCompiler(FilterConditionCompiler *compiler);
    static FilterConditionCompiler *compiler();

protected:
    FilterCondition() = default;
    FilterCondition(const FilterCondition &) = default;
    FilterCondition &operator=(const FilterCondition &) = default;
};
