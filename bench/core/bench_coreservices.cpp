/*
 * Times single calls into the core helpers: decompression, date parsing, number formatting and
 * token generation. Inputs are built ahead of the timed loops, and results go through
 * DoNotOptimize so that the compiler cannot drop the calls. The benchmarks share no state, so each
 * can run alone or in any order.
 */
#include <benchmark/benchmark.h>

#include <formatnumeric.h>
#include <gzip.h>
#include <qm.h>
#include <unzipper.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

namespace {

// A bars reply of about the given size: JSON-like rows of prices and volumes.
QByteArray barsReply(int size)
{
    QByteArray text;
    // The fixed seed gives the same text on each run, which keeps timings comparable. Whole rows
    // are appended, so the text can end slightly past size.
    QRandomGenerator random(11);
    while (text.size() < size) {
        text += R"({"date":"2017-03-08T09:30:00","open":)" + QByteArray::number(random.bounded(10000) / 100.0)
            + R"(,"volume":)" + QByteArray::number(random.bounded(1000000)) + "},";
    }
    return text;
}

void BM_gUncompress(benchmark::State &state)
{
    const QByteArray plain = barsReply(static_cast<int>(state.range(0)));
    const QByteArray body = Gzip::compress(plain);
    for (auto _ : state)
        benchmark::DoNotOptimize(Unzipper::gUncompress(body));
    // Counts the uncompressed bytes, so the reported rate is output produced, not compressed input
    // read.
    state.SetBytesProcessed(state.iterations() * plain.size());
}
BENCHMARK(BM_gUncompress)->Arg(16 << 10)->Arg(1 << 20)->Arg(16 << 20);

void BM_dateTimeToMSecFromEpoch(benchmark::State &state)
{
    const QString text = QStringLiteral("2017-03-08T09:30:00.000-05:00");
    for (auto _ : state)
        benchmark::DoNotOptimize(QM::dateTimeToMSecFromEpoch(text));
}
BENCHMARK(BM_dateTimeToMSecFromEpoch);

void BM_movingDecimals(benchmark::State &state)
{
    float value = 1234567.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatNumeric::movingDecimals(value, 0, 2, true, true));
        value += 1.0f;
    }
}
BENCHMARK(BM_movingDecimals);

void BM_generateSecretToken(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QM::generateSecretToken());
}
BENCHMARK(BM_generateSecretToken);

} // namespace

BENCHMARK_MAIN();
