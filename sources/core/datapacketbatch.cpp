/*
 * Builds batches by appending to two shared buffers, one for values and one for text bytes. A
 * packet records only the index of its first value and a count, so the buffers may move as they
 * grow. Single values go through put(), while a ValueWriter fills reserved room and publishes the
 * new size and count when it is destroyed. The end of the file handles lifetime: the last
 * reference decides between pool and delete.
 */
#include "datapacketbatch.h"

#include "datapacketpool.h"

DataPacketBatch::DataPacketBatch() = default;

DataPacketBatch::~DataPacketBatch() = default;

void DataPacketBatch::addPacket(const ListingId &listingId, qint32 type, qint32 day)
{
    if (++m_serial == 0) {
        // Wrapped: no stale serial may pass for the new packet's.
        m_fieldSerial.fill(0);
        // 0 marks a field that no packet has written, so live serials start at 1.
        m_serial = 1;
    }
    // Built in place: a copy from a temporary would be read back as a whole
    // right after its fields were written one by one.
    m_packets.emplace_back();
    m_listingKeys.push_back(listingKey(listingId));
    DataPacket &packet = m_packets.back();
    packet.values = PacketValues(&m_arena, quint32(m_arena.values.size()), 0);
    packet.day = day;
    if (type == DataPacket::Trade)
        m_tradeTimesKnown = false;
    packet.type = type;
    packet.listingId = listingId;
    // Points into the last element of m_packets, which may move when the vector grows, so it is
    // taken anew for each packet.
    m_openCount = &packet.values.m_count;
}

// Puts an empty value in place first, so a repeated field reuses its old slot. The returned
// pointer holds only until the values buffer grows; appending text does not disturb it.
PacketValue *DataPacketBatch::slotFor(int field)
{
    Q_ASSERT(m_openCount);
    if (!isListingField(field))
        return nullptr;
    PacketValue value;
    value.field = qint16(field);
    put(value);
    return &m_arena.values[m_fieldIndex[size_t(field)]];
}

void DataPacketBatch::addLatin1(int field, const char *text, int length)
{
    PacketValue *slot = slotFor(field);
    if (!slot)
        return;
    // Taken before the append, while the size is still where the new bytes will start. Text of a
    // replaced value stays in the buffer, unreferenced, until the batch is cleared.
    const size_t offset = m_arena.text.size();
    m_arena.text.append(text, size_t(length));
    slot->kind = PacketValue::Latin1Text;
    slot->payload.text.offset = quint32(offset);
    slot->payload.text.length = quint32(length);
}

void DataPacketBatch::addText(int field, const QString &text)
{
    PacketValue *slot = slotFor(field);
    if (!slot)
        return;
    const size_t offset = m_arena.text.size();
    const char *bytes = reinterpret_cast<const char *>(text.constData());
    // Bytes are appended but the length is kept in UTF-16 units: "AB" adds 4 bytes and stores
    // length 2.
    m_arena.text.append(bytes, size_t(text.size()) * sizeof(QChar));
    slot->kind = PacketValue::Text;
    slot->payload.text.offset = quint32(offset);
    slot->payload.text.length = quint32(text.size());
}

void DataPacketBatch::addInvalid(int field)
{
    if (PacketValue *slot = slotFor(field)) {
        slot->kind = PacketValue::Invalid;
        slot->payload.l = 0;
    }
}

void DataPacketBatch::addVariant(int field, const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        addInvalid(field);
        break;
    case QMetaType::Float:
    case QMetaType::Double:
        addFloat(field, value.toFloat());
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        addLong(field, value.toLongLong());
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Bool:
        addInt(field, value.toInt());
        break;
    default:
        // Texts, and anything else as its text: the processors read such a
        // value the way they read the QVariant it came as.
        addText(field, value.toString());
        break;
    }
}

void DataPacketBatch::addPacket(const ListingId &listingId, qint32 type, qint32 day, const FieldValueMap &values)
{
    addPacket(listingId, type, day);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        addVariant(it.key(), it.value());
}

DataPacketBatch::ValueWriter::ValueWriter(DataPacketBatch &batch, int atMost)
    : m_batch(batch)
    , m_values(nullptr)
    , m_size(quint32(batch.m_arena.values.size()))
    , m_begin(m_size)
    , m_serial(batch.m_serial)
    , m_fieldSerial(batch.m_fieldSerial.data())
    , m_fieldIndex(batch.m_fieldIndex.data())
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "a 32-bit payload lies in the low bytes");
    Q_ASSERT(batch.m_openCount);
    // slot() writes without a capacity check, so the distinct new fields must not exceed atMost.
    batch.m_arena.values.reserve(m_size + size_t(qMax(0, atMost)));
    // Read after reserve(), which may move the storage.
    m_values = batch.m_arena.values.data();
}

DataPacketBatch::ValueWriter::~ValueWriter()
{
    // Until here the batch does not see the new values. A writer that began at 40 and stands at 43
    // adds 3 to the packet's count; a replaced field advances nothing.
    m_batch.m_arena.values.setSize(m_size);
    *m_batch.m_openCount += m_size - m_begin;
}

void DataPacketBatch::ValueWriter::addLatin1(int field, const char *text, int length)
{
    PacketValue &value = slot(field);
    PacketBuffer<char> &arena = m_batch.m_arena.text;
    value.kind = PacketValue::Latin1Text;
    value.payload.text.offset = quint32(arena.size());
    value.payload.text.length = quint32(length);
    arena.append(text, size_t(length));
}

// The serials are left alone: the next addPacket() moves to a new one, so old field entries cannot
// match.
void DataPacketBatch::clear()
{
    m_packets.clear();
    m_openCount = nullptr;
    m_subscribedTrades.clear();
    m_listingKeys.clear();
    m_latestTradeTime = std::numeric_limits<qint64>::min();
    m_tradeTimesKnown = true;
    m_arena.values.clear();
    m_arena.text.clear();
}

void DataPacketBatch::release()
{
    clear();
    // Clearing a vector keeps its capacity; swapping with an empty one frees it.
    std::vector<DataPacket>().swap(m_packets);
    m_subscribedTrades.release();
    m_listingKeys.release();
    m_arena.values.release();
    m_arena.text.release();
}

size_t DataPacketBatch::capacityBytes() const
{
    return m_packets.capacity() * sizeof(DataPacket) + m_arena.values.capacity() * sizeof(PacketValue)
        + m_arena.text.capacity() + m_listingKeys.capacity();
}

DataPacketBatchPtr::DataPacketBatchPtr(DataPacketBatch *batch)
    : m_batch(batch)
{
    retain();
}

DataPacketBatchPtr DataPacketBatchPtr::create()
{
    return DataPacketBatchPtr(new DataPacketBatch);
}

void DataPacketBatchPtr::reset()
{
    // The member is nulled first, so a second reset() does nothing. fetch_sub returns the count
    // before the decrement, so 1 means this was the last holder.
    DataPacketBatch *batch = m_batch;
    m_batch = nullptr;
    // Whatever this holder read of the batch happens before its reuse.
    if (!batch || batch->m_references.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (batch->m_pool)
        batch->m_pool->giveBack(batch);
    else
        delete batch;
}
