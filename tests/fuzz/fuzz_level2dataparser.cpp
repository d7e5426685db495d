// The Level II decoder (Level2DataParser), fed the stream the way the
// decoding loop feeds it; the first input byte picks how the rest is cut
// into arrivals.
//
// Whatever the bytes: no crash or hang; the quotes are the same however the
// stream was cut; and each quote is the one its frame holds, read here
// straight from the wire layout: a one-sided frame (type 4) is 14 fixed
// bytes and an MMID of the length its 14th byte gives, a two-sided one
// (type 3) 21 and the same, any other type a 16-bit length and that many
// bytes; a frame of listing 0 only feeds the watchdog. The MMID is its bytes
// up to the first zero, as Latin-1, whatever the decoder keeps of earlier
// ones.

#include "fuzzsupport.h"

#include <level2dataparser.h>

#include <QByteArray>
#include <QStringList>
#include <QtEndian>

#include <cmath>

namespace {

struct Quote
{
    int listing;
    QString mmid;
    float price;
    bool bid;
    int size;

    bool operator==(const Quote &other) const
    {
        // A NaN price is the same NaN on both sides: compare the bits.
        return listing == other.listing && mmid == other.mmid && bid == other.bid && size == other.size
            && std::memcmp(&price, &other.price, sizeof price) == 0;
    }
};

quint32 be32(const uchar *p)
{
    return qFromBigEndian<quint32>(p);
}

float beFloat(const uchar *p)
{
    const quint32 bits = be32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString mmidOf(const uchar *text, int length)
{
    int end = 0;
    while (end < length && text[end] != 0)
        ++end;
    return QString::fromLatin1(reinterpret_cast<const char *>(text), end);
}

// The quotes of every whole frame, in order.
QVector<Quote> expected(const QByteArray &stream)
{
    QVector<Quote> quotes;
    const auto *bytes = reinterpret_cast<const uchar *>(stream.constData());
    const int size = stream.size();
    int offset = 0;
    while (offset < size) {
        const int type = qint8(bytes[offset]);
        int fixed = 0;
        if (type == 4)
            fixed = 14;
        else if (type == 3)
            fixed = 21;
        int header = 1;
        int length = 0;
        if (fixed) {
            if (size - offset <= fixed)
                break;
            length = fixed + bytes[offset + fixed];
        } else {
            if (size - offset < 3)
                break;
            header = 3;
            length = bytes[offset + 1] << 8 | bytes[offset + 2];
        }
        if (size - offset < header + length)
            break;
        const uchar *body = bytes + offset + header;
        offset += header + length;
        if (!fixed)
            continue;
        const int listing = int(be32(body));
        if (listing == 0)
            continue;
        const QString mmid = mmidOf(body + fixed, length - fixed);
        if (type == 4) {
            quotes.append({listing, mmid, beFloat(body + 5), body[4] != 0, int(be32(body + 9))});
        } else {
            quotes.append({listing, mmid, beFloat(body + 4), true, int(be32(body + 8))});
            quotes.append({listing, mmid, beFloat(body + 12), false, int(be32(body + 16))});
        }
    }
    return quotes;
}

QVector<Quote> decode(const QByteArray &stream, int chunk)
{
    QVector<Quote> quotes;
    Level2DataParser parser(nullptr);
    QObject::connect(&parser, &Level2DataParser::level2DataArrived,
                     [&quotes](ListingId listing, const QString &mmid, float price, bool bid, int size) {
                         quotes.append({listing.toInt(), mmid, price, bid, size});
                     });
    FuzzSupport::feedInChunks(parser, stream, chunk);
    return quotes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const int chunk = 1 + input.byte();
    const QByteArray stream = input.rest();
    const QVector<Quote> quotes = decode(stream, chunk);
    FUZZ_CHECK(quotes == expected(stream));
    FUZZ_CHECK(quotes == decode(stream, std::max(1, int(stream.size()))));
    return 0;
}
