#pragma once

// Internal to the charts library.

#include <QPointF>
#include <QRect>
#include <QRgb>
#include <QVector>

class QColor;
class QLineF;
class QPainter;

// Smoothed 1-pixel lines written straight into the image a painter draws
// on. OHLC bars and indicator lines are thousands of short lines a paint,
// and the painter's line stroker sets each one up and checks each of its
// pixels against the clip on its own. Here each line is laid over the pixels
// with the coverage the raster engine gives a smoothed 1-pixel pen with
// square caps: row by row (column by column where it runs flatter than
// steep) its centre, moving in steps of 1/65536 pixel from where the engine
// starts it, shares the line between two neighbouring columns (rows); the
// caps reach half a pixel past either end, the pixels at the ends take the
// part of them the line covers, and a line shorter than anything draws its
// start pixel whole. Lines are laid in order, each pixel blended as
// source-over does, so the image is the painter's to the bit.
//
// Only for what the raster engine draws that way: a painter that is at most
// moved (by any amount) and draws smoothed into a premultiplied or opaque
// 32-bit image with plain source-over at full opacity, clipped by nothing or
// by one rectangle (on parts of pixels only where it is moved by whole
// pixels), and an opaque colour. isValid() says whether the painter is such;
// the caller draws through it otherwise.
class HairlineRaster
{
public:
    explicit HairlineRaster(QPainter *painter);

    bool isValid() const { return pixels != nullptr; }
    // Whether lines can be laid in colour: an opaque one that 8 bits a
    // channel hold exactly (the engine rounds finer ones its own way).
    static bool canLay(const QColor &colour);
    // Whether every line runs along an axis (the only lines draw() takes)
    // and colour can be laid.
    static bool canDraw(const QVector<QLineF> &lines, const QColor &colour);
    // Lays lines, in order, in colour over the image as drawLines() with a
    // solid 1-pixel pen of that colour and square caps would.
    void draw(const QVector<QLineF> &lines, const QColor &colour) const;
    // Lays the polyline through points[0 ... count - 1], of any slopes, as
    // drawPolyline() with that pen would: one segment after the other, the
    // caps at its two ends only (none where it ends where it starts).
    void drawPolyline(const QPointF *points, int count, const QColor &colour) const;

private:
    class Blend;
    void segment(QPointF from, QPointF to, bool capStart, bool capEnd, Blend &blend) const;
    template<bool Steep>
    void walk(int a1, int b1, int a2, int b2, bool capStart, bool capEnd, Blend &blend) const;
    void plot(int x, int y, uint coverage, Blend &blend) const;
    void point(const QPointF &at, QRgb argb) const;
    void line(QPointF from, QPointF to, QRgb argb) const;
    template<bool Upright>
    void span(int across, int first, int last, int startCover, int endCover, uint weight, QRgb argb) const;

    QRgb *pixels = nullptr;
    qsizetype stride = 0; // pixels per line
    QPointF offset;       // the painter's coordinates' origin on the image
    QRect clip;           // on the image, pixels that may change
    QRectF reach;         // on the image, where lines are cut before rasterizing
};
