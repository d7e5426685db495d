#include <QtTest>

#include "chartfixtures.h"

#include <ichimokurenderer.h>
#include <linerenderer.h>
#include <pricerenderer.h>
#include <transforminfo.h>
#include <volumerenderer.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace ChartFixtures;

namespace {

const QColor kUp(0x7a, 0xc9, 0x43);
const QColor kDown(0xff, 0x1d, 0x25);
const QColor kWick(0x99, 0x99, 0x99);
constexpr float kBig = std::numeric_limits<float>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A pane of scaleX pixels per bar over [xMin, xMax] and 1 pixel per value
// unit over [0, 100], its top-left at (0, 0).
TransformInfo transform(float xMin, float xMax, float scaleX, float yMin = 0, float yMax = 100, float height = 100)
{
    TransformInfo info;
    info.setBoundingRect(QRectF(0, 0, double((xMax - xMin) * scaleX), double(height)));
    info.setModelXBounds(xMin, xMax);
    info.setModelYBounds(yMin, yMax);
    return info;
}

// count flat bars at 50 with a 10-unit range, rising when up.
BarSeries flatBars(int count, bool up = true)
{
    BarSeries bars;
    for (int i = 0; i < count; ++i)
        bars.append(i, up ? 45 : 55, 60, 40, up ? 55 : 45, 1000 + i);
    return bars;
}

QVector<PaintOp> paintWith(Renderer &renderer, const TransformInfo &info)
{
    RecordingDevice device;
    QPainter painter(&device);
    renderer.paint(&painter, info);
    painter.end();
    return device.ops();
}

QVector<PaintOp> only(const QVector<PaintOp> &ops, PaintOp::Kind kind)
{
    QVector<PaintOp> result;
    for (const PaintOp &op : ops) {
        if (op.kind == kind)
            result << op;
    }
    return result;
}

// Candle bodies and volume bars: the rectangles filled in a direction colour.
QVector<PaintOp> bodies(const QVector<PaintOp> &ops)
{
    QVector<PaintOp> result;
    for (const PaintOp &op : only(ops, PaintOp::Rect)) {
        if (op.brush.color() == kUp || op.brush.color() == kDown)
            result << op;
    }
    return result;
}

QStringList texts(const QVector<PaintOp> &ops)
{
    QStringList result;
    for (const PaintOp &op : only(ops, PaintOp::Text))
        result << op.text;
    return result;
}

QPointF pixelOf(const TransformInfo &t, float x, float value)
{
    return QPointF(x * t.scaleX + t.offsetX, value * t.scaleY + t.offsetY);
}

// A random walk of count bars around 50, now and then beyond the pane's
// value range, some bars flat, some wicks long.
BarSeries walk(int count, quint32 seed)
{
    QRandomGenerator random(seed);
    BarSeries bars;
    float last = 50;
    for (int i = 0; i < count; ++i) {
        const float open = last;
        const float close = std::max(-20.0f, std::min(120.0f, open + float(random.bounded(-40, 41)) / 8.0f));
        const bool flat = random.bounded(10) == 0;
        const float c = flat ? open : close;
        const float high = std::max(open, c) + float(random.bounded(0, 60)) / 10.0f;
        const float low = std::min(open, c) - float(random.bounded(0, 60)) / 10.0f;
        bars.append(i, open, high, low, c, 1000 + i);
        last = c;
    }
    return bars;
}

// Candles as they are painted one bar after the other: each bar's wick, a
// 1-pixel column from high to low with both ends, then its body over it.
void paintCandlesBarByBar(QPainter &painter, const BarSeries &bars, const TransformInfo &t)
{
    const float w = std::max(1.0f, 4.0f / 7.0f * t.scaleX);
    const float half = w * 0.5f;
    for (int i = 0; i < int(bars.openStream().size()); ++i) {
        const float cx = (float(i) + 0.5f) * t.scaleX + t.offsetX;
        const float lowY = bars.minStream()[size_t(i)] * t.scaleY + t.offsetY;
        const float highY = bars.maxStream()[size_t(i)] * t.scaleY + t.offsetY;
        const float openY = bars.openStream()[size_t(i)] * t.scaleY + t.offsetY;
        const float closeY = bars.closeStream()[size_t(i)] * t.scaleY + t.offsetY;
        const int x = int(cx);
        painter.fillRect(QRect(QPoint(x, std::min(int(lowY), int(highY))), QPoint(x, std::max(int(lowY), int(highY)))),
                         kWick);
        int h = int(closeY - openY);
        if (std::abs(h) < 2)
            h = 1;
        const int top = int(openY);
        const bool down = bars.openStream()[size_t(i)] > bars.closeStream()[size_t(i)];
        painter.fillRect(QRect(int(cx - half), std::min(top, top + h), int(w), std::abs(h)), down ? kDown : kUp);
    }
}

// Volume bars as they are painted one bar after the other: each a rectangle
// from the zero level up to the volume, in its own bar's direction colour.
void paintVolumeBarByBar(QPainter &painter, const BarSeries &bars, const TransformInfo &t)
{
    const float w = std::max(1.0f, 4.0f / 7.0f * t.scaleX);
    const float half = w * 0.5f;
    for (int i = 0; i < int(bars.volumeStream().size()); ++i) {
        const float cx = (float(i) + 0.5f) * t.scaleX + t.offsetX;
        const float volY = bars.volumeStream()[size_t(i)] * t.scaleY + t.offsetY;
        const bool down = bars.openStream()[size_t(i)] > bars.closeStream()[size_t(i)];
        painter.fillRect(QRect(int(cx - half), int(volY), int(w), int(t.offsetY - volY)), down ? kDown : kUp);
    }
}

// The close line as the bars are painted one after the other: a segment
// from each close to the next, stroked with a 2-pixel pen; none to or from
// a close that is not a number.
void paintCloseLineSegmentBySegment(QPainter &painter, const BarSeries &bars, const TransformInfo &t)
{
    painter.setPen(QPen(QBrush(Qt::black), 2.0));
    QVector<QLineF> segments;
    for (int k = 0; k + 1 < int(bars.closeStream().size()); ++k) {
        const QLineF segment(pixelOf(t, float(k) + 0.5f, bars.closeStream()[size_t(k)]),
                             pixelOf(t, float(k) + 1.5f, bars.closeStream()[size_t(k + 1)]));
        if (std::isfinite(segment.y1()) && std::isfinite(segment.y2()))
            segments << segment;
    }
    painter.drawLines(segments);
}

// OHLC bars as they are painted one bar after the other: every down bar's
// open tick, high-low line and close tick, then every up bar's, each a line
// of a 1-pixel pen in the bar's colour. The first visible bar is left out.
void paintOhlcBarByBar(QPainter &painter, const BarSeries &bars, const TransformInfo &t)
{
    const float tick = 0.4f * t.scaleX;
    for (const bool down : {true, false}) {
        painter.setPen(QPen(QBrush(down ? kDown : kUp), 1.0));
        for (int i = 1; i < int(bars.openStream().size()); ++i) {
            const float open = bars.openStream()[size_t(i)];
            const float close = bars.closeStream()[size_t(i)];
            if ((open > close) != down)
                continue;
            const float cx = (float(i) + 0.5f) * t.scaleX + t.offsetX;
            const float lowY = bars.minStream()[size_t(i)] * t.scaleY + t.offsetY;
            const float highY = bars.maxStream()[size_t(i)] * t.scaleY + t.offsetY;
            const float openY = open * t.scaleY + t.offsetY;
            const float closeY = close * t.scaleY + t.offsetY;
            painter.drawLine(QLineF(cx - tick, openY, cx, openY));
            painter.drawLine(QLineF(cx, lowY, cx, highY));
            painter.drawLine(QLineF(cx + tick, closeY, cx, closeY));
        }
    }
}

// Where two pictures of a black line on white differ. Smoothing may shade
// the line's edge pixels differently; what it never does is leave a pixel
// that the other picture's line covers strongly (grey level at most strong)
// untouched, with nothing touched within reach pixels around it: a point
// moved or left out shows as such a flip.
struct LineDifference
{
    int shaded = 0;  // other differing pixels
    int flipped = 0; // strongly covered in one, untouched around it in the other
    int worst = 0;   // the largest difference of a pixel's grey level
};

QString describe(const LineDifference &d)
{
    return QStringLiteral("%1 pixels flipped, %2 shaded differently by up to %3 grey levels")
        .arg(d.flipped)
        .arg(d.shaded)
        .arg(d.worst);
}

LineDifference lineDifference(const QImage &expected, const QImage &painted, int strong, int reach)
{
    LineDifference d;
    // Whether image has a touched pixel within reach of (x, y).
    const auto touchedNear = [reach](const QImage &image, int x, int y) {
        for (int v = std::max(0, y - reach); v <= std::min(image.height() - 1, y + reach); ++v) {
            for (int u = std::max(0, x - reach); u <= std::min(image.width() - 1, x + reach); ++u) {
                if (qGray(image.pixel(u, v)) != 255)
                    return true;
            }
        }
        return false;
    };
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const int a = qGray(expected.pixel(x, y));
            const int b = qGray(painted.pixel(x, y));
            if (a == b)
                continue;
            if ((a <= strong && !touchedNear(painted, x, y)) || (b <= strong && !touchedNear(expected, x, y)))
                ++d.flipped;
            else
                ++d.shaded;
            d.worst = std::max(d.worst, std::abs(a - b));
        }
    }
    return d;
}

// The close line as the renderer paints it, or as the reference strokes it.
void paintCloseLine(QPainter &painter, BarSeries &bars, const TransformInfo &info, bool reference)
{
    if (reference) {
        paintCloseLineSegmentBySegment(painter, bars, info);
        return;
    }
    PriceRenderer renderer(&bars);
    renderer.setPaintMethod(1);
    renderer.paint(&painter, info);
}

// A pane-sized white picture, painted by paint; clipped to the middle of
// the pane when asked.
template<typename Paint>
QImage paintedImage(int width, bool antialiased, bool clipped, Paint paint,
                    QImage::Format format = QImage::Format_RGB32, const QRegion &systemClip = QRegion(),
                    const QColor &background = Qt::white)
{
    QImage image(width, 300, format);
    image.fill(background);
    // As a widget rendered into an image limits its painter.
    if (!systemClip.isEmpty())
        image.paintEngine()->setSystemClip(systemClip);
    QPainter painter(&image);
    if (clipped)
        painter.setClipRect(QRect(width / 4, 40, width / 2, 200));
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    paint(painter);
    return image;
}

} // namespace

// How a test's painter is set up.
enum PainterSetting { kPlainImage, kMoved, kTwoClips, kSixteenBits, kPartPixelClip, kSystemClip, kPixelClip };

// The clip a setting gives a painter on an image width pixels wide.
static void clipFor(QPainter &painter, int setting, int width)
{
    if (setting == kPartPixelClip)
        painter.setClipRect(QRectF(10.5, 20.3, 300.4, 150.7));
    if (setting == kPixelClip) // rounded to pixels where it lands on parts of them
        painter.setClipRect(QRect(10, 20, 300, 150));
    if (setting == kTwoClips)
        painter.setClipRegion(QRegion(10, 20, width / 3, 150) + QRegion(width / 2, 100, width / 3, 150));
}

class TestChartRenderers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // --- PriceRenderer ---

    void setPaintMethodRefusesUnknownMethods_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("3") << 3;
        QTest::newRow("-1") << -1;
    }

    void setPaintMethodRefusesUnknownMethods()
    {
        QFETCH(int, method);
        BarSeries bars = flatBars(5);
        PriceRenderer renderer(&bars);
        renderer.setPaintMethod(2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unknown paint method %1 ignored, keeping 2")
                                                                  .arg(method)));
        renderer.setPaintMethod(method);
        QCOMPARE(renderer.getPaintMethod(), 2);
        // Still OHLC bars: lines only.
        const QVector<PaintOp> ops = paintWith(renderer, transform(0, 5, 10));
        QCOMPARE(only(ops, PaintOp::Line).size(), 4 * 3);
        QVERIFY(only(ops, PaintOp::Rect).isEmpty());
    }

    void candleBodyWidth_data()
    {
        QTest::addColumn<float>("scaleX");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        // Bar 2's centre is at 2.5 * scaleX.
        QTest::newRow("scaleX 3: 1.714 wide") << 3.0f << false << 6 << 1;   // trunc(7.5 - 0.857)
        QTest::newRow("scaleX 1: at least 1") << 1.0f << false << 2 << 1;   // trunc(2.5 - 0.5)
        QTest::newRow("scaleX 14: 8 wide") << 14.0f << false << 31 << 8;    // trunc(35 - 4)
        QTest::newRow("fixed: 6 wide") << 1.0f << true << -0 << 6;          // trunc(2.5 - 3)
        QTest::newRow("fixed at scaleX 14") << 14.0f << true << 32 << 6;    // trunc(35 - 3)
    }

    void candleBodyWidth()
    {
        QFETCH(float, scaleX);
        QFETCH(bool, fixed);
        QFETCH(int, left);
        QFETCH(int, width);
        BarSeries bars = flatBars(5);
        PriceRenderer price(&bars);
        VolumeRenderer volume(&bars);
        price.setFixedCandleWidth(fixed);
        volume.setFixedCandleWidth(fixed);
        const TransformInfo info = transform(0, 5, scaleX, 0, 2000, 2000);
        for (Renderer *renderer : {static_cast<Renderer *>(&price), static_cast<Renderer *>(&volume)}) {
            const QVector<PaintOp> rects = bodies(paintWith(*renderer, info));
            QCOMPARE(rects.size(), 5);
            QCOMPARE(int(rects[2].rect.left()), left);
            QCOMPARE(int(rects[2].rect.width()), width);
        }
    }

    void candleBodies_data()
    {
        QTest::addColumn<float>("open");
        QTest::addColumn<float>("close");
        QTest::addColumn<QRectF>("body");
        QTest::addColumn<QColor>("color");
        // One pixel per value unit: value v is at pixel y 100 - v.
        // The body is 8 pixels wide around the centre 7.
        QTest::newRow("doji: 1 pixel at the open, up") << 50.0f << 50.0f << QRectF(3, 50, 8, 1) << kUp;
        QTest::newRow("-2.5 pixels: 2 rows upwards") << 50.0f << 52.5f << QRectF(3, 48, 8, 2) << kUp;
        QTest::newRow("1.9 pixels: 1 row") << 50.0f << 48.1f << QRectF(3, 50, 8, 1) << kDown;
        QTest::newRow("3.7 pixels down") << 50.0f << 46.3f << QRectF(3, 50, 8, 3) << kDown;
        QTest::newRow("rising 10") << 40.0f << 50.0f << QRectF(3, 50, 8, 10) << kUp;
    }

    void candleBodies()
    {
        QFETCH(float, open);
        QFETCH(float, close);
        QFETCH(QRectF, body);
        QFETCH(QColor, color);
        BarSeries bars;
        bars.append(0, open, std::max(open, close) + 5, std::min(open, close) - 5, close, 10);
        PriceRenderer renderer(&bars);
        const QVector<PaintOp> ops = paintWith(renderer, transform(0, 1, 14)); // body 8 wide, centre 7
        // The wick first, a 1-pixel column from high to low with both ends,
        // then the body over it.
        QCOMPARE(ops.size(), 2);
        QCOMPARE(ops[0].kind, PaintOp::Rect);
        QCOMPARE(ops[0].brush.color(), kWick);
        const int highY = int(100 - (std::max(open, close) + 5));
        const int lowY = int(100 - (std::min(open, close) - 5));
        QCOMPARE(ops[0].rect, QRectF(7, highY, 1, lowY - highY + 1));
        QCOMPARE(ops[1].kind, PaintOp::Rect);
        QCOMPARE(ops[1].rect, body);
        QCOMPARE(ops[1].brush.color(), color);
        QCOMPARE(ops[1].pen.style(), Qt::NoPen);
        // Snapped to whole pixels: no smoothing.
        QVERIFY(!ops[0].antialiased && !ops[1].antialiased);
    }

    // A price billions of pixels off the pane: the candle still shows the
    // part of it that lies on the pane, as a nearer price would.
    void candlesFarOffThePaneShowTheirPartOnIt_data()
    {
        QTest::addColumn<float>("open");
        QTest::addColumn<float>("high");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("close");
        QTest::addColumn<QRectF>("wick");
        QTest::addColumn<QRectF>("body");
        // One pixel per value unit: value v is at pixel y 100 - v; the pane
        // is rows 0 to 99, the body 8 pixels wide around the centre 7.
        QTest::newRow("high far above") << 40.0f << 1e12f << 30.0f << 50.0f << QRectF(7, 0, 1, 71)
                                        << QRectF(3, 50, 8, 10);
        QTest::newRow("close and low far below") << 50.0f << 60.0f << -1e12f << -1e12f << QRectF(7, 40, 1, 60)
                                                 << QRectF(3, 50, 8, 50);
        QTest::newRow("open and high far above") << 1e12f << 1e12f << 20.0f << 30.0f << QRectF(7, 0, 1, 81)
                                                 << QRectF(3, 0, 8, 70);
        QTest::newRow("all far below") << -1e12f << -1e12f << -1e12f << -1e12f << QRectF() << QRectF();
    }

    void candlesFarOffThePaneShowTheirPartOnIt()
    {
        QFETCH(float, open);
        QFETCH(float, high);
        QFETCH(float, low);
        QFETCH(float, close);
        QFETCH(QRectF, wick);
        QFETCH(QRectF, body);
        BarSeries bars;
        bars.append(0, open, high, low, close, 10);
        PriceRenderer renderer(&bars);
        const QVector<PaintOp> ops = paintWith(renderer, transform(0, 1, 14));
        QCOMPARE(ops.size(), 2);
        const QRectF pane(0, 0, 14, 100);
        QCOMPARE(ops[0].brush.color(), kWick);
        QCOMPARE(ops[0].rect.intersected(pane), wick);
        QCOMPARE(ops[1].brush.color(), open > close ? kDown : kUp);
        QCOMPARE(ops[1].rect.intersected(pane), body);
    }

    // Zoomed in without the limit far beyond a pixel per bar, one bar is
    // billions of pixels wide: its body (or volume bar) still shows the part
    // of it that lies on the pane, whole pane wide or not at all, and no
    // width or edge goes beyond what an int holds (the sanitizer's check).
    void barsAtAnExtremeZoomShowTheirPartOnThePane_data()
    {
        QTest::addColumn<bool>("volume");
        QTest::addColumn<float>("xMin");
        QTest::addColumn<bool>("covered");
        // Bar 0 spans x 0 to 1, its body 4/7 of it around 0.5.
        QTest::newRow("candle body across the pane") << false << 0.25f << true;
        QTest::newRow("candle body right of the pane") << false << 0.125f << false;
        QTest::newRow("candle body left of the pane") << false << 0.875f << false;
        QTest::newRow("volume bar across the pane") << true << 0.25f << true;
        QTest::newRow("volume bar right of the pane") << true << 0.125f << false;
        QTest::newRow("volume bar left of the pane") << true << 0.875f << false;
    }

    void barsAtAnExtremeZoomShowTheirPartOnThePane()
    {
        QFETCH(bool, volume);
        QFETCH(float, xMin);
        QFETCH(bool, covered);
        BarSeries bars;
        bars.append(0, 40, 60, 30, 50, 50);
        bars.append(1, 50, 70, 40, 60, 60);
        // The narrowest window a float holds there, over a pane 400 pixels
        // wide: billions of pixels per bar, a body wider than an int holds.
        TransformInfo info;
        const QRectF pane(0, 0, 400, 100);
        info.setBoundingRect(pane);
        info.setModelXBounds(xMin, std::nextafter(xMin, 1.0f));
        info.setModelYBounds(0, 100);
        QVERIFY(4.0f / 7.0f * info.scaleX > float(std::numeric_limits<int>::max()));
        std::unique_ptr<Renderer> renderer;
        if (volume)
            renderer = std::make_unique<VolumeRenderer>(&bars);
        else
            renderer = std::make_unique<PriceRenderer>(&bars);
        const QVector<PaintOp> shown = bodies(paintWith(*renderer, info));
        QRectF onPane;
        for (const PaintOp &op : shown)
            onPane |= op.rect.intersected(pane);
        // The body runs from the open (50) to the close (40 for bar 0), the
        // volume bar from 50 down to 0.
        const QRectF expected = !covered ? QRectF() : volume ? QRectF(0, 50, 400, 50) : QRectF(0, 50, 400, 10);
        QCOMPARE(onPane, expected);
    }

    // However many bars share a pixel column, the candles and the volume bars
    // show the pixels that painting them bar by bar gives.
    void candlesEqualBarByBarPainting_data()
    {
        QTest::addColumn<bool>("volume");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("clipped");
        QTest::addColumn<int>("setting"); // how the painter is set up, see below
        const struct
        {
            const char *name;
            int count;
            int width;
            bool clipped;
            int setting;
        } cases[] = {
            {"fewer bars than pixels", 200, 700, false, kPlainImage},
            {"about one bar a pixel", 699, 700, false, kPlainImage},
            {"two and a half bars a pixel", 1750, 700, false, kPlainImage},
            {"4,500 bars into 1,890 pixels", 4500, 1890, false, kPlainImage},
            {"ten bars a pixel", 5000, 500, false, kPlainImage},
            {"clipped to part of the pane", 4500, 1890, true, kPlainImage},
            {"painter moved by whole pixels", 4500, 1890, true, kMoved},
            {"clipped to two rectangles", 4500, 1890, false, kTwoClips},
            {"a 16-bit image", 4500, 1890, true, kSixteenBits},
            // A pane's rectangle need not lie on whole pixels.
            {"clipped to parts of pixels", 4500, 1890, false, kPartPixelClip},
            {"within a system clip", 4500, 1890, false, kSystemClip},
        };
        for (const bool volume : {false, true}) {
            for (const auto &c : cases) {
                QTest::addRow("%s: %s", volume ? "volume" : "candles", c.name)
                    << volume << c.count << c.width << c.clipped << c.setting;
            }
        }
    }
    void candlesEqualBarByBarPainting()
    {
        QFETCH(bool, volume);
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, clipped);
        QFETCH(int, setting);
        BarSeries bars = walk(count, quint32(count * 31 + width));
        if (volume) {
            // Volumes from nothing to beyond the pane's top, a few of them zero.
            QRandomGenerator random{quint32(count)};
            for (float &v : bars.volume)
                v = random.bounded(12) == 0 ? 0.0f : float(random.bounded(0, 2400));
        }
        const TransformInfo info = volume ? transform(0, float(count), float(width) / float(count), 0, 2000, 300)
                                          : transform(0, float(count), float(width) / float(count), 0, 100, 300);
        const QImage::Format format = setting == kSixteenBits ? QImage::Format_RGB16 : QImage::Format_RGB32;
        const QRegion systemClip(100, 30, 600, 200);
        const auto paint = [&](bool reference, bool inSystemClip = true) {
            return paintedImage(
                width, false, clipped,
                [&](QPainter &painter) {
                    if (setting == kMoved)
                        painter.translate(9, -4);
                    clipFor(painter, setting, width);
                    if (reference && volume) {
                        paintVolumeBarByBar(painter, bars, info);
                    } else if (reference) {
                        paintCandlesBarByBar(painter, bars, info);
                    } else if (volume) {
                        VolumeRenderer renderer(&bars);
                        renderer.paint(&painter, info);
                    } else {
                        PriceRenderer renderer(&bars);
                        renderer.paint(&painter, info);
                    }
                },
                format, setting == kSystemClip && inSystemClip ? systemClip : QRegion());
        };
        const QImage expected = paint(true);
        const QImage painted = paint(false);
        if (setting == kSystemClip) {
            // The bars reach past the clip, so the case shows whether it holds.
            const QImage unclipped = paint(true, false);
            int outside = 0;
            for (int y = 0; y < unclipped.height(); ++y) {
                for (int x = 0; x < unclipped.width(); ++x) {
                    if (!systemClip.contains(QPoint(x, y)))
                        outside += unclipped.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
                }
            }
            QVERIFY(outside > 0);
        }
        QCOMPARE(differingPixels(expected, painted), 0);
    }

    // OHLC bars, however dense, show to the bit what drawing their lines
    // one by one with the smoothed 1-pixel pen shows, whatever the painter's
    // clip, translation and image.
    void ohlcEqualsLineByLinePainting_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("clipped");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QPointF>("moved");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("antialiased");
        QTest::addColumn<QColor>("background");
        const QPointF still;
        const QColor white(Qt::white);
        // Where the image's pixels are not opaque, premultiplied and plain
        // pixels blend to different results.
        const QColor seeThrough(200, 220, 240, 100);
        const int argb = QImage::Format_ARGB32_Premultiplied;
        const int rgb = QImage::Format_RGB32;
        QTest::newRow("fewer bars than pixels") << 200 << 700 << false << int(kPlainImage) << still << argb << true << white;
        QTest::newRow("far fewer bars than pixels") << 20 << 700 << false << int(kPlainImage) << still << argb << true << white;
        QTest::newRow("about one bar a pixel") << 699 << 700 << false << int(kPlainImage) << still << argb << true << white;
        QTest::newRow("two and a half bars a pixel") << 1750 << 700 << false << int(kPlainImage) << still << rgb << true << white;
        QTest::newRow("4,500 bars into 1,890 pixels") << 4500 << 1890 << false << int(kPlainImage) << still << argb << true << white;
        QTest::newRow("ten bars a pixel") << 5000 << 500 << false << int(kPlainImage) << still << rgb << true << white;
        QTest::newRow("clipped to part of the pane") << 4500 << 1890 << true << int(kPlainImage) << still << argb << true << white;
        QTest::newRow("moved by whole pixels") << 4500 << 1890 << true << int(kMoved) << QPointF(9, -4) << argb << true << white;
        QTest::newRow("moved by parts of pixels")
            << 4500 << 1890 << false << int(kMoved) << QPointF(3.3, -1.71) << argb << true << white;
        QTest::newRow("few bars moved by parts of pixels")
            << 150 << 700 << true << int(kMoved) << QPointF(-0.45, 0.5) << rgb << true << white;
        QTest::newRow("clipped to two rectangles") << 4500 << 1890 << false << int(kTwoClips) << still << argb << true << white;
        QTest::newRow("clipped to parts of pixels")
            << 4500 << 1890 << false << int(kPartPixelClip) << still << argb << true << white;
        QTest::newRow("moved by whole pixels, clipped to parts of pixels")
            << 4500 << 1890 << false << int(kPartPixelClip) << QPointF(-7, 5) << argb << true << white;
        QTest::newRow("moved by parts of pixels, clipped to parts of pixels")
            << 4500 << 1890 << false << int(kPartPixelClip) << QPointF(2.5, -0.3) << argb << true << white;
        QTest::newRow("moved by parts of pixels, clipped to whole pixels")
            << 4500 << 1890 << false << int(kPixelClip) << QPointF(2.5, -0.3) << argb << true << white;
        QTest::newRow("within a system clip") << 4500 << 1890 << false << int(kSystemClip) << still << argb << true << white;
        QTest::newRow("a 16-bit image") << 4500 << 1890 << true << int(kSixteenBits) << still
                                        << int(QImage::Format_RGB16) << true << white;
        QTest::newRow("a non-premultiplied image")
            << 4500 << 1890 << false << int(kPlainImage) << still << int(QImage::Format_ARGB32) << true << seeThrough;
        QTest::newRow("a see-through image")
            << 4500 << 1890 << false << int(kPlainImage) << still << argb << true << seeThrough;
        QTest::newRow("not smoothed") << 4500 << 1890 << false << int(kPlainImage) << still << argb << false << white;
        // Past what positions in 1/65536 pixel hold in 32 bits.
        QTest::newRow("an image 33,000 pixels wide")
            << 40000 << 33000 << false << int(kPlainImage) << still << argb << true << white;
    }
    void ohlcEqualsLineByLinePainting()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, clipped);
        QFETCH(int, setting);
        QFETCH(QPointF, moved);
        QFETCH(int, format);
        QFETCH(bool, antialiased);
        QFETCH(QColor, background);
        BarSeries bars = walk(count, quint32(count * 17 + width));
        // Bars of one price (a point where the line has no length), and a
        // high far beyond the pane.
        for (int i = 3; i < count; i += 37)
            bars.open[size_t(i)] = bars.close[size_t(i)] = bars.low[size_t(i)] = bars.high[size_t(i)] = 50.5f;
        bars.high[size_t(count / 2)] = 1e30f;
        const TransformInfo info = transform(0, float(count), float(width) / float(count), 0, 100, 300);
        const QRegion systemClip(100, 30, 600, 200);
        const auto paint = [&](bool reference) {
            return paintedImage(
                width, antialiased, clipped,
                [&](QPainter &painter) {
                    painter.translate(moved);
                    clipFor(painter, setting, width);
                    if (reference) {
                        paintOhlcBarByBar(painter, bars, info);
                    } else {
                        PriceRenderer renderer(&bars);
                        renderer.setPaintMethod(2);
                        renderer.paint(&painter, info);
                    }
                },
                QImage::Format(format), setting == kSystemClip ? systemClip : QRegion(), background);
        };
        const QImage expected = paint(true);
        const QImage painted = paint(false);
        const QImage blank = paintedImage(width, false, false, [](QPainter &) {}, QImage::Format(format),
                                          QRegion(), background);
        QVERIFY(differingPixels(expected, blank) > 0);
        QCOMPARE(differingPixels(expected, painted), 0);
    }

    // However many bars share a pixel column, the close line shows what
    // stroking it segment by segment shows. Tolerance: where bars are denser
    // than pixels the line is filled per pixel column, so its edge pixels
    // may shade differently (where many segments overlap, the stroke darkens
    // its edge pixels nearly to black); no pixel that one picture covers
    // fully is untouched in the other. With fewer bars than pixels the pictures
    // are equal.
    void closeLineEqualsSegmentBySegmentStroke_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("clipped");
        QTest::addColumn<float>("left");       // the pane's left edge
        QTest::addColumn<QPointF>("moved");    // the painter's translation
        QTest::addColumn<int>("gapEvery");     // a close that is not a number every so many bars
        QTest::addColumn<int>("format");
        QTest::addColumn<QRectF>("clip");      // the painter's clip, when not empty
        QTest::newRow("fewer bars than pixels") << 60 << 700 << false << 0.0f << QPointF() << 0
                                                << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("about one bar a pixel") << 699 << 700 << false << 0.0f << QPointF() << 0
                                               << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("two and a half bars a pixel") << 1750 << 700 << false << 0.0f << QPointF() << 0
                                                     << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("4,500 bars into 1,800 pixels") << 4500 << 1800 << false << 0.0f << QPointF() << 0
                                                      << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("ten bars a pixel") << 5000 << 500 << false << 0.0f << QPointF() << 0
                                          << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("clipped to part of the pane") << 4500 << 1800 << true << 0.0f << QPointF() << 0
                                                     << int(QImage::Format_RGB32) << QRectF();
        // Every other close on the edge between two pixel columns.
        QTest::newRow("closes on column edges") << 1400 << 700 << false << 0.75f << QPointF() << 0
                                                << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("bars a little denser than pixels") << 760 << 700 << false << 0.3f << QPointF() << 0
                                                          << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("painter moved by whole pixels") << 4500 << 1800 << true << 0.0f << QPointF(7, -3) << 0
                                                       << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("painter moved by part of a pixel") << 4500 << 1800 << false << 0.0f << QPointF(0.5, 0.25) << 0
                                                          << int(QImage::Format_RGB32) << QRectF();
        // Many short lines: from one segment up, each with its two ends.
        QTest::newRow("a gap every 3 bars") << 3000 << 700 << false << 0.0f << QPointF() << 3
                                            << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("a gap every 11 bars") << 4500 << 1800 << false << 0.0f << QPointF() << 11
                                             << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("a gap every 11 bars, fewer than pixels") << 300 << 700 << false << 0.0f << QPointF() << 11
                                                                << int(QImage::Format_RGB32) << QRectF();
        QTest::newRow("a 16-bit image") << 4500 << 1800 << true << 0.0f << QPointF() << 11
                                        << int(QImage::Format_RGB16) << QRectF();
        QTest::newRow("a premultiplied image") << 4500 << 1800 << false << 0.0f << QPointF() << 0
                                               << int(QImage::Format_ARGB32_Premultiplied) << QRectF();
        QTest::newRow("an image with alpha") << 4500 << 1800 << false << 0.0f << QPointF() << 0
                                             << int(QImage::Format_ARGB32) << QRectF();
        // The direct writes inside, the painter on the clip's edge pixels.
        QTest::newRow("clipped to parts of pixels") << 4500 << 1800 << false << 0.0f << QPointF() << 0
                                                    << int(QImage::Format_RGB32) << QRectF(10.5, 20.3, 900.4, 150.7);
        QTest::newRow("moved by whole pixels, clipped to parts of pixels")
            << 4500 << 1800 << false << 0.0f << QPointF(-7, 5) << 0 << int(QImage::Format_ARGB32_Premultiplied)
            << QRectF(10.5, 20.3, 900.4, 150.7);
    }
    void closeLineEqualsSegmentBySegmentStroke()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, clipped);
        QFETCH(float, left);
        QFETCH(QPointF, moved);
        QFETCH(int, gapEvery);
        QFETCH(int, format);
        QFETCH(QRectF, clip);
        BarSeries bars = walk(count, quint32(count * 17 + width));
        // Flat stretches and a repeated close: segments of no length; a
        // close that is not a number: a gap.
        for (int i = count / 3; i < count / 3 + 12; ++i)
            bars.close[size_t(i)] = bars.close[size_t(count / 3)];
        bars.close[size_t(count / 2)] = float(kNaN);
        for (int i = gapEvery; gapEvery > 0 && i < count; i += gapEvery)
            bars.close[size_t(i)] = float(kNaN);
        TransformInfo info;
        info.setBoundingRect(QRectF(double(left), 0, double(width), 300));
        info.setModelXBounds(0, float(count));
        info.setModelYBounds(0, 100);
        // Antialiased, as the pane paints its renderers.
        const auto paint = [&](bool reference) {
            return paintedImage(width, true, clipped, [&](QPainter &painter) {
                painter.translate(moved);
                if (!clip.isEmpty())
                    painter.setClipRect(clip);
                paintCloseLine(painter, bars, info, reference);
            }, QImage::Format(format));
        };
        const QImage expected = paint(true);
        const QImage painted = paint(false);
        // A pixel the 2-pixel line covers fully stays touched.
        const LineDifference d = lineDifference(expected, painted, 0, 0);
        QVERIFY2(d.flipped == 0, qPrintable(describe(d)));
        // Edge shading aside, the line's dark core is the stroke's: a core
        // a pixel too narrow or too wide turns hundreds of dark pixels light
        // or light ones dark, where shading differences turn at most one
        // in fifty (seen: at most 47, at ten bars a pixel).
        int dark = 0;
        int lightened = 0;
        int darkened = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const int a = qGray(expected.pixel(x, y));
                const int b = qGray(painted.pixel(x, y));
                dark += a <= 32 ? 1 : 0;
                lightened += a <= 32 && b >= 160 ? 1 : 0;
                darkened += b <= 32 && a >= 160 ? 1 : 0;
            }
        }
        QVERIFY(dark > 0);
        QVERIFY2(lightened * 50 <= dark && darkened * 50 <= dark,
                 qPrintable(QStringLiteral("%1 of %2 dark pixels turned light, %3 light ones dark")
                                .arg(lightened)
                                .arg(dark)
                                .arg(darkened)));
        if (count <= width)
            QVERIFY2(d.shaded == 0, qPrintable(describe(d)));
    }

    // A hundred bars a pixel column, zigzagging from top to bottom for less
    // than half a column, then flat: the zigzag's strokes overlap so often
    // that together they all but blacken the next column's pixels beside
    // them, which no single stroke comes near to covering. Those pixels stay
    // touched.
    void closeLineZigzagBesideAColumn()
    {
        constexpr int kNearlyBlack = 8;
        const int width = 100;
        const int count = 100 * width;
        BarSeries bars;
        for (int i = 0; i < count; ++i) {
            const float x = (float(i) + 0.5f) / 100;
            const float close = x >= 50 && x < 50.45f ? (i % 2 ? 90.0f : 10.0f) : 50.0f;
            bars.append(i, close, close, close, close, 1000);
        }
        const TransformInfo info = transform(0, float(count), 1.0f / 100, 0, 100, 300);
        const auto paint = [&](bool reference) {
            return paintedImage(width, true, false, [&](QPainter &painter) {
                paintCloseLine(painter, bars, info, reference);
            });
        };
        const QImage expected = paint(true);
        // The strokes all but blacken the column beside the zigzag.
        int dark = 0;
        for (int y = 40; y < 140; ++y) // above the flat line
            dark += qGray(expected.pixel(51, y)) <= kNearlyBlack ? 1 : 0;
        QVERIFY(dark > 0);
        const LineDifference d = lineDifference(expected, paint(false), kNearlyBlack, 0);
        QVERIFY2(d.flipped == 0, qPrintable(describe(d)));
    }

    // The same for an indicator's line, 1 pixel wide, against the polyline
    // through every value.
    void indicatorLineEqualsSegmentBySegmentStroke_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::newRow("fewer values than pixels") << 60 << 700;
        QTest::newRow("about one value a pixel") << 699 << 700;
        QTest::newRow("two and a half values a pixel") << 1750 << 700;
        QTest::newRow("4,500 values into 1,800 pixels") << 4500 << 1800;
        QTest::newRow("ten values a pixel") << 5000 << 500;
    }
    void indicatorLineEqualsSegmentBySegmentStroke()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        const BarSeries bars = walk(count, quint32(count * 13 + width));
        std::vector<double> values(bars.closeStream().begin(), bars.closeStream().end());
        values[size_t(count / 2)] = kNaN; // a gap: two polylines
        const TransformInfo info = transform(0, float(count), float(width) / float(count), 0, 100, 300);
        const auto paint = [&](bool reference) {
            return paintedImage(width, true, false, [&](QPainter &painter) {
                if (reference) {
                    // Every value, one polyline per finite stretch.
                    painter.setPen(QPen(QBrush(Qt::black), 1.0));
                    QPolygonF points;
                    for (int j = 0; j <= count; ++j) {
                        if (j < count && std::isfinite(values[size_t(j)])) {
                            points << pixelOf(info, float(j) + 0.5f, float(values[size_t(j)]));
                            continue;
                        }
                        painter.drawPolyline(points);
                        points.clear();
                    }
                } else {
                    drawLine(&painter, Qt::black, &info, 0.5f, values.data(), count);
                }
            });
        };
        // A pixel the line covers half or more has the other line at most a
        // pixel away: with many values in a column the full polyline zigzags
        // across it, the thinned one runs straight.
        const LineDifference d = lineDifference(paint(true), paint(false), 127, 1);
        QVERIFY2(d.flipped == 0, qPrintable(describe(d)));
        // Up to four values a pixel column the line is drawn through all.
        if (count <= 4 * width)
            QVERIFY2(d.shaded == 0, qPrintable(describe(d)));
    }

    // Up to four values a pixel column, an indicator line shows to the bit
    // what one polyline per finite stretch stroked with the smoothed 1-pixel
    // pen shows, whatever the painter's clip, translation and image, also
    // where it leaves the image far above or below.
    void indicatorLineEqualsPolylineStroke_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("clipped");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QPointF>("moved");
        QTest::addColumn<int>("format");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("background");
        const QPointF still;
        const int argb = QImage::Format_ARGB32_Premultiplied;
        const int rgb = QImage::Format_RGB32;
        const QColor purple(0x8e, 0x44, 0xad);
        const QColor white(Qt::white);
        const QColor seeThrough(200, 220, 240, 100);
        QTest::newRow("fewer values than pixels")
            << 60 << 700 << false << int(kPlainImage) << still << argb << purple << white;
        QTest::newRow("two and a half values a pixel")
            << 1750 << 700 << false << int(kPlainImage) << still << rgb << purple << white;
        QTest::newRow("4,500 values into 1,800 pixels")
            << 4500 << 1800 << false << int(kPlainImage) << still << argb << QColor(Qt::black) << white;
        QTest::newRow("clipped") << 4500 << 1800 << true << int(kPlainImage) << still << argb << purple << white;
        QTest::newRow("moved by whole pixels")
            << 1750 << 700 << true << int(kMoved) << QPointF(9, -4) << argb << purple << white;
        QTest::newRow("moved by parts of pixels")
            << 1750 << 700 << false << int(kMoved) << QPointF(3.3, -1.71) << argb << purple << white;
        QTest::newRow("clipped to two rectangles")
            << 1750 << 700 << false << int(kTwoClips) << still << argb << purple << white;
        QTest::newRow("clipped to parts of pixels")
            << 1750 << 700 << false << int(kPartPixelClip) << still << argb << purple << white;
        QTest::newRow("moved by whole pixels, clipped to parts of pixels")
            << 1750 << 700 << false << int(kPartPixelClip) << QPointF(-7, 5) << argb << purple << white;
        QTest::newRow("moved by parts of pixels, clipped to parts of pixels")
            << 1750 << 700 << false << int(kPartPixelClip) << QPointF(2.5, -0.3) << argb << purple << white;
        QTest::newRow("moved by parts of pixels, clipped to whole pixels")
            << 1750 << 700 << false << int(kPixelClip) << QPointF(2.5, -0.3) << argb << purple << white;
        QTest::newRow("within a system clip")
            << 1750 << 700 << false << int(kSystemClip) << still << argb << purple << white;
        QTest::newRow("a 16-bit image") << 1750 << 700 << true << int(kSixteenBits) << still
                                        << int(QImage::Format_RGB16) << purple << white;
        QTest::newRow("a non-premultiplied image") << 1750 << 700 << false << int(kPlainImage) << still
                                                   << int(QImage::Format_ARGB32) << purple << seeThrough;
        QTest::newRow("a see-through image")
            << 1750 << 700 << false << int(kPlainImage) << still << argb << purple << seeThrough;
        QTest::newRow("a see-through colour")
            << 1750 << 700 << false << int(kPlainImage) << still << argb << QColor(0x8e, 0x44, 0xad, 120) << white;
    }
    void indicatorLineEqualsPolylineStroke()
    {
        QFETCH(int, count);
        QFETCH(int, width);
        QFETCH(bool, clipped);
        QFETCH(int, setting);
        QFETCH(QPointF, moved);
        QFETCH(int, format);
        QFETCH(QColor, colour);
        QFETCH(QColor, background);
        const BarSeries bars = walk(count, quint32(count * 7 + width));
        std::vector<double> values(bars.closeStream().begin(), bars.closeStream().end());
        values[size_t(count / 2)] = kNaN; // a gap: two polylines
        values[size_t(count / 3)] = 1e6;  // far above and below: cut where they leave the image
        values[size_t(count / 4)] = -3e5;
        const TransformInfo info = transform(0, float(count), float(width) / float(count), 0, 100, 300);
        const QRegion systemClip(100, 30, 400, 200);
        const auto paint = [&](bool reference) {
            return paintedImage(
                width, true, clipped,
                [&](QPainter &painter) {
                    painter.translate(moved);
                    clipFor(painter, setting, width);
                    if (!reference) {
                        drawLine(&painter, colour, &info, 0.5f, values.data(), count);
                        return;
                    }
                    painter.setPen(QPen(QBrush(colour), 1.0));
                    QPolygonF points;
                    for (int j = 0; j <= count; ++j) {
                        if (j < count && std::isfinite(values[size_t(j)])) {
                            points << pixelOf(info, float(j) + 0.5f, float(values[size_t(j)]));
                            continue;
                        }
                        painter.drawPolyline(points);
                        points.clear();
                    }
                },
                QImage::Format(format), setting == kSystemClip ? systemClip : QRegion(), background);
        };
        const QImage expected = paint(true);
        const QImage painted = paint(false);
        const QImage blank = paintedImage(width, false, false, [](QPainter &) {}, QImage::Format(format),
                                          QRegion(), background);
        QVERIFY(differingPixels(expected, blank) > 0);
        QCOMPARE(differingPixels(expected, painted), 0);
    }

    void candleBorderColour()
    {
        BarSeries bars = flatBars(3);
        PriceRenderer price(&bars);
        VolumeRenderer volume(&bars);
        // Without a border no outline shows.
        for (Renderer *renderer : {static_cast<Renderer *>(&price), static_cast<Renderer *>(&volume)}) {
            for (const PaintOp &op : bodies(paintWith(*renderer, transform(0, 3, 14, 0, 2000))))
                QCOMPARE(op.pen.style(), Qt::NoPen);
        }
        price.setDrawCandleBorder(true);
        price.setCandleBorderColor(Qt::black);
        volume.setDrawCandleBorder(true);
        volume.setCandleBorderColor(Qt::white);
        QCOMPARE(bodies(paintWith(price, transform(0, 3, 14))).size(), 3);
        for (const PaintOp &op : bodies(paintWith(price, transform(0, 3, 14))))
            QCOMPARE(op.pen.color(), QColor(Qt::black));
        QCOMPARE(bodies(paintWith(volume, transform(0, 3, 14, 0, 2000))).size(), 3);
        for (const PaintOp &op : bodies(paintWith(volume, transform(0, 3, 14, 0, 2000))))
            QCOMPARE(op.pen.color(), QColor(Qt::white));
    }

    void visibleBarsPerMethod()
    {
        // Visible range -3.2 ... 4.7 over ten bars: first 0, end 5.
        BarSeries bars = flatBars(10);
        PriceRenderer price(&bars);
        VolumeRenderer volume(&bars);
        const TransformInfo info = transform(-3.2f, 4.7f, 10, 0, 2000, 100);

        QCOMPARE(bodies(paintWith(price, info)).size(), 5); // candles 0-4
        QCOMPARE(bodies(paintWith(volume, info)).size(), 5);
        price.setPaintMethod(1);
        const QVector<PaintOp> segments = only(paintWith(price, info), PaintOp::Line);
        QCOMPARE(segments.size(), 4);
        QCOMPARE(segments[0].pen.widthF(), 2.0);
        QCOMPARE(segments[0].pen.color(), QColor(Qt::black));
        QCOMPARE(segments[0].line.p1(), pixelOf(info, 0.5f, 55));
        QCOMPARE(segments[3].line.p2(), pixelOf(info, 4.5f, 55));
        price.setPaintMethod(2);
        const QVector<PaintOp> ohlc = only(paintWith(price, info), PaintOp::Line);
        QCOMPARE(ohlc.size(), 4 * 3); // bars 1-4: the first visible bar is left out
        QCOMPARE(ohlc[0].line.p2().x(), double(pixelOf(info, 1.5f, 0).x()));
    }

    void oneVisibleBar()
    {
        BarSeries bars = flatBars(5);
        PriceRenderer price(&bars);
        VolumeRenderer volume(&bars);
        const TransformInfo info = transform(2.2f, 2.8f, 100, 0, 2000);
        QCOMPARE(bodies(paintWith(price, info)).size(), 1);
        QCOMPARE(bodies(paintWith(volume, info)).size(), 1);
        price.setPaintMethod(1);
        QVERIFY(paintWith(price, info).isEmpty());
        price.setPaintMethod(2);
        QVERIFY(only(paintWith(price, info), PaintOp::Line).isEmpty());
    }

    void ohlcColoursAndTicks()
    {
        BarSeries bars;
        bars.append(0, 50, 60, 40, 55, 1); // left out: first visible
        bars.append(1, 50, 60, 40, 55, 1); // up
        bars.append(2, 55, 60, 40, 45, 1); // down
        bars.append(3, 50, 50, 50, 50, 0); // an empty candle
        PriceRenderer price(&bars);
        price.setPaintMethod(2);
        const TransformInfo info = transform(0, 4, 10);
        const QVector<PaintOp> lines = only(paintWith(price, info), PaintOp::Line);
        QCOMPARE(lines.size(), 9);
        // Down bars first, then up bars, each colour in one batch.
        QCOMPARE(lines[0].pen.color(), kDown);
        QCOMPARE(lines[0].line, QLineF(pixelOf(info, 2.5f, 55) - QPointF(4, 0), pixelOf(info, 2.5f, 55)));
        QCOMPARE(lines[2].line, QLineF(pixelOf(info, 2.5f, 45) + QPointF(4, 0), pixelOf(info, 2.5f, 45)));
        for (int i = 3; i < 9; ++i)
            QCOMPARE(lines[i].pen.color(), kUp);
        // The empty candle: a horizontal line from cx - tick to cx + tick.
        QCOMPARE(lines[6].line, QLineF(pixelOf(info, 3.5f, 50) - QPointF(4, 0), pixelOf(info, 3.5f, 50)));
        QCOMPARE(lines[7].line.length(), 0.0);
        QCOMPARE(lines[8].line, QLineF(pixelOf(info, 3.5f, 50) + QPointF(4, 0), pixelOf(info, 3.5f, 50)));
    }

    void emptyCandleAndZeroVolume()
    {
        BarSeries bars;
        bars.append(0, 50, 50, 50, 50, 0);
        PriceRenderer price(&bars);
        VolumeRenderer volume(&bars);
        const TransformInfo info = transform(0, 1, 14);
        const QVector<PaintOp> candle = paintWith(price, info);
        QCOMPARE(candle[0].rect, QRectF(7, 50, 1, 1)); // a zero-length wick is its one pixel
        QCOMPARE(candle[1].rect, QRectF(3, 50, 8, 1));
        QCOMPARE(candle[1].brush.color(), kUp);
        const QVector<PaintOp> bar = only(paintWith(volume, info), PaintOp::Rect);
        QCOMPARE(bar.size(), 1);
        QCOMPARE(bar[0].rect.height(), 0.0);
        QCOMPARE(bar[0].rect.top(), 100.0);
        float low = -1, high = -1;
        volume.getYBounds(0, 1, low, high);
        QCOMPARE(low, 0.0f);
        QCOMPARE(high, 0.0f);
    }

    void volumeColouredByItsOwnBar()
    {
        BarSeries bars;
        bars.append(0, 50, 60, 40, 55, 30); // up
        bars.append(1, 55, 60, 40, 45, 60); // down, though volume rose
        bars.append(2, 45, 60, 40, 50, 10); // up, though volume fell
        VolumeRenderer volume(&bars);
        const TransformInfo info = transform(0, 3, 14);
        const QVector<PaintOp> rects = only(paintWith(volume, info), PaintOp::Rect);
        QCOMPARE(rects.size(), 3);
        QCOMPARE(rects[0].brush.color(), kUp);
        QCOMPARE(rects[1].brush.color(), kDown);
        QCOMPARE(rects[2].brush.color(), kUp);
        // From the zero level up to the volume.
        QCOMPARE(rects[1].rect, QRectF(int(21 - 4), 100 - 60, 8, 60));
    }

    void offsetSkipsLeadingElements()
    {
        BarSeries bars;
        for (int i = 0; i < 25; ++i)
            bars.append(i, float(i), float(i) + 2, float(i) - 2, float(i) + 1, float(100 + i));
        PriceRenderer price(&bars);
        VolumeRenderer volume(&bars);
        price.setData(10, bars.open, bars.close, bars.low, bars.high);
        volume.setData(10, bars.open, bars.close, bars.volume);
        const TransformInfo info = transform(0, 20, 14, 0, 200, 200);

        const QVector<PaintOp> rects = bodies(paintWith(price, info));
        QCOMPARE(rects.size(), 15);
        QCOMPARE(rects[0].rect.top(), 200.0 - 10); // visual bar 0 opens at element 10's 10
        price.setPaintMethod(1);
        const QVector<PaintOp> line = only(paintWith(price, info), PaintOp::Line);
        QCOMPARE(line.size(), 14);
        QCOMPARE(line[0].line.p1(), pixelOf(info, 0.5f, 11));

        float low = 0, high = 0;
        price.getYBounds(0, 20, low, high);
        QCOMPARE(low, 8.0f);
        QCOMPARE(high, 26.0f);
        volume.getYBounds(0, 20, low, high);
        QCOMPARE(low, 0.0f);
        QCOMPARE(high, 124.0f);
    }

    void boundsWithoutVisibleBarsAreZero()
    {
        BarSeries bars = flatBars(5);
        PriceRenderer price(&bars);
        VolumeRenderer volume(&bars);
        float low = -1, high = -1;
        price.getYBounds(30, 40, low, high);
        QCOMPARE(low, 0.0f);
        QCOMPARE(high, 0.0f);
        volume.getYBounds(30, 40, low, high);
        QCOMPARE(low, 0.0f);
        QCOMPARE(high, 0.0f);

        BarSeries empty;
        PriceRenderer nothing(&empty);
        nothing.getYBounds(0, 10, low, high);
        QCOMPARE(low, 0.0f);
        QCOMPARE(high, 0.0f);
        QVERIFY(paintWith(nothing, transform(0, 10, 10)).isEmpty());

        // An offset beyond the streams shows nothing.
        price.setData(7, bars.open, bars.close, bars.low, bars.high);
        price.getYBounds(0, 10, low, high);
        QCOMPARE(low, 0.0f);
        QVERIFY(paintWith(price, transform(0, 10, 10)).isEmpty());
    }

    void priceBoundsPassOverNaN()
    {
        BarSeries bars = flatBars(4);
        bars.low[1] = std::nanf("");
        bars.high[2] = std::nanf("");
        bars.low[3] = 30;
        PriceRenderer price(&bars);
        float low = 0, high = 0;
        price.getYBounds(0, 4, low, high);
        QCOMPARE(low, 30.0f);
        QCOMPARE(high, 60.0f);
        // Only NaN in range: nothing, which reads as (0, 0).
        BarSeries nan;
        nan.append(0, 1, std::nanf(""), std::nanf(""), 1, 1);
        PriceRenderer onlyNaN(&nan);
        onlyNaN.getYBounds(0, 1, low, high);
        QCOMPARE(low, 0.0f);
        QCOMPARE(high, 0.0f);
        // A bar that cannot be placed (bar 1: no close, bar 2: no high) is
        // not drawn; its neighbours are.
        bars.low[1] = 40;
        bars.close[1] = std::nanf("");
        QCOMPARE(bodies(paintWith(price, transform(0, 4, 14))).size(), 2);
    }

    // --- LineRenderer ---

    void visibleElementsWithOffset()
    {
        // Range 10.3 ... 20.6 with offset 5: elements 4 ... 16, drawn from
        // model x 9.5 to 21.5.
        std::vector<double> values(30);
        for (size_t k = 0; k < values.size(); ++k)
            values[k] = double(k);
        LineRenderer renderer;
        renderer.setDisplayTag(false);
        renderer.addStream(Line, 5, values);
        const TransformInfo info = transform(10.3f, 20.6f, 10);
        const QVector<PaintOp> lines = only(paintWith(renderer, info), PaintOp::Polygon);
        QCOMPARE(lines.size(), 1); // one polyline, 12 segments
        QCOMPARE(lines[0].polygon.size(), 13);
        QCOMPARE(lines[0].polygon.first(), pixelOf(info, 9.5f, 4));
        QCOMPARE(lines[0].polygon.last(), pixelOf(info, 21.5f, 16));
        QCOMPARE(lines[0].brush.style(), Qt::NoBrush);

        float low = 0, high = 0;
        renderer.getYBounds(10.3f, 20.6f, low, high);
        QCOMPARE(low, 4.0f);
        QCOMPARE(high, 16.0f);
    }

    void tagOfAStreamLeftOfTheView()
    {
        LineRenderer renderer;
        renderer.setColor(QColor(0x8e, 0x44, 0xad));
        renderer.addStream(Line, 0, {10, 20, 30, 40, 42.5});
        const TransformInfo info = transform(20, 30, 10);
        const QVector<PaintOp> ops = paintWith(renderer, info);
        QVERIFY(only(ops, PaintOp::Polygon).isEmpty());
        QCOMPARE(texts(ops), QStringList({"42.50"}));
        // The tag's body is centred on the value, 5 pixels right of the pane.
        bool tag = false;
        for (const PaintOp &op : only(ops, PaintOp::Path)) {
            const QRectF box = op.path.boundingRect();
            if (op.brush.color() == QColor(0x8e, 0x44, 0xad) && qFuzzyCompare(box.left(), 100.0 + 5)
                && qFuzzyCompare(box.center().y(), 100.0 - 42.5))
                tag = true;
        }
        QVERIFY(tag);
    }

    void tagTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5") << 1.5 << "1.50";
        QTest::newRow("12.3456") << 12.3456 << "12.3456";
        QTest::newRow("3.12") << 3.12 << "3.12";
        QTest::newRow("never shortened") << 25000.0 << "25,000.00";
    }

    void tagTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        LineRenderer renderer;
        renderer.addStream(Line, 0, {value});
        QCOMPARE(texts(paintWith(renderer, transform(0, 1, 10, 0, 30000))), QStringList({text}));
        renderer.setDisplayTag(false);
        QVERIFY(texts(paintWith(renderer, transform(0, 1, 10, 0, 30000))).isEmpty());
    }

    void labelledLines()
    {
        LineRenderer renderer;
        renderer.setDisplayTag(false);
        renderer.setDefaultColor(QColor(Qt::darkGreen));
        renderer.addLine(QStringLiteral("R1"), QColor(), -10, 60, -5, 70, Qt::SolidLine);
        renderer.addLine(QStringLiteral("Prev"), QColor(Qt::red), 2, 30, 8, 30, Qt::DashLine);
        const TransformInfo info = transform(0, 10, 10);
        const QVector<PaintOp> ops = paintWith(renderer, info);
        const QVector<PaintOp> lines = only(ops, PaintOp::Line);
        QCOMPARE(lines.size(), 2);
        // Left of the view: collapsed onto the pane's left edge, in the default colour.
        QCOMPARE(lines[0].line.p1(), QPointF(0, 40));
        QCOMPARE(lines[0].line.p2(), QPointF(0, 30));
        QCOMPARE(lines[0].pen.color(), QColor(Qt::darkGreen));
        QCOMPARE(lines[1].pen.color(), QColor(Qt::red));
        QCOMPARE(lines[1].pen.style(), Qt::DashLine);
        // Each label ends at its line's end, in the line's colour.
        const QVector<PaintOp> labels = only(ops, PaintOp::Text);
        QCOMPARE(texts(ops), QStringList({"R1", "Prev"}));
        QVERIFY(labels[0].pos.x() < 0);
        QCOMPARE(labels[0].pen.color(), QColor(Qt::darkGreen));
        QVERIFY(labels[1].pos.x() < 80 && labels[1].pos.x() > 40);
        QCOMPARE(labels[1].pen.color(), QColor(Qt::red));

        // Bounds count the lines whose extent overlaps the range.
        float low = 0, high = 0;
        renderer.getYBounds(0, 10, low, high);
        QCOMPARE(low, 30.0f);
        QCOMPARE(high, 30.0f);
        renderer.addLine(QStringLiteral("everywhere"), QColor(), -2147483648.0f, 5, 2147483648.0f, 95, Qt::SolidLine);
        renderer.getYBounds(1e6f, 2e6f, low, high);
        QCOMPARE(low, 5.0f);
        QCOMPARE(high, 95.0f);

        // setLinesColor recolours the lines present now, not those added later.
        renderer.setLinesColor(Qt::blue);
        renderer.addLine(QStringLiteral("later"), QColor(Qt::yellow), 0, 50, 10, 50, Qt::SolidLine);
        const QVector<PaintOp> recoloured = only(paintWith(renderer, info), PaintOp::Line);
        QCOMPARE(recoloured.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(recoloured[i].pen.color(), QColor(Qt::blue));
        QCOMPARE(recoloured[3].pen.color(), QColor(Qt::yellow));
    }

    void labelledLineTagShowsTheUnclampedEnd()
    {
        LineRenderer renderer;
        renderer.addLine(QStringLiteral("High"), QColor(Qt::red), 0, 150, 10, 150, Qt::SolidLine);
        QCOMPARE(texts(paintWith(renderer, transform(0, 10, 10))), QStringList({"High", "150.00"}));
    }

    void nonFiniteValuesArePassedOver_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("rects");
        // 1, -, 3, 4, -, 6, 7, -: polylines through 3-4 and 6-7.
        QTest::newRow("line breaks around them") << int(Line) << 2 << 0;
        QTest::newRow("no bar for them") << int(Bars) << 0 << 5;
        QTest::newRow("no mark for them") << int(RectDashedLine) << 0 << 5;
    }

    void nonFiniteValuesArePassedOver()
    {
        QFETCH(int, style);
        QFETCH(int, lines);
        QFETCH(int, rects);
        LineRenderer renderer;
        renderer.addStream(GraphStyle(style), 0, {1, kNaN, 3, 4, kInf, 6, 7, kNaN});
        const TransformInfo info = transform(0, 8, 10);
        const QVector<PaintOp> ops = paintWith(renderer, info);
        QCOMPARE(only(ops, PaintOp::Polygon).size(), lines);
        for (const PaintOp &op : only(ops, PaintOp::Polygon))
            QCOMPARE(op.polygon.size(), 2);
        QCOMPARE(only(ops, PaintOp::Rect).size(), rects);
        for (const PaintOp &op : ops) {
            for (const QPointF &p : op.polygon)
                QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
            QVERIFY(std::isfinite(op.line.x1()) && std::isfinite(op.line.y1()) && std::isfinite(op.line.x2())
                    && std::isfinite(op.line.y2()));
            QVERIFY(std::isfinite(op.rect.x()) && std::isfinite(op.rect.y()) && std::isfinite(op.rect.height()));
        }
        // The last value is NaN: no tag.
        QVERIFY(texts(ops).isEmpty());
        float low = 0, high = 0;
        renderer.getYBounds(0, 8, low, high);
        QCOMPARE(low, 1.0f);
        QCOMPARE(high, 7.0f);
    }

    void barsAndMarksOutlinedInTheStreamColour()
    {
        LineRenderer renderer;
        renderer.setColor(QColor(0x12, 0x34, 0x56));
        renderer.setDisplayTag(false);
        renderer.addStream(Line, 0, 0, {1, 2, 3});
        renderer.addStream(Bars, 1, 0, {-2, 3, 1});
        renderer.addStream(RectDashedLine, 2, 0, {5, 6, 7});
        // One pixel per bar: bars are 4/7 pixel wide, with no minimum.
        const TransformInfo info = transform(0, 3, 1, -10, 10, 100);
        const QVector<PaintOp> rects = only(paintWith(renderer, info), PaintOp::Rect);
        QCOMPARE(rects.size(), 6);
        for (const PaintOp &op : rects) {
            QCOMPARE(op.brush.color(), QColor(0x12, 0x34, 0x56));
            QCOMPARE(op.pen.color(), QColor(0x12, 0x34, 0x56));
            QCOMPARE(op.pen.widthF(), 1.0);
        }
        QVERIFY(qAbs(rects[0].rect.width() - 4.0 / 7.0) < 1e-6);
        // Bars run from the zero level: down for -2, up for 3.
        QCOMPARE(rects[0].rect.top(), double(info.offsetY));
        QVERIFY(qFuzzyCompare(rects[0].rect.height(), 10.0));
        QVERIFY(qFuzzyCompare(rects[1].rect.bottom(), double(info.offsetY)));
        QVERIFY(qFuzzyCompare(rects[1].rect.height(), 15.0));
        // Marks are 3 x 5 pixels around the value.
        QCOMPARE(rects[3].rect.size(), QSizeF(3, 5));
        QCOMPARE(rects[3].rect.center(), pixelOf(info, 0.5f, 5));
    }

    void resetLeavesAnEmptyRenderer()
    {
        LineRenderer renderer;
        renderer.addStream(Line, 3, {1, 2, 3});
        renderer.addLine(QStringLiteral("x"), QColor(), 0, 1, 10, 1, Qt::SolidLine);
        renderer.reset();
        QVERIFY(paintWith(renderer, transform(0, 10, 10)).isEmpty());
        float low = 0, high = 0;
        renderer.getYBounds(0, 10, low, high);
        QCOMPARE(low, kBig);
        QCOMPARE(high, -kBig);
    }

    // --- IchimokuRenderer ---

    void cloudTakesTheColourOfTheSpanOnTop()
    {
        const TransformInfo info = transform(0, 3, 20);
        RecordingDevice device;
        QPainter painter(&device);
        IchimokuRenderer::drawCloud(&painter, info, {1, 2, 3}, {2, 2, 2}, Qt::green, Qt::red);
        painter.end();
        QVector<PaintOp> fills = device.opsOf(PaintOp::Path);
        QCOMPARE(fills.size(), 2);
        QColor halfRed(Qt::red);
        halfRed.setAlpha(127);
        QColor halfGreen(Qt::green);
        halfGreen.setAlpha(127);
        // B is on top first; the spans meet at element 1, where A takes over.
        QCOMPARE(fills[0].brush.color(), halfRed);
        QCOMPARE(fills[0].path.boundingRect(),
                 QRectF(IchimokuRenderer::toPixel(info, 0, 2), IchimokuRenderer::toPixel(info, 1, 1)).normalized());
        QVERIFY(fills[0].path.toFillPolygon().contains(IchimokuRenderer::toPixel(info, 1, 2)));
        QCOMPARE(fills[1].brush.color(), halfGreen);
        QCOMPARE(fills[1].path.boundingRect(),
                 QRectF(IchimokuRenderer::toPixel(info, 1, 3), IchimokuRenderer::toPixel(info, 2, 2)).normalized()
                     .united(QRectF(IchimokuRenderer::toPixel(info, 2, 3), QSizeF(0, 0))));
        QCOMPARE(fills[1].pen.style(), Qt::NoPen);
    }

    void cloudSkipsUndefinedElements()
    {
        const TransformInfo info = transform(0, 6, 20);
        RecordingDevice device;
        QPainter painter(&device);
        IchimokuRenderer::drawCloud(&painter, info, {kNaN, kNaN, 1, 2, 3}, {kNaN, 7, 2, 2, 2}, Qt::green, Qt::red);
        painter.end();
        const QVector<PaintOp> fills = device.opsOf(PaintOp::Path);
        QCOMPARE(fills.size(), 2);
        for (const PaintOp &fill : fills)
            QVERIFY(fill.path.boundingRect().left() >= IchimokuRenderer::toPixel(info, 2, 0).x() - 0.001);
    }

    void ichimokuLinesAndCloud()
    {
        IchimokuRenderer renderer;
        renderer.setColors({Qt::blue, QColor(0xaa, 0, 0), QColor(0, 128, 0), QColor(128, 0, 0)}); // lagging line: black
        std::vector<double> conversion(60, 50), base(60, 51), spanA(60, 52), spanB(60, 48), lagging(60, 49);
        renderer.setStreams({conversion, base, spanA, spanB, lagging});
        const TransformInfo info = transform(0, 60, 10);
        QVector<PaintOp> ops = paintWith(renderer, info);
        QCOMPARE(only(ops, PaintOp::Path).first().brush.color(), QColor(0, 128, 0, 127)); // A on top
        QCOMPARE(ops.first().kind, PaintOp::Path);                                         // the cloud lies below the lines
        QCOMPARE(texts(ops), QStringList({"50.00", "51.00", "52.00", "48.00", "49.00"}));
        QStringList lineColours;
        for (const PaintOp &op : only(ops, PaintOp::Polygon)) {
            if (!lineColours.contains(op.pen.color().name()))
                lineColours << op.pen.color().name();
        }
        QCOMPARE(lineColours, QStringList({"#0000ff", "#aa0000", "#008000", "#800000", "#000000"}));

        float low = 0, high = 0;
        renderer.getYBounds(0, 60, low, high);
        QCOMPARE(low, 48.0f);
        QCOMPARE(high, 52.0f);

        // Spans of lengths 52 and 51: no cloud, the lines still drawn.
        renderer.setStreams({conversion, base, std::vector<double>(52, 52), std::vector<double>(51, 48), lagging});
        ops = paintWith(renderer, info);
        bool filled = false;
        for (const PaintOp &op : only(ops, PaintOp::Path))
            filled = filled || op.brush.color().alpha() == 127;
        QVERIFY(!filled);
        QCOMPARE(only(ops, PaintOp::Polygon).size(), 5);

        // reset drops the spans: no stale cloud, nothing to show.
        renderer.setStreams({conversion, base, spanA, spanB, lagging});
        renderer.reset();
        QVERIFY(paintWith(renderer, info).isEmpty());
        renderer.getYBounds(0, 60, low, high);
        QCOMPARE(low, kBig);
        QCOMPARE(high, -kBig);

        // Fewer streams: no cloud; the remaining lines are emptied.
        renderer.setStreams({conversion, base});
        ops = paintWith(renderer, info);
        QCOMPARE(texts(ops), QStringList({"50.00", "51.00"}));
    }

    void ichimokuDefaultCloudColours()
    {
        IchimokuRenderer renderer;
        renderer.setStreams({{1, 1}, {1, 1}, {3, 1}, {2, 2}, {1, 1}});
        const QVector<PaintOp> ops = paintWith(renderer, transform(0, 2, 10));
        QVector<QColor> fills;
        for (const PaintOp &op : only(ops, PaintOp::Path)) {
            if (op.brush.color().alpha() == 127)
                fills << op.brush.color();
        }
        QCOMPARE(fills, QVector<QColor>({QColor(0, 255, 0, 127), QColor(255, 0, 0, 127)}));
    }
};

QTEST_MAIN(TestChartRenderers)
#include "tst_chartrenderers.moc"
