#include "leveltwoserver.h"

#include <qm.h>

#include <QHash>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// One client connection and where it stands in the protocol.
class LevelTwoSession : public QObject
{
public:
    enum State { WaitingForAuthentication, Rejected, Accepted, Streaming, Stopped };

    LevelTwoSession(LevelTwoServer *server, QTcpSocket *socket)
        : QObject(server)
        , server(server)
        , socket(socket)
    {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    }

    bool isOpen() const { return socket->state() == QAbstractSocket::ConnectedState; }
    bool streaming() const { return state == Streaming && isOpen(); }
    bool takesFrames() const { return streaming() && !server->silent; }
    bool isSubscribed(int index) const { return subscriptions.contains(index); }
    const QSet<int> &subscribedListings() const { return subscriptions; }

    void write(const LevelTwoWire::Frames &frames)
    {
        if (!isOpen() || frames.isEmpty())
            return;
        switch (server->chunking) {
        case LevelTwoServer::Chunking::Coalesced:
            socket->write(frames.bytes);
            break;
        case LevelTwoServer::Chunking::PerFrame: {
            int start = 0;
            for (int end : frames.ends) {
                socket->write(frames.bytes.constData() + start, end - start);
                socket->flush();
                start = end;
            }
            break;
        }
        case LevelTwoServer::Chunking::PerByte:
            for (int k = 0; k < frames.bytes.size(); ++k) {
                socket->write(frames.bytes.constData() + k, 1);
                socket->flush();
            }
            break;
        }
        server->frames += frames.count();
    }

    void writeRaw(const QByteArray &bytes)
    {
        if (isOpen())
            socket->write(bytes);
    }

    void close(bool abrupt)
    {
        if (abrupt)
            socket->abort();
        else
            socket->disconnectFromHost();
    }

private:
    void onReadyRead()
    {
        buffer.append(socket->readAll());
        int newline;
        while ((newline = buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(buffer.constData(), newline);
            buffer.remove(0, newline + 1);
            server->record(line);
            handle(line);
            if (!isOpen())
                return;
        }
    }

    void handle(const QString &line)
    {
        const int question = line.indexOf(QLatin1Char('?'));
        const QString command = question < 0 ? line : line.left(question);
        QHash<QString, QString> parameters;
        if (question >= 0) {
            const auto pairs = line.mid(question + 1).split(QLatin1Char('&'));
            for (const QString &pair : pairs) {
                const int equals = pair.indexOf(QLatin1Char('='));
                if (equals > 0)
                    parameters.insert(pair.left(equals), pair.mid(equals + 1));
            }
        }
        const QString token = parameters.value(QStringLiteral("token"));

        if (command == QLatin1String("authenticate")) {
            if (state != WaitingForAuthentication)
                return server->refuse(line);
            const bool accepted = !server->rejectAuthentication
                && parameters.value(QStringLiteral("key")) == QM::generateSecretToken();
            if (accepted) {
                state = Accepted;
                writeRaw(QByteArray(1, '\x01') + server->acceptTrailer);
            } else {
                state = Rejected;
                writeRaw(QByteArray(1, '\x00'));
                if (server->closeOnReject)
                    socket->disconnectFromHost();
            }
        } else if (command == QLatin1String("lv2_session")) {
            const QString action = parameters.value(QStringLiteral("action"));
            if (action == QLatin1String("start") && state == Accepted && !token.isEmpty()) {
                state = Streaming;
                sessionToken = token;
                emit server->sessionStarted(token);
            } else if (action == QLatin1String("stop") && state == Streaming && token == sessionToken) {
                state = Stopped;
                subscriptions.clear();
            } else {
                server->refuse(line);
            }
        } else if (command == QLatin1String("subscribe") || command == QLatin1String("unsubscribe")) {
            const int index = server->market_->indexOfSymbol(parameters.value(QStringLiteral("symbol")));
            if (state != Streaming || token != sessionToken || index < 0)
                return server->refuse(line);
            if (command == QLatin1String("unsubscribe")) {
                subscriptions.remove(index);
                return;
            }
            if (subscriptions.contains(index))
                return;
            subscriptions.insert(index);
            if (!server->silent) {
                LevelTwoWire::Frames snapshot;
                server->books_.appendSnapshot(index, snapshot);
                write(snapshot);
            }
            emit server->subscribed(server->market_->listing(index).symbol);
        } else {
            server->refuse(line);
        }
    }

    LevelTwoServer *server;
    QTcpSocket *socket;
    QByteArray buffer;
    State state = WaitingForAuthentication;
    QString sessionToken;
    QSet<int> subscriptions;
};

LevelTwoServer::LevelTwoServer(SyntheticMarket *market, QObject *parent)
    : QObject(parent)
    , market_(market)
    , books_(market)
    , server(new QTcpServer(this))
    , keepAliveTimer(new QTimer(this))
{
    connect(server, &QTcpServer::newConnection, this, &LevelTwoServer::onNewConnection);
    connect(market, &SyntheticMarket::ticked, this, &LevelTwoServer::onMarketTicked);
    connect(keepAliveTimer, &QTimer::timeout, this, &LevelTwoServer::onKeepAlive);
    keepAliveTimer->start(DefaultKeepAliveInterval);
}

LevelTwoServer::~LevelTwoServer() = default;

bool LevelTwoServer::listen(quint16 port)
{
    return server->listen(QHostAddress::LocalHost, port);
}

quint16 LevelTwoServer::port() const
{
    return server->serverPort();
}

SyntheticMarket *LevelTwoServer::market() const
{
    return market_;
}

const LevelTwoBooks &LevelTwoServer::books() const
{
    return books_;
}

QStringList LevelTwoServer::requestLines() const
{
    return lines;
}

QStringList LevelTwoServer::refusedLines() const
{
    return refused;
}

int LevelTwoServer::connectionCount() const
{
    int count = 0;
    for (const auto &session : sessions) {
        if (session && session->isOpen())
            ++count;
    }
    return count;
}

QStringList LevelTwoServer::subscriptions() const
{
    QSet<int> indexes;
    for (const auto &session : sessions) {
        if (session && session->streaming())
            indexes.unite(session->subscribedListings());
    }
    QStringList symbols;
    for (int index : qAsConst(indexes))
        symbols.append(market_->listing(index).symbol);
    symbols.sort();
    return symbols;
}

qint64 LevelTwoServer::framesSent() const
{
    return frames;
}

bool LevelTwoServer::publish(const QString &symbol, LevelTwoBooks::Action action)
{
    const int index = market_->indexOfSymbol(symbol);
    if (index < 0)
        return false;
    LevelTwoWire::Frames out;
    if (!books_.apply(index, action, out))
        return false;
    for (const auto &session : qAsConst(sessions)) {
        if (session && session->takesFrames() && session->isSubscribed(index))
            session->write(out);
    }
    return true;
}

void LevelTwoServer::setMix(const LevelTwoBooks::Mix &mix)
{
    books_.setMix(mix);
}

void LevelTwoServer::setRejectAuthentication(bool reject)
{
    rejectAuthentication = reject;
}

void LevelTwoServer::setCloseOnReject(bool close)
{
    closeOnReject = close;
}

void LevelTwoServer::setSilent(bool on)
{
    silent = on;
}

void LevelTwoServer::setChunking(Chunking value)
{
    chunking = value;
}

void LevelTwoServer::setKeepAliveInterval(int milliseconds)
{
    if (milliseconds > 0)
        keepAliveTimer->start(milliseconds);
    else
        keepAliveTimer->stop();
}

void LevelTwoServer::setAcceptTrailer(const QByteArray &bytes)
{
    acceptTrailer = bytes;
}

void LevelTwoServer::closeConnections(bool abrupt)
{
    const auto current = sessions;
    for (const auto &session : current) {
        if (session)
            session->close(abrupt);
    }
}

void LevelTwoServer::sendToAll(const QByteArray &bytes)
{
    for (const auto &session : qAsConst(sessions)) {
        if (session && session->streaming())
            session->writeRaw(bytes);
    }
}

void LevelTwoServer::onNewConnection()
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        sessions.removeAll(QPointer<LevelTwoSession>());
        sessions.append(new LevelTwoSession(this, socket));
    }
}

void LevelTwoServer::record(const QString &line)
{
    lines.append(line);
    emit requestReceived(line);
}

void LevelTwoServer::refuse(const QString &line)
{
    refused.append(line);
}

void LevelTwoServer::onMarketTicked(const QVector<SyntheticMarket::Event> &events)
{
    QHash<LevelTwoSession *, LevelTwoWire::Frames> batches;
    QVector<LevelTwoSession *> receivers;
    LevelTwoWire::Frames update;
    for (const SyntheticMarket::Event &e : events) {
        receivers.clear();
        for (const auto &session : qAsConst(sessions)) {
            if (session && session->takesFrames() && session->isSubscribed(e.index))
                receivers.append(session.data());
        }
        // Books of listings nobody watches stand still, like a real feed's.
        if (receivers.isEmpty())
            continue;
        update.clear();
        books_.appendUpdates(e, update);
        for (LevelTwoSession *session : qAsConst(receivers))
            batches[session].append(update);
    }
    for (auto it = batches.cbegin(); it != batches.cend(); ++it)
        it.key()->write(it.value());
}

void LevelTwoServer::onKeepAlive()
{
    LevelTwoWire::Frames frame;
    LevelTwoWire::appendKeepAlive(frame);
    for (const auto &session : qAsConst(sessions)) {
        if (session && session->takesFrames())
            session->write(frame);
    }
}
