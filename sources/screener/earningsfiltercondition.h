/*
 * Puts the datastore's earnings lookup behind the common condition interface. The constructor sets
 * the interval and nothing changes it later, so one condition can be asked about many listings.
 */
#pragma once

#include <filtercondition.h>

// Whether the listing's symbol has earnings within 24 or 72 hours.
class EarningsFilterCondition : public FilterCondition
{
public:
    explicit EarningsFilterCondition(ListingDatastore::EarningsInterval interval);

    bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                ListingDatastore::Day day) const override;
    void getUsedFields(QSet<int> &fields) const override;

    ListingDatastore::EarningsInterval interval() const { return m_interval; }

private:
    ListingDatastore::EarningsInterval m_interval;
};
