/*
 * Creates the tools of a chart, installs them as event filters on it and switches them by type.
 * The chart, the QML context and the drawing colour are kept here for the tools to ask for.
 * setChart connects the tools to a chart; until then switching still works, but there are no
 * drawings to reset and no controller to take a colour from.
 */
#include "charttoolmanager.h"

#include "chartarrowtool.h"
#include "chartchanneltool.h"
#include "chartcursortool.h"
#include "chartextension.h"
#include "charthlinetool.h"
#include "chartlinetool.h"
#include "chartovaltool.h"
#include "chartrectangletool.h"
#include "charttexttool.h"
#include "chartvlinetool.h"
#include "chartshowmenutool.h"
#include "chartsplittertool.h"
#include "charttool.h"
#include "charttoolcollection.h"

#include <chartcontroller.h>
#include <chartwidget.h>

#include <QPointer>
#include <QQmlContext>

struct ChartToolManager::Private
{
    // The chart and the QML context are not owned; their guarded pointers read as null once the
    // objects are deleted.
    QPointer<ChartWidget> chart;
    ChartToolCollection collection;
    QPointer<QQmlContext> qmlContext;
    QColor toolColor;
};

ChartToolManager::ChartToolManager()
    : QObject(nullptr)
    , d(std::make_unique<Private>())
{
    // Installed in this order, so they filter in the reverse one: the drawing
    // tools before the cursor tool, the splitter and the menu before those.
    d->collection.addTool(new ChartCursorTool(this));
    d->collection.addTool(new ChartLineTool(this));
    d->collection.addTool(new ChartHLineTool(this));
    d->collection.addTool(new ChartVLineTool(this));
    d->collection.addTool(new ChartArrowTool(this));
    d->collection.addTool(new ChartRectangleTool(this));
    d->collection.addTool(new ChartOvalTool(this));
    d->collection.addTool(new ChartChannelTool(this));
    d->collection.addTool(new ChartTextTool(this));
    d->collection.addTool(new ChartSplitterTool(this));
    d->collection.addTool(new ChartShowMenuTool(this));
    // These calls go straight to the collection, as there is no chart yet to reset. The splitter
    // tool needs no switching on: its filter does not check the flag.
    d->collection.activateTool(AddAlertTool);
    d->collection.activateTool(CursorTool);
}

// d is destroyed before the QObject base deletes the tools, its children, so a tool's destructor
// must not call back into the manager.
ChartToolManager::~ChartToolManager() = default;

void ChartToolManager::activateTool(ChartToolManager::ChartToolTypes toolType)
{
    d->collection.activateTool(toolType);
    if (d->chart && d->chart->getChartController()) {
        // Taken over without toolColorChanged; with no chart or controller the last colour stays.
        const QColor color = d->chart->getChartController()->getChartDefaultToolColor();
        if (color != d->toolColor)
            d->toolColor = color;
    }
    resetDrawings(true);
}

void ChartToolManager::deactivateTool(ChartToolManager::ChartToolTypes toolType)
{
    d->collection.deactivateTool(toolType);
    // False leaves the shared information panel as it is.
    resetDrawings(false);
}

void ChartToolManager::resetDrawings(bool hideInfo)
{
    if (!d->chart)
        return;
    QVector<ChartExtensionInterface *> extensions;
    d->chart->getExtensions(extensions);
    bool first = true;
    for (ChartExtensionInterface *item : qAsConst(extensions)) {
        auto *extension = qobject_cast<ChartExtension *>(item);
        if (!extension)
            continue;
        extension->setSelectionState(ChartExtension::NotSelected);
        extension->hideExtensionMenu();
        // The information panel is shared by the drawings of the chart.
        if (hideInfo && first)
            extension->updateInfo(nullptr, nullptr);
        // Reached only by items that passed the cast: in a list of some other item, then A, then
        // B, it is A that hides the panel.
        first = false;
    }
    d->chart->update();
}

QColor ChartToolManager::getToolColor()
{
    return d->toolColor;
}

void ChartToolManager::setToolColor(QColor color, bool emitSignal)
{
    d->toolColor = color;
    if (d->chart) {
        if (ChartController *controller = d->chart->getChartController()) {
            if (controller->getChartDefaultToolColor() != color)
                controller->setChartDefaultToolColor(color);
        }
    }
    if (emitSignal)
        emit toolColorChanged(color);
}

ChartWidget *ChartToolManager::getChart()
{
    return d->chart;
}

void ChartToolManager::setChart(ChartWidget *chart)
{
    d->chart = chart;
    // Does nothing for null, so a null chart clears the pointer and leaves the installed filters
    // in place.
    d->collection.setAsEventFilterTo(chart);
}

QQmlContext *ChartToolManager::getQmlContext() const
{
    return d->qmlContext;
}

void ChartToolManager::setQmlContext(QQmlContext *context)
{
    d->qmlContext = context;
}

ChartTool *ChartToolManager::getChartTool(ChartToolManager::ChartToolTypes type)
{
    return d->collection.getTool(type);
}

QList<ChartTool *> ChartToolManager::toolsForTest() const
{
    return d->collection.tools();
}

bool ChartToolManager::addToolForTest(ChartTool *tool)
{
    // Only joins the list: a tool added after setChart is not installed as a filter.
    return d->collection.addTool(tool);
}
