#include "gzip.h"

#include <QList>

#include <zlib.h>

namespace {
// The first `pieces` parts of an endless member: each ENDLESS_PIECE_SIZE
// bytes of fill, compressed and then flushed in full. A full flush ends on
// a byte boundary and lets nothing after it refer back, so every part after
// the first (which carries the header) is the same bytes.
QList<QByteArray> endlessParts(char fill, int pieces)
{
    QList<QByteArray> parts;
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return parts;
    const QByteArray chunk(Gzip::ENDLESS_PIECE_SIZE, fill);
    char buffer[1 << 16];
    for (int i = 0; i < pieces; ++i) {
        QByteArray part;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        stream.avail_in = uInt(chunk.size());
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            if (deflate(&stream, Z_FULL_FLUSH) != Z_OK) {
                deflateEnd(&stream);
                return {};
            }
            part.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || stream.avail_in > 0);
        parts.append(part);
    }
    deflateEnd(&stream);
    return parts;
}
}

QByteArray Gzip::compress(const QByteArray &data)
{
    z_stream stream{};
    // 16 over the window bits asks zlib for a gzip wrapper; without
    // deflateSetHeader it writes the plain 10-byte header. The fastest level:
    // on loopback the bytes cost nothing, the compressing does, and a long
    // history answer is awaited by a tab switching its listing.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    QByteArray output(int(deflateBound(&stream, uLong(data.size()))) + 32, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = uInt(output.size());
    const int result = deflate(&stream, Z_FINISH);
    const int written = int(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        return QByteArray();
    output.resize(written);
    return output;
}

QByteArray Gzip::bomb(qint64 inflatedSize, char fill)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();
    const QByteArray chunk(1 << 20, fill);
    QByteArray output;
    char buffer[1 << 16];
    qint64 left = inflatedSize;
    int result = Z_OK;
    do {
        const qint64 take = qMin<qint64>(left, chunk.size());
        left -= take;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        stream.avail_in = uInt(take);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            output.append(buffer, int(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    } while (left > 0);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? output : QByteArray();
}

QByteArray Gzip::endlessStart(char fill)
{
    return endlessParts(fill, 1).value(0);
}

QByteArray Gzip::endlessPiece(char fill)
{
    const QList<QByteArray> parts = endlessParts(fill, 3);
    // The parts repeat, or the member would not inflate as one stream.
    return parts.size() == 3 && parts.at(1) == parts.at(2) ? parts.at(1) : QByteArray();
}
