#include "settings.h"

#include "utilities.h"

Settings::Settings(const QString &fileName, QObject *parent)
    : QSettings(fileName, QSettings::IniFormat, parent)
{
    // The file holds the remembered password: it is created owner-only, and
    // QSettings' atomic rewrite keeps the mode of the file it replaces.
    Utilities::createPrivateFile(fileName);
}

Settings::~Settings()
{
    sync();
}

QVariant Settings::value(const QString &key, const QVariant &defaultValue) const
{
    return QSettings::value(key, defaultValue);
}

QVariant Settings::value(const QString &key) const
{
    return QSettings::value(key);
}

void Settings::setValue(const QString &key, const QVariant &value)
{
    QSettings::setValue(key, value);
}
