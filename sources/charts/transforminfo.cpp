/*
 * Keeps a pane's rectangle and value ranges and derives the pixel mapping from them. Each setter
 * recomputes all the coefficients, so the setters may be called in any order, and the getters
 * return the ranges just as they were set.
 */
#include "transforminfo.h"

void TransformInfo::setBoundingRect(const QRectF &rect)
{
    boundingRect = rect;
    updateTransform();
}

void TransformInfo::setModelXBounds(float min, float max)
{
    modelXMin = min;
    modelXMax = max;
    updateTransform();
}

void TransformInfo::setModelYBounds(float min, float max)
{
    modelYMin = min;
    modelYMax = max;
    updateTransform();
}

void TransformInfo::getModelBounds(float &xMin, float &xMax, float &yMin, float &yMax) const
{
    xMin = modelXMin;
    xMax = modelXMax;
    yMin = modelYMin;
    yMax = modelYMax;
}

void TransformInfo::getModelXBounds(float &min, float &max) const
{
    min = modelXMin;
    max = modelXMax;
}

void TransformInfo::getModelYBounds(float &min, float &max) const
{
    min = modelYMin;
    max = modelYMax;
}

void TransformInfo::updateTransform()
{
    const float x0 = float(boundingRect.x());
    const float y0 = float(boundingRect.y());
    const float w = float(boundingRect.width());
    const float h = float(boundingRect.height());
    const float dx = modelXMax - modelXMin;
    const float dy = modelYMax - modelYMin;

    // A NaN span compares unequal to zero and propagates, like any other value.
    scaleX = dx != 0.0f ? w / dx : 0.0f;
    scaleY = dy != 0.0f ? -h / dy : 0.0f;
    offsetX = x0 - scaleX * modelXMin;
    // The lowest value lands on the bottom edge. With y0 10, height 100 and values 0 to 50, scaleY
    // is -2 and offsetY 110, so 0 maps to 110 and 50 to 10.
    offsetY = h - scaleY * modelYMin + y0;
    invScaleX = w != 0.0f ? dx / w : 0.0f;
    invScaleY = h != 0.0f ? -dy / h : 0.0f;
    invOffsetX = modelXMin - x0 * invScaleX;
    invOffsetY = modelYMax - y0 * invScaleY;
}
