// Where the workstation's memory goes, stage by stage, from the program's
// start to the main window with the whole market loaded (12,000 listings,
// both days) and an empty workspace, and then after the live stream has run
// for a while. It walks the path the start-up controller takes after sign-in:
// the data layer with the indicator computation installed, the loading of the
// initial data, the main window, the change signals switched on.
//
// The peers (the synthetic market's servers) run in a process of their own,
// so that every byte counted is the client's. Printed per stage: resident
// memory (now and peak), the heap in use and the heap held free by the
// allocator; then, per listing, what the listing records, their texts, the
// day tables and the indicator bars hold.
//
// Target: at most 250 MB resident at the main window.
//
// Arguments: [seconds of live stream] (default 10).

#include "../benchhome.h"
#include "../../tests/core/storetestaccess.h"

#include <applicationwindow.h>
#include <listingdata.h>
#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <marketdataprovider.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <timezone.h>
#include <utilities.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QProcess>
#include <QQmlEngine>

#include <cstdio>
#include <functional>
#include <memory>

#include <malloc.h>

namespace {

struct Memory
{
    double residentMb = 0;
    double peakMb = 0;
    double heapInUseMb = 0;
    double heapFreeMb = 0;
};

Memory measure()
{
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2)
                continue;
            if (parts[0] == "VmRSS:")
                m.residentMb = parts[1].toDouble() / 1024.0;
            else if (parts[0] == "VmHWM:")
                m.peakMb = parts[1].toDouble() / 1024.0;
        }
    }
    const struct mallinfo2 info = mallinfo2();
    m.heapInUseMb = double(info.uordblks + info.hblkhd) / 1048576.0;
    m.heapFreeMb = double(info.fordblks) / 1048576.0;
    return m;
}

// Whether the web engine's libraries are mapped into the process: they are
// loaded with the first web view, not before.
bool webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt5WebEngine");
}

void print(const char *stage, const Memory &m)
{
    std::printf("%-44s resident %7.1f MB (peak %7.1f)  heap in use %7.1f MB, held free %6.1f MB\n", stage,
                m.residentMb, m.peakMb, m.heapInUseMb, m.heapFreeMb);
}

bool waitFor(const std::function<bool()> &done, int milliseconds)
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
    return done();
}

// What malloc hands out for a request of `bytes` (16-byte steps, 8 bytes of
// header, 32 bytes at the least).
size_t chunk(size_t bytes)
{
    return std::max<size_t>(32, (bytes + 8 + 15) & ~size_t(15));
}

// A QString's heap block, or 0 for the shared empty one.
size_t textBytes(const QString &text)
{
    if (text.isNull() || text.capacity() == 0)
        return 0;
    return chunk(sizeof(QArrayData) + size_t(text.capacity() + 1) * sizeof(QChar));
}

template<class T>
size_t columnBytes(const QVector<T> &column)
{
    return column.capacity() == 0 ? 0 : chunk(sizeof(QArrayData) + size_t(column.capacity()) * sizeof(T));
}

struct StoreBreakdown
{
    qint64 records = 0;
    size_t recordBytes = 0;
    size_t textBytes = 0;
    size_t indicatorValueBytes = 0;
    size_t tableBytes = 0;
    size_t barRecordBytes = 0;
    size_t barColumnBytes = 0;
    qint64 listings = 0;
};

StoreBreakdown breakDown(ListingDatastore *store)
{
    StoreBreakdown b;
    for (int day : {int(ListingDatastore::Today), int(ListingDatastore::PreviousDay)}) {
        for (auto it = store->begin(day); it != store->end(day); ++it) {
            const ListingData &record = it.value();
            record.lockForRead();
            ++b.records;
            b.recordBytes += chunk(sizeof(ListingData));
            for (int id = ListingData::NumericFieldCount; id < SimpleListingFieldEnum::eCount; ++id)
                b.textBytes += textBytes(record.getSimpleFieldString(id));
            record.unlock();
            // A QHash node: next pointer, hash, key and the record's pointer.
            b.tableBytes += chunk(2 * sizeof(void *) + sizeof(uint) + sizeof(ListingId) + sizeof(void *));
        }
    }
    const QList<ListingId> listings = store->listingIds(ListingDatastore::Today);
    b.listings = listings.size();
    QMutexLocker locker(StoreAccess::indicatorMutex(*store));
    for (const ListingId &id : listings) {
        bool any = false;
        for (int i = 0; i < ListingDatastore::IntervalCount; ++i) {
            const TIPerListingData *bars = StoreAccess::tiPerListingData(*store, i, id);
            if (!bars)
                continue;
            any = true;
            for (const QVector<float> *column : {&bars->open, &bars->close, &bars->high, &bars->low, &bars->volume})
                b.barColumnBytes += columnBytes(*column);
            b.barColumnBytes += columnBytes(bars->time);
        }
        if (any)
            b.barRecordBytes += chunk(ListingDatastore::IntervalCount * sizeof(TIPerListingData))
                + chunk(2 * sizeof(void *) + sizeof(uint) + sizeof(ListingId) + sizeof(void *));
    }
    return b;
}

void printPerListing(const char *what, size_t bytes, qint64 listings)
{
    std::printf("  %-40s %8.0f bytes per listing  (%6.1f MB)\n", what, listings ? double(bytes) / double(listings) : 0.0,
                double(bytes) / 1048576.0);
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    // Off screen and without OpenGL, as the tests run: the graphics driver's
    // own memory (a software OpenGL under Xvfb holds some 60 MB of code) is
    // not the program's.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The log stays quiet unless start-up fails; then it tells why.
    static QStringList log;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (log.size() < 2000)
            log.append(message);
    });
    const auto failed = [](const char *what) {
        for (const QString &line : qAsConst(log))
            std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };
    TimeZone::init();
    int seconds = 10;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.toInt() > 0)
            seconds = a.toInt();
    }
    // The main window reads its "Resources/" files relative to the bundle.
    QDir::setCurrent(QStringLiteral(QUORVANE_MACOS_DIR));

    const Memory start = measure();
    print("program started", start);

    QProcess peers;
    peers.setProgram(QStringLiteral(QUORVANE_PEERS_EXE));
    peers.setArguments({QStringLiteral("--account-ca"), QDir::temp().filePath(QStringLiteral("bench-memory-ca.pem"))});
    peers.setProcessChannelMode(QProcess::SeparateChannels);
    peers.start();
    // The server list is served once every peer has its port; the account
    // lines, printed last, say so.
    QString serverList;
    bool peersReady = false;
    waitFor(
        [&] {
            while (peers.canReadLine()) {
                const QString line = QString::fromUtf8(peers.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("serverlist ")))
                    serverList = line.mid(11);
                else if (line.startsWith(QStringLiteral("account-password ")))
                    peersReady = true;
            }
            return peersReady || peers.state() == QProcess::NotRunning;
        },
        60000);
    if (!peersReady || serverList.isEmpty())
        return failed("the peers did not start");
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        settings.setValue(QStringLiteral("serverListAddress"),
                          QStringLiteral("http://%1/servers_2.1.json").arg(serverList));
    }
    ServerConfiguration::instance()->getServerList();
    ServerConfiguration::instance()->waitForServerList();

    auto provider = std::make_unique<MarketDataProvider>(QStringLiteral("bench@example.com"));
    auto *indicators = new ListingIndicatorFields(provider->listingDatastore(), provider.get(), provider.get());
    provider->listingDatastore()->setIndicatorHook(indicators);
    bool started = false;
    bool success = false;
    QObject::connect(provider.get(), &MarketDataProvider::startingFinished, [&](bool ok) {
        started = true;
        success = ok;
    });
    if (!waitFor([&] { return started; }, 180000) || !success)
        return failed("the data layer did not start");
    ListingDatastore *store = provider->listingDatastore();
    store->finishProcessingInitialData();
    const Memory loaded = measure();
    print("data layer started, initial data in", loaded);

    QQmlEngine engine;
    auto window = std::make_unique<ApplicationWindow>(provider.get(), &engine);
    window->loadApp();
    window->show();
    waitFor([] { return false; }, 1000);
    provider->setEmitSignals(true);
    waitFor([] { return false; }, 1000);
    const Memory mainWindow = measure();
    print("main window shown, empty workspace", mainWindow);

    waitFor([] { return false; }, seconds * 1000);
    const Memory live = measure();
    char liveStage[64];
    std::snprintf(liveStage, sizeof liveStage, "after %d s of the live stream", seconds);
    print(liveStage, live);

    const StoreBreakdown b = breakDown(store);
    std::printf("\n%lld listings, %lld records (both days); per listing:\n", (long long)b.listings,
                (long long)b.records);
    printPerListing("listing records (values)", b.recordBytes, b.listings);
    printPerListing("record texts", b.textBytes, b.listings);
    printPerListing("day tables", b.tableBytes, b.listings);
    printPerListing("indicator bar records", b.barRecordBytes, b.listings);
    printPerListing("indicator bar columns", b.barColumnBytes, b.listings);
    const size_t storeTotal = b.recordBytes + b.textBytes + b.tableBytes + b.barRecordBytes + b.barColumnBytes;
    printPerListing("the store in all", storeTotal, b.listings);
    printPerListing("data layer heap in use",
                    size_t(qMax(0.0, (loaded.heapInUseMb - start.heapInUseMb) * 1048576.0)), b.listings);
    std::printf("\nmain window and QML engine: %+.1f MB resident, %+.1f MB heap in use\n",
                mainWindow.residentMb - loaded.residentMb, mainWindow.heapInUseMb - loaded.heapInUseMb);
    std::printf("web engine: %s\n", webEngineLoaded() ? "loaded" : "not loaded (no web view open)");
    std::printf("resident at the main window: %.1f MB (target 250 MB), peak %.1f MB\n", mainWindow.residentMb,
                mainWindow.peakMb);

    window.reset();
    provider->stop();
    provider.reset();
    peers.terminate();
    peers.waitForFinished(10000);
    return mainWindow.residentMb <= 250.0 ? 0 : 2;
}
