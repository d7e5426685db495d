// Draws the workstation's icons and synthesises its alert sound into a
// bundle's Resources folder, so the repository carries no binary artwork.
// Files are rewritten only when their bytes change, so the bundle's update
// manifest stays put between builds.
#include <QBuffer>
#include <QCommandLineParser>
#include <QFont>
#include <QGuiApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

using Drawing = std::function<void(QPainter &, const QColor &)>;

// Returns true both when the file already holds these bytes and when it has been replaced, so
// callers cannot tell the two apart. False means the write failed and the path has been printed to
// stderr; main folds that into its exit code.
bool writeIfChanged(const QString &path, const QByteArray &bytes)
{
    QFile existing(path);
    // A missing or unreadable file fails the open and falls through to the write. On a match
    // nothing is touched, so the file keeps its modification time as well as its content.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    // The handle has to go before the commit below, which renames a new file over this path;
    // Windows refuses to replace a file that is still open.
    existing.close();
    // The result is not checked here: if the folder could not be made, opening the save file below
    // fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and moves it into place in commit. If the open or the
    // write fails, commit is skipped and the temporary is dropped, so the previous file survives
    // intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "makeartwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// Encodes in memory rather than straight to disk, because writeIfChanged needs the finished bytes
// to compare with the existing file.
QByteArray png(const QImage &image)
{
    // Declared before the buffer, which keeps a pointer to it and must therefore be destroyed
    // first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Drawings work in a 24 x 24 box and are scaled to the icon's size.
QImage render(int size, const QColor &colour, const Drawing &draw)
{
    // The alpha channel keeps the area around a drawing see-through, and the premultiplied layout
    // is the one QPainter blends into fastest.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this fill the undrawn pixels would be
    // noise and would differ from run to run.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale along with the coordinates: at size 60 the factor is 2.5 and a 2.0 stroke
    // comes out 5 pixels wide, while at size 16 a 3.0 stroke is 2 pixels.
    painter.scale(size / 24.0, size / 24.0);
    draw(painter, colour);
    return image;
}

// The width is in the painter's current units, so it follows the scale set by render. Round caps
// reach half the width past a line's ends, which the drawings must leave room for inside the 24
// box.
QPen strokePen(const QColor &colour, qreal width = 2.0)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Uses a fixed palette and ignores the colour argument, so main passes an invalid QColor.
void drawAppIcon(QPainter &p, const QColor &)
{
    QLinearGradient background(0, 0, 0, 24);
    background.setColorAt(0, QColor(10, 84, 110));
    background.setColorAt(1, QColor(4, 45, 62));
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
    // Three candles and the trend through them.
    const struct { qreal x, low, high, open, close; } candles[] = {
        {6.5, 13, 20, 18, 15}, {12, 9, 17, 15, 11}, {17.5, 4, 12, 10, 6}};
    for (const auto &c : candles) {
        // Values are screen positions and y grows downwards, so a rising candle closes at a
        // smaller number than it opened: the first goes from 18 to 15 and is green. By the same
        // rule low is the top end of the wick.
        const bool up = c.close < c.open;
        const QColor body = up ? QColor(88, 205, 120) : QColor(235, 95, 90);
        p.setPen(strokePen(body.lighter(120), 1.0));
        p.drawLine(QPointF(c.x, c.low), QPointF(c.x, c.high));
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        // The smaller of open and close is the top edge. The first candle gives a body at x 4.7, y
        // 15, 3.6 wide and 3 high.
        p.drawRect(QRectF(c.x - 1.8, qMin(c.open, c.close), 3.6, qAbs(c.open - c.close)));
    }
    // Drawn after the candles so that it lies over them; the alpha of 200 lets them show through.
    p.setPen(strokePen(QColor(255, 255, 255, 200), 1.2));
    p.drawLine(QPointF(3.5, 19.5), QPointF(20.5, 4.5));
}

void drawCogwheel(QPainter &p, const QColor &colour)
{
    QPainterPath gear;
    const QPointF centre(12, 12);
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Sixteen positions, 22.5 degrees apart, go round the wheel: even ones are teeth at radius
        // 10.5, odd ones the gaps at radius 8.
        const qreal angle = i * M_PI / teeth;
        const qreal radius = (i % 2 == 0) ? 10.5 : 8.0;
        // Two points per position give a tooth or gap its flat edge. The first tooth ends at 0.22
        // rad and the gap after it begins at 0.393 - 0.22 = 0.173, so the flank leans inwards and
        // the tooth is widest at its tip.
        for (qreal step : {-0.22, 0.22}) {
            const QPointF point = centre + QPointF(qCos(angle + step) * radius, qSin(angle + step) * radius);
            // The outline has to begin with a moveTo; a lineTo on an empty path would start from
            // the origin and add a spike to the corner of the icon.
            if (gear.elementCount() == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
    }
    gear.closeSubpath();
    gear.addEllipse(centre, 3.5, 3.5);
    // The hub circle lies inside the gear outline, so points in it are enclosed twice; the
    // odd-even rule leaves them unfilled and the hole stays transparent.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(gear);
}

void drawPlus(QPainter &p, const QColor &colour)
{
    // With round caps of 1.75 the arms run from 2.25 to 21.75, still inside the box.
    p.setPen(strokePen(colour, 3.5));
    p.drawLine(QPointF(12, 4), QPointF(12, 20));
    p.drawLine(QPointF(4, 12), QPointF(20, 12));
}

// A magnifying glass: the symbol search button.
void drawSearch(QPainter &p, const QColor &colour)
{
    p.setPen(strokePen(colour, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6, 6);
    // The handle is thicker than the ring. It starts at 14.5, just outside the rim, whose lower
    // right point is 10 + 6 x 0.707 = 14.2, so the two strokes join.
    p.setPen(strokePen(colour, 3.5));
    p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
}

// The close cross of find bars and tabs; drawn big and scaled down by its users.
void drawClose(QPainter &p, const QColor &colour)
{
    p.setPen(strokePen(colour, 3.0));
    p.drawLine(QPointF(5, 5), QPointF(19, 19));
    p.drawLine(QPointF(19, 5), QPointF(5, 19));
}

void drawOk(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 22, 22));
    // The tick is always white and the caller's colour goes to the disc. At the 16 pixel size main
    // asks for, this stroke is 2 pixels wide.
    p.setPen(strokePen(Qt::white, 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(6.5, 12.5), QPointF(10.5, 16.5), QPointF(17.5, 8)}));
}

// The mark a fired price alert leaves on a chart: a bolt on a light disc, so
// it reads on candles of either colour.
void drawLightning(QPainter &p, const QColor &colour)
{
    p.setPen(strokePen(colour.darker(130), 1.0));
    p.setBrush(QColor(255, 255, 255, 220));
    p.drawEllipse(QRectF(1, 1, 22, 22));
    QPainterPath bolt;
    bolt.moveTo(14, 2.5);
    bolt.lineTo(6, 13.5);
    bolt.lineTo(11.5, 13.5);
    bolt.lineTo(9.5, 21.5);
    bolt.lineTo(18, 10);
    bolt.lineTo(12.5, 10);
    bolt.closeSubpath();
    // The thinner outline in a darker shade of the same colour separates the bolt from the pale
    // disc beneath it.
    p.setPen(strokePen(colour.darker(130), 0.8));
    p.setBrush(colour);
    p.drawPath(bolt);
}

void drawWarning(QPainter &p, const QColor &colour)
{
    QPainterPath triangle;
    triangle.moveTo(12, 1.5);
    triangle.lineTo(23, 22);
    triangle.lineTo(1, 22);
    triangle.closeSubpath();
    p.setPen(strokePen(colour.darker(115), 1.0));
    p.setBrush(colour);
    p.drawPath(triangle);
    // The caller's colour fills the triangle, so the exclamation mark has a fixed dark ink to
    // stand out from it.
    p.setPen(strokePen(QColor(60, 50, 10), 2.6));
    p.drawLine(QPointF(12, 8.5), QPointF(12, 14.5));
    // A point drawn with a round-capped pen is a filled dot as wide as the pen, here 2.6 units.
    p.drawPoint(QPointF(12, 18.5));
}

// The picture of a user without one of their own: a head and shoulders on a
// round badge.
void drawUserIcon(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, 23, 23));
    QPainterPath figure;
    figure.addEllipse(QPointF(12, 9.5), 4.2, 4.2);
    QPainterPath shoulders;
    shoulders.moveTo(4.5, 20.5);
    shoulders.cubicTo(5.5, 15, 9, 14.6, 12, 14.6);
    shoulders.cubicTo(15, 14.6, 18.5, 15, 19.5, 20.5);
    shoulders.closeSubpath();
    // The head ends at y 13.7 and the shoulders begin at 14.6, so the two subpaths do not overlap
    // and fill as separate shapes.
    figure.addPath(shoulders);
    QPainterPath badge;
    badge.addEllipse(QRectF(0.5, 0.5, 23, 23));
    p.setBrush(QColor(245, 247, 249));
    // Keeps the figure within the disc. The shoulder corners are 11.3 from the centre against a
    // radius of 11.5, so nothing is cut at these sizes, but a larger figure would be trimmed
    // instead of spilling over the edge.
    p.drawPath(figure.intersected(badge));
}

// The tab header's views, one simple glyph each.
void drawTabGlyph(const QString &name, QPainter &p, const QColor &c)
{
    // Default pen for the branches below, some of which change pen or brush without restoring
    // them, so a caller that goes on painting must set its own. A name that matches no branch
    // draws nothing and raises no error.
    p.setPen(strokePen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("augur")) { // support and resistance ladder
        for (qreal y : {5.0, 10.0, 15.0, 20.0})
            p.drawLine(QPointF(4, y), QPointF(20, y));
        p.drawPolyline(QPolygonF({QPointF(5, 18), QPointF(10, 12), QPointF(14, 14), QPointF(19, 6)}));
    } else if (name == QLatin1String("basics")) { // document
        p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
        for (qreal y : {8.0, 12.0, 16.0})
            p.drawLine(QPointF(8, y), QPointF(16, y));
    } else if (name == QLatin1String("charting")) { // rising line on axes
        p.drawPolyline(QPolygonF({QPointF(3, 3), QPointF(3, 21), QPointF(21, 21)}));
        p.drawPolyline(QPolygonF({QPointF(6, 17), QPointF(11, 11), QPointF(14, 14), QPointF(20, 6)}));
    } else if (name == QLatin1String("chat")) { // speech bubble
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 12), 3, 3);
        // The tail is a second subpath whose open side lies on the bubble's bottom edge at y 16.
        bubble.moveTo(8, 16);
        bubble.lineTo(7, 21);
        bubble.lineTo(12, 16);
        // Merging the two outlines removes the edge they share; stroked separately, a line would
        // run across the mouth of the tail.
        p.drawPath(bubble.simplified());
    } else if (name == QLatin1String("customScanner")) { // sliders
        for (int i = 0; i < 3; ++i) {
            // Rows fall at y 6, 12 and 18. The knob is filled, so the brush is switched on for it
            // and off again; the middle one sits at 15 and the outer two at 8.
            const qreal y = 6 + i * 6;
            p.drawLine(QPointF(4, y), QPointF(20, y));
            p.setBrush(c);
            p.drawEllipse(QPointF(i == 1 ? 15 : 8, y), 2, 2);
            p.setBrush(Qt::NoBrush);
        }
    } else if (name == QLatin1String("fullView")) { // four panes
        p.drawRect(QRectF(3, 3, 8, 8));
        p.drawRect(QRectF(13, 3, 8, 8));
        p.drawRect(QRectF(3, 13, 8, 8));
        p.drawRect(QRectF(13, 13, 8, 8));
    } else if (name == QLatin1String("level2")) { // the book's two sides
        for (int i = 0; i < 4; ++i) {
            const qreal y = 5 + i * 4.5;
            // Rows shrink towards the bottom on both sides: the left ends run 4, 5.5, 7, 8.5 and
            // the right ends 20, 18.5, 17, 15.5, with a gap of 2 kept down the middle.
            p.drawLine(QPointF(11, y), QPointF(11 - 7 + i * 1.5, y));
            p.drawLine(QPointF(13, y), QPointF(13 + 7 - i * 1.5, y));
        }
    } else if (name == QLatin1String("newsStream")) { // stacked headlines
        // The last row stops at 14 instead of 20, like the short last line of a paragraph.
        for (qreal y : {5.0, 10.0, 15.0, 20.0})
            p.drawLine(QPointF(4, y), QPointF(y > 15 ? 14 : 20, y));
    } else if (name == QLatin1String("news")) { // newspaper
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        p.setBrush(c);
        p.drawRect(QRectF(6, 7, 5, 5));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(13, 8), QPointF(18, 8));
        p.drawLine(QPointF(13, 11), QPointF(18, 11));
        p.drawLine(QPointF(6, 15), QPointF(18, 15));
    } else if (name == QLatin1String("scans")) { // magnifier
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.setPen(strokePen(c, 2.6));
        p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
    } else if (name == QLatin1String("timeAndSales")) { // clock
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(12, 6.5), QPointF(12, 12), QPointF(16, 14)}));
    }
}

// The labels under the tab header's glyphs.
QString tabLabel(const QString &name)
{
    // Built once, on the first call. The keys must match the names drawTabGlyph tests for and the
    // view list in main.
    static const QHash<QString, QString> labels = {
        {QStringLiteral("augur"), QStringLiteral("Augur")},
        {QStringLiteral("basics"), QStringLiteral("Basics")},
        {QStringLiteral("charting"), QStringLiteral("Charting")},
        {QStringLiteral("chat"), QStringLiteral("Chat")},
        {QStringLiteral("customScanner"), QStringLiteral("Screener+")},
        {QStringLiteral("fullView"), QStringLiteral("Full View")},
        {QStringLiteral("level2"), QStringLiteral("Level II")},
        {QStringLiteral("newsStream"), QStringLiteral("Streamer")},
        {QStringLiteral("news"), QStringLiteral("News")},
        {QStringLiteral("scans"), QStringLiteral("Scans")},
        {QStringLiteral("timeAndSales"), QStringLiteral("Time&Sales")},
    };
    // An unknown name yields an empty string, so labelledGlyph would paint no text and report
    // nothing.
    return labels.value(name);
}

// A header button with room for its label: the glyph centred at the top of
// a 80 x 50 image, the label below it.
QImage labelledGlyph(const QString &name, const QColor &colour)
{
    // Does not go through render, which makes square images and scales them. Here one unit is one
    // pixel, and the glyph appears at its natural 24 x 24.
    QImage image(80, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The saved state undoes the shift below; otherwise the label would move along with the glyph.
    p.save();
    // 28 is (80 - 24) / 2, which centres the glyph. It covers rows 3 to 27, clear of the label box
    // that starts at 30.
    p.translate(28, 3);
    drawTabGlyph(name, p, colour);
    p.restore();
    QFont font(QStringLiteral("Liberation Sans"));
    // A size in pixels, unlike one in points, does not depend on the resolution the platform
    // reports, so the label keeps fitting its box.
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(0, 30, 80, 18), Qt::AlignHCenter | Qt::AlignVCenter, tabLabel(name));
    return image;
}

// The arrow of the collapse strip: a chevron pointing right, which the tab
// turns as the header folds.
void drawChevron(QPainter &p, const QColor &colour)
{
    p.setPen(strokePen(colour, 2.4));
    p.drawPolyline(QPolygonF({QPointF(8, 5), QPointF(15, 12), QPointF(8, 19)}));
}

void drawTriangleUp(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(12, 4), QPointF(22, 20), QPointF(2, 20)}));
}

void drawTriangleDown(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(2, 4), QPointF(22, 4), QPointF(12, 20)}));
}

// A window with an arrow leaving it (undock) or entering it (dock).
void drawWindowArrow(QPainter &p, const QColor &colour, bool out)
{
    p.setPen(strokePen(colour, 1.8));
    p.setBrush(Qt::NoBrush);
    // The frame is left open at the top right, between (11, 4) and (20, 13), to make room for the
    // arrow.
    p.drawPolyline(QPolygonF({QPointF(11, 4), QPointF(4, 4), QPointF(4, 20), QPointF(20, 20), QPointF(20, 13)}));
    // Both arrows share the same shaft and differ in where the head sits: at the outer corner (20,
    // 4) when leaving, at the inner end (10, 14) when entering.
    if (out) {
        p.drawLine(QPointF(10, 14), QPointF(20, 4));
        p.drawPolyline(QPolygonF({QPointF(14, 4), QPointF(20, 4), QPointF(20, 10)}));
    } else {
        p.drawLine(QPointF(20, 4), QPointF(10, 14));
        p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(10, 14), QPointF(16, 14)}));
    }
}

// Two chain links on a slant; the unlinked face draws them apart with a
// gap between the ends.
void drawChainLink(QPainter &p, const QColor &colour, bool broken)
{
    p.setPen(strokePen(colour, 2.4));
    p.setBrush(Qt::NoBrush);
    // Moving the origin to the middle of the box first makes the rotation turn about the centre.
    // The minus sign tilts the links from lower left to upper right.
    p.translate(12, 12);
    p.rotate(-45);
    // Joined, the links span -10.5 to 1.5 and -1.5 to 10.5 and overlap by 3. Broken, they span -13
    // to -1 and 1 to 13, leaving a gap of 2.
    const qreal apart = broken ? 2.5 : 0.0;
    p.drawRoundedRect(QRectF(-10.5 - apart, -4, 12, 8), 4, 4);
    p.drawRoundedRect(QRectF(-1.5 + apart, -4, 12, 8), 4, 4);
    if (broken) {
        // The reset also discards the scale render applied, so the next line rebuilds it from the
        // image size. That holds as long as the drawing fills the whole image from its top left
        // corner.
        p.resetTransform();
        p.scale(p.device()->width() / 24.0, p.device()->height() / 24.0);
        p.setPen(strokePen(colour, 1.6));
        // Two short ticks, mirrored about the centre, mark the break on either side of the slanted
        // chain.
        p.drawLine(QPointF(6, 5), QPointF(8, 7.5));
        p.drawLine(QPointF(16, 16.5), QPointF(18, 19));
    }
}

// The screener presets' group icons: a rising bar chart marked with "$" or
// "%", and a badge for the days, the exchanges or the earnings window.
void drawPresetIcon(QPainter &p, const QString &name)
{
    // The name alone decides the picture. Without "dol" in it the mark is a percent sign, and an
    // "earnings" prefix selects the calendar, which shows neither mark.
    const bool dollar = name.contains(QLatin1String("dol"));
    const bool earnings = name.startsWith(QLatin1String("earnings"));
    const QColor ink(4, 55, 73);
    const QColor rise(58, 160, 90);
    if (earnings) {
        // A calendar sheet with a rising arrow.
        p.setPen(strokePen(ink, 1.4));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(2.5, 4, 19, 17.5), 2, 2);
        p.setBrush(ink);
        p.drawRect(QRectF(2.5, 4, 19, 4));
        p.setPen(strokePen(ink, 1.6));
        p.drawLine(QPointF(7, 2), QPointF(7, 5.5));
        p.drawLine(QPointF(17, 2), QPointF(17, 5.5));
        p.setPen(strokePen(rise, 2.0));
        p.drawPolyline(QPolygonF({QPointF(6, 18), QPointF(10, 14), QPointF(13, 16), QPointF(18, 11)}));
        p.drawPolyline(QPolygonF({QPointF(15, 11), QPointF(18, 11), QPointF(18, 14)}));
    } else {
        // Rising bars.
        p.setPen(Qt::NoPen);
        p.setBrush(rise);
        // The bars share a baseline at y 22, so heights of 5, 8 and 12 put their tops at 17, 14
        // and 10.
        const qreal heights[] = {5, 8, 12};
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(2 + i * 4.5, 22 - heights[i], 3.5, heights[i]));
        // The currency or percent mark.
        QFont font(QStringLiteral("Liberation Sans"));
        // The painter's scale applies to text too: 13 here is about 17 pixels in the 32 pixel
        // icons main makes.
        font.setPixelSize(13);
        font.setBold(true);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(10, 0, 14, 14), Qt::AlignCenter, dollar ? QStringLiteral("$") : QStringLiteral("%"));
    }
    QString badge;
    // The earnings windows are named in hours but badged in days, so 24h shows 1 and 72h shows 3.
    // The suffixes exclude one another, so their order does not matter.
    if (name.endsWith(QLatin1String("_3d")))
        badge = QStringLiteral("3");
    else if (name.endsWith(QLatin1String("_5d")))
        badge = QStringLiteral("5");
    else if (name.endsWith(QLatin1String("_exch")))
        badge = QStringLiteral("E");
    else if (name.endsWith(QLatin1String("_24h")))
        badge = QStringLiteral("1");
    else if (name.endsWith(QLatin1String("_72h")))
        badge = QStringLiteral("3");
    // Names with no suffix, such as "dol_gainers", end here without a badge.
    if (badge.isEmpty())
        return;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(226, 120, 40));
    p.drawEllipse(QRectF(15, 13, 9, 9));
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(15, 13, 9, 9), Qt::AlignCenter, badge);
}

// A short two-tone chime: 16-bit mono PCM at 22050 Hz.
QByteArray alertSound()
{
    const int rate = 22050;
    // Multiplying before dividing matters in integer arithmetic, as 45 / 100 alone would be 0. The
    // result is 9922 samples, or 0.45 seconds.
    const int samples = rate * 45 / 100;
    QByteArray pcm;
    QDataStream pcmStream(&pcm, QIODevice::WriteOnly);
    // WAV data is little-endian, while QDataStream writes big-endian unless told otherwise.
    pcmStream.setByteOrder(QDataStream::LittleEndian);
    for (int i = 0; i < samples; ++i) {
        const qreal t = qreal(i) / rate;
        const qreal frequency = t < 0.15 ? 880.0 : 1318.5;
        // Time since the current tone began, so the envelope starts afresh when the second tone
        // comes in at 0.15 seconds.
        const qreal local = t < 0.15 ? t : t - 0.15;
        // Rises from zero to full within 5 ms, which avoids a click at the start, then decays: the
        // first tone is down to about 0.26 when the second takes over.
        const qreal envelope = qMin(1.0, local * 200.0) * qExp(-local * 9.0);
        // Adds the octave above at a quarter of the strength for a fuller tone than a plain sine.
        const qreal value = envelope * (qSin(2 * M_PI * frequency * t) + 0.25 * qSin(4 * M_PI * frequency * t));
        // The sum stays below 1.25 and is halved, so peaks remain under about 0.63 of full scale.
        // The bound keeps the conversion to 16 bits in range should the mix be made louder.
        pcmStream << qint16(qBound(-32767.0, value * 0.5 * 32767.0, 32767.0));
    }

    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // Raw writes are needed for the tags, since streaming a C string would put a length in front
    // of it.
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes. The 36 is 4 for "WAVE", 24 for the format
    // chunk and 8 for the data chunk's header.
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    // In order: chunk length, PCM format, one channel, sample rate, bytes per second, bytes per
    // frame, bits per sample. A change to channels or sample width must be carried through all of
    // the last three and the sample loop.
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    // Two bytes per sample keep this length even, so the chunk needs no padding byte.
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), pcm.size());
    return wav;
}

}

// The "BETA" badge beside the logo, 46 x 14: block letters drawn as strokes
// on a rounded tag.
QImage betaTag()
{
    // Drawn directly in pixels, because render handles square icons only.
    QImage image(46, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(226, 120, 40));
    p.drawRoundedRect(QRectF(0.5, 0.5, 45, 13), 3, 3);
    p.setPen(strokePen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    // The letters share these three heights, with middle halfway between 3.5 and 10.5.
    const qreal top = 3.5, bottom = 10.5, middle = 7;
    // B
    QPainterPath b;
    // The stem and lower bowl form one stroke; the path then returns to the top for the upper
    // bowl, which is slightly narrower.
    b.moveTo(8, top);
    b.lineTo(8, bottom);
    b.lineTo(11.5, bottom);
    b.cubicTo(14, bottom, 14, middle, 11.5, middle);
    b.lineTo(8, middle);
    b.moveTo(8, top);
    b.lineTo(11, top);
    b.cubicTo(13.3, top, 13.3, middle, 11, middle);
    p.drawPath(b);
    // E
    p.drawLine(QPointF(16.5, top), QPointF(16.5, bottom));
    p.drawLine(QPointF(16.5, top), QPointF(20.5, top));
    p.drawLine(QPointF(16.5, middle), QPointF(19.5, middle));
    p.drawLine(QPointF(16.5, bottom), QPointF(20.5, bottom));
    // T
    p.drawLine(QPointF(23, top), QPointF(28.5, top));
    p.drawLine(QPointF(25.75, top), QPointF(25.75, bottom));
    // A
    p.drawLine(QPointF(31, bottom), QPointF(34, top));
    p.drawLine(QPointF(34, top), QPointF(37, bottom));
    // At y 8 the legs stand at about 32.1 and 35.9, so the crossbar ends just inside them.
    p.drawLine(QPointF(32.2, 8), QPointF(35.8, 8));
    return image;
}

// Exits with 0 when the files are all in place, 1 when a write failed and 2 when the required
// option is missing.
int main(int argc, char **argv)
{
    // The header buttons' labels need fonts, which need a GUI application;
    // no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built after the environment variable is set, since the platform plugin is chosen in this
    // constructor.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption resourcesOption(QStringLiteral("resources"), QStringLiteral("The bundle's Resources folder."),
                                             QStringLiteral("folder"));
    parser.addOption(resourcesOption);
    parser.addHelpOption();
    // Prints and exits by itself for --help or an option it does not know, so the code below sees
    // valid arguments.
    parser.process(app);
    if (!parser.isSet(resourcesOption)) {
        std::fprintf(stderr, "makeartwork: --resources is required\n");
        return 2;
    }
    const QString resources = parser.value(resourcesOption);
    const QString icons = resources + QStringLiteral("/Icons/");
    bool ok = true;

    // Unlike &&, the &= operator still evaluates its right side after a failure, so one unwritable
    // file does not stop the rest and each failure gets its own message.
    ok &= writeIfChanged(icons + QStringLiteral("qrv.png"), png(render(256, QColor(), drawAppIcon)));
    ok &= writeIfChanged(icons + QStringLiteral("cogwheel.png"), png(render(60, QColor(200, 200, 200), drawCogwheel)));
    ok &= writeIfChanged(icons + QStringLiteral("glyphicons_432_plus.png"), png(render(24, QColor(120, 120, 120), drawPlus)));
    ok &= writeIfChanged(icons + QStringLiteral("glyphicons_027_search.png"), png(render(36, QColor(160, 166, 172), drawSearch)));
    ok &= writeIfChanged(icons + QStringLiteral("close_tab_big.png"), png(render(32, QColor(110, 116, 124), drawClose)));
    ok &= writeIfChanged(icons + QStringLiteral("ok_icon.png"), png(render(16, QColor(88, 185, 87), drawOk)));
    ok &= writeIfChanged(icons + QStringLiteral("warning_icon.png"), png(render(16, QColor(235, 200, 60), drawWarning)));
    ok &= writeIfChanged(icons + QStringLiteral("lightning_blue.png"), png(render(20, QColor(30, 120, 230), drawLightning)));
    // The window looks this one up under "icons", in lower case.
    ok &= writeIfChanged(resources + QStringLiteral("/icons/BETA_tag.png"), png(betaTag()));
    ok &= writeIfChanged(icons + QStringLiteral("default_user_icon.png"),
                         png(render(54, QColor(150, 162, 172), drawUserIcon)));

    // The suffix in these two names is not the arrow's colour: the "white" file gets the dark grey
    // and the "black" one the light grey.
    ok &= writeIfChanged(icons + QStringLiteral("show_left_menu_white.png"),
                         png(render(24, QColor(90, 96, 104), drawChevron)));
    ok &= writeIfChanged(icons + QStringLiteral("show_left_menu_black.png"),
                         png(render(24, QColor(210, 214, 218), drawChevron)));
    ok &= writeIfChanged(icons + QStringLiteral("green_triangle.png"), png(render(24, QColor(88, 185, 87), drawTriangleUp)));
    ok &= writeIfChanged(icons + QStringLiteral("red_triangle.png"), png(render(24, QColor(214, 69, 65), drawTriangleDown)));
    // The lambda fixes the extra direction argument so that the function fits the two-argument
    // Drawing type.
    ok &= writeIfChanged(icons + QStringLiteral("glyphicons_389_new_window_alt.png"),
                         png(render(32, QColor(120, 126, 130), [](QPainter &p, const QColor &c) { drawWindowArrow(p, c, true); })));
    ok &= writeIfChanged(icons + QStringLiteral("glyphicons_151_new_window.png"),
                         png(render(32, QColor(120, 126, 130), [](QPainter &p, const QColor &c) { drawWindowArrow(p, c, false); })));

    // "light" glyphs sit on the dark theme's header, "dark" ones on the light theme's.
    const struct { const char *theme; QColor inactive; QColor active; } themes[] = {
        {"light", QColor(170, 180, 186), QColor(255, 255, 255)},
        {"dark", QColor(120, 126, 130), QColor(4, 55, 73)},
    };
    // A view added here also needs a branch in drawTabGlyph and an entry in tabLabel, or its
    // images come out blank without any error.
    const char *const views[] = {"augur", "basics", "charting", "chat", "customScanner", "fullView",
                                 "level2", "newsStream", "news", "scans", "timeAndSales"};
    for (const auto &theme : themes) {
        for (const char *view : views) {
            const QString name = QString::fromLatin1(view);
            const auto glyph = [name](QPainter &p, const QColor &c) { drawTabGlyph(name, p, c); };
            // Yields paths such as tabheader/dark/chat, to which the four suffixes are added: 11
            // views in 2 themes make 88 files.
            const QString base = icons + QStringLiteral("tabheader/%1/%2").arg(QLatin1String(theme.theme), name);
            // With the label where the header has room; the narrow header
            // swaps in the glyph alone.
            ok &= writeIfChanged(base + QStringLiteral("_inactive.png"), png(labelledGlyph(name, theme.inactive)));
            ok &= writeIfChanged(base + QStringLiteral("_active.png"), png(labelledGlyph(name, theme.active)));
            // At size 24 the scale is 1, so the bare glyph matches the one in the labelled image.
            ok &= writeIfChanged(base + QStringLiteral("_inactive_noText.png"), png(render(24, theme.inactive, glyph)));
            ok &= writeIfChanged(base + QStringLiteral("_active_noText.png"), png(render(24, theme.active, glyph)));
        }
    }

    // The tab header's colour-link menu.
    const struct { const char *name; QColor colour; } links[] = {
        {"red", QColor(214, 69, 65)},     {"yellow", QColor(230, 190, 40)}, {"blue", QColor(30, 120, 230)},
        {"green", QColor(88, 185, 87)},   {"orange", QColor(240, 140, 40)}, {"brown", QColor(140, 90, 50)},
        {"purple", QColor(140, 80, 190)}, {"gray", QColor(140, 146, 152)},
    };
    for (const auto &link : links) {
        ok &= writeIfChanged(icons + QStringLiteral("%1_link.png").arg(QLatin1String(link.name)),
                             png(render(32, link.colour, [](QPainter &p, const QColor &c) { drawChainLink(p, c, false); })));
    }
    ok &= writeIfChanged(icons + QStringLiteral("unlinked_link.png"),
                         png(render(32, QColor(120, 126, 130), [](QPainter &p, const QColor &c) { drawChainLink(p, c, true); })));
    // drawPresetIcon reads its choices out of these names, so renaming one can change the picture
    // as well as the file.
    const char *const presets[] = {"dol_gainers",    "pc_gainers",      "dol_gainers_3d", "dol_gainers_5d",
                                   "pc_gainers_3d",  "pc_gainers_5d",   "pc_gainers_exch", "dol_gainers_exch",
                                   "earnings_24h",   "earnings_72h"};
    for (const char *preset : presets) {
        const QString name = QString::fromLatin1(preset);
        ok &= writeIfChanged(icons + QStringLiteral("basic_%1.png").arg(name),
                             png(render(32, QColor(), [name](QPainter &p, const QColor &) { drawPresetIcon(p, name); })));
    }

    // The samples depend on constants alone, so a repeated run on the same build gives the same
    // bytes and leaves the file untouched.
    ok &= writeIfChanged(resources + QStringLiteral("/sounds/alert.wav"), alertSound());
    return ok ? 0 : 1;
}
