#pragma once

#include "charttool.h"

// Drags the border between two stacked panes. Works whether or not it is
// active: resizing panes is always possible, whatever tool is chosen.
class ChartSplitterTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartSplitterTool(ChartToolManager *manager);
    ~ChartSplitterTool() override;

    // The vertical resize cursor, set or restored once.
    void setCursor();
    void unsetCursor();

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Test hooks
    bool hasOverrideCursorForTest() const { return m_overrideCursor; }
    int splitIndexForTest() const { return m_splitIndex; }

private:
    bool m_overrideCursor = false;
    int m_splitIndex = -1;
};
