#pragma once

#include <QMetaType>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include "datapacket.h"
#include "simplelistingfieldenum.h"

class DataPacketPool;
class DataPacketBatchPtr;

// Decoded packets in stream order, with the storage of all their values and
// texts. Packets cross threads by the batch (one queued call per batch, not
// per packet), and a batch that came from a pool goes back to it once the
// last holder lets go: its storage is refilled by the next decode instead of
// being allocated and freed per packet.
//
// Built on one thread (addPacket, then the values of that packet), then only
// read; DataPacketBatchPtr shares it between threads.
class DataPacketBatch
{
public:
    DataPacketBatch();
    ~DataPacketBatch();
    DataPacketBatch(const DataPacketBatch &) = delete;
    DataPacketBatch &operator=(const DataPacketBatch &) = delete;

    int size() const { return int(m_packets.size()); }
    bool isEmpty() const { return m_packets.empty(); }
    const DataPacket &at(int index) const { return m_packets[size_t(index)]; }
    const DataPacket &first() const { return m_packets.front(); }
    const DataPacket &last() const { return m_packets.back(); }
    const DataPacket *begin() const { return m_packets.data(); }
    const DataPacket *end() const { return m_packets.data() + m_packets.size(); }
    // Values of all packets together.
    int valueCount() const { return int(m_arena.values.size()); }

    // A hash of a listing's number in one byte, and that of each packet's
    // listing, in packet order: a reader that splits the market by it finds
    // its share of a batch in a few cache lines, not in every packet.
    static quint8 listingKey(const ListingId &listingId)
    {
        return quint8((quint32(listingId.toInt()) * 0x85EBCA77u) >> 24);
    }
    const quint8 *listingKeys() const { return m_listingKeys.data(); }

    // The trades among the packets that someone asked to hear of one by one
    // (a subscribed listing's), in order.
    int subscribedTradeCount() const { return int(m_subscribedTrades.size()); }
    const DataPacket &subscribedTrade(int index) const { return at(int(m_subscribedTrades[size_t(index)])); }
    // Marks the last packet as such a trade.
    void markSubscribedTrade() { m_subscribedTrades.push_back(quint32(m_packets.size() - 1)); }

    // The latest time of the batch's trades, when every trade was added whole
    // (addTrade), so that its time is known without reading the packets; the
    // lowest qint64 for a batch without trades. A trade added any other way
    // makes it unknown: then tradeTimesKnown() is false.
    bool tradeTimesKnown() const { return m_tradeTimesKnown; }
    qint64 latestTradeTime() const { return m_latestTradeTime; }

    // Starts a packet; the values added next belong to it (no value may be
    // added before the first packet). A value for a field the packet already
    // holds replaces the earlier one; a field id outside the catalogue
    // (0..169) is not kept.
    void addPacket(const ListingId &listingId, qint32 type, qint32 day = 0);
    void addFloat(int field, float value);
    void addInt(int field, qint32 value);
    void addLong(int field, qint64 value);
    // Latin-1 bytes, kept as they are.
    void addLatin1(int field, const char *text, int length);
    void addText(int field, const QString &text);
    // A value of a kind nobody knows: read as an invalid QVariant.
    void addInvalid(int field);
    // A value as the field-value map holds it: floats and doubles as floats,
    // 64-bit integers as such, texts as texts, other numbers as ints.
    void addVariant(int field, const QVariant &value);
    // A whole packet from a field-value map.
    void addPacket(const ListingId &listingId, qint32 type, qint32 day, const FieldValueMap &values);
    // A whole trade (eLast, eTradeSize, eTime) or quote (eBid, eAsk) packet
    // of today, the two kinds the live stream is made of. The packet and its
    // values are only stored to, never read back: the storage of a reused
    // batch was last read on other cores, and a read of a line just stored
    // to waits for that line to come back, where a store alone does not.
    // Nothing may be added to such a packet afterwards.
    void addTrade(const ListingId &listingId, float price, qint32 size, qint64 time);
    void addQuote(const ListingId &listingId, float bid, float ask);

    // Adds values to the open packet, for a decoder that knows at most how
    // many it adds: room for all of them is made once, and
    // the counts are kept in the writer and stored when it goes (an
    // initial-data record holds a hundred values, and a count kept in memory
    // would make each value wait for the store of the one before). Fields
    // must be of the catalogue; nothing else may add to the batch while a
    // writer lives.
    class ValueWriter
    {
    public:
        ~ValueWriter();
        ValueWriter(const ValueWriter &) = delete;
        ValueWriter &operator=(const ValueWriter &) = delete;

        // A number of the given kind from the bits of its payload.
        void addPayload(int field, PacketValue::Kind kind, quint64 bits)
        {
            PacketValue &value = slot(field);
            value.kind = kind;
            value.payload.l = qint64(bits);
        }
        void addLatin1(int field, const char *text, int length);
        void addInvalid(int field) { addPayload(field, PacketValue::Invalid, 0); }

    private:
        friend class DataPacketBatch;
        ValueWriter(DataPacketBatch &batch, int atMost);
        PacketValue &slot(int field)
        {
            const size_t f = size_t(field);
            Q_ASSERT(f < size_t(SimpleListingFieldEnum::eCount));
            if (m_fieldSerial[f] == m_serial)
                return m_values[m_fieldIndex[f]];
            m_fieldSerial[f] = m_serial;
            m_fieldIndex[f] = m_size;
            PacketValue &value = m_values[m_size++];
            value.field = qint16(field);
            return value;
        }

        DataPacketBatch &m_batch;
        PacketValue *m_values;
        quint32 m_size;
        const quint32 m_begin;
        const quint32 m_serial;
        quint32 *const m_fieldSerial;
        quint32 *const m_fieldIndex;
    };
    ValueWriter writeValues(int atMost) { return ValueWriter(*this, atMost); }

    // Empties the batch and keeps its storage.
    void clear();
    // Empties the batch and gives its storage back.
    void release();
    // Storage held, in bytes.
    size_t capacityBytes() const;

private:
    friend class DataPacketBatchPtr;
    friend class DataPacketPool;

    // A value for a field of the catalogue into the open packet: a new one,
    // or in place of the packet's earlier value of the field.
    void put(const PacketValue &value);
    PacketValue *slotFor(int field);
    static bool isListingField(int field) { return unsigned(field) < unsigned(SimpleListingFieldEnum::eCount); }
    // Room for a closed packet of `count` values; returns where they go.
    PacketValue *addClosedPacket(const ListingId &listingId, qint32 type, quint32 count);
    static PacketValue makeValue(int field, PacketValue::Kind kind, quint64 bits)
    {
        PacketValue value;
        value.field = qint16(field);
        value.kind = kind;
        value.payload.l = qint64(bits);
        return value;
    }

    friend class ValueWriter;

    std::vector<DataPacket> m_packets;
    // The value count of the last packet, the one values are added to.
    quint32 *m_openCount = nullptr;
    PacketArena m_arena;
    PacketBuffer<quint32> m_subscribedTrades;
    PacketBuffer<quint8> m_listingKeys;
    qint64 m_latestTradeTime = std::numeric_limits<qint64>::min();
    bool m_tradeTimesKnown = true;
    // Per field, the packet that last wrote it (a serial, so nothing is reset
    // between packets) and where: a repeated field is found without a search.
    std::array<quint32, SimpleListingFieldEnum::eCount> m_fieldSerial{};
    std::array<quint32, SimpleListingFieldEnum::eCount> m_fieldIndex{};
    quint32 m_serial = 0;

    std::atomic<int> m_references{0};
    // Where the batch goes back to; nullptr: it is deleted.
    DataPacketPool *m_pool = nullptr;
};

// The decoder adds a hundred values or so per initial-data record: inline.
inline void DataPacketBatch::put(const PacketValue &value)
{
    const size_t field = size_t(value.field);
    if (m_fieldSerial[field] == m_serial) {
        m_arena.values[m_fieldIndex[field]] = value;
        return;
    }
    m_fieldSerial[field] = m_serial;
    m_fieldIndex[field] = quint32(m_arena.values.size());
    m_arena.values.push_back(value);
    ++*m_openCount;
}

inline void DataPacketBatch::addFloat(int field, float value)
{
    Q_ASSERT(m_openCount);
    if (!isListingField(field))
        return;
    PacketValue v;
    v.field = qint16(field);
    v.kind = PacketValue::Float;
    v.payload.f = value;
    put(v);
}

inline void DataPacketBatch::addInt(int field, qint32 value)
{
    Q_ASSERT(m_openCount);
    if (!isListingField(field))
        return;
    PacketValue v;
    v.field = qint16(field);
    v.kind = PacketValue::Int;
    v.payload.i = value;
    put(v);
}

inline void DataPacketBatch::addLong(int field, qint64 value)
{
    Q_ASSERT(m_openCount);
    if (!isListingField(field))
        return;
    PacketValue v;
    v.field = qint16(field);
    v.kind = PacketValue::Long;
    v.payload.l = value;
    put(v);
}

inline PacketValue *DataPacketBatch::addClosedPacket(const ListingId &listingId, qint32 type, quint32 count)
{
    const size_t first = m_arena.values.size();
    m_arena.values.reserve(first + count);
    m_packets.emplace_back();
    m_listingKeys.push_back(listingKey(listingId));
    DataPacket &packet = m_packets.back();
    packet.values = PacketValues(&m_arena, quint32(first), count);
    packet.type = type;
    packet.listingId = listingId;
    // The packet is complete: a value added now must fail loudly rather
    // than count towards it.
    m_openCount = nullptr;
    m_arena.values.setSize(first + count);
    return m_arena.values.data() + first;
}

inline void DataPacketBatch::addTrade(const ListingId &listingId, float price, qint32 size, qint64 time)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "a 32-bit payload lies in the low bytes");
    PacketValue *values = addClosedPacket(listingId, DataPacket::Trade, 3);
    if (time > m_latestTradeTime)
        m_latestTradeTime = time;
    quint32 priceBits;
    std::memcpy(&priceBits, &price, sizeof priceBits);
    values[0] = makeValue(SimpleListingFieldEnum::eLast, PacketValue::Float, priceBits);
    values[1] = makeValue(SimpleListingFieldEnum::eTradeSize, PacketValue::Int, quint32(size));
    values[2] = makeValue(SimpleListingFieldEnum::eTime, PacketValue::Long, quint64(time));
}

inline void DataPacketBatch::addQuote(const ListingId &listingId, float bid, float ask)
{
    PacketValue *values = addClosedPacket(listingId, DataPacket::Quote, 2);
    quint32 bidBits;
    quint32 askBits;
    std::memcpy(&bidBits, &bid, sizeof bidBits);
    std::memcpy(&askBits, &ask, sizeof askBits);
    values[0] = makeValue(SimpleListingFieldEnum::eBid, PacketValue::Float, bidBits);
    values[1] = makeValue(SimpleListingFieldEnum::eAsk, PacketValue::Float, askBits);
}

// A shared reference to a batch, as it travels in queued signals. Copies
// share the batch; when the last one goes, the batch goes back to its pool
// (or is deleted). Only the thread that filled the batch writes to it, before
// it is first handed on.
class DataPacketBatchPtr
{
public:
    DataPacketBatchPtr() = default;
    // A batch of its own, not from a pool.
    static DataPacketBatchPtr create();

    DataPacketBatchPtr(const DataPacketBatchPtr &other) noexcept : m_batch(other.m_batch) { retain(); }
    DataPacketBatchPtr(DataPacketBatchPtr &&other) noexcept : m_batch(other.m_batch) { other.m_batch = nullptr; }
    DataPacketBatchPtr &operator=(const DataPacketBatchPtr &other) noexcept
    {
        DataPacketBatchPtr copy(other);
        swap(copy);
        return *this;
    }
    DataPacketBatchPtr &operator=(DataPacketBatchPtr &&other) noexcept
    {
        DataPacketBatchPtr moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~DataPacketBatchPtr() { reset(); }

    void swap(DataPacketBatchPtr &other) noexcept { std::swap(m_batch, other.m_batch); }
    void reset();

    DataPacketBatch *data() const { return m_batch; }
    DataPacketBatch *operator->() const { return m_batch; }
    DataPacketBatch &operator*() const { return *m_batch; }
    bool isNull() const { return m_batch == nullptr; }
    explicit operator bool() const { return m_batch != nullptr; }
    // Holders of the batch, this one included (0 for a null reference).
    int useCount() const { return m_batch ? m_batch->m_references.load(std::memory_order_acquire) : 0; }

private:
    friend class DataPacketPool;
    // Takes the first reference to a batch.
    explicit DataPacketBatchPtr(DataPacketBatch *batch);
    void retain()
    {
        if (m_batch)
            m_batch->m_references.fetch_add(1, std::memory_order_relaxed);
    }

    DataPacketBatch *m_batch = nullptr;
};

Q_DECLARE_METATYPE(DataPacketBatchPtr)
