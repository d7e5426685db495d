/*
 * Moves chart options between the main settings file and the program: read() returns a snapshot of
 * the display options, and saveDefaults() stores the chart defaults under the current profile's
 * username. The two use separate keys, so read() does not bring back what saveDefaults() wrote.
 */
#include "chartviewsettings.h"

#include <profile.h>
#include <settings.h>
#include <uiconstants.h>
#include <utilities.h>

// Shared by all profiles, as no username is put before them. Renaming a key makes read() miss the
// stored value and fall back to its default.
const QString chartFixedCandleWidth = QStringLiteral("userSettings/fixedCandleWidth");
const QString chartCandleBorder = QStringLiteral("userSettings/candleBorder");
const QString chartShowEmptyCandles = QStringLiteral("userSettings/showEmptyCandles");
const QString chartPreserveZoom = QStringLiteral("userSettings/preserveZoom");
const QString chartCursorCrossLines = QStringLiteral("userSettings/cursorCrossLines");
const QString chartLimitZoom = QStringLiteral("userSettings/limitChartZoom");

// Suffixes to a username, hence the leading slash: "user1" gives "user1/chartTimeframe".
const QString kChartTimeframeKey = QStringLiteral("/chartTimeframe");
const QString kChartResolutionKey = QStringLiteral("/chartResolution");
const QString kChartShowAlertsKey = QStringLiteral("/chartShowAlerts");
const QString kChartShowEventsKey = QStringLiteral("/chartShowEvents");
const QString kChartShowNewsKey = QStringLiteral("/chartShowNews");

ChartViewSettings ChartViewSettings::read()
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    ChartViewSettings s;
    // A missing entry means light. The comparison is exact, so any other stored text, even
    // "Light", selects the dark colours.
    s.light = settings.value(THEME_KEY, QStringLiteral("light")).toString() == QLatin1String("light");
    s.fixedCandleWidth = settings.value(chartFixedCandleWidth, false).toBool();
    s.candleBorder = settings.value(chartCandleBorder, false).toBool();
    s.showEmptyCandles = settings.value(chartShowEmptyCandles, true).toBool();
    s.preserveZoom = settings.value(chartPreserveZoom, true).toBool();
    s.cursorCrossLines = settings.value(chartCursorCrossLines, true).toBool();
    s.limitChartZoom = settings.value(chartLimitZoom, true).toBool();
    return s;
}

void ChartViewSettings::saveDefaults(int timeframeId, int resolutionId, bool showAlerts, bool showEvents,
                                     bool showNews)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    // Taken at the time of the call, so the values go to whichever profile is current then.
    const QString prefix = Profile::instance()->getProfileUsername();
    settings.setValue(prefix + kChartTimeframeKey, timeframeId);
    settings.setValue(prefix + kChartResolutionKey, resolutionId);
    settings.setValue(prefix + kChartShowAlertsKey, showAlerts);
    settings.setValue(prefix + kChartShowEventsKey, showEvents);
    settings.setValue(prefix + kChartShowNewsKey, showNews);
}
