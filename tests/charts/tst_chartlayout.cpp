// The visible range of a chart (pan limits, default windows, the zoom step,
// the gap right of the newest bar) and the stack of its panes (shares of the
// height, what does not fit, the borders between panes), without a chart view.

#include <chartpanestack.h>
#include <chartspace.h>
#include <chartviewport.h>

#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

// Drives ChartViewport and ChartPaneStack directly with numbers and compares the windows and
// rectangles they compute with values worked out by hand. Three of the viewport tests are
// table-driven: a _data slot fills rows, and the slot of the same name runs once per row on a new
// viewport. The stack tests append panes whose heights act as weights, call layout() and read the
// panes back, since layout() writes its result into the panes themselves. The fixture owns the
// panes while the stack under test is a local, so the stack is gone before cleanup() deletes them.
class TestChartLayout : public QObject
{
    Q_OBJECT

    std::vector<std::unique_ptr<ChartSpace>> m_owned;

    // Returns a raw pointer that stays valid until cleanup(): the vector holds the pane through a
    // unique_ptr, so growing it moves pointers, not panes.
    ChartSpace *pane(float height)
    {
        m_owned.push_back(std::make_unique<ChartSpace>());
        m_owned.back()->setSize(0, height);
        return m_owned.back().get();
    }

private slots:
    void cleanup() { m_owned.clear(); }

    void panLimits_data();
    void panLimits();
    void defaultWindow_data();
    void defaultWindow();
    void zoomStep_data();
    void zoomStep();
    void gapRightOfTheNewestBar();

    void sharesOfTheHeight();
    void whatDoesNotFitIsLeftOut();
    void removedPaneLeavesTheLaidOutListAtOnce();
    void borderStopsAtTheSmallestPane();
};

// Half a window may hang over either end, and the width is kept. Past the last bar, 95 to 205 is
// 110 wide, so the right edge stops at 100 + 55 = 155 and the left one follows to 45.
void TestChartLayout::panLimits_data()
{
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<float>("bars");
    QTest::addColumn<float>("xMin");
    QTest::addColumn<float>("xMax");
    QTest::newRow("inside") << 10.0f << 60.0f << 100.0f << 10.0f << 60.0f;
    QTest::newRow("too far left") << -500.0f << -400.0f << 100.0f << -50.0f << 50.0f;
    QTest::newRow("too far right") << 1000.0f << 1100.0f << 100.0f << 50.0f << 150.0f;
    QTest::newRow("past the last bar") << 95.0f << 205.0f << 100.0f << 45.0f << 155.0f;
    QTest::newRow("no bars") << 5.0f << 15.0f << 0.0f << -5.0f << 5.0f;
}

void TestChartLayout::panLimits()
{
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(float, bars);
    ChartViewport viewport;
    viewport.setWindow(a, b, bars);
    QTEST(viewport.xMin, "xMin");
    QTEST(viewport.xMax, "xMax");
}

void TestChartLayout::defaultWindow_data()
{
    QTest::addColumn<float>("bars");
    QTest::addColumn<float>("xMin");
    QTest::addColumn<float>("xMax");
    // Ten bars ending at bar 0 would be -10 to 0; the pan limit of half a window gives -5 to 5
    // instead.
    QTest::newRow("none") << 0.0f << -5.0f << 5.0f;
    QTest::newRow("fewer than the least") << 5.0f << -5.0f << 5.0f;
    QTest::newRow("within the limits") << 100.0f << 0.0f << 100.0f;
    QTest::newRow("more than the most") << 10000.0f << 6000.0f << 10000.0f;
}

void TestChartLayout::defaultWindow()
{
    QFETCH(float, bars);
    ChartViewport viewport;
    viewport.minBarCount = 10;
    viewport.maxBarCount = 4000;
    viewport.resetFor(bars);
    QTEST(viewport.xMin, "xMin");
    QTEST(viewport.xMax, "xMax");
}

// The rows start from the window 25 to 175, 150 wide, with 200 bars. Factor 1.5 asks for 225 and
// stops at 200; 0.01 asks for 1.5 and stops at minBarCount, 10.
void TestChartLayout::zoomStep_data()
{
    QTest::addColumn<bool>("limited");
    QTest::addColumn<float>("factor");
    QTest::addColumn<float>("width");
    QTest::newRow("limited by the bars shown") << true << 1.5f << 200.0f;
    QTest::newRow("limited by the fewest bars") << true << 0.01f << 10.0f;
    QTest::newRow("without the limit") << false << 1000.0f << 150000.0f;
    QTest::newRow("in, without the limit") << false << 0.001f << 0.15f;
}

void TestChartLayout::zoomStep()
{
    QFETCH(bool, limited);
    QFETCH(float, factor);
    ChartViewport viewport;
    viewport.minBarCount = 10;
    viewport.maxBarCount = 4000;
    QFETCH(float, width);
    QVERIFY(viewport.zoom(25, 175, 100, factor, limited, 200));
    const float got = viewport.xMax - viewport.xMin;
    QVERIFY2(std::abs(got - width) <= 1e-3f * std::max(1.0f, width), qPrintable(QString::number(double(got))));
    // About the centre.
    QVERIFY(std::abs((viewport.xMin + viewport.xMax) / 2 - 100) < 0.01f);
}

void TestChartLayout::gapRightOfTheNewestBar()
{
    ChartViewport viewport;
    viewport.xMin = 0;
    viewport.xMax = 100;
    // 5 pixels a bar: 20 pixels are 4 bars beyond the newest of 100.
    QCOMPARE(viewport.autoPanShift(5, 20, 100), 4.0f);
    // 20 / 3 is 6.67 bars, rounded up to 7, plus the 10 bars by which the newest bar, 110, lies
    // beyond xMax.
    QCOMPARE(viewport.autoPanShift(3, 20, 110), 7.0f + 10.0f);
    QCOMPARE(viewport.autoPanShift(0, 20, 100), 0.0f);
    // A degenerate window does not zoom.
    QVERIFY(!viewport.zoom(3, 3, 3, 2, false, 100));
    QCOMPARE(viewport.xMax, 100.0f);
}

void TestChartLayout::sharesOfTheHeight()
{
    ChartPaneStack stack;
    stack.append(pane(280));
    stack.append(pane(120));
    float width = 0;
    // The margins take 60 on either side, 30 above and 45 below, leaving 680 by 525. Heights 280
    // and 120 then split 525 as 0.7 and 0.3.
    QVERIFY(stack.layout(800, 600, width));
    QCOMPARE(width, 680.0f);
    QCOMPARE(stack.chartArea(), QRectF(60, 30, 680, 525));
    QCOMPARE(stack.laidOut().size(), 2);
    QCOMPARE(stack.pane(0)->height(), 367.5f);
    QCOMPARE(stack.pane(1)->height(), 157.5f);
    QCOMPARE(stack.pane(1)->y(), 30.0f + 367.5f);
    QVERIFY(stack.pane(1)->flags() & ChartSpace::TimeAxis);
    QVERIFY(!(stack.pane(0)->flags() & ChartSpace::TimeAxis));
    QCOMPARE(stack.laidOutBoundingRect(), QRectF(60, 30, 680, 525));
    QCOMPARE(stack.paneIndexAt(QPointF(100, 450)), 1);
    QCOMPARE(stack.paneIndexAt(QPointF(10, 450)), -1);
    // Lower than the margins: nothing is laid out anew.
    QVERIFY(!stack.layout(800, 70, width));
}

void TestChartLayout::whatDoesNotFitIsLeftOut()
{
    ChartPaneStack stack;
    stack.append(pane(280));
    stack.append(pane(120));
    ChartSpace *third = pane(30);
    stack.append(third);
    float width = 0;
    // 270 is left after the 75 of margins; a proportional share for the third pane would be 30 /
    // 430 of it, about 19.
    stack.layout(800, 270 + 75, width);
    QCOMPARE(stack.laidOut().size(), 2);
    QVERIFY(stack.overflow());
    stack.layout(800, 600, width);
    QCOMPARE(stack.laidOut().size(), 3);
    QVERIFY(!stack.overflow());
    third->setVisible(false);
    stack.layout(800, 600, width);
    // The hidden pane is not laid out and counts as overflow, although the height has room for it.
    QVERIFY(stack.overflow());
    // A low item lowers the smallest pane height for good.
    stack.layout(800, 50 + 75, width);
    QCOMPARE(stack.minPaneHeight(), 25.0f);
    stack.layout(800, 600, width);
    QCOMPARE(stack.minPaneHeight(), 25.0f);
}

void TestChartLayout::removedPaneLeavesTheLaidOutListAtOnce()
{
    // The indicator model deletes a pane right after the chart lets it go:
    // no list may keep it, also when no layout can run in between.
    ChartPaneStack stack;
    ChartSpace *price = pane(280);
    ChartSpace *volume = pane(120);
    ChartSpace *third = pane(100);
    stack.append(price);
    stack.append(volume);
    stack.append(third);
    float width = 0;
    stack.layout(800, 600, width);
    QVERIFY(stack.laidOut().contains(third));
    // The first two panes are refused. The third goes without a layout() in between, so remove()
    // itself has to clear it from laidOut().
    QVERIFY(!stack.remove(volume));
    QVERIFY(!stack.remove(price));
    QVERIFY(stack.remove(third));
    QVERIFY(!stack.laidOut().contains(third));
    QCOMPARE(stack.panes().size(), 2);
    QVERIFY(!stack.remove(third));
}

void TestChartLayout::borderStopsAtTheSmallestPane()
{
    ChartPaneStack stack;
    stack.append(pane(280));
    stack.append(pane(120));
    float width = 0;
    stack.layout(800, 600, width);
    const float border = 30.0f + 367.5f;
    QCOMPARE(stack.splitAt(QPointF(300, border + 1)), 0);
    QCOMPARE(stack.splitAt(QPointF(300, border + 3)), -1);
    QCOMPARE(stack.splitAt(QPointF(300, 555)), -1);
    // Dragging to y 0 would leave the upper pane no height, so it stops at 30 and the lower pane
    // takes the other 495.
    QVERIFY(stack.setSplitAt(0, 0, 800));
    QCOMPARE(stack.pane(0)->height(), 30.0f);
    QCOMPARE(stack.pane(1)->height(), 525.0f - 30.0f);
    QVERIFY(!stack.setSplitAt(1, 0, 800));
    QVERIFY(!stack.setSplitAt(-1, 0, 800));
}

QTEST_MAIN(TestChartLayout)
#include "tst_chartlayout.moc"
