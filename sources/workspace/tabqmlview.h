#pragma once

class CentralWidgetData;
class MainWindowBase;
class MarketDataProvider;
class QObject;
class QQmlComponent;
class QQmlContext;
class QQmlEngine;
class QQuickItem;
class QQuickWidget;
class QString;
class QWidget;
class Settings;
class TabListingModels;
class TabScreener;

// The QML side of a tab: the view under its header, the MDI area item made
// from the "mdi_area" component in the tab's own context, and the names under
// which the tab's objects are offered to that context for the sub-window
// files. The tab owns what is made here (the view by Qt parenthood, the item
// by hand) and decides when it goes. GUI thread only.
class TabQmlView
{
public:
    // The view that holds the MDI area, in the shared engine when there is
    // one, over "MdiAreaEmpty.qml"; the caller lays it out.
    static QQuickWidget *createView(QQmlEngine *engine, QWidget *tab);

    // The MDI area item made in `context` and set on the view's root, owned
    // by C++; null, with a log line, when the component is missing, broken or
    // makes no item. A tab without it keeps an empty area: every later
    // look-up misses and skips only its own step.
    static QQuickItem *createArea(QQmlComponent *component, QQmlContext *context, QQuickWidget *view);

    // Offers the tab's models, its screener's, its settings and geometry
    // store, the window's watchlists and the prediction-levels model to the
    // context, and keeps "eventsModel" on the models' current events.
    // `tab` parents the field enum and bounds the events connection.
    static void publish(QQmlContext *context, QObject *tab, MarketDataProvider *provider, MainWindowBase *window,
                        Settings *settings, CentralWidgetData *widgetData, TabScreener *screener,
                        TabListingModels *models);
    // The tab's link colour as "tabLinkColor", set again on every change:
    // the views whose model is shared by every tab (the prediction levels)
    // open symbols in the tabs of their own tab's colour through it.
    static void publishLinkColor(QQmlContext *context, const QString &color);
};
