// quorvane-peers: starts the local servers on loopback and prints where each
// listens, one line per server ("<name> 127.0.0.1:<port>").
#include "updaterepositorypeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <thread>

#include <pthread.h>

int main(int argc, char **argv)
{
    // SIGINT and SIGTERM end the event loop, so servers stop and their
    // temporary folders go.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption updatePort(QStringLiteral("update-port"),
                                        QStringLiteral("Port of the update repository (default: any)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption offerUpdate(QStringLiteral("offer-update"),
                                         QStringLiteral("Serve the bundle's files as this newer release."),
                                         QStringLiteral("version"));
    const QCommandLineOption bundleContents(QStringLiteral("bundle-contents"),
                                            QStringLiteral("The Contents folder the repository is built from."),
                                            QStringLiteral("folder"), QStringLiteral(QUORVANE_BUNDLE_CONTENTS));
    parser.addOptions({updatePort, offerUpdate, bundleContents});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    UpdateRepositoryPeer update;
    QString error;
    if (!update.start(parser.value(bundleContents), QStringLiteral(QUORVANE_UPDATE_SIGNING_KEY),
                      parser.value(offerUpdate), quint16(parser.value(updatePort).toUInt()), &error)) {
        err << "quorvane-peers: update repository: " << error << '\n';
        return 1;
    }
    out << "update 127.0.0.1:" << update.server()->port() << '\n';
    out.flush();

    std::thread([stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }).detach();
    return app.exec();
}
