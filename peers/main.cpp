// Starts every local peer on loopback and prints where each one listens, one
// line per server ("level1 127.0.0.1:41234"), and where the market's day
// stands ("session regular 2024-06-12", "session closed (last session
// 2024-06-11)"), then serves until killed.

#include <accountserver.h>
#include <chatserver.h>
#include <contentservice.h>
#include <historyfeed.h>
#include <leveloneserver.h>
#include <leveltwoserver.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <socialapiserver.h>
#include <syntheticmarket.h>
#include <syntheticmarketdirectory.h>
#include <timezone.h>
#include <updaterepositorypeer.h>
#include <websocketsigninserver.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <csignal>
#include <thread>

#include <pthread.h>

namespace {

quint16 portOption(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const uint port = parser.value(name).toUInt(&ok);
    return ok && port <= 65535 ? quint16(port) : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // SIGINT and SIGTERM end the event loop, so servers stop and their
    // temporary folders go.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane-peers"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local market-data peers for Quorvane, on 127.0.0.1."));
    parser.addHelpOption();
    const SyntheticMarket::Options defaults;
    // Every option's help line ends with its default.
    const auto option = [&parser](const QString &name, const QString &description, const QString &valueName,
                                  const QString &defaultValue, const QString &shownDefault = QString()) {
        parser.addOption({name,
                          description + QStringLiteral(" Default: %1.")
                                            .arg(shownDefault.isEmpty() ? defaultValue : shownDefault),
                          valueName, defaultValue});
    };
    const QString anyPort = QStringLiteral("0 (any free port)");
    option(QStringLiteral("seed"), QStringLiteral("Seed of the synthetic market."), QStringLiteral("n"),
           QString::number(defaults.seed));
    option(QStringLiteral("listings"), QStringLiteral("Number of listings."), QStringLiteral("n"),
           QString::number(defaults.listingCount));
    option(QStringLiteral("rate"), QStringLiteral("Live events per second."), QStringLiteral("n"),
           QString::number(defaults.eventsPerSecond));
    option(QStringLiteral("level1-port"), QStringLiteral("Port of the Level I server."), QStringLiteral("port"),
           QStringLiteral("0"), anyPort);
    option(QStringLiteral("level2-port"), QStringLiteral("Port of the Level II server."), QStringLiteral("port"),
           QStringLiteral("0"), anyPort);
    option(QStringLiteral("augur-port"), QStringLiteral("Port of the prediction-levels server."),
           QStringLiteral("port"), QStringLiteral("0"), anyPort);
    option(QStringLiteral("update-port"), QStringLiteral("Port of the update repository."), QStringLiteral("port"),
           QStringLiteral("0"), anyPort);
    option(QStringLiteral("account-port"), QStringLiteral("Port of the account server."), QStringLiteral("port"),
           QStringLiteral("0"), anyPort);
    option(QStringLiteral("account-ca"), QStringLiteral("Where to write the account server's certificate authority (PEM)."),
           QStringLiteral("file"), QString(), QStringLiteral("a file in a temporary folder, removed at the end"));
    option(QStringLiteral("signin-ws-port"), QStringLiteral("Port of the web-socket sign-in server."),
           QStringLiteral("port"), QStringLiteral("0"), anyPort);
    option(QStringLiteral("chat-port"), QStringLiteral("Port of the chat server."), QStringLiteral("port"),
           QStringLiteral("0"), anyPort);
    option(QStringLiteral("social-port"), QStringLiteral("Port of the social network's API."),
           QStringLiteral("port"), QStringLiteral("0"), anyPort);
    option(QStringLiteral("offer-update"), QStringLiteral("Serve the bundle's files as this newer release."),
           QStringLiteral("version"), QString(), QStringLiteral("none: the repository offers the bundle's own release"));
    option(QStringLiteral("bundle-contents"), QStringLiteral("The Contents folder the repository is built from."),
           QStringLiteral("folder"), QStringLiteral(QUORVANE_BUNDLE_CONTENTS));
    option(QStringLiteral("proxy-port"), QStringLiteral("Port of the quote proxy, which also serves the server list."),
           QStringLiteral("port"), QStringLiteral("0"), anyPort);
    option(QStringLiteral("news-image-host"), QStringLiteral("Host of the printer icon in the print button of story pages."),
           QStringLiteral("host"), ContentService::DEFAULT_NEWS_IMAGE_HOST);
    option(QStringLiteral("market-time"),
           QStringLiteral("New York date and time (yyyy-MM-ddThh:mm) the market's clock starts at; it runs on from "
                          "there. The data servers' day key stays the real one."),
           QStringLiteral("time"), QString(), QStringLiteral("now"));
    parser.process(app);

    // The day key the data servers expect is that of the New York date; in
    // the hours after midnight UTC it differs from the local one.
    TimeZone::init();

    SyntheticMarket::Options options;
    options.seed = parser.value(QStringLiteral("seed")).toULongLong();
    options.listingCount = parser.value(QStringLiteral("listings")).toInt();
    options.eventsPerSecond = parser.value(QStringLiteral("rate")).toDouble();
    const QString marketTime = parser.value(QStringLiteral("market-time"));
    if (!marketTime.isEmpty()) {
        const QDateTime wall = QDateTime::fromString(marketTime, QStringLiteral("yyyy-MM-ddThh:mm"));
        const QDateTime start = wall.isValid()
            ? QDateTime(wall.date(), wall.time(), QTimeZone(QByteArrayLiteral("America/New_York")))
            : QDateTime();
        if (!start.isValid()) {
            QTextStream(stderr) << "quorvane-peers: --market-time takes a New York date and time as "
                                   "yyyy-MM-ddThh:mm, not \"" << marketTime << "\"" << Qt::endl;
            return 2;
        }
        QElapsedTimer running;
        running.start();
        options.clock = [start, running] { return start.addMSecs(running.elapsed()); };
    }
    SyntheticMarket market(options);

    QTextStream out(stdout);
    auto announce = [&out](const QString &name, quint16 port) {
        out << name << " 127.0.0.1:" << port << Qt::endl;
    };
    QTextStream err(stderr);
    auto failed = [&err](const QString &name, const QString &why = QString()) {
        err << "quorvane-peers: cannot start " << name << (why.isEmpty() ? QString() : QStringLiteral(": ") + why)
            << Qt::endl;
        return 1;
    };

    LevelOneServer levelOne(&market);
    if (!levelOne.listen(portOption(parser, QStringLiteral("level1-port"))))
        return failed(QStringLiteral("level1"));
    announce(QStringLiteral("level1"), levelOne.port());

    LevelTwoServer levelTwo(&market);
    if (!levelTwo.listen(portOption(parser, QStringLiteral("level2-port"))))
        return failed(QStringLiteral("level2"));
    announce(QStringLiteral("level2"), levelTwo.port());

    PredictionLevelsServer augur(&market);
    if (!augur.listen(portOption(parser, QStringLiteral("augur-port"))))
        return failed(QStringLiteral("augur"));
    announce(QStringLiteral("augur"), augur.port());

    UpdateRepositoryPeer update;
    QString error;
    if (!update.start(parser.value(QStringLiteral("bundle-contents")), QStringLiteral(QUORVANE_UPDATE_SIGNING_KEY),
                      parser.value(QStringLiteral("offer-update")), portOption(parser, QStringLiteral("update-port")),
                      &error))
        return failed(QStringLiteral("update"), error);
    announce(QStringLiteral("update"), update.server()->port());

    // Each server adds its address under its key in the server list.
    QMap<QString, QString> serverList;
    serverList.insert(QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:%1").arg(levelOne.port()));
    serverList.insert(QStringLiteral("level2Server1"), QStringLiteral("127.0.0.1:%1").arg(levelTwo.port()));
    serverList.insert(QStringLiteral("augurServer"), QStringLiteral("127.0.0.1:%1").arg(augur.port()));

    QuoteProxyServer quoteProxy;
    quoteProxy.serveMarket(market);
    quoteProxy.setNewsImageHost(parser.value(QStringLiteral("news-image-host")));
    // Price history and trades behind the proxy, following the live session.
    HistoryFeed history(&market);
    history.serveOn(quoteProxy);
    if (!quoteProxy.listen(portOption(parser, QStringLiteral("proxy-port"))))
        return failed(QStringLiteral("quoteproxy"));
    announce(QStringLiteral("quoteproxy"), quoteProxy.port());
    // The workstation's "serverListAddress": http://<this>/servers_2.1.json
    announce(QStringLiteral("serverlist"), quoteProxy.port());
    serverList.insert(QStringLiteral("proxyServerAddress"), quoteProxy.servletUrl());

    // The account server speaks HTTPS with a certificate from an authority
    // made for this run; the program trusts it through the file named by its
    // "extraCaFile" setting.
    AccountServer account;
    QTemporaryDir accountFolder;
    QString caFile = parser.value(QStringLiteral("account-ca"));
    if (caFile.isEmpty())
        caFile = accountFolder.filePath(QStringLiteral("account-ca.pem"));
    if (account.start("127.0.0.1", portOption(parser, QStringLiteral("account-port"))) < 0)
        return failed(QStringLiteral("account"));
    if (!account.writeCaCertificate(QDir::toNativeSeparators(caFile).toStdString()))
        return failed(QStringLiteral("account"), QStringLiteral("cannot write ") + caFile);
    announce(QStringLiteral("account"), quint16(account.port()));
    // Signs the account in over a web socket, under the same authority.
    WebSocketSignInServer signInSocket(&account);
    if (!signInSocket.listen(portOption(parser, QStringLiteral("signin-ws-port"))))
        return failed(QStringLiteral("signin-ws"));
    announce(QStringLiteral("signin-ws"), signInSocket.port());
    // The chat room, joined with the access tokens the account server hands
    // out; its crowd talks about the market's listings.
    ChatServer::Options chatOptions;
    chatOptions.seed = options.seed;
    chatOptions.liveIntervalMs = 8000;
    ChatServer chat(&market, &account, chatOptions);
    if (!chat.listen(portOption(parser, QStringLiteral("chat-port"))))
        return failed(QStringLiteral("chat"));
    announce(QStringLiteral("chat"), chat.port());
    serverList.insert(QStringLiteral("chatInstanceAddress"), chat.address());
    // The social network's API, under the account server's authority, with
    // posts about the market's listings; its consumer pair is made for this
    // run and goes into the "socialFeed/" settings.
    SocialApiServer social(account.certificateAuthority(), SyntheticMarketDirectory(market));
    if (!social.start(portOption(parser, QStringLiteral("social-port"))))
        return failed(QStringLiteral("social"));
    announce(QStringLiteral("social"), quint16(social.port()));
    out << "social-consumer-key " << social.consumerKey() << Qt::endl;
    out << "social-consumer-secret " << social.consumerSecret() << Qt::endl;
    serverList.insert(QStringLiteral("subscriptionServer"), QString::fromStdString(account.baseAddress()));

    // Once every server has its port.
    quoteProxy.setServerList(serverList);

    // The listing that trades most often: demos and scripts watch it to see
    // the live stream arrive within seconds.
    int mostActive = 0;
    for (int index = 1; index < market.listingCount(); ++index) {
        if (market.listing(index).activity > market.listing(mostActive).activity)
            mostActive = index;
    }
    out << "most-active " << market.listing(mostActive).symbol << Qt::endl;
    out << market.sessionLine() << Qt::endl;
    // A market that runs into the next trading day starts it afresh: the
    // proxy's calendar and news follow, and the new day is announced.
    QObject::connect(&market, &SyntheticMarket::dayStarted, &market, [&] {
        quoteProxy.serveMarket(market);
        out << market.sessionLine() << Qt::endl;
    });

    // The account lines come last: scripts wait for them.
    out << "account-ca " << caFile << Qt::endl;
    out << "account-email " << AccountServer::demoEmail << Qt::endl;
    out << "account-password " << AccountServer::demoPassword << Qt::endl;

    std::thread([stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }).detach();

    market.start();
    return app.exec();
}
