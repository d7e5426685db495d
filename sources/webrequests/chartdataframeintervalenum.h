#pragma once

#include <QObject>

// The time frames a chart shows. The chart history request reads only the
// number, so the values are fixed.
class ChartDataFrameIntervalEnum
{
    Q_GADGET
public:
    enum Type : int {
        ThirtyMinutes = 0,
        OneHour = 1,
        TwoHours = 2,
        FourHours = 3,
        OneDay = 4,
        TwoDays = 5,
        FiveDays = 6,
        TenDays = 7,
        FifteenDays = 8,
        OneMonth = 9,
        TwoMonths = 10,
        SixMonths = 11,
        OneYear = 12,
        FiveYears = 13,
    };
    Q_ENUM(Type)
};
