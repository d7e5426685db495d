// End to end over loopback: the local Level I server streams the synthetic
// market as fast as the connection drains; the client decodes every frame and
// hands every packet to the listing store, the way the data layer routes it
// (through the GUI thread): the initial data, up to and including the record
// that completes it (which the decoder hands over alone, right after
// initialDataReceived), to the initial-data processor, every later packet to
// the real-time processor. After the full initial data (both days) the live
// stream runs for a fixed time; then the server stops producing, the client
// drains, and the three counts (frames sent, packets decoded, packets
// processed) must agree.
//
// Arguments: [seconds] (default 10), [--direct] to hand packets to the store
// from the decoder's thread instead of through the GUI thread.

#include "../../tests/core/storetestaccess.h"

#include <fieldinfo.h>
#include <leveloneserver.h>
#include <listingdatastore.h>
#include <livedataparser.h>
#include <livedataprovider.h>
#include <realtimedataprocessor.h>
#include <syntheticmarket.h>
#include <timezone.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {

// Runs on the real-time processor's thread, queued right behind the
// processor's own call for every hand-over: when it has counted n, the
// processor has applied n.
class ProcessedCounter : public QObject
{
public:
    std::atomic<qint64> count{0};
    void onPackets(const DataPacketBatchPtr &packets)
    {
        count.fetch_add(packets->size(), std::memory_order_relaxed);
    }
};

void waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer t;
    t.start();
    // The thread sleeps in its event loop between events; the timer wakes it
    // to look again. (processEvents with a time limit never sleeps: it would
    // spin and take a core from the threads being measured.)
    QTimer look;
    look.start(5);
    while (!done() && t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qRegisterMetaType<DataPacketBatchPtr>("DataPacketBatchPtr");
    qRegisterMetaType<ListingId>("ListingId");
    qRegisterMetaType<FieldValueMap>("FieldValueMap");
    TimeZone::init();
    const QStringList args = app.arguments();
    const bool direct = args.contains(QStringLiteral("--direct"));
    // Connection and decoder alone: packets are counted where they leave the
    // decoder, and nothing else runs.
    const bool decodeOnly = args.contains(QStringLiteral("--decode-only"));
    int seconds = 10;
    for (const QString &a : args.mid(1)) {
        if (a.toInt() > 0)
            seconds = a.toInt();
    }

    // The server and its market on a thread of their own.
    QThread serverThread;
    serverThread.start();
    SyntheticMarket *market = nullptr;
    LevelOneServer *server = nullptr;
    QObject anchor;
    anchor.moveToThread(&serverThread);
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
            SyntheticMarket::Options options;
            market = new SyntheticMarket(options);
            server = new LevelOneServer(market);
            server->setFlood(true);
            server->listen(0);
        },
        Qt::BlockingQueuedConnection);
    const quint16 port = server->port();

    ListingDatastore store;
    ProcessedCounter processed;
    processed.moveToThread(StoreAccess::realTimeDataProcessor(store)->thread());
    QObject::connect(&store, &ListingDatastore::sendDataToProcessing, &processed, &ProcessedCounter::onPackets,
                     Qt::QueuedConnection);

    auto *provider = new LiveDataProvider(QStringLiteral("127.0.0.1"), port, &store, 0, QStringLiteral("bench@example.com"));
    LiveDataParser *parser = provider->parser();
    parser->setQMFieldTodayTranslationMap(FieldInfo::levelOneTranslationMap());
    parser->setMaxBatchesInFlight(LiveDataParser::DefaultBatchesInFlight);
    provider->setPullPreviousDay(true);

    // The batch that follows initialDataReceived holds the completing record
    // and nothing else: it still takes the initial route, and the batches
    // after it are live.
    std::atomic<bool> completing{false};
    std::atomic<bool> live{false};
    std::atomic<qint64> handed{0};
    QElapsedTimer clock;
    clock.start();
    qint64 initialDoneAt = 0;
    QObject::connect(parser, &LiveDataParser::initialDataReceived, parser, [&] { completing = true; },
                     Qt::DirectConnection);
    auto applyInitial = [&store, &clock, &initialDoneAt](const DataPacketBatchPtr &packets, bool last) {
        for (const DataPacket &p : *packets)
            store.setValues(p);
        if (last) {
            initialDoneAt = clock.elapsed();
            store.finishProcessingInitialData();
            store.start();
        }
    };
    // Decides on the decoder's thread, in the order of its batches.
    auto route = [&]() {
        if (live.load(std::memory_order_relaxed))
            return 2; // live
        if (completing.load(std::memory_order_relaxed)) {
            live = true;
            return 1; // the completing record
        }
        return 0; // initial
    };
    if (decodeOnly || direct) {
        QObject::connect(parser, &LiveDataParser::packetsDecoded, parser, [&](const DataPacketBatchPtr &packets) {
            const int way = route();
            if (way == 2) {
                handed.fetch_add(packets->size(), std::memory_order_relaxed);
                if (decodeOnly)
                    processed.count.fetch_add(packets->size(), std::memory_order_relaxed);
                else
                    store.setLiveValues(packets);
            } else {
                // The store inserts listings on the GUI thread only.
                QMetaObject::invokeMethod(&store, [applyInitial, packets, way] { applyInitial(packets, way == 1); });
            }
        }, Qt::DirectConnection);
    } else {
        // Through the GUI thread, as the data layer: the route is decided
        // there, in the order the batches arrive.
        auto guiCompleting = std::make_shared<bool>(false);
        auto guiLive = std::make_shared<bool>(false);
        QObject::connect(parser, &LiveDataParser::initialDataReceived, &app, [guiCompleting] { *guiCompleting = true; });
        QObject::connect(parser, &LiveDataParser::packetsDecoded, &app, [&, guiCompleting, guiLive](const DataPacketBatchPtr &packets) {
            if (*guiLive) {
                handed.fetch_add(packets->size(), std::memory_order_relaxed);
                store.setLiveValues(packets);
                return;
            }
            applyInitial(packets, *guiCompleting);
            if (*guiCompleting)
                *guiLive = true;
        });
    }
    RunnableHelper::run(provider);

    // Live once the GUI thread has applied the whole initial data.
    waitFor([&] { return initialDoneAt > 0; }, 120000);
    if (initialDoneAt <= 0) {
        std::fprintf(stderr, "the initial data did not complete\n");
        return 1;
    }
    const qint64 listings = store.listingIds(0).size();
    // The live window starts with the stream.
    const qint64 processedAtStart = processed.count.load();
    QElapsedTimer window;
    window.start();
    std::printf("initial data: %lld listings per day, complete after %lld ms\n", (long long)listings,
                (long long)initialDoneAt);
    qint64 lastProcessed = processedAtStart;
    qint64 worstSecond = -1;
    for (int s = 1; s <= seconds; ++s) {
        waitFor([&] { return window.elapsed() >= s * 1000; }, 2000);
        const qint64 now = processed.count.load();
        const qint64 inSecond = now - lastProcessed;
        lastProcessed = now;
        worstSecond = worstSecond < 0 ? inSecond : std::min(worstSecond, inSecond);
        std::printf("  second %2d: %9lld packets processed\n", s, (long long)inSecond);
    }
    const double elapsed = window.elapsed() / 1000.0;
    const qint64 processedInWindow = processed.count.load() - processedAtStart;
    QMetaObject::invokeMethod(&anchor, [&] { server->setFlood(false); }, Qt::BlockingQueuedConnection);
    qint64 sent = 0;
    // Let the frames in flight arrive, decode and be applied. After a flood
    // the socket backlog can take a long while to drain, so the drain ends
    // when every streamed frame was applied, or when neither the decoder nor
    // the processor has moved for 20 s.
    qint64 previous = -1;
    for (int idle = 0; idle < 200;) {
        QMetaObject::invokeMethod(&anchor, [&] { sent = server->liveFramesSent(); }, Qt::BlockingQueuedConnection);
        waitFor([] { return false; }, 100);
        const qint64 p = processed.count.load() + parser->getNumPacketsReceived();
        if (processed.count.load() >= sent)
            break;
        idle = p == previous ? idle + 1 : 0;
        previous = p;
    }
    // Every live packet, from the stream's start on (the counter sees only
    // packets handed to the processor, and the decoder counts the initial
    // records and keep-alives too).
    const qint64 decodedTotal = parser->getNumPacketsReceived();
    const qint64 processedLive = processed.count.load();
    // Keep-alive frames are counted by the decoder but carry no packet.
    std::printf("live window: %.2f s, %lld packets processed: %.0f packets/s (slowest second %lld)\n", elapsed,
                (long long)processedInWindow, processedInWindow / elapsed, (long long)worstSecond);
    std::printf("after draining: server sent %lld live frames; client decoded %lld frames in all (%lld initial "
                "records and keep-alives among them), handed %lld live packets on, processor applied %lld\n",
                (long long)sent, (long long)decodedTotal, (long long)(decodedTotal - sent), (long long)handed.load(),
                (long long)processedLive);
    // Live packets: every frame the server streamed (the completing record
    // went the initial way).
    const bool none_lost = processedLive == sent && handed.load() == sent
        && decodedTotal >= sent + 2 * listings + 1;
    std::printf("route: %s; %s\n",
                decodeOnly ? "socket -> decoder (packets counted as they leave it)"
                : direct   ? "decoder thread -> processor"
                           : "decoder -> GUI thread -> processor",
                none_lost ? "none lost" : "PACKETS LOST");

    provider->stop();
    waitFor([] { return false; }, 300);
    QMetaObject::invokeMethod(&anchor, [&] {
        delete server;
        delete market;
    }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return none_lost ? 0 : 2;
}
