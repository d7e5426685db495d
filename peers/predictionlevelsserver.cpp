/*
 * Serves price ladders over a local TCP port, moving each connection from key check to streaming
 * as its request lines arrive. Ladders are built from the market up front and shared by the
 * clients; onReadyRead cuts input into lines, handleLine changes the client's state and
 * startStreaming sends it the current ladders. From then on two timers broadcast through
 * sendRecords, which packs records into frames, while sendFrames and enqueue decide how the bytes
 * reach the socket. m_marketIndex and m_parked refer to m_predictions by position, so the three
 * are rebuilt together. There are no locks: calls belong on the object's own thread.
 */
#include "predictionlevelsserver.h"

#include "contentrandom.h"
#include "gzip.h"
#include "linerequest.h"
#include "syntheticmarket.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <numeric>


namespace {

constexpr char kSeparator = 0x1F;
constexpr int kSplitChunkDelayMs = 5;
constexpr int kRotateEveryTicks = 30;

// A fixed-width decimal field, zero-padded on the left.
QByteArray number(qint64 value, int width)
{
    // Negatives go out as 0, and truncation holds the width, so the fields behind this one keep
    // their offsets.
    return QByteArray::number(std::max<qint64>(0, value)).rightJustified(width, '0', true);
}

QByteArray hundredths(double price)
{
    // The decimal point is implied: 12.34 becomes 0000001234. Rounding matters because price * 100
    // can land just below the whole number.
    return number(qint64(std::llround(price * 100.0)), 10);
}

QByteArray symbolField(const QString &symbol)
{
    // Padding and cutting count UTF-8 bytes, not characters.
    return symbol.toUtf8().leftJustified(12, ' ', true);
}

QByteArray levelEntries(const QVector<PredictionLevelsServer::Level> &levels)
{
    QByteArray bytes;
    bytes.reserve(levels.size() * 20);
    for (const auto &level : levels)
        bytes += hundredths(level.price) + number(level.count, 10);
    return bytes;
}

using ContentRandom::mix;

double unit(quint64 seed, quint64 salt)
{
    // The top 53 bits over 2^53 fit a double exactly and give 0 up to but excluding 1, so int(unit
    // * 4) is 0 to 3.
    return double(mix(seed * 1315423911ull + salt) >> 11) / double(1ull << 53);
}

double toCents(double price)
{
    return std::round(price * 100.0) / 100.0;
}

} // namespace

// One connection's state, owned by m_clients and deleted in removeClient. The queue timer is a
// child of the socket and goes with it. AwaitingKey leads to Accepted or Rejected; Accepted and
// Streaming alternate with watch start and stop, and Rejected has no way out.
struct PredictionLevelsServer::Client
{
    enum State { AwaitingKey, Accepted, Streaming, Rejected };
    QTcpSocket *socket = nullptr;
    QByteArray lineBuffer;
    State state = AwaitingKey;
    QList<QByteArray> queue;
    QTimer *queueTimer = nullptr;
};

PredictionLevelsServer::PredictionLevelsServer(const SyntheticMarket *market, QObject *parent)
    : QObject(parent)
    , m_market(market)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &PredictionLevelsServer::onNewConnection);
    // Intervals only; the timers start in listen, once the port is bound.
    m_updateTimer.setInterval(1000);
    m_keepAliveTimer.setInterval(20000);
    connect(&m_updateTimer, &QTimer::timeout, this, &PredictionLevelsServer::onUpdateTick);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &PredictionLevelsServer::onKeepAliveTick);
    buildPredictions();
}

// Client records have no QObject parent to free them, so they must be removed here;
// clientDisconnected is emitted for each.
PredictionLevelsServer::~PredictionLevelsServer()
{
    disconnectClients();
}

bool PredictionLevelsServer::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    m_updateTimer.start();
    m_keepAliveTimer.start();
    return true;
}

quint16 PredictionLevelsServer::port() const
{
    return m_server->serverPort();
}

void PredictionLevelsServer::setFaults(Faults faults)
{
    m_faults = faults;
}

PredictionLevelsServer::Faults PredictionLevelsServer::faults() const
{
    return m_faults;
}

void PredictionLevelsServer::setListingLimit(int count)
{
    // A negative limit counts as 0. The rebuild also brings parked listings back, as their
    // positions would no longer fit the new list.
    m_listingLimit = std::max(0, count);
    buildPredictions();
}

void PredictionLevelsServer::setUpdateInterval(int msec)
{
    m_updateTimer.setInterval(msec);
}

void PredictionLevelsServer::setKeepAliveInterval(int msec)
{
    m_keepAliveTimer.setInterval(msec);
}

QStringList PredictionLevelsServer::receivedLines() const
{
    return m_lines;
}

int PredictionLevelsServer::streamingClients() const
{
    return int(std::count_if(m_clients.cbegin(), m_clients.cend(),
                             [](const Client *c) { return c->state == Client::Streaming; }));
}

int PredictionLevelsServer::connectionCount() const
{
    return m_clients.size();
}

QVector<PredictionLevelsServer::Prediction> PredictionLevelsServer::predictions() const
{
    return m_predictions;
}

// Ladders for the most active listings, around the previous close.
void PredictionLevelsServer::buildPredictions()
{
    m_predictions.clear();
    m_marketIndex.clear();
    m_parked.clear();
    if (!m_market)
        return;
    QVector<int> order(m_market->listingCount());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equally active listings in market order, so the same market gives the
    // same selection.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return m_market->listing(a).activity > m_market->listing(b).activity;
    });
    for (int index : qAsConst(order)) {
        if (m_predictions.size() >= m_listingLimit)
            break;
        const double close = m_market->previousDayQuote(index).last;
        // Written as a negation so that a NaN close is skipped too. Skipped listings do not use up
        // the limit.
        if (!(close >= 1.0))
            continue;
        const auto &listing = m_market->listing(index);
        // Mixing the listing's id into the seed gives each ladder its own draws. The index
        // appended next must stay in step with this list, since onUpdateTick looks up the live
        // quote through it.
        m_predictions.append(predictionFor(listing.symbol, close, listing.dailyVolatility,
                                           m_market->options().seed ^ quint64(listing.id)));
        m_marketIndex.append(index);
    }
}

// Pure function of its arguments: each draw has its own salt, and the per-level salts sit 20
// apart, wide enough for the six levels a side can have. With pivot 100 and volatility 0.02 the
// spacing is 1.00.
PredictionLevelsServer::Prediction PredictionLevelsServer::predictionFor(const QString &symbol, double pivot,
                                                                         double volatility, quint64 seed)
{
    Prediction p;
    p.symbol = symbol;
    p.pivot = toCents(pivot);
    // Levels about half a day's typical move apart, widening further out.
    const double spacing = std::max(0.02, p.pivot * std::max(0.004, volatility) * 0.5);
    // 3 to 6 levels on each side.
    const int resistanceCount = 3 + int(unit(seed, 1) * 4);
    const int supportCount = 3 + int(unit(seed, 2) * 4);
    for (int k = 1; k <= resistanceCount; ++k) {
        // With spacing 1.00, level 1 lies 0.85 to 1.15 above the pivot and level 2 about 1.96 to
        // 2.65, as 2 * 1.15 is scaled by the same jitter.
        const double price = toCents(p.pivot + spacing * k * (1.0 + 0.15 * (k - 1)) * (0.85 + 0.3 * unit(seed, 10 + k)));
        const double previous = p.resistances.isEmpty() ? p.pivot : p.resistances.last().price;
        // Taps are likelier near the pivot.
        const int taps = unit(seed, 30 + k) < 0.6 / k ? 1 + int(unit(seed, 50 + k) * 4) : 0;
        // At least a cent above the level before, which keeps the ladder strictly rising when
        // small spacings round together.
        p.resistances.append({std::max(price, toCents(previous + 0.01)), taps});
    }
    for (int k = 1; k <= supportCount; ++k) {
        const double previous = p.supports.isEmpty() ? p.pivot : p.supports.last().price;
        double price = toCents(p.pivot - spacing * k * (1.0 + 0.15 * (k - 1)) * (0.85 + 0.3 * unit(seed, 70 + k)));
        price = std::min(price, toCents(previous - 0.01));
        // A low pivot can run out of room above zero, so this side may end with fewer levels than
        // drawn.
        if (price < 0.01)
            break;
        // The chance of any taps falls from 60% at level 1 to 30% at level 2 and 20% at level 3; a
        // tapped level gets 1 to 4.
        const int taps = unit(seed, 90 + k) < 0.6 / k ? 1 + int(unit(seed, 110 + k) * 4) : 0;
        p.supports.append({price, taps});
    }
    p.buyTrigger = toCents(p.pivot + spacing * 0.5);
    p.sellTrigger = toCents(std::max(0.01, p.pivot - spacing * 0.5));
    p.upTicks = int(unit(seed, 3) * 400);
    p.downTicks = int(unit(seed, 4) * 400);
    return p;
}

QByteArray PredictionLevelsServer::encodeAdd(const Prediction &p)
{
    QByteArray record;
    // 73 bytes are fixed: type 1, symbol 12, five 10-byte numbers, and a space with a 4-digit
    // count for each side. Each level adds 20, so three levels a side make 193. The counts tell a
    // reader where each level list ends.
    record.reserve(73 + 20 * (p.resistances.size() + p.supports.size()));
    record += '1';
    record += symbolField(p.symbol);
    record += hundredths(p.buyTrigger) + hundredths(p.sellTrigger);
    record += number(p.upTicks, 10) + number(p.downTicks, 10);
    record += hundredths(p.pivot);
    record += ' ';
    record += number(p.resistances.size(), 4) + levelEntries(p.resistances);
    record += ' ';
    record += number(p.supports.size(), 4) + levelEntries(p.supports);
    return record;
}

QByteArray PredictionLevelsServer::encodeRemove(const QString &symbol)
{
    return QByteArray(1, '2') + symbolField(symbol);
}

// 53 bytes without pivot or levels, because onUpdateTick changes just the triggers and tick
// counts.
QByteArray PredictionLevelsServer::encodeUpdate(const Prediction &p)
{
    return QByteArray(1, '3') + symbolField(p.symbol) + hundredths(p.buyTrigger) + hundredths(p.sellTrigger)
        + number(p.upTicks, 10) + number(p.downTicks, 10);
}

QByteArray PredictionLevelsServer::encodeKeepAlive()
{
    return QByteArray(1, '4') + symbolField(QString());
}

QByteArray PredictionLevelsServer::frame(const QByteArray &gzipMember)
{
    // The length goes out high byte first: 300 becomes 0x01 0x2C. Prefix and data are cut to the
    // same length, so a reader stays in step with the stream.
    const int length = std::min(gzipMember.size(), 0xFFFF);
    QByteArray bytes;
    bytes.reserve(2 + length);
    bytes += char((length >> 8) & 0xFF);
    bytes += char(length & 0xFF);
    bytes += gzipMember.left(length);
    return bytes;
}

QList<QByteArray> PredictionLevelsServer::pack(const QList<QByteArray> &records, int maxPayload)
{
    QList<QByteArray> frames;
    QByteArray payload;
    for (const QByteArray &record : records) {
        // The extra 1 is the separator that follows every record, the last one included. Six
        // levels a side make 314 bytes with it, so 191 such records fill a 60000-byte payload. A
        // single record above the limit still gets a frame of its own.
        if (!payload.isEmpty() && payload.size() + record.size() + 1 > maxPayload) {
            frames.append(frame(Gzip::compress(payload)));
            payload.clear();
        }
        payload += record;
        payload += kSeparator;
    }
    if (!payload.isEmpty())
        frames.append(frame(Gzip::compress(payload)));
    return frames;
}

void PredictionLevelsServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the loop empties the backlog.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *client = new Client;
        client->socket = socket;
        client->queueTimer = new QTimer(socket);
        client->queueTimer->setInterval(kSplitChunkDelayMs);
        m_clients.append(client);
        // These lambdas hold a raw client pointer; removeClient has to cut them before it deletes
        // the client.
        connect(client->queueTimer, &QTimer::timeout, this, [this, client] { drainQueue(client); });
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, client] { removeClient(client); });
    }
}

void PredictionLevelsServer::removeClient(Client *client)
{
    // Several paths can report the same client; the list decides, so a repeat call returns before
    // touching the freed record.
    if (!m_clients.removeOne(client))
        return;
    client->queueTimer->stop();
    client->queueTimer->disconnect(this);
    client->socket->disconnect(this);
    // Deferred because this often runs inside one of the socket's own signals. The timer lives on
    // with the socket until then, hence the stop and disconnect above.
    client->socket->deleteLater();
    delete client;
    emit clientDisconnected();
}

void PredictionLevelsServer::disconnectClients()
{
    // Iterates over a copy, since removeClient shrinks m_clients.
    const QList<Client *> clients = m_clients;
    for (Client *client : clients) {
        // abort emits disconnected synchronously; cutting the connection first leaves the removal
        // to the explicit call below.
        client->socket->disconnect(this);
        client->socket->abort();
        removeClient(client);
    }
}

void PredictionLevelsServer::onReadyRead(Client *client)
{
    client->lineBuffer += client->socket->readAll();
    QString line;
    while (LineRequest::takeLine(client->lineBuffer, &line)) {
        m_lines.append(line);
        emit lineReceived(line);
        handleLine(client, line);
        // Slots on this class's signals may drop clients while a line is handled. The check
        // compares pointers only, before the loop reads the buffer again.
        if (!m_clients.contains(client))
            return;
    }
}

void PredictionLevelsServer::handleLine(Client *client, const QString &line)
{
    const LineRequest request = LineRequest::parse(line);
    // The key counts once: after an answer, a further authenticate line is ignored.
    if (request.command == QLatin1String("authenticate") && client->state == Client::AwaitingKey) {
        // The state stays AwaitingKey, so watch requests are ignored as well.
        if (m_faults.testFlag(NeverAccept))
            return;
        const bool keyOk = request.carriesDayKey();
        if (!keyOk || m_faults.testFlag(Refuse)) {
            client->state = Client::Rejected;
            // The answer is a bare byte without a length prefix. A rejected client stays
            // connected, but its later requests have no effect.
            enqueue(client, QByteArray(1, '\x00'));
            emit clientRejected();
            return;
        }
        client->state = Client::Accepted;
        enqueue(client, QByteArray(1, '\x01'));
        emit clientAccepted();
        if (m_faults.testFlag(CloseAfterAccept)) {
            client->socket->flush();
            // The delay lets the accept byte leave even when SplitFrames has queued it for the 5
            // ms timer. With the socket as context, the call lapses if the socket is destroyed
            // first. abort normally removes the client through disconnected, which makes the
            // removeClient call after it a no-op.
            QTimer::singleShot(20, client->socket, [this, client] {
                if (m_clients.contains(client))
                    client->socket->abort();
                removeClient(client);
            });
        }
        return;
    }
    if (request.command == QLatin1String("watch")) {
        const QString action = request.value("action");
        if (action == QLatin1String("start") && client->state == Client::Accepted)
            startStreaming(client);
        else if (action == QLatin1String("stop") && client->state == Client::Streaming) {
            // Back to Accepted, so a later start is honoured and sends the full ladders again.
            // Chunks already queued still go out.
            client->state = Client::Accepted;
            emit streamingStopped();
        }
    }
}

void PredictionLevelsServer::startStreaming(Client *client)
{
    // Set before the Silence check, so a silenced client still counts as streaming.
    client->state = Client::Streaming;
    emit streamingStarted();
    if (m_faults.testFlag(Silence))
        return;
    QList<QByteArray> records;
    records.reserve(m_predictions.size());
    for (int i = 0; i < m_predictions.size(); ++i) {
        // Parked listings are left out; the add record that ends their absence goes to this client
        // too.
        if (!m_parked.contains(i))
            records.append(encodeAdd(m_predictions.at(i)));
    }
    QList<QByteArray> frames = pack(records);
    // The length prefix is correct and only the payload is not gzip, so a client can skip it and
    // read the ladders behind it.
    if (m_faults.testFlag(CorruptFrame))
        frames.prepend(frame(QByteArray("this payload is not a gzip member")));
    sendFrames(client, frames);
}

void PredictionLevelsServer::sendFrames(Client *client, const QList<QByteArray> &frames)
{
    if (m_faults.testFlag(SplitFrames)) {
        for (const QByteArray &bytes : frames) {
            // One byte of the length alone, then up to the payload's middle, then the rest.
            const int middle = std::max(2, 2 + (bytes.size() - 2) / 2);
            // A 102-byte frame has its middle at 52 and goes out as 1, 51 and 50 bytes.
            enqueue(client, bytes.left(1));
            enqueue(client, bytes.mid(1, middle - 1));
            if (bytes.size() > middle)
                enqueue(client, bytes.mid(middle));
        }
    } else if (m_faults.testFlag(CoalesceFrames)) {
        QByteArray all;
        for (const QByteArray &bytes : frames)
            all += bytes;
        enqueue(client, all);
    } else {
        for (const QByteArray &bytes : frames)
            enqueue(client, bytes);
    }
}

// Split writes go out one per timer tick, so the client really reads them
// apart; everything else is written at once (behind any queued chunk).
void PredictionLevelsServer::enqueue(Client *client, const QByteArray &bytes)
{
    // The queue is checked as well as the flag: chunks may remain after SplitFrames is cleared,
    // and a direct write would overtake them.
    if (m_faults.testFlag(SplitFrames) || !client->queue.isEmpty()) {
        client->queue.append(bytes);
        if (!client->queueTimer->isActive())
            client->queueTimer->start();
        return;
    }
    client->socket->write(bytes);
    client->socket->flush();
}

void PredictionLevelsServer::drainQueue(Client *client)
{
    // The timer stops one tick after the last chunk, when it finds nothing left.
    if (client->queue.isEmpty()) {
        client->queueTimer->stop();
        return;
    }
    client->socket->write(client->queue.takeFirst());
    client->socket->flush();
}

void PredictionLevelsServer::sendRecords(const QList<QByteArray> &records)
{
    // Compressed once, then the same frames go to every streaming client.
    const QList<QByteArray> frames = pack(records);
    for (Client *client : qAsConst(m_clients)) {
        if (client->state == Client::Streaming)
            sendFrames(client, frames);
    }
}

// Bypasses framing and the split and coalesce handling; under SplitFrames the bytes are still
// queued, as one chunk.
void PredictionLevelsServer::sendRaw(const QByteArray &bytes)
{
    for (Client *client : qAsConst(m_clients)) {
        if (client->state == Client::Streaming)
            enqueue(client, bytes);
    }
}

void PredictionLevelsServer::onUpdateTick()
{
    // The empty check also guards the modulo below against a zero divisor. Ticks without a
    // streaming client do not advance m_tick, so the sequence of changes pauses with them.
    if (m_faults.testFlag(Silence) || m_predictions.isEmpty() || streamingClients() == 0)
        return;
    ++m_tick;
    QList<QByteArray> records;
    // A few listings a tick get new triggers and tick counts from the live market.
    const int count = std::max(1, m_predictions.size() / 20);
    for (int n = 0; n < count; ++n) {
        // 250 ladders give 12 picks a tick. Picks depend on the tick number alone; they may repeat
        // a listing, and a parked one is passed over without a replacement.
        const int i = int(mix(m_tick * 7919 + quint64(n)) % quint64(m_predictions.size()));
        if (m_parked.contains(i))
            continue;
        Prediction &p = m_predictions[i];
        const double last = m_market ? double(m_market->quote(m_marketIndex.at(i)).last) : p.pivot;
        const double spread = std::max(0.01, std::abs(p.buyTrigger - p.sellTrigger) / 2);
        // Without a positive last price the triggers stay as they were, but the tick counts still
        // grow and the record is still sent.
        if (last > 0) {
            p.buyTrigger = toCents(std::max(last, p.pivot) + spread);
            p.sellTrigger = toCents(std::max(0.01, std::min(last, p.pivot) - spread));
        }
        // Each count grows by 0 to 19; even and odd salts keep the two draws apart.
        p.upTicks += int(unit(m_tick, quint64(i) * 2) * 20);
        p.downTicks += int(unit(m_tick, quint64(i) * 2 + 1) * 20);
        records.append(encodeUpdate(p));
    }
    // Now and then a listing leaves the list, and one that left comes back.
    if (m_tick % kRotateEveryTicks == 0) {
        // Turns alternate: tick 30 removes a listing, tick 60 restores it, tick 90 removes the
        // next, so at most one is away. These records follow the updates, so an update in the same
        // batch arrives before its listing's removal.
        if (!m_parked.isEmpty()) {
            const int back = m_parked.takeFirst();
            records.append(encodeAdd(m_predictions.at(back)));
        } else {
            const int away = int(mix(m_tick) % quint64(m_predictions.size()));
            m_parked.append(away);
            records.append(encodeRemove(m_predictions.at(away).symbol));
        }
    }
    if (!records.isEmpty())
        sendRecords(records);
}

void PredictionLevelsServer::onKeepAliveTick()
{
    if (m_faults.testFlag(Silence))
        return;
    // Only streaming clients get this; one that is accepted but has not started hears nothing.
    sendRecords({encodeKeepAlive()});
}
