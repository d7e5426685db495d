#pragma once

#include "renderer.h"

#include <QColor>
#include <QLineF>
#include <QVector>

#include <vector>

class BarStreamSource;

// Draws the chart's own price bars into the price pane as candles, a close
// line or OHLC bars. It reads the chart's streams in place at every paint, so
// a live change of the last bar shows at the next repaint without a call here.
class PriceRenderer : public Renderer
{
public:
    explicit PriceRenderer(BarStreamSource *chart);
    ~PriceRenderer() override;

    // 0 candles, 1 close line, 2 OHLC bars: the values of the chart view's
    // paint methods. Refuses a method outside 0-2 with a log line and keeps the current one.
    void setPaintMethod(int paintMethod);
    int getPaintMethod() const { return paintMethod; }
    // Stores the offset of visual bar 0 within the streams; the vectors are
    // the chart's own and are not kept.
    void setData(int offset, const std::vector<float> &open, const std::vector<float> &close,
                 const std::vector<float> &min, const std::vector<float> &max);
    void setFixedCandleWidth(bool fixed);
    void setDrawCandleBorder(bool draw);
    void setCandleBorderColor(const QColor &color);

    void paint(QPainter *painter, const TransformInfo &transform) override;
    void getYBounds(float xMin, float xMax, float &yMin, float &yMax) override;

private:
    void paintCandle(QPainter *painter, const TransformInfo &transform);
    // Candles denser than pixels, resolved column by column; false when the
    // painter's transform rules it out.
    bool paintDenseCandles(QPainter *painter, const TransformInfo &transform, int first, int end, float half);
    void paintLine(QPainter *painter, const TransformInfo &transform);
    void paintBar(QPainter *painter, const TransformInfo &transform);
    int barCount() const;

    float barTickShare = 0.4f;
    float candleGapShare = 3.0f;
    float candleBodyShare = 4.0f;
    QColor lineColor = Qt::black;
    int paintMethod = 0;
    BarStreamSource *chart;
    int offset = 0;
    bool fixedCandleWidth = false;
    bool drawCandleBorder = false;
    QColor candleBorderColor;
    // The OHLC bars' lines of the last paint, kept for their capacity: a
    // zoomed-out chart gathers tens of thousands at every repaint.
    QVector<QLineF> upLines;
    QVector<QLineF> downLines;
};
