#include "livedataparser.h"

#include "bigendianreader.h"

#include <timezone.h>

#include <QMutexLocker>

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
{
    qRegisterMetaType<DataPacketBatch>("DataPacketBatch");
}

LiveDataParser::~LiveDataParser() = default;

void LiveDataParser::setQMFieldTodayTranslationMap(QHash<int, FieldInfo> map)
{
    int highest = -1;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() > highest && it.key() <= 0xFFFF)
            highest = it.key();
    }
    std::vector<FieldInfo> table(static_cast<size_t>(highest + 1));
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.key() >= 0 && it.key() <= highest)
            table[static_cast<size_t>(it.key())] = it.value();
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
    subscriptionCount.store(tradeSubscriptions.size(), std::memory_order_relaxed);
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
    while (offset < size) {
        const auto type = static_cast<qint8>(bytes[offset]);
        int header = 1;
        int length;
        if (type == 1) {
            length = kTradeBodyLength;
        } else if (type == 2) {
            length = kQuoteBodyLength;
        } else {
            if (size - offset < 3)
                break;
            header = 3;
            length = be16(bytes + offset + 1);
        }
        if (size - offset < header + length)
            break;
        decodeFrame(bytes + offset + header, length, type);
        offset += header + length;
        if (batch.size() >= MaxBatchSize)
            emitBatch();
        if (isStopRequested())
            break;
    }
    emitBatch();
    return offset;
}

void LiveDataParser::emitBatch()
{
    if (batch.isEmpty())
        return;
    DataPacketBatch packets;
    packets.reserve(batch.size());
    packets.swap(batch);
    emit packetsDecoded(std::move(packets));
}

void LiveDataParser::decodeFrame(const uchar *body, int length, qint8 type)
{
    const FrameReader frame{body, length};
    const qint32 id = frame.i32(0);
    packetsReceived.store(packetsReceived.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (id == 0)
        return; // keep-alive: it only feeds the connection's watchdog
    if (id == -1) {
        // Day marker: today's records follow.
        initialDataListingsReceived.store(initialDataListingsReceived.load(std::memory_order_relaxed) + 1,
                                          std::memory_order_relaxed);
        day = 0;
        return;
    }

    auto packet = DataPacketPtr::create();
    packet->listingId = ListingId(id);
    packet->type = type;
    FieldValueMap &values = packet->values;

    if (type == 1) {
        const float price = frame.f32(4);
        const qint32 size = frame.i32(8);
        const qint64 time = qint64(frame.i32(12)) + TimeZone::getMidnightTimestamp();
        values.insert(SimpleListingFieldEnum::eLast, QVariant(price));
        values.insert(SimpleListingFieldEnum::eTradeSize, QVariant(size));
        values.insert(SimpleListingFieldEnum::eTime, QVariant(time));
        bool subscribed = false;
        ListingId subscribedId;
        if (subscriptionCount.load(std::memory_order_relaxed) > 0) {
            QMutexLocker locker(&tradeSubscriptionsMutex);
            const auto it = tradeSubscriptions.constFind(id);
            if (it != tradeSubscriptions.cend()) {
                subscribed = true;
                subscribedId = it.value();
            }
        }
        if (subscribed)
            emit tradeOccurred(instance, subscribedId, price, size, time);
    } else if (type == 2) {
        values.insert(SimpleListingFieldEnum::eBid, QVariant(frame.f32(4)));
        values.insert(SimpleListingFieldEnum::eAsk, QVariant(frame.f32(8)));
    } else {
        if (length >= 5) {
            const int tableSize = static_cast<int>(codeTable.size());
            int record = 4;
            while (record < length) {
                const int code = frame.u16(record);
                const int width = frame.u8(record + 2);
                const int value = record + 3;
                if (code < tableSize) {
                    const FieldInfo &info = codeTable[static_cast<size_t>(code)];
                    if (info.field != SimpleListingFieldEnum::eCount) {
                        QVariant decoded;
                        switch (info.type) {
                        case FieldInfo::Text: {
                            const int available = qBound(0, length - value, width);
                            const char *text = reinterpret_cast<const char *>(body + qMin(value, length));
                            const void *zero = std::memchr(text, 0, static_cast<size_t>(available));
                            const int textLength = zero ? int(static_cast<const char *>(zero) - text) : available;
                            decoded = QString::fromLatin1(text, textLength);
                            break;
                        }
                        case FieldInfo::Float:
                            decoded = QVariant(frame.f32(value));
                            break;
                        case FieldInfo::Int:
                            decoded = QVariant(frame.i32(value));
                            break;
                        case FieldInfo::Long:
                            decoded = QVariant(frame.i64(value));
                            break;
                        case FieldInfo::Byte:
                            decoded = QVariant(int(frame.u8(value)));
                            break;
                        default:
                            break;
                        }
                        values.insert(info.field, decoded);
                    }
                }
                record = value + width;
            }
        }
        packet->day = day.load(std::memory_order_relaxed);
        if (!initialDataComplete) {
            const qint64 received = initialDataListingsReceived.load(std::memory_order_relaxed) + 1;
            initialDataListingsReceived.store(received, std::memory_order_relaxed);
            if (received >= announcedSize.load(std::memory_order_relaxed)) {
                initialDataComplete = true;
                // The receiver switches to the live route between the two.
                emitBatch();
                emit initialDataReceived(instance);
            }
        }
    }
    // Moved, not copied: a shared-pointer copy costs two atomic operations,
    // which at this rate is a good share of the frame.
    batch.append(std::move(packet));
}
