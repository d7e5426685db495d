#include "unzipper.h"

#include <QDebug>

#include <limits>
#include <stdexcept>

#include <zlib.h>

namespace {

constexpr int GZIP_HEADER_SIZE = 10;
constexpr int INITIAL_OUTPUT_SIZE = 32768;

[[noreturn]] void fail()
{
    throw std::runtime_error("error decompressing gzipped content");
}

// Where the deflate stream starts. The fixed header is 10 bytes; a header that
// carries the optional fields of RFC 1952 (extra field, file name, comment,
// header CRC) is longer, and those fields are stepped over rather than fed to
// the inflater as if they were compressed data.
int deflateStart(const QByteArray &body)
{
    const auto byte = [&body](int i) { return static_cast<unsigned char>(body.at(i)); };
    if (body.size() <= GZIP_HEADER_SIZE)
        fail();
    if (byte(0) != 0x1f || byte(1) != 0x8b)
        return GZIP_HEADER_SIZE;

    enum : unsigned char { FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10 };
    const unsigned char flags = byte(3);
    int position = GZIP_HEADER_SIZE;
    const auto need = [&body](int end) {
        if (end > body.size())
            fail();
    };
    if (flags & FEXTRA) {
        need(position + 2);
        const int length = byte(position) | (byte(position + 1) << 8);
        position += 2 + length;
    }
    for (const unsigned char flag : {FNAME, FCOMMENT}) {
        if (!(flags & flag))
            continue;
        need(position + 1);
        const int end = body.indexOf('\0', position);
        if (end < 0)
            fail();
        position = end + 1;
    }
    if (flags & FHCRC)
        position += 2;
    need(position + 1);
    return position;
}

struct Inflater
{
    z_stream stream{};
    Inflater()
    {
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            fail();
    }
    ~Inflater() { inflateEnd(&stream); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
};

} // namespace

QByteArray Unzipper::gUncompress(const QByteArray &body, qsizetype maxOutputSize)
{
    const int start = deflateStart(body);

    Inflater inflater;
    z_stream &stream = inflater.stream;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData() + start));
    stream.avail_in = static_cast<uInt>(body.size() - start);

    maxOutputSize = qBound<qsizetype>(0, maxOutputSize, std::numeric_limits<int>::max() / 2);
    // One byte over the cap tells a body of exactly the cap from a larger one.
    QByteArray output(int(qMin<qsizetype>(INITIAL_OUTPUT_SIZE, maxOutputSize + 1)), Qt::Uninitialized);
    qsizetype written = 0;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + written);
        stream.avail_out = static_cast<uInt>(output.size() - written);
        const int result = inflate(&stream, Z_NO_FLUSH);
        written = output.size() - stream.avail_out;

        if (written > maxOutputSize) {
            qWarning().noquote() << QStringLiteral("Unzipper: a body of %1 bytes inflates to more than %2 bytes; "
                                                   "it is refused.")
                                        .arg(body.size())
                                        .arg(maxOutputSize);
            throw std::runtime_error("inflated content passes its size cap");
        }
        if (result == Z_STREAM_END) {
            output.resize(static_cast<int>(written));
            return output;
        }
        // Anything but a full output buffer means the stream is damaged or
        // was cut short: all the input was there from the start.
        const bool outputFull = stream.avail_out == 0 && (result == Z_OK || result == Z_BUF_ERROR);
        if (!outputFull)
            fail();
        output.resize(int(qMin<qsizetype>(qsizetype(output.size()) * 2, maxOutputSize + 1)));
    }
}
