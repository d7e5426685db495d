// Indicator fields whose TA-Lib function carries a smoothed state from bar to
// bar (an exponential or Wilder average, the parabolic SAR) against the
// chart's line for the same listing, interval and bars: the store computes
// over the newest bars it keeps, the chart over its whole history, and the
// two must agree once the store holds what the field settles over.
//
// The chart draws EMA, RSI, MACD and SAR itself; for those the real chart
// computes the line. The other kinds have no chart indicator; their line is
// TA-Lib called the way the chart calls it (from the first shown bar to the
// newest, over every bar the chart holds).

#include <QtTest>

#include "../charts/chartwidgettestaccess.h"
#include "../core/serialmessagehandler.h"
#include "../core/storetesthooks.h"
#include "indicatorcases.h"

#include <chartcontroller.h>
#include <chartviewsettings.h>
#include <chartwidget.h>
#include <intervaldatarequest.h>
#include <linerenderer.h>
#include <listingdatastore.h>
#include <listingindicatorfields.h>
#include <marketdata.h>
#include <requestdispatcher.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <tidatamodel.h>
#include <tifieldsubscription.h>
#include <utilities.h>

#include <ta_libc.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <memory>

using namespace IndicatorCases;
using namespace StoreTestHooks;
using F = SimpleListingFieldEnum;
using Subscription = std::unique_ptr<TIFieldSubscription>;

// The chart's line at the newest bar, for the chart's listing and bars.
using ChartLine = std::function<double(RequestDispatcher *, const HistoricalPriceData &)>;
Q_DECLARE_METATYPE(ChartLine)

namespace {

const ListingId A(1);
constexpr qint64 Minute = 60000;
constexpr int SessionMinutes = 390;

// Keeps every bar request the store sends, and answers with the bars given.
class Dispatcher : public RequestDispatcher
{
public:
    explicit Dispatcher(ListingDatastore *store) : m_store(store) {}
    void sendRequest(MarketDataRequest *request) override { sent.append(request); }
    ListingDatastore *listingDatastore() const override { return m_store; }
    bool isMarketClosed(const QDate &date) const override { return date.dayOfWeek() > 5; }

    void answerAll(const HistoricalPriceData &data)
    {
        for (; answered < sent.size(); ++answered) {
            auto *minutes = qobject_cast<IntervalDataRequest *>(sent.at(answered).data());
            QVERIFY(minutes);
            emit minutes->intervaDataReceived(data, MarketDataRequest::NoError);
        }
    }

    QList<QPointer<MarketDataRequest>> sent;
    int answered = 0;

private:
    ListingDatastore *m_store;
};

// The store with its indicator fields and one listing.
struct Store
{
    ListingDatastore store;
    Dispatcher dispatcher{&store};
    ListingIndicatorFields fields{&store, &dispatcher};

    Store()
    {
        store.setIndicatorHook(&fields);
        store.setValues({{F::eSymbol, QStringLiteral("AAA")}, {F::eLast, 50.0f}}, A, ListingDatastore::Today);
    }
    QVariant value(int fieldId) { return store.getValue(A, fieldId); }
    int barCount()
    {
        StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
        return StoreAccess::tiPerListingData(store, TIListingField::OneMinute, A)->barCount();
    }
    // One minute of trading: the interval fields as the trades left them,
    // then the boundary closes and the bar is appended.
    void closeBar(const HistoricalPriceData &data, int i)
    {
        store.setValues({{F::eLast, data.close.at(i)},
                         {F::eOpen1Min, data.open.at(i)},
                         {F::eHigh1Min, data.high.at(i)},
                         {F::eLow1Min, data.low.at(i)},
                         {F::eVolume1Min, int(data.volume.at(i))}},
                        A, ListingDatastore::Today);
        QVector<ListingIndicatorHook::Value> values;
        {
            StoreMutexLocker locker(StoreAccess::indicatorMutex(store));
            values = StoreAccess::closeCurrentTICalculationIntervals(store, data.time.at(i) + Minute);
        }
        StoreAccess::announceTIValues(store, values);
    }
};

// Minute bars of the regular sessions of consecutive weekdays: a random walk
// with an upward drift.
HistoricalPriceData walk(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    HistoricalPriceData data;
    QDate day(2024, 3, 4);
    double price = 50.0;
    for (int i = 0; i < count; ++i) {
        const int minute = i % SessionMinutes;
        if (i > 0 && minute == 0) {
            do {
                day = day.addDays(1);
            } while (day.dayOfWeek() > 5);
        }
        const double open = price;
        const double step = random.generateDouble() * 2.0 - 1.0;
        price *= std::exp(0.0004 + 0.004 * step);
        const double spread = 0.002 * random.generateDouble();
        data.time.append(MarketData::marketTimeToMSecs(day, QTime(9, 30).addSecs(minute * 60)));
        data.open.append(float(open));
        data.close.append(float(price));
        data.high.append(float(std::max(open, price) * (1.0 + spread)));
        data.low.append(float(std::min(open, price) * (1.0 - spread)));
        data.volume.append(float(1000 + random.bounded(9000)));
    }
    return data;
}

// `count` bars from bar `from` on.
HistoricalPriceData slice(const HistoricalPriceData &data, int from, int count)
{
    HistoricalPriceData part;
    part.open = data.open.mid(from, count);
    part.close = data.close.mid(from, count);
    part.high = data.high.mid(from, count);
    part.low = data.low.mid(from, count);
    part.volume = data.volume.mid(from, count);
    part.time = data.time.mid(from, count);
    return part;
}

// A chart of the listing showing every bar, with its indicator model.
// A user with no charts file yet: each chart starts with no indicator of
// its own, whatever an earlier row left stored for the listing.
struct NoChartsFile
{
    NoChartsFile() { QFile::remove(Utilities::getSaveLocation() + QDir::separator() + kChartFilename); }
};

struct Chart
{
    NoChartsFile fresh;
    ChartController controller;
    ChartWidget chart;
    TIDataModel model;

    Chart(RequestDispatcher *dispatcher, const HistoricalPriceData &data)
    {
        chart.setSize(QSizeF(800, 900));
        chart.setMarketDataProvider(dispatcher);
        chart.setListingId(A, true);
        chart.setShowExtendedHours(true);
        chart.setChartController(&controller);
        QObject::connect(&controller, &ChartController::indicatorAdded, &model,
                         qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
        model.setChart(&chart);
        ChartWidgetTestAccess::deliver(chart, data, 0, MarketDataRequest::NoError);
    }
};


// Drawn by the chart: indicator `type` with its parameters, stream `stream`.
ChartLine drawn(TI::Type type, int count, double p0, double p1, double p2, int stream)
{
    return [=](RequestDispatcher *dispatcher, const HistoricalPriceData &data) {
        Chart chart(dispatcher, data);
        if (chart.chart.closeStream().size() != size_t(data.close.size())) {
            qWarning("the chart holds %d bars of %d", int(chart.chart.closeStream().size()), int(data.close.size()));
            return std::nan("");
        }
        chart.model.addIndicator(type, count, p0, p1, p2);
        auto *line = qobject_cast<LineRenderer *>(chart.model.rendererForTest(0));
        if (!line || line->streamForTest(stream).empty())
            return std::nan("");
        return line->streamForTest(stream).back();
    };
}

// Not on the chart: TA-Lib as the chart calls it, from the first bar on.
ChartLine computed(const Direct &direct)
{
    return [direct](RequestDispatcher *, const HistoricalPriceData &data) { return direct(barsOf(data)); };
}

template<class T>
std::shared_ptr<T> minuteField()
{
    auto field = std::make_shared<T>();
    field->interval = TIListingField::OneMinute;
    return field;
}

template<class T>
FieldPtr periodField(int period)
{
    auto field = minuteField<T>();
    field->period = period;
    return field;
}

FieldPtr macdField(TIListingFieldType::Enum type)
{
    std::shared_ptr<MACDBaseListingField> field;
    if (type == TIListingFieldType::MACD)
        field = minuteField<MACDListingField>();
    else if (type == TIListingFieldType::MACDSignal)
        field = minuteField<MACDSignalListingField>();
    else
        field = minuteField<MACDHistogramListingField>();
    field->fastPERIOD = 12, field->fastMA = TA_MAType_EMA, field->slowPERIOD = 26, field->slowMA = TA_MAType_EMA;
    field->signalPERIOD = 9, field->signalMA = TA_MAType_EMA;
    return field;
}

// What a tolerance is a share of: the newest close for price-valued
// indicators, the mean bar volume for those in shares, nothing (the field's
// own units) for the rest.
enum Scale { Units, Price, Volume };

double scaleOf(Scale scale, const HistoricalPriceData &data)
{
    if (scale == Price)
        return double(data.close.last());
    if (scale == Volume)
        return std::accumulate(data.volume.cbegin(), data.volume.cend(), 0.0) / double(data.volume.size());
    return 1.0;
}

constexpr double PriceTolerance = 1e-4;
// RSI, ADX, MFI and the stochastics run from 0 to 100.
constexpr double OscillatorTolerance = 0.01;

} // namespace

class TestSmoothedIndicatorFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        QCOMPARE(TA_Initialize(), TA_SUCCESS);
        // The chart shows the bars it was given and no empty candles in the
        // nights between them: the store keeps no bar where none traded.
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
    }
    void cleanupTestCase() { TA_Shutdown(); }

    // Columns: the field, the chart's line, and the tolerance with what it is
    // a share of.
    void fieldFollowsTheChart_data()
    {
        QTest::addColumn<FieldPtr>("field");
        QTest::addColumn<ChartLine>("chartLine");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("scale");

        QTest::newRow("EMA") << periodField<EMAListingField>(20) << drawn(TI::EMA, 1, 20, 0, 0, 0)
                             << PriceTolerance << int(Price);
        QTest::newRow("EMA of 200") << periodField<EMAListingField>(200) << drawn(TI::EMA, 1, 200, 0, 0, 0)
                                    << PriceTolerance << int(Price);
        QTest::newRow("RSI") << periodField<RelativeStrengthIndexListingField>(14) << drawn(TI::RSI, 1, 14, 0, 0, 0)
                             << OscillatorTolerance << int(Units);
        // The chart takes the slow period first and the fast second.
        QTest::newRow("MACD line, EMA") << macdField(TIListingFieldType::MACD) << drawn(TI::MACD, 3, 26, 12, 9, 0)
                                        << PriceTolerance << int(Price);
        QTest::newRow("MACD signal, EMA") << macdField(TIListingFieldType::MACDSignal)
                                          << drawn(TI::MACD, 3, 26, 12, 9, 1) << PriceTolerance << int(Price);
        QTest::newRow("MACD histogram, EMA") << macdField(TIListingFieldType::MACDHistogram)
                                             << drawn(TI::MACD, 3, 26, 12, 9, 2) << PriceTolerance << int(Price);
        auto sar = minuteField<ParabolicSARListingField>();
        QTest::newRow("parabolic SAR") << FieldPtr(sar) << drawn(TI::SAR, 2, 0.02, 0.2, 0, 0) << PriceTolerance
                                       << int(Price);

        QTest::newRow("ATR") << periodField<AverageTrueRangeListingField>(14)
                             << computed(hlcOnly(TA_S_ATR, 14)) << PriceTolerance << int(Price);
        QTest::newRow("ADX") << periodField<AverageDirectionIndexListingField>(14)
                             << computed(hlcOnly(TA_S_ADX, 14)) << OscillatorTolerance << int(Units);
        QTest::newRow("MFI") << periodField<MoneyFlowIndexListingField>(14) << computed([](const HeldBars &b) {
            Out o(b);
            TA_S_MFI(ALL(b), HLC(b), b.volume.constData(), 14, OUT1(o));
            return o.newest();
        }) << OscillatorTolerance << int(Units);
        // A rate of change in percent: a tenth of a thousandth of a percent.
        QTest::newRow("TRIX") << periodField<TRIXListingField>(15) << computed(closeOnly(TA_S_TRIX, 15)) << 1e-5
                              << int(Units);

        auto slow = minuteField<StochasticSlowDListingField>();
        slow->fastKPERIOD = 14, slow->slowKPERIOD = 5, slow->slowKMA = TA_MAType_EMA, slow->slowDPERIOD = 5;
        slow->slowDMA = TA_MAType_EMA;
        const auto stochLine = [](int output) {
            return computed([output](const HeldBars &b) {
                Out o(b);
                TA_S_STOCH(ALL(b), HLC(b), 14, 5, TA_MAType_EMA, 5, TA_MAType_EMA, OUT2(o));
                return o.newest(output);
            });
        };
        QTest::newRow("slow stochastic %D, EMA")
            << FieldPtr(slow) << stochLine(1) << OscillatorTolerance << int(Units);
        auto slowK = minuteField<StochasticSlowKListingField>();
        slowK->fastKPERIOD = 14, slowK->slowKPERIOD = 5, slowK->slowKMA = TA_MAType_EMA, slowK->slowDPERIOD = 5;
        slowK->slowDMA = TA_MAType_EMA;
        QTest::newRow("slow stochastic %K, EMA")
            << FieldPtr(slowK) << stochLine(0) << OscillatorTolerance << int(Units);
        auto fast = minuteField<StochasticFastDListingField>();
        fast->fastKPERIOD = 14, fast->fastDPERIOD = 5, fast->fastDMA = TA_MAType_EMA;
        QTest::newRow("fast stochastic %D, EMA") << FieldPtr(fast) << computed([](const HeldBars &b) {
            Out o(b);
            TA_S_STOCHF(ALL(b), HLC(b), 14, 5, TA_MAType_EMA, OUT2(o));
            return o.newest(1);
        }) << OscillatorTolerance << int(Units);

        auto adosc = minuteField<AccumulationDistributionOscillatorListingField>();
        adosc->fastPERIOD = 3, adosc->slowPERIOD = 10;
        // In shares.
        QTest::newRow("A/D oscillator") << FieldPtr(adosc) << computed([](const HeldBars &b) {
            Out o(b);
            TA_S_ADOSC(ALL(b), HLC(b), b.volume.constData(), 3, 10, OUT1(o));
            return o.newest();
        }) << 1e-4 << int(Volume);
        auto bands = minuteField<BollingerBandsMiddleListingField>();
        bands->period = 20, bands->devUP = 2, bands->devDOWN = 2, bands->maTYPE = TA_MAType_EMA;
        QTest::newRow("Bollinger middle, EMA") << FieldPtr(bands) << computed([](const HeldBars &b) {
            Out o(b);
            TA_S_BBANDS(ALL(b), b.close.constData(), 20, 2.0, 2.0, TA_MAType_EMA, OUT3(o));
            return o.newest(1);
        }) << PriceTolerance << int(Price);
    }
    void fieldFollowsTheChart()
    {
        QFETCH(FieldPtr, field);
        QFETCH(ChartLine, chartLine);
        QFETCH(double, tolerance);
        QFETCH(int, scale);
        const int settled = field->settledDataPointCount();
        QVERIFY(settled >= field->requiredDataPointCount());

        // Three sessions and more: as much history as the chart holds.
        const HistoricalPriceData data = walk(std::max(1200, 2 * settled), 96);
        for (const quint32 seed : {96u, 7u, 1234u}) {
            const HistoricalPriceData bars = seed == 96u ? data : walk(data.close.size(), seed);
            Store store;
            Subscription subscription(store.store.addTIFieldForListingSet(copyOf(*field), {A}));
            QVERIFY(subscription);
            QCOMPARE(store.dispatcher.sent.size(), 1);
            store.dispatcher.answerAll(bars);
            QCOMPARE(store.barCount(), settled);
            const QVariant value = store.value(subscription->fieldId());
            QVERIFY(value.isValid());

            const double line = chartLine(&store.dispatcher, bars);
            QVERIFY(std::isfinite(line));
            const double difference = std::fabs(double(value.toFloat()) - line);
            QVERIFY2(difference <= tolerance * scaleOf(Scale(scale), bars),
                     qPrintable(QStringLiteral("seed %1: field %2, chart %3, %4 apart over %5 bars")
                                    .arg(seed)
                                    .arg(double(value.toFloat()), 0, 'g', 9)
                                    .arg(line, 0, 'g', 9)
                                    .arg(difference, 0, 'g', 3)
                                    .arg(settled)));
        }
    }

    // History of only the bars a first value needs: the value is there at
    // once, as early as ever, and comes to the chart's line as the bars that
    // close later add up to what the field settles over.
    void firstValueAtOnceThenTheChartsLineAsBarsClose()
    {
        auto ema = periodField<EMAListingField>(20);
        const int required = ema->requiredDataPointCount();
        const int settled = ema->settledDataPointCount();
        QCOMPARE(required, 20);
        QVERIFY(settled > required);
        const HistoricalPriceData data = walk(600, 5);
        const int historyEnd = int(data.close.size()) - settled;
        Store store;
        Subscription subscription(store.store.addTIFieldForListingSet(copyOf(*ema), {A}));
        store.dispatcher.answerAll(slice(data, historyEnd - required, required));
        QCOMPARE(store.barCount(), required);
        QVERIFY(store.value(subscription->fieldId()).isValid());

        // Not yet the chart's line over the same bars: too few to settle.
        const ChartLine chartEma = drawn(TI::EMA, 1, 20, 0, 0, 0);
        const double scale = double(data.close.last());
        const double before = std::fabs(double(store.value(subscription->fieldId()).toFloat())
                                        - chartEma(&store.dispatcher, slice(data, 0, historyEnd)));
        QVERIFY(before > PriceTolerance * scale);
        const double line = chartEma(&store.dispatcher, data);
        for (int i = historyEnd; i < data.close.size(); ++i)
            store.closeBar(data, i);
        QCOMPARE(store.barCount(), settled);
        const double after = std::fabs(double(store.value(subscription->fieldId()).toFloat()) - line);
        QVERIFY2(after <= PriceTolerance * scale, qPrintable(QString::number(after)));
    }

    // On a trending walk an exponential average is not the simple average of
    // the same period, and each follows its own line on the chart.
    void emaIsNotTheSmaOfTheSamePeriod()
    {
        const HistoricalPriceData data = walk(800, 11);
        Store store;
        Subscription ema(store.store.addTIFieldForListingSet(copyOf(*periodField<EMAListingField>(10)), {A}));
        Subscription sma(store.store.addTIFieldForListingSet(copyOf(*periodField<SMAListingField>(10)), {A}));
        store.dispatcher.answerAll(data);
        const double scale = double(data.close.last());
        const double emaValue = double(store.value(ema->fieldId()).toFloat());
        const double smaValue = double(store.value(sma->fieldId()).toFloat());
        QVERIFY2(std::fabs(emaValue - smaValue) > 1e-3 * scale,
                 qPrintable(QStringLiteral("EMA %1, SMA %2").arg(emaValue).arg(smaValue)));
        QVERIFY(std::fabs(emaValue - drawn(TI::EMA, 1, 10, 0, 0, 0)(&store.dispatcher, data))
                <= PriceTolerance * scale);
        QVERIFY(std::fabs(smaValue - drawn(TI::MPA, 1, 10, 0, 0, 0)(&store.dispatcher, data))
                <= PriceTolerance * scale);
    }
};

QTEST_MAIN(TestSmoothedIndicatorFields)
#include "tst_smoothedindicatorfields.moc"
