#pragma once

#include <QtGlobal>

#include <cstring>

// Reads the numbers of the data servers' byte streams, which are in network
// (big-endian) byte order, from unaligned positions. The caller checks that
// the bytes are there.
//
// The peers keep writers of their own (peers/bigendian.h) instead of sharing
// this header: written independently, they check the decoders rather than
// agree with them by construction.
namespace BigEndianReader {

inline quint16 be16(const uchar *p)
{
    return static_cast<quint16>((p[0] << 8) | p[1]);
}

inline quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

inline quint64 be64(const uchar *p)
{
    return (quint64(be32(p)) << 32) | be32(p + 4);
}

// The IEEE 754 single-precision value whose bits these are.
inline float beFloat(const uchar *p)
{
    const quint32 bits = be32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace BigEndianReader
