#pragma once

#include <QByteArray>

// Inflates the gzip bodies of the web service and the prediction-levels
// server. Stateless; safe to call from several threads at once.
class Unzipper
{
public:
    Unzipper() = delete;

    // Throws std::runtime_error("error decompressing gzipped content") when the
    // body does not inflate; callers decide what to fall back to.
    static QByteArray gUncompress(const QByteArray &body);
};
