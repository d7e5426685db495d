/*
 * Lays out Level II frames as bytes and notes where each one ends. Types 3 and 4 have a set order
 * of fields and finish with an MMID that carries its own length, while other types state a body
 * length so a reader can step over them. Each frame has to finish with close(), because counting
 * and splitting rely on the recorded ends.
 */
#include "leveltwowire.h"

#include "bigendian.h"

namespace {

using namespace BigEndian;

// The length is a single byte, so a 300-byte MMID is cut to its first 255 bytes; uncut, its length
// would wrap to 44.
void putMmid(QByteArray &out, const QByteArray &mmid)
{
    const int length = qMin(mmid.size(), 255);
    out.append(char(quint8(length)));
    out.append(mmid.constData(), length);
}

} // namespace

void LevelTwoWire::Frames::append(const Frames &other)
{
    // Taken before the bytes are appended, to shift the other ends: with 30 bytes here, ends 20
    // and 45 become 50 and 75.
    const int base = bytes.size();
    bytes.append(other.bytes);
    for (int end : other.ends)
        ends.append(base + end);
}

void LevelTwoWire::appendBothSides(Frames &out, qint32 listingId, float bidPrice, qint32 bidSize, float askPrice,
                                   qint32 askSize, const QByteArray &mmid)
{
    out.bytes.append(char(3));
    put32(out.bytes, quint32(listingId));
    putFloat(out.bytes, bidPrice);
    put32(out.bytes, quint32(bidSize));
    putFloat(out.bytes, askPrice);
    put32(out.bytes, quint32(askSize));
    putMmid(out.bytes, mmid);
    out.close();
}

void LevelTwoWire::appendOneSide(Frames &out, qint32 listingId, quint8 side, float price, qint32 size,
                                 const QByteArray &mmid)
{
    out.bytes.append(char(4));
    put32(out.bytes, quint32(listingId));
    out.bytes.append(char(side));
    putFloat(out.bytes, price);
    put32(out.bytes, quint32(size));
    putMmid(out.bytes, mmid);
    out.close();
}

void LevelTwoWire::appendOther(Frames &out, qint8 type, qint32 listingId, const QByteArray &rest)
{
    out.bytes.append(char(type));
    // Counts the listing id and rest, but not the type or the length itself: 6 bytes of rest give
    // 10.
    put16(out.bytes, quint16(4 + rest.size()));
    put32(out.bytes, quint32(listingId));
    out.bytes.append(rest);
    out.close();
}

void LevelTwoWire::appendKeepAlive(Frames &out)
{
    appendOther(out, 0, 0, {});
}
