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
    Fixture() { TimeZone::init(); }
    QHash<int, FieldInfo> map = FieldInfo::levelOneTranslationMap();
};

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
            // Every value, texts too, reads back from the batch's storage.
            for (const PacketValue &value : p.values)
                p.values.toVariant(value);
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
