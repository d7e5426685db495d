// Cost of the price-alert check for a market's worth of live batches: one
// checkForAlert per listing (Last, Bid, Ask, Volume) against 500 alerts in 20
// boxes and 30 chart models. The common case fires nothing; the second case
// has 50 alerts fire in each round, which is one tick of the store: the round
// ends with the turn of the event loop that runs the alerts file's one save
// (its copy of the models here, the text and the write on the writer's
// thread).
#include "../benchhome.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <alertboxmodel.h>
#include <alertcontroller.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <utilities.h>

#include <memory>

using F = SimpleListingFieldEnum;

namespace {

constexpr int kMarketSize = 12000;
constexpr int kBoxes = 20;
constexpr int kChartModels = 30;
constexpr int kAlerts = 500;
constexpr float kPrice = 50.0f;

QString symbolOf(int listing)
{
    return QStringLiteral("S%1").arg(listing, 5, 10, QLatin1Char('0'));
}

struct Alerts
{
    // firing: how many of the alerts fire on every round's values.
    explicit Alerts(int firing)
    {
        // Each case starts without the previous case's alerts file.
        QDir(Utilities::getSaveLocation()).removeRecursively();
        for (int i = 0; i < kMarketSize; ++i)
            store.setValues({{F::eSymbol, symbolOf(i)}, {F::eLast, kPrice}}, ListingId(i), ListingDatastore::Today);
        controller = std::make_unique<AlertController>(&store, nullptr);
        const QStringList fields{QStringLiteral("Last"), QStringLiteral("Bid"), QStringLiteral("Ask"),
                                 QStringLiteral("Volume")};
        const int models = kBoxes + kChartModels;
        for (int a = 0; a < kAlerts; ++a) {
            const int m = a % models;
            AlertBoxModel *model = qobject_cast<AlertBoxModel *>(
                m < kBoxes ? controller->getModel(QStringLiteral("Box %1").arg(m))
                           : controller->getChartModel(symbolOf(m)));
            // Spread over the market; a firing alert tests Last below a
            // target above the price, the others a target far below it.
            const int listing = (a * 23) % kMarketSize;
            const bool fires = a < firing;
            const QString field = fires ? fields.at(0) : fields.at(a % fields.size());
            const float target = fires ? kPrice + 1 : 1.0f;
            if (m < kBoxes)
                model->addItem(field, QStringLiteral("<"), symbolOf(listing), target, 0, QString(), QString(), true,
                               true);
            else
                model->addChartItem(field, QStringLiteral("<"), symbolOf(listing), target, 0, QString(), QString(),
                                    true, true);
        }
        fieldIds = {F::eLast, F::eBid, F::eAsk, F::eVolume};
        values = {kPrice, kPrice - 0.01f, kPrice + 0.01f, QVariant(qlonglong(1250000))};
    }

    // One round: a batch for every listing of the market.
    void round()
    {
        for (int i = 0; i < kMarketSize; ++i)
            controller->checkForAlert(ListingId(i), fieldIds, values);
    }

    ListingDatastore store;
    std::unique_ptr<AlertController> controller;
    QList<int> fieldIds;
    QVariantList values;
};

void BM_MarketRoundNoneFiring(benchmark::State &state)
{
    Alerts alerts(0);
    int fired = 0;
    QObject::connect(alerts.controller.get(), &AlertController::alert, [&fired] { ++fired; });
    for (auto _ : state)
        alerts.round();
    state.counters["calls/round"] = kMarketSize;
    state.counters["fired"] = fired;
}
BENCHMARK(BM_MarketRoundNoneFiring)->Unit(benchmark::kMillisecond);

void BM_MarketRoundFifty(benchmark::State &state)
{
    Alerts alerts(50);
    int fired = 0;
    QObject::connect(alerts.controller.get(), &AlertController::alert, [&fired] { ++fired; });
    int writes = 0;
    double saveMs = 0;
    for (auto _ : state) {
        const int before = alerts.controller->fileWriteCount();
        alerts.round();
        QElapsedTimer save;
        save.start();
        QCoreApplication::processEvents(); // the tick's save
        saveMs += double(save.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        alerts.controller->waitForWrites();
        writes += alerts.controller->fileWriteCount() - before;
        // Re-arm (rearm minutes 0) for the next round, outside the measure.
        alerts.controller->timerTimeout();
        state.ResumeTiming();
    }
    state.counters["calls/round"] = kMarketSize;
    state.counters["fired/round"] = double(fired) / double(state.iterations());
    state.counters["file writes/round"] = double(writes) / double(state.iterations());
    state.counters["save_ms"] = saveMs / double(state.iterations());
}
BENCHMARK(BM_MarketRoundFifty)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    SimpleListingFieldEnum::fillFields();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
