#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

#include <ta_libc.h>

#include <tifieldcalculator.h>
#include <tilistingfields.h>

using Bars = ListingDatastore::TIPerListingData;
using FieldPtr = std::shared_ptr<TIListingField>;
// The direct TA-Lib call over the fixture's newest bar: returns the output
// the field must publish.
using Direct = std::function<double(const Bars &)>;
Q_DECLARE_METATYPE(FieldPtr)
Q_DECLARE_METATYPE(Direct)

namespace {

Bars fixture(int n)
{
    Bars bars;
    for (int i = 0; i < n; ++i) {
        const float close = 40.0f + 6.0f * std::sin(i * 0.45f) + 0.15f * i;
        const float open = close - 0.7f * std::cos(i * 1.1f);
        bars.close << close;
        bars.open << open;
        bars.high << std::max(open, close) + 0.5f + 0.3f * std::fabs(std::sin(i * 2.3f));
        bars.low << std::min(open, close) - 0.4f - 0.2f * std::fabs(std::cos(i * 1.7f));
        bars.volume << 5000.0f + 900.0f * ((i * 7) % 11);
        bars.time << 1700000000000LL + i * 60000LL;
    }
    bars.required = n;
    return bars;
}

template<class T>
std::shared_ptr<T> make()
{
    auto f = std::make_shared<T>();
    f->interval = TIListingField::FiveMinutes;
    return f;
}

#define LAST(bars) int(bars.close.size()) - 1, int(bars.close.size()) - 1
#define HLC(bars) bars.high.constData(), bars.low.constData(), bars.close.constData()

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
    f->fastPERIOD = 8, f->fastMA = 1, f->slowPERIOD = 21, f->slowMA = 0, f->signalPERIOD = 5, f->signalMA = 2;
    return f;
}

double macdDirect(const Bars &b, int output)
{
    int begin, count;
    double out[3];
    TA_S_MACDEXT(LAST(b), b.close.constData(), 8, TA_MAType_EMA, 21, TA_MAType_SMA, 5, TA_MAType_WMA, &begin, &count,
                 &out[0], &out[1], &out[2]);
    return out[output];
}

template<class T>
FieldPtr stoch()
{
    auto f = make<T>();
    f->fastKPERIOD = 9, f->slowKPERIOD = 4, f->slowKMA = 1, f->slowDPERIOD = 3, f->slowDMA = 0;
    return f;
}

double stochDirect(const Bars &b, int output)
{
    int begin, count;
    double out[2];
    TA_S_STOCH(LAST(b), HLC(b), 9, 4, TA_MAType_EMA, 3, TA_MAType_SMA, &begin, &count, &out[0], &out[1]);
    return out[output];
}

template<class T>
FieldPtr stochf()
{
    auto f = make<T>();
    f->fastKPERIOD = 7, f->fastDPERIOD = 4, f->fastDMA = 2;
    return f;
}

double stochfDirect(const Bars &b, int output)
{
    int begin, count;
    double out[2];
    TA_S_STOCHF(LAST(b), HLC(b), 7, 4, TA_MAType_WMA, &begin, &count, &out[0], &out[1]);
    return out[output];
}

template<class T>
FieldPtr bbands()
{
    auto f = make<T>();
    f->period = 12, f->devUP = 3, f->devDOWN = 1, f->maTYPE = 1;
    return f;
}

double bbandsDirect(const Bars &b, int output)
{
    int begin, count;
    double out[3];
    TA_S_BBANDS(LAST(b), b.close.constData(), 12, 3.0, 1.0, TA_MAType_EMA, &begin, &count, &out[0], &out[1],
                &out[2]);
    return out[output];
}

using Single = TA_RetCode (*)(int, int, const float *, int, int *, int *, double *);
Direct closeOnly(Single fn, int p)
{
    return [fn, p](const Bars &b) {
        int begin, count;
        double out;
        fn(LAST(b), b.close.constData(), p, &begin, &count, &out);
        return out;
    };
}

using Hlc = TA_RetCode (*)(int, int, const float *, const float *, const float *, int, int *, int *, double *);
Direct hlcOnly(Hlc fn, int p)
{
    return [fn, p](const Bars &b) {
        int begin, count;
        double out;
        fn(LAST(b), HLC(b), p, &begin, &count, &out);
        return out;
    };
}

} // namespace

class TestTIFieldCalculator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(TA_Initialize(), TA_SUCCESS); }
    void cleanupTestCase() { TA_Shutdown(); }

    void valueEqualsDirectCall_data();
    void valueEqualsDirectCall();
    void tooFewBars();
    void rejectedParameters();
    void usesOnlyTheNewestBars();
};

void TestTIFieldCalculator::valueEqualsDirectCall_data()
{
    QTest::addColumn<FieldPtr>("field");
    QTest::addColumn<Direct>("direct");

    QTest::newRow("AD") << FieldPtr(make<AccumulationDistributionLineListingField>()) << Direct([](const Bars &b) {
        int begin, count;
        double out;
        TA_S_AD(LAST(b), HLC(b), b.volume.constData(), &begin, &count, &out);
        return out;
    });
    auto adosc = make<AccumulationDistributionOscillatorListingField>();
    adosc->slowPERIOD = 10;
    adosc->fastPERIOD = 3;
    QTest::newRow("ADOSC") << FieldPtr(adosc) << Direct([](const Bars &b) {
        int begin, count;
        double out;
        TA_S_ADOSC(LAST(b), HLC(b), b.volume.constData(), 3, 10, &begin, &count, &out);
        return out;
    });
    QTest::newRow("ADX") << period<AverageDirectionIndexListingField>(9) << hlcOnly(TA_S_ADX, 9);
    QTest::newRow("ATR") << period<AverageTrueRangeListingField>(11) << hlcOnly(TA_S_ATR, 11);
    QTest::newRow("BOP") << FieldPtr(make<BalanceOfPowerListingField>()) << Direct([](const Bars &b) {
        int begin, count;
        double out;
        TA_S_BOP(LAST(b), b.open.constData(), HLC(b), &begin, &count, &out);
        return out;
    });
    QTest::newRow("CCI") << period<CommodityChannelIndexListingField>(13) << hlcOnly(TA_S_CCI, 13);
    QTest::newRow("MACD line") << macd<MACDListingField>() << Direct([](const Bars &b) { return macdDirect(b, 0); });
    QTest::newRow("MACD histogram") << macd<MACDHistogramListingField>()
                                    << Direct([](const Bars &b) { return macdDirect(b, 2); });
    QTest::newRow("MACD signal") << macd<MACDSignalListingField>()
                                 << Direct([](const Bars &b) { return macdDirect(b, 1); });
    QTest::newRow("MFI") << period<MoneyFlowIndexListingField>(10) << Direct([](const Bars &b) {
        int begin, count;
        double out;
        TA_S_MFI(LAST(b), HLC(b), b.volume.constData(), 10, &begin, &count, &out);
        return out;
    });
    QTest::newRow("ROC") << period<RateOfChangeListingField>(6) << closeOnly(TA_S_ROC, 6);
    QTest::newRow("RSI") << period<RelativeStrengthIndexListingField>(14) << closeOnly(TA_S_RSI, 14);
    QTest::newRow("STOCH slow D") << stoch<StochasticSlowDListingField>()
                                  << Direct([](const Bars &b) { return stochDirect(b, 1); });
    QTest::newRow("STOCH slow K") << stoch<StochasticSlowKListingField>()
                                  << Direct([](const Bars &b) { return stochDirect(b, 0); });
    QTest::newRow("STOCHF fast D") << stochf<StochasticFastDListingField>()
                                   << Direct([](const Bars &b) { return stochfDirect(b, 1); });
    QTest::newRow("STOCHF fast K") << stochf<StochasticFastKListingField>()
                                   << Direct([](const Bars &b) { return stochfDirect(b, 0); });
    QTest::newRow("TRIX") << period<TRIXListingField>(5) << closeOnly(TA_S_TRIX, 5);
    QTest::newRow("BBANDS lower") << bbands<BollingerBandsLowerListingField>()
                                  << Direct([](const Bars &b) { return bbandsDirect(b, 2); });
    QTest::newRow("BBANDS middle") << bbands<BollingerBandsMiddleListingField>()
                                   << Direct([](const Bars &b) { return bbandsDirect(b, 1); });
    QTest::newRow("BBANDS upper") << bbands<BollingerBandsUpperListingField>()
                                  << Direct([](const Bars &b) { return bbandsDirect(b, 0); });
    QTest::newRow("EMA") << period<EMAListingField>(10) << closeOnly(TA_S_EMA, 10);
    auto sar = make<ParabolicSARListingField>();
    sar->accelerationF = 0.03f;
    sar->afMAX = 0.25f;
    QTest::newRow("SAR") << FieldPtr(sar) << Direct([](const Bars &b) {
        int begin, count;
        double out;
        TA_S_SAR(LAST(b), b.high.constData(), b.low.constData(), double(0.03f), double(0.25f), &begin, &count, &out);
        return out;
    });
    QTest::newRow("SMA") << period<SMAListingField>(7) << closeOnly(TA_S_SMA, 7);
}

void TestTIFieldCalculator::valueEqualsDirectCall()
{
    QFETCH(FieldPtr, field);
    QFETCH(Direct, direct);
    const Bars bars = fixture(90);
    float value = -12345.0f;
    QVERIFY(TIFieldCalculator::computeNewest(*field, bars, value));
    QCOMPARE(value, float(direct(bars)));
}

void TestTIFieldCalculator::tooFewBars()
{
    auto rsi = make<RelativeStrengthIndexListingField>();
    rsi->period = 14;
    QCOMPARE(rsi->requiredDataPointCount(), 15);
    float value = 7.0f;
    QVERIFY(!TIFieldCalculator::computeNewest(*rsi, fixture(14), value));
    QCOMPARE(value, 7.0f);
    QVERIFY(TIFieldCalculator::computeNewest(*rsi, fixture(15), value));
    QVERIFY(value != 7.0f);
}

void TestTIFieldCalculator::rejectedParameters()
{
    auto smaOne = make<SMAListingField>();
    smaOne->period = 1;
    float value = 7.0f;
    QVERIFY(!TIFieldCalculator::computeNewest(*smaOne, fixture(50), value));
    auto unknownMA = make<BollingerBandsUpperListingField>();
    unknownMA->period = 5;
    unknownMA->maTYPE = TIListingField::UnknownMA;
    QVERIFY(!TIFieldCalculator::computeNewest(*unknownMA, fixture(50), value));
    QCOMPARE(value, 7.0f);
}

void TestTIFieldCalculator::usesOnlyTheNewestBars()
{
    // An SMA over the newest bars must not see older ones the store keeps
    // for more demanding fields.
    auto sma = make<SMAListingField>();
    sma->period = 3;
    Bars bars = fixture(10);
    for (int i = 0; i < 7; ++i)
        bars.close[i] = 1000.0f;
    bars.close[7] = 1.0f, bars.close[8] = 2.0f, bars.close[9] = 6.0f;
    float value = 0.0f;
    QVERIFY(TIFieldCalculator::computeNewest(*sma, bars, value));
    QCOMPARE(value, 3.0f);
}

QTEST_APPLESS_MAIN(TestTIFieldCalculator)
#include "tst_tifieldcalculator.moc"
