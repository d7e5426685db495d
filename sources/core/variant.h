#pragma once

#include <QMetaType>

#include <cmath>
#include <cstring>
#include <limits>

// The compact numeric value kept per field in a listing record: an 8-byte
// payload and a kind tag. Records hold hundreds of these per listing for the
// whole market, so it is kept to 10 bytes with no alignment padding; the
// payload is read and written through memcpy, which compiles to plain
// (unaligned) loads and stores.
class Variant
{
public:
    // Double holds only running sums that single precision would stall
    // (the day's turnover); every other numeric field is an Int, Float or
    // Long.
    enum Kind : qint16 { Null = -1, Int = 0, Float = 1, Long = 2, Double = 3 };

    Variant() noexcept = default;
    Variant(int value) noexcept : m_kind(Int) { setLow(&value); }
    Variant(float value) noexcept : m_kind(Float) { setLow(&value); }
    Variant(long long value) noexcept : m_kind(Long) { std::memcpy(m_payload, &value, sizeof value); }
    // std::int64_t is long on LP64 systems; without this it would be ambiguous.
    Variant(long value) noexcept : Variant(static_cast<long long>(value)) {}
    Variant(double value) noexcept : m_kind(Double) { std::memcpy(m_payload, &value, sizeof value); }

    Kind kind() const noexcept { return static_cast<Kind>(m_kind); }
    bool isNull() const noexcept { return m_kind == Null; }
    bool isInt() const noexcept { return m_kind == Int; }
    bool isFloat() const noexcept { return m_kind == Float; }
    bool isLong() const noexcept { return m_kind == Long; }
    bool isDouble() const noexcept { return m_kind == Double; }

    // The raw readers reinterpret the payload bytes whatever the kind; the
    // as-readers convert the value by its kind.

    // The first four payload bytes as a float, whatever the kind.
    float rawFloat() const noexcept
    {
        float value;
        std::memcpy(&value, m_payload, sizeof value);
        return value;
    }
    // All eight payload bytes as a 64-bit integer, whatever the kind.
    long long rawLong() const noexcept
    {
        long long value;
        std::memcpy(&value, m_payload, sizeof value);
        return value;
    }
    // The eight payload bytes as one word, and a value made back from its
    // kind and that word: a record keeps the two apart to pack its values.
    quint64 rawPayload() const noexcept
    {
        quint64 payload;
        std::memcpy(&payload, m_payload, sizeof payload);
        return payload;
    }
    static Variant fromRaw(Kind kind, quint64 payload) noexcept
    {
        Variant value;
        value.m_kind = kind;
        std::memcpy(value.m_payload, &payload, sizeof payload);
        return value;
    }

    // An int as stored; a float truncated toward zero (out-of-range floats
    // saturate instead of being undefined).
    int asInt() const noexcept;
    // The value converted by its kind (not reinterpreted); 0 for null.
    float asFloat() const noexcept;
    // The same in double precision: a Double keeps every digit.
    double asDouble() const noexcept;

private:
    // Four bytes of value and four zero bytes, written as one 8-byte store:
    // two 4-byte stores read back as one 8-byte load (a copy of the value)
    // would stall the load until both stores have left the store buffer.
    void setLow(const void *fourBytes) noexcept
    {
        quint32 low;
        std::memcpy(&low, fourBytes, sizeof low);
        // The value's bytes first in memory, as rawFloat() reads them.
        const quint64 payload = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? quint64(low) : quint64(low) << 32;
        std::memcpy(m_payload, &payload, sizeof payload);
    }

    // Zeroed so that a null value reads as 0 through every accessor.
    unsigned char m_payload[8] = {};
    qint16 m_kind = Null;
};

// Inline: the live trade path reads dozens of values per packet.
inline int Variant::asInt() const noexcept
{
    switch (m_kind) {
    case Int: {
        qint32 value;
        std::memcpy(&value, m_payload, sizeof value);
        return value;
    }
    case Float: {
        const float value = rawFloat();
        if (std::isnan(value))
            return 0;
        if (value >= 2147483648.0f)
            return std::numeric_limits<int>::max();
        if (value <= -2147483648.0f)
            return std::numeric_limits<int>::min();
        return static_cast<int>(value);
    }
    case Long: {
        const long long value = rawLong();
        return static_cast<int>(qBound<long long>(std::numeric_limits<int>::min(), value,
                                                  std::numeric_limits<int>::max()));
    }
    case Double: {
        const double value = asDouble();
        if (std::isnan(value))
            return 0;
        return static_cast<int>(qBound<double>(std::numeric_limits<int>::min(), value,
                                               std::numeric_limits<int>::max()));
    }
    default:
        return 0;
    }
}

inline float Variant::asFloat() const noexcept
{
    switch (m_kind) {
    case Float:
        return rawFloat();
    case Long:
        return static_cast<float>(rawLong());
    case Int:
        return static_cast<float>(asInt());
    case Double:
        return static_cast<float>(asDouble());
    default:
        return 0.0f;
    }
}

inline double Variant::asDouble() const noexcept
{
    switch (m_kind) {
    case Double: {
        double value;
        std::memcpy(&value, m_payload, sizeof value);
        return value;
    }
    case Float:
        return static_cast<double>(rawFloat());
    case Long:
        return static_cast<double>(rawLong());
    case Int:
        return static_cast<double>(asInt());
    default:
        return 0.0;
    }
}

Q_DECLARE_TYPEINFO(Variant, Q_PRIMITIVE_TYPE);
Q_DECLARE_METATYPE(Variant)
