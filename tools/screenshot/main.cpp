// Saves the whole X screen as a PNG: the run script's picture of the
// workstation under Xvfb.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: quorvane-screenshot FILE.png" << Qt::endl;
        return 2;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        err << "quorvane-screenshot: no screen" << Qt::endl;
        return 1;
    }
    const QPixmap picture = screen->grabWindow(0);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        err << "quorvane-screenshot: cannot save " << argv[1] << Qt::endl;
        return 1;
    }
    return 0;
}
