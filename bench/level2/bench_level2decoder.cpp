// The Level II decoder alone, on the local server's stream: market makers'
// quotes of both kinds (type 3 and 4 frames) for a whole market, with the
// removals, price-0 updates, padded MMIDs and skipped frames it carries.
// Target: at least 5,000,000 frames per second on one core.
#include <benchmark/benchmark.h>

#include <level2dataparser.h>
#include <leveltwobooks.h>
#include <syntheticmarket.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

struct Stream
{
    LevelTwoWire::Frames frames;
    qint64 bothSides = 0;
    qint64 oneSide = 0;
};

const Stream &stream()
{
    static const Stream s = [] {
        SyntheticMarket::Options options = SyntheticMarket::smallUniverse(2000, 11);
        SyntheticMarket market(options);
        LevelTwoBooks books(&market);
        Stream out;
        for (int index = 0; index < market.listingCount(); ++index)
            books.appendSnapshot(index, out.frames);
        QVector<SyntheticMarket::Event> events;
        while (out.frames.count() < 400000) {
            events.clear();
            market.generate(4096, events);
            for (const SyntheticMarket::Event &e : qAsConst(events))
                books.appendUpdates(e, out.frames);
        }
        out.bothSides = books.counts().bothSides;
        out.oneSide = books.counts().oneSide;
        return out;
    }();
    return s;
}

void decodeAll(benchmark::State &state, Level2DataParser &parser)
{
    const Stream &s = stream();
    for (auto _ : state) {
        const int consumed = parser.decode(s.frames.bytes.constData(), s.frames.bytes.size());
        benchmark::DoNotOptimize(consumed);
    }
    state.SetItemsProcessed(state.iterations() * s.frames.count());
    state.SetBytesProcessed(state.iterations() * s.frames.bytes.size());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()) * s.frames.count(),
                                                    benchmark::Counter::kIsRate);
}

// Nothing connected: the cost of cutting and reading frames and of emitting.
void BM_Level2Decode(benchmark::State &state)
{
    Level2DataParser parser(nullptr);
    decodeAll(state, parser);
}
BENCHMARK(BM_Level2Decode)->Unit(benchmark::kMillisecond);

// A receiver on the decoder's own thread that keeps what it gets: the signal
// arguments are built and delivered.
void BM_Level2DecodeToReceiver(benchmark::State &state)
{
    Level2DataParser parser(nullptr);
    qint64 sizes = 0;
    QObject::connect(&parser, &Level2DataParser::level2DataArrived, &parser,
                     [&sizes](ListingId, const QString &mmid, float, bool, int size) { sizes += size + mmid.size(); },
                     Qt::DirectConnection);
    decodeAll(state, parser);
    benchmark::DoNotOptimize(sizes);
}
BENCHMARK(BM_Level2DecodeToReceiver)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Stream &s = stream();
    std::printf("Level II stream: %d frames (%lld type 3, %lld type 4, %d other), %d bytes\n", s.frames.count(),
                static_cast<long long>(s.bothSides), static_cast<long long>(s.oneSide),
                int(s.frames.count() - s.bothSides - s.oneSide), s.frames.bytes.size());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
