#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <listingid.h>
#include <simplelistingfieldenum.h>

#include "recordcondition.h"

class TIFieldSubscription;

// The inner node of a compiled filter: listing, market, sector and stock-type
// restrictions, then an OR of AND-terms of child conditions. The root of a
// compiled filter also owns the indicator subscriptions its leaves read, so
// the indicator fields stay computed exactly as long as the tree lives.
//
// Built on one thread (the compiler's) before it is handed to its owner;
// afterwards only filter and getUsedFields are called, from any thread.
//
// A tree whose leaves all read the listing's record alone is decided for
// today from one read of that record: a live batch asks it about every
// listing of the market.
class ListFilterCondition : public RecordCondition
{
public:
    // Four empty sets and one empty term. Empty market, sector and
    // stock-type sets let nothing pass; an empty listing set restricts
    // nothing unless restrictToListings says so.
    ListFilterCondition();
    // Deletes the conditions, term by term, then the subscriptions, which
    // ends them.
    ~ListFilterCondition() override;

    ListFilterCondition(const ListFilterCondition &) = delete;
    ListFilterCondition &operator=(const ListFilterCondition &) = delete;

    bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                ListingDatastore::Day day) const override;
    bool filterRecord(const ListingId &listingId, const ListingData &record) const override;
    bool decidedByRecord() const override;
    // The fields of every condition; not those the restrictions read.
    void getUsedFields(QSet<int> &fields) const override;

    // --- Building ------------------------------------------------------------
    // Starts a new (OR-ed) term; later conditions go into it.
    void addTerm();
    // Appends to the last term and takes ownership.
    void addCondition(const FilterCondition *condition);
    // Takes ownership.
    void addSubscription(TIFieldSubscription *subscription);
    // Restricts to the listings added; the first one added restricts too.
    void addListingId(const ListingId &id);
    // From now on only the listings added pass, none when none is added
    // (a filter on watchlists that hold nothing).
    void restrictToListings();
    void addMarketId(int id);
    // "ALL" adds every market; another name adds its code when it is known.
    void addMarketId(const QString &name);
    void addStockTypeId(SimpleListingFieldEnum::StockTypes type);
    // "ALL" adds every stock type; another name adds its code, -1 when it is
    // unknown.
    void addStockTypeId(const QString &name);
    void addSectorId(int id);
    // "ALL" replaces the set by every known sector; another name adds its
    // code, -1 when it is unknown.
    void addSectorId(const QString &name);
    // Copies the four restriction sets of the other list (and whether its
    // listings restrict).
    void copyAllIds(ListFilterCondition *other);
    void setUIConditionString(const QString &text);

    // "Conditions: ...\nMarkets: NYSE|NASDAQ", the markets in ascending code
    // order.
    QString getUIString() const;

    const QList<QList<const FilterCondition *>> &terms() const { return m_terms; }
    const QList<TIFieldSubscription *> &subscriptions() const { return m_subscriptions; }
    const QSet<ListingId> &listingIds() const { return m_listingIds; }
    bool restrictsListings() const { return m_restrictsListings; }
    const QSet<int> &marketIds() const { return m_marketIds; }
    const QSet<SimpleListingFieldEnum::StockTypes> &stockTypeIds() const { return m_stockTypeIds; }
    const QSet<int> &sectorIds() const { return m_sectorIds; }
    QString uiConditionString() const { return m_uiConditionString; }

private:
    // Whether a listing of these catalogue values is in the list's markets,
    // sectors and stock types.
    bool inCatalogue(int market, int sector, int stockType) const;

    QList<QList<const FilterCondition *>> m_terms;
    // m_terms' conditions as record conditions, in step with them; null for
    // one that is not.
    QList<QList<const RecordCondition *>> m_recordTerms;
    QList<TIFieldSubscription *> m_subscriptions;
    QSet<ListingId> m_listingIds;
    bool m_restrictsListings = false;
    QSet<int> m_marketIds;
    QSet<SimpleListingFieldEnum::StockTypes> m_stockTypeIds;
    QSet<int> m_sectorIds;
    QString m_uiConditionString;
};
