#include "valuefiltercondition.h"

#include "conditionvalues.h"

#include <livedataitem.h>

ValueFilterCondition::ValueFilterCondition(int fieldId, int fieldDay, FilterCondition::Operator op, float value)
    : m_value(value)
    , m_op(op)
    , m_fieldId(fieldId)
    , m_fieldDay(fieldDay)
{
}

bool ValueFilterCondition::filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                                  ListingDatastore::Day day) const
{
    float x;
    if (!ConditionValues::read(datastore, item->getListingId(), m_fieldId, day, x))
        return false;
    return ConditionValues::compare(x, m_op, m_value);
}

bool ValueFilterCondition::filterRecord(const ListingId &, const ListingData &record) const
{
    float x;
    if (m_fieldId < 0 || !ConditionValues::fromRecord(record, m_fieldId, x))
        return false;
    return ConditionValues::compare(x, m_op, m_value);
}

void ValueFilterCondition::getUsedFields(QSet<int> &fields) const
{
    fields.insert(m_fieldId);
}
