#pragma once

#include "renderer.h"

#include <QColor>
#include <QStringList>
#include <QFont>
#include <QList>
#include <QString>

#include <array>
#include <vector>

class QBrush;
class QPen;
class QPointF;

// How one indicator stream is drawn.
enum GraphStyle {
    Line = 0,           // a polyline through the values
    Bars = 1,           // one bar per value, from the zero level
    RectDashedLine = 2, // one small filled rectangle centred on each value
};

// Draws computed indicator series into a pane: up to four value streams, any
// number of labelled straight lines (pivots, the previous close, retracement
// levels), and a value tag on the value axis for the last value of each
// stream and for each labelled line. Non-finite values are passed over: lines
// break around them, and no bar, mark or tag is drawn for them.
class LineRenderer : public Renderer
{
    Q_OBJECT
public:
    static constexpr int STREAM_COUNT = 4;

    explicit LineRenderer(QObject *parent = nullptr);
    ~LineRenderer() override;

    // Removes every labelled line and empties the streams; the offset, styles,
    // colours and tag setting stay.
    void reset();
    // Replaces stream 0 (or stream index, 0-3) and sets the offset shared by
    // all streams: element k belongs to bar offset + k.
    void addStream(GraphStyle style, int offset, std::vector<double> values);
    void addStream(GraphStyle style, unsigned long index, int offset, std::vector<double> values);
    // End points in model x (bar units) and value.
    void addLine(const QString &label, const QColor &color, float x1, float y1, float x2, float y2,
                 Qt::PenStyle style);
    void setColor(const QColor &color);
    // Colour of a labelled line whose own colour is invalid; the pane sets it
    // from its theme before every paint.
    void setDefaultColor(const QColor &color);
    // Sets the stream colour and recolours the labelled lines present now.
    void setLinesColor(const QColor &color);
    void setDisplayTag(bool display);

    void paint(QPainter *painter, const TransformInfo &transform) override;
    void getYBounds(float xMin, float xMax, float &yMin, float &yMax) override;

    // A value tag: a rounded label 5 pixels right of the pane with a pointer
    // at the value's height.
    void paintYValueCursor(QPainter *painter, const TransformInfo &transform, const QColor &color, float value);
    void paintTriMarker(QPainter *painter, const QPointF &tip, const QPointF &base, const QPen &pen,
                        const QBrush &brush);

    // Test hooks
    const std::vector<double> &streamForTest(int index) const { return streams[size_t(index)]; }
    GraphStyle styleForTest(int index) const { return styles[size_t(index)]; }
    int offsetForTest() const { return offset; }
    QStringList lineLabelsForTest() const;
    QList<float> lineValuesForTest() const;
    QColor colorForTest() const { return color; }
    bool displayTagForTest() const { return displayTag; }

private:
    struct LabelledLine
    {
        QString label;
        QColor color;
        double x1 = 0.0;
        double y1 = 0.0;
        double x2 = 0.0;
        double y2 = 0.0;
        Qt::PenStyle penStyle = Qt::SolidLine;
    };

    QColor color = Qt::black;
    QColor defaultColor = Qt::black;
    int offset = 0;
    bool displayTag = true;
    QFont font;
    float candleBodyShare = 4.0f;
    float candleGapShare = 3.0f;
    std::array<std::vector<double>, STREAM_COUNT> streams;
    std::array<GraphStyle, STREAM_COUNT> styles = {{Line, Line, Line, Line}};
    QList<LabelledLine> lines;
};

// Drawing functions for one stream: count consecutive values, value j at
// model x = firstX + j, batched into one painter call in float pixels.
// Non-finite values are left out (a line breaks there, and each run of finite
// values is one call). A count of 0 or less draws nothing.

// The polyline, with a 1-pixel pen of color.
void drawLine(QPainter *painter, QColor color, const TransformInfo *transform, float firstX, const double *values,
              int count);
// Bars width pixels wide from the zero level; sets the brush, leaves the pen.
void drawBars(QPainter *painter, QColor color, float width, const TransformInfo *transform, float firstX,
              const double *values, int count);
// width x height rectangles centred on the values; sets the brush, leaves the pen.
void drawRectDashedLine(QPainter *painter, QColor color, float width, float height, const TransformInfo *transform,
                        float firstX, const double *values, int count);
