#include "leveloneserver.h"

#include "levelonewire.h"

#include <qm.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

// Bytes a connection may have queued before the server stops producing more
// for it: enough to keep the socket busy, little enough to bound memory.
constexpr qint64 kHighWater = 4 * 1024 * 1024;
constexpr int kInitialBatch = 64;
constexpr int kFloodCycle = 200000;

} // namespace

// One client connection and where it stands in the protocol.
class LevelOneSession : public QObject
{
public:
    enum State { WaitingForAuthentication, Rejected, Accepted, SendingInitialData, InitialDataSent, Streaming, Stopped };

    LevelOneSession(LevelOneServer *server, QTcpSocket *socket)
        : QObject(server)
        , server(server)
        , socket(socket)
    {
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
    }

    bool answered() const { return state != WaitingForAuthentication; }
    bool takesLiveFrames() const { return state == Streaming && !server->silent && !server->flood; }
    bool takesKeepAlives() const
    {
        return (state == InitialDataSent || state == Streaming) && !server->silent;
    }

    void write(const QByteArray &bytes, const QVector<int> &frameEnds = {})
    {
        if (socket->state() != QAbstractSocket::ConnectedState || bytes.isEmpty())
            return;
        const bool nested = writing;
        writing = true;
        switch (server->chunking) {
        case LevelOneServer::Chunking::Coalesced:
            socket->write(bytes);
            break;
        case LevelOneServer::Chunking::PerFrame: {
            int start = 0;
            for (int end : frameEnds) {
                socket->write(bytes.constData() + start, end - start);
                socket->flush();
                start = end;
            }
            if (start < bytes.size()) {
                socket->write(bytes.constData() + start, bytes.size() - start);
                socket->flush();
            }
            break;
        }
        case LevelOneServer::Chunking::PerByte:
            for (int k = 0; k < bytes.size(); ++k) {
                socket->write(bytes.constData() + k, 1);
                socket->flush();
            }
            break;
        }
        writing = nested;
    }

    // Carries on with whatever was held back (a lifted stall).
    void resume() { pump(); }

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
            if (socket->state() != QAbstractSocket::ConnectedState)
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

        if (command == QLatin1String("authenticate")) {
            if (state != WaitingForAuthentication)
                return;
            const bool accepted = !server->rejectAuthentication
                && parameters.value(QStringLiteral("key")) == QM::generateSecretToken();
            if (accepted) {
                state = Accepted;
                const QByteArray answer = QByteArray(1, '\x01') + server->acceptTrailer;
                write(answer, {answer.size()});
            } else {
                state = Rejected;
                write(QByteArray(1, '\x00'));
                if (server->closeOnReject)
                    socket->disconnectFromHost();
            }
        } else if (command == QLatin1String("initial_data")) {
            if (state != Accepted)
                return;
            previousDay = parameters.value(QStringLiteral("previous_day")) == QLatin1String("true");
            today = parameters.value(QStringLiteral("today")) != QLatin1String("false");
            startInitialData();
        } else if (command == QLatin1String("stream")) {
            const QString action = parameters.value(QStringLiteral("action"));
            if (action == QLatin1String("start")) {
                if (state == InitialDataSent)
                    startStream();
                else if (state == SendingInitialData)
                    streamAsked = true;
            } else if (action == QLatin1String("stop")) {
                if (state == Streaming || state == InitialDataSent || state == SendingInitialData)
                    state = Stopped;
            }
        }
    }

    void startInitialData()
    {
        const int count = server->market_->listingCount();
        const int records = (previousDay ? count : 0) + 1 + (today ? count : 0);
        state = SendingInitialData;
        phase = previousDay ? 0 : 1;
        next = 0;
        if (server->silent)
            return;
        QByteArray header;
        LevelOneWire::appendHeader(header, quint16(records));
        write(header, {header.size()});
        pump();
    }

    void startStream()
    {
        state = Streaming;
        emit server->streamStarted();
        pump();
    }

    // Produces more bytes while the socket has room: the rest of the initial
    // data, or market events when flooding.
    void pump()
    {
        // A flush inside write() reports bytes written at once; producing
        // more from there would put frames out of order.
        if (pumping || writing || server->silent || socket->state() != QAbstractSocket::ConnectedState)
            return;
        pumping = true;
        produce();
        pumping = false;
    }

    void produce()
    {
        if (state == SendingInitialData) {
            SyntheticMarket *market = server->market_;
            const int count = market->listingCount();
            while (phase < 3 && socket->bytesToWrite() < kHighWater) {
                if (server->stallAfter >= 0 && recordsSent >= server->stallAfter)
                    return;
                QByteArray bytes;
                QVector<int> ends;
                if (phase == 1) {
                    LevelOneWire::appendDayMarker(bytes);
                    ends << bytes.size();
                    ++recordsSent;
                    phase = today ? 2 : 3;
                    next = 0;
                } else {
                    const int day = phase == 0 ? 1 : 0;
                    int last = qMin(count, next + kInitialBatch);
                    if (server->stallAfter >= 0)
                        last = qMin(last, next + server->stallAfter - recordsSent);
                    for (; next < last; ++next) {
                        LevelOneWire::appendFieldRecords(bytes, market->listing(next).id, market->fieldValues(next, day));
                        ends << bytes.size();
                        ++recordsSent;
                    }
                    if (next >= count)
                        phase = phase == 0 ? 1 : 3;
                }
                write(bytes, ends);
            }
            if (phase == 3) {
                state = InitialDataSent;
                emit server->initialDataSent();
                if (streamAsked) {
                    state = Streaming;
                    emit server->streamStarted();
                    produce();
                }
            }
            return;
        }
        if (state == Streaming && server->flood) {
            // One stretch of the session, encoded once and sent again and
            // again: the server then costs no more than the copy into the
            // socket, so the client is what is measured.
            if (server->floodCycle.isEmpty()) {
                QVector<SyntheticMarket::Event> events;
                server->market_->generate(kFloodCycle, events);
                QVector<int> ends;
                server->encodeEvents(events, server->floodCycle, ends);
                server->floodCycleFrames = ends.size();
            }
            while (server->floodCycleFrames > 0 && socket->bytesToWrite() < kHighWater) {
                socket->write(server->floodCycle);
                server->liveFrames += server->floodCycleFrames;
            }
        }
    }

    LevelOneServer *server;
    QTcpSocket *socket;
    QByteArray buffer;
    State state = WaitingForAuthentication;
    bool previousDay = false;
    bool today = true;
    bool streamAsked = false;
    int phase = 0; // 0 previous day, 1 day marker, 2 today, 3 done
    bool pumping = false;
    bool writing = false;
    int recordsSent = 0;
    int next = 0;
};

LevelOneServer::LevelOneServer(SyntheticMarket *market, QObject *parent)
    : QObject(parent)
    , market_(market)
    , server(new QTcpServer(this))
    , keepAliveTimer(new QTimer(this))
{
    connect(server, &QTcpServer::newConnection, this, &LevelOneServer::onNewConnection);
    connect(market, &SyntheticMarket::ticked, this, &LevelOneServer::onMarketTicked);
    connect(keepAliveTimer, &QTimer::timeout, this, &LevelOneServer::onKeepAlive);
    keepAliveTimer->start(DefaultKeepAliveInterval);
}

LevelOneServer::~LevelOneServer() = default;

bool LevelOneServer::listen(quint16 port)
{
    return server->listen(QHostAddress::LocalHost, port);
}

quint16 LevelOneServer::port() const
{
    return server->serverPort();
}

SyntheticMarket *LevelOneServer::market() const
{
    return market_;
}

QStringList LevelOneServer::requestLines() const
{
    return lines;
}

int LevelOneServer::connectionCount() const
{
    int count = 0;
    for (const auto &session : sessions) {
        if (session)
            ++count;
    }
    return count;
}

qint64 LevelOneServer::liveFramesSent() const
{
    return liveFrames;
}

void LevelOneServer::setRejectAuthentication(bool reject)
{
    rejectAuthentication = reject;
}

void LevelOneServer::setCloseOnReject(bool close)
{
    closeOnReject = close;
}

void LevelOneServer::setSilent(bool on)
{
    silent = on;
}

void LevelOneServer::setChunking(Chunking value)
{
    chunking = value;
}

void LevelOneServer::setStallAfterInitialRecords(int records)
{
    stallAfter = records;
    // A stall that is lifted or moved on lets the initial data go on.
    for (const auto &session : qAsConst(sessions)) {
        if (session)
            session->resume();
    }
}

void LevelOneServer::setAcceptTrailer(const QByteArray &bytes)
{
    acceptTrailer = bytes;
}

void LevelOneServer::setKeepAliveInterval(int milliseconds)
{
    if (milliseconds > 0)
        keepAliveTimer->start(milliseconds);
    else
        keepAliveTimer->stop();
}

void LevelOneServer::setFlood(bool on)
{
    flood = on;
}

void LevelOneServer::closeConnections(bool abrupt)
{
    const auto current = sessions;
    for (const auto &session : current) {
        if (session)
            session->close(abrupt);
    }
}

void LevelOneServer::sendToAll(const QByteArray &bytes)
{
    for (const auto &session : qAsConst(sessions)) {
        if (session && session->answered())
            session->write(bytes, {bytes.size()});
    }
}

void LevelOneServer::onNewConnection()
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        sessions.removeAll(QPointer<LevelOneSession>());
        sessions.append(new LevelOneSession(this, socket));
    }
}

void LevelOneServer::record(const QString &line)
{
    lines.append(line);
    emit requestReceived(line);
}

void LevelOneServer::encodeEvents(const QVector<SyntheticMarket::Event> &events, QByteArray &out,
                                  QVector<int> &frameEnds) const
{
    out.reserve(out.size() + events.size() * 17);
    for (const SyntheticMarket::Event &e : events) {
        switch (e.kind) {
        case SyntheticMarket::Event::Trade:
            LevelOneWire::appendTrade(out, e.listingId, e.price, e.size, e.time);
            break;
        case SyntheticMarket::Event::Quote:
            LevelOneWire::appendQuote(out, e.listingId, e.bid, e.ask);
            break;
        case SyntheticMarket::Event::SizeChange: {
            const SyntheticMarket::Quote &q = market_->quote(e.index);
            LevelOneWire::appendRecords(out, e.listingId,
                                        {{83, q.bidChange}, {84, q.bidSize}, {85, q.askChange}, {86, q.askSize},
                                         {87, q.mmid}, {88, e.epochTime}});
            break;
        }
        case SyntheticMarket::Event::Halt:
            LevelOneWire::appendRecords(out, e.listingId, {{96, 1}, {105, e.epochTime}, {88, e.epochTime}});
            break;
        case SyntheticMarket::Event::Resume:
            LevelOneWire::appendRecords(out, e.listingId, {{96, 0}, {88, e.epochTime}});
            break;
        case SyntheticMarket::Event::ShortSaleRestriction:
            LevelOneWire::appendRecords(out, e.listingId, {{97, 1}, {106, e.epochTime}, {88, e.epochTime}});
            break;
        }
        frameEnds.append(out.size());
    }
}

void LevelOneServer::onMarketTicked(const QVector<SyntheticMarket::Event> &events)
{
    QByteArray bytes;
    QVector<int> ends;
    for (const auto &session : qAsConst(sessions)) {
        if (!session || !session->takesLiveFrames())
            continue;
        if (bytes.isEmpty())
            encodeEvents(events, bytes, ends);
        session->write(bytes, ends);
        liveFrames += ends.size();
    }
}

void LevelOneServer::onKeepAlive()
{
    QByteArray frame;
    LevelOneWire::appendKeepAlive(frame);
    for (const auto &session : qAsConst(sessions)) {
        if (session && session->takesKeepAlives())
            session->write(frame, {frame.size()});
    }
}
