#include <QtTest>

#include "indicatorcases.h"

#include <tifieldcalculator.h>

using namespace IndicatorCases;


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
    addDirectCallRows();
}

void TestTIFieldCalculator::valueEqualsDirectCall()
{
    QFETCH(FieldPtr, field);
    QFETCH(Direct, direct);
    // More bars than any case settles over, and fewer: the value is the one
    // over the newest bars it settles over, or over all while fewer are held.
    for (int held : {300, 40}) {
        const HeldBars bars = fixture(held);
        float value = -12345.0f;
        QVERIFY(TIFieldCalculator::computeNewest(*field, bars, value));
        QCOMPARE(value, float(direct(newest(bars, field->settledDataPointCount()))));
    }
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
    HeldBars bars = fixture(10);
    for (int i = 0; i < 7; ++i)
        bars.close[i] = 1000.0f;
    bars.close[7] = 1.0f, bars.close[8] = 2.0f, bars.close[9] = 6.0f;
    float value = 0.0f;
    QVERIFY(TIFieldCalculator::computeNewest(*sma, bars, value));
    QCOMPARE(value, 3.0f);
}

QTEST_APPLESS_MAIN(TestTIFieldCalculator)
#include "tst_tifieldcalculator.moc"
