// The Level I decoder (LiveDataParser), fed the stream after the accept byte
// the way the decoding loop feeds it. The first input byte picks how the rest
// is cut into arrivals and whether the previous day is expected.
//
// Whatever the bytes: no crash, no hang, no memory that grows without bound;
// every packet is well formed (a real listing; a trade exactly its three
// fields, a quote its two, field records only fields of the wire-code map,
// each of the kind its code gives it); and the packets are the same however
// the stream was cut into arrivals.

#include "fuzzsupport.h"

#include <datapacketbatch.h>
#include <fieldinfo.h>
#include <livedataparser.h>
#include <timezone.h>

#include <QByteArray>
#include <QStringList>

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

const Fixture &fixture()
{
    static const Fixture instance;
    return instance;
}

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

bool wellFormed(const DataPacket &packet)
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
        const auto kind = fixture().kinds.constFind(value.field);
        if (kind == fixture().kinds.cend() || read.userType() != storedType(*kind))
            return false;
        if (*kind == FieldInfo::Byte && (read.toInt() < 0 || read.toInt() > 255))
            return false;
    }
    return true;
}

// One packet as text, to hold two decodings of the same stream side by side
// (NaN prints as "nan" on both).
QString describe(const DataPacket &packet)
{
    QStringList parts{QString::number(packet.listingId.toInt()), QString::number(packet.type),
                      QString::number(packet.day)};
    for (const PacketValue &value : packet.values) {
        const QVariant read = packet.values.toVariant(value);
        parts << QString::number(value.field) + QLatin1Char('=') + QString::number(read.userType())
                + QLatin1Char(':') + read.toString();
    }
    return parts.join(QLatin1Char(' '));
}

struct Decoding
{
    QStringList packets;
    int subscribedTrades = 0;
    qint64 received = 0;
};

// Decodes the stream cut into arrivals of at most chunk bytes.
Decoding decode(const QByteArray &stream, int chunk, bool previousDay)
{
    Decoding result;
    LiveDataParser parser(nullptr, 1);
    parser.setQMFieldTodayTranslationMap(fixture().map);
    parser.setReceivePreviousDayData(previousDay);
    // Trades of a few listings are announced, as for subscribed charts.
    for (int id : {0, 1, 42, -1, 0x01010101})
        parser.subscribeForListing(ListingId(id), true);
    QObject::connect(&parser, &LiveDataParser::packetsDecoded, [&result](const DataPacketBatchPtr &batch) {
        FUZZ_CHECK(batch && !batch->isEmpty());
        for (const DataPacket &packet : *batch) {
            FUZZ_CHECK(wellFormed(packet));
            result.packets << describe(packet);
        }
        for (int i = 0; i < batch->subscribedTradeCount(); ++i)
            FUZZ_CHECK(batch->subscribedTrade(i).type == DataPacket::Trade);
        result.subscribedTrades += batch->subscribedTradeCount();
    });

    FuzzSupport::feedInChunks(parser, stream, chunk);
    result.received = parser.getNumPacketsReceived();
    FUZZ_CHECK(result.received >= result.packets.size());
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const uint8_t control = input.byte();
    const QByteArray stream = input.rest();
    const bool previousDay = control & 0x80;

    const Decoding whole = decode(stream, std::max(1, int(stream.size())), previousDay);
    const Decoding cut = decode(stream, 1 + (control & 0x3F), previousDay);
    FUZZ_CHECK(whole.packets == cut.packets);
    FUZZ_CHECK(whole.subscribedTrades == cut.subscribedTrades);
    FUZZ_CHECK(whole.received == cut.received);
    return 0;
}
