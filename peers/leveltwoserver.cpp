/*
 * Speaks the Level II line protocol with each client and streams changes of the shared books to
 * it. A session keeps one connection's place in the protocol, its token and its subscribed listing
 * indexes; the server owns the books and turns market events, published changes and keep-alive
 * ticks into frames. A book change yields its frames once, so they have to reach the sessions
 * subscribed at that moment. A client therefore starts from a snapshot and follows the changes
 * from there.
 */
#include "leveltwoserver.h"

#include "linerequest.h"
#include "linesession.h"

#include <QHash>
#include <QSet>
#include <QTcpSocket>

// One client connection and where it stands in the protocol.
class LevelTwoSession : public LineSession
{
public:
    // Moves forward only: to Rejected or Accepted, from Accepted to Streaming, from there to
    // Stopped. A client that was rejected or has stopped needs a new connection.
    enum State { WaitingForAuthentication, Rejected, Accepted, Streaming, Stopped };

    LevelTwoSession(LevelTwoServer *server, QTcpSocket *socket)
        : LineSession(server, socket)
        , server(server)
    {
    }

    // A session lives on after its socket closes until its deferred delete runs, so the state
    // alone is not enough.
    bool streaming() const { return state == Streaming && isOpen(); }
    bool takesFrames() const { return streaming() && !server->isSilent(); }
    bool isSubscribed(int index) const { return subscriptions.contains(index); }
    const QSet<int> &subscribedListings() const { return subscriptions; }

    void write(const LevelTwoWire::Frames &frames)
    {
        if (!isOpen() || frames.isEmpty())
            return;
        writeChunked(frames.bytes, frames.ends);
        // Counted per receiver: 3 frames written to 2 sessions add 6.
        server->frames += frames.count();
    }

protected:
    // The answer is cut like the frames, so a client meets a split accept
    // byte and trailer too.
    void writeAnswer(const QByteArray &bytes) override { writeChunked(bytes, {bytes.size()}); }

    void handle(const QString &line, const LineRequest &request) override
    {
        const QString &command = request.command;
        const QString token = request.value("token");

        if (command == QLatin1String("authenticate")) {
            if (state != WaitingForAuthentication)
                return server->refuse(line);
            // The state stays at WaitingForAuthentication, so a later authenticate line can still
            // be answered once the switch is off.
            if (server->neverAnswersAuthentication())
                return;
            const bool accepted = acceptsAuthentication(request);
            state = accepted ? Accepted : Rejected;
            answerAuthentication(accepted);
        } else if (command == QLatin1String("lv2_session")) {
            const QString action = request.value("action");
            // The client picks the token here and must repeat it later. An empty one is turned
            // away because value() also gives an empty string for a missing parameter, and lines
            // without a token would then match.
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
            const int index = server->market_->indexOfSymbol(request.value("symbol"));
            if (state != Streaming || token != sessionToken || index < 0)
                return server->refuse(line);
            if (command == QLatin1String("unsubscribe")) {
                subscriptions.remove(index);
                return;
            }
            // A repeated subscribe is not refused, but brings no second snapshot and no signal.
            if (subscriptions.contains(index))
                return;
            // A book nobody watched has stood still while the quote moved:
            // it catches up first, and whoever else holds it is told.
            server->catchUp(index);
            // Added only after catchUp(), which writes to the sessions already subscribed: this
            // client does not hold the book yet, and the snapshot below already contains those
            // changes.
            subscriptions.insert(index);
            if (!server->isSilent()) {
                LevelTwoWire::Frames snapshot;
                server->books_.appendSnapshot(index, snapshot);
                write(snapshot);
            }
            emit server->subscribed(server->market_->listing(index).symbol);
        } else {
            server->refuse(line);
        }
    }

private:
    LevelTwoServer *server;
    State state = WaitingForAuthentication;
    QString sessionToken;
    QSet<int> subscriptions;
};

LevelTwoServer::LevelTwoServer(SyntheticMarket *market, QObject *parent)
    : LineServer(parent)
    , market_(market)
    , books_(market)
{
    connect(market, &SyntheticMarket::ticked, this, &LevelTwoServer::onMarketTicked);
    connect(market, &SyntheticMarket::dayStarted, this, &LevelTwoServer::onDayStarted);
}

LevelTwoServer::~LevelTwoServer() = default;

SyntheticMarket *LevelTwoServer::market() const
{
    return market_;
}

const LevelTwoBooks &LevelTwoServer::books() const
{
    return books_;
}

QStringList LevelTwoServer::refusedLines() const
{
    return refused;
}

// Leaves out sessions that are closing and await deletion, but counts those that have not
// authenticated.
int LevelTwoServer::connectionCount() const
{
    int count = 0;
    for (LevelTwoSession *session : sessions<LevelTwoSession>()) {
        if (session->isOpen())
            ++count;
    }
    return count;
}

QStringList LevelTwoServer::subscriptions() const
{
    // A set, so a listing watched by two sessions is named once; its order is arbitrary, hence the
    // sort below.
    QSet<int> indexes;
    for (LevelTwoSession *session : sessions<LevelTwoSession>()) {
        if (session->streaming())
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

// The book changes even when nobody is subscribed; a later subscriber then finds the change in its
// snapshot.
bool LevelTwoServer::publish(const QString &symbol, LevelTwoBooks::Action action)
{
    const int index = market_->indexOfSymbol(symbol);
    if (index < 0)
        return false;
    LevelTwoWire::Frames out;
    if (!books_.apply(index, action, out))
        return false;
    for (LevelTwoSession *session : sessions<LevelTwoSession>()) {
        if (session->takesFrames() && session->isSubscribed(index))
            session->write(out);
    }
    return true;
}

void LevelTwoServer::setMix(const LevelTwoBooks::Mix &mix)
{
    books_.setMix(mix);
}

void LevelTwoServer::sendToAll(const QByteArray &bytes)
{
    for (LevelTwoSession *session : sessions<LevelTwoSession>()) {
        // Tests streaming() and not takesFrames(), so these bytes go out even while the server is
        // silent. They also bypass chunking and the frame count.
        if (session->streaming())
            session->writeRaw(bytes);
    }
}

// The session becomes a child of this server and deletes itself on disconnect, so the caller need
// not free it.
LineSession *LevelTwoServer::createSession(QTcpSocket *socket)
{
    return new LevelTwoSession(this, socket);
}

void LevelTwoServer::refuse(const QString &line)
{
    refused.append(line);
}

// Gathers the frames of a whole tick per session, so each receiver gets one write() call. With
// events for listings 5 and 9, a session watching both gets one batch holding both updates in
// event order, and a session watching only 9 gets just the second.
void LevelTwoServer::onMarketTicked(const QVector<SyntheticMarket::Event> &events)
{
    QHash<LevelTwoSession *, LevelTwoWire::Frames> batches;
    const QVector<LevelTwoSession *> open = sessions<LevelTwoSession>();
    QVector<LevelTwoSession *> receivers;
    LevelTwoWire::Frames update;
    for (const SyntheticMarket::Event &e : events) {
        receivers.clear();
        for (LevelTwoSession *session : open) {
            if (session->takesFrames() && session->isSubscribed(e.index))
                receivers.append(session);
        }
        // Books of listings nobody watches stand still, like a real feed's.
        if (receivers.isEmpty())
            continue;
        // The buffer is reused, so without this the frames of earlier events would be sent again
        // with this one.
        update.clear();
        books_.appendUpdates(e, update);
        for (LevelTwoSession *session : qAsConst(receivers))
            batches[session].append(update);
    }
    for (auto it = batches.cbegin(); it != batches.cend(); ++it)
        it.key()->write(it.value());
}

void LevelTwoServer::catchUp(int index)
{
    LevelTwoWire::Frames update;
    if (!books_.keepInside(index, update))
        return;
    for (LevelTwoSession *session : sessions<LevelTwoSession>()) {
        if (session->takesFrames() && session->isSubscribed(index))
            session->write(update);
    }
}

void LevelTwoServer::onDayStarted()
{
    // Yesterday's quotes go; the new day's books follow.
    const QVector<LevelTwoSession *> open = sessions<LevelTwoSession>();
    QHash<LevelTwoSession *, LevelTwoWire::Frames> batches;
    QSet<int> watched;
    for (LevelTwoSession *session : open) {
        if (session->takesFrames())
            watched.unite(session->subscribedListings());
    }
    QHash<int, LevelTwoWire::Frames> gone;
    // The withdrawals must be made while the old books still exist: clear() below forgets which
    // market makers there were to remove.
    for (int index : qAsConst(watched))
        books_.apply(index, LevelTwoBooks::Action::WithdrawAll, gone[index]);
    books_.clear();
    for (int index : qAsConst(watched)) {
        LevelTwoWire::Frames fresh;
        books_.appendSnapshot(index, fresh);
        for (LevelTwoSession *session : open) {
            if (session->takesFrames() && session->isSubscribed(index)) {
                // Withdrawals go ahead of the fresh book; the other way round they would remove
                // market makers the client had just been given.
                batches[session].append(gone.value(index));
                batches[session].append(fresh);
            }
        }
    }
    for (auto it = batches.cbegin(); it != batches.cend(); ++it)
        it.key()->write(it.value());
}

// Sessions that have not started or have stopped get no keep-alive, and a silent server sends
// none.
void LevelTwoServer::onKeepAlive()
{
    LevelTwoWire::Frames frame;
    LevelTwoWire::appendKeepAlive(frame);
    for (LevelTwoSession *session : sessions<LevelTwoSession>()) {
        if (session->takesFrames())
            session->write(frame);
    }
}
