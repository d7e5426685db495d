#include "rasterfill_p.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

RasterFill::RasterFill(QPainter *painter)
{
    if (!painter || !painter->isActive() || painter->paintEngine()->type() != QPaintEngine::Raster)
        return;
    QPaintDevice *device = painter->device();
    if (!device || device->devType() != QInternal::Image)
        return;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
         && format != QImage::Format_ARGB32_Premultiplied)
        || image->devicePixelRatio() != 1.0 || !image->isDetached())
        return;
    if (painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return;
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx())
        || transform.dy() != std::floor(transform.dy()))
        return;
    origin = QPoint(int(transform.dx()), int(transform.dy()));
    const QRect area = image->rect();
    if (painter->hasClipping()) {
        const QRegion region = transform.map(painter->clipRegion()) & area;
        for (const QRect &r : region)
            clip.append(r);
    } else {
        clip.append(area);
    }
    bits = image->bits();
    bytesPerLine = image->bytesPerLine();
}

bool RasterFill::canWrite(const QColor &colour)
{
    return colour.isValid() && colour.alpha() == 255;
}

void RasterFill::fill(const QRect &rect, QRgb argb) const
{
    const QRect target = rect.translated(origin);
    for (const QRect &c : clip) {
        const QRect r = target & c;
        if (r.isEmpty())
            continue;
        uchar *line = bits + qsizetype(r.top()) * bytesPerLine + qsizetype(r.left()) * qsizetype(sizeof(QRgb));
        const uchar *end = line + qsizetype(r.height()) * bytesPerLine;
        if (r.width() == 1) { // the common case: one pixel column
            for (; line != end; line += bytesPerLine)
                *reinterpret_cast<QRgb *>(line) = argb;
            continue;
        }
        for (; line != end; line += bytesPerLine)
            std::fill_n(reinterpret_cast<QRgb *>(line), r.width(), argb);
    }
}
