#pragma once

#include "charttoolmanager.h"

#include <QList>
#include <QObject>

class ChartSpace;
class ChartTool;

// A chart's tools in the order they were added (which is the order they are
// installed as filters). Does not own them.
class ChartToolCollection : public QObject
{
    Q_OBJECT
public:
    ChartToolCollection();
    ~ChartToolCollection() override;

    // False when the tool is already in the collection.
    bool addTool(ChartTool *tool);
    // Removes the first occurrence; false when absent.
    bool removeTool(ChartTool *tool);
    void removeTool(ChartToolManager::ChartToolTypes type);
    // The first tool of that type, or null.
    ChartTool *getTool(ChartToolManager::ChartToolTypes type) const;
    void activateTool(ChartToolManager::ChartToolTypes type);
    void deactivateTool(ChartToolManager::ChartToolTypes type);
    // Qt runs an object's filters last-installed first.
    void setAsEventFilterTo(QObject *target);
    void removeEventFilterFrom(ChartSpace *target);

    const QList<ChartTool *> &tools() const { return m_tools; }

private:
    QList<ChartTool *> m_tools;
};
