/*
 * Passes a listing when the datastore reports earnings for its symbol in the interval fixed at
 * construction; the day asked about only picks the table the symbol is read from.
 */
#include "earningsfiltercondition.h"

#include <livedataitem.h>
#include <simplelistingfieldenum.h>

EarningsFilterCondition::EarningsFilterCondition(ListingDatastore::EarningsInterval interval) : m_interval(interval)
{
}

bool EarningsFilterCondition::filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                                     ListingDatastore::Day day) const
{
    const QString symbol = datastore->getValue(item->getListingId(), SimpleListingFieldEnum::eSymbol, day).toString();
    return datastore->hasEarnings(m_interval, symbol);
}

void EarningsFilterCondition::getUsedFields(QSet<int> &) const
{
}
