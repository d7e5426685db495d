/*
 * Turns stored settings into startup options, and an exit code into a possible restart. The
 * restart path runs from actOnExitCode() through restartArguments() to the launcher the caller
 * passes in.
 */
#include "programentry.h"

#include <exitcodes.h>
#include <messagepresenter.h>
#include <settings.h>
#include <utilities.h>

#include <QCoreApplication>

namespace ProgramEntry {

const char *const FONT_FILES[] = {
    "LiberationSans-Bold.ttf",  "LiberationSans-BoldItalic.ttf",  "LiberationSans-Italic.ttf",
    "LiberationSans-Regular.ttf", "LiberationSerif-Bold.ttf",     "LiberationSerif-BoldItalic.ttf",
    "LiberationSerif-Italic.ttf", "LiberationSerif-Regular.ttf",  "LiberationMono-Bold.ttf",
    "LiberationMono-BoldItalic.ttf", "LiberationMono-Italic.ttf", "LiberationMono-Regular.ttf",
    "IcoMoon-Ultimate.ttf",
};

QStringList restartArguments(const QStringList &arguments)
{
    // Drops the program path, then the first "-up" with the argument after it: {app, -up, x, -v}
    // becomes {-v}. qMin keeps the erase within the list when "-up" comes last.
    QStringList result = arguments.mid(1);
    const int up = result.indexOf(QStringLiteral("-up"));
    if (up >= 0)
        result.erase(result.begin() + up, result.begin() + qMin(up + 2, result.size()));
    return result;
}

QByteArray autoScaleFactorValue(const QVariant &stored)
{
    // An unset or non-numeric setting gives "0", since toInt() falls back to 0.
    return QByteArray::number(stored.toInt());
}

void applyGraphicsSystem()
{
    // Qt reads these attributes while the application object is built, so this must run before
    // that.
    Settings settings(Utilities::getMainSettingsFilePath());
    switch (settings.value(QStringLiteral("useGraphicsSystem"), 1).toInt()) {
    case 2:
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
        break;
    case 3:
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
        break;
    default:
        // A missing or unknown choice, 7 for example, is stored as 1.
        settings.setValue(QStringLiteral("useGraphicsSystem"), 1);
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
        break;
    }
}

int actOnExitCode(int exitCode, const QString &program, const QStringList &arguments, const Launcher &launcher)
{
    if (exitCode == ExitCode::ClearDataAndReboot) {
        // A failed backup is reported, but the restart still goes ahead.
        if (!Utilities::backupData())
            MessagePresenter::critical(nullptr, QStringLiteral("Reset"), QStringLiteral("Unable to backup data."));
    }
    if (exitCode == ExitCode::Reboot || exitCode == ExitCode::ClearDataAndReboot) {
        // Whether the new instance started is not ours to report: this
        // process is ending either way.
        launcher(program, restartArguments(arguments));
    }
    return exitCode;
}

}
