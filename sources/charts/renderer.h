#pragma once

#include <QObject>

class QPainter;
class TransformInfo;

// Everything drawn from data in a chart pane. The pane asks each registered
// renderer for the value range it draws over the visible bars, to fit its
// value axis, and then asks it to paint.
class Renderer : public QObject
{
    Q_OBJECT
public:
    explicit Renderer(QObject *parent = nullptr);
    ~Renderer() override;

    // Draws in the chart item's pixels. The pane has clipped the painter to
    // its rectangle and turned antialiasing on; a renderer may leave the pen,
    // brush and font changed.
    virtual void paint(QPainter *painter, const TransformInfo &transform) = 0;
    // The lowest and highest value drawn over the model x range [xMin, xMax].
    // yMin > yMax means nothing to show: the pane then leaves the renderer out.
    virtual void getYBounds(float xMin, float xMax, float &yMin, float &yMax) = 0;
};
