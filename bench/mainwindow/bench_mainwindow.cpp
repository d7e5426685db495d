// The main window over the whole market (the peers' synthetic market, both
// days), offscreen:
//  - the constructor and the second stage, a first start with 12,000
//    listings: the left panel gets the four top lists and the halts list
//    (target: 500 ms together);
//  - one batch that changes every listing while that panel is shown: the
//    store's change signals for every listing, the tables' commit of the
//    period and the panel's repaint, for markets of 3,000 to 24,000 listings
//    (target: 10 ms at 12,000, and growing no faster than the market).
#include <benchmark/benchmark.h>

#include "../benchhome.h"
#include "../marketofsize.h"
#include "../../tests/common/marketstore.h"

#include <applicationstatefile.h>
#include <applicationwindow.h>
#include <leftpanelcontroller.h>
#include <livedatahelper.h>
#include <livedatamodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <syntheticmarket.h>
#include <timezone.h>
#include <utilities.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickWidget>

#include <memory>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kListings = 12000;

// The data layer as the initial data leaves it, without its connections.
struct Market
{
    SyntheticMarket market;
    MarketDataProvider provider{MarketDataProvider::WithoutStartUp};

    explicit Market(int listings)
        : market([listings] {
            SyntheticMarket::Options options;
            options.listingCount = listings;
            return options;
        }())
    {
        ListingDatastore *store = provider.listingDatastore();
        MarketStore::storeMarket(*store, market);
        store->finishProcessingInitialData();
    }

    ListingDatastore *store() { return provider.listingDatastore(); }
};

std::unique_ptr<Market> g_market;

// The market of that size; one at a time, as the program has one store.
Market &marketOf(int listings)
{
    return marketOfSize(g_market, listings);
}

// A window saves its layout when it goes, and the next one would restore
// it: each window of these cases starts as on a first start instead, with
// the default panel, whatever cases ran before.
void forgetSavedLayout()
{
    const QString prefix = Profile::instance()->getProfileUsername();
    QFile::remove(ApplicationStateFile(Utilities::getSaveLocation(), prefix + QStringLiteral(".xml")).path());
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.remove(ApplicationStateFile::geometryKey(prefix));
}

// Drops what the window left for the event loop (deferred deletes).
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void BM_ConstructAndLoadApp(benchmark::State &state)
{
    Market &m = marketOf(kListings);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forgetSavedLayout();
        auto engine = std::make_unique<QQmlEngine>();
        state.ResumeTiming();
        auto window = std::make_unique<ApplicationWindow>(&m.provider, engine.get());
        window->loadApp();
        state.PauseTiming();
        rows = window->getLeftPanelController()->rowCount();
        window.reset();
        engine.reset();
        settle();
        state.ResumeTiming();
    }
    state.counters["panel rows"] = rows;
}
BENCHMARK(BM_ConstructAndLoadApp)->Unit(benchmark::kMillisecond)->Iterations(10);

// Last, Volume, Net Change and % Chg of every listing moved by one step,
// written into the store and announced as its change timer announces them.
struct Batch
{
    QVector<ListingId> ids;
    QVector<QList<QVariant>> values;
};

Batch makeBatch(Market &m, int step)
{
    Batch batch;
    batch.ids.reserve(m.market.listingCount());
    batch.values.reserve(m.market.listingCount());
    for (int index = 0; index < m.market.listingCount(); ++index) {
        const SyntheticMarket::Quote &quote = m.market.quote(index);
        const float move = float(((index * 7 + step * 13) % 21) - 10) * 0.01f;
        const float last = quote.last + move;
        const float previous = m.market.previousDayQuote(index).last;
        const float change = last - previous;
        const float percent = previous > 0 ? change / previous * 100.0f : 0.0f;
        batch.ids.append(ListingId(m.market.listing(index).id));
        batch.values.append({last, qlonglong(quote.volume + step * 100), change, percent});
    }
    return batch;
}

void BM_FullMarketBatchUnderTheDefaultPanel(benchmark::State &state)
{
    Market &m = marketOf(int(state.range(0)));
    forgetSavedLayout();
    QQmlEngine engine;
    ApplicationWindow window(&m.provider, &engine);
    window.loadApp();
    window.resize(1400, 1000);
    window.show();
    settle();
    QQuickWidget *panel = window.getLeftSideWidget();
    panel->grabFramebuffer();

    const QList<int> fields{F::eLast, F::eVolume, F::eNetChange, F::ePercChange};
    const Batch batches[2] = {makeBatch(m, 1), makeBatch(m, 2)};
    ListingDatastore *store = m.store();
    LiveDataHelper *helper = LiveDataModel::dataHelper();
    int step = 0;
    QImage frame;
    qint64 signalsNs = 0;
    qint64 commitNs = 0;
    qint64 frameNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Batch &batch = batches[step & 1];
        // The real-time processor's part, on its own thread in the program.
        for (int i = 0; i < batch.ids.size(); ++i) {
            const QList<QVariant> &values = batch.values.at(i);
            store->setValues({{F::eLast, values.at(0)}, {F::eVolume, values.at(1)}, {F::eNetChange, values.at(2)},
                              {F::ePercChange, values.at(3)}},
                             batch.ids.at(i), ListingDatastore::Today);
        }
        state.ResumeTiming();
        // The GUI thread's part: the change signals, the period's commit and
        // the frame.
        QElapsedTimer part;
        part.start();
        for (int i = 0; i < batch.ids.size(); ++i)
            emit store->valuesChanged(batch.ids.at(i), fields, batch.values.at(i));
        signalsNs += part.nsecsElapsed();
        part.restart();
        helper->timeout();
        commitNs += part.nsecsElapsed();
        part.restart();
        frame = panel->grabFramebuffer();
        frameNs += part.nsecsElapsed();
        ++step;
    }
    state.counters["listings"] = double(m.market.listingCount());
    state.counters["frame px"] = double(frame.width()) * frame.height();
    // Where the time goes, per batch.
    state.counters["signals ms"] = double(signalsNs) / 1e6 / step;
    state.counters["commit ms"] = double(commitNs) / 1e6 / step;
    state.counters["frame ms"] = double(frameNs) / 1e6 / step;
}
BENCHMARK(BM_FullMarketBatchUnderTheDefaultPanel)
    ->Unit(benchmark::kMillisecond)
    ->Arg(3000)
    ->Arg(6000)
    ->Arg(12000)
    ->Arg(24000);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QApplication app(argc, argv);
    qSetMessagePattern(QString());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    // The window reads its "Resources/" files relative to the bundle.
    QDir::setCurrent(QStringLiteral(QUORVANE_MACOS_DIR));
    TimeZone::init();
    StyleManager::init();
    Profile::instance()->setEmail(QStringLiteral("bench@example.com"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_market.reset();
    return 0;
}
