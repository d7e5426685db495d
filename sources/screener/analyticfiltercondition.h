#pragma once

#include "recordcondition.h"

// One listing field compared with another. Each operand reads the day of its
// own name (fieldDay and comparativeDay, as ValueFilterCondition's).
class AnalyticFilterCondition : public RecordCondition
{
public:
    AnalyticFilterCondition(int fieldId, int fieldDay, FilterCondition::Operator op, int comparativeFieldId,
                            int comparativeDay);

    bool filter(QSharedPointer<LiveDataItem> item, ListingDatastore *datastore,
                ListingDatastore::Day day) const override;
    // Only when both fields are today's: see decidedByRecord.
    bool filterRecord(const ListingId &listingId, const ListingData &record) const override;
    // False when either field is the previous day's.
    bool decidedByRecord() const override;
    void getUsedFields(QSet<int> &fields) const override;

    int fieldId() const { return m_fieldId; }
    int fieldDay() const { return m_fieldDay; }
    int comparativeFieldId() const { return m_comparativeFieldId; }
    int comparativeDay() const { return m_comparativeDay; }
    FilterCondition::Operator op() const { return m_op; }

protected:
    // Both operands as floats; false when either is missing.
    bool readOperands(const ListingId &listingId, ListingDatastore *datastore, ListingDatastore::Day day, float &a,
                      float &b) const;
    // The comparison of the two operands read.
    virtual bool holds(float a, float b) const;

private:
    int m_fieldId;
    int m_fieldDay;
    int m_comparativeFieldId;
    int m_comparativeDay;
    FilterCondition::Operator m_op;
};
