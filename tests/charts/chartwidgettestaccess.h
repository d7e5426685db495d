#pragma once

// What the tests and benchmarks read and drive of a chart view beyond its
// interface: its visible range and bar counts, the laid-out panes, the live
// bar timer, and history delivered as a request would deliver it. The chart
// view names this class as the friend for its test hooks.

#include <chartwidget.h>

class ChartWidgetTestAccess
{
public:
    static void visibleRange(const ChartWidget &chart, float &xMin, float &xMax)
    {
        xMin = chart.m_viewport.xMin;
        xMax = chart.m_viewport.xMax;
    }
    static float maxBarCount(const ChartWidget &chart) { return chart.m_viewport.maxBarCount; }
    static void setBarCountLimits(ChartWidget &chart, float minBars, float maxBars)
    {
        chart.m_viewport.minBarCount = minBars;
        chart.m_viewport.maxBarCount = maxBars;
    }
    static float minPaneHeight(const ChartWidget &chart) { return chart.m_panes.minPaneHeight(); }
    static QList<ChartSpace *> laidOutSpaces(const ChartWidget &chart) { return chart.m_panes.laidOut(); }
    static QRectF chartArea(const ChartWidget &chart) { return chart.m_panes.chartArea(); }
    static quint64 barCount(const ChartWidget &chart) { return quint64(chart.m_bars.shownBars()); }
    static bool updateTimerActive(const ChartWidget &chart) { return chart.m_updateTimer.isActive(); }
    static int updateTimerInterval(const ChartWidget &chart) { return chart.m_updateTimer.interval(); }
    static bool isHalted(const ChartWidget &chart) { return chart.m_readout.halted(); }
    static const ChartBarData &bars(const ChartWidget &chart) { return chart.m_bars; }
    static float gridlineOpacity(const ChartWidget &chart) { return chart.m_gridlineOpacity; }
    // The symbol and company name the chart paints under its bars.
    static QString watermark(const ChartWidget &chart) { return chart.m_symbol + QLatin1Char(' ') + chart.m_companyName; }

    // History as a request delivers it: bars from index first on, or an error.
    static void deliver(ChartWidget &chart, const HistoricalPriceData &data, int first,
                        MarketDataRequest::ErrorCode code)
    {
        chart.onRangeData(data, first, code);
    }
    static void runUpdateTimer(ChartWidget &chart) { chart.onUpdateTimer(); }
};
