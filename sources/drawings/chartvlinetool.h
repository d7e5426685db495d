#pragma once

#include "chartlinetool.h"

#include <chartextensiondata.h>

// Draws a vertical line at the time of the press; a drag moves it sideways.
// The new drawing is one undo step, pushed at the press; it ends unselected.
// Only an active tool on a chart with bars draws, and only with the left
// button on a pane. GUI thread only.
class ChartVLineTool : public ChartLineTool
{
    Q_OBJECT
public:
    explicit ChartVLineTool(ChartToolManager *manager);
    ~ChartVLineTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    const char *drawingClass() const override;
};
