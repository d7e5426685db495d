#include "level2dataprovider.h"

#include "level2dataparser.h"

#include <qm.h>

#include <QTimer>
#include <QUuid>

#include <utility>

Level2DataProvider::Level2DataProvider(const QString &host, int port, ListingDatastore *datastore)
    : SocketDataProvider(host, port)
    , datastore(datastore)
{
    setObjectName(QStringLiteral("Level2DataProvider"));
    connectionTimer = new QTimer(this);
    parser_ = new Level2DataParser(datastore);
    connect(connectionTimer, SIGNAL(timeout()), this, SLOT(checkConnection()));
    RunnableHelper::run(parser_);
}

Level2DataProvider::~Level2DataProvider()
{
    // The decoder lives until its connection goes, so parser() never dangles
    // while the connection exists; then its loop and its thread end too.
    parser_->finish();
}

Level2DataParser *Level2DataProvider::parser() const
{
    return parser_;
}

void Level2DataProvider::subscribeSymbol(const QString &symbol, bool subscribe)
{
    QMetaObject::invokeMethod(this, "subscribeSymbolAsync", Qt::QueuedConnection, Q_ARG(QString, symbol),
                              Q_ARG(bool, subscribe));
}

int Level2DataProvider::connectionState() const
{
    return state.load();
}

void Level2DataProvider::setWatchdogInterval(int milliseconds)
{
    watchdogInterval = milliseconds;
}

void Level2DataProvider::subscribeSymbolAsync(QString symbol, bool subscribe)
{
    if (isStopRequested())
        return;
    if (!sessionStarted) {
        // The owner asks for every subscription right after it creates a
        // connection, long before the server can take them; without holding
        // them a replaced connection would never see its books again.
        if (subscribe) {
            if (!pendingSubscriptions.contains(symbol))
                pendingSubscriptions.append(symbol);
        } else {
            pendingSubscriptions.removeAll(symbol);
        }
        return;
    }
    if (!isConnected())
        return;
    sendRequest(subscribe ? QStringLiteral("subscribe") : QStringLiteral("unsubscribe"),
                {{QStringLiteral("symbol"), symbol}, {QStringLiteral("token"), token}});
}

void Level2DataProvider::startInternal()
{
    state = Authenticating;
    failed = false;
    if (!sendRequest(QStringLiteral("authenticate"), {{QStringLiteral("key"), QM::generateSecretToken()}})) {
        fail();
        return;
    }
    awaitAuthentication();
}

void Level2DataProvider::processData(const QByteArray &data)
{
    switch (state.load()) {
    case Streaming:
        parser_->addData(data);
        break;
    case Authenticating:
        // A refusal is final: the owner has been told and replaces this
        // connection, so a late accept byte must not revive it.
        if (failed || data.isEmpty())
            break;
        authenticationAnswered();
        if (static_cast<quint8>(data.at(0)) == 0x01) {
            // The server sends nothing before the session starts, so the rest
            // of this chunk is not part of the stream.
            state = Streaming;
            connectionTimer->start(watchdogInterval);
            startSession();
        } else {
            fail();
        }
        break;
    default:
        break;
    }
}

void Level2DataProvider::startSession()
{
    token = QUuid::createUuid().toString(QUuid::WithBraces);
    if (!sendRequest(QStringLiteral("lv2_session"),
                     {{QStringLiteral("action"), QStringLiteral("start")}, {QStringLiteral("token"), token}}))
        return;
    sessionStarted = true;
    const QStringList pending = std::exchange(pendingSubscriptions, {});
    for (const QString &symbol : pending)
        subscribeSymbolAsync(symbol, true);
    emit sessionOpened();
}

void Level2DataProvider::checkConnection()
{
    if (!failed) {
        const qint64 count = parser_->getNumPacketsReceived();
        if (count != lastPacketCount) {
            lastPacketCount = count;
            return;
        }
    }
    connectionTimer->stop();
    emit disconnected();
}

void Level2DataProvider::stopInternal()
{
    parser_->stop();
    connectionTimer->stop();
    pendingSubscriptions.clear();
    if (isSocketConnected())
        sendRequest(QStringLiteral("lv2_session"),
                    {{QStringLiteral("action"), QStringLiteral("stop")}, {QStringLiteral("token"), token}});
}

void Level2DataProvider::processError(const QString &)
{
    fail();
}

void Level2DataProvider::fail()
{
    failed = true;
    emit disconnected();
}
