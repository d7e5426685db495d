/*
 * Checks PriceDifference::subtract on pairs of float prices with two data-driven tests. One feeds
 * finite prices and compares the result with the float nearest to the difference of the decimals;
 * the other feeds infinities and NaN and expects what the plain minus gives. Each _data slot fills
 * a table, and Qt Test runs the slot of the same name once per row.
 */
#include <QtTest>

#include <pricedifference.h>

#include <cmath>
#include <limits>

class TestPriceDifference : public QObject
{
    Q_OBJECT
private slots:
    // The stored difference is the float nearest to the decimals' difference,
    // so it reads back as the cents, not as the floats' error.
    void subtract_data()
    {
        QTest::addColumn<float>("minuend");
        QTest::addColumn<float>("subtrahend");
        QTest::addColumn<float>("difference");
        QTest::newRow("a cent over a thousand") << 1234.57f << 1234.56f << 0.01f;
        QTest::newRow("a cent down") << 1234.56f << 1234.57f << -0.01f;
        QTest::newRow("negative prices") << -1234.56f << -1234.57f << 0.01f;
        QTest::newRow("one side over 512") << 512.01f << 511.99f << 0.02f;
        QTest::newRow("four decimals over 512") << 600.1235f << 600.1234f << 0.0001f;
        QTest::newRow("cents less a tenth of a cent") << 600.115f << 600.11f << 0.005f;
        // The floats are 100000.0078125 and 99999.9921875, so their own difference is 0.015625,
        // not 0.02.
        QTest::newRow("cents far up") << 100000.01f << 99999.99f << 0.02f;
        QTest::newRow("whole dollars beyond cents") << 1.0e7f << 9999999.0f << 1.0f;
        // From 262144 to 524288 floats lie 0.03125 apart, wider than a cent, so the exact quarter
        // is expected.
        QTest::newRow("beyond cents, a quarter") << 300000.25f << 300000.0f << 0.25f;
        QTest::newRow("under 512 stays the plain difference") << 99.99f << 99.98f << 99.99f - 99.98f;
    }
    // Nine significant digits tell two floats apart, where QCOMPARE on the floats would be fuzzy.
    void subtract()
    {
        QFETCH(float, minuend);
        QFETCH(float, subtrahend);
        QFETCH(float, difference);
        // Exactly: a difference one float step off reads as 0.0099.
        QCOMPARE(QString::number(double(PriceDifference::subtract(minuend, subtrahend)), 'g', 9),
                 QString::number(double(difference), 'g', 9));
    }

    void notFiniteIsThePlainDifference_data()
    {
        QTest::addColumn<float>("minuend");
        QTest::addColumn<float>("subtrahend");
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("infinite minuend") << inf << 1234.56f;
        QTest::newRow("infinite subtrahend") << 1234.56f << -inf;
        QTest::newRow("both infinite") << inf << inf;
        QTest::newRow("NaN over 512") << nan << 1234.56f;
        QTest::newRow("NaN alone") << nan << 1.0f;
    }
    void notFiniteIsThePlainDifference()
    {
        QFETCH(float, minuend);
        QFETCH(float, subtrahend);
        const float plain = minuend - subtrahend;
        const float result = PriceDifference::subtract(minuend, subtrahend);
        // Infinity minus infinity is NaN, and NaN equals nothing, so it needs isnan instead of a
        // comparison.
        if (std::isnan(plain))
            QVERIFY(std::isnan(result));
        else
            QCOMPARE(result, plain);
    }
};

QTEST_GUILESS_MAIN(TestPriceDifference)
#include "tst_pricedifference.moc"
