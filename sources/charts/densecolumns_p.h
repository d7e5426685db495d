#pragma once

// Internal to the charts library.

#include <QColor>
#include <QRect>
#include <QVector>

#include <vector>

class QPainter;

// Bars denser than pixels: many bars share each pixel column, and painting
// them one by one fills most pixels many times over. DenseColumns takes the
// 1-pixel-wide runs each bar would fill, in painting order, lays them one
// over the other per column (later runs over earlier ones) and in the end
// fills what shows as one batch of rectangles per colour: the same pixels as
// the bar-by-bar painting, a fraction of the fills.
//
// Bars come in ascending order, each starting at a column no left of the
// previous bar's, and a bar touches its start column and the one after it.
class DenseColumns
{
public:
    // colours[c] is the fill of runs added with colour c (1 ... size - 1);
    // colour 0 is nothing.
    explicit DenseColumns(QVector<QColor> colours);

    // The painter's rows that can show anything; false when the painter is
    // scaled or turned, which rules the columns out.
    bool begin(QPainter *painter);
    // Whether no row is visible: nothing needs painting.
    bool isEmpty() const { return bottom < top; }
    // A new bar starting at column x: every column left of x is finished.
    void startBar(int x);
    // Rows from ... to, both included, of column x (the bar's start column or
    // the one after it) take colour.
    void add(int x, int from, int to, quint8 colour);
    // Fills what shows, one call per colour. With widen, runs of a colour
    // that end on the same row in neighbouring columns are filled as wider
    // rectangles: fewer row fills where bars share a base line (volume
    // bars), wasted work where they do not (candles).
    void paint(QPainter *painter, bool widen = false);

private:
    struct Span
    {
        int first;
        int last;
        quint8 colour;
    };
    void resolve(int x, std::vector<Span> &list);

    QVector<QColor> colours;
    std::vector<QVector<QRect>> rects;
    int top = 0;
    int bottom = -1;
    bool started = false;
    int column = 0;
    std::vector<Span> spans[2]; // column, column + 1
    std::vector<Span> pieces;  // scratch of resolve
    std::vector<Span> covered; // scratch of resolve
};
