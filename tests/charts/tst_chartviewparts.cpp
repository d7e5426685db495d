// What a chart view paints around its panes (watermark fit, separators, halt
// overlay, crosshair, zoom selection) and the values it shows to QML about
// its listing (hovered bar, live bid, ask and halt), each without a view.

#include <chartbarseries.h>
#include <chartreadout.h>
#include <chartspace.h>
#include <chartviewpainter.h>
#include <listingfieldids.h>
#include <marketdata.h>
#include <stylemanager.h>
#include <timeline.h>

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace {

// Counts exact matches, so pixels blended at the edge of a letter or line are left out. bottom()
// and right() of a QRect are its last row and column, hence the `<=`. The area must lie within the
// image.
int countColor(const QImage &image, const QRect &area, QRgb color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == color ? 1 : 0;
    return n;
}

QImage blank()
{
    // As wide as the scene's itemWidth. The format has no alpha, so pixels can be compared with
    // opaque colours directly.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

class TestChartViewParts : public QObject
{
    Q_OBJECT

    std::unique_ptr<ChartSpace> m_upper;
    // Both panes are owned here while a Scene holds plain pointers to them, so a scene is good
    // until the next init() replaces the panes.
    std::unique_ptr<ChartSpace> m_lower;

    // Two panes stacked without a gap: 150 and 50 pixels high, together the 200 of panesRect, with
    // their border at y 180. Halt state, cursor, selection and labels are left to the tests that
    // need them.
    ChartViewPainter::Scene scene()
    {
        ChartViewPainter::Scene s;
        s.laidOut = {m_upper.get(), m_lower.get()};
        s.panesRect = QRectF(60, 30, 280, 200);
        s.chartArea = QRectF(60, 30, 280, 200);
        s.itemWidth = 400;
        return s;
    }

    // The watermark alone, painted on a blank picture.
    QImage watermark(const ChartViewPainter &painter, const QString &symbol, const QString &company,
                     const QRectF &panes, const QTransform &transform = QTransform())
    {
        ChartViewPainter::Scene sc = scene();
        sc.symbol = symbol;
        sc.companyName = company;
        // Replaces the rectangle alone; the two panes keep the size that init() gave them.
        sc.panesRect = panes;
        QImage image = blank();
        QPainter p(&image);
        p.setTransform(transform);
        painter.paintWatermark(&p, sc);
        // Ends painting before the image is handed out.
        p.end();
        return image;
    }

private slots:
    // QtTest runs this before each test function and each data row, so no test sees panes that
    // another has changed.
    void init()
    {
        m_upper = std::make_unique<ChartSpace>();
        m_lower = std::make_unique<ChartSpace>();
        m_upper->setPos(60, 30);
        m_upper->setSize(280, 150);
        m_lower->setPos(60, 180);
        m_lower->setSize(280, 50);
    }

    void haltOverlayOnlyWhileHalted()
    {
        ChartViewPainter painter;
        ChartViewPainter::Scene s = scene();
        QImage image = blank();
        QPainter p(&image);
        // The scene is not halted yet, so this paint must leave the picture untouched.
        painter.paintHaltOverlay(&p, s);
        p.end();
        QCOMPARE(image, blank());
        s.halted = true;
        // Paints on the same picture again, which the comparison above has shown to be still
        // blank.
        p.begin(&image);
        painter.paintHaltOverlay(&p, s);
        p.end();
        // A pale red tint over white: red stays at 255 while green drops, though not below 201, so
        // what lies under the overlay remains visible.
        const QColor tint = image.pixelColor(200, 100);
        QVERIFY(tint.red() == 255 && tint.green() < 255 && tint.green() > 200);
        // x 30 is left of the chart area, which starts at 60, so the tint must stop before it.
        QCOMPARE(image.pixelColor(30, 100), QColor(Qt::white));
    }

    void separatorsBetweenPanesAcrossTheItem()
    {
        ChartViewPainter painter;
        // The expected colour belongs to this theme setting.
        painter.setTheme(false);
        QImage image = blank();
        QPainter p(&image);
        painter.paintSeparators(&p, scene());
        p.end();
        const QRgb dark = QColor("#535e70").rgb();
        // x 5 and x 395 lie outside the panes, which span 60 to 340, so the line has to run over
        // the full width of the item.
        QCOMPARE(image.pixel(5, 180), dark);
        QCOMPARE(image.pixel(395, 180), dark);
        // Not below the last pane.
        QCOMPARE(countColor(image, QRect(0, 228, 400, 5), dark), 0);
    }

    void selectionIsOneBandWhicheverWayItWasDragged_data()
    {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<int>("columns");
        QTest::newRow("rightwards") << QPointF(100, 50) << QPointF(150, 60) << 50;
        QTest::newRow("leftwards") << QPointF(150, 50) << QPointF(100, 60) << 50;
        // The drag starts at 10 but the chart area at 60, so columns 60 to 99 remain: 40.
        QTest::newRow("beyond the area") << QPointF(10, 50) << QPointF(100, 60) << 40;
        // A start at the origin counts as no selection. Taken as a real point it would be clipped
        // to 60 and tint 40 columns.
        QTest::newRow("unset") << QPointF(0, 0) << QPointF(100, 60) << 0;
    }

    void selectionIsOneBandWhicheverWayItWasDragged()
    {
        QFETCH(QPointF, start);
        QFETCH(QPointF, end);
        QFETCH(int, columns);
        ChartViewPainter painter;
        ChartViewPainter::Scene s = scene();
        s.selectionStart = start;
        s.selectionEnd = end;
        QImage image = blank();
        QPainter p(&image);
        painter.paintSelection(&p, s);
        p.end();
        int tinted = 0;
        // Row 100 lies below both ends of the drag, at y 50 and 60, so the tint found there shows
        // that the band has the height of the area and not of the dragged rectangle.
        for (int x = 0; x < image.width(); ++x)
            tinted += image.pixel(x, 100) != qRgb(255, 255, 255) ? 1 : 0;
        QCOMPARE(tinted, columns);
    }

    void crosshairLabelsOnlyWithBars()
    {
        ChartViewPainter painter;
        ChartViewPainter::Scene s = scene();
        Timeline timeline;
        // A single bar is enough to give the cursor a time.
        timeline.reset(0, 60000, {MarketData::marketTimeToMSecs(QDate(2017, 3, 20), QTime(9, 30))});
        m_upper->setXBounds(QDateTime(), 60000, 0, 10);
        // Gives the pane a value scale, from which the label at the left edge takes its number.
        m_upper->fixYBounds(0, 100);
        s.timeline = &timeline;
        s.cursor = QPointF(200, 100);
        s.cursorPane = m_upper.get();
        s.timeFormat = QStringLiteral("hh:mm");
        // Gray instead of white, so that white pixels can come from the labels alone.
        const QColor gray(128, 128, 128);
        // Captures the scene by reference: changes made to `s` between calls take effect, and each
        // call starts from a fresh picture.
        const auto paint = [&] {
            QImage image(400, 300, QImage::Format_RGB32);
            image.fill(gray);
            QPainter p(&image);
            painter.paintCursor(&p, s);
            return image;
        };
        const QRgb crosshair = QColor("#c8dbe7").rgb();
        const QRgb label = qRgb(255, 255, 255);
        QImage image = paint();
        // One point on the vertical line and one on the horizontal, both away from the crossing at
        // (200, 100).
        QCOMPARE(image.pixel(200, 150), crosshair);
        QCOMPARE(image.pixel(120, 100), crosshair);
        QCOMPARE(countColor(image, image.rect(), label), 0);
        s.labels = true;
        image = paint();
        // The strip left of the pane at the height of the cursor, 10 pixels to either side. The
        // next check takes the strip above the pane, 40 pixels to either side of the cursor.
        QVERIFY(countColor(image, QRect(0, 90, 59, 20), label) > 0);  // left value label
        QVERIFY(countColor(image, QRect(160, 0, 80, 29), label) > 0); // top time label
        s.crossLines = false;
        s.labels = false;
        image = paint();
        // With lines and labels both off, the 120000 pixels must keep the background colour,
        // although a cursor is set.
        QCOMPARE(countColor(image, image.rect(), gray.rgb()), 400 * 300);
    }

    void watermarkFontOnlyShrinks()
    {
        QFont font(QStringLiteral("Helvetica Neue"));
        font.setPixelSize(80);
        // Five wide letters at 80 pixels cannot fit into 60 by 20, so the size must come down, but
        // not below 1, as a pixel size has to be positive.
        const QFont small = ChartViewPainter::adjustedToFit(font, QStringLiteral("WXYZW"), QRectF(0, 0, 60, 20),
                                                            Qt::TextWordWrap);
        QVERIFY(small.pixelSize() < 80);
        QVERIFY(small.pixelSize() >= 1);
        // Room to spare must not enlarge the font.
        const QFont same = ChartViewPainter::adjustedToFit(font, QStringLiteral("A"), QRectF(0, 0, 4000, 4000),
                                                           Qt::TextWordWrap);
        QCOMPARE(same.pixelSize(), 80);
    }

    // The fitted fonts are kept between paints; a new symbol, company name or
    // pane size fits them anew, as a painter that never painted before does.
    void watermarkRefitsWhenItsTextOrRoomChanges_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QRectF>("panes");
        // The rows start from "AB" and "Co" in this rectangle and alter one of the three inputs
        // each, so a painter that overlooked a change in one of them fails in its own row.
        const QRectF panes(60, 30, 280, 200);
        QTest::newRow("longer symbol") << QStringLiteral("WWWWWWWW") << QStringLiteral("Co") << panes;
        QTest::newRow("longer company name") << QStringLiteral("AB") << QStringLiteral("Wide Wide Wide Wide Corp") << panes;
        QTest::newRow("narrower panes") << QStringLiteral("AB") << QStringLiteral("Co") << QRectF(60, 30, 40, 200);
    }
    void watermarkRefitsWhenItsTextOrRoomChanges()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, company);
        QFETCH(QRectF, panes);
        const auto paint = [&](const ChartViewPainter &painter, const QString &s, const QString &c, const QRectF &r) {
            return watermark(painter, s, c, r);
        };
        // The first few drawings of a glyph are rendered apart from the
        // later ones: every text is drawn a few times before comparing.
        for (int i = 0; i < 3; ++i) {
            // Temporary painters do the warming up, so `used` below has no fonts kept when it
            // paints for the first time.
            paint(ChartViewPainter(), QStringLiteral("AB"), QStringLiteral("Co"), QRectF(60, 30, 280, 200));
            paint(ChartViewPainter(), symbol, company, panes);
        }
        ChartViewPainter used;
        // Makes the painter fit and keep fonts for the first texts, which the next paint must not
        // reuse.
        const QImage before = paint(used, QStringLiteral("AB"), QStringLiteral("Co"), QRectF(60, 30, 280, 200));
        const QImage after = paint(used, symbol, company, panes);
        // If both pictures were alike, the comparison with a new painter would say nothing about
        // refitting.
        QVERIFY(after != before);
        QCOMPARE(after, paint(ChartViewPainter(), symbol, company, panes));
    }

    // The watermark's text is laid out once and kept: what it paints stays
    // drawText()'s pixels in its two halves, whatever the text, the room
    // and the painter's transform, on the first paint and on later ones.
    void watermarkIsItsTextDrawnInItsHalves_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QRectF>("panes");
        QTest::addColumn<QTransform>("transform");
        const QRectF panes(60, 30, 280, 200);
        QTest::newRow("one line each") << QStringLiteral("AAPL") << QStringLiteral("Apple Inc.") << panes << QTransform();
        QTest::newRow("name wraps") << QStringLiteral("BRK.B")
                                    << QStringLiteral("Berkshire Hathaway Incorporated Class B Common Stock") << panes
                                    << QTransform();
        // A single long word offers no space to wrap at, so fitting it depends on shrinking the
        // font.
        QTest::newRow("word wider than its half")
            << QStringLiteral("X") << QStringLiteral("Supercalifragilisticexpialidociousholdings") << QRectF(60, 30, 90, 200)
            << QTransform();
        // Three pixels hold no letter at a readable size, which drives the fit towards its
        // smallest font.
        QTest::newRow("room narrower than a letter") << QStringLiteral("WWWW") << QStringLiteral("Wide Wide")
                                                     << QRectF(60, 30, 3, 200) << QTransform();
        QTest::newRow("line break in the name") << QStringLiteral("AB") << QStringLiteral("Two\nLines") << panes
                                                << QTransform();
        // The name is given as UTF-8 bytes, so it does not depend on the encoding of this source
        // file.
        QTest::newRow("not ASCII") << QStringLiteral("7203") << QString::fromUtf8("Soci\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac") << panes
                                   << QTransform();
        // Right-to-left letters first: the line still runs in the painter's
        // direction, as drawText() lays it out.
        QTest::newRow("right-to-left letters first")
            << QStringLiteral("LUMI") << QString::fromUtf8("\xd7\x91\xd7\xa0\xd7\xa7 Leumi Ltd.") << panes << QTransform();
        // Position and size with fractions show whether the painter cuts them to whole pixels just
        // as the reference does.
        QTest::newRow("odd room") << QStringLiteral("MSFT") << QStringLiteral("Microsoft Corporation")
                                  << QRectF(61.5, 33.25, 231.5, 187.75) << QTransform();
        QTest::newRow("moved painter") << QStringLiteral("MSFT") << QStringLiteral("Microsoft Corporation") << panes
                                       << QTransform::fromTranslate(7, -3);
        // An offset of part of a pixel changes how the edges of the letters are blended, so text
        // kept from another position would not match.
        QTest::newRow("moved by part pixels") << QStringLiteral("MSFT") << QStringLiteral("Microsoft Corporation")
                                              << panes << QTransform::fromTranslate(0.5, 0.25);
        // Scaled by 1.25 the panes end at x 425, beyond the 400-pixel picture. Reference and
        // painter are cut off alike.
        QTest::newRow("scaled painter") << QStringLiteral("MSFT") << QStringLiteral("Microsoft Corporation") << panes
                                        << QTransform::fromScale(1.25, 1.25);
        // The reference stays blank in this row, and so must the painter's picture.
        QTest::newRow("empty") << QString() << QString() << panes << QTransform();
    }
    void watermarkIsItsTextDrawnInItsHalves()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, company);
        QFETCH(QRectF, panes);
        QFETCH(QTransform, transform);
        const auto paint = [&](const ChartViewPainter &painter, const QString &s, const QString &c) {
            return watermark(painter, s, c, panes, transform);
        };
        // The two halves drawn the plain way, in the fonts the painter fits.
        const auto reference = [&] {
            // Builds the expected picture with plain drawText() calls, under the same transform
            // and on the same background as watermark().
            QImage image = blank();
            QPainter p(&image);
            p.setTransform(transform);
            p.setPen(QPen(QBrush(QColor("#3e4853")), 3));
            // One rectangle serves to fit both texts, because the halves are equally large.
            const QRectF half(panes.x(), panes.y(), panes.width(), panes.height() / 2);
            const auto fitted = [&](int pixels, const QString &text) {
                QFont font(QStringLiteral("Helvetica Neue"));
                // The nominal sizes of 80 and 45 pixels are scaled by the global font factor and
                // held at 1 or more before fitting.
                font.setPixelSize(std::max(1, int(pixels * StyleManager::getFontFactor())));
                return ChartViewPainter::adjustedToFit(font, text, half, Qt::TextWordWrap);
            };
            const QRectF &R = panes;
            p.setFont(fitted(80, symbol));
            // The symbol sits at the bottom of the upper half and does not wrap; the company name
            // hangs from the top of the lower half and does, so the two meet in the middle.
            // Coordinates are truncated one by one: in the "odd room" row the upper half starts at
            // 33 with height 93, and the lower one at int(33.25 + 93.875) = 127.
            p.drawText(QRect(int(R.x()), int(R.y()), int(R.width()), int(R.height() / 2)),
                       Qt::AlignHCenter | Qt::AlignBottom, symbol);
            p.setFont(fitted(45, company));
            p.drawText(QRect(int(R.x()), int(R.y() + R.height() / 2), int(R.width()), int(R.height() / 2)),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, company);
            p.end();
            return image;
        };
        ChartViewPainter used;
        // Selects the theme whose text colour the reference uses for its pen.
        used.setTheme(false);
        // The first few drawings of a glyph are rendered apart from the
        // later ones: every text is drawn a few times before comparing.
        for (int i = 0; i < 3; ++i) {
            reference();
            // Other texts than those compared, so the first comparison below meets a painter that
            // has to drop what it kept.
            paint(used, QStringLiteral("ZZ"), QStringLiteral("Other Co"));
        }
        const QImage expected = reference();
        // Except in the empty row, the reference must show something, or two blank pictures would
        // pass as equal.
        QVERIFY(symbol.isEmpty() || expected != blank());
        QCOMPARE(paint(used, symbol, company), expected);
        // The second paint has the same text and room, so it covers the path that uses the kept
        // layout.
        QCOMPARE(paint(used, symbol, company), expected); // laid out already
    }

    void readoutShowsTheHoveredBar()
    {
        ChartBarSeries bars;
        const qint64 t0 = MarketData::marketTimeToMSecs(QDate(2017, 3, 20), QTime(9, 30));
        // For bar 1 the second argument gives the close of 12 and the fourth the high of 13, as
        // checked below. The bars start one minute apart.
        for (int i = 0; i < 3; ++i)
            bars.appendBar(10 + i, 11 + i, 9 + i, 12 + i, 100 * (i + 1), t0 + qint64(i) * 60000);
        Timeline timeline;
        timeline.reset(0, 60000, bars.times);
        ChartReadout readout;
        // Position 1.5 is the middle of bar 1, hence 09:30 plus one and a half minutes: 09:31:30.
        // The values come from the bar as a whole.
        readout.hover(1.5f, bars.size(), 0, bars, timeline);
        QVERIFY(readout.hovering());
        QCOMPARE(readout.timeText(0, nullptr), QStringLiteral("09:31:30"));
        QCOMPARE(readout.timeText(5, nullptr), QStringLiteral("2017.03.20"));
        // Neither a store nor a listing is given, so the number is expected in the locale's plain
        // form with six significant digits.
        QCOMPARE(readout.closeText(nullptr, ListingId()), QLocale().toString(12.0, 'g', 6));
        QCOMPARE(readout.highText(nullptr, ListingId()), QLocale().toString(13.0, 'g', 6));
        QVERIFY(!readout.volumeText(nullptr, ListingId()).isEmpty());
        // Past the bars: nothing hovered, and no store for the previous day.
        readout.hover(3.0f, bars.size(), 0, bars, timeline);
        QVERIFY(!readout.hovering());
        QCOMPARE(readout.openText(nullptr, ListingId()), QString());
    }

    void readoutFollowsLiveValues()
    {
        ChartReadout readout;
        // Before a first value has arrived the text is empty, not a zero.
        QCOMPARE(readout.askText(), QString());
        QCOMPARE(readout.applyValue(ListingFieldIds::eAsk, 10.25f), ChartReadout::AskChanged);
        QCOMPARE(readout.applyValue(ListingFieldIds::eBid, 10.2f), ChartReadout::BidChanged);
        // The halt is taken in although NoChange is returned; halted() at the end shows it.
        QCOMPARE(readout.applyValue(ListingFieldIds::eHalted, true), ChartReadout::NoChange);
        QCOMPARE(readout.applyValue(ListingFieldIds::eLast, 3.0f), ChartReadout::NoChange);
        QCOMPARE(readout.askText(), QLocale().toString(10.25, 'g', 6));
        // 10.2 has no exact float, so the expected text starts from the same widened float as the
        // readout. 10.25 above is exact and needs no such care.
        QCOMPARE(readout.bidText(), QLocale().toString(double(10.2f), 'g', 6));
        QVERIFY(readout.halted());
    }
};

// QTEST_MAIN also creates the application object that fonts and text drawing depend on. The moc
// output follows because the class is defined in this source file.
QTEST_MAIN(TestChartViewParts)
#include "tst_chartviewparts.moc"
