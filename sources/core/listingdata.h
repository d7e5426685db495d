#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <QVariant>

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

struct FieldLayout
{
    quint8 position[NumericFieldCount] = {};
    int tradeFieldCount = 0;
};

constexpr FieldLayout makeLayout()
{
    FieldLayout layout;
    int next = 0;
    for (int id = 0; id < NumericFieldCount; ++id) {
        if (!isUntouchedByTrades(id))
            layout.position[id] = quint8(next++);
    }
    layout.tradeFieldCount = next;
    for (int id = 0; id < NumericFieldCount; ++id) {
        if (isUntouchedByTrades(id))
            layout.position[id] = quint8(next++);
    }
    return layout;
}

inline constexpr FieldLayout Layout = makeLayout();

} // namespace ListingRecordLayout

// One listing's values for one day, as the listing store keeps them. The
// accessors never lock: callers hold getLock() for reading or writing, so that
// several fields read under one lock form one consistent state.
class ListingData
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
    // record's writers call with the write lock held.
    const Variant &getSimpleFieldVariant(int fieldId) const
    {
        return m_numeric[ListingRecordLayout::Layout.position[fieldId]];
    }
    void setSimpleFieldVariant(int fieldId, const Variant &value)
    {
        m_numeric[ListingRecordLayout::Layout.position[fieldId]] = value;
    }
    const QString &getSimpleFieldString(int fieldId) const { return m_text[fieldId - NumericFieldCount]; }
    void setSimpleFieldString(int fieldId, const QString &value) { m_text[fieldId - NumericFieldCount] = value; }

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

    // Where the values a live trade reads and writes lie in the record, for
    // a writer that wants them in cache before it starts.
    const void *tradeFieldsBegin() const { return m_numeric; }
    const void *tradeFieldsEnd() const { return m_numeric + ListingRecordLayout::Layout.tradeFieldCount; }

private:
    // Held by value: one lock per record costs no allocation, and a copy
    // still gets a fresh lock of its own.
    mutable QReadWriteLock m_lock;
    // In the record itself, next to its lock: a live packet for a listing
    // whose record is not in cache then waits for one run of adjacent cache
    // lines, fetched together, instead of for a chain of dependent misses
    // (record, container header, values). A shared copy-on-write container
    // would also make every write check whether it must detach. Indexed by
    // place in the record (ListingRecordLayout), not by field id.
    Variant m_numeric[NumericFieldCount];
    QString m_text[TextFieldCount];
    QHash<int, Variant> m_indicators;
};
