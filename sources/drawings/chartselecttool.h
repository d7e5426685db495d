#pragma once

#include "charttool.h"

// The drawing-selection part of the cursor tool alone: no pan, zoom box or
// wheel, and it keeps the events it handles from the chart and the tools
// installed before it. Nothing creates one by default. GUI thread only.
class ChartSelectTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartSelectTool(ChartToolManager *manager);
    ~ChartSelectTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    void deselectAll();
    void deactivate() override;

private:
    bool m_moved = false;
};
