#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "fieldvaluemap.h"
#include "listingid.h"

// One decoded value of a packet: the listing field it belongs to, how it is
// held and the value itself. A text is held by its batch (PacketArena), as
// it arrived: Latin-1 bytes from the wire, or UTF-16 from a QString; the
// value names where. Plain data, 16 bytes: a batch holds them back to back.
struct PacketValue
{
    enum Kind : quint8 { Invalid = 0, Text, Float, Int, Long, Latin1Text };

    bool isText() const { return kind == Text || kind == Latin1Text; }

    qint16 field = 0;
    Kind kind = Invalid;
    union Payload {
        float f;
        qint32 i;
        qint64 l;
        struct
        {
            quint32 offset;
            quint32 length;
        } text;
    } payload{};
};
Q_DECLARE_TYPEINFO(PacketValue, Q_PRIMITIVE_TYPE);

// A growable array of plain data that a writer may fill in place up to its
// capacity and then set the size of (no element is constructed or
// destroyed). The storage stays when the array is cleared.
template<class T>
class PacketBuffer
{
    static_assert(std::is_trivially_copyable<T>::value, "plain data only");

public:
    PacketBuffer() = default;
    PacketBuffer(const PacketBuffer &) = delete;
    PacketBuffer &operator=(const PacketBuffer &) = delete;
    ~PacketBuffer() { std::free(m_data); }

    T *data() { return m_data; }
    const T *data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    bool empty() const { return m_size == 0; }
    T &operator[](size_t index) { return m_data[index]; }
    const T &operator[](size_t index) const { return m_data[index]; }

    void clear() { m_size = 0; }
    // Empties the array and gives its storage back.
    void release()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
    }
    void reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            grow(capacity);
    }
    void push_back(const T &value)
    {
        if (m_size == m_capacity)
            grow(m_size + 1);
        m_data[m_size++] = value;
    }
    void append(const T *values, size_t count)
    {
        reserve(m_size + count);
        if (count)
            std::memcpy(m_data + m_size, values, count * sizeof(T));
        m_size += count;
    }
    // After the elements up to `size` were written in place (within capacity).
    void setSize(size_t size) { m_size = size; }

private:
    void grow(size_t atLeast)
    {
        size_t capacity = m_capacity ? m_capacity * 2 : 64;
        if (capacity < atLeast)
            capacity = atLeast;
        T *grown = static_cast<T *>(std::realloc(m_data, capacity * sizeof(T)));
        Q_CHECK_PTR(grown);
        m_data = grown;
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Where a batch keeps the values and texts of all its packets.
struct PacketArena
{
    PacketBuffer<PacketValue> values;
    PacketBuffer<char> text;
};

// The values of one packet: a view into its batch's arena, valid while the
// batch lives (and until it is cleared for reuse). A field occurs at most once.
class PacketValues
{
public:
    PacketValues() = default;
    PacketValues(const PacketArena *arena, quint32 first, quint32 count)
        : m_arena(arena)
        , m_first(first)
        , m_count(count)
    {
    }

    int size() const { return int(m_count); }
    bool isEmpty() const { return m_count == 0; }
    const PacketValue *begin() const { return m_count ? m_arena->values.data() + m_first : nullptr; }
    const PacketValue *end() const { return m_count ? m_arena->values.data() + m_first + m_count : nullptr; }

    // The field's value, or nullptr when the packet does not carry it.
    const PacketValue *find(int field) const
    {
        for (const PacketValue &value : *this) {
            if (value.field == field)
                return &value;
        }
        return nullptr;
    }
    bool contains(int field) const { return find(field) != nullptr; }

    // A text value (Text or Latin1Text) as a string.
    QString text(const PacketValue &value) const;
    // A Latin1Text value's bytes, valid while the batch lives.
    QLatin1String latin1(const PacketValue &value) const
    {
        return QLatin1String(m_arena->text.data() + value.payload.text.offset, int(value.payload.text.length));
    }

    // A value as the field-value map holds it: a float, an int or a 64-bit
    // integer QVariant, a QString for a text, an invalid QVariant for a value
    // of an unknown kind. An invalid QVariant too for a field not carried.
    QVariant toVariant(const PacketValue &value) const;
    QVariant value(int field) const
    {
        const PacketValue *found = find(field);
        return found ? toVariant(*found) : QVariant();
    }
    FieldValueMap toMap() const;

private:
    friend class DataPacketBatch;
    const PacketArena *m_arena = nullptr;
    quint32 m_first = 0;
    quint32 m_count = 0;
};

inline QString PacketValues::text(const PacketValue &value) const
{
    const char *bytes = m_arena->text.data() + value.payload.text.offset;
    const int length = int(value.payload.text.length);
    if (value.kind == PacketValue::Latin1Text)
        return QString::fromLatin1(bytes, length);
    // UTF-16 at any byte offset: copied, never read in place.
    QString text(length, Qt::Uninitialized);
    std::memcpy(text.data(), bytes, size_t(length) * sizeof(QChar));
    return text;
}

inline QVariant PacketValues::toVariant(const PacketValue &value) const
{
    switch (value.kind) {
    case PacketValue::Text:
    case PacketValue::Latin1Text:
        return text(value);
    case PacketValue::Float:
        return QVariant(value.payload.f);
    case PacketValue::Int:
        return QVariant(value.payload.i);
    case PacketValue::Long:
        return QVariant(static_cast<qlonglong>(value.payload.l));
    default:
        return QVariant();
    }
}

inline FieldValueMap PacketValues::toMap() const
{
    FieldValueMap map;
    map.reserve(size());
    for (const PacketValue &value : *this)
        map.insert(SimpleListingFieldEnum::Type(value.field), toVariant(value));
    return map;
}

// One decoded Level I record. Its values live in the batch it was decoded
// into (DataPacketBatch), which is what travels between threads; a packet is
// valid as long as its batch, and nobody writes to it once the batch has been
// handed on.
struct DataPacket
{
    enum PacketType : qint32 { Trade = 1, Quote = 2 };

    PacketValues values;
    // ListingDatastore::Day: 0 today, 1 the previous trading day.
    qint32 day = 0;
    // Trade, Quote, or any other value for a set of field records.
    qint32 type = 0;
    ListingId listingId;
};

Q_DECLARE_METATYPE(DataPacket)
