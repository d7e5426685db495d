#pragma once

#include "chartlineextension.h"

// A horizontal line across its whole pane: each paint pins its two times one
// pixel beyond the pane's left and right edges, so it spans the pane however
// the chart is scrolled. Dragging changes only its price. No info panel.
class ChartHLineExtension : public ChartLineExtension
{
    Q_OBJECT
public:
    explicit ChartHLineExtension(QObject *parent = nullptr);
    // The points (-200000, y) and (200000, y) in pixels.
    ChartHLineExtension(ChartToolManager *manager, ChartSpace *pane, float y);
    ~ChartHLineExtension() override;

    void paint(QPainter *painter, const TransformInfo &info) override;
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override;
    // None: its stored times only follow the pane's edges.
    QVector<qint64> anchorTimes() const override;
    // Both prices become the price under the pointer; the times stay.
    void updateEndPoints(QMouseEvent *event) override;
    // The times under one pixel beyond each side of the rectangle of info.
    // Stores only when they differ from the stored ones.
    void updateEndPoints(const TransformInfo &info);

protected:
    void takeHoldAt(const QPoint &pos) override;
};
