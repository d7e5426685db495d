#include "livedataparser.h"

#include "bigendianreader.h"

#include <datapacketpool.h>
#include <timezone.h>

#include <QMutexLocker>
#include <QtEndian>

#include <cstring>

namespace {

using namespace BigEndianReader;

// Reads within one frame body. A value that would run past the frame's end
// reads as 0, so a corrupt record never depends on whatever bytes follow the
// frame (and the result of a frame never depends on how the stream was cut).
struct FrameReader
{
    const uchar *body;
    int length;

    bool fits(int offset, int width) const { return offset >= 0 && width <= length - offset; }
    quint8 u8(int offset) const { return fits(offset, 1) ? body[offset] : 0; }
    quint16 u16(int offset) const { return fits(offset, 2) ? be16(body + offset) : 0; }
    qint32 i32(int offset) const { return fits(offset, 4) ? static_cast<qint32>(be32(body + offset)) : 0; }
    qint64 i64(int offset) const { return fits(offset, 8) ? static_cast<qint64>(be64(body + offset)) : 0; }
    float f32(int offset) const { return fits(offset, 4) ? beFloat(body + offset) : 0.0f; }
};

constexpr int kTradeBodyLength = 16;
constexpr int kQuoteBodyLength = 12;

} // namespace

LiveDataParser::LiveDataParser(ListingDatastore *datastore, int instance)
    : instance(instance)
    , datastore(datastore)
    , pool(new DataPacketPool(KeptBatches))
{
    qRegisterMetaType<DataPacketBatchPtr>("DataPacketBatchPtr");
}

LiveDataParser::~LiveDataParser()
{
    batch.reset();
    pool->close();
}

void LiveDataParser::setMaxBatchesInFlight(int batches)
{
    maxBatchesInFlight = batches;
}

void LiveDataParser::onStopRequested()
{
    pool->interrupt();
}

void LiveDataParser::acquireBatch()
{
    pool->waitForRoom(maxBatchesInFlight);
    batch = pool->acquire();
}

void LiveDataParser::setQMFieldTodayTranslationMap(QHash<int, FieldInfo> map)
{
    int highest = -1;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() > highest && it.key() <= 0xFFFF)
            highest = it.key();
    }
    std::vector<WireCode> table(static_cast<size_t>(highest + 1));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() < 0 || it.key() > highest || it.value().field < 0
            || it.value().field >= SimpleListingFieldEnum::eCount)
            continue;
        WireCode &code = table[static_cast<size_t>(it.key())];
        code.field = qint16(it.value().field);
        code.wireKind = it.value().type;
        switch (it.value().type) {
        case FieldInfo::Float:
            code.kind = PacketValue::Float;
            code.width = 4;
            break;
        case FieldInfo::Int:
            code.kind = PacketValue::Int;
            code.width = 4;
            break;
        case FieldInfo::Long:
            code.kind = PacketValue::Long;
            code.width = 8;
            break;
        case FieldInfo::Byte:
            code.kind = PacketValue::Int;
            code.width = 1;
            break;
        default:
            break;
        }
    }
    translationMap = std::move(map);
    codeTable = std::move(table);
}

void LiveDataParser::setReceivePreviousDayData(bool previousDay)
{
    day = previousDay ? 1 : 0;
}

void LiveDataParser::subscribeForListing(const ListingId &id, bool subscribe)
{
    QMutexLocker locker(&tradeSubscriptionsMutex);
    if (subscribe)
        tradeSubscriptions.insert(id.toInt(), id);
    else
        tradeSubscriptions.remove(id.toInt());
    subscriptionRevision.fetch_add(1, std::memory_order_release);
}

void LiveDataParser::refreshSubscribedIds()
{
    QMutexLocker locker(&tradeSubscriptionsMutex);
    subscribedIds.assign(tradeSubscriptions.keys());
    // Read under the mutex: a change after it bumps it again.
    subscribedIdsRevision = subscriptionRevision.load(std::memory_order_relaxed);
}

void LiveDataParser::ListingNumberSet::assign(const QList<int> &numbers)
{
    int bits = 4;
    while ((1 << bits) < 2 * numbers.size())
        ++bits;
    m_slots.assign(size_t(1) << bits, 0);
    m_mask = (quint32(1) << bits) - 1;
    m_shift = 32 - bits;
    bool any = false;
    for (const int number : numbers) {
        if (number == 0)
            continue;
        quint32 slot = (quint32(number) * 0x9E3779B1u) >> m_shift;
        while (m_slots[slot] != 0 && m_slots[slot] != number)
            slot = (slot + 1) & m_mask;
        m_slots[slot] = number;
        any = true;
    }
    // Without a subscription a trade looks at nothing.
    if (!any)
        m_slots.clear();
}

qint64 LiveDataParser::getInitialDataListingsReceived() const
{
    return initialDataListingsReceived.load(std::memory_order_relaxed);
}

int LiveDataParser::getInitialDataSize() const
{
    return announcedSize.load(std::memory_order_relaxed);
}

qint64 LiveDataParser::getNumPacketsReceived() const
{
    return packetsReceived.load(std::memory_order_relaxed);
}

int LiveDataParser::decode(const char *data, int size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    int offset = 0;
    if (!initialSizeRead) {
        if (size < 2)
            return 0;
        const int announced = be16(bytes);
        announcedSize = announced;
        initialSizeRead = true;
        emit initialDataSize(instance, announced);
        offset = 2;
    }
    // Counted here and published once per read: the watchdog only needs to
    // see the count move.
    qint64 frames = 0;
    while (offset < size) {
        const uchar *frame = bytes + offset;
        const auto type = static_cast<qint8>(frame[0]);
        if (type == DataPacket::Trade || type == DataPacket::Quote) {
            // The live stream is nearly all trades and quotes: their frames
            // are whole packets of fixed length, decoded here.
            const int length = type == DataPacket::Trade ? kTradeBodyLength : kQuoteBodyLength;
            if (size - offset < 1 + length)
                break;
            const uchar *body = frame + 1;
            offset += 1 + length;
            ++frames;
            const auto id = static_cast<qint32>(be32(body));
            if (Q_UNLIKELY(id == 0 || id == -1)) {
                decodeFrame(body, length, type);
            } else {
                if (Q_UNLIKELY(!batch))
                    acquireBatch();
                if (type == DataPacket::Trade) {
                    batch->addTrade(ListingId(id), beFloat(body + 4), static_cast<qint32>(be32(body + 8)),
                                    qint64(static_cast<qint32>(be32(body + 12))) + TimeZone::getMidnightTimestamp());
                    if (Q_UNLIKELY(subscriptionRevision.load(std::memory_order_acquire) != subscribedIdsRevision))
                        refreshSubscribedIds();
                    if (Q_UNLIKELY(subscribedIds.contains(id)))
                        batch->markSubscribedTrade();
                } else {
                    batch->addQuote(ListingId(id), beFloat(body + 4), beFloat(body + 8));
                }
            }
        } else {
            if (size - offset < 3)
                break;
            const int length = be16(frame + 1);
            if (size - offset < 3 + length)
                break;
            offset += 3 + length;
            ++frames;
            decodeFrame(frame + 3, length, type);
        }
        if (batch && (batch->size() >= MaxBatchSize || batch->valueCount() >= MaxBatchValues)) {
            publishFrameCount(frames);
            emitBatch();
        }
        if (isStopRequested())
            break;
    }
    publishFrameCount(frames);
    // A cut frame decoded alone goes on with the rest of its pass.
    if (!moreInputFollows())
        emitBatch();
    return offset;
}

void LiveDataParser::publishFrameCount(qint64 &frames)
{
    if (frames == 0)
        return;
    packetsReceived.store(packetsReceived.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    frames = 0;
}

void LiveDataParser::emitBatch()
{
    if (!batch || batch->isEmpty())
        return;
    // The batch is not touched here after this: its receivers read it on
    // their threads, and it comes back to the pool when they are done.
    DataPacketBatchPtr packets;
    packets.swap(batch);
    emit packetsDecoded(std::move(packets));
}

// Every frame but the trades and quotes of ordinary listings, which decode()
// handles itself; the frame has been counted.
void LiveDataParser::decodeFrame(const uchar *body, int length, qint8 type)
{
    const FrameReader frame{body, length};
    const qint32 id = frame.i32(0);
    if (id == 0)
        return; // keep-alive: it only feeds the connection's watchdog
    if (id == -1) {
        // Day marker: today's records follow.
        initialDataListingsReceived.store(initialDataListingsReceived.load(std::memory_order_relaxed) + 1,
                                          std::memory_order_relaxed);
        day = 0;
        return;
    }

    // Field records. Only they count toward the initial data.
    bool completes = false;
    if (!initialDataComplete) {
        const qint64 received = initialDataListingsReceived.load(std::memory_order_relaxed) + 1;
        initialDataListingsReceived.store(received, std::memory_order_relaxed);
        if (received >= announcedSize.load(std::memory_order_relaxed)) {
            initialDataComplete = true;
            completes = true;
        }
    }
    if (completes) {
        // The completing packet travels alone, right after the signal: its
        // receiver switches routes between the two.
        emitBatch();
        emit initialDataReceived(instance);
    }
    if (!batch)
        acquireBatch();
    batch->addPacket(ListingId(id), type, day.load(std::memory_order_relaxed));
    decodeRecords(body, length);
    if (completes)
        emitBatch();
}

void LiveDataParser::decodeRecords(const uchar *body, int length)
{
    if (length < 5)
        return;
    const FrameReader frame{body, length};
    // Every record takes three bytes at the least.
    DataPacketBatch::ValueWriter out = batch->writeValues((length - 4 + 2) / 3);
    const int tableSize = static_cast<int>(codeTable.size());
    const WireCode *table = codeTable.data();
    int record = 4;
    while (record < length) {
        int code;
        int width;
        // A record whose header lies wholly in the frame is read directly;
        // one cut by the frame's end reads as zeros beyond it.
        if (record + 3 <= length) {
            code = be16(body + record);
            width = body[record + 2];
        } else {
            code = frame.u16(record);
            width = frame.u8(record + 2);
        }
        const int value = record + 3;
        record = value + width;
        if (code >= tableSize)
            continue;
        const WireCode &info = table[code];
        if (info.field < 0)
            continue;
        if (info.width != 0 && value + 8 <= length) {
            // A number with eight bytes to read in the frame: its bytes are
            // the top ones of a big-endian 64-bit read, and they are the
            // payload as the value's kind reads it.
            out.addPayload(info.field, PacketValue::Kind(info.kind), be64(body + value) >> (64 - 8 * info.width));
            continue;
        }
        switch (info.wireKind) {
        case FieldInfo::Text: {
            const int available = qBound(0, length - value, width);
            const char *text = reinterpret_cast<const char *>(body + qMin(value, length));
            const void *zero = std::memchr(text, 0, static_cast<size_t>(available));
            out.addLatin1(info.field, text, zero ? int(static_cast<const char *>(zero) - text) : available);
            break;
        }
        case FieldInfo::Float:
        case FieldInfo::Int:
            out.addPayload(info.field, PacketValue::Kind(info.kind), quint32(frame.i32(value)));
            break;
        case FieldInfo::Long:
            out.addPayload(info.field, PacketValue::Kind(info.kind), quint64(frame.i64(value)));
            break;
        case FieldInfo::Byte:
            out.addPayload(info.field, PacketValue::Kind(info.kind), frame.u8(value));
            break;
        default:
            out.addInvalid(info.field);
            break;
        }
    }
}
