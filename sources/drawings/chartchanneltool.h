#pragma once

#include "charttool.h"

#include <chartextensiondata.h>

// Draws a parallel channel in three steps: press, drag and release place the
// first line; the second line then follows the pointer's height; the next
// left click fixes it (and starts no new channel). One undo step, pushed at
// the first press. GUI thread only.
class ChartChannelTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartChannelTool(ChartToolManager *manager);
    ~ChartChannelTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // 2 ready, 0 first line being dragged, 1 second line following the pointer.
    int step() const { return m_step; }

private:
    ChartExtensionDataPtr m_drawing; // in progress; null when none
    int m_step = 2;
};
