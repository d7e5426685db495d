#pragma once

#include "leftpanelwidgettype.h"

#include <QWidget>

class AlertController;
class ChartController;
class LeftPanelController;
class NewsController;
class QQmlComponent;
class QQmlEngine;
class QQuickWidget;
class UndockedWidget;
class WatchlistController;

// What code below the main window may know of it: the feature libraries are
// built before the window, so they reach it through this base class only.
// The getters hand out objects the window owns; a getter whose object the
// window does not have gives null.
class MainWindowBase : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Whether the user is looking at the previous trading day.
    virtual bool isPrevDayChecked() const = 0;

    // The named QML component the window loaded at its second stage
    // ("mdi_area", "charts", "haltssr", ...), or null.
    virtual QQmlComponent *getComponent(const QString &name) const
    {
        Q_UNUSED(name)
        return nullptr;
    }
    // The shared engine of the named components and the workspace tabs.
    virtual QQmlEngine *getEngine() const { return nullptr; }
    virtual WatchlistController *getWatchlistController() const { return nullptr; }
    virtual ChartController *getChartController() const { return nullptr; }
    virtual LeftPanelController *getLeftPanelController() const { return nullptr; }
    // The left panel's view; its root object takes the panel's QML calls.
    virtual QQuickWidget *getLeftSideWidget() const { return nullptr; }
    virtual NewsController *getNewsController() const { return nullptr; }
    // The price alerts: the left panel's alert boxes and the charts' alerts.
    virtual AlertController *getAlertController() { return nullptr; }
    // The charts' gridline opacity, 0 to 1.
    virtual float getGridlineOpacity() const { return 0.0f; }
    // A new top-level window showing the left-panel view of this kind, shown
    // and deleted when closed; null when the kind has no such view.
    virtual UndockedWidget *createUndockedWidget(const QString &title, LeftPanelWidgetType::Type type)
    {
        Q_UNUSED(title)
        Q_UNUSED(type)
        return nullptr;
    }

    // A workspace tab's own text on the tab bar; a long text is cut. A text
    // set before the tab is on the bar is shown when it gets there.
    virtual void setTabText(QWidget *tab, const QString &text)
    {
        Q_UNUSED(tab)
        Q_UNUSED(text)
    }
    virtual QString getTabText(const QWidget *tab) const
    {
        Q_UNUSED(tab)
        return QString();
    }

public slots:
    // Puts an undocked workspace tab back on the tab bar, before the add-tab
    // tab.
    virtual void attachTab(QWidget *widget) { Q_UNUSED(widget) }

signals:
    // The previous-day choice changed; views reload the selected day.
    void daySwitched();
    // The theme, the font size or a chart option changed; views re-read the
    // main settings file.
    void themeChanged();
    // The date format changed.
    void dayTimeFormatChanged();
    // The window is closing and its state has been saved: open story windows
    // go out of sight with it.
    void closeNewsBoxes();
    // Sent right after closeNewsBoxes(): controllers save and let go.
    void appClosing();
    // The second construction stage has loaded the named components and the
    // saved (or first) state; sent once.
    void componentCreated();
};
