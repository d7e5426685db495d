/*
 * Builds the test data for checking indicator fields against TA-Lib: a deterministic series of
 * bars, and a table of rows that pair a configured field with a function computing the expected
 * value from given bars. Each such function runs TA-Lib over the bars into an Out buffer and
 * returns the newest output. A field's parameters and the numbers in its direct call are written
 * separately, so both must change together. Helpers convert bars to and from a history reply, cut
 * a window of the newest bars, and copy a field for an owner that needs a unique_ptr.
 */
#pragma once

// The indicator cases shared by the calculator's and the store's tests: one
// fixture of bars and, per indicator kind, a filled field with the direct
// TA-Lib call whose output the field must publish when computed over the
// same bars.

#include <QtTest>

#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>
#include <memory>

#include <ta_libc.h>

#include <historicalpricedata.h>
#include <listingdatastore.h>
#include <tilistingfields.h>

using HeldBars = ListingDatastore::TIPerListingData;
using FieldPtr = std::shared_ptr<TIListingField>;
// The direct TA-Lib call over every bar given, from the first it can give a
// value for: returns the newest bar's output.
using Direct = std::function<double(const HeldBars &)>;
// QTest can hold these types in data columns only once they are declared as metatypes, and the
// macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(FieldPtr)
Q_DECLARE_METATYPE(Direct)

namespace IndicatorCases {

// Every value is a function of the index alone, so fixture(50) begins with exactly the bars of
// fixture(30).
inline HeldBars fixture(int n)
{
    HeldBars bars;
    for (int i = 0; i < n; ++i) {
        // A sine wave on a slow rise, so the closes go both up and down. Bar 0 closes at 40.0 and
        // bar 1 at about 42.76 (40 + 2.61 + 0.15).
        const float close = 40.0f + 6.0f * std::sin(i * 0.45f) + 0.15f * i;
        const float open = close - 0.7f * std::cos(i * 1.1f);
        bars.close << close;
        bars.open << open;
        // High stays at least 0.5 above both open and close, and low at least 0.4 below both, so
        // no bar has a zero range. Bar 0 opens at 39.3 and closes at 40.0, giving a high of 40.5
        // and a low of 38.7.
        bars.high << std::max(open, close) + 0.5f + 0.3f * std::fabs(std::sin(i * 2.3f));
        bars.low << std::min(open, close) - 0.4f - 0.2f * std::fabs(std::cos(i * 1.7f));
        // 7 and 11 share no factor, so the remainder takes each value from 0 to 10 once in eleven
        // bars: volumes run 5000, 11300, 7700 and so on, never above 14000.
        bars.volume << 5000.0f + 900.0f * ((i * 7) % 11);
        // Bars lie one minute apart although make() gives its fields the five-minute interval. The
        // direct calls below never read the times.
        bars.time << 1700000000000LL + i * 60000LL;
    }
    bars.required = n;
    return bars;
}

// Only the interval is set here. Periods and other parameters keep the values T constructs them
// with until the caller fills them in.
template<class T>
std::shared_ptr<T> make()
{
    auto f = std::make_shared<T>();
    f->interval = TIListingField::FiveMinutes;
    return f;
}

// A history reply's bars as the store holds them, and back.
inline HeldBars barsOf(const HistoricalPriceData &data)
{
    // required is not filled from the reply. A caller that depends on it has to set it.
    HeldBars bars;
    bars.open = data.open;
    bars.close = data.close;
    bars.high = data.high;
    bars.low = data.low;
    bars.volume = data.volume;
    bars.time = data.time;
    return bars;
}

inline HistoricalPriceData history(const HeldBars &bars)
{
    HistoricalPriceData data;
    data.open = bars.open;
    data.close = bars.close;
    data.high = bars.high;
    data.low = bars.low;
    data.volume = bars.volume;
    data.time = bars.time;
    return data;
}

// The newest `count` bars of `bars`.
inline HeldBars newest(const HeldBars &bars, int count)
{
    // With 100 bars and a count of 30, first is 70 and bars 70 to 99 remain. A count above the
    // bars held gives 0, which keeps them all.
    const int first = std::max(0, bars.barCount() - count);
    HeldBars window;
    window.open = bars.open.mid(first);
    window.close = bars.close.mid(first);
    window.high = bars.high.mid(first);
    window.low = bars.low.mid(first);
    window.volume = bars.volume.mid(first);
    window.time = bars.time.mid(first);
    // required is carried over unchanged, so it can be larger than the number of bars in the
    // window. Indicators that build on earlier bars, such as EMA or AD, can give another value
    // over the window than over the whole series.
    window.required = bars.required;
    return window;
}

// Room for the outputs of one call over every bar; the newest is the last
// one produced.
struct Out
{
    explicit Out(const HeldBars &bars)
    {
        // TA-Lib writes at most one value per input bar, so a buffer of barCount() values cannot
        // overflow.
        for (std::vector<double> &output : v)
            output.resize(size_t(bars.barCount()));
    }
    std::vector<double> v[3];
    int begin = 0;
    int count = 0;
    // Outputs are packed from index 0, while begin holds the input bar the first one belongs to.
    // SMA 7 over 50 bars gives begin 6 and count 44, so the newest value sits at index 43 and
    // belongs to bar 49. With too few bars count is 0 and the result is 0.0.
    double newest(int output = 0) const { return count > 0 ? v[output][size_t(count - 1)] : 0.0; }
};

// Start and end index for TA-Lib, the end inclusive. Like the macros below, it expands to several
// arguments of one call.
#define ALL(bars) 0, int(bars.close.size()) - 1
#define HLC(bars) bars.high.constData(), bars.low.constData(), bars.close.constData()
#define OUT1(o) &o.begin, &o.count, o.v[0].data()
#define OUT2(o) &o.begin, &o.count, o.v[0].data(), o.v[1].data()
#define OUT3(o) &o.begin, &o.count, o.v[0].data(), o.v[1].data(), o.v[2].data()

template<class T>
FieldPtr period(int p)
{
    auto f = make<T>();
    f->period = p;
    return f;
}

template<class T>
FieldPtr macd()
{
    auto f = make<T>();
    // The MA numbers are TA_MAType values: 0 is SMA, 1 is EMA, 2 is WMA. Each average has its own
    // period and type, so mixing two of them up changes the result. macdDirect repeats the same
    // values.
    f->fastPERIOD = 8, f->fastMA = 1, f->slowPERIOD = 21, f->slowMA = 0, f->signalPERIOD = 5, f->signalMA = 2;
    return f;
}

// Output 0 is the MACD line, 1 the signal and 2 the histogram.
inline double macdDirect(const HeldBars &b, int output)
{
    Out o(b);
    TA_S_MACDEXT(ALL(b), b.close.constData(), 8, TA_MAType_EMA, 21, TA_MAType_SMA, 5, TA_MAType_WMA, OUT3(o));
    return o.newest(output);
}

template<class T>
FieldPtr stoch()
{
    auto f = make<T>();
    // Matches stochDirect: 9 bars for fast K, a 4-bar EMA for slow K, a 3-bar SMA for slow D.
    f->fastKPERIOD = 9, f->slowKPERIOD = 4, f->slowKMA = 1, f->slowDPERIOD = 3, f->slowDMA = 0;
    return f;
}

// Output 0 is slow K and 1 is slow D.
inline double stochDirect(const HeldBars &b, int output)
{
    Out o(b);
    TA_S_STOCH(ALL(b), HLC(b), 9, 4, TA_MAType_EMA, 3, TA_MAType_SMA, OUT2(o));
    return o.newest(output);
}

template<class T>
FieldPtr stochf()
{
    auto f = make<T>();
    f->fastKPERIOD = 7, f->fastDPERIOD = 4, f->fastDMA = 2;
    return f;
}

// Output 0 is fast K and 1 is fast D, a 4-bar WMA of it.
inline double stochfDirect(const HeldBars &b, int output)
{
    Out o(b);
    TA_S_STOCHF(ALL(b), HLC(b), 7, 4, TA_MAType_WMA, OUT2(o));
    return o.newest(output);
}

template<class T>
FieldPtr bbands()
{
    auto f = make<T>();
    // The deviations differ, 3 up and 1 down, so the bands are not symmetric and swapping them
    // shows in the values.
    f->period = 12, f->devUP = 3, f->devDOWN = 1, f->maTYPE = 1;
    return f;
}

// Output 0 is the upper band, 1 the middle and 2 the lower.
inline double bbandsDirect(const HeldBars &b, int output)
{
    Out o(b);
    TA_S_BBANDS(ALL(b), b.close.constData(), 12, 3.0, 1.0, TA_MAType_EMA, OUT3(o));
    return o.newest(output);
}

using Single = TA_RetCode (*)(int, int, const float *, int, int *, int *, double *);
inline Direct closeOnly(Single fn, int p)
{
    // fn and p are captured by value because the function outlives this call, stored in a test
    // row.
    return [fn, p](const HeldBars &b) {
        Out o(b);
        fn(ALL(b), b.close.constData(), p, OUT1(o));
        return o.newest();
    };
}

using Hlc = TA_RetCode (*)(int, int, const float *, const float *, const float *, int, int *, int *, double *);
// For functions that take high, low and close in that order, then one period. p must equal the
// period of the field in the same row.
inline Direct hlcOnly(Hlc fn, int p)
{
    return [fn, p](const HeldBars &b) {
        Out o(b);
        fn(ALL(b), HLC(b), p, OUT1(o));
        return o.newest();
    };
}


// One row per indicator kind: columns "field" (FieldPtr, 5-minute interval)
// and "direct".
inline void addDirectCallRows()
{
    // Call this from a test's _data function. Each row streams its values in the order of these
    // columns.
    QTest::addColumn<FieldPtr>("field");
    QTest::addColumn<Direct>("direct");

    // QTest matches a value to its column by exact type, so the pointer to the concrete field and
    // the lambda are converted explicitly.
    QTest::newRow("AD") << FieldPtr(make<AccumulationDistributionLineListingField>()) << Direct([](const HeldBars &b) {
        Out o(b);
        TA_S_AD(ALL(b), HLC(b), b.volume.constData(), OUT1(o));
        return o.newest();
    });
    auto adosc = make<AccumulationDistributionOscillatorListingField>();
    adosc->slowPERIOD = 10;
    adosc->fastPERIOD = 3;
    QTest::newRow("ADOSC") << FieldPtr(adosc) << Direct([](const HeldBars &b) {
        Out o(b);
        // TA-Lib takes the fast period before the slow one.
        TA_S_ADOSC(ALL(b), HLC(b), b.volume.constData(), 3, 10, OUT1(o));
        return o.newest();
    });
    QTest::newRow("ADX") << period<AverageDirectionIndexListingField>(9) << hlcOnly(TA_S_ADX, 9);
    QTest::newRow("ATR") << period<AverageTrueRangeListingField>(11) << hlcOnly(TA_S_ATR, 11);
    QTest::newRow("BOP") << FieldPtr(make<BalanceOfPowerListingField>()) << Direct([](const HeldBars &b) {
        Out o(b);
        TA_S_BOP(ALL(b), b.open.constData(), HLC(b), OUT1(o));
        return o.newest();
    });
    QTest::newRow("CCI") << period<CommodityChannelIndexListingField>(13) << hlcOnly(TA_S_CCI, 13);
    QTest::newRow("MACD line") << macd<MACDListingField>()
                               << Direct([](const HeldBars &b) { return macdDirect(b, 0); });
    QTest::newRow("MACD histogram") << macd<MACDHistogramListingField>()
                                    << Direct([](const HeldBars &b) { return macdDirect(b, 2); });
    QTest::newRow("MACD signal") << macd<MACDSignalListingField>()
                                 << Direct([](const HeldBars &b) { return macdDirect(b, 1); });
    QTest::newRow("MFI") << period<MoneyFlowIndexListingField>(10) << Direct([](const HeldBars &b) {
        Out o(b);
        TA_S_MFI(ALL(b), HLC(b), b.volume.constData(), 10, OUT1(o));
        return o.newest();
    });
    QTest::newRow("ROC") << period<RateOfChangeListingField>(6) << closeOnly(TA_S_ROC, 6);
    QTest::newRow("RSI") << period<RelativeStrengthIndexListingField>(14) << closeOnly(TA_S_RSI, 14);
    QTest::newRow("STOCH slow D") << stoch<StochasticSlowDListingField>()
                                  << Direct([](const HeldBars &b) { return stochDirect(b, 1); });
    QTest::newRow("STOCH slow K") << stoch<StochasticSlowKListingField>()
                                  << Direct([](const HeldBars &b) { return stochDirect(b, 0); });
    QTest::newRow("STOCHF fast D") << stochf<StochasticFastDListingField>()
                                   << Direct([](const HeldBars &b) { return stochfDirect(b, 1); });
    QTest::newRow("STOCHF fast K") << stochf<StochasticFastKListingField>()
                                   << Direct([](const HeldBars &b) { return stochfDirect(b, 0); });
    QTest::newRow("TRIX") << period<TRIXListingField>(5) << closeOnly(TA_S_TRIX, 5);
    QTest::newRow("BBANDS lower") << bbands<BollingerBandsLowerListingField>()
                                  << Direct([](const HeldBars &b) { return bbandsDirect(b, 2); });
    QTest::newRow("BBANDS middle") << bbands<BollingerBandsMiddleListingField>()
                                   << Direct([](const HeldBars &b) { return bbandsDirect(b, 1); });
    QTest::newRow("BBANDS upper") << bbands<BollingerBandsUpperListingField>()
                                  << Direct([](const HeldBars &b) { return bbandsDirect(b, 0); });
    QTest::newRow("EMA") << period<EMAListingField>(10) << closeOnly(TA_S_EMA, 10);
    auto sar = make<ParabolicSARListingField>();
    sar->accelerationF = 0.03f;
    sar->afMAX = 0.25f;
    QTest::newRow("SAR") << FieldPtr(sar) << Direct([](const HeldBars &b) {
        Out o(b);
        // The field's parameters are floats, so the same floats are widened here: double(0.03f) is
        // about 0.0299999993, not 0.03, and the plain literal could shift the result.
        TA_S_SAR(ALL(b), b.high.constData(), b.low.constData(), double(0.03f), double(0.25f), OUT1(o));
        return o.newest();
    });
    QTest::newRow("SMA") << period<SMAListingField>(7) << closeOnly(TA_S_SMA, 7);
}

// The cast is unchecked, so T must be the field's real class. Copying as T keeps the parameters
// that a copy through the base would lose.
template<class T>
std::unique_ptr<TIListingField> copyAs(const TIListingField &field)
{
    return std::make_unique<T>(static_cast<const T &>(field));
}

// A copy of a case's field for an owner that takes it over.
inline std::unique_ptr<TIListingField> copyOf(const TIListingField &field)
{
    // Each kind in addDirectCallRows has a case here. A new row needs one too.
    switch (field.type()) {
    case TIListingFieldType::AccumulationDistributionLine:
        return copyAs<AccumulationDistributionLineListingField>(field);
    case TIListingFieldType::AccumulationDistributionOscillator:
        return copyAs<AccumulationDistributionOscillatorListingField>(field);
    case TIListingFieldType::AverageDirectionIndex:
        return copyAs<AverageDirectionIndexListingField>(field);
    case TIListingFieldType::AverageTrueRange:
        return copyAs<AverageTrueRangeListingField>(field);
    case TIListingFieldType::BalanceOfPower:
        return copyAs<BalanceOfPowerListingField>(field);
    case TIListingFieldType::CommodityChannelIndex:
        return copyAs<CommodityChannelIndexListingField>(field);
    case TIListingFieldType::MACD:
        return copyAs<MACDListingField>(field);
    case TIListingFieldType::MACDHistogram:
        return copyAs<MACDHistogramListingField>(field);
    case TIListingFieldType::MACDSignal:
        return copyAs<MACDSignalListingField>(field);
    case TIListingFieldType::MoneyFlowIndex:
        return copyAs<MoneyFlowIndexListingField>(field);
    case TIListingFieldType::RateOfChange:
        return copyAs<RateOfChangeListingField>(field);
    case TIListingFieldType::RelativeStrengthIndex:
        return copyAs<RelativeStrengthIndexListingField>(field);
    case TIListingFieldType::StochasticSlowD:
        return copyAs<StochasticSlowDListingField>(field);
    case TIListingFieldType::StochasticSlowK:
        return copyAs<StochasticSlowKListingField>(field);
    case TIListingFieldType::StochasticFastD:
        return copyAs<StochasticFastDListingField>(field);
    case TIListingFieldType::StochasticFastK:
        return copyAs<StochasticFastKListingField>(field);
    case TIListingFieldType::TRIX:
        return copyAs<TRIXListingField>(field);
    case TIListingFieldType::BollingerBandsLower:
        return copyAs<BollingerBandsLowerListingField>(field);
    case TIListingFieldType::BollingerBandsMiddle:
        return copyAs<BollingerBandsMiddleListingField>(field);
    case TIListingFieldType::BollingerBandsUpper:
        return copyAs<BollingerBandsUpperListingField>(field);
    case TIListingFieldType::EMA:
        return copyAs<EMAListingField>(field);
    case TIListingFieldType::ParabolicSAR:
        return copyAs<ParabolicSARListingField>(field);
    case TIListingFieldType::SMA:
        return copyAs<SMAListingField>(field);
    }
    // Reached for a kind without a case, so the caller gets a null pointer.
    return nullptr;
}

} // namespace IndicatorCases
