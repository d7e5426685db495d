#pragma once

#include <QString>

// Global keys of the main settings file that a chart view reads.
extern const QString chartFixedCandleWidth;
extern const QString chartCandleBorder;
extern const QString chartShowEmptyCandles;
extern const QString chartPreserveZoom;
extern const QString chartCursorCrossLines;
extern const QString chartLimitZoom;

// Per-user chart defaults: the user prefix followed by one of these.
extern const QString kChartTimeframeKey;
extern const QString kChartResolutionKey;
extern const QString kChartShowAlertsKey;
extern const QString kChartShowEventsKey;
extern const QString kChartShowNewsKey;

// What a chart view takes from the main settings file: the theme and the
// chart options of the user menu, read whenever the theme changes, and the
// user's chart defaults, written when the user saves them. GUI thread only.
struct ChartViewSettings
{
    bool light = true; // "userSettings/theme" is "light"
    bool fixedCandleWidth = false;
    bool candleBorder = false;
    bool showEmptyCandles = true;
    bool preserveZoom = true;
    bool cursorCrossLines = true;
    bool limitChartZoom = true;

    static ChartViewSettings read();
    // Under the signed-in user's prefix.
    static void saveDefaults(int timeframeId, int resolutionId, bool showAlerts, bool showEvents, bool showNews);
};
