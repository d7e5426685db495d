#pragma once

#include <QMetaType>

// The market event kinds. The numbers travel with every event to the chart's
// event markers, so they must stay as they are. Within a group (highs, nearing
// highs, lows, nearing lows) a higher number means a longer period, which is
// how one trade's several crossings are reduced to the most telling one.
enum EventType : int {
    eHighDay = 1,
    eNearHighDay = 2,
    eHigh5D = 3,
    eNearHigh5D = 4,
    eHigh10D = 5,
    eNearHigh10D = 6,
    eHigh26W = 7,
    eNearHigh26W = 8,
    eHigh52W = 9,
    eNearHigh52W = 10,
    eLowDay = 11,
    eNearLowDay = 12,
    eLow5D = 13,
    eNearLow5D = 14,
    eLow10D = 15,
    eNearLow10D = 16,
    eLow26W = 17,
    eNearLow26W = 18,
    eLow52W = 19,
    eNearLow52W = 20,
    eTrending = 21,
    eResistance = 22,
    eSupport = 23,
    eHighVWAP = 24,
    eNearHighVWAP = 25,
    eLowVWAP = 26,
    eNearLowVWAP = 27
};

Q_DECLARE_METATYPE(EventType)
