#include "programentry.h"

#include <exitcodes.h>
#include <messagepresenter.h>
#include <passwordstore.h>
#include <settings.h>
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
    const QString home = QDir::homePath();
    const QString canonical = QFileInfo(home).canonicalFilePath();
    return QString::fromLatin1(RUN_GUARD_KEY) + QLatin1Char(' ') + (canonical.isEmpty() ? home : canonical);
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

}
