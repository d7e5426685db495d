#pragma once

#include "analyticfiltercondition.h"

// One listing field compared with another shifted by an offset d: an amount,
// a percentage or a multiple. With "more" the left operand must lie beyond
// the shifted value; with "less" between the right operand and the shifted
// value.
class AnalyticFilterConditionEx : public AnalyticFilterCondition
{
public:
    AnalyticFilterConditionEx(int fieldId, int fieldDay, FilterCondition::Operator op, int comparativeFieldId,
                              int comparativeDay, float byValue, FilterCondition::Multiplier multiplier, bool more);

    // The comparison itself, on values already read.
    static bool compare(float a, float b, float d, FilterCondition::Operator op, FilterCondition::Multiplier multiplier,
                        bool more);

    float byValue() const { return m_byValue; }
    FilterCondition::Multiplier multiplier() const { return m_multiplier; }
    bool more() const { return m_more; }

protected:
    bool holds(float a, float b) const override;

private:
    float m_byValue;
    FilterCondition::Multiplier m_multiplier;
    bool m_more;
};
