#pragma once

#include "renderer.h"

#include <QColor>

#include <vector>

class BarStreamSource;

// Draws the chart's volume as bars from zero, each coloured by the direction
// of its own price bar. Reads the chart's streams in place at every paint.
class VolumeRenderer : public Renderer
{
public:
    explicit VolumeRenderer(BarStreamSource *chart);
    ~VolumeRenderer() override;

    void setData(int offset, const std::vector<float> &open, const std::vector<float> &close,
                 const std::vector<float> &volume);
    void setFixedCandleWidth(bool fixed);
    void setDrawCandleBorder(bool draw);
    void setCandleBorderColor(const QColor &color);

    void paint(QPainter *painter, const TransformInfo &transform) override;
    // The range always starts at 0.
    void getYBounds(float xMin, float xMax, float &yMin, float &yMax) override;

private:
    // Bars denser than pixels, resolved column by column; false when the
    // painter's transform or a bar below zero rules it out.
    bool paintDense(QPainter *painter, const TransformInfo &transform, int first, int end, float half);
    int barCount() const;

    float candleBodyShare = 4.0f;
    float candleGapShare = 3.0f;
    BarStreamSource *chart;
    int offset = 0;
    bool fixedCandleWidth = false;
    bool drawCandleBorder = false;
    QColor candleBorderColor;
};
