/*
 * Checks a chart pane from outside: each test sets a value range, view, flags or theme, registers
 * stub renderers, drawings or markers, then reads back the transform, the ticks or what was
 * painted. Painted output is judged either as a list of operations on a RecordingDevice or as
 * pixels in a QImage. A shared string log, handed to the stubs, shows which of them were painted
 * and in what order. Functions ending in _data supply the rows for the test of the same name. The
 * theme lives in the settings file that the tests share, so it is set before a pane is built and
 * put back to light before each run.
 */
#include <QtTest>

#include "chartfixtures.h"
#include "chartstack.h"

#include <chartspace.h>
#include <linerenderer.h>
#include <settings.h>
#include <transforminfo.h>
#include <utilities.h>

#include <QImage>
#include <QSaveFile>

#include <cmath>
#include <limits>

using namespace ChartFixtures;

using BoundsList = QVector<QPair<float, float>>;

namespace {

constexpr qint64 kMinute = 60000;
constexpr qint64 kFive = 5 * kMinute;
// Serves below as the bar size of daily bars, not as a way to step from one date to the next: a
// New York day is 23 or 25 hours long when the clocks change.
constexpr qint64 kDay = 86400000;

// Five-minute bars from 04:00 to 20:00 New York time on Friday 8 and Monday
// 11 March 2024: the spring daylight-saving change lies between them.
BarSeries extendedHoursAcrossSpringChange()
{
    // Sixteen hours of five-minute bars make 192 bars a day, 384 in all. Monday therefore starts
    // at bar 192, and the same offset within a day means the same wall-clock time on both days:
    // offset 66 is 09:30, offset 144 is 16:00.
    return walk({QDate(2024, 3, 8), QDate(2024, 3, 11)}, kFive, QTime(4, 0), QTime(20, 0));
}

// Turns a New York wall-clock time in 2024 into an instant in milliseconds. The distance from UTC
// depends on the date: 09:30 on 8 March is 14:30 UTC, on 11 March it is 13:30 UTC. Tests should
// take their times from here rather than add hours to a UTC value.
qint64 ny(int m, int d, int h, int min)
{
    return nyTime(QDate(2024, m, d), QTime(h, min));
}

// Writes the theme through a Settings object that lives only for this call. Tests with a theme
// column call it before they build their pane, so that the pane starts with the colours the row
// expects.
void setTheme(const QString &theme)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QStringLiteral("userSettings/theme"), theme);
}

// Reads the range that the pane's transform really uses, margins included, not the bare bounds the
// renderers reported.
void yRange(ChartSpace &pane, float &low, float &high)
{
    pane.getTransformInfo()->getModelYBounds(low, high);
}

// Picks the pixel that contains the point: the conversion cuts off the fraction, so 191.25 reads
// column 191. This holds for coordinates from zero upwards, since the cut goes towards zero.
QColor pixel(const QImage &image, float x, float y)
{
    return image.pixelColor(int(x), int(y));
}

} // namespace

class TestChartSpace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Labels such as "1,234" are compared as text, so formatting through the default locale
        // must not vary with the machine. QLocale::system() is not changed by this call.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Qt Test calls this before each test function and again before each data row, so a row that
    // switched to dark does not colour the next one.
    void init() { setTheme(QStringLiteral("light")); }

    // --- Value range ---

    void duplicateRegisterKeepsOneEntry()
    {
        QStringList log;
        FixedRenderer renderer(10, 20, &log);
        ChartSpace pane;
        pane.setSize(100, 100);
        pane.registerRenderer(&renderer);
        // The count is taken after the first registration, so the comparison holds however often
        // that registration asked for the bounds. A second query would show that the duplicate had
        // caused another fit.
        const int calls = renderer.boundsCalls;
        pane.registerRenderer(&renderer);
        QCOMPARE(renderer.boundsCalls, calls); // a duplicate changes nothing

        Timeline timeline;
        timeline.reset(0, kMinute, {ny(3, 5, 9, 30)});
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        // One entry in the log means one paint, although the renderer was handed over twice.
        QCOMPARE(log, QStringList({"renderer"}));

        // Removing a renderer that was never registered leaves everything as it was.
        FixedRenderer stranger(-500, 500);
        // Its bounds of -500 to 500 would widen the range at once if the pane took them in. The
        // unchanged call count further down also shows that removing an unknown renderer does not
        // start a new fit.
        pane.unregisterRenderer(&stranger);
        float low = 0, high = 0;
        yRange(pane, low, high);
        QCOMPARE(low, 10.0f);
        QCOMPARE(high, 20.0f);
        QCOMPARE(renderer.boundsCalls, calls);

        // The range is read right after the removal, with no update() between, so unregistering
        // has to refit by itself. With no renderer left, the range falls back to 0 to 0 rather
        // than keeping the last values.
        pane.unregisterRenderer(&renderer);
        yRange(pane, low, high);
        QCOMPARE(low, 0.0f);
        QCOMPARE(high, 0.0f);
    }

    void valueRange_data()
    {
        QTest::addColumn<BoundsList>("renderers");
        QTest::addColumn<float>("marginLow");
        QTest::addColumn<float>("marginHigh");
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        using Bounds = BoundsList;
        // A renderer with nothing to show reports its low as the largest float and its high as the
        // smallest, so low lies above high. Such a pair has to be recognised as empty and must not
        // reach the transform.
        const float big = std::numeric_limits<float>::max();
        QTest::newRow("no renderer") << Bounds{} << 0.1f << 0.1f << 0.0f << 0.0f;
        // A range of no height cannot be scaled to pixels, so it is opened by 1 on either side: 50
        // becomes 49 to 51.
        QTest::newRow("flat 50") << Bounds{{50, 50}} << 0.0f << 0.0f << 49.0f << 51.0f;
        // Margins are shares of the joined span. The union of 10 to 20 and 0 to 100 is 0 to 100, a
        // tenth of that is 10, and the result is -10 to 110.
        QTest::newRow("union with margins") << Bounds{{10, 20}, {0, 100}} << 0.1f << 0.1f << -10.0f << 110.0f;
        // The upper margin is half of the span of 10, so 20 grows to 25, while the lower margin of
        // zero leaves 10 as it is. If the empty renderer counted, the span would be meaningless.
        QTest::newRow("empty renderer left out") << Bounds{{big, -big}, {10, 20}} << 0.0f << 0.5f << 10.0f << 25.0f;
        // A plain minimum and maximum would still give the right union in the row above. Only
        // here, with no real bounds beside the empty ones, would an inverted range come through.
        QTest::newRow("only empty renderers") << Bounds{{big, -big}} << 0.0f << 0.0f << 0.0f << 0.0f;
    }

    void valueRange()
    {
        QFETCH(BoundsList, renderers);
        QFETCH(float, marginLow);
        QFETCH(float, marginHigh);
        QFETCH(float, low);
        QFETCH(float, high);
        // Declared before the pane, so the renderers outlive it and the raw pointers it was given
        // stay valid. When the vector grows it moves the owning pointers, not the renderers, so
        // the registered addresses do not change.
        std::vector<std::unique_ptr<FixedRenderer>> owned;
        ChartSpace pane;
        pane.setSize(100, 100);
        pane.setRangeMargins(marginLow, marginHigh);
        for (const auto &bounds : renderers) {
            owned.push_back(std::make_unique<FixedRenderer>(bounds.first, bounds.second));
            pane.registerRenderer(owned.back().get());
        }
        pane.update();
        // Both start at 1, a value that no row expects, so a getter that left its outputs
        // untouched would fail the test.
        float actualLow = 1, actualHigh = 1;
        yRange(pane, actualLow, actualHigh);
        QCOMPARE(actualLow, low);
        QCOMPARE(actualHigh, high);
    }

    void fixedRangeStaysUntilTheFlagIsCleared()
    {
        FixedRenderer renderer(40, 60);
        ChartSpace pane;
        pane.setSize(100, 100);
        pane.setRangeMargins(0.1f, 0.1f);
        // The margins apply to a fixed range too: a tenth of 100 on either side gives -10 to 110.
        // The call also sets the FixedValueRange flag itself, which the next check reads back.
        pane.fixYBounds(0, 100);
        QVERIFY(pane.flags() & ChartSpace::FixedValueRange);
        float low = 0, high = 0;
        yRange(pane, low, high);
        QCOMPARE(low, -10.0f);
        QCOMPARE(high, 110.0f);

        // An explicit fit, a new renderer and a scroll follow one another here. Any of them would
        // move the range to 38 to 62 if it fitted to the renderer despite the flag.
        pane.update();
        pane.registerRenderer(&renderer);
        pane.setXBounds(QDateTime(), kMinute, 0, 10);
        yRange(pane, low, high);
        QCOMPARE(low, -10.0f);
        QCOMPARE(high, 110.0f);

        // Clearing the flag only allows the next fit and does not run one, so the old range is
        // still there until update() is called.
        pane.resetFlags(ChartSpace::FixedValueRange);
        yRange(pane, low, high); // takes effect at the next fit
        QCOMPARE(low, -10.0f);
        pane.update();
        yRange(pane, low, high);
        // The renderer spans 20 units, from 40 to 60, and a tenth of that is 2 on either side.
        QCOMPARE(low, 38.0f);
        QCOMPARE(high, 62.0f);
    }

    // --- Registries and painting order ---

    void markersAreKeptByType()
    {
        ChartSpace pane;
        auto news = QSharedPointer<FixtureMarker>::create(IndicatorNews);
        auto event = QSharedPointer<FixtureMarker>::create(IndicatorEvents);
        auto other = QSharedPointer<FixtureMarker>::create(IndicatorType(3));
        pane.addIndicator(news);
        pane.addIndicator(event);
        pane.addIndicator(other);
        // Markers may be held more than once, unlike renderers: the same pointer is added again
        // and counts as a second entry of its type.
        pane.addIndicator(news);

        QVector<QSharedPointer<ChartIndicator>> out;
        // The output vector is replaced, not added to. The next query uses the same vector and
        // expects the event alone, without the two news entries left from this one.
        pane.getIndicators(out, IndicatorNews);
        QCOMPARE(out, (QVector<QSharedPointer<ChartIndicator>>{news, news}));
        pane.getIndicators(out, IndicatorEvents);
        QCOMPARE(out, (QVector<QSharedPointer<ChartIndicator>>{event}));

        // One call takes out one entry, so of the two equal news markers one remains.
        pane.removeIndicator(news);
        pane.removeIndicator(other);
        pane.getIndicators(out, IndicatorNews);
        QCOMPARE(out.size(), 1);

        QList<QSharedPointer<ChartIndicator>> replacement{event, event};
        // The new list takes the place of the old one for this type: one event was held before and
        // two are held afterwards, not three. News markers are untouched.
        pane.setIndicators(replacement, IndicatorEvents);
        pane.getIndicators(out, IndicatorEvents);
        QCOMPARE(out.size(), 2);

        // A theme change reaches every marker of the pane.
        pane.updateTheme();
        // The number of updates equals the number of entries held at this point: news was added
        // twice and removed once.
        QCOMPARE(news->fontUpdates, 1);
        QCOMPARE(event->fontUpdates, 2); // held twice

        // No entry of this marker is held after its removal above, so the theme change must not
        // reach it.
        QCOMPARE(other->fontUpdates, 0);

        // Clears the events only. The single news marker is still found afterwards.
        pane.clearIndicators(IndicatorEvents);
        pane.getIndicators(out, IndicatorEvents);
        QVERIFY(out.isEmpty());
        pane.getIndicators(out, IndicatorNews);
        QCOMPARE(out.size(), 1);
    }

    void contentPassPaintsInLayerOrder()
    {
        QStringList log;
        Timeline timeline;
        timeline.reset(0, kMinute, {ny(3, 5, 9, 30), ny(3, 5, 9, 31)});
        ChartSpace pane;
        pane.setPos(10, 10);
        pane.setSize(300, 100);
        pane.setXBounds(QDateTime(), kMinute, 0, 2);

        FixedRenderer first(1, 2, &log, QStringLiteral("renderer 1"));
        FixedRenderer second(1, 2, &log, QStringLiteral("renderer 2"));
        const qint64 t = ny(3, 5, 9, 30);
        FixtureDrawing front1(&timeline, t, 1, t, 2, FrontLayer, &log, QStringLiteral("front 1"));
        FixtureDrawing back(&timeline, t, 1, t, 2, BackLayer, &log, QStringLiteral("back"));
        FixtureDrawing front2(&timeline, t, 1, t, 2, FrontLayer, &log, QStringLiteral("front 2"));
        FixtureDrawing hidden(&timeline, t, 1, t, 2, BackLayer, &log, QStringLiteral("hidden"));
        hidden.setVisible(false);
        auto event = QSharedPointer<FixtureMarker>::create(IndicatorEvents, nullptr, 0, 0, &log);
        auto news = QSharedPointer<FixtureMarker>::create(IndicatorNews, nullptr, 0, 0, &log);
        auto other = QSharedPointer<FixtureMarker>::create(IndicatorType(0), nullptr, 0, 0, &log);

        // Registration is deliberately out of painting order, with a front drawing before a back
        // one and the event marker before the news marker. The expected log can then come only
        // from the pane's own ordering, not from the order of these calls.
        pane.addIndicator(event);
        pane.addIndicator(other);
        pane.registerExtension(&front1);
        pane.registerRenderer(&first);
        pane.registerExtension(&back);
        pane.addIndicator(news);
        pane.registerExtension(&hidden);
        pane.registerRenderer(&second);
        pane.registerExtension(&front2);

        RecordingDevice device;
        QPainter painter(&device);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        // Back drawings come first, then renderers, then front drawings, each group in order of
        // registration. Markers follow in two rounds, all badges before any details, so that no
        // badge covers another marker's details; news goes before events in both. The invisible
        // drawing and the marker of type 0 do not appear.
        QCOMPARE(log, QStringList({"back", "renderer 1", "renderer 2", "front 1", "front 2", "news badge", "event badge",
                                   "news details", "event details"}));

        // The background pass paints none of them; another layer paints nothing.
        log.clear();
        pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
        pane.paint(&painter, &timeline, ChartSpace::RenderLayer(2));
        QVERIFY(log.isEmpty());

        // A drawing that was unregistered is no longer painted.
        pane.unregisterExtension(&front1);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        // Front drawings are checked one by one: the second has to stay when the first is taken
        // out.
        QVERIFY(!log.contains("front 1"));
        QVERIFY(log.contains("front 2"));
    }

    void emptyTimelineStillPaintsNameBorderAndCursor()
    {
        QStringList log;
        FixedRenderer renderer(0, 100, &log);
        // A Timeline that was never reset holds no bars. The renderer, the drawing and the marker
        // are still registered, so the empty log later shows that the pane skipped them and not
        // that there was nothing to paint.
        Timeline timeline;
        FixtureDrawing drawing(&timeline, 0, 1, 0, 2, FrontLayer, &log);
        ChartSpace pane;
        pane.setPos(10, 10);
        pane.setSize(300, 100);
        pane.registerRenderer(&renderer);
        pane.registerExtension(&drawing);
        pane.addIndicator(QSharedPointer<FixtureMarker>::create(IndicatorNews, nullptr, 0, 0, &log));
        pane.setName(QStringLiteral("RSI(14)"));
        pane.setFlags(ChartSpace::ValueCursor);
        // The value lies within the renderer's 0 to 100, which the cursor needs in order to be
        // painted. Its label has two decimals, so 12.5 reads "12.50".
        pane.setYValueCursor(Qt::darkCyan, 12.5f);

        RecordingDevice device;
        QPainter painter(&device);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        QVERIFY(log.isEmpty());
        QCOMPARE(device.texts(), QStringList({"RSI(14)", "12.50"}));
        bool border = false;
        // Looks for one rectangle with both the pane's exact geometry and the light theme's border
        // colour, since the cursor label may add shapes of its own.
        for (const PaintOp &op : device.opsOf(PaintOp::Rect))
            border = border || (op.rect == QRectF(10, 10, 300, 100) && op.pen.color() == QColor(0xd9, 0xd9, 0xd9));
        QVERIFY(border);

        // A hidden pane paints nothing at all.
        device.ops().clear();
        pane.setVisible(false);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
        QVERIFY(device.ops().isEmpty());
    }

    // The pane's outline shows to the bit what stroking its rectangle with a
    // 1-pixel pen shows, whatever the painter's clip, translation and image.
    void borderEqualsStrokedOutline_data()
    {
        QTest::addColumn<QPointF>("pos");
        QTest::addColumn<QPointF>("moved");
        QTest::addColumn<QRegion>("clip");
        QTest::addColumn<QRectF>("partClip");
        QTest::addColumn<bool>("systemClip");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("antialiased");
        QTest::addColumn<QString>("theme");
        // The columns vary one thing at a time around a plain case: where the pane lies, how the
        // painter is translated, how it is clipped, the image format, smoothing and the theme. An
        // outline written directly into the image must agree in all of them.
        const QPointF at(10, 10);
        const QPointF still;
        const int argb = QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("plain") << at << still << QRegion() << QRectF() << false << argb << false << "light";
        QTest::newRow("dark theme") << at << still << QRegion() << QRectF() << false << int(QImage::Format_RGB32)
                                    << false << "dark";
        QTest::newRow("moved by whole pixels")
            << at << QPointF(7, -3) << QRegion() << QRectF() << false << argb << false << "light";
        QTest::newRow("moved by parts of pixels")
            << at << QPointF(0.5, 0.25) << QRegion() << QRectF() << false << argb << false << "light";
        QTest::newRow("pane on parts of pixels")
            << QPointF(10.5, 9.75) << still << QRegion() << QRectF() << false << argb << false << "light";
        QTest::newRow("pane on parts of pixels, moved by whole pixels")
            << QPointF(10.5, 9.75) << QPointF(-3, 8) << QRegion() << QRectF() << false << argb << false << "light";
        QTest::newRow("pane on parts of pixels, clipped to parts of pixels") << QPointF(12.25, 11.5) << still
            << QRegion() << QRectF(5.5, 20.3, 200.4, 150.7) << false << argb << false << "light";
        // The pen's line straddles the edge of the image here: half a pixel in, a quarter of a
        // pixel down. Rounding the wrong way would drop a row or column.
        QTest::newRow("pane on parts of pixels at the image's edge")
            << QPointF(0.5, 0.25) << still << QRegion() << QRectF() << false << argb << false << "light";
        QTest::newRow("pane at the image's edge")
            << QPointF(0, 0) << still << QRegion() << QRectF() << false << argb << false << "light";
        QTest::newRow("pane past the image's left edge")
            << QPointF(-3.988445, 46.084661) << still << QRegion() << QRectF() << false << argb << false << "light";
        // The pane is 300 wide, so its right edge falls at about 363.5, outside the 360-pixel
        // image. Nothing of that side may be written, least of all into the start of the next row.
        QTest::newRow("pane past the image's right edge")
            << QPointF(63.52433, 19.573528) << still << QRegion() << QRectF() << false << argb << false << "light";
        // The clip spans x 60 to 210 and y 5 to 65, so of the outline only a piece of the top edge
        // shows.
        QTest::newRow("clipped across the outline")
            << at << still << QRegion(60, 5, 150, 60) << QRectF() << false << argb << false << "light";
        // A clip made of two rectangles cannot be treated as its bounding box: the outline in the
        // gap between them has to stay hidden.
        QTest::newRow("clipped to two rectangles") << at << still << QRegion(0, 0, 100, 50) + QRegion(150, 60, 200, 80)
                                                   << QRectF() << false << argb << false << "light";
        QTest::newRow("clipped to parts of pixels")
            << at << still << QRegion() << QRectF(5.5, 20.3, 200.4, 150.7) << false << argb << false << "light";
        QTest::newRow("within a system clip")
            << at << still << QRegion() << QRectF() << true << argb << false << "light";
        QTest::newRow("a 16-bit image")
            << at << still << QRegion() << QRectF() << false << int(QImage::Format_RGB16) << false << "light";
        QTest::newRow("smoothed") << at << still << QRegion() << QRectF() << false << argb << true << "light";
    }
    void borderEqualsStrokedOutline()
    {
        QFETCH(QPointF, pos);
        QFETCH(QPointF, moved);
        QFETCH(QRegion, clip);
        QFETCH(QRectF, partClip);
        QFETCH(bool, systemClip);
        QFETCH(int, format);
        QFETCH(bool, antialiased);
        QFETCH(QString, theme);
        setTheme(theme);
        ChartSpace pane;
        pane.updateTheme();
        pane.setPos(pos.x(), pos.y());
        pane.setSize(300, 100);
        const QRegion system(40, 0, 200, 80); // reaches across the outline
        // Paints one picture from the row's settings, either with the painter's own stroke or
        // through the pane, so both see the same state. The system clip goes on the engine before
        // the painter opens. The other clips are set after the translation and move along with it.
        const auto paint = [&](bool reference) {
            QImage image(360, 160, QImage::Format(format));
            image.fill(Qt::white);
            if (systemClip)
                image.paintEngine()->setSystemClip(system);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, antialiased);
            painter.translate(moved);
            if (!clip.isEmpty())
                painter.setClipRegion(clip);
            // This would replace a region set just before, so a row gives one kind of clip or the
            // other, not both.
            if (!partClip.isEmpty())
                painter.setClipRect(partClip);
            if (reference) {
                // The pen is spelled out in full because cap and join decide the corner pixels.
                // The colour is repeated here rather than asked of the pane, so a wrong theme
                // colour shows up as a difference as well.
                painter.setPen(QPen(QBrush(theme == QLatin1String("light") ? QColor(0xd9d9d9) : QColor(0x68758b)),
                                    1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                painter.drawRect(pane.boundingRect());
            } else {
                // No timeline is needed for the outline. With no name, cursor, renderer or marker
                // set, it is all that this pass paints.
                pane.paint(&painter, nullptr, ChartSpace::LayerContent);
            }
            // Ends painting before the image is handed back, so that no painter is still active on
            // the returned picture.
            painter.end();
            return image;
        };
        const QImage expected = paint(true);
        const QImage painted = paint(false);
        QImage blank(expected.size(), expected.format());
        blank.fill(Qt::white);
        // Guards against an empty success: if the clip or position hid the whole outline, both
        // pictures would be plain white and equal.
        QVERIFY(differingPixels(expected, blank) > 0);
        QCOMPARE(differingPixels(expected, painted), 0);
    }

    void lineRenderersGetTheThemeDefaultColour_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QColor>("color");
        QTest::newRow("light") << "light" << QColor(0, 0, 255);
        QTest::newRow("dark") << "dark" << QColor(255, 255, 255);
    }

    void lineRenderersGetTheThemeDefaultColour()
    {
        QFETCH(QString, theme);
        QFETCH(QColor, color);
        setTheme(theme);
        Timeline timeline;
        timeline.reset(0, kMinute, {ny(3, 5, 9, 30)});
        LineRenderer renderer;
        renderer.setDisplayTag(false);
        // An invalid colour means that the line has none of its own and takes the theme's: blue in
        // light, white in dark. The second line brings magenta and has to keep it under both
        // themes.
        renderer.addLine(QStringLiteral("Pivot"), QColor(), 0, 5, 1, 5, Qt::SolidLine);
        renderer.addLine(QStringLiteral("Own"), QColor(Qt::magenta), 0, 6, 1, 6, Qt::SolidLine);
        ChartSpace pane;
        pane.setSize(200, 100);
        pane.setXBounds(QDateTime(), kMinute, 0, 1);
        pane.registerRenderer(&renderer);

        RecordingDevice device;
        QPainter painter(&device);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        QStringList seen;
        for (const PaintOp &op : device.ops()) {
            // The pen colour is recorded with each operation, so the list checks two things: a
            // name has the same colour as its line, and each line is followed by its own name.
            if (op.kind == PaintOp::Line || op.kind == PaintOp::Text)
                seen << QStringLiteral("%1 %2").arg(op.kind == PaintOp::Line ? "line" : op.text, op.pen.color().name());
        }
        QCOMPARE(seen, QStringList({"line " + color.name(), "Pivot " + color.name(), "line #ff00ff", "Own #ff00ff"}));
    }

    // --- Drawings in extended hours ---

    void drawingInPreMarketHiddenUntilExtendedHours()
    {
        const BarSeries bars = walk({QDate(2024, 3, 5), QDate(2024, 3, 6)}, kFive, QTime(4, 0), QTime(20, 0));
        Timeline timeline;
        timeline.reset(0, kFive, bars.times);
        ChartSpace pane;
        pane.setSize(800, 200);
        pane.setXBounds(QDateTime(), kFive, 0, float(timeline.size()));
        FixtureDrawing drawing(&timeline, ny(3, 5, 8, 0), 100, ny(3, 5, 9, 0), 101);
        drawing.init(nullptr, &pane);
        pane.registerExtension(&drawing);
        // Start and end both lie before 09:30, so the drawing is visible at first only because
        // nothing has hidden it yet.
        QVERIFY(drawing.isVisible());

        pane.resetFlags(ChartSpace::ExtendedHours);
        QVERIFY(!drawing.isVisible());

        // Scrolling and refitting leave it hidden.
        pane.setXBounds(QDateTime(), kFive, 50, 250);
        pane.update();
        // Clearing no flag at all must not bring the drawing back, nor may the new value range set
        // in the next call.
        pane.resetFlags(0);
        pane.fixYBounds(0, 200);
        QVERIFY(!drawing.isVisible());

        pane.setFlags(ChartSpace::ExtendedHours);
        QVERIFY(drawing.isVisible());
        pane.resetFlags(ChartSpace::ExtendedHours);
        QVERIFY(!drawing.isVisible());
        // ExtendedHours is still cleared here, so this flag alone overrules the hiding. Taking it
        // away again hides the drawing at once, with no paint or scroll needed.
        pane.setFlags(ChartSpace::KeepDrawingsVisible);
        QVERIFY(drawing.isVisible());
        pane.resetFlags(ChartSpace::KeepDrawingsVisible);
        QVERIFY(!drawing.isVisible());
    }

    // Each row's drawing with extended hours hidden, on a chart whose bars
    // hold the extended hours or only the regular sessions, and after
    // scrolling so that a part of it, or none, is in view.
    void drawingsHiddenByTheirOwnDaysSessions_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        // A drawing is hidden when it lies wholly within hours that are not shown, and it stays
        // when any part of it reaches a regular session. The times of each day decide this, not
        // the part that happens to be in view.
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("regularHoursBars");
        // Friday is on standard time, Monday on daylight-saving time; the view
        // ends on Monday. Each day's sessions are its own.
        QTest::newRow("Friday pre-market 09:00") << ny(3, 8, 9, 0) << ny(3, 8, 9, 10) << false << false;
        QTest::newRow("Friday regular 09:45") << ny(3, 8, 9, 45) << ny(3, 8, 10, 0) << true << false;
        QTest::newRow("Friday regular 15:30") << ny(3, 8, 15, 30) << ny(3, 8, 15, 40) << true << false;
        QTest::newRow("Friday after hours 16:30") << ny(3, 8, 16, 30) << ny(3, 8, 17, 0) << false << false;
        QTest::newRow("Monday pre-market 09:00") << ny(3, 11, 9, 0) << ny(3, 11, 9, 10) << false << false;
        QTest::newRow("Monday regular 15:30") << ny(3, 11, 15, 30) << ny(3, 11, 15, 40) << true << false;
        QTest::newRow("Monday after hours 16:30") << ny(3, 11, 16, 30) << ny(3, 11, 17, 0) << false << false;
        QTest::newRow("spanning the weekend's bands") << ny(3, 8, 15, 0) << ny(3, 11, 10, 0) << true << false;
        // Touching the edge of a session is harmless: a drawing that starts in Friday's session
        // stays visible although it ends exactly on Monday's first regular bar.
        QTest::newRow("Friday regular to Monday's opening bar") << ny(3, 8, 15, 0) << ny(3, 11, 9, 30) << true << false;
        QTest::newRow("Friday regular to its close") << ny(3, 8, 15, 0) << ny(3, 8, 16, 0) << true << false;
        QTest::newRow("Monday pre-market into regular") << ny(3, 11, 9, 0) << ny(3, 11, 10, 0) << true << false;
        // Both ends lie in hidden hours and only the weekend is between them, so no regular
        // session is touched and the drawing goes.
        QTest::newRow("Friday after hours to Monday pre-market") << ny(3, 8, 16, 30) << ny(3, 11, 9, 0) << false << false;
        // The evening band runs on past midnight, so an end at 02:30 on Saturday still belongs to
        // Friday. By 03:30, in the next row, no band applies and the drawing is left alone.
        QTest::newRow("Friday after hours past midnight") << ny(3, 8, 17, 0) << ny(3, 9, 2, 30) << false << false;
        QTest::newRow("Saturday 03:30, outside every band") << ny(3, 9, 3, 30) << ny(3, 9, 3, 45) << true << false;
        // Without extended-hours bars every band is a point at an opening
        // bar: a drawing is judged by its times, not by the bands its pixels
        // cover.
        QTest::newRow("over one night") << ny(3, 7, 10, 0) << ny(3, 8, 11, 0) << true << true;
        QTest::newRow("over the weekend") << ny(3, 8, 14, 0) << ny(3, 12, 15, 0) << true << true;
        QTest::newRow("ending on Monday's opening bar") << ny(3, 8, 11, 0) << ny(3, 11, 9, 30) << true << true;
        QTest::newRow("starting on Friday's opening bar") << ny(3, 8, 9, 30) << ny(3, 8, 12, 0) << true << true;
        QTest::newRow("within one session") << ny(3, 11, 10, 0) << ny(3, 11, 15, 55) << true << true;
        // The chart has no bars at 08:00 or 09:00, so on screen both ends fall together near the
        // opening bar. Judged by its times, the drawing is still hidden.
        QTest::newRow("wholly pre-market") << ny(3, 11, 8, 0) << ny(3, 11, 9, 0) << false << true;
        QTest::newRow("wholly after hours") << ny(3, 8, 16, 5) << ny(3, 8, 19, 0) << false << true;
    }

    void drawingsHiddenByTheirOwnDaysSessions()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(bool, visible);
        QFETCH(bool, regularHoursBars);
        const BarSeries bars = regularHoursBars ? walk({QDate(2024, 3, 7), QDate(2024, 3, 8), QDate(2024, 3, 11),
                                                        QDate(2024, 3, 12)},
                                                       kFive, QTime(9, 30), QTime(16, 0))
                                                : extendedHoursAcrossSpringChange();
        Timeline timeline;
        timeline.reset(0, kFive, bars.times);
        ChartSpace pane;
        pane.setSize(960, 200);
        pane.setXBounds(QDateTime(), kFive, 0, float(timeline.size()));
        FixtureDrawing drawing(&timeline, from, 100, to, 101);
        drawing.init(nullptr, &pane);
        pane.registerExtension(&drawing);
        // Cleared after the registration, so that the pane has to judge a drawing it already
        // holds.
        pane.resetFlags(ChartSpace::ExtendedHours);
        QCOMPARE(drawing.isVisible(), visible);

        // Each view is 60 bars wide. Regular sessions give 78 bars a day, 312 in four days, so
        // even the last view, bars 250 to 310, stays within both kinds of chart. Scrolling,
        // fitting and fixing the range are all repeated, since none of them may change the result.
        for (const float left : {20.0f, 100.0f, 250.0f}) {
            pane.setXBounds(QDateTime(), kFive, left, left + 60);
            pane.update();
            pane.fixYBounds(0, 200);
            QCOMPARE(drawing.isVisible(), visible);
        }
    }

    // --- Pixels of the background and the cursor ---

    void bandsBorderAndCursorInPixels_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QColor>("preMarket");
        QTest::addColumn<QColor>("afterHours");
        QTest::addColumn<QColor>("border");
        QTest::newRow("light") << "light" << QColor("#fff9f4") << QColor("#eeeeee") << QColor("#d9d9d9");
        QTest::newRow("dark") << "dark" << QColor("#507380") << QColor("#3c4456") << QColor("#68758b");
    }

    void bandsBorderAndCursorInPixels()
    {
        QFETCH(QString, theme);
        QFETCH(QColor, preMarket);
        QFETCH(QColor, afterHours);
        QFETCH(QColor, border);
        setTheme(theme);

        const BarSeries bars = extendedHoursAcrossSpringChange();
        Timeline timeline;
        timeline.reset(0, kFive, bars.times);
        // Two days of 192 bars. The bar numbers used below rest on this count.
        QCOMPARE(timeline.size(), size_t(384));
        FixedRenderer renderer(90, 110);
        ChartSpace pane;
        pane.setPos(40, 20);
        pane.setSize(960, 200); // 2.5 pixels per bar
        pane.setXBounds(QDateTime(), kFive, 0, 384);
        pane.registerRenderer(&renderer);
        pane.setFlags(ChartSpace::ExtendedHours | ChartSpace::ValueCursor);
        const QColor cursor(0x22, 0x80, 0xc0);
        pane.setYValueCursor(cursor, 100);

        // The image is filled with this colour first, and regular hours are then expected to show
        // it unchanged, because only the hidden-hours bands are shaded.
        const QColor background = theme == QLatin1String("light") ? QColor(Qt::white) : QColor("#222831");
        QImage image(1100, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(background);
        QPainter painter(&image);
        pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
        // Content goes second so that border and cursor lie over the shading. The other way round,
        // the bands would cover them.
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        painter.end();

        // A row between two value-grid lines.
        const QVector<ChartSpace::AxisTick> values = pane.valueTicksForTest();
        QVERIFY(values.size() >= 2);
        // Half-way between two grid lines, so that the samples meet the shading or the plain
        // background and not a line of the value grid.
        const float y = (values[0].pos + values[1].pos) / 2;
        const TransformInfo *t = pane.getTransformInfo();
        // Bar n covers the stretch from n to n + 1, so half a bar is added to reach its middle.
        // With 2.5 pixels per bar and the pane at x 40, bar 60 gives 60.5 * 2.5 + 40 = 191.25,
        // read from column 191.
        const auto barCentre = [&](int bar) { return (float(bar) + 0.5f) * t->scaleX + t->offsetX; };

        // Friday (standard time): 04:00 is bar 0, 09:30 bar 66, 16:00 bar 144.
        QCOMPARE(pixel(image, barCentre(60), y), preMarket);  // 09:00
        QCOMPARE(pixel(image, barCentre(66), y), background); // 09:30
        QCOMPARE(pixel(image, barCentre(140), y), background); // 15:40
        QCOMPARE(pixel(image, barCentre(150), y), afterHours); // 16:30
        // Monday (daylight-saving time) starts at bar 192.
        QCOMPARE(pixel(image, barCentre(192 + 60), y), preMarket);
        // Offset 67 is 09:35 in New York. If Friday's distance from UTC were applied to Monday,
        // the session would open an hour late and this bar would still have the pre-market colour.
        QCOMPARE(pixel(image, barCentre(192 + 67), y), background);
        QCOMPARE(pixel(image, barCentre(192 + 150), y), afterHours);

        // The border on the pane's edges, outside any band.
        QCOMPARE(pixel(image, 40, y), border);
        // The right edge is the column at x plus width, one past the last column of the plot area.
        QCOMPARE(pixel(image, 40 + 960, y), border);
        QCOMPARE(pixel(image, 40 + 400, 20), border);

        // The cursor label: 5 pixels right of the pane at the value's height,
        // with a pointer towards the pane.
        const float cursorY = 100 * t->scaleY + t->offsetY;
        QCOMPARE(pixel(image, 40 + 960 + 5 + 2, cursorY), cursor);
        QCOMPARE(pixel(image, 40 + 960 + 3, cursorY), cursor);
        // Twenty pixels above the value the background shows again, which limits how tall the
        // label may be.
        QCOMPARE(pixel(image, 40 + 960 + 5 + 2, cursorY - 20), background);
    }

    void afterHoursBandReachesIntoTheViewFromTheDayBefore()
    {
        // The view starts at Friday 19:30 New York time, which is already
        // Saturday in UTC: Friday's after-hours band still covers its left edge.
        const BarSeries bars = extendedHoursAcrossSpringChange();
        Timeline timeline;
        timeline.reset(0, kFive, bars.times);
        ChartSpace pane;
        pane.setPos(0, 0);
        pane.setSize(500, 100); // 2.5 pixels per bar
        // The view runs two bars past the last one, which is bar 383, so the pane also has to cope
        // with a right edge that has no time of its own in the series.
        pane.setXBounds(QDateTime(), kFive, 186, 386);
        pane.setFlags(ChartSpace::ExtendedHours);
        QImage image(520, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
        painter.end();
        const TransformInfo *t = pane.getTransformInfo();
        const auto barCentre = [&](int bar) { return (float(bar) + 0.5f) * t->scaleX + t->offsetX; };
        // Bar 188 lies 2.5 bars into the view, at 6.25 pixels. Looking for bands from the UTC date
        // of the left edge alone would start at Saturday and leave this strip white.
        QCOMPARE(pixel(image, barCentre(188), 50), QColor("#eeeeee")); // Friday 19:40
        QCOMPARE(pixel(image, barCentre(192 + 10), 50), QColor("#fff9f4")); // Monday 04:50
    }

    void valueCursorOutsideTheRangeIsNotPainted()
    {
        FixedRenderer renderer(90, 110);
        Timeline timeline;
        ChartSpace pane;
        pane.setSize(300, 100);
        pane.registerRenderer(&renderer);
        pane.setFlags(ChartSpace::ValueCursor);
        // One unit above the renderer's top value, so the cursor has no place within the pane and
        // is left out rather than moved to the edge.
        pane.setYValueCursor(Qt::red, 111);
        RecordingDevice device;
        QPainter painter(&device);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        QVERIFY(device.texts().isEmpty());
        // The bound itself still counts as inside. The device keeps its earlier operations, so the
        // single text expected next also confirms that the first paint added none.
        pane.setYValueCursor(Qt::red, 110);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        QCOMPARE(device.texts(), QStringList({"110.00"}));
        // Without the flag there is no cursor.
        device.ops().clear();
        pane.resetFlags(ChartSpace::ValueCursor);
        pane.paint(&painter, &timeline, ChartSpace::LayerContent);
        QVERIFY(device.texts().isEmpty());
    }

    // --- Axis labels and ticks ---

    void valueAxisLabels_data()
    {
        QTest::addColumn<float>("low");
        QTest::addColumn<float>("high");
        QTest::addColumn<QStringList>("labels");
        // The bottom line sits on the pane's edge: its label would cross it.
        QTest::newRow("two decimals above 1000") << 1233.5f << 1235.5f
                                                 << QStringList({"", "1,234", "1,234.5", "1,235"});
        // Five labels of at least 40 pixels fit into 200, which makes 4,000 units each; the step
        // used is 5,000. Trailing zeros go too, so 25000 reads "25 K". The top value of 40000 has
        // no tick.
        QTest::newRow("thousands shortened") << 20000.0f << 40000.0f << QStringList({"", "25 K", "30 K", "35 K"});
        QTest::newRow("below 100") << 10.0f << 12.0f << QStringList({"", "10.5", "11", "11.5"});
    }

    void valueAxisLabels()
    {
        QFETCH(float, low);
        QFETCH(float, high);
        QFETCH(QStringList, labels);
        ChartSpace pane;
        pane.setFlags(ChartSpace::RightValueAxis);
        pane.setSize(300, 200);
        pane.fixYBounds(low, high);
        QStringList actual;
        for (const ChartSpace::AxisTick &tick : pane.valueTicksForTest())
            actual << tick.label;
        // The bottom tick stays in the list with an empty label, because its grid position still
        // counts.
        QCOMPARE(actual, labels);

        // Without an axis flag the grid stays and no label is drawn.
        pane.resetFlags(ChartSpace::RightValueAxis);
        for (const ChartSpace::AxisTick &tick : pane.valueTicksForTest())
            QVERIFY(tick.label.isEmpty());
    }

    // The least distance between value labels is the trader's to set in the
    // settings file, also while a chart is open: its next paint follows.
    void valueSpacingChangeReachesOpenPane_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("through settings kept open") << false;
        QTest::newRow("file edited by hand") << true;
    }

    void valueSpacingChangeReachesOpenPane()
    {
        QFETCH(bool, byHand);
        const QString path = Utilities::getMainSettingsFilePath();
        const QString key = QStringLiteral("defaultYScaleSpaceing");
        // Kept open as the windows that write settings keep theirs: what it
        // sets is not in the file until later.
        Settings open(path);
        // An invalid variant stands for "no setting" and takes the key away. A failed check inside
        // this lambda leaves only the lambda, although Qt Test still records the failure for the
        // test.
        const auto setSpacing = [&](const QVariant &pixels) {
            if (!byHand) {
                if (pixels.isValid())
                    open.setValue(key, pixels);
                else
                    open.remove(key);
                // Nothing is flushed here on purpose: the pane has to see the new value while it
                // is still held by the open settings object.
                return;
            }
            // An editor saves within the same instant as the last read only
            // as far as the file system's clock can tell: a moment apart.
            QTest::qSleep(30);
            // Writes to a temporary file and puts it in place on commit, so a reader finds the old
            // content or the new, but no half-written file. The file at that path is also a
            // different one afterwards, as with many editors.
            QSaveFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QByteArray content("[userSettings]\ntheme=light\n");
            // Keys without a group belong in the [General] section of an INI file. The whole file
            // is rewritten each time, so leaving this part out is what removes the setting.
            if (pixels.isValid())
                content = "[General]\n" + key.toLatin1() + '=' + pixels.toByteArray() + '\n' + content;
            file.write(content);
            QVERIFY(file.commit());
        };
        ChartSpace pane;
        pane.setFlags(ChartSpace::RightValueAxis);
        pane.setSize(300, 200);
        pane.fixYBounds(10, 30);
        // Two paints for each setting: the second may use what the first read.
        const auto steps = [&pane] {
            QVector<float> result;
            for (int paint = 0; paint < 2; ++paint) {
                const QVector<ChartSpace::AxisTick> ticks = pane.valueTicksForTest();
                // The distance between the first two ticks tells which spacing is in force. With
                // fewer than two ticks the result is 0, which no expectation matches.
                const float step = ticks.size() > 1 ? ticks[1].value - ticks[0].value : 0.0f;
                result << std::round(step * 100.0f) / 100.0f; // in cents: the values are sums of steps
            }
            return result;
        };
        setSpacing(QVariant());
        QCOMPARE(steps(), QVector<float>({5.0f, 5.0f})); // 40 pixels by default
        setSpacing(100);
        // The range of 20 units covers 200 pixels, so 100 pixels are 10 units, used as they are.
        // The default of 40 pixels is 4 units and is raised to the round step 5; 20 pixels give 2.
        QCOMPARE(steps(), QVector<float>({10.0f, 10.0f}));
        setSpacing(20);
        QCOMPARE(steps(), QVector<float>({2.0f, 2.0f}));
        // Removing the key must bring the default back in the open pane. It also leaves no spacing
        // behind for later tests that count on a step of 5,000.
        setSpacing(QVariant());
        QCOMPARE(steps(), QVector<float>({5.0f, 5.0f}));
    }

    void valueLabelsDrawnOnTheAxisSides()
    {
        ChartSpace pane;
        pane.setFlags(ChartSpace::LeftValueAxis | ChartSpace::RightValueAxis);
        pane.setPos(60, 30);
        pane.setSize(300, 200);
        pane.fixYBounds(20000, 40000);
        Timeline timeline;
        RecordingDevice device;
        QPainter painter(&device);
        pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
        int left = 0;
        int right = 0;
        for (const PaintOp &op : device.opsOf(PaintOp::Text)) {
            QVERIFY(QStringList({"25 K", "30 K", "35 K"}).contains(op.text));
            // The pane reaches from x 60 to x 360, and labels keep 12 pixels or more away from it.
            // A text between these limits is counted on neither side, so the totals of three would
            // not be reached.
            if (op.pos.x() < 60 - 12)
                ++left;
            else if (op.pos.x() >= 360 + 12)
                ++right;
        }
        QCOMPARE(left, 3);
        QCOMPARE(right, 3);
    }

    void minorGridOnlyInMajorMinorMode()
    {
        ChartSpace pane;
        pane.setPos(60, 30);
        pane.setSize(300, 200);
        pane.fixYBounds(20000, 40000); // majors every 5000
        pane.setGridlineOpacity(0.5f);
        Timeline timeline;
        const auto minorTicks = [&] {
            RecordingDevice device;
            QPainter painter(&device);
            pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
            // A minor tick runs 3 pixels out from the edge: 4 pixels with both ends.
            int count = 0;
            for (const PaintOp &op : device.opsOf(PaintOp::Rect))
                count += op.rect.size() == QSizeF(4, 1);
            return count;
        };
        // Four minor lines per major step, two ticks each, inside the pane.
        QCOMPARE(minorTicks(), 4 * 4 * 2);
        pane.setVerticalGridMode(ChartSpace::GridMajor);
        QCOMPARE(minorTicks(), 0);
    }

    void valueGridOnCoarseFloatsFinishes()
    {
        // Far above float precision every step would leave v unchanged; the
        // grid must still end (and draw a bounded number of lines).
        ChartSpace pane;
        pane.setSize(300, 2000);
        // Around 1e9 neighbouring floats are 64 apart, so the range holds just five different
        // values. Steps sized for 2,000 pixels are only a few units, and adding one rounds back to
        // the same number.
        pane.fixYBounds(1.0e9f, 1.0e9f + 256.0f);
        const QVector<ChartSpace::AxisTick> ticks = pane.valueTicksForTest();
        // One tick per pixel of the height, plus one, is the most that is accepted.
        QVERIFY(ticks.size() <= 2001);
        Timeline timeline;
        RecordingDevice device;
        QPainter painter(&device);
        pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
        // The limit is generous; it is there to catch a loop that stops late, not to fix an exact
        // number of lines.
        QVERIFY(device.ops().size() < 20000);
    }

    void oneMinuteTicks()
    {
        // 100 pixels cover 47 one-minute bars: the spacing is one hour.
        const BarSeries bars = walk({QDate(2024, 3, 5), QDate(2024, 3, 6)}, kMinute, QTime(9, 30), QTime(16, 0));
        Timeline timeline;
        timeline.reset(0, kMinute, bars.times);
        ChartSpace pane;
        pane.setFlags(ChartSpace::TimeAxis);
        pane.setSize(940, 200);
        // One session has 390 one-minute bars, so the view shows the whole first day and 50 bars
        // of the second.
        pane.setXBounds(QDateTime(), kMinute, 0, 440);
        QStringList labels;
        QVector<int> kinds;
        for (const ChartSpace::AxisTick &tick : pane.timeTicksForTest(&timeline)) {
            labels << tick.label;
            kinds << tick.kind;
        }
        // The new day gets its date at bar 390. The second day's 10:00 would follow at bar 420,
        // only some 64 pixels later, and has no tick of its own.
        QCOMPARE(labels, QStringList({"10:00", "11:00", "12:00", "13:00", "14:00", "15:00", "03/06"}));
        // Kind 1 marks a tick on the hour, kind 2 the start of a new day. Months and years use 3
        // and 4 in the daily test below.
        QCOMPARE(kinds, QVector<int>({1, 1, 1, 1, 1, 1, 2}));

        // Drawn: a grid line per tick, and with TimeAxis a tick and a label below.
        RecordingDevice device;
        QPainter painter(&device);
        pane.setPos(0, 0);
        pane.paint(&painter, &timeline, ChartSpace::LayerBackground);
        // An exact match, so it also shows that no value label is drawn when only the time axis is
        // asked for.
        QCOMPARE(device.texts(), labels);
        for (const PaintOp &op : device.opsOf(PaintOp::Text))
            QVERIFY(op.pos.y() >= 200 + 16 + 4);
    }

    void twoYearDailyTicks()
    {
        QVector<QDate> days;
        for (QDate d(2023, 1, 2); d <= QDate(2024, 12, 31); d = d.addDays(1)) {
            if (d.dayOfWeek() <= 5)
                days << d;
        }
        // A window of one minute at midnight yields a single bar for each day.
        const BarSeries bars = walk(days, kDay, QTime(0, 0), QTime(0, 1));
        Timeline timeline;
        timeline.reset(0, kDay, bars.times);
        ChartSpace pane;
        pane.setFlags(ChartSpace::TimeAxis);
        // A few pixels per bar: 100 pixels cover more than 14 days.
        pane.setSize(6 * float(timeline.size()), 200);
        pane.setXBounds(QDateTime(), kDay, 0, float(timeline.size()));

        const QVector<ChartSpace::AxisTick> ticks = pane.timeTicksForTest(&timeline);
        // The series starts within January 2023, so that month has no change to mark. The
        // remaining 11 months and the 12 of 2024 make 23.
        QCOMPARE(ticks.size(), 23); // February 2023 to December 2024
        for (const ChartSpace::AxisTick &tick : ticks) {
            // The instant is read in New York time. In a zone further west, midnight on the first
            // of a month would still be the last day of the month before.
            const QDate date = QDateTime::fromMSecsSinceEpoch(tick.time, newYork()).date();
            // January opens a new year, which outranks the month: one tick with the year as its
            // label, not two ticks at the same place.
            if (date.year() == 2024 && date.month() == 1) {
                QCOMPARE(tick.kind, 4);
                QCOMPARE(tick.label, QStringLiteral("2024"));
            } else {
                QCOMPARE(tick.kind, 3);
                QCOMPARE(tick.label, QLocale::system().monthName(date.month(), QLocale::ShortFormat));
            }
        }
    }

    // --- The whole stack ---

    // The whole stack, every paint method, sparse and dense, shows to the
    // bit what the painter's own fills and strokes show: a system clip over
    // the whole image keeps every straight write out of the second picture.
    void stackWrittenStraightEqualsPainted_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("dense");
        QTest::addColumn<QPointF>("moved");
        QTest::addColumn<QString>("theme");
        // Three paint methods, two densities and four variants make 24 rows, since the way bars
        // are drawn, the painter's offset and the colours may each take a different path.
        for (int method = 0; method < 3; ++method) {
            for (const bool dense : {false, true}) {
                const QByteArray name = QByteArray::number(method) + (dense ? " dense" : " sparse");
                QTest::newRow(name.constData()) << method << dense << QPointF() << "light";
                QTest::newRow((name + ", moved by whole pixels").constData()) << method << dense << QPointF(-3, 7) << "light";
                QTest::newRow((name + ", moved by parts of pixels").constData())
                    << method << dense << QPointF(0.5, -0.25) << "light";
                QTest::newRow((name + ", dark").constData()) << method << dense << QPointF() << "dark";
            }
        }
    }
    void stackWrittenStraightEqualsPainted()
    {
        QFETCH(int, method);
        QFETCH(bool, dense);
        QFETCH(QPointF, moved);
        QFETCH(QString, theme);
        setTheme(theme);
        QVector<QDate> days;
        // Counts collected weekdays, not calendar days, so weekends are passed over without
        // shortening the series. Twelve days are 2,304 bars, more than one for each of the 1,280
        // columns; two days leave about three pixels per bar.
        for (QDate d(2024, 3, 4); days.size() < (dense ? 12 : 2); d = d.addDays(1)) {
            if (d.dayOfWeek() <= 5)
                days << d;
        }
        const QSize size(1280, 800);
        ChartStack stack(walk(days, kFive, QTime(4, 0), QTime(20, 0)), kFive);
        stack.priceRenderer.setPaintMethod(method);
        for (ChartSpace *pane : stack.panes()) {
            pane->updateTheme();
            pane->setFlags(ChartSpace::ExtendedHours);
        }
        stack.layout(size, 0, float(stack.timeline.size()));
        // Both pictures come from the same stack and differ only in the system clip. It covers the
        // full image and so hides nothing, but it forces the route through the painter.
        const auto paint = [&](bool straight) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            if (!straight)
                image.paintEngine()->setSystemClip(QRegion(image.rect()));
            QPainter painter(&image);
            painter.translate(moved);
            stack.paint(&painter, size);
            painter.end();
            return image;
        };
        const QImage painted = paint(false);
        const QImage written = paint(true);
        QCOMPARE(differingPixels(painted, written), 0);
    }

    void paintedStack()
    {
        QSize size(1280, 800);
        ChartStack stack(extendedHoursAcrossSpringChange(), kFive);
        QStringList log;
        const qint64 from = ny(3, 8, 10, 30);
        const qint64 to = ny(3, 11, 11, 0);
        // Anchored to real bars: the time is turned into a bar index, which then looks up the
        // price. 10:30 on Friday is bar 78 and 11:00 on Monday is bar 276, so the line crosses the
        // weekend.
        FixtureDrawing trend(&stack.timeline, from, stack.bars.low[size_t(stack.timeline.timeToModel(from))], to,
                             stack.bars.high[size_t(stack.timeline.timeToModel(to))], FrontLayer, &log);
        trend.init(nullptr, &stack.price);
        stack.price.registerExtension(&trend);
        const qint64 newsTime = ny(3, 8, 13, 0);
        const size_t newsBar = size_t(stack.timeline.timeToModel(newsTime));
        // Placed at the top of the candle's body, the higher of open and close, not at the bar's
        // high.
        auto news = QSharedPointer<FixtureMarker>::create(IndicatorNews, &stack.timeline, newsTime,
                                                          std::max(stack.bars.open[newsBar], stack.bars.close[newsBar]), &log);
        const qint64 eventTime = ny(3, 11, 14, 0);
        const size_t eventBar = size_t(stack.timeline.timeToModel(eventTime));
        auto event = QSharedPointer<FixtureMarker>::create(IndicatorEvents, &stack.timeline, eventTime,
                                                           std::max(stack.bars.open[eventBar], stack.bars.close[eventBar]), &log);
        stack.price.addIndicator(news);
        stack.price.addIndicator(event);
        for (ChartSpace *pane : stack.panes())
            pane->setFlags(ChartSpace::ExtendedHours);
        stack.layout(size, 0, float(stack.timeline.size()));

        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        stack.paint(&painter, size);
        painter.end();

        const QByteArray shotDir = qgetenv("QUORVANE_SHOT_DIR");
        // Pictures are saved only when the environment names a directory. Once it does, a failed
        // save fails the test.
        if (!shotDir.isEmpty())
            QVERIFY(image.save(QString::fromLocal8Bit(shotDir) + QStringLiteral("/chartstack.png")));

        // The drawing comes before the markers, and each appears once although the stack paints
        // several panes: they belong to the price pane alone.
        QCOMPARE(log, QStringList({"drawing", "news badge", "event badge", "news details", "event details"}));
        QHash<QRgb, int> colours;
        for (int y = 0; y < image.height(); ++y) {
            // The format has 32 bits per pixel, so a row can be read as QRgb values. Premultiplied
            // and plain values are the same for opaque pixels, which is why the counts can be
            // looked up by ordinary colour names.
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                ++colours[line[x]];
        }
        // Refers to the table rather than copying it, so after the second picture has been counted
        // the same lambda gives the new numbers. A colour that does not occur counts as 0.
        const auto count = [&](const char *name) { return colours.value(QColor(name).rgba()); };
        QVERIFY(count("#7ac943") > 500);  // rising candles and volume
        QVERIFY(count("#ff1d25") > 500);  // falling ones
        QVERIFY(count("#fff9f4") > 5000); // pre-market shading
        QVERIFY(count("#eeeeee") > 5000); // after-hours shading
        QVERIFY(count("#d9d9d9") > 1000); // borders

        // Zoomed in on Monday from 08:00 to the close: wider bodies, and the
        // same colours at whole pixels.
        stack.setXBounds(192 + 48, 192 + 150);
        // Wipes the first picture; otherwise its candles would remain and be counted again.
        image.fill(Qt::white);
        // The painter was ended above and can be opened again on the same image.
        painter.begin(&image);
        stack.paint(&painter, size);
        painter.end();
        if (!shotDir.isEmpty())
            QVERIFY(image.save(QString::fromLocal8Bit(shotDir) + QStringLiteral("/chartstack_zoom.png")));
        colours.clear();
        for (int y = 0; y < image.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                ++colours[line[x]];
        }
        // The view holds 102 bars instead of 384, so each is almost four times as wide. The limit
        // is ten times the earlier one and would not be met if the bodies stayed narrow or their
        // edges blended into other shades.
        QVERIFY(count("#7ac943") > 5000);
        QVERIFY(count("#ff1d25") > 5000);
    }
};

// Supplies main() with an application object, which fonts and text painting need. The include
// after it brings in the meta-object code, because the test class is defined in this source file
// and not in a header.
QTEST_MAIN(TestChartSpace)
#include "tst_chartspace.moc"
