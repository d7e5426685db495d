#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

#include <cmath>
#include <memory>

#include "simplelistingfieldenum.h"
#include "variant.h"

// Where a listing record keeps each numeric field: those a live trade reads
// or writes first, in id order, then the others. A trade touches about two
// thirds of the cache lines it would with the values in id order.
namespace ListingRecordLayout {

constexpr int NumericFieldCount = SimpleListingFieldEnum::eSymbol;

// Fields a live trade neither reads nor writes (nothing derived from a trade
// depends on them).
constexpr bool isUntouchedByTrades(int fieldId)
{
    using F = SimpleListingFieldEnum;
    return (fieldId >= F::ePrevDayOpen && fieldId <= F::eOpen5DaysAgo) || fieldId == F::eClose2DaysAgo
        || fieldId == F::eClose4DaysAgo || fieldId == F::eRating || fieldId == F::e2DayHigh || fieldId == F::e2DayLow
        || fieldId == F::e2ADV || fieldId == F::e2ADR || (fieldId >= F::e2ADT && fieldId <= F::ePercChg30Mins)
        || (fieldId >= F::eChg5Mins && fieldId <= F::eChg30Mins)
        || (fieldId >= F::eMoneyFlow && fieldId <= F::eNewsCount3Days)
        || (fieldId >= F::ePERatio && fieldId <= F::eMarketId) || (fieldId >= F::eBidSize && fieldId <= F::eSector)
        || fieldId == F::eFloat || fieldId == F::eHaltTime || fieldId == F::eSSRTime;
}

// Fields whose values are 64-bit as a rule: the times, volumes and share
// counts (152..162) and the day's turnover, a running sum kept in double.
// They have 8-byte places; every other numeric field has a 4-byte place,
// which holds the ints and floats they are written with (a 64-bit value
// written to one of them is kept aside, see ListingData).
constexpr bool isWideField(int fieldId)
{
    return fieldId >= SimpleListingFieldEnum::eTime || fieldId == SimpleListingFieldEnum::eTurnover;
}

struct FieldLayout
{
    // Per field id: the place of its kind, in the order of the record (the
    // fields a trade touches first); and the place of its payload among the
    // wide or among the narrow fields (-1 in the other).
    quint8 position[NumericFieldCount] = {};
    qint16 wide[NumericFieldCount] = {};
    qint16 narrow[NumericFieldCount] = {};
    int tradeFieldCount = 0;
    int wideCount = 0;
    int narrowCount = 0;
    // Narrow places before this one belong to fields a trade touches.
    int tradeNarrowCount = 0;
};

constexpr FieldLayout makeLayout()
{
    FieldLayout layout;
    int next = 0;
    int wide = 0;
    int narrow = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const bool touched = pass == 0;
        for (int id = 0; id < NumericFieldCount; ++id) {
            if (isUntouchedByTrades(id) == touched)
                continue;
            layout.position[id] = quint8(next++);
            if (isWideField(id)) {
                layout.wide[id] = qint16(wide++);
                layout.narrow[id] = -1;
            } else {
                layout.wide[id] = -1;
                layout.narrow[id] = qint16(narrow++);
            }
        }
        if (touched) {
            layout.tradeFieldCount = next;
            layout.tradeNarrowCount = narrow;
        }
    }
    layout.wideCount = wide;
    layout.narrowCount = narrow;
    return layout;
}

inline constexpr FieldLayout Layout = makeLayout();

} // namespace ListingRecordLayout

// One listing's values for one day, as the listing store keeps them. The
// accessors never lock: callers hold getLock() for reading or writing, so that
// several fields read under one lock form one consistent state.
//
// A record starts on a cache line: a live trade's values then lie on as few
// lines as they can, and a quote's lock and kinds share the first ones.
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
    Variant getSimpleFieldVariant(int fieldId) const
    {
        const ListingRecordLayout::FieldLayout &layout = ListingRecordLayout::Layout;
        const auto kind = static_cast<Variant::Kind>(m_kind[layout.position[fieldId]]);
        const int wide = layout.wide[fieldId];
        if (wide >= 0)
            return Variant::fromRaw(kind, m_wide[wide]);
        const int narrow = layout.narrow[fieldId];
        if (Q_UNLIKELY(kind == Variant::Long || kind == Variant::Double))
            return Variant::fromRaw(kind, m_aside[narrow]);
        return Variant::fromRaw(kind, m_narrow[narrow]);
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
    void setSimpleFieldVariant(int fieldId, const Variant &value)
    {
        const ListingRecordLayout::FieldLayout &layout = ListingRecordLayout::Layout;
        m_kind[layout.position[fieldId]] = static_cast<qint8>(value.kind());
        const int wide = layout.wide[fieldId];
        if (wide >= 0) {
            m_wide[wide] = value.rawPayload();
            return;
        }
        const int narrow = layout.narrow[fieldId];
        if (Q_UNLIKELY(value.isLong() || value.isDouble())) {
            setAside(narrow, value.rawPayload());
            return;
        }
        // An int's or a float's payload is four bytes followed by zeros.
        m_narrow[narrow] = static_cast<quint32>(value.rawPayload());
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
    QReadWriteLock *getLock() const { return &m_lock; }

    // Where a field's payload lies (its kind lies near the record's start),
    // for a writer that asks for it ahead.
    const void *simpleFieldAddress(int fieldId) const
    {
        const ListingRecordLayout::FieldLayout &layout = ListingRecordLayout::Layout;
        return layout.wide[fieldId] >= 0 ? static_cast<const void *>(m_wide + layout.wide[fieldId])
                                         : static_cast<const void *>(m_narrow + layout.narrow[fieldId]);
    }
    // The values a live trade reads and writes lie from the record's start
    // up to this (with a few others between them), for a writer that wants
    // them in cache before it starts.
    const void *tradeFieldsEnd() const { return m_narrow + ListingRecordLayout::Layout.tradeNarrowCount; }

private:
    // Held by value: one lock per record costs no allocation, and a copy
    // still gets a fresh lock of its own.
    mutable QReadWriteLock m_lock;
    // In the record itself, next to its lock: a live packet for a listing
    // whose record is not in cache then waits for one run of adjacent cache
    // lines, fetched together, instead of for a chain of dependent misses
    // (record, container header, values). A shared copy-on-write container
    // would also make every write check whether it must detach.
    //
    // A value is its kind and its payload, kept apart and packed: a kind is
    // a byte, the payload of a field that holds ints and floats four bytes,
    // that of a 64-bit field eight. A live trade then touches about half the
    // cache lines it would with 10-byte values. Kinds are in the record's
    // order of fields (ListingRecordLayout), payloads in that order among
    // the wide and among the narrow fields.
    qint8 m_kind[NumericFieldCount];
    quint64 m_wide[ListingRecordLayout::Layout.wideCount];
    quint32 m_narrow[ListingRecordLayout::Layout.narrowCount];
    QString m_text[TextFieldCount];
    QHash<int, Variant> m_indicators;
    // The payloads of 64-bit values written to narrow fields, by narrow
    // place; made on the first such write. Nothing the program stores does
    // that, but a value keeps what it was written with.
    std::unique_ptr<quint64[]> m_aside;
    void setAside(int narrow, quint64 payload);
    void copyValues(const ListingData &other);
};
