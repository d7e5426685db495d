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

    // The start of a gzip member that inflates to copies of `fill` without
    // end, and a piece that may follow it, and itself, any number of times:
    // each inflates to ENDLESS_PIECE_SIZE bytes, from some thousandth of
    // that. A peer that sends the start and then pieces for as long as it is
    // read sends a bomb of any size at no cost. Empty when zlib fails.
    static constexpr int ENDLESS_PIECE_SIZE = 1 << 20;
    static QByteArray endlessStart(char fill = '\0');
    static QByteArray endlessPiece(char fill = '\0');
};
