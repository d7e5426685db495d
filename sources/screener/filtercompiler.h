#pragma once

#include <QList>
#include <QSet>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

#include <filtercondition.h>
#include <filterconditioncompiler.h>
#include <listingid.h>

#include "intermediatecondition.h"

class FilterList;
class FilterResultItem;
class ListFilterCondition;
class ListingDatastore;
class TIListingField;
class WatchlistController;

// Compiles stored screener filters (the filter XML, the legacy condition
// text) into condition trees rooted in a ListFilterCondition, which owns its
// leaves and the indicator subscriptions they read. Start-up installs one
// with FilterCondition::setCompiler, so that the live tables reach it through
// FilterCondition's factories.
//
// Compiling runs on the GUI thread (it reads the watchlist models and
// subscribes indicator fields in the store); it may run under a table's
// model lock. The tree is evaluated on any thread afterwards.
class FilterCompiler : public FilterConditionCompiler
{
public:
    std::unique_ptr<FilterCondition> createFilterFromXML(const QString &xml, ListingDatastore *datastore,
                                                         WatchlistController *watchlistController) override;
    std::unique_ptr<FilterCondition> createFilterFromString_v0(const QString &conditions,
                                                               ListingDatastore *datastore,
                                                               const QString &markets, const QString &stockTypes,
                                                               const QString &sectors,
                                                               const QString &listingIds) override;

    // The same, with the root's own type. Null when there is nothing to
    // filter on: no conditions, no markets and no listings.
    static std::unique_ptr<ListFilterCondition> compileXML(const QString &xml, ListingDatastore *datastore,
                                                           WatchlistController *watchlistController);
    static std::unique_ptr<ListFilterCondition> compileString_v0(const QString &conditions,
                                                                 ListingDatastore *datastore, const QString &markets,
                                                                 const QString &stockTypes, const QString &sectors,
                                                                 const QString &listingIds);
    // A filter already read, with the listings of its watchlists.
    static std::unique_ptr<ListFilterCondition> compileFilterList(const FilterList &list,
                                                                  const QSet<ListingId> &watchlistListings,
                                                                  ListingDatastore *datastore);
};

// One condition item as a leaf; its indicator subscriptions go to `root`.
IntermediateCondition createFilterFromItem(const FilterResultItem &item, ListFilterCondition *root,
                                           ListingDatastore *datastore);
// The field id of an indicator named by one of the 23 display names with its
// parameters, subscribed for all listings; -1 for any other name.
int getTI(const QString &name, const QMap<QString, QVariant> &parameters, ListFilterCondition *root,
          ListingDatastore *datastore);
// Subscribes the field for all listings, gives the subscription to `root` and
// returns the field id; -1 when the store computes no indicators.
int subscripeForTI(std::unique_ptr<TIListingField> field, ListFilterCondition *root, ListingDatastore *datastore);
// Folds the items into `target` by their group numbers and links: AND keeps
// the next condition in the term, OR starts a new term, a group becomes one
// nested list.
void groupConditions(ListFilterCondition *target, QList<IntermediateCondition> &items);
// Closes the group that ends at `end` into one nested list; returns the
// position of the entry that now holds it.
int finishGroup(ListFilterCondition *target, QList<IntermediateCondition> &items, int end);
// "=" 2, ">=" 3, "<=" 1, ">" 4, anything else 0.
FilterCondition::Operator symbolToOp(const QString &symbol);
// "$" 0, "%" 1, anything else 2.
FilterCondition::Multiplier symbolToMultiplier(const QString &symbol);
