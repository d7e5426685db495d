// The prediction-levels decoder (AugurDataParser): 16-bit length-prefixed
// gzip frames of records. The first input byte picks how the rest is cut
// into arrivals.
//
// Whatever the bytes: no crash, no hang, no frame inflated past its cap; and
// the records reported are the same however the stream was cut.

#include "fuzzsupport.h"

#include <augurdataparser.h>

#include <QStringList>

namespace {

// Joins the pairs in list order, so a reordering counts as a difference too: (101.5, 3) and
// (99.25, 1) give "101.5/3,99.25/1", and an empty list gives empty text.
QString levels(const QList<QPair<double, int>> &list)
{
    QStringList parts;
    for (const auto &level : list)
        parts << QString::number(level.first, 'g', 17) + QLatin1Char('/') + QString::number(level.second);
    return parts.join(QLatin1Char(','));
}

// Seventeen significant digits tell any two unequal finite doubles apart, so comparing the texts
// loses no precision. As text a NaN also matches itself, which it would not as a double.
QString number(double value)
{
    return QString::number(value, 'g', 17);
}

struct Decoding
{
    QStringList records;
    // Compared beside the records, since a frame that reports no record would leave no trace in
    // them.
    quint64 frames = 0;
};

// Each call uses a new parser, so no partial frame carries over from one decoding to the next.
Decoding decode(const QByteArray &stream, int chunk)
{
    Decoding result;
    AugurDataParser parser;
    // The slots are connected before any bytes are fed, or early records would be missed. They
    // write into result by reference, which is declared before the parser and so outlives it.
    QObject::connect(&parser, &AugurDataParser::stockAdded,
                     [&result](const QString &symbol, double buy, double sell, int up, int down, double pivot,
                               const QList<QPair<double, int>> &resistances,
                               const QList<QPair<double, int>> &supports) {
                         result.records << QStringList{QStringLiteral("added"), symbol, number(buy), number(sell),
                                                       QString::number(up), QString::number(down), number(pivot),
                                                       levels(resistances), levels(supports)}
                                               .join(QLatin1Char(' '));
                     });
    QObject::connect(&parser, &AugurDataParser::stockRemoved,
                     [&result](const QString &symbol) { result.records << QStringLiteral("removed ") + symbol; });
    QObject::connect(&parser, &AugurDataParser::stockUpdated,
                     [&result](const QString &symbol, double buy, double sell, int up, int down) {
                         result.records << QStringList{QStringLiteral("updated"), symbol, number(buy), number(sell),
                                                       QString::number(up), QString::number(down)}
                                               .join(QLatin1Char(' '));
                     });
    FuzzSupport::feedInChunks(parser, stream, chunk);
    result.frames = parser.getNumPacketsReceived();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    // Gives 1 to 256 bytes per arrival; at 1, even a frame's two-byte length is split across
    // arrivals.
    const int chunk = 1 + input.byte();
    const QByteArray stream = input.rest();
    const Decoding cut = decode(stream, chunk);
    // The reference decoding gets the stream in one arrival; the lower bound keeps the chunk size
    // from being 0 when the stream is empty.
    const Decoding whole = decode(stream, std::max(1, int(stream.size())));
    FUZZ_CHECK(cut.records == whole.records);
    FUZZ_CHECK(cut.frames == whole.frames);
    return 0;
}
