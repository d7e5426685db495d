#pragma once

#include <QMetaType>

// The size of one bar: `count` units of minutes, hours or days.
struct HistoricalPriceDataResolution
{
    enum Unit : qint32 {
        Minutes = 0,
        Hours = 1,
        Days = 2,
    };

    qint32 count = 0;
    qint32 unit = Minutes;

    bool operator==(const HistoricalPriceDataResolution &other) const
    {
        return count == other.count && unit == other.unit;
    }
    bool operator!=(const HistoricalPriceDataResolution &other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(HistoricalPriceDataResolution)
