/*
 * Checks the price ladder by itself: how the gap between two prices is split into intermediate
 * prices, and what create builds from a pivot, resistances and supports. The split is tested
 * directly, row by row, and the create tests then look for its results in the stored steps. A step
 * pairs a distance with its intermediate prices; step 0 leads from the pivot to the first level,
 * and step i from level i - 1 to level i.
 */
#include <augurpredictionlevels.h>

#include <QSignalSpy>
#include <QtTest>

class TestAugurPredictionLevels : public QObject
{
    Q_OBJECT

private slots:
    void intermediatePrices_data();
    void intermediatePrices();
    void defaultsOfAnEmptyLadder();
    void createKeepsOrderAndCounts();
    void createWithSupportsOnlyMeasuresFromThePivot();
    void createChainsStepsFromLevelToLevel();
};

void TestAugurPredictionLevels::intermediatePrices_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("to");
    QTest::addColumn<float>("distance");
    // Expected prices run from `from` towards `to` with neither end included, so a downward row
    // lists them falling.
    QTest::addColumn<QVector<float>>("prices");

    QTest::newRow("half a cent: none") << 10.0f << 10.005f << 0.005f << QVector<float>{};
    QTest::newRow("one and a half cents: the midpoint") << 10.0f << 10.015f << 0.015f << QVector<float>{10.0075f};
    QTest::newRow("two and a half cents: thirds")
        << 10.0f << 10.025f << 0.025f << QVector<float>{10.0f + 0.025f / 3, 10.0f + 0.05f / 3};
    QTest::newRow("ten cents: quarter points") << 10.0f << 10.10f << 0.10f
                                               << QVector<float>{10.025f, 10.05f, 10.075f};
    QTest::newRow("downwards, towards the new level") << 10.0f << 9.0f << 1.0f
                                                      << QVector<float>{9.75f, 9.5f, 9.25f};
    QTest::newRow("equal prices") << 5.0f << 5.0f << 0.0f << QVector<float>{};
    // Whole cents that as floats come out a hair short of them.
    QTest::newRow("one cent at 10.02") << 10.02f << 10.03f << 0.01f << QVector<float>{10.025f};
    QTest::newRow("one cent at 3.34, downwards") << 3.34f << 3.33f << 0.01f << QVector<float>{3.335f};
    // Two cents must still give thirds, 2.5167 and 2.5233, although the float difference can sit
    // just under 0.02.
    QTest::newRow("two cents at 2.51") << 2.51f << 2.53f << 0.02f << QVector<float>{2.51f + 0.02f / 3, 2.51f + 0.04f / 3};
}

void TestAugurPredictionLevels::intermediatePrices()
{
    QFETCH(float, from);
    QFETCH(float, to);
    QFETCH(float, distance);
    QFETCH(QVector<float>, prices);

    const auto result = AugurPredictionLevels::calcIntermediate(from, to);
    QVERIFY2(std::abs(result.first - distance) < 1e-5f, qPrintable(QString::number(double(result.first))));
    // The sizes have to match before the loop, which indexes the result by the expected count;
    // QCOMPARE leaves the function on a mismatch.
    QCOMPARE(result.second.size(), prices.size());
    for (int i = 0; i < prices.size(); ++i)
        QVERIFY2(std::abs(result.second.at(i) - prices.at(i)) < 1e-4f, qPrintable(QString::number(i)));
}

void TestAugurPredictionLevels::defaultsOfAnEmptyLadder()
{
    AugurPredictionLevels levels;
    QCOMPARE(levels.lastPrice, -1.0f);
    QCOMPARE(levels.pivot, -1.0f);
    QVERIFY(levels.supports.isEmpty());
    QVERIFY(levels.resistances.isEmpty());
    QVERIFY(levels.supportSteps.isEmpty());
    QVERIFY(levels.resistanceSteps.isEmpty());
    // Both indices start at 0 even though there is no level to index, so code that uses them has
    // to check for empty lists first.
    QCOMPARE(levels.supportIndex, 0);
    QCOMPARE(levels.resistanceIndex, 0);
}

void TestAugurPredictionLevels::createKeepsOrderAndCounts()
{
    const auto ladder = AugurPredictionLevels::create(20.5, {{21.0, 3}, {22.25, 0}}, {{20.0, 7}});
    QVERIFY(ladder);
    QVERIFY(!ladder->parent());
    QCOMPARE(ladder->pivot, 20.5f);
    QCOMPARE(ladder->lastPrice, 20.5f);
    // create takes doubles and stores floats. These vectors compare exactly, which works because
    // 21, 22.25 and 20 have exact float forms.
    QCOMPARE(ladder->resistances, (QVector<AugurPredictionLevels::Level>{{21.0f, 3}, {22.25f, 0}}));
    QCOMPARE(ladder->supports, (QVector<AugurPredictionLevels::Level>{{20.0f, 7}}));
    QCOMPARE(ladder->supportIndex, 0);
    QCOMPARE(ladder->resistanceIndex, 0);
}

void TestAugurPredictionLevels::createWithSupportsOnlyMeasuresFromThePivot()
{
    const auto ladder = AugurPredictionLevels::create(10.0, {}, {{9.9, 1}, {9.895, 0}});
    QVERIFY(ladder->resistanceSteps.isEmpty());
    QCOMPARE(ladder->supportSteps.size(), 2);
    // 10.00 -> 9.90: ten cents, three prices at quarter points going down.
    QVERIFY(std::abs(ladder->supportSteps.at(0).first - 0.1f) < 1e-5f);
    QCOMPARE(ladder->supportSteps.at(0).second.size(), 3);
    QVERIFY(std::abs(ladder->supportSteps.at(0).second.at(0) - 9.975f) < 1e-4f);
    // 9.90 -> 9.895: half a cent, no intermediate price.
    QVERIFY(std::abs(ladder->supportSteps.at(1).first - 0.005f) < 1e-5f);
    QVERIFY(ladder->supportSteps.at(1).second.isEmpty());
}

void TestAugurPredictionLevels::createChainsStepsFromLevelToLevel()
{
    const auto ladder = AugurPredictionLevels::create(10.0, {{10.015, 0}, {10.5, 0}}, {});
    QCOMPARE(ladder->resistanceSteps.size(), 2);
    QCOMPARE(ladder->resistanceSteps.at(0).second.size(), 1);
    // Measured from the pivot this step would be 0.5; chained from 10.015 it is 0.485, which puts
    // its first quarter point at 10.015 + 0.12125 = 10.13625.
    QVERIFY(std::abs(ladder->resistanceSteps.at(1).first - 0.485f) < 1e-4f);
    QCOMPARE(ladder->resistanceSteps.at(1).second.size(), 3);
    QVERIFY(std::abs(ladder->resistanceSteps.at(1).second.at(0) - (10.015f + 0.485f / 4)) < 1e-4f);
}

QTEST_GUILESS_MAIN(TestAugurPredictionLevels)
#include "tst_augurpredictionlevels.moc"
