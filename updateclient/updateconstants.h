#pragma once

#include <QString>
#include <QStringList>

// Fixed names of the self-update, shared by the main program and the Updater.
class UpdateConstants
{
public:
    UpdateConstants() = delete;

    static const QString BASE_URL;
    static const QString FOLDER_URL;
    static const QString UPDATE_FILENAME;
    static const QString UPDATER_FILENAME;
    static const QString UPDATER_INI_FILENAME;
    static const QString MAINAPP_FILENAME;
    static const QStringList UPDATER_DEPENDENCIES;

    static QString getBranchName();
    static QString getBaseURL();
    static QString getBundleName();

    // The last "/"-separated piece of a branch text; exposed so the rule can
    // be checked against texts other than the one this build was made with.
    static QString branchNameOf(const QString &branchText);
    // Where getBaseURL looks for "updateURL".
    static QString updateSettingsFilePath();
};
