#include "variant.h"

#include <cmath>
#include <limits>

int Variant::toInt() const noexcept
{
    switch (m_kind) {
    case Int: {
        qint32 value;
        std::memcpy(&value, m_payload, sizeof value);
        return value;
    }
    case Float: {
        const float value = toFloat();
        if (std::isnan(value))
            return 0;
        if (value >= 2147483648.0f)
            return std::numeric_limits<int>::max();
        if (value <= -2147483648.0f)
            return std::numeric_limits<int>::min();
        return static_cast<int>(value);
    }
    case Long: {
        const long long value = toLong();
        return static_cast<int>(qBound<long long>(std::numeric_limits<int>::min(), value,
                                                  std::numeric_limits<int>::max()));
    }
    default:
        return 0;
    }
}

float Variant::toNumber() const noexcept
{
    switch (m_kind) {
    case Float:
        return toFloat();
    case Long:
        return static_cast<float>(toLong());
    case Int:
        return static_cast<float>(toInt());
    default:
        return 0.0f;
    }
}

// Listing records keep one of these per numeric field for the whole market.
static_assert(sizeof(Variant) == 10, "Variant must stay free of padding");
