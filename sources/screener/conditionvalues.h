#pragma once

#include <QVariant>

#include <filtercondition.h>

// How leaves compare: single precision, IEEE rules (NaN fails every test,
// equality included), exact equality.
namespace ConditionValues {

// The field's value as a float, or false when it is missing.
inline bool read(const ListingDatastore *datastore, const ListingId &listingId, int fieldId,
                 ListingDatastore::Day day, float &value)
{
    const QVariant read = datastore->getValue(listingId, fieldId, day);
    if (!read.isValid())
        return false;
    value = read.toFloat();
    return true;
}

inline bool compare(float a, FilterCondition::Operator op, float b)
{
    switch (op) {
    case FilterCondition::Less:
        return a < b;
    case FilterCondition::LessOrEqual:
        return a <= b;
    case FilterCondition::Equal:
        return a == b;
    case FilterCondition::GreaterOrEqual:
        return a >= b;
    case FilterCondition::Greater:
        return a > b;
    }
    return false;
}

} // namespace ConditionValues
