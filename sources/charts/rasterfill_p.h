#pragma once

// Internal to the charts library.

#include <QRect>
#include <QRgb>
#include <QVector>

class QColor;
class QImage;
class QPainter;

// The image a painter draws on, when its pixels may be written straight:
// the raster engine on a detached 32-bit image (RGB32, premultiplied, and
// with plainAlpha plain ARGB32) at one device pixel a pixel, plain
// source-over at full opacity and no system clip (a widget rendered into an
// image limits the painter by a clip of its own that its clip does not
// show). Null otherwise.
QImage *directlyWritableImage(QPainter *painter, bool plainAlpha);

// Opaque fills written straight into the image a painter draws on. Filling
// a 1-pixel-wide rectangle through the painter costs a call per row; dense
// bars fill thousands of such columns every paint. An opaque colour drawn
// over anything leaves exactly that colour, so writing it gives the very
// pixels the painter would. Only for a painter that draws unscaled into a
// 32-bit image with the plain source-over mode at full opacity; isValid()
// says whether this one does, and the caller paints through it otherwise.
class RasterFill
{
public:
    explicit RasterFill(QPainter *painter);

    bool isValid() const { return bits != nullptr; }
    // Whether colour can be written as it is (it is opaque).
    static bool canWrite(const QColor &colour);
    // Fills rect (in the painter's coordinates) with the opaque argb,
    // within the painter's clip. Appends to rest the parts of rect on the
    // edge of a clip that does not lie on whole pixels: the caller paints
    // those through the painter.
    void fill(const QRect &rect, QRgb argb, QVector<QRect> &rest) const;
    // Whether the image keeps its pixels premultiplied (or opaque), so that
    // blend() can lay a colour over them as source-over does.
    bool canBlend() const { return bits != nullptr && premultiplied; }
    // Lays the premultiplied colour over rect, within the painter's clip;
    // rest as for fill().
    void blend(const QRect &rect, QRgb premultiplied, QVector<QRect> &rest) const;

private:
    template<typename Write>
    void forEachRow(const QRect &rect, Write write) const;
    void leftOver(const QRect &rect, QVector<QRect> &rest) const;

    uchar *bits = nullptr;
    bool premultiplied = false;
    qsizetype bytesPerLine = 0;
    QPoint origin; // the painter's coordinates' origin on the image
    QVector<QRect> clip; // on the image
    bool exact = true;   // whether clip is all the painter's clip
};
