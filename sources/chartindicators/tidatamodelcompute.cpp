// The computation of one chart indicator row: TA-Lib's single-precision
// functions (and our own for VWAP, pivots, previous close, retracements and
// Ichimoku) from the first shown bar to the last, with the earlier bars as
// warm-up, handed to the row's renderer.

#include "ichimokuprocessor.h"
#include "ta_wma2.h"
#include "tidatamodel.h"

#include <chartspace.h>
#include <chartwidget.h>
#include <ichimokurenderer.h>
#include <linerenderer.h>
#include <marketdata.h>
#include <timeline.h>

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcChartIndicators)

namespace {

constexpr qint64 kDayMs = 86400000;

// Receives what one TA-Lib call writes. The library packs its results from element 0 of each
// buffer and reports through begin the bar that element 0 belongs to, and through count how many
// elements are valid.
struct Outputs
{
    std::vector<double> v[5];
    int begin = 0;
    int count = 0;

    explicit Outputs(size_t n)
    {
        // A call over bars s to e yields at most e - s + 1 values, so n elements per buffer are
        // enough whatever the look-back.
        for (auto &out : v)
            out.assign(n, 0.0);
    }
    // Output i cut to what the call produced.
    std::vector<double> take(int i)
    {
        // The buffer is moved out, so each output can be taken only once per Outputs. begin and
        // count stay intact for the remaining outputs.
        std::vector<double> out = std::move(v[i]);
        // Drops the zero padding behind the valid values; a count of 0 gives an empty stream.
        out.resize(size_t(std::max(0, count)));
        return out;
    }
};

// A TA-Lib error draws nothing for the call: its outputs are undefined.
bool succeeded(TA_RetCode code, const char *function)
{
    if (code == TA_SUCCESS)
        return true;
    qCDebug(lcChartIndicators) << function << "failed with code" << int(code) << "; nothing drawn";
    return false;
}

// 00:00 New York time of the day on which the chart's range ends, and the
// same one day later, in the chart's model x.
bool previousDaySpan(ChartWidget *chart, float &x1, float &x2)
{
    QDateTime start;
    QDateTime end;
    chart->getDataTimeBounds(start, end);
    if (!end.isValid())
        return false;
    // The market-time date-time reads the New York wall clock.
    const QDate date = end.date();
    // Both midnights are converted from their own date rather than by adding 24 hours, because a
    // day with a daylight-saving change lasts 23 or 25 hours.
    const qint64 midnight = MarketData::marketTimeToMSecs(date, QTime(0, 0));
    const qint64 next = MarketData::marketTimeToMSecs(date.addDays(1), QTime(0, 0));
    x1 = chart->getTimeline()->timeToModel(midnight);
    // The fallback of 24 hours applies only when the second conversion does not lie after the
    // first, so the times passed on always span a positive range.
    x2 = chart->getTimeline()->timeToModel(next > midnight ? next : midnight + kDayMs);
    return true;
}

} // namespace

// Clears the row's renderer, reads the bars from the chart and dispatches on the indicator type.
// Each case draws only if the renderer is of the kind it needs, and a case that fails just leaves
// the renderer empty.
void TIDataModel::computeRow(const Row &row)
{
    // At most one of the two casts normally succeeds; the other pointer is null, which the cases
    // below test before drawing.
    auto *line = qobject_cast<LineRenderer *>(row.renderer);
    auto *ichimoku = qobject_cast<IchimokuRenderer *>(row.renderer);
    // The reset comes before any early exit, so that results of an earlier computation do not
    // survive when there is no chart or no bar.
    if (line)
        line->reset();
    if (ichimoku)
        ichimoku->reset();

    ChartWidget *chart = getChart();
    if (!chart)
        return;
    std::vector<float> close;
    chart->getCloseStream(close);
    // Past this point there is at least one bar, so the last index e is never negative.
    if (close.empty())
        return;
    std::vector<float> high;
    std::vector<float> low;
    std::vector<float> volume;
    chart->getMaxStream(high);
    chart->getMinStream(low);
    chart->getVolumeStream(volume);

    const size_t n = close.size();
    const int s = chart->offsetToVisualData();
    // TA-Lib takes an inclusive end index, hence the last bar and not the count.
    const int e = int(n) - 1;
    const TIDataStorage &storage = *row.storage;
    // The integer copies serve as periods and drop any fraction. Cases that need a fractional
    // value read the storage again instead.
    const int p0 = int(storage.getParam0());
    const int p1 = int(storage.getParam1());
    const int p2 = int(storage.getParam2());
    Outputs out(n);
    // Position of the first result relative to the first shown bar. It reads begin by reference,
    // so call it only after the TA-Lib call. With a 20-bar average the look-back is 19: for s =
    // 100 begin is 100 and the offset 0; for s = 5 begin is 19 and the offset 14.
    auto offset = [&out, s] { return out.begin - s; };

    switch (storage.getType()) {
    case TI::MPA:
    case TI::MVA:
        // Both types are the same simple average; only the input differs, closes for MPA and
        // volumes for MVA.
        if (line && succeeded(TA_S_SMA(s, e, storage.getType() == TI::MPA ? close.data() : volume.data(), p0,
                                       &out.begin, &out.count, out.v[0].data()),
                              "TA_S_SMA"))
            line->addStream(Line, offset(), out.take(0));
        break;
    case TI::EMA:
        if (line && succeeded(TA_S_EMA(s, e, close.data(), p0, &out.begin, &out.count, out.v[0].data()), "TA_S_EMA"))
            line->addStream(Line, offset(), out.take(0));
        break;
    case TI::RSI:
        if (line && succeeded(TA_S_RSI(s, e, close.data(), p0, &out.begin, &out.count, out.v[0].data()), "TA_S_RSI"))
            line->addStream(Line, offset(), out.take(0));
        break;
    case TI::MACD:
        // The first parameter is the slow period, the second the fast one.
        if (line && succeeded(TA_S_MACD(s, e, close.data(), p1, p0, p2, &out.begin, &out.count, out.v[0].data(),
                                        out.v[1].data(), out.v[2].data()),
                              "TA_S_MACD")) {
            const int o = offset();
            line->addStream(Line, 0ul, o, out.take(0));
            line->addStream(Line, 1ul, o, out.take(1));
            // The third output is the histogram, MACD minus signal, hence bars instead of a line.
            line->addStream(Bars, 2ul, o, out.take(2));
        }
        break;
    case TI::MM:
        if (line && succeeded(TA_S_MOM(s, e, close.data(), p0, &out.begin, &out.count, out.v[0].data()), "TA_S_MOM"))
            line->addStream(Line, offset(), out.take(0));
        break;
    case TI::BB:
        // The band width in deviations is passed unrounded, the same for both sides: 2.5 stays
        // 2.5, where p1 would be 2.
        if (line && succeeded(TA_S_BBANDS(s, e, close.data(), p0, storage.getParam1(), storage.getParam1(),
                                          TA_MAType_SMA, &out.begin, &out.count, out.v[0].data(), out.v[1].data(),
                                          out.v[2].data()),
                              "TA_S_BBANDS")) {
            const int o = offset();
            line->addStream(Line, 0ul, o, out.take(0));
            // TA-Lib returns the upper, middle and lower band in this order; the middle one is not
            // drawn.
            line->addStream(Line, 1ul, o, out.take(2));
        }
        break;
    case TI::SO:
        if (line && succeeded(TA_S_STOCHF(s, e, high.data(), low.data(), close.data(), p0, 3, TA_MAType_SMA,
                                          &out.begin, &out.count, out.v[0].data(), out.v[1].data()),
                              "TA_S_STOCHF")) {
            const int o = offset();
            line->addStream(Line, 0ul, o, out.take(0));
            line->addStream(Line, 1ul, o, out.take(1));
        }
        break;
    case TI::SSO:
        if (line && succeeded(TA_S_STOCH(s, e, high.data(), low.data(), close.data(), p0, p0, TA_MAType_SMA, 3,
                                         TA_MAType_SMA, &out.begin, &out.count, out.v[0].data(), out.v[1].data()),
                              "TA_S_STOCH")) {
            const int o = offset();
            line->addStream(Line, 0ul, o, out.take(0));
            line->addStream(Line, 1ul, o, out.take(1));
        }
        break;
    case TI::VWAP: {
        if (!line)
            break;
        int typBegin = 0;
        int typCount = 0;
        std::vector<double> typical(n, 0.0);
        // Starts at bar 0 and not at s, because the average below also reads the bars before s as
        // its warm-up.
        if (!succeeded(TA_S_TYPPRICE(0, e, high.data(), low.data(), close.data(), &typBegin, &typCount,
                                     typical.data()),
                       "TA_S_TYPPRICE"))
            break;
        // TYPPRICE has no look-back: element i is bar i.
        std::vector<float> price(n, 0.0f);
        for (int i = 0; i < typCount; ++i)
            price[size_t(typBegin + i)] = float(typical[size_t(i)]);
        if (succeeded(TA_S_WMA2(s, e, price.data(), volume.data(), p0, &out.begin, &out.count, out.v[0].data()),
                      "TA_S_WMA2"))
            line->addStream(Line, offset(), out.take(0));
        break;
    }
    case TI::PPO:
        // As with MACD, the second parameter is passed as the fast period and the first as the
        // slow one.
        if (line && succeeded(TA_S_PPO(s, e, close.data(), p1, p0, TA_MAType_SMA, &out.begin, &out.count,
                                       out.v[0].data()),
                              "TA_S_PPO"))
            line->addStream(Line, offset(), out.take(0));
        break;
    case TI::PP:
    case TI::PDC: {
        if (!line)
            break;
        float prevOpen = 0;
        float prevClose = 0;
        float prevHigh = 0;
        float prevLow = 0;
        float prevVolume = 0;
        float bid = 0;
        float ask = 0;
        float x1 = 0;
        float x2 = 0;
        // Without previous-day values there are no levels to draw.
        if (!chart->getPrevDayData(prevOpen, prevClose, prevHigh, prevLow, prevVolume, bid, ask)
            || !previousDaySpan(chart, x1, x2))
            break;
        if (storage.getType() == TI::PDC) {
            line->addLine(QStringLiteral("Close"), QColor(), x1, prevClose, x2, prevClose, Qt::DashLine);
            break;
        }
        // For a high of 110, a low of 100 and a close of 105, P is 105, R1 110, S1 100, R2 115 and
        // S2 95.
        const float p = ((prevLow + prevHigh) + prevClose) / 3;
        const float range = prevHigh - prevLow;
        line->addLine(QStringLiteral("P"), QColor(QStringLiteral("blue")), x1, p, x2, p, Qt::SolidLine);
        line->addLine(QStringLiteral("R1"), QColor(QStringLiteral("red")), x1, 2 * p - prevLow, x2, 2 * p - prevLow,
                      Qt::SolidLine);
        line->addLine(QStringLiteral("S1"), QColor(QStringLiteral("green")), x1, 2 * p - prevHigh, x2,
                      2 * p - prevHigh, Qt::SolidLine);
        line->addLine(QStringLiteral("R2"), QColor(QStringLiteral("red")), x1, p + range, x2, p + range,
                      Qt::SolidLine);
        line->addLine(QStringLiteral("S2"), QColor(QStringLiteral("green")), x1, p - range, x2, p - range,
                      Qt::SolidLine);
        break;
    }
    case TI::ICH: {
        if (!ichimoku)
            break;
        // The displacement must be at least one bar and shorter than the shown range.
        if (p1 < 1 || e - s <= p1) {
            qCDebug(lcChartIndicators) << "Ichimoku with displacement" << p1 << "over" << (e - s)
                                       << "bars; nothing drawn";
            break;
        }
        // The order of the five streams is the contract between the processor that fills them and
        // the renderer that receives them.
        QVector<std::vector<double>> streams(5);
        IchimokuProcessor::calculate(s, e, high, low, close, p0, p1, p2, streams[0], streams[1], streams[2],
                                     streams[3], streams[4]);
        ichimoku->setStreams(streams);
        break;
    }
    case TI::FR: {
        if (!line)
            break;
        // The extremes are taken over the whole streams, warm-up bars included.
        const float lo = *std::min_element(low.begin(), low.end());
        const float hi = *std::max_element(high.begin(), high.end());
        // Without a price range all levels would fall on one price.
        if (lo == hi)
            break;
        // Shares of the range measured down from the high: 0 is the high, 1 the low, and larger
        // ratios lie below the low. From 110 to 100, 0.382 gives 106.18 and 1.27 gives 97.3.
        static const float ratios[] = {0.0f, 0.382f, 0.5f, 0.618f, 1.0f, 1.27f, 1.61f};
        // Far beyond any bar index, so that the levels cross the pane wherever the chart is
        // scrolled.
        const float far = 2147483648.0f;
        for (float r : ratios) {
            const float level = hi - (hi - lo) * r;
            line->addLine(QStringLiteral("%1% (%2)").arg(double(r * 100)).arg(double(level)), storage.getColor(0),
                          -far, level, far, level, Qt::SolidLine);
        }
        break;
    }
    case TI::SAR:
        // Acceleration and maximum are fractions such as 0.02, which the integer copies would turn
        // into 0.
        if (line && succeeded(TA_S_SAR(s, e, high.data(), low.data(), storage.getParam0(), storage.getParam1(),
                                       &out.begin, &out.count, out.v[0].data()),
                              "TA_S_SAR"))
            line->addStream(RectDashedLine, offset(), out.take(0));
        break;
    default:
        break;
    }

    // Reached also by cases that drew nothing, so that the cleared renderer is repainted.
    if (row.pane)
        row.pane->update();
    chart->update();
}
