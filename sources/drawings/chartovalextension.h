#pragma once

#include "chartrectangleextension.h"

// The ellipse inscribed in the rectangle of two corners. Hit on a band of
// 3 pixels either side of its outline, and on its corner handles while it is
// selected or held.
class ChartOvalExtension : public ChartRectangleExtension
{
    Q_OBJECT
public:
    explicit ChartOvalExtension(QObject *parent = nullptr);
    ~ChartOvalExtension() override;

    void paint(QPainter *painter, const TransformInfo &info) override;
    bool isUnderCursor(int x, int y) override;
};
