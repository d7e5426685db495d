// End to end over loopback: the local Level I server streams the synthetic
// market as fast as the connection drains; the client decodes every frame and
// hands every packet to the listing store's real-time processor, the way the
// data layer routes it (through the GUI thread). After the full initial data
// (both days) the live stream runs for a fixed time; then the server stops
// producing, the client drains, and the three counts (frames sent, packets
// decoded, packets processed) must agree.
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
    void onPackets(const DataPacketBatch &packets)
    {
        count.fetch_add(packets.size(), std::memory_order_relaxed);
    }
};

void waitFor(const std::function<bool()> &done, int milliseconds)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    qRegisterMetaType<DataPacketPtr>("DataPacketPtr");
    qRegisterMetaType<DataPacketBatch>("DataPacketBatch");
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
    provider->setPullPreviousDay(true);

    std::atomic<bool> live{false};
    std::atomic<qint64> handed{0};
    QElapsedTimer clock;
    clock.start();
    qint64 initialDoneAt = 0;
    QObject::connect(parser, &LiveDataParser::initialDataReceived, &app, [&] {
        if (!decodeOnly && !direct)
            live = true;
        initialDoneAt = clock.elapsed();
        store.finishProcessingInitialData();
        store.start();
    });
    // The data layer switches to the live path on initialDataReceived, so the
    // record that completes the count (emitted right after that signal) is
    // the first live packet. Off the GUI thread the switch is made on the
    // decoder's thread at the same point.
    if (decodeOnly || direct) {
        QObject::connect(parser, &LiveDataParser::initialDataReceived, parser, [&] { live = true; },
                         Qt::DirectConnection);
    }
    auto liveFromHere = [&]() { return live.load(std::memory_order_relaxed); };
    auto applyInitial = [&store](const DataPacketBatch &packets) {
        for (const DataPacketPtr &p : packets)
            store.setValues(p->values, p->listingId, p->day);
    };
    if (decodeOnly) {
        QObject::connect(parser, &LiveDataParser::packetsDecoded, parser, [&](const DataPacketBatch &packets) {
            if (liveFromHere()) {
                handed.fetch_add(packets.size(), std::memory_order_relaxed);
                processed.count.fetch_add(packets.size(), std::memory_order_relaxed);
            } else {
                QMetaObject::invokeMethod(&store, [applyInitial, packets] { applyInitial(packets); });
            }
        }, Qt::DirectConnection);
    } else if (direct) {
        // Initial packets still go to the GUI thread (the store inserts
        // listings there); live packets leave from the decoder's thread.
        QObject::connect(parser, &LiveDataParser::packetsDecoded, parser, [&](const DataPacketBatch &packets) {
            if (liveFromHere()) {
                handed.fetch_add(packets.size(), std::memory_order_relaxed);
                store.setLiveValues(packets);
            } else {
                QMetaObject::invokeMethod(&store, [applyInitial, packets] { applyInitial(packets); });
            }
        }, Qt::DirectConnection);
    } else {
        QObject::connect(parser, &LiveDataParser::packetsDecoded, &app, [&](const DataPacketBatch &packets) {
            if (live.load(std::memory_order_relaxed)) {
                handed.fetch_add(packets.size(), std::memory_order_relaxed);
                store.setLiveValues(packets);
            } else {
                applyInitial(packets);
            }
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
        if (processed.count.load() >= sent + 1)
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
    // Live packets: every frame the server streamed, and the completing record.
    const bool none_lost = processedLive == sent + 1 && handed.load() == sent + 1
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
