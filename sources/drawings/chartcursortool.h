#pragma once

#include "charttool.h"

#include <QPointF>
#include <QString>

class ChartExtension;
class ChartWidget;
class QMouseEvent;

// The main settings key of the cursor tool's plain drag: 0 pans, 1 draws a
// zoom box. The user menu writes it.
extern const QString chartDefaultTool;

// The chart's default mouse tool: selects drawings (handing the press or
// release on to the chosen one, and stepping through overlapping drawings on
// repeated clicks), pans by a left drag on an empty spot, zooms to a box
// dragged over the chart, and zooms one step per wheel event. Whether a plain
// drag pans or draws a box is "userSettings/defaultTool" (0 pan, 1 box), read
// at every event, reversed while Control alone is held. GUI thread only.
class ChartCursorTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartCursorTool(ChartToolManager *manager);
    ~ChartCursorTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool processEventZoomTool(QObject *watched, QEvent *event);
    bool processEventPanTool(QObject *watched, QEvent *event);
    // Every drawing unselected and no longer a filter of the chart; also on
    // a change of the tab's listing.
    void deselectAll();
    void deactivate() override;

    // Test hooks
    int panPaneForTest() const { return m_panPane; }
    bool zoomBoxForTest() const { return m_zoomBox; }

private:
    // The auto-pan flag after a step: the newest bar's right edge lay 0 to
    // 20 pixels left of the pane's right edge before it.
    static bool newestBarAtRightEdge(ChartWidget *chart, int paneIndex);

    // Installing a filter while the chart's filters run shifts the list, and
    // Qt calls the filter that installed it once more with the same event.
    void noteInstalled(const QEvent *event);
    const QEvent *m_installedDuring = nullptr;
    int m_installedType = 0;

    int m_panPane = -1;
    QPointF m_lastPoint;
    bool m_moved = false;
    bool m_zoomBox = false;
};
