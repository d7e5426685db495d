#include "programentry.h"

#include <exitcodes.h>
#include <installlock.h>
#include <messagepresenter.h>
#include <passwordstore.h>
#include <privateplace.h>
#include <settings.h>
#include <updateconstants.h>
#include <utilities.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QTimer>

#include <fontconfig/fontconfig.h>

namespace {
// Set for the process a restart after a restore starts, never for another.
const char RECOVERY_RESTART_VARIABLE[] = "QUORVANE_RESTARTED_AFTER_RECOVERY";
}

namespace ProgramEntry {

const char *const FONT_FILES[] = {
    "LiberationSans-Bold.ttf",  "LiberationSans-BoldItalic.ttf",  "LiberationSans-Italic.ttf",
    "LiberationSans-Regular.ttf", "LiberationSerif-Bold.ttf",     "LiberationSerif-BoldItalic.ttf",
    "LiberationSerif-Italic.ttf", "LiberationSerif-Regular.ttf",  "LiberationMono-Bold.ttf",
    "LiberationMono-BoldItalic.ttf", "LiberationMono-Italic.ttf", "LiberationMono-Regular.ttf",
    "IcoMoon-Ultimate.ttf",
};

QString runGuardKey()
{
    return QString::fromLatin1(RUN_GUARD_KEY) + QStringLiteral(" uid %1").arg(PrivatePlace::userId());
}

QStringList restartArguments(const QStringList &arguments)
{
    QStringList result = arguments.mid(1);
    const int up = result.indexOf(QStringLiteral("-up"));
    if (up >= 0)
        result.erase(result.begin() + up, result.begin() + qMin(up + 2, result.size()));
    return result;
}

QByteArray autoScaleFactorValue(const QVariant &stored)
{
    return QByteArray::number(stored.toInt());
}

void applyGraphicsSystem()
{
    Settings settings(Utilities::getMainSettingsFilePath());
    switch (settings.value(QStringLiteral("useGraphicsSystem"), 1).toInt()) {
    case 2:
        QCoreApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
        break;
    case 3:
        QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
        break;
    default:
        // Where Qt's OpenGL library is fixed when Qt is built (Linux: the
        // desktop library) the request changes nothing and Qt makes a desktop
        // OpenGL context (Mesa's llvmpipe under Xvfb); only where Qt picks
        // its library at run time does it choose OpenGL ES.
        settings.setValue(QStringLiteral("useGraphicsSystem"), 1);
        QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
        break;
    }
}

bool loadFontConfiguration(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return false;
    // The configuration Qt matches fonts with is the current one; the rules
    // are added to it, the system's own stay. Fontconfig looks a relative
    // name up in its own folder, not in the working directory.
    FcConfig *config = FcConfigGetCurrent();
    const QByteArray path = QFile::encodeName(info.absoluteFilePath());
    return config && FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8 *>(path.constData()), FcTrue);
}

void setUpFonts()
{
    // A missing file is no error: Qt falls back to its defaults.
    for (const char *font : FONT_FILES)
        QFontDatabase::addApplicationFont(QStringLiteral("Resources/fonts/%1").arg(QLatin1String(font)));
    const QString configuration = QStringLiteral("Resources/fonts/fonts.conf");
    if (!loadFontConfiguration(configuration))
        qWarning().noquote() << "The font configuration" << configuration << "did not load; the system picks the fonts.";
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPixelSize(11);
    QApplication::setFont(font);
}

namespace {

// The save folder was emptied: the password remembered for it goes too. The
// event loop has ended, so this one waits here, a bounded while, for the
// store's answer.
void forgetRememberedPassword()
{
    constexpr int storeAnswerMs = 5000;
    QEventLoop loop;
    QObject context;
    bool answered = false;
    PasswordStore::instance()->remove(PasswordStore::entryName(), &context, [&](PasswordStore::Result) {
        answered = true;
        loop.quit();
    });
    if (answered)
        return;
    QTimer::singleShot(storeAnswerMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!answered)
        qWarning() << "The password store did not answer: the remembered password may still be there";
}

} // namespace

int actOnExitCode(int exitCode, const QString &program, const QStringList &arguments, const Launcher &launcher)
{
    if (exitCode == ExitCode::ClearDataAndReboot) {
        if (!Utilities::backupData())
            MessagePresenter::critical(nullptr, QStringLiteral("Reset"), QStringLiteral("Unable to backup data."));
        else
            forgetRememberedPassword();
    }
    if (exitCode == ExitCode::Reboot || exitCode == ExitCode::ClearDataAndReboot) {
        // Whether the new instance started is not ours to report: this
        // process is ending either way.
        launcher(program, restartArguments(arguments));
    }
    return exitCode;
}

QString executablePath(const char *argv0)
{
    // Where the system keeps the path of the running executable; argv[0] is
    // only what the starter chose to pass.
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!self.isEmpty())
        return self;
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
}

QString bundleOf(const QString &executableFolder)
{
    return QDir::cleanPath(executableFolder + QStringLiteral("/../.."));
}

InstallRecovery::Outcome recoverInterruptedInstall(const QString &bundle)
{
    const QString workFolder = InstallRecovery::workFolder(bundle);
    const QFileInfo work(workFolder);
    if (!work.exists() && !work.isSymLink())
        return InstallRecovery::Outcome::Nothing;
    // The lock file names its holder by the application name, by which
    // others tell a living holder from a process id used again; before the
    // application object exists it is set here, and given back after.
    const bool named = QCoreApplication::applicationName().isEmpty();
    if (named)
        QCoreApplication::setApplicationName(UpdateConstants::MAINAPP_FILENAME);
    bool updaterAtWork = false;
    InstallRecovery::Outcome outcome = InstallRecovery::Outcome::Kept;
    QString error;
    {
        // Held while the bundle is put back, so that no Updater starts on it
        // meanwhile; an Updater at work holds it, and its files are its own.
        // A lock that cannot be made at all keeps every Updater out as well.
        InstallLock lock(bundle);
        updaterAtWork = !lock.tryLock(0, &error) && lock.failure() == InstallLock::Failure::Held;
        if (!updaterAtWork)
            outcome = InstallRecovery::recover(bundle, &error);
    }
    if (named)
        QCoreApplication::setApplicationName(QString());
    if (updaterAtWork) {
        qWarning().noquote() << "An update of" << bundle << "is being installed; leaving" << workFolder << "to it";
        return outcome;
    }
    switch (outcome) {
    case InstallRecovery::Outcome::Nothing:
    case InstallRecovery::Outcome::Cleared:
        break;
    case InstallRecovery::Outcome::Restored:
        qWarning().noquote() << "The last update did not complete;" << bundle << "was restored";
        break;
    case InstallRecovery::Outcome::Kept:
        qCritical().noquote() << "Keeping" << workFolder << "after an update:" << error;
        break;
    case InstallRecovery::Outcome::RestoreFailed:
        qCritical().noquote() << "The previous version could not be fully restored:" << error;
        break;
    case InstallRecovery::Outcome::Foreign:
        qWarning().noquote() << "Leaving" << workFolder << "alone:" << error;
        break;
    }
    return outcome;
}

void reportRecovery(InstallRecovery::Outcome outcome, const QString &bundle)
{
    if (outcome == InstallRecovery::Outcome::RestoreFailed)
        reportFailedRestore(InstallRecovery::workFolder(bundle));
}

void reportFailedRestore(const QString &keptIn)
{
    MessagePresenter::critical(nullptr, QStringLiteral("Quorvane"),
                               QStringLiteral("The last update of Quorvane failed, and its previous version "
                                              "could not be fully restored.\n\nA copy of the previous version "
                                              "is kept in %1.")
                                   .arg(QDir::toNativeSeparators(keptIn)));
}

bool restartAfterRecovery(const QString &program, const QStringList &arguments, const Launcher &launcher)
{
    qputenv(RECOVERY_RESTART_VARIABLE, "1");
    const bool started = launcher(program, arguments);
    qunsetenv(RECOVERY_RESTART_VARIABLE);
    if (!started)
        qCritical().noquote() << "Could not start" << program << "again after the restore; going on";
    return started;
}

bool takeRecoveryRestartMark()
{
    const bool marked = qEnvironmentVariableIsSet(RECOVERY_RESTART_VARIABLE);
    qunsetenv(RECOVERY_RESTART_VARIABLE);
    return marked;
}

}
