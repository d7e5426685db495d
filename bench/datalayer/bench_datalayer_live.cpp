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
#include <leveloneserver.h>
#include <leveltwoserver.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <predictionlevelsserver.h>
#include <quoteproxyserver.h>
#include <realtimedataprocessor.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <functional>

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

bool waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    // The benchmark's settings and save folder stay out of the user's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TimeZone::init();
    int seconds = 10;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.toInt() > 0)
            seconds = a.toInt();
    }

    // The peers on a thread of their own, as in a process of their own.
    QThread peerThread;
    peerThread.start();
    QObject anchor;
    anchor.moveToThread(&peerThread);
    SyntheticMarket *market = nullptr;
    LevelOneServer *levelOne = nullptr;
    LevelTwoServer *levelTwo = nullptr;
    PredictionLevelsServer *augur = nullptr;
    QuoteProxyServer proxy;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            market = new SyntheticMarket(SyntheticMarket::Options());
            levelOne = new LevelOneServer(market);
            // From the stream's start; the window opens once the data
            // layer has finished starting.
            levelOne->setFlood(true);
            levelOne->listen(0);
            levelTwo = new LevelTwoServer(market);
            levelTwo->listen(0);
            augur = new PredictionLevelsServer(market);
            augur->listen(0);
            proxy.serveMarket(*market);
        },
        Qt::BlockingQueuedConnection);
    proxy.listen();
    proxy.setServerList({
        {QStringLiteral("level1Server1"), QStringLiteral("127.0.0.1:%1").arg(levelOne->port())},
        {QStringLiteral("level2Server1"), QStringLiteral("127.0.0.1:%1").arg(levelTwo->port())},
        {QStringLiteral("augurServer"), QStringLiteral("127.0.0.1:%1").arg(augur->port())},
        {QStringLiteral("proxyServerAddress"), proxy.servletUrl()},
        {QStringLiteral("chatInstanceAddress"), proxy.hostAndPort()},
    });
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("serverListAddress"), proxy.serverListUrl());
    }
    ServerConfiguration::instance()->getServerList();
    ServerConfiguration::instance()->waitForServerList();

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
    applied.moveToThread(store->realTimeDataProcessor()->thread());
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
    QMetaObject::invokeMethod(&anchor, [&] { levelOne->setFlood(false); }, Qt::BlockingQueuedConnection);

    // Drain: until nothing more arrives for two seconds.
    qint64 sent = 0;
    qint64 previous = -1;
    for (int idle = 0; idle < 20;) {
        QMetaObject::invokeMethod(&anchor, [&] { sent = levelOne->liveFramesSent(); }, Qt::BlockingQueuedConnection);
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
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            delete augur;
            delete levelTwo;
            delete levelOne;
            delete market;
        },
        Qt::BlockingQueuedConnection);
    proxy.stop();
    peerThread.quit();
    peerThread.wait();
    return noneLost ? 0 : 2;
}
