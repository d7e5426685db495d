/*
 * Decides whether a listing passes a group of conditions held as an OR of AND terms, once its
 * listing id, market, sector and stock type are accepted. Each condition is stored twice at
 * matching positions, in m_terms for judging an item and in m_recordTerms for judging a record.
 * When today is asked and every condition can work from the record, one read settles the answer;
 * otherwise the conditions are called one by one with the item. Conditions join the last term, so
 * addTerm must come before the first condition of the next alternative.
 */
#include "listfiltercondition.h"

#include "conditionvalues.h"

#include <livedataitem.h>
#include <tifieldsubscription.h>

#include <QStringList>

#include <algorithm>

namespace {
const QString kAll = QStringLiteral("ALL");
using F = SimpleListingFieldEnum;
} // namespace

ListFilterCondition::ListFilterCondition()
{
    // addCondition appends to the last term, so one must exist from the start.
    m_terms.append(QList<const FilterCondition *>());
    m_recordTerms.append(QList<const RecordCondition *>());
}

ListFilterCondition::~ListFilterCondition()
{
    // The list owns its conditions through m_terms; m_recordTerms points at the same objects and
    // must not delete them again.
    for (const QList<const FilterCondition *> &term : qAsConst(m_terms))
        for (const FilterCondition *condition : term)
            delete condition;
    for (TIFieldSubscription *subscription : qAsConst(m_subscriptions))
        delete subscription;
}

bool ListFilterCondition::filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                                 ListingDatastore::Day day) const
{
    const ListingId listingId = item->getListingId();
    if (m_restrictsListings && !m_listingIds.contains(listingId))
        return false;
    if (day == ListingDatastore::Today && decidedByRecord()) {
        bool passed = false;
        // The return value tells whether a record was read, so a found listing that fails returns
        // false here instead of being judged a second time below.
        if (datastore->readTodayRecord(listingId,
                                       [&](const ListingData &record) { passed = filterRecord(listingId, record); }))
            return passed;
        // Not in today's table: what each node makes of a missing listing.
    }
    // The restrictions always read today's table, whatever day is asked: the
    // three fields in one read of the record.
    int market = 0;
    int sector = -1;
    int stockType = -1;
    datastore->readTodayRecord(listingId, [&](const ListingData &record) {
        market = ConditionValues::intFromRecord(record, F::eMarketId, 0);
        sector = ConditionValues::intFromRecord(record, F::eSector, -1);
        stockType = ConditionValues::intFromRecord(record, F::eStockType, -1);
    });
    if (!inCatalogue(market, sector, stockType))
        return false;

    bool evaluated = false;
    for (const QList<const FilterCondition *> &term : m_terms) {
        if (term.isEmpty())
            continue;
        // An empty term is skipped because it would otherwise pass everything. With terms {A, B},
        // {} and {C}, where only B fails, the first term stops at B, the second is ignored and C
        // lets the listing through. With no conditions at all, the restrictions alone decide and
        // the result is true.
        evaluated = true;
        bool all = true;
        for (const FilterCondition *condition : term) {
            if (!condition->filter(item, datastore, day)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return !evaluated;
}

// All three values must be in their sets, so an empty market, sector or stock type set rejects
// every listing.
bool ListFilterCondition::inCatalogue(int market, int sector, int stockType) const
{
    // A stock type the catalogue does not know is in no set of known ones
    // (and cannot be held as a stock type to ask).
    const bool knownStockType = stockType >= F::InvalidStockType && stockType <= F::Others;
    return m_marketIds.contains(market) && m_sectorIds.contains(sector) && knownStockType
        && m_stockTypeIds.contains(static_cast<F::StockTypes>(stockType));
}

// Gives the verdict from the caller's record alone. Call it only while decidedByRecord() is true,
// since m_recordTerms may hold null entries, which the loop dereferences unchecked.
bool ListFilterCondition::filterRecord(const ListingId &listingId, const ListingData &record) const
{
    if (m_restrictsListings && !m_listingIds.contains(listingId))
        return false;
    const int market = ConditionValues::intFromRecord(record, F::eMarketId, 0);
    const int sector = ConditionValues::intFromRecord(record, F::eSector, -1);
    const int stockType = ConditionValues::intFromRecord(record, F::eStockType, -1);
    if (!inCatalogue(market, sector, stockType))
        return false;

    bool evaluated = false;
    for (const QList<const RecordCondition *> &term : m_recordTerms) {
        if (term.isEmpty())
            continue;
        evaluated = true;
        bool all = true;
        for (const RecordCondition *condition : term) {
            if (!condition->filterRecord(listingId, record)) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
    }
    return !evaluated;
}

bool ListFilterCondition::decidedByRecord() const
{
    // Asked afresh each time: a list may take conditions after it was added
    // to its parent.
    for (const QList<const RecordCondition *> &term : m_recordTerms) {
        for (const RecordCondition *condition : term) {
            // Null marks a condition that is no RecordCondition; a single one sends the whole list
            // down the item path.
            if (!condition || !condition->decidedByRecord())
                return false;
        }
    }
    return true;
}

void ListFilterCondition::getUsedFields(QSet<int> &fields) const
{
    for (const QList<const FilterCondition *> &term : m_terms)
        for (const FilterCondition *condition : term)
            condition->getUsedFields(fields);
}

void ListFilterCondition::addTerm()
{
    m_terms.append(QList<const FilterCondition *>());
    m_recordTerms.append(QList<const RecordCondition *>());
}

void ListFilterCondition::addCondition(const FilterCondition *condition)
{
    m_terms.last().append(condition);
    // A failed cast is stored as null on purpose: leaving it out would let the record path pass
    // listings without asking this condition.
    m_recordTerms.last().append(dynamic_cast<const RecordCondition *>(condition));
}

void ListFilterCondition::addSubscription(TIFieldSubscription *subscription)
{
    m_subscriptions.append(subscription);
}

void ListFilterCondition::addListingId(const ListingId &id)
{
    m_listingIds.insert(id);
    m_restrictsListings = true;
}

void ListFilterCondition::restrictToListings()
{
    // With the flag set and no ids added, every listing is rejected; without it, an empty set
    // means no restriction.
    m_restrictsListings = true;
}

void ListFilterCondition::addMarketId(int id)
{
    m_marketIds.insert(id);
}

void ListFilterCondition::addMarketId(const QString &name)
{
    if (name == kAll) {
        for (int market : {F::NASDAQ, F::NYSE, F::AMEX, F::OTCBB, F::PINKSHEETS, F::BATS})
            m_marketIds.insert(market);
        return;
    }
    const int code = F::getMarketCode(name);
    if (code != -1)
        m_marketIds.insert(code);
}

void ListFilterCondition::addStockTypeId(SimpleListingFieldEnum::StockTypes type)
{
    m_stockTypeIds.insert(type);
}

void ListFilterCondition::addStockTypeId(const QString &name)
{
    if (name == kAll) {
        // Walks the enum by number, so the types from RegularSecurities to Others must stay
        // contiguous.
        for (int type = F::RegularSecurities; type <= F::Others; ++type)
            m_stockTypeIds.insert(static_cast<F::StockTypes>(type));
        return;
    }
    m_stockTypeIds.insert(static_cast<F::StockTypes>(F::getStockTypeCode(name)));
}

void ListFilterCondition::addSectorId(int id)
{
    m_sectorIds.insert(id);
}

void ListFilterCondition::addSectorId(const QString &name)
{
    if (name == kAll) {
        const QList<int> sectors = F::getSectorIDs();
        // Replaces the set, whereas "ALL" for markets and stock types adds to what is there.
        m_sectorIds = QSet<int>(sectors.cbegin(), sectors.cend());
        return;
    }
    m_sectorIds.insert(F::getSectorCode(name));
}

// Overwrites the restrictions only; conditions and subscriptions stay with the other list, which
// deletes them.
void ListFilterCondition::copyAllIds(ListFilterCondition *other)
{
    m_listingIds = other->m_listingIds;
    m_restrictsListings = other->m_restrictsListings;
    m_marketIds = other->m_marketIds;
    m_stockTypeIds = other->m_stockTypeIds;
    m_sectorIds = other->m_sectorIds;
}

void ListFilterCondition::setUIConditionString(const QString &text)
{
    m_uiConditionString = text;
}

QString ListFilterCondition::getUIString() const
{
    QList<int> markets = m_marketIds.values();
    // A QSet has no fixed order, so sorting by id keeps the text stable.
    std::sort(markets.begin(), markets.end());
    QStringList names;
    for (int market : qAsConst(markets))
        names << F::getMarketName(static_cast<F::Markets>(market));
    return QStringLiteral("Conditions: %1\nMarkets: %2").arg(m_uiConditionString, names.join(QLatin1Char('|')));
}
