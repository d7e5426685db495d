#pragma once

#include <QByteArray>

#include <cstring>

// Appends numbers in network byte order, as the Level I and Level II
// streams carry them. The workstation's decoders read them with a reader of
// their own (sources/feeds/bigendianreader.h); the peers deliberately share
// no code with it, so that they stay an independent check of the decoders.
namespace BigEndian {

inline void put16(QByteArray &out, quint16 v)
{
    const char b[2] = {char(v >> 8), char(v)};
    out.append(b, 2);
}

inline void put32(QByteArray &out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

inline void put64(QByteArray &out, quint64 v)
{
    put32(out, quint32(v >> 32));
    put32(out, quint32(v));
}

// The IEEE 754 bits of the float.
inline void putFloat(QByteArray &out, float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(out, bits);
}

} // namespace BigEndian
