/*
 * Checks the indicator descriptions derived from TIListingField: how many bars they need and keep,
 * when they are refused, when two count as the same, and how one is built from a name and a map of
 * values. Factories at the top make filled fields, which travel through the test tables as shared
 * pointers to the base class. Expected bar counts are verified against TA-Lib itself, by
 * newestValueCount() running the field's own function for the newest bar. TA-Lib has to be
 * initialised before those runs, and the first slot does that.
 */
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <ta_libc.h>

#include <tilistingfields.h>

using FieldPtr = std::shared_ptr<TIListingField>;
// A column of base pointers can hold every kind of field. QTest deduces the cell type from the
// argument and requires it to match the column exactly, so a pointer to a derived class has to be
// wrapped in FieldPtr() when it is streamed into a row.
Q_DECLARE_METATYPE(FieldPtr)

namespace {

// Sets the interval only and leaves the other members at the defaults of the class, which the
// "unfilled" rows depend on.
template<class T>
std::shared_ptr<T> field(int interval = TIListingField::FiveMinutes)
{
    auto f = std::make_shared<T>();
    f->interval = interval;
    return f;
}

// Returns the base pointer, so rows can stream the result without a FieldPtr() wrapper.
FieldPtr sma(int period, int interval = TIListingField::FiveMinutes)
{
    auto f = field<SMAListingField>(interval);
    f->period = period;
    return f;
}

// Takes each period followed by the number of its average, the order TA_S_MACDEXT uses. The
// averages are numbered as in conversions(): 0 is Sma, 1 Ema, 2 Wma and so on up to 8 for T3, with
// 9 for unknown. The interval is five minutes unless the caller overwrites it.
template<class T>
std::shared_ptr<T> macd(int fast, int fastMA, int slow, int slowMA, int signal, int signalMA)
{
    auto f = field<T>();
    f->fastPERIOD = fast;
    f->fastMA = fastMA;
    f->slowPERIOD = slow;
    f->slowMA = slowMA;
    f->signalPERIOD = signal;
    f->signalMA = signalMA;
    return f;
}

// T is the slow K or the slow D field; both hold the complete parameter set, including the part
// that belongs to the other line.
template<class T>
std::shared_ptr<T> stoch(int fastK, int slowK, int slowKMA, int slowD, int slowDMA)
{
    auto f = field<T>();
    f->fastKPERIOD = fastK;
    f->slowKPERIOD = slowK;
    f->slowKMA = slowKMA;
    f->slowDPERIOD = slowD;
    f->slowDMA = slowDMA;
    return f;
}

template<class T>
std::shared_ptr<T> stochf(int fastK, int fastD, int fastDMA)
{
    auto f = field<T>();
    f->fastKPERIOD = fastK;
    f->fastDPERIOD = fastD;
    f->fastDMA = fastDMA;
    return f;
}

// T is one of the three bands. The two deviations are whole numbers here, and ma uses the same
// numbering as macd().
template<class T>
std::shared_ptr<T> bbands(int period, int up, int down, int ma)
{
    auto f = field<T>();
    f->period = period;
    f->devUP = up;
    f->devDOWN = down;
    f->maTYPE = ma;
    return f;
}

template<class T>
std::shared_ptr<T> periodic(int period)
{
    auto f = field<T>();
    f->period = period;
    return f;
}

// The periods are stored as given, without sorting them, so adosc(10, 3) really has a fast period
// longer than its slow one.
FieldPtr adosc(int fast, int slow)
{
    auto f = field<AccumulationDistributionOscillatorListingField>();
    f->fastPERIOD = fast;
    f->slowPERIOD = slow;
    return f;
}

FieldPtr sar(float acceleration, float maximum)
{
    auto f = field<ParabolicSARListingField>();
    f->accelerationF = acceleration;
    f->afMAX = maximum;
    return f;
}

// Runs the kind's own TA-Lib function over `n` wavy bars for the newest bar
// only and returns how many values it produced (-1 on a TA-Lib error). The
// required bar count is right exactly when n = required yields one value and
// one bar fewer yields none.
int newestValueCount(const TIListingField &f, int n)
{
    std::vector<float> open(n), high(n), low(n), close(n), volume(n);
    for (int i = 0; i < n; ++i) {
        // For i = 0 this gives close 50, open 49.7, high 50.8 and low 49.1. High stays at least
        // 1.4 above low throughout, so the indicators that divide by the range of a bar never meet
        // a range of zero.
        close[i] = 50.0f + 5.0f * std::sin(i * 0.7f) + i * 0.1f;
        open[i] = close[i] - 0.3f * std::cos(i * 1.3f);
        high[i] = std::max(open[i], close[i]) + 0.8f;
        low[i] = std::min(open[i], close[i]) - 0.6f;
        volume[i] = 1000.0f + 100.0f * (i % 7);
    }
    // Start and end are both the newest bar. TA-Lib moves the start forward to the first bar it
    // can compute, and if that lies past the end it reports success with no values. RSI 14 first
    // has a value at index 14: with 15 bars the end is 14 and the count is 1, with 14 bars the end
    // is 13 and the count is 0.
    const int end = n - 1;
    int begin = 0;
    int count = 0;
    // A range of one bar yields at most one value per output, so one element each is enough.
    double a[1], b[1], c[1];
    // A kind without a case below keeps this error and ends as -1, which cannot be mistaken for a
    // count of zero.
    TA_RetCode rc = TA_BAD_PARAM;
    // The fields keep the average as a plain integer in TA-Lib's own numbering, so a cast is all
    // the translation needed.
    const auto ma = [](qint32 v) { return static_cast<TA_MAType>(v); };
    // The casts below are unchecked and rely on type() matching the actual class, which
    // typesFixedByClass() verifies.
    switch (f.type()) {
    case TIListingFieldType::AccumulationDistributionLine:
        rc = TA_S_AD(end, end, high.data(), low.data(), close.data(), volume.data(), &begin, &count, a);
        break;
    case TIListingFieldType::AccumulationDistributionOscillator: {
        const auto &p = static_cast<const AccumulationDistributionOscillatorListingField &>(f);
        rc = TA_S_ADOSC(end, end, high.data(), low.data(), close.data(), volume.data(), p.fastPERIOD,
                        p.slowPERIOD, &begin, &count, a);
        break;
    }
    case TIListingFieldType::AverageDirectionIndex:
        rc = TA_S_ADX(end, end, high.data(), low.data(), close.data(),
                      static_cast<const AverageDirectionIndexListingField &>(f).period, &begin, &count, a);
        break;
    case TIListingFieldType::AverageTrueRange:
        rc = TA_S_ATR(end, end, high.data(), low.data(), close.data(),
                      static_cast<const AverageTrueRangeListingField &>(f).period, &begin, &count, a);
        break;
    case TIListingFieldType::BalanceOfPower:
        rc = TA_S_BOP(end, end, open.data(), high.data(), low.data(), close.data(), &begin, &count, a);
        break;
    case TIListingFieldType::CommodityChannelIndex:
        rc = TA_S_CCI(end, end, high.data(), low.data(), close.data(),
                      static_cast<const CommodityChannelIndexListingField &>(f).period, &begin, &count, a);
        break;
    case TIListingFieldType::MACD:
    case TIListingFieldType::MACDHistogram:
    case TIListingFieldType::MACDSignal: {
        // The three kinds keep their parameters in the family's base.
        const auto &p = static_cast<const MACDBaseListingField &>(f);
        // One call computes line, signal and histogram together, and the count applies to all
        // three outputs. They start at the same bar, so the line has to wait for the signal too.
        rc = TA_S_MACDEXT(end, end, close.data(), p.fastPERIOD, ma(p.fastMA), p.slowPERIOD, ma(p.slowMA),
                          p.signalPERIOD, ma(p.signalMA), &begin, &count, a, b, c);
        break;
    }
    case TIListingFieldType::MoneyFlowIndex:
        rc = TA_S_MFI(end, end, high.data(), low.data(), close.data(), volume.data(),
                      static_cast<const MoneyFlowIndexListingField &>(f).period, &begin, &count, a);
        break;
    case TIListingFieldType::RateOfChange:
        rc = TA_S_ROC(end, end, close.data(), static_cast<const RateOfChangeListingField &>(f).period, &begin,
                      &count, a);
        break;
    case TIListingFieldType::RelativeStrengthIndex:
        rc = TA_S_RSI(end, end, close.data(), static_cast<const RelativeStrengthIndexListingField &>(f).period,
                      &begin, &count, a);
        break;
    case TIListingFieldType::StochasticSlowD:
    case TIListingFieldType::StochasticSlowK: {
        const auto &p = static_cast<const StochasticSlowBaseListingField &>(f);
        // K and D also come from one call with one count, so K is reported only once D has a
        // value.
        rc = TA_S_STOCH(end, end, high.data(), low.data(), close.data(), p.fastKPERIOD, p.slowKPERIOD,
                        ma(p.slowKMA), p.slowDPERIOD, ma(p.slowDMA), &begin, &count, a, b);
        break;
    }
    case TIListingFieldType::StochasticFastD:
    case TIListingFieldType::StochasticFastK: {
        const auto &p = static_cast<const StochasticFastBaseListingField &>(f);
        rc = TA_S_STOCHF(end, end, high.data(), low.data(), close.data(), p.fastKPERIOD, p.fastDPERIOD,
                         ma(p.fastDMA), &begin, &count, a, b);
        break;
    }
    case TIListingFieldType::TRIX:
        rc = TA_S_TRIX(end, end, close.data(), static_cast<const TRIXListingField &>(f).period, &begin, &count, a);
        break;
    case TIListingFieldType::BollingerBandsLower:
    case TIListingFieldType::BollingerBandsMiddle:
    case TIListingFieldType::BollingerBandsUpper: {
        const auto &p = static_cast<const BollingerBandsBaseListingField &>(f);
        rc = TA_S_BBANDS(end, end, close.data(), p.period, p.devUP, p.devDOWN, ma(p.maTYPE), &begin, &count, a,
                         b, c);
        break;
    }
    case TIListingFieldType::EMA:
        rc = TA_S_EMA(end, end, close.data(), static_cast<const EMAListingField &>(f).period, &begin, &count, a);
        break;
    case TIListingFieldType::ParabolicSAR: {
        const auto &p = static_cast<const ParabolicSARListingField &>(f);
        rc = TA_S_SAR(end, end, high.data(), low.data(), p.accelerationF, p.afMAX, &begin, &count, a);
        break;
    }
    case TIListingFieldType::SMA:
        rc = TA_S_SMA(end, end, close.data(), static_cast<const SMAListingField &>(f).period, &begin, &count, a);
        break;
    }
    // Keeps a rejected parameter, -1, apart from too few bars, 0; the tests expect exactly 0 for
    // one bar too few.
    return rc == TA_SUCCESS ? count : -1;
}

} // namespace

class TestTIListingField : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this slot before the others and skips them if it fails. cleanupTestCase() runs
    // after the last one.
    void initTestCase() { QCOMPARE(TA_Initialize(), TA_SUCCESS); }
    void cleanupTestCase() { TA_Shutdown(); }

    void typesFixedByClass_data();
    void typesFixedByClass();
    void requiredDataPointCount_data();
    void requiredDataPointCount();
    void rejectedParameters_data();
    void rejectedParameters();
    void settledDataPointCount_data();
    void settledDataPointCount();
    void settlingGrowsWithThePeriodUpToTheCap();
    void fieldsKeepingTooManyBarsAreRefused_data();
    void fieldsKeepingTooManyBarsAreRefused();
    void equalTo_data();
    void equalTo();
    void conversions();
    void namesAndKeys();
    void builderFillsEveryKind_data();
    void builderFillsEveryKind();
    void builderReadsEachKindOfValue_data();
    void builderReadsEachKindOfValue();
};

void TestTIListingField::typesFixedByClass_data()
{
    QTest::addColumn<FieldPtr>("field");
    QTest::addColumn<int>("type");
    // The order must be that of the TIListingFieldType numbers, because the index in this array is
    // used as the expected type.
    const FieldPtr all[] = {
        field<AccumulationDistributionLineListingField>(), field<AccumulationDistributionOscillatorListingField>(),
        field<AverageDirectionIndexListingField>(), field<AverageTrueRangeListingField>(),
        field<BalanceOfPowerListingField>(), field<CommodityChannelIndexListingField>(),
        field<MACDListingField>(), field<MACDHistogramListingField>(), field<MACDSignalListingField>(),
        field<MoneyFlowIndexListingField>(), field<RateOfChangeListingField>(),
        field<RelativeStrengthIndexListingField>(), field<StochasticSlowDListingField>(),
        field<StochasticSlowKListingField>(), field<StochasticFastDListingField>(),
        field<StochasticFastKListingField>(), field<TRIXListingField>(), field<BollingerBandsLowerListingField>(),
        field<BollingerBandsMiddleListingField>(), field<BollingerBandsUpperListingField>(),
        field<EMAListingField>(), field<ParabolicSARListingField>(), field<SMAListingField>(),
    };
    // A kind added to the enumeration but not to the array stops here, before the loop would read
    // past the end.
    QCOMPARE(int(sizeof all / sizeof *all), TIListingFieldType::Count);
    for (int i = 0; i < TIListingFieldType::Count; ++i)
        QTest::addRow("%d", i) << all[i] << i;
}

void TestTIListingField::typesFixedByClass()
{
    QFETCH(FieldPtr, field);
    QFETCH(int, type);
    QCOMPARE(int(field->type()), type);
}

void TestTIListingField::requiredDataPointCount_data()
{
    QTest::addColumn<FieldPtr>("field");
    QTest::addColumn<int>("expected"); // -1: only checked against TA-Lib's own run

    QTest::newRow("AD") << FieldPtr(field<AccumulationDistributionLineListingField>()) << 1;
    // The longer of the two periods decides, so this row and the swapped one below both need 10
    // bars.
    QTest::newRow("ADOSC 3/10") << adosc(3, 10) << 10;
    QTest::newRow("ADOSC 10/3, fast is the fast") << adosc(10, 3) << 10;
    // The directional values are smoothed over 14 bars and the result is averaged over 14 again: 2
    // * 14 = 28.
    QTest::newRow("ADX 14") << FieldPtr(periodic<AverageDirectionIndexListingField>(14)) << 28;
    // The true range looks at the previous close, which costs one bar on top of the 14.
    QTest::newRow("ATR 14") << FieldPtr(periodic<AverageTrueRangeListingField>(14)) << 15;
    QTest::newRow("BOP") << FieldPtr(field<BalanceOfPowerListingField>()) << 1;
    QTest::newRow("CCI 20") << FieldPtr(periodic<CommodityChannelIndexListingField>(20)) << 20;
    // The slow average needs 26 bars, and the signal needs 9 of its results: 26 + 9 - 1 = 34. The
    // signal period therefore counts here even for the line, although equality of two lines
    // ignores it.
    QTest::newRow("MACD line 12/26/9 EMA") << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 1)) << 34;
    QTest::newRow("MACD histogram SMA") << FieldPtr(macd<MACDHistogramListingField>(12, 0, 26, 0, 9, 0)) << 34;
    QTest::newRow("MACD signal mixed") << FieldPtr(macd<MACDSignalListingField>(5, 2, 13, 3, 4, 5)) << -1;
    QTest::newRow("MFI 14") << FieldPtr(periodic<MoneyFlowIndexListingField>(14)) << 15;
    // Compares the newest bar with the one 10 bars before it, so 11 bars are involved.
    QTest::newRow("ROC 10") << FieldPtr(periodic<RateOfChangeListingField>(10)) << 11;
    QTest::newRow("RSI 14") << FieldPtr(periodic<RelativeStrengthIndexListingField>(14)) << 15;
    // 14 bars for the raw value, 2 more for an average over 3 of them, and another 2 for the
    // average of that: 18.
    QTest::newRow("STOCH slow D") << FieldPtr(stoch<StochasticSlowDListingField>(14, 3, 0, 3, 0)) << 18;
    QTest::newRow("STOCH slow K EMA") << FieldPtr(stoch<StochasticSlowKListingField>(5, 3, 1, 3, 1)) << -1;
    // One average fewer than the slow variant: 14 + 2 = 16.
    QTest::newRow("STOCHF fast D") << FieldPtr(stochf<StochasticFastDListingField>(14, 3, 0)) << 16;
    QTest::newRow("STOCHF fast K") << FieldPtr(stochf<StochasticFastKListingField>(5, 3, 2)) << -1;
    QTest::newRow("TRIX 15") << FieldPtr(periodic<TRIXListingField>(15)) << -1;
    QTest::newRow("BBANDS lower 20") << FieldPtr(bbands<BollingerBandsLowerListingField>(20, 2, 2, 0)) << 20;
    QTest::newRow("BBANDS middle EMA") << FieldPtr(bbands<BollingerBandsMiddleListingField>(20, 2, 2, 1)) << 20;
    QTest::newRow("BBANDS upper 5") << FieldPtr(bbands<BollingerBandsUpperListingField>(5, 3, 1, 0)) << 5;
    QTest::newRow("EMA 20") << FieldPtr(periodic<EMAListingField>(20)) << 20;
    // The requirement does not depend on the two factors: the start of a trend is read from two
    // neighbouring bars.
    QTest::newRow("SAR 0.02/0.2") << sar(0.02f, 0.2f) << 2;
    QTest::newRow("SMA 14") << sma(14) << 14;
    QTest::newRow("SMA 2") << sma(2) << 2;
}

void TestTIListingField::requiredDataPointCount()
{
    QFETCH(FieldPtr, field);
    QFETCH(int, expected);
    const int required = field->requiredDataPointCount();
    if (expected >= 0)
        QCOMPARE(required, expected);
    // Rejected fields report 0, which would make the run below ask for bar -1 of an empty series.
    QVERIFY(required >= 1);
    // Together with the check for one bar fewer this pins the number from both sides: too high a
    // value fails the second check, too low a value the first.
    QCOMPARE(newestValueCount(*field, required), 1);
    // For the kinds that need a single bar there is no shorter series to try.
    if (required > 1)
        QCOMPARE(newestValueCount(*field, required - 1), 0);
}

void TestTIListingField::rejectedParameters_data()
{
    QTest::addColumn<FieldPtr>("field");
    // TA-Lib accepts SMA periods from 2 to 100000, so this row and the one with 100001 lie just
    // outside either end.
    QTest::newRow("SMA 1") << sma(1);
    QTest::newRow("SMA 0") << sma(0);
    QTest::newRow("SMA 100001") << sma(100001);
    QTest::newRow("SMA -5") << sma(-5);
    QTest::newRow("RSI 1") << FieldPtr(periodic<RelativeStrengthIndexListingField>(1));
    // The default periods are themselves out of range, so a field that was never filled is
    // rejected rather than computed with some accidental setting.
    QTest::newRow("ADOSC unfilled") << FieldPtr(field<AccumulationDistributionOscillatorListingField>());
    // 9 is one past T3, the last average TA-Lib knows, and is the number toMA() gives for an
    // unknown name.
    QTest::newRow("MACD unknown fast MA") << FieldPtr(macd<MACDListingField>(12, 9, 26, 1, 9, 1));
    QTest::newRow("MACD signal unknown signal MA")
        << FieldPtr(macd<MACDSignalListingField>(12, 1, 26, 1, 9, TIListingField::UnknownMA));
    QTest::newRow("MACD negative MA") << FieldPtr(macd<MACDHistogramListingField>(12, -1, 26, 1, 9, 1));
    QTest::newRow("STOCH unknown slow D MA") << FieldPtr(stoch<StochasticSlowDListingField>(14, 3, 0, 3, 9));
    // K does not use the average of D, but the whole call is rejected for it, so the K field must
    // report no value either.
    QTest::newRow("STOCHF unknown fast D MA") << FieldPtr(stochf<StochasticFastKListingField>(14, 3, 9));
    QTest::newRow("BBANDS unknown MA") << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 9));
    QTest::newRow("BBANDS period 1") << FieldPtr(bbands<BollingerBandsLowerListingField>(1, 2, 2, 0));
    QTest::newRow("SAR negative acceleration") << sar(-0.02f, 0.2f);
    QTest::newRow("TRIX 0") << FieldPtr(periodic<TRIXListingField>(0));
    QTest::newRow("unfilled MACD line") << FieldPtr(field<MACDListingField>());
}

void TestTIListingField::rejectedParameters()
{
    QFETCH(FieldPtr, field);
    // 0 stands for a field that can never have a value, and both counts have to say so.
    QCOMPARE(field->requiredDataPointCount(), 0);
    QCOMPARE(field->settledDataPointCount(), 0);
}

// A kind whose value depends on a window of bars keeps that window and no
// more; one that carries a smoothed state keeps more, within the cap.
void TestTIListingField::settledDataPointCount_data()
{
    QTest::addColumn<FieldPtr>("field");
    QTest::addColumn<bool>("smoothed");

    QTest::newRow("AD") << FieldPtr(field<AccumulationDistributionLineListingField>()) << false;
    QTest::newRow("BOP") << FieldPtr(field<BalanceOfPowerListingField>()) << false;
    QTest::newRow("CCI") << FieldPtr(periodic<CommodityChannelIndexListingField>(20)) << false;
    // Money flow is summed over a window of bars, whereas RSI, with a similar formula, carries a
    // smoothed average from bar to bar and belongs to the second group.
    QTest::newRow("MFI") << FieldPtr(periodic<MoneyFlowIndexListingField>(14)) << false;
    QTest::newRow("ROC") << FieldPtr(periodic<RateOfChangeListingField>(10)) << false;
    QTest::newRow("SMA") << sma(14) << false;
    QTest::newRow("BBANDS SMA") << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 0)) << false;
    QTest::newRow("MACD signal SMA/WMA/TRIMA")
        << FieldPtr(macd<MACDSignalListingField>(12, 0, 26, 2, 9, 5)) << false;
    // Only the signal is exponential here, and the line does not depend on it, so nothing extra is
    // kept. The two K rows below with an exponential D follow the same rule.
    QTest::newRow("MACD line SMA, EMA signal") << FieldPtr(macd<MACDListingField>(12, 0, 26, 0, 9, 1)) << false;
    QTest::newRow("STOCH slow D SMA") << FieldPtr(stoch<StochasticSlowDListingField>(14, 3, 0, 3, 0)) << false;
    QTest::newRow("STOCH slow K SMA, EMA D") << FieldPtr(stoch<StochasticSlowKListingField>(14, 3, 0, 3, 1))
                                              << false;
    QTest::newRow("STOCHF fast K, EMA D") << FieldPtr(stochf<StochasticFastKListingField>(14, 3, 1)) << false;

    QTest::newRow("EMA") << FieldPtr(periodic<EMAListingField>(20)) << true;
    QTest::newRow("RSI") << FieldPtr(periodic<RelativeStrengthIndexListingField>(14)) << true;
    QTest::newRow("ATR") << FieldPtr(periodic<AverageTrueRangeListingField>(14)) << true;
    QTest::newRow("ADX") << FieldPtr(periodic<AverageDirectionIndexListingField>(14)) << true;
    QTest::newRow("TRIX") << FieldPtr(periodic<TRIXListingField>(15)) << true;
    QTest::newRow("ADOSC") << adosc(3, 10) << true;
    QTest::newRow("SAR") << sar(0.02f, 0.2f) << true;
    QTest::newRow("MACD line EMA") << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 1)) << true;
    // The histogram subtracts the signal from the line, so a smoothed signal makes it smoothed
    // although both averages of the line are simple.
    QTest::newRow("MACD histogram SMA, EMA signal")
        << FieldPtr(macd<MACDHistogramListingField>(12, 0, 26, 0, 9, 1)) << true;
    QTest::newRow("STOCH slow K EMA") << FieldPtr(stoch<StochasticSlowKListingField>(14, 3, 1, 3, 0)) << true;
    // The counterpart of the K row above: D itself is the exponential average, so it needs the
    // extra bars.
    QTest::newRow("STOCH slow D, SMA K, EMA D") << FieldPtr(stoch<StochasticSlowDListingField>(14, 3, 0, 3, 1))
                                                 << true;
    QTest::newRow("STOCHF fast D EMA") << FieldPtr(stochf<StochasticFastDListingField>(14, 3, 1)) << true;
    QTest::newRow("BBANDS EMA") << FieldPtr(bbands<BollingerBandsMiddleListingField>(20, 2, 2, 1)) << true;
    // These are Dema, Tema, Kama, Mama and T3. The remaining averages, Sma (0), Wma (2) and Trima
    // (5), look at a fixed window, and Ema has its own row.
    for (int ma : {3, 4, 6, 7, 8})
        QTest::newRow(qPrintable(QStringLiteral("BBANDS MA %1").arg(ma)))
            << FieldPtr(bbands<BollingerBandsLowerListingField>(20, 2, 2, ma)) << true;
}

void TestTIListingField::settledDataPointCount()
{
    QFETCH(FieldPtr, field);
    QFETCH(bool, smoothed);
    const int required = field->requiredDataPointCount();
    const int settled = field->settledDataPointCount();
    // Without this a rejected field would pass the comparison below as 0 against 0.
    QVERIFY(required >= 1);
    if (!smoothed) {
        QCOMPARE(settled, required);
        return;
    }
    // Smoothed kinds must keep strictly more than they need for a first value, since that first
    // value still depends on where the series starts. The second check bounds the surplus.
    QVERIFY2(settled > required, qPrintable(QStringLiteral("%1 of %2").arg(settled).arg(required)));
    QVERIFY(settled <= required + TISmoothing::MaxSettlingBars);
}

void TestTIListingField::settlingGrowsWithThePeriodUpToTheCap()
{
    // Subtracting the required bars leaves only the settling part, so a longer period cannot win
    // merely because its first value comes later.
    const auto extra = [](const TIListingField &f) { return f.settledDataPointCount() - f.requiredDataPointCount(); };
    QVERIFY(extra(*periodic<EMAListingField>(50)) > extra(*periodic<EMAListingField>(20)));
    // Wilder's factor is half an exponential average's of the same period.
    QVERIFY(extra(*periodic<RelativeStrengthIndexListingField>(14)) > extra(*periodic<EMAListingField>(14)));
    // Averages of averages take longer than one.
    QVERIFY(extra(*periodic<TRIXListingField>(15)) > extra(*periodic<EMAListingField>(15)));
    // ADX averages values that are already smoothed, ATR smooths once.
    QVERIFY(extra(*periodic<AverageDirectionIndexListingField>(14))
            > extra(*periodic<AverageTrueRangeListingField>(14)));
    // At this length the settling part has reached its cap, so the total is exactly the period
    // plus the cap.
    const auto ema = periodic<EMAListingField>(5000);
    QCOMPARE(ema->settledDataPointCount(), 5000 + TISmoothing::MaxSettlingBars);
}

void TestTIListingField::fieldsKeepingTooManyBarsAreRefused_data()
{
    QTest::addColumn<FieldPtr>("field");
    QTest::addColumn<bool>("refused");
    // A simple average keeps just its window, so 2500 meets the limit exactly and 2501 is the
    // first period beyond it.
    QTest::newRow("SMA 2500") << sma(2500) << false;
    QTest::newRow("SMA 2501") << sma(2501) << true;
    // 446 + 2054 bars for its seed to fade: the bound exactly.
    QTest::newRow("EMA 446") << FieldPtr(periodic<EMAListingField>(446)) << false;
    // One more bar of period raises the total above 2500, which makes this the first refused EMA.
    QTest::newRow("EMA 447") << FieldPtr(periodic<EMAListingField>(447)) << true;
    QTest::newRow("EMA 5000") << FieldPtr(periodic<EMAListingField>(5000)) << true;
    QTest::newRow("EMA 100000") << FieldPtr(periodic<EMAListingField>(100000)) << true;
    QTest::newRow("RSI 14") << FieldPtr(periodic<RelativeStrengthIndexListingField>(14)) << false;
    QTest::newRow("ADX 14") << FieldPtr(periodic<AverageDirectionIndexListingField>(14)) << false;
    QTest::newRow("MACD 12/26/9 Kama") << FieldPtr(macd<MACDListingField>(12, 6, 26, 6, 9, 1)) << false;
    QTest::newRow("BBANDS Kama 20") << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 6)) << false;
    QTest::newRow("SAR 0.02 0.2") << sar(0.02f, 0.2f) << false;
    // Trends, not a fading seed: held to the bound, never refused.
    QTest::newRow("SAR 0.001 0.2") << sar(0.001f, 0.2f) << false;
    QTest::newRow("SAR without acceleration") << sar(0.0f, 0.0f) << false;
    // No bars are kept for these: they never have a value, and cost nothing.
    auto unknown = periodic<EMAListingField>(100000);
    // The same EMA on five-minute bars is refused in an earlier row; only the interval makes the
    // difference.
    unknown->interval = TIListingField::UnknownInterval;
    QTest::newRow("EMA 100000 of an unknown interval") << FieldPtr(unknown) << false;
    // Its required count is 0 because the period is invalid, so the size limit does not apply,
    // unlike for SMA 2501.
    QTest::newRow("SMA 100001, which TA-Lib rejects") << sma(100001) << false;
}

void TestTIListingField::fieldsKeepingTooManyBarsAreRefused()
{
    QFETCH(FieldPtr, field);
    QFETCH(bool, refused);
    // refusal() returns the reason as text, and an empty text means that the field is accepted.
    const QString why = field->refusal();
    QCOMPARE(!why.isEmpty(), refused);
    if (!refused) {
        // Interval numbers below UnknownInterval are real ones. A field keeps bars only with such
        // an interval and parameters that TA-Lib accepts.
        const bool keepsBars = field->interval < TIListingField::UnknownInterval && field->requiredDataPointCount() >= 1;
        // Reads as an implication: if the field keeps bars, their number is within the limit.
        // Otherwise there is nothing to bound.
        QVERIFY(!keepsBars || field->settledDataPointCount() <= TIListingField::MaxHeldDataPoints);
        return;
    }
    QVERIFY(field->settledDataPointCount() > TIListingField::MaxHeldDataPoints);
    // Only the beginning of the message is fixed, so what follows may be reworded. "5-minute" fits
    // because the refused rows all use the default interval of the factories.
    QVERIFY2(why.startsWith(QLatin1String(TIListingField::NAMES[field->type()])
                            + QStringLiteral(" on 5-minute bars would need more than 2500 bars")),
             qPrintable(why));
}

void TestTIListingField::equalTo_data()
{
    QTest::addColumn<FieldPtr>("left");
    QTest::addColumn<FieldPtr>("right");
    QTest::addColumn<bool>("equal");
    const float nan = std::numeric_limits<float>::quiet_NaN();

    QTest::newRow("AD same interval") << FieldPtr(field<AccumulationDistributionLineListingField>(0))
                                      << FieldPtr(field<AccumulationDistributionLineListingField>(0)) << true;
    QTest::newRow("BOP other interval") << FieldPtr(field<BalanceOfPowerListingField>(0))
                                        << FieldPtr(field<BalanceOfPowerListingField>(5)) << false;
    QTest::newRow("SMA equal") << sma(14) << sma(14) << true;
    QTest::newRow("SMA period") << sma(14) << sma(15) << false;
    QTest::newRow("SMA interval") << sma(14, 0) << sma(14, 1) << false;
    // The periods agree and only the kind differs. The next row swaps the sides, so that neither
    // class takes the other for its own type.
    QTest::newRow("CCI vs SMA") << FieldPtr(periodic<CommodityChannelIndexListingField>(14)) << sma(14) << false;
    QTest::newRow("SMA vs CCI") << sma(14) << FieldPtr(periodic<CommodityChannelIndexListingField>(14)) << false;
    // Both need 10 bars, but the oscillator is the fast average minus the slow one, so swapping
    // the periods changes the value.
    QTest::newRow("ADOSC swapped periods") << adosc(3, 10) << adosc(10, 3) << false;
    QTest::newRow("ADOSC equal") << adosc(3, 10) << adosc(3, 10) << true;
    // The line is the difference of the fast and slow averages and does not involve the signal, so
    // two lines that differ only in signal settings have one value and count as the same.
    QTest::newRow("MACD line signal period ignored")
        << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 1)) << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 5, 1))
        << true;
    QTest::newRow("MACD line signal MA ignored")
        << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 1)) << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 0))
        << true;
    QTest::newRow("MACD line fast MA") << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 1))
                                       << FieldPtr(macd<MACDListingField>(12, 0, 26, 1, 9, 1)) << false;
    QTest::newRow("MACD line slow period") << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 1))
                                           << FieldPtr(macd<MACDListingField>(12, 1, 27, 1, 9, 1)) << false;
    // For the signal and the histogram the signal settings do shape the value, so here they
    // separate the fields.
    QTest::newRow("MACD signal signal period")
        << FieldPtr(macd<MACDSignalListingField>(12, 1, 26, 1, 9, 1))
        << FieldPtr(macd<MACDSignalListingField>(12, 1, 26, 1, 5, 1)) << false;
    QTest::newRow("MACD histogram signal period")
        << FieldPtr(macd<MACDHistogramListingField>(12, 1, 26, 1, 9, 1))
        << FieldPtr(macd<MACDHistogramListingField>(12, 1, 26, 1, 5, 1)) << false;
    QTest::newRow("MACD histogram signal MA")
        << FieldPtr(macd<MACDHistogramListingField>(12, 1, 26, 1, 9, 1))
        << FieldPtr(macd<MACDHistogramListingField>(12, 1, 26, 1, 9, 2)) << false;
    QTest::newRow("MACD line vs signal") << FieldPtr(macd<MACDListingField>(12, 1, 26, 1, 9, 1))
                                         << FieldPtr(macd<MACDSignalListingField>(12, 1, 26, 1, 9, 1)) << false;
    QTest::newRow("STOCH slow D MA") << FieldPtr(stoch<StochasticSlowDListingField>(14, 3, 0, 3, 0))
                                     << FieldPtr(stoch<StochasticSlowDListingField>(14, 3, 0, 3, 1)) << false;
    QTest::newRow("STOCH slow K equal") << FieldPtr(stoch<StochasticSlowKListingField>(14, 3, 0, 3, 0))
                                        << FieldPtr(stoch<StochasticSlowKListingField>(14, 3, 0, 3, 0)) << true;
    QTest::newRow("STOCH D vs K") << FieldPtr(stoch<StochasticSlowDListingField>(14, 3, 0, 3, 0))
                                  << FieldPtr(stoch<StochasticSlowKListingField>(14, 3, 0, 3, 0)) << false;
    QTest::newRow("STOCHF fast D period") << FieldPtr(stochf<StochasticFastDListingField>(14, 3, 0))
                                          << FieldPtr(stochf<StochasticFastDListingField>(14, 4, 0)) << false;
    // Unlike the MACD line, the K fields compare the settings of D as well, although the value of
    // K does not use them.
    QTest::newRow("STOCHF fast K MA") << FieldPtr(stochf<StochasticFastKListingField>(14, 3, 0))
                                      << FieldPtr(stochf<StochasticFastKListingField>(14, 3, 1)) << false;
    QTest::newRow("BBANDS MA type") << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 0))
                                    << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 1)) << false;
    // Both deviations count for a band, even the one that belongs to the opposite side.
    QTest::newRow("BBANDS dev up") << FieldPtr(bbands<BollingerBandsLowerListingField>(20, 2, 2, 0))
                                   << FieldPtr(bbands<BollingerBandsLowerListingField>(20, 3, 2, 0)) << false;
    QTest::newRow("BBANDS dev down") << FieldPtr(bbands<BollingerBandsMiddleListingField>(20, 2, 2, 0))
                                     << FieldPtr(bbands<BollingerBandsMiddleListingField>(20, 2, 1, 0)) << false;
    QTest::newRow("BBANDS lower vs middle") << FieldPtr(bbands<BollingerBandsLowerListingField>(20, 2, 2, 0))
                                            << FieldPtr(bbands<BollingerBandsMiddleListingField>(20, 2, 2, 0))
                                            << false;
    QTest::newRow("BBANDS middle vs upper") << FieldPtr(bbands<BollingerBandsMiddleListingField>(20, 2, 2, 0))
                                            << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 0))
                                            << false;
    QTest::newRow("BBANDS lower vs upper") << FieldPtr(bbands<BollingerBandsLowerListingField>(20, 2, 2, 0))
                                           << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 0))
                                           << false;
    QTest::newRow("BBANDS equal") << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 0))
                                  << FieldPtr(bbands<BollingerBandsUpperListingField>(20, 2, 2, 0)) << true;
    QTest::newRow("EMA vs SMA") << FieldPtr(periodic<EMAListingField>(20)) << sma(20) << false;
    QTest::newRow("SAR equal") << sar(0.02f, 0.2f) << sar(0.02f, 0.2f) << true;
    QTest::newRow("SAR maximum") << sar(0.02f, 0.2f) << sar(0.02f, 0.3f) << false;
    // NaN is unequal to itself, so a field holding one does not even equal an identically filled
    // field.
    QTest::newRow("SAR NaN acceleration") << sar(nan, 0.2f) << sar(nan, 0.2f) << false;
    QTest::newRow("SAR NaN maximum") << sar(0.02f, nan) << sar(0.02f, nan) << false;
    QTest::newRow("SAR NaN vs number") << sar(0.02f, 0.2f) << sar(0.02f, nan) << false;
    QTest::newRow("RSI vs ROC") << FieldPtr(periodic<RelativeStrengthIndexListingField>(14))
                                << FieldPtr(periodic<RateOfChangeListingField>(14)) << false;
}

void TestTIListingField::equalTo()
{
    QFETCH(FieldPtr, left);
    QFETCH(FieldPtr, right);
    QFETCH(bool, equal);
    // The named method and the operator must give the same answer.
    QCOMPARE(left->equal_to(*right), equal);
    QCOMPARE(*left == *right, equal);
    // Sameness is symmetric: the store may hold either description on the
    // left.
    QCOMPARE(*right == *left, equal);
}

void TestTIListingField::conversions()
{
    // Listed in the order of the interval numbers, so the index is the expected result: "1m" is 0
    // and "Daily" is 5.
    const char *intervals[] = {"1m", "5m", "15m", "30m", "Hourly", "Daily"};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(TIListingField::toTimeInterval(QString::fromLatin1(intervals[i])), i);
    // Matching is case-sensitive: "1m" is one minute, while "1M" is unknown. 6 is UnknownInterval,
    // which an absent value gives too.
    QCOMPARE(TIListingField::toTimeInterval(QStringLiteral("1M")), 6);
    QCOMPARE(TIListingField::toTimeInterval(QStringLiteral("daily")), 6);
    QCOMPARE(TIListingField::toTimeInterval(QVariant()), 6);

    // The index is the number passed on to TA-Lib as the average type, so reordering the names
    // would silently select another average.
    const char *mas[] = {"Sma", "Ema", "Wma", "Dema", "Tema", "Trima", "Kama", "Mama", "T3"};
    for (int i = 0; i < 9; ++i)
        QCOMPARE(TIListingField::toMA(QString::fromLatin1(mas[i])), i);
    QCOMPARE(TIListingField::toMA(QStringLiteral("EMA")), 9);
    QCOMPARE(TIListingField::toMA(QVariant()), 9);

    // The entries are given out of order on purpose of the next check: QMap sorts its keys, so the
    // text comes out the same whatever the order of insertion.
    QMap<QString, QVariant> params{{"interval", "15m"},     {"fastPERIOD", "12"},  {"slowPERIOD", "26"},
                                   {"signalPERIOD", "9"},   {"fastMA", "Ema"},     {"slowMA", "Ema"},
                                   {"signalMA", "Ema"}};
    // The interval is taken out of the map and put first. The others follow alphabetically, with
    // fastMA before fastPERIOD because M sorts before P.
    QCOMPARE(TIListingField::getStringRepresentation("MACD", params),
             QStringLiteral("MACD[Interval=15m{fastMA=Ema;fastPERIOD=12;signalMA=Ema;signalPERIOD=9;slowMA=Ema;"
                            "slowPERIOD=26}]"));
    QCOMPARE(TIListingField::getStringRepresentation("Parabolic SAR", {{"interval", "Daily"}}),
             QStringLiteral("Parabolic SAR[Interval=Daily{}]"));
    // A missing interval leaves its place empty but keeps the label.
    QCOMPARE(TIListingField::getStringRepresentation("EMA", {}), QStringLiteral("EMA[Interval={}]"));
}

void TestTIListingField::namesAndKeys()
{
    QSet<QString> keys;
    for (int type = 0; type < TIListingFieldType::Count; ++type) {
        const QString name = QLatin1String(TIListingField::NAMES[type]);
        QCOMPARE(TIListingField::typeOfName(name), type);
        // An empty map is enough to get a field of the right kind; a null pointer is reserved for
        // unknown names.
        const std::unique_ptr<TIListingField> built = TIListingField::create(name, {});
        QVERIFY(built);
        QCOMPARE(int(built->type()), type);
        for (const QString &key : TIListingField::parameterKeys(type))
            keys.insert(key);
    }
    keys.insert(QLatin1String(TIListingField::KEY_INTERVAL));
    // A set counts keys shared between kinds once. These are the 20 keys that
    // builderFillsEveryKind() supplies, so a new key calls for a value there too.
    QCOMPARE(keys.size(), 20);
    // Only the full name, "Relative Strength Index", is known; abbreviations and other spellings
    // give -1.
    QCOMPARE(TIListingField::typeOfName(QStringLiteral("RSI")), -1);
    QCOMPARE(TIListingField::typeOfName(QStringLiteral("ema")), -1);
    // The types run from 0 to 22, so 23 is the first number outside and must give an empty list
    // instead of reading past a table.
    QVERIFY(TIListingField::parameterKeys(23).isEmpty());
}

void TestTIListingField::builderFillsEveryKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<FieldPtr>("expected");
    // Every key set, each kind reading its own: the interval is 15m (2).
    const int i = TIListingField::FifteenMinutes;
    // Takes the concrete pointer type, because period is not a member of the base class, and
    // returns the base pointer that the column needs.
    auto periodOf = [i](auto made, int period) {
        made->interval = i;
        made->period = period;
        return FieldPtr(made);
    };
    // The local variable hides the factory of the same name, as sar does further down.
    auto adosc = field<AccumulationDistributionOscillatorListingField>(i);
    adosc->slowPERIOD = 10;
    adosc->fastPERIOD = 3;
    auto withInterval = [i](FieldPtr made) {
        made->interval = i;
        return made;
    };
    // The period is 20 and not the 14 of periodOf, matching the value the test puts in for the
    // Bollinger names.
    auto bands = [i](auto made) {
        made->interval = i;
        made->period = 20;
        made->devUP = 2;
        made->devDOWN = 1;
        made->maTYPE = 1;
        return FieldPtr(made);
    };
    auto sar = field<ParabolicSARListingField>(i);
    sar->accelerationF = 0.05f;
    sar->afMAX = 0.3f;
    QTest::newRow("ad line") << "Accumulation Distribution Line"
                             << withInterval(field<AccumulationDistributionLineListingField>());
    QTest::newRow("ad oscillator") << "Accumulation Distribution Oscillator" << FieldPtr(adosc);
    QTest::newRow("adx") << "Average Direction Index" << periodOf(field<AverageDirectionIndexListingField>(), 14);
    QTest::newRow("atr") << "Average True Range" << periodOf(field<AverageTrueRangeListingField>(), 14);
    QTest::newRow("bop") << "Balance of Power" << withInterval(field<BalanceOfPowerListingField>());
    QTest::newRow("cci") << "Commodity Channel Index" << periodOf(field<CommodityChannelIndexListingField>(), 14);
    // Averages 1, 2 and 3 correspond to "Ema", "Wma" and "Dema" in the test's map. They differ so
    // that reading the wrong key would show.
    QTest::newRow("macd") << "MACD" << withInterval(macd<MACDListingField>(12, 1, 26, 2, 9, 3));
    QTest::newRow("macd histogram") << "MACD Histogram" << withInterval(macd<MACDHistogramListingField>(12, 1, 26, 2, 9, 3));
    QTest::newRow("macd signal") << "MACD Signal" << withInterval(macd<MACDSignalListingField>(12, 1, 26, 2, 9, 3));
    QTest::newRow("mfi") << "Money Flow Index" << periodOf(field<MoneyFlowIndexListingField>(), 14);
    QTest::newRow("roc") << "Rate of Change" << periodOf(field<RateOfChangeListingField>(), 14);
    QTest::newRow("rsi") << "Relative Strength Index" << periodOf(field<RelativeStrengthIndexListingField>(), 14);
    // Fast K 5, slow K 3 with Tema (4), slow D 6 with Trima (5): no two periods are alike, so a
    // mix-up of keys cannot go unnoticed.
    QTest::newRow("slow d") << "Stochastic SlowD" << withInterval(stoch<StochasticSlowDListingField>(5, 3, 4, 6, 5));
    QTest::newRow("slow k") << "Stochastic SlowK" << withInterval(stoch<StochasticSlowKListingField>(5, 3, 4, 6, 5));
    QTest::newRow("fast d") << "Stochastic FastD" << withInterval(stochf<StochasticFastDListingField>(5, 7, 6));
    QTest::newRow("fast k") << "Stochastic FastK" << withInterval(stochf<StochasticFastKListingField>(5, 7, 6));
    QTest::newRow("trix") << "TRIX" << periodOf(field<TRIXListingField>(), 14);
    QTest::newRow("bb lower") << "Bollinger Bands Lower" << bands(field<BollingerBandsLowerListingField>());
    QTest::newRow("bb middle") << "Bollinger Bands Middle" << bands(field<BollingerBandsMiddleListingField>());
    QTest::newRow("bb upper") << "Bollinger Bands Upper" << bands(field<BollingerBandsUpperListingField>());
    QTest::newRow("ema") << "EMA" << periodOf(field<EMAListingField>(), 14);
    QTest::newRow("sar") << "Parabolic SAR" << FieldPtr(sar);
    QTest::newRow("sma") << "SMA" << periodOf(field<SMAListingField>(), 14);
}

void TestTIListingField::builderFillsEveryKind()
{
    QFETCH(QString, name);
    QFETCH(FieldPtr, expected);
    // The values are strings, so converting them to whole numbers, fractions and average types is
    // tested along with choosing the keys.
    const QMap<QString, QVariant> params{
        {"interval", "15m"},    {"fastPERIOD", "3"},     {"slowPERIOD", "10"},   {"signalPERIOD", "9"},
        {"period", "14"},       {"fastMA", "Ema"},       {"slowMA", "Wma"},      {"signalMA", "Dema"},
        {"fastKPERIOD", "5"},   {"fastDPERIOD", "7"},    {"slowKPERIOD", "3"},   {"slowDPERIOD", "6"},
        {"slowKMA", "Tema"},    {"slowDMA", "Trima"},    {"fastDMA", "Kama"},    {"devUP", "2"},
        {"devDOWN", "1"},       {"maTYPE", "Ema"},       {"accelerationF", "0.05"}, {"afMAX", "0.3"}};
    // The MACD kinds read their own periods; a table column names them.
    QMap<QString, QVariant> own = params;
    // The oscillator uses the same two keys and expects 3 and 10, so the MACD names need their
    // values replaced in a copy of the map.
    if (name.startsWith(QLatin1String("MACD"))) {
        own.insert("fastPERIOD", "12");
        own.insert("slowPERIOD", "26");
    }
    if (name.startsWith(QLatin1String("Bollinger")))
        own.insert("period", "20");
    const std::unique_ptr<TIListingField> built = TIListingField::create(name, own);
    QVERIFY(built);
    QCOMPARE(built->type(), expected->type());
    QCOMPARE(built->interval, expected->interval);
    QVERIFY(*built == *expected);
    // Equality of two lines ignores the signal, so wrong signal settings would have passed the
    // comparison above. "Dema" must have become 3.
    if (expected->type() == TIListingFieldType::MACD) {
        // Not compared by the MACD line's equality.
        const auto &line = static_cast<const MACDListingField &>(*built);
        QCOMPARE(line.signalPERIOD, 9);
        QCOMPARE(line.signalMA, 3);
    }
}

void TestTIListingField::builderReadsEachKindOfValue_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<bool>("screener"); // the screener's fall-backs for absent keys
    QTest::addColumn<FieldPtr>("expected");
    auto bb = field<BollingerBandsUpperListingField>(TIListingField::OneHour);
    bb->period = 20;
    bb->devUP = 0; // "2.5" is no whole number
    bb->devDOWN = 2;
    bb->maTYPE = 0;
    QTest::newRow("decimal deviation") << "Bollinger Bands Upper"
                                       << QVariantMap{{"interval", "Hourly"}, {"period", "20"}, {"devUP", "2.5"},
                                                      {"devDOWN", "2"}, {"maTYPE", "Sma"}}
                                       << false << FieldPtr(bb);
    // With neither factor in the map the defaults of the class stay in place, so an unfilled field
    // is the expected result.
    auto sar = field<ParabolicSARListingField>(TIListingField::OneDay);
    QTest::newRow("sar defaults") << "Parabolic SAR" << QVariantMap{{"interval", "Daily"}} << false << FieldPtr(sar);
    // The same map with the other fall-backs: absent factors become 0 instead of the defaults.
    auto screenerSar = field<ParabolicSARListingField>(TIListingField::OneDay);
    screenerSar->accelerationF = 0;
    screenerSar->afMAX = 0;
    QTest::newRow("sar, screener") << "Parabolic SAR" << QVariantMap{{"interval", "Daily"}} << true
                                   << FieldPtr(screenerSar);
    // A key that is present but unreadable gives 0. The fall-back applies only to absent keys, so
    // "x" does not bring the default back.
    auto badSar = field<ParabolicSARListingField>(TIListingField::OneDay);
    badSar->accelerationF = 0.05f;
    badSar->afMAX = 0;
    QTest::newRow("sar text") << "Parabolic SAR"
                              << QVariantMap{{"interval", "Daily"}, {"accelerationF", "0.05"}, {"afMAX", "x"}}
                              << false << FieldPtr(badSar);
    // Wrong spelling and absence end alike for an average: "EMA" and the missing signalMA both
    // become UnknownMA. The missing signalPERIOD becomes 0, and "1M" gives an unknown interval.
    auto macdLine = macd<MACDHistogramListingField>(12, TIListingField::UnknownMA, 26, 1, 0, TIListingField::UnknownMA);
    macdLine->interval = TIListingField::UnknownInterval;
    QTest::newRow("wrong cases") << "MACD Histogram"
                                 << QVariantMap{{"interval", "1M"}, {"fastPERIOD", "12"}, {"fastMA", "EMA"},
                                                {"slowPERIOD", "26"}, {"slowMA", "Ema"}}
                                 << false << FieldPtr(macdLine);
    // Even without parameters a known name yields a field; its interval is then unknown.
    QTest::newRow("nothing") << "EMA" << QVariantMap() << false
                             << FieldPtr(field<EMAListingField>(TIListingField::UnknownInterval));
    auto rsi = field<RelativeStrengthIndexListingField>(TIListingField::FiveMinutes);
    // "14.5" is not cut down to 14 but fails as a whole number and gives 0. The color entry is no
    // parameter of this kind and has no effect.
    rsi->period = 0;
    QTest::newRow("period 14.5") << "Relative Strength Index"
                                 << QVariantMap{{"interval", "5m"}, {"period", "14.5"}, {"color", "red"}} << false
                                 << FieldPtr(rsi);
    // A null pointer as the expected value means that create() must return none.
    QTest::newRow("unknown name") << "RSI" << QVariantMap{{"interval", "5m"}} << false << FieldPtr();
    QTest::newRow("wrong case name") << "ema" << QVariantMap{{"interval", "5m"}} << false << FieldPtr();
}

void TestTIListingField::builderReadsEachKindOfValue()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, params);
    QFETCH(bool, screener);
    QFETCH(FieldPtr, expected);
    // Starts from the regular fall-backs; only the screener rows replace the two for the Parabolic
    // SAR.
    TIListingField::AbsentValues absent;
    if (screener) {
        absent.accelerationF = 0;
        absent.afMAX = 0;
    }
    const std::unique_ptr<TIListingField> built = TIListingField::create(name, params, absent);
    // Compares presence first, since dereferencing a missing field below would crash the test.
    QCOMPARE(bool(built), bool(expected));
    if (!expected)
        return;
    QCOMPARE(built->interval, expected->interval);
    QVERIFY(*built == *expected);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(TestTIListingField)
#include "tst_tilistingfield.moc"
