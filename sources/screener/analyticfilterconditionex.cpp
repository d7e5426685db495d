#include "analyticfilterconditionex.h"

#include <livedataitem.h>

AnalyticFilterConditionEx::AnalyticFilterConditionEx(int fieldId, int fieldDay, FilterCondition::Operator op,
                                                     int comparativeFieldId, int comparativeDay, float byValue,
                                                     FilterCondition::Multiplier multiplier, bool more)
    : AnalyticFilterCondition(fieldId, fieldDay, op, comparativeFieldId, comparativeDay)
    , m_byValue(byValue)
    , m_multiplier(multiplier)
    , m_more(more)
{
}

bool AnalyticFilterConditionEx::compare(float a, float b, float d, FilterCondition::Operator op,
                                        FilterCondition::Multiplier multiplier, bool more)
{
    // Every step in single precision, in the order written: the results must
    // match what the users' filters were tuned against.
    switch (op) {
    case FilterCondition::Less:
    case FilterCondition::LessOrEqual: {
        const float e = multiplier == FilterCondition::Amount    ? b - d
                      : multiplier == FilterCondition::Percent ? (100.0f - d) * b / 100.0f
                                                                 : b / d;
        if (op == FilterCondition::Less)
            return more ? a < e : (e < a && a < b);
        return more ? a <= e : (e <= a && a <= b);
    }
    case FilterCondition::Greater:
    case FilterCondition::GreaterOrEqual: {
        const float e = multiplier == FilterCondition::Amount    ? b + d
                      : multiplier == FilterCondition::Percent ? (d / 100.0f + 1.0f) * b
                                                                 : d * b;
        if (op == FilterCondition::Greater)
            return more ? a > e : (a > b && e > a);
        return more ? a >= e : (e >= a && a >= b);
    }
    default:
        // "=" (and any value outside the operators): a equals the shifted b;
        // a multiple asks whether a times d is b, whatever the sense.
        if (multiplier == FilterCondition::Amount)
            return a == (more ? b + d : b - d);
        if (multiplier == FilterCondition::Percent)
            return a == (more ? b * (d / 100.0f + 1.0f) : b * (1.0f - d / 100.0f));
        return a * d == b;
    }
}

bool AnalyticFilterConditionEx::holds(float a, float b) const
{
    return compare(a, b, m_byValue, op(), m_multiplier, m_more);
}
