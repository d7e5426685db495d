// Any byte input must leave the Level I decoder without a crash, a hang or
// memory that grows without bound. The first input byte picks how the rest is
// cut into arrivals and whether the previous day is expected; the rest is the
// stream after the accept byte, fed the way the decoding loop feeds it.

#include <fieldinfo.h>
#include <livedataparser.h>
#include <timezone.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

struct Fixture
{
    Fixture()
    {
        TimeZone::init();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            kinds.insert(it->field, it->type);
    }
    QHash<int, FieldInfo> map = FieldInfo::levelOneTranslationMap();
    // Field -> value kind: each field arrives under one wire code.
    QHash<int, int> kinds;
};

int storedType(int kind)
{
    switch (kind) {
    case FieldInfo::Text:
        return QMetaType::QString;
    case FieldInfo::Float:
        return QMetaType::Float;
    case FieldInfo::Long:
        return QMetaType::LongLong;
    default:
        return QMetaType::Int;
    }
}

// What any packet must hold, whatever the bytes were: a real listing, and for
// a trade exactly its three fields, for a quote its two, for field records
// only fields of the map, each of the kind its wire code gives it.
bool wellFormed(const DataPacket &packet, const Fixture &fixture)
{
    using F = SimpleListingFieldEnum;
    const int id = packet.listingId.toInt();
    if (id == 0 || id == -1 || (packet.day != 0 && packet.day != 1))
        return false;
    // Every value, texts too, reads back from the batch's storage.
    const PacketValues &values = packet.values;
    if (packet.type == DataPacket::Trade) {
        return values.size() == 3 && values.value(F::eLast).userType() == QMetaType::Float
            && values.value(F::eTradeSize).userType() == QMetaType::Int
            && values.value(F::eTime).userType() == QMetaType::LongLong && packet.day == 0;
    }
    if (packet.type == DataPacket::Quote) {
        return values.size() == 2 && values.value(F::eBid).userType() == QMetaType::Float
            && values.value(F::eAsk).userType() == QMetaType::Float && packet.day == 0;
    }
    for (const PacketValue &value : values) {
        const QVariant read = values.toVariant(value);
        const auto kind = fixture.kinds.constFind(value.field);
        if (kind == fixture.kinds.cend() || read.userType() != storedType(*kind))
            return false;
        if (*kind == FieldInfo::Byte && (read.toInt() < 0 || read.toInt() > 255))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fixture;
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    ++data;
    --size;

    LiveDataParser parser(nullptr, 1);
    parser.setQMFieldTodayTranslationMap(fixture.map);
    parser.setReceivePreviousDayData(control & 0x80);
    // Trades of a few listings are announced, as for subscribed charts.
    for (int id : {0, 1, 42, -1, 0x01010101})
        parser.subscribeForListing(ListingId(id), true);
    qint64 packets = 0;
    QObject::connect(&parser, &LiveDataParser::packetsDecoded, [&packets](const DataPacketBatchPtr &batch) {
        if (!batch || batch->isEmpty())
            __builtin_trap();
        for (const DataPacket &p : *batch) {
            if (!wellFormed(p, fixture))
                __builtin_trap();
            ++packets;
        }
    });

    const int chunk = 1 + (control & 0x3F);
    QByteArray buffer;
    size_t offset = 0;
    while (offset < size) {
        const size_t take = std::min(size - offset, size_t(chunk));
        buffer.append(reinterpret_cast<const char *>(data + offset), int(take));
        offset += take;
        const int consumed = parser.decode(buffer.constData(), buffer.size());
        if (consumed < 0 || consumed > buffer.size())
            __builtin_trap();
        buffer.remove(0, consumed);
    }
    if (parser.getNumPacketsReceived() < packets)
        __builtin_trap();
    return 0;
}
