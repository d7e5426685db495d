#include "applicationcontroller.h"
#include "nativeeventfilter.h"
#include "programentry.h"
#include "runguard.h"
#include "terminationsignals.h"

#include <settings.h>
#include <utilities.h>

#include <ta_libc.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QThread>

#include <memory>

namespace {
bool startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}
}

int main(int argc, char **argv)
{
    auto guard = std::make_unique<RunGuard>(ProgramEntry::runGuardKey());
    if (!guard->tryToRun())
        return 0;

    // An install cut short (a killed Updater, a power loss) is put back
    // before anything of the bundle is read; a process that started from
    // the mixed bundle has loaded its executable and libraries already, so it
    // gives way to one started from the restored bundle.
    const bool restartedAfterRecovery = ProgramEntry::takeRecoveryRestartMark();
    const QString program = ProgramEntry::executablePath(argv[0]);
    const QString bundle = ProgramEntry::bundleOf(QFileInfo(program).absolutePath());
    const InstallRecovery::Outcome recovery = ProgramEntry::recoverInterruptedInstall(bundle);
    if (recovery == InstallRecovery::Outcome::Restored && !restartedAfterRecovery) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        // Released first, so the new process can take it.
        guard.reset();
        if (ProgramEntry::restartAfterRecovery(program, arguments, startDetached))
            return 0;
        guard = std::make_unique<RunGuard>(ProgramEntry::runGuardKey());
        if (!guard->tryToRun())
            return 0;
    }

    // Stays open for the whole run, as the entry's own view of the settings.
    Settings settings(Utilities::getMainSettingsFilePath());
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", ProgramEntry::autoScaleFactorValue(settings.value(QStringLiteral("useAutoScaling"), 1)));

    // Qt honours the OpenGL flavour only when it is chosen before the
    // application object exists.
    ProgramEntry::applyGraphicsSystem();
    // Web views load their engine only when the first one opens, long after
    // this point; the engine then shares its OpenGL context with Qt's, which
    // is only possible when asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
    ProgramEntry::reportRecovery(recovery, bundle);
    QThread::currentThread()->setPriority(QThread::HighestPriority);
    // Every "Resources/" path of the program is relative to the executable.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    app.setWindowIcon(QIcon(QStringLiteral("Resources/Icons/qrv.png")));
    ProgramEntry::setUpFonts();
    NativeEventFilter nativeEventFilter;
    app.installNativeEventFilter(&nativeEventFilter);

    auto controller = std::make_unique<ApplicationController>();
    // A system shutdown or a service manager ends the program as closing its
    // window would, not in the middle of everything.
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, controller.get(),
                     &ApplicationController::closeApplication);
    TA_Initialize();
    const int exitCode = app.exec();
    TA_Shutdown();
    controller.reset();
    // Released before a restart so the new process can take it.
    guard.reset();

    return ProgramEntry::actOnExitCode(exitCode, QCoreApplication::applicationFilePath(), QCoreApplication::arguments(),
                                       startDetached);
}

