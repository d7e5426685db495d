/*
 * Supplies the names and addresses the self-update works with, part fixed by the build and part
 * read from a settings file. The base URL is put together on each call from the address in that
 * file, or the built-in one when the key is absent, and the last piece of the branch text. The
 * manifest checks take the settings path and the branch name from here too, so the address asked
 * and the branch accepted follow one rule.
 */
#include "updateconstants.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString settingsFile = QStringLiteral("Quorvane.ini");
const QString updateURLParam = QStringLiteral("updateURL");
const QString appDataFolder = QStringLiteral("Quorvane");
const QString branchText = QStringLiteral(QUORVANE_BRANCH_TEXT);
}

// Built during static initialisation, whose order between source files is unspecified, so static
// initialisers elsewhere must not read these.
const QString UpdateConstants::BASE_URL = QStringLiteral(QUORVANE_UPDATE_BASE_URL);
const QString UpdateConstants::FOLDER_URL = QStringLiteral("/mac");
const QString UpdateConstants::UPDATE_FILENAME = QStringLiteral("update.xml");
const QString UpdateConstants::UPDATER_FILENAME = QStringLiteral("/Contents/MacOS/Updater");
const QString UpdateConstants::UPDATER_INI_FILENAME = QStringLiteral("/updater.ini");
const QString UpdateConstants::MAINAPP_FILENAME = QStringLiteral("Quorvane");
const QStringList UpdateConstants::UPDATER_DEPENDENCIES = {
    QStringLiteral("/Updater.exe"), QStringLiteral("/icudt54.dll"), QStringLiteral("/icuin54.dll"),
    QStringLiteral("/icuuc54.dll"), QStringLiteral("/Qt5Core.dll"), QStringLiteral("/Qt5Widgets.dll"),
    QStringLiteral("/Qt5Xml.dll"), QStringLiteral("/Qt5Network.dll"), QStringLiteral("/Qt5Gui.dll"),
    QStringLiteral("/msvcp120.dll"), QStringLiteral("/msvcr120.dll"), QStringLiteral("/libeay32.dll"),
    QStringLiteral("/ssleay32.dll"), QStringLiteral("/libssl32.dll"), QStringLiteral("/platforms/qwindows.dll"),
};

QString UpdateConstants::branchNameOf(const QString &text)
{
    // Empty pieces are kept: "origin/main" gives "main", "origin/" gives an empty name, and a text
    // without a slash comes back whole.
    const QStringList parts = text.split(QLatin1Char('/'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    return parts.isEmpty() ? QString() : parts.last();
}

QString UpdateConstants::getBranchName()
{
    return branchNameOf(branchText);
}

QString UpdateConstants::updateSettingsFilePath()
{
    QString path = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + appDataFolder + QDir::separator() + settingsFile;
}

QString UpdateConstants::getBaseURL()
{
    // Read anew on every call: the file may be edited while a program runs.
    const QSettings settings(updateSettingsFilePath(), QSettings::IniFormat);
    // The stored address should end without a slash, since one is added here.
    return settings.value(updateURLParam, BASE_URL).toString() + QLatin1Char('/') + getBranchName();
}

QString UpdateConstants::getBundleName()
{
    // Named by the build, which lays the bundle out under the same name.
    return QStringLiteral(QUORVANE_BUNDLE_NAME);
}
