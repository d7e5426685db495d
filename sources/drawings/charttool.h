#pragma once

#include "charttoolmanager.h"

#include <QObject>

// A mouse tool of a chart: an event filter on the chart item that sees every
// event before the item does. The manager owns it (QObject parent) and
// switches it on and off; what a tool does while off is its own choice.
class ChartTool : public QObject
{
    Q_OBJECT
public:
    explicit ChartTool(ChartToolManager *manager);
    ~ChartTool() override;

    ChartToolManager::ChartToolTypes getType() const;
    void setType(ChartToolManager::ChartToolTypes type);
    bool isActivated() const;

    // Both emit also when the state does not change.
    virtual void activate();
    virtual void deactivate();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void activated();
    void deactivated();

protected:
    ChartToolManager *m_manager;

private:
    bool m_activated = false;
    ChartToolManager::ChartToolTypes m_type = ChartToolManager::MAX_ChartToolTypes;
};
