#pragma once

#include <installrecovery.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// What the program entry does around the event loop, kept apart from main()
// so the restart protocol can be exercised without starting processes.
namespace ProgramEntry {

constexpr const char *RUN_GUARD_KEY = "Quorvane_2.1";

// The key of this user's run guard: RUN_GUARD_KEY joined with the user's id.
// Which copies exclude each other is told by the save folder the guard's lock
// lies in (RunGuard): copies that share a save folder, whatever their home
// folders, share the lock; the id is the user's own, whatever the
// environment says.
QString runGuardKey();

// Starts a program detached; returns whether it started.
using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

// The arguments a restarted instance gets: the current ones without the
// program name, and without "-up" and the folder that follows it, so a
// restart after a self-update neither deletes anything again nor treats its
// first update answer as a post-update one.
QStringList restartArguments(const QStringList &arguments);

// Exported before the application object exists so Qt's scaling sees it.
QByteArray autoScaleFactorValue(const QVariant &stored);

// The OpenGL flavour to request; writes 1 back for every value it does not
// know.
void applyGraphicsSystem();

// Registers the font files below "Resources/fonts/", loads the bundle's font
// configuration ("Resources/fonts/fonts.conf": "Helvetica Neue" is drawn with
// Liberation Sans) and sets the application font, "Helvetica Neue" at 11 px.
// After the application object exists, before anything draws text.
void setUpFonts();
// Adds the rules of a fontconfig file to the configuration the program's
// fonts are matched with; false when it does not load.
bool loadFontConfiguration(const QString &file);

// Acts on the event loop's exit code: restarts (after a backup for the reset
// code) through the launcher. Returns the code unchanged.
int actOnExitCode(int exitCode, const QString &program, const QStringList &arguments, const Launcher &launcher);

// The executable this process runs, found without the application object:
// an install cut short is put back before that object reads the bundle.
QString executablePath(const char *argv0);
// The installed bundle around an executable's folder ("Contents/MacOS").
QString bundleOf(const QString &executableFolder);

// Puts back an install that no Updater finished or undid (killed, a
// shutdown, a crash, a power loss), from the journal and backup beside the
// bundle, and removes them once the bundle is whole. Holds the bundle's
// install lock meanwhile; an Updater at work is left alone. Logs what it did.
// Runs before anything of the bundle is read.
InstallRecovery::Outcome recoverInterruptedInstall(const QString &bundle);
// Tells the user, once the application object exists, of a restore that
// could not complete; the copy of the previous version stays for the next
// start. Nothing for any other outcome.
void reportRecovery(InstallRecovery::Outcome outcome, const QString &bundle);
// The box of a restore that could not complete, naming where the copy of the
// previous version is kept.
void reportFailedRestore(const QString &keptIn);

// A process started from a bundle that a restore has just put back already
// holds the executable and libraries of the mixed bundle: it starts the
// program again, detached, with the same arguments, and ends. The process it
// starts is marked, so that it does not start yet another. Returns whether
// the new process started.
bool restartAfterRecovery(const QString &program, const QStringList &arguments, const Launcher &launcher);
// True when this process was started by restartAfterRecovery. Takes the
// mark, so that the program's own later restarts do not carry it.
bool takeRecoveryRestartMark();

// The font files registered at start, below "Resources/fonts/".
extern const char *const FONT_FILES[13];

}
