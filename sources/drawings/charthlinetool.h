#pragma once

#include "chartlinetool.h"

#include <chartextensiondata.h>

// Draws a horizontal line at the price of the press; a drag moves it up and down.
// The new drawing is one undo step, pushed at the press; it ends unselected.
// Only an active tool on a chart with bars draws, and only with the left
// button on a pane. GUI thread only.
class ChartHLineTool : public ChartLineTool
{
    Q_OBJECT
public:
    explicit ChartHLineTool(ChartToolManager *manager);
    ~ChartHLineTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    const char *drawingClass() const override;
};
