#pragma once

#include "chartlineextension.h"

// An outlined rectangle between two opposite corners. Hit on its edges only;
// a corner handle resizes it, an edge moves it. No info panel.
class ChartRectangleExtension : public ChartLineExtension
{
    Q_OBJECT
public:
    explicit ChartRectangleExtension(QObject *parent = nullptr);
    ChartRectangleExtension(ChartToolManager *manager, ChartSpace *pane, const QPointF &start, const QPointF &end);
    ~ChartRectangleExtension() override;

    void paint(QPainter *painter, const TransformInfo &info) override;
    // Within 2 pixels of one of the four edges.
    bool isUnderCursor(int x, int y) override;
    void updateInfo(QMouseEvent *event, ChartSpace *pane) override;

protected:
    // The clip of the shapes: their own pane.
    QRectF ownClip(const TransformInfo &info) const;
};
