#include "listingdata.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <type_traits>

static_assert(std::is_trivially_copyable<Variant>::value, "records copy their values as plain bytes");

namespace {

// Every field has places of its own, for its kind and for its payload, and
// a payload lies on a multiple of its size.
constexpr bool layoutHasNoOverlap()
{
    static_assert(ListingRecordLayout::NumericFieldCount == ListingData::NumericFieldCount, "");
    using ListingRecordLayout::Layout;
    bool taken[ListingRecordLayout::Layout.size] = {};
    for (int id = 0; id < ListingData::NumericFieldCount; ++id) {
        const int size = ListingRecordLayout::isWideField(id) ? 8 : 4;
        const int kind = Layout.kind[id];
        const int payload = Layout.payload[id];
        if (kind >= Layout.size || payload + size > Layout.size || payload % size != 0 || taken[kind])
            return false;
        taken[kind] = true;
        for (int at = payload; at < payload + size; ++at) {
            if (taken[at])
                return false;
            taken[at] = true;
        }
    }
    return true;
}
static_assert(layoutHasNoOverlap(), "two fields share a place in the record");
// What a quote or a trade touches lies on the record's first cache lines:
// the lock and the values after it.
static_assert(ListingRecordLayout::Layout.hotEnd + 8 <= 8 * 64, "a live trade's values spill onto a ninth line");
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "an int's or a float's payload lies in the low bytes");

} // namespace

ListingData::ListingData()
{
    std::fill(std::begin(m_values), std::end(m_values), 0);
    for (int id = 0; id < NumericFieldCount; ++id)
        m_values[ListingRecordLayout::Layout.kind[id]] = static_cast<unsigned char>(Variant::Null);
    // Times start at 0 rather than null so that "newer than" comparisons on a
    // fresh record work without a null check.
    for (int id = SimpleListingFieldEnum::eTime; id <= SimpleListingFieldEnum::eLastChangeTime; ++id)
        setSimpleFieldVariant(id, Variant(0LL));
}

ListingData::ListingData(const ListingData &other)
    : m_indicators(other.m_indicators)
{
    copyValues(other);
}

ListingData &ListingData::operator=(const ListingData &other)
{
    if (this == &other)
        return *this;
    copyValues(other);
    m_indicators = other.m_indicators;
    return *this;
}

void ListingData::copyValues(const ListingData &other)
{
    std::copy(std::begin(other.m_values), std::end(other.m_values), m_values);
    std::copy(other.m_text, other.m_text + TextFieldCount, m_text);
    if (other.m_aside) {
        if (!m_aside)
            m_aside.reset(new quint64[size_t(NumericFieldCount)]());
        std::copy(other.m_aside.get(), other.m_aside.get() + NumericFieldCount,
                  m_aside.get());
    } else {
        m_aside.reset();
    }
}

void ListingData::setSimpleFieldString(int fieldId, QLatin1String value)
{
    QString &text = m_text[fieldId - NumericFieldCount];
    const int length = value.size();
    // A copy held by a reader shares the text: that one is left alone. The
    // count is read with acquire: a reader on another thread that has just
    // let go of its copy has done reading the characters written over here.
    if (text.data_ptr()->ref.atomic.loadAcquire() != 1 || text.capacity() < length) {
        text = QString(value);
        return;
    }
    text.resize(length);
    QChar *out = text.data();
    const char *in = value.data();
    for (int i = 0; i < length; ++i)
        out[i] = QLatin1Char(in[i]);
}

void ListingData::setAside(int fieldId, quint64 payload)
{
    if (!m_aside)
        m_aside.reset(new quint64[size_t(NumericFieldCount)]());
    m_aside[size_t(fieldId)] = payload;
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

    const Variant value = getSimpleFieldVariant(fieldId);
    if (value.isNull())
        return QVariant();
    if (fieldId >= FirstLongField) {
        qint64 whole;
        if (wholeOfLongField(value, &whole))
            return QVariant(whole);
        return QVariant(value.rawFloat());
    }
    return QVariant(value.asFloat());
}

bool ListingData::isValueGreaterOrEqualThen(int fieldId, float threshold) const
{
    if (fieldId < 0 || fieldId > SimpleListingFieldEnum::eSector)
        return false;
    const Variant value = getSimpleFieldVariant(fieldId);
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
