#include <benchmark/benchmark.h>

#include "../benchhome.h"

#include <booksummarymodel.h>
#include <marketdata.h>
#include <settings.h>
#include <stimesalemodel.h>
#include <timezone.h>
#include <utilities.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <memory>

// What the GUI thread spends on a busy listing: live trades going into time
// and sales that holds a long day's prints, a page of older trades merged
// under them, and one commit of a busy second of Level II on a deep book.
namespace {

constexpr int kHeldRows = 100000;
constexpr int kBatch = 1000;
constexpr qint64 kSpacingMs = 100; // between held prints

// 15:00 in New York, on a day long enough for every print held.
QDateTime standingClock()
{
    static const QDateTime now = QDateTime(QDate(2024, 6, 12), QTime(15, 0), MarketData::marketTimeZone()).toLocalTime();
    return now;
}

qint64 now()
{
    return standingClock().toMSecsSinceEpoch();
}

// A listing's time and sales with kHeldRows prints, the newest at `newest`.
std::unique_ptr<STimeSaleModel> heldTimeSale(qint64 newest)
{
    auto model = std::make_unique<STimeSaleModel>(nullptr);
    model->setListingId(ListingId(1));
    HistoricalTimeAndSalesData held;
    for (int i = kHeldRows - 1; i >= 0; --i) {
        held.time.append(newest - i * kSpacingMs);
        held.price.append(20.0f + float(i % 17) * 0.01f);
        held.volume.append(float(100 * (1 + i % 7)));
    }
    model->onHistoricalDataReceived(held, MarketDataRequest::NoError);
    return model;
}

// 1,000 live trades, each the newest, into 100,000 held prints.
void BM_TimeSaleLiveTrades(benchmark::State &state)
{
    std::unique_ptr<STimeSaleModel> model = heldTimeSale(now() - 600000);
    qint64 time = now() - 600000;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            time += 7;
            model->onLiveDataReceived(ListingId(1), 20.0f + float(i % 5) * 0.01f, 100, time);
        }
    }
    state.counters["rows"] = model->rowCount();
}
BENCHMARK(BM_TimeSaleLiveTrades)->Unit(benchmark::kMillisecond)->Iterations(20);

// A page of 1,000 older trades (loading more) merged under 100,000 prints.
void BM_TimeSaleHistoryPageBelow(benchmark::State &state)
{
    std::unique_ptr<STimeSaleModel> model = heldTimeSale(now());
    qint64 oldest = now() - (kHeldRows - 1) * kSpacingMs;
    for (auto _ : state) {
        state.PauseTiming();
        HistoricalTimeAndSalesData page;
        for (int i = kBatch; i >= 1; --i) {
            page.time.append(oldest - i * 1000);
            page.price.append(19.5f + float(i % 11) * 0.01f);
            page.volume.append(200.0f);
        }
        oldest -= kBatch * 1000;
        state.ResumeTiming();
        model->onHistoricalDataReceived(page, MarketDataRequest::NoError);
    }
    state.counters["rows"] = model->rowCount();
}
BENCHMARK(BM_TimeSaleHistoryPageBelow)->Unit(benchmark::kMillisecond)->Iterations(20);

// A page of 1,000 trades interleaved with the newest prints (the latest
// trades of the day arriving after the live ones).
void BM_TimeSaleHistoryPageInterleaved(benchmark::State &state)
{
    std::unique_ptr<STimeSaleModel> model = heldTimeSale(now());
    qint64 offset = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HistoricalTimeAndSalesData page;
        for (int i = kBatch; i >= 1; --i) {
            page.time.append(now() - i * 2 * kSpacingMs - 50 - offset);
            page.price.append(20.5f);
            page.volume.append(300.0f);
        }
        offset += 3;
        state.ResumeTiming();
        model->onHistoricalDataReceived(page, MarketDataRequest::NoError);
    }
    state.counters["rows"] = model->rowCount();
}
BENCHMARK(BM_TimeSaleHistoryPageInterleaved)->Unit(benchmark::kMillisecond)->Iterations(20);

// One commit of 200 updates on a side of 400 market makers over 40 price
// levels.
void BM_BookSummaryCommit(benchmark::State &state)
{
    constexpr int kMakers = 400;
    constexpr int kUpdates = 200;
    ListingId listing(1);
    BookSummaryModel model(nullptr, listing, true);
    auto mmid = [](int i) { return QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')); };
    for (int i = 0; i < kMakers; ++i)
        model.addData(listing, mmid(i), 30.0f - float(i % 40) * 0.01f, true, 100 * (1 + i % 9));
    QMetaObject::invokeMethod(&model, "commitChanges");

    QRandomGenerator random(113);
    for (auto _ : state) {
        state.PauseTiming();
        for (int u = 0; u < kUpdates; ++u) {
            model.addData(listing, mmid(random.bounded(kMakers)), 30.0f - float(random.bounded(40)) * 0.01f, true,
                          100 * (1 + random.bounded(9)));
        }
        state.ResumeTiming();
        QMetaObject::invokeMethod(&model, "commitChanges");
    }
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_BookSummaryCommit)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QCoreApplication app(argc, argv);
    TimeZone::setClock(&standingClock);
    TimeZone::init();
    // Time and sales fetches nothing by itself here.
    Settings(Utilities::getMainSettingsFilePath()).setValue(QStringLiteral("showPreviousTrades"), false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
