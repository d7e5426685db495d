#include "listingdata.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <type_traits>

static_assert(std::is_trivially_copyable<Variant>::value, "records copy their values as plain bytes");

namespace {

// Every field has a place of its own, for its kind and for its payload.
constexpr bool layoutIsAPermutation()
{
    static_assert(ListingRecordLayout::NumericFieldCount == ListingData::NumericFieldCount, "");
    using ListingRecordLayout::Layout;
    bool taken[ListingData::NumericFieldCount] = {};
    bool wideTaken[ListingData::NumericFieldCount] = {};
    bool narrowTaken[ListingData::NumericFieldCount] = {};
    for (int id = 0; id < ListingData::NumericFieldCount; ++id) {
        const int position = Layout.position[id];
        if (position < 0 || position >= ListingData::NumericFieldCount || taken[position])
            return false;
        taken[position] = true;
        const int wide = Layout.wide[id];
        const int narrow = Layout.narrow[id];
        if ((wide < 0) == (narrow < 0) || (wide >= 0) != ListingRecordLayout::isWideField(id))
            return false;
        if (wide >= Layout.wideCount || narrow >= Layout.narrowCount)
            return false;
        bool &place = wide >= 0 ? wideTaken[wide] : narrowTaken[narrow];
        if (place)
            return false;
        place = true;
    }
    return Layout.wideCount + Layout.narrowCount == ListingData::NumericFieldCount;
}
static_assert(layoutIsAPermutation(), "two fields share a place in the record");
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "an int's or a float's payload lies in the low bytes");

} // namespace

ListingData::ListingData()
{
    std::fill(std::begin(m_kind), std::end(m_kind), static_cast<qint8>(Variant::Null));
    std::fill(std::begin(m_wide), std::end(m_wide), 0);
    std::fill(std::begin(m_narrow), std::end(m_narrow), 0);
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
    std::copy(std::begin(other.m_kind), std::end(other.m_kind), m_kind);
    std::copy(std::begin(other.m_wide), std::end(other.m_wide), m_wide);
    std::copy(std::begin(other.m_narrow), std::end(other.m_narrow), m_narrow);
    std::copy(other.m_text, other.m_text + TextFieldCount, m_text);
    if (other.m_aside) {
        if (!m_aside)
            m_aside.reset(new quint64[size_t(ListingRecordLayout::Layout.narrowCount)]());
        std::copy(other.m_aside.get(), other.m_aside.get() + ListingRecordLayout::Layout.narrowCount,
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

void ListingData::setAside(int narrow, quint64 payload)
{
    if (!m_aside)
        m_aside.reset(new quint64[size_t(ListingRecordLayout::Layout.narrowCount)]());
    m_aside[size_t(narrow)] = payload;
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
