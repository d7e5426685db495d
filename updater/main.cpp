#include "updater.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    app.setWindowIcon(QIcon(QStringLiteral("Resources/Icons/qrv.png")));

    Updater window;
    return runUpdater(window);
}
