// The Level I decoder alone, on one core, over streams made by the local
// server's encoder from the synthetic market: the live mix (quotes, trades,
// size and status records) and a full initial data (both days). Each figure
// is also given as a multiple of a plain memcpy of the same bytes.

#include <benchmark/benchmark.h>

#include <fieldinfo.h>
#include <levelonewire.h>
#include <livedataparser.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

struct Stream
{
    QByteArray bytes;
    qint64 frames = 0;
};

SyntheticMarket &market()
{
    static SyntheticMarket m([] {
        SyntheticMarket::Options o;
        o.today = QDate(2024, 6, 12);
        return o;
    }());
    return m;
}

const Stream &liveMix()
{
    static const Stream stream = [] {
        Stream s;
        QVector<SyntheticMarket::Event> events;
        market().generate(1000000, events);
        for (const auto &e : events) {
            switch (e.kind) {
            case SyntheticMarket::Event::Trade:
                LevelOneWire::appendTrade(s.bytes, e.listingId, e.price, e.size, e.time);
                break;
            case SyntheticMarket::Event::Quote:
                LevelOneWire::appendQuote(s.bytes, e.listingId, e.bid, e.ask);
                break;
            case SyntheticMarket::Event::SizeChange: {
                const auto &q = market().quote(e.index);
                LevelOneWire::appendRecords(s.bytes, e.listingId,
                                            {{83, q.bidChange}, {84, q.bidSize}, {85, q.askChange}, {86, q.askSize},
                                             {87, q.mmid}, {88, e.epochTime}});
                break;
            }
            default:
                LevelOneWire::appendRecords(s.bytes, e.listingId, {{96, 1}, {105, e.epochTime}});
                break;
            }
            ++s.frames;
        }
        return s;
    }();
    return stream;
}

const Stream &initialData()
{
    static const Stream stream = [] {
        Stream s;
        for (int day = 1; day >= 0; --day) {
            for (int i = 0; i < market().listingCount(); ++i) {
                LevelOneWire::appendFieldRecords(s.bytes, market().listing(i).id, market().fieldValues(i, day));
                ++s.frames;
            }
        }
        return s;
    }();
    return stream;
}

double memcpySeconds(const QByteArray &bytes)
{
    std::vector<char> target(size_t(bytes.size()));
    double best = 1e9;
    for (int k = 0; k < 20; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(target.data(), bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void decodeStream(benchmark::State &state, const Stream &stream)
{
    LiveDataParser parser(nullptr, 0);
    parser.setQMFieldTodayTranslationMap(FieldInfo::levelOneTranslationMap());
    // Past the stream header and the initial count: the decoder's live state.
    const char header[2] = {0, 0};
    parser.decode(header, 2);
    qint64 packets = 0;
    QObject::connect(&parser, &LiveDataParser::packetsDecoded,
                     [&packets](const DataPacketBatch &batch) { packets += batch.size(); });
    const double copy = memcpySeconds(stream.bytes);
    double decodeTotal = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int consumed = parser.decode(stream.bytes.constData(), stream.bytes.size());
        decodeTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (consumed != stream.bytes.size())
            state.SkipWithError("stream not consumed whole");
    }
    state.counters["frames/s"] = benchmark::Counter(double(stream.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(stream.bytes.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    state.counters["x_memcpy"] = decodeTotal / double(state.iterations()) / copy;
    state.counters["frames"] = double(stream.frames);
    if (packets != stream.frames * state.iterations())
        state.SkipWithError("packets lost");
}

void BM_DecodeLiveMix(benchmark::State &state)
{
    decodeStream(state, liveMix());
}

void BM_DecodeInitialData(benchmark::State &state)
{
    decodeStream(state, initialData());
}

void BM_Memcpy(benchmark::State &state)
{
    const QByteArray &bytes = liveMix().bytes;
    std::vector<char> target(size_t(bytes.size()));
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.constData(), size_t(bytes.size()));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(BM_DecodeLiveMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeInitialData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TimeZone::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
