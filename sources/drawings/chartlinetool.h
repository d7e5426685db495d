#pragma once

#include "charttool.h"

#include <chartextensiondata.h>

// Draws a trend line: press at its start, drag its end, release.
// The new drawing is one undo step, pushed at the press; it ends unselected.
// Only an active tool on a chart with bars draws, and only with the left
// button on a pane. GUI thread only.
class ChartLineTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartLineTool(ChartToolManager *manager);
    ~ChartLineTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    // The drawing class this tool makes; the horizontal and vertical line
    // tools make their own.
    virtual const char *drawingClass() const;

    ChartExtensionDataPtr m_drawing; // in progress; null when none
};
