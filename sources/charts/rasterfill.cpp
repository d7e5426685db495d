/*
 * Stores solid rectangles straight into the QImage a QPainter draws on. The constructor does the
 * checks once and records the painter's offset, its clip as whole-pixel rectangles and the pixel
 * buffer. fill() and blend() then send the visible rows through forEachRow() and let leftOver()
 * collect what the caller must still paint. When a check fails the clip stays empty, so a fill
 * would write nothing and report nothing left over: callers need isValid() or canBlend() first.
 */
#include "rasterfill_p.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

QImage *directlyWritableImage(QPainter *painter, bool plainAlpha)
{
    if (!painter || !painter->isActive() || painter->paintEngine()->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice *device = painter->device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    // Detachment matters because bits() on a shared image makes a private copy, parting it from
    // the buffer the painter already draws into.
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied
         && !(plainAlpha && format == QImage::Format_ARGB32))
        || image->devicePixelRatio() != 1.0 || !image->isDetached())
        return nullptr;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return nullptr;
    if (!painter->paintEngine()->systemClip().isEmpty())
        return nullptr;
    return image;
}

RasterFill::RasterFill(QPainter *painter)
{
    QImage *const image = directlyWritableImage(painter, true);
    if (!image)
        return;
    const QImage::Format format = image->format();
    const QTransform transform = painter->deviceTransform();
    // A whole-pixel shift keeps integer rectangles on pixel borders; with any other transform the
    // constructor returns with bits still null.
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx())
        || transform.dy() != std::floor(transform.dy()))
        return;
    origin = QPoint(int(transform.dx()), int(transform.dy()));
    const QRect area = image->rect();
    if (painter->hasClipping()) {
        const QRegion region = transform.map(painter->clipRegion()) & area;
        const QRectF bounds = transform.mapRect(painter->clipBoundingRect());
        if (bounds.left() == std::floor(bounds.left()) && bounds.top() == std::floor(bounds.top())
            && bounds.right() == std::floor(bounds.right()) && bounds.bottom() == std::floor(bounds.bottom())) {
            // The rectangles of a QRegion do not overlap, so blend() touches a pixel only once.
            for (const QRect &r : region)
                clip.append(r);
        } else if (region.rectCount() <= 1) {
            // A clip rectangle on parts of pixels: which of its edge pixels
            // the painter counts in is its own rounding. The pixels wholly
            // inside are written here, the edge ones left to the painter.
            const QRect inside(QPoint(int(std::ceil(bounds.left())), int(std::ceil(bounds.top()))),
                               QPoint(int(std::floor(bounds.right())) - 1, int(std::floor(bounds.bottom())) - 1));
            // Clip edges at 2.5 and 7.5 give columns 3 to 6: the right edge is rounded down, less
            // one because QRect's right is inclusive.
            clip.append(inside & area);
            exact = false;
        } else {
            return;
        }
    } else {
        clip.append(area);
    }
    premultiplied = format != QImage::Format_ARGB32;
    bits = image->bits();
    bytesPerLine = image->bytesPerLine();
}

bool RasterFill::canWrite(const QColor &colour)
{
    return colour.isValid() && colour.alpha() == 255;
}

template<typename Write>
void RasterFill::forEachRow(const QRect &rect, Write write) const
{
    const QRect target = rect.translated(origin);
    for (const QRect &c : clip) {
        const QRect r = target & c;
        if (r.isEmpty())
            continue;
        uchar *line = bits + qsizetype(r.top()) * bytesPerLine + qsizetype(r.left()) * qsizetype(sizeof(QRgb));
        const uchar *end = line + qsizetype(r.height()) * bytesPerLine;
        for (; line != end; line += bytesPerLine)
            write(reinterpret_cast<QRgb *>(line), r.width());
    }
}

void RasterFill::leftOver(const QRect &rect, QVector<QRect> &rest) const
{
    if (exact)
        return;
    // A clip that is not exact holds exactly one rectangle. It is moved back to the painter's
    // coordinates, in which the caller paints the rest.
    const QRect inside = clip.front().translated(-origin);
    const QRect shown = rect & inside;
    if (shown.isEmpty()) {
        rest.append(rect);
        return;
    }
    // The strips above and below take the full width, those beside only the shown rows, so no
    // pixel is handed back twice; a translucent colour would otherwise darken there.
    if (rect.top() < shown.top())
        rest.append(QRect(rect.left(), rect.top(), rect.width(), shown.top() - rect.top()));
    if (rect.bottom() > shown.bottom())
        rest.append(QRect(rect.left(), shown.bottom() + 1, rect.width(), rect.bottom() - shown.bottom()));
    if (rect.left() < shown.left())
        rest.append(QRect(rect.left(), shown.top(), shown.left() - rect.left(), shown.height()));
    if (rect.right() > shown.right())
        rest.append(QRect(shown.right() + 1, shown.top(), rect.right() - shown.right(), shown.height()));
}

void RasterFill::fill(const QRect &rect, QRgb argb, QVector<QRect> &rest) const
{
    leftOver(rect, rest);
    forEachRow(rect, [argb](QRgb *pixels, int count) {
        if (count == 1) // the common case: one pixel column
            *pixels = argb;
        else
            std::fill_n(pixels, count, argb);
    });
}

void RasterFill::blend(const QRect &rect, QRgb premultiplied, QVector<QRect> &rest) const
{
    leftOver(rect, rest);
    const uint keep = 255 - qAlpha(premultiplied);
    // Each channel of the pixel times keep / 255, two channels at a time.
    const auto scaled = [keep](uint pixel) {
        // Each channel has 16 bits to itself, and its largest sum, 65025 + 254 + 128, still fits
        // without a carry into its neighbour. The result is rounded: 200 with keep 127 gives
        // 25400, then 25627, then 100 (exactly 99.6).
        uint rb = (pixel & 0xff00ff) * keep;
        rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
        uint ag = ((pixel >> 8) & 0xff00ff) * keep;
        ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
        return rb | ag;
    };
    forEachRow(rect, [&](QRgb *pixels, int count) {
        // No channel overflows: a premultiplied one is at most alpha, the scaled one at most 255 -
        // alpha.
        for (int x = 0; x < count; ++x)
            pixels[x] = premultiplied + scaled(pixels[x]);
    });
}
