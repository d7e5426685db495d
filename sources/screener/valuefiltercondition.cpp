/*
 * Tests one field of a listing against a fixed number. The value comes either through the
 * datastore for a chosen day or from a record already at hand, and both paths end in the same
 * comparison. A value that cannot be read fails the condition, whatever the operator.
 */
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
    if (!ConditionValues::read(datastore, item->getListingId(), m_fieldId,
                               ConditionValues::operandDay(m_fieldDay, day), x))
        return false;
    return ConditionValues::compare(x, m_op, m_value);
}

bool ValueFilterCondition::filterRecord(const ListingId &, const ListingData &record) const
{
    float x;
    // Today's record holds no value of the previous day: never today's in
    // its place.
    if (m_fieldId < 0 || !decidedByRecord() || !ConditionValues::fromRecord(record, m_fieldId, x))
        return false;
    return ConditionValues::compare(x, m_op, m_value);
}

bool ValueFilterCondition::decidedByRecord() const
{
    // Depends on the field and its name table alone, so the answer holds for every listing.
    return !ConditionValues::readsPreviousDay(m_fieldId, m_fieldDay);
}

void ValueFilterCondition::getUsedFields(QSet<int> &fields) const
{
    // The id goes in without its day: the same id from both name tables gives one entry.
    fields.insert(m_fieldId);
}
