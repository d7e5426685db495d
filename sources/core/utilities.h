#pragma once

#include <QJsonObject>
#include <QRect>
#include <QRectF>
#include <QString>

// Paths of the save folder and its files, the data backup, and small helpers
// used across the program. All static and stateless.
class Utilities
{
public:
    Utilities() = delete;

    static QString getSaveLocation();
    static void checkSaveLocation();
    static QString getMainSettingsFilePath();
    static QString getPrevDayDataFilePath();
    static void moveToNewLocation(const QString &fileName);
    static void logChart(const QString &text);
    static void resetApplication();
    static bool backupData();

    // Creates an empty file readable and writable by its owner only, unless it
    // exists; per-user files and the settings file are made this way.
    static void createPrivateFile(const QString &path);

    // Number texts: "1.5 K" style for company figures and prediction levels,
    // "1.5K" style for the chart's volume figure.
    static QString formatValue(float value);
    static QString stringFromNumber(float value);

    // Sub-window geometry as stored in the application-state document.
    static QJsonObject toJson(const QRectF &rect);
    static QRectF toRectF(const QJsonObject &object, const QRectF &fallbackRect);

    // Whether enough of a window with this frame shows on some screen for
    // the trader to take hold of it: a place stored while a monitor that is
    // gone now was plugged in is not.
    static bool withinReach(const QRect &frame);

    // Whether a price move from previousPrice to price reached or crossed a
    // level from above (support) or from below (resistance).
    static bool atOrCrossedSupport(float level, float previousPrice, float price);
    static bool atOrCrossedRessistance(float level, float previousPrice, float price);

    // Slider position <-> fraction of its range.
    static float normalize(int value, int min, int max);
    static int denormalize(float fraction, int min, int max);
};
