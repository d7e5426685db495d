#include "analyticfiltercondition.h"

#include "conditionvalues.h"

#include <livedataitem.h>

AnalyticFilterCondition::AnalyticFilterCondition(int fieldId, int fieldDay, FilterCondition::Operator op,
                                                 int comparativeFieldId, int comparativeDay)
    : m_fieldId(fieldId)
    , m_fieldDay(fieldDay)
    , m_comparativeFieldId(comparativeFieldId)
    , m_comparativeDay(comparativeDay)
    , m_op(op)
{
}

bool AnalyticFilterCondition::readOperands(const ListingId &listingId, ListingDatastore *datastore,
                                           ListingDatastore::Day day, float &a, float &b) const
{
    return ConditionValues::readBoth(datastore, listingId, m_fieldId, m_comparativeFieldId, day, a, b);
}

bool AnalyticFilterCondition::filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                                     ListingDatastore::Day day) const
{
    float a;
    float b;
    if (!readOperands(item->getListingId(), datastore, day, a, b))
        return false;
    return ConditionValues::compare(a, m_op, b);
}

void AnalyticFilterCondition::getUsedFields(QSet<int> &fields) const
{
    fields.insert(m_fieldId);
    fields.insert(m_comparativeFieldId);
}
