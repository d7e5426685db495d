#include "listingdata.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

static_assert(std::is_trivially_copyable<Variant>::value, "records copy their values as plain bytes");

namespace {

// Every field has a place of its own.
constexpr bool layoutIsAPermutation()
{
    static_assert(ListingRecordLayout::NumericFieldCount == ListingData::NumericFieldCount, "");
    bool taken[ListingData::NumericFieldCount] = {};
    for (int id = 0; id < ListingData::NumericFieldCount; ++id) {
        const int position = ListingRecordLayout::Layout.position[id];
        if (position < 0 || position >= ListingData::NumericFieldCount || taken[position])
            return false;
        taken[position] = true;
    }
    return true;
}
static_assert(layoutIsAPermutation(), "two fields share a place in the record");

} // namespace

ListingData::ListingData()
{
    // Times start at 0 rather than null so that "newer than" comparisons on a
    // fresh record work without a null check.
    for (int id = SimpleListingFieldEnum::eTime; id <= SimpleListingFieldEnum::eLastChangeTime; ++id)
        setSimpleFieldVariant(id, Variant(0LL));
}

ListingData::ListingData(const ListingData &other)
    : m_indicators(other.m_indicators)
{
    std::copy(other.m_numeric, other.m_numeric + NumericFieldCount, m_numeric);
    std::copy(other.m_text, other.m_text + TextFieldCount, m_text);
}

ListingData &ListingData::operator=(const ListingData &other)
{
    if (this == &other)
        return *this;
    std::copy(other.m_numeric, other.m_numeric + NumericFieldCount, m_numeric);
    std::copy(other.m_text, other.m_text + TextFieldCount, m_text);
    m_indicators = other.m_indicators;
    return *this;
}

ListingData::~ListingData() = default;

QVariant ListingData::getSimpleField(int fieldId) const
{
    // Every view reads through here with ids from stored column lists;
    // an id outside the catalogue reads as "no value" rather than past the end.
    if (fieldId < 0 || fieldId >= SimpleListingFieldEnum::eCount)
        return QVariant();
    if (fieldId >= NumericFieldCount)
        return getSimpleFieldString(fieldId);

    const Variant &value = getSimpleFieldVariant(fieldId);
    if (value.isNull())
        return QVariant();
    if (fieldId >= FirstLongField) {
        if (value.isLong())
            return QVariant(static_cast<qint64>(value.rawLong()));
        if (value.isInt())
            return QVariant(static_cast<qint64>(value.asInt()));
        // The previous-day file stores these as floats.
        const float number = value.rawFloat();
        if (std::fabs(number) < 9.2e18f)
            return QVariant(static_cast<qint64>(std::llround(number)));
        return QVariant(number);
    }
    return QVariant(value.asFloat());
}

bool ListingData::isValueGreaterOrEqualThen(int fieldId, float threshold) const
{
    if (fieldId < 0 || fieldId > SimpleListingFieldEnum::eSector)
        return false;
    const Variant &value = getSimpleFieldVariant(fieldId);
    if (value.isNull())
        return false;
    return value.asFloat() > threshold;
}

QVariant ListingData::getTIField(int fieldId) const
{
    const auto it = m_indicators.constFind(fieldId);
    if (it == m_indicators.cend())
        return QVariant();
    return QVariant(it.value().rawFloat());
}
