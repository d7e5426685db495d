/*
 * Turns the repository's compressed payloads back into file content while bounding how much may
 * come out. The in-memory and the on-disk entry point both wrap their ends as devices and hand
 * them to inflateStream, which settles the stated length first and then holds the inflated bytes
 * to it as they come. Output is written while the stream is still being judged, so a failure can
 * leave partial content; both callers discard it.
 */
#include "updatepayload.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>

#include <zlib.h>

#include <limits>
#include <memory>

namespace {
// Read and written a piece at a time: the memory of an inflate.
constexpr int CHUNK = 256 * 1024;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

UpdatePayload::Result refuse(QString *error, const QString &text)
{
    setError(error, text);
    return UpdatePayload::Result::Refused;
}

// Releases only what zlib allocated inside the stream; the z_stream itself is a local variable and
// must not be deleted.
struct InflateEnd {
    void operator()(z_stream *stream) const { inflateEnd(stream); }
};
}

// For 1048576 bytes this gives 1050624, against 1048913 for zlib's bound plus the length header.
// The fixed 1024 serves small files, where size / 1024 is zero.
qint64 UpdatePayload::payloadLimit(qint64 size)
{
    // compressBound is size + size/4096 + size/16384 + size/2^25 + 13.
    return size + size / 1024 + 1024;
}

UpdatePayload::Result UpdatePayload::inflateStream(QIODevice &in, QIODevice &out, qint64 expectedSize, qint64 limit,
                                                   QCryptographicHash *hash, QString *error)
{
    uchar header[4];
    const qint64 headerRead = in.read(reinterpret_cast<char *>(header), 4);
    if (headerRead < 0) {
        setError(error, QStringLiteral("the payload cannot be read: ") + in.errorString());
        return Result::WriteFailed;
    }
    if (headerRead < 4)
        return refuse(error, QStringLiteral("the payload is shorter than its length header"));
    // Each byte is widened before its shift, so a set top bit does not overflow an int: 80 00 00
    // 00 reads as 2147483648.
    const qint64 stated = (qint64(header[0]) << 24) | (qint64(header[1]) << 16) | (qint64(header[2]) << 8) | header[3];
    // With a size from the manifest, equality is the whole test; limit matters only without one.
    if (expectedSize >= 0 && stated != expectedSize)
        return refuse(error, QStringLiteral("the payload states %1 bytes, the manifest %2").arg(stated).arg(expectedSize));
    if (expectedSize < 0 && stated > limit)
        return refuse(error, QStringLiteral("the payload states %1 bytes, more than %2").arg(stated).arg(limit));

    // Qt writes an empty file as the header alone.
    if (stated == 0)
        return in.atEnd() ? Result::Inflated : refuse(error, QStringLiteral("the payload is not a complete zlib stream"));

    // Zeroed, so that zlib uses its default allocator and avail_in starts at 0, which makes the
    // first round read input.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return refuse(error, QStringLiteral("the inflater could not be set up"));
    // Created only after inflateInit succeeded, so inflateEnd runs for a stream that was set up,
    // on every return below.
    const std::unique_ptr<z_stream, InflateEnd> ending(&stream);
    QByteArray input(CHUNK, Qt::Uninitialized);
    QByteArray output(CHUNK, Qt::Uninitialized);
    qint64 produced = 0;
    bool inputEnded = false;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // Refilled only when zlib has used up the last piece, since next_in points into this same
        // buffer.
        if (stream.avail_in == 0 && !inputEnded) {
            const qint64 count = in.read(input.data(), input.size());
            if (count < 0) {
                setError(error, QStringLiteral("the payload cannot be read: ") + in.errorString());
                return Result::WriteFailed;
            }
            inputEnded = count == 0;
            stream.next_in = reinterpret_cast<Bytef *>(input.data());
            stream.avail_in = uInt(count);
        }
        stream.next_out = reinterpret_cast<Bytef *>(output.data());
        stream.avail_out = uInt(output.size());
        result = ::inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR says only that zlib could make no progress this round, which is tolerable
        // while more input may come; after the input's end it means a stream cut short.
        if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && !inputEnded))
            return refuse(error, QStringLiteral("the payload is not a complete zlib stream"));
        const int count = output.size() - int(stream.avail_out);
        // Counted before the write, so the chunk that crosses the stated length is not written:
        // with 300000 stated, a first full chunk of 262144 goes out, and a second would make
        // 524288 and is refused.
        produced += count;
        // Stopped a chunk past the stated length at most, however far the
        // stream would go on.
        if (produced > stated)
            return refuse(error, QStringLiteral("the payload inflates to more than its stated %1 bytes").arg(stated));
        if (count > 0) {
            if (out.write(output.constData(), count) != count) {
                setError(error, QStringLiteral("the content cannot be written: ") + out.errorString());
                return Result::WriteFailed;
            }
            if (hash)
                hash->addData(output.constData(), count);
        }
        // Keeps a truncated stream from looping without end. As long as a round still yields
        // output the loop goes on, because zlib may hold more than one chunk after its input is
        // used up.
        if (result != Z_STREAM_END && inputEnded && stream.avail_in == 0 && count == 0)
            return refuse(error, QStringLiteral("the payload is not a complete zlib stream"));
    }
    // Too many bytes were refused inside the loop, so this catches too few.
    if (produced != stated)
        return refuse(error, QStringLiteral("the payload inflates to %1 bytes, not its stated %2").arg(produced).arg(stated));
    // Trailing bytes may sit in the buffer already read or still in the device, so both are looked
    // at.
    if (stream.avail_in != 0 || !in.atEnd())
        return refuse(error, QStringLiteral("the payload carries bytes after its stream"));
    return Result::Inflated;
}

QByteArray UpdatePayload::inflate(const QByteArray &payload, qint64 expectedSize, qint64 limit, bool *ok,
                                  QString *error)
{
    if (ok)
        *ok = false;
    // QBuffer takes a pointer to a non-const array; this copy shares the payload's bytes, as
    // nothing writes to it.
    QByteArray source = payload;
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray content;
    // Held whole: a length the checks allow must fit one array, which is
    // then made once.
    if (payload.size() >= 4) {
        const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
        const qint64 stated = (qint64(bytes[0]) << 24) | (qint64(bytes[1]) << 16) | (qint64(bytes[2]) << 8) | bytes[3];
        // A stated length that fails this test reserves nothing and goes on to inflateStream,
        // which refuses it with its own message.
        if (expectedSize >= 0 ? stated == expectedSize : stated <= limit) {
            // The header can state up to 4294967295 bytes, but a Qt 5 byte array counts with int.
            if (stated > qint64(std::numeric_limits<int>::max()) - 1) {
                setError(error, QStringLiteral("the payload states %1 bytes, more than fits").arg(stated));
                return QByteArray();
            }
            content.reserve(int(stated));
        }
    }
    QBuffer out(&content);
    out.open(QIODevice::WriteOnly);
    if (inflateStream(in, out, expectedSize, limit, nullptr, error) != Result::Inflated)
        return QByteArray();
    if (ok)
        *ok = true;
    return content;
}

UpdatePayload::Result UpdatePayload::inflateFile(const QString &payloadPath, const QString &contentPath,
                                                 qint64 expectedSize, qint64 limit, QString *checksum,
                                                 QString *error)
{
    QFile in(payloadPath);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(payloadPath, in.errorString()));
        return Result::WriteFailed;
    }
    QFile out(contentPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(contentPath, out.errorString()));
        return Result::WriteFailed;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    Result result = inflateStream(in, out, expectedSize, limit, &hash, error);
    // QFile buffers its writes, so a full disk may show only at the flush.
    if (result == Result::Inflated && !out.flush()) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(contentPath, out.errorString()));
        result = Result::WriteFailed;
    }
    // Closed before the removal, since Windows does not delete a file that is open this way.
    out.close();
    if (result != Result::Inflated) {
        QFile::remove(contentPath);
        return result;
    }
    // Set on success only; after a failure the caller's text is unchanged.
    if (checksum)
        *checksum = QString::fromLatin1(hash.result().toHex());
    return result;
}
