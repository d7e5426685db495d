#pragma once

#include <QByteArray>

// Compression as the peers' clients expect it.
class Gzip
{
public:
    Gzip() = delete;

    // A gzip member with the plain 10-byte header (no name, comment or extra
    // field), as the vendor and the prediction-levels server compress; empty
    // when zlib fails.
    static QByteArray compress(const QByteArray &data);

    // A gzip member that inflates to `inflatedSize` copies of `fill`, built
    // without ever holding the inflated bytes: a compression bomb, for the
    // clients' tests. Empty when zlib fails.
    static QByteArray bomb(qint64 inflatedSize, char fill = ' ');
};
