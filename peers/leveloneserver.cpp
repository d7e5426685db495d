/*
 * Serves a synthetic market to socket clients, with one session per connection that walks through
 * authentication, initial data and live streaming. Requests move the session's state on, and
 * initial records are then produced in batches, only as fast as the socket drains. Market ticks
 * take another path: the server encodes a tick's events once and hands the same bytes to the
 * sessions that are streaming. In flood mode those sessions repeat one pre-encoded stretch of
 * events instead. The stall, silence and flood settings live on the server, so they act on its
 * sessions together.
 */
#include "leveloneserver.h"

#include "levelonewire.h"
#include "linerequest.h"
#include "linesession.h"

#include <QDebug>
#include <QTcpSocket>

namespace {

// Bytes a connection may have queued before the server stops producing more
// for it: enough to keep the socket busy, little enough to bound memory.
constexpr qint64 kHighWater = 4 * 1024 * 1024;
// The high-water mark is tested between batches, so a smaller batch bounds the queue more tightly
// and a larger one saves writes.
constexpr int kInitialBatch = 64;
constexpr int kFloodCycle = 200000;

// The largest universe, with the previous day and the day marker, must fit
// the header's record count.
static_assert(2 * SyntheticMarket::MaxListings + 1 <= LevelOneWire::MaxRecordCount,
              "the synthetic market outgrows the Level I record count");

} // namespace

// One client connection and where it stands in the protocol.
class LevelOneSession : public LineSession
{
public:
    // A request counts only in the state it belongs to and is otherwise ignored. Rejected and
    // Stopped are final: no request leads out of them, so such a client has to connect again.
    enum State { WaitingForAuthentication, Rejected, Accepted, SendingInitialData, InitialDataSent, Streaming, Stopped };

    LevelOneSession(LevelOneServer *server, QTcpSocket *socket)
        : LineSession(server, socket)
        , server(server)
    {
        // This is what keeps long output going: produce() stops at the high-water mark, and the
        // drained socket calls it again from here.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
    }

    // True for a rejected client too.
    bool answered() const { return state != WaitingForAuthentication; }
    // While flooding, a session gets its frames from produce(), so ticks must not be mixed in.
    bool takesLiveFrames() const { return state == Streaming && !server->isSilent() && !server->flood; }
    bool takesKeepAlives() const
    {
        // A client that holds its initial data but has not started the stream is kept alive as
        // well.
        return (state == InitialDataSent || state == Streaming) && !server->isSilent();
    }

    // Carries on with whatever was held back (a lifted stall).
    void resume() { pump(); }

protected:
    // The answer is cut like the data, so a client meets a split accept byte
    // and trailer too.
    void writeAnswer(const QByteArray &bytes) override { writeChunked(bytes, {bytes.size()}); }

    void handle(const QString &, const LineRequest &request) override
    {
        if (request.command == QLatin1String("authenticate")) {
            if (state != WaitingForAuthentication)
                return;
            // The state stays WaitingForAuthentication, so later requests on this connection are
            // ignored and sendToAll() passes it over.
            if (server->neverAnswersAuthentication())
                return;
            const bool accepted = acceptsAuthentication(request);
            state = accepted ? Accepted : Rejected;
            answerAuthentication(accepted);
        } else if (request.command == QLatin1String("initial_data")) {
            if (state != Accepted)
                return;
            // The defaults differ: the previous day is sent only on an exact "true", today unless
            // the value is exactly "false".
            previousDay = request.value("previous_day") == QLatin1String("true");
            today = request.value("today") != QLatin1String("false");
            startInitialData();
        } else if (request.command == QLatin1String("stream")) {
            const QString action = request.value("action");
            if (action == QLatin1String("start")) {
                // A start that arrives while initial data is still going out is remembered, and
                // produce() acts on it after the last record.
                if (state == InitialDataSent)
                    startStream();
                else if (state == SendingInitialData)
                    streamAsked = true;
            } else if (action == QLatin1String("stop")) {
                // Stopping in the middle of the initial data leaves the rest unsent, since
                // produce() does nothing in the Stopped state.
                if (state == Streaming || state == InitialDataSent || state == SendingInitialData)
                    state = Stopped;
            }
        }
    }

private:
    void startInitialData()
    {
        const int count = server->market_->listingCount();
        // The day marker is a record too. With 100 listings, both days make 100 + 1 + 100 = 201,
        // and neither day makes 1.
        const int records = (previousDay ? count : 0) + 1 + (today ? count : 0);
        if (records > LevelOneWire::MaxRecordCount) {
            // A count that wrapped would make the client take live frames
            // for initial records.
            qCritical().noquote() << QStringLiteral("Level I server: %1 initial records do not fit the stream header "
                                                    "(at most %2); the connection is closed.")
                                         .arg(records)
                                         .arg(LevelOneWire::MaxRecordCount);
            state = Stopped;
            close(false);
            return;
        }
        state = SendingInitialData;
        // Without a previous day the sequence begins at the marker, which is sent in either case.
        phase = previousDay ? 0 : 1;
        next = 0;
        if (server->isSilent())
            return;
        QByteArray header;
        LevelOneWire::appendHeader(header, quint16(records));
        writeChunked(header, {header.size()});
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
        // The pumping flag stops re-entry: produce() emits signals, and a slot that lifts the
        // stall would come back here through resume().
        if (pumping || isWriting() || server->isSilent() || !isOpen())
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
            while (phase < 3 && socket()->bytesToWrite() < kHighWater) {
                // A negative limit means no stall. Otherwise production halts here until
                // setStallAfterInitialRecords() resumes it with a new limit.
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
                    // Cuts the batch so that it ends exactly at the limit. With a limit of 100 and
                    // 64 previous-day records sent, next is 64 and last becomes at most 64 + 100 -
                    // 64 = 100, so 36 more go out.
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
                writeChunked(bytes, ends);
            }
            // Not reached when the loop ended at the high-water mark; the phase and next then keep
            // the place for the following call.
            if (phase == 3) {
                state = InitialDataSent;
                emit server->initialDataSent();
                if (streamAsked) {
                    state = Streaming;
                    emit server->streamStarted();
                    // Called directly because pump() would refuse while pumping is set. The state
                    // is now Streaming, so this call can only reach the flood branch.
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
                // The first flooding session fills the cycle for the whole server, and later ones
                // reuse it.
                QVector<SyntheticMarket::Event> events;
                server->market_->generate(kFloodCycle, events);
                QVector<int> ends;
                server->encodeEvents(events, server->floodCycle, ends);
                server->floodCycleFrames = ends.size();
            }
            // A cycle without frames would never raise bytesToWrite() and the loop would not end,
            // hence the first condition.
            while (server->floodCycleFrames > 0 && socket()->bytesToWrite() < kHighWater) {
                socket()->write(server->floodCycle);
                server->liveFrames += server->floodCycleFrames;
            }
        }
    }

    LevelOneServer *server;
    State state = WaitingForAuthentication;
    bool previousDay = false;
    bool today = true;
    bool streamAsked = false;
    int phase = 0; // 0 previous day, 1 day marker, 2 today, 3 done
    bool pumping = false;
    // Counts both days and the marker, whereas next starts again from 0 for each day.
    int recordsSent = 0;
    int next = 0;
};

LevelOneServer::LevelOneServer(SyntheticMarket *market, QObject *parent)
    : LineServer(parent)
    , market_(market)
{
    connect(market, &SyntheticMarket::ticked, this, &LevelOneServer::onMarketTicked);
}

LevelOneServer::~LevelOneServer() = default;

SyntheticMarket *LevelOneServer::market() const
{
    return market_;
}

int LevelOneServer::connectionCount() const
{
    return sessions<LevelOneSession>().size();
}

// Counted per receiving session: a tick of 10 events sent to 3 sessions adds 30.
qint64 LevelOneServer::liveFramesSent() const
{
    return liveFrames;
}

void LevelOneServer::setStallAfterInitialRecords(int records)
{
    stallAfter = records;
    // A stall that is lifted or moved on lets the initial data go on.
    for (LevelOneSession *session : sessions<LevelOneSession>())
        session->resume();
}

// Sessions see the flag at their next pump(), such as when a stream starts or queued bytes are
// written.
void LevelOneServer::setFlood(bool on)
{
    flood = on;
}

void LevelOneServer::sendToAll(const QByteArray &bytes)
{
    for (LevelOneSession *session : sessions<LevelOneSession>()) {
        if (session->answered())
            session->writeChunked(bytes, {bytes.size()});
    }
}

LineSession *LevelOneServer::createSession(QTcpSocket *socket)
{
    return new LevelOneSession(this, socket);
}

// Appends one frame per event, even when it carries several fields. Each entry in frameEnds is the
// offset in `out` just past a frame, which tells writeChunked() where frames end.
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
            // The event does not supply these sizes, so they are read from the market as it stands
            // at encoding time. The index finds the quote, while the listing id goes on the wire.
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
    for (LevelOneSession *session : sessions<LevelOneSession>()) {
        if (!session->takesLiveFrames())
            continue;
        // Encoding waits for the first session that takes frames, so a tick nobody listens to
        // costs nothing.
        if (bytes.isEmpty())
            encodeEvents(events, bytes, ends);
        session->writeChunked(bytes, ends);
        liveFrames += ends.size();
    }
}

void LevelOneServer::onKeepAlive()
{
    QByteArray frame;
    LevelOneWire::appendKeepAlive(frame);
    for (LevelOneSession *session : sessions<LevelOneSession>()) {
        if (session->takesKeepAlives())
            session->writeChunked(frame, {frame.size()});
    }
}
