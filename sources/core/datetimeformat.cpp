/*
 * Turns the stored setting into a pair of Qt format strings; the month-first pair carries AP,
 * which makes its hh a 12-hour clock.
 */
#include "datetimeformat.h"

#include "settings.h"
#include "uiconstants.h"
#include "utilities.h"

DateTimeFormat DateTimeFormat::fromSetting(const QString &storedValue)
{
    if (storedValue == EU_DATE_TIME_FORMAT)
        return {QStringLiteral("dd/MM/yyyy"), QStringLiteral("hh:mm:ss")};
    return {QStringLiteral("MM/dd/yyyy"), QStringLiteral("hh:mm:ss AP")};
}

DateTimeFormat DateTimeFormat::current()
{
    return fromSetting(
        Settings::cachedValue(Utilities::getMainSettingsFilePath(), DAY_TIME_FORMAT_KEY).toString());
}
