#pragma once

#include "charttool.h"

#include <chartextensiondata.h>

// Draws an arrow: press at its tail, drag its head, release.
// The new drawing is one undo step, pushed at the press; it ends unselected.
// Only an active tool on a chart with bars draws, and only with the left
// button on a pane. GUI thread only.
class ChartArrowTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartArrowTool(ChartToolManager *manager);
    ~ChartArrowTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChartExtensionDataPtr m_drawing; // in progress; null when none
};
