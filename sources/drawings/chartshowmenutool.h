#pragma once

#include "charttool.h"

// Opens the chart's own context menu on a right release and closes any open
// menu on a left one (which then goes on to the other tools).
class ChartShowMenuTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartShowMenuTool(ChartToolManager *manager);
    ~ChartShowMenuTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
};
