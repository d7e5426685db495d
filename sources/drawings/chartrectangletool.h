#pragma once

#include "charttool.h"

#include <chartextensiondata.h>

// Draws a rectangle: press at one corner, drag the opposite one, release.
// The new drawing is one undo step, pushed at the press; it ends unselected.
// Only an active tool on a chart with bars draws, and only with the left
// button on a pane. GUI thread only.
class ChartRectangleTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartRectangleTool(ChartToolManager *manager);
    ~ChartRectangleTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChartExtensionDataPtr m_drawing; // in progress; null when none
};
