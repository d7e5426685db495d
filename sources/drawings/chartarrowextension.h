#pragma once

#include "chartlineextension.h"

// A trend line with a head at its end point and square handles.
class ChartArrowExtension : public ChartLineExtension
{
    Q_OBJECT
public:
    explicit ChartArrowExtension(QObject *parent = nullptr);
    ChartArrowExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &start, const QPointF &end);
    ~ChartArrowExtension() override;

    void paint(QPainter *painter, const TransformInfo &info) override;
};
