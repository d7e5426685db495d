#pragma once

#include <QRectF>

// One pane's mapping between model coordinates (bar index, value) and the
// chart item's pixels:
//   pixel x = offsetX + scaleX * model x     model x = invOffsetX + invScaleX * pixel x
//   pixel y = offsetY + scaleY * model y     model y = invOffsetY + invScaleY * pixel y
// The coefficients are public so that painting code maps points inline; only
// the setters write them. A zero-sized rectangle or an empty range gives zero
// scales on that axis, never a division by zero. GUI thread only.
class TransformInfo
{
public:
    TransformInfo() = default;

    void setBoundingRect(const QRectF &rect);
    QRectF getBoundingRect() const { return boundingRect; }
    void setModelXBounds(float min, float max);
    void setModelYBounds(float min, float max);
    void getModelBounds(float &xMin, float &xMax, float &yMin, float &yMax) const;
    void getModelXBounds(float &min, float &max) const;
    void getModelYBounds(float &min, float &max) const;
    void updateTransform();

    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scaleX = 0.0f;
    float scaleY = 0.0f; // negative: values grow upwards, pixels downwards
    float invOffsetX = 0.0f;
    float invOffsetY = 0.0f;
    float invScaleX = 0.0f;
    float invScaleY = 0.0f;

private:
    QRectF boundingRect;
    float modelXMin = 0.0f;
    float modelXMax = 0.0f;
    float modelYMin = 0.0f;
    float modelYMax = 0.0f;
};
