// Live Level I throughput through the data layer's own route: the local
// Level I server floods the stream as fast as the connection drains, and
// every packet goes socket -> decoder thread -> data layer (GUI thread) ->
// listing store -> real-time processor thread, exactly as in the program.
// The data layer starts up in full against the local peers first (both days
// of initial data; the record that completes it takes the initial route, as
// the data layer routes it); the live window then runs for a fixed time with
// the change signals on, the flood stops, the client drains, and the counts
// of frames sent, frames decoded and packets applied must agree.
//
// The change ticks are watched on the GUI thread while the road runs flat
// out: how long each one keeps the GUI thread emitting valuesChanged, how
// many listings it carries, and how far apart the ticks are.
//
// Targets: at least 1.5M packets/s applied over the 10 s, no second below
// 1M, none lost; a change tick with every listing changed takes at most
// 20 ms of the GUI thread, and the ticks keep their period. The window opens
// two seconds after start-up (which are shown too).
//
// What each thread of the road spends per packet is printed as well (from
// the scheduler's count of its time): a busy machine stretches the seconds
// but not that, so the busiest thread's figure tells what the road carries
// with a core for each of its threads.
//
// The process's resident memory is printed at the window's start and each
// minute of it, with the market events the subscribed listings' lists hold
// (they keep every event while they live), so a long run (e.g. 600 s) shows
// whether anything on the road keeps growing, and what.
//
// Arguments: [seconds] (default 10) [--benchmark_out=FILE]: with the second,
// the window's figure is also written there as scripts/bench reads results
// (the case "LevelOneRoad", its counter "ms_per_million_packets"; 66.7 is
// 15 M packets/s), and a run that lost packets counts as failed.
#include "../benchhome.h"
#include "localpeers.h"
#include "../../tests/core/storetestaccess.h"

#include <listingdatastore.h>
#include <livedataparser.h>
#include <eventsdatabase.h>
#include <eventsmodel.h>
#include <livedataprovider.h>
#include <marketdataprovider.h>
#include <realtimedataprocessor.h>
#include <timezone.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <vector>
#include <cstdio>
#include <ctime>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Lives on the real-time processor's thread and is connected after the
// processor: each hand-over reaches it right after the processor has applied
// it, so its count is the number of packets applied (by the processor's
// thread; its other lanes, where a hand-over is shared, are at most their
// queue's few hand-overs behind).
class AppliedCounter : public QObject
{
public:
    std::atomic<qint64> count{0};
    std::atomic<qint64> handOvers{0};
    // Trades of subscribed listings: the GUI thread hears of each of them.
    std::atomic<qint64> subscribedTrades{0};
    void onHandOver(const DataPacketBatchPtr &batch)
    {
        count.fetch_add(batch->size(), std::memory_order_relaxed);
        subscribedTrades.fetch_add(batch->subscribedTradeCount(), std::memory_order_relaxed);
        handOvers.fetch_add(1, std::memory_order_relaxed);
    }
};

// On the GUI thread: the change ticks as they are emitted. A tick starts with
// its first valuesChanged and ends when the GUI thread is back in its event
// loop (a call queued at the first signal runs then).
class TickWatch : public QObject
{
public:
    struct Tick
    {
        qint64 startNs = 0;
        qint64 endNs = 0;
        // The GUI thread's own time, which a busy machine does not stretch.
        qint64 cpuNs = 0;
        int listings = 0;
    };
    QVector<Tick> ticks;
    bool watching = false;

    void onValuesChanged(const ListingId &, const QList<int> &fields, const QList<QVariant> &values)
    {
        // What a receiver of the lists does at the least: reads them.
        benchmark::DoNotOptimize(fields.size() + values.size());
        if (!watching)
            return;
        if (!m_inTick) {
            m_inTick = true;
            ticks.append({m_clock.nsecsElapsed(), 0, threadCpuNs(), 0});
            QMetaObject::invokeMethod(
                this,
                [this] {
                    ticks.last().endNs = m_clock.nsecsElapsed();
                    ticks.last().cpuNs = threadCpuNs() - ticks.last().cpuNs;
                    m_inTick = false;
                },
                Qt::QueuedConnection);
        }
        ++ticks.last().listings;
    }
    void start()
    {
        m_clock.start();
        watching = true;
    }

private:
    static qint64 threadCpuNs()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
    }

    QElapsedTimer m_clock;
    bool m_inTick = false;
};

// The CPU time a thread of this process has had, in ns, from the scheduler's
// own count (exact, unlike the tick-based one).
qint64 threadCpuNs(pid_t tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/schedstat").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().split(' ').value(0).toLongLong();
}

pid_t currentTid()
{
    return pid_t(syscall(SYS_gettid));
}

// The processor's lane threads, by the name each gives itself.
std::vector<std::pair<pid_t, QByteArray>> laneThreads()
{
    std::vector<std::pair<pid_t, QByteArray>> lanes;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = comm.readAll().trimmed();
        if (name.startsWith("Store lane"))
            lanes.emplace_back(pid_t(task.toInt()), "lane " + name.mid(11));
    }
    std::sort(lanes.begin(), lanes.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return lanes;
}

constexpr int SettleSeconds = 2;

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

qint64 marketEventsHeld(MarketDataProvider &provider, const QList<ListingId> &listings)
{
    EventsDatabase *events = provider.eventsDatabase();
    qint64 held = 0;
    for (const ListingId &id : listings) {
        if (events->hasProcessor(id))
            held += events->getModelForListing(id)->rowCount();
    }
    return held;
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TimeZone::init();
    int seconds = 10;
    QString resultsFile;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.toInt() > 0)
            seconds = a.toInt();
        else if (a.startsWith(QLatin1String("--benchmark_out=")))
            resultsFile = a.mid(int(qstrlen("--benchmark_out=")));
    }

    // From the stream's start; the window opens once the data layer has
    // finished starting.
    LocalPeers peers(true);
    peers.loadServerList();

    QElapsedTimer clock;
    clock.start();
    auto provider = std::make_unique<MarketDataProvider>(QStringLiteral("bench@example.com"));
    bool started = false;
    bool success = false;
    QObject::connect(provider.get(), &MarketDataProvider::startingFinished, [&](bool ok) {
        started = true;
        success = ok;
    });
    ListingDatastore *store = provider->listingDatastore();
    AppliedCounter applied;
    applied.moveToThread(StoreAccess::realTimeDataProcessor(*store)->thread());
    QObject::connect(store, &ListingDatastore::sendDataToProcessing, &applied, &AppliedCounter::onHandOver,
                     Qt::QueuedConnection);

    if (!waitFor([&] { return started; }, 120000) || !success) {
        std::fprintf(stderr, "the data layer did not start\n");
        return 1;
    }
    const qint64 listings = store->listingIds(ListingDatastore::Today).size();
    std::printf("started after %lld ms with %lld listings per day\n", (long long)clock.elapsed(), (long long)listings);
    LiveDataProvider *connection = provider->levelOneConnection(provider->levelOneInstances().value(0));
    LiveDataParser *parser = connection->parser();

    // The threads of the road, to see what each costs per packet (a busy
    // machine stretches the seconds, not a thread's own time).
    std::atomic<pid_t> decoderTid{0};
    QObject::connect(parser, &LiveDataParser::packetsDecoded, parser,
                     [&decoderTid](const DataPacketBatchPtr &) { decoderTid = currentTid(); }, Qt::DirectConnection);
    pid_t processorTid = 0;
    QMetaObject::invokeMethod(StoreAccess::realTimeDataProcessor(*store), [&] { processorTid = currentTid(); },
                              Qt::BlockingQueuedConnection);
    pid_t socketTid = 0;
    QMetaObject::invokeMethod(connection, [&] { socketTid = currentTid(); }, Qt::BlockingQueuedConnection);
    pid_t serverTid = 0;
    peers.onPeerThread([&] { serverTid = currentTid(); });
    const pid_t guiTid = currentTid();
    waitFor([&] { return decoderTid.load() != 0; }, 5000);
    struct RoadThread
    {
        QByteArray name;
        pid_t tid;
        qint64 startNs;
    };
    // The processor's lane threads (named "Store lane N") start with its first
    // hand-over shared among them; the settle seconds below have passed by
    // the time they are looked up.
    std::vector<RoadThread> road = {{"socket", socketTid, 0}, {"decoder", decoderTid.load(), 0}, {"GUI", guiTid, 0},
                                    {"processor", processorTid, 0}, {"peer (server)", serverTid, 0}};

    // The change signals on, as the program has them once its window is up.
    TickWatch tickWatch;
    QObject::connect(store, &ListingDatastore::valuesChanged, &tickWatch, &TickWatch::onValuesChanged);
    store->finishProcessingInitialData();
    provider->setEmitSignals(true);
    tickWatch.start();

    // The first seconds after start-up belong to start-up still: the GUI
    // thread subscribes the prediction levels' listings and answers their
    // replies, and the previous-day file is written on the thread pool. They
    // are shown, and the window opens after them.
    {
        qint64 last = applied.count.load();
        for (int s = 1; s <= SettleSeconds; ++s) {
            QElapsedTimer second;
            second.start();
            waitFor([&] { return second.elapsed() >= 1000; }, 2000);
            const qint64 now = applied.count.load();
            std::printf("  start-up second %d: %9lld packets applied\n", s, (long long)(now - last));
            last = now;
        }
    }
    for (const auto &[tid, name] : laneThreads())
        road.push_back({name, tid, 0});
    for (RoadThread &thread : road)
        thread.startNs = threadCpuNs(thread.tid);
    const qint64 appliedAtStart = applied.count.load();
    const qint64 handOversAtStart = applied.handOvers.load();
    const qint64 subscribedAtStart = applied.subscribedTrades.load();
    QElapsedTimer window;
    window.start();
    qint64 last = appliedAtStart;
    qint64 slowest = -1;
    const QList<ListingId> todaysListings = store->listingIds(ListingDatastore::Today);
    std::printf("  resident memory at the window's start: %.0f MB, market events held: %lld\n", residentMb(),
                (long long)marketEventsHeld(*provider, todaysListings));
    for (int s = 1; s <= seconds; ++s) {
        waitFor([&] { return window.elapsed() >= s * 1000; }, 2000);
        const qint64 now = applied.count.load();
        slowest = slowest < 0 ? now - last : std::min(slowest, now - last);
        std::printf("  second %2d: %9lld packets applied\n", s, (long long)(now - last));
        if (s % 60 == 0)
            std::printf("  resident memory after %d min: %.0f MB, market events held: %lld\n", s / 60, residentMb(),
                        (long long)marketEventsHeld(*provider, todaysListings));
        last = now;
    }
    const double elapsed = window.elapsed() / 1000.0;
    const qint64 inWindow = applied.count.load() - appliedAtStart;
    const qint64 handOversInWindow = applied.handOvers.load() - handOversAtStart;
    const qint64 subscribedInWindow = applied.subscribedTrades.load() - subscribedAtStart;
    tickWatch.watching = false;
    std::vector<qint64> roadNs(road.size());
    for (size_t i = 0; i < road.size(); ++i)
        roadNs[i] = threadCpuNs(road[i].tid) - road[i].startNs;
    peers.onPeerThread([&] { peers.levelOne->setFlood(false); });

    // Drain: until nothing more arrives for two seconds.
    qint64 sent = 0;
    qint64 previous = -1;
    for (int idle = 0; idle < 20;) {
        peers.onPeerThread([&] { sent = peers.levelOne->liveFramesSent(); });
        waitFor([] { return false; }, 100);
        const qint64 now = applied.count.load();
        idle = now == previous ? idle + 1 : 0;
        previous = now;
    }
    const qint64 appliedLive = applied.count.load();
    std::printf("live window: %.2f s, %lld packets applied: %.0f packets/s (slowest second %lld)\n", elapsed,
                (long long)inWindow, inWindow / elapsed, (long long)slowest);
    std::printf("hand-overs to the processor: %lld, %.0f packets each on average\n", (long long)handOversInWindow,
                handOversInWindow ? double(inWindow) / double(handOversInWindow) : 0.0);
    std::printf("trades of subscribed listings (heard of on the GUI thread): %lld, %.1f %% of the packets\n",
                (long long)subscribedInWindow, inWindow ? 100.0 * double(subscribedInWindow) / double(inWindow) : 0.0);

    // The ticks of the window but its first and last (cut by its ends).
    QVector<TickWatch::Tick> ticks = tickWatch.ticks;
    if (ticks.size() > 2)
        ticks = ticks.mid(1, ticks.size() - 2);
    double longest = 0;
    double total = 0;
    double longestCpu = 0;
    double totalCpu = 0;
    double widestGap = 0;
    int fewestListings = ticks.isEmpty() ? 0 : ticks.first().listings;
    for (int i = 0; i < ticks.size(); ++i) {
        const double ms = double(ticks[i].endNs - ticks[i].startNs) / 1e6;
        longest = std::max(longest, ms);
        total += ms;
        const double cpuMs = double(ticks[i].cpuNs) / 1e6;
        longestCpu = std::max(longestCpu, cpuMs);
        totalCpu += cpuMs;
        fewestListings = std::min(fewestListings, ticks[i].listings);
        if (i > 0)
            widestGap = std::max(widestGap, double(ticks[i].startNs - ticks[i - 1].startNs) / 1e6);
    }
    std::printf("change ticks on the GUI thread: %d in the window, at least %d listings each; emitting took %.1f ms "
                "on average, %.1f ms at most (GUI thread time %.1f ms on average, %.1f ms at most); ticks at most "
                "%.0f ms apart (period %d ms)\n",
                int(ticks.size()), fewestListings, ticks.isEmpty() ? 0.0 : total / ticks.size(), longest,
                ticks.isEmpty() ? 0.0 : totalCpu / ticks.size(), longestCpu, widestGap,
                ListingDatastore::changePeriodAt(TimeZone::currentMarketWallTime().time()));

    // Per packet applied in the window, what each thread of the road spent;
    // the busiest of the client's threads bounds the road on a machine with
    // a core for each.
    double busiest = 0;
    QByteArray busiestName;
    std::printf("CPU time per packet applied:");
    for (size_t i = 0; i < road.size(); ++i) {
        const double perPacket = inWindow ? double(roadNs[i]) / double(inWindow) : 0.0;
        std::printf(" %s %.0f ns%s", road[i].name.constData(), perPacket, i + 1 < road.size() ? "," : "\n");
        if (road[i].tid != serverTid && perPacket > busiest) {
            busiest = perPacket;
            busiestName = road[i].name;
        }
    }
    std::printf("the busiest client thread (%s) could carry %.2fM packets/s on a core of its own\n", busiestName.constData(),
                busiest > 0 ? 1e3 / busiest : 0.0);

    // Counted on both sides: every live frame the server sent was decoded
    // (the decoder also counted the initial records, the day marker and the
    // keep-alives) and applied (the record that completed the initial data
    // went the initial way, so the counter never saw it).
    const qint64 decoded = parser->getNumPacketsReceived();
    const qint64 initialRecords = 2 * listings + 1;
    const bool noneLost = appliedLive == sent && decoded >= sent + initialRecords;
    std::printf("after draining: server sent %lld live frames, client decoded %lld frames (%lld of them initial "
                "records or keep-alives), processor applied %lld; %s\n",
                (long long)sent, (long long)decoded, (long long)(decoded - sent), (long long)appliedLive,
                noneLost ? "none lost" : "PACKETS LOST");

    if (!resultsFile.isEmpty()) {
        QJsonObject run{{QStringLiteral("name"), QStringLiteral("LevelOneRoad")},
                        {QStringLiteral("run_name"), QStringLiteral("LevelOneRoad")},
                        {QStringLiteral("run_type"), QStringLiteral("iteration")},
                        {QStringLiteral("ms_per_million_packets"), inWindow ? elapsed * 1e9 / double(inWindow) : 0.0}};
        if (!noneLost)
            run.insert(QStringLiteral("error_occurred"), true);
        QFile out(resultsFile);
        if (!out.open(QIODevice::WriteOnly)
            || out.write(QJsonDocument(QJsonObject{{QStringLiteral("benchmarks"), QJsonArray{run}}}).toJson()) < 0) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(resultsFile));
            return 1;
        }
    }

    provider.reset();
    return noneLost ? 0 : 2;
}
