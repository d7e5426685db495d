#pragma once

#include <QByteArray>

// Inflates the gzip bodies of the web service and the prediction-levels
// server. Stateless; safe to call from several threads at once.
class Unzipper
{
public:
    Unzipper() = delete;

    // No body of the web service or frame of the prediction levels comes
    // near this; a gzip bomb must not fill the memory.
    static constexpr qsizetype MaxOutputSize = 64 * 1024 * 1024;

    // Throws std::runtime_error("error decompressing gzipped content") when the
    // body does not inflate, and ("inflated content passes its size cap") when
    // it would inflate to more than maxOutputSize bytes (logged once); callers
    // decide what to fall back to.
    static QByteArray gUncompress(const QByteArray &body, qsizetype maxOutputSize = MaxOutputSize);
};
