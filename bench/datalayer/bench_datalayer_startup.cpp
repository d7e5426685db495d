// The data layer's whole start-up against the local peers: from the
// provider's construction to startingFinished(true), with the full synthetic
// universe and both days of Level I initial data (the previous-day file is
// removed before each run), the holidays and earnings from the quote proxy,
// and the Level II and prediction-levels servers up. The peers run on a
// thread of their own, as they would in a process of their own.
// Target: at most 2 s per start-up. Prints the progress steps seen.
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "localpeers.h"

#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <settings.h>
#include <timezone.h>
#include <utilities.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

LocalPeers *s_peers = nullptr;

void BM_DataLayerStartUp(benchmark::State &state)
{
    int run = 0;
    for (auto _ : state) {
        {
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.remove(QStringLiteral("previousDayDate"));
        }
        QFile::remove(Utilities::getPrevDayDataFilePath());

        QList<int> steps;
        bool done = false;
        bool success = false;
        QElapsedTimer clock;
        clock.start();
        auto provider = std::make_unique<MarketDataProvider>(QStringLiteral("bench@example.com"));
        QObject::connect(provider.get(), &MarketDataProvider::initialProgressChanged,
                         [&steps](int progress) { steps << progress; });
        qint64 sizeAt = -1;
        qint64 initialAt = -1;
        QObject::connect(provider.get(), &MarketDataProvider::initialDataSize,
                         [&sizeAt, &clock](int) { sizeAt = clock.elapsed(); });
        QObject::connect(provider.get(), &MarketDataProvider::initialDataReceived,
                         [&initialAt, &clock] { initialAt = clock.elapsed(); });
        QObject::connect(provider.get(), &MarketDataProvider::startingFinished, [&](bool ok) {
            done = true;
            success = ok;
        });
        waitFor([&done] { return done; }, 120000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);

        const int listings = provider->listingDatastore()->listingIds(ListingDatastore::Today).size();
        const int previous = provider->listingDatastore()->listingIds(ListingDatastore::PreviousDay).size();
        QStringList shown;
        for (int step : qAsConst(steps))
            shown << QString::number(step);
        std::printf("run %d: startingFinished(%s) after %.0f ms (initial data announced at %lld ms, complete at "
                    "%lld ms); %d listings today, %d previous day; progress: %s\n",
                    ++run, success ? "true" : "false", seconds * 1000, sizeAt, initialAt, listings, previous,
                    qPrintable(shown.join(QLatin1Char(' '))));
        if (!success || listings != s_peers->listingCount() || previous != s_peers->listingCount()) {
            state.SkipWithError("start-up did not complete with both days of every listing");
            break;
        }
        state.PauseTiming();
        provider.reset();
        waitFor([] { return s_peers->connections() == 0; }, 30000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DataLayerStartUp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TimeZone::init();

    LocalPeers peers;
    s_peers = &peers;
    peers.loadServerList();
    std::printf("peers: %d listings\n", peers.listingCount());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    s_peers = nullptr;
    return 0;
}
