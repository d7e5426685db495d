#include "hairlineraster_p.h"
#include "rasterfill_p.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxSide = 8192;

// Each channel of pixel times a / 255, rounded to nearest.
inline uint scaled(uint pixel, uint a)
{
    uint rb = (pixel & 0xff00ff) * a;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint ag = ((pixel >> 8) & 0xff00ff) * a;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return rb | ag;
}

// The premultiplied over laid on the pixel.
inline void over(QRgb &pixel, uint over)
{
    pixel = over + scaled(pixel, 255 - qAlpha(over));
}

// Coordinates in 1/64 pixel, cut towards zero.
inline int sixtyFourths(qreal v)
{
    return int(v * 64.);
}

// Cuts the part a1 ... a2 of a line along an axis to lo ... hi; false when
// nothing of it is left.
bool cut(qreal &a1, qreal &a2, qreal lo, qreal hi)
{
    if (a1 < lo) {
        if (a2 <= lo)
            return false;
        a1 = lo;
    } else if (a1 > hi) {
        if (a2 >= hi)
            return false;
        a1 = hi;
    }
    if (a2 < lo)
        a2 = lo;
    else if (a2 > hi)
        a2 = hi;
    return true;
}

// Cuts the line (a1, b1) ... (a2, b2) where its a leaves lo ... hi, moving
// b along; false when nothing of it is left.
bool cutAcross(qreal &a1, qreal &b1, qreal &a2, qreal &b2, qreal lo, qreal hi)
{
    if (a1 < lo) {
        if (a2 <= lo)
            return false;
        b1 += (b2 - b1) / (a2 - a1) * (lo - a1);
        a1 = lo;
    } else if (a1 > hi) {
        if (a2 >= hi)
            return false;
        b1 += (b2 - b1) / (a2 - a1) * (hi - a1);
        a1 = hi;
    }
    if (a2 < lo) {
        b2 += (b2 - b1) / (a2 - a1) * (lo - a2);
        a2 = lo;
    } else if (a2 > hi) {
        b2 += (b2 - b1) / (a2 - a1) * (hi - a2);
        a2 = hi;
    }
    return true;
}

// How far the centre moves across per step along, in 1/65536 pixel, from
// the two lengths in 1/64 pixel.
int perStep(int across, int along)
{
    if (std::abs(across) > 0x7fff)
        return int(qint64(across) * 65536 / along);
    return across * 65536 / along;
}

} // namespace

// Lays coverages of one colour over pixels. Runs of one background (white,
// a session band, the grid) meet the same coverages again and again: the
// last result per coverage is kept.
class HairlineRaster::Blend
{
public:
    explicit Blend(QRgb argb)
    {
        for (uint c = 0; c < 256; ++c) {
            shade[c] = scaled(argb, c);
            before[c] = 0; // over nothing, a shade leaves itself
            after[c] = shade[c];
        }
    }
    inline void lay(QRgb &pixel, uint coverage)
    {
        if (pixel == before[coverage]) {
            pixel = after[coverage];
            return;
        }
        before[coverage] = pixel;
        over(pixel, shade[coverage]);
        after[coverage] = pixel;
    }

private:
    QRgb shade[256];
    QRgb before[256];
    QRgb after[256];
};

HairlineRaster::HairlineRaster(QPainter *painter)
{
    // A non-premultiplied image goes through the engine's general blending,
    // rounded otherwise.
    QImage *const image = directlyWritableImage(painter, false);
    if (!image || !painter->testRenderHint(QPainter::Antialiasing))
        return;
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return;
    const QRect area = image->rect();
    // Positions are worked in 1/65536 pixel in 32 bits: an image wider or
    // taller than that allows is left to the painter.
    if (area.width() > kMaxSide || area.height() > kMaxSide)
        return;
    clip = area;
    if (painter->hasClipping()) {
        // Only one rectangle: a clip of several takes another blending route.
        const QRegion region = transform.map(painter->clipRegion());
        const QRectF bounds = transform.mapRect(painter->clipBoundingRect());
        if (region.rectCount() != 1)
            return;
        if (bounds.left() == std::floor(bounds.left()) && bounds.top() == std::floor(bounds.top())
            && bounds.right() == std::floor(bounds.right()) && bounds.bottom() == std::floor(bounds.bottom())) {
            if (QRectF(region.boundingRect()) != bounds)
                return;
            clip &= region.boundingRect();
        } else if (transform.dx() == std::floor(transform.dx()) && transform.dy() == std::floor(transform.dy())) {
            // A rectangle on parts of pixels (a pane's) clips to every pixel
            // it touches. Moved by parts of pixels, a rectangle given in
            // whole pixels would be rounded instead: that is left out.
            clip &= bounds.toAlignedRect();
        } else {
            return;
        }
    }
    offset = QPointF(transform.dx(), transform.dy());
    // Lines are cut a pixel beyond the image, whatever the clip.
    reach = QRectF(QPointF(area.left() - 1, area.top() - 1), QPointF(area.right() + 2, area.bottom() + 2));
    pixels = reinterpret_cast<QRgb *>(image->bits());
    stride = image->bytesPerLine() / qsizetype(sizeof(QRgb));
}

bool HairlineRaster::canLay(const QColor &colour)
{
    return colour.isValid() && colour.alpha() == 255 && QColor::fromRgba(colour.rgba()) == colour;
}

bool HairlineRaster::canDraw(const QVector<QLineF> &lines, const QColor &colour)
{
    if (!canLay(colour))
        return false;
    return std::all_of(lines.cbegin(), lines.cend(),
                       [](const QLineF &line) { return line.x1() == line.x2() || line.y1() == line.y2(); });
}

void HairlineRaster::draw(const QVector<QLineF> &lines, const QColor &colour) const
{
    const QRgb argb = colour.rgba();
    for (const QLineF &l : lines) {
        const QPointF from = l.p1() + offset;
        const QPointF to = l.p2() + offset;
        // The engine's own test of a line with no length: fuzzy.
        if (from == to)
            point(from, argb);
        else
            line(from, to, argb);
    }
}

void HairlineRaster::point(const QPointF &at, QRgb argb) const
{
    // Far outside, rounding could overflow; such a point shows nowhere.
    if (!(at.x() > clip.left() - 1 && at.x() < clip.right() + 1 && at.y() > clip.top() - 1
          && at.y() < clip.bottom() + 1))
        return;
    const int x = qRound(at.x());
    const int y = qRound(at.y());
    if (clip.contains(x, y))
        pixels[qsizetype(y) * stride + x] = argb; // opaque over anything
}

void HairlineRaster::line(QPointF from, QPointF to, QRgb argb) const
{
    qreal x1 = from.x();
    qreal y1 = from.y();
    qreal x2 = to.x();
    qreal y2 = to.y();
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    if (x1 == x2) {
        if (x1 < reach.left() || x1 > reach.right() || !cut(y1, y2, reach.top(), reach.bottom()))
            return;
    } else {
        if (y1 < reach.top() || y1 > reach.bottom() || !cut(x1, x2, reach.left(), reach.right()))
            return;
    }
    int fx1 = sixtyFourths(x1);
    int fy1 = sixtyFourths(y1);
    int fx2 = sixtyFourths(x2);
    int fy2 = sixtyFourths(y2);
    if (std::abs(fx2 - fx1) < std::abs(fy2 - fy1)) {
        // Upright: the caps lengthen it by half a pixel at either end; its
        // centre, half a pixel left of the line, splits it between columns.
        if (fy1 > fy2)
            std::swap(fy1, fy2);
        fy1 -= 32;
        fy2 += 32;
        const int at = (fx1 - 32) * 1024; // in 1/65536 pixel
        const int x = at >> 16;
        const uint share = uint(at >> 8) & 0xff; // of the right-hand column
        const int y = fy1 >> 6;
        const int ys = fy2 >> 6;
        const int startCover = y == ys ? fy2 - fy1 : 64 - (fy1 & 63);
        const int endCover = y == ys ? 0 : (fy2 & 63);
        span<true>(x, y, ys, startCover, endCover, 255 - share, argb);
        span<true>(x + 1, y, ys, startCover, endCover, share, argb);
    } else {
        if (fx1 == fx2)
            return; // shorter than a 64th: nothing
        if (fx1 > fx2)
            std::swap(fx1, fx2);
        fx1 -= 32;
        fx2 += 32;
        const int at = (fy1 - 32) * 1024;
        const int y = at >> 16;
        const uint share = uint(at >> 8) & 0xff; // of the row below
        const int x = fx1 >> 6;
        const int xs = fx2 >> 6;
        const int startCover = x == xs ? fx2 - fx1 : 64 - (fx1 & 63);
        const int endCover = x == xs ? 0 : (fx2 & 63);
        span<false>(y, x, xs, startCover, endCover, 255 - share, argb);
        span<false>(y + 1, x, xs, startCover, endCover, share, argb);
    }
}

// Pixels first ... last of column `across` (Upright) or row `across`: the
// first covered startCover / 64 of weight, the last endCover / 64, those
// between weight.
template<bool Upright>
void HairlineRaster::span(int across, int first, int last, int startCover, int endCover, uint weight,
                          QRgb argb) const
{
    const int acrossFirst = Upright ? clip.left() : clip.top();
    const int acrossLast = Upright ? clip.right() : clip.bottom();
    if (across < acrossFirst || across > acrossLast || weight == 0)
        return;
    const int alongFirst = Upright ? clip.top() : clip.left();
    const int alongLast = Upright ? clip.bottom() : clip.right();
    const qsizetype step = Upright ? stride : 1;
    QRgb *const base = pixels + (Upright ? qsizetype(across) : qsizetype(across) * stride);
    const auto lay = [&](int along, uint coverage) {
        if (along >= alongFirst && along <= alongLast && coverage)
            over(base[qsizetype(along) * step], scaled(argb, coverage));
    };
    lay(first, weight * uint(startCover) >> 6);
    if (last == first)
        return;
    const int from = std::max(first + 1, alongFirst);
    const int to = std::min(last - 1, alongLast);
    if (from <= to) {
        const uint middle = scaled(argb, weight);
        QRgb *pixel = base + qsizetype(from) * step;
        const QRgb *const end = base + qsizetype(to + 1) * step;
        if (qAlpha(middle) == 255) {
            for (; pixel != end; pixel += step)
                *pixel = middle;
        } else {
            // A span mostly crosses runs of one colour (the background,
            // what earlier bars left): each run is blended once.
            QRgb before = *pixel;
            QRgb after = before;
            over(after, middle);
            for (; pixel != end; pixel += step) {
                if (*pixel != before) {
                    before = *pixel;
                    after = before;
                    over(after, middle);
                }
                *pixel = after;
            }
        }
    }
    if (endCover)
        lay(last, weight * uint(endCover) >> 6);
}

void HairlineRaster::drawPolyline(const QPointF *points, int count, const QColor &colour) const
{
    if (count < 2)
        return;
    Blend blend(colour.rgba());
    const bool closed = points[0].x() == points[count - 1].x() && points[0].y() == points[count - 1].y();
    QPointF from = points[0] + offset;
    for (int i = 1; i < count; ++i) {
        const QPointF to = points[i] + offset;
        segment(from, to, i == 1 && !closed, i == count - 1 && !closed, blend);
        from = to;
    }
}

inline void HairlineRaster::plot(int x, int y, uint coverage, Blend &blend) const
{
    if (x >= clip.left() && x <= clip.right() && y >= clip.top() && y <= clip.bottom())
        blend.lay(pixels[qsizetype(y) * stride + x], coverage);
}

void HairlineRaster::segment(QPointF from, QPointF to, bool capStart, bool capEnd, Blend &blend) const
{
    qreal x1 = from.x();
    qreal y1 = from.y();
    qreal x2 = to.x();
    qreal y2 = to.y();
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return;
    if (!cutAcross(x1, y1, x2, y2, reach.left(), reach.right())
        || !cutAcross(y1, x1, y2, x2, reach.top(), reach.bottom()))
        return;
    int fx1 = sixtyFourths(x1);
    int fy1 = sixtyFourths(y1);
    int fx2 = sixtyFourths(x2);
    int fy2 = sixtyFourths(y2);
    const int dx = fx2 - fx1;
    const int dy = fy2 - fy1;
    if (std::abs(dx) < std::abs(dy))
        walk<true>(fy1, fx1, fy2, fx2, capStart, capEnd, blend);
    else
        walk<false>(fx1, fy1, fx2, fy2, capStart, capEnd, blend);
}

// A segment from (a1, b1) to (a2, b2) in 1/64 pixel, a along the axis it
// runs further along (y when Steep, x otherwise) and b across it: step
// by step along, its centre shares the line between two neighbouring pixels
// across.
template<bool Steep>
void HairlineRaster::walk(int a1, int b1, int a2, int b2, bool capStart, bool capEnd, Blend &blend) const
{
    if (a1 == a2)
        return; // shorter than a 64th: nothing
    const int step = perStep(b2 - b1, a2 - a1);
    if (a1 > a2) {
        std::swap(a1, a2);
        std::swap(b1, b2);
        std::swap(capStart, capEnd);
    }
    // The centre at the first step, half a pixel before the line across.
    int at = (b1 - 32) * 1024 - ((((a1 & 63) - 32) * step) >> 6);
    if (capStart) {
        a1 -= 32;
        at -= step >> 1;
    }
    if (capEnd)
        a2 += 32;
    int a = a1 >> 6;
    const int last = a2 >> 6;
    const int startCover = a == last ? a2 - a1 : 64 - (a1 & 63);
    const int endCover = a == last ? 0 : (a2 & 63);
    const int alongFirst = Steep ? clip.top() : clip.left();
    const int alongLast = Steep ? clip.bottom() : clip.right();
    const int acrossFirst = Steep ? clip.left() : clip.top();
    const int acrossLast = Steep ? clip.right() : clip.bottom();
    const auto across = [&](int along, uint cover) {
        const uint share = uint(at >> 8) & 0xff; // of the pixel after
        const int b = at >> 16;
        if (Steep) {
            plot(b, along, (255 - share) * cover >> 6, blend);
            plot(b + 1, along, share * cover >> 6, blend);
        } else {
            plot(along, b, (255 - share) * cover >> 6, blend);
            plot(along, b + 1, share * cover >> 6, blend);
        }
    };
    // Steps a ... a + steps - 1; unchecked where all their pixels lie in
    // the clip, as nearly all do.
    const int steps = a == last ? 1 : last - a + (endCover ? 1 : 0);
    const qint64 endAt = qint64(at) + qint64(steps - 1) * step;
    if (a >= alongFirst && a + steps - 1 <= alongLast && std::min<qint64>(at, endAt) >> 16 >= acrossFirst
        && (std::max<qint64>(at, endAt) >> 16) + 1 <= acrossLast) {
        const qsizetype alongStride = Steep ? stride : 1;
        const qsizetype acrossStride = Steep ? 1 : stride;
        QRgb *base = pixels + qsizetype(a) * alongStride;
        const auto pair = [&](uint cover) {
            const uint share = uint(at >> 8) & 0xff;
            QRgb *pixel = base + qsizetype(at >> 16) * acrossStride;
            blend.lay(pixel[0], (255 - share) * cover >> 6);
            blend.lay(pixel[acrossStride], share * cover >> 6);
            at += step;
            base += alongStride;
        };
        pair(uint(startCover));
        for (++a; a < last; ++a)
            pair(64);
        if (endCover)
            pair(uint(endCover));
        return;
    }
    across(a, uint(startCover));
    at += step;
    for (++a; a < last; ++a) {
        across(a, 64);
        at += step;
    }
    if (endCover)
        across(a, uint(endCover));
}
