#pragma once

#include <QVariant>
#include <QtGlobal>

#include <cmath>

#include "variant.h"

// Small conversions the two packet processors share.
namespace StoreValues {

// A floating-point packet value (the decoders send floats; a double from
// another source keeps its fraction instead of being cut to an int).
inline bool isFloating(const QVariant &value)
{
    const int type = value.userType();
    return type == QMetaType::Float || type == QMetaType::Double;
}

// "Zero" for a previous close: 1 + x is indistinguishable from 1 in single
// precision.
inline bool isZero(float value)
{
    return qFuzzyCompare(1.0f, 1.0f + value);
}

// A slot's value as a 64-bit integer, whatever kind it was stored as.
inline qint64 toLong(const Variant &value)
{
    switch (value.kind()) {
    case Variant::Long:
        return value.rawLong();
    case Variant::Int:
        return value.asInt();
    case Variant::Float: {
        const float number = value.rawFloat();
        return std::isfinite(number) && std::fabs(number) < 9.2e18f ? static_cast<qint64>(number) : 0;
    }
    case Variant::Double: {
        const double number = value.asDouble();
        return std::isfinite(number) && std::fabs(number) < 9.2e18 ? static_cast<qint64>(number) : 0;
    }
    default:
        return 0;
    }
}

// Whether a double converts to qint64 without undefined behaviour.
inline bool fitsLong(double value)
{
    return std::isfinite(value) && value > -9.2e18 && value < 9.2e18;
}

} // namespace StoreValues
