/*
 * Tests the ladder item in four ways: its computed sizes and marker position, the pixels it paints
 * into an image, its drag and return animation, and its repaints inside a real window. Most tests
 * need no window, because TestWidget calls the event handlers directly and paintOnWhite hands the
 * item a painter. The geometry checks share one unit, the cell width c, which expectedCellWidth
 * works out independently of the item. Each level and each intermediate price takes one cell,
 * supports going left from the pivot column and resistances going right.
 */
#include <augurpredictionlevelswidget.h>

#include <QFontMetrics>
#include <QHoverEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>

namespace {

// Opens the event handlers so the tests can drive them without a window.
class TestWidget : public AugurPredictionLevelsWidget
{
public:
    using AugurPredictionLevelsWidget::AugurPredictionLevelsWidget;

    void press(QPointF pos)
    {
        QMouseEvent event(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        mousePressEvent(&event);
    }
    void move(QPointF pos)
    {
        // A move event has no causing button; the held left button appears only in the buttons
        // state, as in a real drag.
        QMouseEvent event(QEvent::MouseMove, pos, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        mouseMoveEvent(&event);
    }
    void release(QPointF pos)
    {
        // On release the left button is the cause and is already gone from the buttons state.
        QMouseEvent event(QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        mouseReleaseEvent(&event);
    }
    void leave()
    {
        QHoverEvent event(QEvent::HoverLeave, QPointF(-1, -1), QPointF(10, 10));
        hoverLeaveEvent(&event);
    }
    void paint(QPainter *painter) override
    {
        // Counts calls from the scene graph as well as from the tests. With Qt Quick's threaded
        // render loop paint runs on the render thread while the test reads the counter on the main
        // thread, hence the atomic.
        ++paints;
        AugurPredictionLevelsWidget::paint(painter);
    }
    std::atomic<int> paints{0};
};

QString fmt(float value)
{
    return QString::number(double(value), 'f', 2);
}

// Finds the widest two-decimal text among the pivot, the levels and the intermediate prices, then
// adds 10 pixels. The last price is not measured, so moving it does not change the cell width.
int expectedCellWidth(const AugurPredictionLevels &l, const QFont &font)
{
    const QFontMetrics metrics(font);
    int widest = metrics.horizontalAdvance(fmt(l.pivot));
    for (const auto &level : l.supports + l.resistances)
        widest = std::max(widest, metrics.horizontalAdvance(fmt(level.first)));
    for (const auto &step : l.supportSteps + l.resistanceSteps)
        for (float price : step.second)
            widest = std::max(widest, metrics.horizontalAdvance(fmt(price)));
    return widest + 10;
}

QColor pixel(const QImage &image, qreal x, qreal y)
{
    // Truncates, so a fractional position reads the pixel that contains it: 97.5 reads column 97.
    return image.pixelColor(int(x), int(y));
}

bool sameColour(const QColor &a, const QColor &b)
{
    // Allows a difference of 2 per channel for rounding while blending, and ignores alpha.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2;
}

QString describe(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// This is a macro because QVERIFY2 returns from the function it stands in; inside a helper it
// would leave only the helper and the test would go on. The arguments appear more than once, so
// they must have no side effects.
#define COMPARE_COLOUR(actual, expected)                                                                       \
    QVERIFY2(sameColour((actual), (expected)),                                                                 \
             qPrintable(describe(actual) + QStringLiteral(" instead of ") + describe(expected)))

// What the item paints over a white image of the given size.
QImage paintOnWhite(TestWidget &widget, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    widget.paint(&painter);
    // The painter has to let go of the image before it is returned and read.
    painter.end();
    return image;
}

// True when the rectangle holds a dark (text) pixel.
bool hasDarkPixel(const QImage &image, const QRectF &rect)
{
    // The rectangle is clamped to the image, so one that is empty or lies outside finds nothing.
    // The limit of 60 is below the grey value of every ladder colour; the darkest, kDarkGreen, has
    // (132 * 16 + 11 * 5) / 32 = 67. Black marker triangles would count as text, so rectangles
    // must avoid them.
    for (int y = std::max(0, int(rect.top())); y < std::min(image.height(), int(rect.bottom())); ++y)
        for (int x = std::max(0, int(rect.left())); x < std::min(image.width(), int(rect.right())); ++x)
            if (qGray(image.pixel(x, y)) < 60)
                return true;
    return false;
}

const QColor kSupportArea(251, 37, 43);
const QColor kResistanceArea(0, 178, 25);
const QColor kPivot(254, 254, 0);
// The dark shades belong to ordinary levels and intermediate prices, the light ones to the level
// that supportIndex or resistanceIndex points at.
const QColor kDarkRed(193, 30, 34);
const QColor kLightRed(249, 87, 92);
const QColor kDarkGreen(0, 132, 11);
const QColor kLightGreen(0, 235, 10);

} // namespace

class TestAugurPredictionLevelsWidget : public QObject
{
    Q_OBJECT

private slots:
    void sizesFollowTheWidestText();
    void lastPriceRectangle_data();
    void lastPriceRectangle();
    void paintsNothingWithoutLevels();
    void paintsTheLadderInItsColours();
    void zeroDistanceDrawsNoNumber();
    void negativeLastPriceCentresTheNominalOrigin();
    void dragMovesTheStripAndStopsTimers();
    void pressAtTheOriginStartsNoDrag();
    void releaseInsideKeepsTheStrip();
    void returnAnimationSteps();
    void returnAnimationRunsOnItsTimers();
    void pressDuringAnimationStopsIt();
    void propertyWriteAlwaysNotifies();
    void ladderUpdatesRepaintTheItem();
};

void TestAugurPredictionLevelsWidget::sizesFollowTheWidestText()
{
    TestWidget widget;
    // An empty ladder still measures its pivot.
    QCOMPARE(widget.calcMaxNumberWidth(QFontMetrics(widget.font())),
             QFontMetrics(widget.font()).horizontalAdvance(QStringLiteral("-1.00")) + 10);

    // Both resistance gaps are wide enough for three intermediate prices, while the half cent down
    // to 99.995 gets none. 1234.50 has the most digits and so tests that levels count towards the
    // width.
    const auto ladder = AugurPredictionLevels::create(100.0, {{100.10, 1}, {1234.5, 0}}, {{99.995, 0}});
    widget.setPredictionLevels(ladder);
    const int c = expectedCellWidth(*ladder, widget.font());
    QCOMPARE(widget.calcMaxNumberWidth(QFontMetrics(widget.font())), c);
    // Resistances: 2 circles + 3 + 3 intermediate prices; supports: 1 circle, none.
    QCOMPARE(widget.resistanceSize(), float(c * 8));
    QCOMPARE(widget.supportSize(), float(c * 1));
    // The longer side, 8 cells here, is counted twice so that the pivot column stays in the middle
    // of the strip even though the support side fills only one cell. That gives 18 cells in width.
    QCOMPARE(widget.levelsSize(), QSizeF(2.0 * c + 2.0 * 8 * c, 3.0 * c));
}

void TestAugurPredictionLevelsWidget::lastPriceRectangle_data()
{
    QTest::addColumn<float>("lastPrice");
    // Expected marker centre as W / 2 + cells x c, i.e. in cells from the centre column.
    QTest::addColumn<qreal>("cellsFromCentre");

    // Pivot 10; resistances 10.015 (1 intermediate), 10.10 (3); supports 9.90 (3), 9.895 (0).
    QTest::newRow("at the pivot") << 10.0f << 0.0;
    // A step with n intermediate prices spans n + 1 cells, and the marker moves through it in
    // proportion to the price. Half of a two-cell step is one cell.
    QTest::newRow("halfway to the first resistance: its intermediate cell") << 10.0075f << 1.0;
    QTest::newRow("on the first resistance") << 10.015f << 2.0;
    // Two cells lead to the first resistance, and half of the following four-cell step adds two
    // more.
    QTest::newRow("between first and second resistance") << (10.015f + 0.085f / 2) << 2.0 + 2.0;
    // A price beyond the outermost level has no step to lie in, and the marker goes back to the
    // centre column; the last row checks the same below the supports.
    QTest::newRow("above the highest resistance") << 11.0f << 0.0;
    QTest::newRow("a quarter down to the first support") << 9.975f << -1.0;
    // Four cells down to 9.90, then one more, because half a cent has no intermediate price.
    QTest::newRow("on the second support") << 9.895f << -5.0;
    QTest::newRow("below the lowest support") << 9.0f << 0.0;
}

void TestAugurPredictionLevelsWidget::lastPriceRectangle()
{
    QFETCH(float, lastPrice);
    QFETCH(qreal, cellsFromCentre);

    TestWidget widget;
    widget.setSize(QSizeF(900, 90));
    const auto ladder = AugurPredictionLevels::create(10.0, {{10.015, 0}, {10.10, 0}}, {{9.90, 0}, {9.895, 0}});
    // create sets the last price to the pivot, so the row's value has to be written afterwards.
    ladder->lastPrice = lastPrice;
    widget.setPredictionLevels(ladder);

    const int c = expectedCellWidth(*ladder, widget.font());
    // The marker's x is measured in the strip's own coordinates, so its centre comes from
    // levelsSize and not from the item's width of 900. Its height does come from the item.
    const qreal W = widget.levelsSize().width();
    const QRectF rect = widget.calcLastPriceRect();
    QCOMPARE(rect.width(), 20.0);
    QCOMPARE(rect.top(), 0.0);
    QCOMPARE(rect.height(), 90.0);
    // The tolerance absorbs float error that the layout magnifies: an error of 1e-6 in a step of
    // 0.015, spread over two cells of 40 pixels, moves the marker by about 0.005 pixels.
    QVERIFY2(std::abs(rect.center().x() - (W / 2 + cellsFromCentre * c)) < 0.05,
             qPrintable(QStringLiteral("%1 vs %2").arg(rect.center().x()).arg(W / 2 + cellsFromCentre * c)));
}

void TestAugurPredictionLevelsWidget::paintsNothingWithoutLevels()
{
    TestWidget widget;
    widget.setSize(QSizeF(300, 80));
    // The ladder has a pivot but no level on either side, and that alone must leave the image
    // untouched, background included.
    const auto ladder = AugurPredictionLevels::create(12.5, {}, {});
    widget.setPredictionLevels(ladder);

    QImage image(300, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // QImage copies share their pixels until one is written to, so painting detaches image and
    // before stays white.
    QImage before = image;
    QPainter painter(&image);
    widget.paint(&painter);
    painter.end();
    QCOMPARE(image, before);
}

void TestAugurPredictionLevelsWidget::paintsTheLadderInItsColours()
{
    const int width = 1200;
    const int height = 120;
    TestWidget widget;
    widget.setSize(QSizeF(width, height));
    // Supports 9.90 (3 intermediates) and 9.80 (3); resistances 10.20 (3), 10.50 (3).
    const auto ladder = AugurPredictionLevels::create(10.0, {{10.20, 4}, {10.50, 0}}, {{9.90, 2}, {9.80, 0}});
    // Picks the outer support, so that light red at the second circle proves the index is used and
    // not simply the nearest level.
    ladder->supportIndex = 1;
    ladder->resistanceIndex = 0;
    widget.setPredictionLevels(ladder);

    const QImage image = paintOnWhite(widget, width, height);

    const int c = expectedCellWidth(*ladder, widget.font());
    // Top of the cell row, which is centred vertically; circles and price texts lie between t and
    // t + c.
    const qreal t = (height - c) / 2.0;
    // Last price = pivot: the centre column sits at the item's centre.
    const qreal zLeft = width / 2.0 - c / 2.0;

    COMPARE_COLOUR(pixel(image, 1, 1), kSupportArea);
    COMPARE_COLOUR(pixel(image, width - 2, 1), kResistanceArea);
    // Two pixels inside the column's left edge and above the cell row, clear of both the text and
    // the marker in the middle.
    COMPARE_COLOUR(pixel(image, zLeft + 2, t / 2), kPivot);
    QVERIFY(hasDarkPixel(image, QRectF(zLeft, t, c, c))); // the pivot text

    // The marker: one triangle down from the top edge, one up from the bottom.
    COMPARE_COLOUR(pixel(image, width / 2.0, 1), QColor(0, 0, 0));
    COMPARE_COLOUR(pixel(image, width / 2.0, height - 2), QColor(0, 0, 0));
    COMPARE_COLOUR(pixel(image, width / 2.0 - 9, 6), kPivot); // beside the top triangle's tip

    // Supports walk left: three intermediate cells, then the circle of 9.90.
    const qreal firstIntermediate = zLeft - c;
    const int lineX = int(firstIntermediate + c / 2.0);
    // Sampled above the cell row, where only the vertical line of the intermediate price can give
    // dark red over the lighter support area.
    COMPARE_COLOUR(pixel(image, lineX, t / 2), kDarkRed);
    QVERIFY(hasDarkPixel(image, QRectF(firstIntermediate, t, c, c))); // "9.97"
    const qreal support0 = zLeft - 4 * c;
    // 9.90 to 9.80 is ten cents again, so three intermediate cells separate the circles and the
    // distance is four cells.
    const qreal support1 = support0 - 4 * c;
    // Four pixels below the circle's top the fill shows, still above the price text.
    COMPARE_COLOUR(pixel(image, support0 + c / 2.0, t + 4), kDarkRed);
    COMPARE_COLOUR(pixel(image, support1 + c / 2.0, t + 4), kLightRed); // the current support
    // Circle lines run the full height.
    COMPARE_COLOUR(pixel(image, support0 + c / 2.0, height - 3), kDarkRed);
    // White price inside the circle.
    bool white = false;
    for (int x = int(support0); x < int(support0 + c) && !white; ++x)
        for (int y = int(t); y < int(t + c) && !white; ++y)
            white = qGray(image.pixel(x, y)) > 235;
    // The reds behind the text have grey values of at most 143, so a value above 235 can come only
    // from white text.
    QVERIFY(white);
    // The count sits on the circle's top, right of its centre.
    QVERIFY(hasDarkPixel(image, QRectF(support0 + c / 2.0, t - 14, c / 2.0 + 2, 14)));
    // The distance 0.10 below the circles, halfway to the pivot column's centre.
    const QRectF label(support0 + (zLeft - support0) / 2, t + c, c, height - t - c);
    QVERIFY(hasDarkPixel(image, label));
    // Half way down the band below the circles. With c = 40, t is 40 and y is 100.
    const int y = int(t + c + (height - t - c) / 2);
    // Four pixels towards the pivot from the circle's centre, beside the label box, where the line
    // between the two levels is drawn.
    COMPARE_COLOUR(pixel(image, support0 + c / 2.0 + 4, y), kDarkRed);

    // Resistances walk right.
    const qreal resistance0 = zLeft + 4 * c;
    const qreal resistance1 = resistance0 + 4 * c;
    COMPARE_COLOUR(pixel(image, resistance0 + c / 2.0, t + 4), kLightGreen); // the current resistance
    COMPARE_COLOUR(pixel(image, resistance1 + c / 2.0, t + 4), kDarkGreen);
    COMPARE_COLOUR(pixel(image, int(zLeft + c + c / 2.0), t / 2), kDarkGreen);
    COMPARE_COLOUR(pixel(image, resistance1 + c / 2.0 - 4, y), kDarkGreen);
}

void TestAugurPredictionLevelsWidget::zeroDistanceDrawsNoNumber()
{
    const int width = 800;
    const int height = 120;
    TestWidget widget;
    widget.setSize(QSizeF(width, height));
    // The two equal supports are kept as separate levels: their step has distance 0 and no
    // intermediate price, so their circles are in neighbouring cells.
    const auto ladder = AugurPredictionLevels::create(10.0, {{10.5, 0}}, {{9.5, 0}, {9.5, 0}});
    widget.setPredictionLevels(ladder);

    const QImage image = paintOnWhite(widget, width, height);

    const int c = expectedCellWidth(*ladder, widget.font());
    const qreal t = (height - c) / 2.0;
    const qreal zLeft = width / 2.0 - c / 2.0;
    const qreal support0 = zLeft - 4 * c;
    const qreal support1 = support0 - c; // equal price: no intermediate cell
    // Its label box spans the two circle centres; no number is written there.
    const QRectF label(support1 + c / 2.0 + 2, t + c, c - 4, height - t - c);
    QVERIFY(!hasDarkPixel(image, label));
    // While the 0.50 gap next to the pivot has its number.
    QVERIFY(hasDarkPixel(image, QRectF(support0 + (zLeft - support0) / 2, t + c, c, height - t - c)));
}

void TestAugurPredictionLevelsWidget::negativeLastPriceCentresTheNominalOrigin()
{
    const int width = 1000;
    const int height = 100;
    TestWidget widget;
    widget.setSize(QSizeF(width, height));
    // One support, no intermediate: the support side is the narrower one.
    const auto ladder = AugurPredictionLevels::create(10.0, {{10.5, 0}}, {{9.995, 0}});
    // With no last price there is no marker rectangle to centre on, so the origin of the strip
    // takes its place.
    ladder->lastPrice = -1;
    widget.setPredictionLevels(ladder);
    QCOMPARE(widget.calcLastPriceRect(), QRectF(0, 0, 0, 0));

    const QImage image = paintOnWhite(widget, width, height);

    const int c = expectedCellWidth(*ladder, widget.font());
    const qreal t = (height - c) / 2.0;
    // The resistance side has 4 cells, so W is 10c and the centre column starts 4.5c right of the
    // item's centre; with c = 40 that is x = 680.
    const qreal W = widget.levelsSize().width();
    // Nominal x = 0 lands at the centre, so the centre column starts at centre + (W - c) / 2.
    const qreal zLeft = width / 2.0 + (W - c) / 2;
    COMPARE_COLOUR(pixel(image, zLeft + 2, 2), kPivot);
    // One cell left of the centre column; light red because create leaves supportIndex at 0.
    COMPARE_COLOUR(pixel(image, zLeft - c + c / 2.0, t + 4), kLightRed);
    // No triangles anywhere along the top edge.
    for (int x = 0; x < width; ++x)
        QVERIFY2(qGray(image.pixel(x, 0)) > 20, qPrintable(QString::number(x)));
}

void TestAugurPredictionLevelsWidget::dragMovesTheStripAndStopsTimers()
{
    TestWidget widget;
    widget.setSize(QSizeF(400, 80));
    widget.leave();
    // Leaving starts the waiting period even when the strip has not been moved.
    QVERIFY(widget.isStartTimerActive());

    widget.press(QPointF(100.4, 40));
    QVERIFY(!widget.isStartTimerActive());
    widget.move(QPointF(130.2, 42));
    // Positions are rounded before subtracting: 130.2 becomes 130 and 100.4 becomes 100.
    QCOMPARE(widget.dragOffset(), 30);
    widget.move(QPointF(170.6, 10)); // rounds to 171
    QCOMPARE(widget.dragOffset(), 71);
    widget.move(QPointF(150, 10));
    // The offset is measured from the press point and not added up move by move: 150 - 100 = 50.
    // The vertical position has no effect.
    QCOMPARE(widget.dragOffset(), 50);

    // Leaving while dragging does not start the return.
    widget.leave();
    QVERIFY(!widget.isStartTimerActive());
    widget.release(QPointF(500, 10)); // outside
    QVERIFY(widget.isStartTimerActive());
    // Releasing outside only starts the wait; the strip keeps its offset until the animation runs.
    QCOMPARE(widget.dragOffset(), 50);

    // A move with no drag in progress changes nothing, not even the timers.
    widget.move(QPointF(10, 10));
    QCOMPARE(widget.dragOffset(), 50);
    QVERIFY(widget.isStartTimerActive());
}

void TestAugurPredictionLevelsWidget::pressAtTheOriginStartsNoDrag()
{
    TestWidget widget;
    widget.setSize(QSizeF(400, 80));
    // Rounds to (0, 0), which the item treats as no press point, so the move that follows finds no
    // drag.
    widget.press(QPointF(0.2, 0.3));
    widget.move(QPointF(60, 5));
    QCOMPARE(widget.dragOffset(), 0);
}

void TestAugurPredictionLevelsWidget::releaseInsideKeepsTheStrip()
{
    TestWidget widget;
    widget.setSize(QSizeF(400, 80));
    widget.press(QPointF(100, 40));
    widget.move(QPointF(40, 40));
    widget.release(QPointF(40, 40));
    QCOMPARE(widget.dragOffset(), -60);
    QVERIFY(!widget.isStartTimerActive());
    QVERIFY(!widget.isAnimationTimerActive());
    // The item's right-most column is still inside; one further is not.
    widget.press(QPointF(100, 40));
    // An item 400 wide and 80 high covers pixels 0 to 399 and 0 to 79, so this is its last pixel.
    widget.release(QPointF(399, 79));
    QVERIFY(!widget.isStartTimerActive());
    widget.press(QPointF(100, 40));
    widget.release(QPointF(400, 40));
    QVERIFY(widget.isStartTimerActive());
}

void TestAugurPredictionLevelsWidget::returnAnimationSteps()
{
    TestWidget widget;
    widget.setSize(QSizeF(400, 80));
    widget.press(QPointF(100, 40));
    widget.move(QPointF(170, 40));
    widget.release(QPointF(170, 40));
    widget.leave();
    QVERIFY(widget.isStartTimerActive());

    // Called directly in place of the start timer's timeout, which makes the steps independent of
    // real time.
    widget.onStartAnimation();
    QVERIFY(!widget.isStartTimerActive());
    QVERIFY(widget.isAnimationTimerActive());
    // The step is a seventh of the offset at the start, 70 / 7 = 10. The seventh tick reaches 0
    // with the timer still running, and the eighth stops it.
    for (int expected : {60, 50, 40, 30, 20, 10, 0}) {
        widget.onAnimationTimer();
        QCOMPARE(widget.dragOffset(), expected);
        QVERIFY(widget.isAnimationTimerActive());
    }
    widget.onAnimationTimer();
    QCOMPARE(widget.dragOffset(), 0);
    QVERIFY(!widget.isAnimationTimerActive());

    // Uneven offsets move in whole-pixel steps truncated towards zero, then snap.
    widget.press(QPointF(100, 40));
    widget.move(QPointF(80, 40)); // -20: steps of 2.857 -> 2
    widget.onStartAnimation();
    for (int i = 0; i < 7; ++i)
        widget.onAnimationTimer();
    // Seven steps of 2 bring -20 to -6; the eighth tick sets 0 outright, so the truncated
    // remainder is not left over.
    QCOMPARE(widget.dragOffset(), -6);
    widget.onAnimationTimer();
    QCOMPARE(widget.dragOffset(), 0);
}

void TestAugurPredictionLevelsWidget::returnAnimationRunsOnItsTimers()
{
    TestWidget widget;
    widget.setSize(QSizeF(400, 80));
    widget.press(QPointF(100, 40));
    widget.move(QPointF(170, 40));
    widget.release(QPointF(450, 40));
    QVERIFY(widget.isStartTimerActive());
    // This wait must come first: the animation timer is also inactive before it starts, so the
    // next wait alone would pass at once.
    QTRY_VERIFY_WITH_TIMEOUT(widget.isAnimationTimerActive(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!widget.isAnimationTimerActive(), 5000);
    QCOMPARE(widget.dragOffset(), 0);
    QVERIFY(!widget.isStartTimerActive());
}

void TestAugurPredictionLevelsWidget::pressDuringAnimationStopsIt()
{
    TestWidget widget;
    widget.setSize(QSizeF(400, 80));
    widget.press(QPointF(100, 40));
    widget.move(QPointF(170, 40));
    widget.release(QPointF(170, 40));
    widget.onStartAnimation();
    widget.onAnimationTimer();
    widget.onAnimationTimer();
    QCOMPARE(widget.dragOffset(), 50);
    widget.press(QPointF(10, 10));
    QVERIFY(!widget.isAnimationTimerActive());
    // Two ticks took 70 to 50, and the press freezes the strip there without resetting it.
    QCOMPARE(widget.dragOffset(), 50);
}

void TestAugurPredictionLevelsWidget::propertyWriteAlwaysNotifies()
{
    TestWidget widget;
    QVERIFY(widget.getPredictionLevels());
    QSignalSpy changed(&widget, &AugurPredictionLevelsWidget::predictionLevelsChanged);
    const auto ladder = AugurPredictionLevels::create(10.0, {{11.0, 0}}, {});

    widget.setPredictionLevels(ladder);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(widget.getPredictionLevels(), ladder);

    widget.press(QPointF(100, 40));
    widget.move(QPointF(130, 40));
    QCOMPARE(widget.dragOffset(), 30);
    widget.setPredictionLevels(ladder);
    QCOMPARE(changed.count(), 2);
    // Writing the same ladder again still notifies, and it also drops the drag offset.
    QCOMPARE(widget.dragOffset(), 0);

    widget.setPredictionLevels(AugurPredictionLevelsPtr());
    QCOMPARE(changed.count(), 3);
    // A null pointer is replaced by a new empty ladder, so the getter does not hand null to its
    // callers.
    QVERIFY(widget.getPredictionLevels());
    QVERIFY(widget.getPredictionLevels() != ladder);
    QVERIFY(widget.getPredictionLevels()->supports.isEmpty());

    // Through the property system, as QML writes it.
    QVERIFY(widget.setProperty("levels", QVariant::fromValue(ladder)));
    // setProperty returns true only for a declared property, so a misspelt name would fail above;
    // the fourth signal shows that the write reached the setter.
    QCOMPARE(changed.count(), 4);
    QCOMPARE(widget.property("levels").value<AugurPredictionLevelsPtr>(), ladder);
}

void TestAugurPredictionLevelsWidget::ladderUpdatesRepaintTheItem()
{
    QQuickWindow window;
    window.resize(400, 100);
    // The content item becomes the parent, so the window deletes the widget when it goes out of
    // scope.
    auto *widget = new TestWidget(window.contentItem());
    widget->setSize(QSizeF(400, 100));
    const auto first = AugurPredictionLevels::create(10.0, {{10.5, 0}}, {{9.5, 0}});
    widget->setPredictionLevels(first);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(widget->paints > 0, 5000);

    int before = widget->paints;
    emit first->updated();
    QTRY_VERIFY_WITH_TIMEOUT(widget->paints > before, 5000);

    // Once replaced, the old ladder no longer reaches the item.
    const auto second = AugurPredictionLevels::create(20.0, {{20.5, 0}}, {});
    widget->setPredictionLevels(second);
    // One paint may still come from the update above, so more than one is awaited before the
    // replacement counts as painted.
    QTRY_VERIFY_WITH_TIMEOUT(widget->paints > before + 1, 5000);
    // Lets paints already under way finish, so that the new baseline is not disturbed by them.
    QTest::qWait(100);
    before = widget->paints;
    emit first->updated();
    // That no paint happens can only be checked by giving an unwanted one time to arrive.
    QTest::qWait(200);
    QCOMPARE(int(widget->paints), before);
    emit second->updated();
    QTRY_VERIFY_WITH_TIMEOUT(widget->paints > before, 5000);
}

// Fonts and the window need a GUI application, which the guiless variant does not create.
QTEST_MAIN(TestAugurPredictionLevelsWidget)
#include "tst_augurpredictionlevelswidget.moc"
