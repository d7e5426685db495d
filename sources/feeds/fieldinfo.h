#pragma once

#include <simplelistingfieldenum.h>

#include <QHash>

// What one Level I wire code carries: the listing field it fills and how its
// value is encoded on the wire.
struct FieldInfo
{
    enum Kind {
        Text = 0,   // Latin-1 text of the record's length, cut at the first NUL
        Float = 1,  // IEEE 754 single precision, big-endian
        Int = 2,    // 32-bit two's complement, big-endian
        Long = 3,   // 64-bit two's complement, big-endian
        Byte = 4,   // one unsigned byte
    };

    FieldInfo() = default;
    FieldInfo(SimpleListingFieldEnum::Type field, int type)
        : field(field)
        , type(type)
    {
    }

    SimpleListingFieldEnum::Type field = SimpleListingFieldEnum::eCount;
    int type = Float;

    bool operator==(const FieldInfo &other) const { return field == other.field && type == other.type; }
    bool operator!=(const FieldInfo &other) const { return !(*this == other); }

    // The Level I wire-code map: 103 codes (1 to 106 without 90, 91 and 92).
    // The data layer builds it once and hands each Level I decoder a copy.
    static QHash<int, FieldInfo> levelOneTranslationMap();
};
