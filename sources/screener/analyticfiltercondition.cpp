/*
 * Decides whether one field of a listing compares as asked with another. Live checks go through
 * filter, which reads the datastore, and checks on a single record through filterRecord; both end
 * in holds, which a subclass overrides to change the comparison. An operand that can't be read
 * makes the condition fail.
 */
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
    // Each operand resolves its own day, so a field of one day can be compared with a field of
    // another.
    const ListingDatastore::Day left = ConditionValues::operandDay(m_fieldDay, day);
    const ListingDatastore::Day right = ConditionValues::operandDay(m_comparativeDay, day);
    if (left == right)
        return ConditionValues::readBoth(datastore, listingId, m_fieldId, m_comparativeFieldId, left, a, b);
    // The second read is skipped when the first fails, so a and b may be used only after a true
    // result.
    return ConditionValues::read(datastore, listingId, m_fieldId, left, a)
        && ConditionValues::read(datastore, listingId, m_comparativeFieldId, right, b);
}

bool AnalyticFilterCondition::filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                                     ListingDatastore::Day day) const
{
    float a;
    float b;
    if (!readOperands(item->getListingId(), datastore, day, a, b))
        return false;
    return holds(a, b);
}

bool AnalyticFilterCondition::filterRecord(const ListingId &, const ListingData &record) const
{
    float a;
    float b;
    // Today's record holds no value of the previous day: never today's in
    // its place.
    if (m_fieldId < 0 || m_comparativeFieldId < 0 || !decidedByRecord()
        || !ConditionValues::fromRecord(record, m_fieldId, a)
        || !ConditionValues::fromRecord(record, m_comparativeFieldId, b))
        return false;
    return holds(a, b);
}

bool AnalyticFilterCondition::decidedByRecord() const
{
    // One operand from the previous day is enough to make the record insufficient, and
    // filterRecord then returns false.
    return !ConditionValues::readsPreviousDay(m_fieldId, m_fieldDay)
        && !ConditionValues::readsPreviousDay(m_comparativeFieldId, m_comparativeDay);
}

bool AnalyticFilterCondition::holds(float a, float b) const
{
    return ConditionValues::compare(a, m_op, b);
}

void AnalyticFilterCondition::getUsedFields(QSet<int> &fields) const
{
    // A field compared with itself, say on two days, leaves a single entry, since the set holds
    // ids without days.
    fields.insert(m_fieldId);
    fields.insert(m_comparativeFieldId);
}
