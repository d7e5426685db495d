#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ChartToolManager;
class ChartWidget;

// Leaves a marker on a chart's price pane for each price alert of the chart's
// symbol that fires: fed by the symbol's chart alert model, whose alert
// signal the tab connects to alertTriggered. A marker is an ordinary drawing
// of the symbol, kept in the charts file; adding it is no undo step.
// GUI thread only.
class ChartAlertManager : public QObject
{
    Q_OBJECT
public:
    explicit ChartAlertManager(QObject *parent = nullptr);
    ~ChartAlertManager() override;

    void setChart(ChartWidget *chart);
    void setToolManager(ChartToolManager *manager);

public slots:
    // A marker at the last bar and alert_value, with the message
    // "symbol compare target". A chart without a price pane or without bars
    // gets none.
    void alertTriggered(QString type, QString compare, QString symbol, float target, float alert_value);

private:
    QPointer<ChartWidget> m_chart;
    QPointer<ChartToolManager> m_toolManager;
};
