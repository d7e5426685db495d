/*
 * Sets up the application and its message output, then returns what runUpdater() gives as the exit
 * status.
 */
#include "filemessagepresenter.h"
#include "updater.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Comes before the icon, whose relative path depends on it.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    app.setWindowIcon(QIcon(QStringLiteral("Resources/Icons/qrv.png")));

    const QString messages = qEnvironmentVariable(FileMessagePresenter::ENVIRONMENT_VARIABLE);
    if (!messages.isEmpty())
        MessagePresenter::install(std::make_unique<FileMessagePresenter>(messages));

    Updater window;
    return runUpdater(window);
}
