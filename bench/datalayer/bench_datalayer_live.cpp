// Live Level I throughput through the data layer's own route: the local
// Level I server floods the stream as fast as the connection drains, and
// every packet goes socket -> decoder thread -> data layer (GUI thread) ->
// listing store -> real-time processor thread, exactly as in the program.
// The data layer starts up in full against the local peers first (both days
// of initial data); the live window then runs for a fixed time, the flood
// stops, the client drains, and the counts of frames sent and packets
// applied must agree.
// Target: 1M packets/s applied.
//
// Arguments: [seconds] (default 10).
#include "../benchhome.h"
#include "localpeers.h"
#include "../../tests/core/storetestaccess.h"

#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <realtimedataprocessor.h>
#include <timezone.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>

namespace {

// Lives on the real-time processor's thread and is connected after the
// processor: each hand-over reaches it right after the processor has applied
// it, so its count is the number of packets applied.
class AppliedCounter : public QObject
{
public:
    std::atomic<qint64> count{0};
    void onHandOver(const DataPacketBatch &batch) { count.fetch_add(batch.size(), std::memory_order_relaxed); }
};

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TimeZone::init();
    int seconds = 10;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.toInt() > 0)
            seconds = a.toInt();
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

    const qint64 appliedAtStart = applied.count.load();
    QElapsedTimer window;
    window.start();
    qint64 last = appliedAtStart;
    qint64 slowest = -1;
    for (int s = 1; s <= seconds; ++s) {
        waitFor([&] { return window.elapsed() >= s * 1000; }, 2000);
        const qint64 now = applied.count.load();
        slowest = slowest < 0 ? now - last : std::min(slowest, now - last);
        std::printf("  second %2d: %9lld packets applied\n", s, (long long)(now - last));
        last = now;
    }
    const double elapsed = window.elapsed() / 1000.0;
    const qint64 inWindow = applied.count.load() - appliedAtStart;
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
    // Every live frame the server sent, and the record that completed the
    // initial data (it goes the initial way; the counter never sees it).
    const bool noneLost = appliedLive == sent;
    std::printf("after draining: server sent %lld live frames, processor applied %lld; %s\n", (long long)sent,
                (long long)appliedLive, noneLost ? "none lost" : "PACKETS LOST");

    provider.reset();
    return noneLost ? 0 : 2;
}
