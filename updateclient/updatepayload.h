#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QCryptographicHash;
class QIODevice;

// A file of the update repository travels in Qt's compressed form: a 4-byte
// big-endian length of the content followed by a zlib stream. qUncompress
// believes that length and grows its buffer for as long as the stream goes
// on, so a hostile payload could claim or inflate to any size. This reader
// never takes more than the length the signed manifest allows, and inflates a
// chunk at a time.
class UpdatePayload
{
public:
    UpdatePayload() = delete;

    // The content of payload. expectedSize is the file's size from the
    // manifest (the stated length must equal it), or -1 when the manifest
    // gives none; then the stated length may be at most limit. A stream that
    // inflates to more or less than its stated length, or that does not end,
    // is refused. ok (when given) tells an empty file from a refusal.
    static QByteArray inflate(const QByteArray &payload, qint64 expectedSize, qint64 limit, bool *ok,
                              QString *error = nullptr);

    enum class Result { Inflated, Refused, WriteFailed };
    // The same for a payload in a file, inflated into contentPath (created or
    // truncated; removed unless the result is Inflated), so that the memory it
    // takes stays small whatever the sizes. checksum (when given) receives the
    // content's checksum text (UpdateManifest::checksumOf). WriteFailed: the
    // payload could not be read or the content not written here, which says
    // nothing about the payload.
    static Result inflateFile(const QString &payloadPath, const QString &contentPath, qint64 expectedSize,
                              qint64 limit, QString *checksum = nullptr, QString *error = nullptr);

    // The largest payload a file of that size can honestly need: zlib's worst
    // case for incompressible data plus the length header, with room to spare.
    static qint64 payloadLimit(qint64 size);

private:
    static Result inflateStream(QIODevice &in, QIODevice &out, qint64 expectedSize, qint64 limit,
                                QCryptographicHash *hash, QString *error);
};
