#pragma once

#include "recordcondition.h"

// A listing field compared with a constant.
class ValueFilterCondition : public RecordCondition
{
public:
    // fieldDay is the name table the field's name came from: 0 the main one,
    // which reads the day the tree is asked about; 1 the previous-day one
    // ("Yesterday Volume"), which always reads the previous day's table.
    ValueFilterCondition(int fieldId, int fieldDay, FilterCondition::Operator op, float value);

    bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                ListingDatastore::Day day) const override;
    // Only for a field of today's: see decidedByRecord.
    bool filterRecord(const ListingId &listingId, const ListingData &record) const override;
    // False for a field of the previous day's.
    bool decidedByRecord() const override;
    void getUsedFields(QSet<int> &fields) const override;

    float value() const { return m_value; }
    FilterCondition::Operator op() const { return m_op; }
    int fieldId() const { return m_fieldId; }
    int fieldDay() const { return m_fieldDay; }

private:
    float m_value;
    FilterCondition::Operator m_op;
    int m_fieldId;
    int m_fieldDay;
};
