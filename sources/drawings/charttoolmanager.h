#pragma once

#include <QColor>
#include <QObject>

#include <memory>

class ChartTool;
class ChartWidget;
class QQmlContext;

// The mouse tools of one chart: creates them, installs them as filters on the
// chart item, switches them by type for QML ("toolsManager"), and holds the
// colour new drawings take. Registered for QML as "ToolManager" (SCharts 1.0).
// GUI thread only.
class ChartToolManager : public QObject
{
    Q_OBJECT
public:
    enum ChartToolTypes {
        CursorTool = 0,
        LineTool = 1,
        VerticalLineTool = 2,
        HorizontalLineTool = 3,
        TextTool = 4,
        ArrowTool = 5,
        RectangleTool = 6,
        OvalTool = 7,
        ChannelTool = 8,
        SplitterTool = 9,
        AddAlertTool = 10,
        MAX_ChartToolTypes = 11,
    };
    Q_ENUM(ChartToolTypes)

    ChartToolManager();
    ~ChartToolManager() override;

    // Activates every tool of the type, takes the chart controller's default
    // colour, deselects every drawing and hides the menus. The manager never
    // deactivates a tool by itself: which tools stay on together is QML's call.
    Q_INVOKABLE void activateTool(ChartToolManager::ChartToolTypes toolType);
    Q_INVOKABLE void deactivateTool(ChartToolManager::ChartToolTypes toolType);
    Q_INVOKABLE QColor getToolColor();
    // Also makes the colour the controller's default; the main window spreads
    // a picked colour to the other tabs with emitSignal false.
    Q_INVOKABLE void setToolColor(QColor color, bool emitSignal = true);

    ChartWidget *getChart();
    // Installs the tools as filters on the chart item; once, after it exists.
    void setChart(ChartWidget *chart);
    QQmlContext *getQmlContext() const;
    void setQmlContext(QQmlContext *context);
    ChartTool *getChartTool(ChartToolManager::ChartToolTypes type);

    // Test hooks
    QList<ChartTool *> toolsForTest() const;
    bool addToolForTest(ChartTool *tool);

signals:
    void toolColorChanged(QColor color);

private:
    // Deselects every drawing of the chart and hides its menus, then repaints.
    void resetDrawings(bool hideInfo);

    struct Private;
    std::unique_ptr<Private> d;
};
