#pragma once

// What the workspace tests and benchmarks read and drive of a tab beyond its
// interface: its header form and header sizing, the MDI area item and the
// tab's QML context, the geometry store, the screener's result model and
// condition, the chart's companions, the basics model and the frame hold.
// The tab names CentralWidgetTestAccess, its screener TabScreenerTestAccess,
// as the friend for their test hooks.

#include <centralwidget.h>

class TabScreenerTestAccess
{
public:
    // The condition a re-run runs again.
    static void setCondition(TabScreener &screener, const QString &condition) { screener.m_condition = condition; }
};

class CentralWidgetTestAccess
{
public:
    static Ui_CentralWidget &form(CentralWidget &tab) { return tab.ui; }
    static QQuickItem *mdiAreaItem(const CentralWidget &tab) { return tab.m_mdi.item(); }
    static QQmlContext *qmlContext(const CentralWidget &tab) { return tab.m_qmlContext; }
    static CentralWidgetData *widgetData(CentralWidget &tab) { return &tab.m_widgetData; }
    static bool isClosing(const CentralWidget &tab) { return tab.m_closing; }

    // The header's collapse strip and grid, and the buttons' width mode as
    // the last sizing chose it.
    static QWidget *collapseWidget(const CentralWidget &tab) { return tab.m_header->collapseStrip(); }
    static QGridLayout *headerGrid(const CentralWidget &tab) { return tab.m_header->headerGrid(); }
    static TabHeader::Mode headerMode(const CentralWidget &tab) { return tab.m_header->mode(); }

    static FilterResultWidgetModel *filterResultModel(CentralWidget &tab) { return tab.m_screener->resultModel(); }
    // The screener condition a re-run runs again.
    static void setScreenerCondition(CentralWidget &tab, const QString &condition)
    {
        TabScreenerTestAccess::setCondition(*tab.m_screener, condition);
    }
    static QString screenerCondition(const CentralWidget &tab) { return tab.m_screener->condition(); }

    // The chart companions and the chart that addCharts set up.
    static TIDataModel *chartIndicatorModel(const CentralWidget &tab) { return tab.m_chart->indicatorModel(); }
    static ChartAlertManager *chartAlertManager(const CentralWidget &tab) { return tab.m_chart->alertManager(); }
    static ChartIndicatorManager *chartIndicatorManager(const CentralWidget &tab)
    {
        return tab.m_chart->indicatorManager();
    }
    static ChartExtensionMenuInfo *chartExtensionMenuInfo(const CentralWidget &tab)
    {
        return tab.m_chart->extensionMenuInfo();
    }
    static ChartLineExtensionInfo *chartLineExtensionInfo(const CentralWidget &tab)
    {
        return tab.m_chart->lineExtensionInfo();
    }
    static ChartTextExtensionEditor *chartTextExtensionEditor(const CentralWidget &tab)
    {
        return tab.m_chart->textExtensionEditor();
    }
    static ChartWidget *chart(const CentralWidget &tab) { return tab.m_chart->chart(); }
    static BasicsModel *basicsModel(const CentralWidget &tab) { return tab.m_models->basics(); }
    // What holds the sub-windows' frames and the header through a switch.
    static FrameHold *frameHold(const CentralWidget &tab) { return tab.m_frameHold; }
};
