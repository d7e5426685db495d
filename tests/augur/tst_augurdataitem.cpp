/*
 * Checks how an item chooses the support and resistance it currently stands at, given its last
 * price and a ladder of price and tap pairs. Table tests send hand-worked ladders through one
 * builder, run a single update and compare the resulting index. Other tests change the price or
 * the index on a living item, because an update depends on the index it starts from. A seeded
 * random test then holds long runs of updates against referenceLevel, which states the same rules
 * a second time.
 */
#include <augurdataitem.h>
#include "levelreference.h"

#include <QRandomGenerator>
#include <QtTest>

using Levels = QList<QPair<double, int>>;

namespace {

// Resistances come before supports, in the order create takes them. Both have the same type, so a
// swapped call would still compile. The indexes are left at their default of 0.
AugurDataItem itemWith(const Levels &resistances, const Levels &supports, float lastPrice, double pivot = 10.0)
{
    AugurDataItem item;
    item.levels = AugurPredictionLevels::create(pivot, resistances, supports);
    item.lastPrice = lastPrice;
    item.pivot = float(pivot);
    return item;
}

} // namespace

class TestAugurDataItem : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void supportLevelFromThePrice_data();
    void supportLevelFromThePrice();
    void resistanceLevelFromThePrice_data();
    void resistanceLevelFromThePrice();
    void levelsNeverMoveBack();
    void startLevels_data();
    void startLevels();
    void currentLevels();
    void levelsAsTheRulesSay_data();
    void levelsAsTheRulesSay();
};

void TestAugurDataItem::defaults()
{
    AugurDataItem item;
    QVERIFY(item.listing.isNull());
    QCOMPARE(item.buyTrigger, 0.0f);
    QCOMPARE(item.supportLevel, 0);
    QCOMPARE(item.resistanceLevel, 0);
    QVERIFY(item.levels);
    QVERIFY(item.levels->supports.isEmpty());
    QVERIFY(!item.hasCurrentSupport());
    QVERIFY(!item.hasCurrentResistance());
    QCOMPARE(item.currentSupportPrice(), 0.0f);

    // Each default item must own its ladder; with a shared one, filling the levels of one item
    // would change another.
    AugurDataItem other;
    QVERIFY(other.levels != item.levels);
}

// Supports run downwards. The first intermediate price lies a (k + 1)th of the gap under the upper
// level, so 10.00 - 0.50 / 4 = 9.875, and a price below it already belongs to the lower level.
// Below the last support there is no such gap, so the starting index 0 stays.
void TestAugurDataItem::supportLevelFromThePrice_data()
{
    QTest::addColumn<Levels>("supports");
    QTest::addColumn<float>("lastPrice");
    QTest::addColumn<int>("level");

    const Levels three{{10.00, 0}, {9.50, 0}, {9.00, 0}};
    // i = 1, gap 0.50, k = 3, threshold 9.875 > 9.80.
    QTest::newRow("past the first intermediate price") << three << 9.80f << 1;
    QTest::newRow("before the first intermediate price") << three << 9.90f << 0;
    QTest::newRow("above every support") << three << 10.50f << 0;
    QTest::newRow("between the second and third") << three << 9.10f << 2;
    QTest::newRow("below every support") << three << 8.0f << 0;
    QTest::newRow("exactly on a support") << three << 9.50f << 1;
    // Gap below a cent: no intermediate price, the lower level at once.
    QTest::newRow("gap below a cent") << Levels{{10.00, 0}, {9.995, 0}} << 9.9975f << 1;
    QTest::newRow("no supports") << Levels{} << 5.0f << 0;
    // One cent, which as floats is a hair under one (10.03 - 10.02): one
    // intermediate price at 10.025, and the price above it keeps the level.
    QTest::newRow("one cent, above its midpoint") << Levels{{10.03, 0}, {10.02, 0}} << 10.027f << 0;
    QTest::newRow("one cent, below its midpoint") << Levels{{10.03, 0}, {10.02, 0}} << 10.022f << 1;
    // Two cents: the first intermediate price is 1.0833, not 1.08.
    QTest::newRow("two cents at 1.09") << Levels{{1.09, 0}, {1.07, 0}} << 1.082f << 1;
}

void TestAugurDataItem::supportLevelFromThePrice()
{
    QFETCH(Levels, supports);
    QFETCH(float, lastPrice);
    QFETCH(int, level);
    AugurDataItem item = itemWith({}, supports, lastPrice, 10.5);
    item.updateSupportLevel();
    QCOMPARE(item.supportLevel, level);
}

// The mirror image of the supports: levels rise, and a price above the first intermediate price of
// a gap takes the upper level. A price outside the ladder, on either side, leaves the index at 0.
void TestAugurDataItem::resistanceLevelFromThePrice_data()
{
    QTest::addColumn<Levels>("resistances");
    QTest::addColumn<float>("lastPrice");
    QTest::addColumn<int>("level");

    const Levels three{{10.00, 0}, {10.50, 0}, {11.00, 0}};
    // i = 1, gap 0.50, threshold 10.125 < 10.20.
    QTest::newRow("past the first intermediate price") << three << 10.20f << 1;
    QTest::newRow("before the first intermediate price") << three << 10.10f << 0;
    QTest::newRow("below every resistance") << three << 9.0f << 0;
    QTest::newRow("between the second and third") << three << 10.90f << 2;
    QTest::newRow("above every resistance") << three << 12.0f << 0;
    QTest::newRow("gap below a cent") << Levels{{10.00, 0}, {10.005, 0}} << 10.0025f << 1;
    QTest::newRow("one cent, below its midpoint") << Levels{{10.02, 0}, {10.03, 0}} << 10.023f << 0;
    QTest::newRow("one cent, above its midpoint") << Levels{{10.02, 0}, {10.03, 0}} << 10.028f << 1;
}

void TestAugurDataItem::resistanceLevelFromThePrice()
{
    QFETCH(Levels, resistances);
    QFETCH(float, lastPrice);
    QFETCH(int, level);
    AugurDataItem item = itemWith(resistances, {}, lastPrice, 9.5);
    item.updateResistanceLevel();
    QCOMPARE(item.resistanceLevel, level);
}

// At 9.10 the support index is 2. At 10.20, above all supports, a fresh item would keep 0, but
// here the 2 must hold. Likewise 11.40 is past 11.125 and gives resistance 2, which the fall to
// 10.0 does not undo.
void TestAugurDataItem::levelsNeverMoveBack()
{
    AugurDataItem item = itemWith({{10.5, 0}, {11.0, 0}, {11.5, 0}}, {{10.00, 0}, {9.50, 0}, {9.00, 0}}, 9.10f, 10.25);
    item.updateSupportLevel();
    QCOMPARE(item.supportLevel, 2);
    item.lastPrice = 10.20f;
    item.updateSupportLevel();
    QCOMPARE(item.supportLevel, 2);

    item.lastPrice = 11.40f;
    item.updateResistanceLevel();
    QCOMPARE(item.resistanceLevel, 2);
    item.lastPrice = 10.0f;
    item.updateResistanceLevel();
    QCOMPARE(item.resistanceLevel, 2);
}

// The start index is that of the outermost tapped level, not of the most tapped one: taps 0, 3, 0,
// 2 give 3. With no taps at all the index stays as it was.
void TestAugurDataItem::startLevels_data()
{
    QTest::addColumn<QList<int>>("taps");
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("level");
    QTest::newRow("outermost tapped") << QList<int>{0, 3, 0, 2} << 0 << 3;
    QTest::newRow("only the first tapped") << QList<int>{5, 0, 0} << 0 << 0;
    QTest::newRow("none tapped keeps the level") << QList<int>{0, 0, 0} << 1 << 1;
    QTest::newRow("a single level is never examined") << QList<int>{4} << 0 << 0;
    QTest::newRow("inner tapped") << QList<int>{0, 1, 0} << 0 << 1;
}

void TestAugurDataItem::startLevels()
{
    QFETCH(QList<int>, taps);
    QFETCH(int, initial);
    QFETCH(int, level);

    Levels supports;
    Levels resistances;
    // Both sides get the same taps at mirrored prices, 9, 8, 7 against 11, 12, 13, so one expected
    // index serves both.
    for (int i = 0; i < taps.size(); ++i) {
        supports.append({9.0 - i, taps.at(i)});
        resistances.append({11.0 + i, taps.at(i)});
    }
    AugurDataItem item = itemWith(resistances, supports, 10.0f);
    item.supportLevel = initial;
    item.resistanceLevel = initial;
    item.setStartSupportLevel();
    item.setStartResistanceLevel();
    QCOMPARE(item.supportLevel, level);
    QCOMPARE(item.resistanceLevel, level);
}

void TestAugurDataItem::currentLevels()
{
    AugurDataItem item = itemWith({{10.5, 1}}, {{9.5, 2}, {9.0, 0}}, 10.0f);
    QVERIFY(item.hasCurrentSupport());
    QCOMPARE(item.currentSupportPrice(), 9.5f);
    item.supportLevel = 1;
    QCOMPARE(item.currentSupportPrice(), 9.0f);
    // Index 2 is one past the last support, and -1 below lies before the first resistance. Both
    // must read as no current level with price 0 instead of reaching into the list.
    item.supportLevel = 2;
    QVERIFY(!item.hasCurrentSupport());
    QCOMPARE(item.currentSupportPrice(), 0.0f);
    item.resistanceLevel = -1;
    QVERIFY(!item.hasCurrentResistance());
    QCOMPARE(item.currentResistancePrice(), 0.0f);
}

void TestAugurDataItem::levelsAsTheRulesSay_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {5u, 23u, 1000u, 65537u})
        QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
}

void TestAugurDataItem::levelsAsTheRulesSay()
{
    // Random ladders (gaps of a fraction of a cent to a dollar, now and then
    // out of order), random starting levels and prices wandering across
    // them: each update must leave the level the rules give.
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    for (int ladder = 0; ladder < 300; ++ladder) {
        const double pivot = 10.0 + random.bounded(90.0);
        // One gap in ten is -0.05, which puts a level out of order. Two in ten are 0 to 9
        // thousandths, where 0 gives two levels at one price. The rest run from 0.01 to 1.00.
        const auto gap = [&] {
            const int dice = int(random.bounded(10));
            return dice == 0 ? -0.05 : dice < 3 ? 0.001 * random.bounded(10) : 0.01 * (1 + random.bounded(100));
        };
        Levels resistances;
        Levels supports;
        double up = pivot;
        double down = pivot;
        const int count = int(random.bounded(7));
        for (int k = 0; k < count; ++k) {
            up += gap();
            down -= gap();
            resistances.append({up, 0});
            supports.append({down, 0});
        }
        AugurDataItem item = itemWith(resistances, supports, float(pivot), pivot);
        // The start runs from -1 to count, so the indexes just outside the ladder are covered at
        // both ends.
        item.supportLevel = int(random.bounded(count + 2)) - 1;
        item.resistanceLevel = int(random.bounded(count + 2)) - 1;
        float price = float(pivot);
        for (int trade = 0; trade < 50; ++trade) {
            // A step is at most 0.01 plus a quarter of the ladder's height, up or down, so 50
            // trades can wander across the levels and back.
            price += float(random.bounded(2.0) - 1.0) * float(0.01 + std::abs(up - pivot) / 4);
            // The reference must be taken before the updates, since both start from the current
            // index and the updates overwrite it.
            const int support = referenceLevel(*item.levels, true, price, item.supportLevel);
            const int resistance = referenceLevel(*item.levels, false, price, item.resistanceLevel);
            item.lastPrice = price;
            item.updateSupportLevel();
            item.updateResistanceLevel();
            QCOMPARE(item.supportLevel, support);
            QCOMPARE(item.resistanceLevel, resistance);
        }
    }
}

QTEST_GUILESS_MAIN(TestAugurDataItem)
#include "tst_augurdataitem.moc"
