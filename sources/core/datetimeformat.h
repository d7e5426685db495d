#pragma once

#include <QString>

// The date and time display chosen by the "daytimeFormat" key: day-first only
// for the exact day-first text (leading blanks included), month-first otherwise.
struct DateTimeFormat
{
    QString date;
    QString time;

    static DateTimeFormat fromSetting(const QString &storedValue);
    static DateTimeFormat current(); // reads the main settings file
};
