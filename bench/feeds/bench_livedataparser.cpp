// The Level I decoder alone, on one core, over streams made by the local
// server's encoder from the synthetic market: the live mix (quotes, trades,
// size and status records) and a full initial data (both days). Each figure
// is also given as a multiple of a plain memcpy of the same bytes. The
// decoder's batches are let go as soon as they are emitted, so they come back
// to its pool as they would from a processor that keeps up.
//
// For scale, BM_ReferenceDecode* run a plain decoder of the same format into
// a fixed array of records (no batches, no signals): what the format allows.
//
// Targets: the live mix at 20M frames/s or more (at least 1/8 of the
// reference); the initial data at 2M records/s or more.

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

// Builds two encoded byte streams once, then times two decoders over them in memory, with no
// socket involved. Each benchmark fetches its stream before the timed loop, so generating and
// encoding cost nothing in the figures. The frame count kept beside the bytes is the check on the
// work: a decoder that yields another number of packets or frames makes its benchmark fail. Both
// streams come from one shared market, and the same copy measurement scales both decoders, so
// their multiples can be compared.
struct Stream
{
    QByteArray bytes;
    qint64 frames = 0;
};

// Built on first use, so main can set up the time zones before it exists. The fixed date keeps the
// streams from depending on the day of the run. liveMix() runs generate on the same instance that
// initialData() reads.
SyntheticMarket &market()
{
    static SyntheticMarket m([] {
        SyntheticMarket::Options o;
        o.today = QDate(2024, 6, 12);
        return o;
    }());
    return m;
}

// Encodes one million generated events, one frame for each, on the first call; later calls return
// the same bytes.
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
                // The loop starts after generate has finished, so this reads the quote as the
                // whole run left it, not as it stood at this event. Only the epoch time is the
                // event's own.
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

// Writes one frame per listing and day, day 1 before day 0, so frames ends at twice the listing
// count.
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

// Takes the fastest of 20 copies, which leaves out runs disturbed by other work. The vector is
// zero-filled first, so its pages are already touched when timing starts.
double memcpySeconds(const QByteArray &bytes)
{
    std::vector<char> target(size_t(bytes.size()));
    double best = 1e9;
    for (int k = 0; k < 20; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(target.data(), bytes.constData(), size_t(bytes.size()));
        // These two calls make the compiler treat the copied bytes as used; without them it could
        // drop the copy.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Feeds the whole stream to one parser per iteration. The parser lives across iterations, so its
// batch pool is warm after the first.
void decodeStream(benchmark::State &state, const Stream &stream)
{
    LiveDataParser parser(nullptr, 0);
    parser.setQMFieldTodayTranslationMap(FieldInfo::levelOneTranslationMap());
    // Past the stream header and the initial count: the decoder's live state.
    const char header[2] = {0, 0};
    parser.decode(header, 2);
    qint64 packets = 0;
    // Connected without a receiver object, the lambda runs directly inside decode, so the count is
    // complete when decode returns and its small cost is part of the measured time.
    QObject::connect(&parser, &LiveDataParser::packetsDecoded,
                     [&packets](const DataPacketBatchPtr &batch) { packets += batch->size(); });
    const double copy = memcpySeconds(stream.bytes);
    double decodeTotal = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int consumed = parser.decode(stream.bytes.constData(), stream.bytes.size());
        decodeTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A smaller result would mean that bytes were left over as an unfinished frame, and the
        // rates below would claim work not done.
        if (consumed != stream.bytes.size())
            state.SkipWithError("stream not consumed whole");
    }
    state.counters["frames/s"] = benchmark::Counter(double(stream.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(stream.bytes.size()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    // Mean decode time over copy time: 40 ms in 20 iterations is 2 ms each, and against a copy of
    // 0.5 ms that gives 4.
    state.counters["x_memcpy"] = decodeTotal / double(state.iterations()) / copy;
    state.counters["frames"] = double(stream.frames);
    if (packets != stream.frames * state.iterations())
        state.SkipWithError("packets lost");
}

// The same frames decoded into plain records, reused for every frame.
struct ReferenceRecord
{
    qint32 listing;
    qint8 type;
    quint16 values;
    struct Value
    {
        // For the fixed-layout frames field stays 0 and kind 1; for the others both come from the
        // code table.
        quint16 field;
        quint8 kind;
        qint64 bits;
    } value[256];
};

// Widens each byte before shifting, so a high first byte cannot shift into the sign of an int.
// Bytes 0, 0, 1, 2 give 258.
inline quint32 referenceBe32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Walks the frames by their lengths, overwriting the one record each time, and returns how many
// were whole. A cut-off last frame ends the walk uncounted, which the caller sees as a mismatch.
qint64 referenceDecode(const QByteArray &bytes, const std::vector<FieldInfo> &codes, ReferenceRecord &out)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const int size = bytes.size();
    qint64 frames = 0;
    qint64 checksum = 0;
    int offset = 0;
    while (offset < size) {
        const auto type = qint8(data[offset]);
        int header = 1;
        // Types 1 and 2 have a one-byte header and a fixed body: type 1 takes 17 bytes in all, a
        // listing and three values; type 2 takes 13, with two values. The 12 is replaced below for
        // other types.
        int length = type == 1 ? 16 : 12;
        if (type != 1 && type != 2) {
            if (size - offset < 3)
                break;
            header = 3;
            // The length is two bytes, high byte first, and counts the body without the three
            // header bytes.
            length = (data[offset + 1] << 8) | data[offset + 2];
        }
        if (size - offset < header + length)
            break;
        const uchar *body = data + offset + header;
        out.listing = qint32(referenceBe32(body));
        out.type = type;
        out.values = 0;
        if (type == 1 || type == 2) {
            for (int k = 4; k + 4 <= length; k += 4)
                out.value[out.values++] = {0, 1, qint64(referenceBe32(body + k))};
        } else {
            // Each record is a two-byte code, a one-byte width and the value. Stopping at 256
            // values keeps writes inside the fixed array.
            for (int record = 4; record + 3 <= length && out.values < 256;) {
                const int code = (body[record] << 8) | body[record + 1];
                const int width = body[record + 2];
                const int value = record + 3;
                // Codes without a field are passed over, as is a value that would run beyond the
                // body.
                if (code < int(codes.size()) && codes[size_t(code)].field != SimpleListingFieldEnum::eCount
                    && value + width <= length) {
                    qint64 bits = 0;
                    // Gathers at most eight bytes, high byte first, without sign extension.
                    for (int b = 0; b < width && b < 8; ++b)
                        bits = (bits << 8) | body[value + b];
                    out.value[out.values++] = {quint16(codes[size_t(code)].field), quint8(codes[size_t(code)].type), bits};
                }
                // Moves on by the stated width even when the value was skipped, so the next record
                // is found: from 4 with width 4, the next starts at 11.
                record = value + width;
            }
        }
        // Ties the result to the decoded fields, so the compiler cannot discard the decoding.
        checksum += out.listing + out.values;
        ++frames;
        offset += header + length;
    }
    benchmark::DoNotOptimize(checksum);
    return frames;
}

void referenceStream(benchmark::State &state, const Stream &stream)
{
    const QHash<int, FieldInfo> map = FieldInfo::levelOneTranslationMap();
    // A flat table replaces a hash lookup per record. The map's keys index it directly, so they
    // must lie between 0 and 255.
    std::vector<FieldInfo> codes(256);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        codes[size_t(it.key())] = it.value();
    ReferenceRecord record;
    const double copy = memcpySeconds(stream.bytes);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (referenceDecode(stream.bytes, codes, record) != stream.frames)
            state.SkipWithError("frames lost");
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["frames/s"] = benchmark::Counter(double(stream.frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_memcpy"] = total / double(state.iterations()) / copy;
}

void BM_ReferenceDecodeLiveMix(benchmark::State &state)
{
    referenceStream(state, liveMix());
}

void BM_ReferenceDecodeInitialData(benchmark::State &state)
{
    referenceStream(state, initialData());
}

void BM_DecodeLiveMix(benchmark::State &state)
{
    decodeStream(state, liveMix());
}

void BM_DecodeInitialData(benchmark::State &state)
{
    decodeStream(state, initialData());
}

// Gives the raw copy rate of the live bytes as a benchmark of its own, beside the multiples.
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

// Real time makes the per-second counters divide by wall-clock time, the same kind of clock the
// multiples use.
BENCHMARK(BM_DecodeLiveMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeInitialData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceDecodeLiveMix)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceDecodeInitialData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before the benchmarks run, since the first of them builds the market.
    TimeZone::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
