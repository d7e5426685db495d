#pragma once

#include "chartlineextension.h"

// A vertical line through every pane of the chart: it belongs to no pane but
// keeps the mapping of the pane its store names. Dragging changes only its
// time. No info panel.
class ChartVLineExtension : public ChartLineExtension
{
    Q_OBJECT
public:
    explicit ChartVLineExtension(QObject *parent = nullptr);
    // The points (x, -200000) and (x, 200000) in pixels; no owner.
    ChartVLineExtension(ChartToolManager *manager, ChartSpace *pane, float x);
    ~ChartVLineExtension() override;

    void init(ChartToolManager *manager, ChartSpace *pane) override;
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override;
    // Both times become the time under the pointer; the prices stay.
    void updateEndPoints(QMouseEvent *event) override;
};
