#pragma once

#include <QVariant>

#include <cmath>

#include <filtercondition.h>
#include <listingdata.h>
#include <listingdatastore.h>

// How conditions read and compare listing values: single precision, IEEE
// rules (NaN fails every test, equality included), exact equality.
//
// A value is what ListingDatastore::getValue gives, as a float; missing
// (invalid) when the listing is not in the day's table, the field id is
// negative, a numeric slot is null or an indicator has no value yet. Today's
// values are read from the record under its lock directly rather than
// through getValue's QVariant: a filter pass reads every listing of the
// market several times, and the conversions below are getValue's own.
namespace ConditionValues {

// The day an operand reads: one named after the previous day ("Yesterday
// Volume", "Prev Range", fieldDay 1) reads the previous day's table whatever
// day the tree is asked about; any other reads the day asked about.
inline ListingDatastore::Day operandDay(int fieldDay, ListingDatastore::Day day)
{
    return fieldDay == 1 ? ListingDatastore::PreviousDay : day;
}

// Whether an operand reads the previous day's table, which today's record
// alone cannot answer.
inline bool readsPreviousDay(int fieldId, int fieldDay)
{
    return fieldId >= 0 && fieldDay == 1;
}

// One field of a record whose lock the caller holds.
inline bool fromRecord(const ListingData &record, int fieldId, float &value)
{
    if (fieldId < ListingData::FirstLongField) {
        const Variant &slot = record.getSimpleFieldVariant(fieldId);
        if (slot.isNull())
            return false;
        value = slot.asFloat();
        return true;
    }
    if (fieldId < ListingData::NumericFieldCount) {
        // 64-bit counts and times: what the record's QVariant of the slot
        // (ListingData::getSimpleField), a whole number, converts to,
        // without making the QVariant.
        const Variant &slot = record.getSimpleFieldVariant(fieldId);
        if (slot.isNull())
            return false;
        qint64 whole;
        value = ListingData::wholeOfLongField(slot, &whole) ? float(whole) : slot.rawFloat();
        return true;
    }
    // Texts and indicator values.
    const QVariant read =
        fieldId >= SimpleListingFieldEnum::eCount ? record.getTIField(fieldId) : record.getSimpleField(fieldId);
    if (!read.isValid())
        return false;
    value = read.toFloat();
    return true;
}

// One field of a listing on a day; false when it is missing.
inline bool read(const ListingDatastore *datastore, const ListingId &listingId, int fieldId,
                 ListingDatastore::Day day, float &value)
{
    if (fieldId < 0)
        return false;
    if (day == ListingDatastore::Today) {
        bool found = false;
        datastore->readTodayRecord(listingId,
                                   [&](const ListingData &record) { found = fromRecord(record, fieldId, value); });
        return found;
    }
    const QVariant read = datastore->getValue(listingId, fieldId, day);
    if (!read.isValid())
        return false;
    value = read.toFloat();
    return true;
}

// Two fields of a listing on a day; false when either is missing. Today's
// two values come from one read of the record.
inline bool readBoth(const ListingDatastore *datastore, const ListingId &listingId, int fieldA, int fieldB,
                     ListingDatastore::Day day, float &a, float &b)
{
    if (fieldA < 0 || fieldB < 0)
        return false;
    if (day == ListingDatastore::Today) {
        bool found = false;
        datastore->readTodayRecord(listingId, [&](const ListingData &record) {
            found = fromRecord(record, fieldA, a) && fromRecord(record, fieldB, b);
        });
        return found;
    }
    return read(datastore, listingId, fieldA, day, a) && read(datastore, listingId, fieldB, day, b);
}

// A whole-number field of a record whose lock the caller holds, read as
// getValue(...).toInt() reads it; `missing` for a null slot.
inline int intFromRecord(const ListingData &record, int fieldId, int missing)
{
    const Variant &slot = record.getSimpleFieldVariant(fieldId);
    return slot.isNull() ? missing : static_cast<int>(qRound64(slot.asFloat()));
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
