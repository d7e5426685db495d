#include "level2dataparser.h"

#include "bigendianreader.h"

#include <cstring>

namespace {

using namespace BigEndianReader;

// Frame layouts: a one-sided quote (type 4) and a two-sided quote (type 3),
// each a fixed part followed by the MMID, whose length is the fixed part's
// last byte. Every other type carries its body length after the type byte.
constexpr qint8 kBothSides = 3;
constexpr qint8 kOneSide = 4;
constexpr int kOneSideFixed = 14;
constexpr int kBothSidesFixed = 21;

} // namespace

Level2DataParser::Level2DataParser(ListingDatastore *datastore)
    : datastore(datastore)
{
    // level2DataArrived crosses threads; its argument types must be known.
    qRegisterMetaType<ListingId>("ListingId");
}

Level2DataParser::~Level2DataParser() = default;

qint64 Level2DataParser::getNumPacketsReceived() const
{
    return packetsReceived.load(std::memory_order_relaxed);
}

int Level2DataParser::decode(const char *data, int size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data);
    int offset = 0;
    while (offset < size) {
        const int available = size - offset;
        const auto type = static_cast<qint8>(bytes[offset]);
        int header = 1;
        int length;
        if (type == kOneSide) {
            if (available <= kOneSideFixed)
                break;
            length = kOneSideFixed + bytes[offset + kOneSideFixed];
        } else if (type == kBothSides) {
            if (available <= kBothSidesFixed)
                break;
            length = kBothSidesFixed + bytes[offset + kBothSidesFixed];
        } else {
            if (available < 3)
                break;
            header = 3;
            length = be16(bytes + offset + 1);
        }
        if (available < header + length)
            break;
        decodeFrame(bytes + offset + header, length, type);
        offset += header + length;
        if (isStopRequested())
            break;
    }
    return offset;
}

void Level2DataParser::decodeFrame(const uchar *body, int length, qint8 type)
{
    // A frame of another type may be shorter than a listing id; what it
    // lacks reads as 0, never as the bytes of the next frame.
    const qint32 id = length >= 4 ? static_cast<qint32>(be32(body)) : 0;
    packetsReceived.store(packetsReceived.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (id == 0)
        return; // keep-alive: it only feeds the connection's watchdog

    if (type == kOneSide) {
        const QString mmid = mmidText(body + kOneSideFixed, length - kOneSideFixed);
        emit level2DataArrived(ListingId(id), mmid, beFloat(body + 5), body[4] != 0,
                               static_cast<qint32>(be32(body + 9)));
    } else if (type == kBothSides) {
        const QString mmid = mmidText(body + kBothSidesFixed, length - kBothSidesFixed);
        emit level2DataArrived(ListingId(id), mmid, beFloat(body + 4), true, static_cast<qint32>(be32(body + 8)));
        emit level2DataArrived(ListingId(id), mmid, beFloat(body + 12), false, static_cast<qint32>(be32(body + 16)));
    }
}

QString Level2DataParser::mmidText(const uchar *text, int length)
{
    const void *zero = std::memchr(text, 0, static_cast<size_t>(length));
    if (zero)
        length = int(static_cast<const uchar *>(zero) - text);
    if (length > 7)
        return QString::fromLatin1(reinterpret_cast<const char *>(text), length);

    // Up to seven non-zero bytes and their count make a key that no other
    // text shares; the top bit keeps it from being 0, the empty slot.
    quint64 key = quint64(length) << 56 | quint64(1) << 63;
    for (int k = 0; k < length; ++k)
        key |= quint64(text[k]) << (8 * k);
    const quint64 mixed = key * 0x9E3779B97F4A7C15ull;
    CachedMmid &slot = mmidCache[(mixed >> 40) % mmidCache.size()];
    if (slot.key != key) {
        slot.key = key;
        slot.text = QString::fromLatin1(reinterpret_cast<const char *>(text), length);
    }
    return slot.text;
}
