#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstring>
#include <memory>

#include "recordlock.h"
#include "simplelistingfieldenum.h"
#include "variant.h"

// Where a listing record keeps each numeric field. A value is a kind (one
// byte) and a payload (four bytes for the fields that hold ints and floats,
// eight for the 64-bit ones); both lie in one block of bytes, in groups:
// first what a quote and every live trade read or write, then what only a
// trade that makes a new high or low of the day touches, then the rest. A
// quote then touches the record's first cache line only, and a trade
// without a new high or low the first eight.
namespace ListingRecordLayout {

constexpr int NumericFieldCount = SimpleListingFieldEnum::eSymbol;

// Fields whose values are 64-bit as a rule: the times, volumes and share
// counts (152..162) and the day's turnover, a running sum kept in double.
// They have 8-byte places; every other numeric field has a 4-byte place,
// which holds the ints and floats they are written with (a 64-bit value
// written to one of them is kept aside, see ListingData).
constexpr bool isWideField(int fieldId)
{
    return fieldId >= SimpleListingFieldEnum::eTime || fieldId == SimpleListingFieldEnum::eTurnover;
}

enum Group { QuoteGroup, TradeGroup, NewExtremeGroup, OtherGroup, GroupCount };

// Which group a field belongs to: the fields a quote writes; those every
// live trade reads or writes (a derived field's operands included); those a
// trade reads or writes only when it makes a new high or low; the others.
constexpr int groupOf(int fieldId)
{
    using F = SimpleListingFieldEnum;
    if (fieldId == F::eBid || fieldId == F::eAsk || fieldId == F::eSpread)
        return QuoteGroup;
    if ((fieldId >= F::e5DayHigh && fieldId <= F::e26WeekHigh) || (fieldId >= F::e5DayLow && fieldId <= F::e26WeekLow)
        || fieldId == F::eDayRange || fieldId == F::eDailyVolatility || (fieldId >= F::e5ADR && fieldId <= F::e60ADR)
        || (fieldId >= F::eX5ADR && fieldId <= F::eX60ADR) || fieldId == F::eLastHighTime
        || fieldId == F::eLastLowTime)
        return NewExtremeGroup;
    const bool trade = fieldId == F::eLast || fieldId == F::eNetChange || fieldId == F::ePercChange
        || fieldId == F::eTrades || fieldId == F::eTurnover || fieldId == F::eDayOpen || fieldId == F::ePrevDayClose
        || fieldId == F::eClose3DaysAgo || fieldId == F::eClose5DaysAgo || fieldId == F::eHigh
        || fieldId == F::e52WeekHigh || fieldId == F::eLow || fieldId == F::e52WeekLow
        || (fieldId >= F::e5SMA && fieldId <= F::e60SMA) || (fieldId >= F::e5ADV && fieldId <= F::e60ADV)
        || fieldId == F::ePercChg3Days || fieldId == F::ePercChg5Days || fieldId == F::eChg5Days
        || (fieldId >= F::eX5SMA && fieldId <= F::eX60ADV) || (fieldId >= F::ePercOffHigh && fieldId <= F::eReclimb)
        || (fieldId >= F::eHigh1Min && fieldId <= F::eVolume60Min) || fieldId == F::eVWAP
        || fieldId == F::eTime || fieldId == F::eLastTradeTime || fieldId == F::eLastChangeTime
        || fieldId == F::eMarketCapitalization || fieldId == F::eOutstandingShares || fieldId == F::eVolume;
    return trade ? TradeGroup : OtherGroup;
}

struct FieldLayout
{
    // Per field id: the byte of its kind and the first byte of its payload.
    quint16 kind[NumericFieldCount] = {};
    quint16 payload[NumericFieldCount] = {};
    // Bytes before this one hold everything a quote or a trade without a
    // new extreme touches.
    int hotEnd = 0;
    int size = 0;
};

constexpr int alignedUp(int offset, int alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}

constexpr FieldLayout makeLayout()
{
    FieldLayout layout;
    int next = 0;
    // The quote's payloads lead, so that with their kinds right behind
    // them a quote stays on the line of the record's lock.
    for (int id = 0; id < NumericFieldCount; ++id) {
        if (groupOf(id) == QuoteGroup) {
            layout.payload[id] = quint16(next);
            next += 4;
        }
    }
    for (int group = QuoteGroup; group < GroupCount; ++group) {
        // The quote's fields share the trade's section.
        if (group == QuoteGroup)
            continue;
        const auto inSection = [group](int id) {
            return groupOf(id) == group || (group == TradeGroup && groupOf(id) == QuoteGroup);
        };
        for (int id = 0; id < NumericFieldCount; ++id) {
            if (inSection(id))
                layout.kind[id] = quint16(next++);
        }
        next = alignedUp(next, 4);
        for (int id = 0; id < NumericFieldCount; ++id) {
            if (groupOf(id) == group && !isWideField(id)) {
                layout.payload[id] = quint16(next);
                next += 4;
            }
        }
        next = alignedUp(next, 8);
        for (int id = 0; id < NumericFieldCount; ++id) {
            if (groupOf(id) == group && isWideField(id)) {
                layout.payload[id] = quint16(next);
                next += 8;
            }
        }
        if (group == TradeGroup)
            layout.hotEnd = next;
    }
    layout.size = next;
    return layout;
}

inline constexpr FieldLayout Layout = makeLayout();

} // namespace ListingRecordLayout

// One listing's values for one day, as the listing store keeps them. The
// accessors never lock: callers hold getLock() for reading or writing, so that
// several fields read under one lock form one consistent state.
//
// A record starts on a cache line: a live trade's values then lie on as few
// lines as they can, and a quote's values share the line of the lock.
class alignas(64) ListingData
{
public:
    static constexpr int NumericFieldCount = SimpleListingFieldEnum::eSymbol;     // 0..162
    static constexpr int TextFieldCount = SimpleListingFieldEnum::eCount - NumericFieldCount; // 163..169
    // Fields from here up to the last numeric one hold 64-bit integers.
    static constexpr int FirstLongField = SimpleListingFieldEnum::eTime;          // 152

    ListingData();
    // Copies the values but never the lock.
    ListingData(const ListingData &other);
    ListingData &operator=(const ListingData &other);
    ~ListingData();

    // Texts for 163..169. Numeric fields: invalid when the slot is null; the
    // 64-bit fields (152..162) as qint64 so millisecond times and share
    // counts keep every digit; the fields below as float.
    QVariant getSimpleField(int fieldId) const;
    // Read-only on purpose: every write goes through the setter, which the
    // record's writers call with the write lock held. The value comes back
    // with the kind and the payload bytes it was written with.
    Q_ALWAYS_INLINE Variant getSimpleFieldVariant(int fieldId) const
    {
        const ListingRecordLayout::FieldLayout &layout = ListingRecordLayout::Layout;
        // Kinds are stored as signed bytes (null is -1).
        const auto kind = static_cast<Variant::Kind>(static_cast<qint8>(m_values[layout.kind[fieldId]]));
        const unsigned char *payload = m_values + layout.payload[fieldId];
        if (ListingRecordLayout::isWideField(fieldId)) {
            quint64 wide;
            std::memcpy(&wide, payload, sizeof wide);
            return Variant::fromRaw(kind, wide);
        }
        if (Q_UNLIKELY(kind == Variant::Long || kind == Variant::Double))
            return Variant::fromRaw(kind, m_aside[fieldId]);
        quint32 narrow;
        std::memcpy(&narrow, payload, sizeof narrow);
        return Variant::fromRaw(kind, narrow);
    }
    // The value of a field that holds ints and floats (below 152, not the
    // turnover) as a float, as getSimpleFieldVariant(fieldId).asFloat()
    // gives it; a float is read without going through its kind's cases.
    Q_ALWAYS_INLINE float narrowFieldAsFloat(int fieldId) const
    {
        const ListingRecordLayout::FieldLayout &layout = ListingRecordLayout::Layout;
        if (Q_LIKELY(m_values[layout.kind[fieldId]] == Variant::Float)) {
            float number;
            std::memcpy(&number, m_values + layout.payload[fieldId], sizeof number);
            return number;
        }
        return getSimpleFieldVariant(fieldId).asFloat();
    }
    // A value of a 64-bit field (counts and times) as the whole number it
    // stands for. The previous-day file stores these as floats: false for a
    // float beyond 64 bits, which stays the float it is.
    static bool wholeOfLongField(const Variant &value, qint64 *whole)
    {
        if (value.isLong()) {
            *whole = value.rawLong();
        } else if (value.isInt()) {
            *whole = value.asInt();
        } else {
            const float number = value.rawFloat();
            if (!(std::fabs(number) < 9.2e18f))
                return false;
            *whole = std::llround(number);
        }
        return true;
    }
    Q_ALWAYS_INLINE void setSimpleFieldVariant(int fieldId, const Variant &value)
    {
        const ListingRecordLayout::FieldLayout &layout = ListingRecordLayout::Layout;
        m_values[layout.kind[fieldId]] = static_cast<unsigned char>(value.kind());
        unsigned char *payload = m_values + layout.payload[fieldId];
        if (ListingRecordLayout::isWideField(fieldId)) {
            const quint64 wide = value.rawPayload();
            std::memcpy(payload, &wide, sizeof wide);
            return;
        }
        if (Q_UNLIKELY(value.isLong() || value.isDouble())) {
            setAside(fieldId, value.rawPayload());
            return;
        }
        // An int's or a float's payload is four bytes followed by zeros.
        const auto narrow = static_cast<quint32>(value.rawPayload());
        std::memcpy(payload, &narrow, sizeof narrow);
    }
    const QString &getSimpleFieldString(int fieldId) const { return m_text[fieldId - NumericFieldCount]; }
    void setSimpleFieldString(int fieldId, const QString &value) { m_text[fieldId - NumericFieldCount] = value; }
    // The same for Latin-1 text, written over the text held when nobody
    // else shares it and it has room: a live text then costs no allocation.
    void setSimpleFieldString(int fieldId, QLatin1String value);

    // True when the field (0..151) holds a value strictly above the threshold.
    bool isValueGreaterOrEqualThen(int fieldId, float threshold) const;

    // Indicator fields (170 and up): float values, invalid when not computed.
    QVariant getTIField(int fieldId) const;
    void setTIField(int fieldId, const Variant &value) { m_indicators.insert(fieldId, value); }
    void removeTIField(int fieldId) { m_indicators.remove(fieldId); }
    bool hasTIField(int fieldId) const { return m_indicators.contains(fieldId); }

    void lockForRead() const { m_lock.lockForRead(); }
    void lockForWrite() const { m_lock.lockForWrite(); }
    void unlock() const { m_lock.unlock(); }
    RecordLock *getLock() const { return &m_lock; }

    // Where a field's payload lies (its kind lies in the same group of the
    // record's fields), for a writer that asks for it ahead.
    const void *simpleFieldAddress(int fieldId) const
    {
        return m_values + ListingRecordLayout::Layout.payload[fieldId];
    }
    // The values a quote or a live trade reads and writes lie from the
    // record's start up to this (those of a trade making a new high or low
    // of the day excepted), for a writer that wants them in cache before it
    // starts.
    const void *tradeFieldsEnd() const { return m_values + ListingRecordLayout::Layout.hotEnd; }

private:
    // Held by value: one lock per record costs no allocation, and a copy
    // still gets a fresh lock of its own.
    mutable RecordLock m_lock;
    // In the record itself, next to its lock: a live packet for a listing
    // whose record is not in cache then waits for one run of adjacent cache
    // lines, fetched together, instead of for a chain of dependent misses
    // (record, container header, values). A shared copy-on-write container
    // would also make every write check whether it must detach.
    //
    // A value is its kind and its payload, kept apart and packed: a kind is
    // a byte, the payload of a field that holds ints and floats four bytes,
    // that of a 64-bit field eight, where ListingRecordLayout places them.
    alignas(8) unsigned char m_values[ListingRecordLayout::Layout.size];
    QString m_text[TextFieldCount];
    QHash<int, Variant> m_indicators;
    // The payloads of 64-bit values written to narrow fields, by field id;
    // made on the first such write. Nothing the program stores does
    // that, but a value keeps what it was written with.
    std::unique_ptr<quint64[]> m_aside;
    void setAside(int fieldId, quint64 payload);
    void copyValues(const ListingData &other);
};
