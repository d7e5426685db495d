#pragma once

#include <historicalpricedataresolution.h>

#include <QtGlobal>

#include <algorithm>

// The chart's resolution ids 0-5 (1, 2, 5, 15 and 30 minutes, 1 day) and
// timeframe ids 0-13, as the chart view, its toolbar and the tab's saved
// layout number them.
namespace ChartResolution {

// The bar interval in ms; an id outside 0-5 counts as the nearest valid one.
inline qint64 intervalMs(int resolutionId)
{
    static const qint64 intervals[] = {60000, 120000, 300000, 900000, 1800000, 86400000};
    return intervals[std::max(0, std::min(resolutionId, 5))];
}

// The resolution a history request asks for.
inline HistoricalPriceDataResolution requested(int resolutionId)
{
    static const int counts[] = {1, 2, 5, 15, 30};
    if (resolutionId >= 0 && resolutionId <= 4)
        return HistoricalPriceDataResolution{counts[resolutionId], HistoricalPriceDataResolution::Minutes};
    return HistoricalPriceDataResolution{1, HistoricalPriceDataResolution::Days};
}

// The resolution a timeframe starts with; -1 for an id outside 0-13.
inline int defaultForTimeframe(int timeframeId)
{
    static const int defaults[] = {0, 0, 0, 0, 0, 1, 3, 3, 3, 3, 4, 5, 5, 5};
    return timeframeId < 0 || timeframeId > 13 ? -1 : defaults[timeframeId];
}

} // namespace ChartResolution
