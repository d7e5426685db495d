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
};
