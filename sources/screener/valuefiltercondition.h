#pragma once

#include "recordcondition.h"

// A listing field compared with a constant.
class ValueFilterCondition : public RecordCondition
{
public:
    // fieldDay records the name table the field's name came from (0 the
    // main one, 1 the previous-day one); evaluation reads the day it is given.
    ValueFilterCondition(int fieldId, int fieldDay, FilterCondition::Operator op, float value);

    bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                ListingDatastore::Day day) const override;
    bool filterRecord(const ListingId &listingId, const ListingData &record) const override;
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
