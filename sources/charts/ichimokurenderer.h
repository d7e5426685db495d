#pragma once

#include "renderer.h"

#include <QColor>
#include <QPointF>
#include <QVector>

#include <vector>

class LineRenderer;

// The Ichimoku indicator: five lines (conversion, base, leading spans A and
// B, lagging) and the cloud between the two leading spans, coloured by the
// span on top. The streams arrive aligned to the chart's bars: element k
// belongs to bar k.
class IchimokuRenderer : public Renderer
{
    Q_OBJECT
public:
    static constexpr int LINE_COUNT = 5;

    explicit IchimokuRenderer(QObject *parent = nullptr);
    ~IchimokuRenderer() override;

    // Line i gets colours[i], or black when the vector is shorter.
    void setColors(QVector<QColor> colors);
    // 0 conversion, 1 base, 2 leading span A, 3 leading span B, 4 lagging.
    void setStreams(QVector<std::vector<double>> streams);
    // Empties the five lines and drops the spans, so no stale cloud stays.
    void reset();

    void paint(QPainter *painter, const TransformInfo &transform) override;
    void getYBounds(float xMin, float xMax, float &yMin, float &yMax) override;

    // Fills the regions between the spans, each in the colour of the span on
    // top, at half opacity. Spans of different lengths draw nothing.
    static void drawCloud(QPainter *painter, const TransformInfo &transform, const std::vector<double> &spanA,
                          const std::vector<double> &spanB, QColor colorA, QColor colorB);
    // The centre of bar index at the value's height.
    static QPointF toPixel(const TransformInfo &transform, int index, double value);

    // Test hooks
    QVector<std::vector<double>> streamsForTest() const { return streams; }

private:
    QVector<LineRenderer *> renderers;
    QVector<std::vector<double>> streams;
    QVector<QColor> colors;
};
