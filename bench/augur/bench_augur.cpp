// Throughput of the prediction-levels path: record decoding, a whole frame
// (inflate, split, decode), trades applied to the levels model, and one paint
// of a ladder.

#include <augurdatamodel.h>
#include <augurdataparser.h>
#include <augurpredictionlevelswidget.h>

#include <predictionlevelsserver.h>

#include <unzipper.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Every input derives from the index, so each run encodes the same records. Base prices run from
// 20 to 319 and repeat after 300 records: 0 and 300 both start at 20, but differ in symbol and in
// the last argument.
QList<QByteArray> sampleRecords(int count)
{
    QList<QByteArray> records;
    for (int i = 0; i < count; ++i) {
        const auto prediction = PredictionLevelsServer::predictionFor(QStringLiteral("SYM%1").arg(i), 20.0 + i % 300,
                                                                      0.02, quint64(i) * 7919);
        records << PredictionLevelsServer::encodeAdd(prediction);
    }
    return records;
}

void BM_DecodeAddRecord(benchmark::State &state)
{
    AugurDataParser parser;
    const QList<QByteArray> records = sampleRecords(256);
    qint64 bytes = 0;
    int i = 0;
    for (auto _ : state) {
        // The mask wraps the index only because 256 is a power of two: 255 is followed by 0 again.
        // Change it together with the sample count.
        const QByteArray &record = records.at(i++ & 255);
        parser.processPacket(record);
        // Summed record by record, since the lengths need not be equal.
        bytes += record.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecodeAddRecord);

// One full frame of add records, as the server sends the initial ladders.
void BM_InflateAndDecodeFrame(benchmark::State &state)
{
    AugurDataParser parser;
    const QList<QByteArray> records = sampleRecords(190);
    const QList<QByteArray> frames = PredictionLevelsServer::pack(records);
    // Only the first frame is decoded, without the two bytes ahead of its compressed data. The
    // item count below therefore holds only while pack() fits all 190 records into one frame.
    const QByteArray member = frames.first().mid(2);
    for (auto _ : state) {
        const QByteArray payload = Unzipper::gUncompress(member);
        for (const QByteArray &record : payload.split(0x1F))
            parser.processPacket(record);
    }
    state.SetItemsProcessed(state.iterations() * records.size());
    state.SetBytesProcessed(state.iterations() * member.size());
}
BENCHMARK(BM_InflateAndDecodeFrame)->Unit(benchmark::kMicrosecond);

void BM_ModelTrade(benchmark::State &state)
{
    AugurDataModel model(nullptr);
    const int rows = int(state.range(0));
    for (int i = 0; i < rows; ++i) {
        const auto p = PredictionLevelsServer::predictionFor(QString(), 50.0, 0.02, quint64(i));
        QList<QPair<double, int>> resistances;
        QList<QPair<double, int>> supports;
        for (const auto &level : p.resistances)
            resistances.append({level.price, level.count});
        for (const auto &level : p.supports)
            supports.append({level.price, level.count});
        model.addStock(ListingId(i), p.buyTrigger, p.sellTrigger, 0, 0, p.pivot, resistances, supports);
    }
    model.setStartCountingTaps(true);
    std::mt19937 random(42);
    // Both bounds are inclusive, hence rows - 1: 500 rows give 0 to 499, each a listing added
    // above.
    std::uniform_int_distribution<int> pick(0, rows - 1);
    std::normal_distribution<float> move(0.0f, 0.05f);
    // Each row walks on its own from 50, the price its levels were made for. With steps of
    // deviation 0.05, a row is typically about 0.5 away after 100 trades.
    QVector<float> prices(rows, 50.0f);
    for (auto _ : state) {
        const int row = pick(random);
        prices[row] += move(random);
        model.tradeOccurred(ListingId(row), prices[row]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelTrade)->Arg(500)->Arg(5000);

void BM_PaintLadder(benchmark::State &state)
{
    AugurPredictionLevelsWidget widget;
    widget.setSize(QSizeF(900, 110));
    const auto p = PredictionLevelsServer::predictionFor(QString(), 80.0, 0.03, 5);
    QList<QPair<double, int>> resistances;
    QList<QPair<double, int>> supports;
    for (const auto &level : p.resistances)
        resistances.append({level.price, level.count});
    for (const auto &level : p.supports)
        supports.append({level.price, level.count});
    const auto ladder = AugurPredictionLevels::create(p.pivot, resistances, supports);
    // Puts the last price 0.4 % above the pivot: a pivot of 80 gives 80.32.
    ladder->lastPrice = float(p.pivot) * 1.004f;
    widget.setPredictionLevels(ladder);
    // Same size as the widget, in a format Qt's raster engine paints quickly.
    QImage image(900, 110, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Made anew in each pass, so beginning and ending the painter are timed too. The image
        // isn't cleared between passes.
        QPainter painter(&image);
        widget.paint(&painter);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PaintLadder)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, whose constructor picks the platform plugin; this
    // way no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
