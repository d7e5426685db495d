#pragma once

#include <leftpanelwidgettype.h>

#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>

class AlertController;
class ApplicationWindow;
class CalendarListModel;
class CalendarWidget;
class HaltSSRModel;
class LeftPanelCalendarController;
class LeftPanelController;
class MarketDataProvider;
class NewsController;
class QLayout;
class QQmlEngine;
class QQuickWidget;
class QmlComponentRegistry;
class SimpleListingFieldEnum;
class TwitterSourceModel;
class UndockedWidget;
class WatchlistController;

// The left panel's views: the side view ("AccordionList.qml", in an engine
// of its own) and the windows its news-scan and halts rows undock into (in
// the shared engine). Both read the window's controllers and models by the
// context names the QML files use; what both read is the same object. The
// window owns every object made here through Qt parenthood. GUI thread only.
class LeftPanelViews
{
public:
    // What the views read, made by the window before the side view.
    struct Objects
    {
        LeftPanelController *controller = nullptr;
        WatchlistController *watchlists = nullptr;
        TwitterSourceModel *tweets = nullptr;
        HaltSSRModel *haltSSR = nullptr;
        AlertController *alerts = nullptr;
        LeftPanelCalendarController *calendarController = nullptr;
        CalendarListModel *calendarList = nullptr;
        CalendarWidget *calendarWidget = nullptr;
    };

    LeftPanelViews(ApplicationWindow *window, MarketDataProvider *provider, QQmlEngine *engine,
                   const QmlComponentRegistry *components, const Objects &objects);

    // The left panel of a first start: the four top lists and the halts list.
    static const QVector<QPair<QString, LeftPanelWidgetType::Type>> &defaultPanelRows();

    // Builds the side view into `layout`, with the news controller and the
    // field enum it publishes. Every property is set before the source, so
    // the view finds them all when it loads.
    void buildSideView(QLayout *layout);
    // Null before buildSideView and after deleteSideView.
    QQuickWidget *sideView() const;
    // The side view goes before the controllers whose lists its delegates
    // show.
    void deleteSideView();
    NewsController *newsController() const { return m_newsController; }

    // The window of an undocked news scan (kind 4, component "newsscan") or
    // halts list (kind 5, "haltssr"), shown near the window's screen corner;
    // null for other kinds or when the component did not load.
    UndockedWidget *createUndockedWidget(const QString &title, LeftPanelWidgetType::Type type);

private:
    ApplicationWindow *m_window;
    MarketDataProvider *m_provider;
    QQmlEngine *m_engine;
    const QmlComponentRegistry *m_components;
    Objects m_objects;
    QPointer<QQuickWidget> m_sideView;
    NewsController *m_newsController = nullptr;
    SimpleListingFieldEnum *m_fieldEnum = nullptr;
};
