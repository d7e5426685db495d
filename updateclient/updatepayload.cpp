#include "updatepayload.h"

#include <zlib.h>

#include <limits>

namespace {
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

QByteArray refuse(bool *ok, QString *error, const QString &text)
{
    if (ok)
        *ok = false;
    setError(error, text);
    return QByteArray();
}
}

qint64 UpdatePayload::payloadLimit(qint64 size)
{
    // compressBound is size + size/4096 + size/16384 + size/2^25 + 13.
    return size + size / 1024 + 1024;
}

QByteArray UpdatePayload::inflate(const QByteArray &payload, qint64 expectedSize, qint64 limit, bool *ok,
                                  QString *error)
{
    if (payload.size() < 4)
        return refuse(ok, error, QStringLiteral("the payload is shorter than its length header"));
    const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
    const qint64 stated = (qint64(bytes[0]) << 24) | (qint64(bytes[1]) << 16) | (qint64(bytes[2]) << 8) | bytes[3];
    if (expectedSize >= 0 && stated != expectedSize)
        return refuse(ok, error,
                      QStringLiteral("the payload states %1 bytes, the manifest %2").arg(stated).arg(expectedSize));
    if (expectedSize < 0 && stated > limit)
        return refuse(ok, error, QStringLiteral("the payload states %1 bytes, more than %2").arg(stated).arg(limit));
    if (stated > qint64(std::numeric_limits<int>::max()) - 1)
        return refuse(ok, error, QStringLiteral("the payload states %1 bytes, more than fits").arg(stated));

    // Qt writes an empty file as the header alone.
    if (stated == 0 && payload.size() == 4) {
        if (ok)
            *ok = true;
        return QByteArray();
    }

    QByteArray content(int(stated), Qt::Uninitialized);
    // One byte more than stated, so a stream that goes on is noticed.
    char overflow = 0;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return refuse(ok, error, QStringLiteral("the inflater could not be set up"));
    stream.next_in = const_cast<Bytef *>(bytes + 4);
    stream.avail_in = uInt(payload.size() - 4);
    stream.next_out = reinterpret_cast<Bytef *>(content.data());
    stream.avail_out = uInt(stated);
    int result = stated > 0 ? ::inflate(&stream, Z_FINISH) : Z_BUF_ERROR;
    if (result != Z_STREAM_END && stream.avail_out == 0 && result != Z_DATA_ERROR && result != Z_MEM_ERROR
        && result != Z_NEED_DICT) {
        stream.next_out = reinterpret_cast<Bytef *>(&overflow);
        stream.avail_out = 1;
        result = ::inflate(&stream, Z_FINISH);
        if (stream.avail_out == 0) {
            inflateEnd(&stream);
            return refuse(ok, error, QStringLiteral("the payload inflates to more than its stated %1 bytes").arg(stated));
        }
    }
    const qint64 produced = qint64(stream.total_out);
    const bool trailing = stream.avail_in != 0;
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return refuse(ok, error, QStringLiteral("the payload is not a complete zlib stream"));
    if (produced != stated)
        return refuse(ok, error,
                      QStringLiteral("the payload inflates to %1 bytes, not its stated %2").arg(produced).arg(stated));
    if (trailing)
        return refuse(ok, error, QStringLiteral("the payload carries bytes after its stream"));
    if (ok)
        *ok = true;
    return content;
}
