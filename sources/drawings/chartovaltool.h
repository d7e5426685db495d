#pragma once

#include "charttool.h"

#include <chartextensiondata.h>

// Draws an oval in the rectangle of the press and the drag.
// The new drawing is one undo step, pushed at the press; it ends unselected.
// Only an active tool on a chart with bars draws, and only with the left
// button on a pane. GUI thread only.
class ChartOvalTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartOvalTool(ChartToolManager *manager);
    ~ChartOvalTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChartExtensionDataPtr m_drawing; // in progress; null when none
};
