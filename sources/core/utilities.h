#pragma once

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
};
